// Allocatable arrays of the multigrid library and the allocation check every allocation goes
// through.
//
//   Alloc1<double> X;                       // unallocated
//   int ist = X.allocate(n, "ROUTINE X");   // ALLOCATE(X(N), STAT=IST): 0 or non-zero
//   X(1) = 0.0;  F1<double> x = X.view();   // 1-based element access
//   Alloc2<int> M;  M.allocate(12, np, "ROUTINE M");  M(l, j) = 1;   // column-major
//
// Allocation never throws: it returns a status as Fortran's STAT= does. Allocating an array
// that is allocated releases it first; releasing one that is not does nothing. The elements of
// a new array are zero. Module arrays belong to a group (ArrayGroup) under their own name, so
// that a release routine walks the group instead of listing fields; a local array of a routine
// belongs to no group and is released when it goes out of scope.
//
// allocChecked() is the pattern of the library's routines: allocate, hand the status to
// ALLOCCHK and, should the stop hook return, set IDERROR to 2001 and tell the caller to take
// its failure return.
//
// The test switch (allocFailAt, allocFailOn) makes one allocation fail as an exhausted memory
// would; it works for every allocation of the library, module arrays and local ones, also on
// the threads of a parallel region.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "amg/apamg.h"
#include "unitio/fview.h"

namespace amg {

// Status of a failed allocation (what STAT= returns); 0 is success.
inline constexpr int kStatNoMemory = 1;

class ArrayGroup;

// What a group needs of each of its arrays.
class ArrayBase {
 public:
  ArrayBase() = default;
  ArrayBase(const ArrayBase&) = delete;
  ArrayBase& operator=(const ArrayBase&) = delete;
  virtual ~ArrayBase() = default;

  virtual void release() = 0;
  virtual bool allocated() const = 0;
  // Allocates n elements (n × 1 for a two-dimensional array); for tests of the release rules.
  virtual int allocateElements(int64_t n, std::string_view label) = 0;
  const std::string& name() const { return name_; }
  // Makes the array a member of the group under the name (a module array).
  void enrol(ArrayGroup& group, std::string name);

 private:
  std::string name_;
};

// A group of module arrays (DAMGHIER, AMGPARTN, ...): the arrays enrol themselves, so a group
// knows all of its arrays and a new field needs nothing but its declaration.
class ArrayGroup {
 public:
  explicit ArrayGroup(const char* name) : name_(name) {}
  ArrayGroup(const ArrayGroup&) = delete;
  ArrayGroup& operator=(const ArrayGroup&) = delete;

  // Releases every array of the group.
  void release();
  const std::vector<ArrayBase*>& arrays() const { return arrays_; }
  const char* name() const { return name_; }

 private:
  friend class ArrayBase;
  const char* name_;
  std::vector<ArrayBase*> arrays_;
};

namespace detail {
// Raw storage: zeroed, never from the memory pool, null on failure (and on an injected one).
void* allocZeroed(int64_t count, int64_t size, std::string_view label);
void freeStorage(void* p);
[[noreturn]] void indexOutOfBounds(const std::string& name, int64_t i, int64_t lo, int64_t hi);
}  // namespace detail

// One-dimensional allocatable array of int32_t, float or double with a lower bound (1 unless
// given): elements X(LB) .. X(LB+N-1).
template <class T>
class Alloc1 final : public ArrayBase {
  static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, float> ||
                std::is_same_v<T, double>);

 public:
  Alloc1() = default;
  Alloc1(ArrayGroup& group, std::string name) { enrol(group, std::move(name)); }
  ~Alloc1() override { release(); }

  // ALLOCATE(X(LB:LB+N-1), STAT=): 0, or kStatNoMemory with the array unallocated. A negative
  // N counts as 0 (an allocated array of no elements).
  int allocate(int64_t n, std::string_view label, int64_t lb = 1) {
    release();
    if (n < 0) n = 0;
    p_ = static_cast<T*>(detail::allocZeroed(n, sizeof(T), label));
    if (!p_) return kStatNoMemory;
    n_ = n;
    lb_ = lb;
    return 0;
  }
  int allocateElements(int64_t n, std::string_view label) override { return allocate(n, label); }
  void release() override {
    detail::freeStorage(p_);
    p_ = nullptr;
    n_ = 0;
    lb_ = 1;
  }
  bool allocated() const override { return p_ != nullptr; }

  int64_t size() const { return n_; }
  int64_t lbound() const { return lb_; }
  int64_t ubound() const { return lb_ + n_ - 1; }
  T& operator()(int64_t i) const {
#ifndef NDEBUG
    if (!p_ || i < lb_ || i > ubound()) detail::indexOutOfBounds(name(), i, lb_, ubound());
#endif
    return p_[i - lb_];
  }
  // The first element X(LB), to pass the array to a routine; null when unallocated.
  T* data() const {
    return p_;
  }
  // A 1-based view of the elements: view()(1) is X(LB).
  F1<T> view() const {
    return F1<T>(p_, n_);
  }
  void fill(T v) const {
    for (int64_t i = 0; i < n_; ++i) p_[i] = v;
  }

 private:
  T* p_ = nullptr;
  int64_t n_ = 0;
  int64_t lb_ = 1;
};

// Two-dimensional allocatable array, column-major, X(1..N1, 1..N2).
template <class T>
class Alloc2 final : public ArrayBase {
  static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, float> ||
                std::is_same_v<T, double>);

 public:
  Alloc2() = default;
  Alloc2(ArrayGroup& group, std::string name) { enrol(group, std::move(name)); }
  ~Alloc2() override { release(); }

  // ALLOCATE(X(N1, N2), STAT=); negative extents count as 0.
  int allocate(int64_t n1, int64_t n2, std::string_view label) {
    release();
    if (n1 < 0) n1 = 0;
    if (n2 < 0) n2 = 0;
    if (n2 > 0 && n1 > INT64_MAX / n2) return kStatNoMemory;
    p_ = static_cast<T*>(detail::allocZeroed(n1 * n2, sizeof(T), label));
    if (!p_) return kStatNoMemory;
    n1_ = n1;
    n2_ = n2;
    return 0;
  }
  int allocateElements(int64_t n, std::string_view label) override { return allocate(n, 1, label); }
  void release() override {
    detail::freeStorage(p_);
    p_ = nullptr;
    n1_ = n2_ = 0;
  }
  bool allocated() const override { return p_ != nullptr; }

  int64_t ld() const { return n1_; }
  int64_t columns() const { return n2_; }
  int64_t size() const { return n1_ * n2_; }
  T& operator()(int64_t i, int64_t j) const {
#ifndef NDEBUG
    if (!p_ || i < 1 || i > n1_) detail::indexOutOfBounds(name() + " row", i, 1, n1_);
    if (j < 1 || j > n2_) detail::indexOutOfBounds(name() + " column", j, 1, n2_);
#endif
    return p_[(i - 1) + (j - 1) * n1_];
  }
  T* data() const {
    return p_;
  }
  F2<T> view() const {
    return F2<T>(p_, n1_, n2_);
  }
  void fill(T v) const {
    for (int64_t i = 0; i < n1_ * n2_; ++i) p_[i] = v;
  }

 private:
  T* p_ = nullptr;
  int64_t n1_ = 0, n2_ = 0;
};

// N copies of a module array, named <base>1 .. <base>N and read as X(k): one per component
// (Comp6), or one per component and a few more uses of the same kind.
template <class A, int N>
class Copies {
 public:
  Copies(ArrayGroup& group, const char* base) {
    for (int k = 1; k <= N; ++k) a_[k - 1].enrol(group, std::string(base) + std::to_string(k));
  }
  A& operator()(int k) {
    assert(k >= 1 && k <= N);
    return a_[k - 1];
  }
  const A& operator()(int k) const {
    assert(k >= 1 && k <= N);
    return a_[k - 1];
  }

 private:
  std::array<A, N> a_;
};

// The six copies of a per-component module array.
template <class A>
using Comp6 = Copies<A, 6>;

// The allocation check: a zero status returns at once, any other goes to the stop hook (the
// engine's allocation-failure stop, which does not return). Only the status is used; the label
// (the routine's name and the arrays of the failed statement) is handed to the hook as debug
// text. ITERINF is not used.
void ALLOCCHK(std::string_view LABEL, const int& ISTAT, const int& ITERINF);

// ALLOCATE + ALLOCCHK; true when the array is allocated. A failure whose stop returned sets
// IDERROR to 2001 and returns false: the caller takes its failure return.
template <class T>
bool allocChecked(Alloc1<T>& x, int64_t n, std::string_view label, const int& ITERINF,
                  int& IDERROR) {
  const int ist = x.allocate(n, label);
  if (ist == 0) return true;
  ALLOCCHK(label, ist, ITERINF);
  IDERROR = kApamgAllocFailed;
  return false;
}
template <class T>
bool allocChecked(Alloc2<T>& x, int64_t n1, int64_t n2, std::string_view label, const int& ITERINF,
                  int& IDERROR) {
  const int ist = x.allocate(n1, n2, label);
  if (ist == 0) return true;
  ALLOCCHK(label, ist, ITERINF);
  IDERROR = kApamgAllocFailed;
  return false;
}

// ---- test switch ----
// The nth allocation from now on fails (1: the next one); 0 disarms.
void allocFailAt(int64_t nth);
// The nth allocation from now on whose label is `label` fails.
void allocFailOn(std::string_view label, int64_t nth = 1);
void allocFailOff();
// Allocations attempted so far by the whole process (for finding every allocation of a path).
int64_t allocCount();
// Injected failures so far.
int64_t allocFailures();

}  // namespace amg

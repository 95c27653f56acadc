// The engine's work array A: 4-byte words indexed from 1, used at the same time as integers
// and as 8-byte reals (a real at word i covers words i and i + 1; real slices start at odd
// words, so with A 8-byte aligned every real is aligned). All reinterpretation of A goes
// through the helpers here; index arithmetic on A is done in 64 bits and checked against the
// number of words MAMAX.
//
//   WorkArray a(A, MAMAX);
//   F1<double> disp = a.realSlice(P.LDT, NEQ);      // disp(1) .. disp(NEQ)
//   F2<int32_t> id = a.intMatrix(P.LID, NSF, NSN);  // id(j, i)
//   ZEROD(a.reals(P.LDT, NEQ), NEQ);
#pragma once

#include <cstdint>
#include <cstring>

#include "control/blocks.h"
#include "unitio/fview.h"

// ---- 64-bit index arithmetic ----

// Start of the slice that follows `length` words at `start`: with s = start + length,
// s - (s mod 2) + 3, the remainder taking the sign of s (the smallest odd index not below
// s + 2 for s >= 0).
constexpr int64_t nextStart(int64_t start, int64_t length) {
  const int64_t s = start + length;
  return s - s % 2 + 3;
}
// Words taken by n reals.
constexpr int64_t realWords(int64_t n) { return n * kNWDBL; }
// Last word of a slice of `nwords` words at `start`.
constexpr int64_t lastWord(int64_t start, int64_t nwords) { return start + nwords - 1; }
// True when words start .. start + nwords - 1 lie within 1 .. mamax (an empty slice fits
// when its start lies within 1 .. mamax + 1).
constexpr bool sliceFits(int64_t start, int64_t nwords, int64_t mamax) {
  return start >= 1 && nwords >= 0 && start - 1 <= mamax - nwords;
}
// A 64-bit index as a word of the control blocks; throws std::overflow_error when it does not
// fit into 32 bits.
int32_t wordIndex(int64_t i);
// A 64-bit count for a listing or message field: saturated to the 32-bit range.
constexpr int32_t clampWord(int64_t i) {
  return i > INT32_MAX ? INT32_MAX : i < INT32_MIN ? INT32_MIN : static_cast<int32_t>(i);
}

// ---- raw words ----

// Copies n 4-byte words; the ranges may overlap.
inline void copyWords(void* dst, const void* src, int64_t nwords) {
  if (nwords > 0) std::memmove(dst, src, static_cast<size_t>(nwords) * 4);
}
// A real from the two words at w, and the two words of a real.
inline double realFromWords(const int32_t* w) {
  double x;
  std::memcpy(&x, w, sizeof x);
  return x;
}
inline void realToWords(double x, int32_t* w) { std::memcpy(w, &x, sizeof x); }
// An integer held in the first word of a real (the state flags of Gauss-point records); the
// second word is left as it is.
inline int32_t intInReal(const double& x) {
  int32_t v;
  std::memcpy(&v, &x, sizeof v);
  return v;
}
inline void setIntInReal(double& x, int32_t v) { std::memcpy(&x, &v, sizeof v); }
// The words of a real array (to pass reals to routines that move words).
inline int32_t* wordsOf(double* p) { return reinterpret_cast<int32_t*>(p); }
inline const int32_t* wordsOf(const double* p) { return reinterpret_cast<const int32_t*>(p); }
// The reals at word w, which must be 8-byte aligned (an odd word of A); throws
// std::invalid_argument otherwise.
double* realsAt(int32_t* w);
const double* realsAt(const int32_t* w);

// ---- the work array ----

// A non-owning view of A: word 1 at `a`, `mamax` words. The base must be 8-byte aligned.
// Every slice is checked against 1 .. mamax (std::out_of_range), real slices also for an odd
// start (std::invalid_argument).
class WorkArray {
 public:
  WorkArray(int32_t* a, int64_t mamax);

  int32_t* base() const { return a_; }
  int64_t size() const { return n_; }

  // Word `start` of a slice of n integers or n reals.
  int32_t* ints(int64_t start, int64_t n = 1) const;
  double* reals(int64_t start, int64_t n = 1) const;

  // 1-based views of slices (with their extents, checked in debug builds).
  F1<int32_t> intSlice(int64_t start, int64_t n) const { return F1<int32_t>(ints(start, n), n); }
  F1<double> realSlice(int64_t start, int64_t n) const { return F1<double>(reals(start, n), n); }
  F2<int32_t> intMatrix(int64_t start, int64_t ld, int64_t ncol) const {
    return F2<int32_t>(ints(start, ld * ncol), ld, ncol);
  }
  F2<double> realMatrix(int64_t start, int64_t ld, int64_t ncol) const {
    return F2<double>(reals(start, ld * ncol), ld, ncol);
  }

  // One word, and one real at words idx, idx + 1.
  int32_t& I(int64_t idx) const { return *ints(idx, 1); }
  double& R(int64_t idx) const { return *reals(idx, 1); }

 private:
  int32_t* a_;
  int64_t n_;
};

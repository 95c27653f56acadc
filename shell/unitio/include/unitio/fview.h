// 1-based views over arrays that arrive as pointers to their first element.
//
//   F1<double> y(y_);          y(1) .. y(n)
//   F2<double> a(a_, lda);     a(i, j) = a_[(i-1) + (j-1)*lda], column-major
//
// Given an extent (F1(p, n), F2(p, ld, ncol)) a view checks its indices in debug builds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fview_detail {
[[noreturn]] inline void outOfBounds(long long i, long long lo, long long hi, const char* what) {
  std::fprintf(stderr, "fview: %s index %lld outside %lld..%lld\n", what, i, lo, hi);
  std::abort();
}
}  // namespace fview_detail

template <class T>
class F1 {
 public:
  explicit F1(T* p) : p_(p) {}
  F1(T* p, int64_t n) : p_(p), n_(n) {}

  T& operator()(int64_t i) const {
#ifndef NDEBUG
    if (n_ >= 0 && (i < 1 || i > n_)) fview_detail::outOfBounds(i, 1, n_, "F1");
#endif
    return p_[i - 1];
  }
  T* data() const { return p_; }
  int64_t extent() const { return n_; }

 private:
  T* p_;
  int64_t n_ = -1;  // -1: unknown, no check
};

template <class T>
class F2 {
 public:
  F2(T* p, int64_t ld) : p_(p), ld_(ld) {}
  F2(T* p, int64_t ld, int64_t ncol) : p_(p), ld_(ld), nc_(ncol) {}

  T& operator()(int64_t i, int64_t j) const {
#ifndef NDEBUG
    if (nc_ >= 0) {
      if (i < 1 || i > ld_) fview_detail::outOfBounds(i, 1, ld_, "F2 row");
      if (j < 1 || j > nc_) fview_detail::outOfBounds(j, 1, nc_, "F2 column");
    }
#endif
    return p_[(i - 1) + (j - 1) * ld_];
  }
  T* data() const { return p_; }
  int64_t ld() const { return ld_; }
  int64_t columns() const { return nc_; }

 private:
  T* p_;
  int64_t ld_;
  int64_t nc_ = -1;
};

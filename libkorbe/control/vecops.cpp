// Vector and array routines.
#include "control/vecops.h"

#include <omp.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "control/workarr.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

// Long vectors outside a parallel region are divided among the threads in contiguous blocks
// of nearly equal length (a static schedule); everything else runs as one loop.
bool runParallel(int n) { return n >= kVecParallelMin && !omp_in_parallel(); }

// Block lo..hi of 1..n for thread t of nt.
void blockOf(int n, int t, int nt, int& lo, int& hi) {
  const int chunk = n / nt, rest = n % nt;
  lo = t * chunk + std::min(t, rest) + 1;
  hi = lo + chunk + (t < rest ? 1 : 0) - 1;
}

// Runs body(lo, hi) over 1..n. The bodies build their views from the pointers they hold, so
// that the loops work on local views only.
template <class Body>
void forBlocks(int n, const Body& body) {
  if (!runParallel(n)) {
    body(1, n);
    return;
  }
#pragma omp parallel
  {
    int lo, hi;
    blockOf(n, omp_get_thread_num(), omp_get_num_threads(), lo, hi);
    body(lo, hi);
  }
}

}  // namespace

int ISPLIT(const int& ICODE, int& IHIGH, const int& K) {
  // 10**K; beyond ten digits no 32-bit code has a high part.
  int64_t p = 1;
  for (int k = 1; k <= K && k <= 10; ++k) p *= 10;
  const int64_t m = std::llabs(static_cast<int64_t>(ICODE));
  IHIGH = static_cast<int>(m / p);
  const int64_t low = m % p;
  return static_cast<int>(ICODE < 0 ? -low : low);
}

int NXTADR(const int& ISTART, const int& LENGTH) { return clampWord(nextStart(ISTART, LENGTH)); }

void ICOPYA(const int* IX, int* IY, const int& N, const int& IPOS, int& INEXT) {
  ICOPY(IX, IY, N);
  const int64_t s = int64_t{IPOS} + N;
  INEXT = clampWord(s - s % 2 + 1);
}

void ICOPY(const int* IX_, int* IY_, const int& N) {
  F1<const int> IX(IX_);
  F1<int> IY(IY_);
  const int n = N;
  for (int i = 1; i <= n; ++i) IY(i) = IX(i);
}

void ICOPY2(const int* IX, int* IY, const int& N) { ICOPY(IX, IY, N); }

void ZEROI(int* IX, const int& N) {
  if (N > 0) std::fill_n(IX, N, 0);
}

void ZEROD(double* X, const int& N) {
  if (N > 0) std::fill_n(X, N, 0.0);
}

void RNDOFF(double& X) {
  char text[15];
  if (unitio::WRITE(unitio::ftext(text, 15), "(D15.7)", X) != 0) return;
  double y = X;
  if (unitio::READ(std::string_view(text, 15), "(D15.7)", y) == 0) X = y;
}

void VECCPY(const double* X_, double* Y_, const int& N) {
  forBlocks(N, [X_, Y_](int lo, int hi) {
    F1<const double> X(X_);
    F1<double> Y(Y_);
    for (int i = lo; i <= hi; ++i) Y(i) = X(i);
  });
}

void VECADD(const double* X_, const double* Y_, double* Z_, const int& N) {
  forBlocks(N, [X_, Y_, Z_](int lo, int hi) {
    F1<const double> X(X_), Y(Y_);
    F1<double> Z(Z_);
    for (int i = lo; i <= hi; ++i) Z(i) = X(i) + Y(i);
  });
}

void VECSUB(const double* X_, const double* Y_, double* Z_, const int& N) {
  forBlocks(N, [X_, Y_, Z_](int lo, int hi) {
    F1<const double> X(X_), Y(Y_);
    F1<double> Z(Z_);
    for (int i = lo; i <= hi; ++i) Z(i) = X(i) - Y(i);
  });
}

void VECSCL(const double* X_, double* Y_, const double& F, const int& N) {
  F1<const double> X(X_);
  F1<double> Y(Y_);
  const double f = F;
  const int n = N;
  for (int i = 1; i <= n; ++i) Y(i) = X(i) * f;
}

void VECADF(const double* X_, const double* Y_, double* Z_, const double& F, const int& N) {
  const double f = F;
  forBlocks(N, [X_, Y_, Z_, f](int lo, int hi) {
    F1<const double> X(X_), Y(Y_);
    F1<double> Z(Z_);
    for (int i = lo; i <= hi; ++i) Z(i) = Y(i) * f + X(i);
  });
}

void VECSBF(const double* X_, const double* Y_, double* Z_, const double& F, const int& N) {
  F1<const double> X(X_), Y(Y_);
  F1<double> Z(Z_);
  const double f = F;
  const int n = N;
  for (int i = 1; i <= n; ++i) Z(i) = X(i) - Y(i) * f;
}

// Each thread sums its block in index order; the partial sums are added by the runtime's
// reduction.
void VECPRS(const double* X_, const double* Y_, double& S, const int& N) {
  const int n = N;
  auto partial = [X_, Y_](int lo, int hi) {
    F1<const double> X(X_), Y(Y_);
    double s = 0.0;
    for (int i = lo; i <= hi; ++i) s += X(i) * Y(i);
    return s;
  };
  if (!runParallel(n)) {
    S = partial(1, n);
    return;
  }
  double s = 0.0;
#pragma omp parallel reduction(+ : s)
  {
    int lo, hi;
    blockOf(n, omp_get_thread_num(), omp_get_num_threads(), lo, hi);
    s += partial(lo, hi);
  }
  S = s;
}

void DOTACC(const double* X_, const double* Y_, double& S, const int& N) {
  F1<const double> X(X_), Y(Y_);
  double s = S;
  const int n = N;
  for (int i = 1; i <= n; ++i) s += X(i) * Y(i);
  S = s;
}

void SUMSQ2(const double* X_, const double* Y_, double& S, const int& N) {
  F1<const double> X(X_), Y(Y_);
  double s = 0.0;
  const int n = N;
  for (int i = 1; i <= n; ++i) {
    const double t = X(i) + Y(i);
    s += t * t;
  }
  S = s;
}

// Vector and array routines.
#include "control/vecops.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "control/workarr.h"
#include "shell/parloop.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

// Array kernels for integers and reals, plus packed-code splitting, slice-start arithmetic and
// decimal rounding. The array loops address elements from 1 through F1 views. The parallel
// routines receive zero-based half-open blocks lo..hi from parFor or parSum, so their bodies run
// from lo + 1 to hi, while the fills use the offsets directly. The other loops are serial and run
// in index order, which fixes the outcome for overlapping copies and for accumulated rounding.
// Start positions are computed in 64 bits and saturated to 32.
int ISPLIT(const int& ICODE, int& IHIGH, const int& K) {
  // 10**K; beyond ten digits no 32-bit code has a high part.
  int64_t p = 1;
  // A K of 0 or less leaves p at 1, so the whole magnitude goes to IHIGH and the result is 0.
  // Stopping at 10**10 also keeps p from overflowing 64 bits.
  for (int k = 1; k <= K && k <= 10; ++k) p *= 10;
  // Widened before taking the magnitude, since that of the most negative 32-bit code does not fit
  // an int.
  const int64_t m = std::llabs(static_cast<int64_t>(ICODE));
  IHIGH = static_cast<int>(m / p);
  const int64_t low = m % p;
  // ICODE = -1234 with K = 2 gives IHIGH = 12 and the result -34: only the low part carries the
  // sign.
  return static_cast<int>(ICODE < 0 ? -low : low);
}

// ISTART = 1 and LENGTH = 10 give s = 11 and the next start 13.
int NXTADR(const int& ISTART, const int& LENGTH) { return clampWord(nextStart(ISTART, LENGTH)); }

void ICOPYA(const int* IX, int* IY, const int& N, const int& IPOS, int& INEXT) {
  ICOPY(IX, IY, N);
  const int64_t s = int64_t{IPOS} + N;
  // IPOS = 5 gives INEXT = 9 both for N = 3 (s = 8) and for N = 4 (s = 9); unlike NXTADR, an odd s
  // is taken as it is.
  INEXT = clampWord(s - s % 2 + 1);
}

void ICOPY(const int* IX_, int* IY_, const int& N) {
  F1<const int> IX(IX_);
  F1<int> IY(IY_);
  // Read once before the first store, so a count lying inside IY cannot change the loop bound.
  const int n = N;
  for (int i = 1; i <= n; ++i) IY(i) = IX(i);
}

void ICOPY2(const int* IX, int* IY, const int& N) { ICOPY(IX, IY, N); }

// Long slices are cleared by the team: often their first touch, whose page faults one thread
// would take in turn.
void ZEROI(int* IX, const int& N) {
  parFor(N, [IX](int64_t lo, int64_t hi) { std::fill(IX + lo, IX + hi, 0); });
}

void ZEROD(double* X, const int& N) {
  parFor(N, [X](int64_t lo, int64_t hi) { std::fill(X + lo, X + hi, 0.0); });
}

void RNDOFF(double& X) {
  char text[15];
  // The 15 characters match the width of D15.7. A failed write leaves X unchanged.
  if (unitio::WRITE(unitio::ftext(text, 15), "(D15.7)", X) != 0) return;
  double y = X;
  // Reading into y keeps X intact if the read fails; 1.23456789 becomes 1.234568.
  if (unitio::READ(std::string_view(text, 15), "(D15.7)", y) == 0) X = y;
}

void VECCPY(const double* X_, double* Y_, const int& N) {
  // Blocks may run at the same time, so Y may be X itself but not a shifted range overlapping it;
  // ICOPY's ordered copy has no counterpart here.
  parFor(N, [X_, Y_](int64_t lo, int64_t hi) {
    F1<const double> X(X_);
    F1<double> Y(Y_);
    for (int64_t i = lo + 1; i <= hi; ++i) Y(i) = X(i);
  });
}

void VECADD(const double* X_, const double* Y_, double* Z_, const int& N) {
  parFor(N, [X_, Y_, Z_](int64_t lo, int64_t hi) {
    F1<const double> X(X_), Y(Y_);
    F1<double> Z(Z_);
    for (int64_t i = lo + 1; i <= hi; ++i) Z(i) = X(i) + Y(i);
  });
}

void VECSUB(const double* X_, const double* Y_, double* Z_, const int& N) {
  parFor(N, [X_, Y_, Z_](int64_t lo, int64_t hi) {
    F1<const double> X(X_), Y(Y_);
    F1<double> Z(Z_);
    for (int64_t i = lo + 1; i <= hi; ++i) Z(i) = X(i) - Y(i);
  });
}

void VECSCL(const double* X_, double* Y_, const double& F, const int& N) {
  F1<const double> X(X_);
  F1<double> Y(Y_);
  // Copied first, so a factor stored inside Y keeps its old value for the whole loop.
  const double f = F;
  const int n = N;
  for (int i = 1; i <= n; ++i) Y(i) = X(i) * f;
}

void VECADF(const double* X_, const double* Y_, double* Z_, const double& F, const int& N) {
  const double f = F;
  parFor(N, [X_, Y_, Z_, f](int64_t lo, int64_t hi) {
    F1<const double> X(X_), Y(Y_);
    F1<double> Z(Z_);
    for (int64_t i = lo + 1; i <= hi; ++i) Z(i) = Y(i) * f + X(i);
  });
}

void VECSBF(const double* X_, const double* Y_, double* Z_, const double& F, const int& N) {
  F1<const double> X(X_), Y(Y_);
  F1<double> Z(Z_);
  const double f = F;
  const int n = N;
  for (int i = 1; i <= n; ++i) Z(i) = X(i) - Y(i) * f;
}

// The blocks' partial sums, each in index order, added in block order: the same bits on any
// thread count.
void VECPRS(const double* X_, const double* Y_, double& S, const int& N) {
  S = parSum<double>(N, [X_, Y_](int64_t lo, int64_t hi) {
    F1<const double> X(X_), Y(Y_);
    double s = 0.0;
    for (int64_t i = lo + 1; i <= hi; ++i) s += X(i) * Y(i);
    return s;
  });
}

void DOTACC(const double* X_, const double* Y_, double& S, const int& N) {
  F1<const double> X(X_), Y(Y_);
  // Starts from the incoming S, where VECPRS discards it: S = 10, X = (1, 2), Y = (3, 4) give 21.
  // An empty vector leaves S as it was.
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

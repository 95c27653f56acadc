// Vector and array routines: clearing, copies, sums and differences, scaled updates, dot
// products, the split of packed integer codes, the next start in the work array, the packed
// copy of the restart buffer and the rounding to seven significant digits.
//
// Vectors arrive as pointers to their first element; an N of 0 or less is an empty vector.
// An output vector may be one of the inputs in the element-by-element routines. VECCPY,
// VECADD, VECSUB, VECADF and VECPRS run through the parallel-loop helper (shell/parloop.h):
// in parallel from its serial threshold on, with results that do not depend on the thread
// count.
#pragma once

// |ICODE| split at 10**K: IHIGH = |ICODE| / 10**K; the result is |ICODE| mod 10**K with the
// sign of ICODE.
int ISPLIT(const int& ICODE, int& IHIGH, const int& K);
// Start of the work-array slice after LENGTH words at ISTART: the smallest odd index not
// below ISTART + LENGTH + 2 (for a non-negative sum).
int NXTADR(const int& ISTART, const int& LENGTH);
// IY(1..N) = IX(1..N); INEXT = the smallest odd position not below IPOS + N (set for N <= 0).
void ICOPYA(const int* IX, int* IY, const int& N, const int& IPOS, int& INEXT);
// IY(i) = IX(i), i = 1..N, in increasing order: with overlapping ranges the result is that of
// an element-by-element copy (a move to a lower position is exact).
void ICOPY(const int* IX, int* IY, const int& N);
void ICOPY2(const int* IX, int* IY, const int& N);
void ZEROI(int* IX, const int& N);
void ZEROD(double* X, const int& N);
// X rounded to 7 significant decimal digits (written with D15.7 and read back).
void RNDOFF(double& X);

// Y = X.
void VECCPY(const double* X, double* Y, const int& N);
// Z = X + Y.
void VECADD(const double* X, const double* Y, double* Z, const int& N);
// Z = X - Y.
void VECSUB(const double* X, const double* Y, double* Z, const int& N);
// Y = X * F.
void VECSCL(const double* X, double* Y, const double& F, const int& N);
// Z = Y * F + X.
void VECADF(const double* X, const double* Y, double* Z, const double& F, const int& N);
// Z = X - Y * F.
void VECSBF(const double* X, const double* Y, double* Z, const double& F, const int& N);
// S = sum of X(i) * Y(i) (0 for N <= 0): the helper's ordered sum, blocks of a length set by N
// summed in index order and added in block order (one block, the plain sum, up to its
// shortest block).
void VECPRS(const double* X, const double* Y, double& S, const int& N);
// S = S + X(1)Y(1) + ... + X(N)Y(N), one term at a time in index order.
void DOTACC(const double* X, const double* Y, double& S, const int& N);
// S = sum of (X(i) + Y(i))**2 (0 for N <= 0).
void SUMSQ2(const double* X, const double* Y, double& S, const int& N);

// Norms, the single-precision residual and the symmetric Gauss-Seidel step shared by the
// whole library.
//
//   L2NORMV    RNORM = sqrt(sum of X(i)²), double precision
//   SL2NORMV   the same in single precision throughout (sums and square root)
//   SRESIDCRS  R = B - A·X over full compressed rows, single precision, serial (DRESIDCRS:
//              the same in double precision)
//   DGSSWEEP   one forward and one backward Gauss-Seidel sweep for A·X = B, serial
//
// The norms sum over blocks fixed by N (kernels/blocks.h), in parallel unless N <= 10000 or
// NTHREAD is 1, so their bits do not depend on NTHREAD; squares are summed unscaled, and
// N < 1 gives 0. They allocate nothing and cannot fail (ITERINF, IDERROR are left alone).
// SRESIDCRS and DGSSWEEP keep no state: several threads may call them on different arrays.
#pragma once

namespace amg {

void L2NORMV(double& RNORM, const double* X, const int& N, const int& NTHREAD, const int& ITERINF,
             int& IDERROR);

void SL2NORMV(float& RNORM, const float* X, const int& N, const int& NTHREAD, const int& ITERINF,
              int& IDERROR);

// Rows IA(i) .. IA(i+1)-1 in storage order, the diagonal not treated apart.
void SRESIDCRS(float* R, const float* A, const float* X, const float* B, const int* IA,
               const int* JA, const int& N);

// The double-precision twin: R(i) := B(i) - the sum of A(k)·X(JA(k)) over row i, serial.
void DRESIDCRS(double* R, const double* A, const double* X, const double* B, const int* IA,
               const int* JA, const int& N);

// Rows store the diagonal first, then the entries left of it (up to LEND(i), which is IA(i)
// when there are none), then those right of it; row i < N ends at IA(i+1)-1 and row N at NNZ
// (IA(N+1) is not read). With IFLAG 0 the forward sweep reads only the diagonal and the left
// part, so it ignores the values of X on entry (the same result as IFLAG 1 from a zero X).
// The diagonal is not tested.
void DGSSWEEP(const double* A, double* X, const double* B, const int* IA, const int* JA,
              const int& N, const int& NNZ, const int* LEND, const int& IFLAG);

}  // namespace amg

// The double-precision vector kernels of the Krylov drivers (each called once or more per
// iteration), over i = 1..N:
//
//   PDOT        sum of X(i)·Y(i)
//   BMUX        Y = A·X over compressed rows whose diagonal is stored first
//   SAXPYDBL    Y(i) = X(i)·ALPHA + Y(i)                          skipped for |ALPHA| <= 1e-100
//   DCOPYSAXPY  X(i) = Y(i) = X(i)·ALPHA + Y(i)                    skipped for |ALPHA| <= 1e-100
//   XQRSAXPY    X(i) = P(i)·ALPHA + X(i), R(i) = Q(i)·BETA + R(i)  skipped for |ALPHA| <= 1e-100
//   DPSASBXYZ   W(i) = (X(i)·ALPHA + W(i)) + Y(i)·BETA         skipped when both are <= 1e-100
//   DPSASBXYZ2  W(i) = (W(i) - Y(i)·BETA)·ALPHA + X(i)
//   DPDIVXFA    X(i) = F(i) / A(IA(i))
//   I2PCOPY     IDST1(IS1..IE1) = ISRC1(...), IDST2(IS2..IE2) = ISRC2(...)
//
// N < 1 changes nothing (PDOT returns 0). The thread split is that of kernels/blocks.h:
// serial up to 10000 entries or for NTHREAD 1, else min(N, NTHREAD) blocks; PDOT sums over
// blocks fixed by N, so its bits do not depend on NTHREAD. Products are rounded before they
// are added, in the order written. The kernels allocate nothing and cannot fail: ITERINF and
// IDERROR are taken for the callers' sake and left alone. The vectors of one call must not
// overlap (X and Y of DCOPYSAXPY are read and written element by element).
#pragma once

namespace amg {

double PDOT(const int& N, const double* X, const double* Y, const int& NTHREAD, const int& ITERINF,
            int& IDERROR);

// NX, the declared length of X, takes no part. Y must not share storage with X; the column
// stored for each diagonal is never read.
void BMUX(const int& N, const int& NX, const double* X, double* Y, const double* A, const int* JA,
          const int* IA, const int& NTHREAD, const int& ITERINF, int& IDERROR);

void SAXPYDBL(const int& N, const double& ALPHA, const double* X, double* Y, const int& NTHREAD,
              const int& ITERINF, int& IDERROR);

void DCOPYSAXPY(const int& N, const double& ALPHA, double* X, double* Y, const int& NTHREAD,
                const int& ITERINF, int& IDERROR);

void XQRSAXPY(const int& N, const double& ALPHA, const double* P, double* X, const double& BETA,
              const double* Q, double* R, const int& NTHREAD, const int& ITERINF, int& IDERROR);

void DPSASBXYZ(const int& N, const double& ALPHA, const double& BETA, const double* X,
               const double* Y, double* W, const int& NTHREAD, const int& ITERINF, int& IDERROR);

void DPSASBXYZ2(const int& N, const double& ALPHA, const double& BETA, const double* X,
                const double* Y, double* W, const int& NTHREAD, const int& ITERINF, int& IDERROR);

void DPDIVXFA(const int& N, double* X, const double* F, const double* A, const int* IA,
              const int& NTHREAD, const int& ITERINF, int& IDERROR);

// The first range alone decides between the serial and the parallel path; a range whose last
// index is below its first copies nothing. Blocks of 25 or more entries are copied as one
// memory block.
void I2PCOPY(const int& IS1, const int& IE1, int* IDST1, const int* ISRC1, const int& IS2,
             const int& IE2, int* IDST2, const int* ISRC2, const int& NTHREAD, const int& ITERINF,
             int& IDERROR);

}  // namespace amg

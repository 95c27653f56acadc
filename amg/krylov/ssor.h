// The SSOR preconditioner of the Jacobi/SSOR solvers: ZOUT = M^-1 R with M = (D + L) D^-1 (D + U),
// one symmetric Gauss-Seidel step from zero: a forward sweep (D + L) ZVEC = R, then a backward
// sweep (D + U) ZOUT = D ZVEC. The diagonal is the first stored entry of every row; sums run
// over a row's entries in stored order, each product rounded before it is added. NP1 and NNZ
// are the declared lengths of IA and of A/JA and take no part.
#pragma once

namespace amg {

// Full rows, rows 1 .. N; lower and upper entries told apart by their columns.
void SSORAPLY(double* ZOUT, const double* R, const int& N, const double* A, const int& NP1,
              const int& NNZ, const int* JA, const int* IA, double* ZVEC);

// SSORAPLY with the relaxation factor 1.3.
void SSORAPLY13(double* ZOUT, const double* R, const int& N, const double* A, const int& NP1,
                const int& NNZ, const int* JA, const int* IA, double* ZVEC);

// The upper half of a symmetric matrix: the forward sweep by columns collects the lower sums in
// RSUM, which must be zero on entry.
void SSORAPLYH(double* ZOUT, const double* R, const int& N, const double* A, const int& NP1,
               const int& NNZ, const int* JA, const int* IA, double* ZVEC, double* RSUM);

// Full rows in the order of the whole-matrix partition (NGP, IDGPF with leading dimension LDG,
// IDGPL; NPART parts, boundary count in NGP(NBSLOT)): forward over the part interiors, then
// the boundary rows, backward over the boundary rows, then the part interiors. The interiors of
// different parts are uncoupled, so both interior sweeps run one part per thread (at most the
// current thread count) with the same result as on one. ZVEC is not used. A negative row in a
// part's list prints its position and part and is skipped. IDERROR is 2001 when the work array
// "PRSSOR_P8 SUMY" cannot be allocated (ZOUT is then zero).
void PRSSOR_P8(double* ZOUT, const double* R, const int& N, const double* A, const int& NP1,
               const int& NNZ, const int* JA, const int* IA, double* ZVEC, const int* NGP,
               const int* IDGPF, const int* IDGPL, const int& LDG, const int& NPART,
               const int& NBSLOT, const int& ITERINF, int& IDERROR);

}  // namespace amg

// Dense LU of the coarsest level of a hierarchy, and the packing of its factors.
//
// DENSELU factorises the N × N column-major ALU in place by Gaussian elimination with partial
// pivoting (ties go to the last row of largest magnitude): U in the upper triangle, the
// multipliers of step k with their sign reversed below the diagonal of column k, the row
// exchanged with row k in IPVT(k) (k < N; IPVT(N) is not written). On success INFO = 0 and
// NNZU, NNZL count the entries of magnitude at least 1e-100 of the upper triangle (diagonal
// included) and of the strict lower one. A pivot that is not finite, or whose magnitude is at
// most N·eps·max|a(i,j)| of the matrix on entry, ends the factorisation with INFO = its step
// (N for the last pivot); the counts are then not set and ALU is partly factorised.
//
// LUCRSPACK packs a factorised ALU (INFO 0): the upper factor by rows (IAU, N + 1 starts),
// each row's diagonal first whatever its size, then its entries right of the diagonal of
// magnitude at least 1e-100 by column; the strict lower factor by columns (IAL, N starts),
// the entries of magnitude at least 1e-100 by row. AU/JAU need NNZU plus the diagonals below
// 1e-100, AL/JAL need NNZL entries.
//
// A solve of A·x = b: for k = 1..N-1 exchange b(k) and b(IPVT(k)), then b(i) += v·b(k) for
// the stored v of column k; then x(i) = (b(i) - the stored U(i,j)·x(j)) / U(i,i) for i = N..1.
// Both routines are serial and keep no state.
#pragma once

namespace amg {

void DENSELU(double* ALU, const int& N, int* IPVT, int& NNZU, int& NNZL, int& INFO);

void LUCRSPACK(const double* ALU, double* AU, double* AL, int* IAU, int* JAU, int* IAL, int* JAL,
               const int& N);

}  // namespace amg

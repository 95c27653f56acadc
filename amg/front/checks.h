// The matrix check of the entry, the handling of negative diagonals, and a symmetry report.
#pragma once

namespace amg {

// One pass over the rows, on min(N, NTHREAD) row blocks (the split of kernels/blocks.h; serial
// for NTHREAD 1). Before the row test, the structure: N >= 1, IA(1) = 1, IA(N+1)-1 = NNZ, every
// row holding at least its diagonal inside 1..NNZ, 1 <= JA <= N, JA(IA(i)) = i, finite A and B,
// NODENO >= 0 (606 with a line naming the row and the fault) and, with NSYS 2 or more, IU in
// 1..NSYS (605). Then the row test: a diagonal below 1e-100 in magnitude (603), the negative
// diagonals (added to NNEGDG), the double-precision demand (IPREC := 2 for a diagonal of at most
// 1e-30, or above 1e10 in a row with an off-diagonal entry above 1e-30; never lowered), and the
// entries left and right of the diagonal. The lowest offending row decides the code, whatever the
// blocks, so the serial and parallel forms agree; the counts and flags are those of the rows
// before it, and IHALFMX is then left alone. Without a fault and with IHALFMX 1: an upper half
// passes; rows holding as many entries left of the diagonal as right of it are full rows
// (IHALFMX := 0 and the warning block); anything else is 602.
void CHCKMATRIX(const double* A, const int* IA, const int* JA, const int& N, int& IHALFMX,
                int& IPREC, int& NNEGDG, const int& ITERINF, int& IDERROR, const int& NTHREAD,
                const double* B, const int& NNZ, const int* NODENO, const int* IU, const int& NSYS);

// Negative diagonals: IDNGTV := 0; when every diagonal is negative, A and B are negated (the
// entry negates them back at its end); otherwise, for the AMG solvers (ISOLVER 3, 6), NSYS 1
// gives the negative-diagonal equations IUNKNEW 2 (INEGFLG 1, NSYSW 2, IDNGTV(2) = 1), and NSYS
// 2 or more moves them to type IU + NSYS and renumbers the types in use 1..NSYSW without gaps, in
// their old order, IDNGTV following them (INEGFLG 2). IU must lie in 1..NSYS (the check above).
void NDIAGS(double* A, double* B, const int* IA, int* IU, int* IUNKNEW, int* IDNGTV, const int& N,
            const int& NNZ, const int& ISOLVER, const int& NSYS, int& NSYSW, const int& NNEGDG,
            int& INEGFLG, const int& ITERINF, int& IDERROR);

// Symmetry of a compressed-row matrix (nothing calls it): each off-diagonal entry against its
// transposed partner (0 when not stored), relative to the mean magnitude of the diagonal; each
// pair differing by more than 1e-11 is written to IUNIT as (2I7,3(2X,D14.7)): row, column, the
// two values and the relative difference. The last line, on IUNIT and on the screen, gives half
// the count ("NUMBER OF NON-SYMMETRIC PAIRS: ") or "SYMMETRIC MATRIX. ".
void SYMMCHK(const double* A, const int* IA, const int* JA, const int& N, const int& IUNIT);

}  // namespace amg

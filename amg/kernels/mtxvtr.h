// Matrix-vector products of the CG drivers: full rows, and the upper half of a symmetric matrix
// serially or over the whole-matrix partition (JSGRAPH) so that no two threads add into the same
// element. The diagonal is the first stored entry of every row and is multiplied by X(i),
// whatever JA holds there; every product is rounded before it is added.
//
// For a given partition every element of Y receives its terms in an order fixed by the lists,
// so the partition products give the same bits on any thread count (they may differ in the last
// bits from MTXVTRMH, whose order is by row).
#pragma once

namespace amg {

// Y = A X, full rows; serial for N <= 10000 or NTHRW = 1, else over rows on NTHRW threads (the
// same bits).
void MTXVTRMLT(const int& N, const double* A, const int* JA, const int* IA, const double* X,
               double* Y, const int& NTHRW);

// Y = Y + A X, upper half, rows in increasing order.
void MTXVTRMH(const int& N, const double* A, const int* JA, const int* IA, const double* X,
              double* Y);

// The partition products run a team of one thread per part, at most the current thread count.

// Y = Y + A X, upper half: the interior rows of parts 1 .. NPART of JSGRAPH in parallel, then the
// boundary rows IDGPL(1 .. NGP(NBSLOT)) on the calling thread. N is not used.
void MTXVTRMLTH_P8(const int& N, const double* A, const int* JA, const int* IA, const double* X,
                   double* Y, const int& NPART, const int& NBSLOT);

// Y = Y + A X, upper half: the interior rows of parts 1 .. NPART in parallel, a barrier, then
// the boundary block of JSGRAPH over its min(NPART, NBKCG) row groups of ILBKSCG, in one
// region. N is not used.
void MTXVTRM_P8(const int& N, const double* A, const int* JA, const int* IA, const double* X,
                double* Y, const int& NPART);

// MTXVTRM_P8 on the runtime's default team, the boundary block in equal runs of block rows
// instead of the groups.
void MTXVTRM_P8_TMP(const int& N, const double* A, const int* JA, const int* IA, const double* X,
                    double* Y, const int& NPART);

}  // namespace amg

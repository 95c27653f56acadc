// Restriction and interpolation between level f = Lc - 1 and level Lc of one component's
// hierarchy, on the component's NTH threads, one template for both families:
//
//   DRSTCALLP SRSTCALLP  residual of level f restricted into RHS of level Lc
//   DITRP0P   SITRP0P    correction of level L + 1 interpolated and added to level L
//   DITRP0P1  SITRP0P1   level L set to the interpolation of level L + 1
//   RSTCINJ              the right-hand side of an injection level restricted as it is (the
//                        cycle's inline form; no residual)
//
// Layout (the caller has delimited the finer level's last matrix row and last weight row):
// weight row m = IMNAW(f) .. IMXAW(f) has the entries IWF(m) .. IWF(m + 1) - 1 (weight A(e),
// coarse row JA(e)); P(x) is the fine row of a coarse row x and the F point of a weight row x.
// The transposed tables list, for a coarse row j with IWTSTR <= j <= IWTEND, the entries
// IWT(j - IWTSTR + 1) .. IWT(j - IWTSTR + 2) - 1 (weight ARC, weight row JRC, F point IKF) in
// ascending weight-row order, so the gather adds the same products in the same order as the
// scatter over the weight rows and both forms give the same bits. The gather form runs when
// NTH >= 2, the coarse level has more than NRSTMIN + 1 rows and the tables cover it; otherwise
// the residuals are formed in parallel and scattered on the calling thread. Transfers of at
// most 10000 rows (coarse and weight rows together) other than the gather run on the calling
// thread.
//
// The F-point residuals go into RSDF (one double per weight row of level f, RSDF[0] for
// IMNAW(f)); the gather form first puts the residual of every row of level f behind them (one
// double per row, in the rows' order). RSDF is a workspace of the component sized at set-up
// (CYCWORK), not an allocation per call. The interpolations cut the coarse rows into
// min(NTH, rows) blocks in closed form (splitRange) and allocate nothing. A coarse level
// without rows returns at once. None of the routines can fail: ITERINF and IDERROR are carried
// and not written.
#pragma once

#include "kernels/blocks.h"

namespace amg {

template <class T>
void RSTCALLP(const int& LC, const T* A, T* UVAL, T* RHS, const int* IA, const int* JA,
              const int* IWF, const int* IMNA0, const int* IMXA0, const int* IMNAW,
              const int* IMXAW, const int* P, const int& NTH, const T* ARC, const int* IWT,
              const int* JRC, const int& IWTSTR, const int& IWTEND, const int& NRSTMIN,
              const int& ITERINF, int& IDERROR, double* RSDF);

// ADD true: DITRP0P, false: DITRP0P1.
template <class T, bool ADD>
void ITRP0P(const int& L, const T* A, T* UVAL, const int* JA, const int* IWF, const int* IMNA0,
            const int* IMXA0, const int* IMNAW, const int* IMXAW, const int* P, const int& NTH,
            const int& ITERINF, int& IDERROR);

template <class T>
void RSTCINJ(const int& LC, const T* A, T* RHS, const int* JA, const int* IWF, const int* IMNA0,
             const int* IMXA0, const int* IMNAW, const int* IMXAW, const int* P, const int& NTH,
             const T* ARC, const int* IWT, const int* IKF, const int& IWTSTR, const int& IWTEND,
             const int& NRSTMIN);

// Whether the restriction into coarse level LC takes the gather form.
bool restrictsByGather(const int& LC, const int* IMNA0, const int* IMXA0, const int& NTH,
                       const int& IWTSTR, const int& IWTEND, const int& NRSTMIN);

// The blocks of coarse rows the interpolations of fine level L deal to NTH threads.
BlockSplit interpolationBlocks(const int& L, const int* IMNA0, const int* IMXA0, const int& NTH);

void DRSTCALLP(const int& LC, const double* A, double* UVAL, double* RHS, const int* IA,
               const int* JA, const int* IWF, const int* IMNA0, const int* IMXA0,
               const int* IMNAW, const int* IMXAW, const int* P, const int& NTH,
               const double* AARC, const int* IWT, const int* JRC, const int& IWTSTR,
               const int& IWTEND, const int& NRSTMIN, const int& ITERINF, int& IDERROR,
               double* RSDF);
void SRSTCALLP(const int& LC, const float* A, float* UVAL, float* RHS, const int* IA,
               const int* JA, const int* IWF, const int* IMNA0, const int* IMXA0,
               const int* IMNAW, const int* IMXAW, const int* P, const int& NTH, const float* ARC,
               const int* IWT, const int* JRC, const int& IWTSTR, const int& IWTEND,
               const int& NRSTMIN, const int& ITERINF, int& IDERROR, double* RSDF);
void DITRP0P(const int& L, const double* A, double* UVAL, const int* JA, const int* IWF,
             const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW, const int* P,
             const int& NTH, const int& ITERINF, int& IDERROR);
void DITRP0P1(const int& L, const double* A, double* UVAL, const int* JA, const int* IWF,
              const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
              const int* P, const int& NTH, const int& ITERINF, int& IDERROR);
void SITRP0P(const int& L, const float* A, float* UVAL, const int* JA, const int* IWF,
             const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW, const int* P,
             const int& NTH, const int& ITERINF, int& IDERROR);
void SITRP0P1(const int& L, const float* A, float* UVAL, const int* JA, const int* IWF,
              const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
              const int* P, const int& NTH, const int& ITERINF, int& IDERROR);

// ---- the double-finest hierarchy (cycle/mixedcycle.h's layout: A1/JA1 from position NNZ1 + 1,
// declared to AEND1; IA1 from row NROW1 + 1, declared to IAEND1) ----
//   SRSTCINJ1DP   RSTCINJ on the float levels
//   SRSTCCLVP     RSTCALLP on the float levels with the fine residuals accumulated in double
//                 (each product formed in float), C rows rounded, F points kept in double
//   SITRPALLP     ITRP0P (added) on the float levels; SITRPALLP1 the same, set
//   SRSTCLV1DP    level 1's residual B - A X in double into level 2 (the parallel
//                 SRESRSTLV1DD: the same bits in both forms)
//   SITRPLV1DP    level 2's UVAL1 interpolated into the double X (the parallel SINTRPADDLV1D)
// The callers delimit level L's last rows (level 1: IWF1(IMXAW1(1)+1) := IA1(NROW1+1)). RSDF
// (added): component 1's work vector (CYCWORK over levels 1 .. NLEV). Nothing is allocated; the
// status words are carried and not written.

void SRSTCINJ1DP(const int& L, const float* A1, const float* UVAL1, float* RHS1, const int* JA1,
                 const int* IWF1, const int* IMNA01, const int* IMXA01, const int* IMNAW1,
                 const int* IMXAW1, const int* FINE, const int& NNZ1, const int& AEND1,
                 const int& NTHREAD, const float* ARC1, const int* IWT1, const int* IKF1,
                 const int& IWTSTR, const int& IWTEND, const int& NRSTMIN);
void SRSTCCLVP(const int& L, const float* A1, const float* UVAL1, float* RHS1, const int* IA1,
               const int* JA1, const int* IWF1, const int* IMNA01, const int* IMXA01,
               const int* IMNAW1, const int* IMXAW1, const int* FINE, const int& NROW1,
               const int& IAEND1, const int& NNZ1, const int& AEND1, const int& NTHREAD,
               const float* ARC1, const int* IWT1, const int* JRC1, const int& IWTSTR,
               const int& IWTEND, const int& NRSTMIN, const int& ITERINF, int& IDERROR,
               double* RSDF);
void SITRPALLP(const int& L, const float* A1, float* UVAL1, const int* JA1, const int* IWF1,
               const int* IMNA01, const int* IMXA01, const int* IMNAW1, const int* IMXAW1,
               const int* FINE, const int& NNZ1, const int& AEND1, const int& NTHREAD,
               const int& ITERINF, int& IDERROR);
void SITRPALLP1(const int& L, const float* A1, float* UVAL1, const int* JA1, const int* IWF1,
                const int* IMNA01, const int* IMXA01, const int* IMNAW1, const int* IMXAW1,
                const int* FINE, const int& NNZ1, const int& AEND1, const int& NTHREAD,
                const int& ITERINF, int& IDERROR);
void SRSTCLV1DP(const int& L, const double* A, const double* X, const double* B, const int* IA,
                const int* JA, const float* A1, float* RHS1, const int* JA1, const int* IWF1,
                const int* IMNA01, const int* IMXA01, const int* IMNAW1, const int* IMXAW1,
                const int* FINE, const int& NNZ1, const int& AEND1, const int& NTHREAD,
                const float* ARC1, const int* IWT1, const int* JRC1, const int& IWTSTR,
                const int& IWTEND, const int& NRSTMIN, const int& ITERINF, int& IDERROR,
                double* RSDF);
void SITRPLV1DP(const int& L, double* X, const float* A1, const float* UVAL1, const int* JA1,
                const int* IWF1, const int* IMNA01, const int* IMXA01, const int* IMNAW1,
                const int* IMXAW1, const int* FINE, const int& NNZ1, const int& AEND1,
                const int& NTHREAD, const int& ITERINF, int& IDERROR);

}  // namespace amg

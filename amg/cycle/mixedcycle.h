// The serial cycle of the double-finest hierarchy of one component and its level kernels.
//
// Storage: level 1 is the double system matrix A/IA/JA (rows 1 .. NROW1, entries 1 .. NNZ1,
// diagonal first). Levels 2 .. NLEV are float, numbered on: IA1's first element is row NROW1+1
// (last IAEND1), A1's and JA1's first element is position NNZ1+1 (last AEND1); A1/JA1 hold
// level 1's weight rows, then each level's matrix rows followed by its weight rows. UVAL1/RHS1
// are indexed by global row from 1 (rows 1 .. NROW1 serve the float level-1 arrangement only);
// IWF1 as in the block form (weight-row starts are positions, the fine-row map from MAPOFF).
//
// The float-level kernels (…C, SSOL_AMG1D) are the block-form kernels of cycle/vcycle.h on
// views with those origins: with NROW1 = NNZ1 = 0 they are the block kernels bit for bit.
//   SGSFWCLV / SGSBWCLV        Gauss-Seidel over level L, ascending / descending
//   SSMTHSSORD01C / …U01C      symmetric pairs (work copy "SSMTHSSORD01C U0" / "…U01C U0")
//   SCRSSOLVEC                 the coarsest-level solve (LU, or exactly 100 pairs)
//   SSOL_AMG1D                 one cycle over levels 2 .. NLEV from zero: slots patched on
//                              levels 2 .. NLEV-1, injection levels of ITRANS (0, 1 or 2),
//                              full-row forward sweeps, the coarsest solve, the up leg
// Level-1 kernels (L: 1 for the sweeps and interpolations, 2 for the restrictions):
//   SGSFWLV1D / SGSBWLV1D      double sweeps on A, double X and B
//   SGSFWLV1DS / SGSBWLV1DS    float sweeps on the float level-1 vectors, each entry of A
//                              (the diagonal too) rounded as it is read
//   SRESRSTLV1DD               level-1 residual B - A X in double, rounded once per row, then
//                              restricted in float into RHS1 of level 2
//   SRESRSTLV1D                the same in float from UVAL1/RHS1 rows 1 .. NROW1 (A rounded)
//   SINTRPADDLV1D              level 2's UVAL1 interpolated into the double X: float
//                              products, double sums
//   SINTRPADDC                 the same within UVAL1, all float
// The level-1 transfer kernels read the end of level 1's last weight row from
// IWF1(IMXAW1(1)+1): the caller sets it to IA1(NROW1+1) for the call and restores it.
// Status 2001 only after a failed work-copy allocation whose stop returned. Everything runs on
// the calling thread.
#pragma once

namespace amg {

void SGSFWCLV(const int& L, const float* A1, float* UVAL1, const float* RHS1, const int* IA1,
              const int* JA1, const int* IMNA01, const int* IMXA01, const int& NROW1,
              const int& IAEND1, const int& NNZ1, const int& AEND1);
// Arguments 7 and 10 are not read.
void SGSBWCLV(const int& L, const float* A1, float* UVAL1, const float* RHS1, const int* IA1,
              const int* JA1, const int& UNUSED7, const int* IMNA01, const int* IMXA01,
              const int& UNUSED10, const int& NROW1, const int& IAEND1, const int& NNZ1,
              const int& AEND1);
void SSMTHSSORD01C(const int& L, const float* A1, float* UVAL1, const float* RHS1, const int* IA1,
                   const int* JA1, const int* IMNA01, const int* IMXA01, const int& NROW1,
                   const int& IAEND1, const int& NNZ1, const int& AEND1, const int& ITERINF,
                   int& IDERROR);
void SSMTHSSORU01C(const int& L, const float* A1, float* UVAL1, const float* RHS1, const int* IA1,
                   const int* JA1, const int* IMNA01, const int* IMXA01, const int& NROW1,
                   const int& IAEND1, const int& NNZ1, const int& AEND1, const int& ITERINF,
                   int& IDERROR);
void SCRSSOLVEC(const int& L, const float* A1, float* UVAL1, const float* RHS1, const int* IA1,
                const int* JA1, const int* IMNA01, const int* IMXA01, const int& LUFLAG,
                const int& NROW1, const int& IAEND1, const int& NNZ1, const int& AEND1,
                const double* AU1, const double* AL1, const int* IAU1, const int* JAU1,
                const int* IAL1, const int* JAL1, const int* IPVT1, const int& ITERINF,
                int& IDERROR);

// Arguments 9, 10 and 28 are not read; 29 goes to the allocation check.
void SSOL_AMG1D(const float* A1, int* IA1, const int* JA1, float* UVAL1, float* RHS1, int* IWF1,
                const int& LUFLAG, const int& NLEV, const int& UNUSED9, const int& UNUSED10,
                const int& ITRANS, const int* IMNA01, const int* IMXA01, const int* IMNAW1,
                const int* IMXAW1, const int& MAPOFF, const int& NROW1, const int& IAEND1,
                const int& NNZ1, const int& AEND1, const double* AU1, const double* AL1,
                const int* IAU1, const int* JAU1, const int* IAL1, const int* JAL1,
                const int* IPVT1, const int& UNUSED28, const int& ITERINF, int& IDERROR);

void SGSFWLV1D(const int& L, const double* A, double* X, const double* B, const int* IA,
               const int* JA, const int* IMNA01, const int* IMXA01);
void SGSBWLV1D(const int& L, const double* A, double* X, const double* B, const int* IA,
               const int* JA, const int* IMNA01, const int* IMXA01);
void SGSFWLV1DS(const int& L, const double* A, float* UVAL1, const float* RHS1, const int* IA,
                const int* JA, const int* IMNA01, const int* IMXA01);
void SGSBWLV1DS(const int& L, const double* A, float* UVAL1, const float* RHS1, const int* IA,
                const int* JA, const int* IMNA01, const int* IMXA01);
void SRESRSTLV1DD(const int& L, const double* A, const double* X, const double* B, const int* IA,
                  const int* JA, const float* A1, float* RHS1, const int* JA1, const int* IWF1,
                  const int* IMNA01, const int* IMXA01, const int* IMNAW1, const int* IMXAW1,
                  const int* FINE, const int& NNZ1);
void SRESRSTLV1D(const int& L, const double* A, const int* IA, const int* JA, const float* A1,
                 const float* UVAL1, float* RHS1, const int* JA1, const int* IWF1,
                 const int* IMNA01, const int* IMXA01, const int* IMNAW1, const int* IMXAW1,
                 const int* FINE, const int& NNZ1);
void SINTRPADDLV1D(const int& L, double* X, const float* A1, const float* UVAL1, const int* JA1,
                   const int* IWF1, const int* IMNA01, const int* IMXA01, const int* IMNAW1,
                   const int* IMXAW1, const int* FINE, const int& NNZ1);
void SINTRPADDC(const int& L, const float* A1, float* UVAL1, const int* JA1, const int* IWF1,
                const int* IMNA01, const int* IMXA01, const int* IMNAW1, const int* IMXAW1,
                const int* FINE, const int& NNZ1);

}  // namespace amg

// The boundary rows of the partitioned levels, regrouped for the partition-parallel smoothers.
//
// For every partitioned component and every smoothed level with more boundary rows than the
// boundary-count threshold NBPLIM, each boundary row r (boundary entry e, r = IDBPL<k>(e)) is
// reordered in place:
//
//   IA<k>(r)                   the diagonal, unchanged
//   IA<k>(r)+1 .. IBKEND<k>(e) couplings to boundary rows of the same level (the same block)
//   IBKEND<k>(e)+1 .. row end  the couplings to interior rows (the outer block)
//
// each group in its previous relative order, values moving with their columns. IBKEND<k>(e) =
// IA<k>(r) when the row has no same-block coupling. Interior rows, other levels, IA<k> and the
// interpolation weights stay as they are. A reordered row no longer follows the lower/upper
// split of the level rows, so its LEND<k>(r) becomes the row's last position (a lower-part sweep
// then takes it whole); LEND<k> is written only where it covers the level.
//
// Smoothed levels by transfer mode: 0 every level, 1 every level but level 2, 2 the odd levels.
// Any other mode is rejected: the drivers do nothing.
#pragma once

#include <array>

namespace amg {

// Whether level L is smoothed (and so may be reordered and get a block) in transfer mode M.
// False for every level of a mode outside 0 .. 2.
inline bool levelSmoothed(int ITRMODE, int L) {
  switch (ITRMODE) {
    case 0: return true;
    case 1: return L != 2;
    case 2: return L % 2 == 1;
    default: return false;
  }
}
inline bool transferModeKnown(int ITRMODE) { return ITRMODE >= 0 && ITRMODE <= 2; }

// The levels with coarse-level partitions and the deepest level with partition data, by
// transfer mode: (2..6) and 6, (3..7) and 7, (3, 5, 7, 9, 11) and 11. False (nothing written)
// for a mode outside 0 .. 2.
bool coarseLevelTable(int ITRMODE, int* LVCC, int& LEVPAR);

// Reorders levels 1 .. X of one component (values of type T). The thread count only sizes the
// teams: every row is reordered on its own, so the result is the same for every count. The
// last row of a level ends before the level's interpolation weights (IA<k>(IMXA0(L)+1) is
// lowered for the level's work and put back). LEND(1 .. LENLEND) are the lower-part ends.
// Labels "<F>REARRABKC ICHECK" and "<F>REARRABKC ALW1 AUP1 SAMEBK OUTRBK" (F = S or D); after
// a failure IDERROR is 2001 and IA<k> is as before.
template <class T>
void REARRABKC(T* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0, const int* IWF,
               const int* IMNAW, const int& X, const int& ITRMODE, const int* IDBPL,
               const int* NBPL, const int& NBPLIM, int* IBKEND, const int& NTHR, int* LEND,
               const int& LENLEND, const int& ITERINF, int& IDERROR);

void SREARRABKC(float* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0, const int* IWF,
                const int* IMNAW, const int& X, const int& ITRMODE, const int* IDBPL,
                const int* NBPL, const int& NBPLIM, int* IBKEND, const int& NTHR, int* LEND,
                const int& LENLEND, const int& ITERINF, int& IDERROR);
// The double-finest form of component 1: level 1 in the double system matrix A/IA/JA (no
// weight bound: the matrix ends with its last row; labels "SREARRABKC1D ICHECK",
// "SREARRABKC1D ADLW1 ADUP1 SAMEBK OUTRBK"), levels 2 .. X in A1/IA1/JA1, which start at row
// IROW2 (IA1 up to row LENR1) and position IPOS2 (up to LENA1), as the block form (labels
// "SREARRABKC1D ICHECK", "SREARRABKC1D ALW1 AUP1 SAMEBK OUTRBK"). IBKEND1 holds positions of
// the double matrix for level 1 and of the shared numbering below. No LEND.
void SREARRABKC1D(double* A, const int* IA, int* JA, float* A1, int* IA1, int* JA1,
                  const int& IROW2, const int& LENR1, const int& IPOS2, const int& LENA1,
                  const int* IMNA01, const int* IMXA01, const int* IWF1, const int* IMNAW1,
                  const int& X, const int& ITRMODE, const int* IDBPL1, const int* NBPL1,
                  const int& NBPLIM, int* IBKEND1, const int& NTHREAD, const int& ITERINF,
                  int& IDERROR);
void DREARRABKC(double* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0,
                const int* IWF, const int* IMNAW, const int& X, const int& ITRMODE,
                const int* IDBPL, const int* NBPL, const int& NBPLIM, int* IBKEND,
                const int& NTHR, int* LEND, const int& LENLEND, const int& ITERINF,
                int& IDERROR);

// The driver's words (a record instead of the routines' 32 and 34 arguments; positions of the
// double-precision list: 4 NPART not read, 5 NP, 6 NSYS, 7 ITRMODE, 9 LVCC, 10 NTHREAD,
// 11 NROWLIM, 12 NBPLIM, 13-18 N, 19-23 NSLC, 24-29 ISTAT, 30 ITERINF, 32 IOPT; the single
// list adds 8 I1D, 9 IHALFMX, 14-15 LENR1, LENA1).
struct ReorderControls {
  int NP = 1;          // parts of the coarse levels (NTHMAX): the component test
  int NSYS = 0;
  int ITRMODE = 0;
  const int* LVCC = nullptr;
  int NTHREAD = 1;     // team sizes only
  int NROWLIM = 0;     // partition row threshold
  int NBPLIM = 0;      // boundary-count threshold
  std::array<int, 6> N{};
  std::array<int, 6> ISTAT{};
  std::array<const int*, 5> NSLC{};  // rows of candidate level c of each component
  int ITERINF = 0;
  bool oneThread = false;            // IOPT(2) = 1 in the double family
  bool level1Outside = false;        // component 1 keeps level 1 in the double system matrix
  // That double system matrix (the single family): component 1 is reordered by SREARRABKC1D,
  // level 1 in it, levels 2 and below in A1/IA1/JA1 from row N1+1 and position IA1(N1+1) on.
  // Without it component 1 is skipped.
  double* A1D = nullptr;
  const int* IA1D = nullptr;
  int* JA1D = nullptr;
};

// Every component that has coarse-level partitions (componentTakesPart(NP, ISTAT(k))) with
// more than NROWLIM rows: IBKEND<k> reallocated for levels 1 .. X ("<F>RPPGSSLDB IBKEND<k>"),
// then REARRABKC on the context's arrays of family T. X is the deepest candidate level whose
// row count exceeds NROWLIM (1 when none does). Nothing is done for a transfer mode outside
// 0 .. 2. Stops at the first 2001.
template <class T>
void RPPGSSLDB(const ReorderControls& C, int& IDERROR);

// A and JA of the system matrix are reordered in place in the double-finest form.
void SRPPGSSLDB(double* A, const int* IA, int* JA, const int& NPART,
                const int& NTHMAX, const int& NSYS, const int& ITRMODE, const int& I1D,
                const int& IHALFMX, const int* LVCC, const int& NTHREAD, const int& NROWLIM,
                const int& NBPLIM, const int& LENR1, const int& LENA1, const int& N1,
                const int& N2, const int& N3, const int& N4, const int& N5, const int& N6,
                const int* NSLC1, const int* NSLC2, const int* NSLC3, const int* NSLC4,
                const int* NSLC5, const int& ISTAT1, const int& ISTAT2, const int& ISTAT3,
                const int& ISTAT4, const int& ISTAT5, const int& ISTAT6, const int& ITERINF,
                int& IDERROR);
void DRPPGSSLDB(const double* A, const int* IA, const int* JA, const int& NPART,
                const int& NTHMAX, const int& NSYS, const int& ITRMODE, const int& IHALFMX,
                const int* LVCC, const int& NTHREAD, const int& NROWLIM, const int& NBPLIM,
                const int& N1, const int& N2, const int& N3, const int& N4, const int& N5,
                const int& N6, const int* NSLC1, const int* NSLC2, const int* NSLC3,
                const int* NSLC4, const int* NSLC5, const int& ISTAT1, const int& ISTAT2,
                const int& ISTAT3, const int& ISTAT4, const int& ISTAT5, const int& ISTAT6,
                const int& ITERINF, int& IDERROR, const int* IOPT);

}  // namespace amg

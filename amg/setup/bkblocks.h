// The boundary blocks of the partitioned levels: for every counted level (smoothed by the
// transfer mode, more boundary rows than NBPLIM) of a component, one compressed row per
// boundary entry e (r = IDBPL<k>(e)):
//
//   IADLBK<k>(e)                the diagonal A<k>(IA<k>(r)), column e
//   then, in order, the same-block couplings of the reordered row r (positions IA<k>(r)+1 ..
//   IBKEND<k>(e)): value A<k>(j), column the boundary entry of row JA<k>(j)
//
// Positions run on over the counted levels in level order; IADLBK<k>(NBPL<k>(L+1)) closes
// counted level L. Entries of IADLBK<k> of levels that do not count are not set. Values go to
// ADLBK<k> (single family) or AADLBK<k> (double family); IADLBK<k>, JADLBK<k> are shared.
#pragma once

#include <array>

namespace amg {

// Counts the block entries T of one component over levels 1 .. LEVCNT and the deepest counted
// level plus one, M (T = 0, M = 1 when no level counts). NBPL must hold LEVCNT + 1 entries.
void BKLEVCNT(const int* IA, const int* IDBPL, const int* NBPL, const int* IBKEND,
              const int& NBPLIM, const int& ITRMODE, const int& LEVCNT, int& T, int& M);

// Fills one component's block over levels 1 .. LEVCNT; ADLBK and JADLBK hold T entries,
// IADLBK NBPL(M) entries. Label "<F>LASTDABK IDTMP"; IDERROR 2001 after a failure.
template <class T>
void LASTDABK(const T* A, const int* IA, const int* JA, const int* IDBPL, const int* NBPL,
              const int* IBKEND, T* ADLBK, int* IADLBK, int* JADLBK, const int& NBPLIM,
              const int& ITRMODE, const int& LEVCNT, const int* IMXA0, const int* IMNA0,
              const int& ITERINF, int& IDERROR);

// The double-finest form of component 1: level 1 counted on the system matrix's IA (V
// entries, M = 2 when it counts), levels 2 .. LEVCNT on IA1, which starts at row IROW2; T the
// total, F the first deeper counted level (0 when none), M the deepest counted level plus one
// (1 when none counts).
void BKLEVCNT1D(const int* IA, const int* IA1, const int* IDBPL1, const int* NBPL1,
                const int* IBKEND1, const int& NBPLIM, const int& ITRMODE, const int& LEVCNT,
                int& V, int& T, const int& IROW2, int& F, int& M);

// Level 1's block from the double system matrix A/IA/JA into ADLBK1D/IADLBK1D/JADLBK1D
// (positions 1 .. V), the deeper counted levels' from A1/IA1/JA1 (starting at row IROW2 and
// position IPOS2) into ADLBK1/JADLBK1 (received as their elements LBADLBK) and IADLBK1
// (element LBIADLBK), the positions running on from V. Label "SLASTDABK1D IDTMP".
void SLASTDABK1D(const double* A, const int* IA, const int* JA, const float* A1,
                 const int* IA1, const int* JA1, const int* IDBPL1, const int* NBPL1,
                 const int* IBKEND1, double* ADLBK1D, int* IADLBK1D, int* JADLBK1D,
                 float* ADLBK1, int* IADLBK1, int* JADLBK1, const int& NBPLIM,
                 const int& ITRMODE, const int& LEVCNT, const int& IROW2, const int& IPOS2,
                 const int& LBIADLBK, const int& LBADLBK, const int* IMXA01,
                 const int* IMNA01, const int& ITERINF, int& IDERROR);

void SLASTDABK(const float* A, const int* IA, const int* JA, const int* IDBPL, const int* NBPL,
               const int* IBKEND, float* ADLBK, int* IADLBK, int* JADLBK, const int& NBPLIM,
               const int& ITRMODE, const int& LEVCNT, const int* IMXA0, const int* IMNA0,
               const int& ITERINF, int& IDERROR);
void DLASTDABK(const double* A, const int* IA, const int* JA, const int* IDBPL,
               const int* NBPL, const int* IBKEND, double* AADLBK, int* IADLBK, int* JADLBK,
               const int& NBPLIM, const int& ITRMODE, const int& LEVCNT, const int* IMXA0,
               const int* IMNA0, const int& ITERINF, int& IDERROR);

// The driver's words (a record instead of the routines' 21 and 14 arguments; double list: 1 NSYS,
// 2 NBPLIM, 3 ITRMODE, 4 LEVPAR, 5 NP, 6 NTHREAD not read, 7-12 ISTAT, 13 ITERINF; the
// component level counts NLEV<k> follow as six more words).
struct BlockControls {
  int NSYS = 0;
  int NBPLIM = 0;
  int ITRMODE = 0;
  int LEVPAR = 0;
  int NP = 1;                       // parts of the coarse levels: the component test
  std::array<int, 6> ISTAT{};
  std::array<int, 6> NLEV{};        // levels of each component
  int ITERINF = 0;
  bool level1Outside = false;       // component 1 in the double-finest form
  // Its double system matrix (single family): component 1's blocks by BKLEVCNT1D and
  // SLASTDABK1D (status -109 or above, no part test); without it component 1 is skipped.
  // The deeper levels' blocks are built also when level 1 has none.
  const double* A1D = nullptr;
  const int* IA1D = nullptr;
  const int* JA1D = nullptr;
};

// Every component with coarse-level partitions (componentTakesPart) and a status of -109 or
// above: counted over levels 1 .. min(LEVPAR, NLEV<k>, entries of NBPL<k> - 1); a component
// with T >= 1 gets its three arrays reallocated ("<F>GENABKC ADLBK<k> JADLBK<k> IADLBK<k>",
// AADLBK in the double family) and filled; the others keep theirs. The four bound words are
// set to 1 first; component 1's block sets UBIADLBK = NBPL1(M), UBADLBK = T. Nothing is done
// for a transfer mode outside 0 .. 2. Stops at the first 2001.
template <class T>
void GENABKC(const BlockControls& C, int& IDERROR);

void SGENABKC(const double* A, const int* IA, const int* JA, const int& NSYS, const int& NBPLIM,
              const int& ITRMODE, const int& LEVPAR, const int& NTHMAX, const int& I1D,
              const int& IHALFMX, const int& LENR1, const int& LENA1, const int& NTHREAD,
              const int& ISTAT1, const int& ISTAT2, const int& ISTAT3, const int& ISTAT4,
              const int& ISTAT5, const int& ISTAT6, const int& ITERINF, int& IDERROR,
              const int* NLEV);
void DGENABKC(const int& NSYS, const int& NBPLIM, const int& ITRMODE, const int& LEVPAR,
              const int& NTHMAX, const int& NTHREAD, const int& ISTAT1, const int& ISTAT2,
              const int& ISTAT3, const int& ISTAT4, const int& ISTAT5, const int& ISTAT6,
              const int& ITERINF, int& IDERROR, const int* NLEV);

}  // namespace amg

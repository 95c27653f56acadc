// Partition-parallel Gauss-Seidel sweeps over one level of one component's hierarchy (the P8
// smoothers), one template for both families:
//
//   DSMTHDWP8   SSMTHDWP8    forward: the interiors of all parts, then the boundary rows
//   DSMTHDWLHP8 SSMTHDWLHP8  the same, the interior rows only up to LEND (exact from zero)
//   DSMTHUPP8   SSMTHUPP8    backward: the same steps in reverse order, every list backwards
//
// Level l of component k (the arrays of one component; NBP, NBPX have NLVPT + 1 rows, IDBP has
// NMAX rows, IDBPX NMAXL rows, all stored column by column):
//   interior rows of part p       IDBP(NBP(l, p) .. NBP(l + 1, p) - 1, p)
//   boundary positions            NBPL(l) .. NBPL(l + 1) - 1, the row at b is IDBPL(b)
//   boundary positions of part p  IDBPX(NBPX(l, p) .. NBPX(l + 1, p) - 1, p)
//   remaining boundary positions  IDBPXL(NBPXL(l) .. NBPXL(l + 1) - 1)
// The interiors run in one region of NTH threads with a static loop over the parts. With at
// most NBNDSER boundary rows they are relaxed on the calling thread with their full rows;
// otherwise the boundary parts run in the same region, behind the interiors' barrier (before
// it, backward), with the split update (the entries of row i =
// IDBPL(b) behind IBKEND(b) from the level matrix, then the block row b of ADLBK, whose columns
// are boundary positions, then the division by the block row's diagonal), followed by the
// remaining positions on the calling thread, or, given the component's order of them
// (cycle/remorder.h), on the region's threads in that order. Each part is relaxed in list order
// by one thread, and the remainder reads what it reads one after the other, so the results do
// not depend on the thread count. The sweeps allocate nothing and never fail; the part rows and
// the remainder may be read from a copy in their order (packSweepRows, made once per set-up).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cycle/remorder.h"

namespace amg {

// Which sweep of the family.
enum class P8Sweep { kForward, kForwardLower, kBackward };

// The arguments of one sweep in the order of the routines (LEND is read by the lower variant
// only, and is null for the others). M: the type of the level and block matrices; a double
// matrix under float vectors (the float-vector level-1 forms) is read rounded, and its block
// part is subtracted in double and rounded after each entry.
template <class T, class M = T>
struct P8Args {
  int l = 1;
  const M* A = nullptr;
  T* UVAL = nullptr;
  const T* RHS = nullptr;
  const int* IA = nullptr;
  const int* JA = nullptr;
  const int* LEND = nullptr;
  const int* IBKEND = nullptr;
  int NPART = 0;
  const int* IDBP = nullptr;
  const int* IDBPL = nullptr;
  const int* NBP = nullptr;
  const int* NBPL = nullptr;
  int NMAX = 1;
  int NLVPT = 1;
  int NBNDSER = 0;
  int NTH = 1;
  const M* ADLBK = nullptr;
  const int* IADLBK = nullptr;
  const int* JADLBK = nullptr;
  const int* IDBPX = nullptr;
  const int* IDBPXL = nullptr;
  const int* NBPX = nullptr;
  const int* NBPXL = nullptr;
  int NMAXL = 1;
  // Origins: the level matrix's IA starts at row NROW1 + 1 and its A/JA at position NNZ1 + 1;
  // the block matrix's IADLBK at boundary position IADLBKSTR, ADLBK/JADLBK at entry ADLBKSTR.
  int NROW1 = 0, NNZ1 = 0, IADLBKSTR = 1, ADLBKSTR = 1;
  // The order of the remaining positions made from these lists and block (none: one thread).
  RemainderOrder ORDER{};
  // The rows of levels PKFIRST .. PKLEVELS copied in the sweeps' order (none: read in place), each
  // packed row r with its entries at PKST(r) .. PKST(r + 1) - 1 of PKA/PKJA:
  //   r = PKBASE(l, p) + (q - NBP(l, p)) holds interior row IDBP(q, p) as in the level (the
  //     diagonal first), its lower part PKST(r) + 1 .. PKST(r) + PKLE(r);
  //   r = PKBASE(l, NPART + p) + (q - NBPX(l, p)) the split update of boundary position
  //     IDBPX(q, p), and r = PKBASE(l, 2 NPART + 1) + (r' - NBPXL(l)) that of remaining
  //     position r': the block diagonal (its column the row), the PKLE(r) entries behind
  //     IBKEND, then the block row with its columns as rows.
  // Float vectors over a double matrix read in place.
  const M* PKA = nullptr;
  const int* PKJA = nullptr;
  const int* PKST = nullptr;
  const int* PKLE = nullptr;
  const int* PKBASE = nullptr;
  int PKLEVELS = 0;  // also PKBASE's leading dimension
  int PKFIRST = 1;
};

// The part rows and the remainder of levels FIRST .. NLEVELS of the sweeps' arguments copied in
// their order into pack slot K of the cycle work (kept while called with the same arrays; slot k
// is component k's, CycleWorkGroup::kPackFloatLevels1D the double-finest float levels'), in two
// steps: packSweepRows makes the copy's arrays and lists in SOURCES each packed row's source
// (an interior row i, or -b for boundary position b); copySweepRows fills the copy, its rows
// shared over the cycle's team (a region of a.NTH threads outside one). packSweepRows is false
// when there is no memory for the copy, and the sweeps then read the rows in place; SOURCES is
// empty when the copy was kept or could not be made. The copy gives the same sums: the entries
// keep their order. withLevel(l, body) runs body with level l's slots patched (the row ends
// its sweeps read).
using LevelPatch = std::function<void(int, const std::function<void()>&)>;
template <class T>
bool packSweepRows(int K, int FIRST, int NLEVELS, const P8Args<T>& a, const LevelPatch& withLevel,
                   std::vector<int32_t>& SOURCES);
template <class T>
void copySweepRows(int K, const P8Args<T>& a, const std::vector<int32_t>& SOURCES);

// Pack slot K's rows set into the sweeps' arguments (when made for these arrays).
template <class T>
void usePackedRows(int K, P8Args<T>& a);

template <class T, class M = T>
void SMTHP8(const P8Args<T, M>& a, P8Sweep sweep);

void DSMTHDWP8(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
               const int* JA, const int* IBKEND, const int& NPART, const int* IDBP,
               const int* IDBPL, const int* NBP, const int* NBPL, const int& NMAX,
               const int& NLVPT, const int& NBNDSER, const int& NTH, const double* AADLBK,
               const int* IADLBK, const int* JADLBK, const int* IDBPX, const int* IDBPXL,
               const int* NBPX, const int* NBPXL, const int& NMAXL);
void DSMTHDWLHP8(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
                 const int* JA, const int* LEND, const int* IBKEND, const int& NPART,
                 const int* IDBP, const int* IDBPL, const int* NBP, const int* NBPL,
                 const int& NMAX, const int& NLVPT, const int& NBNDSER, const int& NTH,
                 const double* AADLBK, const int* IADLBK, const int* JADLBK, const int* IDBPX,
                 const int* IDBPXL, const int* NBPX, const int* NBPXL, const int& NMAXL);
void DSMTHUPP8(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
               const int* JA, const int* IBKEND, const int& NPART, const int* IDBP,
               const int* IDBPL, const int* NBP, const int* NBPL, const int& NMAX,
               const int& NLVPT, const int& NBNDSER, const int& NTH, const double* AADLBK,
               const int* IADLBK, const int* JADLBK, const int* IDBPX, const int* IDBPXL,
               const int* NBPX, const int* NBPXL, const int& NMAXL);
void SSMTHDWP8(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
               const int* JA, const int* IBKEND, const int& NPART, const int* IDBP,
               const int* IDBPL, const int* NBP, const int* NBPL, const int& NMAX,
               const int& NLVPT, const int& NBNDSER, const int& NTH, const float* ADLBK,
               const int* IADLBK, const int* JADLBK, const int* IDBPX, const int* IDBPXL,
               const int* NBPX, const int* NBPXL, const int& NMAXL);
void SSMTHDWLHP8(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
                 const int* JA, const int* LEND, const int* IBKEND, const int& NPART,
                 const int* IDBP, const int* IDBPL, const int* NBP, const int* NBPL,
                 const int& NMAX, const int& NLVPT, const int& NBNDSER, const int& NTH,
                 const float* ADLBK, const int* IADLBK, const int* JADLBK, const int* IDBPX,
                 const int* IDBPXL, const int* NBPX, const int* NBPXL, const int& NMAXL);
void SSMTHUPP8(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
               const int* JA, const int* IBKEND, const int& NPART, const int* IDBP,
               const int* IDBPL, const int* NBP, const int* NBPL, const int& NMAX,
               const int& NLVPT, const int& NBNDSER, const int& NTH, const float* ADLBK,
               const int* IADLBK, const int* JADLBK, const int* IDBPX, const int* IDBPXL,
               const int* NBPX, const int* NBPXL, const int& NMAXL);

// The float levels of the double-finest hierarchy: IA1 from row NROW1 + 1, A1/JA1 from position
// NNZ1 + 1, IADLBK1 from boundary position IADLBKSTR, ADLBK1/JADLBK1 from entry ADLBKSTR (the
// last indices IAEND1, AEND1, IADLBKEND, ADLBKEND bound the views only).
void SSMTHDWCLV8P(const int& L, const float* A1, float* UVAL1, const float* RHS1, const int* IA1,
                  const int* JA1, const int& NROW1, const int& IAEND1, const int& NNZ1,
                  const int& AEND1, const int& NPART, const int* IDBP1, const int* IDBPL1,
                  const int* NBP1, const int* NBPL1, const int& NMAX, const int& NLVPT,
                  const int& NBNDSER, const int* IBKEND1, const float* ADLBK1,
                  const int* IADLBK1, const int* JADLBK1, const int& IADLBKSTR,
                  const int& ADLBKSTR, const int& IADLBKEND, const int& ADLBKEND,
                  const int* IDBPX1, const int* IDBPXL1, const int* NBPX1, const int* NBPXL1,
                  const int& NMAXL, const int& NTHREAD);
void SSMTHUPCLV8P(const int& L, const float* A1, float* UVAL1, const float* RHS1, const int* IA1,
                  const int* JA1, const int& NROW1, const int& IAEND1, const int& NNZ1,
                  const int& AEND1, const int& NPART, const int* IDBP1, const int* IDBPL1,
                  const int* NBP1, const int* NBPL1, const int& NMAX, const int& NLVPT,
                  const int& NBNDSER, const int* IBKEND1, const float* ADLBK1,
                  const int* IADLBK1, const int* JADLBK1, const int& IADLBKSTR,
                  const int& ADLBKSTR, const int& IADLBKEND, const int& ADLBKEND,
                  const int* IDBPX1, const int* IDBPXL1, const int* NBPX1, const int* NBPXL1,
                  const int& NMAXL, const int& NTHREAD);

// The records of the two routines above (the sweep routines call SMTHP8 with them; callers
// that hold an order of the remainder add it to the record).
P8Args<float> clv8pArgs(const int& L, const float* A1, float* UVAL1, const float* RHS1,
                        const int* IA1, const int* JA1, const int& NROW1, const int& NNZ1,
                        const int& NPART, const int* IDBP1, const int* IDBPL1, const int* NBP1,
                        const int* NBPL1, const int& NMAX, const int& NLVPT, const int& NBNDSER,
                        const int* IBKEND1, const float* ADLBK1, const int* IADLBK1,
                        const int* JADLBK1, const int& IADLBKSTR, const int& ADLBKSTR,
                        const int* IDBPX1, const int* IDBPXL1, const int* NBPX1,
                        const int* NBPXL1, const int& NMAXL, const int& NTHREAD);

// Level 1 of the double-finest hierarchy: the double sweeps on the system matrix with
// component 1's level-1 tables and its double boundary block ADLBK1D (arguments 7 and 8 are not
// read).
void SSMTHDWLV1DP8(const int& L, const double* A, double* X, const double* B, const int* IA,
                   const int* JA, const int* IMNA01, const int* IMXA01, const int& NPART,
                   const int* IDBP1, const int* IDBPL1, const int* NBP1, const int* NBPL1,
                   const int& NMAX, const int& NLVPT, const int& NBNDSER, const int* IBKEND1,
                   const int& NTHREAD, const double* ADLBK1D, const int* IADLBK1D,
                   const int* JADLBK1D, const int* IDBPX1, const int* IDBPXL1, const int* NBPX1,
                   const int* NBPXL1, const int& NMAXL);
void SSMTHUPLV1DP8(const int& L, const double* A, double* X, const double* B, const int* IA,
                   const int* JA, const int* IMNA01, const int* IMXA01, const int& NPART,
                   const int* IDBP1, const int* IDBPL1, const int* NBP1, const int* NBPL1,
                   const int& NMAX, const int& NLVPT, const int& NBNDSER, const int* IBKEND1,
                   const int& NTHREAD, const double* ADLBK1D, const int* IADLBK1D,
                   const int* JADLBK1D, const int* IDBPX1, const int* IDBPXL1, const int* NBPX1,
                   const int* NBPXL1, const int& NMAXL);

// The record of the double level-1 sweeps (and of the float-vector forms below, V = float).
template <class V>
P8Args<V, double> lv1p8Args(const int& L, const double* A, V* X, const V* B, const int* IA,
                            const int* JA, const int& NPART, const int* IDBP1,
                            const int* IDBPL1, const int* NBP1, const int* NBPL1,
                            const int& NMAX, const int& NLVPT, const int& NBNDSER,
                            const int* IBKEND1, const int& NTHREAD, const double* ADLBK1D,
                            const int* IADLBK1D, const int* JADLBK1D, const int* IDBPX1,
                            const int* IDBPXL1, const int* NBPX1, const int* NBPXL1,
                            const int& NMAXL);

// The float-vector forms of the same sweeps (nothing calls them): X and B the float level-1
// vectors, A and ADLBK1D read as above.
void SSMTHDWLV1P8(const int& L, const double* A, float* X, const float* B, const int* IA,
                  const int* JA, const int* IMNA01, const int* IMXA01, const int& NPART,
                  const int* IDBP1, const int* IDBPL1, const int* NBP1, const int* NBPL1,
                  const int& NMAX, const int& NLVPT, const int& NBNDSER, const int* IBKEND1,
                  const int& NTHREAD, const double* ADLBK1D, const int* IADLBK1D,
                  const int* JADLBK1D, const int* IDBPX1, const int* IDBPXL1, const int* NBPX1,
                  const int* NBPXL1, const int& NMAXL);
void SSMTHUPLV1P8(const int& L, const double* A, float* X, const float* B, const int* IA,
                  const int* JA, const int* IMNA01, const int* IMXA01, const int& NPART,
                  const int* IDBP1, const int* IDBPL1, const int* NBP1, const int* NBPL1,
                  const int& NMAX, const int& NLVPT, const int& NBNDSER, const int* IBKEND1,
                  const int& NTHREAD, const double* ADLBK1D, const int* IADLBK1D,
                  const int* JADLBK1D, const int* IDBPX1, const int* IDBPXL1, const int* NBPX1,
                  const int* NBPXL1, const int& NMAXL);

}  // namespace amg

/*
 * Copies the couplings between boundary rows of the partitioned levels out of the level matrices
 * into compact row arrays whose columns are boundary entries. A count (BKLEVCNT, BKLEVCNT1D) sizes
 * the arrays, then a fill (LASTDABK, SLASTDABK1D) writes them through fillLevel. GENABKC walks
 * over the components, reading its input from the shared context and leaving the results there;
 * SGENABKC and DGENABKC pack their arguments for it. The rows must have been reordered first
 * (bkreorder.cpp), because both passes take IBKEND as the end of the same-block couplings.
 */
#include "setup/bkblocks.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "front/context.h"
#include "partitions/coarsegp.h"
#include "setup/bkreorder.h"
#include "setup/prec.h"
#include "setup/strength.h"

namespace amg {

namespace {

// Whether level L has a block: smoothed and more boundary rows than NBPLIM.
bool levelCounts(F1<const int> NBPL, int NBPLIM, int ITRMODE, int L) {
  // Level L owns the entries NBPL(L) .. NBPL(L + 1) - 1, so with NBPL = 1, 41 and NBPLIM = 40 it
  // has 40 rows and does not count. Count and fill must share this test, or the fill would write
  // levels the arrays were not sized for.
  return levelSmoothed(ITRMODE, L) && NBPL(L + 1) - NBPL(L) > NBPLIM;
}

template <class T>
Alloc1<T>& blockValues(AmgBlkMtxGroup& B, int k) {
  // Settled at compile time, because the two members hold different value types and just one fits
  // the return type.
  if constexpr (std::is_same_v<T, float>)
    return B.ADLBK(k);
  else
    return B.AADLBK(k);
}

}  // namespace

namespace {

// The block entries of level L (its boundary rows' diagonals and same-block couplings).
int levelEntries(Shifted<const int> IA, F1<const int> IDBPL, F1<const int> NBPL,
                 F1<const int> IBKEND, int L) {
  // With IA(r) = 40 and IBKEND(e) = 43 a row gives 1 + 3 = 4 entries. The max keeps the count at 1
  // when IBKEND lies below the diagonal; fillLevel then copies the diagonal alone.
  int t = 0;
  for (int e = NBPL(L); e < NBPL(L + 1); ++e) t += 1 + std::max(IBKEND(e) - IA(IDBPL(e)), 0);
  return t;
}

// Level L's block rows at the running position q: A/IA/JA the level's matrix (shared
// numbering), ADLBK/JADLBK/IADLBK the block arrays. False (IDERROR 2001) when IDTMP fails.
template <class V, class B>
bool fillLevel(Shifted<const V> A, Shifted<const int> IA, Shifted<const int> JA,
               F1<const int> IDBPL, F1<const int> NBPL, F1<const int> IBKEND, int L, int r0,
               int r1, Shifted<B> ADLBK, Shifted<int> IADLBK, Shifted<int> JADLBK, int& q,
               const std::string& label, const int& ITERINF, int& IDERROR) {
  // IDTMP turns a row number of this level into its boundary entry. It spans all rows r0 .. r1,
  // but this routine sets it for boundary rows only, so it may be read only for columns that are
  // boundary rows.
  Alloc1<int32_t> IDTMP;
  if (!allocBounds(IDTMP, r0, r1, label, ITERINF, IDERROR)) return false;
  // The map is completed before the first row is copied, since a row can couple to a boundary row
  // that comes later in the list.
  for (int e = NBPL(L); e < NBPL(L + 1); ++e) IDTMP(IDBPL(e)) = e;
  for (int e = NBPL(L); e < NBPL(L + 1); ++e) {
    const int r = IDBPL(e);
    ++q;
    // q is the last position used, so after the increment it is this row's start, and the diagonal
    // stands first.
    IADLBK(e) = q;
    ADLBK(q) = static_cast<B>(A(IA(r)));
    JADLBK(q) = e;
    for (int j = IA(r) + 1; j <= IBKEND(e); ++j) {
      ++q;
      ADLBK(q) = static_cast<B>(A(j));
      // The lookup finds a set value because the reordering leaves only boundary rows of the level
      // between the diagonal and IBKEND(e).
      JADLBK(q) = IDTMP(JA(j));
    }
  }
  // Gives the level's last row its end. If level L + 1 counts too, its first row stores the same
  // value in the same element: with q = 57 both write 58.
  IADLBK(NBPL(L + 1)) = q + 1;
  return true;
}

}  // namespace

void BKLEVCNT(const int* IA_, const int* IDBPL_, const int* NBPL_, const int* IBKEND_,
              const int& NBPLIM, const int& ITRMODE, const int& LEVCNT, int& T, int& M) {
  F1<const int> IDBPL(IDBPL_), NBPL(NBPL_), IBKEND(IBKEND_);
  // Set before the mode test, so an unknown mode reports an empty block and not the caller's old
  // values.
  T = 0;
  M = 1;
  if (!transferModeKnown(ITRMODE)) return;
  for (int L = 1; L <= LEVCNT; ++L) {
    if (!levelCounts(NBPL, NBPLIM, ITRMODE, L)) continue;
    T += levelEntries(Shifted<const int>(IA_), IDBPL, NBPL, IBKEND, L);
    // Ends as the level after the deepest counted one, so that NBPL(M) is the index of the last
    // closing pointer. With levels 1 and 3 counted, M = 4.
    M = L + 1;
  }
}

void BKLEVCNT1D(const int* IA, const int* IA1, const int* IDBPL1, const int* NBPL1,
                const int* IBKEND1, const int& NBPLIM, const int& ITRMODE, const int& LEVCNT,
                int& V, int& T, const int& IROW2, int& F, int& M) {
  F1<const int> IDBPL(IDBPL1), NBPL(NBPL1), IBKEND(IBKEND1);
  V = T = F = 0;
  M = 1;
  if (!transferModeKnown(ITRMODE)) return;
  if (LEVCNT >= 1 && levelCounts(NBPL, NBPLIM, ITRMODE, 1)) {
    V = levelEntries(Shifted<const int>(IA), IDBPL, NBPL, IBKEND, 1);
    M = 2;
  }
  T = V;
  // IA1 begins at row IROW2; the shift lets it be read by row number. With IROW2 = 101 the offset
  // is 100 and ia1(101) is its first element.
  const Shifted<const int> ia1(IA1, IROW2 - 1);
  for (int L = 2; L <= LEVCNT; ++L) {
    if (!levelCounts(NBPL, NBPLIM, ITRMODE, L)) continue;
    T += levelEntries(ia1, IDBPL, NBPL, IBKEND, L);
    // F stays at the first deeper counted level while M moves on: with levels 3 and 5 counted, F =
    // 3 and M = 6. blocks1D takes its array bounds from both.
    if (F == 0) F = L;
    M = L + 1;
  }
}

template <class T>
void LASTDABK(const T* A_, const int* IA_, const int* JA_, const int* IDBPL_, const int* NBPL_,
              const int* IBKEND_, T* ADLBK_, int* IADLBK_, int* JADLBK_, const int& NBPLIM,
              const int& ITRMODE, const int& LEVCNT, const int* IMXA0_, const int* IMNA0_,
              const int& ITERINF, int& IDERROR) {
  F1<const int> IDBPL(IDBPL_), NBPL(NBPL_), IBKEND(IBKEND_), IMXA0(IMXA0_), IMNA0(IMNA0_);
  // Not reset between levels: the counted levels share one set of arrays, and each goes on where
  // the one before it ended.
  int q = 0;
  const std::string label = familyLabel<T>("LASTDABK IDTMP");
  for (int L = 1; L <= LEVCNT; ++L) {
    if (!levelCounts(NBPL, NBPLIM, ITRMODE, L)) continue;
    if (!fillLevel<T, T>(Shifted<const T>(A_), Shifted<const int>(IA_), Shifted<const int>(JA_),
                         IDBPL, NBPL, IBKEND, L, IMNA0(L), IMXA0(L), Shifted<T>(ADLBK_),
                         Shifted<int>(IADLBK_), Shifted<int>(JADLBK_), q, label, ITERINF,
                         IDERROR))
      return;
  }
}

void SLASTDABK1D(const double* A, const int* IA, const int* JA, const float* A1,
                 const int* IA1, const int* JA1, const int* IDBPL1, const int* NBPL1,
                 const int* IBKEND1, double* ADLBK1D, int* IADLBK1D, int* JADLBK1D,
                 float* ADLBK1, int* IADLBK1, int* JADLBK1, const int& NBPLIM,
                 const int& ITRMODE, const int& LEVCNT, const int& IROW2, const int& IPOS2,
                 const int& LBIADLBK, const int& LBADLBK, const int* IMXA01,
                 const int* IMNA01, const int& ITERINF, int& IDERROR) {
  F1<const int> IDBPL(IDBPL1), NBPL(NBPL1), IBKEND(IBKEND1), IMXA0(IMXA01), IMNA0(IMNA01);
  const std::string label = "SLASTDABK1D IDTMP";
  // Equals V after level 1, or 0 if that level does not count, so the deeper levels start at V +
  // 1, the value blocks1D passes as LBADLBK.
  int q = 0;
  if (LEVCNT >= 1 && levelCounts(NBPL, NBPLIM, ITRMODE, 1) &&
      !fillLevel<double, double>(Shifted<const double>(A), Shifted<const int>(IA),
                                 Shifted<const int>(JA), IDBPL, NBPL, IBKEND, 1, IMNA0(1),
                                 IMXA0(1), Shifted<double>(ADLBK1D), Shifted<int>(IADLBK1D),
                                 Shifted<int>(JADLBK1D), q, label, ITERINF, IDERROR))
    return;
  // The deeper arrays arrive as pointers to their first used element, and each offset is that
  // element's number less one. With V = 500, LBADLBK is 501 and adlbk(501) is ADLBK1[0].
  const Shifted<const float> a1(A1, IPOS2 - 1);
  const Shifted<const int> ia1(IA1, IROW2 - 1), ja1(JA1, IPOS2 - 1);
  const Shifted<float> adlbk(ADLBK1, LBADLBK - 1);
  const Shifted<int> jadlbk(JADLBK1, LBADLBK - 1), iadlbk(IADLBK1, LBIADLBK - 1);
  for (int L = 2; L <= LEVCNT; ++L) {
    if (!levelCounts(NBPL, NBPLIM, ITRMODE, L)) continue;
    if (!fillLevel<float, float>(a1, ia1, ja1, IDBPL, NBPL, IBKEND, L, IMNA0(L), IMXA0(L),
                                 adlbk, iadlbk, jadlbk, q, label, ITERINF, IDERROR))
      return;
  }
}

// The template's body is in this file, so both value types are instantiated here for callers
// elsewhere.
template void LASTDABK<float>(const float*, const int*, const int*, const int*, const int*,
                              const int*, float*, int*, int*, const int&, const int&,
                              const int&, const int*, const int*, const int&, int&);
template void LASTDABK<double>(const double*, const int*, const int*, const int*, const int*,
                               const int*, double*, int*, int*, const int&, const int&,
                               const int&, const int*, const int*, const int&, int&);

void SLASTDABK(const float* A, const int* IA, const int* JA, const int* IDBPL, const int* NBPL,
               const int* IBKEND, float* ADLBK, int* IADLBK, int* JADLBK, const int& NBPLIM,
               const int& ITRMODE, const int& LEVCNT, const int* IMXA0, const int* IMNA0,
               const int& ITERINF, int& IDERROR) {
  LASTDABK<float>(A, IA, JA, IDBPL, NBPL, IBKEND, ADLBK, IADLBK, JADLBK, NBPLIM, ITRMODE,
                  LEVCNT, IMXA0, IMNA0, ITERINF, IDERROR);
}
void DLASTDABK(const double* A, const int* IA, const int* JA, const int* IDBPL,
               const int* NBPL, const int* IBKEND, double* AADLBK, int* IADLBK, int* JADLBK,
               const int& NBPLIM, const int& ITRMODE, const int& LEVCNT, const int* IMXA0,
               const int* IMNA0, const int& ITERINF, int& IDERROR) {
  LASTDABK<double>(A, IA, JA, IDBPL, NBPL, IBKEND, AADLBK, IADLBK, JADLBK, NBPLIM, ITRMODE,
                   LEVCNT, IMXA0, IMNA0, ITERINF, IDERROR);
}

namespace {

// Component 1 of the double-finest form: its level-1 block from the double system matrix, the
// deeper levels' from the context's float arrays (also when level 1 has none, so that no
// smoother reads a stale block), and the four bound words.
void blocks1D(const BlockControls& C, int levcnt, int& IDERROR) {
  AmgContext& X = amgContext();
  AmgBlkMtxGroup& B = X.AMGBLKMTX;
  const AmgHierIdxGroup& H = X.AMGHIERIDX;
  const AmgPartnGroup& P = X.AMGPARTN;
  const Alloc1<float>& A1 = X.SAMGHIER.A(1);
  // The deeper levels start at the row after level 1's last one, and pos2 is the position of that
  // row's first value.
  const int row2 = H.IMXA0(1)(1) + 1, pos2 = H.IA(1)(row2);
  int v = 0, T_ = 0, F = 0, M = 1;
  BKLEVCNT1D(C.IA1D, &H.IA(1)(row2), P.IDBPL(1).data(), P.NBPL(1).data(), P.IBKEND(1).data(),
             C.NBPLIM, C.ITRMODE, levcnt, v, T_, row2, F, M);
  if (T_ < 1) return;
  const Alloc1<int32_t>& NBPL = P.NBPL(1);
  // Example: v = 500, F = 3, M = 4, T_ = 620, NBPL(3) = 81, NBPL(4) = 101 give positions 501 ..
  // 620 and pointers 81 .. 101, the last one closing the block. Without a deeper counted level the
  // four words keep the 1 from GENABKC.
  if (F >= 2) {
    B.LBIADLBK = NBPL(F);
    B.LBADLBK = v + 1;
    B.UBIADLBK = NBPL(M);
    B.UBADLBK = T_;
  }
  // All six go before the first new allocation, so a failure below cannot leave old blocks mixed
  // with new ones.
  for (ArrayBase* a : std::initializer_list<ArrayBase*>{&B.ADLBK1D, &B.JADLBK1D, &B.IADLBK1D,
                                                        &B.ADLBK(1), &B.JADLBK(1), &B.IADLBK(1)})
    a->release();
  const std::string l1 = "SGENABKC ADLBK1D JADLBK1D IADLBK1D", ln = "SGENABKC ADLBK1 JADLBK1 IADLBK1";
  // The chain stops at the first failure. IADLBK1D needs NBPL(2) elements because level 1's
  // closing pointer has that index.
  if (!allocChecked(B.ADLBK1D, v, l1, C.ITERINF, IDERROR) ||
      !allocChecked(B.JADLBK1D, v, l1, C.ITERINF, IDERROR) ||
      !allocChecked(B.IADLBK1D, std::max(NBPL(2), 0), l1, C.ITERINF, IDERROR) ||
      !allocBounds(B.ADLBK(1), B.LBADLBK, B.UBADLBK, ln, C.ITERINF, IDERROR) ||
      !allocBounds(B.JADLBK(1), B.LBADLBK, B.UBADLBK, ln, C.ITERINF, IDERROR) ||
      !allocBounds(B.IADLBK(1), B.LBIADLBK, B.UBIADLBK, ln, C.ITERINF, IDERROR))
    return;
  SLASTDABK1D(C.A1D, C.IA1D, C.JA1D, &A1(pos2), &H.IA(1)(row2), &H.JA(1)(pos2),
              P.IDBPL(1).data(), NBPL.data(), P.IBKEND(1).data(), B.ADLBK1D.data(),
              B.IADLBK1D.data(), B.JADLBK1D.data(), B.ADLBK(1).data(), B.IADLBK(1).data(),
              B.JADLBK(1).data(), C.NBPLIM, C.ITRMODE, levcnt, row2, pos2, B.LBIADLBK,
              B.LBADLBK, H.IMXA0(1).data(), H.IMNA0(1).data(), C.ITERINF, IDERROR);
}

}  // namespace

template <class T>
void GENABKC(const BlockControls& C, int& IDERROR) {
  AmgContext& X = amgContext();
  AmgBlkMtxGroup& B = X.AMGBLKMTX;
  const AmgHierIdxGroup& H = X.AMGHIERIDX;
  const AmgPartnGroup& P = X.AMGPARTN;
  const HierValuesGroup<T>& V = AmgPrec<T>::values(X);
  // Reset ahead of the early return below, so that bounds from an earlier set-up do not outlive a
  // call that builds nothing.
  B.LBIADLBK = B.LBADLBK = B.UBIADLBK = B.UBADLBK = 1;
  if (!transferModeKnown(C.ITRMODE)) return;
  for (int k = 1; k <= C.NSYS; ++k) {
    const size_t ik = static_cast<size_t>(k) - 1;
    // Never past the component's levels nor the last entry of its boundary pointers.
    const int levcnt = std::min({C.LEVPAR, C.NLEV.at(ik), static_cast<int>(P.NBPL(k).size()) - 1});
    // This branch never falls through to the general path, which would read level 1 from the
    // context's arrays instead of the double system matrix.
    if (k == 1 && C.level1Outside) {
      if constexpr (std::is_same_v<T, float>) {
        if (C.A1D != nullptr && C.ISTAT.at(ik) >= -109) blocks1D(C, levcnt, IDERROR);
        // Only this code ends the loop; another value already in IDERROR lets the remaining
        // components go on.
        if (IDERROR == kApamgAllocFailed) return;
      }
      continue;
    }
    if (!componentTakesPart(C.NP, C.ISTAT.at(ik))) continue;
    int T_ = 0, M = 1;
    BKLEVCNT(H.IA(k).data(), P.IDBPL(k).data(), P.NBPL(k).data(), P.IBKEND(k).data(), C.NBPLIM,
             C.ITRMODE, levcnt, T_, M);
    if (T_ < 1) continue;
    // Covers the closing pointer. With NBPL = 1, 5, 45, 60 and only level 2 counted, M = 3 and the
    // length is 45: elements 5 .. 44 start rows and 45 closes the block.
    const int nIadlbk = std::max(P.NBPL(k)(M), 0);
    if (k == 1) {
      B.UBIADLBK = nIadlbk;
      B.UBADLBK = T_;
    }
    Alloc1<T>& values = blockValues<T>(B, k);
    const std::string label =
        familyLabel<T>(std::is_same_v<T, float> ? "GENABKC ADLBK# JADLBK# IADLBK#"
                                                : "GENABKC AADLBK# JADLBK# IADLBK#",
                       k);
    values.release();
    B.JADLBK(k).release();
    B.IADLBK(k).release();
    if (!allocChecked(values, T_, label, C.ITERINF, IDERROR)) return;
    if (!allocChecked(B.JADLBK(k), T_, label, C.ITERINF, IDERROR)) return;
    if (!allocChecked(B.IADLBK(k), nIadlbk, label, C.ITERINF, IDERROR)) return;
    LASTDABK<T>(V.A(k).data(), H.IA(k).data(), H.JA(k).data(), P.IDBPL(k).data(),
                P.NBPL(k).data(), P.IBKEND(k).data(), values.data(), B.IADLBK(k).data(),
                B.JADLBK(k).data(), C.NBPLIM, C.ITRMODE, levcnt, H.IMXA0(k).data(),
                H.IMNA0(k).data(), C.ITERINF, IDERROR);
    if (IDERROR == kApamgAllocFailed) return;
  }
}

template void GENABKC<float>(const BlockControls&, int&);
template void GENABKC<double>(const BlockControls&, int&);

namespace {

// Copies the words into one record. NLEV must hold six words whatever NSYS is, because all six are
// read. level1Outside and the matrix pointers keep their defaults, so a caller that leaves them
// alone gets the general path for component 1.
BlockControls blockControls(const int& NSYS, const int& NBPLIM, const int& ITRMODE,
                            const int& LEVPAR, const int& NTHMAX, const Six<const int>& ISTAT,
                            const int& ITERINF, const int* NLEV) {
  BlockControls C;
  C.NSYS = NSYS;
  C.NBPLIM = NBPLIM;
  C.ITRMODE = ITRMODE;
  C.LEVPAR = LEVPAR;
  C.NP = NTHMAX;
  F1<const int> nlev(NLEV, 6);
  for (int k = 1; k <= 6; ++k) {
    C.ISTAT.at(static_cast<size_t>(k) - 1) = ISTAT(k);
    C.NLEV.at(static_cast<size_t>(k) - 1) = nlev(k);
  }
  C.ITERINF = ITERINF;
  return C;
}

}  // namespace

void SGENABKC(const double* A, const int* IA, const int* JA, const int& NSYS,
              const int& NBPLIM, const int& ITRMODE, const int& LEVPAR, const int& NTHMAX,
              const int& I1D, const int& IHALFMX, const int& /*LENR1*/, const int& /*LENA1*/,
              const int& /*NTHREAD*/, const int& ISTAT1, const int& ISTAT2, const int& ISTAT3,
              const int& ISTAT4, const int& ISTAT5, const int& ISTAT6, const int& ITERINF,
              int& IDERROR, const int* NLEV) {
  BlockControls C =
      blockControls(NSYS, NBPLIM, ITRMODE, LEVPAR, NTHMAX,
                    Six<const int>(ISTAT1, ISTAT2, ISTAT3, ISTAT4, ISTAT5, ISTAT6), ITERINF, NLEV);
  // The matrix pointers below are set in any case, but blocks1D is reached only with this flag.
  C.level1Outside = NSYS == 1 && I1D == 1 && IHALFMX != 1;
  C.A1D = A;
  C.IA1D = IA;
  C.JA1D = JA;
  GENABKC<float>(C, IDERROR);
}

void DGENABKC(const int& NSYS, const int& NBPLIM, const int& ITRMODE, const int& LEVPAR,
              const int& NTHMAX, const int& /*NTHREAD*/, const int& ISTAT1, const int& ISTAT2,
              const int& ISTAT3, const int& ISTAT4, const int& ISTAT5, const int& ISTAT6,
              const int& ITERINF, int& IDERROR, const int* NLEV) {
  // level1Outside is still false here, so component 1 is built like the others, from the context's
  // double arrays.
  GENABKC<double>(
      blockControls(NSYS, NBPLIM, ITRMODE, LEVPAR, NTHMAX,
                    Six<const int>(ISTAT1, ISTAT2, ISTAT3, ISTAT4, ISTAT5, ISTAT6), ITERINF, NLEV),
      IDERROR);
}

}  // namespace amg

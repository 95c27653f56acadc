#include "setup/bkblocks.h"

#include <algorithm>
#include <type_traits>

#include "front/context.h"
#include "partitions/coarsegp.h"
#include "setup/bkreorder.h"
#include "setup/prec.h"

namespace amg {

namespace {

// Whether level L has a block: smoothed and more boundary rows than NBPLIM.
bool levelCounts(F1<const int> NBPL, int NBPLIM, int ITRMODE, int L) {
  return levelSmoothed(ITRMODE, L) && NBPL(L + 1) - NBPL(L) > NBPLIM;
}

template <class T>
Alloc1<T>& blockValues(AmgBlkMtxGroup& B, int k) {
  if constexpr (std::is_same_v<T, float>)
    return B.ADLBK(k);
  else
    return B.AADLBK(k);
}

}  // namespace

void BKLEVCNT(const int* IA_, const int* IDBPL_, const int* NBPL_, const int* IBKEND_,
              const int& NBPLIM, const int& ITRMODE, const int& LEVCNT, int& T, int& M) {
  F1<const int> IA(IA_), IDBPL(IDBPL_), NBPL(NBPL_), IBKEND(IBKEND_);
  T = 0;
  M = 1;
  if (!transferModeKnown(ITRMODE)) return;
  for (int L = 1; L <= LEVCNT; ++L) {
    if (!levelCounts(NBPL, NBPLIM, ITRMODE, L)) continue;
    for (int e = NBPL(L); e < NBPL(L + 1); ++e) T += 1 + std::max(IBKEND(e) - IA(IDBPL(e)), 0);
    M = L + 1;
  }
}

template <class T>
void LASTDABK(const T* A_, const int* IA_, const int* JA_, const int* IDBPL_, const int* NBPL_,
              const int* IBKEND_, T* ADLBK_, int* IADLBK_, int* JADLBK_, const int& NBPLIM,
              const int& ITRMODE, const int& LEVCNT, const int* IMXA0_, const int* IMNA0_,
              const int& ITERINF, int& IDERROR) {
  F1<const T> A(A_);
  F1<T> ADLBK(ADLBK_);
  F1<const int> IA(IA_), JA(JA_), IDBPL(IDBPL_), NBPL(NBPL_), IBKEND(IBKEND_), IMXA0(IMXA0_),
      IMNA0(IMNA0_);
  F1<int> IADLBK(IADLBK_), JADLBK(JADLBK_);
  int q = 0;
  for (int L = 1; L <= LEVCNT; ++L) {
    if (!levelCounts(NBPL, NBPLIM, ITRMODE, L)) continue;
    Alloc1<int32_t> IDTMP;
    if (!allocBounds(IDTMP, IMNA0(L), IMXA0(L), familyLabel<T>("LASTDABK IDTMP"), ITERINF,
                     IDERROR))
      return;
    for (int e = NBPL(L); e < NBPL(L + 1); ++e) IDTMP(IDBPL(e)) = e;
    for (int e = NBPL(L); e < NBPL(L + 1); ++e) {
      const int r = IDBPL(e);
      ++q;
      IADLBK(e) = q;
      ADLBK(q) = A(IA(r));
      JADLBK(q) = e;
      for (int j = IA(r) + 1; j <= IBKEND(e); ++j) {
        ++q;
        ADLBK(q) = A(j);
        JADLBK(q) = IDTMP(JA(j));
      }
    }
    IADLBK(NBPL(L + 1)) = q + 1;
  }
}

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

template <class T>
void GENABKC(const BlockControls& C, int& IDERROR) {
  AmgContext& X = amgContext();
  AmgBlkMtxGroup& B = X.AMGBLKMTX;
  const AmgHierIdxGroup& H = X.AMGHIERIDX;
  const AmgPartnGroup& P = X.AMGPARTN;
  const HierValuesGroup<T>& V = AmgPrec<T>::values(X);
  B.LBIADLBK = B.LBADLBK = B.UBIADLBK = B.UBADLBK = 1;
  if (!transferModeKnown(C.ITRMODE)) return;
  for (int k = 1; k <= C.NSYS; ++k) {
    const size_t ik = static_cast<size_t>(k) - 1;
    if (!componentTakesPart(C.NP, C.ISTAT.at(ik))) continue;
    if (k == 1 && C.level1Outside) continue;
    // Never past the component's levels nor the last entry of its boundary pointers.
    const int levcnt = std::min({C.LEVPAR, C.NLEV.at(ik), static_cast<int>(P.NBPL(k).size()) - 1});
    int T_ = 0, M = 1;
    BKLEVCNT(H.IA(k).data(), P.IDBPL(k).data(), P.NBPL(k).data(), P.IBKEND(k).data(), C.NBPLIM,
             C.ITRMODE, levcnt, T_, M);
    if (T_ < 1) continue;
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

void SGENABKC(const double* /*A*/, const int* /*IA*/, const int* /*JA*/, const int& NSYS,
              const int& NBPLIM, const int& ITRMODE, const int& LEVPAR, const int& NTHMAX,
              const int& I1D, const int& IHALFMX, const int& /*LENR1*/, const int& /*LENA1*/,
              const int& /*NTHREAD*/, const int& ISTAT1, const int& ISTAT2, const int& ISTAT3,
              const int& ISTAT4, const int& ISTAT5, const int& ISTAT6, const int& ITERINF,
              int& IDERROR, const int* NLEV) {
  BlockControls C =
      blockControls(NSYS, NBPLIM, ITRMODE, LEVPAR, NTHMAX,
                    Six<const int>(ISTAT1, ISTAT2, ISTAT3, ISTAT4, ISTAT5, ISTAT6), ITERINF, NLEV);
  C.level1Outside = NSYS == 1 && I1D == 1 && IHALFMX != 1;
  GENABKC<float>(C, IDERROR);
}

void DGENABKC(const int& NSYS, const int& NBPLIM, const int& ITRMODE, const int& LEVPAR,
              const int& NTHMAX, const int& /*NTHREAD*/, const int& ISTAT1, const int& ISTAT2,
              const int& ISTAT3, const int& ISTAT4, const int& ISTAT5, const int& ISTAT6,
              const int& ITERINF, int& IDERROR, const int* NLEV) {
  GENABKC<double>(
      blockControls(NSYS, NBPLIM, ITRMODE, LEVPAR, NTHMAX,
                    Six<const int>(ISTAT1, ISTAT2, ISTAT3, ISTAT4, ISTAT5, ISTAT6), ITERINF, NLEV),
      IDERROR);
}

}  // namespace amg

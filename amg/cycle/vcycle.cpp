// The serial V-cycle and its level kernels, one template over the value type.
#include "cycle/vcycle.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include "cycle/rowops.h"
#include "cycle/slots.h"
#include "front/alloc.h"
#include "setup/coarselu.h"
#include "setup/prec.h"
#include "setup/strength.h"
#include "unitio/fview.h"

// The row sums are one chain of dependent subtractions; vectorising the products of a row
// only adds shuffles (measured: the float sweeps lost a quarter of their speed).
#pragma GCC optimize("no-tree-vectorize", "fp-contract=off")

namespace amg {

namespace {

// Gauss-Seidel over the rows of level L: ascending (full rows, or the lower part up to LEND
// when LEND is given), or descending over full rows.
template <class V>
inline void sweepForwardImpl(int L, const V* A_, V* U_, const V* F_, const int* IA_, const int* JA_,
                             const int* LEND_, const int* IMNA0_, const int* IMXA0_) {
  const F1<const V> A(A_), F(F_);
  const F1<V> U(U_);
  const F1<const int> IA(IA_), JA(JA_), LEND(LEND_), IMNA0(IMNA0_), IMXA0(IMXA0_);
  const int r0 = IMNA0(L), r1 = IMXA0(L);
  if (LEND_) {
    for (int j = r0; j <= r1; ++j)
      U(j) = rowSubtract(F(j), A, JA, U, IA(j) + 1, LEND(j)) / A(IA(j));
  } else {
    for (int j = r0; j <= r1; ++j)
      U(j) = rowSubtract(F(j), A, JA, U, IA(j) + 1, IA(j + 1) - 1) / A(IA(j));
  }
}

template <class V>
inline void sweepBackwardImpl(int L, const V* A_, V* U_, const V* F_, const int* IA_,
                              const int* JA_, const int* IMNA0_, const int* IMXA0_) {
  const F1<const V> A(A_), F(F_);
  const F1<V> U(U_);
  const F1<const int> IA(IA_), JA(JA_), IMNA0(IMNA0_), IMXA0(IMXA0_);
  for (int j = IMXA0(L); j >= IMNA0(L); --j)
    U(j) = rowSubtract(F(j), A, JA, U, IA(j) + 1, IA(j + 1) - 1) / A(IA(j));
}

// Into coarse level LC from level LC-1: the residual (IA given) or the right-hand side
// (IA null) of the fine rows, restricted by the transposed interpolation.
template <class V>
inline void restrictInto(int LC, const V* A_, const V* U_, V* F_, const int* IA_, const int* JA_,
                         const int* IWF_, const int* IMNA0_, const int* IMXA0_, const int* IMNAW_,
                         const int* IMXAW_, const int* P_) {
  const F1<const V> A(A_), U(U_);
  const F1<V> F(F_);
  const F1<const int> IA(IA_), JA(JA_), IWF(IWF_), IMNA0(IMNA0_), IMXA0(IMXA0_), IMNAW(IMNAW_),
      IMXAW(IMXAW_), P(P_);
  const int l = LC - 1;
  const auto fine = [&](int g) {
    return IA_ ? rowSubtract(F(g), A, JA, U, IA(g), IA(g + 1) - 1) : F(g);
  };
  for (int j = IMNA0(LC); j <= IMXA0(LC); ++j) F(j) = fine(P(j));
  for (int m = IMNAW(l); m <= IMXAW(l); ++m) {
    const V r = fine(P(m));
    for (int e = IWF(m); e <= IWF(m + 1) - 1; ++e) F(JA(e)) = r * A(e) + F(JA(e));
  }
}

// Into fine level L from level L+1: added to the values of L, or overwriting them.
template <class V>
inline void interpolateInto(int L, bool add, const V* A_, V* U_, const int* JA_, const int* IWF_,
                            const int* IMNA0_, const int* IMXA0_, const int* IMNAW_,
                            const int* IMXAW_, const int* P_) {
  const F1<const V> A(A_);
  const F1<V> U(U_);
  const F1<const int> JA(JA_), IWF(IWF_), IMNA0(IMNA0_), IMXA0(IMXA0_), IMNAW(IMNAW_),
      IMXAW(IMXAW_), P(P_);
  if (add) {
    for (int j = IMNA0(L + 1); j <= IMXA0(L + 1); ++j) U(P(j)) = U(P(j)) + U(j);
    for (int m = IMNAW(L); m <= IMXAW(L); ++m)
      U(P(m)) = rowAdd(U(P(m)), A, JA, U, IWF(m), IWF(m + 1) - 1);
  } else {
    for (int j = IMNA0(L + 1); j <= IMXA0(L + 1); ++j) U(P(j)) = U(j);
    for (int m = IMNAW(L); m <= IMXAW(L); ++m)
      U(P(m)) = rowAdd(V(0), A, JA, U, IWF(m), IWF(m + 1) - 1);
  }
}

// One symmetric Gauss-Seidel step on level L, forward first (or backward first): the first
// sweep runs in place on the work copy U0 of the level, which then becomes U for the second.
template <class V>
bool symmetricPair(bool forwardFirst, int L, const V* A_, V* U_, const V* F_, const int* IA_,
                   const int* JA_, const int* IMNA0_, const int* IMXA0_, const int& ITERINF,
                   int& IDERROR) {
  const F1<const V> A(A_), F(F_);
  const F1<V> U(U_);
  const F1<const int> IA(IA_), JA(JA_), IMNA0(IMNA0_), IMXA0(IMXA0_);
  const int r0 = IMNA0(L), r1 = IMXA0(L);
  const std::string label =
      std::string(1, AmgPrec<V>::kFamily) + (forwardFirst ? "SMTHSSORD01 U0" : "SMTHSSORU01 U0");
  Alloc1<V> U0a;
  if (!allocChecked(U0a, r1 - r0 + 1, label, ITERINF, IDERROR)) return false;
  const Shifted<V> U0(U0a.data(), r0 - 1, r1 - r0 + 1);
  for (int i = r0; i <= r1; ++i) U0(i) = U(i);
  const auto row = [&](const auto& X, int i) {
    return rowSubtract(F(i), A, JA, X, IA(i) + 1, IA(i + 1) - 1) / A(IA(i));
  };
  if (forwardFirst) {
    for (int i = r0; i <= r1; ++i) U0(i) = row(U0, i);
    for (int i = r0; i <= r1; ++i) U(i) = U0(i);
    for (int i = r1; i >= r0; --i) U(i) = row(U, i);
  } else {
    for (int i = r1; i >= r0; --i) U0(i) = row(U0, i);
    for (int i = r0; i <= r1; ++i) U(i) = U0(i);
    for (int i = r0; i <= r1; ++i) U(i) = row(U, i);
  }
  return true;
}

template <class V>
void solvePacked(const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
                 const int* JAL, V* X, const int& N, const int* IPVT) {
  if constexpr (std::is_same_v<V, float>)
    SCMLUSOLVE(AU, AL, IAU, JAU, IAL, JAL, X, N, IPVT);
  else
    DCMLUSOLVE(AU, AL, IAU, JAU, IAL, JAL, X, N, IPVT);
}

// The coarsest-level solve of level L of the given arrays.
template <class V>
bool solveLevelImpl(int L, const V* A, V* U_, const V* F_, const int* IA, const int* JA,
                    const int* IMNA0_, const int* IMXA0_, int LUFLAG, const double* AU,
                    const double* AL, const int* IAU, const int* JAU, const int* IAL,
                    const int* JAL, const int* IPVT, const int& ITERINF, int& IDERROR) {
  const F1<const V> F(F_);
  const F1<V> U(U_);
  const F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_);
  const int r0 = IMNA0(L), r1 = IMXA0(L);
  if (LUFLAG == 2) {
    std::copy(&F(r0), &F(r1) + 1, &U(r0));
    const int n = r1 - r0 + 1;
    solvePacked<V>(AU, AL, IAU, JAU, IAL, JAL, &U(r0), n, IPVT);
    return true;
  }
  for (int it = 1; it <= 100; ++it) {
    if (!symmetricPair<V>(true, L, A, U_, F_, IA, JA, IMNA0_, IMXA0_, ITERINF, IDERROR))
      return false;
    if (!symmetricPair<V>(false, L, A, U_, F_, IA, JA, IMNA0_, IMXA0_, ITERINF, IDERROR))
      return false;
  }
  return true;
}

template <class V>
void fillZero(V* U_, int first, int last) {
  const F1<V> U(U_);
  if (last >= first) std::fill(&U(first), &U(last) + 1, V(0));
}

}  // namespace

template <class V>
void sweepLevelForward(int L, const V* A, V* U, const V* F, const int* IA, const int* JA,
                       const int* LEND, const int* IMNA0, const int* IMXA0) {
  sweepForwardImpl<V>(L, A, U, F, IA, JA, LEND, IMNA0, IMXA0);
}

template <class V>
void sweepLevelBackward(int L, const V* A, V* U, const V* F, const int* IA, const int* JA,
                        const int* IMNA0, const int* IMXA0) {
  sweepBackwardImpl<V>(L, A, U, F, IA, JA, IMNA0, IMXA0);
}

template <class V>
bool solveCoarsestLevel(int L, const V* A, V* U, const V* F, const int* IA, const int* JA,
                        const int* IMNA0, const int* IMXA0, int LUFLAG, const double* AU,
                        const double* AL, const int* IAU, const int* JAU, const int* IAL,
                        const int* JAL, const int* IPVT, const int& ITERINF, int& IDERROR) {
  return solveLevelImpl<V>(L, A, U, F, IA, JA, IMNA0, IMXA0, LUFLAG, AU, AL, IAU, JAU, IAL, JAL,
                           IPVT, ITERINF, IDERROR);
}

#define AMG_LEVEL_KERNELS(V)                                                                      \
  template void sweepLevelForward<V>(int, const V*, V*, const V*, const int*, const int*,         \
                                     const int*, const int*, const int*);                         \
  template void sweepLevelBackward<V>(int, const V*, V*, const V*, const int*, const int*,        \
                                      const int*, const int*);                                    \
  template bool solveCoarsestLevel<V>(int, const V*, V*, const V*, const int*, const int*,        \
                                      const int*, const int*, int, const double*, const double*,  \
                                      const int*, const int*, const int*, const int*, const int*, \
                                      const int&, int&);
AMG_LEVEL_KERNELS(float)
AMG_LEVEL_KERNELS(double)
#undef AMG_LEVEL_KERNELS

template <class V>
bool coarsestSolve(const CycleHier<V>& h, int L, int& IDERROR) {
  return solveLevelImpl<V>(L, h.A, h.UVAL, h.RHS, h.IA, h.JA, h.IMNA0, h.IMXA0, h.LUFLAG, h.AU,
                           h.AL, h.IAU, h.JAU, h.IAL, h.JAL, h.IPVT, h.ITERINF, IDERROR);
}

template <class V>
bool cycleLegs(const CycleHier<V>& h, bool lower, int& IDERROR) {
  const int* P = h.P;
  const int nlev = h.NLEV;
  for (int L = 1; L <= nlev - 1; ++L) {
    const LevelSlots slots(F1<int>(h.IA), F1<int>(h.IWF), L, F1<const int>(h.IMXA0),
                           F1<const int>(h.IMNAW), F1<const int>(h.IMXAW));
    if (isInjectionLevel(h.ITRMOD, L)) {
      restrictInto<V>(L + 1, h.A, h.UVAL, h.RHS, nullptr, h.JA, h.IWF, h.IMNA0, h.IMXA0, h.IMNAW,
                      h.IMXAW, P);
    } else {
      sweepForwardImpl<V>(L, h.A, h.UVAL, h.RHS, h.IA, h.JA, lower ? h.LEND : nullptr, h.IMNA0,
                          h.IMXA0);
      restrictInto<V>(L + 1, h.A, h.UVAL, h.RHS, h.IA, h.JA, h.IWF, h.IMNA0, h.IMXA0, h.IMNAW,
                      h.IMXAW, P);
    }
  }
  if (!coarsestSolve(h, nlev, IDERROR)) return false;
  for (int L = nlev - 1; L >= 1; --L) {
    const LevelSlots slots(F1<int>(h.IA), F1<int>(h.IWF), L, F1<const int>(h.IMXA0),
                           F1<const int>(h.IMNAW), F1<const int>(h.IMXAW));
    const bool inject = isInjectionLevel(h.ITRMOD, L);
    interpolateInto<V>(L, !inject, h.A, h.UVAL, h.JA, h.IWF, h.IMNA0, h.IMXA0, h.IMNAW, h.IMXAW, P);
    if (!inject) sweepBackwardImpl<V>(L, h.A, h.UVAL, h.RHS, h.IA, h.JA, h.IMNA0, h.IMXA0);
  }
  return true;
}

template bool cycleLegs<float>(const CycleHier<float>&, bool, int&);
template bool cycleLegs<double>(const CycleHier<double>&, bool, int&);
template bool coarsestSolve<float>(const CycleHier<float>&, int, int&);
template bool coarsestSolve<double>(const CycleHier<double>&, int, int&);

namespace {

// One V-cycle of SOL_AMG.
template <class V>
void solAmg(const CycleHier<V>& h, int& IDERROR) {
  const F1<const int> IMNA0(h.IMNA0), IMXA0(h.IMXA0);
  if (h.NLEV <= 1) {
    fillZero(h.UVAL, IMNA0(1), IMXA0(1));
    coarsestSolve(h, 1, IDERROR);
    return;
  }
  fillZero(h.UVAL, IMNA0(1), IMXA0(h.NLEV));
  cycleLegs(h, lowerPartSweep(h.IAMGPRE, h.NSYS), IDERROR);
}

}  // namespace

// ---- named kernels ----

void DGSFWLV(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
             const int* JA, const int* IMNA0, const int* IMXA0) {
  sweepForwardImpl<double>(L, A, UVAL, RHS, IA, JA, nullptr, IMNA0, IMXA0);
}
void DGSFWLVE(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
              const int* JA, const int* LEND, const int* IMNA0, const int* IMXA0) {
  sweepForwardImpl<double>(L, A, UVAL, RHS, IA, JA, LEND, IMNA0, IMXA0);
}
void DGSBWLV(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
             const int* JA, const int* IMNA0, const int* IMXA0) {
  sweepBackwardImpl<double>(L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0);
}
void DRESRSTLV(const int& LC, const double* A, const double* UVAL, double* RHS, const int* IA,
               const int* JA, const int* IWF, const int* IMNA0, const int* IMXA0, const int* IMNAW,
               const int* IMXAW, const int* P) {
  restrictInto<double>(LC, A, UVAL, RHS, IA, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}
void DRSTRLV(const int& LC, const double* A, const double* /*UNUSED*/, double* RHS, const int* JA,
             const int* IWF, const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
             const int* P) {
  restrictInto<double>(LC, A, nullptr, RHS, nullptr, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}
void DINTRPADD(const int& L, const double* A, double* UVAL, const int* JA, const int* IWF,
               const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
               const int* P) {
  interpolateInto<double>(L, true, A, UVAL, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}
void DINTRPLV(const int& L, const double* A, double* UVAL, const int* JA, const int* IWF,
              const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
              const int* P) {
  interpolateInto<double>(L, false, A, UVAL, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}

void SGSFWLV(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
             const int* JA, const int* IMNA0, const int* IMXA0) {
  sweepForwardImpl<float>(L, A, UVAL, RHS, IA, JA, nullptr, IMNA0, IMXA0);
}
void SGSFWLVE(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
              const int* JA, const int* LEND, const int* IMNA0, const int* IMXA0) {
  sweepForwardImpl<float>(L, A, UVAL, RHS, IA, JA, LEND, IMNA0, IMXA0);
}
void SGSBWLV(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
             const int* JA, const int* IMNA0, const int* IMXA0) {
  sweepBackwardImpl<float>(L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0);
}
void SRESRSTLV(const int& LC, const float* A, const float* UVAL, float* RHS, const int* IA,
               const int* JA, const int* IWF, const int* IMNA0, const int* IMXA0, const int* IMNAW,
               const int* IMXAW, const int* P) {
  restrictInto<float>(LC, A, UVAL, RHS, IA, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}
void SRSTRLV(const int& LC, const float* A, const float* /*UNUSED*/, float* RHS, const int* JA,
             const int* IWF, const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
             const int* P) {
  restrictInto<float>(LC, A, nullptr, RHS, nullptr, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}
void SINTRPADD(const int& L, const float* A, float* UVAL, const int* JA, const int* IWF,
               const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
               const int* P) {
  interpolateInto<float>(L, true, A, UVAL, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}
void SINTRPLV(const int& L, const float* A, float* UVAL, const int* JA, const int* IWF,
              const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
              const int* P) {
  interpolateInto<float>(L, false, A, UVAL, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}

// ---- smoothers and the coarsest-level solve ----

void DSMTHSSORD01(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
                  const int* JA, const int* IMNA0, const int* IMXA0, int& IDERROR) {
  symmetricPair<double>(true, L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0, 0, IDERROR);
}
void DSMTHSSORU01(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
                  const int* JA, const int* IMNA0, const int* IMXA0, int& IDERROR) {
  symmetricPair<double>(false, L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0, 0, IDERROR);
}
void SSMTHSSORD01(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
                  const int* JA, const int* IMNA0, const int* IMXA0, const int& ITERINF,
                  int& IDERROR) {
  symmetricPair<float>(true, L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0, ITERINF, IDERROR);
}
void SSMTHSSORU01(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
                  const int* JA, const int* IMNA0, const int* IMXA0, const int& ITERINF,
                  int& IDERROR) {
  symmetricPair<float>(false, L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0, ITERINF, IDERROR);
}

void DCRSSOLVE(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
               const int* JA, const int* IMNA0, const int* IMXA0, const int& LUFLAG,
               const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
               const int* JAL, const int* IPVT, int& IDERROR) {
  solveLevelImpl<double>(L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0, LUFLAG, AU, AL, IAU, JAU, IAL, JAL,
                         IPVT, 0, IDERROR);
}
void SCRSSOLVE(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
               const int* JA, const int* IMNA0, const int* IMXA0, const int& LUFLAG,
               const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
               const int* JAL, const int* IPVT, const int& ITERINF, int& IDERROR) {
  solveLevelImpl<float>(L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0, LUFLAG, AU, AL, IAU, JAU, IAL, JAL,
                        IPVT, ITERINF, IDERROR);
}

// ---- the V-cycles ----

void DSOL_AMG(const double* A, int* IA, const int* JA, double* UVAL, double* RHS, int* IWF,
              const int& LUFLAG, const int* LEND, const int& NLEV, const int& NSYS,
              const int& ITRMOD, const int* IMNA0, const int* IMXA0, const int* IMNAW,
              const int* IMXAW, const int& IMAPOFF, const int& IAMGPRE, const double* AU,
              const double* AL, const int* IAU, const int* JAU, const int* IAL, const int* JAL,
              const int* IPVT, int& IDERROR) {
  const CycleHier<double> h{A,    IA,     JA,     UVAL,    RHS,   IWF,
                            LEND, IMNA0,  IMXA0,  IMNAW,   IMXAW, &F1<int>(IWF)(IMAPOFF),
                            NLEV, LUFLAG, ITRMOD, IAMGPRE, NSYS,  AU,
                            AL,   IAU,    JAU,    IAL,     JAL,   IPVT,
                            0};
  solAmg(h, IDERROR);
}

void SSOL_AMG(const float* A, int* IA, const int* JA, float* UVAL, float* RHS, int* IWF,
              const int& LUFLAG, const int* LEND, const int& NLEV, const int& NSYS,
              const int& /*UNUSED11*/, const int& ITRANS, const int* IMNA0, const int* IMXA0,
              const int* IMNAW, const int* IMXAW, const int& MAPOFF, const int& IAMGPRE,
              const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
              const int* JAL, const int* IPVT, const int& ITERINF, int& IDERROR) {
  const CycleHier<float> h{A,      IA,     JA,     UVAL,    RHS,   IWF,
                           LEND,   IMNA0,  IMXA0,  IMNAW,   IMXAW, &F1<int>(IWF)(MAPOFF),
                           NLEV,   LUFLAG, ITRANS, IAMGPRE, NSYS,  AU,
                           AL,     IAU,    JAU,    IAL,     JAL,   IPVT,
                           ITERINF};
  solAmg(h, IDERROR);
}

}  // namespace amg

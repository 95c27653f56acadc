// The level kernels of the serial cycles written once over views, so that one body serves the
// block hierarchies (1-based views of whole arrays) and the double-finest hierarchy (the float
// levels seen through views whose first element is row NROW1 + 1 or position NNZ1 + 1, and the
// double level 1 read as it is or each entry rounded to float as it is read).
//
//   gsForward / gsBackward   Gauss-Seidel over rows r0 .. r1 ascending (row ends given by
//                            `last`) / descending; U and F may be of another type than A
//   restrictRows             into coarse level LC: Fc(j) := fine(P(j)) for its rows, then for
//                            every weight row m of level LC-1, Fc(JA(e)) += r·A(e) with r =
//                            fine(P(m)) converted once to Fc's type
//   interpolateRows          into fine level L from level L+1: Uf(P(j)) (+)= Uc(j), then
//                            Uf(P(m)) := (Uf(P(m)) or 0) + the weighted sum of Uc, product by
//                            product as rowAdd forms it
//   symmetricPairOn          one forward-first (or backward-first) symmetric step on level L,
//                            the first sweep into the work copy U0 ("<label> U0")
//   coarsestOn               LUFLAG 2: F copied into U, the packed LU solve; otherwise 100
//                            pairs
//   cycleLevels              the down leg of levels first .. NLEV-1, the coarsest solve, the
//                            up leg (slot patching on every level below the coarsest)
//
// The arithmetic is that of the element types the views return: every row operation goes
// through cycle/rowops.h.
#pragma once

#include <algorithm>
#include <string>
#include <type_traits>

#include "cycle/rowops.h"
#include "cycle/slots.h"
#include "cycle/vcycle.h"
#include "front/alloc.h"
#include "setup/coarselu.h"
#include "setup/prec.h"
#include "setup/strength.h"
#include "unitio/fview.h"

// The row sums are one chain of dependent subtractions: no vectorising, no fused multiply-add
// (as in every kernel of the cycles).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-tree-vectorize", "fp-contract=off")
#endif

namespace amg {

// A double array read as float, each element rounded as it is read.
struct RoundedView {
  const double* p;
  float operator()(int64_t i) const { return float(F1<const double>(p)(i)); }
};

// The row ends of a sweep: the full row, or the lower part up to LEND.
template <class IAV>
struct FullRows {
  const IAV& IA;
  int operator()(int j) const { return IA(j + 1) - 1; }
};

template <class AV, class IAV, class JAV, class UV, class FV, class End>
inline void gsForward(int r0, int r1, const AV& A, const IAV& IA, const JAV& JA, const UV& U,
                      const FV& F, const End& last) {
  for (int j = r0; j <= r1; ++j) U(j) = rowSubtract(F(j), A, JA, U, IA(j) + 1, last(j)) / A(IA(j));
}

template <class AV, class IAV, class JAV, class UV, class FV>
inline void gsBackward(int r0, int r1, const AV& A, const IAV& IA, const JAV& JA, const UV& U,
                       const FV& F) {
  for (int j = r1; j >= r0; --j)
    U(j) = rowSubtract(F(j), A, JA, U, IA(j) + 1, IA(j + 1) - 1) / A(IA(j));
}

// The transfer tables of one level pair: weight-row starts, level bounds and the fine-row map.
struct TransferTables {
  F1<const int> IWF, IMNA0, IMXA0, IMNAW, IMXAW, P;
};

template <class AW, class JW, class FC, class Fine>
inline void restrictRows(int LC, const AW& Aw, const JW& JAw, const FC& Fc,
                         const TransferTables& t, const Fine& fine) {
  using T = std::remove_cvref_t<decltype(Fc(1))>;
  const int l = LC - 1;
  for (int j = t.IMNA0(LC); j <= t.IMXA0(LC); ++j) Fc(j) = T(fine(t.P(j)));
  for (int m = t.IMNAW(l); m <= t.IMXAW(l); ++m) {
    const T r = T(fine(t.P(m)));
    for (int e = t.IWF(m); e <= t.IWF(m + 1) - 1; ++e) Fc(JAw(e)) = r * Aw(e) + Fc(JAw(e));
  }
}

template <class AW, class JW, class UF, class UC>
inline void interpolateRows(int L, bool add, const AW& Aw, const JW& JAw, const UF& Uf,
                            const UC& Uc, const TransferTables& t) {
  using T = std::remove_cvref_t<decltype(Uf(1))>;
  if (add) {
    for (int j = t.IMNA0(L + 1); j <= t.IMXA0(L + 1); ++j) Uf(t.P(j)) = Uf(t.P(j)) + Uc(j);
    for (int m = t.IMNAW(L); m <= t.IMXAW(L); ++m)
      Uf(t.P(m)) = rowAdd(Uf(t.P(m)), Aw, JAw, Uc, t.IWF(m), t.IWF(m + 1) - 1);
  } else {
    for (int j = t.IMNA0(L + 1); j <= t.IMXA0(L + 1); ++j) Uf(t.P(j)) = Uc(j);
    for (int m = t.IMNAW(L); m <= t.IMXAW(L); ++m)
      Uf(t.P(m)) = rowAdd(T(0), Aw, JAw, Uc, t.IWF(m), t.IWF(m + 1) - 1);
  }
}

// The coarsest level's factors and their switch (LUFLAG 2: solve with them).
struct CoarseFactors {
  int LUFLAG;
  const double *AU, *AL;
  const int *IAU, *JAU, *IAL, *JAL, *IPVT;
};

// One hierarchy as the generic cycle reads it: the level matrices and weights through A/IA/JA
// (global rows and positions), the vectors by global row, and the suffix of the pairs' work
// copy labels ("<family>SMTHSSORD01<suffix> U0").
template <class V, class AV, class IAV, class JAV>
struct LevelViews {
  AV A;
  IAV IA;
  JAV JA;
  F1<V> U, F;
  F1<int> IWF;
  TransferTables t;
  const int* LEND;  // lower-part ends of the first forward sweeps (when `lower`)
  int ITRMOD;
  CoarseFactors lu;
  int ITERINF;
  const char* suffix;
};

template <class V, class AV, class IAV, class JAV>
bool symmetricPairOn(bool forwardFirst, int L, const AV& A, const IAV& IA, const JAV& JA,
                     const F1<V>& U, const F1<const V>& F, const F1<const int>& IMNA0,
                     const F1<const int>& IMXA0, const char* suffix, const int& ITERINF,
                     int& IDERROR) {
  const int r0 = IMNA0(L), r1 = IMXA0(L);
  const std::string label = std::string(1, AmgPrec<V>::kFamily) +
                            (forwardFirst ? "SMTHSSORD01" : "SMTHSSORU01") + suffix + " U0";
  Alloc1<V> U0a;
  if (!allocChecked(U0a, r1 - r0 + 1, label, ITERINF, IDERROR)) return false;
  const Shifted<V> U0(U0a.data(), r0 - 1, r1 - r0 + 1);
  for (int i = r0; i <= r1; ++i) U0(i) = U(i);
  const FullRows<IAV> full{IA};
  if (forwardFirst) {
    gsForward(r0, r1, A, IA, JA, U0, F, full);
    for (int i = r0; i <= r1; ++i) U(i) = U0(i);
    gsBackward(r0, r1, A, IA, JA, U, F);
  } else {
    gsBackward(r0, r1, A, IA, JA, U0, F);
    for (int i = r0; i <= r1; ++i) U(i) = U0(i);
    gsForward(r0, r1, A, IA, JA, U, F, full);
  }
  return true;
}

template <class V>
inline void solvePacked(const double* AU, const double* AL, const int* IAU, const int* JAU,
                        const int* IAL, const int* JAL, V* X, const int& N, const int* IPVT) {
  if constexpr (std::is_same_v<V, float>)
    SCMLUSOLVE(AU, AL, IAU, JAU, IAL, JAL, X, N, IPVT);
  else
    DCMLUSOLVE(AU, AL, IAU, JAU, IAL, JAL, X, N, IPVT);
}

template <class V, class AV, class IAV, class JAV>
bool coarsestOn(int L, const AV& A, const IAV& IA, const JAV& JA, const F1<V>& U,
                const F1<const V>& F, const F1<const int>& IMNA0, const F1<const int>& IMXA0,
                const CoarseFactors& lu, const char* suffix, const int& ITERINF, int& IDERROR) {
  const int r0 = IMNA0(L), r1 = IMXA0(L);
  if (lu.LUFLAG == 2) {
    std::copy(&F(r0), &F(r1) + 1, &U(r0));
    const int n = r1 - r0 + 1;
    solvePacked<V>(lu.AU, lu.AL, lu.IAU, lu.JAU, lu.IAL, lu.JAL, &U(r0), n, lu.IPVT);
    return true;
  }
  for (int it = 1; it <= 100; ++it) {
    if (!symmetricPairOn<V>(true, L, A, IA, JA, U, F, IMNA0, IMXA0, suffix, ITERINF, IDERROR))
      return false;
    if (!symmetricPairOn<V>(false, L, A, IA, JA, U, F, IMNA0, IMXA0, suffix, ITERINF, IDERROR))
      return false;
  }
  return true;
}

template <class V, class AV, class IAV, class JAV>
bool coarsestOn(const LevelViews<V, AV, IAV, JAV>& h, int L, int& IDERROR) {
  return coarsestOn<V>(L, h.A, h.IA, h.JA, h.U, F1<const V>(h.F.data()), h.t.IMNA0, h.t.IMXA0,
                       h.lu, h.suffix, h.ITERINF, IDERROR);
}

// Levels first .. NLEV: down leg, coarsest solve, up leg. The caller clears U. The first
// forward sweep of every smoothed level uses the lower part when `lower` is set. False after a
// status of 2001 (no level is patched then).
template <class V, class AV, class IAV, class JAV>
bool cycleLevels(const LevelViews<V, AV, IAV, JAV>& h, int first, int NLEV, bool lower,
                 int& IDERROR) {
  const TransferTables& t = h.t;
  const F1<const int> LEND(h.LEND);
  const FullRows<IAV> full{h.IA};
  const auto lowerEnd = [&](int j) { return LEND(j); };
  for (int L = first; L <= NLEV - 1; ++L) {
    const LevelSlots slots(h.IA, h.IWF, L, t.IMXA0, t.IMNAW, t.IMXAW);
    if (isInjectionLevel(h.ITRMOD, L)) {
      restrictRows(L + 1, h.A, h.JA, h.F, t, [&](int g) { return h.F(g); });
    } else {
      if (lower)
        gsForward(t.IMNA0(L), t.IMXA0(L), h.A, h.IA, h.JA, h.U, h.F, lowerEnd);
      else
        gsForward(t.IMNA0(L), t.IMXA0(L), h.A, h.IA, h.JA, h.U, h.F, full);
      restrictRows(L + 1, h.A, h.JA, h.F, t, [&](int g) {
        return rowSubtract(h.F(g), h.A, h.JA, h.U, h.IA(g), h.IA(g + 1) - 1);
      });
    }
  }
  if (!coarsestOn(h, NLEV, IDERROR)) return false;
  for (int L = NLEV - 1; L >= first; --L) {
    const LevelSlots slots(h.IA, h.IWF, L, t.IMXA0, t.IMNAW, t.IMXAW);
    const bool inject = isInjectionLevel(h.ITRMOD, L);
    interpolateRows(L, !inject, h.A, h.JA, h.U, h.U, t);
    if (!inject) gsBackward(t.IMNA0(L), t.IMXA0(L), h.A, h.IA, h.JA, h.U, h.F);
  }
  return true;
}

}  // namespace amg

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

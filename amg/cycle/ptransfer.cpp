// Parallel restriction and interpolation.
#include "cycle/ptransfer.h"

#include <omp.h>

#include <type_traits>

#include "cycle/levelkern.h"
#include "cycle/rows.h"
#include "cycle/team.h"
#include "setup/strength.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// RSDF with the first weight row of the level as its origin.
struct WeightRowValues {
  double* p;
  int first;
  double& operator()(int m) const { return p[m - first]; }
};

// The transposed entries of coarse row j.
struct TransposedRows {
  F1<const int> IWT;
  int IWTSTR;
  int begin(int j) const { return IWT(j - IWTSTR + 1); }
  int end(int j) const { return IWT(j - IWTSTR + 2) - 1; }
};

bool hasRows(int first, int last) { return last >= first; }

// The entries of the rows r0 .. r1 of a row-start view (0 for none).
template <class IAV>
int64_t levelEntries(const IAV& IA, int r0, int r1) {
  return r1 >= r0 ? int64_t(IA(r1 + 1)) - IA(r0) : 0;
}

// Whether a transfer of this much work (coarse rows and weight rows together, and the matrix or
// weight entries they read) is worth a team: a coarse level of a few hundred sparse rows costs
// less on the calling thread than sharing it out, but the few thousand dense rows of a deep
// level are as much work as a fine level of ten times the rows. Each row is computed the same
// way either way.
bool worthATeam(int NTH, int64_t work) { return !kernelRunsSerially(work, NTH); }

}  // namespace

bool restrictsByGather(const int& LC, const int* IMNA0_, const int* IMXA0_, const int& NTH,
                       const int& IWTSTR, const int& IWTEND, const int& NRSTMIN) {
  const F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_);
  return NTH >= 2 && IMXA0(LC) - IMNA0(LC) > NRSTMIN && IWTSTR <= IMNA0(LC) &&
         IMXA0(LC) <= IWTEND;
}

BlockSplit interpolationBlocks(const int& L, const int* IMNA0_, const int* IMXA0_,
                               const int& NTH) {
  const F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_);
  return splitRange(IMNA0(L + 1), IMXA0(L + 1), NTH);
}

namespace {

// The parallel restriction into coarse level LC over views: res(g) is the residual of fine row
// g in its accumulation type; C rows store it rounded to T, F points keep it in double (RSDF)
// until it is rounded and weighted, by gather over the transposed tables or by scatter over the
// weight rows on the calling thread.
template <class T, class AW, class JW, class Res>
void restrictParallel(int LC, const AW& Aw, const JW& JAw, const F1<T>& F, const TransferTables& t,
                      int NTH, const F1<const T>& ARC, const TransposedRows& W,
                      const F1<const int>& JRC, bool gather, double* RSDF_, int64_t fineEntries,
                      const Res& res) {
  const int f = LC - 1;
  const int c0 = t.IMNA0(LC), c1 = t.IMXA0(LC), w0 = t.IMNAW(f), w1 = t.IMXAW(f);
  if (!hasRows(c0, c1)) return;
  const WeightRowValues R{RSDF_, w0};
  const F1<const int> P = t.P, IWF = t.IWF;
  const auto cPoint = [=](int j) { F(j) = static_cast<T>(res(P(j))); };
  const auto fPoint = [=](int m) { R(m) = static_cast<double>(res(P(m))); };
  if (gather) {
    // The residual of every row of the finer level in the rows' order, behind the weight rows'
    // values: one pass over the matrix as it is stored, then the C and F points picked from it.
    // Picking the C and then the F rows out of the matrix itself reads it in two interleaved
    // passes. The residuals are the same, so are the bits.
    const int g0 = t.IMNA0(f), g1 = t.IMXA0(f);
    double* const all = RSDF_ + std::max(w1 - w0 + 1, 0);
    onTeam(NTH, [&] {
      teamLoop(g0, g1, [=](int g) { all[g - g0] = static_cast<double>(res(g)); });
      teamLoopNoWait(c0, c1, [=](int j) { F(j) = static_cast<T>(all[P(j) - g0]); });
      teamLoop(w0, w1, [=](int m) { R(m) = all[P(m) - g0]; });
      teamLoop(c0, c1, [=](int j) {
        T s = F(j);
        for (int pos = W.begin(j); pos <= W.end(j); ++pos)
          s += ARC(pos) * static_cast<T>(R(JRC(pos)));
        F(j) = s;
      });
    });
    return;
  }
  const auto scatter = [&] {
    for (int m = w0; m <= w1; ++m) {
      const T r = static_cast<T>(R(m));
      for (int e = IWF(m); e <= IWF(m + 1) - 1; ++e) F(JAw(e)) += Aw(e) * r;
    }
  };
  if (worthATeam(NTH, int64_t(c1 - c0 + 1) + (w1 - w0 + 1) + fineEntries)) {
    onTeam(NTH, [&] {
      teamLoopNoWait(c0, c1, cPoint);
      teamLoopNoWait(w0, w1, fPoint);
    });
    teamBarrier();
    onOneThread(scatter);
  } else {
    // The C and F points merged by their fine rows: one pass over the matrix in the rows' order
    // (both lists ascend), where one list after the other reads it twice.
    onOneThread([&] {
      int j = c0, m = w0;
      while (j <= c1 || m <= w1) {
        if (m > w1 || (j <= c1 && P(j) < P(m))) {
          cPoint(j++);
        } else {
          fPoint(m++);
        }
      }
      scatter();
    });
  }
}

// The parallel interpolation from level L + 1 into level L over views: Uf the fine level's
// values (added to, or set), Uc the coarse level's; each weight row's products in the weights'
// type, its running sum in Uf's.
template <bool ADD, class AW, class JW, class UF, class UC>
void interpolateParallel(int L, const AW& Aw, const JW& JAw, const UF& Uf, const UC& Uc,
                         const TransferTables& t, int NTH) {
  using S = std::remove_cvref_t<decltype(Uf(1))>;
  const int c = L + 1;
  if (!hasRows(t.IMNA0(c), t.IMXA0(c))) return;
  const F1<const int> P = t.P, IWF = t.IWF;
  const int w0 = t.IMNAW(L), w1 = t.IMXAW(L);
  const auto cRows = [=](int64_t lo, int64_t hi) {
    for (int j = static_cast<int>(lo); j <= hi; ++j) {
      if (ADD) {
        Uf(P(j)) += Uc(j);
      } else {
        Uf(P(j)) = Uc(j);
      }
    }
  };
  const auto fPoint = [=](int m) {
    S s = ADD ? Uf(P(m)) : S(0);
    for (int e = IWF(m); e <= IWF(m + 1) - 1; ++e) s += Aw(e) * Uc(JAw(e));
    Uf(P(m)) = s;
  };
  if (!worthATeam(NTH, int64_t(t.IMXA0(c) - t.IMNA0(c) + 1) + (w1 - w0 + 1) +
                          levelEntries(IWF, w0, w1))) {
    onOneThread([&] {
      cRows(t.IMNA0(c), t.IMXA0(c));
      for (int m = w0; m <= w1; ++m) fPoint(m);
    });
    return;
  }
  const BlockSplit s = splitRange(t.IMNA0(c), t.IMXA0(c), NTH);
  onTeam(NTH, [&] {
    teamLoopNoWait(int64_t{1}, s.nb, [=](int64_t k) { cRows(s.lo(k), s.hi(k)); });
    teamLoopNoWait(w0, w1, fPoint);
  });
  teamBarrier();
}

// The right-hand side of an injection level restricted as it is, over views.
template <class T, class AW, class JW>
void injectParallel(int LC, const AW& Aw, const JW& JAw, const F1<T>& F, const TransferTables& t,
                    int NTH, const F1<const T>& ARC, const TransposedRows& W,
                    const F1<const int>& IKF, bool gather) {
  const int f = LC - 1;
  const int c0 = t.IMNA0(LC), c1 = t.IMXA0(LC), w0 = t.IMNAW(f), w1 = t.IMXAW(f);
  if (!hasRows(c0, c1)) return;
  const F1<const int> P = t.P, IWF = t.IWF;
  if (gather) {
    onTeam(NTH, [&] {
      teamLoop(c0, c1, [=](int j) {
        T s = F(P(j));
        for (int pos = W.begin(j); pos <= W.end(j); ++pos) s += ARC(pos) * F(IKF(pos));
        F(j) = s;
      });
    });
    return;
  }
  const auto scatter = [&] {
    for (int m = w0; m <= w1; ++m) {
      const T x = F(P(m));
      for (int e = IWF(m); e <= IWF(m + 1) - 1; ++e) F(JAw(e)) += Aw(e) * x;
    }
  };
  if (worthATeam(NTH, c1 - c0 + 1)) {
    onTeam(NTH, [&] { teamLoop(c0, c1, [=](int j) { F(j) = F(P(j)); }); });
    onOneThread(scatter);
  } else {
    onOneThread([&] {
      for (int j = c0; j <= c1; ++j) F(j) = F(P(j));
      scatter();
    });
  }
}

TransferTables tablesOf(const int* IWF, const int* IMNA0, const int* IMXA0, const int* IMNAW,
                        const int* IMXAW, const int* P) {
  return {F1<const int>(IWF),   F1<const int>(IMNA0), F1<const int>(IMXA0),
          F1<const int>(IMNAW), F1<const int>(IMXAW), F1<const int>(P)};
}

}  // namespace

template <class T>
void RSTCALLP(const int& LC, const T* A_, T* UVAL_, T* RHS_, const int* IA_, const int* JA_,
              const int* IWF_, const int* IMNA0_, const int* IMXA0_, const int* IMNAW_,
              const int* IMXAW_, const int* P_, const int& NTH, const T* ARC_, const int* IWT_,
              const int* JRC_, const int& IWTSTR, const int& IWTEND, const int& NRSTMIN,
              const int& /*ITERINF*/, int& /*IDERROR*/, double* RSDF_) {
  const F1<const T> A(A_), Fc(RHS_);
  const F1<T> U(UVAL_);
  const F1<const int> IA(IA_), JA(JA_);
  restrictParallel(LC, A, JA, F1<T>(RHS_), tablesOf(IWF_, IMNA0_, IMXA0_, IMNAW_, IMXAW_, P_), NTH,
                   F1<const T>(ARC_), TransposedRows{F1<const int>(IWT_), IWTSTR},
                   F1<const int>(JRC_),
                   restrictsByGather(LC, IMNA0_, IMXA0_, NTH, IWTSTR, IWTEND, NRSTMIN), RSDF_,
                   levelEntries(IA, F1<const int>(IMNA0_)(LC - 1), F1<const int>(IMXA0_)(LC - 1)),
                   [=](int g) { return rowResidual(g, A, IA, JA, U, Fc); });
}

template <class T, bool ADD>
void ITRP0P(const int& L, const T* A_, T* UVAL_, const int* JA_, const int* IWF_,
            const int* IMNA0_, const int* IMXA0_, const int* IMNAW_, const int* IMXAW_,
            const int* P_, const int& NTH, const int& /*ITERINF*/, int& /*IDERROR*/) {
  const F1<T> U(UVAL_);
  interpolateParallel<ADD>(L, F1<const T>(A_), F1<const int>(JA_), U, U,
                           tablesOf(IWF_, IMNA0_, IMXA0_, IMNAW_, IMXAW_, P_), NTH);
}

template <class T>
void RSTCINJ(const int& LC, const T* A_, T* RHS_, const int* JA_, const int* IWF_,
             const int* IMNA0_, const int* IMXA0_, const int* IMNAW_, const int* IMXAW_,
             const int* P_, const int& NTH, const T* ARC_, const int* IWT_, const int* IKF_,
             const int& IWTSTR, const int& IWTEND, const int& NRSTMIN) {
  injectParallel(LC, F1<const T>(A_), F1<const int>(JA_), F1<T>(RHS_),
                 tablesOf(IWF_, IMNA0_, IMXA0_, IMNAW_, IMXAW_, P_), NTH, F1<const T>(ARC_),
                 TransposedRows{F1<const int>(IWT_), IWTSTR}, F1<const int>(IKF_),
                 restrictsByGather(LC, IMNA0_, IMXA0_, NTH, IWTSTR, IWTEND, NRSTMIN));
}

template void RSTCALLP<float>(const int&, const float*, float*, float*, const int*, const int*,
                              const int*, const int*, const int*, const int*, const int*,
                              const int*, const int&, const float*, const int*, const int*,
                              const int&, const int&, const int&, const int&, int&, double*);
template void RSTCALLP<double>(const int&, const double*, double*, double*, const int*,
                               const int*, const int*, const int*, const int*, const int*,
                               const int*, const int*, const int&, const double*, const int*,
                               const int*, const int&, const int&, const int&, const int&, int&,
                               double*);
#define AMG_ITRP_INST(T, ADD)                                                                   \
  template void ITRP0P<T, ADD>(const int&, const T*, T*, const int*, const int*, const int*,    \
                               const int*, const int*, const int*, const int*, const int&,      \
                               const int&, int&);
AMG_ITRP_INST(float, true)
AMG_ITRP_INST(float, false)
AMG_ITRP_INST(double, true)
AMG_ITRP_INST(double, false)
#undef AMG_ITRP_INST
template void RSTCINJ<float>(const int&, const float*, float*, const int*, const int*, const int*,
                             const int*, const int*, const int*, const int*, const int&,
                             const float*, const int*, const int*, const int&, const int&,
                             const int&);
template void RSTCINJ<double>(const int&, const double*, double*, const int*, const int*,
                              const int*, const int*, const int*, const int*, const int*,
                              const int&, const double*, const int*, const int*, const int&,
                              const int&, const int&);

void DRSTCALLP(const int& LC, const double* A, double* UVAL, double* RHS, const int* IA,
               const int* JA, const int* IWF, const int* IMNA0, const int* IMXA0,
               const int* IMNAW, const int* IMXAW, const int* P, const int& NTH,
               const double* AARC, const int* IWT, const int* JRC, const int& IWTSTR,
               const int& IWTEND, const int& NRSTMIN, const int& ITERINF, int& IDERROR,
               double* RSDF) {
  RSTCALLP(LC, A, UVAL, RHS, IA, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P, NTH, AARC, IWT, JRC,
           IWTSTR, IWTEND, NRSTMIN, ITERINF, IDERROR, RSDF);
}

void SRSTCALLP(const int& LC, const float* A, float* UVAL, float* RHS, const int* IA,
               const int* JA, const int* IWF, const int* IMNA0, const int* IMXA0,
               const int* IMNAW, const int* IMXAW, const int* P, const int& NTH, const float* ARC,
               const int* IWT, const int* JRC, const int& IWTSTR, const int& IWTEND,
               const int& NRSTMIN, const int& ITERINF, int& IDERROR, double* RSDF) {
  RSTCALLP(LC, A, UVAL, RHS, IA, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P, NTH, ARC, IWT, JRC,
           IWTSTR, IWTEND, NRSTMIN, ITERINF, IDERROR, RSDF);
}

#define AMG_ITRP(NAME, T, ADD)                                                                 \
  void NAME(const int& L, const T* A, T* UVAL, const int* JA, const int* IWF, const int* IMNA0, \
            const int* IMXA0, const int* IMNAW, const int* IMXAW, const int* P, const int& NTH, \
            const int& ITERINF, int& IDERROR) {                                                \
    ITRP0P<T, ADD>(L, A, UVAL, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P, NTH, ITERINF, IDERROR); \
  }
AMG_ITRP(DITRP0P, double, true)
AMG_ITRP(DITRP0P1, double, false)
AMG_ITRP(SITRP0P, float, true)
AMG_ITRP(SITRP0P1, float, false)
#undef AMG_ITRP

// ---- the double-finest hierarchy ----

namespace {

Shifted<const float> floatValues(const float* A1, int NNZ1, int AEND1) {
  return Shifted<const float>(A1, NNZ1, AEND1 - NNZ1);
}
Shifted<const int> floatColumns(const int* JA1, int NNZ1, int AEND1) {
  return Shifted<const int>(JA1, NNZ1, AEND1 - NNZ1);
}

}  // namespace

void SRSTCINJ1DP(const int& L, const float* A1, const float* /*UVAL1*/, float* RHS1,
                 const int* JA1, const int* IWF1, const int* IMNA01, const int* IMXA01,
                 const int* IMNAW1, const int* IMXAW1, const int* FINE, const int& NNZ1,
                 const int& AEND1, const int& NTHREAD, const float* ARC1, const int* IWT1,
                 const int* IKF1, const int& IWTSTR, const int& IWTEND, const int& NRSTMIN) {
  injectParallel(L, floatValues(A1, NNZ1, AEND1), floatColumns(JA1, NNZ1, AEND1), F1<float>(RHS1),
                 tablesOf(IWF1, IMNA01, IMXA01, IMNAW1, IMXAW1, FINE), NTHREAD,
                 F1<const float>(ARC1), TransposedRows{F1<const int>(IWT1), IWTSTR},
                 F1<const int>(IKF1),
                 restrictsByGather(L, IMNA01, IMXA01, NTHREAD, IWTSTR, IWTEND, NRSTMIN));
}

void SRSTCCLVP(const int& L, const float* A1, const float* UVAL1, float* RHS1, const int* IA1,
               const int* JA1, const int* IWF1, const int* IMNA01, const int* IMXA01,
               const int* IMNAW1, const int* IMXAW1, const int* FINE, const int& NROW1,
               const int& IAEND1, const int& NNZ1, const int& AEND1, const int& NTHREAD,
               const float* ARC1, const int* IWT1, const int* JRC1, const int& IWTSTR,
               const int& IWTEND, const int& NRSTMIN, const int& /*ITERINF*/, int& /*IDERROR*/,
               double* RSDF) {
  const Shifted<const float> A = floatValues(A1, NNZ1, AEND1);
  const Shifted<const int> JA = floatColumns(JA1, NNZ1, AEND1),
                           IA(IA1, NROW1, IAEND1 - NROW1);
  const F1<const float> U(UVAL1), Fc(RHS1);
  restrictParallel(L, A, JA, F1<float>(RHS1), tablesOf(IWF1, IMNA01, IMXA01, IMNAW1, IMXAW1, FINE),
                   NTHREAD, F1<const float>(ARC1), TransposedRows{F1<const int>(IWT1), IWTSTR},
                   F1<const int>(JRC1),
                   restrictsByGather(L, IMNA01, IMXA01, NTHREAD, IWTSTR, IWTEND, NRSTMIN), RSDF,
                   levelEntries(IA, F1<const int>(IMNA01)(L - 1), F1<const int>(IMXA01)(L - 1)),
                   [=](int g) { return rowSubtract(double(Fc(g)), A, JA, U, IA(g), IA(g + 1) - 1); });
}

void SITRPALLP(const int& L, const float* A1, float* UVAL1, const int* JA1, const int* IWF1,
               const int* IMNA01, const int* IMXA01, const int* IMNAW1, const int* IMXAW1,
               const int* FINE, const int& NNZ1, const int& AEND1, const int& NTHREAD,
               const int& /*ITERINF*/, int& /*IDERROR*/) {
  const F1<float> U(UVAL1);
  interpolateParallel<true>(L, floatValues(A1, NNZ1, AEND1), floatColumns(JA1, NNZ1, AEND1), U, U,
                            tablesOf(IWF1, IMNA01, IMXA01, IMNAW1, IMXAW1, FINE), NTHREAD);
}

void SITRPALLP1(const int& L, const float* A1, float* UVAL1, const int* JA1, const int* IWF1,
                const int* IMNA01, const int* IMXA01, const int* IMNAW1, const int* IMXAW1,
                const int* FINE, const int& NNZ1, const int& AEND1, const int& NTHREAD,
                const int& /*ITERINF*/, int& /*IDERROR*/) {
  const F1<float> U(UVAL1);
  interpolateParallel<false>(L, floatValues(A1, NNZ1, AEND1), floatColumns(JA1, NNZ1, AEND1), U, U,
                             tablesOf(IWF1, IMNA01, IMXA01, IMNAW1, IMXAW1, FINE), NTHREAD);
}

void SRSTCLV1DP(const int& L, const double* A, const double* X, const double* B, const int* IA,
                const int* JA, const float* A1, float* RHS1, const int* JA1, const int* IWF1,
                const int* IMNA01, const int* IMXA01, const int* IMNAW1, const int* IMXAW1,
                const int* FINE, const int& NNZ1, const int& AEND1, const int& NTHREAD,
                const float* ARC1, const int* IWT1, const int* JRC1, const int& IWTSTR,
                const int& IWTEND, const int& NRSTMIN, const int& /*ITERINF*/, int& /*IDERROR*/,
                double* RSDF) {
  const F1<const double> Av(A), Xv(X), Bv(B);
  const F1<const int> IAv(IA), JAv(JA);
  restrictParallel(L, floatValues(A1, NNZ1, AEND1), floatColumns(JA1, NNZ1, AEND1), F1<float>(RHS1),
                   tablesOf(IWF1, IMNA01, IMXA01, IMNAW1, IMXAW1, FINE), NTHREAD,
                   F1<const float>(ARC1), TransposedRows{F1<const int>(IWT1), IWTSTR},
                   F1<const int>(JRC1),
                   restrictsByGather(L, IMNA01, IMXA01, NTHREAD, IWTSTR, IWTEND, NRSTMIN), RSDF,
                   levelEntries(IAv, F1<const int>(IMNA01)(L - 1), F1<const int>(IMXA01)(L - 1)),
                   [=](int g) { return rowSubtract(Bv(g), Av, JAv, Xv, IAv(g), IAv(g + 1) - 1); });
}

void SITRPLV1DP(const int& L, double* X, const float* A1, const float* UVAL1, const int* JA1,
                const int* IWF1, const int* IMNA01, const int* IMXA01, const int* IMNAW1,
                const int* IMXAW1, const int* FINE, const int& NNZ1, const int& AEND1,
                const int& NTHREAD, const int& /*ITERINF*/, int& /*IDERROR*/) {
  interpolateParallel<true>(L, floatValues(A1, NNZ1, AEND1), floatColumns(JA1, NNZ1, AEND1),
                            F1<double>(X), F1<const float>(UVAL1),
                            tablesOf(IWF1, IMNA01, IMXA01, IMNAW1, IMXAW1, FINE), NTHREAD);
}

}  // namespace amg

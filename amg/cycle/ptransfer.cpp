// Parallel restriction and interpolation.
#include "cycle/ptransfer.h"

#include <omp.h>

#include "cycle/rows.h"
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

template <class T>
void RSTCALLP(const int& LC, const T* A_, T* UVAL_, T* RHS_, const int* IA_, const int* JA_,
              const int* IWF_, const int* IMNA0_, const int* IMXA0_, const int* IMNAW_,
              const int* IMXAW_, const int* P_, const int& NTH, const T* ARC_, const int* IWT_,
              const int* JRC_, const int& IWTSTR, const int& IWTEND, const int& NRSTMIN,
              const int& /*ITERINF*/, int& /*IDERROR*/, double* RSDF_) {
  const F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_), IMNAW(IMNAW_), IMXAW(IMXAW_);
  const int f = LC - 1;
  const int c0 = IMNA0(LC), c1 = IMXA0(LC), w0 = IMNAW(f), w1 = IMXAW(f);
  if (!hasRows(c0, c1)) return;
  const F1<const T> A(A_);
  const F1<T> U(UVAL_);
  const F1<T> F(RHS_);
  const F1<const T> Fc(RHS_);
  const F1<const int> IA(IA_), JA(JA_), IWF(IWF_), P(P_), JRC(JRC_);
  const F1<const T> ARC(ARC_);
  const WeightRowValues R{RSDF_, w0};
  const TransposedRows W{F1<const int>(IWT_), IWTSTR};
  const auto cPoint = [=](int j) { F(j) = rowResidual(P(j), A, IA, JA, U, Fc); };
  const auto fPoint = [=](int m) { R(m) = static_cast<double>(rowResidual(P(m), A, IA, JA, U, Fc)); };
  if (restrictsByGather(LC, IMNA0_, IMXA0_, NTH, IWTSTR, IWTEND, NRSTMIN)) {
#pragma omp parallel num_threads(NTH)
    {
#pragma omp for schedule(static) nowait
      for (int j = c0; j <= c1; ++j) cPoint(j);
#pragma omp for schedule(static)
      for (int m = w0; m <= w1; ++m) fPoint(m);
#pragma omp for schedule(static)
      for (int j = c0; j <= c1; ++j) {
        T s = F(j);
        for (int pos = W.begin(j); pos <= W.end(j); ++pos)
          s += ARC(pos) * static_cast<T>(R(JRC(pos)));
        F(j) = s;
      }
    }
    return;
  }
  if (NTH >= 2) {
#pragma omp parallel num_threads(NTH)
    {
#pragma omp for schedule(static) nowait
      for (int j = c0; j <= c1; ++j) cPoint(j);
#pragma omp for schedule(static) nowait
      for (int m = w0; m <= w1; ++m) fPoint(m);
    }
  } else {
    for (int j = c0; j <= c1; ++j) cPoint(j);
    for (int m = w0; m <= w1; ++m) fPoint(m);
  }
  for (int m = w0; m <= w1; ++m) {
    const T r = static_cast<T>(R(m));
    for (int e = IWF(m); e <= IWF(m + 1) - 1; ++e) F(JA(e)) += A(e) * r;
  }
}

template <class T, bool ADD>
void ITRP0P(const int& L, const T* A_, T* UVAL_, const int* JA_, const int* IWF_,
            const int* IMNA0_, const int* IMXA0_, const int* IMNAW_, const int* IMXAW_,
            const int* P_, const int& NTH, const int& /*ITERINF*/, int& /*IDERROR*/) {
  const F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_), IMNAW(IMNAW_), IMXAW(IMXAW_);
  const int c = L + 1;
  if (!hasRows(IMNA0(c), IMXA0(c))) return;
  const F1<const T> A(A_);
  const F1<T> U(UVAL_);
  const F1<const int> JA(JA_), IWF(IWF_), P(P_);
  const int w0 = IMNAW(L), w1 = IMXAW(L);
  const auto cRows = [=](int64_t lo, int64_t hi) {
    for (int j = static_cast<int>(lo); j <= hi; ++j) {
      if (ADD) {
        U(P(j)) += U(j);
      } else {
        U(P(j)) = U(j);
      }
    }
  };
  const auto fPoint = [=](int m) {
    T s = ADD ? U(P(m)) : T(0);
    for (int e = IWF(m); e <= IWF(m + 1) - 1; ++e) s += A(e) * U(JA(e));
    U(P(m)) = s;
  };
  if (NTH < 2) {
    cRows(IMNA0(c), IMXA0(c));
    for (int m = w0; m <= w1; ++m) fPoint(m);
    return;
  }
  const BlockSplit s = interpolationBlocks(L, IMNA0_, IMXA0_, NTH);
#pragma omp parallel num_threads(NTH)
  {
#pragma omp for schedule(static) nowait
    for (int64_t k = 1; k <= s.nb; ++k) cRows(s.lo(k), s.hi(k));
#pragma omp for schedule(static) nowait
    for (int m = w0; m <= w1; ++m) fPoint(m);
  }
}

template <class T>
void RSTCINJ(const int& LC, const T* A_, T* RHS_, const int* JA_, const int* IWF_,
             const int* IMNA0_, const int* IMXA0_, const int* IMNAW_, const int* IMXAW_,
             const int* P_, const int& NTH, const T* ARC_, const int* IWT_, const int* IKF_,
             const int& IWTSTR, const int& IWTEND, const int& NRSTMIN) {
  const F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_), IMNAW(IMNAW_), IMXAW(IMXAW_);
  const int f = LC - 1;
  const int c0 = IMNA0(LC), c1 = IMXA0(LC), w0 = IMNAW(f), w1 = IMXAW(f);
  if (!hasRows(c0, c1)) return;
  const F1<const T> A(A_), ARC(ARC_);
  const F1<T> F(RHS_);
  const F1<const int> JA(JA_), IWF(IWF_), P(P_), IKF(IKF_);
  const TransposedRows W{F1<const int>(IWT_), IWTSTR};
  if (restrictsByGather(LC, IMNA0_, IMXA0_, NTH, IWTSTR, IWTEND, NRSTMIN)) {
#pragma omp parallel for num_threads(NTH) schedule(static)
    for (int j = c0; j <= c1; ++j) {
      T s = F(P(j));
      for (int pos = W.begin(j); pos <= W.end(j); ++pos) s += ARC(pos) * F(IKF(pos));
      F(j) = s;
    }
    return;
  }
  if (NTH >= 2) {
#pragma omp parallel for num_threads(NTH) schedule(static)
    for (int j = c0; j <= c1; ++j) F(j) = F(P(j));
  } else {
    for (int j = c0; j <= c1; ++j) F(j) = F(P(j));
  }
  for (int m = w0; m <= w1; ++m) {
    const T x = F(P(m));
    for (int e = IWF(m); e <= IWF(m + 1) - 1; ++e) F(JA(e)) += A(e) * x;
  }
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

}  // namespace amg

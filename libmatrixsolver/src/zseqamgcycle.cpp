// The V-cycle of a multigrid hierarchy: one smoothing step before and one after the coarse
// correction (SOR sweeps or Jacobi steps by the level's smoother kind), restriction by R,
// the next level's cycle, prolongation by P = R^T, and the LU solve on the last level.
// Skipped levels only transfer. The element-wise and row loops run on the level's own thread
// count (mThreads) and write disjoint entries, so their results do not depend on it.
//
// The SOR forms read only the lower part of each row and let it stand for the transposed
// upper part: every level matrix they meet is symmetric (R A P with R = P^T of a symmetric A).
#include <algorithm>

#include "zseqamg.h"

double ZSEqSolverAmgScalarPreconditioner::SolveSysEquations() {
  const int32_t n = mActiveCount;
  if (n < 1) return 0.0;
  const double* b = mSysRhs;
  double* x = mSysUnknowns;
  std::fill(x, x + static_cast<int64_t>(mVectorCount) * n, 0.0);
  if (mNextLevel) {
    const bool skipped = IsSkippedLevel();
    const double* toRestrict = b;
    if (!skipped) {
      Smooth(b, x, true);
      toRestrict = mWorkA.get();
    }
    Restrict(toRestrict, mCoarseRhs.get());
    mNextLevel->SolveSysEquations();
    Prolongate();
    if (skipped) return mSumResidual;
    Smooth(b, x, false);
  } else if (mCoarsestLu) {
    mCoarsestLu->SolveSysEquations();
  }
  return mSumResidual;
}

void ZSEqSolverAmgScalarPreconditioner::Smooth(const double* b, double* x, bool pre) {
  const double w = mSmootherWeight;
  if (mSmootherKind != 3) {
    if (pre)
      ForwardSorWithResidual(b, x, w);
    else
      BackwardSorSweep(b, x, w);
    return;
  }
  if (pre) {
    const int32_t n = mActiveCount;
    const double* a = mSysValues;
  const bool inTeam = mThreads > 1 && n >= kParSerialBelow;
#pragma omp parallel for schedule(static) num_threads(mThreads) if (inTeam)
    for (int32_t i = 0; i < n; ++i) x[i] = w * b[i] / a[i];
    Residual(b, x, mWorkA.get());
  } else {
    JacobiSweep(b, x, mWorkB.get(), w);
    JacobiSweep(b, x, mWorkB.get(), w);
  }
}

void ZSEqSolverAmgScalarPreconditioner::ForwardSorWithResidual(const double* b, double* x,
                                                               double w) {
  const int32_t n = mActiveCount;
  const double* a = mSysValues;
  const int32_t* c = mColIndex;
  double* r = mWorkA.get();
  std::copy(b, b + n, r);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t lo = mLowerRowStart[i], hi = mLowerRowStart[i + 1];
    double s = 0.0;
    for (int32_t q = lo; q < hi; ++q) s += a[q] * x[c[q]];
    x[i] += w * ((b[i] - s) / a[i] - x[i]);
    const double xi = x[i];
    r[i] -= xi * a[i] + s;
    // The upper entries (j, i) of earlier rows j reach r(j) through their lower mirrors.
    for (int32_t q = lo; q < hi; ++q) r[c[q]] -= a[q] * xi;
  }
}

void ZSEqSolverAmgScalarPreconditioner::BackwardSorSweep(const double* b, double* x, double w) {
  const int32_t n = mActiveCount;
  const double* a = mSysValues;
  const int32_t* c = mColIndex;
  double* t = mWorkB.get();
  std::copy(b, b + n, t);
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t lo = mLowerRowStart[i], hi = mLowerRowStart[i + 1];
    double s = t[i];
    for (int32_t q = lo; q < hi; ++q) s -= a[q] * x[c[q]];
    x[i] += w * (s / a[i] - x[i]);
    const double xi = x[i];
    for (int32_t q = lo; q < hi; ++q) t[c[q]] -= a[q] * xi;
  }
}

void ZSEqSolverAmgScalarPreconditioner::Residual(const double* b, const double* x, double* r) {
  const int32_t n = mActiveCount;
  const double* a = mSysValues;
  const int32_t* c = mColIndex;
  const int32_t* lower = mLowerRowStart;
  const int32_t* upper = mUpperRowStart;
  if (mSmootherKind == 3) {
  const bool inTeam = mThreads > 1 && n >= kParSerialBelow;
#pragma omp parallel for schedule(static) num_threads(mThreads) if (inTeam)
    for (int32_t i = 0; i < n; ++i) {
      double s = b[i] - a[i] * x[i];
      for (int32_t q = lower[i]; q < lower[i + 1]; ++q) s -= a[q] * x[c[q]];
      for (int32_t q = upper[i]; q < upper[i + 1]; ++q) s -= a[q] * x[c[q]];
      r[i] = s;
    }
    return;
  }
  std::fill(r, r + n, 0.0);
  for (int32_t i = 0; i < n; ++i) {
    double s = 0.0;
    for (int32_t q = lower[i]; q < lower[i + 1]; ++q) s += a[q] * x[c[q]];
    r[i] += b[i] - a[i] * x[i] - s;
    const double xi = x[i];
    for (int32_t q = lower[i]; q < lower[i + 1]; ++q) r[c[q]] -= a[q] * xi;
  }
}

void ZSEqSolverAmgScalarPreconditioner::JacobiSweep(const double* b, double* x, double* r,
                                                    double w) {
  Residual(b, x, r);
  const int32_t n = mActiveCount;
  const double* d = mSmootherDiag;
  const bool inTeam = mThreads > 1 && n >= kParSerialBelow;
#pragma omp parallel for schedule(static) num_threads(mThreads) if (inTeam)
  for (int32_t i = 0; i < n; ++i) x[i] += w * r[i] / d[i];
}

void ZSEqSolverAmgScalarPreconditioner::Restrict(const double* fine, double* coarse) {
  const int32_t nc = mNextActiveCount;
  const int32_t* start = mRestrictRowStart.get();
  const int32_t* cols = mRestrictCols.get();
  const double* wts = mRestrictWeights.get();
  const bool inTeam = mThreads > 1 && nc >= kParSerialBelow;
#pragma omp parallel for schedule(static) num_threads(mThreads) if (inTeam)
  for (int32_t I = 0; I < nc; ++I) {
    double s = 0.0;
    for (int32_t q = start[I]; q < start[I + 1]; ++q) s += wts[q] * fine[cols[q]];
    coarse[I] = s;
  }
}

void ZSEqSolverAmgScalarPreconditioner::Prolongate() {
  const int32_t nc = mNextActiveCount;
  double* x = mSysUnknowns;
  const double* xc = mCoarseUnknowns.get();
  for (int32_t I = 0; I < nc; ++I) {
    const double v = xc[I];
    for (int32_t q = mRestrictRowStart[I]; q < mRestrictRowStart[I + 1]; ++q)
      x[mRestrictCols[q]] += mRestrictWeights[q] * v;
  }
}

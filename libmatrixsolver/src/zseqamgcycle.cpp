// The V-cycle of a multigrid hierarchy: one smoothing step before and one after the coarse
// correction (SOR sweeps or Jacobi steps by the level's smoother kind), restriction by R,
// the next level's cycle, prolongation by P = R^T, and the LU solve on the last level.
// Skipped levels only transfer. Every loop runs over the blocks of EqForBlocks (tasks of the
// current team inside a parallel region), and each block writes its own entries, so no result
// depends on the thread count.
//
// SOR on a level of one block (up to the shortest block of the parallel-loop helper, 8192
// points) is the plain sweep in point order. It reads only the lower part of each row and lets
// it stand for the transposed upper part: every level matrix it meets is symmetric (R A P with
// R = P^T of a symmetric A). On a level of several blocks each block sweeps its own points in
// order while the points of the other blocks keep the values they had before the sweep (block
// Jacobi between the blocks, SOR within them); the blocks follow the level's size only, so the
// smoother is a function of the matrix. The forward sweep then forms the residual in a pass
// of its own, and the backward sweep reads both parts of each row.
#include <algorithm>

#include "zseqamg.h"

double ZSEqSolverAmgScalarPreconditioner::SolveSysEquations() {
  const int32_t n = mActiveCount;
  if (n < 1) return 0.0;
  const double* b = mSysRhs;
  double* x = mSysUnknowns;
  EqForBlocks(static_cast<int64_t>(mVectorCount) * n,
              [=](int64_t lo, int64_t hi) { std::fill(x + lo, x + hi, 0.0); });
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
    EqForBlocks(n, [=](int64_t lo, int64_t hi) {
      for (int64_t i = lo; i < hi; ++i) x[i] = w * b[i] / a[i];
    });
    Residual(b, x, mWorkA.get());
  } else {
    JacobiSweep(b, x, mWorkB.get(), w);
    JacobiSweep(b, x, mWorkB.get(), w);
  }
}

bool ZSEqSolverAmgScalarPreconditioner::SmoothsInBlocks() const {
  return parBlockCount(mActiveCount) > 1;
}

void ZSEqSolverAmgScalarPreconditioner::ForwardSorWithResidual(const double* b, double* x,
                                                               double w) {
  const int32_t n = mActiveCount;
  const double* a = mSysValues;
  const int32_t* c = mColIndex;
  const int32_t* lower = mLowerRowStart;
  double* r = mWorkA.get();
  if (SmoothsInBlocks()) {
    // x is zero on entry, so the points of other blocks contribute nothing.
    EqForBlocks(n, [=](int64_t lo, int64_t hi) {
      for (int64_t i = lo; i < hi; ++i) {
        double s = 0.0;
        for (int32_t q = lower[i]; q < lower[i + 1]; ++q)
          if (c[q] >= lo) s += a[q] * x[c[q]];
        x[i] += w * ((b[i] - s) / a[i] - x[i]);
      }
    });
    ResidualOfRows(b, x, r);
    return;
  }
  std::copy(b, b + n, r);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t lo = lower[i], hi = lower[i + 1];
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
  const int32_t* lower = mLowerRowStart;
  const int32_t* upper = mUpperRowStart;
  double* t = mWorkB.get();
  if (SmoothsInBlocks()) {
    // The other blocks' points are read at their values before the sweep, kept in t.
    EqForBlocks(n, [=](int64_t lo, int64_t hi) { std::copy(x + lo, x + hi, t + lo); });
    EqForBlocks(n, [=](int64_t lo, int64_t hi) {
      auto at = [&](int32_t j) { return j >= lo && j < hi ? x[j] : t[j]; };
      for (int64_t i = hi - 1; i >= lo; --i) {
        double s = b[i];
        for (int32_t q = lower[i]; q < lower[i + 1]; ++q) s -= a[q] * at(c[q]);
        for (int32_t q = upper[i]; q < upper[i + 1]; ++q) s -= a[q] * at(c[q]);
        x[i] += w * (s / a[i] - x[i]);
      }
    });
    return;
  }
  std::copy(b, b + n, t);
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t lo = lower[i], hi = lower[i + 1];
    double s = t[i];
    for (int32_t q = lo; q < hi; ++q) s -= a[q] * x[c[q]];
    x[i] += w * (s / a[i] - x[i]);
    const double xi = x[i];
    for (int32_t q = lo; q < hi; ++q) t[c[q]] -= a[q] * xi;
  }
}

void ZSEqSolverAmgScalarPreconditioner::ResidualOfRows(const double* b, const double* x,
                                                       double* r) {
  const double* a = mSysValues;
  const int32_t* c = mColIndex;
  const int32_t* lower = mLowerRowStart;
  const int32_t* upper = mUpperRowStart;
  EqForBlocks(mActiveCount, [=](int64_t lo, int64_t hi) {
    for (int64_t i = lo; i < hi; ++i) {
      double s = b[i] - a[i] * x[i];
      for (int32_t q = lower[i]; q < lower[i + 1]; ++q) s -= a[q] * x[c[q]];
      for (int32_t q = upper[i]; q < upper[i + 1]; ++q) s -= a[q] * x[c[q]];
      r[i] = s;
    }
  });
}

void ZSEqSolverAmgScalarPreconditioner::Residual(const double* b, const double* x, double* r) {
  if (mSmootherKind == 3) {
    ResidualOfRows(b, x, r);
    return;
  }
  const int32_t n = mActiveCount;
  const double* a = mSysValues;
  const int32_t* c = mColIndex;
  const int32_t* lower = mLowerRowStart;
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
  const double* d = mSmootherDiag;
  EqForBlocks(mActiveCount, [=](int64_t lo, int64_t hi) {
    for (int64_t i = lo; i < hi; ++i) x[i] += w * r[i] / d[i];
  });
}

void ZSEqSolverAmgScalarPreconditioner::Restrict(const double* fine, double* coarse) {
  const int32_t* start = mRestrictRowStart.get();
  const int32_t* cols = mRestrictCols.get();
  const double* wts = mRestrictWeights.get();
  EqForBlocks(mNextActiveCount, [=](int64_t lo, int64_t hi) {
    for (int64_t I = lo; I < hi; ++I) {
      double s = 0.0;
      for (int32_t q = start[I]; q < start[I + 1]; ++q) s += wts[q] * fine[cols[q]];
      coarse[I] = s;
    }
  });
}

// x(f) += P(f, J) xc(J) for the coarse columns J of row f in ascending order: the same sums,
// in the same order, as R^T applied row by row of R.
void ZSEqSolverAmgScalarPreconditioner::Prolongate() {
  double* x = mSysUnknowns;
  const double* xc = mCoarseUnknowns.get();
  const int32_t* start = mProlongRowStart.get();
  const int32_t* cols = mProlongCols.get();
  const double* wts = mProlongWeights.get();
  EqForBlocks(mActiveCount, [=](int64_t lo, int64_t hi) {
    for (int64_t f = lo; f < hi; ++f)
      for (int32_t q = start[f]; q < start[f + 1]; ++q) x[f] += wts[q] * xc[cols[q]];
  });
}

// The V-cycle of a multigrid hierarchy: one smoothing step before and one after the coarse
// correction (SOR sweeps or Jacobi steps by the level's smoother kind), restriction by R,
// the next level's cycle, prolongation by P = R^T, and the LU solve on the last level.
// Skipped levels only transfer. Every loop runs over the blocks of EqForBlocks (tasks of the
// current team inside a parallel region), and each block writes its own entries, so no result
// depends on the thread count.
//
// SOR on a level of one block (up to kAmgSmootherBlockMin points) is the plain sweep in point
// order. It reads only the lower part of each row and lets
// it stand for the transposed upper part: every level matrix it meets is symmetric (R A P with
// R = P^T of a symmetric A). On a level of several blocks each block sweeps its own points in
// order while the points of the other blocks keep the values they had before the sweep (block
// Jacobi between the blocks, SOR within them); the blocks follow the level's size only, so the
// smoother is a function of the matrix. The couplings between blocks are taken over lists of
// the entries that leave their block: after the forward sweeps into the residual, before the
// backward sweeps into their right-hand sides.
#include <algorithm>

#include "zseqamg.h"

double ZSEqSolverAmgScalarPreconditioner::SolveSysEquations() {
  if (mActiveCount < 1) return 0.0;
  for (int32_t v = 0; v < mVectorCount; ++v) CycleVector(v);
  return mSumResidual;
}

void ZSEqSolverAmgScalarPreconditioner::CycleVector(int32_t v) {
  const int32_t n = mActiveCount;
  const double* b = mSysRhs + int64_t{v} * n;
  double* x = mSysUnknowns + int64_t{v} * n;
  EqForBlocks(n, [=](int64_t lo, int64_t hi) { std::fill(x + lo, x + hi, 0.0); });
  if (mNextLevel) {
    const bool skipped = IsSkippedLevel();
    const double* toRestrict = b;
    if (!skipped) {
      Smooth(b, x, true);
      toRestrict = mWorkA.get();
    }
    // The next level's right-hand side and solution are this level's coarse vectors.
    const int64_t nc = mNextActiveCount;
    Restrict(toRestrict, mCoarseRhs.get() + v * nc);
    mNextLevel->CycleVector(v);
    Prolongate(mCoarseUnknowns.get() + v * nc, x);
    if (skipped) return;
    Smooth(b, x, false);
  } else if (mCoarsestLu) {
    mCoarsestLu->SolveVector(v);
  }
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

int64_t ZSEqSolverAmgScalarPreconditioner::SmootherBlockLength() const {
  return std::max<int64_t>(kAmgSmootherBlockMin, (mActiveCount + kAmgSmootherMaxBlocks - 1) /
                                                     kAmgSmootherMaxBlocks);
}

bool ZSEqSolverAmgScalarPreconditioner::SmoothsInBlocks() const {
  return mActiveCount > SmootherBlockLength();
}

bool ZSEqSolverAmgScalarPreconditioner::FindBlockCouplings() {
  if (mCrossRowStart) return true;
  const int32_t n = mActiveCount;
  const int64_t len = SmootherBlockLength(), blocks = (n + len - 1) / len;
  const int32_t* c = mColIndex;
  const int32_t* lower = mLowerRowStart;
  const int32_t* upper = mUpperRowStart;
  // Visits the entries of row i (a point of block [lo, hi)) whose columns lie outside it.
  auto outside = [=](int64_t i, int64_t lo, int64_t hi, auto&& visit) {
    for (int32_t q = lower[i]; q < lower[i + 1]; ++q)
      if (c[q] < lo) visit(q);
    for (int32_t q = upper[i]; q < upper[i + 1]; ++q)
      if (c[q] >= hi) visit(q);
  };
  // Counts per block (rows, entries), then each block's lists from its starts.
  EqArray<int64_t> counts;
  if (!EqAllocate(2 * blocks, counts)) {
    SetErrorCode(-101);
    return false;
  }
  int64_t* count = counts.get();
  EqForBlocksOf(n, len, [=](int64_t lo, int64_t hi) {
    int64_t rows = 0, entries = 0;
    for (int64_t i = lo; i < hi; ++i) {
      int64_t e = 0;
      outside(i, lo, hi, [&](int32_t) { ++e; });
      rows += e > 0;
      entries += e;
    }
    count[2 * (lo / len)] = rows;
    count[2 * (lo / len) + 1] = entries;
  });
  int64_t rows = 0, entries = 0;
  for (int64_t b = 0; b < blocks; ++b) {
    const int64_t r = count[2 * b], e = count[2 * b + 1];
    count[2 * b] = rows, count[2 * b + 1] = entries;
    rows += r, entries += e;
  }
  if (rows + 1 > INT32_MAX || entries > INT32_MAX ||
      !AllocInts(static_cast<int32_t>(blocks + 1), mCrossBlockStart) ||
      !AllocInts(static_cast<int32_t>(rows), mCrossRows) ||
      !AllocInts(static_cast<int32_t>(rows + 1), mCrossRowStart) ||
      !AllocInts(static_cast<int32_t>(entries), mCrossCols) ||
      !EqAllocate(entries, mCrossValues)) {
    mCrossRowStart.reset();
    SetErrorCode(-101);
    return false;
  }
  int32_t* blockStart = mCrossBlockStart.get();
  int32_t* rowOf = mCrossRows.get();
  int32_t* rowStart = mCrossRowStart.get();
  int32_t* crossCol = mCrossCols.get();
  double* crossValue = mCrossValues.get();
  const double* a = mSysValues;
  for (int64_t b = 0; b < blocks; ++b) blockStart[b] = static_cast<int32_t>(count[2 * b]);
  blockStart[blocks] = static_cast<int32_t>(rows);
  rowStart[rows] = static_cast<int32_t>(entries);
  EqForBlocksOf(n, len, [=](int64_t lo, int64_t hi) {
    int32_t r = static_cast<int32_t>(count[2 * (lo / len)]);
    int32_t at = static_cast<int32_t>(count[2 * (lo / len) + 1]);
    for (int64_t i = lo; i < hi; ++i) {
      const int32_t first = at;
      outside(i, lo, hi, [&](int32_t q) {
        crossCol[at] = c[q];
        crossValue[at++] = a[q];
      });
      if (at > first) rowOf[r] = static_cast<int32_t>(i), rowStart[r++] = first;
    }
  });
  return true;
}

// The sum over the entries of row k of the block coupling lists: a(i, j) x(j), i = mCrossRows[k].
inline double ZSEqSolverAmgScalarPreconditioner::CrossSum(int32_t k, const double* x) const {
  const int32_t* col = mCrossCols.get();
  const double* v = mCrossValues.get();
  double s = 0.0;
  for (int32_t p = mCrossRowStart[k]; p < mCrossRowStart[k + 1]; ++p) s += v[p] * x[col[p]];
  return s;
}

// Sweeps of one block (SOR in point order, the lower part standing for the transposed upper
// part within the block); what couples the block to others is taken over the coupling lists.
void ZSEqSolverAmgScalarPreconditioner::ForwardSorWithResidual(const double* b, double* x,
                                                               double w) {
  const int32_t n = mActiveCount;
  const double* a = mSysValues;
  const int32_t* c = mColIndex;
  const int32_t* lower = mLowerRowStart;
  double* r = mWorkA.get();
  auto sweep = [=](int64_t lo, int64_t hi) {
    std::copy(b + lo, b + hi, r + lo);
    for (int64_t i = lo; i < hi; ++i) {
      double s = 0.0;
      for (int32_t q = lower[i]; q < lower[i + 1]; ++q)
        if (c[q] >= lo) s += a[q] * x[c[q]];
      x[i] += w * ((b[i] - s) / a[i] - x[i]);
      const double xi = x[i];
      r[i] -= xi * a[i] + s;
      // The upper entries (j, i) of earlier rows j reach r(j) through their lower mirrors.
      for (int32_t q = lower[i]; q < lower[i + 1]; ++q)
        if (c[q] >= lo) r[c[q]] -= a[q] * xi;
    }
  };
  if (!SmoothsInBlocks()) {
    sweep(0, n);
    return;
  }
  // x is zero on entry, so the points of other blocks contribute nothing to the sweeps; the
  // residual then takes their new values.
  if (!FindBlockCouplings()) return;
  const int64_t len = SmootherBlockLength();
  EqForBlocksOf(n, len, sweep);
  EqForBlocksOf(n, len, [=, this](int64_t lo, int64_t) {
    for (int32_t k = mCrossBlockStart[lo / len]; k < mCrossBlockStart[lo / len + 1]; ++k)
      r[mCrossRows[k]] -= CrossSum(k, x);
  });
}

void ZSEqSolverAmgScalarPreconditioner::BackwardSorSweep(const double* b, double* x, double w) {
  const int32_t n = mActiveCount;
  const double* a = mSysValues;
  const int32_t* c = mColIndex;
  const int32_t* lower = mLowerRowStart;
  double* t = mWorkB.get();
  auto sweep = [=](int64_t lo, int64_t hi) {
    for (int64_t i = hi - 1; i >= lo; --i) {
      double s = t[i];
      for (int32_t q = lower[i]; q < lower[i + 1]; ++q)
        if (c[q] >= lo) s -= a[q] * x[c[q]];
      x[i] += w * (s / a[i] - x[i]);
      const double xi = x[i];
      for (int32_t q = lower[i]; q < lower[i + 1]; ++q)
        if (c[q] >= lo) t[c[q]] -= a[q] * xi;
    }
  };
  if (!SmoothsInBlocks()) {
    std::copy(b, b + n, t);
    sweep(0, n);
    return;
  }
  // The couplings to other blocks, at their values before the sweep, go into t first.
  if (!FindBlockCouplings()) return;
  const int64_t len = SmootherBlockLength();
  EqForBlocksOf(n, len, [=, this](int64_t lo, int64_t hi) {
    std::copy(b + lo, b + hi, t + lo);
    for (int32_t k = mCrossBlockStart[lo / len]; k < mCrossBlockStart[lo / len + 1]; ++k)
      t[mCrossRows[k]] -= CrossSum(k, x);
  });
  EqForBlocksOf(n, len, sweep);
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
void ZSEqSolverAmgScalarPreconditioner::Prolongate(const double* xc, double* x) {
  const int32_t* start = mProlongRowStart.get();
  const int32_t* cols = mProlongCols.get();
  const double* wts = mProlongWeights.get();
  EqForBlocks(mActiveCount, [=](int64_t lo, int64_t hi) {
    for (int64_t f = lo; f < hi; ++f)
      for (int32_t q = start[f]; q < start[f + 1]; ++q) x[f] += wts[q] * xc[cols[q]];
  });
}

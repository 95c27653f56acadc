// Coarse/fine splitting of a multigrid level (Ruge-Stueben): strength relative to each row's
// largest coupling of the sign opposite to the diagonal, measures kept in an indexed max-heap,
// a first pass that makes the point of largest measure coarse and its strong dependants fine,
// and a second pass that makes coarse every fine point with two strong non-coarse neighbours
// none of which is coupled to a coarse neighbour of the point.
//
// An entry a(i,j) is strong when a(i,j) / m(i) >= theta. Scans "up to the first weak entry"
// stop at the first entry with theta > a(i,j) / m(i), so a quotient that is not a number
// counts as strong there; the strong entries stand at the front of each row part once
// SortStrongConnections has run.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "zseqamg.h"

double ZSEqSolver::MaxNegativeCoupling(int32_t i) const {
  const double d = -mSysValues[i];
  double best = 0.0;
  auto scan = [&](int32_t lo, int32_t hi) {
    for (int32_t q = lo; q < hi; ++q)
      if (d * mSysValues[q] > best) best = d * mSysValues[q];
  };
  scan(mLowerRowStart[i], mLowerRowStart[i + 1]);
  scan(mUpperRowStart[i], mUpperRowStart[i + 1]);
  // best / d keeps the sign of -a(i,i) even when best is zero (-0.0 for a positive
  // diagonal), so that entries of the diagonal's sign give quotients of -inf: weak.
  double r = best / d;
  if (std::fabs(r) > std::fabs(d)) r = d;
  return r;
}

// --- heap

bool AmgMeasureHeap::Init(int32_t n, const int32_t* keyArray) {
  if (!EqAllocate(n, items) || !EqAllocate(n, positions)) return false;
  std::fill_n(items.get(), n, -1);
  std::fill_n(positions.get(), n, -1);
  keys = keyArray;
  size = 0;
  return true;
}

void AmgMeasureHeap::Swap(int32_t p, int32_t q) {
  std::swap(items[p], items[q]);
  positions[items[p]] = p;
  positions[items[q]] = q;
}

void AmgMeasureHeap::SiftUp(int32_t p) {
  while (p > 0) {
    const int32_t parent = (p - 1) / 2;
    if (!(keys[items[parent]] < keys[items[p]])) break;
    Swap(parent, p);
    p = parent;
  }
}

void AmgMeasureHeap::SiftDown(int32_t p) {
  for (;;) {
    int32_t c = 2 * p + 1;
    if (c >= size) break;
    if (c + 1 < size && keys[items[c + 1]] > keys[items[c]]) ++c;
    if (keys[items[p]] >= keys[items[c]]) break;
    Swap(p, c);
    p = c;
  }
}

void AmgMeasureHeap::Push(int32_t point) {
  items[size] = point;
  positions[point] = size;
  ++size;
  SiftUp(size - 1);
}

int32_t AmgMeasureHeap::PopTop() {
  const int32_t t = items[0];
  --size;
  positions[t] = -1;
  if (size > 0) {
    items[0] = items[size];
    positions[items[0]] = 0;
    items[size] = -1;
    SiftDown(0);
  } else {
    items[0] = -1;
  }
  return t;
}

void AmgMeasureHeap::Remove(int32_t point) {
  const int32_t p = positions[point];
  if (p < 0) return;
  --size;
  if (p == size) {
    items[size] = -1;
    positions[point] = -1;
    return;
  }
  items[p] = items[size];
  positions[items[p]] = p;
  items[size] = -1;
  positions[point] = -1;
  SiftDown(p);
  SiftUp(p);
}

// --- splitting

namespace {
inline bool IsWeak(double a, double m, double theta) { return theta > a / m; }
}  // namespace

void ZSEqSolverAmgScalarPreconditioner::SortStrongConnections(int32_t i) {
  const double m = mMaxNegCoupling[i];
  const double theta = mStrengthThreshold;
  double sum = 0.0;
  int32_t strong = 0;
  auto part = [&](int32_t lo, int32_t hi) {
    int32_t w = lo;
    for (int32_t q = lo; q < hi; ++q) {
      sum += mSysValues[q];
      if (mSysValues[q] / m >= theta) {
        ++strong;
        if (q != w) {
          std::swap(mSysValues[q], mSysValues[w]);
          std::swap(mColIndex[q], mColIndex[w]);
        }
        ++w;
      }
    }
  };
  part(mLowerRowStart[i], mLowerRowStart[i + 1]);
  part(mUpperRowStart[i], mUpperRowStart[i + 1]);
  mStrongCount[i] = strong;
  if (std::fabs(sum / mSysValues[i]) < 0.01) mPointType[i] = kAmgFine;
}

// Counts and fill positions by atomic integer increments over blocks of rows, then each list
// sorted: the lists are those of a fill in point order.
void ZSEqSolverAmgScalarPreconditioner::BuildStrengthTranspose() {
  const int32_t n = mActiveCount;
  const double theta = mStrengthThreshold;
  if (!AllocInts(n + 1, mDependRowStart)) return;
  int32_t* measure = mMeasure.get();
  const int32_t* lower = mLowerRowStart;
  const int32_t* upper = mUpperRowStart;
  const int32_t* cols = mColIndex;
  const double* a = mSysValues;
  const double* maxNeg = mMaxNegCoupling.get();
  // Visits the strong front of each part of row i.
  auto strongFront = [=](int64_t i, auto&& visit) {
    const double m = maxNeg[i];
    for (const int32_t* start : {lower, upper})
      for (int32_t q = start[i]; q < start[i + 1]; ++q) {
        if (IsWeak(a[q], m, theta)) break;
        visit(cols[q]);
      }
  };
  auto bump = [](int32_t& v) {
    return std::atomic_ref<int32_t>(v).fetch_add(1, std::memory_order_relaxed);
  };
  EqForBlocks(n, [=](int64_t lo, int64_t hi) { std::fill(measure + lo, measure + hi, 0); });
  AmgForSetupRows(n, [=](int64_t lo, int64_t hi) {
    for (int64_t i = lo; i < hi; ++i) strongFront(i, [&](int32_t j) { bump(measure[j]); });
  });
  int64_t total = 0;
  for (int32_t j = 0; j < n; ++j) {
    mDependRowStart[j] = static_cast<int32_t>(total);
    total += measure[j];
  }
  mDependRowStart[n] = static_cast<int32_t>(total);
  if (!AllocInts(static_cast<int32_t>(total) + 1, mDependCols)) return;
  const int32_t* start = mDependRowStart.get();
  int32_t* depend = mDependCols.get();
  // The measures serve as fill positions and are restored from the row starts afterwards.
  EqForBlocks(n, [=](int64_t lo, int64_t hi) { std::copy(start + lo, start + hi, measure + lo); });
  AmgForSetupRows(n, [=](int64_t lo, int64_t hi) {
    for (int64_t i = lo; i < hi; ++i)
      strongFront(i, [&](int32_t j) { depend[bump(measure[j])] = static_cast<int32_t>(i); });
  });
  EqForBlocks(n, [=](int64_t lo, int64_t hi) {
    for (int64_t j = lo; j < hi; ++j) {
      std::sort(depend + start[j], depend + start[j + 1]);
      measure[j] = start[j + 1] - start[j];
    }
  });
}

void ZSEqSolverAmgScalarPreconditioner::UpdateNeighbourMeasures(int32_t i) {
  const int32_t delta = mPointType[i] == kAmgCoarse ? -1 : 1;
  const double m = mMaxNegCoupling[i];
  const double theta = mStrengthThreshold;
  AmgMeasureHeap& heap = *mMeasureHeap;
  for (const int32_t* start : {mLowerRowStart, mUpperRowStart})
    for (int32_t q = start[i]; q < start[i + 1]; ++q) {
      if (IsWeak(mSysValues[q], m, theta)) break;
      const int32_t j = mColIndex[q];
      if (mPointType[j] != kAmgUndecided) continue;
      const int32_t p = heap.positions[j];
      if (p < 0) continue;
      mMeasure[j] += delta;
      heap.SiftUp(p);
      heap.SiftDown(p);
    }
}

void ZSEqSolverAmgScalarPreconditioner::MakeCoarsePoint(int32_t i) {
  mPointType[i] = kAmgCoarse;
  UpdateNeighbourMeasures(i);
  for (int32_t q = mDependRowStart[i]; q < mDependRowStart[i + 1]; ++q) {
    const int32_t j = mDependCols[q];
    if (mPointType[j] != kAmgUndecided) continue;
    mPointType[j] = kAmgFine;
    mMeasureHeap->Remove(j);
    UpdateNeighbourMeasures(j);
  }
}

int32_t AmgWeightedDependants(const int32_t* type, const int32_t* start, const int32_t* list,
                              int32_t i) {
  if (type[i] != kAmgUndecided) return 0;
  int32_t count = 0;
  for (int32_t q = start[i]; q < start[i + 1]; ++q) {
    const int32_t t = type[list[q]];
    if (t == kAmgUndecided) count += 1;
    else if (t == kAmgFine) count += 2;
  }
  return count;
}

int32_t ZSEqSolverAmgScalarPreconditioner::WeightedDependentCount(int32_t i) {
  return AmgWeightedDependants(mPointType.get(), mDependRowStart.get(), mDependCols.get(), i);
}

void ZSEqSolverAmgScalarPreconditioner::InitMeasures() {
  const int32_t n = mActiveCount;
  std::fill_n(mPointType.get(), n, kAmgIsolated);
  if (!AllocInts(n, mMeasure)) return;
  // Row by row: each row reads and reorders only itself.
  AmgForSetupRows(n, [this](int64_t lo, int64_t hi) {
    for (int32_t i = static_cast<int32_t>(lo); i < hi; ++i) {
      const int32_t count = (mLowerRowStart[i + 1] - mLowerRowStart[i]) +
                            (mUpperRowStart[i + 1] - mUpperRowStart[i]);
      const double m = MaxNegativeCoupling(i);
      mMaxNegCoupling[i] = m;
      mPointType[i] =
          count == 0 ? kAmgIsolated : (std::fabs(m) == 0 ? kAmgCoarse : kAmgUndecided);
      if (mPointType[i] == kAmgUndecided) SortStrongConnections(i);
    }
  });
  BuildStrengthTranspose();
  if (GetErrorCode() < 0) return;
  mMeasureHeap.reset(new (std::nothrow) AmgMeasureHeap());
  if (!mMeasureHeap || !mMeasureHeap->Init(n, mMeasure.get())) {
    SetErrorCode(-101);
    return;
  }
  for (int32_t i = 0; i < n; ++i)
    if (mPointType[i] == kAmgUndecided) mMeasureHeap->Push(i);
  // Points coarse or fine from the start; a point made fine here by an earlier coarse point
  // is visited again and raises its neighbours' measures once more.
  for (int32_t i = 0; i < n; ++i) {
    if (mPointType[i] == kAmgCoarse)
      MakeCoarsePoint(i);
    else if (mPointType[i] == kAmgFine)
      UpdateNeighbourMeasures(i);
  }
}

bool ZSEqSolverAmgScalarPreconditioner::KeepFinePoint(int32_t i) {
  if (mStrongCount[i] < 2) return true;
  const int32_t stamp = i + 1;
  const double m = mMaxNegCoupling[i];
  const double theta = mStrengthThreshold;
  int32_t strongFine = 0;
  for (const int32_t* start : {mLowerRowStart, mUpperRowStart})
    for (int32_t q = start[i]; q < start[i + 1]; ++q) {
      const int32_t j = mColIndex[q];
      if (mPointType[j] == kAmgCoarse)
        mMarker[j] = stamp;
      else if (mSysValues[q] / m >= theta)
        ++strongFine;
    }
  if (strongFine == 0) return true;
  for (const int32_t* start : {mLowerRowStart, mUpperRowStart})
    for (int32_t q = start[i]; q < start[i + 1]; ++q) {
      if (IsWeak(mSysValues[q], m, theta)) break;
      const int32_t j = mColIndex[q];
      if (mPointType[j] == kAmgCoarse) continue;
      const double mj = mMaxNegCoupling[j];
      for (const int32_t* sj : {mLowerRowStart, mUpperRowStart})
        for (int32_t r = sj[j]; r < sj[j + 1]; ++r)
          if (mMarker[mColIndex[r]] == stamp && mj * mSysValues[r] > 0) return true;
    }
  return false;
}

void ZSEqSolverAmgScalarPreconditioner::SplitCoarseFine() {
  const int32_t n = mActiveCount;
  InitMeasures();
  if (GetErrorCode() < 0) return;
  AmgMeasureHeap& heap = *mMeasureHeap;
  while (heap.size > 0) {
    const int32_t t = heap.PopTop();
    if (mPointType[t] == kAmgUndecided) MakeCoarsePoint(t);
  }
  if (!AllocInts(n, mMarker)) return;
  std::fill_n(mMarker.get(), n, 0);
  for (int32_t i = 0; i < n; ++i)
    if (mPointType[i] != kAmgCoarse) mPointType[i] = KeepFinePoint(i) ? kAmgFine : kAmgCoarse;
  FreeSplittingScratch();
}

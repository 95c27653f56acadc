// Interpolation and coarse operator of a multigrid level: direct interpolation from the coarse
// neighbours with the couplings to strong fine neighbours distributed onto them, small
// weights truncated and the rest rescaled; R = P^T; the next level's matrix R A P.
//
// Both are built row by row over the blocks of EqForBlocks, each row on its own: a row finds
// its coarse neighbours (or the columns of its R A row) through marks in scratch arrays of
// the thread that builds it, a mark holding the number of the row that set it, so that no
// array needs clearing between rows. The entries of a row are those of a build in point order;
// its place in the output comes from counts of every row made first, so no result depends on
// the thread count.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "zseqamg.h"

namespace {

// Turns per-row counts c[0..n-1] into starts from `base` in c[0..n] (c[n] the end); false
// when the end would pass INT32_MAX.
bool CountsToStarts64(int32_t* c, int32_t n, int64_t base) {
  int64_t pos = base;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = c[i];
    if (pos > INT32_MAX) return false;
    c[i] = static_cast<int32_t>(pos);
    pos += k;
  }
  if (pos > INT32_MAX) return false;
  c[n] = static_cast<int32_t>(pos);
  return true;
}
}  // namespace

bool AmgRowScratch::Make(int32_t points, int32_t coarse, int32_t width) {
  if (made) return true;
  const int32_t w = width + 2;
  if (!EqAllocate(points, mark) || !EqAllocate(points, slot) ||
      !EqAllocate(std::max(points, w), list) || !EqAllocate(std::max(points, w), value) ||
      !EqAllocate(coarse, coarseMark) || !EqAllocate(coarse, coarseSlot) ||
      !EqAllocate(w, slots) || !EqAllocate(w, collected))
    return false;
  std::fill_n(mark.get(), points, -1);
  std::fill_n(coarseMark.get(), coarse, -1);
  made = true;
  return true;
}

bool ZSEqSolverAmgScalarPreconditioner::MakeRowScratch(EqPerThread<AmgRowScratch>& scratch) {
  if (scratch.Make()) return true;
  SetErrorCode(-101);
  return false;
}

AmgRowScratch* ZSEqSolverAmgScalarPreconditioner::RowScratch(EqPerThread<AmgRowScratch>& scratch,
                                                             int32_t width,
                                                             std::atomic<bool>& failed) {
  AmgRowScratch& s = scratch.Mine();
  if (s.Make(mActiveCount, mCoarseCount, width)) return &s;
  failed.store(true, std::memory_order_relaxed);
  return nullptr;
}

void ZSEqSolverAmgScalarPreconditioner::DistributeFineCouplings(int32_t lo, int32_t hi, int32_t i,
                                                                 double mi, AmgRowScratch& s) {
  const int32_t* mark = s.mark.get();
  const int32_t* slot = s.slot.get();
  DistributeToInterpolatorySet(
      *this, mMaxNegCoupling.get(), mStrengthThreshold, mInterpThreshold, lo, hi, mi,
      [=](int32_t c) { return mark[c] == i ? slot[c] : 0; }, s.value.get(), s.collected.get(),
      s.slots.get());
}

// Row i of P into cols/weights (room for its coarse columns); returns its entry count.
int32_t ZSEqSolverAmgScalarPreconditioner::InterpolationRow(int32_t i, AmgRowScratch& s,
                                                           int32_t* cols, double* weights) {
  if (mCoarseNumber[i] >= 0) {
    cols[0] = mCoarseNumber[i];
    weights[0] = 1.0;
    return 1;
  }
  if (mStrongCount[i] <= 0) return 0;
  int32_t* list = s.list.get();
  double* v = s.value.get();
  double sum = 0.0;
  int32_t l = 1;
  for (const int32_t* start : {mLowerRowStart, mUpperRowStart})
    for (int32_t q = start[i]; q < start[i + 1]; ++q) {
      sum += mSysValues[q];
      const int32_t j = mColIndex[q];
      if (mCoarseNumber[j] >= 0) {
        s.mark[j] = i;
        s.slot[j] = l;
        list[l] = mCoarseNumber[j];
        v[l] = mSysValues[q];
        ++l;
      }
    }
  const double g = -(sum / mSysValues[i]);
  int32_t entries = 0;
  if (g >= 0.01 && l == 2) {
    if (g != 0) {
      cols[0] = list[1];
      weights[0] = g;
      entries = 1;
    }
  } else if (g >= 0.01 && l > 2) {
    const double mi = mMaxNegCoupling[i];
    DistributeFineCouplings(mLowerRowStart[i], mLowerRowStart[i + 1], i, mi, s);
    DistributeFineCouplings(mUpperRowStart[i], mUpperRowStart[i + 1], i, mi, s);
    double o = 0.0;
    for (int32_t k = 1; k < l; ++k) o = std::max(o, v[k] / sum);
    const double t = std::min(g * mStrengthThreshold * 0.2, 0.5 * o);
    double total = 0.0;
    for (int32_t k = 1; k < l; ++k) {
      if (t > v[k] / sum)
        v[k] = 0.0;
      else
        total -= v[k];
    }
    if (std::fabs(total) > std::fabs(sum) * 1e-6) {
      for (int32_t k = 1; k < l; ++k) {
        const double w = -(g / total) * v[k];
        if (w != 0) {
          cols[entries] = list[k];
          weights[entries++] = w;
        }
      }
    }
  }
  // The marks of this row name it: a later row does not take them for its own.
  return entries;
}

void ZSEqSolverAmgScalarPreconditioner::BuildInterpolation() {
  const int32_t n = mActiveCount;
  // Room per row: one entry for a coarse point, the coarse columns of every other row; and
  // the longest row, which bounds the scratch of the distribution.
  EqArray<int32_t> room;
  if (!AllocInts(n + 1, room)) return;
  int32_t* roomOf = room.get();
  std::atomic<int32_t> longest{0};
  AmgForSetupRows(n, [&, roomOf](int64_t lo, int64_t hi) {
    int32_t width = 0;
    for (int32_t i = static_cast<int32_t>(lo); i < hi; ++i) {
      int32_t c = 0;
      for (const int32_t* start : {mLowerRowStart, mUpperRowStart})
        for (int32_t q = start[i]; q < start[i + 1]; ++q) c += mCoarseNumber[mColIndex[q]] >= 0;
      width = std::max(width, (mLowerRowStart[i + 1] - mLowerRowStart[i]) +
                                  (mUpperRowStart[i + 1] - mUpperRowStart[i]));
      roomOf[i] = mCoarseNumber[i] >= 0 ? 1 : c;
    }
    int32_t seen = longest.load(std::memory_order_relaxed);
    while (seen < width && !longest.compare_exchange_weak(seen, width)) {
    }
  });
  if (!CountsToStarts64(roomOf, n, 0)) {
    SetErrorCode(-101);
    return;
  }
  EqArray<double> roomWeights;
  EqArray<int32_t> roomCols;
  if (!AllocDoubles(roomOf[n], roomWeights) || !AllocInts(roomOf[n], roomCols) ||
      !AllocInts(n + 1, mInterpRowStart))
    return;
  EqPerThread<AmgRowScratch> scratch;
  if (!MakeRowScratch(scratch)) return;
  std::atomic<bool> failed{false};
  int32_t* counts = mInterpRowStart.get();
  const int32_t width = longest.load();
  AmgForSetupRows(n, [&](int64_t lo, int64_t hi) {
    AmgRowScratch* s = RowScratch(scratch, width, failed);
    if (!s) return;
    for (int32_t i = static_cast<int32_t>(lo); i < hi; ++i)
      counts[i] = InterpolationRow(i, *s, roomCols.get() + roomOf[i], roomWeights.get() + roomOf[i]);
  });
  scratch = EqPerThread<AmgRowScratch>();
  if (failed.load() || !CountsToStarts64(counts, n, 0)) {
    SetErrorCode(-101);
    return;
  }
  // The rows close up into arrays of the entries used.
  const int32_t entries = counts[n];
  if (!AllocDoubles(entries, mInterpWeights) || !AllocInts(entries, mInterpCols)) return;
  double* weights = mInterpWeights.get();
  int32_t* cols = mInterpCols.get();
  AmgForSetupRows(n, [&](int64_t lo, int64_t hi) {
    for (int64_t i = lo; i < hi; ++i) {
      std::copy(roomCols.get() + roomOf[i], roomCols.get() + roomOf[i] + (counts[i + 1] - counts[i]),
                cols + counts[i]);
      std::copy(roomWeights.get() + roomOf[i],
                roomWeights.get() + roomOf[i] + (counts[i + 1] - counts[i]), weights + counts[i]);
    }
  });
  BuildRestriction();
}

void ZSEqSolverAmgScalarPreconditioner::BuildRestriction() {
  const int32_t n = mActiveCount, nc = mCoarseCount;
  const int32_t entries = mInterpRowStart[n];
  if (!AllocDoubles(entries, mRestrictWeights) || !AllocInts(nc + 1, mRestrictRowStart) ||
      !AllocInts(entries + 1, mRestrictCols))
    return;
  TransposeCsr(n, nc, mInterpRowStart.get(), mInterpCols.get(), mInterpWeights.get(),
               mRestrictRowStart.get(), mRestrictCols.get(), mRestrictWeights.get(), 0);
}

// --- R A P

int32_t ZSEqSolverAmgScalarPreconditioner::GalerkinRow(int32_t coarseRow, AmgRowScratch& s) {
  int32_t* mark = s.mark.get();
  int32_t* slot = s.slot.get();
  int32_t* list = s.list.get();
  double* value = s.value.get();
  int32_t len = 0;
  auto add = [&](int32_t g, double v) {
    if (mark[g] == coarseRow) {
      value[slot[g]] += v;
    } else {
      mark[g] = coarseRow;
      slot[g] = len;
      list[len] = g;
      value[len++] = v;
    }
  };
  ForRestrictedRowTerms(*this, mRestrictRowStart.get(), mRestrictCols.get(),
                        mRestrictWeights.get(), coarseRow, add);
  return len;
}

double ZSEqSolverAmgScalarPreconditioner::GalerkinEntry(int32_t coarseRow, int32_t coarseColumn,
                                                       const AmgRowScratch& s) const {
  double sum = 0.0;
  for (int32_t q = mRestrictRowStart[coarseColumn]; q < mRestrictRowStart[coarseColumn + 1]; ++q) {
    const int32_t f = mRestrictCols[q];
    if (s.mark[f] == coarseRow) sum += s.value[s.slot[f]] * mRestrictWeights[q];
  }
  return sum;
}

void ZSEqSolverAmgScalarPreconditioner::BuildGalerkinOperator() {
  const int32_t nc = mCoarseCount;
  const bool full = mFullGalerkin != 0;

  // Symbolic pass, row by row: the entries below and above the diagonal of each row. The full
  // form has an entry (I, J) for every coarse J reached from I through R, A and P; the lower
  // form one for every coarse point J < I among the columns of the R A row of I.
  EqArray<int32_t> lowerStart, upperStart;
  if (!AllocInts(nc + 1, lowerStart) || !AllocInts(nc + 1, upperStart)) return;
  int32_t* lowerCount = lowerStart.get();
  int32_t* upperCount = upperStart.get();
  EqPerThread<AmgRowScratch> scratch;
  if (!MakeRowScratch(scratch)) return;
  std::atomic<bool> failed{false};
  AmgForSetupRows(nc, [&](int64_t lo, int64_t hi) {
    AmgRowScratch* s = RowScratch(scratch, 0, failed);
    if (!s) return;
    int32_t* mark = s->mark.get();
    int32_t* reached = s->coarseMark.get();
    for (int32_t I = static_cast<int32_t>(lo); I < hi; ++I) {
      int32_t below = 0, above = 0;
      reached[I] = I;
      auto visit = [&](int32_t g) {
        if (mark[g] == I) return;
        mark[g] = I;
        if (!full) {
          below += mCoarseNumber[g] >= 0 && mCoarseNumber[g] < I;
          return;
        }
        for (int32_t e = mInterpRowStart[g]; e < mInterpRowStart[g + 1]; ++e) {
          const int32_t J = mInterpCols[e];
          if (reached[J] == I) continue;
          reached[J] = I;
          (J < I ? below : above) += 1;
        }
      };
      for (int32_t q = mRestrictRowStart[I]; q < mRestrictRowStart[I + 1]; ++q) {
        const int32_t f = mRestrictCols[q];
        for (int32_t r = mLowerRowStart[f]; r < mLowerRowStart[f + 1]; ++r) visit(mColIndex[r]);
        visit(f);
        for (int32_t r = mUpperRowStart[f]; r < mUpperRowStart[f + 1]; ++r) visit(mColIndex[r]);
      }
      lowerCount[I] = below;
      upperCount[I] = above;
    }
  });
  // Fresh scratch for the numeric pass: its marks name the same rows.
  scratch = EqPerThread<AmgRowScratch>();
  if (failed.load()) {
    SetErrorCode(-101);
    return;
  }
  int64_t lowerTotal = 0;
  for (int32_t I = 0; I < nc; ++I) lowerTotal += lowerCount[I];
  if (!CountsToStarts64(lowerCount, nc, nc) ||
      !CountsToStarts64(upperCount, nc, nc + lowerTotal)) {
    SetErrorCode(-101);
    return;
  }
  // The lower form's upper part is the transpose of its lower part.
  const int64_t total = full ? upperStart[nc] : nc + 2 * lowerTotal;
  if (total > INT32_MAX) {
    SetErrorCode(-101);
    return;
  }
  if (!AllocDoubles(static_cast<int32_t>(total), mCoarseValues) ||
      !AllocInts(static_cast<int32_t>(total), mCoarseColIndex) || !MakeRowScratch(scratch))
    return;
  double* values = mCoarseValues.get();
  int32_t* cols = mCoarseColIndex.get();
  const int32_t* lowerAt = lowerStart.get();
  const int32_t* upperAt = upperStart.get();

  AmgForSetupRows(nc, [&](int64_t lo, int64_t hi) {
    AmgRowScratch* s = RowScratch(scratch, 0, failed);
    if (!s) return;
    int32_t* mark = s->coarseMark.get();
    int32_t* slot = s->coarseSlot.get();
    for (int32_t I = static_cast<int32_t>(lo); I < hi; ++I) {
      const int32_t len = GalerkinRow(I, *s);
      cols[I] = I;
      if (!full) {
        // An entry (I, J) exists when the coarse point of J is itself a column of the R A row
        // of I; the values are those of R A P.
        values[I] = GalerkinEntry(I, I, *s);
        int32_t at = lowerAt[I];
        for (int32_t k = 0; k < len; ++k) {
          const int32_t J = mCoarseNumber[s->list[k]];
          if (J >= 0 && J < I) {
            values[at] = GalerkinEntry(I, J, *s);
            cols[at++] = J;
          }
        }
        continue;
      }
      // Lower and upper entries in order of first appearance, each part from its own start.
      values[I] = 0.0;
      int32_t lowerCount = 0, upperCount = 0;
      for (int32_t k = 0; k < len; ++k) {
        const int32_t g = s->list[k];
        const double v = s->value[k];
        for (int32_t e = mInterpRowStart[g]; e < mInterpRowStart[g + 1]; ++e) {
          const int32_t J = mInterpCols[e];
          const double c = v * mInterpWeights[e];
          if (J == I) {
            values[I] += c;
            continue;
          }
          const int32_t first = J < I ? lowerAt[I] : upperAt[I];
          if (mark[J] == I) {
            values[first + slot[J]] += c;
          } else {
            int32_t& count = J < I ? lowerCount : upperCount;
            mark[J] = I;
            slot[J] = count;
            values[first + count] = c;
            cols[first + count] = J;
            ++count;
          }
        }
      }
    }
  });
  scratch = EqPerThread<AmgRowScratch>();
  if (failed.load()) {
    SetErrorCode(-101);
    return;
  }
  mCoarseLowerRowStart = std::move(lowerStart);
  mCoarseUpperRowStart = std::move(upperStart);
  if (!full)
    TransposeCsr(nc, nc, mCoarseLowerRowStart.get(), mCoarseColIndex.get(), mCoarseValues.get(),
                 mCoarseUpperRowStart.get(), mCoarseColIndex.get(), mCoarseValues.get(),
                 mCoarseLowerRowStart[nc]);
  KeepInterpolationForProlongation();
}

// P stays as the prolongation once R A P is built, each row in ascending order of its coarse
// columns (the order in which R^T reaches them).
void ZSEqSolverAmgScalarPreconditioner::KeepInterpolationForProlongation() {
  const int32_t* start = mInterpRowStart.get();
  int32_t* cols = mInterpCols.get();
  double* weights = mInterpWeights.get();
  AmgForSetupRows(mActiveCount, [=](int64_t lo, int64_t hi) {
    for (int64_t i = lo; i < hi; ++i)
      SortRowEntries(cols + start[i], weights + start[i], start[i + 1] - start[i]);
  });
  mProlongRowStart = std::move(mInterpRowStart);
  mProlongCols = std::move(mInterpCols);
  mProlongWeights = std::move(mInterpWeights);
}

// Interpolation and coarse operator of a multigrid level: direct interpolation from the coarse
// neighbours with the couplings to strong fine neighbours distributed onto them, small
// weights truncated and the rest rescaled; R = P^T; the next level's matrix R A P.
//
// Coarse-neighbour and column lookups use stamps in the point-type array against a rising
// base: a point is stamped for the current row when its stamp exceeds the base, and the
// stamp minus the base gives its slot.
#include <algorithm>
#include <cmath>
#include <utility>

#include "zseqamg.h"

namespace {
inline bool IsWeak(double a, double m, double theta) { return theta > a / m; }

// Moves the first `keep` entries of an owned array into one of `count` entries; false, with
// the array unchanged, when memory runs out.
template <class T>
bool Resize(EqArray<T>& a, int64_t count, int64_t keep) {
  EqArray<T> b;
  if (!EqAllocate(count, b)) return false;
  std::copy_n(a.get(), std::min(count, keep), b.get());
  a = std::move(b);
  return true;
}

// Stamps rise with every row; well before they could overflow, the stamp array is cleared
// and the base starts again (at a row boundary, so no stamp of the current row is lost).
constexpr int32_t kStampRestart = INT32_MAX / 2;
}  // namespace

void ZSEqSolverAmgScalarPreconditioner::DistributeFineCouplings(int32_t lo, int32_t hi, int32_t /*i*/,
                                                                 double mi) {
  const double theta = mStrengthThreshold;
  const double beta = mInterpThreshold;
  const int32_t base = mStampBase;
  const int32_t* stamp = mPointType.get();
  double* v = mWorkA.get();
  double* collected = mWorkB.get();
  int32_t* slots = mDistributeSlots.get();
  for (int32_t q = lo; q < hi; ++q) {
    const int32_t k = mColIndex[q];
    if (stamp[k] > base) continue;  // a coarse neighbour of i
    const double aik = mSysValues[q];
    const double ratio = aik / mi;
    const double mk = mMaxNegCoupling[k];
    int32_t count = 0;
    double s = 0.0;
    if (ratio >= theta) {
      // Strong fine neighbour: its couplings of the opposite sign to i's coarse neighbours.
      for (const int32_t* start : {mLowerRowStart, mUpperRowStart})
        for (int32_t r = start[k]; r < start[k + 1]; ++r) {
          const int32_t c = mColIndex[r];
          if (stamp[c] > base && mSysValues[r] / mk > 0) {
            slots[count] = stamp[c] - base;
            collected[count++] = mSysValues[r];
            s += mSysValues[r];
          }
        }
      // Too weakly tied to i's coarse neighbours: the rest of this part is not distributed.
      if (std::fabs(s) <= std::fabs(mk * ratio) * beta) return;
      for (int32_t h = 0; h < count; ++h) v[slots[h]] += aik * collected[h] / s;
    } else if (ratio < 0) {
      // A coupling of the diagonal's sign: spread over k's strong coarse neighbours of i.
      for (const int32_t* start : {mLowerRowStart, mUpperRowStart})
        for (int32_t r = start[k]; r < start[k + 1]; ++r) {
          if (IsWeak(mSysValues[r], mk, theta)) break;
          const int32_t c = mColIndex[r];
          if (stamp[c] > base) {
            slots[count] = stamp[c] - base;
            collected[count++] = mSysValues[r];
            s += mSysValues[r];
          }
        }
      if (s != 0)
        for (int32_t h = 0; h < count; ++h) v[slots[h]] += aik * collected[h] / s;
    }
  }
}

void ZSEqSolverAmgScalarPreconditioner::BuildInterpolation() {
  const int32_t n = mActiveCount;
  const double theta = mStrengthThreshold;
  // Upper bound: one entry per coarse point, the coarse columns of every other row.
  int64_t bound = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (mCoarseNumber[i] >= 0) {
      ++bound;
      continue;
    }
    for (const int32_t* start : {mLowerRowStart, mUpperRowStart})
      for (int32_t q = start[i]; q < start[i + 1]; ++q) bound += mCoarseNumber[mColIndex[q]] >= 0;
  }
  if (bound > INT32_MAX) {
    SetErrorCode(-101);
    return;
  }
  if (!AllocDoubles(static_cast<int32_t>(bound), mInterpWeights) ||
      !AllocInts(static_cast<int32_t>(bound), mInterpCols) || !AllocInts(n + 1, mInterpRowStart))
    return;

  int32_t* stamp = mPointType.get();
  std::fill(stamp, stamp + n, 0);
  mStampBase = 1;
  double* v = mWorkA.get();
  int32_t entries = 0;
  for (int32_t i = 0; i < n; ++i) {
    mInterpRowStart[i] = entries;
    if (mStampBase > kStampRestart) {
      std::fill(stamp, stamp + n, 0);
      mStampBase = 1;
    }
    if (mCoarseNumber[i] >= 0) {
      mInterpCols[entries] = mCoarseNumber[i];
      mInterpWeights[entries++] = 1.0;
      mStampBase += 1;
      continue;
    }
    if (mStrongCount[i] <= 0) {
      mStampBase += 1;
      continue;
    }
    double sum = 0.0;
    int32_t l = 1;
    for (const int32_t* start : {mLowerRowStart, mUpperRowStart})
      for (int32_t q = start[i]; q < start[i + 1]; ++q) {
        sum += mSysValues[q];
        const int32_t j = mColIndex[q];
        if (mCoarseNumber[j] >= 0) {
          stamp[j] = mStampBase + l;
          mLocalList[l] = mCoarseNumber[j];
          v[l] = mSysValues[q];
          ++l;
        }
      }
    const double g = -(sum / mSysValues[i]);
    if (g >= 0.01 && l == 2) {
      if (g != 0) {
        mInterpCols[entries] = mLocalList[1];
        mInterpWeights[entries++] = g;
      }
    } else if (g >= 0.01 && l > 2) {
      const double mi = mMaxNegCoupling[i];
      DistributeFineCouplings(mLowerRowStart[i], mLowerRowStart[i + 1], i, mi);
      DistributeFineCouplings(mUpperRowStart[i], mUpperRowStart[i + 1], i, mi);
      double o = 0.0;
      for (int32_t k = 1; k < l; ++k) o = std::max(o, v[k] / sum);
      const double t = std::min(g * theta * 0.2, 0.5 * o);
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
            mInterpCols[entries] = mLocalList[k];
            mInterpWeights[entries++] = w;
          }
        }
      }
    }
    mStampBase += l;
  }
  mInterpRowStart[n] = entries;
  // P lives only until R A P is built: its arrays keep their upper-bound length.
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

int32_t ZSEqSolverAmgScalarPreconditioner::GalerkinRow(int32_t coarseRow) {
  int32_t* stamp = mPointType.get();
  const int32_t base = mStampBase;
  int32_t len = 0;
  auto add = [&](int32_t g, double value) {
    if (stamp[g] > base) {
      mWorkA[stamp[g] - base - 1] += value;
    } else {
      stamp[g] = base + 1 + len;
      mLocalList[len] = g;
      mWorkA[len++] = value;
    }
  };
  for (int32_t q = mRestrictRowStart[coarseRow]; q < mRestrictRowStart[coarseRow + 1]; ++q) {
    const double w = mRestrictWeights[q];
    const int32_t f = mRestrictCols[q];
    for (int32_t r = mLowerRowStart[f]; r < mLowerRowStart[f + 1]; ++r)
      add(mColIndex[r], w * mSysValues[r]);
    add(f, w * mSysValues[f]);
    for (int32_t r = mUpperRowStart[f]; r < mUpperRowStart[f + 1]; ++r)
      add(mColIndex[r], w * mSysValues[r]);
  }
  return len;
}

double ZSEqSolverAmgScalarPreconditioner::GalerkinEntry(int32_t coarseColumn) const {
  const int32_t* stamp = mPointType.get();
  double s = 0.0;
  for (int32_t q = mRestrictRowStart[coarseColumn]; q < mRestrictRowStart[coarseColumn + 1]; ++q) {
    const int32_t f = mRestrictCols[q];
    if (stamp[f] > mStampBase) s += mWorkA[stamp[f] - mStampBase - 1] * mRestrictWeights[q];
  }
  return s;
}

void ZSEqSolverAmgScalarPreconditioner::BuildGalerkinOperator() {
  const int32_t n = mActiveCount, nc = mCoarseCount;
  int32_t* type = mPointType.get();

  // Symbolic pass: the distinct coarse columns J reached from row I through R, A and P.
  EqArray<int32_t> reached;
  if (!AllocInts(nc, reached)) return;
  std::fill(type, type + n, -1);
  std::fill_n(reached.get(), nc, -1);
  int64_t total = 0, lower = 0;
  for (int32_t I = 0; I < nc; ++I) {
    const int64_t start = total;
    reached[I] = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    ++total;
    auto visit = [&](int32_t g) {
      if (type[g] >= I) return;
      type[g] = I;
      for (int32_t e = mInterpRowStart[g]; e < mInterpRowStart[g + 1]; ++e) {
        const int32_t J = mInterpCols[e];
        if (reached[J] < start) {
          reached[J] = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
          ++total;
          if (J < I) ++lower;
        }
      }
    };
    for (int32_t q = mRestrictRowStart[I]; q < mRestrictRowStart[I + 1]; ++q) {
      const int32_t f = mRestrictCols[q];
      for (int32_t r = mLowerRowStart[f]; r < mLowerRowStart[f + 1]; ++r) visit(mColIndex[r]);
      visit(f);
      for (int32_t r = mUpperRowStart[f]; r < mUpperRowStart[f + 1]; ++r) visit(mColIndex[r]);
    }
  }
  reached.reset();
  if (total > INT32_MAX) {
    SetErrorCode(-101);
    return;
  }

  if (!AllocDoubles(static_cast<int32_t>(total), mCoarseValues) ||
      !AllocInts(static_cast<int32_t>(total), mCoarseColIndex) ||
      !AllocInts(nc + 1, mCoarseLowerRowStart) || !AllocInts(nc + 1, mCoarseUpperRowStart))
    return;
  std::fill(type, type + n, 0);
  mStampBase = nc;
  double* values = mCoarseValues.get();
  int32_t* cols = mCoarseColIndex.get();
  for (int32_t I = 0; I < nc; ++I) {
    values[I] = 0.0;
    cols[I] = I;
  }
  auto restartStamps = [&]() {
    if (mStampBase > kStampRestart) {
      std::fill(type, type + n, 0);
      mStampBase = nc;
    }
  };

  if (mFullGalerkin) {
    mLowerWritePos = nc;
    mUpperWritePos = nc + static_cast<int32_t>(lower);
    for (int32_t I = 0; I < nc; ++I) {
      restartStamps();
      mCoarseLowerRowStart[I] = mLowerWritePos;
      mCoarseUpperRowStart[I] = mUpperWritePos;
      const int32_t len = GalerkinRow(I);
      // The coarse columns of row I take stamps above the fine ones (indexed by coarse
      // number), with separate running counts for the lower and the upper entries.
      mStampBase += len;
      const int32_t base = mStampBase;
      int32_t lowerCount = 0, upperCount = 0;
      for (int32_t k = 0; k < len; ++k) {
        const int32_t g = mLocalList[k];
        const double v = mWorkA[k];
        for (int32_t e = mInterpRowStart[g]; e < mInterpRowStart[g + 1]; ++e) {
          const int32_t J = mInterpCols[e];
          const double c = v * mInterpWeights[e];
          if (J == I) {
            values[I] += c;
            continue;
          }
          const bool isLower = J < I;
          int32_t& count = isLower ? lowerCount : upperCount;
          const int32_t first = isLower ? mLowerWritePos : mUpperWritePos;
          if (type[J] > base) {
            values[first + type[J] - base - 1] += c;
          } else {
            type[J] = base + 1 + count;
            values[first + count] = c;
            cols[first + count] = J;
            ++count;
          }
        }
      }
      mStampBase += std::max(lowerCount, upperCount);
      mLowerWritePos += lowerCount;
      mUpperWritePos += upperCount;
    }
    mInterpWeights.reset();
    mInterpRowStart.reset();
    mInterpCols.reset();
    mCoarseLowerRowStart[nc] = mLowerWritePos;
    mCoarseUpperRowStart[nc] = mUpperWritePos;
    return;
  }

  // Lower part only: an entry (I, J) exists when the coarse point of J is itself a column of
  // the R A row of I; the upper part is its transpose, so the operator is exactly symmetric.
  mSymWritePos = nc;
  for (int32_t I = 0; I < nc; ++I) {
    restartStamps();
    mCoarseLowerRowStart[I] = mSymWritePos;
    const int32_t len = GalerkinRow(I);
    values[I] = GalerkinEntry(I);
    for (int32_t k = 0; k < len; ++k) {
      const int32_t J = mCoarseNumber[mLocalList[k]];
      if (J >= 0 && J < I) {
        values[mSymWritePos] = GalerkinEntry(J);
        cols[mSymWritePos++] = J;
      }
    }
    mStampBase += len;
  }
  mCoarseLowerRowStart[nc] = mSymWritePos;
  mInterpWeights.reset();
  mInterpRowStart.reset();
  mInterpCols.reset();
  // The diagonal and lower part move into arrays that also hold its transpose, and no more.
  const int64_t size = 2 * static_cast<int64_t>(mSymWritePos) - nc;
  if (size > INT32_MAX || !Resize(mCoarseValues, size, mSymWritePos) ||
      !Resize(mCoarseColIndex, size, mSymWritePos)) {
    SetErrorCode(-101);
    return;
  }
  TransposeCsr(nc, nc, mCoarseLowerRowStart.get(), mCoarseColIndex.get(), mCoarseValues.get(),
               mCoarseUpperRowStart.get(), mCoarseColIndex.get(), mCoarseValues.get(),
               mSymWritePos);
}

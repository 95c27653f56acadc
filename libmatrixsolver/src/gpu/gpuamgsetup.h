// The host set-up of ZSEqSolverGpuAmgLevel (included by gpuamglevel.h): level build,
// splitting, interpolation, restriction, coarse operator and coarsest LU. Every step returns
// as soon as the status is negative; an allocation failure sets -101 through the base slots.
#pragma once

// Turns one level's matrix into the next coarser one and repeats until a level is small enough, or
// coarsens too little, to be handed to an LU. Within a level the data runs from the splitting,
// through the coarse numbering and the interpolation with its transpose, to the triple product,
// whose arrays are then moved into the next level. The order is fixed because arrays are reused:
// mPointType holds the point types until the coarse numbers exist and is a marker array from then
// on, and the strength references are overwritten by the lumped diagonal once the interpolation
// has read them. Errors travel through the shared status, which callers test after each step that
// can fail.
#define GPU_AMG_LEVEL template <class Base, class Self> inline
#define GPU_AMG ZSEqSolverGpuAmgLevel<Base, Self>

// --- level build

GPU_AMG_LEVEL double GPU_AMG::BuildLevel() {
  if (mPrintFlags & 8)
    std::cout << "Level: " << mLevel << "\tNo Domain DOFs: " << mActiveCount << std::endl;
  if (this->GetErrorCode() < 0) return this->GetErrorCode();
  const int32_t n = mSysSize;
  // Stays 0 on a level small enough to skip coarsening, so the size test before the LU passes
  // there.
  mCoarseCount = 0;
  if (mActiveCount > kDirectRows) {
    this->RowStatistics();
    SelectCoarsePoints();
    if (this->GetErrorCode() < 0) return this->GetErrorCode();
    const int32_t nc = mCoarseCount;
    mNextActiveCount = 0;
    // Coarse numbers ascend with the point index, so this list comes out as 0, 1, ..., nc - 1.
    for (int32_t i = 0; i < n; ++i)
      if (mCoarseIndex[i] >= 0) mNextActiveDofs[mNextActiveCount++] = mCoarseIndex[i];
    // Coarsening goes on only when fewer than 80% of the active rows became coarse. With 1000
    // active rows, 700 coarse points make a next level, while 850 count as stalled and this level
    // goes to the LU.
    if (mActiveCount * 0.8 > nc) {
      Level* next = CreateNextLevel();
      if (!next) return this->GetErrorCode();
      // Ownership is taken before anything else can fail, so an early return leaves the new level
      // to be freed with this one.
      mNextLevel.reset(next);
      next->mPrintFlags |= mPrintFlags;
      next->mBothTriangles = mBothTriangles;
      next->PropagateSmootherWeight(mSmootherWeight);
      next->mSkipScheme = mSkipScheme;
      next->SetLevel(mLevel + 1);
      next->SetSize(nc);
      if (this->GetErrorCode() < 0) return this->GetErrorCode();
      SetSolverThreads(next, mThreads, false);
      GalerkinProduct();
      if (this->GetErrorCode() < 0) return this->GetErrorCode();
      // The coarse operator, right-hand side and solution become the next level's own.
      ZSEqSolver::OwnedSystem& o = next->mOwnedSystem;
      // Ownership moves first, so that the pointers given to SetMatrix below are those of arrays
      // the next level keeps alive. This level's own coarse arrays are empty afterwards.
      o.lowerRowStart = std::move(mCoarseLowerRowStart);
      o.upperRowStart = std::move(mCoarseUpperRowStart);
      o.colIndex = std::move(mCoarseColumns);
      o.values = std::move(mCoarseValues);
      o.rhs = std::move(mCoarseRhs);
      o.unknowns = std::move(mCoarseSolution);
      next->mOwnsMatrix = 1;
      next->SetMatrix(o.lowerRowStart.get(), o.upperRowStart.get(), o.colIndex.get(),
                      o.values.get(), o.rhs.get(), o.unknowns.get());
      if (this->GetErrorCode() < 0) return this->GetErrorCode();
      next->SetActiveDofs(nc, mNextActiveDofs.get());
    } else {
      // After a stall no product is formed, so the coarse vectors made by SelectCoarsePoints have
      // no user.
      mCoarseValues.reset();
      mCoarseColumns.reset();
      mCoarseRhs.reset();
      mCoarseSolution.reset();
    }
  }
  if (!mNextLevel) {
    // The coarsest level: a stalled coarsening may leave too many points for a dense LU.
    if (mCoarseCount > kMaxDirectCoarse) {
      this->SetErrorCode(-104);
      return this->GetErrorCode();
    }
    CreateCoarsestLu();
    return this->GetErrorCode();
  }
  // Overwrites mStrengthRef in place, so it has to come after the splitting and the interpolation,
  // which both divide by those references.
  if (!IsMatrixSkipped()) LumpDiagonal();
  return mNextLevel->BuildLevel();
}

GPU_AMG_LEVEL void GPU_AMG::SelectCoarsePoints() {
  SplitPoints();
  if (this->GetErrorCode() < 0) return;
  const int32_t n = mSysSize;
  int32_t nc = 0;
  // The types must be turned into coarse numbers here, because BuildInterpolation clears
  // mPointType for use as its marker. Types C F C F give mCoarseIndex 0, -1, 1, -1 and mCoarseList
  // 0, 2.
  for (int32_t i = 0; i < n; ++i) {
    if (mPointType[i] == kAmgCoarse) {
      mCoarseIndex[i] = nc;
      mCoarseList[nc++] = i;
    } else {
      mCoarseIndex[i] = -1;
    }
  }
  mCoarseCount = nc;
  // Without a coarse point there is nothing to interpolate from, so the set-up ends with an error
  // instead of an empty next level.
  if (nc == 0) {
    this->SetErrorCode(-102);
    return;
  }
  // Room for the distribution's positions: at most one per coarse point of a row, or per
  // entry of a row that repeats a column.
  if (!this->AllocInts(std::max(nc, this->mMaxRowLength) + 1, mPositions)) return;
  BuildInterpolation();
  mPositions.reset();
  if (this->GetErrorCode() < 0) return;
  const int32_t vectors = mVectorsPerEquation * nc;
  if (!this->AllocDoubles(vectors, mCoarseRhs) || !this->AllocDoubles(vectors, mCoarseSolution) ||
      !this->AllocInts(nc, mNextActiveDofs))
    return;
  std::fill_n(mCoarseRhs.get(), vectors, 0.0);
  std::fill_n(mCoarseSolution.get(), vectors, 0.0);
}

GPU_AMG_LEVEL void GPU_AMG::CreateCoarsestLu() {
  Lu* lu = new (std::nothrow) Lu();
  if (!lu) {
    this->SetErrorCode(-101);
    return;
  }
  mCoarsestLu.reset(lu);
  // Set before SetSize so that a failure in there reaches the same status word this level tests on
  // the next line.
  lu->mStatusWord = this->mStatusWord;
  lu->mPrintFlags |= mPrintFlags;
  lu->SetSize(mSysSize);
  if (this->GetErrorCode() < 0) return;
  lu->SetMatrix(mLowerRowStart, mUpperRowStart, mColIndex, mSysValues, mSysRhs, mSysUnknowns);
  // When deferred, the LU keeps only its matrix for now and FinishCoarsestLu does the
  // factorisation later.
  if (this->GetErrorCode() < 0 || mDeferLuFactor) return;
  lu->FactorToSparseLu();
}

// --- splitting

GPU_AMG_LEVEL void GPU_AMG::SortStrongFirst(int32_t i) {
  // Partitions each part by swapping, which is what lets StrongEnd stop at the first weak entry.
  // With ref -4 and theta 0.5, the values -1, -4, 2, -3 become -4, -3, 2, -1 and two entries count
  // as strong. Columns are swapped along with values; the order among the weak entries is not
  // kept.
  const double ref = mStrengthRef[i];
  double sum = 0.0;
  int32_t strong = 0;
  for (int32_t p = 0; p < 2; ++p) {
    const int32_t lo = Part(p)[i], hi = Part(p)[i + 1];
    int32_t front = lo;
    for (int32_t q = lo; q < hi; ++q) {
      sum += mSysValues[q];
      if (mSysValues[q] / ref >= mTheta) {
        ++strong;
        std::swap(mSysValues[q], mSysValues[front]);
        std::swap(mColIndex[q], mColIndex[front]);
        ++front;
      }
    }
  }
  mStrongCount[i] = strong;
  // Off-diagonals that sum to less than 1% of the diagonal make the point fine at once, so it does
  // not enter the heap. A sum of -0.05 against a diagonal of 10 gives 0.005 and qualifies.
  if (std::fabs(sum / mSysValues[i]) < 0.01) mPointType[i] = kAmgFine;
}

GPU_AMG_LEVEL void GPU_AMG::InitSplitting() {
  const int32_t n = mSysSize;
  std::fill_n(mPointType.get(), n, kAmgIsolated);
  if (!this->AllocInts(n + 1, mMeasure)) return;
  for (int32_t i = 0; i < n; ++i) {
    const double ref = this->MaxNegativeCoupling(i);
    mStrengthRef[i] = ref;
    // A row without off-diagonal entries is isolated. One with entries but a zero reference has no
    // coupling to measure strength against and becomes coarse directly; the remaining points are
    // left to the heap.
    const int32_t entries = (mLowerRowStart[i + 1] - mLowerRowStart[i]) +
                            (mUpperRowStart[i + 1] - mUpperRowStart[i]);
    // A reference that is not a number counts as not zero.
    mPointType[i] = entries == 0 ? kAmgIsolated : !(ref == 0) ? kAmgUndecided : kAmgCoarse;
  }
  for (int32_t i = 0; i < n; ++i)
    if (mPointType[i] == kAmgUndecided) SortStrongFirst(i);
  // Needs the rows sorted, since it reads strong prefixes, and must precede the pushes, since it
  // fills mMeasure with the keys the heap orders by.
  BuildStrongTranspose();
  if (this->GetErrorCode() < 0) return;
  mHeap.reset(new (std::nothrow) AmgMeasureHeap());
  if (!mHeap || !mHeap->Init(n, mMeasure.get())) {
    this->SetErrorCode(-101);
    return;
  }
  for (int32_t i = 0; i < n; ++i)
    if (mPointType[i] == kAmgUndecided) mHeap->Push(i);
  // Types change as this runs: each point is taken by the type it has when it is reached.
  for (int32_t i = 0; i < n; ++i) {
    if (mPointType[i] == kAmgCoarse)
      MakeCoarsePoint(i);
    else if (mPointType[i] == kAmgFine)
      UpdateNeighbourMeasures(i);
  }
}

GPU_AMG_LEVEL void GPU_AMG::BuildStrongTranspose() {
  // A counting transpose in two passes over the strong entries. The list of j holds the rows i
  // that strongly couple to j, in ascending order, and its length stays in mMeasure as the
  // starting key of j.
  const int32_t n = mSysSize;
  if (!this->AllocInts(n + 1, mStrongTRowStart)) return;
  int32_t* measure = mMeasure.get();
  std::fill_n(measure, n + 1, 0);
  auto forStrong = [&](auto&& visit) {
    for (int32_t i = 0; i < n; ++i)
      for (int32_t p = 0; p < 2; ++p) {
        const int32_t lo = Part(p)[i];
        const int32_t end = StrongEnd(i, lo, Part(p)[i + 1]);
        for (int32_t q = lo; q < end; ++q) visit(i, mColIndex[q]);
      }
  };
  forStrong([&](int32_t, int32_t j) { ++measure[j]; });
  int64_t total = 0;
  for (int32_t j = 0; j < n; ++j) {
    mStrongTRowStart[j] = static_cast<int32_t>(total);
    total += measure[j];
  }
  mStrongTRowStart[n] = static_cast<int32_t>(total);
  // The next allocation asks for total + 1 entries, so a total of exactly INT32_MAX must be
  // refused too.
  if (total >= INT32_MAX) {
    this->SetErrorCode(-101);
    return;
  }
  if (!this->AllocInts(static_cast<int32_t>(total) + 1, mStrongTEntries)) return;
  // The row pointers serve as fill positions and are shifted back afterwards.
  int32_t* start = mStrongTRowStart.get();
  forStrong([&](int32_t i, int32_t j) { mStrongTEntries[start[j]++] = i; });
  // After the fill, start[j] stands at the end of list j, which is the start of list j + 1. Counts
  // 2, 0, 1 give starts 0, 2, 2, 3, then 2, 2, 3, 3 after the fill, and the shift restores 0, 2,
  // 2, 3. Running downwards reads each value before it is overwritten.
  for (int32_t j = n; j > 0; --j) start[j] = start[j - 1];
  start[0] = 0;
}

GPU_AMG_LEVEL void GPU_AMG::UpdateNeighbourMeasures(int32_t i) {
  // The sign comes from the type of i, so callers must set that type first. A point that i
  // strongly couples to gains one when i turns fine, as it is now more useful as a coarse point,
  // and loses one when i turns coarse.
  const int32_t step = mPointType[i] == kAmgCoarse ? -1 : 1;
  AmgMeasureHeap& heap = *mHeap;
  for (int32_t p = 0; p < 2; ++p) {
    const int32_t lo = Part(p)[i];
    const int32_t end = StrongEnd(i, lo, Part(p)[i + 1]);
    for (int32_t q = lo; q < end; ++q) {
      const int32_t c = mColIndex[q];
      if (mPointType[c] != kAmgUndecided || heap.positions[c] < 0) continue;
      mMeasure[c] += step;
      // The key may have moved either way, so both sifts are called. The position is read again
      // for the second because the first may have moved c.
      heap.SiftUp(heap.positions[c]);
      heap.SiftDown(heap.positions[c]);
    }
  }
}

GPU_AMG_LEVEL void GPU_AMG::MakeCoarsePoint(int32_t i) {
  mPointType[i] = kAmgCoarse;
  UpdateNeighbourMeasures(i);
  // Each undecided point that strongly couples to i can now interpolate from it and becomes fine.
  // It leaves the heap before its neighbours' keys are raised, which in turn makes those
  // neighbours likelier to be picked next.
  for (int32_t q = mStrongTRowStart[i]; q < mStrongTRowStart[i + 1]; ++q) {
    const int32_t a = mStrongTEntries[q];
    if (mPointType[a] != kAmgUndecided) continue;
    mPointType[a] = kAmgFine;
    mHeap->Remove(a);
    UpdateNeighbourMeasures(a);
  }
}

GPU_AMG_LEVEL bool GPU_AMG::HasStrongCommonCoarsePoint(int32_t i) {
  // Tells whether i may stay fine. That holds with at most one strong coupling, with no strong
  // neighbour outside the coarse set, or when some strong fine neighbour k has an entry, of the
  // same sign as its own reference, to a coarse neighbour of i. One such entry is enough.
  if (mStrongCount[i] <= 1) return true;
  // Stamps differ from row to row and start at 1, above the zeros the marker is filled with, so
  // marks left by earlier rows do not match.
  const int32_t stamp = i + 1;
  int32_t* marker = mSecondPassMarker.get();
  const double ref = mStrengthRef[i];
  int32_t strongOthers = 0;
  for (int32_t p = 0; p < 2; ++p)
    for (int32_t q = Part(p)[i]; q < Part(p)[i + 1]; ++q) {
      const int32_t j = mColIndex[q];
      if (mPointType[j] == kAmgCoarse)
        marker[j] = stamp;
      else if (mSysValues[q] / ref >= mTheta)
        ++strongOthers;
    }
  if (strongOthers == 0) return true;
  for (int32_t p = 0; p < 2; ++p) {
    const int32_t lo = Part(p)[i];
    const int32_t end = StrongEnd(i, lo, Part(p)[i + 1]);
    for (int32_t q = lo; q < end; ++q) {
      const int32_t k = mColIndex[q];
      if (mPointType[k] == kAmgCoarse) continue;
      const double refK = mStrengthRef[k];
      for (int32_t pk = 0; pk < 2; ++pk)
        for (int32_t r = Part(pk)[k]; r < Part(pk)[k + 1]; ++r)
          if (marker[mColIndex[r]] == stamp && refK * mSysValues[r] > 0) return true;
    }
  }
  return false;
}

GPU_AMG_LEVEL void GPU_AMG::SplitPoints() {
  const int32_t n = mSysSize;
  InitSplitting();
  if (this->GetErrorCode() < 0) return;
  while (mHeap->size > 0) {
    const int32_t t = mHeap->PopTop();
    if (mPointType[t] == kAmgUndecided) MakeCoarsePoint(t);
  }
  if (!this->AllocInts(n + 1, mSecondPassMarker)) return;
  std::fill_n(mSecondPassMarker.get(), n + 1, 0);
  // Runs in index order and updates types in place: a point made coarse here is seen as coarse by
  // the later rows, so the order affects the splitting. Isolated points have a strong count of 0
  // and end as fine.
  for (int32_t i = 0; i < n; ++i)
    if (mPointType[i] != kAmgCoarse)
      mPointType[i] = HasStrongCommonCoarsePoint(i) ? kAmgFine : kAmgCoarse;
  FreeSplitting();
}

// --- interpolation and restriction

// The collected values go to the scratch measures, their positions to the position array.
GPU_AMG_LEVEL void GPU_AMG::DistributeStrongFine(int32_t lo, int32_t hi, int32_t i) {
  // The lambda gives the position of column c in the interpolatory set of row i, or a value below
  // 1 when c is outside it. It relies on the marks BuildInterpolation has just set, before the
  // offset advances.
  const int32_t offset = mMarkerOffset;
  const int32_t* marker = mPointType.get();
  DistributeToInterpolatorySet(
      *this, mStrengthRef.get(), mTheta, mTheta2, lo, hi, mStrengthRef[i],
      [=](int32_t c) { return marker[c] - offset; }, mScratchValues.get(),
      mScratchMeasures.get(), mPositions.get());
}

GPU_AMG_LEVEL void GPU_AMG::BuildInterpolation() {
  const int32_t n = mSysSize;
  // An upper bound of the entries of P: one for a coarse point and one per coarse neighbour for
  // any other. Dropped weights make the real count smaller, so the arrays are trimmed at the end.
  int64_t bound = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (mCoarseIndex[i] >= 0) {
      ++bound;
      continue;
    }
    for (int32_t p = 0; p < 2; ++p)
      for (int32_t q = Part(p)[i]; q < Part(p)[i + 1]; ++q) bound += mCoarseIndex[mColIndex[q]] >= 0;
  }
  if (bound > INT32_MAX) {
    this->SetErrorCode(-101);
    return;
  }
  if (!this->MallocDoubles(static_cast<int32_t>(bound), mPValues) ||
      !this->MallocInts(static_cast<int32_t>(bound), mPColumns) ||
      !this->AllocInts(n + 1, mPRowStart))
    return;
  int32_t* marker = mPointType.get();
  std::fill_n(marker, n + 1, 0);
  mMarkerOffset = 1;
  int32_t* cols = mScratchColumns.get();
  double* w = mScratchValues.get();
  int32_t count = 0;
  auto append = [&](int32_t column, double value) {
    mPColumns[count] = column;
    mPValues[count++] = value;
  };
  for (int32_t i = 0; i < n; ++i) {
    mPRowStart[i] = count;
    // A coarse point takes its own coarse value with weight 1. A fine point without strong
    // couplings gets an empty row.
    if (mCoarseIndex[i] >= 0 || mStrongCount[i] == 0) {
      if (mCoarseIndex[i] >= 0) append(mCoarseIndex[i], 1.0);
      AdvanceMarker(1);
      continue;
    }
    // The interpolatory set: the C neighbours, lower part first, at positions 1, 2, ...
    const int32_t offset = mMarkerOffset;
    int32_t used = 0;
    double sum = 0.0;
    for (int32_t p = 0; p < 2; ++p)
      for (int32_t q = Part(p)[i]; q < Part(p)[i + 1]; ++q) {
        sum += mSysValues[q];
        const int32_t j = mColIndex[q];
        if (mCoarseIndex[j] < 0) continue;
        ++used;
        cols[used] = mCoarseIndex[j];
        w[used] = mSysValues[q];
        marker[j] = used + offset;
      }
    const int32_t setEnd = used + 1;
    const double aii = mSysValues[i];
    // The total weight the row of P should carry. A diagonal of 4 with off-diagonals summing to -4
    // gives g = 1, so a constant is interpolated exactly; a single coarse neighbour receives all
    // of g.
    const double g = -sum / aii;
    // g below 0.01 (or not a number): no interpolation.
    if (g >= 0.01 && setEnd == 2) {
      append(cols[1], g);
    } else if (g >= 0.01 && setEnd > 2) {
      DistributeStrongFine(mLowerRowStart[i], mLowerRowStart[i + 1], i);
      DistributeStrongFine(mUpperRowStart[i], mUpperRowStart[i + 1], i);
      double largest = 0.0;
      for (int32_t p = 1; p < setEnd; ++p) largest = std::max(largest, w[p] / sum);
      // Small shares are dropped, and so are those of opposite sign to the sum, because the cut is
      // not negative. With theta 0.25, diagonal 4, sum -4 and w = -2.5, -1.4, -0.1, the shares are
      // 0.625, 0.35 and 0.025 and the cut is min(0.3125, 0.05), so the third goes.
      const double cut = std::min(0.5 * largest, 0.2 * mTheta * g);
      double kept = 0.0;
      for (int32_t p = 1; p < setEnd; ++p) {
        if (w[p] / sum < cut)
          w[p] = 0.0;
        else
          kept += w[p];
      }
      // Dividing by the kept weight spreads g over the entries left: in the example kept is -3.9
      // and the weights are about 0.641 and 0.359, again adding up to 1. A kept sum close to zero
      // would blow the weights up, so such a row stays empty.
      if (std::fabs(kept) > 1e-6 * std::fabs(sum))
        for (int32_t p = 1; p < setEnd; ++p)
          if (w[p] != 0) append(cols[p], -w[p] * sum / (aii * kept));
    }
    AdvanceMarker(setEnd);
  }
  mPRowStart[n] = count;
  if (!ShrinkTo(mPValues, count, count) || !ShrinkTo(mPColumns, count, count)) return;
  BuildRestriction(count);
}

GPU_AMG_LEVEL void GPU_AMG::BuildRestriction(int32_t entries) {
  if (!this->AllocDoubles(entries, mRValues) || !this->AllocInts(mCoarseCount + 1, mRRowStart) ||
      !this->AllocInts(entries + 1, mRColumns))
    return;
  // Rows of R are coarse points and its columns are fine points, so row J of R is column J of P.
  // GalerkinLowerRow depends on this.
  TransposeCsr(mSysSize, mCoarseCount, mPRowStart.get(), mPColumns.get(), mPValues.get(),
               mRRowStart.get(), mRColumns.get(), mRValues.get(), 0);
}

template <class Base, class Self>
template <class T>
inline bool GPU_AMG::ShrinkTo(EqArray<T>& a, int32_t count, int32_t keep) {
  // Also serves to enlarge an array, as GalerkinProduct does when count exceeds keep; the values
  // past keep are for the caller to fill. On failure a is left as it was.
  EqArray<T> b;
  if (!EqAllocate(count, b)) {
    this->SetErrorCode(-101);
    return false;
  }
  std::copy_n(a.get(), keep, b.get());
  a = std::move(b);
  return true;
}

// --- coarse operator

GPU_AMG_LEVEL void GPU_AMG::GalerkinProduct() {
  // The result uses the split storage of the level matrices: diagonals at 0 to nc - 1, then the
  // lower parts of all rows, then the upper parts. With mBothTriangles both parts are computed;
  // otherwise only the lower one is, and the upper is its transpose.
  const int32_t n = mSysSize, nc = mCoarseCount;
  int32_t* marker = mPointType.get();
  // Symbolic pass: a bound of the entries, every coarse column reached from row I through R,
  // A (diagonal included) and P.
  std::fill_n(marker, n + 1, -1);
  EqArray<int32_t> reached;
  if (!this->AllocInts(nc, reached)) return;
  std::fill_n(reached.get(), nc, -1);
  int64_t total = 0, lowerTotal = 0;
  for (int32_t I = 0; I < nc; ++I) {
    reached[I] = I;
    ++total;
    // Both arrays are stamped with the row number I, so a fine point is expanded once per row and
    // a coarse column is counted once per row.
    auto visit = [&](int32_t k) {
      if (marker[k] == I) return;
      marker[k] = I;
      for (int32_t e = mPRowStart[k]; e < mPRowStart[k + 1]; ++e) {
        const int32_t J = mPColumns[e];
        if (reached[J] == I) continue;
        reached[J] = I;
        ++total;
        lowerTotal += J < I;
      }
    };
    for (int32_t q = mRRowStart[I]; q < mRRowStart[I + 1]; ++q) {
      const int32_t i = mRColumns[q];
      for (int32_t r = mLowerRowStart[i]; r < mLowerRowStart[i + 1]; ++r) visit(mColIndex[r]);
      visit(i);
      for (int32_t r = mUpperRowStart[i]; r < mUpperRowStart[i + 1]; ++r) visit(mColIndex[r]);
    }
  }
  reached.reset();
  // The lower-triangle form grows to its transpose behind the lower part.
  if (total > INT32_MAX || (!mBothTriangles && nc + 2 * lowerTotal > INT32_MAX)) {
    this->SetErrorCode(-101);
    return;
  }
  if (!this->MallocDoubles(static_cast<int32_t>(total), mCoarseValues) ||
      !this->MallocInts(static_cast<int32_t>(total), mCoarseColumns) ||
      !this->AllocInts(nc + 1, mCoarseLowerRowStart) ||
      !this->AllocInts(nc + 1, mCoarseUpperRowStart))
    return;
  std::fill_n(marker, n + 1, 0);
  // The cleared marks are 0, which lies below slot 1 for this offset. The marker serves fine and
  // coarse indices alike, as nc is at most n.
  mMarkerOffset = nc;
  if (mBothTriangles) {
    mGalerkinLower = nc;
    mGalerkinUpper = nc + static_cast<int32_t>(lowerTotal);
    for (int32_t I = 0; I < nc; ++I) {
      mCoarseLowerRowStart[I] = mGalerkinLower;
      mCoarseUpperRowStart[I] = mGalerkinUpper;
      GalerkinRow(I);
    }
    mCoarseLowerRowStart[nc] = mGalerkinLower;
    mCoarseUpperRowStart[nc] = mGalerkinUpper;
    assert(mGalerkinLower <= nc + lowerTotal && mGalerkinUpper <= total);
    return;
  }
  mGalerkinPosition = nc;
  for (int32_t I = 0; I < nc; ++I) {
    mCoarseLowerRowStart[I] = mGalerkinPosition;
    GalerkinRow(I);
  }
  const int32_t end = mGalerkinPosition;
  mCoarseLowerRowStart[nc] = end;
  // Holds because a coarse point's row in P is its single 1, so each column GalerkinRow takes in
  // this form was also counted in the symbolic pass.
  assert(end <= nc + lowerTotal);
  // With nc = 3 and two lower entries, end is 5 and the size 7: three diagonals, two lower
  // entries, and two transposed ones at positions 5 and 6.
  const int32_t size = 2 * end - nc;
  if (!ShrinkTo(mCoarseValues, size, end) || !ShrinkTo(mCoarseColumns, size, end)) return;
  // Source and target are the same arrays, but the entries read lie below end and the new ones are
  // placed from end on.
  TransposeCsr(nc, nc, mCoarseLowerRowStart.get(), mCoarseColumns.get(), mCoarseValues.get(),
               mCoarseUpperRowStart.get(), mCoarseColumns.get(), mCoarseValues.get(), end);
  mGalerkinPosition = mCoarseUpperRowStart[nc];
}

GPU_AMG_LEVEL void GPU_AMG::GalerkinRow(int32_t I) {
  int32_t* marker = mPointType.get();
  int32_t* fine = mScratchColumns.get();
  double* acc = mScratchValues.get();
  double* values = mCoarseValues.get();
  int32_t* columns = mCoarseColumns.get();
  // Row I of R A over the fine columns, in slots 1, 2, ... in the order met.
  int32_t offset = mMarkerOffset;
  int32_t slots = 0;
  auto add = [&](int32_t k, double v) {
    const int32_t s = marker[k] - offset;
    if (s >= 1) {
      acc[s] += v;
      return;
    }
    ++slots;
    marker[k] = slots + offset;
    fine[slots] = k;
    acc[slots] = v;
  };
  ForRestrictedRowTerms(*this, mRRowStart.get(), mRColumns.get(), mRValues.get(), I, add);
  columns[I] = I;
  if (!mBothTriangles) {
    // The diagonal, and an entry for every coarse point b < I whose own point lies in the row.
    values[I] = GalerkinLowerRow(I);
    for (int32_t p = 1; p <= slots; ++p) {
      const int32_t b = mCoarseIndex[fine[p]];
      if (b < 0 || b >= I) continue;
      values[mGalerkinPosition] = GalerkinLowerRow(b);
      columns[mGalerkinPosition++] = b;
    }
    AdvanceMarker(slots + 1);
    return;
  }
  // (R A) P: the coarse columns of each part at their positions within the part, from 1.
  AdvanceMarker(slots + 1);
  // Read again because AdvanceMarker may have cleared the marker and reset the offset. The marks
  // of R A are no longer needed: its columns and values are in fine and acc, which frees the
  // marker for coarse columns.
  offset = mMarkerOffset;
  values[I] = 0.0;
  int32_t lower = 0, upper = 0;
  for (int32_t p = 1; p <= slots; ++p) {
    const int32_t k = fine[p];
    const double v = acc[p];
    for (int32_t e = mPRowStart[k]; e < mPRowStart[k + 1]; ++e) {
      const int32_t J = mPColumns[e];
      const double c = v * mPValues[e];
      if (J == I) {
        values[I] += c;
        continue;
      }
      // Lower and upper columns are numbered separately from 1, and J falls in just one part, so
      // its slot is unambiguous. With mGalerkinLower at 10, the third new lower column gets slot 3
      // and position 12.
      const int32_t first = J < I ? mGalerkinLower : mGalerkinUpper;
      const int32_t s = marker[J] - offset;
      if (s >= 1) {
        values[first + s - 1] += c;
        continue;
      }
      int32_t& part = J < I ? lower : upper;
      ++part;
      marker[J] = part + offset;
      values[first + part - 1] = c;
      columns[first + part - 1] = J;
    }
  }
  // Both parts used the same slot range, so the longer one decides how far the offset must move.
  AdvanceMarker(std::max(lower, upper) + 1);
  mGalerkinLower += lower;
  mGalerkinUpper += upper;
}

GPU_AMG_LEVEL double GPU_AMG::GalerkinLowerRow(int32_t J) const {
  const int32_t* marker = mPointType.get();
  const double* acc = mScratchValues.get();
  double sum = 0.0;
  for (int32_t q = mRRowStart[J]; q < mRRowStart[J + 1]; ++q) {
    const int32_t s = marker[mRColumns[q]] - mMarkerOffset;
    if (s >= 1) sum += mRValues[q] * acc[s];
  }
  return sum;
}

#undef GPU_AMG
#undef GPU_AMG_LEVEL

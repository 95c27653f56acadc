// Scalar multigrid level: configuration, sizing, the recursive set-up of the hierarchy, the
// smoother diagonal and the release of a level's arrays.
#include <algorithm>
#include <iostream>
#include <new>
#include <utility>

#include "zseqamg.h"

// --- configuration

void AmgLevelThresholds(int32_t level, double& strength, double& distribution) {
  if (level < 0) {
    strength = 0.35;
    distribution = 0.35;
  } else if (level == 0) {
    // With a diagonal of 4 and couplings -1 and -0.7, the largest opposite-sign coupling is -1 and
    // the quotients are 1 and 0.7. At 0.75 only the first counts as strong; at the 0.45 of levels
    // 1 and 2 both do.
    strength = 0.75;
    distribution = 0.35;
  } else if (level <= 2) {
    strength = 0.45;
    distribution = 0.35;
  } else {
    strength = 0.35;
    distribution = 0.45;
  }
}

void ZSEqSolverAmgScalarPreconditioner::SetLevel(int32_t level) {
  // The splitting tests couplings against mStrengthThreshold, so the level number has to be set
  // before BuildLevel runs.
  mLevel = level;
  AmgLevelThresholds(level, mStrengthThreshold, mInterpThreshold);
}

// Reaches the levels that exist at the time of the call. A level created later copies the weight
// from the level above it in CreateAndBuildNextLevel.
void ZSEqSolverAmgScalarPreconditioner::PropagateSmootherWeight(double w) {
  for (ZSEqSolverAmgScalarPreconditioner* l = this; l; l = l->mNextLevel.get())
    l->mSmootherWeight = w;
}

bool ZSEqSolverAmgScalarPreconditioner::IsSkippedLevel() const {
  // Scheme 2 skips the odd levels 1, 3, 5 and so on, scheme 1 skips level 1 alone, and other
  // values skip none. Level 0 is kept under either scheme.
  return (mSkipScheme == 2 && (mLevel & 1) != 0) || (mSkipScheme == 1 && mLevel == 1);
}

void ZSEqSolverAmgScalarPreconditioner::SetSizeForLevel(int32_t n, int32_t vectorCount) {
  mVectorCount = vectorCount;
  ZSEqSolver::SetSize(n);
  if (GetErrorCode() < 0) return;
  const int32_t work = (n + 1) * vectorCount;
  if (!AllocDoubles(work, mWorkA) || !AllocDoubles(work, mWorkB) ||
      !AllocDoubles(n + 1, mMaxNegCoupling) || !AllocInts(n + 1, mPointType) || !AllocInts(n + 1, mCoarseNumber) ||
      !AllocInts(n + 1, mCoarseList) || !AllocInts(n + 1, mStrongCount))
    return;
  // SortStrongConnections fills the counts of undecided rows only. An isolated row keeps this
  // zero, and KeepFinePoint, which reads the count of every non-coarse point, then leaves it fine
  // because the count is below 2.
  std::fill_n(mStrongCount.get(), n + 1, 0);
  mNewSystem = 1;
}

// Sizes the two row-pointer arrays for n rows and the right-hand side and solution for all vectors
// together. If an allocation fails, the working pointers and mOwnsMatrix stay as they were.
void AllocLevelSystem(ZSEqSolver& s, int32_t n, int32_t entries, int32_t vectors) {
  ZSEqSolver::OwnedSystem& o = s.mOwnedSystem;
  if (!s.AllocInts(n + 1, o.lowerRowStart) || !s.AllocInts(n + 1, o.upperRowStart) ||
      !s.AllocInts(entries, o.colIndex) || !s.AllocDoubles(entries, o.values) ||
      !s.AllocDoubles(vectors * n, o.rhs) || !s.AllocDoubles(vectors * n, o.unknowns))
    return;
  // The working pointers are plain views into mOwnedSystem, which keeps the ownership; whoever
  // resets those arrays must clear the views too, as FreeLevelMatrix does for the matrix.
  s.mLowerRowStart = o.lowerRowStart.get();
  s.mUpperRowStart = o.upperRowStart.get();
  s.mColIndex = o.colIndex.get();
  s.mSysValues = o.values.get();
  s.mSysRhs = o.rhs.get();
  s.mSysUnknowns = o.unknowns.get();
  s.mOwnsMatrix = 1;
}

// Hands out borrowed pointers, so the result is good only as long as the solver keeps the same
// arrays. Take it again after a new allocation.
AmgComponentArrays LevelSystemArrays(ZSEqSolver& s) {
  AmgComponentArrays a;
  a.lowerRowStart = s.mLowerRowStart;
  a.upperRowStart = s.mUpperRowStart;
  a.values = s.mSysValues;
  a.colIndex = s.mColIndex;
  a.activeDofs = s.mActiveDofs.get();
  a.rhs = s.mSysRhs;
  a.solution = s.mSysUnknowns;
  return a;
}

void ZSEqSolverAmgScalarPreconditioner::AllocComponentMatrix(int32_t n, int32_t entries) {
  // Uses mVectorCount as it stands, so the vector count must be set before the right-hand side and
  // solution are sized here.
  AllocLevelSystem(*this, n, entries, mVectorCount);
}

AmgComponentArrays ZSEqSolverAmgScalarPreconditioner::ExportComponentArrays() {
  return LevelSystemArrays(*this);
}

ZSEqSolverAmgScalarPreconditioner* ZSEqSolverAmgScalarPreconditioner::CreateNextLevel() {
  // A failed allocation comes back as null together with error -101, and the caller has to test
  // the pointer. Ownership passes to the caller, which stores the level in mNextLevel.
  auto* next = new (std::nothrow) ZSEqSolverAmgScalarPreconditioner();
  if (!next) SetErrorCode(-101);
  return next;
}

int32_t ZSEqSolverAmgScalarPreconditioner::LevelCount() const {
  int32_t count = 1;
  for (const ZSEqSolverAmgScalarPreconditioner* l = mNextLevel.get(); l; l = l->mNextLevel.get())
    ++count;
  return count;
}

int32_t ZSEqSolverAmgScalarPreconditioner::GetNonZeroCount() {
  // The sum is kept in 64 bits because two levels of 1.5 billion entries each already exceed the
  // int32_t range; the result is then capped at INT32_MAX. A skipped level adds nothing.
  int64_t total = IsSkippedLevel() ? 0 : mActiveNonZeros;
  if (mNextLevel) total += mNextLevel->GetNonZeroCount();
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// --- release

void ZSEqSolverAmgScalarPreconditioner::FreeSplittingScratch() {
  // The heap compares points through a raw pointer into mMeasure, so the two are released
  // together. WeightedDependentCount reads the dependant lists and cannot be used after this.
  mMeasure.reset();
  mMarker.reset();
  mDependRowStart.reset();
  mDependCols.reset();
  mMeasureHeap.reset();
}

// The matrix of this level (its own, from AllocComponentMatrix or taken over from the level
// above); the right-hand side and solution stay.
void ZSEqSolverAmgScalarPreconditioner::FreeLevelMatrix() {
  OwnedSystem& o = mOwnedSystem;
  for (EqArray<int32_t>* a : {&o.lowerRowStart, &o.upperRowStart, &o.colIndex}) a->reset();
  for (EqArray<int32_t>* a : {&mCrossBlockStart, &mCrossRows, &mCrossRowStart, &mCrossCols})
    a->reset();
  mCrossValues.reset();
  o.values.reset();
  mLowerRowStart = mUpperRowStart = mColIndex = nullptr;
  mSysValues = nullptr;
}

// The coarse matrix arrays are the next level's once it exists; only what is still here goes.
void ZSEqSolverAmgScalarPreconditioner::ReleaseCoarseOperator() {
  mCoarseLowerRowStart.reset();
  mCoarseUpperRowStart.reset();
  mCoarseValues.reset();
  mCoarseColIndex.reset();
  mCoarseRhs.reset();
  mCoarseUnknowns.reset();
  mNextActiveDofs.reset();
  mRestrictWeights.reset();
  mRestrictRowStart.reset();
  mRestrictCols.reset();
  mProlongWeights.reset();
  mProlongRowStart.reset();
  mProlongCols.reset();
  mCoarseCount = 0;
}

// The levels below go first: they borrow this level's coarse right-hand side and solution.
void ZSEqSolverAmgScalarPreconditioner::Release() {
  mNextLevel.reset();
  mCoarsestLu.reset();
  ReleaseCoarseOperator();
  mInterpWeights.reset();
  mInterpRowStart.reset();
  mInterpCols.reset();
  FreeSplittingScratch();
  mWorkA.reset();
  mWorkB.reset();
  mPointType.reset();
  mMaxNegCoupling.reset();
  // This pointer may refer to the storage of mMaxNegCoupling, released just above, and would
  // dangle if it were kept.
  mSmootherDiag = nullptr;
  mCoarseNumber.reset();
  mCoarseList.reset();
  mStrongCount.reset();
  for (EqArray<int32_t>* a : {&mCrossBlockStart, &mCrossRows, &mCrossRowStart, &mCrossCols})
    a->reset();
  mCrossValues.reset();
  // A borrowed matrix is left to its owner; an owned one goes with the base release.
  if (!mOwnsMatrix) {
    mLowerRowStart = mUpperRowStart = mColIndex = nullptr;
    mSysValues = nullptr;
  }
}

// --- set-up

void ZSEqSolverAmgScalarPreconditioner::SelectCoarsePoints() {
  SplitCoarseFine();
  if (GetErrorCode() < 0) return;
  const int32_t n = mActiveCount;
  // Numbers the coarse points in ascending order. For the types coarse, fine, coarse, fine,
  // mCoarseNumber becomes 0, -1, 1, -1 and mCoarseList starts with 0, 2.
  int32_t nc = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (mPointType[i] == kAmgCoarse) {
      mCoarseNumber[i] = nc;
      mCoarseList[nc++] = i;
    } else {
      mCoarseNumber[i] = -1;
    }
  }
  mCoarseCount = nc;
  // Without a coarse point there is nothing to interpolate from, so set-up stops before any coarse
  // array is sized.
  if (nc == 0) {
    SetErrorCode(-102);
    return;
  }
  BuildInterpolation();
  if (GetErrorCode() < 0) return;
  if (!AllocDoubles(nc * mVectorCount, mCoarseRhs) ||
      !AllocDoubles(nc * mVectorCount, mCoarseUnknowns) || !AllocInts(nc, mNextActiveDofs))
    return;
  std::fill_n(mCoarseUnknowns.get(), nc, 0.0);
}

// Adds to each diagonal the couplings that share its sign. Only the lower parts are walked, so
// each entry is credited to both its row and its column, which relies on a symmetric matrix. With
// diagonals 4 and 3, a coupling of 0.5 gives 4.5 and 3.5, while one of -0.5 changes neither.
void LumpSameSignCouplings(const ZSEqSolver& s, int32_t n, double* d) {
  const double* a = s.mSysValues;
  for (int32_t i = 0; i < n; ++i) d[i] = a[i];
  for (int32_t j = 0; j < n; ++j) {
    const double ajj = a[j];
    for (int32_t q = s.mLowerRowStart[j]; q < s.mLowerRowStart[j + 1]; ++q) {
      if (a[q] * ajj > 0) {
        d[j] += a[q];
        d[s.mColIndex[q]] += a[q];
      }
    }
  }
}

void ZSEqSolverAmgScalarPreconditioner::BuildSmootherDiagonal() {
  // Reuses the storage of mMaxNegCoupling, whose values the splitting compares against, so this
  // must not run until the splitting of this level is finished.
  mSmootherDiag = mMaxNegCoupling.get();
  LumpSameSignCouplings(*this, mActiveCount, mSmootherDiag);
}

void ZSEqSolverAmgScalarPreconditioner::BuildCoarsestLu() {
  mCoarsestLu.reset(new (std::nothrow) ZSEqSolverLU());
  ZSEqSolverLU* lu = mCoarsestLu.get();
  if (!lu) {
    SetErrorCode(-101);
    return;
  }
  lu->mVectorCount = mVectorCount;
  lu->mPrintFlags |= mPrintFlags;
  // The qualified name calls the base class sizing directly, bypassing any override in the LU
  // solver.
  lu->ZSEqSolver::SetSize(mActiveCount);
  if (GetErrorCode() < 0) return;
  lu->SetMatrix(mLowerRowStart, mUpperRowStart, mColIndex, mSysValues, mSysRhs, mSysUnknowns);
  if (GetErrorCode() < 0) return;
  lu->Factorize();
}

double ZSEqSolverAmgScalarPreconditioner::CreateAndBuildNextLevel() {
  mNextLevel.reset(CreateNextLevel());
  ZSEqSolverAmgScalarPreconditioner* next = mNextLevel.get();
  if (!next) return GetErrorCode();
  next->mPrintFlags |= mPrintFlags;
  next->mFullGalerkin = mFullGalerkin;
  next->mSmootherKind = mSmootherKind;
  next->mSmootherWeight = mSmootherWeight;
  // Sets the thresholds from the new depth, so they are not copied from this level like the
  // smoother settings.
  next->SetLevel(mLevel + 1);
  next->SetSizeForLevel(mCoarseCount, mVectorCount);
  if (GetErrorCode() < 0) return GetErrorCode();
  next->mResidualScale = -0.0001;
  SetSolverThreads(next, mThreads, false);
  next->mSkipScheme = mSkipScheme;
  BuildGalerkinOperator();
  if (GetErrorCode() < 0) return GetErrorCode();
  // Has to come before the moves below, while the coarse arrays can still be reached through this
  // level's members.
  next->SetMatrix(mCoarseLowerRowStart.get(), mCoarseUpperRowStart.get(), mCoarseColIndex.get(),
                  mCoarseValues.get(), mCoarseRhs.get(), mCoarseUnknowns.get());
  if (GetErrorCode() < 0) return GetErrorCode();
  // The next level holds its matrix from here on; the right-hand side and solution stay here.
  OwnedSystem& o = next->mOwnedSystem;
  o.lowerRowStart = std::move(mCoarseLowerRowStart);
  o.upperRowStart = std::move(mCoarseUpperRowStart);
  o.colIndex = std::move(mCoarseColIndex);
  o.values = std::move(mCoarseValues);
  // Marks the matrix as owned, so that Release of the next level leaves it to the base release
  // instead of dropping the pointers as borrowed.
  next->mOwnsMatrix = 1;
  next->SetActiveDofs(mNextActiveCount, mNextActiveDofs.get());
  // A skipped level never smooths: its matrix is not needed once the next one exists.
  if (IsSkippedLevel()) FreeLevelMatrix();
  return GetErrorCode();
}

double ZSEqSolverAmgScalarPreconditioner::BuildLevel() {
  if (mPrintFlags & 8)
    std::cout << "Level: " << mLevel << "\tNo Domain DOFs: " << mActiveCount << std::endl;
  if (GetErrorCode() < 0) return GetErrorCode();

  const int32_t n = mActiveCount;
  if (n > kAmgDirectLimit) {
    RowStatistics();
    SelectCoarsePoints();
    if (GetErrorCode() < 0) return GetErrorCode();
    // Coarse numbers were given out in ascending order, so the list becomes 0, 1, 2 up to the
    // coarse count less one: every unknown of the next level is active.
    mNextActiveCount = 0;
    for (int32_t i = 0; i < n; ++i)
      if (mCoarseNumber[i] >= 0) mNextActiveDofs[mNextActiveCount++] = mCoarseNumber[i];
    // Coarsen on while it pays; a stalled level too large for a dense LU goes on as long as
    // points are still removed.
    const bool pays = n * 0.8 > mNextActiveCount;
    // From 1000 points, 790 left is a gain worth another level, but 850 is not. The 850 case still
    // continues if 1000 exceeds kAmgDenseLuLimit, and the level cap ends such slow coarsening.
    const bool mustGoOn = !pays && n > kAmgDenseLuLimit && mNextActiveCount < n &&
                          mLevel + 1 < kAmgMaxLevels;
    if (pays || mustGoOn) {
      if (CreateAndBuildNextLevel() < 0) return GetErrorCode();
    }
  }

  if (mNextLevel) {
    // Only the Jacobi steps divide by the smoother diagonal.
    if (!IsSkippedLevel() && mSmootherKind == 3) BuildSmootherDiagonal();
    // The couplings between SOR blocks are listed here, so that the cycle allocates nothing.
    if (!IsSkippedLevel() && mSmootherKind != 3 && SmoothsInBlocks() && !FindBlockCouplings())
      return GetErrorCode();
    // The recursion comes last because the next level already has its matrix and active list, and
    // this level's smoother data is in place.
    mNextLevel->BuildLevel();
  } else if (n > kAmgDenseLuLimit) {
    // Neither coarsened further nor small enough for a dense LU.
    SetErrorCode(-104);
  } else {
    // Reached by a level small enough to skip the splitting, and by one whose coarsening stalled
    // at a size the dense LU still accepts.
    BuildCoarsestLu();
  }
  return GetErrorCode();
}

// Scalar multigrid level: configuration, sizing, the recursive set-up of the hierarchy, the
// smoother diagonal and the release of a level's arrays.
#include <algorithm>
#include <iostream>
#include <new>

#include "zseqamg.h"

ZSEqSolverAmgScalarPreconditioner::~ZSEqSolverAmgScalarPreconditioner() {
  ZSEqSolverAmgScalarPreconditioner::Release();
}

// --- configuration

void ZSEqSolverAmgScalarPreconditioner::SetLevel(int32_t level) {
  mLevel = level;
  if (level < 0) {
    mStrengthThreshold = 0.35;
    mInterpThreshold = 0.35;
  } else if (level == 0) {
    mStrengthThreshold = 0.75;
    mInterpThreshold = 0.35;
  } else if (level <= 2) {
    mStrengthThreshold = 0.45;
    mInterpThreshold = 0.35;
  } else {
    mStrengthThreshold = 0.35;
    mInterpThreshold = 0.45;
  }
}

void ZSEqSolverAmgScalarPreconditioner::PropagateSmootherWeight(double w) {
  for (ZSEqSolverAmgScalarPreconditioner* l = this; l; l = l->mNextLevel) l->mSmootherWeight = w;
}

bool ZSEqSolverAmgScalarPreconditioner::IsSkippedLevel() const {
  return (mSkipScheme == 2 && (mLevel & 1) != 0) || (mSkipScheme == 1 && mLevel == 1);
}

void ZSEqSolverAmgScalarPreconditioner::SetSizeForLevel(int32_t n, int32_t vectorCount) {
  mVectorCount = vectorCount;
  ZSEqSolver::SetSize(n);
  if (GetErrorCode() < 0) return;
  const int32_t work = (n + 1) * vectorCount;
  if (!AllocDoubles(work, mWorkA) || !AllocDoubles(work, mWorkB) ||
      !AllocDoubles(n + 1, mMaxNegCoupling) || !AllocInts(n + 1, mLocalList) ||
      !AllocInts(n + 1, mPointType) || !AllocInts(n + 1, mCoarseNumber) ||
      !AllocInts(n + 1, mCoarseList) || !AllocInts(n + 1, mStrongCount))
    return;
  std::fill(mStrongCount, mStrongCount + n + 1, 0);
  mNewSystem = 1;
}

void ZSEqSolverAmgScalarPreconditioner::AllocComponentMatrix(int32_t n, int32_t entries) {
  if (!AllocInts(n + 1, mLowerRowStart) || !AllocInts(n + 1, mUpperRowStart) ||
      !AllocInts(entries, mColIndex) || !AllocDoubles(entries, mSysValues) ||
      !AllocDoubles(mVectorCount * n, mSysRhs) || !AllocDoubles(mVectorCount * n, mSysUnknowns))
    return;
  mOwnsMatrix = 1;
}

AmgComponentArrays ZSEqSolverAmgScalarPreconditioner::ExportComponentArrays() {
  AmgComponentArrays a;
  a.lowerRowStart = mLowerRowStart;
  a.upperRowStart = mUpperRowStart;
  a.values = mSysValues;
  a.colIndex = mColIndex;
  a.activeDofs = mActiveDofs;
  a.rhs = mSysRhs;
  a.solution = mSysUnknowns;
  return a;
}

ZSEqSolverAmgScalarPreconditioner* ZSEqSolverAmgScalarPreconditioner::CreateNextLevel() {
  auto* next = new (std::nothrow) ZSEqSolverAmgScalarPreconditioner();
  if (!next) SetErrorCode(-101);
  return next;
}

int32_t ZSEqSolverAmgScalarPreconditioner::LevelCount() const {
  int32_t count = 1;
  for (const ZSEqSolverAmgScalarPreconditioner* l = mNextLevel; l; l = l->mNextLevel) ++count;
  return count;
}

int32_t ZSEqSolverAmgScalarPreconditioner::GetNonZeroCount() {
  int64_t total = IsSkippedLevel() ? 0 : mActiveNonZeros;
  if (mNextLevel) total += mNextLevel->GetNonZeroCount();
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// --- release

void ZSEqSolverAmgScalarPreconditioner::FreeSplittingScratch() {
  DeleteArray(mMeasure);
  DeleteArray(mMarker);
  DeleteArray(mDependRowStart);
  DeleteArray(mDependCols);
  delete mMeasureHeap;
  mMeasureHeap = nullptr;
}

void ZSEqSolverAmgScalarPreconditioner::FreeLevelMatrix() {
  // Matrices of deeper levels are the parent's coarse arrays (plain heap); a level-0 matrix
  // from AllocComponentMatrix is owned and goes with the base release.
  if (mOwnsMatrix) {
    DeleteArray(mLowerRowStart);
    DeleteArray(mUpperRowStart);
    DeleteArray(mSysValues);
    DeleteArray(mColIndex);
  } else {
    FreeArray(mLowerRowStart);
    FreeArray(mUpperRowStart);
    FreeArray(mSysValues);
    FreeArray(mColIndex);
  }
  mFreedLentMatrix = true;
}

void ZSEqSolverAmgScalarPreconditioner::ReleaseCoarseOperator() {
  const bool lentAway = mNextLevel && mNextLevel->mFreedLentMatrix;
  if (lentAway) {
    mCoarseLowerRowStart = nullptr;
    mCoarseUpperRowStart = nullptr;
    mCoarseValues = nullptr;
    mCoarseColIndex = nullptr;
  } else {
    FreeArray(mCoarseLowerRowStart);
    FreeArray(mCoarseUpperRowStart);
    FreeArray(mCoarseValues);
    FreeArray(mCoarseColIndex);
  }
  DeleteArray(mCoarseRhs);
  DeleteArray(mCoarseUnknowns);
  DeleteArray(mNextActiveDofs);
  DeleteArray(mRestrictWeights);
  DeleteArray(mRestrictRowStart);
  DeleteArray(mRestrictCols);
  mCoarseCount = 0;
}

void ZSEqSolverAmgScalarPreconditioner::Release() {
  ReleaseCoarseOperator();
  FreeArray(mInterpWeights);
  FreeArray(mInterpRowStart);
  FreeArray(mInterpCols);
  DeleteArray(mDistributeSlots);
  FreeSplittingScratch();
  DeleteArray(mWorkA);
  DeleteArray(mWorkB);
  DeleteArray(mLocalList);
  DeleteArray(mPointType);
  DeleteArray(mMaxNegCoupling);
  mSmootherDiag = nullptr;
  DeleteArray(mCoarseNumber);
  DeleteArray(mCoarseList);
  DeleteArray(mStrongCount);
  delete mNextLevel;
  mNextLevel = nullptr;
  delete mCoarsestLu;
  mCoarsestLu = nullptr;
  // A lent matrix is not the base's to free; an owned one goes with the base release.
  if (!mOwnsMatrix && !mFreedLentMatrix) {
    mLowerRowStart = nullptr;
    mUpperRowStart = nullptr;
    mSysValues = nullptr;
    mColIndex = nullptr;
  }
}

// --- set-up

void ZSEqSolverAmgScalarPreconditioner::SelectCoarsePoints() {
  SplitCoarseFine();
  if (GetErrorCode() < 0) return;
  const int32_t n = mActiveCount;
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
  if (nc == 0) {
    SetErrorCode(-102);
    return;
  }
  if (!AllocInts(nc, mDistributeSlots)) return;
  BuildInterpolation();
  DeleteArray(mDistributeSlots);
  if (GetErrorCode() < 0) return;
  if (!AllocDoubles(nc * mVectorCount, mCoarseRhs) ||
      !AllocDoubles(nc * mVectorCount, mCoarseUnknowns) || !AllocInts(nc, mNextActiveDofs))
    return;
  std::fill(mCoarseUnknowns, mCoarseUnknowns + nc, 0.0);
}

void ZSEqSolverAmgScalarPreconditioner::BuildSmootherDiagonal() {
  const int32_t n = mActiveCount;
  mSmootherDiag = mMaxNegCoupling;
  for (int32_t i = 0; i < n; ++i) mSmootherDiag[i] = mSysValues[i];
  for (int32_t j = 0; j < n; ++j) {
    const double ajj = mSysValues[j];
    for (int32_t q = mLowerRowStart[j]; q < mLowerRowStart[j + 1]; ++q) {
      const double a = mSysValues[q];
      if (a * ajj > 0) {
        mSmootherDiag[j] += a;
        mSmootherDiag[mColIndex[q]] += a;
      }
    }
  }
}

void ZSEqSolverAmgScalarPreconditioner::BuildCoarsestLu() {
  auto* lu = new (std::nothrow) ZSEqSolverLU();
  if (!lu) {
    SetErrorCode(-101);
    return;
  }
  mCoarsestLu = lu;
  lu->mVectorCount = mVectorCount;
  lu->mPrintFlags |= mPrintFlags;
  lu->ZSEqSolver::SetSize(mActiveCount);
  if (GetErrorCode() < 0) return;
  lu->SetMatrix(mLowerRowStart, mUpperRowStart, mColIndex, mSysValues, mSysRhs, mSysUnknowns);
  if (GetErrorCode() < 0) return;
  lu->Factorize();
}

double ZSEqSolverAmgScalarPreconditioner::CreateAndBuildNextLevel() {
  ZSEqSolverAmgScalarPreconditioner* next = CreateNextLevel();
  if (!next) return GetErrorCode();
  mNextLevel = next;
  next->mPrintFlags |= mPrintFlags;
  next->mFullGalerkin = mFullGalerkin;
  next->mSmootherKind = mSmootherKind;
  next->mSmootherWeight = mSmootherWeight;
  next->SetLevel(mLevel + 1);
  next->SetSizeForLevel(mCoarseCount, mVectorCount);
  if (GetErrorCode() < 0) return GetErrorCode();
  next->mResidualScale = -0.0001;
  SetSolverThreads(next, mThreads, false);
  next->mSkipScheme = mSkipScheme;
  BuildGalerkinOperator();
  if (GetErrorCode() < 0) return GetErrorCode();
  next->SetMatrix(mCoarseLowerRowStart, mCoarseUpperRowStart, mCoarseColIndex, mCoarseValues,
                  mCoarseRhs, mCoarseUnknowns);
  if (GetErrorCode() < 0) return GetErrorCode();
  next->SetActiveDofs(mNextActiveCount, mNextActiveDofs);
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
    mNextActiveCount = 0;
    for (int32_t i = 0; i < n; ++i)
      if (mCoarseNumber[i] >= 0) mNextActiveDofs[mNextActiveCount++] = mCoarseNumber[i];
    // Coarsen on while it pays; a stalled level too large for a dense LU goes on as long as
    // points are still removed.
    const bool pays = n * 0.8 > mNextActiveCount;
    const bool mustGoOn = !pays && n > kAmgDenseLuLimit && mNextActiveCount < n &&
                          mLevel + 1 < kAmgMaxLevels;
    if (pays || mustGoOn) {
      if (CreateAndBuildNextLevel() < 0) return GetErrorCode();
    }
  }

  if (mNextLevel) {
    if (!IsSkippedLevel()) BuildSmootherDiagonal();
    mNextLevel->BuildLevel();
  } else if (n > kAmgDenseLuLimit) {
    // Neither coarsened further nor small enough for a dense LU.
    SetErrorCode(-104);
  } else {
    BuildCoarsestLu();
  }
  return GetErrorCode();
}

// The device part of ZSEqSolverGpuAmgLevel (included by gpuamglevel.h): the upload of a built
// hierarchy level by level, the V-cycle on the device and the release of the device storage.
//
// A level with a next level holds on the device its matrix (segmented, unless the cycle skips
// it), diagonal, b, x and work vector w of its n rows, the inverse lumped diagonal, and R and P
// in plain compressed rows; its coarse vectors are the next level's b and x, which that level
// owns and frees. The coarsest level holds only b and x, which its LU borrows too. Every row of
// a level is active in order, so device indices are row numbers.
#pragma once

#define GPU_AMG_LEVEL template <class Base, class Self> inline
#define GPU_AMG ZSEqSolverGpuAmgLevel<Base, Self>

// --- upload

GPU_AMG_LEVEL bool GPU_AMG::UploadLevel(int32_t blocks) {
  if (this->GetErrorCode() < 0) return false;
  if (!mNextLevel) return UploadCoarsest();
  // The base uploads the system; for a skipped level it stops after the device b and x.
  const bool uploaded = Base::UploadSystem(blocks);
  if (this->GetErrorCode() < 0) return false;
  if (!uploaded && !(IsMatrixSkipped() && this->mDeviceSystemAllocated)) return false;
  if (!UploadTransfers()) return false;
  const int32_t n = mSysSize;
  if (!IsMatrixSkipped() &&
      (!this->devOk(this->mDev.Write(this->mDevWork, mLumpedDiagonal, n * sizeof(double))) ||
       !this->devOk(this->mDev.CalcInvD(n, mDevInverseDiagonal, this->mDevWork))))
    return false;
  FreeLevelHostArrays();
  if (!mNextLevel->UploadLevel(1)) return false;
  mDevCoarseRhs.Bind(mNextLevel->mDevRhs);
  mDevCoarseSolution.Bind(mNextLevel->mDevSolution);
  return true;
}

GPU_AMG_LEVEL bool GPU_AMG::UploadCoarsest() {
  const int32_t n = mSysSize;
  this->mDeviceSize = n;
  if (!this->AllocDeviceDoubles(n, this->mDevRhs) ||
      !this->AllocDeviceDoubles(n, this->mDevSolution))
    return false;
  this->mDeviceSystemAllocated = true;
  FreeLevelHostArrays();
  if (mCoarsestLu) {
    mCoarsestLu->BindDeviceVectors(this->mDevRhs, this->mDevSolution);
    mCoarsestLu->KeepOnlyFactors();
  }
  return this->GetErrorCode() >= 0;
}

// The inverse lumped diagonal (not for a skipped level), then R and P: row pointers, values,
// columns of each.
GPU_AMG_LEVEL bool GPU_AMG::UploadTransfers() {
  const int32_t n = mSysSize, nc = mCoarseCount;
  if (!IsMatrixSkipped() && !this->AllocDeviceDoubles(n, mDevInverseDiagonal)) return false;
  if (nc == 0) return true;
  const int32_t e = mPRowStart[n];
  return UploadArray(mRRowStart.get(), nc + 1, mDevRRowStart) &&
         UploadArray(mRValues.get(), e, mDevRValues) &&
         UploadArray(mRColumns.get(), e, mDevRColumns) &&
         UploadArray(mPRowStart.get(), n + 1, mDevPRowStart) &&
         UploadArray(mPValues.get(), e, mDevPValues) &&
         UploadArray(mPColumns.get(), e, mDevPColumns);
}

template <class Base, class Self>
template <class T>
inline bool GPU_AMG::UploadArray(const T* host, int64_t count, Array& a) {
  const bool made = std::is_same_v<T, double> ? this->AllocDeviceDoubles(count, a)
                                              : this->AllocDeviceInts(count, a);
  return made && (count == 0 || this->devOk(this->mDev.Write(a, host, count * sizeof(T))));
}

GPU_AMG_LEVEL void GPU_AMG::FreeLevelHostArrays() {
  FreeOwnHostArrays();
  // The base's host arrays: work vector, active list, owned matrix, b and x, host vector and
  // the maps (a level's device index is its row number).
  ZSEqSolver::Release();
  this->mHostVector.reset();
  this->mDeviceToHost.reset();
  this->mHostToDevice.reset();
  this->mMapSize = 0;
  this->mLowerRowStart = this->mUpperRowStart = this->mColIndex = nullptr;
  this->mSysValues = this->mSysRhs = this->mSysUnknowns = nullptr;
  this->mOwnsMatrix = 0;
}

// --- V-cycle

GPU_AMG_LEVEL double GPU_AMG::SolveSysEquations() {
  if (mActiveCount == 0 || this->GetErrorCode() < 0 || !this->mDeviceSystemAllocated)
    return this->mSumResidual;
  if (!mNextLevel) {
    if (mCoarsestLu) mCoarsestLu->SolveSysEquations();
    return this->mSumResidual;
  }
  if (!mDevCoarseRhs.p || !mDevCoarseSolution.p) return this->mSumResidual;
  auto& dev = this->mDev;
  const int32_t n = this->mDeviceSize, nc = mCoarseCount;
  const double w = mSmootherWeight;
  const bool skipped = IsMatrixSkipped();
  Array& b = this->mDevRhs;
  Array& x = this->mDevSolution;
  Array& r = this->mDevWork;
  Array& coarseB = *mDevCoarseRhs.p;
  Array& coarseX = *mDevCoarseSolution.p;
  auto ok = [this](bool done) { return this->devOk(done); };
  // Pre-smoothing from x = 0 in one step (x = w D^-1 b) and the residual, then the restriction
  // of the residual; a skipped level restricts b itself.
  if (!skipped) {
    if (!ok(dev.SorJacobiSmooth(n, w, b, mDevInverseDiagonal, x)) ||
        !this->ComputeDeviceResidual())
      return this->mSumResidual;
  } else if (!ok(dev.Fill(n, x, 0.0))) {
    return this->mSumResidual;
  }
  if (!ok(dev.CsrMatVec(nc, coarseB, skipped ? b : r, mDevRValues, mDevRColumns, mDevRRowStart)))
    return this->mSumResidual;
  mNextLevel->SolveSysEquations();
  if (this->GetErrorCode() < 0) return this->mSumResidual;
  // Interpolation and correction, then two damped Jacobi steps.
  if (!ok(dev.CsrMatVec(n, r, coarseX, mDevPValues, mDevPColumns, mDevPRowStart)) ||
      !ok(dev.AddInPlace(n, r, x)) || skipped)
    return this->mSumResidual;
  for (int step = 0; step < 2; ++step)
    if (!this->ComputeDeviceResidual() ||
        !ok(dev.SorJacobiSmoothInc(n, w, r, mDevInverseDiagonal, x)))
      break;
  return this->mSumResidual;
}

// --- release

GPU_AMG_LEVEL void GPU_AMG::ReleaseDeviceSystem() {
  if (mCoarsestLu) mCoarsestLu->DropDeviceVectors();
  Base::ReleaseDeviceSystem();
  FreeLevelDeviceArrays();
  if (mNextLevel) mNextLevel->ReleaseDeviceSystem();
}

#undef GPU_AMG
#undef GPU_AMG_LEVEL

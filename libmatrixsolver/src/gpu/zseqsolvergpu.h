// The host part of the device solver bases, written once over a back end B: device numbering,
// segmented packing, upload, device product, residual, device convergence test and download.
// ZSEqSolverOpenCL and ZSEqSolverCuda are its instances; tests use a host back end.
//
// The back end B provides (device arrays of type B::Array, every operation reporting success):
//   AllocDoubles(n, a), AllocInts(n, a)       n >= 1 elements
//   Free(a)
//   Write(a, host, bytes), Read(a, host, bytes)        blocking copies
//   PrescanMtxVect(E, rows, y, x, sums, values, columns, rowIndex)   y = off-diagonal product
//   VplusV1xV2(n, v, a, b, out)                                      out = v + a b
//   Axpy(n, s, x, y, out)                                            out = s x + y
//   Copy(n, from, to), Fill(n, x, value)                             to = from, x = value
//   CalcInvD(n, invD, d)                                             invD = 1 / d
//   CsrMatVec(rows, y, x, values, columns, rowStart)   y = A x, plain compressed rows
//   SorJacobiSmooth(n, w, r, invD, x), SorJacobiSmoothInc(...)   x = w invD r, x += w invD r
//   AddInPlace(n, a, x)                                              x += a
//   NormL2(n, x), Dot(n, x, y)   -> double, kClFailure (1e37) when they cannot run
//   AllocHost(bytes, p), FreeHost(p)   host staging (page-locked for CUDA); a refusal sets
//                                      B::kHostFailure
//
// Device unknowns: with a coupled set, device index 0 is the coupled unknown (every coupled
// equation maps to it) and the active equations follow in the order of the active list.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>

#include "gpu/clbuffer.h"
#include "zseqsolver.h"

// Host staging memory of a back end, released through it.
template <class B, class T>
struct GpuStaging {
  T* p = nullptr;
  B* dev = nullptr;
  GpuStaging() = default;
  GpuStaging(const GpuStaging&) = delete;
  GpuStaging& operator=(const GpuStaging&) = delete;
  ~GpuStaging() { reset(); }
  T& operator[](size_t i) const { return p[i]; }
  T* get() const { return p; }
  void reset() {
    if (p) {
      void* q = p;
      dev->FreeHost(q);
    }
    p = nullptr;
  }
};

template <class B>
class ZSEqSolverGpu : public ZSEqSolver {
 public:
  using Array = typename B::Array;
  static constexpr double kFailure = kClFailure;

  ZSEqSolverGpu() = default;
  ~ZSEqSolverGpu() override { ReleaseGpu(); }

  // The base SetSize, then the host vector of n + 1 doubles.
  void SetSize(int32_t n) override {
    ZSEqSolver::SetSize(n);
    if (mWork) AllocDoubles(n + 1, mHostVector);
  }
  int32_t MapDof(int32_t dof) override {
    return dof >= 0 && dof < mMapSize && mHostToDevice ? mHostToDevice[dof] : -1;
  }
  void Release() override { ReleaseGpu(); }

  // Stores the device size; the two maps (-1 filled) and the device work vector.
  virtual bool AllocDofMaps(int32_t deviceSize, int32_t mapSize) {
    mDeviceSize = deviceSize;
    mMapSize = mapSize;
    if (!AllocInts(std::max(deviceSize, 1), mDeviceToHost) ||
        !AllocInts(std::max(mapSize, 1), mHostToDevice) ||
        !AllocDeviceDoubles(deviceSize, mDevWork))
      return false;
    std::fill(mHostToDevice.get(), mHostToDevice.get() + std::max(mapSize, 1), -1);
    std::fill(mDeviceToHost.get(), mDeviceToHost.get() + std::max(deviceSize, 1), -1);
    return true;
  }

  // Numbers, allocates, packs and uploads the system; false (status set) on failure, and
  // false with nothing done before the size and the system are set.
  virtual bool UploadSystem(int32_t blocks = 1) {
    if (!mHostVector || !mSysValues || !mUpperRowStart || blocks < 1) return false;
    mLastActive = mActiveCount > 0 ? mActiveDofs[mActiveCount - 1] : -1;
    int32_t largestCoupled = -1;
    for (int32_t k = 0; k < mCoupledCount; ++k)
      largestCoupled = std::max(largestCoupled, mCoupledDofs[k]);
    const int32_t deviceSize = mActiveCount + (mCoupledCount > 0 ? 1 : 0);
    if (!AllocDofMaps(deviceSize, std::max(mLastActive, largestCoupled) + 1)) return false;
    BuildCoupledRow();
    const int64_t bound = BuildDeviceNumbering();
    if (bound > INT32_MAX) {
      SetErrorCode(-502);
      return false;
    }
    const int32_t entries = static_cast<int32_t>(bound);
    if (!AllocDeviceSystem(entries, blocks) || IsMatrixSkipped()) return false;
    // Diagonal and initial solution by device index.
    const double* x = mSysUnknowns;
    if (mCoupledCount > 0) {
      mStageVector[0] = mCoupledDiag;
      mHostVector[0] = FirstCoupledValue(x);
    }
    for (int32_t k = 0; k < mActiveCount; ++k) {
      const int32_t i = mActiveDofs[k];
      const int32_t d = mHostToDevice[i];
      mStageVector[d] = mSysValues[i];
      mHostVector[d] = x[i];
    }
    const size_t vec = static_cast<size_t>(std::max(mDeviceSize, 1)) * sizeof(double);
    if (!devOk(mDev.Write(mDevDiagonal, mStageVector.get(), vec)) ||
        !devOk(mDev.Write(mDevSolution, mHostVector.get(), vec)))
      return false;
    PackMatrix();
    const size_t rows = static_cast<size_t>(blocks) * (blocks + mDeviceSize);
    if (!devOk(mDev.Write(mDevRowIndex, mStageRowIndex.get(), rows * sizeof(int32_t))) ||
        !devOk(mDev.Write(mDevValues, mHostValues.get(), mEntryCount * sizeof(double))) ||
        !devOk(mDev.Write(mDevColumns, mHostColumns.get(), mEntryCount * sizeof(int32_t))) ||
        !devOk(mDev.Write(mDevRhs, mStageVector.get(), vec)))
      return false;
    mHostValues.reset();
    mHostColumns.reset();
    mStageRowIndex.reset();
    mStageVector.reset();
    return true;
  }

  // Packs the coupled row and every active row into the staging arrays.
  virtual void PackMatrix() {
    mStageRowIndex[0] = 0;
    mPackedCount = 0;
    if (mCoupledCount > 0) {
      const int32_t first = mPackedCount;
      appendMarker();
      double rhs = mCoupledRhs;
      for (int32_t p = 1; p < mCoupledRowLength; ++p)
        packTerm(mCoupledRowCols[p], mCoupledRowValues[p], rhs, mHostColumns.get(),
                 mHostValues.get(), mPackedCount);
      mStageVector[0] = rhs;
      mStageRowIndex[1] = mPackedCount;
      RowPackedHook(mPackedCount - first, mHostColumns.get() + first, mHostValues.get() + first);
    }
    for (int32_t k = 0; k < mActiveCount; ++k) {
      const int32_t i = mActiveDofs[k];
      const int32_t first = mPackedCount;
      appendMarker();
      PackRow(i, mPackedCount, mHostColumns.get(), mHostValues.get(), mStageVector.get());
      mStageRowIndex[mHostToDevice[i] + 1] = mPackedCount;
      RowPackedHook(mPackedCount - first, mHostColumns.get() + first, mHostValues.get() + first);
    }
    appendMarker();
    mEntryCount = mPackedCount;
  }

  // Fills both maps; the entry bound (every entry of the coupled row and of the active rows,
  // one marker per row and the closing marker).
  virtual int64_t BuildDeviceNumbering() {
    int64_t bound = mCoupledCount > 0 ? mCoupledRowLength : 0;
    int32_t next = 0;
    if (mCoupledCount > 0) {
      for (int32_t k = 0; k < mCoupledCount; ++k) mHostToDevice[mCoupledDofs[k]] = 0;
      mDeviceToHost[0] = 0;
      next = 1;
    }
    for (int32_t k = 0; k < mActiveCount; ++k) {
      const int32_t i = mActiveDofs[k];
      mHostToDevice[i] = next;
      mDeviceToHost[next] = i;
      ++next;
      bound += rowEntries(i);
    }
    return bound + mDeviceSize + 1;
  }

  // The device arrays of the system and the host staging; false (status set) on failure.
  virtual bool AllocDeviceSystem(int32_t entries, int32_t blocks) {
    if (!IsMatrixSkipped()) {
      const int64_t rows = static_cast<int64_t>(blocks) * (blocks + mDeviceSize);
      const int32_t sums = (entries - entries % 128 + 128) / 16;
      if (!AllocDeviceInts(rows, mDevRowIndex) || !AllocDeviceDoubles(entries, mDevValues) ||
          !AllocDeviceInts(entries, mDevColumns) ||
          !AllocDeviceDoubles(mDeviceSize, mDevDiagonal) ||
          !AllocDeviceDoubles(sums, mDevSegmentSums) || !AllocDoubles(entries, mHostValues) ||
          !AllocInts(entries, mHostColumns) || !AllocStaging(rows, mStageRowIndex) ||
          !AllocStaging(mDeviceSize + 1, mStageVector))
        return false;
    }
    if (!AllocDeviceDoubles(mDeviceSize, mDevRhs) || !AllocDeviceDoubles(mDeviceSize, mDevSolution))
      return false;
    mDeviceSystemAllocated = true;
    return true;
  }

  virtual void FreeDeviceMatrix() {
    for (Array* a : {&mDevRhs, &mDevSolution, &mDevDiagonal, &mDevRowIndex, &mDevValues,
                     &mDevColumns, &mDevSegmentSums})
      mDev.Free(*a);
    mDeviceSystemAllocated = false;
  }
  // Whether this object keeps no device matrix (a level that the cycle skips).
  virtual bool IsMatrixSkipped() { return false; }

  // y = A x on the device unknowns; false (status -502) when a launch fails.
  virtual bool DeviceMatVec(const Array& x, Array& y) {
    return devOk(mDev.PrescanMtxVect(mEntryCount, mDeviceSize, y, x, mDevSegmentSums,
                                     mDevValues, mDevColumns, mDevRowIndex)) &&
           devOk(mDev.VplusV1xV2(mDeviceSize, y, x, mDevDiagonal, y));
  }

  virtual void ReleaseDeviceSystem() {
    mDeviceToHost.reset();
    mHostToDevice.reset();
    mMapSize = 0;
    FreeDeviceMatrix();
    mDev.Free(mDevWork);
    mDeviceSize = 0;
  }

  // Packs one row: right-hand side value, then the lower and upper entries; a column with a
  // device index is appended, any other one moves its term with the current solution to the
  // right-hand side, stored at the row's device index.
  virtual void PackRow(int32_t equation, int32_t& count, int32_t* columns, double* values,
                       double* rhsStaging) {
    double rhs = mSysRhs[equation];
    if (mLowerRowStart)
      for (int32_t q = mLowerRowStart[equation]; q < mLowerRowStart[equation + 1]; ++q)
        packTerm(mColIndex[q], mSysValues[q], rhs, columns, values, count);
    for (int32_t q = mUpperRowStart[equation]; q < mUpperRowStart[equation + 1]; ++q)
      packTerm(mColIndex[q], mSysValues[q], rhs, columns, values, count);
    rhsStaging[mHostToDevice[equation]] = rhs;
  }
  virtual void RowPackedHook(int32_t /*entries*/, const int32_t* /*columns*/,
                             const double* /*values*/) {}

  // Work vector = b - A x on the device.
  bool ComputeDeviceResidual() {
    return DeviceMatVec(mDevSolution, mDevWork) &&
           devOk(mDev.Axpy(mDeviceSize, -1.0, mDevWork, mDevRhs, mDevWork));
  }

  // The device twin of the base convergence test, on device vectors.
  bool DeviceCheckConvergence(double alpha, double rhsNorm, const Array& r, const Array& p,
                              const Array& x) {
    mSumResidual = mDev.NormL2(mDeviceSize, r);
    if (failed(mSumResidual)) return false;
    const bool relative = mResidualScale < -3e-38;
    if (!relative && !(mSumResidual < mResidualTol * mResidualScale)) return false;
    const double np = mDev.NormL2(mDeviceSize, p);
    const double nx = mDev.NormL2(mDeviceSize, x);
    if (failed(np) || failed(nx)) return false;
    mErrorNorm = alpha * np / nx;
    return relative ? mSumResidual / rhsNorm < -mResidualScale : true;
  }

  // Device solution to the host: the coupled value to every coupled equation, the active
  // equations from their device indices; false (status -502) when the read fails.
  bool DownloadSolution() {
    if (!mHostVector || !mDeviceSystemAllocated) return false;
    const size_t vec = static_cast<size_t>(std::max(mDeviceSize, 1)) * sizeof(double);
    if (!devOk(mDev.Read(mDevSolution, mHostVector.get(), vec))) return false;
    if (mCoupledCount > 0) SetCoupledValue(mHostVector[0], mSysUnknowns);
    for (int32_t k = 0; k < mActiveCount; ++k) {
      const int32_t i = mActiveDofs[k];
      mSysUnknowns[i] = mHostVector[MapDof(i)];
    }
    return true;
  }

  // Device arrays of n (at least 1) elements; false with status -502 when refused.
  bool AllocDeviceDoubles(int64_t n, Array& a) {
    if (n <= INT32_MAX && mDev.AllocDoubles(std::max<int64_t>(n, 1), a)) return true;
    SetErrorCode(-502);
    return false;
  }
  bool AllocDeviceInts(int64_t n, Array& a) {
    if (n <= INT32_MAX && mDev.AllocInts(std::max<int64_t>(n, 1), a)) return true;
    SetErrorCode(-502);
    return false;
  }

  // Zero-filled host staging of n elements; false with the back end's status when refused.
  template <class T>
  bool AllocStaging(int64_t n, GpuStaging<B, T>& s) {
    s.reset();
    void* q = nullptr;
    const size_t bytes = static_cast<size_t>(std::max<int64_t>(n, 1)) * sizeof(T);
    if (!mDev.AllocHost(bytes, q)) {
      SetErrorCode(B::kHostFailure);
      return false;
    }
    std::memset(q, 0, bytes);
    s.p = static_cast<T*>(q);
    s.dev = &mDev;
    return true;
  }

  // Entries the device matrix holds for the active rows: with lower row pointers the equation
  // count plus every active row's lower and upper entries; upper-triangle rows only: twice the
  // entries they address minus the equation count.
  int64_t DeviceEntryCount() const {
    if (!mUpperRowStart) return 0;
    if (!mLowerRowStart)
      return 2 * static_cast<int64_t>(mUpperRowStart[mSysSize] - mUpperRowStart[0]) - mSysSize;
    int64_t count = mSysSize;
    for (int32_t k = 0; k < mActiveCount; ++k) count += rowEntries(mActiveDofs[k]);
    return count;
  }

  B mDev;
  int32_t mDeviceSize = 0;
  int32_t mLastActive = -1;
  int32_t mMapSize = 0;
  Array mDevRowIndex, mDevValues, mDevColumns, mDevDiagonal, mDevRhs, mDevSolution, mDevWork;
  bool mDeviceSystemAllocated = false;
  EqArray<int32_t> mDeviceToHost, mHostToDevice;
  EqArray<double> mHostVector;
  double mLargestResidual = 0.0;
  double mReferenceResidual = 0.0;
  double mRhsNorm = 0.0;
  Array mDevSegmentSums;
  int32_t mPackedCount = 0;
  EqArray<double> mHostValues;
  EqArray<int32_t> mHostColumns;
  GpuStaging<B, int32_t> mStageRowIndex;
  GpuStaging<B, double> mStageVector;
  int32_t mEntryCount = 0;

 protected:
  // Frees the device system and the device matrix, then the host vector and staging, then the
  // base's arrays; a release started while one runs does nothing.
  void ReleaseGpu() {
    if (mReleasing) return;
    mReleasing = true;
    FreeDeviceMatrix();
    ReleaseDeviceSystem();
    mHostVector.reset();
    mHostValues.reset();
    mHostColumns.reset();
    mStageRowIndex.reset();
    mStageVector.reset();
    ZSEqSolver::Release();
    mReleasing = false;
  }
  // A device operation's success; a failure sets -502.
  bool devOk(bool ok) {
    if (!ok) SetErrorCode(-502);
    return ok;
  }
  // Whether a reduction answered the failure value; that sets -507. A non-number is a value.
  bool failed(double norm) {
    if (!(std::abs(norm - kFailure) < 3e-38)) return false;
    SetErrorCode(-507);
    return true;
  }
  // Whether the status stops every device operation.
  static bool stopped() { return EqSolverStatusGet() < 0; }
  // After a failure of the iteration of `file`: its trace line with verbosity flag 2, and the
  // status.
  double traceFailure(const char* file, int line) {
    if (mPrintFlags & 2) std::cout << file << " Line number " << line << std::endl;
    return EqSolverStatusGet();
  }

 private:
  int64_t rowEntries(int32_t i) const {
    int64_t n = mUpperRowStart[i + 1] - mUpperRowStart[i];
    if (mLowerRowStart) n += mLowerRowStart[i + 1] - mLowerRowStart[i];
    return n;
  }
  void appendMarker() {
    mHostColumns[mPackedCount] = -1;
    mHostValues[mPackedCount] = 0.0;
    ++mPackedCount;
  }
  // A column with a device index is appended at count; any other moves its term to rhs.
  void packTerm(int32_t column, double value, double& rhs, int32_t* columns, double* values,
                int32_t& count) {
    const int32_t d = column >= 0 && column < mMapSize ? mHostToDevice[column] : -1;
    if (d >= 0) {
      columns[count] = d;
      values[count] = value;
      ++count;
    } else {
      rhs -= mSysUnknowns[column] * value;
    }
  }
  bool mReleasing = false;
};

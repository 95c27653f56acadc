// Conjugate gradients with Jacobi (inverse diagonal) preconditioning on the device, written
// over a device solver base (an instance of ZSEqSolverGpu); ZSEqSolverCudaPCG is its CUDA
// instance. Vectors, matrix and arithmetic stay on the device; only norms and dot products come
// back, and the solution is downloaded once. When the largest residual seen has grown far and
// long enough, the true residual replaces the recursive one.
//
// Beyond ZSEqSolverGpu's, the back end provides CalcInvD(n, invD, d) (invD = 1 / d) and
// Jacobi(n, r, invD, z) (z = r invD); the class provides DeviceSumAbs and DeviceMaxAbs.
#pragma once

#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>

#include "gpu/zseqsolvergpukrylov.h"

template <class Base>
class ZSEqSolverGpuPCG : public ZSEqSolverGpuKrylov<Base, 4> {
  using Krylov = ZSEqSolverGpuKrylov<Base, 4>;

 public:
  using Array = typename Base::Array;

  explicit ZSEqSolverGpuPCG(const char* traceFile) : Krylov(traceFile) {}

  // A symmetric matrix handed over as upper-triangle rows (no lower row pointers) is taken in
  // the split form, its lower part the transpose of the upper: the device packing reads both.
  // Rows not of that form, or no memory for the copy, end with -101.
  double SetMatrix(int32_t* lowerRowStart, int32_t* upperRowStart, int32_t* colIndex,
                   double* values, double* rhs, double* solution) override {
    if (lowerRowStart || !upperRowStart || this->mSysSize < 1)
      return Base::SetMatrix(lowerRowStart, upperRowStart, colIndex, values, rhs, solution);
    std::string why;
    if (!SplitFromUpperTriangle(this->mSysSize, upperRowStart, colIndex, values, mSplit, why)) {
      this->SetErrorCode(-101);
      return EqSolverStatusGet();
    }
    return Base::SetMatrix(mSplit.lowerRowStart.data(), mSplit.upperRowStart.data(),
                           mSplit.colIndex.data(), mSplit.values.data(), rhs, solution);
  }

  // Upload, inverse diagonal, iteration; the device system released after a good one. The
  // residual norm or the negative status.
  double SolveSysEquations() override {
    this->UploadSystem(1);
    if (this->stopped()) return EqSolverStatusGet();
    if (this->mDeviceSystemAllocated &&
        !this->devOk(this->mDev.CalcInvD(this->mDeviceSize, mInvDiag, this->mDevDiagonal)))
      return EqSolverStatusGet();
    Iterate();
    if (this->stopped()) return EqSolverStatusGet();
    this->ReleaseDeviceSystem();
    return this->mSumResidual;
  }

  // The iteration on the uploaded system and its inverse diagonal: the residual norm, or the
  // negative status. A vanishing p . A p ends it normally; the solution is downloaded.
  double Iterate() override {
    if (this->stopped()) return EqSolverStatusGet();
    if (this->mSysSize < 1) return 0.0;
    if (!this->CanIterate()) return EqSolverStatusGet();
    const int32_t n = this->mDeviceSize;
    const int32_t maxIterations = this->GetMaxIterations();
    auto& dev = this->mDev;
    Array& r = this->mDevWork;
    Array& x = this->mDevSolution;
    Array& z = mPrecond;
    Array& p = mSearchDir;
    Array& q = mOperatorDir;
    this->mReferenceResidual = 1.0;
    if (!this->devOk(dev.Fill(n, z, 0.0))) return EqSolverStatusGet();
    this->mRhsNorm = dev.NormL2(n, this->mDevRhs);
    if (this->failed(this->mRhsNorm)) return this->Fail(162);
    if (!this->ComputeDeviceResidual()) return EqSolverStatusGet();
    double& residual = this->mSumResidual;
    residual = dev.NormL2(n, r);
    if (this->failed(residual)) return this->Fail(171);
    this->mErrorNorm = 1.0;
    this->mIterations = 0;
    mSinceReplacement = 0;
    double largest = residual;
    double previousRho = 0.0;
    for (;;) {
      const bool restart = CheckResidualReplacement(largest);
      if (this->stopped()) return EqSolverStatusGet();
      if (!this->devOk(dev.Jacobi(n, r, mInvDiag, z))) return EqSolverStatusGet();
      const double rho = dev.Dot(n, r, z);
      if (this->failed(rho)) return this->Fail(321);
      const bool copied = restart || this->mIterations == 0;
      if (!this->devOk(copied ? dev.Copy(n, z, p) : dev.Axpy(n, rho / previousRho, p, z, p)))
        return EqSolverStatusGet();
      if (!this->DeviceMatVec(p, q)) return EqSolverStatusGet();
      const double sigma = dev.Dot(n, p, q);
      if (this->failed(sigma)) return this->Fail(221);
      if (std::fabs(sigma) < 1e-90) break;
      const double alpha = rho / sigma;
      if (!this->devOk(dev.Axpy(n, alpha, p, x, x)) ||
          !this->devOk(dev.Axpy(n, -alpha, q, r, r)))
        return EqSolverStatusGet();
      const bool converged = this->DeviceCheckConvergence(alpha, this->mRhsNorm, r, p, x);
      if (this->stopped()) return EqSolverStatusGet();
      ++this->mIterations;
      if ((this->mPrintFlags & 2) && this->mIterations % 100 == 0)
        std::cout << "No iters: " << this->mIterations << "\tResidual Norm: " << residual
                  << std::endl;
      if (converged || this->mIterations >= maxIterations) break;
      previousRho = rho;
    }
    if (!this->DownloadSolution()) return EqSolverStatusGet();
    return residual;
  }

  // Counts one more iteration since the last replacement. True (the direction restarts from z)
  // when the residual has vanished, or after a replacement whose largest residual element is
  // not negligible against the new residual norm (sum of magnitudes). A replacement happens
  // when the largest residual seen exceeds 10000 times the reference and more than 200
  // iterations passed since the last one.
  bool CheckResidualReplacement(double& largest) {
    ++mSinceReplacement;
    if (this->mSumResidual < 3e-38) return true;
    largest = std::max(largest, this->mSumResidual);
    if (!(largest / this->mReferenceResidual > 10000 && mSinceReplacement > 200)) return false;
    if (!this->ComputeDeviceResidual()) return false;
    const double sum = DeviceSumAbs(this->mDevWork);
    if (this->failed(sum)) return false;
    this->mSumResidual = largest = sum;
    mSinceReplacement = 0;
    this->mLargestResidual = DeviceMaxAbs(this->mDevWork);
    if (this->failed(this->mLargestResidual)) return false;
    return std::fabs(this->mLargestResidual) / this->mSumResidual > 1e-6;
  }

  // Sum of magnitudes, and the element of largest magnitude (signed), of a device vector of
  // the device size; the failure value when they cannot run.
  virtual double DeviceSumAbs(const Array& x) = 0;
  virtual double DeviceMaxAbs(const Array& x) = 0;

  Array& mInvDiag = this->mVectors[0];      // 1 / diagonal
  Array& mPrecond = this->mVectors[1];      // z = r / diagonal
  Array& mSearchDir = this->mVectors[2];    // p
  Array& mOperatorDir = this->mVectors[3];  // q = A p
  int32_t mSinceReplacement = 0;

 private:
  SplitCsrMatrix mSplit;  // the split form of an upper-triangle hand-over
};

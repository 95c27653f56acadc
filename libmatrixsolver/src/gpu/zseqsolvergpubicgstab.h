// Preconditioned BiCGStab on the device, written once over a device solver base (an instance of
// ZSEqSolverGpu): ZSEqSolverOpenCLBiCGStab and ZSEqSolverCudaBiCGStab are its instances. Every
// vector stays on the device; only norms and dot products come back, and the solution is
// downloaded once at the end.
//
// The preconditioner is a hook: Precondition writes M^-1 of *mPrecondIn into *mPrecondOut
// (device unknowns). Here it copies (M = I); the coupled multigrid solvers supply their cycle.
// A deriving class uploads the system (UploadSystem) and runs IterateAndRelease.
#pragma once

#include <cmath>
#include <cstdint>
#include <iostream>

#include "gpu/zseqsolvergpukrylov.h"

template <class Base>
class ZSEqSolverGpuBiCGStab : public ZSEqSolverGpuKrylov<Base, 6> {
  using Krylov = ZSEqSolverGpuKrylov<Base, 6>;

 public:
  using Array = typename Base::Array;

  explicit ZSEqSolverGpuBiCGStab(const char* traceFile) : Krylov(traceFile) {}

  // The six vectors; the ready flag once all exist.
  void SetSize(int32_t n) override {
    Krylov::SetSize(n);
    if (this->mVectorsHeld) this->mNewSystem = 1;
  }

  // *mPrecondOut = M^-1 *mPrecondIn; a failure sets a negative status.
  virtual void Precondition() {
    this->devOk(this->mDev.Copy(this->mDeviceSize, *mPrecondIn, *mPrecondOut));
  }

  // The iteration on the uploaded system: the residual norm, the negative status, or the step
  // length (alpha or omega) when it is not a number. The solution is downloaded when the final
  // residual is below the initial one.
  double Iterate() override {
    if (this->stopped()) return EqSolverStatusGet();
    if (this->mCoupledCount + this->mActiveCount < 1) return 0.0;
    if (!this->CanIterate()) return EqSolverStatusGet();
    const int32_t n = this->mDeviceSize;
    const int32_t maxIterations = this->GetMaxIterations();
    auto& dev = this->mDev;
    Array& r = this->mDevWork;
    Array& x = this->mDevSolution;
    Array& rHat = mShadowResidual;
    Array& p = mSearchDir;
    Array& pHat = mPrecondDir;
    Array& v = mOperatorDir;
    Array& sHat = mPrecondResidual;
    Array& t = mOperatorResidual;

    this->mRhsNorm = dev.NormL2(n, this->mDevRhs);
    if (this->failed(this->mRhsNorm)) return this->Fail(143);
    if (!this->ComputeDeviceResidual()) return EqSolverStatusGet();
    double& residual = this->mSumResidual;
    residual = dev.NormL2(n, r);
    if (this->failed(residual)) return EqSolverStatusGet();
    if (std::isnan(residual)) {
      // A non-number in the initial solution: start from x = 0.
      if (!this->devOk(dev.Fill(n, x, 0.0)) || !this->ComputeDeviceResidual())
        return EqSolverStatusGet();
      residual = dev.NormL2(n, r);
      if (this->failed(residual)) return EqSolverStatusGet();
    }
    if (!this->devOk(dev.Copy(n, r, rHat))) return EqSolverStatusGet();
    const double r0 = residual;
    mAlpha = 1.0;
    this->mErrorNorm = 1.0;
    this->mIterations = 0;
    double omega = 1.0;
    double previousRho = 1.0;
    double threshold = 0.1 * r0;
    bool converged = false;
    for (;;) {
      const double rho = dev.Dot(n, r, rHat);
      if (this->failed(rho)) return this->Fail(181);
      if (std::fabs(rho) < 1e-90) break;
      if (this->mIterations > 0) {
        const double beta = rho * mAlpha / (omega * previousRho);
        if (!this->devOk(dev.Axpy(n, beta, p, r, p)) ||
            !this->devOk(dev.Axpy(n, -(beta * omega), v, p, p)))
          return EqSolverStatusGet();
      } else if (!this->devOk(dev.Copy(n, r, p))) {
        return EqSolverStatusGet();
      }
      if (!precondition(p, pHat) || !this->DeviceMatVec(pHat, v)) return EqSolverStatusGet();
      const double mu = dev.Dot(n, rHat, v);
      if (this->failed(mu)) return this->Fail(212);
      mAlpha = rho / mu;
      if (std::isnan(mAlpha)) return mAlpha;
      // s = r - alpha v, kept in r.
      if (!this->devOk(dev.Axpy(n, -mAlpha, v, r, r))) return EqSolverStatusGet();
      residual = dev.NormL2(n, r);
      if (this->failed(residual)) return this->Fail(225);
      if (residual < this->mResidualTol) {
        // Met after the half step: x = x + alpha p-hat, the iteration not counted.
        const double np = dev.NormL2(n, pHat);
        if (this->failed(np)) return this->Fail(236);
        const double nx = dev.NormL2(n, x);
        if (this->failed(nx)) return this->Fail(236);
        this->mErrorNorm = mAlpha * np / nx;
        if (!this->devOk(dev.Axpy(n, mAlpha, pHat, x, x))) return EqSolverStatusGet();
        break;
      }
      if (!precondition(r, sHat) || !this->DeviceMatVec(sHat, t)) return EqSolverStatusGet();
      const double w = dev.Dot(n, r, t);
      if (this->failed(w)) return this->Fail(269);
      const double tau = dev.Dot(n, t, t);
      if (this->failed(tau)) return this->Fail(269);
      omega = w / tau;
      if (std::isnan(omega)) return omega;
      if (!this->devOk(dev.Axpy(n, mAlpha, pHat, x, x)) ||
          !this->devOk(dev.Axpy(n, omega, sHat, x, x)) ||
          !this->devOk(dev.Axpy(n, -omega, t, r, r)))
        return EqSolverStatusGet();
      converged = this->DeviceCheckConvergence(omega, this->mRhsNorm, r, sHat, x);
      if (this->stopped()) return EqSolverStatusGet();
      ++this->mIterations;
      if ((this->mPrintFlags & 2) && residual < threshold) {
        std::cout << "#" << this->mIterations << "\tResidual: " << residual << std::endl;
        threshold /= 10;
      }
      if (this->mIterations >= maxIterations || converged) break;
      previousRho = rho;
    }

    if (this->mPrintFlags & 1) {
      std::cout << "No iters: " << this->mIterations << "\tResidual: " << residual
                << "\tError Norm: " << this->mErrorNorm << "\tGPU" << std::endl;
      if (this->mIterations >= maxIterations) this->ReportMissedCriteria();
    }
    // r0 = 0: the host solution already solves the system.
    if (residual < r0 && !this->DownloadSolution()) return EqSolverStatusGet();
    return residual;
  }

  Array& mShadowResidual = this->mVectors[0];    // r-hat
  Array& mSearchDir = this->mVectors[1];         // p
  Array& mPrecondDir = this->mVectors[2];        // p-hat = M^-1 p
  Array& mOperatorDir = this->mVectors[3];       // v = A p-hat
  Array& mPrecondResidual = this->mVectors[4];   // s-hat = M^-1 s
  Array& mOperatorResidual = this->mVectors[5];  // t = A s-hat
  // The preconditioner's input and output while it runs.
  Array* mPrecondIn = nullptr;
  Array* mPrecondOut = nullptr;
  double mAlpha = 1.0;

 private:
  bool precondition(Array& in, Array& out) {
    mPrecondIn = &in;
    mPrecondOut = &out;
    Precondition();
    return !this->stopped();
  }
};

// Preconditioner and scaling wrappers over a Krylov class T (ZSEqSolverPCG or
// ZSEqSolverBiCGStab): SSOR, inverse diagonal (Jacobi), and symmetric diagonal scaling of the
// whole system around the solve. Each keeps T's iteration.
#pragma once

#include <cmath>
#include <string>

#include "zseqkrylov.h"

// SSOR: out = (D/w + U)^-1 (D/w) (D/w + L)^-1 in.
template <class T>
class ZSEqSolverSSOR : public T {
 public:
  ~ZSEqSolverSSOR() override { ZSEqSolverSSOR::Release(); }
  void SetSize(int32_t n) override {
    T::SetSize(n);
    if (n > 0 && this->AllocDoubles(n, mScaledDiag))
      for (int32_t i = 0; i < n; ++i) mScaledDiag[i] = 0.0;
  }
  const char* GetName() override {
    mName = std::string(T::GetName()) + "SSOR";
    return mName.c_str();
  }
  void Release() override { ZSEqSolver::DeleteArray(mScaledDiag); }
  void BuildCoupledRow() override {
    ZSEqSolver::BuildCoupledRow();
    for (int32_t k = 0; k < this->mActiveCount; ++k) {
      const int32_t i = this->mActiveDofs[k];
      mScaledDiag[i] = this->mSysValues[i] / mRelaxation;
    }
    this->SetCoupledValue(this->mCoupledDiag / mRelaxation, mScaledDiag);
  }
  void Precondition() override {
    this->ApplySsor(this->mPrecondIn, this->mPrecondOut, mScaledDiag, this->mPrecondScratch);
  }

  double* mScaledDiag = nullptr;
  double mRelaxation = 1.3;

 private:
  std::string mName;
};

// Jacobi: out(i) = in(i) / a(i,i); a diagonal that is not positive gives a(i,i) over the sum
// of the squares of its row instead.
template <class T>
class ZSEqSolverJacobi : public T {
 public:
  ~ZSEqSolverJacobi() override { ZSEqSolverJacobi::Release(); }
  void SetSize(int32_t n) override {
    T::SetSize(n);
    ZSEqSolver::DeleteArray(mInvDiag);
    if (!this->AllocDoubles(n, mInvDiag)) return;
    this->mNewSystem = 1;
    for (int32_t i = 0; i < n; ++i) mInvDiag[i] = 0.0;
  }
  double SolveSysEquations() override {
    const int32_t count = this->mActiveCount;
    const int32_t* dofs = this->mActiveDofs;
    const double* a = this->mSysValues;
    const int32_t* lo = this->mLowerRowStart;
    const int32_t* up = this->mUpperRowStart;
#pragma omp parallel for schedule(static) if (count >= kEqParallelMin)
    for (int32_t k = 0; k < count; ++k) {
      const int32_t i = dofs[k];
      const double d = a[i];
      if (d > 0) {
        mInvDiag[i] = 1.0 / d;
      } else {
        double s = d * d;
        for (int32_t q = lo[i]; q < lo[i + 1]; ++q) s += a[q] * a[q];
        for (int32_t q = up[i]; q < up[i + 1]; ++q) s += a[q] * a[q];
        mInvDiag[i] = d / s;
      }
    }
    return this->Iterate();
  }
  const char* GetName() override {
    mName = std::string(T::GetName()) + "Jacobi";
    return mName.c_str();
  }
  void Release() override { ZSEqSolver::DeleteArray(mInvDiag); }
  void Precondition() override {
    const int32_t count = this->mActiveCount;
    const int32_t* dofs = this->mActiveDofs;
    const double* in = this->mPrecondIn;
    double* out = this->mPrecondOut;
#pragma omp parallel for schedule(static) if (count >= kEqParallelMin)
    for (int32_t k = 0; k < count; ++k) out[dofs[k]] = mInvDiag[dofs[k]] * in[dofs[k]];
    if (this->mCoupledCount > 0)
      this->SetCoupledValue(this->FirstCoupledValue(in) / this->mCoupledDiag, out);
  }

  double* mInvDiag = nullptr;

 private:
  std::string mName;
};

// Symmetric scaling: the solve runs on S A S y = S b with S = diag(1/sqrt|a(i,i)|), x = S y;
// the caller's matrix and right-hand side are restored afterwards up to rounding.
template <class T>
class ZSEqSolverSymetricScale : public T {
 public:
  ~ZSEqSolverSymetricScale() override { ZSEqSolverSymetricScale::Release(); }
  void SetSize(int32_t n) override {
    T::SetSize(n);
    if (this->AllocDoubles(n, mScale))
      for (int32_t i = 0; i < n; ++i) mScale[i] = 1.0;
  }
  double SolveSysEquations() override {
    ApplyScaling();
    const double result = T::SolveSysEquations();
    RemoveScaling();
    // A negative status of the inner solve is passed on, not hidden behind the residual.
    return result < 0 ? result : this->mSumResidual;
  }
  const char* GetName() override {
    mName = std::string(T::GetName()) + "SScale";
    return mName.c_str();
  }
  void Release() override { ZSEqSolver::DeleteArray(mScale); }

  double* mScale = nullptr;
  double mCoupledScale = 1.0;
  double mTolRatio = 1.0;

 private:
  void ApplyScaling() {
    this->BuildCoupledRow();
    mCoupledScale = 1.0 / std::sqrt(this->mCoupledDiag);
    for (int32_t i = 0; i < this->mSysSize; ++i) mScale[i] = 1.0;
    this->SetCoupledValue(mCoupledScale, mScale);
    for (int32_t k = 0; k < this->mActiveCount; ++k) {
      const int32_t i = this->mActiveDofs[k];
      mScale[i] = 1.0 / std::sqrt(std::fabs(this->mSysValues[i]));
    }
    const double before = this->NormL2(this->mSysRhs);
    this->ScaleSystem(mScale);
    this->DivideInPlace(this->mSysUnknowns, mScale);
    const double after = this->NormL2(this->mSysRhs);
    mTolRatio = before > 0 ? std::sqrt(after / before) : 1.0;
    this->mResidualTol *= mTolRatio;
  }
  void RemoveScaling() {
    this->mSumResidual /= mTolRatio;
    this->mResidualTol /= mTolRatio;
    this->MultiplyInPlace(this->mSysUnknowns, mScale);
    this->SetCoupledValue(1.0 / mCoupledScale, mScale);
    for (int32_t k = 0; k < this->mActiveCount; ++k) {
      const int32_t i = this->mActiveDofs[k];
      mScale[i] = 1.0 / mScale[i];
    }
    this->ScaleSystem(mScale);
    mTolRatio = 1.0;
  }

  std::string mName;
};

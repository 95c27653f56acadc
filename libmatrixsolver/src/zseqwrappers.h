// Preconditioner and scaling wrappers over a Krylov class T (ZSEqSolverPCG or
// ZSEqSolverBiCGStab): SSOR, inverse diagonal (Jacobi), and symmetric diagonal scaling of the
// whole system around the solve. Each keeps T's iteration.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include "shell/parloop.h"
#include "zseqkrylov.h"

// SSOR: out = (D/w + U)^-1 (D/w) (D/w + L)^-1 in.
template <class T>
class ZSEqSolverSSOR : public T {
 public:
  void SetSize(int32_t n) override {
    T::SetSize(n);
    if (n > 0 && this->AllocDoubles(n, mScaledDiag)) std::fill_n(mScaledDiag.get(), n, 0.0);
  }
  const char* GetName() override {
    mName = std::string(T::GetName()) + "SSOR";
    return mName.c_str();
  }
  void Release() override { mScaledDiag.reset(); }
  void BuildCoupledRow() override {
    ZSEqSolver::BuildCoupledRow();
    for (int32_t k = 0; k < this->mActiveCount; ++k) {
      const int32_t i = this->mActiveDofs[k];
      mScaledDiag[i] = this->mSysValues[i] / mRelaxation;
    }
    this->SetCoupledValue(this->mCoupledDiag / mRelaxation, mScaledDiag.get());
  }
  void Precondition() override {
    this->ApplySsor(this->mPrecondIn, this->mPrecondOut, mScaledDiag.get(),
                    this->mPrecondScratch);
  }

  EqArray<double> mScaledDiag;
  double mRelaxation = 1.3;

 private:
  std::string mName;
};

// Jacobi: out(i) = in(i) / a(i,i); a diagonal that is not positive gives a(i,i) over the sum
// of the squares of its row instead.
template <class T>
class ZSEqSolverJacobi : public T {
 public:
  void SetSize(int32_t n) override {
    T::SetSize(n);
    if (!this->AllocDoubles(n, mInvDiag)) return;
    this->mNewSystem = 1;
    std::fill_n(mInvDiag.get(), n, 0.0);
  }
  double SolveSysEquations() override {
    const int32_t* dofs = this->mActiveDofs.get();
    const double* a = this->mSysValues;
    const int32_t* lo = this->mLowerRowStart;
    const int32_t* up = this->mUpperRowStart;
    double* inv = mInvDiag.get();
    parFor(this->mActiveCount, [=](int64_t from, int64_t to) {
      for (int64_t k = from; k < to; ++k) {
        const int32_t i = dofs[k];
        const double d = a[i];
        if (d > 0) {
          inv[i] = 1.0 / d;
        } else {
          double s = d * d;
          for (int32_t q = lo[i]; q < lo[i + 1]; ++q) s += a[q] * a[q];
          for (int32_t q = up[i]; q < up[i + 1]; ++q) s += a[q] * a[q];
          inv[i] = d / s;
        }
      }
    });
    return this->Iterate();
  }
  const char* GetName() override {
    mName = std::string(T::GetName()) + "Jacobi";
    return mName.c_str();
  }
  void Release() override { mInvDiag.reset(); }
  void Precondition() override {
    const int32_t* dofs = this->mActiveDofs.get();
    const double* in = this->mPrecondIn;
    double* out = this->mPrecondOut;
    const double* inv = mInvDiag.get();
    parFor(this->mActiveCount, [=](int64_t from, int64_t to) {
      for (int64_t k = from; k < to; ++k) out[dofs[k]] = inv[dofs[k]] * in[dofs[k]];
    });
    if (this->mCoupledCount > 0)
      this->SetCoupledValue(this->FirstCoupledValue(in) / this->mCoupledDiag, out);
  }

  EqArray<double> mInvDiag;

 private:
  std::string mName;
};

// Symmetric scaling: the solve runs on S A S y = S b with S = diag(1/sqrt|a(i,i)|), x = S y;
// the caller's matrix and right-hand side are restored afterwards up to rounding.
template <class T>
class ZSEqSolverSymetricScale : public T {
 public:
  void SetSize(int32_t n) override {
    T::SetSize(n);
    if (this->AllocDoubles(n, mScale)) std::fill_n(mScale.get(), n, 1.0);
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
  void Release() override { mScale.reset(); }

  EqArray<double> mScale;
  double mCoupledScale = 1.0;
  double mTolRatio = 1.0;

 private:
  void ApplyScaling() {
    this->BuildCoupledRow();
    mCoupledScale = 1.0 / std::sqrt(this->mCoupledDiag);
    for (int32_t i = 0; i < this->mSysSize; ++i) mScale[i] = 1.0;
    this->SetCoupledValue(mCoupledScale, mScale.get());
    for (int32_t k = 0; k < this->mActiveCount; ++k) {
      const int32_t i = this->mActiveDofs[k];
      mScale[i] = 1.0 / std::sqrt(std::fabs(this->mSysValues[i]));
    }
    const double before = this->NormL2(this->mSysRhs);
    this->ScaleSystem(mScale.get());
    this->DivideInPlace(this->mSysUnknowns, mScale.get());
    const double after = this->NormL2(this->mSysRhs);
    mTolRatio = before > 0 ? std::sqrt(after / before) : 1.0;
    this->mResidualTol *= mTolRatio;
  }
  void RemoveScaling() {
    this->mSumResidual /= mTolRatio;
    this->mResidualTol /= mTolRatio;
    this->MultiplyInPlace(this->mSysUnknowns, mScale.get());
    this->SetCoupledValue(1.0 / mCoupledScale, mScale.get());
    for (int32_t k = 0; k < this->mActiveCount; ++k) {
      const int32_t i = this->mActiveDofs[k];
      mScale[i] = 1.0 / mScale[i];
    }
    this->ScaleSystem(mScale.get());
    mTolRatio = 1.0;
  }

  std::string mName;
};

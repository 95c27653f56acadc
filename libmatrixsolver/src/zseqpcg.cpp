// Preconditioned conjugate gradients, and the start shared with BiCGStab.
#include <cmath>
#include <iostream>

#include "zseqkrylov.h"

bool KrylovBegin(ZSEqSolver& s, int32_t& maxIterations) {
  if (s.mCoupledCount + s.mActiveCount < 1) return false;
  maxIterations = s.GetMaxIterations();
  if (s.mNewSystem) s.ClearWorkVector();
  s.BuildCoupledRow();
  return true;
}

double KrylovResiduals(ZSEqSolver& s, double* scratch) {
  const int32_t n = s.mSysSize;
  const double* x = s.mSysUnknowns;
#pragma omp parallel for schedule(static) if (n >= kEqParallelMin)
  for (int32_t i = 0; i < n; ++i) scratch[i] = x[i];
  s.FillDoubles(scratch, 0.0);
  s.Residual(s.mSysRhs, scratch, s.mWork);
  const double reference = s.NormL2(s.mWork);
#pragma omp parallel for schedule(static) if (n >= kEqParallelMin)
  for (int32_t i = 0; i < n; ++i) scratch[i] = 0.0;
  s.ComputeResidual();
  s.mSumResidual = s.NormL2(s.mWork);
  return reference;
}

ZSEqSolverPCG::~ZSEqSolverPCG() { ZSEqSolverPCG::Release(); }

void ZSEqSolverPCG::Release() {
  DeleteArray(mPrecond);
  DeleteArray(mSearchDir);
  DeleteArray(mOperatorDir);
}

void ZSEqSolverPCG::SetSize(int32_t n) {
  ZSEqSolver::SetSize(n);
  if (n < 1 || !mWork) return;
  if (!AllocDoubles(n, mPrecond) || !AllocDoubles(n, mSearchDir) ||
      !AllocDoubles(n, mOperatorDir))
    return;
  ZSEqSolverPCG::ClearWorkVector();
  mNewSystem = 1;
}

void ZSEqSolverPCG::ClearWorkVector() {
  const int32_t n = mSysSize;
#pragma omp parallel for schedule(static) if (n >= kEqParallelMin)
  for (int32_t i = 0; i < n; ++i) {
    mWork[i] = 0.0;
    mPrecond[i] = 0.0;
    mSearchDir[i] = 0.0;
    mOperatorDir[i] = 0.0;
  }
  mNewSystem = 0;
}

bool ZSEqSolverPCG::CheckRestart(double& largestResidual) {
  if (mSumResidual < 3e-38) return true;
  if (largestResidual < mSumResidual) largestResidual = mSumResidual;
  if (largestResidual > 1e5 * mSumResidual) {
    // The recursively updated residual has drifted far below where it started: take the true
    // one and go on along the current direction.
    ComputeResidual();
    mSumResidual = NormL2(mWork);
    largestResidual = mSumResidual;
    if (mPrintFlags & 2)
      std::cout << "#" << mIterations << "  Reinitial the iteration " << std::endl;
  }
  return false;
}

double ZSEqSolverPCG::ApplyOperator() {
  MatVec(mSearchDir, mOperatorDir);
  double s = 0.0;
  for (int32_t k = 0; k < mActiveCount; ++k) {
    const int32_t i = mActiveDofs[k];
    s += mSearchDir[i] * mOperatorDir[i];
  }
  if (mCoupledCount > 0) s += FirstCoupledValue(mSearchDir) * FirstCoupledValue(mOperatorDir);
  return s;
}

double ZSEqSolverPCG::Iterate() {
  mPrecondIn = mWork;
  mPrecondOut = mPrecond;
  mPrecondScratch = mOperatorDir;
  int32_t maxIt = 0;
  if (!KrylovBegin(*this, maxIt)) return 0.0;
  mInitialResidual = KrylovResiduals(*this, mPrecond);

  double* r = mWork;
  double* x = mSysUnknowns;
  mErrorNorm = 1.0;
  mIterations = 0;
  double largest = mSumResidual;
  double threshold = 0.1 * mSumResidual;
  double previousRho = 0.0;
  bool converged = false;
  do {
    const bool restart = CheckRestart(largest);
    Precondition();
    const double rho = Dot(r, mPrecond);
    mAlpha = 1.0;
    if (restart || mIterations == 0)
      CopyDoubles(mPrecond, mSearchDir);
    else
      Axpy(mPrecond, mSearchDir, rho / previousRho, mSearchDir);
    const double pq = ApplyOperator();
    // Breakdown; a not-a-number product (from a not-a-number system) ends here as well.
    if (!(std::fabs(pq) >= 1e-90)) break;
    mAlpha = rho / pq;
    Axpy(x, mSearchDir, mAlpha, x);
    Axpy(r, mOperatorDir, -mAlpha, r);
    previousRho = rho;
    converged = CheckConvergence(mAlpha, mInitialResidual, r, mSearchDir, x);
    ++mIterations;
    if ((mPrintFlags & 2) && threshold > mSumResidual) {
      std::cout << "#" << mIterations << "\tResidual: " << mSumResidual
                << "   \tAlpha: " << mAlpha << std::endl;
      threshold *= 0.1;
    }
  } while (mIterations < maxIt && !converged);

  if (mPrintFlags & 1) {
    std::cout << "No iters: " << mIterations << "\tResidual: " << mSumResidual
              << "\tError Norm: " << mErrorNorm << std::endl;
    if (mIterations >= maxIt && !converged) ReportMissedCriteria();
  }
  return mSumResidual;
}

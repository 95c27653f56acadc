// Preconditioned conjugate gradients, and the start shared with BiCGStab.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "shell/parloop.h"
#include "zseqkrylov.h"

// Must run before KrylovResiduals. On false maxIterations is left unset and the caller returns.
// ClearWorkVector is virtual, so for a new system it clears the vectors of the solver at hand. The
// condensed row is rebuilt at each start, so changed matrix values reach it.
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
  parFor(n, [=](int64_t lo, int64_t hi) { std::copy(x + lo, x + hi, scratch + lo); });
  // Zeroing the solved positions leaves x only at the inactive DOFs, so the next residual is that
  // of a zero start. The reference norm therefore does not depend on how good the initial guess
  // is.
  s.FillDoubles(scratch, 0.0);
  s.Residual(s.mSysRhs, scratch, s.mWork.get());
  const double reference = s.NormL2(s.mWork.get());
  parFor(n, [=](int64_t lo, int64_t hi) { std::fill(scratch + lo, scratch + hi, 0.0); });
  // Comes last because the reference norm used mWork too; the iteration expects r = b - A x there.
  s.ComputeResidual();
  s.mSumResidual = s.NormL2(s.mWork.get());
  return reference;
}

void ZSEqSolverPCG::Release() {
  mPrecond.reset();
  mSearchDir.reset();
  mOperatorDir.reset();
}

void ZSEqSolverPCG::SetSize(int32_t n) {
  ZSEqSolver::SetSize(n);
  if (n < 1 || !mWork) return;
  if (!AllocDoubles(n, mPrecond) || !AllocDoubles(n, mSearchDir) ||
      !AllocDoubles(n, mOperatorDir))
    return;
  // The qualified call clears only the vectors allocated here, not those of a derived class that
  // has yet to allocate its own. It also resets mNewSystem, so the flag is raised after it.
  ZSEqSolverPCG::ClearWorkVector();
  mNewSystem = 1;
}

void ZSEqSolverPCG::ClearWorkVector() {
  double* v[] = {mWork.get(), mPrecond.get(), mSearchDir.get(), mOperatorDir.get()};
  parFor(mSysSize, [&](int64_t lo, int64_t hi) {
    for (double* a : v) std::fill(a + lo, a + hi, 0.0);
  });
  mNewSystem = 0;
}

bool ZSEqSolverPCG::CheckRestart(double& largestResidual) {
  if (mSumResidual < 3e-38) return true;
  if (largestResidual < mSumResidual) largestResidual = mSumResidual;
  // For example, with a largest residual of 50 the true one is computed once the norm falls below
  // 5e-4. The peak then restarts from that value.
  if (largestResidual > 1e5 * mSumResidual) {
    // The recursively updated residual has drifted far below where it started: take the true
    // one and go on along the current direction.
    ComputeResidual();
    mSumResidual = NormL2(mWork.get());
    largestResidual = mSumResidual;
    if (mPrintFlags & 2)
      std::cout << "#" << mIterations << "  Reinitial the iteration " << std::endl;
  }
  return false;
}

// The product over all active positions (from 0, whatever mActiveStart says), then u.
double ZSEqSolverPCG::ApplyOperator() {
  double* p = mSearchDir.get();
  double* q = mOperatorDir.get();
  MatVec(p, q);
  double s = ZSEqSolver::DotOnList(mActiveCount, mActiveDofs.get(), p, q);
  // The coupled DOFs share one value, so the whole set adds one product, not one per DOF.
  if (mCoupledCount > 0) s += FirstCoupledValue(p) * FirstCoupledValue(q);
  return s;
}

double ZSEqSolverPCG::Iterate() {
  mPrecondIn = mWork.get();
  mPrecondOut = mPrecond.get();
  // q can serve as scratch because ApplyOperator rewrites it after each Precondition call.
  mPrecondScratch = mOperatorDir.get();
  int32_t maxIt = 0;
  if (!KrylovBegin(*this, maxIt)) return 0.0;
  mInitialResidual = KrylovResiduals(*this, mPrecond.get());

  double* r = mWork.get();
  double* x = mSysUnknowns;
  double* z = mPrecond.get();
  double* p = mSearchDir.get();
  double* q = mOperatorDir.get();
  mErrorNorm = 1.0;
  mIterations = 0;
  double largest = mSumResidual;
  double threshold = 0.1 * mSumResidual;
  double previousRho = 0.0;
  bool converged = false;
  do {
    const bool restart = CheckRestart(largest);
    Precondition();
    const double rho = Dot(r, z);
    mAlpha = 1.0;
    // The first step has no previous rho to divide by, so p starts as z.
    if (restart || mIterations == 0)
      CopyDoubles(z, p);
    else
      Axpy(z, p, rho / previousRho, p);
    const double pq = ApplyOperator();
    // Breakdown; a not-a-number product (from a not-a-number system) ends here as well.
    if (!(std::fabs(pq) >= 1e-90)) break;
    mAlpha = rho / pq;
    Axpy(x, p, mAlpha, x);
    Axpy(r, q, -mAlpha, r);
    previousRho = rho;
    converged = CheckConvergence(mAlpha, mInitialResidual, r, p, x);
    ++mIterations;
    if ((mPrintFlags & 2) && threshold > mSumResidual) {
      std::cout << "#" << mIterations << "\tResidual: " << mSumResidual
                << "   \tAlpha: " << mAlpha << std::endl;
      // Progress is printed per tenfold drop: from 1000, first below 100, then below 10.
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

// Stabilised bi-conjugate gradients with restarts and not-a-number recovery.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "shell/parloop.h"
#include "zseqkrylov.h"

// Solves the system with a Krylov iteration that takes two preconditioned half steps per pass, one
// along a search direction and one that shrinks what is left of the residual. SetSize allocates
// the vectors and marks the system as new. Iterate then works on the residual in mWork and its
// norm in mSumResidual, while CheckRestart tells it when to drop the old direction. A not-a-number
// value leads to one fresh attempt from a zero solution; a second one is returned to the caller.
void ZSEqSolverBiCGStab::Release() {
  mShadowResidual.reset();
  mSearchDir.reset();
  mPrecondDir.reset();
  mOperatorDir.reset();
  mPrecondResidual.reset();
  mOperatorResidual.reset();
}

void ZSEqSolverBiCGStab::SetSize(int32_t n) {
  ZSEqSolver::SetSize(n);
  ZSEqSolverBiCGStab::Release();
  if (n < 1 || !mWork) return;
  if (AllocDoubles(n, mShadowResidual) && AllocDoubles(n, mSearchDir) &&
      AllocDoubles(n, mPrecondDir) && AllocDoubles(n, mOperatorDir) &&
      AllocDoubles(n, mPrecondResidual) && AllocDoubles(n, mOperatorResidual)) {
    // Clearing sets mNewSystem to 0, so the flag is raised only afterwards. If an allocation
    // fails, neither step runs and the vectors after the failed one stay empty.
    ZSEqSolverBiCGStab::ClearWorkVector();
    mNewSystem = 1;
  }
}

void ZSEqSolverBiCGStab::ClearWorkVector() {
  double* v[] = {mWork.get(),        mShadowResidual.get(),  mSearchDir.get(),
                 mPrecondDir.get(),  mOperatorDir.get(),     mPrecondResidual.get(),
                 mOperatorResidual.get()};
  parFor(mSysSize, [&](int64_t lo, int64_t hi) {
    for (double* a : v) std::fill(a + lo, a + hi, 0.0);
  });
  mNewSystem = 0;
}

bool ZSEqSolverBiCGStab::CheckRestart(double& largestResidual, double& referenceRho) {
  if (mSumResidual < 3e-38) return true;
  if (largestResidual < mSumResidual) largestResidual = mSumResidual;
  // A fall by more than 1e5 from the largest norm renews the shadow residual: with a largest norm
  // of 1.0, a norm of 9e-6 gives 0.9 and restarts, while 2e-5 gives 2.0 and does not. Both vectors
  // are then equal, so their product is the squared norm kept in referenceRho.
  if (largestResidual > 1e5 * mSumResidual) {
    referenceRho = mSumResidual * mSumResidual;
    CopyDoubles(mWork.get(), mShadowResidual.get());
    largestResidual = mSumResidual;
    if (mPrintFlags & 2)
      std::cout << "#" << mIterations << "  Reinitial the iteration " << std::endl;
    return true;
  }
  return false;
}

double ZSEqSolverBiCGStab::Iterate() {
  // The preconditioner can borrow t as scratch because t is written only after the second
  // Precondition call and is not needed once r has been updated.
  mPrecondScratch = mOperatorResidual.get();
  int32_t maxIt = 0;
  if (!KrylovBegin(*this, maxIt)) return 0.0;
  if (mCoupledCount > 0) SetCoupledValue(FirstCoupledValue(mSysUnknowns), mSysUnknowns);
  mInitialResidual = KrylovResiduals(*this, mSearchDir.get());

  double* r = mWork.get();
  double* x = mSysUnknowns;
  double* rHat = mShadowResidual.get();
  double* p = mSearchDir.get();
  double* pHat = mPrecondDir.get();
  double* v = mOperatorDir.get();
  double* sHat = mPrecondResidual.get();
  double* t = mOperatorResidual.get();
  const bool relative = mResidualScale < -3e-38;
  bool reinitialised = false;
  bool converged = false;
  for (;;) {
    // (Re)start; a not-a-number residual starts afresh from a zero solution.
    if (std::isnan(mSumResidual) || mSumResidual < 0) {
      FillDoubles(x, 0.0);
      ComputeResidual();
      mSumResidual = NormL2(r);
      reinitialised = true;
    }
    CopyDoubles(r, rHat);
    mAlpha = 1.0;
    mErrorNorm = 1.0;
    double previousRho = 1.0;
    double omega = 1.0;
    // A fresh start gets the full iteration allowance again, so the final count covers the last
    // attempt only.
    mIterations = 0;
    double largest = mSumResidual;
    double referenceRho = mSumResidual * mSumResidual;
    // Progress is printed per tenfold drop: from a norm of 5 the first line appears below 0.5, the
    // next below 0.05.
    double threshold = 0.1 * mSumResidual;
    char failure = 0;  // 'A' step length, 'B' half-step residual, 'C' omega, 'D' residual
    converged = false;
    do {
      // A vanishing residual leaves nothing to reduce (and would give 0/0 below).
      if (mSumResidual == 0.0) {
        converged = true;
        break;
      }
      bool restart = CheckRestart(largest, referenceRho);
      double rho = Dot(r, rHat);
      // Here r is almost orthogonal to the shadow residual and the recurrence breaks down. The
      // residual is computed anew from x and becomes its own shadow, which makes rho its squared
      // norm.
      if (std::fabs(rho / referenceRho) < 1e-39) {
        ComputeResidual();
        mSumResidual = NormL2(r);
        rho = referenceRho = mSumResidual * mSumResidual;
        CopyDoubles(r, rHat);
        largest = mSumResidual;
        restart = true;
        if (mPrintFlags & 2)
          std::cout << "#" << mIterations << "  Reinitial the iteration RoP" << std::endl;
      }
      if (mIterations == 0 || restart) {
        CopyDoubles(r, p);
      } else {
        // At this point mAlpha, omega and v still belong to the previous iteration. The two
        // updates give p = r + beta * (p - omega * v) and must run before MatVec overwrites v.
        const double beta = (rho * mAlpha) / (previousRho * omega);
        Axpy(r, p, beta, p);
        Axpy(p, v, -beta * omega, p);
      }
      mPrecondIn = p;
      mPrecondOut = pHat;
      Precondition();
      MatVec(pHat, v);
      mAlpha = rho / Dot(rHat, v);
      if (std::isnan(mAlpha)) {
        failure = 'A';
        break;
      }
      Axpy(r, v, -mAlpha, r);
      mSumResidual = NormL2(r);
      // Half-step exit under the rule of CheckConvergence: relative to the reference norm when
      // the tolerance factor is negative, else absolute against the tolerance times the factor.
      const bool halfDone = relative ? mSumResidual / mInitialResidual < -mResidualScale
                                     : mSumResidual < mResidualTol * mResidualScale;
      if (halfDone || mSumResidual == 0.0) {
        // The step is measured against x before x changes. This half step is not counted in
        // mIterations.
        mErrorNorm = mAlpha * NormL2(pHat) / NormL2(x);
        Axpy(x, pHat, mAlpha, x);
        converged = true;
        break;
      }
      if (std::isnan(mSumResidual)) {
        failure = 'B';
        break;
      }
      mPrecondIn = r;
      mPrecondOut = sHat;
      Precondition();
      MatVec(sHat, t);
      // This omega makes the norm of r - omega * t as small as possible. Both updates of x wait
      // until it is checked, so a failure here leaves x as the previous iteration left it.
      omega = Dot(r, t) / Dot(t, t);
      if (std::isnan(omega)) {
        failure = 'C';
        break;
      }
      Axpy(x, pHat, mAlpha, x);
      Axpy(x, sHat, omega, x);
      Axpy(r, t, -omega, r);
      converged = CheckConvergence(omega, mInitialResidual, r, sHat, x);
      previousRho = rho;
      if (std::isnan(mSumResidual)) {
        failure = 'D';
        break;
      }
      ++mIterations;
      if ((mPrintFlags & 2) && threshold > mSumResidual) {
        std::cout << "#" << mIterations << "\tResidual: " << mSumResidual << std::endl;
        threshold *= 0.1;
      }
    } while (mIterations < maxIt && !converged);

    if (!failure) break;
    const bool say = (mPrintFlags & 2) != 0;
    if (!reinitialised) {
      // Start again from a zero solution; the not-a-number value in mSumResidual says so.
      switch (failure) {
        case 'A':
          if (say) std::cout << "***** mAlpha is not a Number, Initial mSysUnknowns" << std::endl;
          // The head of the outer loop looks only at mSumResidual, so the bad value is carried
          // there; cases B and D already have it in place.
          mSumResidual = mAlpha;
          break;
        case 'B':
          if (say)
            std::cout << "***** mSumResidual is not a Number, Initial mSysUnknowns 1" << std::endl;
          break;
        case 'C':
          if (say) std::cout << "***** lOmega is not a Number, Initial mSysUnknowns" << std::endl;
          mSumResidual = omega;
          break;
        default:
          if (say)
            std::cout << "***** mSumResidual is not a Number, Initial mSysUnknowns 2" << std::endl;
          break;
      }
      continue;
    }
    switch (failure) {
      case 'A':
        if (say) std::cout << "***** mAlpha is not a Number" << std::endl;
        return mAlpha;
      case 'C':
        if (say) std::cout << "***** lOmega is not a Number" << std::endl;
        return omega;
      default:
        if (say) std::cout << "***** mSumResidual is not a Number" << std::endl;
        return mSumResidual;
    }
  }

  if (mPrintFlags & 1)
    std::cout << "No iters: " << mIterations << "\tResidual: " << mSumResidual
              << "\tError Norm: " << mErrorNorm << std::endl;
  return mSumResidual;
}

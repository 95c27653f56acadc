// SSOR conjugate gradients with residual and fractional-change stop.
#include "zseqepcgssor.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "zsexpense.h"

void ZSEqSolverEPCGSSOR::Release() {
  mSearchDir.reset();
  mForwardDir.reset();
  mPrecondDir.reset();
  mUpperProduct.reset();
}

// The qualified Release frees just the four vectors of this class. A failed allocation returns
// early and leaves the later ones null, a case ClearWorkVector tests for.
void ZSEqSolverEPCGSSOR::SetSize(int32_t n) {
  ZSEqSolver::SetSize(n);
  ZSEqSolverEPCGSSOR::Release();
  if (n <= 0 || GetErrorCode() < 0) return;
  for (EqArray<double>* v : {&mSearchDir, &mForwardDir, &mPrecondDir, &mUpperProduct}) {
    if (!AllocDoubles(n, *v)) return;
    std::fill_n(v->get(), n, 0.0);
  }
  mNewSystem = 1;
}

void ZSEqSolverEPCGSSOR::ClearWorkVector() {
  ZSEqSolver::ClearWorkVector();
  // DOFs outside the active list need zeros here: the sweeps read y and z at such columns but
  // write active DOFs only.
  for (double* v : {mSearchDir.get(), mForwardDir.get(), mPrecondDir.get(), mUpperProduct.get()})
    if (v) std::fill(v, v + mSysSize, 0.0);
  mNewSystem = 0;
}

double ZSEqSolverEPCGSSOR::RecomputeResidual() {
  const double* b = mSysRhs;
  const double* x = mSysUnknowns;
  double* w = mWork.get();
  double change = 0.0;
  for (int32_t k = 0; k < mActiveCount; ++k) {
    const int32_t i = mActiveDofs[k];
    double s = b[i] - mSysValues[i] * x[i];
    for (int32_t q = mUpperRowStart[i]; q < mUpperRowStart[i + 1]; ++q)
      s -= mSysValues[q] * x[mColIndex[q]];
    change = std::max(change, std::fabs(w[i] - s));
    w[i] = s;
  }
  return change;
}

double ZSEqSolverEPCGSSOR::ForwardSweep() {
  const double omega = mRelaxation;
  const double* x = mSysUnknowns;
  const double* w = mWork.get();
  double* y = mForwardDir.get();
  double l1 = 0.0;
  for (int32_t k = 0; k < mActiveCount; ++k) {
    const int32_t i = mActiveDofs[k];
    double s = 0.0, d = w[i];
    for (int32_t q = mLowerRowStart[i]; q < mLowerRowStart[i + 1]; ++q) {
      // s gathers -L x and d gathers w - L y, so s + w is the full residual r and s + d is r - L
      // y, the right-hand side of row i. The solve needs finished y at the lower columns, so their
      // DOFs must come earlier in the active list.
      s -= mSysValues[q] * x[mColIndex[q]];
      d -= mSysValues[q] * y[mColIndex[q]];
    }
    y[i] = (s + d) * omega / mSysValues[i];
    l1 += std::fabs(s + w[i]);
  }
  mSumResidual = l1;
  double rho = 0.0;
  for (int32_t k = 0; k < mActiveCount; ++k) {
    const int32_t i = mActiveDofs[k];
    const double dh = mSysValues[i] / omega;
    // Scaling waits for this second loop because the solve above reads unscaled y. With y = 2,
    // diagonal 2.6 and w = 1.3, dh is 2, rho gains 8 and y becomes 4.
    rho += y[i] * y[i] * dh;
    y[i] *= dh;
  }
  return rho;
}

double ZSEqSolverEPCGSSOR::BackwardSweep(double beta) {
  const double omega = mRelaxation;
  const double* y = mForwardDir.get();
  double* z = mPrecondDir.get();
  for (int32_t k = mActiveCount - 1; k >= 0; --k) {
    const int32_t i = mActiveDofs[k];
    double s = y[i];
    for (int32_t q = mUpperRowStart[i]; q < mUpperRowStart[i + 1]; ++q)
      s -= mSysValues[q] * z[mColIndex[q]];
    z[i] = s * omega / mSysValues[i];
  }
  return UpdateDirection(beta);
}

double ZSEqSolverEPCGSSOR::UpdateDirection(double beta) {
  const double c = 1.0 - 1.0 / mRelaxation;
  double* v = mUpperProduct.get();
  double* p = mSearchDir.get();
  const double* y = mForwardDir.get();
  const double* z = mPrecondDir.get();
  for (int32_t k = 0; k < mActiveCount; ++k) {
    const int32_t i = mActiveDofs[k];
    // From (D^+U) z = y follows (D+U) z = y + (1 - 1/w) D z, so v follows p = z + beta p without a
    // matrix product. Both updates must use the same beta.
    v[i] = beta * v[i] + y[i] + c * mSysValues[i] * z[i];
  }
  Axpy(z, p, beta, p);
  double sigma = 0.0;
  for (int32_t k = 0; k < mActiveCount; ++k) {
    const int32_t i = mActiveDofs[k];
    // Symmetry makes p.L p equal p.U p, hence p.A p = p.(2 v - D p).
    sigma += (2.0 * v[i] - mSysValues[i] * p[i]) * p[i];
  }
  return sigma;
}

double ZSEqSolverEPCGSSOR::FractionalChange(double alpha) {
  double dp = 0.0, xx = 0.0;
  for (int32_t k = 0; k < mActiveCount; ++k) {
    const int32_t i = mActiveDofs[k];
    dp += (alpha * mSearchDir[i]) * (alpha * mSearchDir[i]);
    xx += mSysUnknowns[i] * mSysUnknowns[i];
  }
  // x already includes the step: a step of (1, 0) that arrives at (4, 3) gives 1/5 = 0.2.
  return std::sqrt(dp / xx);
}

double ZSEqSolverEPCGSSOR::SolveSysEquations() {
  FunctionExpenseScope scope("ZSEqSolverEPCGSSOR::SolveSysEquations");
  if (mActiveCount + mCoupledCount < 1) return 0.0;
  const int32_t limit = GetMaxIterations();
  if (mNewSystem) ClearWorkVector();
  const double perRow = 1e10 / mActiveCount / std::max(mAvgRowLength, 1);
  // With 40 entries a row, 1e6 active DOFs give 250 iterations and 1e7 give 25, raised to 200. The
  // cap of 2e9 keeps the cast within int32_t.
  const int32_t interval = static_cast<int32_t>(std::min(std::max(200.0, std::floor(perRow)), 2e9));
  BuildCoupledRow();
  double maxError = RecomputeResidual();

  double* x = mSysUnknowns;
  double* w = mWork.get();
  mErrorNorm = 1.0;
  mIterations = 0;
  int32_t counter = 0;
  double maxResidual = mSumResidual;
  double rhoOld = 0.0;
  for (;;) {
    if (mIterations >= 3 && (mIterations >= limit || (mSumResidual <= mResidualTol &&
                                                      mErrorNorm <= mMaxFracChange)))
      break;
    if (mSumResidual > maxResidual) maxResidual = mSumResidual;
    // The recurrence for w gathers rounding errors, which matter once the residual is 1e7 times
    // below its peak since the last recomputation.
    if (maxResidual / mSumResidual > 1e7 || counter > interval) {
      maxError += RecomputeResidual();
      maxResidual = mSumResidual;
      counter = 0;
      if (mPrintFlags & 4)
        std::cout << "\tNo iters: " << mIterations << "\tMax Residual Error: " << maxError
                  << "\tResidual: " << maxResidual << std::endl;
    }
    const double rho = ForwardSweep();
    const double beta = mIterations > 0 ? rho / rhoOld : 0.0;
    const double sigma = BackwardSweep(beta);
    // The negated test also catches NaN; a zero residual gives sigma = 0 and leaves before the
    // division.
    if (!(std::fabs(sigma) >= 1e-90)) break;
    const double alpha = rho / sigma;
    mErrorNorm = 0.0;
    for (int32_t k = 0; k < mActiveCount; ++k) {
      const int32_t i = mActiveDofs[k];
      x[i] += alpha * mSearchDir[i];
      w[i] -= alpha * mUpperProduct[i];
    }
    // While the residual is too large the change stays 0 unmeasured, and the residual test alone
    // keeps the loop running.
    if (mResidualTol > mSumResidual) mErrorNorm = FractionalChange(alpha);
    if ((mPrintFlags & 4) && mIterations % 50 == 0)
      std::cout << "No iters: " << mIterations << "\tResidual: " << mSumResidual << std::endl;
    rhoOld = rho;
    ++mIterations;
    ++counter;
  }
  if (!(mPrintFlags & 1)) return mSumResidual;
  // After a normal stop mSumResidual belongs to x before the last step, so the printed figure
  // takes a fresh w and one more sweep, which overwrites y.
  const double e = RecomputeResidual();
  ForwardSweep();
  std::cout << "No iters: " << mIterations << "\tResidual: " << mSumResidual
            << "\tResidual error: " << e << std::endl;
  if (mIterations >= limit) ReportMissedCriteria();
  return mSumResidual;
}

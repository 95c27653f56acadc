// Symmetric SOR solver.
#include "zseqsor.h"

#include <cmath>

double ZSEqSolverSOR::BackwardSweepResidual(const double* b, double* x, double w) {
  double sum = 0.0;
  for (int32_t k = mActiveCount - 1; k >= mActiveStart; --k) {
    const int32_t i = mActiveDofs[k];
    double e = b[i] - mSysValues[i] * x[i];
    for (int32_t q = mLowerRowStart[i]; q < mLowerRowStart[i + 1]; ++q)
      e -= mSysValues[q] * x[mColIndex[q]];
    for (int32_t q = mUpperRowStart[i]; q < mUpperRowStart[i + 1]; ++q)
      e -= mSysValues[q] * x[mColIndex[q]];
    x[i] += w * e / mSysValues[i];
    sum += e * e;
  }
  UpdateCoupledValue(b, x, w);
  return std::sqrt(sum);
}

double ZSEqSolverSOR::SolveSysEquations() {
  double measure = 2 * mResidualTol;
  const int32_t maxIt = GetMaxIterations();
  BuildCoupledRow();
  mIterations = 0;
  // At least three iterations, then on while the measure is above the tolerance.
  while (mIterations < 3 || (mIterations < maxIt && measure > mResidualTol)) {
    ForwardSorSweep(mSysRhs, mSysUnknowns, mRelaxation, false);
    measure = BackwardSweepResidual(mSysRhs, mSysUnknowns, mRelaxation);
    ++mIterations;
  }
  // The measure is returned as it stands: it is already the residual norm of the sweep.
  mSumResidual = measure;
  return measure;
}

// Conjugate gradients for symmetric systems with the SSOR preconditioner
// M = (D^+L) D^-1 (D^+U), D^ = D/w, in the untransformed variables: each iteration is a
// forward and a backward half-sweep, and A p comes from a recurrence instead of a product. It
// stops, after at least three iterations, when the L1 norm of the true residual is at most the
// tolerance and the relative change of the solution in the last step at most the largest
// allowed fractional change. The partial residual w = b - (D+U) x is carried in mWork and
// recomputed exactly now and then.
#pragma once

#include <cstdint>

#include "zseqsolver.h"

class ZSEqSolverEPCGSSOR : public ZSEqSolver {
 public:
  void SetSize(int32_t n) override;
  void ClearWorkVector() override;
  double SolveSysEquations() override;
  const char* GetName() override { return "ZSEqSolverEPCGSSOR"; }
  void Release() override;

  // w = b - (D+U) x afresh; returns the largest change of w.
  double RecomputeResidual();
  // y = D^ (D^+L)^-1 (b - A x); mSumResidual = |b - A x|_1; returns (r, M^-1 r).
  double ForwardSweep();
  // z = (D^+U)^-1 y, then the new direction; returns p.A p.
  double BackwardSweep(double beta);
  double UpdateDirection(double beta);
  double FractionalChange(double alpha);

  EqArray<double> mSearchDir;     // p
  EqArray<double> mForwardDir;    // y
  EqArray<double> mPrecondDir;    // z
  EqArray<double> mUpperProduct;  // v = (D+U) p
  double mRelaxation = 1.3;
};

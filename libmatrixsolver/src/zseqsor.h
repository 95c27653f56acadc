// Symmetric successive over-relaxation without an accelerator: each iteration is a forward
// sweep and a backward sweep that measures the residual met on the way.
#pragma once

#include "zseqsolver.h"

class ZSEqSolverSOR : public ZSEqSolver {
 public:
  double SolveSysEquations() override;
  const char* GetName() override { return "ZSEqSolverSOR"; }
  // Backward sweep from the last active position down to mActiveStart, then the coupled
  // value; returns the Euclidean norm of the residuals met before each DOF's own update.
  double BackwardSweepResidual(const double* b, double* x, double w);

  double mRelaxation = 1.75;
};

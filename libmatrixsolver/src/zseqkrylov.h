// The two Krylov solvers of the family: preconditioned conjugate gradients (symmetric systems)
// and stabilised bi-conjugate gradients. Both leave the preconditioner to a derived class:
// Precondition writes M^-1 of mPrecondIn into mPrecondOut over the active DOFs and u, may use
// mPrecondScratch, and changes no other vector.
#pragma once

#include "zseqsolver.h"

class ZSEqSolverPCG : public ZSEqSolver {
 public:
  void SetSize(int32_t n) override;
  void ClearWorkVector() override;
  double SolveSysEquations() override { return Iterate(); }
  const char* GetName() override { return "ZSEqSolverPCG"; }
  void Release() override;

  virtual void Precondition() {}
  virtual double Iterate();
  // q = A p; returns p . q over the active positions and u.
  virtual double ApplyOperator();

  EqArray<double> mPrecond;      // z
  EqArray<double> mSearchDir;    // p
  EqArray<double> mOperatorDir;  // q
  // Views of the vectors the preconditioner reads, writes and may use as scratch.
  double* mPrecondIn = nullptr;
  double* mPrecondOut = nullptr;
  double* mPrecondScratch = nullptr;
  double mInitialResidual = 0.0;
  double mAlpha = 1.0;

 protected:
  bool CheckRestart(double& largestResidual);
};

class ZSEqSolverBiCGStab : public ZSEqSolver {
 public:
  void SetSize(int32_t n) override;
  void ClearWorkVector() override;
  double SolveSysEquations() override { return Iterate(); }
  // The name its wrappers compose with their tag.
  const char* GetName() override { return "ZSEqSolverBiCGStab"; }
  void Release() override;

  virtual void Precondition() {}
  virtual double Iterate();
  virtual bool CheckRestart(double& largestResidual, double& referenceRho);

  EqArray<double> mShadowResidual;    // r-hat
  EqArray<double> mSearchDir;         // p
  EqArray<double> mPrecondDir;        // p-hat = M^-1 p
  EqArray<double> mOperatorDir;       // v = A p-hat
  EqArray<double> mPrecondResidual;   // s-hat = M^-1 s
  EqArray<double> mOperatorResidual;  // t = A s-hat
  // Views of the vectors the preconditioner reads, writes and may use as scratch.
  double* mPrecondIn = nullptr;
  double* mPrecondOut = nullptr;
  double* mPrecondScratch = nullptr;
  double mInitialResidual = 0.0;
  double mAlpha = 1.0;
};

// The start shared by both iterations. KrylovBegin: false when there is nothing to solve (no
// active and no coupled DOF); otherwise the iteration limit, cleared vectors for a new system
// and the condensed row. KrylovResiduals: the reference norm (right-hand side less what the
// inactive DOFs' values contribute, through `scratch`, which is left zero) and r = b - A x with
// its norm in mSumResidual.
bool KrylovBegin(ZSEqSolver& s, int32_t& maxIterations);
double KrylovResiduals(ZSEqSolver& s, double* scratch);

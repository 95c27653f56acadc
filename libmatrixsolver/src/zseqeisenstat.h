// Conjugate gradients with a symmetric SOR preconditioner in Eisenstat's form: the iteration
// runs on A^ x~ = r^ with A^ = (D^+L)^-1 A (D^+U)^-1, D^ = D/w, x~ = (D^+U) x and the
// diagonal preconditioner D^, so that one iteration costs one backward and one forward
// triangular solve. K = D - 2 D^ = (1 - 2/w) D completes the splitting A = (D^+L) + K + (D^+U).
//
// ZSEqSolverEisenstatPCG3DFlow runs the same iteration on a compact copy: the solved DOFs are
// renumbered to positions 0..m-1 at the start of each solve (the column indices of the matrix
// become positions, the contributions of all other DOFs move to the right-hand side) and every
// kernel runs over that contiguous range; only every fourth DOF is relaxed with w.
#pragma once

#include <cstdint>
#include <cstring>

#include "zseqsolver.h"

class ZSEqSolverEisenstatPCG : public ZSEqSolver {
 public:
  void SetSize(int32_t n) override;
  void ClearWorkVector() override;
  double SolveSysEquations() override;
  void SetActiveDofs(int32_t count, const int32_t* list) override;
  const char* GetName() override { return "ZSEqSolverEisenstatPCG"; }
  void Release() override;
  void BuildCoupledRow() override;

  // Class identity by name and by number; nothing in the system asks for it.
  virtual bool IsA(const char* name) {
    return name && std::strcmp(name, "ZSEqSolverEisenstatPCG") == 0;
  }
  virtual bool IsClassId(int32_t number) { return number == 104; }
  virtual int32_t ClassId() { return 104; }
  virtual void SetUpDiagonals();
  // y = A^ v; the scratch vector t holds (D^+U)^-1 v afterwards.
  virtual void ApplyOperator(const double* v, double* y);
  // r = r^ - A^ x~; returns the largest change of r.
  virtual double UpdateSolution();

  // rho0 = |b - A x0| with the active entries of x0 zero; sets up r^, x~, r and p.
  double Initialize();
  bool CheckRestart(double& maxResidual);

  EqArray<double> mTransformedRhs;       // r^
  EqArray<double> mSearchDir;            // p
  EqArray<double> mTransformedUnknowns;  // x~
  EqArray<double> mTransformedResidual;  // r
  EqArray<double> mPrecond;              // t: z = D^ r, and scratch of the operator
  EqArray<double> mOperatorDir;          // q = A^ p
  EqArray<double> mScaledDiag;           // D^
  EqArray<double> mCorrectionDiag;       // K
  double mRelaxation = 1.3;
  double mInitialResidual = 0.0;
  int32_t mVectorLength = 0;

 protected:
  // The solve with the scope of its caller already open.
  double Iterate();
  int32_t mRestartCounter = 0;
};

class ZSEqSolverEisenstatPCG3DFlow : public ZSEqSolverEisenstatPCG {
 public:
  void SetSize(int32_t n) override;
  double SolveSysEquations() override;
  const char* GetName() override { return "ZSEqSolverEisenstatPCG3DFlow"; }
  void Release() override;
  bool IsA(const char* name) override {
    return name && std::strcmp(name, "ZSEqSolverEisenstatPCG3DFlow") == 0;
  }
  bool IsClassId(int32_t number) override { return number == 105; }
  int32_t ClassId() override { return 105; }

  // Contiguous kernels over positions 0..m-1.
  double Dot(const double* a, const double* b) override;
  void MultiplyInPlace(double* a, const double* b) override;
  void Scale(double* a, double s) override;
  void DivideInPlace(double* a, const double* b) override;
  void Axpy(const double* a, const double* b, double s, double* z) override;
  void Add(const double* a, const double* b, double* z) override;
  void CopyInts(const int32_t* src, int32_t* dst) override;
  void CopyDoubles(const double* src, double* dst) override;
  void Multiply(const double* a, const double* b, double* z) override;
  void FillDoubles(double* a, double value) override;
  double NormL1(const double* a) override;
  double NormL2(const double* a) override;
  // Row kernels: row p is the row of the DOF at position p; in rows with entries outside the
  // solved set the negative columns are skipped.
  void ForwardSolve(const double* d, const double* b, double* x) override;
  void BackwardSolve(const double* d, const double* b, double* x) override;
  void UpperMatVec(const double* d, const double* v, double* y) override;
  void LowerMatVec(const double* d, const double* v, double* y) override;
  void Residual(const double* b, const double* x, double* r) override;
  // The coupled set is always empty for this class.
  void SetCoupledValue(double, double*) override {}
  double CoupledRowProduct(const double*, const double*) override { return 0.0; }

  void SetUpDiagonals() override;
  void ApplyOperator(const double* v, double* y) override;
  double UpdateSolution() override;

  // While the system is renumbered, mSysUnknowns and mSysRhs view the two compact buffers
  // and the caller's vectors are kept aside; RestoreNumbering writes the solution back and
  // views the caller's vectors again.
  void RenumberActiveSystem();
  void RestoreNumbering();

  EqArray<int32_t> mPositionMap;  // position of each DOF; -j (-n for 0) outside the solved set
  EqArray<double> mUnknownsBuffer;
  EqArray<double> mRhsBuffer;
  EqArray<uint8_t> mOutsideFlags;  // per position: the row has entries outside the solved set

 private:
  // y(p) = d(p) v(p) + the sum over one part (`start`: lower or upper row pointers) of row p.
  void PartMatVec(const int32_t* start, const double* d, const double* v, double* y);
  bool mRenumbered = false;
  double* mCallerUnknowns = nullptr;
  double* mCallerRhs = nullptr;
};

// Coupled multigrid solver over a Krylov class T (ZSEqSolverPCG or ZSEqSolverBiCGStab): the
// unknowns of a system of nc solution components are split into nc scalar systems (DOF d is
// component d mod nc), one scalar multigrid hierarchy is built per component, all at once, and
// the hierarchies precondition T's iteration: with PCG the components independently and in
// parallel (block Jacobi), with BiCGStab one after the other, each with the corrections of the
// earlier ones (forward block Gauss-Seidel, through coupling rows). "At once" and "in
// parallel" mean tasks of one team of mThreads threads, one per component, whose loops are
// tasks of the same team, so that all threads serve the components however many there are.
// Each solve chooses between this iteration and an Eisenstat fallback solver and moves its
// two thresholds by what it saw.
//
// Interface for classes that derive from it (the engine adapter replaces the component split
// for its own storage): SetUpComponents runs CheckComponentRule, CountComponentDofs, creates
// and configures one level-0 preconditioner per component, runs ExtractComponentMatrices and
// builds the hierarchies; Precondition gathers, cycles and scatters per component;
// ReleaseComponents frees them again. The per-component arrays have kMaxComponents entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "zseqamg.h"
#include "zseqeisenstat.h"
#include "zseqkrylov.h"

// The fallback solve of a coupled solver: `fallback` gets the active DOFs, tolerances,
// new-system flag, print flags and threads of `owner` and `limit` iterations; its residual,
// iteration count and error norm go back to owner. False when owner's status is negative or
// there is no fallback.
bool RunCoupledFallback(ZSEqSolver& owner, ZSEqSolver* fallback, int32_t limit, double& result);
// to = from over n values, in the blocks of the parallel-loop helper.
void CopyDoublesInParallel(int32_t n, const double* from, double* to);

template <class T>
class ZSEqSolverAmgCoupled : public T {
 public:
  static constexpr int32_t kMaxComponents = 6;
  // Coupling rows and the forward block Gauss-Seidel belong to the BiCGStab instance.
  static constexpr bool kCouplingRows = std::is_base_of_v<ZSEqSolverBiCGStab, T>;

  // nc outside 1..6 is taken as 1. Without `withFallback` no fallback solver is built (for
  // classes whose solve never uses it).
  explicit ZSEqSolverAmgCoupled(int32_t components, bool withFallback = true);

  void SetErrorCode(double code) override { this->SetErrorCodeAndRelease(code); }
  void SetUp() override { SetUpComponents(); }
  void SetSize(int32_t n) override;
  // Multigrid path or fallback path, by the thresholds; returns the residual or a negative
  // status.
  double SolveSysEquations() override;
  double SetCoupledDofs(int32_t count, int32_t* list) override;
  double SetMatrix(int32_t* lowerRowStart, int32_t* upperRowStart, int32_t* colIndex,
                   double* values, double* rhs, double* solution) override;
  const char* GetName() override;
  void Release() override;
  void Precondition() override;

  virtual void SetUpComponents();
  virtual void CountComponentDofs();
  virtual void ExtractComponentMatrices();
  virtual bool IsFullGalerkinComponent(int32_t k) { return k == 0; }
  virtual void GatherComponentRhs(int32_t k);
  void ScatterComponentSolution(int32_t k);
  void ReleaseComponents();
  // work(k) for every component k: one after the other on one thread, else as tasks of one
  // team of mThreads threads, whose loops inside (EqForBlocks) become tasks of the same team.
  template <class Work>
  void RunOnComponents(const Work& work);
  // The component of a DOF and the check that the split can hold: a system whose size is not
  // a multiple of nc does not consist of whole nodes, so d mod nc would not name the
  // solution component; it is then solved as one component.
  int32_t ComponentOf(int32_t dof) const { return dof % componentCount; }
  void CheckComponentRule();
  // ZS_AMG_SKIP as a decimal integer (0 for any other text); without the variable 1 for the
  // PCG instance and 0 for the BiCGStab instance. Prints the scheme when the variable is set.
  int32_t ReadSkipScheme() const;

  // The settings that the factory and the engine adapter give after construction. Each takes
  // a value in its range and returns true, or keeps the value it has and returns false.
  // Systems of at least `dofs` DOFs take the multigrid path (each solve then moves the
  // threshold by what it saw): 0 .. INT32_MAX.
  bool SetSizeThreshold(int32_t dofs);
  // Relaxation weight of the component smoothers (SOR or damped Jacobi): above 0, below 2.
  bool SetSmootherWeight(double weight);

  EqArray<int32_t> dofMarker;  // n: 0 outside, 1 coupled, 2 active
  int32_t componentCount = 1;
  std::unique_ptr<ZSEqSolverAmgScalarPreconditioner> componentPrecond[kMaxComponents];
  std::unique_ptr<ZSEqSolverEisenstatPCG> fallbackSolver;
  int32_t componentDofCount[kMaxComponents] = {};
  int32_t componentEntryCount[kMaxComponents] = {};
  int32_t componentLowerCount[kMaxComponents] = {};
  // The component preconditioners' own arrays (not owned here).
  int32_t* componentActive[kMaxComponents] = {};
  int32_t* componentLowerRowStart[kMaxComponents] = {};
  int32_t* componentUpperRowStart[kMaxComponents] = {};
  double* componentValues[kMaxComponents] = {};
  int32_t* componentColumns[kMaxComponents] = {};
  double* componentRhs[kMaxComponents] = {};
  double* componentSolution[kMaxComponents] = {};
  // Entries from component k to earlier components (BiCGStab instance).
  int32_t couplingCount[kMaxComponents] = {};
  EqArray<int32_t> couplingRowStart[kMaxComponents];
  EqArray<int32_t> couplingColumns[kMaxComponents];
  EqArray<double> couplingValues[kMaxComponents];
  int32_t sizeThreshold = 100000;
  int32_t iterationThreshold = 100;
  EqArray<int32_t> localToGlobal[kMaxComponents];
  EqArray<int32_t> globalToLocal;  // n: local index, -1 outside the components
  double smootherWeight = 0.8;
  EqArray<double> savedSolution;   // starting vector kept for the fallback

 protected:
  double MultigridPath(double tol);
  double FallbackPath(double tol);
  // Loads the fallback with the active DOFs and tolerances and solves with `limit` iterations;
  // false when the status is negative.
  bool RunFallback(int32_t limit, double& result);

 private:
  std::string mName;
};

template <class T>
template <class Work>
void ZSEqSolverAmgCoupled<T>::RunOnComponents(const Work& work) {
  const int32_t nc = componentCount;
  if (this->mThreads <= 1) {
    for (int32_t k = 0; k < nc; ++k) work(k);
    return;
  }
  // One team: the components are tasks, and so are the blocks of their loops, which the
  // threads take up as they come free. Nested parallel regions stay off meanwhile.
  const int levels = omp_get_max_active_levels();
  omp_set_max_active_levels(1);
#pragma omp parallel num_threads(this->mThreads)
#pragma omp single
  for (int32_t k = 0; k < nc; ++k) {
#pragma omp task firstprivate(k)
    work(k);
  }
  omp_set_max_active_levels(levels);
}

extern template class ZSEqSolverAmgCoupled<ZSEqSolverPCG>;
extern template class ZSEqSolverAmgCoupled<ZSEqSolverBiCGStab>;

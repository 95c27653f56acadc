// Coupled multigrid solver: component split, per-component hierarchies built in parallel,
// block Jacobi or forward block Gauss-Seidel preconditioner, and the solve that chooses
// between the multigrid iteration and the Eisenstat fallback.
#include "zseqamgcoupled.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <new>

#include "shell/parloop.h"
#include "zsclock.h"
#include "zsexpense.h"

// A component count outside 1..kMaxComponents falls back to 1. Without the fallback solver,
// SolveSysEquations sends every non-empty system to the multigrid path, whatever the thresholds
// are.
template <class T>
ZSEqSolverAmgCoupled<T>::ZSEqSolverAmgCoupled(int32_t components, bool withFallback)
    : componentCount(components >= 1 && components <= kMaxComponents ? components : 1) {
  if (!withFallback) return;
  fallbackSolver.reset(new (std::nothrow) ZSEqSolverEisenstatPCG());
  if (!fallbackSolver) this->SetErrorCode(-101);
}

// With a fallback present, systems of at least this many DOFs go to multigrid. The value is only a
// starting point, because both solution paths adjust it after a solve.
template <class T>
bool ZSEqSolverAmgCoupled<T>::SetSizeThreshold(int32_t dofs) {
  if (dofs < 0) return false;
  sizeThreshold = dofs;
  return true;
}

template <class T>
bool ZSEqSolverAmgCoupled<T>::SetSmootherWeight(double weight) {
  if (!(weight > 0.0 && weight < 2.0)) return false;  // a not-a-number weight fails too
  smootherWeight = weight;
  return true;
}

// The fallback solver goes too, and SetSize does not create it again, so later solves can only
// take the multigrid path.
template <class T>
void ZSEqSolverAmgCoupled<T>::Release() {
  dofMarker.reset();
  globalToLocal.reset();
  ReleaseComponents();
  fallbackSolver.reset();
  savedSolution.reset();
}

// The raw component pointers are views into arrays owned by componentPrecond, so they are cleared
// together with it and never outlive their owner.
template <class T>
void ZSEqSolverAmgCoupled<T>::ReleaseComponents() {
  for (int32_t k = 0; k < kMaxComponents; ++k) {
    couplingRowStart[k].reset();
    couplingValues[k].reset();
    couplingColumns[k].reset();
    localToGlobal[k].reset();
    componentPrecond[k].reset();
    componentActive[k] = componentLowerRowStart[k] = componentUpperRowStart[k] = nullptr;
    componentColumns[k] = nullptr;
    componentValues[k] = componentRhs[k] = componentSolution[k] = nullptr;
  }
}

// The copy of the starting vector is needed only for a restart with the fallback, hence it is
// allocated only when there is one. mNewSystem is raised last, once every allocation has
// succeeded.
template <class T>
void ZSEqSolverAmgCoupled<T>::SetSize(int32_t n) {
  T::SetSize(n);
  if (fallbackSolver) fallbackSolver->SetSize(n);
  if (this->GetErrorCode() < 0) return;
  if (fallbackSolver && !this->AllocDoubles(n, savedSolution)) return;
  if (!this->AllocInts(n, dofMarker) || !this->AllocInts(n, globalToLocal)) return;
  this->mNewSystem = 1;
}

template <class T>
double ZSEqSolverAmgCoupled<T>::SetCoupledDofs(int32_t count, int32_t* list) {
  T::SetCoupledDofs(count, list);
  if (fallbackSolver) fallbackSolver->SetCoupledDofs(count, list);
  return this->GetErrorCode();
}

// The fallback receives the same pointers, so it can take over a solve without being given the
// matrix again.
template <class T>
double ZSEqSolverAmgCoupled<T>::SetMatrix(int32_t* lowerRowStart, int32_t* upperRowStart,
                                          int32_t* colIndex, double* values, double* rhs,
                                          double* solution) {
  T::SetMatrix(lowerRowStart, upperRowStart, colIndex, values, rhs, solution);
  if (fallbackSolver)
    fallbackSolver->SetMatrix(lowerRowStart, upperRowStart, colIndex, values, rhs, solution);
  return this->GetErrorCode();
}

// The text is kept in a member so that the returned pointer stays valid after the call, until the
// next call rebuilds it.
template <class T>
const char* ZSEqSolverAmgCoupled<T>::GetName() {
  mName = std::string(T::GetName()) + "AmgCoupled";
  return mName.c_str();
}

// --- component split

template <class T>
void ZSEqSolverAmgCoupled<T>::CheckComponentRule() {
  const int32_t nc = componentCount;
  // A DOF d belongs to component d % nc, which only makes sense for whole nodes: 10 equations with
  // 3 components are solved as one. The reduced count stays in force for later solves.
  if (nc > 1 && this->mSysSize % nc != 0) {
    if (this->mPrintFlags != 0)
      std::cout << " *** AMG: " << this->mSysSize << " equations are not whole nodes of " << nc
                << " components: solved as one component ***" << std::endl;
    componentCount = 1;
  }
}

// ZS_AMG_SKIP overrides the default, which is 0 with coupling rows and 1 without. Text that does
// not start with a number reads as 0.
template <class T>
int32_t ZSEqSolverAmgCoupled<T>::ReadSkipScheme() const {
  const char* text = std::getenv("ZS_AMG_SKIP");
  if (!text) return kCouplingRows ? 0 : 1;
  const int32_t scheme = static_cast<int32_t>(std::strtol(text, nullptr, 10));
  std::cout << " *** AMG Skip Scheme: " << scheme << " ***" << std::endl;
  return scheme;
}

// Sizes the component matrices before anything is allocated. With three components, row 7 belongs
// to component 1: column 4 is an entry of its own matrix, column 9 (component 0) a coupling, and
// column 5 (component 2) is not counted.
template <class T>
void ZSEqSolverAmgCoupled<T>::CountComponentDofs() {
  const int32_t nc = componentCount;
  for (int32_t k = 0; k < kMaxComponents; ++k)
    componentDofCount[k] = componentEntryCount[k] = componentLowerCount[k] = couplingCount[k] = 0;
  this->BuildCoupledRow();
  const int32_t count = this->mActiveCount;
  const int32_t last = count > 0 ? this->mActiveDofs[count - 1] : -1;
  const int32_t* lower = this->mLowerRowStart;
  const int32_t* upper = this->mUpperRowStart;
  const int32_t* cols = this->mColIndex;
  for (int32_t p = 0; p < count; ++p) {
    const int32_t d = this->mActiveDofs[p];
    const int32_t k = d % nc;
    ++componentDofCount[k];
    for (const int32_t* start : {lower, upper})
      for (int32_t q = start[d]; q < start[d + 1]; ++q) {
        const int32_t j = cols[q];
        // No column beyond the last listed DOF can be active, provided that the active list
        // ascends. Inactive columns below it are still counted, so the counts are upper bounds for
        // ExtractComponentMatrices, which tests each column exactly.
        if (j > last) continue;
        const int32_t kj = j % nc;
        if (kj == k) {
          ++componentEntryCount[k];
          if (start == lower) ++componentLowerCount[k];
        } else if (kj < k) {
          ++couplingCount[k];
        }
      }
  }
  // Each row also stores its diagonal, so the DOF count is added to the off-diagonal entries.
  for (int32_t k = 0; k < nc; ++k) componentEntryCount[k] += componentDofCount[k];
}

// Copies the active part of the matrix into the component matrices in two passes: the first
// numbers the DOFs locally, the second translates the entries. dofMarker is 0 for an inactive DOF,
// 1 for a coupled one and 2 for an active one.
template <class T>
void ZSEqSolverAmgCoupled<T>::ExtractComponentMatrices() {
  const int32_t n = this->mSysSize, nc = componentCount, count = this->mActiveCount;
  std::fill_n(dofMarker.get(), n, 0);
  std::fill_n(globalToLocal.get(), n, -1);
  for (int32_t c = 0; c < this->mCoupledCount; ++c) dofMarker[this->mCoupledDofs[c]] = 1;

  int32_t lowerFill[kMaxComponents], upperFill[kMaxComponents], couplingFill[kMaxComponents];
  for (int32_t k = 0; k < nc; ++k) {
    const int32_t m = componentDofCount[k];
    if (!this->AllocInts(m + 1, localToGlobal[k])) return;
    // Split storage: the diagonals take positions 0..m-1, the lower entries start at m and the
    // upper ones after the room counted for the lower. With m = 100 and 250 lower entries, the
    // upper part starts at 350. If fewer lower entries are copied, a gap remains that no row range
    // covers.
    lowerFill[k] = m;
    upperFill[k] = m + componentLowerCount[k];
    couplingFill[k] = 0;
    std::fill(componentLowerRowStart[k], componentLowerRowStart[k] + m + 1, 0);
    std::fill(componentUpperRowStart[k], componentUpperRowStart[k] + m + 1, 0);
    // Reset to serve as the running local number in the next loop, which brings it back to m.
    componentDofCount[k] = 0;
    if constexpr (kCouplingRows) {
      if (!this->AllocInts(m + 1, couplingRowStart[k])) return;
      std::fill_n(couplingRowStart[k].get(), m + 1, 0);
      if (k >= 1 && (!this->AllocInts(couplingCount[k], couplingColumns[k]) ||
                     !this->AllocDoubles(couplingCount[k], couplingValues[k])))
        return;
    }
  }
  // All local numbers must exist before any entry is copied, since a row can refer to columns that
  // come later in the active list.
  for (int32_t p = 0; p < count; ++p) {
    const int32_t d = this->mActiveDofs[p];
    const int32_t k = d % nc;
    const int32_t l = componentDofCount[k]++;
    globalToLocal[d] = l;
    localToGlobal[k][l] = d;
    dofMarker[d] = 2;
  }
  const double* a = this->mSysValues;
  const int32_t* cols = this->mColIndex;
  for (int32_t p = 0; p < count; ++p) {
    const int32_t d = this->mActiveDofs[p];
    const int32_t k = d % nc;
    const int32_t l = globalToLocal[d];
    componentActive[k][l] = l;
    componentValues[k][l] = a[d];
    if constexpr (kCouplingRows) couplingRowStart[k][l] = couplingFill[k];
    // Only couplings between active DOFs: coupled and inactive DOFs have no local index.
    auto take = [&](int32_t lo, int32_t hi, int32_t* rowStart, int32_t& fill) {
      rowStart[l] = fill;
      for (int32_t q = lo; q < hi; ++q) {
        const int32_t j = cols[q];
        if (dofMarker[j] != 2) continue;
        const int32_t kj = j % nc;
        if (kj == k) {
          componentColumns[k][fill] = globalToLocal[j];
          componentValues[k][fill++] = a[q];
        } else if (kCouplingRows && kj < k) {
          // Coupling columns keep their global number because GatherComponentRhs uses them to
          // index the global correction vector. The lower and upper parts of a row append to the
          // same coupling row.
          couplingColumns[k][couplingFill[k]] = j;
          couplingValues[k][couplingFill[k]++] = a[q];
        }
      }
    };
    take(this->mLowerRowStart[d], this->mLowerRowStart[d + 1], componentLowerRowStart[k],
         lowerFill[k]);
    take(this->mUpperRowStart[d], this->mUpperRowStart[d + 1], componentUpperRowStart[k],
         upperFill[k]);
  }
  // Only now are the fill positions final, so the closing row starts are written here. Component 0
  // has no earlier component, and its coupling row starts stay zero.
  for (int32_t k = 0; k < nc; ++k) {
    const int32_t m = componentDofCount[k];
    componentLowerRowStart[k][m] = lowerFill[k];
    componentUpperRowStart[k][m] = upperFill[k];
    if constexpr (kCouplingRows)
      if (k >= 1) couplingRowStart[k][m] = couplingFill[k];
    componentPrecond[k]->SetActiveDofs(m, componentActive[k]);
    componentPrecond[k]->RowStatistics();
  }
}

// Order matters: the counts size the level-0 matrices, the matrices provide the views that the
// extraction fills, and only filled matrices can be coarsened by BuildLevel.
template <class T>
void ZSEqSolverAmgCoupled<T>::SetUpComponents() {
  CheckComponentRule();
  CountComponentDofs();
  if (this->GetErrorCode() < 0) return;
  const int32_t nc = componentCount;
  const int32_t skip = ReadSkipScheme();
  for (int32_t k = 0; k < nc; ++k) {
    componentPrecond[k].reset(new (std::nothrow) ZSEqSolverAmgScalarPreconditioner());
    ZSEqSolverAmgScalarPreconditioner* c = componentPrecond[k].get();
    if (!c) {
      this->SetErrorCode(-101);
      return;
    }
    c->mFullGalerkin = IsFullGalerkinComponent(k);
    // Jacobi steps when components are coupled through coupling rows, SOR sweeps otherwise.
    c->mSmootherKind = kCouplingRows ? 3 : 1;
    c->mSmootherWeight = smootherWeight;
    if (c->mNextLevel) c->PropagateSmootherWeight(smootherWeight);
    c->mLevel = 0;
    c->mStrengthThreshold = 0.75;
    c->mInterpThreshold = 0.35;
    c->mPrintFlags |= this->mPrintFlags;
    c->mSkipScheme = skip;
    SetSolverThreads(c, this->mThreads, false);
    c->SetSizeForLevel(componentDofCount[k], 1);
    if (this->GetErrorCode() < 0) return;
    c->AllocComponentMatrix(componentDofCount[k], componentEntryCount[k]);
    if (this->GetErrorCode() < 0) return;
    const AmgComponentArrays e = c->ExportComponentArrays();
    componentActive[k] = e.activeDofs;
    componentLowerRowStart[k] = e.lowerRowStart;
    componentUpperRowStart[k] = e.upperRowStart;
    componentValues[k] = e.values;
    componentColumns[k] = e.colIndex;
    componentRhs[k] = e.rhs;
    componentSolution[k] = e.solution;
  }
  ExtractComponentMatrices();
  if (this->GetErrorCode() < 0) return;

  const int32_t clockStart = this->mPrintFlags != 0 ? ZSClockTicks() : 0;
  RunOnComponents([this](int32_t k) { componentPrecond[k]->BuildLevel(); });

  if (this->GetErrorCode() >= 0 && (this->mPrintFlags & (8 | 16))) {
    std::cout << " Elapsed time to build subsystem: \t" << (ZSClockTicks() - clockStart) / 1000.0
              << std::endl;
    // The ratio relates the global matrix plus all hierarchy levels to the global matrix alone:
    // 1,000,000 global and 1,500,000 hierarchy entries print 2.5.
    int64_t total = this->mActiveNonZeros;
    for (int32_t k = 0; k < nc; ++k) total += componentPrecond[k]->GetNonZeroCount();
    std::cout << "\n*** Total sub-matrix terms: " << total
              << "\tCk: " << static_cast<double>(total) / this->mActiveNonZeros << " ****"
              << std::endl;
  }
}

// Builds the component's right-hand side as its part of the input minus the couplings times
// earlier corrections: an input of 5 and one coupling of 2 to a correction of 1.5 give 2. For
// component 0, or without coupling rows, the coupling arrays are not read.
template <class T>
void ZSEqSolverAmgCoupled<T>::GatherComponentRhs(int32_t k) {
  const double* in = this->mPrecondIn;
  const double* out = this->mPrecondOut;
  const int32_t* map = localToGlobal[k].get();
  double* rhs = componentRhs[k];
  const bool coupled = kCouplingRows && k >= 1;
  const int32_t* start = couplingRowStart[k].get();
  const int32_t* cols = couplingColumns[k].get();
  const double* vals = couplingValues[k].get();
  EqForBlocks(componentDofCount[k], [=](int64_t lo, int64_t hi) {
    for (int64_t l = lo; l < hi; ++l) {
      double s = in[map[l]];
      // The corrections that earlier components wrote in this same preconditioner call.
      if (coupled)
        for (int32_t e = start[l]; e < start[l + 1]; ++e) s -= vals[e] * out[cols[e]];
      rhs[l] = s;
    }
  });
}

// Overwrites the output rather than adding to it. Different components write disjoint DOFs, so
// several can scatter at the same time.
template <class T>
void ZSEqSolverAmgCoupled<T>::ScatterComponentSolution(int32_t k) {
  const int32_t m = componentDofCount[k];
  double* out = this->mPrecondOut;
  const int32_t* map = localToGlobal[k].get();
  const double* sol = componentSolution[k];
  EqForBlocks(m, [=](int64_t lo, int64_t hi) {
    for (int64_t l = lo; l < hi; ++l) out[map[l]] = sol[l];
  });
}

template <class T>
void ZSEqSolverAmgCoupled<T>::Precondition() {
  const int32_t nc = componentCount;
  auto one = [this](int32_t k) {
    if (!componentPrecond[k]) return;
    GatherComponentRhs(k);
    componentPrecond[k]->SolveSysEquations();
    ScatterComponentSolution(k);
  };
  // With coupling rows the components must run in ascending order, as each gather reads what the
  // earlier scatters wrote. Without them no component reads another's output, so they can run as
  // independent tasks.
  if constexpr (kCouplingRows) {
    for (int32_t k = 0; k < nc; ++k) one(k);
  } else {
    RunOnComponents(one);
  }
  // The value shared by coupled DOFs (which no component holds) gets a diagonal step.
  if (this->mCoupledCount > 0)
    this->SetCoupledValue(this->FirstCoupledValue(this->mPrecondIn) / this->mCoupledDiag,
                          this->mPrecondOut);
}

// --- the solve

bool RunCoupledFallback(ZSEqSolver& owner, ZSEqSolver* f, int32_t limit, double& result) {
  // False means that there is no fallback or that the owner carries a failure status; result is
  // then left untouched.
  if (!f) return false;
  f->SetActiveDofs(owner.mActiveCount, owner.mActiveDofs.get());
  SetTolerances(f, owner.mResidualTol, owner.mMaxFracChange);
  if (owner.GetErrorCode() < 0) return false;
  // The flag is only raised here, never cleared, so a new system the fallback has not yet handled
  // is not forgotten.
  if (owner.mNewSystem) f->mNewSystem = 1;
  f->mPrintFlags = owner.mPrintFlags;
  f->mThreads = owner.mThreads;
  f->mMaxIterations = limit;
  result = f->SolveSysEquations();
  // The outcome is copied to the owner, so its callers and the threshold rules read the same
  // fields whichever solver ran.
  owner.mSumResidual = result;
  owner.mIterations = f->mIterations;
  owner.mErrorNorm = f->mErrorNorm;
  return true;
}

void CopyDoublesInParallel(int32_t n, const double* from, double* to) {
  parFor(n, [=](int64_t lo, int64_t hi) { std::copy(from + lo, from + hi, to + lo); });
}

template <class T>
bool ZSEqSolverAmgCoupled<T>::RunFallback(int32_t limit, double& result) {
  return RunCoupledFallback(*this, fallbackSolver.get(), limit, result);
}

// Solves with the fallback, allowing twice iterationThreshold iterations, then moves the
// thresholds by how hard the solve was, which steers the choice of path for the next system.
template <class T>
double ZSEqSolverAmgCoupled<T>::FallbackPath(double tol) {
  const int64_t d = static_cast<int64_t>(this->mActiveCount) + this->mCoupledCount;
  const int32_t s0 = sizeThreshold, i0 = iterationThreshold;
  double res = 0.0;
  if (!RunFallback(2 * i0, res)) return this->GetErrorCode();
  const int32_t it = this->mIterations;
  if (res > tol && it == 2 * i0) {
    // The fallback used its whole allowance: the multigrid iteration takes over.
    sizeThreshold = this->mActiveCount;
    // The recursion cannot come back here: the size threshold now equals the active count, which
    // the DOF total always reaches, so SolveSysEquations picks multigrid.
    iterationThreshold = 4 * i0;
    if (it < 5000) return SolveSysEquations();
  }
  if (it > i0 && d > 12000) {
    // More iterations than the threshold: systems of this size go to multigrid from now on. With a
    // threshold of 100, 180 iterations raise it to 120, while 120 iterations (two thirds is 80)
    // leave it alone.
    sizeThreshold = static_cast<int32_t>(d);
    if (2 * it / 3 > i0) iterationThreshold = 2 * it / 3;
  } else if (it < i0 + 20 && 2 * it <= i0 && 1.2 * static_cast<double>(d) > s0) {
    // An easy solve near the size limit keeps larger systems on the fallback: 40 iterations
    // against a threshold of 100, with 50000 DOFs and a limit of 55000, move the limit to 75000.
    sizeThreshold = static_cast<int32_t>(std::floor(1.5 * static_cast<double>(d)));
  } else if (2 * it > i0 && d > 12000) {
    // Between half and the full iteration threshold, the size limit drops by a tenth, but never to
    // 100000 or below: 200000 becomes 180000, while 110000 stays because 99000 is too low.
    const int32_t t = static_cast<int32_t>(std::floor(0.9 * s0));
    if (t > 100000) sizeThreshold = t;
  }
  return res;
}

// Builds the hierarchies, iterates and frees them again, so each multigrid solve sets up from
// scratch. The starting vector is saved first because the iteration overwrites the solution.
template <class T>
double ZSEqSolverAmgCoupled<T>::MultigridPath(double tol) {
  const int32_t n = this->mSysSize;
  const int64_t d = static_cast<int64_t>(this->mActiveCount) + this->mCoupledCount;
  double* x = this->mSysUnknowns;
  double* saved = savedSolution.get();
  if (saved) CopyDoublesInParallel(n, x, saved);
  this->SetUp();
  if (this->GetErrorCode() < 0) return this->GetErrorCode();
  T::Iterate();
  // Freed before a possible fallback run, so that the hierarchies and the fallback's own data need
  // not be in memory together.
  ReleaseComponents();
  double res = this->mSumResidual;
  // The explicit not-a-number test is needed because both comparisons are false for such a
  // residual.
  if ((res > tol || res < 0 || std::isnan(res)) && fallbackSolver) {
    // Not converged: the fallback from the same starting vector.
    CopyDoublesInParallel(n, saved, x);
    if (!RunFallback(5000, res)) return this->GetErrorCode();
    return res;
  }
  const int32_t it = this->mIterations;
  // Puts the multigrid count on the scale of iterationThreshold, which FallbackPath compares with
  // fallback iterations: 30 multigrid iterations count as 144.
  const int32_t h = 4 * it + 24;
  if ((h > iterationThreshold && d < 40000) || (it > 50 && h > 1.25 * iterationThreshold)) {
    // Multigrid was slow, so similar systems try the fallback next: 30000 DOFs after 30 iterations
    // with a threshold of 100 give a size limit of 37500 and an iteration threshold of 156.
    sizeThreshold = static_cast<int32_t>(std::floor(1.25 * static_cast<double>(d)));
    iterationThreshold = h + 12;
  }
  return res;
}

// Chooses the path by the DOF total, with the coupled DOFs included. An earlier failure status is
// returned at once, and a system without DOFs returns 0.
template <class T>
double ZSEqSolverAmgCoupled<T>::SolveSysEquations() {
  FunctionExpenseScope scope(kCouplingRows
                                 ? "ZSEqSolverAmgCoupled<class ZSEqSolverBiCGStab>::SolveSysEquations"
                                 : "ZSEqSolverAmgCoupled<class ZSEqSolverPCG>::SolveSysEquations");
  if (this->GetErrorCode() < 0) return this->GetErrorCode();
  const int64_t d = static_cast<int64_t>(this->mActiveCount) + this->mCoupledCount;
  if (d < 1) return 0.0;
  // Slightly below the scaled tolerance, so a residual exactly at a nonzero limit still counts as
  // not converged.
  const double tol = std::fabs(this->mResidualTol * 0.9999999 * this->mResidualScale);
  // Above 200000 DOFs an iteration threshold over 200 is enough for multigrid, even when the size
  // limit has been raised past the system's size.
  if ((d > 200000 && iterationThreshold > 200) || d >= sizeThreshold || !fallbackSolver)
    return MultigridPath(tol);
  return FallbackPath(tol);
}

// The member definitions are in this source file, so each base solver in use needs its
// instantiation here.
template class ZSEqSolverAmgCoupled<ZSEqSolverPCG>;
template class ZSEqSolverAmgCoupled<ZSEqSolverBiCGStab>;

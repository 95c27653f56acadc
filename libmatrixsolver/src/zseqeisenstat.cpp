// Eisenstat-trick SSOR conjugate gradients.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "shell/parloop.h"
#include "zseqeisenstat.h"
#include "zsexpense.h"

// Runs conjugate gradients on a system scaled from both sides by triangular factors of the matrix,
// so that one backward and one forward sweep replace both the matrix product and the
// preconditioner. Iterate sets up the diagonals, moves the right-hand side and unknowns into the
// transformed space through Initialize, iterates there and transforms the result back. The derived
// 3DFlow class reuses that control flow over the active DOFs packed into consecutive positions.
// For this it rewrites the column indices and swaps the solution and right-hand side pointers, so
// RestoreNumbering has to follow each renumbering.
void ZSEqSolverEisenstatPCG::Release() {
  mTransformedRhs.reset();
  mSearchDir.reset();
  mTransformedUnknowns.reset();
  mTransformedResidual.reset();
  mPrecond.reset();
  mOperatorDir.reset();
  mScaledDiag.reset();
  mCorrectionDiag.reset();
}

void ZSEqSolverEisenstatPCG::SetSize(int32_t n) {
  ZSEqSolver::SetSize(n);
  if (mTransformedRhs) ZSEqSolverEisenstatPCG::Release();
  if (n <= 0 || GetErrorCode() < 0) return;
  for (EqArray<double>* v : {&mTransformedRhs, &mSearchDir, &mTransformedUnknowns,
                             &mTransformedResidual, &mPrecond, &mOperatorDir, &mScaledDiag,
                             &mCorrectionDiag}) {
    // A failed allocation leaves before mVectorLength and mNewSystem are set.
    if (!AllocDoubles(n, *v)) return;
    std::fill_n(v->get(), n, 0.0);
  }
  mVectorLength = n;
  mNewSystem = 1;
}

void ZSEqSolverEisenstatPCG::ClearWorkVector() {
  ZSEqSolver::ClearWorkVector();
  // The diagonals are left out on purpose: Iterate has already filled them when it calls this, and
  // clearing them would make the sweeps divide by zero. The transformed unknowns are set in full
  // by Initialize.
  for (double* v : {mTransformedRhs.get(), mSearchDir.get(), mTransformedResidual.get(),
                    mOperatorDir.get(), mPrecond.get()})
    if (v) std::fill(v, v + mVectorLength, 0.0);
  mNewSystem = 0;
}

void ZSEqSolverEisenstatPCG::SetActiveDofs(int32_t count, const int32_t* list) {
  ZSEqSolver::SetActiveDofs(count, list);
  mVectorLength = mSysSize;
}

void ZSEqSolverEisenstatPCG::BuildCoupledRow() {
  ZSEqSolver::BuildCoupledRow();
  // The coupled DOFs get the same two diagonals as SetUpDiagonals computes, but from their
  // combined diagonal value. The base call runs first because mCoupledDiag is read after it.
  SetCoupledValue(mCoupledDiag / mRelaxation, mScaledDiag.get());
  SetCoupledValue((1.0 - 2.0 / mRelaxation) * mCoupledDiag, mCorrectionDiag.get());
}

void ZSEqSolverEisenstatPCG::SetUpDiagonals() {
  const double w = mRelaxation;
  for (int32_t k = 0; k < mActiveCount; ++k) {
    const int32_t i = mActiveDofs[k];
    // The matrix diagonal equals twice the scaled one plus the correction. With a diagonal of 10
    // and w = 1.25 the scaled value is 8 and the correction -6, and 8 + 8 - 6 = 10. ApplyOperator
    // depends on this split.
    mScaledDiag[i] = mSysValues[i] / w;
    mCorrectionDiag[i] = (1.0 - 2.0 / w) * mSysValues[i];
  }
}

// With S the scaled diagonal, K the correction, and L and U the triangles, this computes y =
// inverse(S+L) * A * inverse(S+U) * v. Since A = (S+L) + (S+U) + K, it reduces to t = inverse(S+U)
// * v and y = t + inverse(S+L) * (v + K * t). The vector mPrecond holds t, so neither argument may
// be mPrecond.
void ZSEqSolverEisenstatPCG::ApplyOperator(const double* v, double* y) {
  double* t = mPrecond.get();
  BackwardSolve(mScaledDiag.get(), v, t);
  if (mCoupledCount > 0)
    SetCoupledValue(
        FirstCoupledValue(v) + FirstCoupledValue(mCorrectionDiag.get()) * FirstCoupledValue(t), y);
  for (int32_t k = 0; k < mActiveCount; ++k) {
    const int32_t i = mActiveDofs[k];
    y[i] = mCorrectionDiag[i] * t[i] + v[i];
  }
  ForwardSolve(mScaledDiag.get(), y, y);
  Add(y, t, y);
}

// Recomputes the transformed residual as right-hand side minus operator times unknowns and returns
// the largest change of an entry; the unknowns are only read. For example, 2.0 - 0.5 = 1.5 against
// an old entry of 1.4 gives 0.1. It overwrites mOperatorDir and, through ApplyOperator, mPrecond.
double ZSEqSolverEisenstatPCG::UpdateSolution() {
  double* q = mOperatorDir.get();
  double* r = mTransformedResidual.get();
  ApplyOperator(mTransformedUnknowns.get(), q);
  double change = 0.0;
  if (mCoupledCount > 0) {
    const double nr = FirstCoupledValue(mTransformedRhs.get()) - FirstCoupledValue(q);
    change = std::fabs(FirstCoupledValue(r) - nr);
    SetCoupledValue(nr, r);
  }
  for (int32_t k = 0; k < mActiveCount; ++k) {
    const int32_t i = mActiveDofs[k];
    const double nr = mTransformedRhs[i] - q[i];
    change = std::max(change, std::fabs(r[i] - nr));
    r[i] = nr;
  }
  return change;
}

double ZSEqSolverEisenstatPCG::Initialize() {
  const int32_t n = mSysSize;
  double* xt = mTransformedUnknowns.get();
  double* t = mPrecond.get();
  double* d = mScaledDiag.get();
  // After the active entries are zeroed, xt holds only the prescribed values, which lets Residual
  // move their share to the right-hand side. The norm of that is the reference returned to
  // Iterate.
  std::copy(mSysUnknowns, mSysUnknowns + n, xt);
  FillDoubles(xt, 0.0);
  // The right-hand side less what the prescribed values contribute.
  Residual(mSysRhs, xt, t);
  const double rho0 = NormL2(t);
  ForwardSolve(d, t, mTransformedRhs.get());
  // The prescribed entries have to go as well, since their share is already in the right-hand side
  // and would otherwise count twice.
  std::fill(xt, xt + mVectorLength, 0.0);
  CopyDoubles(mSysUnknowns, t);
  // The transformed unknowns are (S+U) times x, which the backward sweep at the end of Iterate
  // undoes.
  UpperMatVec(d, t, xt);
  UpdateSolution();
  Multiply(d, mTransformedResidual.get(), mSearchDir.get());
  mSumResidual = NormL2(mSearchDir.get());
  return rho0;
}

bool ZSEqSolverEisenstatPCG::CheckRestart(double& maxResidual) {
  ++mRestartCounter;
  // Leaving here also keeps a zero norm out of the division below. A true result makes Iterate
  // drop the old direction.
  if (mSumResidual < 3e-38) return true;
  if (mSumResidual > maxResidual) maxResidual = mSumResidual;
  // Both conditions are needed: a largest norm of 5 against 4e-6 gives 1.25e6, but the exact
  // residual is computed only once more than 400 calls have passed since the last time.
  if (maxResidual / mSumResidual > 1e6 && mRestartCounter > 400) {
    // The recursively updated residual has fallen far: replace it by the exact one.
    UpdateSolution();
    maxResidual = mSumResidual;
    mRestartCounter = 0;
    // UpdateSolution used mPrecond as scratch, so the scaled residual is rebuilt for the product
    // that Iterate takes next.
    Multiply(mScaledDiag.get(), mTransformedResidual.get(), mPrecond.get());
    if (mPrintFlags & 4)
      std::cout << "\tNo iters: " << mIterations << "\tResidual: " << mSumResidual << std::endl;
    return true;
  }
  return false;
}

double ZSEqSolverEisenstatPCG::SolveSysEquations() {
  FunctionExpenseScope scope("ZSEqSolverEisenstatPCG::SolveSysEquations");
  return Iterate();
}

double ZSEqSolverEisenstatPCG::Iterate() {
  if (mActiveCount + mCoupledCount < 1) return 0.0;
  BuildCoupledRow();
  const int32_t limit = GetMaxIterations();
  // In the 3DFlow class this call also switches to compact numbering, so it has to precede
  // Initialize, which reads the solution and right-hand side pointers.
  SetUpDiagonals();
  if (mNewSystem) ClearWorkVector();

  double* p = mSearchDir.get();
  double* q = mOperatorDir.get();
  double* r = mTransformedResidual.get();
  double* xt = mTransformedUnknowns.get();
  double* z = mPrecond.get();
  double* d = mScaledDiag.get();

  const double rho0 = Initialize();
  mInitialResidual = rho0;
  // Written as a negated comparison so that not-a-number is caught too. The iteration count is set
  // to the limit and a large norm is returned.
  if (!(rho0 >= 0)) {
    mIterations = limit;
    return 1e7;
  }
  double gamma = Dot(r, p);
  mErrorNorm = 1.0;
  mIterations = 0;
  mRestartCounter = 0;
  const double startResidual = mSumResidual;
  double maxResidual = mSumResidual;
  if (!(maxResidual >= 0)) {
    mIterations = limit;
    mSumResidual = rho0 * 1e7;
    return mSumResidual;
  }
  for (;;) {
    ApplyOperator(p, q);
    const double delta = Dot(p, q);
    // A vanishing or not-a-number curvature ends the loop before the division, with xt as the last
    // step left it.
    if (!(std::fabs(delta) >= 1e-90)) break;
    const double alpha = gamma / delta;
    Axpy(xt, p, alpha, xt);
    Axpy(r, q, -alpha, r);
    Multiply(d, r, z);
    // The convergence call stands first so that it also runs in iteration 0, where its verdict is
    // ignored but mSumResidual is still needed below.
    if (CheckConvergence(alpha, rho0, z, p, xt) && mIterations > 0) break;
    // This precedes the product because a restart may replace both r and z. With beta 0 the next
    // direction is simply z.
    const bool restart = CheckRestart(maxResidual);
    const double gammaNew = Dot(r, z);
    const double beta = restart ? 0.0 : gammaNew / gamma;
    Axpy(z, p, beta, p);
    gamma = gammaNew;
    ++mIterations;
    if ((mPrintFlags & 4) && mIterations % 100 == 0)
      std::cout << "No iters: " << mIterations << "\tResidual Norm: " << mSumResidual
                << "\tError Norm: " << mErrorNorm << std::endl;
    if (!(mSumResidual >= 0)) {
      mIterations = limit;
      mSumResidual = rho0 * 1e7;
      break;
    }
    if (mIterations >= limit) break;
  }
  // The solution is taken only from an iteration that got below where it started.
  if (startResidual > mSumResidual && mSumResidual >= 0) {
    // Solving with S+U turns the transformed unknowns back into the solution.
    BackwardSolve(d, xt, z);
    CopyDoubles(z, mSysUnknowns);
  }
  if (mPrintFlags & 1) {
    // With this print bit set, the returned norm is that of b - A x rather than the one tracked
    // during the iteration.
    const double e = UpdateSolution();
    LowerMatVec(d, r, z);  // (D^+L) r = b - A x
    mSumResidual = NormL2(z);
    std::cout << "No iters: " << mIterations << "\tResidual: " << mSumResidual
              << "\tResidual error: " << e << std::endl;
  }
  return mSumResidual;
}

// --- compact numbering

// A release in the middle of a solve gives the caller's vectors back first.
void ZSEqSolverEisenstatPCG3DFlow::Release() {
  // The numbering is restored first because that reads the buffers and the position map released
  // below.
  RestoreNumbering();
  mPositionMap.reset();
  mUnknownsBuffer.reset();
  mRhsBuffer.reset();
  mOutsideFlags.reset();
}

void ZSEqSolverEisenstatPCG3DFlow::SetSize(int32_t n) {
  ZSEqSolverEisenstatPCG::SetSize(n);
  if (GetErrorCode() < 0 || n < 0) return;
  if (!AllocInts(n, mPositionMap) || !AllocDoubles(n, mUnknownsBuffer) ||
      !AllocDoubles(n, mRhsBuffer) || !AllocBytes(n, mOutsideFlags))
    return;
  // A DOF outside the active set is stored as its negative, so four DOFs give 0, -1, -2, -3. The
  // ambiguous entry for DOF 0 is settled when the system is renumbered.
  for (int32_t j = 0; j < n; ++j) mPositionMap[j] = -j;
  std::fill_n(mUnknownsBuffer.get(), n, 0.0);
  std::fill_n(mRhsBuffer.get(), n, 0.0);
  std::fill_n(mOutsideFlags.get(), n, uint8_t{0});
}

double ZSEqSolverEisenstatPCG3DFlow::SolveSysEquations() {
  FunctionExpenseScope scope("ZSEqSolverEisenstatPCG3DFlow::SolveSysEquations");
  const double result = ZSEqSolverEisenstatPCG::SolveSysEquations();
  // This comes after the base solve, whose final residual printout still needs the compact
  // numbering. It does nothing if the solve returned before renumbering.
  RestoreNumbering();
  return result;
}

// Packs the active DOFs into positions 0 to m-1. With n = 6 and active DOFs 1, 3, 4 the map
// becomes -6, 0, -2, 1, 2, -5. The list has to be ascending, since only its first entry is checked
// for DOF 0 and the sweeps rely on the order. It must also be free of duplicates, because a second
// visit to a row would read positions as DOF numbers.
void ZSEqSolverEisenstatPCG3DFlow::RenumberActiveSystem() {
  const int32_t n = mSysSize, m = mActiveCount;
  mActiveStart = 0;
  for (int32_t p = 0; p < m; ++p) mPositionMap[mActiveDofs[p]] = p;
  // -0 would read as position 0: an outside DOF 0 is marked -n.
  if (n > 0 && (m == 0 || mActiveDofs[0] != 0)) mPositionMap[0] = -n;
  const double* x = mSysUnknowns;
  for (int32_t p = 0; p < m; ++p) {
    const int32_t j = mActiveDofs[p];
    mUnknownsBuffer[p] = x[j];
    double s = mSysRhs[j];
    uint8_t outside = 0;
    for (const int32_t* start : {mLowerRowStart, mUpperRowStart})
      for (int32_t q = start[j]; q < start[j + 1]; ++q) {
        const int32_t k = mColIndex[q];
        const int32_t pos = mPositionMap[k];
        if (pos < 0) {
          // The column belongs to a DOF that is not solved for, so its known contribution moves to
          // the right-hand side and the kernels skip the entry.
          s -= mSysValues[q] * x[k];
          outside = 1;
        }
        mColIndex[q] = pos;
      }
    mRhsBuffer[p] = s;
    mOutsideFlags[p] = outside;
  }
  mCallerUnknowns = mSysUnknowns;
  mCallerRhs = mSysRhs;
  // The pointers are swapped only after the loop, which reads the caller's vectors.
  mSysUnknowns = mUnknownsBuffer.get();
  mSysRhs = mRhsBuffer.get();
  mRenumbered = true;
}

// Undoes the renumbering and writes the solution back at the active DOFs. The right-hand side
// needs no copy, as only the buffer was changed. The size and the active list must still be those
// used for renumbering.
void ZSEqSolverEisenstatPCG3DFlow::RestoreNumbering() {
  if (!mRenumbered) return;
  mRenumbered = false;
  mSysUnknowns = mCallerUnknowns;
  mSysRhs = mCallerRhs;
  mCallerUnknowns = mCallerRhs = nullptr;
  const int32_t n = mSysSize, m = mActiveCount;
  for (int32_t p = 0; p < m; ++p) {
    const int32_t j = mActiveDofs[p];
    mSysUnknowns[j] = mUnknownsBuffer[p];
    for (const int32_t* start : {mLowerRowStart, mUpperRowStart})
      for (int32_t q = start[j]; q < start[j + 1]; ++q) {
        const int32_t c = mColIndex[q];
        // In the example with n = 6 and active DOFs 1, 3, 4, a stored 2 becomes DOF 4, -5 becomes
        // 5 and -6 becomes 0.
        mColIndex[q] = c >= 0 ? mActiveDofs[c] : (c == -n ? 0 : -c);
      }
  }
  // The map returns to its state after SetSize, so that the next renumbering finds no stale
  // positions.
  for (int32_t p = 0; p < m; ++p) mPositionMap[mActiveDofs[p]] = -mActiveDofs[p];
  if (n > 0) mPositionMap[0] = 0;
}

void ZSEqSolverEisenstatPCG3DFlow::SetUpDiagonals() {
  RenumberActiveSystem();
  const double w = mRelaxation;
  for (int32_t p = 0; p < mActiveCount; ++p) {
    const int32_t j = mActiveDofs[p];
    const double a = mSysValues[j];
    // The test uses the DOF number, not the position, so the choice does not depend on which DOFs
    // are active. Other DOFs are treated as if w were 1, which gives a and -a and still satisfies
    // a + a - a = a.
    if (j % 4 == 0) {
      mScaledDiag[p] = a / w;
      mCorrectionDiag[p] = (1.0 - 2.0 / w) * a;
    } else {
      mScaledDiag[p] = a;
      mCorrectionDiag[p] = -a;
    }
  }
}

// --- kernels over positions

namespace {
// The sum over a row part of value times v(column), skipping negative (outside) columns when
// the row has any.
inline double PartSum(const double* values, const int32_t* cols, int32_t lo, int32_t hi,
                      const double* v, bool outside) {
  double s = 0.0;
  if (outside) {
    for (int32_t q = lo; q < hi; ++q)
      if (cols[q] >= 0) s += values[q] * v[cols[q]];
  } else {
    for (int32_t q = lo; q < hi; ++q) s += values[q] * v[cols[q]];
  }
  return s;
}
}  // namespace

// The element-wise loop over positions 0..m-1 with body `body` on position p.
#define EQ3D_LOOP(body) EqForPositions(mActiveCount, [&](int32_t p) { body; })

// Like the other kernels here it covers only the first mActiveCount entries, which is what lets
// the inherited Iterate run on packed vectors.
double ZSEqSolverEisenstatPCG3DFlow::Dot(const double* a, const double* b) {
  return EqOrderedSum(mActiveCount, 0.0, [=](int32_t p) { return a[p] * b[p]; });
}
void ZSEqSolverEisenstatPCG3DFlow::MultiplyInPlace(double* a, const double* b) {
  EQ3D_LOOP(a[p] *= b[p]);
}
void ZSEqSolverEisenstatPCG3DFlow::Scale(double* a, double s) { EQ3D_LOOP(a[p] *= s); }
void ZSEqSolverEisenstatPCG3DFlow::DivideInPlace(double* a, const double* b) {
  EQ3D_LOOP(a[p] /= b[p]);
}
void ZSEqSolverEisenstatPCG3DFlow::Axpy(const double* a, const double* b, double s, double* z) {
  EQ3D_LOOP(z[p] = a[p] + s * b[p]);
}
void ZSEqSolverEisenstatPCG3DFlow::Add(const double* a, const double* b, double* z) {
  EQ3D_LOOP(z[p] = a[p] + b[p]);
}
void ZSEqSolverEisenstatPCG3DFlow::CopyInts(const int32_t* src, int32_t* dst) {
  EQ3D_LOOP(dst[p] = src[p]);
}
void ZSEqSolverEisenstatPCG3DFlow::CopyDoubles(const double* src, double* dst) {
  EQ3D_LOOP(dst[p] = src[p]);
}
void ZSEqSolverEisenstatPCG3DFlow::Multiply(const double* a, const double* b, double* z) {
  EQ3D_LOOP(z[p] = a[p] * b[p]);
}
void ZSEqSolverEisenstatPCG3DFlow::FillDoubles(double* a, double value) {
  std::fill(a, a + mActiveCount, value);
}
double ZSEqSolverEisenstatPCG3DFlow::NormL1(const double* a) {
  return EqOrderedSum(mActiveCount, 0.0, [=](int32_t p) { return std::fabs(a[p]); });
}
double ZSEqSolverEisenstatPCG3DFlow::NormL2(const double* a) {
  return std::sqrt(EqOrderedSum(mActiveCount, 0.0, [=](int32_t p) { return a[p] * a[p]; }));
}

// The loop is serial because x[p] needs the results at lower positions. The right-hand side entry
// is read before x[p] is written, so b and x may be the same vector, as in ApplyOperator. No entry
// of d may be zero.
void ZSEqSolverEisenstatPCG3DFlow::ForwardSolve(const double* d, const double* b, double* x) {
  for (int32_t p = 0; p < mActiveCount; ++p) {
    const int32_t j = mActiveDofs[p];
    x[p] = (b[p] - PartSum(mSysValues, mColIndex, mLowerRowStart[j], mLowerRowStart[j + 1], x,
                           mOutsideFlags[p])) /
           d[p];
  }
}
void ZSEqSolverEisenstatPCG3DFlow::BackwardSolve(const double* d, const double* b, double* x) {
  // The order is descending because the upper part refers to later positions, which have to be
  // solved first.
  for (int32_t p = mActiveCount - 1; p >= 0; --p) {
    const int32_t j = mActiveDofs[p];
    x[p] = (b[p] - PartSum(mSysValues, mColIndex, mUpperRowStart[j], mUpperRowStart[j + 1], x,
                           mOutsideFlags[p])) /
           d[p];
  }
}
void ZSEqSolverEisenstatPCG3DFlow::PartMatVec(const int32_t* start, const double* d,
                                              const double* v, double* y) {
  // The product reads v at other positions while y is being written, so the two must be different
  // vectors.
  EQ3D_LOOP({
    const int32_t j = mActiveDofs[p];
    y[p] = d[p] * v[p] + PartSum(mSysValues, mColIndex, start[j], start[j + 1], v, mOutsideFlags[p]);
  });
}
void ZSEqSolverEisenstatPCG3DFlow::UpperMatVec(const double* d, const double* v, double* y) {
  PartMatVec(mUpperRowStart, d, v, y);
}
void ZSEqSolverEisenstatPCG3DFlow::LowerMatVec(const double* d, const double* v, double* y) {
  PartMatVec(mLowerRowStart, d, v, y);
}
// Skipping the outside columns loses nothing, because renumbering already took their share out of
// the right-hand side.
void ZSEqSolverEisenstatPCG3DFlow::Residual(const double* b, const double* x, double* r) {
  EQ3D_LOOP({
    const int32_t j = mActiveDofs[p];
    const bool o = mOutsideFlags[p];
    r[p] = b[p] - mSysValues[j] * x[p] -
           PartSum(mSysValues, mColIndex, mLowerRowStart[j], mLowerRowStart[j + 1], x, o) -
           PartSum(mSysValues, mColIndex, mUpperRowStart[j], mUpperRowStart[j + 1], x, o);
  });
}

// Performs the same two sweeps as the base class but over positions, with no coupled row taking
// part.
void ZSEqSolverEisenstatPCG3DFlow::ApplyOperator(const double* v, double* y) {
  double* t = mPrecond.get();
  const double* k = mCorrectionDiag.get();
  BackwardSolve(mScaledDiag.get(), v, t);
  EQ3D_LOOP(y[p] = k[p] * t[p] + v[p]);
  ForwardSolve(mScaledDiag.get(), y, y);
  Add(y, t, y);
}

// Position-based counterpart of the base method, again without a coupled entry, returning the
// largest change of the residual.
double ZSEqSolverEisenstatPCG3DFlow::UpdateSolution() {
  double* q = mOperatorDir.get();
  double* r = mTransformedResidual.get();
  ApplyOperator(mTransformedUnknowns.get(), q);
  double change = 0.0;
  for (int32_t p = 0; p < mActiveCount; ++p) {
    const double nr = mTransformedRhs[p] - q[p];
    change = std::max(change, std::fabs(r[p] - nr));
    r[p] = nr;
  }
  return change;
}

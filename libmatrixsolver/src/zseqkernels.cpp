// Kernels of ZSEqSolver on split storage: element-wise operations, dot products and norms,
// products and residuals, triangular solves, SOR and Jacobi sweeps.
//
// Each operation has a list form (an explicit DOF list, visited in list order, coupled set
// ignored) and a plain form (the coupled value u first, then the active positions from
// mActiveStart). Element-wise loops, products, residuals and the Jacobi sweep run through
// parFor and write disjoint entries; dot products and norms through parSum, whose blocks
// follow the list length and are added in block order; solves and SOR sweeps run on the
// calling thread in list order. No result depends on the thread count.
#include <cmath>

#include "zseqsolver.h"

namespace {

// Sum of values(k) * x(col(k)) over lo..hi-1, first entry to last, unrolled by four.
inline double SumForward(const double* v, const int32_t* c, const double* x, int32_t lo,
                         int32_t hi) {
  // Six entries go e0 to e3 into s0 to s3, then e4 and e5 into s0. The grouping fixes the
  // rounding, so a change to the unrolling can alter the last bits of results. An empty range
  // gives 0.
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int32_t k = lo;
  for (; k + 3 < hi; k += 4) {
    s0 += v[k] * x[c[k]];
    s1 += v[k + 1] * x[c[k + 1]];
    s2 += v[k + 2] * x[c[k + 2]];
    s3 += v[k + 3] * x[c[k + 3]];
  }
  for (; k < hi; ++k) s0 += v[k] * x[c[k]];
  return (s0 + s1) + (s2 + s3);
}

// The same from the last entry to the first.
inline double SumBackward(const double* v, const int32_t* c, const double* x, int32_t lo,
                          int32_t hi) {
  // Six entries are taken as e5, e4, e3, e2 into s0 to s3, then e1 and e0 into s0. The terms are
  // those of SumForward but grouped differently, so the two may differ in the last bits and are
  // not interchangeable where results must repeat exactly.
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int32_t k = hi - 1;
  for (; k - 3 >= lo; k -= 4) {
    s0 += v[k] * x[c[k]];
    s1 += v[k - 1] * x[c[k - 1]];
    s2 += v[k - 2] * x[c[k - 2]];
    s3 += v[k - 3] * x[c[k - 3]];
  }
  for (; k >= lo; --k) s0 += v[k] * x[c[k]];
  return (s0 + s1) + (s2 + s3);
}

}  // namespace

// The macros name members directly, so they work only inside member functions, and a lambda that
// uses them has to capture this. The row argument is evaluated twice and should be a plain
// variable. Diagonals are not part of these sums: they sit at mSysValues[i].
#define EQ_LOWER(i, x) SumForward(mSysValues, mColIndex, x, mLowerRowStart[i], mLowerRowStart[(i) + 1])
#define EQ_UPPER(i, x) SumForward(mSysValues, mColIndex, x, mUpperRowStart[i], mUpperRowStart[(i) + 1])
#define EQ_UPPER_BACK(i, x) \
  SumBackward(mSysValues, mColIndex, x, mUpperRowStart[i], mUpperRowStart[(i) + 1])

// Plain forms over the active positions from mActiveStart.
#define EQ_ACTIVE_TAIL \
  (mActiveCount - ActiveFrom(mActiveStart)), (mActiveDofs.get() + ActiveFrom(mActiveStart))

// --- element-wise operations

void ZSEqSolver::MultiplyInPlaceOnList(int32_t count, const int32_t* list, double* a,
                                       const double* b) {
  // The list must not repeat a DOF: its entry would be multiplied twice, possibly by two threads
  // at once. The lambda copies the pointers, not the arrays.
  EqForPositions(count, [=](int32_t k) { a[list[k]] *= b[list[k]]; });
}
void ZSEqSolver::MultiplyInPlace(double* a, const double* b) {
  if (mCoupledCount > 0) SetCoupledValue(FirstCoupledValue(a) * FirstCoupledValue(b), a);
  // EQ_ACTIVE_TAIL expands to two arguments, a count and a list pointer. The count shrinks by as
  // much as the pointer advances, so the tail still ends at the last active DOF.
  if (mActiveCount > 0) MultiplyInPlaceOnList(EQ_ACTIVE_TAIL, a, b);
}

void ZSEqSolver::ScaleOnList(int32_t count, const int32_t* list, double* a, double s) {
  EqForPositions(count, [=](int32_t k) { a[list[k]] *= s; });
}
void ZSEqSolver::Scale(double* a, double s) {
  if (mCoupledCount > 0) SetCoupledValue(FirstCoupledValue(a) * s, a);
  if (mActiveCount > 0) ScaleOnList(EQ_ACTIVE_TAIL, a, s);
}

void ZSEqSolver::DivideInPlaceOnList(int32_t count, const int32_t* list, double* a,
                                     const double* b) {
  // There is no test for zero, so b must be nonzero at the listed DOFs.
  EqForPositions(count, [=](int32_t k) { a[list[k]] /= b[list[k]]; });
}
void ZSEqSolver::DivideInPlace(double* a, const double* b) {
  if (mCoupledCount > 0) SetCoupledValue(FirstCoupledValue(a) / FirstCoupledValue(b), a);
  if (mActiveCount > 0) DivideInPlaceOnList(EQ_ACTIVE_TAIL, a, b);
}

void ZSEqSolver::AxpyOnList(int32_t count, const int32_t* list, const double* a,
                            const double* b, double s, double* z) {
  // z may be the same array as a or b, because entry i depends on entry i alone.
  // ZSEqSolverEPCGSSOR relies on this when it updates p in place with p = z + beta p.
  EqForPositions(count, [=](int32_t k) { z[list[k]] = a[list[k]] + s * b[list[k]]; });
}
void ZSEqSolver::Axpy(const double* a, const double* b, double s, double* z) {
  if (mCoupledCount > 0) SetCoupledValue(FirstCoupledValue(a) + s * FirstCoupledValue(b), z);
  if (mActiveCount > 0) AxpyOnList(EQ_ACTIVE_TAIL, a, b, s, z);
}

void ZSEqSolver::AddOnList(int32_t count, const int32_t* list, const double* a, const double* b,
                           double* z) {
  EqForPositions(count, [=](int32_t k) { z[list[k]] = a[list[k]] + b[list[k]]; });
}
void ZSEqSolver::Add(const double* a, const double* b, double* z) {
  if (mCoupledCount > 0) SetCoupledValue(FirstCoupledValue(a) + FirstCoupledValue(b), z);
  if (mActiveCount > 0) AddOnList(mActiveCount, mActiveDofs.get(), a, b, z);
}

void ZSEqSolver::CopyIntsOnList(int32_t count, const int32_t* list, const int32_t* src,
                                int32_t* dst) {
  EqForPositions(count, [=](int32_t k) { dst[list[k]] = src[list[k]]; });
}
void ZSEqSolver::CopyInts(const int32_t* src, int32_t* dst) {
  if (mCoupledCount > 0) SetCoupledInt(FirstCoupledInt(src), dst);
  if (mActiveCount > 0) CopyIntsOnList(EQ_ACTIVE_TAIL, src, dst);
}

void ZSEqSolver::CopyDoublesOnList(int32_t count, const int32_t* list, const double* src,
                                   double* dst) {
  EqForPositions(count, [=](int32_t k) { dst[list[k]] = src[list[k]]; });
}
void ZSEqSolver::CopyDoubles(const double* src, double* dst) {
  if (mCoupledCount > 0) SetCoupledValue(FirstCoupledValue(src), dst);
  if (mActiveCount > 0) CopyDoublesOnList(EQ_ACTIVE_TAIL, src, dst);
}

void ZSEqSolver::MultiplyOnList(int32_t count, const int32_t* list, const double* a,
                                const double* b, double* z) {
  EqForPositions(count, [=](int32_t k) { z[list[k]] = a[list[k]] * b[list[k]]; });
}
void ZSEqSolver::Multiply(const double* a, const double* b, double* z) {
  if (mCoupledCount > 0) SetCoupledValue(FirstCoupledValue(a) * FirstCoupledValue(b), z);
  if (mActiveCount > 0) MultiplyOnList(EQ_ACTIVE_TAIL, a, b, z);
}

void ZSEqSolver::FillBytesOnList(int32_t count, const int32_t* list, uint8_t* bytes,
                                 uint8_t value) {
  EqForPositions(count, [=](int32_t k) { bytes[list[k]] = value; });
}
void ZSEqSolver::FillBytes(uint8_t* bytes, uint8_t value) {
  // Bytes are written to each coupled DOF directly, not through a shared-value setter; an empty
  // set makes the loop do nothing.
  for (int32_t k = 0; k < mCoupledCount; ++k) bytes[mCoupledDofs[k]] = value;
  if (mActiveCount > 0) FillBytesOnList(EQ_ACTIVE_TAIL, bytes, value);
}

void ZSEqSolver::FillIntsOnList(int32_t count, const int32_t* list, int32_t* ints,
                                int32_t value) {
  EqForPositions(count, [=](int32_t k) { ints[list[k]] = value; });
}
void ZSEqSolver::FillInts(int32_t* ints, int32_t value) {
  SetCoupledInt(value, ints);
  if (mActiveCount > 0) FillIntsOnList(EQ_ACTIVE_TAIL, ints, value);
}

void ZSEqSolver::FillDoublesOnList(int32_t count, const int32_t* list, double* a, double value) {
  EqForPositions(count, [=](int32_t k) { a[list[k]] = value; });
}
void ZSEqSolver::FillDoubles(double* a, double value) {
  if (mCoupledCount > 0) SetCoupledValue(value, a);
  if (mActiveCount > 0) FillDoublesOnList(EQ_ACTIVE_TAIL, a, value);
}

// --- reductions (ordered sums)

double ZSEqSolver::DotOnList(int32_t count, const int32_t* list, const double* a,
                             const double* b) {
  return EqOrderedSum(count, 0.0, [=](int32_t k) { return a[list[k]] * b[list[k]]; });
}
double ZSEqSolver::Dot(const double* a, const double* b) {
  // The coupled DOFs count as one unknown, so their product enters once: values 2 and 3 shared by
  // five DOFs add 6, not 30.
  double s = mCoupledCount > 0 ? FirstCoupledValue(a) * FirstCoupledValue(b) : 0.0;
  if (mActiveCount > 0) s += DotOnList(EQ_ACTIVE_TAIL, a, b);
  return s;
}

double ZSEqSolver::NormL1OnList(int32_t count, const int32_t* list, const double* a) {
  return EqOrderedSum(count, 0.0, [=](int32_t k) { return std::fabs(a[list[k]]); });
}
double ZSEqSolver::NormL1(const double* a) {
  double s = mCoupledCount > 0 ? std::fabs(FirstCoupledValue(a)) : 0.0;
  if (mActiveCount > 0) s += NormL1OnList(EQ_ACTIVE_TAIL, a);
  return s;
}

double ZSEqSolver::NormL2OnList(int32_t count, const int32_t* list, const double* a) {
  return std::sqrt(EqOrderedSum(count, 0.0, [=](int32_t k) { return a[list[k]] * a[list[k]]; }));
}
// The plain norms add the active DOFs' squares to the coupled value's square.
double ZSEqSolver::NormL2(const double* a) {
  // The coupled square is the starting value of the sum, so that the root is taken once over the
  // total: a coupled value of 3 and one active entry of 4 give sqrt(9 + 16) = 5, where adding two
  // norms would give 7.
  const double u = mCoupledCount > 0 ? FirstCoupledValue(a) * FirstCoupledValue(a) : 0.0;
  const int32_t* list = mActiveDofs.get() + ActiveFrom(mActiveStart);
  return std::sqrt(EqOrderedSum(mActiveCount - ActiveFrom(mActiveStart), u,
                              [=](int32_t k) { return a[list[k]] * a[list[k]]; }));
}
double ZSEqSolver::NormL2Strided(const double* a, int32_t mask) {
  const double u = mCoupledCount > 0 ? FirstCoupledValue(a) * FirstCoupledValue(a) : 0.0;
  const int32_t* list = mActiveDofs.get() + ActiveFrom(mActiveStart);
  return std::sqrt(EqOrderedSum(mActiveCount - ActiveFrom(mActiveStart), u, [=](int32_t k) {
    const int32_t i = list[k];
    // The mask tests the DOF number, not the list position: a mask of 3 keeps DOFs 0, 4, 8 and so
    // on, and a mask of 0 keeps every listed DOF. The coupled value is counted whatever the mask.
    return (i & mask) == 0 ? a[i] * a[i] : 0.0;
  }));
}

// --- products and residuals

// Each row reads only x: the diagonal and lower sum, then the upper sum added to it.
void ZSEqSolver::MatVecOnList(int32_t count, const int32_t* list, const double* x, double* y) {
  EqForPositions(count, [=, this](int32_t k) {
    const int32_t i = list[k];
    // y must not be the same array as x, since other rows still read x at column i after y[i] is
    // written, in an order that depends on the threads.
    const double diagonalAndLower = mSysValues[i] * x[i] + EQ_LOWER(i, x);
    y[i] = diagonalAndLower + EQ_UPPER(i, x);
  });
}
void ZSEqSolver::MatVec(const double* x, double* y) {
  // CoupledRowProduct is used as right-hand side minus row product, as in Residual below; a null
  // right-hand side counts as zero, so the sign is turned to get the product.
  if (mCoupledCount > 0) SetCoupledValue(-CoupledRowProduct(nullptr, x), y);
  if (mActiveCount > 0) MatVecOnList(mActiveCount, mActiveDofs.get(), x, y);
}

void ZSEqSolver::UpperMatVecOnList(int32_t count, const int32_t* list, const double* d,
                                   const double* v, double* y) {
  EqForPositions(count, [=, this](int32_t k) {
    const int32_t i = list[k];
    // The diagonal comes from the caller's d instead of the matrix, so a scaled diagonal such as
    // D/w can be used. v and y must be different arrays.
    y[i] = d[i] * v[i] + EQ_UPPER(i, v);
  });
}
void ZSEqSolver::UpperMatVec(const double* d, const double* v, double* y) {
  if (mCoupledCount > 0) SetCoupledValue(-CoupledRowProduct(nullptr, v), y);
  if (mActiveCount > 0) UpperMatVecOnList(EQ_ACTIVE_TAIL, d, v, y);
}

void ZSEqSolver::LowerMatVecOnList(int32_t count, const int32_t* list, const double* d,
                                   const double* v, double* y) {
  // This list form sets the coupled value itself, so LowerMatVec does so only when there is no
  // active DOF. The coupled row acts as the first row of the matrix: its lower part is empty and
  // just the diagonal term remains.
  if (mCoupledCount > 0) SetCoupledValue(FirstCoupledValue(d) * FirstCoupledValue(v), y);
  EqForPositions(count, [=, this](int32_t k) {
    const int32_t i = list[k];
    y[i] = d[i] * v[i] + EQ_LOWER(i, v);
  });
}
void ZSEqSolver::LowerMatVec(const double* d, const double* v, double* y) {
  if (mActiveCount > 0)
    LowerMatVecOnList(EQ_ACTIVE_TAIL, d, v, y);
  else if (mCoupledCount > 0)
    SetCoupledValue(FirstCoupledValue(d) * FirstCoupledValue(v), y);
}

void ZSEqSolver::ResidualOnList(int32_t count, const int32_t* list, const double* b,
                                const double* x, double* r) {
  EqForPositions(count, [=, this](int32_t k) {
    const int32_t i = list[k];
    // r may share storage with b, which is read at entry i only, but not with x, which other rows
    // still need.
    r[i] = b[i] - mSysValues[i] * x[i] - EQ_LOWER(i, x) - EQ_UPPER(i, x);
  });
}
void ZSEqSolver::Residual(const double* b, const double* x, double* r) {
  if (mActiveCount > 0) ResidualOnList(EQ_ACTIVE_TAIL, b, x, r);
  if (mCoupledCount > 0) SetCoupledValue(CoupledRowProduct(b, x), r);
}
// mWork receives the full residual b - A x here, whereas ZSEqSolverEPCGSSOR keeps the partial b -
// (D+U) x in the same vector; its iteration must not be mixed with this call.
void ZSEqSolver::ComputeResidual() { Residual(mSysRhs, mSysUnknowns, mWork.get()); }

// --- triangular solves (serial)

void ZSEqSolver::ForwardSolveOnList(int32_t count, const int32_t* list, const double* d,
                                    const double* b, double* x) {
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = list[k];
    // Row i needs finished x at its lower columns, so their DOFs must come earlier in the list.
    // With d = (2, 4), b = (2, 10) and a lower entry of 2, x0 = 1 and x1 = (10 - 2) / 4 = 2.
    // Columns outside the list are read as they stand in x. Solving in place with x = b works.
    x[i] = (b[i] - EQ_LOWER(i, x)) / d[i];
  }
}
void ZSEqSolver::ForwardSolve(const double* d, const double* b, double* x) {
  // The coupled value comes first, as the first row of the triangle, so that active rows with
  // coupled columns read the new value.
  if (mCoupledCount > 0) SetCoupledValue(FirstCoupledValue(b) / FirstCoupledValue(d), x);
  if (mActiveCount > 0) ForwardSolveOnList(EQ_ACTIVE_TAIL, d, b, x);
}

void ZSEqSolver::BackwardSolveOnList(int32_t count, const int32_t* list, const double* d,
                                     const double* b, double* x) {
  for (int32_t k = count - 1; k >= 0; --k) {
    const int32_t i = list[k];
    // The list runs from last to first because row i needs finished x at its upper columns.
    x[i] = (b[i] - EQ_UPPER_BACK(i, x)) / d[i];
  }
}
void ZSEqSolver::BackwardSolve(const double* d, const double* b, double* x) {
  if (mActiveCount > 0) BackwardSolveOnList(EQ_ACTIVE_TAIL, d, b, x);
  if (mCoupledCount > 0) {
    // Zeroing the coupled entries first keeps the row's own unknown out of the product, which then
    // holds just the contributions of the active DOFs solved above. The division by d gives the
    // value afterwards.
    SetCoupledValue(0.0, x);
    const double u = (CoupledRowProduct(nullptr, x) + FirstCoupledValue(b)) / FirstCoupledValue(d);
    SetCoupledValue(u, x);
  }
}

void ZSEqSolver::BackwardSolveAddOnList(int32_t count, const int32_t* list, const double* d,
                                        const double* b, double* x) {
  for (int32_t k = count - 1; k >= 0; --k) {
    const int32_t i = list[k];
    // Only the off-diagonal sum is divided by d, so this solves (D+U) x = D b, with D standing for
    // d. For b = 3, d = 2 and an upper sum of 4 the result is 3 - 2 = 1, where BackwardSolve gives
    // (3 - 4) / 2 = -0.5.
    x[i] = b[i] - EQ_UPPER_BACK(i, x) / d[i];
  }
}
void ZSEqSolver::BackwardSolveAdd(const double* d, const double* b, double* x) {
  if (mActiveCount > 0) BackwardSolveAddOnList(EQ_ACTIVE_TAIL, d, b, x);
  if (mCoupledCount > 0) {
    SetCoupledValue(0.0, x);
    const double u = CoupledRowProduct(nullptr, x) / FirstCoupledValue(d) + FirstCoupledValue(b);
    SetCoupledValue(u, x);
  }
}

void ZSEqSolver::ApplySsor(const double* in, double* out, const double* diag, double* scratch) {
  // The two steps give out = (D+U)^-1 D (D+L)^-1 in, with D standing for diag. The middle factor D
  // needs no pass of its own because BackwardSolveAdd includes it; with BackwardSolve in its place
  // the factor would be lost.
  ForwardSolve(diag, in, scratch);
  BackwardSolveAdd(diag, scratch, out);
}

// --- sweeps

void ZSEqSolver::ForwardSorSweepOnList(int32_t count, const int32_t* list, const double* b,
                                       double* x, double w, bool lowerOnly) {
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = list[k];
    double e = b[i] - EQ_LOWER(i, x);
    // Skipping the upper part gives the same result when x is still zero at the upper columns, as
    // in a first sweep from a zero start, and saves half of the row work on a symmetric pattern.
    if (!lowerOnly) e -= EQ_UPPER(i, x);
    // e / diagonal is the Gauss-Seidel value and w moves x towards or past it: e = 6, diagonal 3,
    // x = 1 and w = 1.5 give 1 + 1.5 * (2 - 1) = 2.5.
    x[i] += w * (e / mSysValues[i] - x[i]);
  }
}
void ZSEqSolver::ForwardSorSweep(const double* b, double* x, double w, bool lowerOnly) {
  UpdateCoupledValue(b, x, w);
  if (mActiveCount > 0)
    ForwardSorSweepOnList(mActiveCount, mActiveDofs.get(), b, x, w, lowerOnly);
}

void ZSEqSolver::BackwardSorSweepOnList(int32_t count, const int32_t* list, const double* b,
                                        double* x, double w) {
  // The lower bound is a position in the full active list, so the caller passes the whole list and
  // not the tail: with five DOFs and mActiveStart = 2, positions 4, 3 and 2 are visited.
  for (int32_t k = count - 1; k >= mActiveStart; --k) {
    const int32_t i = list[k];
    const double e = b[i] - EQ_LOWER(i, x) - EQ_UPPER(i, x);
    x[i] += w * (e / mSysValues[i] - x[i]);
  }
}
void ZSEqSolver::BackwardSorSweep(const double* b, double* x, double w) {
  if (mActiveCount > 0) BackwardSorSweepOnList(mActiveCount, mActiveDofs.get(), b, x, w);
  // The coupled value is updated last here and first in ForwardSorSweep, so the backward sweep
  // mirrors the forward order.
  UpdateCoupledValue(b, x, w);
}

// Every residual is taken from the old iterate before any DOF is updated.
void ZSEqSolver::JacobiSweepOnList(int32_t count, const int32_t* list, const double* b,
                                   double* x, double* scratch, double w) {
  EqForPositions(count, [=, this](int32_t k) {
    const int32_t i = list[k];
    // scratch is indexed by list position, not by DOF number, so it needs count entries and both
    // loops must use the same list. Merging the loops would let rows read neighbours that are
    // already updated.
    scratch[k] = b[i] - mSysValues[i] * x[i] - EQ_LOWER(i, x) - EQ_UPPER(i, x);
  });
  EqForPositions(count, [=, this](int32_t k) {
    const int32_t i = list[k];
    x[i] += w * scratch[k] / mSysValues[i];
  });
}
void ZSEqSolver::JacobiSweep(const double* b, double* x, double* scratch, double w) {
  // The coupled value is relaxed before the active residuals are formed, so those residuals see
  // its new value; the Jacobi rule of old values holds among the active DOFs.
  UpdateCoupledValue(b, x, w);
  if (mActiveCount > 0) JacobiSweepOnList(mActiveCount, mActiveDofs.get(), b, x, scratch, w);
}

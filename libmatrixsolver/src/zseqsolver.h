// ZSEqSolver: the base of every solver class of the family, and the split storage it works on.
//
// Split storage (0-based): positions 0..n-1 of the value array hold the diagonal; the strictly
// lower entries of row i lie at lower(i)..lower(i+1)-1, the strictly upper ones at
// upper(i)..upper(i+1)-1, with their columns in the parallel column array. Without lower row
// pointers the upper ones address plain upper-triangle rows, each beginning with its diagonal
// (the form in which the engine hands its system over); only SetMatrix, RowStatistics and an
// empty coupled set accept that form, every kernel needs both parts.
//
// The active DOFs (ascending, no duplicates) take part in a solve; an optional set of coupled
// DOFs shares one solution value u, whose equation is the condensed row.
#pragma once

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "shell/parloop.h"

// Process-wide status of the family: 0 or the last negative failure code. Writes from parallel
// component builds are safe; nothing in the family resets it, tests and callers may.
double EqSolverStatusGet();
void EqSolverStatusSet(double code);
void EqSolverStatusReset();
// Text of a status or driver code ("a host memory allocation failed", ...).
const char* EqSolverStatusText(double code);

// A borrowed view of one system in split storage.
struct SplitCsrStorage {
  int32_t n = 0;
  int32_t* lowerRowStart = nullptr;  // n+1 entries; null in the upper-triangle hand-over form
  int32_t* upperRowStart = nullptr;  // n+1 entries
  int32_t* colIndex = nullptr;
  double* values = nullptr;
};

// An owned system in split storage: diagonal block, then every row's lower entries, then every
// row's upper entries.
struct SplitCsrMatrix {
  int32_t n = 0;
  std::vector<int32_t> lowerRowStart, upperRowStart, colIndex;
  std::vector<double> values;
  SplitCsrStorage View() {
    return {n, lowerRowStart.data(), upperRowStart.data(), colIndex.data(), values.data()};
  }
};

// Whether n rows (row pointers n+1, absolute positions) have the upper-triangle hand-over
// form: each row begins with its diagonal and holds only columns above it and below n. False
// with a message naming the row and the column.
bool CheckUpperTriangleRows(int32_t n, const int32_t* rowStart, const int32_t* columns,
                            std::string& why);

// Builds the split form of a symmetric matrix given as upper-triangle rows with the diagonal
// first (row pointers n+1, absolute positions). False with a message naming the row and the
// value when the rows do not have that form, or when memory runs out.
bool SplitFromUpperTriangle(int32_t n, const int32_t* rowStart, const int32_t* columns,
                            const double* values, SplitCsrMatrix& out, std::string& why);

// Turns the counts a[0..count-1] into starts from `base` (a[i] = base + the counts before i)
// and sets a[count] to the end.
inline void CountsToStarts(int32_t* a, int32_t count, int32_t base) {
  int32_t pos = base;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t c = a[i];
    a[i] = pos;
    pos += c;
  }
  a[count] = pos;
}

// Transposes R rows of compressed rows with C columns: out pointers (C+1) start at base and
// each output column lists its rows ascending. Input and output positions are absolute.
void TransposeCsr(int32_t rows, int32_t cols, const int32_t* rowStart, const int32_t* colIndex,
                  const double* values, int32_t* outStart, int32_t* outRows, double* outValues,
                  int32_t base);

// Puts count (index, value) pairs in ascending order of the index (equal indices by the IEEE
// total order of the value), in place: the rows of a transpose, or of a matrix built in another order.
void SortRowEntries(int32_t* index, double* values, int32_t count);

// An array a solver object owns. Every owned array of the family comes from EqAllocate (through
// the allocation operations of ZSEqSolver, which report a failure); pointers to arrays the
// object does not own are plain views.
template <class T>
using EqArray = std::unique_ptr<T[]>;

// Asks the system to back the whole 2 MiB pages inside [p, p + bytes) with large pages when
// they are first touched (long arrays are read in scattered order by the products and sweeps,
// and with 4 KiB pages most of those reads miss the address cache). Nothing else changes;
// where the system has no such advice the call does nothing.
void EqAdviseLargePages(void* p, size_t bytes) noexcept;
inline constexpr size_t kEqLargePageArray = size_t{4} << 20;

// The one allocation path of owned arrays: holder gets count elements, left uninitialised
// (callers fill them, the long ones in parallel loops). False, with holder empty, for a
// negative count or when memory runs out.
template <class T>
bool EqAllocate(int64_t count, EqArray<T>& holder) noexcept {
  holder.reset();
  if (count < 0) return false;
  try {
    holder = std::make_unique_for_overwrite<T[]>(static_cast<size_t>(count > 0 ? count : 1));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if constexpr (std::is_trivially_default_constructible_v<T>)
    if (static_cast<size_t>(count) >= kEqLargePageArray / sizeof(T))
      EqAdviseLargePages(holder.get(), static_cast<size_t>(count) * sizeof(T));
  return true;
}

// f(k) for every position k = 0..count-1, in the blocks of the parallel-loop helper.
template <class F>
inline void EqForPositions(int32_t count, const F& f) {
  parFor(count, [&](int64_t lo, int64_t hi) {
    for (int64_t k = lo; k < hi; ++k) f(static_cast<int32_t>(k));
  });
}

// body(lo, hi) for each block [lo, hi) of 0..n-1, one block per call: the blocks of the
// parallel-loop helper, whose length is a function of n alone. Inside a parallel region the
// blocks become tasks of the current team and the call returns once all are done, so that the
// threads of one team serve the loops of several components at once (a thread that waits runs
// blocks meanwhile); outside one they run as a parallel loop, or on the calling thread below
// the serial threshold or with one thread. A body may rely on the block boundaries (the block
// smoothers do); blocks must not depend on which thread runs them. EqForBlocksOf takes the
// block length instead (a function of the caller's problem too).
template <class Body>
void EqForBlocksOf(int64_t n, int64_t len, const Body& body) {
  const int64_t nb = n > 0 ? (n + len - 1) / len : 0;
  if (nb == 0) return;
  const Body* run = &body;
  if (nb > 1 && omp_in_parallel() && omp_get_num_threads() > 1) {
    // An unsigned counter: clang's taskloop compares it with its own unsigned bounds.
    const uint64_t count = static_cast<uint64_t>(nb);
#pragma omp taskloop grainsize(1) firstprivate(run, len, n)
    for (uint64_t k = 0; k < count; ++k) {
      const int64_t b = static_cast<int64_t>(k);
      (*run)(b * len, std::min(n, (b + 1) * len));
    }
    return;
  }
  if (nb > 1 && !omp_in_parallel() && n >= kParSerialBelow && omp_get_max_threads() > 1) {
    // Handed out as threads come free: the blocks of one loop can differ in cost by a factor
    // (rows of corner nodes couple forward to every mid-side node around them).
    parEachBlockAsFree(nb, [&](int64_t b) { (*run)(b * len, std::min(n, (b + 1) * len)); });
    return;
  }
  for (int64_t b = 0; b < nb; ++b) body(b * len, std::min(n, (b + 1) * len));
}

template <class Body>
void EqForBlocks(int64_t n, const Body& body) {
  EqForBlocksOf(n, parBlockLength(n), body);
}

// One set of scratch arrays per thread that may run the blocks of EqForBlocks called from
// here (the current team inside a parallel region, else the team its loop would start), each
// made by its thread on first use. A block uses the set of the thread running it; its result
// must not depend on what earlier blocks left there.
template <class S>
struct EqPerThread {
  EqArray<S> sets;
  // False when memory runs out.
  bool Make() {
    return EqAllocate(omp_in_parallel() ? omp_get_num_threads() : omp_get_max_threads(), sets);
  }
  S& Mine() { return sets[omp_get_thread_num()]; }
};

// The sum of term(k) over k = 0..count-1 by the blocks of the parallel-loop helper, added in
// block order, the first block starting from `seed`: for a count of one block it is the plain
// sum in index order after the seed; for any count the same bits on every thread count.
template <class F>
inline double EqOrderedSum(int32_t count, double seed, const F& term) {
  if (count <= 0) return seed;
  return parSum<double>(count, [&](int64_t lo, int64_t hi) {
    double s = lo == 0 ? seed : 0.0;
    for (int64_t k = lo; k < hi; ++k) s += term(static_cast<int32_t>(k));
    return s;
  });
}

class ZSEqSolver {
 public:
  ZSEqSolver();
  virtual ~ZSEqSolver();
  ZSEqSolver(const ZSEqSolver&) = delete;
  ZSEqSolver& operator=(const ZSEqSolver&) = delete;

  // --- allocation: failure (or a negative count) sets -101, empties the holder, gives false.
  // The Malloc forms take the same path as the Alloc forms.
  virtual bool AllocDoubles(int32_t count, EqArray<double>& holder);
  virtual bool AllocInts(int32_t count, EqArray<int32_t>& holder);
  virtual bool AllocBytes(int32_t count, EqArray<uint8_t>& holder);
  virtual bool MallocDoubles(int32_t count, EqArray<double>& holder);
  virtual bool MallocInts(int32_t count, EqArray<int32_t>& holder);
  // Writes the status; a negative code releases the object's arrays.
  virtual void SetErrorCode(double code);
  virtual double GetErrorCode();
  virtual void ReservedHook1() {}
  virtual void SetUp() {}
  virtual void ReservedHook2() {}
  virtual void SetSize(int32_t n);
  virtual void ClearWorkVector();
  virtual double SolveSysEquations() { return 0.0; }
  virtual int32_t GetMaxIterations();
  virtual void ApplySsor(const double* in, double* out, const double* diag, double* scratch);
  virtual void UpdateCoupledValue(const double* b, double* x, double w);
  virtual void ForwardSorSweep(const double* b, double* x, double w, bool lowerOnly);
  virtual void ForwardSorSweepOnList(int32_t count, const int32_t* list, const double* b,
                                     double* x, double w, bool lowerOnly);
  virtual void BackwardSorSweep(const double* b, double* x, double w);
  virtual void BackwardSorSweepOnList(int32_t count, const int32_t* list, const double* b,
                                      double* x, double w);
  virtual void JacobiSweep(const double* b, double* x, double* scratch, double w);
  virtual void JacobiSweepOnList(int32_t count, const int32_t* list, const double* b, double* x,
                                 double* scratch, double w);
  virtual void SetActiveDofs(int32_t count, const int32_t* list);
  virtual double SetCoupledDofs(int32_t count, int32_t* list);
  virtual double SetMatrix(int32_t* lowerRowStart, int32_t* upperRowStart, int32_t* colIndex,
                           double* values, double* rhs, double* solution);
  virtual void ReservedHook3() {}
  virtual void MatVec(const double* x, double* y);
  virtual double DotOnList(int32_t count, const int32_t* list, const double* a, const double* b);
  virtual double Dot(const double* a, const double* b);
  virtual void MultiplyInPlaceOnList(int32_t count, const int32_t* list, double* a,
                                     const double* b);
  virtual void MultiplyInPlace(double* a, const double* b);
  virtual void ScaleOnList(int32_t count, const int32_t* list, double* a, double s);
  virtual void Scale(double* a, double s);
  virtual void DivideInPlaceOnList(int32_t count, const int32_t* list, double* a,
                                   const double* b);
  virtual void DivideInPlace(double* a, const double* b);
  virtual void AxpyOnList(int32_t count, const int32_t* list, const double* a, const double* b,
                          double s, double* z);
  virtual void Axpy(const double* a, const double* b, double s, double* z);
  virtual void AddOnList(int32_t count, const int32_t* list, const double* a, const double* b,
                         double* z);
  virtual void Add(const double* a, const double* b, double* z);
  virtual void CopyIntsOnList(int32_t count, const int32_t* list, const int32_t* src,
                              int32_t* dst);
  virtual void CopyInts(const int32_t* src, int32_t* dst);
  virtual void CopyDoublesOnList(int32_t count, const int32_t* list, const double* src,
                                 double* dst);
  virtual void CopyDoubles(const double* src, double* dst);
  virtual void MultiplyOnList(int32_t count, const int32_t* list, const double* a,
                              const double* b, double* z);
  virtual void Multiply(const double* a, const double* b, double* z);
  virtual void FillBytesOnList(int32_t count, const int32_t* list, uint8_t* bytes,
                               uint8_t value);
  virtual void FillBytes(uint8_t* bytes, uint8_t value);
  virtual void FillIntsOnList(int32_t count, const int32_t* list, int32_t* ints, int32_t value);
  virtual void FillInts(int32_t* ints, int32_t value);
  virtual void FillDoublesOnList(int32_t count, const int32_t* list, double* a, double value);
  virtual void FillDoubles(double* a, double value);
  virtual int32_t RowStatistics();
  virtual void ForwardSolveOnList(int32_t count, const int32_t* list, const double* d,
                                  const double* b, double* x);
  virtual void ForwardSolve(const double* d, const double* b, double* x);
  virtual void BackwardSolveOnList(int32_t count, const int32_t* list, const double* d,
                                   const double* b, double* x);
  virtual void BackwardSolve(const double* d, const double* b, double* x);
  virtual void BackwardSolveAddOnList(int32_t count, const int32_t* list, const double* d,
                                      const double* b, double* x);
  virtual void BackwardSolveAdd(const double* d, const double* b, double* x);
  virtual void UpperMatVecOnList(int32_t count, const int32_t* list, const double* d,
                                 const double* v, double* y);
  virtual void UpperMatVec(const double* d, const double* v, double* y);
  virtual void LowerMatVecOnList(int32_t count, const int32_t* list, const double* d,
                                 const double* v, double* y);
  virtual void LowerMatVec(const double* d, const double* v, double* y);
  virtual void ComputeResidual();
  virtual void ResidualOnList(int32_t count, const int32_t* list, const double* b,
                              const double* x, double* r);
  virtual void Residual(const double* b, const double* x, double* r);
  virtual double NormL1OnList(int32_t count, const int32_t* list, const double* a);
  virtual double NormL1(const double* a);
  virtual double NormL2OnList(int32_t count, const int32_t* list, const double* a);
  virtual double NormL2Strided(const double* a, int32_t mask);
  virtual double NormL2(const double* a);
  virtual bool CheckSymmetry(double& largestAsymmetry, double& largestRowSumRatio);
  virtual void SetCoupledValue(double value, double* a);
  virtual int32_t GetNonZeroCount() { return mActiveNonZeros; }
  virtual const char* GetName() { return "ZSEqSolver"; }
  virtual void Release();
  virtual bool HasEnoughDeviceMemory() { return true; }
  virtual bool CheckConvergence(double step, double referenceNorm, const double* r,
                                const double* p, const double* x);
  virtual void BuildCoupledRow();
  virtual double CoupledRowProduct(const double* a, const double* x);
  virtual int32_t MapDof(int32_t dof) { return dof; }
  // Whether a final residual norm meets the object's tolerance (the driver's test after the
  // solve): absolute against mResidualTol times a positive mResidualScale, else against
  // mResidualTol. Classes with another stopping measure override it.
  virtual bool MeetsTolerance(double residualNorm);
  // After an iteration stopped at its limit: the lines naming the criteria it missed (the
  // residual above mResidualTol, the fractional change above mMaxFracChange).
  void ReportMissedCriteria() const;

  // --- non-virtual services for subclasses and the driver
  // SetErrorCode for classes that must release at once: stores the code and, when it is
  // negative, runs Release (once: a second run would find nothing left to free).
  void SetErrorCodeAndRelease(double code);
  double FirstCoupledValue(const double* a) const {
    return mCoupledCount > 0 ? a[mCoupledDofs[0]] : 0.0;
  }
  int32_t FirstCoupledInt(const int32_t* a) const {
    return mCoupledCount > 0 ? a[mCoupledDofs[0]] : 0;
  }
  void SetCoupledInt(int32_t value, int32_t* a) const {
    for (int32_t k = 0; k < mCoupledCount; ++k) a[mCoupledDofs[k]] = value;
  }
  // Stored entry a(row, column), 0.0 when not stored.
  double GetEntry(int32_t row, int32_t column) const;
  // The off-diagonal entry of row i of largest magnitude among those whose sign is opposite
  // to the diagonal's, limited in magnitude to |a(i,i)|; zero when there is none.
  double MaxNegativeCoupling(int32_t i) const;
  // In-place LU of a row-major dense mSysSize x mSysSize array without pivoting; profile(i)
  // is the last column of row i that may be non-zero and grows with the fill. False when a
  // pivot is not finite or zero at the scale of its row.
  bool FactorDenseLu(double* dense, int32_t* profile);
  void BuildCoupledPattern();
  // Symmetric scaling of the coupled and active rows: a(i,j) *= s(i) s(j), b(i) *= s(i).
  void ScaleSystem(const double* s);
  void TransposeRows(int32_t count, const int32_t* rowList, const int32_t* rowStart,
                     const int32_t* colIndex, const double* values, int32_t* outStart,
                     int32_t* outRows, double* outValues, int32_t base) const;

  // --- fields, in declaration order. The matrix arrays, mSysRhs, mSysUnknowns and
  // mCoupledDofs are views: of the caller's arrays, or, with mOwnsMatrix, of mOwnedSystem.
  int32_t mSysSize = 0;
  int32_t mActiveNonZeros = 0;
  int32_t* mLowerRowStart = nullptr;
  int32_t* mUpperRowStart = nullptr;
  double* mSysValues = nullptr;
  int32_t* mColIndex = nullptr;
  double* mSysRhs = nullptr;
  double* mSysUnknowns = nullptr;
  EqArray<double> mWork;
  int32_t mActiveCount = 0;
  int32_t mActiveStart = 0;
  EqArray<int32_t> mActiveDofs;
  double mResidualTol = 0.0;
  double mMaxFracChange = 1.0;
  double mSumResidual = 1.0;
  int32_t mCoupledCount = 0;
  int32_t* mCoupledDofs = nullptr;
  int32_t mAvgRowLength = 3;
  int32_t mMaxRowLength = 6;
  double mCoupledDiag = 0.0;
  double mCoupledRhs = 0.0;
  int32_t mCoupledRowLength = 0;
  int32_t mCoupledMaxIndex = 0;
  EqArray<double> mCoupledRowValues;
  EqArray<int32_t> mCoupledRowCols;
  EqArray<int32_t> mCoupledRowMap;
  int32_t mPrintFlags = 0;
  uint8_t mNewSystem = 0;
  int32_t mIterations = 0;
  double mErrorNorm = 0.0;
  double mResidualScale = 1.0;
  uint8_t mOwnsMatrix = 0;
  int32_t mMaxIterations = 50000;
  int32_t mThreads = 1;

  // The arrays of a system the object holds itself (mOwnsMatrix set; any of them may be absent
  // when that array is borrowed): the views above point into them. Release frees them and
  // clears the views that pointed into them.
  struct OwnedSystem {
    EqArray<int32_t> lowerRowStart, upperRowStart, colIndex;
    EqArray<double> values, rhs, unknowns;
  };
  OwnedSystem mOwnedSystem;

  // OpenMP settings in force before SetSolverThreads first changed them; put back by the
  // destructor so that the caller's later loops keep theirs.
  bool mOmpSaved = false;
  int mOmpSavedThreads = 1;
  int mOmpSavedLevels = 1;

 protected:
  // Plain-form helpers: the active positions from..mActiveCount-1.
  int32_t ActiveFrom(int32_t from) const { return from < mActiveCount ? from : mActiveCount; }
  void MatVecOnList(int32_t count, const int32_t* list, const double* x, double* y);
};

// count below 1 becomes 1; with cap, limited to the processors the runtime reports. Switches
// nested parallel regions on and sets the runtime's thread count; the object puts the
// previous settings back when it is deleted.
void SetSolverThreads(ZSEqSolver* solver, int32_t count, bool capAtProcessors);
void SetTolerances(ZSEqSolver* solver, double residualTol, double maxFracChange);


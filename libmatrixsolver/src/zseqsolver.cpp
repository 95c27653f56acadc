// ZSEqSolver: status, allocation, loading of the system, active and coupled sets, row
// statistics, convergence and symmetry tests, release.
#include "zseqsolver.h"

#include <omp.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <compare>
#include <iostream>
#include <new>

#include "matrixsolver/eqsolverentry.h"

namespace {
// One status for the whole process, shared by all solver objects: a later code overwrites an
// earlier one, and it stays until it is set again or reset. Relaxed access gives whole values but
// orders no other data between threads.
std::atomic<double> gEqSolverStatus{0.0};
}

double EqSolverStatusGet() { return gEqSolverStatus.load(std::memory_order_relaxed); }
void EqSolverStatusSet(double code) { gEqSolverStatus.store(code, std::memory_order_relaxed); }
void EqSolverStatusReset() { EqSolverStatusSet(0.0); }

void EqAdviseLargePages(void* p, size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kPage = uintptr_t{2} << 20;
  // The start is rounded up and the end down to 2 MiB, so only whole large pages inside the buffer
  // are advised. A 3 MiB buffer that starts at 1 MiB gives the range 2 to 4 MiB; a buffer that
  // covers no whole page gives none. The result of madvise is ignored because the call is only a
  // hint.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kPage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p, (void)bytes;
#endif
}

const char* EqSolverStatusText(double code) {
  // The cast drops any fraction, so the switch compares whole codes.
  switch (static_cast<int>(code)) {
    case 0: return "no failure";
    case -101: return "a host memory allocation failed";
    case -102: return "a multigrid level produced no coarse point";
    case -103: return "the coarsest multigrid matrix is singular: a pivot is zero or not finite";
    case -104: return "a multigrid level can neither be coarsened further nor factorised";
    case -301: return "too little device memory for the coupled multigrid solve";
    case -502: return "a device memory allocation failed";
    case -504: return "a page-locked host memory allocation failed";
    case -505: return "the device linear-algebra library did not start";
    case -506: return "the device linear-algebra library did not shut down";
    case -507: return "a device reduction or iteration step failed";
    case kEqSolverNoClass: return "no solver class for this type";
    case kEqSolverNoDevice: return "no device for this solver type";
    case kEqSolverBadSystem: return "the equation system handed over is not valid";
    case kEqSolverNotConverged: return "the iteration did not reach the residual tolerance";
    case kEqSolverNotFinite: return "the result holds a value that is not a finite number";
    default: return "unknown failure";
  }
}

bool CheckUpperTriangleRows(int32_t n, const int32_t* rowStart, const int32_t* columns,
                            std::string& why) {
  // Row i's fault, or none; the rows are looked at on the team and the first faulty one named.
  auto fault = [=](int32_t i, std::string* text) {
    // A row needs at least its diagonal, stored first. The columns behind it must lie above i and
    // below n, but they may come in any order, and repeated columns are not rejected.
    const int32_t lo = rowStart[i], hi = rowStart[i + 1];
    if (hi <= lo || columns[lo] != i) {
      if (text) *text = "row " + std::to_string(i) + " does not begin with its diagonal";
      return true;
    }
    for (int32_t k = lo + 1; k < hi; ++k) {
      if (columns[k] <= i || columns[k] >= n) {
        if (text)
          *text = "row " + std::to_string(i) + " holds column " + std::to_string(columns[k]) +
                  " outside the upper triangle";
        return true;
      }
    }
    return false;
  };
  constexpr int32_t kRows = 4096;
  // Rounds up without adding to n: 4096 rows give 1 block, 4097 give 2. The team is used from 4
  // blocks on, that is from 12289 rows.
  const int32_t blocks = n > 0 ? (n - 1) / kRows + 1 : 0;
  int32_t first = n;
#pragma omp parallel for schedule(dynamic, 1) reduction(min : first) if (blocks >= 4)
  for (int32_t b = 0; b < blocks; ++b) {
    const int32_t end = std::min(n, (b + 1) * kRows);
    // Each thread's copy of first begins at the largest integer, and the bound skips only rows
    // above a fault that thread has already found. The minimum over the threads is thus the lowest
    // faulty row, whatever the schedule.
    for (int32_t i = b * kRows; i < end && i < first; ++i)
      if (fault(i, nullptr)) {
        first = i;
        break;
      }
  }
  if (first == n) return true;
  // The row is tested again to build its message here, outside the parallel region, since an
  // exception from a string allocation must not leave that region.
  fault(first, &why);
  return false;
}

bool SplitFromUpperTriangle(int32_t n, const int32_t* rowStart, const int32_t* columns,
                            const double* values, SplitCsrMatrix& out, std::string& why) {
  out = SplitCsrMatrix();
  if (n < 0) {
    why = "number of equations " + std::to_string(n) + " is negative";
    return false;
  }
  if (!CheckUpperTriangleRows(n, rowStart, columns, why)) return false;
  int64_t off = 0;
  for (int32_t i = 0; i < n; ++i) off += rowStart[i + 1] - rowStart[i] - 1;
  // Checked in 64 bits before the cast below, because every position in the split arrays is a
  // 32-bit index. Each off-diagonal entry is stored twice, once per triangle.
  if (n + 2 * off > INT32_MAX) {
    why = "the split form of " + std::to_string(off) + " off-diagonal entries is too large";
    return false;
  }
  try {
    const int32_t m = static_cast<int32_t>(off);
    out.n = n;
    out.lowerRowStart.assign(n + 1, 0);
    out.upperRowStart.assign(n + 1, 0);
    // Layout: n diagonals, then m lower entries, then m upper entries. With n = 3 and m = 2 these
    // are positions 0 to 2, 3 to 4 and 5 to 6. The column slots of the diagonals stay 0 and carry
    // no meaning.
    out.colIndex.assign(n + 2 * m, 0);
    out.values.assign(n + 2 * m, 0.0);
    // Upper entries behind the lower block; the lower block is their transpose.
    int32_t p = n + m;
    for (int32_t i = 0; i < n; ++i) {
      out.values[i] = values[rowStart[i]];
      out.upperRowStart[i] = p;
      for (int32_t k = rowStart[i] + 1; k < rowStart[i + 1]; ++k) {
        out.colIndex[p] = columns[k];
        out.values[p] = values[k];
        ++p;
      }
    }
    out.upperRowStart[n] = p;
    // Input and output share the same arrays. This works because the transpose reads from n + m
    // onwards and, with base n, writes only the m positions before that.
    TransposeCsr(n, n, out.upperRowStart.data(), out.colIndex.data(), out.values.data(),
                 out.lowerRowStart.data(), out.colIndex.data(), out.values.data(), n);
  } catch (const std::bad_alloc&) {
    // Drops the vectors that were already filled, so a failed call hands back an empty matrix.
    out = SplitCsrMatrix();
    why = "no memory for the split form";
    return false;
  }
  return true;
}

namespace {
// Counts per column, starts from base, scatter in the order of the rows, starts shifted back:
// each output column lists its rows in the order in which the rows were visited.
template <class RowOf>
void TransposeVisited(int32_t count, RowOf rowOf, int32_t cols, const int32_t* rowStart,
                      const int32_t* colIndex, const double* values, int32_t* outStart,
                      int32_t* outRows, double* outValues, int32_t base) {
  std::fill(outStart, outStart + cols + 1, 0);
  for (int32_t q = 0; q < count; ++q) {
    const int32_t r = rowOf(q);
    for (int32_t k = rowStart[r]; k < rowStart[r + 1]; ++k) ++outStart[colIndex[k]];
  }
  CountsToStarts(outStart, cols, base);
  // outStart[j] runs to the end of column j, which is the start of column j+1.
  for (int32_t q = 0; q < count; ++q) {
    const int32_t r = rowOf(q);
    for (int32_t k = rowStart[r]; k < rowStart[r + 1]; ++k) {
      // Takes the column's next free slot and moves its start on, so after the loop each start has
      // become the column's end.
      const int32_t p = outStart[colIndex[k]]++;
      outRows[p] = r;
      outValues[p] = values[k];
    }
  }
  // Runs downwards so that no value is overwritten before it is moved. With base 5 and column
  // counts 2, 0, 1 the scatter leaves 7, 7, 8, and the shift restores 5, 7, 7, 8.
  for (int32_t j = cols; j > 0; --j) outStart[j] = outStart[j - 1];
  outStart[0] = base;
}

}  // namespace

// A shell sort in place on the pairs, by index and then by the IEEE total order of the value.
void SortRowEntries(int32_t* index, double* values, int32_t count) {
  // The total order also ranks not-a-number values and tells -0.0 from 0.0. The result thus
  // depends only on which pairs are present, not on the order in which threads delivered them.
  auto before = [](int32_t ia, double va, int32_t ib, double vb) {
    return ia != ib ? ia < ib : std::is_lt(std::strong_order(va, vb));
  };
  // The gaps follow 1, 4, 13, 40 and so on. For count = 30 the loop stops at 13, and the passes
  // use 13, 4 and 1; the last one is a plain insertion sort. A count of 0 or 1 changes nothing.
  int32_t gap = 1;
  while (gap < count / 3) gap = 3 * gap + 1;
  for (; gap >= 1; gap /= 3)
    for (int32_t i = gap; i < count; ++i) {
      const int32_t r = index[i];
      const double v = values[i];
      int32_t j = i;
      for (; j >= gap && before(r, v, index[j - gap], values[j - gap]); j -= gap) {
        index[j] = index[j - gap];
        values[j] = values[j - gap];
      }
      index[j] = r;
      values[j] = v;
    }
}

// Longer inputs run in blocks of rows: counts and fill positions by atomic integer increments,
// then every output column sorted by row, which gives the order of the serial transpose.
void TransposeCsr(int32_t rows, int32_t cols, const int32_t* rowStart, const int32_t* colIndex,
                  const double* values, int32_t* outStart, int32_t* outRows, double* outValues,
                  int32_t base) {
  if (parBlockCount(rows) <= 1) {
    TransposeVisited(rows, [](int32_t q) { return q; }, cols, rowStart, colIndex, values,
                     outStart, outRows, outValues, base);
    return;
  }
  EqForBlocks(cols + 1, [=](int64_t lo, int64_t hi) {
    std::fill(outStart + lo, outStart + hi, 0);
  });
  EqForBlocks(rows, [=](int64_t lo, int64_t hi) {
    for (int64_t r = lo; r < hi; ++r)
      for (int32_t k = rowStart[r]; k < rowStart[r + 1]; ++k)
        std::atomic_ref<int32_t>(outStart[colIndex[k]]).fetch_add(1, std::memory_order_relaxed);
  });
  CountsToStarts(outStart, cols, base);
  // outStart[j] runs to the end of column j, which is the start of column j+1.
  EqForBlocks(rows, [=](int64_t lo, int64_t hi) {
    for (int64_t r = lo; r < hi; ++r)
      for (int32_t k = rowStart[r]; k < rowStart[r + 1]; ++k) {
        // The atomic increment gives each entry a slot of its own, so the two writes below need no
        // lock. Which slot an entry gets depends on timing, hence the sort at the end.
        const int32_t p = std::atomic_ref<int32_t>(outStart[colIndex[k]])
                              .fetch_add(1, std::memory_order_relaxed);
        outRows[p] = static_cast<int32_t>(r);
        outValues[p] = values[k];
      }
  });
  // The starts have to be shifted back before the sort, which takes its column bounds from them.
  // The column ranges do not overlap, so they can be sorted in parallel.
  for (int32_t j = cols; j > 0; --j) outStart[j] = outStart[j - 1];
  outStart[0] = base;
  EqForBlocks(cols, [=](int64_t lo, int64_t hi) {
    for (int64_t j = lo; j < hi; ++j)
      SortRowEntries(outRows + outStart[j], outValues + outStart[j],
                     outStart[j + 1] - outStart[j]);
  });
}

void ZSEqSolver::TransposeRows(int32_t count, const int32_t* rowList, const int32_t* rowStart,
                               const int32_t* colIndex, const double* values, int32_t* outStart,
                               int32_t* outRows, double* outValues, int32_t base) const {
  // The order of rowList decides the order within each output column, so the serial form is used
  // and nothing is sorted. outRows receives the row numbers themselves, not positions in the list,
  // and outStart needs mSysSize + 1 places.
  TransposeVisited(count, [rowList](int32_t q) { return rowList[q]; }, mSysSize, rowStart,
                   colIndex, values, outStart, outRows, outValues, base);
}

// --- construction, allocation, status

ZSEqSolver::ZSEqSolver() = default;

// The owned arrays free themselves with their holders.
ZSEqSolver::~ZSEqSolver() {
  // Puts back the OpenMP settings that SetSolverThreads found at its first call; a solver that
  // never called it changes nothing.
  if (mOmpSaved) {
    omp_set_max_active_levels(mOmpSavedLevels);
    omp_set_num_threads(mOmpSavedThreads);
  }
}

namespace {
template <class T>
bool OwnedArray(ZSEqSolver& s, int32_t count, EqArray<T>& holder) {
  if (EqAllocate(count, holder)) return true;
  // A negative code makes SetErrorCode call the virtual Release. After a false result the solver's
  // other arrays may therefore be gone, and callers have to return without using them.
  s.SetErrorCode(-101);
  return false;
}
}  // namespace

bool ZSEqSolver::AllocDoubles(int32_t count, EqArray<double>& holder) {
  return OwnedArray(*this, count, holder);
}
bool ZSEqSolver::AllocInts(int32_t count, EqArray<int32_t>& holder) {
  return OwnedArray(*this, count, holder);
}
bool ZSEqSolver::AllocBytes(int32_t count, EqArray<uint8_t>& holder) {
  return OwnedArray(*this, count, holder);
}
// The Malloc forms take the same path as the Alloc forms, so the two are interchangeable.
bool ZSEqSolver::MallocDoubles(int32_t count, EqArray<double>& holder) {
  return OwnedArray(*this, count, holder);
}
bool ZSEqSolver::MallocInts(int32_t count, EqArray<int32_t>& holder) {
  return OwnedArray(*this, count, holder);
}

void ZSEqSolver::SetErrorCode(double code) {
  // The status is set before Release, so the code is already readable while the arrays are freed.
  // Zero and positive codes are recorded without freeing anything.
  EqSolverStatusSet(code);
  if (code < 0) Release();
}

double ZSEqSolver::GetErrorCode() { return EqSolverStatusGet(); }

void ZSEqSolver::SetErrorCodeAndRelease(double code) {
  EqSolverStatusSet(code);
  if (code < 0) Release();
}

namespace {
// Frees an owned array and clears the view that pointed into it (a view of another array
// stays).
template <class T>
void DropOwned(EqArray<T>& storage, T*& view) {
  // The comparison has to come before the reset, which clears the holder's pointer. Arrays that
  // the caller passed to SetMatrix fail the comparison, so their views are kept.
  if (storage && view == storage.get()) view = nullptr;
  storage.reset();
}
}  // namespace

void ZSEqSolver::Release() {
  // Sizes and counts such as mSysSize and mActiveCount keep their values here. Whether the solver
  // is usable shows in the arrays, not in the counts. Releasing twice does no harm.
  mActiveDofs.reset();
  mWork.reset();
  mCoupledRowValues.reset();
  mCoupledRowCols.reset();
  mCoupledRowMap.reset();
  OwnedSystem& o = mOwnedSystem;
  DropOwned(o.rhs, mSysRhs);
  DropOwned(o.unknowns, mSysUnknowns);
  DropOwned(o.values, mSysValues);
  DropOwned(o.colIndex, mColIndex);
  DropOwned(o.lowerRowStart, mLowerRowStart);
  DropOwned(o.upperRowStart, mUpperRowStart);
}

void SetSolverThreads(ZSEqSolver* solver, int32_t count, bool capAtProcessors) {
  if (count < 1) count = 1;
  if (capAtProcessors) count = std::min<int32_t>(count, omp_get_num_procs());
  solver->mThreads = count;
  // Saved only once: a second call would otherwise record this solver's own settings as the ones
  // to restore.
  if (!solver->mOmpSaved) {
    solver->mOmpSaved = true;
    solver->mOmpSavedThreads = omp_get_max_threads();
    solver->mOmpSavedLevels = omp_get_max_active_levels();
  }
  // With fewer than two active levels, a parallel region inside another one would run on a single
  // thread.
  if (omp_get_max_active_levels() < 2) omp_set_max_active_levels(omp_get_supported_active_levels());
  omp_set_num_threads(count);
}

void SetTolerances(ZSEqSolver* solver, double residualTol, double maxFracChange) {
  // CheckConvergence stops on the residual tolerance alone. maxFracChange ends no iteration;
  // ReportMissedCriteria compares the last error norm with it.
  solver->mResidualTol = residualTol;
  solver->mMaxFracChange = maxFracChange;
}

// --- loading

void ZSEqSolver::SetSize(int32_t n) {
  mSysSize = n;
  // mSysSize is already set when an allocation fails, so a derived SetSize tests mWork before it
  // goes on.
  if (!AllocDoubles(n, mWork)) return;
  if (!AllocInts(n, mActiveDofs)) return;
  double* work = mWork.get();
  int32_t* active = mActiveDofs.get();
  parFor(n, [=](int64_t lo, int64_t hi) {
    std::fill(work + lo, work + hi, 0.0);
    std::fill(active + lo, active + hi, 0);
  });
}

void ZSEqSolver::ClearWorkVector() {
  if (mWork) std::fill(mWork.get(), mWork.get() + mSysSize, 0.0);
}

double ZSEqSolver::SetMatrix(int32_t* lowerRowStart, int32_t* upperRowStart, int32_t* colIndex,
                             double* values, double* rhs, double* solution) {
  // Only pointers are stored: the arrays must stay alive while the solver uses them, and
  // ScaleSystem and the solve write into them. SetSize has to come first, as the two steps below
  // read mSysSize.
  mLowerRowStart = lowerRowStart;
  mUpperRowStart = upperRowStart;
  mColIndex = colIndex;
  mSysValues = values;
  mSysRhs = rhs;
  mSysUnknowns = solution;
  RowStatistics();
  BuildCoupledPattern();
  return GetErrorCode();
}

double ZSEqSolver::SetCoupledDofs(int32_t count, int32_t* list) {
  // Replacing an earlier list marks the system as new, so the next Krylov start clears its work
  // vectors.
  if (mCoupledDofs) mNewSystem = 1;
  mCoupledCount = count > 0 ? count : 0;
  mCoupledDofs = list;
  // Lets the coupled set be given before or after the matrix: without values the pattern is left
  // to SetMatrix.
  if (mSysValues) BuildCoupledPattern();
  return GetErrorCode();
}

void ZSEqSolver::SetActiveDofs(int32_t count, const int32_t* list) {
  const int32_t n = mSysSize;
  if (count < 0) count = 0;
  mActiveCount = count;
  if (list != mActiveDofs.get() && mActiveDofs) {
    // mActiveDofs serves first as a flag per DOF and is then compacted in place into the list.
    // Writing is safe because m never exceeds i. With n = 5 the list 3, 1, 3 sets flags 0, 1, 0,
    // 1, 0 and gives 1, 3 with a count of 2: ascending, without duplicates or indices out of
    // range.
    std::fill(mActiveDofs.get(), mActiveDofs.get() + n, 0);
    for (int32_t k = 0; k < count; ++k)
      if (list[k] >= 0 && list[k] < n) mActiveDofs[list[k]] = 1;
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i)
      if (mActiveDofs[i] > 0) mActiveDofs[m++] = i;
    mActiveCount = m;
  }
  // Counted in 64 bits and capped at the end. The coupled row enters with its present length, so
  // the matrix and the coupled set should be loaded before this call.
  int64_t nz = static_cast<int64_t>(mCoupledRowLength) + mCoupledCount + mActiveCount;
  if (mUpperRowStart) {
    for (int32_t k = 0; k < count; ++k) {
      const int32_t i = list[k];
      if (i < 0 || i >= n) continue;
      nz += mUpperRowStart[i + 1] - mUpperRowStart[i];
      if (mLowerRowStart) nz += mLowerRowStart[i + 1] - mLowerRowStart[i];
    }
  }
  mActiveNonZeros = static_cast<int32_t>(std::min<int64_t>(nz, INT32_MAX));
}

int32_t ZSEqSolver::RowStatistics() {
  mMaxRowLength = mCoupledRowLength;
  int64_t sum = 0;
  int32_t rows = 0;
  if (mUpperRowStart) {
    for (int32_t i = 0; i < mSysSize; ++i) {
      const int32_t up = mUpperRowStart[i + 1] - mUpperRowStart[i];
      // Without a lower block the matrix is taken as symmetric, so each upper entry counts for
      // both triangles. The diagonal is not included.
      const int32_t len =
          mLowerRowStart ? up + (mLowerRowStart[i + 1] - mLowerRowStart[i]) : 2 * up;
      mMaxRowLength = std::max(mMaxRowLength, len);
      sum += len;
      if (len >= 2) ++rows;
    }
  }
  // Rows with fewer than two entries add to the sum but not to the divisor. Lengths 4, 6 and 0
  // give 10 / 2 + 2 = 7; if no row counts, the result is 3.
  mAvgRowLength = rows > 0 ? static_cast<int32_t>(sum / rows) + 2 : 3;
  return mAvgRowLength;
}

// --- coupled set

void ZSEqSolver::BuildCoupledPattern() {
  // Lays out one condensed row that stands for all coupled DOFs. Slot 0 is their common diagonal,
  // and the later slots hold the columns they connect to. Only the pattern is made here;
  // BuildCoupledRow fills in the values.
  if (!mSysValues) return;
  mCoupledRowValues.reset();
  mCoupledRowCols.reset();
  mCoupledRowMap.reset();
  mCoupledRowLength = 0;
  mCoupledMaxIndex = 0;
  const int32_t n = mSysSize;
  if (mCoupledCount == 1) {
    const int32_t c = mCoupledDofs[0];
    const int32_t lo = mUpperRowStart[c], hi = mUpperRowStart[c + 1];
    const int32_t len = hi - lo + 1;
    int32_t maxIndex = 0;
    for (int32_t k = lo; k < hi; ++k) maxIndex = std::max(maxIndex, mColIndex[k]);
    if (!AllocDoubles(len, mCoupledRowValues) || !AllocInts(len, mCoupledRowCols) ||
        !AllocInts(maxIndex + 1, mCoupledRowMap))
      return;
    mCoupledRowLength = len;
    mCoupledMaxIndex = maxIndex;
    mCoupledRowCols[0] = c;
    for (int32_t k = lo; k < hi; ++k) mCoupledRowCols[k - lo + 1] = mColIndex[k];
    std::fill(mCoupledRowValues.get(), mCoupledRowValues.get() + len, 0.0);
    std::fill(mCoupledRowMap.get(), mCoupledRowMap.get() + maxIndex + 1, -1);
    return;
  }
  EqArray<int32_t> mark;
  if (!AllocInts(n, mark)) return;
  std::fill(mark.get(), mark.get() + n, -1);
  // A mark of -1 means not seen, 0 a coupled DOF, and a positive number the column's slot. The DOF
  // indices are not checked and must lie in 0 to n - 1.
  for (int32_t k = 0; k < mCoupledCount; ++k) mark[mCoupledDofs[k]] = 0;
  int32_t p = 1;
  int32_t maxIndex = 0;
  auto visit = [&](int32_t lo, int32_t hi) {
    for (int32_t k = lo; k < hi; ++k) {
      const int32_t j = mColIndex[k];
      if (mark[j] < 0) {
        // Each column gets one slot however many coupled rows contain it. If DOFs 2 and 5 are
        // coupled and row 2 holds columns 3, 5, 7, then 3 gets slot 1, 5 is passed over as
        // coupled, and 7 gets slot 2. A 7 in row 5 adds nothing.
        mark[j] = p++;
        maxIndex = std::max(maxIndex, j);
      }
    }
  };
  for (int32_t k = 0; k < mCoupledCount; ++k) {
    const int32_t c = mCoupledDofs[k];
    maxIndex = std::max(maxIndex, c);
    if (mLowerRowStart) visit(mLowerRowStart[c], mLowerRowStart[c + 1]);
    visit(mUpperRowStart[c], mUpperRowStart[c + 1]);
  }
  if (!AllocDoubles(p, mCoupledRowValues) || !AllocInts(p, mCoupledRowCols) ||
      !AllocInts(maxIndex + 1, mCoupledRowMap))
    return;
  // Set only once all three arrays exist, so a failed allocation leaves the length at zero.
  mCoupledRowLength = p;
  mCoupledMaxIndex = maxIndex;
  std::fill(mCoupledRowValues.get(), mCoupledRowValues.get() + p, 0.0);
  std::fill(mCoupledRowMap.get(), mCoupledRowMap.get() + maxIndex + 1, -1);
  // An empty set still gets one slot, which names column 0. CoupledRowProduct returns before
  // reading it.
  mCoupledRowCols[0] = mCoupledCount > 0 ? mCoupledDofs[0] : 0;
  if (mCoupledCount > 0)
    for (int32_t i = 0; i < n; ++i)
      if (mark[i] > 0) mCoupledRowCols[mark[i]] = i;
}

void ZSEqSolver::BuildCoupledRow() {
  mCoupledRhs = 0.0;
  if (mCoupledCount < 1 || !mCoupledRowValues) {
    // A diagonal of one keeps a division by it harmless when there is no condensed row.
    mCoupledDiag = 1.0;
    return;
  }
  double* v = mCoupledRowValues.get();
  if (mCoupledCount == 1) {
    const int32_t c = mCoupledDofs[0];
    v[0] = mSysValues[c];
    const int32_t lo = mUpperRowStart[c];
    for (int32_t k = lo; k < mUpperRowStart[c + 1]; ++k) v[k - lo + 1] = mSysValues[k];
    mCoupledRhs = mSysRhs[c];
  } else {
    int32_t* map = mCoupledRowMap.get();
    std::fill(map, map + mCoupledMaxIndex + 1, -1);
    for (int32_t m = 0; m < mCoupledRowLength; ++m) {
      map[mCoupledRowCols[m]] = m;
      v[m] = 0.0;
    }
    // Done after the slots are entered, so that every coupled column leads to slot 0. Couplings
    // within the set then add to the diagonal: diagonals 4 and 3 with -1 stored in both triangles
    // give 4 + 3 - 1 - 1 = 5.
    for (int32_t k = 0; k < mCoupledCount; ++k) map[mCoupledDofs[k]] = 0;
    for (int32_t k = 0; k < mCoupledCount; ++k) {
      const int32_t c = mCoupledDofs[k];
      v[0] += mSysValues[c];
      // Each lookup finds a slot because the pattern was built from these same rows. If the column
      // indices change, BuildCoupledPattern has to run again first.
      for (int32_t q = mLowerRowStart[c]; q < mLowerRowStart[c + 1]; ++q)
        v[map[mColIndex[q]]] += mSysValues[q];
      for (int32_t q = mUpperRowStart[c]; q < mUpperRowStart[c + 1]; ++q)
        v[map[mColIndex[q]]] += mSysValues[q];
      mCoupledRhs += mSysRhs[c];
    }
  }
  mCoupledDiag = v[0];
}

double ZSEqSolver::CoupledRowProduct(const double* a, const double* x) {
  if (mCoupledCount < 1) return 0.0;
  // Gives the residual of the condensed equation: the sum of a over the coupled DOFs less the row
  // times x. A null a counts as zero. Slot 0 reads x at the first coupled DOF only, so x must hold
  // the same value at all of them.
  double s = 0.0;
  if (a)
    for (int32_t k = 0; k < mCoupledCount; ++k) s += a[mCoupledDofs[k]];
  for (int32_t p = 0; p < mCoupledRowLength; ++p)
    s -= mCoupledRowValues[p] * x[mCoupledRowCols[p]];
  return s;
}

void ZSEqSolver::SetCoupledValue(double value, double* a) {
  for (int32_t k = 0; k < mCoupledCount; ++k) a[mCoupledDofs[k]] = value;
}

void ZSEqSolver::UpdateCoupledValue(const double* b, double* x, double w) {
  if (mCoupledCount < 1) return;
  // One relaxed step on the condensed equation; w = 1 solves it exactly while the other unknowns
  // stay fixed. With value 1, residual 10, diagonal 5 and w = 0.5 the new value is 1 + 0.5 * 10 /
  // 5 = 2. BuildCoupledRow must have set the diagonal before.
  const double u = FirstCoupledValue(x) + w * CoupledRowProduct(b, x) / mCoupledDiag;
  SetCoupledValue(u, x);
}

// --- queries

double ZSEqSolver::GetEntry(int32_t row, int32_t column) const {
  if (row == column) return mSysValues[row];
  auto find = [&](const int32_t* start) -> const double* {
    if (!start) return nullptr;
    for (int32_t k = start[row]; k < start[row + 1]; ++k)
      if (mColIndex[k] == column) return &mSysValues[k];
    return nullptr;
  };
  // The block that should hold the entry is scanned first and the other one after it. A position
  // stored in neither reads as zero.
  const int32_t* first = column < row ? mLowerRowStart : mUpperRowStart;
  const int32_t* second = column < row ? mUpperRowStart : mLowerRowStart;
  if (const double* v = find(first)) return *v;
  if (const double* v = find(second)) return *v;
  return 0.0;
}

int32_t ZSEqSolver::GetMaxIterations() {
  // The limit joins up at the switch: 10000 active DOFs give 5000, and so do 10001. Beyond that it
  // grows with the size, 40000 giving 20000, but never past mMaxIterations.
  const int32_t m = mActiveCount <= 10000 ? 5000 : mActiveCount / 2;
  return std::min(m, mMaxIterations);
}

bool ZSEqSolver::CheckConvergence(double step, double referenceNorm, const double* r,
                                  const double* p, const double* x) {
  mSumResidual = NormL2(r);
  // A negative scale selects the relative test with its magnitude as the limit: scale -1e-6 and
  // reference norm 200 stop below 2e-4. Otherwise the limit is tolerance times scale, and
  // mErrorNorm is then updated only on success.
  if (mResidualScale < -3e-38) {
    mErrorNorm = step * NormL2(p) / NormL2(x);
    return mSumResidual / referenceNorm < -mResidualScale;
  }
  if (mSumResidual < mResidualTol * mResidualScale) {
    mErrorNorm = step * NormL2(p) / NormL2(x);
    return true;
  }
  return false;
}

bool ZSEqSolver::MeetsTolerance(double residualNorm) {
  // A scale that is not positive leaves the plain tolerance as the limit. A norm equal to the
  // limit passes here, whereas CheckConvergence asks for a smaller one.
  const double tol = mResidualScale > 0 ? mResidualTol * mResidualScale : mResidualTol;
  return residualNorm <= tol;
}

void ZSEqSolver::ReportMissedCriteria() const {
  if (mSumResidual > mResidualTol)
    std::cout << "Matrix residual " << mSumResidual << " exceeded " << mResidualTol
              << " criterion." << std::endl;
  if (mErrorNorm > mMaxFracChange)
    std::cout << "Max fractional change was " << mErrorNorm << " of max allowed of "
              << mMaxFracChange << std::endl;
}

bool ZSEqSolver::CheckSymmetry(double& largestAsymmetry, double& largestRowSumRatio) {
  largestAsymmetry = 0.0;
  largestRowSumRatio = 0.0;
  for (int32_t k = 0; k < mActiveCount; ++k) {
    const int32_t i = mActiveDofs[k];
    const double d = mSysValues[i];
    double rowSum = d;
    for (int32_t q = mUpperRowStart[i]; q < mUpperRowStart[i + 1]; ++q) {
      // The difference from the mirrored entry is measured against the row's diagonal. With
      // diagonal 4 and entries -1 and -1.002 it is 0.0005, within the limit of 0.001. GetEntry
      // scans a row for each entry, so the test costs far more than a matrix product.
      const double asym = std::fabs((mSysValues[q] - GetEntry(mColIndex[q], i)) / d);
      largestAsymmetry = std::max(largestAsymmetry, asym);
      rowSum += mSysValues[q];
    }
    // Only reported to the caller; the result of the test rests on the asymmetry alone.
    largestRowSumRatio = std::max(largestRowSumRatio, std::fabs(rowSum) / d);
  }
  return largestAsymmetry <= 0.001;
}

void ZSEqSolver::ScaleSystem(const double* s) {
  auto scaleRow = [&](int32_t i, double si) {
    // Forms S A S and S b, which keeps a symmetric matrix symmetric. The unknowns are not touched:
    // the scaled system yields x / s, so the caller has to multiply its solution by s. A diagonal
    // of 4 with s = 0.5 becomes 1.
    mSysValues[i] *= si * si;
    mSysRhs[i] *= si;
    for (int32_t q = mLowerRowStart[i]; q < mLowerRowStart[i + 1]; ++q)
      mSysValues[q] *= si * s[mColIndex[q]];
    for (int32_t q = mUpperRowStart[i]; q < mUpperRowStart[i + 1]; ++q)
      mSysValues[q] *= si * s[mColIndex[q]];
  };
  if (mCoupledCount > 0) {
    // The coupled rows share the first DOF's factor, while columns use their own entry of s. For a
    // symmetric result s must therefore be equal at all coupled DOFs. A DOF in both the coupled
    // and the active set would be scaled twice.
    const double s0 = s[mCoupledDofs[0]];
    for (int32_t k = 0; k < mCoupledCount; ++k) scaleRow(mCoupledDofs[k], s0);
  }
  for (int32_t k = 0; k < mActiveCount; ++k) scaleRow(mActiveDofs[k], s[mActiveDofs[k]]);
}

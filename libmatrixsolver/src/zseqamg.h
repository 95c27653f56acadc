// Scalar algebraic multigrid of the solver family: one level of a hierarchy for a system with
// one unknown per point, its coarse/fine splitting, interpolation and Galerkin coarse
// operator, the V-cycle, and the dense-profile LU of the last level.
//
// A level holds its matrix in split storage with both parts; every point is active (the
// active list is 0..n-1). BuildLevel splits the points into coarse and fine ones, builds
// P (direct interpolation), R = P^T and R A P, creates the next level on R A P and recurses
// until a level is small enough (or cannot be coarsened), which is then factorised.
//
// The row-wise work of the set-up (strength, splitting measures, interpolation rows, R A P)
// and every loop of the cycle run over the blocks of EqForBlocks, so that the levels of
// several components built or cycled as tasks of one team share its threads; the heap-driven
// first splitting pass and the second pass run in point order on one thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

#include "zseqsolver.h"

// Sparse factors of a profile LU: the rows of L (unit diagonal, not stored), then the rows of U,
// each beginning with its diagonal.
struct ProfileLuFactors {
  EqArray<int32_t> lowerStart;  // n+1: row i of L at [start(i), start(i+1))
  EqArray<int32_t> upperStart;  // n+1: row i of U, diagonal first
  EqArray<double> values;       // L entries, then U entries
  EqArray<int32_t> cols;
  void Reset();
  // x = (LU)^-1 b: forward with the unit lower factor, backward dividing by each row's first
  // U entry; the sums run over each row's entries in stored order. x may be b.
  void Solve(int32_t n, const double* b, double* x) const;
};

// How a profile LU treats a singular matrix: the status it sets; whether every row's diagonal
// is stored as its first U entry whatever its size; and a floor, relative to the largest
// diagonal magnitude, at or below which a pivot also counts as zero (0: no floor).
struct ProfileLuRule {
  double singularCode = -103;
  bool keepDiagonal = false;
  double pivotFloor = 0.0;
};

// Factors the matrix loaded into s (both parts): a dense copy in which off-diagonal entries at
// most 1e-15 of their row's diagonal are lumped into it, FactorDenseLu, then the sparse
// factors; prints the entry count under verbosity flag 8. Allocation failures set -101, a
// singular matrix rule.singularCode; false then, with f empty.
bool FactorProfileLu(ZSEqSolver& s, ProfileLuFactors& f, const ProfileLuRule& rule);

// Direct solver of the last level: a dense copy with a per-row profile is factorised without
// pivoting and compressed into sparse L (unit diagonal, not stored) and U (diagonal first).
class ZSEqSolverLU : public ZSEqSolver {
 public:
  void SetErrorCode(double code) override { SetErrorCodeAndRelease(code); }
  // x = A^-1 b with the level's b and x, for each of the mVectorCount vectors (vector v at
  // v n in both); returns 0.
  double SolveSysEquations() override;
  void SolveVector(int32_t v);
  const char* GetName() override { return "ZSEqSolverLU"; }
  void Release() override;

  // Builds the factors of the loaded matrix. Allocation failures set -101, a pivot that is
  // zero at the scale of its row (or not finite) sets -103.
  void Factorize();

  int32_t mVectorCount = 1;
  ProfileLuFactors mFactors;
};

// The terms of row I of R A over the fine columns of a level in split storage: for each entry
// (i, r) of R row I, add(k, r a(i,k)) for the lower entries of row i, its diagonal, then its
// upper entries.
template <class Add>
inline void ForRestrictedRowTerms(const ZSEqSolver& s, const int32_t* rStart, const int32_t* rCols,
                                  const double* rValues, int32_t I, const Add& add) {
  const double* a = s.mSysValues;
  for (int32_t q = rStart[I]; q < rStart[I + 1]; ++q) {
    const int32_t i = rCols[q];
    const double r = rValues[q];
    for (int32_t e = s.mLowerRowStart[i]; e < s.mLowerRowStart[i + 1]; ++e)
      add(s.mColIndex[e], r * a[e]);
    add(i, r * a[i]);
    for (int32_t e = s.mUpperRowStart[i]; e < s.mUpperRowStart[i + 1]; ++e)
      add(s.mColIndex[e], r * a[e]);
  }
}

// The distribution of an interpolation row i onto its interpolatory set, over the entries
// lo..hi-1 of one part of the row: slotOf(c) is the slot (1, 2, ...) of point c in the set,
// anything below 1 for a point outside it; ref holds every row's strength reference. For each
// coupling a(i,k) to a point outside the set with q = a(i,k) / ref(i):
// - q >= theta: k's couplings to the set of ref(k)'s sign, each weighted by a(i,k) over their
//   sum; when that sum is at most theta2 |ref(k) q|, the rest of the part is not distributed;
// - q < 0: the same over k's strong prefixes (a sum of 0 distributes nothing);
// - otherwise nothing.
// weight is indexed by slot; collected and slots hold one row's couplings.
template <class SlotOf>
inline void DistributeToInterpolatorySet(const ZSEqSolver& s, const double* ref, double theta,
                                         double theta2, int32_t lo, int32_t hi, double refI,
                                         const SlotOf& slotOf, double* weight,
                                         double* collected, int32_t* slots) {
  const double* a = s.mSysValues;
  const int32_t* col = s.mColIndex;
  for (int32_t q = lo; q < hi; ++q) {
    const int32_t k = col[q];
    if (slotOf(k) >= 1) continue;
    const double aik = a[q];
    const double ratio = aik / refI;
    const double refK = ref[k];
    int32_t count = 0;
    double sum = 0.0;
    auto collect = [&](int32_t r) {
      const int32_t slot = slotOf(col[r]);
      if (slot < 1) return;
      slots[count] = slot;
      collected[count++] = a[r];
      sum += a[r];
    };
    if (ratio >= theta) {
      for (const int32_t* start : {s.mLowerRowStart, s.mUpperRowStart})
        for (int32_t r = start[k]; r < start[k + 1]; ++r)
          if (a[r] / refK > 0) collect(r);
      // Too weakly tied to the set: the rest of this part is not distributed.
      if (std::fabs(sum) <= std::fabs(refK * ratio) * theta2) return;
      for (int32_t h = 0; h < count; ++h) weight[slots[h]] += aik * collected[h] / sum;
    } else if (ratio < 0) {
      // A coupling of the diagonal's sign: spread over k's strong couplings to the set.
      for (const int32_t* start : {s.mLowerRowStart, s.mUpperRowStart})
        for (int32_t r = start[k]; r < start[k + 1]; ++r) {
          if (theta > a[r] / refK) break;
          collect(r);
        }
      if (sum != 0)
        for (int32_t h = 0; h < count; ++h) weight[slots[h]] += aik * collected[h] / sum;
    }
  }
}

// Strength and distribution thresholds of a multigrid level: level 0: 0.75/0.35; 1 and 2:
// 0.45/0.35; deeper: 0.35/0.45; negative: 0.35/0.35.
void AmgLevelThresholds(int32_t level, double& strength, double& distribution);

// The smoother's lumped diagonal of a level in split storage: d(i) = a(i,i), then every lower
// entry a(j,k) of the diagonal's sign (a(j,k) a(j,j) > 0) added to d(j) and to d(k).
void LumpSameSignCouplings(const ZSEqSolver& s, int32_t n, double* d);

// Indexed max-heap of points on their measure: the position array allows a key change or a
// removal at any position without a search.
struct AmgMeasureHeap {
  int32_t size = 0;
  EqArray<int32_t> items;         // point at each heap position
  const int32_t* keys = nullptr;  // the level's measure array
  EqArray<int32_t> positions;     // heap position of each point, -1 outside the heap

  // False when memory runs out.
  bool Init(int32_t n, const int32_t* keyArray);
  void Push(int32_t point);
  // Takes the top item out and returns it.
  int32_t PopTop();
  void Remove(int32_t point);
  void SiftUp(int32_t p);
  void SiftDown(int32_t p);

 private:
  void Swap(int32_t p, int32_t q);
};

// Scratch of the row kernels of a level (interpolation, Galerkin product), one per thread: a
// mark holds the number of the row that set it, so nothing is cleared between rows.
struct AmgRowScratch {
  EqArray<int32_t> mark;        // per point
  EqArray<int32_t> slot;        // per point: its slot in the row that marked it
  EqArray<int32_t> list;        // per slot: coarse number (interpolation) or point (R A row)
  EqArray<double> value;        // per slot
  EqArray<int32_t> coarseMark;  // per coarse point, the same for the columns of R A P
  EqArray<int32_t> coarseSlot;
  EqArray<int32_t> slots;       // couplings collected by the distribution, and their slots
  EqArray<double> collected;
  bool made = false;
  // Sizes the arrays once, for rows of at most `width` entries; false when memory runs out.
  bool Make(int32_t points, int32_t coarse, int32_t width);
};

// Point types of a level.
enum AmgPointType : int32_t {
  kAmgIsolated = 0,   // no off-diagonal entries
  kAmgUndecided = 1,
  kAmgFine = 2,
  kAmgCoarse = 4,
};

// For an undecided point i, the points of its dependence list (list[start[i] .. start[i+1]))
// weighted 1 when undecided and 2 when fine; 0 for any other point.
int32_t AmgWeightedDependants(const int32_t* type, const int32_t* start, const int32_t* list,
                              int32_t i);

// The arrays of a level-0 matrix that its creator fills (AllocComponentMatrix first).
struct AmgComponentArrays {
  int32_t* lowerRowStart = nullptr;
  int32_t* upperRowStart = nullptr;
  double* values = nullptr;
  int32_t* colIndex = nullptr;
  int32_t* activeDofs = nullptr;
  double* rhs = nullptr;
  double* solution = nullptr;
};

// A level's own matrix of n rows and `entries` positions, with right-hand side and solution of
// vectors * n values, held by s (mOwnedSystem) and viewed by its matrix pointers; a failed
// allocation sets -101 and leaves the views as they were.
void AllocLevelSystem(ZSEqSolver& s, int32_t n, int32_t entries, int32_t vectors);
// The matrix pointers and the active list of s.
AmgComponentArrays LevelSystemArrays(ZSEqSolver& s);

class ZSEqSolverAmgScalarPreconditioner : public ZSEqSolver {
 public:

  void SetErrorCode(double code) override { SetErrorCodeAndRelease(code); }
  void SetSize(int32_t n) override { SetSizeForLevel(n, 1); }
  // One V-cycle on this level's right-hand side into its solution, for each of the
  // mVectorCount vectors in turn (vector v at v n in both, and at v nc in the coarse vectors
  // of the next level; the work vectors serve one vector at a time); returns mSumResidual,
  // which the cycle leaves unchanged.
  double SolveSysEquations() override;
  // The cycle of vector v.
  void CycleVector(int32_t v);
  // Level forms (symmetric level matrices; the lower part stands for the transposed upper).
  void BackwardSorSweep(const double* b, double* x, double w) override;
  // r = b - A x, then x += w r / smoother diagonal.
  void JacobiSweep(const double* b, double* x, double* r, double w) override;
  void Residual(const double* b, const double* x, double* r) override;
  // Stored entries of this level (0 when skipped) and of all deeper levels.
  int32_t GetNonZeroCount() override;
  const char* GetName() override { return "ZSEqSolverAmgScalarPreconditioner"; }
  void Release() override;

  // --- set-up steps, in the order BuildLevel runs them
  // Builds this level and all deeper ones; returns the status (negative on failure).
  virtual double BuildLevel();
  virtual ZSEqSolverAmgScalarPreconditioner* CreateNextLevel();
  virtual void SplitCoarseFine();
  virtual void MakeCoarsePoint(int32_t i);
  virtual void BuildStrengthTranspose();
  virtual void InitMeasures();
  virtual void BuildInterpolation();
  virtual void BuildRestriction();
  // For an undecided point, its dependants weighted 1 when undecided and 2 when fine (the
  // classic measure's update rule); 0 for any other point. Valid while the dependence lists
  // exist, during the splitting; nothing calls it.
  virtual int32_t WeightedDependentCount(int32_t i);

  // --- configuration (the creator also writes the flags and thresholds directly)
  void SetSizeForLevel(int32_t n, int32_t vectorCount);
  // The level-0 matrix, right-hand side and solution, owned by the level (mOwnedSystem).
  void AllocComponentMatrix(int32_t n, int32_t entries);
  AmgComponentArrays ExportComponentArrays();
  // Thresholds by level: 0: 0.75/0.35; 1, 2: 0.45/0.35; deeper: 0.35/0.45; negative: 0.35/0.35.
  void SetLevel(int32_t level);
  void PropagateSmootherWeight(double w);
  bool IsSkippedLevel() const;

  // Splitting, numbering of the coarse points and interpolation.
  void SelectCoarsePoints();
  // Next level's matrix R A P (full, or lower part plus its transpose) in the mCoarse arrays,
  // which CreateAndBuildNextLevel hands over to the next level; P then becomes the
  // prolongation (its rows in ascending column order).
  void BuildGalerkinOperator();
  void ReleaseCoarseOperator();
  void BuildCoarsestLu();

  // Strong entries of row i moved to the front of each part; strong count; fine when the
  // row's off-diagonal sum is below 1 % of the diagonal.
  void SortStrongConnections(int32_t i);
  void UpdateNeighbourMeasures(int32_t i);
  bool KeepFinePoint(int32_t i);
  // Distribution of the entries lo..hi-1 of row i onto its coarse neighbours (marked in s).
  void DistributeFineCouplings(int32_t lo, int32_t hi, int32_t i, double mi, AmgRowScratch& s);
  // Row i of P into the given room; returns its entry count.
  int32_t InterpolationRow(int32_t i, AmgRowScratch& s, int32_t* cols, double* weights);
  // The R A row of a coarse row into s (points by slot in list, values in value, each marked
  // with the row); returns its length.
  int32_t GalerkinRow(int32_t coarseRow, AmgRowScratch& s);
  // Entry (coarseRow, coarseColumn) of R A P from the R A row of coarseRow held in s.
  double GalerkinEntry(int32_t coarseRow, int32_t coarseColumn, const AmgRowScratch& s) const;

  // --- V-cycle parts
  void Smooth(const double* b, double* x, bool pre);
  // Forward SOR from x = 0 that leaves r = b - A x in mWorkA.
  void ForwardSorWithResidual(const double* b, double* x, double w);
  void Restrict(const double* fine, double* coarse);
  // x += P xc.
  void Prolongate(const double* xc, double* x);
  // Points per block of the SOR sweeps (the last block may be shorter), and whether this
  // level has more than one.
  int64_t SmootherBlockLength() const;
  bool SmoothsInBlocks() const;
  // Lists, per block, the rows with entries outside their block and those entries (once);
  // false, with status -101, when memory runs out.
  bool FindBlockCouplings();
  double CrossSum(int32_t k, const double* x) const;
  // r = b - A x from both parts of every row.
  void ResidualOfRows(const double* b, const double* x, double* r);

  // Deepest level below this one (this level itself when it is the last).
  int32_t LevelCount() const;

  // --- fields (the next level's right-hand side and solution are this level's mCoarseRhs and
  // mCoarseUnknowns, which it borrows; its matrix is its own)
  int32_t mVectorCount = 1;
  int32_t mLevel = 0;
  EqArray<double> mWorkA;
  EqArray<double> mWorkB;
  EqArray<int32_t> mPointType;
  EqArray<int32_t> mMeasure;        // during the splitting only
  EqArray<double> mMaxNegCoupling;
  double* mSmootherDiag = nullptr;  // view of mMaxNegCoupling once P exists
  EqArray<int32_t> mCoarseNumber;
  EqArray<int32_t> mCoarseList;
  int32_t mCoarseCount = 0;
  EqArray<int32_t> mCoarseLowerRowStart;  // until the next level takes them over
  EqArray<int32_t> mCoarseUpperRowStart;
  EqArray<double> mCoarseValues;
  EqArray<int32_t> mCoarseColIndex;
  EqArray<double> mCoarseRhs;
  EqArray<double> mCoarseUnknowns;
  int32_t mNextActiveCount = 0;
  EqArray<int32_t> mNextActiveDofs;
  EqArray<double> mInterpWeights;
  EqArray<int32_t> mInterpRowStart;
  EqArray<int32_t> mInterpCols;
  EqArray<double> mRestrictWeights;
  EqArray<int32_t> mRestrictRowStart;
  EqArray<int32_t> mRestrictCols;
  // P once R A P exists: its rows with their columns in ascending order, for the prolongation.
  EqArray<double> mProlongWeights;
  EqArray<int32_t> mProlongRowStart;
  EqArray<int32_t> mProlongCols;
  // Couplings between smoother blocks: the rows of block b with entries outside it are
  // mCrossRows[k] for k in [mCrossBlockStart[b], mCrossBlockStart[b + 1]), and the values and
  // columns of those entries, in row order, mCrossValues[p] and mCrossCols[p] for p in
  // [mCrossRowStart[k], mCrossRowStart[k + 1]): copies, so that the coupling passes stream
  // them instead of reaching into the rows through their positions.
  EqArray<int32_t> mCrossBlockStart;
  EqArray<int32_t> mCrossRows;
  EqArray<int32_t> mCrossRowStart;
  EqArray<int32_t> mCrossCols;
  EqArray<double> mCrossValues;
  std::unique_ptr<ZSEqSolverAmgScalarPreconditioner> mNextLevel;
  std::unique_ptr<ZSEqSolverLU> mCoarsestLu;
  EqArray<int32_t> mMarker;         // during the second splitting pass only
  uint8_t mFullGalerkin = 0;
  int32_t mSmootherKind = 3;        // 1 SOR sweeps, 3 Jacobi steps
  double mSmootherWeight = 1.0;
  EqArray<int32_t> mStrongCount;
  EqArray<int32_t> mDependRowStart;
  EqArray<int32_t> mDependCols;
  double mStrengthThreshold = 0.95;
  double mInterpThreshold = 0.35;
  std::unique_ptr<AmgMeasureHeap> mMeasureHeap;
  int32_t mSkipScheme = 0;          // 0 none, 1 level 1, 2 every odd level

 private:
  bool MakeRowScratch(EqPerThread<AmgRowScratch>& scratch);
  // The calling thread's scratch, sized on first use; null, with `failed` set, when memory
  // runs out.
  AmgRowScratch* RowScratch(EqPerThread<AmgRowScratch>& scratch, int32_t width,
                            std::atomic<bool>& failed);
  void KeepInterpolationForProlongation();
  void FreeLevelMatrix();
  void FreeSplittingScratch();
  void BuildSmootherDiagonal();
  double CreateAndBuildNextLevel();
};

// Blocks of the row loops of the set-up (strength, interpolation rows, R A P rows): each row
// is built on its own, so the blocks only spread the work, and coarse levels, whose rows are
// long, get enough of them.
inline int64_t AmgSetupBlockLength(int64_t n) { return std::max<int64_t>(256, (n + 255) / 256); }

// body(lo, hi) over the set-up blocks of 0..n-1 (EqForBlocksOf).
template <class Body>
void AmgForSetupRows(int64_t n, const Body& body) {
  EqForBlocksOf(n, AmgSetupBlockLength(n), body);
}

// Blocks of the SOR smoother: this many points, or more on levels of more than
// kAmgSmootherBlockMin * kAmgSmootherMaxBlocks points, so that there are at most that many.
// Few long blocks: the rows of a breadth-first numbered level reach tens of thousands of
// points back on large models, so short blocks make most couplings cross a block boundary
// (each then costs a second pass and is taken at its old value); the components' blocks
// together still give the threads of a team enough tasks.
constexpr int64_t kAmgSmootherBlockMin = 16384;
constexpr int64_t kAmgSmootherMaxBlocks = 8;
// Levels of more than this many points are coarsened further; at most this many, a level
// whose coarsening has stalled is factorised instead.
constexpr int32_t kAmgDirectLimit = 500;
// Largest level that a dense LU is built for (n^2 doubles during the factorisation): a level
// above it whose coarsening stalls is coarsened on while that still removes points, else the
// set-up fails with -104.
constexpr int32_t kAmgDenseLuLimit = 2000;
// Depth at which a level that keeps coarsening slowly gives up with -104.
constexpr int32_t kAmgMaxLevels = 40;

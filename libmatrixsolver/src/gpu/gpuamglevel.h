// One level of the scalar multigrid hierarchy of a device coupled solve, with its host set-up:
// the coarse/fine splitting (Ruge-Stueben, driven by an indexed max-heap of measures), the
// interpolation P, the restriction R = P^T, the coarse operator R A P that becomes the next
// level's matrix, and at the bottom the coarsest-level LU. The whole set-up is host work; one
// body over the device base (Base) serves the CUDA and the OpenCL class, and Self is the
// concrete level class, of which CreateNextLevel makes the next level.
//
// The level's matrix is the base's split storage (diagonal of row i at position i, every row
// active). Strength: ref(i) = MaxNegativeCoupling(i); a(i,j) is strong when
// a(i,j) / ref(i) >= theta. After the splitting each row part (lower, upper) holds its strong
// entries first, and a strong-prefix scan stops at the first entry with theta > a / ref (a
// quotient that is not a number does not stop it).
//
// Marker arrays with a moving offset: a row marks a column with its slot p (1, 2, ...) plus the
// offset, so a column belongs to the current row when marker - offset >= 1, and the offset
// grows past every row, so nothing is cleared between rows.
#pragma once

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <new>
#include <utility>

#include "gpu/gpulu.h"
#include "zseqamg.h"

template <class Base, class Self>
class ZSEqSolverGpuAmgLevel : public GpuComponentStatus<Base> {
 public:
  using Array = typename Base::Array;
  using Level = ZSEqSolverGpuAmgLevel;
  using Lu = ZSEqSolverGpuLU<Base>;
  using Base::mActiveCount;
  using Base::mActiveNonZeros;
  using Base::mColIndex;
  using Base::mLowerRowStart;
  using Base::mPrintFlags;
  using Base::mSysRhs;
  using Base::mSysSize;
  using Base::mSysUnknowns;
  using Base::mSysValues;
  using Base::mThreads;
  using Base::mUpperRowStart;

  // Levels of more than this many active rows are coarsened; a level whose coarsening stalls
  // is factorised when it has at most kMaxDirectCoarse coarse points.
  static constexpr int32_t kDirectRows = 500;
  static constexpr int32_t kMaxDirectCoarse = 9000;

  ZSEqSolverGpuAmgLevel() = default;
  ~ZSEqSolverGpuAmgLevel() override { ReleaseLevel(); }

  // The base's SetSize, then the level's per-row arrays (n + 1 each); strong counts zeroed.
  void SetSize(int32_t n) override {
    Base::SetSize(n);
    if (this->GetErrorCode() < 0) return;
    if (!this->AllocDoubles(n + 1, mScratchValues) ||
        !this->AllocDoubles(n + 1, mScratchMeasures) ||
        !this->AllocDoubles(n + 1, mStrengthRef) || !this->AllocInts(n + 1, mScratchColumns) ||
        !this->AllocInts(n + 1, mPointType) || !this->AllocInts(n + 1, mCoarseIndex) ||
        !this->AllocInts(n + 1, mCoarseList) || !this->AllocInts(n + 1, mStrongCount))
      return;
    std::fill_n(mStrongCount.get(), n + 1, 0);
  }
  // This level's entries and those of every deeper level (the coarsest LU not counted).
  int32_t GetNonZeroCount() override {
    int64_t total = 0;
    for (Level* l = this; l; l = l->mNextLevel.get()) total += l->mActiveNonZeros;
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  }
  void Release() override {
    ReleaseLevel();
    Base::Release();
  }
  bool IsMatrixSkipped() override { return mSkipScheme == 1 && mLevel == 1; }

  // --- device part
  // The level's upload (UploadLevel).
  bool UploadSystem(int32_t blocks = 1) override { return UploadLevel(blocks); }
  // Moves this level and every deeper one to the device and frees their host arrays; false
  // when the status is (or becomes) negative or the level has nothing to upload.
  bool UploadLevel(int32_t blocks);
  // One V-cycle from the device right-hand side into the device solution; mSumResidual.
  double SolveSysEquations() override;
  // The device storage of this level and of every deeper one.
  void ReleaseDeviceSystem() override;
  // Every host array of the level; the matrix views are cleared.
  void FreeLevelHostArrays();

  // --- set-up
  // Builds this level and, recursively, every deeper one; the status.
  virtual double BuildLevel();
  // A new level of the same class (null with -101 when memory runs out).
  virtual Level* CreateNextLevel() {
    Level* next = new (std::nothrow) Self();
    if (!next) {
      this->SetErrorCode(-101);
      return nullptr;
    }
    next->mStatusWord = this->mStatusWord;
    next->mDeferLuFactor = mDeferLuFactor;
    return next;
  }
  virtual void SplitPoints();
  virtual void MakeCoarsePoint(int32_t i);
  virtual void BuildStrongTranspose();
  virtual void InitSplitting();
  virtual void BuildInterpolation();
  virtual void BuildRestriction(int32_t entries);
  // For an undecided point: the undecided points of its strong-transpose list plus twice the
  // fine ones; 0 for any other point.
  virtual int32_t DependentMeasure(int32_t i) {
    if (!mStrongTRowStart) return 0;
    return AmgWeightedDependants(mPointType.get(), mStrongTRowStart.get(), mStrongTEntries.get(),
                                 i);
  }

  // --- configuration
  // Level 0's own matrix (n rows, `entries` positions), right-hand side and solution.
  void AllocLevelMatrix(int32_t n, int32_t entries) {
    AllocLevelSystem(*this, n, entries, mVectorsPerEquation);
  }
  // The six matrix arrays and the active list into entry k of a coupled solver's tables.
  void ShareComponentArrays(AmgComponentArrays* tables, int32_t k) {
    tables[k] = LevelSystemArrays(*this);
  }
  void SetLevel(int32_t level) {
    mLevel = level;
    AmgLevelThresholds(level, mTheta, mTheta2);
  }
  void PropagateSmootherWeight(double w) {
    for (Level* l = this; l; l = l->mNextLevel.get()) l->mSmootherWeight = w;
  }

  // --- steps of the set-up
  void SelectCoarsePoints();
  void SortStrongFirst(int32_t i);
  void UpdateNeighbourMeasures(int32_t i);
  bool HasStrongCommonCoarsePoint(int32_t i);
  void DistributeStrongFine(int32_t lo, int32_t hi, int32_t i);
  void GalerkinProduct();
  void GalerkinRow(int32_t coarseRow);
  double GalerkinLowerRow(int32_t coarseColumn) const;
  void CreateCoarsestLu();

  // --- the builds of several components side by side
  // Points this level, every deeper one and the coarsest LU at `word` (null: the process-wide
  // status again).
  void BindStatusWord(double* word) {
    for (Level* l = this; l; l = l->mNextLevel.get()) {
      l->mStatusWord = word;
      if (l->mCoarsestLu) l->mCoarsestLu->mStatusWord = word;
    }
  }
  // The dense factorisation of a coarsest LU that was made with mDeferLuFactor set.
  void FinishCoarsestLu() {
    Level* last = this;
    while (last->mNextLevel) last = last->mNextLevel.get();
    Lu* lu = last->mCoarsestLu.get();
    if (lu && !lu->mFactored && this->GetErrorCode() >= 0) lu->FactorToSparseLu();
  }
  int32_t LevelCount() const {
    int32_t c = 0;
    for (const Level* l = this; l; l = l->mNextLevel.get()) ++c;
    return c;
  }

  // --- fields
  int32_t mVectorsPerEquation = 1;
  int32_t mLevel = 0;
  EqArray<double> mScratchValues;    // weights of an interpolation row; R A row accumulator
  EqArray<double> mScratchMeasures;  // values collected by the strong-fine distribution
  EqArray<int32_t> mScratchColumns;  // coarse columns of an interpolation row; R A row columns
  EqArray<int32_t> mPointType;       // 0, 1, 2, 4; then the row marker of P and of R A P
  EqArray<int32_t> mMeasure;         // heap keys, during the splitting only
  EqArray<double> mStrengthRef;      // ref(i); after the set-up the lumped diagonal
  double* mLumpedDiagonal = nullptr;
  EqArray<int32_t> mCoarseIndex;  // number of each C point, -1 for the others
  EqArray<int32_t> mCoarseList;   // point of each coarse number
  int32_t mCoarseCount = 0;
  EqArray<int32_t> mCoarseLowerRowStart, mCoarseUpperRowStart;
  EqArray<double> mCoarseValues;
  EqArray<int32_t> mCoarseColumns;
  int32_t mNextActiveCount = 0;
  EqArray<int32_t> mNextActiveDofs;
  EqArray<double> mPValues;
  EqArray<int32_t> mPRowStart, mPColumns;
  EqArray<double> mRValues;
  EqArray<int32_t> mRRowStart, mRColumns;
  std::unique_ptr<Level> mNextLevel;
  std::unique_ptr<Lu> mCoarsestLu;
  EqArray<int32_t> mSecondPassMarker;  // during the second splitting pass only
  bool mBothTriangles = false;
  int32_t mGalerkinPosition = 0, mGalerkinLower = 0, mGalerkinUpper = 0;
  int32_t mMarkerOffset = 0;
  double mSmootherWeight = 1.0;
  EqArray<int32_t> mStrongCount;
  EqArray<int32_t> mStrongTRowStart, mStrongTEntries;
  double mTheta = 0.95;
  double mTheta2 = 0.35;
  std::unique_ptr<AmgMeasureHeap> mHeap;
  EqArray<double> mCoarseRhs, mCoarseSolution;
  // Device part: inverse lumped diagonal, R and P; the next level's device right-hand side
  // and solution, borrowed as this level's coarse vectors.
  Array mDevInverseDiagonal, mDevRValues, mDevRRowStart, mDevRColumns, mDevPValues,
      mDevPRowStart, mDevPColumns;
  BorrowedDeviceVector<Array> mDevCoarseRhs, mDevCoarseSolution;
  EqArray<int32_t> mPositions;  // positions of the distribution, during the interpolation
  int32_t mSkipScheme = 0;
  // The dense factorisation of the coarsest LU waits for FinishCoarsestLu.
  bool mDeferLuFactor = false;

 private:
  // The two parts of row i: lower, then upper.
  const int32_t* Part(int32_t p) const { return p == 0 ? mLowerRowStart : mUpperRowStart; }
  // End of the strong prefix of [lo, hi) in row i.
  int32_t StrongEnd(int32_t i, int32_t lo, int32_t hi) const {
    const double ref = mStrengthRef[i];
    int32_t q = lo;
    while (q < hi && !(mTheta > mSysValues[q] / ref)) ++q;
    return q;
  }
  // Moves the marker offset past `by` slots; clears the marker first when the marks of the
  // next row could pass the int range.
  void AdvanceMarker(int64_t by) {
    const int64_t n = mSysSize;
    if (mMarkerOffset + by + n + 2 > INT32_MAX) {
      std::fill_n(mPointType.get(), n + 1, 0);
      mMarkerOffset = 0;
      return;
    }
    mMarkerOffset += static_cast<int32_t>(by);
  }
  // An array of `count` values of which the first `keep` come from a.
  template <class T>
  bool ShrinkTo(EqArray<T>& a, int32_t count, int32_t keep);
  void LumpDiagonal() {
    mLumpedDiagonal = mStrengthRef.get();
    LumpSameSignCouplings(*this, mSysSize, mLumpedDiagonal);
  }
  void FreeSplitting() {
    mStrongTRowStart.reset();
    mStrongTEntries.reset();
    mHeap.reset();
    mMeasure.reset();
    mSecondPassMarker.reset();
  }
  // The device arrays of the transfers and the inverse diagonal, the borrowed coarse vectors.
  void FreeLevelDeviceArrays() {
    for (Array* a : {&mDevInverseDiagonal, &mDevRValues, &mDevRRowStart, &mDevRColumns,
                     &mDevPValues, &mDevPRowStart, &mDevPColumns})
      this->mDev.Free(*a);
    mDevCoarseRhs.Drop();
    mDevCoarseSolution.Drop();
  }
  bool UploadCoarsest();
  bool UploadTransfers();
  // A device copy of `count` host values.
  template <class T>
  bool UploadArray(const T* host, int64_t count, Array& a);
  // Host arrays of the level itself (not of the base).
  void FreeOwnHostArrays() {
    FreeSplitting();
    for (EqArray<double>* a : {&mScratchValues, &mScratchMeasures, &mStrengthRef, &mCoarseValues,
                               &mPValues, &mRValues, &mCoarseRhs, &mCoarseSolution})
      a->reset();
    for (EqArray<int32_t>* a :
         {&mScratchColumns, &mPointType, &mCoarseIndex, &mCoarseList, &mCoarseLowerRowStart,
          &mCoarseUpperRowStart, &mCoarseColumns, &mNextActiveDofs, &mPRowStart, &mPColumns,
          &mRRowStart, &mRColumns, &mStrongCount, &mPositions})
      a->reset();
    mLumpedDiagonal = nullptr;
  }
  void ReleaseLevel() {
    // The borrowed vectors go back before the level that owns them is deleted.
    FreeLevelDeviceArrays();
    mNextLevel.reset();
    mCoarsestLu.reset();
    FreeOwnHostArrays();
    mCoarseCount = 0;
    mNextActiveCount = 0;
  }
};

#include "gpu/gpuamgcycle.h"
#include "gpu/gpuamgsetup.h"

// The status of builds side by side: -101 before -102 before -104 before any other negative
// code, the first component's among equals; without a negative one the process-wide status.
inline double MergeComponentStatus(const double* words, int32_t count) {
  auto rank = [](double c) {
    return c == -101 ? 4 : c == -102 ? 3 : c == -104 ? 2 : c < 0 ? 1 : 0;
  };
  double merged = EqSolverStatusGet();
  int best = 0;
  for (int32_t k = 0; k < count; ++k)
    if (rank(words[k]) > best) {
      best = rank(words[k]);
      merged = words[k];
    }
  return merged;
}

// Builds the hierarchies below the level-0 objects levels[0..count-1] side by side, a static
// share of them on each of `threads` threads. Each component's levels write only their own
// status word (a failing level releases only itself); the dense factorisations of the
// coarsest levels then run one after the other on the calling thread, so that at most one
// dense array exists; last, the words are merged into the process-wide status, which a
// negative result is written to. Returns the merged status. The hierarchies share nothing,
// so they are the same for every thread count.
template <class Level>
double BuildComponentHierarchies(Level* const* levels, int32_t count, int32_t threads) {
  EqArray<double> words;
  if (!EqAllocate(count, words)) {
    EqSolverStatusSet(-101);
    return -101;
  }
  const double start = EqSolverStatusGet();
  for (int32_t k = 0; k < count; ++k) {
    words[k] = start;
    levels[k]->mDeferLuFactor = true;
    levels[k]->BindStatusWord(&words[k]);
  }
#pragma omp parallel for schedule(static) num_threads(std::max(threads, 1))
  for (int32_t k = 0; k < count; ++k) levels[k]->BuildLevel();
  for (int32_t k = 0; k < count; ++k) {
    if (words[k] >= 0) levels[k]->FinishCoarsestLu();
    levels[k]->BindStatusWord(nullptr);
  }
  const double merged = MergeComponentStatus(words.get(), count);
  if (merged < 0) EqSolverStatusSet(merged);
  return merged;
}

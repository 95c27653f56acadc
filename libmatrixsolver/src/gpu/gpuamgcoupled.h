// The coupled multigrid solver on a device, written once over the device BiCGStab (Krylov) and
// the device multigrid level (Level): one scalar hierarchy per solution component, equation i
// belonging to component i mod nc, built on the host, uploaded, and applied as one forward
// block Gauss-Seidel sweep over the components per preconditioning step, entirely on the
// device. A processor solver (Eisenstat PCG) receives the same system and takes over for small
// systems and after a device solve that does not converge.
//
// Equation state: 0 not in the system, 1 member of the coupled set, 2 active. Component k's
// local rows are its active equations in active-list order (after local 0 for the coupled set
// in component 0). A column of a row of component k enters by its state first:
//   coupled          component 0: one lower entry of local column 0 (values summed);
//                    k >= 1: one coupling entry to device index 0 (values summed)
//   active, j mod nc == k    a lower or upper entry of the local column of j
//   active, j mod nc <  k    a coupling entry to the device index of j
//   anything else            dropped
// The counting and the extraction walk the rows through the same classification, so each
// running position ends at its counted size.
//
// Component matrices are split storage (diagonals, then every row's lower entries, then every
// row's upper entries); the coupling block of component k >= 1 is in the segmented layout: a
// marker (column -1, value 0) at coupling row index[r] before row r's entries and a closing
// marker at coupling row index[nk].
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "zsclock.h"
#include "zseqamg.h"
#include "zseqamgcoupled.h"
#include "zseqeisenstat.h"
#include "zsexpense.h"

template <class Krylov, class Level>
class ZSEqSolverGpuAmgCoupled : public Krylov {
 public:
  using Array = typename Krylov::Array;
  static constexpr int32_t kMaxComponents = 6;

  // nc components (1 to 6; any other count sets -101); the arguments go to the Krylov class.
  template <class... A>
    requires std::is_constructible_v<Krylov, A...>
  explicit ZSEqSolverGpuAmgCoupled(int32_t nc, A&&... krylovArgs)
      : Krylov(std::forward<A>(krylovArgs)...) {
    if (nc < 1 || nc > kMaxComponents) {
      this->SetErrorCode(-101);
      return;
    }
    mComponentCount = nc;
    if constexpr (requires(Krylov& k) { k.InitCublas(); })
      if (!this->InitCublas()) return;
    if (this->GetErrorCode() < 0) return;
    mFallback.reset(new (std::nothrow) ZSEqSolverEisenstatPCG3DFlow());
    if (!mFallback) this->SetErrorCode(-101);
  }
  ~ZSEqSolverGpuAmgCoupled() override { ReleaseCoupled(); }

  // The Krylov class's size, the fallback's, then the saved solution, the equation state and
  // the local index (n each); the ready flag when all exist.
  void SetSize(int32_t n) override {
    Krylov::SetSize(n);
    if (mFallback) mFallback->SetSize(n);
    if (this->GetErrorCode() < 0) return;
    if (!this->AllocDoubles(n, mSavedSolution) || !this->AllocInts(n, mEquationState) ||
        !this->AllocInts(n, mLocalIndex))
      return;
    this->mNewSystem = 1;
  }
  double SetMatrix(int32_t* lowerRowStart, int32_t* upperRowStart, int32_t* colIndex,
                   double* values, double* rhs, double* solution) override {
    Krylov::SetMatrix(lowerRowStart, upperRowStart, colIndex, values, rhs, solution);
    if (mFallback) mFallback->SetMatrix(lowerRowStart, upperRowStart, colIndex, values, rhs, solution);
    return this->GetErrorCode();
  }
  double SetCoupledDofs(int32_t count, int32_t* list) override {
    Krylov::SetCoupledDofs(count, list);
    if (mFallback) mFallback->SetCoupledDofs(count, list);
    return this->GetErrorCode();
  }
  // The whole system to the device for the outer iteration, then the components.
  void SetUp() override {
    if (this->GetErrorCode() < 0 || !this->UploadSystem(1) || this->GetErrorCode() < 0) return;
    SetUpComponents();
  }
  // Multigrid path or fallback path by the thresholds; the residual or a negative status.
  double SolveSysEquations() override;
  // One forward block Gauss-Seidel sweep: for each component its right-hand side (gathered
  // from the input, less the coupling block times the output so far), one V-cycle, and the
  // scatter of its solution into the output.
  void Precondition() override;
  void Release() override {
    ReleaseCoupled();
    Krylov::Release();
  }
  // The memory line, the base's device storage, the component maps and blocks on the device
  // and the host index maps, then every hierarchy's device storage.
  void ReleaseDeviceSystem() override {
    if (this->mPrintFlags & 24)
      std::cout << "\tDevice memory usage: " << UsedDeviceMemory() << " (MB) " << std::endl;
    Krylov::ReleaseDeviceSystem();
    for (int32_t k = 0; k < kMaxComponents; ++k) {
      mHostIndexMap[k].reset();
      this->mDev.Free(mDevIndexMap[k]);
      FreeCouplingBlock(k);
    }
    for (auto& c : mComponents)
      if (c) c->ReleaseDeviceSystem();
  }
  // Deletes every component's hierarchy and frees its coupling block.
  void ReleaseComponents() {
    for (int32_t k = 0; k < kMaxComponents; ++k) {
      mComponents[k].reset();
      mComponentArrays[k] = AmgComponentArrays{};
      FreeCouplingBlock(k);
    }
  }

  // Counting, one level-0 preconditioner per component, extraction and upload of the maps
  // and blocks, the hierarchies built side by side (one thread per component), then uploaded
  // one after the other.
  virtual void SetUpComponents();
  // Sizes and counts of every component (the condensed row built first).
  virtual void CountComponentDofs();
  // The component matrices, index maps and coupling blocks, then their upload.
  virtual void ExtractComponentMatrices();
  // Index maps and coupling blocks to the device; the host copies of the blocks are freed.
  void UploadComponentMatrices();
  // The first component forms its coarse operators in full.
  virtual bool IsFirstComponent(int32_t k) { return k == 0; }
  // Component k's level-0 preconditioner, sized for the counted rows and entries, its arrays
  // entered in the tables; false on a negative status.
  bool CreateComponentPreconditioner(int32_t k);

  // --- fields
  EqArray<int32_t> mEquationState;
  int32_t mComponentCount = 0;
  std::unique_ptr<Level> mComponents[kMaxComponents];
  int32_t mComponentSize[kMaxComponents] = {};
  int32_t mComponentEntries[kMaxComponents] = {};
  int32_t mComponentLower[kMaxComponents] = {};
  AmgComponentArrays mComponentArrays[kMaxComponents];
  int32_t mSizeThresholdA = 40000;
  int32_t mIterationThresholdA = 100;
  int32_t mSizeThresholdB = 1000000;
  int32_t mIterationThresholdB = 100;
  EqArray<int32_t> mHostIndexMap[kMaxComponents];
  Array mDevIndexMap[kMaxComponents];
  EqArray<int32_t> mLocalIndex;
  int32_t mCouplingCount[kMaxComponents] = {};
  Array mDevCouplingRowIndex[kMaxComponents], mDevCouplingColumns[kMaxComponents],
      mDevCouplingValues[kMaxComponents];
  EqArray<int32_t> mHostCouplingRowIndex[kMaxComponents], mHostCouplingColumns[kMaxComponents];
  EqArray<double> mHostCouplingValues[kMaxComponents];
  double mSmootherWeight = 0.8;
  EqArray<double> mSavedSolution;
  std::unique_ptr<ZSEqSolverEisenstatPCG3DFlow> mFallback;
  int32_t mSkipScheme = 0;
  // The multigrid path also needs this many equations (0: no such condition).
  int32_t mMinMultigridSize = 0;
  // A lower part held apart from the upper one (null: the lower part shares mColIndex and
  // mSysValues): columns and values addressed by mLowerRowStart.
  const int32_t* mLowerColumns = nullptr;
  const double* mLowerValues = nullptr;

 protected:
  enum class Term { Dropped, Lower, Upper, CoupledLower, Coupling, CoupledCoupling };

  // How column j of a row of component k enters (lowerPart: j lies in the row's lower part).
  Term Classify(int32_t k, int32_t j, bool lowerPart) const {
    if (j < 0 || j >= this->mSysSize) return Term::Dropped;
    const int32_t state = mEquationState[j];
    if (state == 1) return k == 0 ? Term::CoupledLower : Term::CoupledCoupling;
    if (state != 2) return Term::Dropped;
    const int32_t c = j % mComponentCount;
    if (c == k) return lowerPart ? Term::Lower : Term::Upper;
    return c < k ? Term::Coupling : Term::Dropped;
  }
  // visit(term, column, value) for every kept term of active equation i (component k): the
  // lower part, then the upper part; the coupled columns once, at the first of them, with the
  // sum of their values.
  template <class Visit>
  void ForRowTerms(int32_t i, int32_t k, const Visit& visit) const;
  // visit(column, value) for every kept entry of the condensed row (upper entries of local 0).
  template <class Visit>
  void ForCondensedRowTerms(const Visit& visit) const {
    for (int32_t p = 1; p < this->mCoupledRowLength; ++p) {
      const int32_t j = this->mCoupledRowCols[p];
      if (Classify(0, j, false) == Term::Upper) visit(j, this->mCoupledRowValues[p]);
    }
  }
  // Equation states, local indices and component sizes; with `maps` the host index maps too.
  void NumberEquations(bool maps);
  // "ZS_AMG_SKIP" as an integer (0 when unset or not an integer); the line with flag 2 when set.
  int32_t ReadSkipScheme() const {
    const char* text = std::getenv("ZS_AMG_SKIP");
    if (!text) return 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    const int32_t scheme =
        end != text && *end == '\0' && v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
    if (this->mPrintFlags & 2) std::cout << " *** AMG Skip Scheme: " << scheme << " ***" << std::endl;
    return scheme;
  }
  // Device memory in use, in MiB (the OpenCL environment reports none).
  virtual double UsedDeviceMemory() { return 0.0; }
  // Name of the solve's expense scope.
  virtual const char* ScopeName() { return "ZSEqSolverGpuAmgCoupled::SolveSysEquations"; }
  double MultigridPath(double tol);
  double FallbackPath(double tol);
  // The fallback from the current solution with `limit` iterations; false on a negative status.
  bool RunFallback(int32_t limit, double& result);

 private:
  void FreeCouplingBlock(int32_t k) {
    mHostCouplingRowIndex[k].reset();
    mHostCouplingColumns[k].reset();
    mHostCouplingValues[k].reset();
    this->mDev.Free(mDevCouplingRowIndex[k]);
    this->mDev.Free(mDevCouplingColumns[k]);
    this->mDev.Free(mDevCouplingValues[k]);
  }
  // A device copy of `count` host values; false (status -502) when refused or failed.
  template <class T>
  bool UploadArray(const T* host, int64_t count, Array& a) {
    const bool made = std::is_same_v<T, double> ? this->AllocDeviceDoubles(count, a)
                                                : this->AllocDeviceInts(count, a);
    return made && (count == 0 || this->devOk(this->mDev.Write(a, host, count * sizeof(T))));
  }
  void ReleaseCoupled() {
    ReleaseDeviceSystem();
    ReleaseComponents();
    mEquationState.reset();
    mLocalIndex.reset();
    ReleaseComponents();
    mFallback.reset();
    mSavedSolution.reset();
  }
};

#define GPU_AMG_COUPLED template <class Krylov, class Level> inline
#define GPU_COUPLED ZSEqSolverGpuAmgCoupled<Krylov, Level>

template <class Krylov, class Level>
template <class Visit>
inline void GPU_COUPLED::ForRowTerms(int32_t i, int32_t k, const Visit& visit) const {
  const int32_t* parts[2] = {this->mLowerRowStart, this->mUpperRowStart};
  const int32_t* columns[2] = {mLowerColumns ? mLowerColumns : this->mColIndex, this->mColIndex};
  const double* values[2] = {mLowerValues ? mLowerValues : this->mSysValues, this->mSysValues};
  double coupled = 0.0;
  bool anyCoupled = false;
  for (int32_t p = 0; p < 2; ++p)
    for (int32_t q = parts[p][i]; q < parts[p][i + 1]; ++q) {
      const int32_t j = columns[p][q];
      if (j >= 0 && j < this->mSysSize && mEquationState[j] == 1) {
        coupled += values[p][q];
        anyCoupled = true;
      }
    }
  bool coupledDone = false;
  for (int32_t p = 0; p < 2; ++p)
    for (int32_t q = parts[p][i]; q < parts[p][i + 1]; ++q) {
      const int32_t j = columns[p][q];
      const Term t = Classify(k, j, p == 0);
      if (t == Term::Dropped) continue;
      if (t == Term::CoupledLower || t == Term::CoupledCoupling) {
        if (!coupledDone && anyCoupled) visit(t, j, coupled);
        coupledDone = true;
        continue;
      }
      visit(t, j, values[p][q]);
    }
}

GPU_AMG_COUPLED void GPU_COUPLED::NumberEquations(bool maps) {
  const int32_t n = this->mSysSize, nc = mComponentCount;
  std::fill_n(mEquationState.get(), n, 0);
  std::fill_n(mLocalIndex.get(), n, -1);
  std::fill_n(mComponentSize, kMaxComponents, 0);
  if (this->mCoupledCount > 0) {
    for (int32_t c = 0; c < this->mCoupledCount; ++c) {
      const int32_t j = this->mCoupledDofs[c];
      mEquationState[j] = 1;
      mLocalIndex[j] = 0;
    }
    if (maps) mHostIndexMap[0][0] = 0;
    mComponentSize[0] = 1;
  }
  for (int32_t a = 0; a < this->mActiveCount; ++a) {
    const int32_t i = this->mActiveDofs[a];
    const int32_t k = i % nc;
    mLocalIndex[i] = mComponentSize[k];
    if (maps) mHostIndexMap[k][mComponentSize[k]] = this->MapDof(i);
    ++mComponentSize[k];
    mEquationState[i] = 2;
  }
}

GPU_AMG_COUPLED void GPU_COUPLED::CountComponentDofs() {
  const int32_t nc = mComponentCount;
  if (nc == 0 || !mEquationState || !mLocalIndex) return;
  std::fill_n(mComponentEntries, kMaxComponents, 0);
  std::fill_n(mComponentLower, kMaxComponents, 0);
  std::fill_n(mCouplingCount, kMaxComponents, 0);
  this->BuildCoupledRow();
  NumberEquations(false);
  if (this->mCoupledCount > 0) ForCondensedRowTerms([&](int32_t, double) { ++mComponentEntries[0]; });
  for (int32_t a = 0; a < this->mActiveCount; ++a) {
    const int32_t i = this->mActiveDofs[a];
    const int32_t k = i % nc;
    ForRowTerms(i, k, [&](Term t, int32_t, double) {
      if (t == Term::Coupling || t == Term::CoupledCoupling) {
        ++mCouplingCount[k];
        return;
      }
      ++mComponentEntries[k];
      if (t != Term::Upper) ++mComponentLower[k];
    });
  }
  for (int32_t k = 0; k < nc; ++k) {
    mComponentEntries[k] += mComponentSize[k];
    if (k >= 1) mCouplingCount[k] += mComponentSize[k] + 1;
  }
}

GPU_AMG_COUPLED bool GPU_COUPLED::CreateComponentPreconditioner(int32_t k) {
  Level* l = new (std::nothrow) Level();
  if (!l) {
    this->SetErrorCode(-101);
    return false;
  }
  mComponents[k].reset(l);
  l->mBothTriangles = IsFirstComponent(k);
  l->PropagateSmootherWeight(mSmootherWeight);
  l->SetLevel(0);
  l->mPrintFlags |= this->mPrintFlags;
  l->mSkipScheme = mSkipScheme;
  l->SetSize(mComponentSize[k]);
  if (this->GetErrorCode() < 0) return false;
  l->AllocLevelMatrix(mComponentSize[k], mComponentEntries[k]);
  if (this->GetErrorCode() < 0) return false;
  l->ShareComponentArrays(mComponentArrays, k);
  return true;
}

GPU_AMG_COUPLED void GPU_COUPLED::ExtractComponentMatrices() {
  const int32_t nc = mComponentCount;
  if (nc == 0 || !mEquationState || !mLocalIndex) return;
  for (int32_t k = 0; k < nc; ++k)
    if (!mComponents[k] || !mComponentArrays[k].values) return;
  int32_t lowerPos[kMaxComponents], upperPos[kMaxComponents], couplingPos[kMaxComponents];
  for (int32_t k = 0; k < nc; ++k) {
    const int32_t nk = mComponentSize[k];
    if (!this->AllocInts(nk + 1, mHostCouplingRowIndex[k]) ||
        !this->AllocInts(nk + 1, mHostIndexMap[k]))
      return;
    if (k >= 1 && (!this->AllocInts(mCouplingCount[k], mHostCouplingColumns[k]) ||
                   !this->AllocDoubles(mCouplingCount[k], mHostCouplingValues[k])))
      return;
    lowerPos[k] = nk;
    upperPos[k] = nk + mComponentLower[k];
    couplingPos[k] = 0;
    const AmgComponentArrays& m = mComponentArrays[k];
    std::fill_n(m.lowerRowStart, nk + 1, 0);
    std::fill_n(m.upperRowStart, nk + 1, 0);
    std::fill_n(mHostCouplingRowIndex[k].get(), nk + 1, 0);
    std::fill_n(mHostIndexMap[k].get(), nk + 1, 0);
    // The cycle overwrites b and x; they start cleared.
    std::fill_n(m.rhs, nk, 0.0);
    std::fill_n(m.solution, nk, 0.0);
  }
  NumberEquations(true);
  if (this->mCoupledCount > 0) {
    const AmgComponentArrays& m = mComponentArrays[0];
    m.activeDofs[0] = 0;
    m.lowerRowStart[0] = lowerPos[0];
    m.upperRowStart[0] = upperPos[0];
    m.values[0] = this->mCoupledDiag;
    ForCondensedRowTerms([&](int32_t j, double v) {
      m.colIndex[upperPos[0]] = mLocalIndex[j];
      m.values[upperPos[0]++] = v;
    });
  }
  for (int32_t a = 0; a < this->mActiveCount; ++a) {
    const int32_t i = this->mActiveDofs[a];
    const int32_t k = i % nc;
    const int32_t l = mLocalIndex[i];
    const AmgComponentArrays& m = mComponentArrays[k];
    int32_t* couplingCols = mHostCouplingColumns[k].get();
    double* couplingValues = mHostCouplingValues[k].get();
    int32_t& cp = couplingPos[k];
    auto appendCoupling = [&](int32_t column, double value) {
      couplingCols[cp] = column;
      couplingValues[cp++] = value;
    };
    m.activeDofs[l] = l;
    m.values[l] = this->mSysValues[i];
    mHostCouplingRowIndex[k][l] = cp;
    if (k >= 1) appendCoupling(-1, 0.0);
    m.lowerRowStart[l] = lowerPos[k];
    m.upperRowStart[l] = upperPos[k];
    ForRowTerms(i, k, [&](Term t, int32_t j, double v) {
      switch (t) {
        case Term::Lower:
        case Term::CoupledLower:
          m.colIndex[lowerPos[k]] = t == Term::Lower ? mLocalIndex[j] : 0;
          m.values[lowerPos[k]++] = v;
          break;
        case Term::Upper:
          m.colIndex[upperPos[k]] = mLocalIndex[j];
          m.values[upperPos[k]++] = v;
          break;
        case Term::Coupling:
          appendCoupling(this->MapDof(j), v);
          break;
        case Term::CoupledCoupling:
          appendCoupling(0, v);
          break;
        case Term::Dropped:
          break;
      }
    });
  }
  for (int32_t k = 0; k < nc; ++k) {
    const int32_t nk = mComponentSize[k];
    const AmgComponentArrays& m = mComponentArrays[k];
    m.lowerRowStart[nk] = lowerPos[k];
    m.upperRowStart[nk] = upperPos[k];
    mHostCouplingRowIndex[k][nk] = couplingPos[k];
    assert(lowerPos[k] == nk + mComponentLower[k] && upperPos[k] == mComponentEntries[k]);
    mComponents[k]->SetActiveDofs(nk, m.activeDofs);
    mComponents[k]->RowStatistics();
    if (k >= 1) {
      assert(couplingPos[k] + 1 == mCouplingCount[k]);
      mHostCouplingColumns[k][couplingPos[k]] = -1;
      mHostCouplingValues[k][couplingPos[k]] = 0.0;
      mCouplingCount[k] = couplingPos[k] + 1;
    }
  }
  UploadComponentMatrices();
}

GPU_AMG_COUPLED void GPU_COUPLED::UploadComponentMatrices() {
  for (int32_t k = 0; k < mComponentCount; ++k) {
    const int32_t nk = mComponentSize[k];
    if (!UploadArray(mHostIndexMap[k].get(), nk + 1, mDevIndexMap[k]) ||
        !UploadArray(mHostCouplingRowIndex[k].get(), nk + 1, mDevCouplingRowIndex[k]))
      return;
    mHostCouplingRowIndex[k].reset();
    if (k == 0) continue;
    if (!UploadArray(mHostCouplingColumns[k].get(), mCouplingCount[k], mDevCouplingColumns[k]) ||
        !UploadArray(mHostCouplingValues[k].get(), mCouplingCount[k], mDevCouplingValues[k]))
      return;
    mHostCouplingColumns[k].reset();
    mHostCouplingValues[k].reset();
  }
}

GPU_AMG_COUPLED void GPU_COUPLED::SetUpComponents() {
  const int32_t nc = mComponentCount;
  CountComponentDofs();
  if (nc == 0 || this->GetErrorCode() < 0) return;
  mSkipScheme = ReadSkipScheme();
  for (int32_t k = 0; k < nc; ++k)
    if (!CreateComponentPreconditioner(k)) return;
  ExtractComponentMatrices();
  if (this->GetErrorCode() < 0) return;
  const bool report = (this->mPrintFlags & 24) != 0;
  const int32_t start = this->mPrintFlags ? ZSClockTicks() : 0;
  Level* levels[kMaxComponents];
  for (int32_t k = 0; k < nc; ++k) levels[k] = mComponents[k].get();
  if (BuildComponentHierarchies(levels, nc, nc) < 0 || this->GetErrorCode() < 0) return;
  for (int32_t k = 0; k < nc; ++k)
    if (!mComponents[k]->UploadLevel(1) && this->GetErrorCode() < 0) return;
  if (!report) return;
  const int64_t own = this->GetNonZeroCount();
  int64_t total = own;
  for (int32_t k = 0; k < nc; ++k) total += mComponents[k]->GetNonZeroCount();
  std::cout << "\tElapsed time to build subsystem: \t" << (ZSClockTicks() - start) / 1000.0
            << "\n";
  std::cout << "\n*** Total sub-matrix terms: " << total
            << "\tCk: " << static_cast<double>(total) / static_cast<double>(std::max<int64_t>(own, 1))
            << " ****\n";
  std::cout << "\tDevice memory used so far: " << UsedDeviceMemory() << " (MB) " << std::endl;
}

GPU_AMG_COUPLED void GPU_COUPLED::Precondition() {
  if (!this->mPrecondIn || !this->mPrecondOut || this->GetErrorCode() < 0) return;
  auto& dev = this->mDev;
  Array& r = *this->mPrecondIn;
  Array& z = *this->mPrecondOut;
  auto ok = [this](bool done) { return this->devOk(done); };
  for (int32_t k = 0; k < mComponentCount; ++k) {
    Level* level = mComponents[k].get();
    if (!level) {
      this->SetErrorCode(-502);
      return;
    }
    const int32_t nk = mComponentSize[k];
    Array& bk = level->mDevRhs;
    const bool rhs =
        k == 0 ? ok(dev.Gather(nk, mDevIndexMap[0], r, bk))
               : ok(dev.PrescanMtxVect(mCouplingCount[k], nk, bk, z, this->mDevSegmentSums,
                                       mDevCouplingValues[k], mDevCouplingColumns[k],
                                       mDevCouplingRowIndex[k])) &&
                     ok(dev.MapAxpy(nk, mDevIndexMap[k], -1.0, bk, r, bk));
    if (!rhs) return;
    level->SolveSysEquations();
    if (this->GetErrorCode() < 0) return;
    if (!ok(dev.Scatter(nk, mDevIndexMap[k], level->mDevSolution, z))) return;
  }
}

GPU_AMG_COUPLED bool GPU_COUPLED::RunFallback(int32_t limit, double& result) {
  return RunCoupledFallback(*this, mFallback.get(), limit, result);
}

GPU_AMG_COUPLED double GPU_COUPLED::FallbackPath(double tol) {
  const int64_t d = static_cast<int64_t>(this->mActiveCount) + this->mCoupledCount;
  const int32_t s0 = mSizeThresholdA, i0 = mIterationThresholdA;
  double res = 0.0;
  if (!RunFallback(2 * i0, res)) return this->GetErrorCode();
  const int32_t it = this->mIterations;
  if (res > tol && it == 2 * i0) {
    // The fallback used its whole allowance: the multigrid iteration takes over.
    mSizeThresholdA = static_cast<int32_t>(d - 1);
    mIterationThresholdA = 4 * i0;
    if (it < 5000) return SolveSysEquations();
  }
  if (it > i0 && d > 20000) {
    mSizeThresholdA = static_cast<int32_t>(d);
    if (2 * it / 3 > i0) mIterationThresholdA = 2 * it / 3;
  } else if (it < i0 + 40 && 1.2 * static_cast<double>(d) > s0) {
    mSizeThresholdA = static_cast<int32_t>(std::floor(1.5 * static_cast<double>(d)));
  }
  return res;
}

GPU_AMG_COUPLED double GPU_COUPLED::MultigridPath(double tol) {
  const int32_t n = this->mSysSize;
  const int64_t d = static_cast<int64_t>(this->mActiveCount) + this->mCoupledCount;
  double* x = this->mSysUnknowns;
  double* saved = mSavedSolution.get();
  if (saved) CopyDoublesInParallel(n, x, saved);
  SetUp();
  if (this->GetErrorCode() < 0) return this->GetErrorCode();
  const double result = this->IterateAndRelease();
  if (result < 0) return result;
  ReleaseComponents();
  double res = this->mSumResidual;
  if ((res > tol || std::isnan(res)) && mFallback && saved) {
    // Not converged: the fallback from the same starting vector.
    CopyDoublesInParallel(n, saved, x);
    if (!RunFallback(5000, res)) return this->GetErrorCode();
    return res;
  }
  const int32_t it = this->mIterations;
  const int32_t h = 2 * it + 48;
  if ((h > mIterationThresholdA && d < 40000) || (it > 50 && h > 1.25 * mIterationThresholdA)) {
    mSizeThresholdA = static_cast<int32_t>(std::floor(1.25 * static_cast<double>(d)));
    mIterationThresholdA = h + 12;
  }
  return res;
}

GPU_AMG_COUPLED double GPU_COUPLED::SolveSysEquations() {
  FunctionExpenseScope scope(ScopeName());
  if (!this->HasEnoughDeviceMemory()) {
    this->SetErrorCode(-301);
    return this->GetErrorCode();
  }
  const int64_t d = static_cast<int64_t>(this->mActiveCount) + this->mCoupledCount;
  if (d < 1) return 0.0;
  const double tol = std::fabs(this->mResidualTol * 0.9999999 * this->mResidualScale);
  if ((d > 200000 && mIterationThresholdA > 200) ||
      (d >= mSizeThresholdA && d >= mMinMultigridSize) || !mFallback)
    return MultigridPath(tol);
  return FallbackPath(tol);
}

#undef GPU_COUPLED
#undef GPU_AMG_COUPLED

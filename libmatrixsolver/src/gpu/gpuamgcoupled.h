// The coupled multigrid solver on a device, written once over the device BiCGStab (Krylov) and
// the device multigrid level (Level): one scalar hierarchy per solution component, equation i
// belonging to component i mod nc. This part cuts the system into the component matrices and
// the coupling blocks and sends the maps and blocks to the device.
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

#include "zseqamg.h"

template <class Krylov, class Level>
class ZSEqSolverGpuAmgCoupled : public Krylov {
 public:
  using Array = typename Krylov::Array;
  static constexpr int32_t kMaxComponents = 6;

  // nc components (1 to 6; any other count sets -101); the arguments go to the Krylov class.
  template <class... A>
  explicit ZSEqSolverGpuAmgCoupled(int32_t nc, A&&... krylovArgs)
      : Krylov(std::forward<A>(krylovArgs)...) {
    if (nc < 1 || nc > kMaxComponents) {
      this->SetErrorCode(-101);
      return;
    }
    mComponentCount = nc;
  }
  ~ZSEqSolverGpuAmgCoupled() override { ReleaseCoupled(); }

  // The Krylov class's size, then the equation state and the local index (n each).
  void SetSize(int32_t n) override {
    Krylov::SetSize(n);
    if (this->GetErrorCode() < 0) return;
    if (!this->AllocInts(n, mEquationState) || !this->AllocInts(n, mLocalIndex)) return;
  }
  void Release() override {
    ReleaseCoupled();
    Krylov::Release();
  }
  // The base's device storage, the component maps and blocks on the device and the host index
  // maps, then every hierarchy's device storage.
  void ReleaseDeviceSystem() override {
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
  int32_t mSkipScheme = 0;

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
  }
};

#define GPU_AMG_COUPLED template <class Krylov, class Level> inline
#define GPU_COUPLED ZSEqSolverGpuAmgCoupled<Krylov, Level>

template <class Krylov, class Level>
template <class Visit>
inline void GPU_COUPLED::ForRowTerms(int32_t i, int32_t k, const Visit& visit) const {
  const int32_t* parts[2] = {this->mLowerRowStart, this->mUpperRowStart};
  double coupled = 0.0;
  bool anyCoupled = false;
  for (const int32_t* s : parts)
    for (int32_t q = s[i]; q < s[i + 1]; ++q) {
      const int32_t j = this->mColIndex[q];
      if (j >= 0 && j < this->mSysSize && mEquationState[j] == 1) {
        coupled += this->mSysValues[q];
        anyCoupled = true;
      }
    }
  bool coupledDone = false;
  for (int32_t p = 0; p < 2; ++p)
    for (int32_t q = parts[p][i]; q < parts[p][i + 1]; ++q) {
      const int32_t j = this->mColIndex[q];
      const Term t = Classify(k, j, p == 0);
      if (t == Term::Dropped) continue;
      if (t == Term::CoupledLower || t == Term::CoupledCoupling) {
        if (!coupledDone && anyCoupled) visit(t, j, coupled);
        coupledDone = true;
        continue;
      }
      visit(t, j, this->mSysValues[q]);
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

#undef GPU_COUPLED
#undef GPU_AMG_COUPLED

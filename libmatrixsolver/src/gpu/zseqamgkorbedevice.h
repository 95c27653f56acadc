// The engine adapter over a device coupled multigrid solver. The engine hands its system over
// as upper-triangle rows (0-based, each row's diagonal first, no lower part). The adapter
// rewrites it in the caller's arrays into the upper-only split form (diagonals in slots
// 0..n-1, every coupling of two active DOFs once, in the row of the smaller index, each row's
// couplings by ascending column), builds the lower part as the transpose of that upper part
// over the active rows in arrays of its own, and lets the device base upload the whole system
// (rows packed through PackRow, columns as device indices) and build, upload and run its
// component hierarchies. The lower part is freed once the components are extracted. The
// device keeps the caller's numbering, so the solution comes back in place.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "gpu/gpuamgcoupled.h"
#include "gpu/zseqamgcoupledopencl.h"
#include "matrixsolver/eqsolverentry.h"
#include "zseqamgkorbe.h"
#include "zsexpense.h"

// A device coupled multigrid base: one with device index maps and a component upload.
template <class T>
concept DeviceCoupledBase = requires(T& t) {
  t.mDevIndexMap;
  t.UploadComponentMatrices();
};

template <class T>
  requires DeviceCoupledBase<T>
class ZSEqSolverAmgKorbe<T> : public T {
 public:
  // nc outside 1..6 leaves the base's status -101 and a component count of 0.
  explicit ZSEqSolverAmgKorbe(int32_t components) : T(components) {
    this->mSmootherWeight = 0.667;
  }

  // Rewrites the system, uploads it, builds the components, iterates; returns the final
  // residual norm, or the status when it is negative or there is no active DOF.
  double SolveSysEquations() override {
    const std::string& scope = ScopeText();
    FunctionExpenseScope expense(scope.c_str());
    if (this->GetErrorCode() < 0) return this->GetErrorCode();
    // Only the hand-over form can be rewritten: a system given with a lower part is refused.
    if (this->mLowerRowStart && this->mLowerRowStart != lowerRowStart.get())
      return kEqSolverBadSystem;
    // The coupled row would be read through the caller's arrays as a split form: the engine
    // hands its systems over without a coupled set, and one is refused.
    if (this->mCoupledCount > 0) return kEqSolverBadSystem;
    if (this->mActiveCount < 1) {
      this->mSumResidual = 0.0;
      this->mIterations = 0;
      return this->GetErrorCode();
    }
    ExpandHandOver();
    if (this->GetErrorCode() < 0) return this->GetErrorCode();
    T::SetUp();
    if (this->GetErrorCode() < 0) return this->GetErrorCode();
    const double result = this->IterateAndRelease();
    if (result < 0) return result;
    if (this->GetErrorCode() < 0) return this->GetErrorCode();
    this->ReleaseComponents();
    return this->mSumResidual;
  }

  // The Krylov name of the base followed by "AmgKorbe".
  const char* GetName() override {
    mName = WithoutSuffix(T::GetName(), "AmgCoupled") + "AmgKorbe";
    return mName.c_str();
  }

  void PackRow(int32_t row, int32_t& count, int32_t* columns, double* values,
               double* rhsOut) override {
    PackHandOverRow(*this, lowerColumns.get(), lowerValues.get(), row, count, columns, values,
                    rhsOut);
  }

  // The base's extraction (over both parts), then the lower part is freed.
  void ExtractComponentMatrices() override {
    T::ExtractComponentMatrices();
    FreeLowerPart();
  }

  void Release() override {
    FreeLowerPart();
    T::Release();
  }
  ~ZSEqSolverAmgKorbe() override { FreeLowerPart(); }

  // The rewrite of the hand-over system and the lower part (public for tests).
  void ExpandHandOver() {
    const int32_t n = this->mSysSize, A = this->mActiveCount;
    int32_t* upper = this->mUpperRowStart;
    int32_t* cols = this->mColIndex;
    double* vals = this->mSysValues;
    const int32_t* act = this->mActiveDofs.get();
    FreeLowerPart();
    EqArray<int32_t> mark, start, fill, newColumns;
    EqArray<double> newValues;
    if (!this->AllocInts(n, mark) || !this->AllocInts(n + 1, start) || !this->AllocInts(n, fill))
      return;
    std::fill_n(mark.get(), n, 0);
    for (int32_t k = 0; k < A; ++k) mark[act[k]] = 1;
    // Each coupling of two active DOFs goes to the row of the smaller index; a row's own
    // diagonal slot and couplings outside the active set are left out.
    auto forCouplings = [&](const auto& visit) {
      for (int32_t k = 0; k < A; ++k) {
        const int32_t i = act[k];
        for (int32_t q = upper[i] + 1; q < upper[i + 1]; ++q) {
          const int32_t j = cols[q];
          if (j >= 0 && j < n && j != i && mark[j] == 1)
            visit(std::min(i, j), std::max(i, j), vals[q]);
        }
      }
    };
    std::fill_n(start.get(), n + 1, 0);
    forCouplings([&](int32_t row, int32_t, double) { ++start[row]; });
    CountsToStarts(start.get(), n, n);
    const int32_t total = start[n];
    if (!this->AllocInts(total, newColumns) || !this->AllocDoubles(total, newValues)) return;
    for (int32_t i = 0; i < n; ++i) {
      newColumns[i] = i;
      newValues[i] = vals[upper[i]];
      fill[i] = start[i];
    }
    forCouplings([&](int32_t row, int32_t column, double a) {
      newColumns[fill[row]] = column;
      newValues[fill[row]++] = a;
    });
    for (int32_t i = 0; i < n; ++i)
      SortRowEntries(newColumns.get() + start[i], newValues.get() + start[i],
                     start[i + 1] - start[i]);
    std::copy_n(newColumns.get(), total, cols);
    std::copy_n(newValues.get(), total, vals);
    std::copy_n(start.get(), n + 1, upper);
    newColumns.reset();
    newValues.reset();

    // The lower part: the transpose of the new upper part over the active rows, from position 0.
    const int32_t couplings = total - n;
    if (!this->AllocInts(n + 1, lowerRowStart) || !this->AllocInts(couplings, lowerColumns) ||
        !this->AllocDoubles(couplings, lowerValues))
      return;
    this->TransposeRows(A, act, upper, cols, vals, lowerRowStart.get(), lowerColumns.get(),
                        lowerValues.get(), 0);
    this->mLowerRowStart = lowerRowStart.get();
    this->mLowerColumns = lowerColumns.get();
    this->mLowerValues = lowerValues.get();
  }

  EqArray<int32_t> lowerRowStart;  // n + 1: the lower part's row starts
  EqArray<int32_t> lowerColumns;   // columns of the lower part
  EqArray<double> lowerValues;     // values of the lower part

 private:
  // "ZSEqSolverAmgKorbe<class " + the base's class + " >::SolveSysEquations".
  const std::string& ScopeText() {
    const std::string tail = "::SolveSysEquations";
    mScope = "ZSEqSolverAmgKorbe<class " + WithoutSuffix(T::ScopeName(), tail) + " >" + tail;
    return mScope;
  }
  static std::string WithoutSuffix(std::string text, const std::string& tail) {
    if (text.size() >= tail.size() &&
        text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
      text.resize(text.size() - tail.size());
    return text;
  }
  void FreeLowerPart() {
    if (this->mLowerRowStart == lowerRowStart.get()) this->mLowerRowStart = nullptr;
    this->mLowerColumns = nullptr;
    this->mLowerValues = nullptr;
    lowerRowStart.reset();
    lowerColumns.reset();
    lowerValues.reset();
  }

  std::string mName, mScope;
};

extern template class ZSEqSolverAmgKorbe<ZSEqSolverOpenCLAmgCoupled<ZSEqSolverOpenCLBiCGStab>>;

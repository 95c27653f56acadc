// The coarsest level of a device multigrid hierarchy: a profile LU formed and kept on the host.
// Each solve copies the level's device right-hand side to the host, substitutes there and
// copies the result into the level's device solution. One body over the device base serves
// the CUDA and the OpenCL class (and the host back end of the tests).
#pragma once

#include <cstdint>
#include <type_traits>

#include "gpu/clbuffer.h"
#include "zseqamg.h"

// A device solver whose status can go to a word of its own instead of the process-wide one:
// the levels of one component built beside other components write only their component's
// word, which the builder merges afterwards. Without a word the base's behaviour holds.
template <class Base>
class GpuComponentStatus : public Base {
 public:
  void SetErrorCode(double code) override {
    if (!mStatusWord) {
      Base::SetErrorCode(code);
      return;
    }
    *mStatusWord = code;
    if (code < 0) this->Release();
  }
  double GetErrorCode() override { return mStatusWord ? *mStatusWord : Base::GetErrorCode(); }

  double* mStatusWord = nullptr;
};

// A device vector that another object allocated and frees: an OpenCL buffer gains a use while
// it is borrowed and loses it when dropped, a CUDA array is only pointed at.
template <class Array>
struct BorrowedDeviceVector {
  static constexpr bool kCounted = std::is_same_v<Array, ClBuffer>;
  Array* p = nullptr;
  void Bind(Array& a) {
    Drop();
    p = &a;
    if constexpr (kCounted)
      if (a.useCount > 0) ++a.useCount;
  }
  void Drop() {
    if constexpr (kCounted)
      if (p) p->Release();
    p = nullptr;
  }
};

// The coarsest LU keeps every row's diagonal as its first U entry, and a pivot at most 1e-30 of
// the largest diagonal makes the level unusable (the coupled solve then falls back to its
// processor solver).
inline constexpr ProfileLuRule kGpuLuRule{-104, true, 1e-30};

template <class Base>
class ZSEqSolverGpuLU : public GpuComponentStatus<Base> {
 public:
  using Array = typename Base::Array;

  ZSEqSolverGpuLU() = default;
  ~ZSEqSolverGpuLU() override { ReleaseLu(); }

  const char* GetName() override { return "ZSEqSolverLU"; }
  void Release() override {
    ReleaseLu();
    Base::Release();
  }

  // Factors of the matrix given by SetMatrix; -101 or -104 on failure.
  void FactorToSparseLu() { mFactored = FactorProfileLu(*this, mFactors, kGpuLuRule); }

  // The coarsest level's device right-hand side and solution become the solve's (an OpenCL
  // buffer gains a use), and the two host vectors are allocated.
  void BindDeviceVectors(Array& b, Array& x) {
    mBorrowedRhs.Bind(b);
    mBorrowedSolution.Bind(x);
    const int32_t n = this->mSysSize;
    if (!this->AllocDoubles(n, mHostRhs)) return;
    this->AllocDoubles(n, mHostSolution);
  }

  // One exact solve, device b to device x; a failed copy leaves the device solution as it was.
  double SolveSysEquations() override {
    const int32_t n = this->mSysSize;
    if (n < 1 || !mFactored || !mBorrowedRhs.p || !mHostRhs || !mHostSolution) return 0.0;
    const size_t bytes = static_cast<size_t>(n) * sizeof(double);
    if (!this->mDev.Read(*mBorrowedRhs.p, mHostRhs.get(), bytes)) return 0.0;
    mFactors.Solve(n, mHostRhs.get(), mHostSolution.get());
    this->mDev.Write(*mBorrowedSolution.p, mHostSolution.get(), bytes);
    return 0.0;
  }

  // Gives the borrowed device vectors back.
  void DropDeviceVectors() {
    mBorrowedRhs.Drop();
    mBorrowedSolution.Drop();
  }
  // After the factorisation the solve needs only the factors and its two host vectors: the
  // views of the level's matrix (freed by the level's upload) are cleared, and the base's work
  // arrays freed.
  void KeepOnlyFactors() {
    ZSEqSolver::Release();
    this->mHostVector.reset();
    this->mLowerRowStart = this->mUpperRowStart = this->mColIndex = nullptr;
    this->mSysValues = this->mSysRhs = this->mSysUnknowns = nullptr;
  }

  ProfileLuFactors mFactors;
  EqArray<double> mHostRhs;
  EqArray<double> mHostSolution;
  bool mValuesOnDevice = false;  // the factors stay on the host
  bool mFactored = false;
  BorrowedDeviceVector<Array> mBorrowedRhs, mBorrowedSolution;

 private:
  void ReleaseLu() {
    mFactors.Reset();
    mFactored = false;
    mHostRhs.reset();
    mHostSolution.reset();
    DropDeviceVectors();
  }
};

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

// The coarsest LU keeps every row's diagonal as its first U entry, and a pivot at most 1e-30 of
// the largest diagonal makes the level unusable (the coupled solve then falls back to its
// processor solver).
inline constexpr ProfileLuRule kGpuLuRule{-104, true, 1e-30};

template <class Base>
class ZSEqSolverGpuLU : public GpuComponentStatus<Base> {
 public:
  using Array = typename Base::Array;
  static constexpr bool kCountedBuffers = std::is_same_v<Array, ClBuffer>;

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
    DropDeviceVectors();
    mDevRhs = &b;
    mDevSolution = &x;
    if constexpr (kCountedBuffers) {
      if (b.useCount > 0) ++b.useCount;
      if (x.useCount > 0) ++x.useCount;
    }
    const int32_t n = this->mSysSize;
    if (!this->AllocDoubles(n, mHostRhs)) return;
    this->AllocDoubles(n, mHostSolution);
  }

  // One exact solve, device b to device x; a failed copy leaves the device solution as it was.
  double SolveSysEquations() override {
    const int32_t n = this->mSysSize;
    if (n < 1 || !mFactored || !mDevRhs || !mHostRhs || !mHostSolution) return 0.0;
    const size_t bytes = static_cast<size_t>(n) * sizeof(double);
    if (!this->mDev.Read(*mDevRhs, mHostRhs.get(), bytes)) return 0.0;
    mFactors.Solve(n, mHostRhs.get(), mHostSolution.get());
    this->mDev.Write(*mDevSolution, mHostSolution.get(), bytes);
    return 0.0;
  }

  ProfileLuFactors mFactors;
  EqArray<double> mHostRhs;
  EqArray<double> mHostSolution;
  bool mValuesOnDevice = false;  // the factors stay on the host
  bool mFactored = false;
  Array* mDevRhs = nullptr;
  Array* mDevSolution = nullptr;

 private:
  void DropDeviceVectors() {
    if constexpr (kCountedBuffers) {
      if (mDevRhs) mDevRhs->Release();
      if (mDevSolution) mDevSolution->Release();
    }
    mDevRhs = mDevSolution = nullptr;
  }
  void ReleaseLu() {
    mFactors.Reset();
    mFactored = false;
    mHostRhs.reset();
    mHostSolution.reset();
    DropDeviceVectors();
  }
};

// What the device Krylov solvers share over a device solver base (an instance of
// ZSEqSolverGpu): N device vectors of the equation count, sized with the object and freed
// with its storage, the start of an iteration, and the trace lines of failed reductions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gpu/zseqsolvergpu.h"

template <class Base, size_t N>
class ZSEqSolverGpuKrylov : public Base {
 public:
  using Array = typename Base::Array;

  // traceFile names the solver in the trace lines ("<traceFile> Line number N").
  explicit ZSEqSolverGpuKrylov(const char* traceFile) : mTraceFile(traceFile) {}
  ~ZSEqSolverGpuKrylov() override { FreeVectors(); }

  // The base's size, then the N vectors; the first refusal ends with -502 (the object
  // released).
  void SetSize(int32_t n) override {
    Base::SetSize(n);
    if (!this->mWork) return;
    for (Array& a : mVectors)
      if (!this->AllocDeviceDoubles(n, a)) return;
    mVectorsHeld = true;
  }

  // The vectors, then everything the base holds.
  void Release() override {
    FreeVectors();
    Base::Release();
  }

  // The iteration on the uploaded system: the residual norm, or the negative status.
  virtual double Iterate() = 0;

  // Iterate, then (unless the status is negative) the device system is released. The result
  // of Iterate, or the negative status.
  virtual double IterateAndRelease() {
    const double result = Iterate();
    if (this->stopped()) return EqSolverStatusGet();
    this->ReleaseDeviceSystem();
    return result;
  }

  std::array<Array, N> mVectors;
  bool mVectorsHeld = false;

 protected:
  // Whether an iteration can start on the uploaded system; false with a negative status, or
  // with -502 when nothing is uploaded or the vectors are gone.
  bool CanIterate() {
    if (this->stopped()) return false;
    if (this->mDeviceSystemAllocated && mVectorsHeld) return true;
    this->SetErrorCode(-502);
    return false;
  }
  // After a failure at trace place `line`: its trace with flag 2, and the status.
  double Fail(int line) { return this->traceFailure(mTraceFile, line); }

 private:
  void FreeVectors() {
    for (Array& a : mVectors) this->mDev.Free(a);
    mVectorsHeld = false;
  }
  const char* mTraceFile;
};

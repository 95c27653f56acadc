// ZSEqSolverCuda.
#include "gpu/cuda/zseqsolvercuda.h"

// Manages the cuBLAS handle and the memory and convergence checks of the CUDA solver base.
// InitCublas fills mCublas once; Release and the destructor both end it through ShutdownCublas.
ZSEqSolverCuda::~ZSEqSolverCuda() { ShutdownCublas(); }

bool ZSEqSolverCuda::HasEnoughDeviceMemory() {
  // For 1,000,000 unknowns in total this is 1,638,000,000 + 104,857,600 = 1,742,857,600 bytes.
  const uint64_t need = static_cast<uint64_t>(mCoupledCount + mActiveCount) * 1638 + kCudaReserve;
  return need < GetFreeDeviceMemory();
}

bool ZSEqSolverCuda::CheckConvergence(double alpha, double rhsNorm, const double* r,
                                      const double* p, const double* x) {
  const CudaArray dr{const_cast<double*>(r)}, dp{const_cast<double*>(p)},
      dx{const_cast<double*>(x)};
  return DeviceCheckConvergence(alpha, rhsNorm, dr, dp, dx);
}

void ZSEqSolverCuda::Release() {
  ReleaseGpu();
  ShutdownCublas();
}

bool ZSEqSolverCuda::InitCublas() {
  if (mCublas) return true;
  if (CublasCreate(&mCublas)) return true;
  SetErrorCode(-505);
  return false;
}

void ZSEqSolverCuda::ShutdownCublas() {
  if (!mCublas) return;
  void* h = mCublas;
  // Cleared before the destroy call, so the destructor after Release finds no handle, even when
  // destroying it failed.
  mCublas = nullptr;
  if (!CublasDestroy(h)) SetErrorCode(-506);
}

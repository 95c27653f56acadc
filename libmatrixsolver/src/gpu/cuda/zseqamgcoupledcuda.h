// ZSEqSolverCudaAmgCoupled: the coupled multigrid solver on the CUDA device, over the CUDA
// BiCGStab (cuBLAS started by the constructor, stopped by the release).
#pragma once

#include "gpu/cuda/zseqamgcuda.h"
#include "gpu/cuda/zseqsolvercudabicgstab.h"
#include "gpu/gpuamgcoupled.h"

template <class Krylov>
class ZSEqSolverCudaAmgCoupled
    : public ZSEqSolverGpuAmgCoupled<Krylov, ZSEqSolverCudaAmgPreconditioner> {
 public:
  explicit ZSEqSolverCudaAmgCoupled(int32_t nc)
      : ZSEqSolverGpuAmgCoupled<Krylov, ZSEqSolverCudaAmgPreconditioner>(nc) {}
  const char* GetName() override { return "ZSEqSolverCudaBiCGStabAmgCoupled"; }
  const char* ScopeName() override {
    return "ZSEqSolverCudaAmgCoupled<class ZSEqSolverCudaBiCGStab>::SolveSysEquations";
  }
  // Total less free device memory, in MiB.
  double UsedDeviceMemory() override;
};

extern template class ZSEqSolverCudaAmgCoupled<ZSEqSolverCudaBiCGStab>;

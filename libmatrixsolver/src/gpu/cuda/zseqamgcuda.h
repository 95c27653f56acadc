// The device multigrid level and the coarsest-level LU of the CUDA coupled solver.
#pragma once

#include "gpu/cuda/zseqsolvercuda.h"
#include "gpu/gpuamglevel.h"

class ZSEqSolverCudaAmgPreconditioner final
    : public ZSEqSolverGpuAmgLevel<ZSEqSolverCuda, ZSEqSolverCudaAmgPreconditioner> {
 public:
  const char* GetName() override { return "ZSEqSolverCudaAmgPreconditioner"; }
};

using ZSEqSolverCudaLU = ZSEqSolverGpuLU<ZSEqSolverCuda>;

// The device multigrid level and the coarsest-level LU of the OpenCL coupled solver.
#pragma once

#include "gpu/gpuamglevel.h"
#include "gpu/zseqsolveropencl.h"

class ZSEqSolverOpenCLAmgPreconditioner final
    : public ZSEqSolverGpuAmgLevel<ZSEqSolverOpenCL, ZSEqSolverOpenCLAmgPreconditioner> {
 public:
  const char* GetName() override { return "ZSEqSolverOpenCLAmgPreconditioner"; }
};

using ZSEqSolverOpenCLLU = ZSEqSolverGpuLU<ZSEqSolverOpenCL>;

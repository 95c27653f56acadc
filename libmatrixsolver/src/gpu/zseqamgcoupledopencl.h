// ZSEqSolverOpenCLAmgCoupled: the coupled multigrid solver on the OpenCL device, over the
// OpenCL BiCGStab. Its solve takes the multigrid path only for systems of 20000 equations or
// more.
#pragma once

#include "gpu/gpuamgcoupled.h"
#include "gpu/zseqamgopencl.h"
#include "gpu/zseqsolveropenclbicgstab.h"

template <class Krylov>
class ZSEqSolverOpenCLAmgCoupled
    : public ZSEqSolverGpuAmgCoupled<Krylov, ZSEqSolverOpenCLAmgPreconditioner> {
 public:
  explicit ZSEqSolverOpenCLAmgCoupled(int32_t nc)
      : ZSEqSolverGpuAmgCoupled<Krylov, ZSEqSolverOpenCLAmgPreconditioner>(nc) {
    this->mMinMultigridSize = 20000;
  }
  const char* GetName() override { return "ZSEqSolverOpenCLBiCGStabAmgCoupled"; }
  const char* ScopeName() override {
    return "ZSEqSolverOpenCLAmgCoupled<class ZSEqSolverOpenCLBiCGStab>::SolveSysEquations";
  }
};

extern template class ZSEqSolverOpenCLAmgCoupled<ZSEqSolverOpenCLBiCGStab>;

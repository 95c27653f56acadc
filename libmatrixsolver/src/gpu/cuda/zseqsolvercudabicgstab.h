// ZSEqSolverCudaBiCGStab: the device BiCGStab on the CUDA base. Never created on its own: the
// coupled multigrid solvers derive from it and supply the preconditioner.
#pragma once

#include "gpu/cuda/zseqsolvercuda.h"
#include "gpu/zseqsolvergpubicgstab.h"

class ZSEqSolverCudaBiCGStab : public ZSEqSolverGpuBiCGStab<ZSEqSolverCuda> {
 public:
  ZSEqSolverCudaBiCGStab() : ZSEqSolverGpuBiCGStab("Eqsolvercudabicgstab") {}
};

// ZSEqSolverOpenCLBiCGStab: the device BiCGStab on the OpenCL base. Never created on its own:
// the coupled multigrid solvers derive from it and supply the preconditioner.
#pragma once

#include "gpu/zseqsolvergpubicgstab.h"
#include "gpu/zseqsolveropencl.h"

class ZSEqSolverOpenCLBiCGStab : public ZSEqSolverGpuBiCGStab<ZSEqSolverOpenCL> {
 public:
  ZSEqSolverOpenCLBiCGStab() : ZSEqSolverGpuBiCGStab("Eqsolveropenclbicgstab") {}
};

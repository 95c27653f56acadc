// The OpenCL instances of the device multigrid level, its coarsest LU and the coupled solver.
#include "gpu/zseqamgopencl.h"

#include "gpu/zseqamgcoupledopencl.h"

template class ZSEqSolverGpuAmgLevel<ZSEqSolverOpenCL, ZSEqSolverOpenCLAmgPreconditioner>;
template class ZSEqSolverGpuLU<ZSEqSolverOpenCL>;
template class ZSEqSolverGpuAmgCoupled<ZSEqSolverOpenCLBiCGStab, ZSEqSolverOpenCLAmgPreconditioner>;
template class ZSEqSolverOpenCLAmgCoupled<ZSEqSolverOpenCLBiCGStab>;

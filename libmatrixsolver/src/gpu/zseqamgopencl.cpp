// The OpenCL instances of the device multigrid level, its coarsest LU, the coupled solver and
// its engine adapter.
#include "gpu/zseqamgopencl.h"

#include "gpu/zseqamgcoupledopencl.h"
#include "gpu/zseqamgkorbedevice.h"

template class ZSEqSolverGpuAmgLevel<ZSEqSolverOpenCL, ZSEqSolverOpenCLAmgPreconditioner>;
template class ZSEqSolverGpuLU<ZSEqSolverOpenCL>;
template class ZSEqSolverGpuAmgCoupled<ZSEqSolverOpenCLBiCGStab, ZSEqSolverOpenCLAmgPreconditioner>;
template class ZSEqSolverOpenCLAmgCoupled<ZSEqSolverOpenCLBiCGStab>;
template class ZSEqSolverAmgKorbe<ZSEqSolverOpenCLAmgCoupled<ZSEqSolverOpenCLBiCGStab>>;

// The OpenCL instances of the device multigrid level, its coarsest LU and the component split
// of the coupled solver.
#include "gpu/zseqamgopencl.h"

#include "gpu/gpuamgcoupled.h"
#include "gpu/zseqsolveropenclbicgstab.h"

template class ZSEqSolverGpuAmgLevel<ZSEqSolverOpenCL, ZSEqSolverOpenCLAmgPreconditioner>;
template class ZSEqSolverGpuLU<ZSEqSolverOpenCL>;
template class ZSEqSolverGpuAmgCoupled<ZSEqSolverOpenCLBiCGStab, ZSEqSolverOpenCLAmgPreconditioner>;

// The OpenCL instances of the device multigrid level and its coarsest LU.
#include "gpu/zseqamgopencl.h"

template class ZSEqSolverGpuAmgLevel<ZSEqSolverOpenCL, ZSEqSolverOpenCLAmgPreconditioner>;
template class ZSEqSolverGpuLU<ZSEqSolverOpenCL>;

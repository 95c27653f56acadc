// The CUDA instances of the device multigrid level and its coarsest LU.
#include "gpu/cuda/zseqamgcuda.h"

template class ZSEqSolverGpuAmgLevel<ZSEqSolverCuda, ZSEqSolverCudaAmgPreconditioner>;
template class ZSEqSolverGpuLU<ZSEqSolverCuda>;

// The CUDA instances of the device multigrid level, its coarsest LU and the component split of
// the coupled solver.
#include "gpu/cuda/zseqamgcuda.h"

#include "gpu/cuda/zseqsolvercudabicgstab.h"
#include "gpu/gpuamgcoupled.h"

template class ZSEqSolverGpuAmgLevel<ZSEqSolverCuda, ZSEqSolverCudaAmgPreconditioner>;
template class ZSEqSolverGpuLU<ZSEqSolverCuda>;
template class ZSEqSolverGpuAmgCoupled<ZSEqSolverCudaBiCGStab, ZSEqSolverCudaAmgPreconditioner>;

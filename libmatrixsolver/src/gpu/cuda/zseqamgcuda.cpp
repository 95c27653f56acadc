// The CUDA instances of the device multigrid level, its coarsest LU, the coupled solver and
// its engine adapter.
#include "gpu/cuda/zseqamgcuda.h"

#include "gpu/cuda/zseqamgcoupledcuda.h"
#include "gpu/zseqamgkorbedevice.h"

template class ZSEqSolverGpuAmgLevel<ZSEqSolverCuda, ZSEqSolverCudaAmgPreconditioner>;
template class ZSEqSolverGpuLU<ZSEqSolverCuda>;
template class ZSEqSolverGpuAmgCoupled<ZSEqSolverCudaBiCGStab, ZSEqSolverCudaAmgPreconditioner>;

template <class Krylov>
double ZSEqSolverCudaAmgCoupled<Krylov>::UsedDeviceMemory() {
  return static_cast<double>(GetUsedDeviceMemory()) / 1024.0 / 1024.0;
}

template class ZSEqSolverCudaAmgCoupled<ZSEqSolverCudaBiCGStab>;
template class ZSEqSolverAmgKorbe<ZSEqSolverCudaAmgCoupled<ZSEqSolverCudaBiCGStab>>;

// ZSEqSolverCudaPCG, and the type-41 wrapper compiled once.
#include "gpu/cuda/zseqsolvercudapcg.h"

#include "zseqwrappers.h"

// Compiles the CUDA conjugate-gradient templates once and ties the solver's two magnitude measures
// to cuBLAS, through the handle that its constructor opens.
template class ZSEqSolverGpuPCG<ZSEqSolverCuda>;
template class ZSEqSolverSymetricScale<ZSEqSolverCudaPCG>;

ZSEqSolverCudaPCG::ZSEqSolverCudaPCG() : ZSEqSolverGpuPCG("Eqsolvercudapcg") { InitCublas(); }

double ZSEqSolverCudaPCG::DeviceSumAbs(const CudaArray& x) {
  return CublasSumAbs(mCublas, mDeviceSize, x.d());
}

double ZSEqSolverCudaPCG::DeviceMaxAbs(const CudaArray& x) {
  return CublasMaxAbs(mCublas, mDeviceSize, x.d());
}

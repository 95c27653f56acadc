// ZSEqSolverCudaPCG: Jacobi conjugate gradients on the CUDA base, with the residual
// replacement measured through cuBLAS. The factory makes it inside the symmetric-scaling
// wrapper (ZSEqSolverSymetricScale<ZSEqSolverCudaPCG>).
#pragma once

#include "gpu/cuda/zseqsolvercuda.h"
#include "gpu/zseqsolvergpupcg.h"

class ZSEqSolverCudaPCG : public ZSEqSolverGpuPCG<ZSEqSolverCuda> {
 public:
  // cuBLAS starts here (-505 when it cannot).
  ZSEqSolverCudaPCG();
  const char* GetName() override { return "ZSEqSolverCudaPCG"; }
  double DeviceSumAbs(const CudaArray& x) override;
  double DeviceMaxAbs(const CudaArray& x) override;
};

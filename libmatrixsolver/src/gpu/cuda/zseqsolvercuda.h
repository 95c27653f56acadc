// ZSEqSolverCuda: the base of the CUDA members of the solver family, the host body of
// ZSEqSolverGpu over the CUDA launch wrappers. Built only when nvcc is found; it uses the CUDA
// device made current before its creation.
#pragma once

#include "gpu/cuda/eqsolvercudalaunch.h"
#include "gpu/zseqsolvergpu.h"

struct CudaArray {
  void* p = nullptr;
  double* d() const { return static_cast<double*>(p); }
  int* i() const { return static_cast<int*>(p); }
};

// The CUDA back end of ZSEqSolverGpu: allocations keep 100 MiB of device memory free.
struct CudaSolverBackend {
  using Array = CudaArray;
  static constexpr double kHostFailure = -504;  // page-locked memory refused
  bool AllocHost(size_t bytes, void*& p) { return AllocPinnedHost(bytes, &p); }
  void FreeHost(void*& p) { FreePinnedHost(&p); }
  bool AllocDoubles(int64_t n, CudaArray& a) { return alloc(n * sizeof(double), a); }
  bool AllocInts(int64_t n, CudaArray& a) { return alloc(n * sizeof(int32_t), a); }
  void Free(CudaArray& a) { FreeDeviceBytes(&a.p); }
  bool Write(CudaArray& a, const void* host, size_t bytes) { return CopyToDevice(a.p, host, bytes); }
  bool Read(const CudaArray& a, void* host, size_t bytes) {
    return CopyFromDevice(host, a.p, bytes);
  }
  bool PrescanMtxVect(int32_t e, int32_t rows, CudaArray& y, const CudaArray& x, CudaArray& sums,
                      CudaArray& values, const CudaArray& columns, const CudaArray& rowIndex) {
    return LaunchPrescanMtxVect(e, rows, y.d(), x.d(), sums.d(), values.d(), columns.i(),
                                rowIndex.i());
  }
  bool VplusV1xV2(int32_t n, const CudaArray& v, const CudaArray& a, const CudaArray& b,
                  CudaArray& out) {
    return LaunchVplusV1xV2Kernal(n, v.d(), a.d(), b.d(), out.d());
  }
  bool Axpy(int32_t n, double s, const CudaArray& x, const CudaArray& y, CudaArray& out) {
    return LaunchAxpyKernal(n, s, x.d(), y.d(), out.d());
  }
  bool Copy(int32_t n, const CudaArray& from, CudaArray& to) {
    return LaunchCopyVectorsKernal(n, from.d(), to.d());
  }
  bool Fill(int32_t n, CudaArray& x, double value) {
    return LaunchInitialDVectorKernal(n, x.d(), value);
  }
  bool CalcInvD(int32_t n, CudaArray& invD, const CudaArray& d) {
    return LaunchCalcInvDKernal(n, invD.d(), d.d());
  }
  bool Jacobi(int32_t n, const CudaArray& r, const CudaArray& invD, CudaArray& z) {
    return LaunchJacobiKernal(n, r.d(), invD.d(), z.d());
  }
  bool CsrMatVec(int32_t rows, CudaArray& y, const CudaArray& x, const CudaArray& values,
                 const CudaArray& columns, const CudaArray& rowStart) {
    return LaunchMtxVectKernal(rows, y.d(), x.d(), values.d(), columns.i(), rowStart.i());
  }
  bool SorJacobiSmooth(int32_t n, double w, const CudaArray& r, const CudaArray& invD,
                       CudaArray& x) {
    return LaunchSORJacobiSmoothKernal(n, w, r.d(), invD.d(), x.d());
  }
  bool SorJacobiSmoothInc(int32_t n, double w, const CudaArray& r, const CudaArray& invD,
                          CudaArray& x) {
    return LaunchSORJacobiSmoothIncKernal(n, w, r.d(), invD.d(), x.d());
  }
  bool AddInPlace(int32_t n, const CudaArray& a, CudaArray& x) {
    return LaunchAddVectors(n, a.d(), x.d(), x.d());
  }
  double NormL2(int32_t n, const CudaArray& x) { return DeviceNormL2(n, x.d()); }
  double Dot(int32_t n, const CudaArray& x, const CudaArray& y) {
    return DeviceDot(n, x.d(), y.d());
  }

 private:
  static bool alloc(uint64_t bytes, CudaArray& a) {
    FreeDeviceBytes(&a.p);
    a.p = AllocDeviceBytes(bytes);
    return a.p != nullptr;
  }
};

class ZSEqSolverCuda : public ZSEqSolverGpu<CudaSolverBackend> {
 public:
  ZSEqSolverCuda() = default;
  ~ZSEqSolverCuda() override;
  // (coupled + active) * 1638 bytes + 100 MiB below the free device memory.
  bool HasEnoughDeviceMemory() override;
  // The device test on device vectors r, p, x (-507 when a norm fails).
  bool CheckConvergence(double alpha, double rhsNorm, const double* r, const double* p,
                        const double* x) override;
  // The device system, the host arrays and cuBLAS.
  void Release() override;
  const char* GetName() override { return "ZSEqSolverCuda"; }

  // cuBLAS for the derived solvers: -505 when it cannot start, -506 when it cannot stop.
  bool InitCublas();
  void ShutdownCublas();

  void* mCublas = nullptr;
};

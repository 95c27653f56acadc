// ZSEqSolverOpenCL: the base of the OpenCL members of the solver family, the host body of
// ZSEqSolverGpu over the OpenCL buffers and launchers of the process-wide environment.
#pragma once

#include <cstdlib>

#include "gpu/clbuffer.h"
#include "gpu/zseqsolvergpu.h"

// The OpenCL back end of ZSEqSolverGpu. refuseLaunches (tests) makes every launch fail.
struct ClSolverBackend {
  using Array = ClBuffer;
  static constexpr double kHostFailure = -101;
  bool refuseLaunches = false;

  // Ordinary host memory for the staging.
  bool AllocHost(size_t bytes, void*& p) {
    p = std::malloc(bytes);
    return p != nullptr;
  }
  void FreeHost(void*& p) {
    std::free(p);
    p = nullptr;
  }

  bool AllocDoubles(int64_t n, ClBuffer& a) { return alloc(n * sizeof(double), a); }
  bool AllocInts(int64_t n, ClBuffer& a) { return alloc(n * sizeof(int32_t), a); }
  void Free(ClBuffer& a) { a.Release(); }
  bool Write(ClBuffer& a, const void* host, size_t bytes) {
    return a.Write(host, bytes, clProcessQueue()) == CL_SUCCESS;
  }
  bool Read(const ClBuffer& a, void* host, size_t bytes) {
    return a.Read(host, bytes, clProcessQueue()) == CL_SUCCESS;
  }
  bool PrescanMtxVect(int32_t e, int32_t rows, ClBuffer& y, const ClBuffer& x, ClBuffer& sums,
                      ClBuffer& values, const ClBuffer& columns, const ClBuffer& rowIndex) {
    return !refuseLaunches &&
           ClLaunchPrescanMtxVect(e, rows, y, x, sums, values, columns, rowIndex) == CL_SUCCESS;
  }
  bool VplusV1xV2(int32_t n, const ClBuffer& v, const ClBuffer& a, const ClBuffer& b,
                  ClBuffer& out) {
    return !refuseLaunches && ClLaunchVplusV1xV2Kernal(n, v, a, b, out) == CL_SUCCESS;
  }
  bool Axpy(int32_t n, double s, const ClBuffer& x, const ClBuffer& y, ClBuffer& out) {
    return !refuseLaunches && ClLaunchAxpyKernal(n, s, x, y, out) == CL_SUCCESS;
  }
  bool Copy(int32_t n, const ClBuffer& from, ClBuffer& to) {
    return !refuseLaunches && ClLaunchCopyBuffer(n, from, to) == CL_SUCCESS;
  }
  bool Fill(int32_t n, ClBuffer& x, double value) {
    return !refuseLaunches && ClLaunchInitialDVectorKernal(n, x, value) == CL_SUCCESS;
  }
  bool CalcInvD(int32_t n, ClBuffer& invD, const ClBuffer& d) {
    return !refuseLaunches && ClLaunchCalcInvDKernal(n, invD, d) == CL_SUCCESS;
  }
  bool CsrMatVec(int32_t rows, ClBuffer& y, const ClBuffer& x, const ClBuffer& values,
                 const ClBuffer& columns, const ClBuffer& rowStart) {
    return !refuseLaunches &&
           ClLaunchMtxVectKernel(rows, y, x, values, columns, rowStart) == CL_SUCCESS;
  }
  bool SorJacobiSmooth(int32_t n, double w, const ClBuffer& r, const ClBuffer& invD,
                       ClBuffer& x) {
    return !refuseLaunches && ClLaunchSORJacobiSmoothKernal(n, w, r, invD, x) == CL_SUCCESS;
  }
  bool SorJacobiSmoothInc(int32_t n, double w, const ClBuffer& r, const ClBuffer& invD,
                          ClBuffer& x) {
    return !refuseLaunches && ClLaunchSORJacobiSmoothIncKernal(n, w, r, invD, x) == CL_SUCCESS;
  }
  bool AddInPlace(int32_t n, const ClBuffer& a, ClBuffer& x) {
    return !refuseLaunches && ClLaunchAddVectors(n, a, x, x) == CL_SUCCESS;
  }
  double NormL2(int32_t n, const ClBuffer& x) {
    return refuseLaunches ? kClFailure : ClDeviceNormL2(n, x);
  }
  double Dot(int32_t n, const ClBuffer& x, const ClBuffer& y) {
    return refuseLaunches ? kClFailure : ClDeviceDot(n, x, y);
  }

 private:
  static bool alloc(size_t bytes, ClBuffer& a) {
    return a.Allocate(nullptr, bytes, CL_MEM_READ_WRITE, clProcessQueue(), clProcessContext()) ==
           CL_SUCCESS;
  }
};

// Whether a device matrix of `entries` values fits: false without an open environment or
// without kernels (a failed program build), else whether one buffer of that many doubles fits.
bool ClHasEnoughDeviceMemory(OpenClEnvironment* env, const OpenClKernelTable* table,
                             int64_t entries);

class ZSEqSolverOpenCL : public ZSEqSolverGpu<ClSolverBackend> {
 public:
  // Makes the process-wide environment and kernel table on first use.
  ZSEqSolverOpenCL();
  // ClHasEnoughDeviceMemory of the process-wide environment for DeviceEntryCount().
  bool HasEnoughDeviceMemory() override;
  const char* GetName() override { return "ZSEqSolverOpenCL"; }
};

// A host back end for ZSEqSolverGpu: device arrays in host memory and the kernels of the host
// reference, so the shared host body runs without a device.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gpu/gpuref.h"
#include "gpu/zseqsolvergpu.h"

namespace gputest {

// A "device" array: n doubles or n ints, left uninitialised as device memory is.
struct HostArray {
  std::unique_ptr<double[]> dp;
  std::unique_ptr<int32_t[]> ip;
  size_t n = 0;
  double* d() const { return dp.get(); }
  int32_t* i() const { return ip.get(); }
  size_t bytes() const { return n * (dp ? sizeof(double) : ip ? sizeof(int32_t) : 0); }
  void* data() const { return dp ? static_cast<void*>(dp.get()) : static_cast<void*>(ip.get()); }
};

// A host array holding the given values.
inline HostArray hostArray(const std::vector<double>& v) {
  HostArray a;
  a.n = v.size();
  a.dp = std::make_unique_for_overwrite<double[]>(std::max<size_t>(a.n, 1));
  std::copy(v.begin(), v.end(), a.dp.get());
  return a;
}

// With `store` off (the benchmark of the host part) the arrays keep only their sizes and
// writes are checked, not copied: no device to fill.
struct HostBackend {
  using Array = HostArray;
  static constexpr double kHostFailure = -101;
  bool store = true;
  bool refuseHost = false;  // staging refused, as page-locked memory can be
  bool AllocHost(size_t bytes, void*& p) {
    p = refuseHost ? nullptr : std::malloc(bytes);
    return p != nullptr;
  }
  void FreeHost(void*& p) {
    std::free(p);
    p = nullptr;
  }
  bool AllocDoubles(int64_t n, HostArray& a) {
    a = HostArray{};
    a.dp = std::make_unique_for_overwrite<double[]>(store ? n : 1);
    a.n = n;
    return true;
  }
  bool AllocInts(int64_t n, HostArray& a) {
    a = HostArray{};
    a.ip = std::make_unique_for_overwrite<int32_t[]>(store ? n : 1);
    a.n = n;
    return true;
  }
  void Free(HostArray& a) { a = HostArray{}; }
  // Copies past an array's end are refused, as a device would fail them.
  bool Write(HostArray& a, const void* host, size_t bytes) {
    if (!host || bytes > a.bytes()) return false;
    if (store) std::memcpy(a.data(), host, bytes);
    return true;
  }
  bool Read(const HostArray& a, void* host, size_t bytes) {
    if (bytes > a.bytes()) return false;
    std::memcpy(host, a.data(), bytes);
    return true;
  }
  bool PrescanMtxVect(int32_t e, int32_t rows, HostArray& y, const HostArray& x, HostArray& sums,
                      HostArray& values, const HostArray& columns, const HostArray& rowIndex) {
    gpuref::ClPrescanMtxVect(e, rows, y.d(), x.d(), sums.d(), values.d(), columns.i(),
                             rowIndex.i());
    return true;
  }
  bool VplusV1xV2(int32_t n, const HostArray& v, const HostArray& a, const HostArray& b,
                  HostArray& out) {
    gpuref::VplusV1xV2(n, v.d(), a.d(), b.d(), out.d());
    return true;
  }
  bool Axpy(int32_t n, double s, const HostArray& x, const HostArray& y, HostArray& out) {
    gpuref::Axpy(n, s, x.d(), y.d(), out.d());
    return true;
  }
  bool Copy(int32_t n, const HostArray& from, HostArray& to) {
    gpuref::CopyVectors(n, from.d(), to.d());
    return true;
  }
  bool Fill(int32_t n, HostArray& x, double value) {
    gpuref::InitialDVector(n, x.d(), value);
    return true;
  }
  bool CalcInvD(int32_t n, HostArray& invD, const HostArray& d) {
    gpuref::CalcInvD(n, d.d(), invD.d());
    return true;
  }
  bool Jacobi(int32_t n, const HostArray& r, const HostArray& invD, HostArray& z) {
    gpuref::Jacobi(n, r.d(), invD.d(), z.d());
    return true;
  }
  bool CsrMatVec(int32_t rows, HostArray& y, const HostArray& x, const HostArray& values,
                 const HostArray& columns, const HostArray& rowStart) {
    gpuref::MtxVect(rows, y.d(), x.d(), values.d(), columns.i(), rowStart.i());
    return true;
  }
  bool SorJacobiSmooth(int32_t n, double w, const HostArray& r, const HostArray& invD,
                       HostArray& x) {
    gpuref::SORJacobiSmooth(n, w, r.d(), invD.d(), x.d());
    return true;
  }
  bool SorJacobiSmoothInc(int32_t n, double w, const HostArray& r, const HostArray& invD,
                          HostArray& x) {
    gpuref::SORJacobiSmoothInc(n, w, r.d(), invD.d(), x.d());
    return true;
  }
  bool AddInPlace(int32_t n, const HostArray& a, HostArray& x) {
    gpuref::AddVectors(n, a.d(), x.d());
    return true;
  }
  double NormL2(int32_t n, const HostArray& x) { return std::sqrt(Dot(n, x, x)); }
  double Dot(int32_t n, const HostArray& x, const HostArray& y) {
    double s = 0.0;
    for (int32_t k = 0; k < n; ++k) s += x.d()[k] * y.d()[k];
    return s;
  }
};

using HostGpuSolver = ZSEqSolverGpu<HostBackend>;

}  // namespace gputest

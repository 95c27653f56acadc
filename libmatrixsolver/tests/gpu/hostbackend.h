// A host back end for ZSEqSolverGpu: device arrays in host memory and the kernels of the host
// reference, so the shared host body runs without a device.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "gpu/gpuref.h"
#include "gpu/zseqsolvergpu.h"

namespace gputest {

struct HostArray {
  std::vector<double> d;
  std::vector<int32_t> i;
  size_t bytes() const { return d.size() * sizeof(double) + i.size() * sizeof(int32_t); }
  void* data() { return d.empty() ? static_cast<void*>(i.data()) : d.data(); }
  const void* data() const { return d.empty() ? static_cast<const void*>(i.data()) : d.data(); }
};

struct HostBackend {
  using Array = HostArray;
  bool AllocDoubles(int64_t n, HostArray& a) {
    a = HostArray{std::vector<double>(n, 0.0), {}};
    return true;
  }
  bool AllocInts(int64_t n, HostArray& a) {
    a = HostArray{{}, std::vector<int32_t>(n, 0)};
    return true;
  }
  void Free(HostArray& a) { a = HostArray{}; }
  // Copies past an array's end are refused, as a device would fail them.
  bool Write(HostArray& a, const void* host, size_t bytes) {
    if (!host || bytes > a.bytes()) return false;
    std::memcpy(a.data(), host, bytes);
    return true;
  }
  bool Read(const HostArray& a, void* host, size_t bytes) {
    if (bytes > a.bytes()) return false;
    std::memcpy(host, a.data(), bytes);
    return true;
  }
  bool PrescanMtxVect(int32_t e, int32_t rows, HostArray& y, const HostArray& x, HostArray& sums,
                      HostArray& values, const HostArray& columns, const HostArray& rowIndex) {
    gpuref::ClPrescanMtxVect(e, rows, y.d.data(), x.d.data(), sums.d.data(), values.d.data(),
                             columns.i.data(), rowIndex.i.data());
    return true;
  }
  bool VplusV1xV2(int32_t n, const HostArray& v, const HostArray& a, const HostArray& b,
                  HostArray& out) {
    gpuref::VplusV1xV2(n, v.d.data(), a.d.data(), b.d.data(), out.d.data());
    return true;
  }
  bool Axpy(int32_t n, double s, const HostArray& x, const HostArray& y, HostArray& out) {
    gpuref::Axpy(n, s, x.d.data(), y.d.data(), out.d.data());
    return true;
  }
  double NormL2(int32_t n, const HostArray& x) { return std::sqrt(Dot(n, x, x)); }
  double Dot(int32_t n, const HostArray& x, const HostArray& y) {
    double s = 0.0;
    for (int32_t k = 0; k < n; ++k) s += x.d[k] * y.d[k];
    return s;
  }
};

using HostGpuSolver = ZSEqSolverGpu<HostBackend>;

}  // namespace gputest

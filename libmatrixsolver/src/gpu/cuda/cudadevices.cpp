// The CUDA runtime as the GPU choice's device list. Without a driver every query fails, and
// the choice sees no device.
#include <cuda_runtime_api.h>

#include "gpu/gpuselect.h"

namespace {

// Answers device queries through the CUDA runtime, turning each status into a bool, or into
// version 0 when the driver query fails. It keeps no state of its own, so one shared instance
// serves all callers of cudaRuntimeDeviceProvider.
class CudaRuntimeDevices final : public CudaDeviceProvider {
 public:
  bool DeviceCount(int& count) override {
    count = 0;
    return cudaGetDeviceCount(&count) == cudaSuccess;
  }
  bool Properties(int index, CudaDeviceProps& out) override {
    cudaDeviceProp p{};
    // The first failed query ends the chain with the earlier fields of out already written, so out
    // is complete only when the answer is true.
    if (cudaGetDeviceProperties(&p, index) != cudaSuccess ||
        cudaDeviceGetAttribute(&out.major, cudaDevAttrComputeCapabilityMajor, index) !=
            cudaSuccess ||
        cudaDeviceGetAttribute(&out.minor, cudaDevAttrComputeCapabilityMinor, index) !=
            cudaSuccess ||
        cudaDeviceGetAttribute(&out.multiProcessorCount, cudaDevAttrMultiProcessorCount,
                               index) != cudaSuccess ||
        cudaDeviceGetAttribute(&out.clockRateKHz, cudaDevAttrClockRate, index) != cudaSuccess)
      return false;
    out.name = p.name;
    out.totalGlobalMem = p.totalGlobalMem;
    return true;
  }
  bool SetDevice(int index) override { return cudaSetDevice(index) == cudaSuccess; }
  int DriverVersion() override {
    int v = 0;
    return cudaDriverGetVersion(&v) == cudaSuccess ? v : 0;
  }
};

}  // namespace

CudaDeviceProvider& cudaRuntimeDeviceProvider() {
  // Built on the first call and kept until the process ends, so the reference can be stored.
  static CudaRuntimeDevices devices;
  return devices;
}

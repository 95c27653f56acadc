// The GPU choice: a CUDA device of compute capability 1.3 or more with enough memory, else an
// OpenCL device that the acceptance in force takes, with the device's name and driver version
// for the engine's messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Result codes of the GPU choice.
enum GpuSelectResult : int32_t {
  kGpuOpenCl = 100,         // no CUDA device; an OpenCL device was opened
  kGpuNone = -1,            // no CUDA device and no usable OpenCL device
  kGpuNoCapable = -13,      // CUDA devices exist, none of capability 1.3 or more
  kGpuTooSmallBase = -1024  // -1024 - i: capable devices, none with enough memory (i: the last)
};

// What the choice reads of one CUDA device.
struct CudaDeviceProps {
  std::string name;
  int major = 0;
  int minor = 0;
  int multiProcessorCount = 0;
  int clockRateKHz = 0;
  uint64_t totalGlobalMem = 0;
};

// Where the choice finds its CUDA devices: the CUDA runtime when the program is built with it,
// otherwise a provider without devices; tests put tables in place.
class CudaDeviceProvider {
 public:
  virtual ~CudaDeviceProvider() = default;
  // The number of devices; false when the query fails.
  virtual bool DeviceCount(int& count) = 0;
  virtual bool Properties(int index, CudaDeviceProps& out) = 0;
  // Makes the device current for the rest of the process.
  virtual bool SetDevice(int index) = 0;
  // The driver version as a number (major * 1000 + minor * 10); 0 when unknown.
  virtual int DriverVersion() = 0;
};
CudaDeviceProvider& cudaDeviceProvider();
void setCudaDeviceProviderForTest(CudaDeviceProvider* provider);  // null restores the default

// The index of the CUDA device to use for a system needing needKB KiB, or -1, -13, -1024 - i.
int ChooseCudaDevice(int needKB);

// ChooseCudaDevice; with a device, its name and driver version and the device made current;
// with none, a temporary OpenCL environment is opened and released: 100 with its device's name
// and driver version, else -1. Other codes come back unchanged with nothing written.
int SelectGpuDevice(int needKB, std::string& name, std::string& driverVersion);

// A display driver as the version lookup sees it: its description and its version as four
// 16-bit fields, most significant first.
struct DisplayDriver {
  std::string description;
  uint64_t version = 0;
};
// The version of the latest driver whose description contains deviceName (matchName) or "ATI"
// or "AMD" (otherwise), as four decimal fields joined by full stops; "0.0.0.0" when none matches.
std::string GetDisplayDriverVersion(const std::vector<DisplayDriver>& drivers,
                                    const std::string& deviceName, bool matchName);
// Up to four leading decimal fields of a version text ("3.1+debian" gives 3, 1, 0, 0), each
// limited to 65535, packed as four 16-bit fields.
uint64_t ParseDriverVersion(const std::string& text);

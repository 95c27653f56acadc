// The GPU choice.
#include "gpu/gpuselect.h"

#include <algorithm>
#include <cctype>

#include "gpu/openclenv.h"

#ifdef TETSOLVE_HAVE_CUDA
// Chooses the device to compute on and reports its name and driver version. ChooseCudaDevice ranks
// the CUDA devices through a replaceable provider, and SelectGpuDevice turns to OpenCL only when
// that answers kGpuNone; a code for incapable or too small devices goes straight back to the
// caller. Driver versions travel as four 16-bit fields in one 64-bit word, major on top, so that
// comparing words compares versions.
CudaDeviceProvider& cudaRuntimeDeviceProvider();  // gpu/cuda/cudadevices.cpp
#endif

namespace {

// Without the CUDA runtime there is no CUDA device.
class NoCudaDevices final : public CudaDeviceProvider {
 public:
  bool DeviceCount(int& count) override {
    count = 0;
    return false;
  }
  bool Properties(int, CudaDeviceProps&) override { return false; }
  bool SetDevice(int) override { return false; }
  int DriverVersion() override { return 0; }
};

// Not owned; null selects the default provider. Access is not synchronised, so a provider is to be
// set while no selection runs.
CudaDeviceProvider* gProvider = nullptr;

CudaDeviceProvider& defaultProvider() {
#ifdef TETSOLVE_HAVE_CUDA
  return cudaRuntimeDeviceProvider();
#else
  static NoCudaDevices none;
  return none;
#endif
}

constexpr int64_t kReserveKB = 100 * 1024;  // the device memory every allocation leaves free

// Capability as major * 1000 + the minor number read as a fraction in thousandths (m/10,
// m/100 or m/1000 by its digits; larger minors count as .999).
int64_t capability(int major, int minor) {
  // Minor 3 and minor 30 both give 300, while 12 gives 120 and ranks below 2, which gives 200.
  int64_t fraction = minor < 10 ? minor * 100 : minor < 100 ? minor * 10 : minor < 1000 ? minor : 999;
  if (minor < 0) fraction = 0;
  return static_cast<int64_t>(major) * 1000 + fraction;
}

uint64_t packCudaDriver(int v) {
  if (v <= 0) return 0;
  const uint64_t major = std::min(v / 1000, 65535), minor = std::min((v % 1000) / 10, 65535);
  return major << 48 | minor << 32;
}

std::string formatVersion(uint64_t v) {
  return std::to_string(v >> 48 & 0xFFFF) + "." + std::to_string(v >> 32 & 0xFFFF) + "." +
         std::to_string(v >> 16 & 0xFFFF) + "." + std::to_string(v & 0xFFFF);
}

}  // namespace

CudaDeviceProvider& cudaDeviceProvider() { return gProvider ? *gProvider : defaultProvider(); }

void setCudaDeviceProviderForTest(CudaDeviceProvider* provider) { gProvider = provider; }

int ChooseCudaDevice(int needKB) {
  CudaDeviceProvider& devices = cudaDeviceProvider();
  int count = 0;
  if (!devices.DeviceCount(count) || count <= 0) return kGpuNone;
  bool anyCapable = false;
  int result = kGpuNone;
  bool chosen = false;
  int64_t best = 0;
  for (int i = 0; i < count; ++i) {
    CudaDeviceProps p;
    if (!devices.Properties(i, p) || capability(p.major, p.minor) < 1300) continue;
    anyCapable = true;
    // Score and memory estimate in 64 bits: a large device neither overflows nor wraps, and
    // one below the reserve has no memory to offer.
    const int64_t score = ((int64_t{1} << std::clamp(p.major, 0, 30)) + p.minor) *
                          p.multiProcessorCount * int64_t{p.clockRateKHz};
    const int64_t freeKB =
        std::max<int64_t>(static_cast<int64_t>(p.totalGlobalMem / 1024) - kReserveKB, 0);
    // The estimate starts from total memory, not from what is free now: 1048576 KB leaves 946176,
    // and a need of exactly that much is refused. On equal scores the lower index stays.
    if (freeKB > needKB) {
      if (!chosen || score > best) {
        result = i;
        best = score;
        chosen = true;
      }
    } else if (!chosen) {
      // The code carries the device index, and a later small device replaces an earlier one until
      // some device fits.
      result = kGpuTooSmallBase - i;
    }
  }
  return anyCapable ? result : kGpuNoCapable;
}

int SelectGpuDevice(int needKB, std::string& name, std::string& driverVersion) {
  const int r = ChooseCudaDevice(needKB);
  if (r >= 0) {
    CudaDeviceProvider& devices = cudaDeviceProvider();
    CudaDeviceProps p;
    devices.Properties(r, p);
    name = p.name;
    driverVersion =
        GetDisplayDriverVersion({{p.name, packCudaDriver(devices.DriverVersion())}}, p.name, true);
    devices.SetDevice(r);
    return r;
  }
  // On every path without a device, name and driverVersion stay as the caller passed them.
  if (r != kGpuNone) return r;
  OpenClEnvironment env;
  int result = kGpuNone;
  if (env.Open() == 1) {
    name = env.DeviceName();
    // The accepted device is the adapter: its own driver version.
    driverVersion =
        GetDisplayDriverVersion({{name, ParseDriverVersion(env.DriverVersion())}}, name, true);
    result = kGpuOpenCl;
  }
  // Runs whether or not Open succeeded, and only after the name and version have been taken from
  // env.
  env.Release();
  return result;
}

std::string GetDisplayDriverVersion(const std::vector<DisplayDriver>& drivers,
                                    const std::string& deviceName, bool matchName) {
  bool found = false;
  uint64_t best = 0;
  for (const DisplayDriver& d : drivers) {
    const std::string& t = d.description;
    const bool keep = matchName ? t.find(deviceName) != std::string::npos
                                : t.find("ATI") != std::string::npos ||
                                      t.find("AMD") != std::string::npos;
    if (keep && (!found || d.version > best)) {
      best = d.version;
      found = true;
    }
  }
  return formatVersion(found ? best : 0);
}

uint64_t ParseDriverVersion(const std::string& text) {
  // "535.129.03" gives the fields 535, 129, 3 and 0. Parsing stops at the first character that is
  // neither a digit nor a dot followed by one, so text that starts with a letter gives 0. Capping
  // after each digit keeps a long number within its 16 bits.
  uint64_t packed = 0;
  size_t pos = 0;
  for (int field = 0; field < 4; ++field) {
    uint64_t value = 0;
    if (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = std::min<uint64_t>(value * 10 + (text[pos] - '0'), 65535);
        ++pos;
      }
      if (pos < text.size() && text[pos] == '.' && pos + 1 < text.size() &&
          std::isdigit(static_cast<unsigned char>(text[pos + 1])))
        ++pos;
      else
        pos = text.size();  // the fields end here
    }
    packed |= value << (48 - 16 * field);
  }
  return packed;
}

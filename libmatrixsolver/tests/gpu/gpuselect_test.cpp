// The GPU choice: the CUDA device choice over tables of devices, the whole selection on this
// machine, the driver version text and the engine's entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gpu/clfixture.h"
#include "gpu/gpuselect.h"
#include "matrixsolver/gpuentry.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// A table of devices; a count of -1 makes the count query fail.
class TableDevices final : public CudaDeviceProvider {
 public:
  explicit TableDevices(std::vector<CudaDeviceProps> d, int count = -2)
      : devices(std::move(d)), count_(count == -2 ? static_cast<int>(devices.size()) : count) {}
  bool DeviceCount(int& n) override {
    n = count_ < 0 ? 0 : count_;
    return count_ >= 0;
  }
  bool Properties(int i, CudaDeviceProps& out) override {
    if (i < 0 || i >= static_cast<int>(devices.size())) return false;
    out = devices[i];
    return true;
  }
  bool SetDevice(int i) override {
    current = i;
    return true;
  }
  int DriverVersion() override { return 13000; }
  std::vector<CudaDeviceProps> devices;
  int current = -1;

 private:
  int count_;
};

struct UseDevices {
  explicit UseDevices(CudaDeviceProvider* p) { setCudaDeviceProviderForTest(p); }
  ~UseDevices() { setCudaDeviceProviderForTest(nullptr); }
};

CudaDeviceProps dev(int major, int minor, uint64_t memMiB, int mps = 16, int clockKHz = 1000000,
                    const char* name = "Card") {
  return {name, major, minor, mps, clockKHz, memMiB * kMiB};
}

TEST(ChooseCudaDevice, Table) {
  struct Case {
    const char* what;
    std::vector<CudaDeviceProps> devices;
    int count;  // -2: the table's size, -1: the query fails
    int needKB;
    int result;
  };
  const Case cases[] = {
      {"no device", {}, -2, 0, -1},
      {"count query fails", {dev(2, 0, 4096)}, -1, 0, -1},
      {"capability 1.2 refused", {dev(1, 2, 4096)}, -2, 0, -13},
      {"capability 1.3 accepted", {dev(1, 3, 4096)}, -2, 0, 0},
      // Minors of two digits are hundredths: 1.10 is 1.1 (refused), 1.30 is 1.3.
      {"minor 10 read as 1.1", {dev(1, 10, 4096)}, -2, 0, -13},
      {"minor 30 read as 1.3", {dev(1, 30, 4096)}, -2, 0, 0},
      {"minor 300 read as 1.3", {dev(1, 300, 4096)}, -2, 0, 0},
      {"minor 299 read as 1.299", {dev(1, 299, 4096)}, -2, 0, -13},
      {"equal scores keep the lower index", {dev(3, 0, 4096), dev(3, 0, 4096)}, -2, 0, 0},
      {"higher score wins", {dev(3, 0, 4096), dev(3, 0, 4096, 32)}, -2, 0, 1},
      {"both too small", {dev(2, 0, 200), dev(2, 0, 200)}, -2, 1024 * 1024, -1025},
      {"second has the memory", {dev(2, 0, 200), dev(2, 0, 8192)}, -2, 1024 * 1024, 1},
      {"a small device after a chosen one", {dev(2, 0, 8192), dev(5, 0, 200)}, -2, 1024 * 1024, 0},
      {"first too small, second incapable", {dev(2, 0, 200), dev(1, 1, 8192)}, -2, 1024 * 1024,
       -1024},
      // Score (2^8 + 0) * 108 * 1410000 is about 3.9e10: no overflow, and it beats a device
      // whose 32-bit score would have been larger after wrapping.
      {"large device scores in 64 bits", {dev(2, 0, 81920, 1, 1000), dev(8, 0, 81920, 108, 1410000)},
       -2, 0, 1},
      // Below 100 MiB nothing is free: the estimate is clamped at 0, never wrapped.
      {"less than 100 MiB", {dev(2, 0, 64)}, -2, 0, -1024},
      {"exactly 100 MiB", {dev(2, 0, 100)}, -2, 0, -1024},
      {"need must be exceeded", {dev(2, 0, 101)}, -2, 1024, -1024},
      {"1 KiB more than needed", {dev(2, 0, 101)}, -2, 1023, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableDevices devices(c.devices, c.count);
    UseDevices use(&devices);
    EXPECT_EQ(ChooseCudaDevice(c.needKB), c.result);
  }
}

TEST(ChooseCudaDevice, RealRuntimeFindsNoDevice) {
  // Built with CUDA the runtime finds no driver here; without it there is no CUDA at all.
  EXPECT_EQ(ChooseCudaDevice(0), -1);
}

TEST(SelectGpuDevice, CudaDeviceIsNamedAndMadeCurrent) {
  TableDevices devices({dev(1, 0, 4096), dev(7, 5, 4096, 40, 1500000, "Card 7")});
  UseDevices use(&devices);
  std::string name = "x", version = "y";
  EXPECT_EQ(SelectGpuDevice(0, name, version), 1);
  EXPECT_EQ(name, "Card 7");
  EXPECT_EQ(version, "13.0.0.0");
  EXPECT_EQ(devices.current, 1);
  // A failed CUDA choice other than "no device" writes nothing and opens no OpenCL device.
  TableDevices old({dev(1, 2, 4096)});
  UseDevices useOld(&old);
  name = "x";
  EXPECT_EQ(SelectGpuDevice(0, name, version), -13);
  EXPECT_EQ(name, "x");
}

TEST(SelectGpuDevice, OpenClOnThisMachine) {
  const int before = OpenClEnvironment::OpenContexts();
  std::string name, version;
  EXPECT_EQ(SelectGpuDevice(0, name, version), -1);  // PoCL is no AMD or ATI GPU
  EXPECT_EQ(name, "");
  EXPECT_EQ(OpenClEnvironment::OpenContexts(), before);
  {
    gputest::UsePocl pocl;
    EXPECT_EQ(SelectGpuDevice(1 << 30, name, version), 100);  // memory is not compared here
    EXPECT_EQ(OpenClEnvironment::OpenContexts(), before);
  }
  OpenClEnvironment env;
  {
    gputest::UsePocl pocl;
    ASSERT_EQ(env.Open(), 1);
  }
  EXPECT_EQ(name, env.DeviceName());
  EXPECT_EQ(version, GetDisplayDriverVersion({{name, ParseDriverVersion(env.DriverVersion())}},
                                             name, true));
  EXPECT_NE(version, "0.0.0.0");
}

TEST(DisplayDriverVersion, ChoiceAndFormat) {
  const std::vector<DisplayDriver> drivers = {
      {"Card 7 Pro", 0x0001000200030004ull},
      {"Card 7", 0x0001000200030005ull},
      {"AMD Radeon", 0x001F00000000FFFFull},
      {"Other", 0x00FF000000000000ull},
  };
  EXPECT_EQ(GetDisplayDriverVersion(drivers, "Card 7", true), "1.2.3.5");
  EXPECT_EQ(GetDisplayDriverVersion(drivers, "Card 7 Pro", true), "1.2.3.4");
  EXPECT_EQ(GetDisplayDriverVersion(drivers, "Card 9", true), "0.0.0.0");
  EXPECT_EQ(GetDisplayDriverVersion(drivers, "", false), "31.0.0.65535");
  EXPECT_EQ(GetDisplayDriverVersion({}, "Card 7", true), "0.0.0.0");
}

TEST(DisplayDriverVersion, Parse) {
  struct Case {
    const char* text;
    uint64_t packed;
  } cases[] = {
      {"3.1+debian", 0x0003000100000000ull},
      {"3180.7 (PAL,LC)", 0x0C6C000700000000ull},
      {"1.2.3.4.5", 0x0001000200030004ull},
      {"99999.1", 0xFFFF000100000000ull},
      {"2.", 0x0002000000000000ull},
      {"OpenCL 1.2", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDriverVersion(c.text), c.packed) << c.text;
}

TEST(GpuEntry, SelectionWritesPaddedTexts) {
  TableDevices devices({dev(2, 0, 4096, 16, 1000000, "Card 9")});
  UseDevices use(&devices);
  char name[260], version[260];
  std::memset(name, '#', sizeof name);
  std::memset(version, '#', sizeof version);
  int need = 10, reserved = 1024, result = 77;
  EXPECT_EQ(SelectGpuDeviceEntry(need, reserved, name, version, result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::string(name, 256), "Card 9" + std::string(250, ' '));
  EXPECT_EQ(std::string(version, 256), "13.0.0.0" + std::string(248, ' '));
  EXPECT_EQ(std::string(name + 256, 4), "####");  // no terminator past the 256 characters
  // No device: the result only, the texts untouched.
  TableDevices none({dev(1, 0, 4096)});
  UseDevices useNone(&none);
  std::memset(name, '#', sizeof name);
  EXPECT_EQ(SelectGpuDeviceEntry(need, reserved, name, version, result), -13);
  EXPECT_EQ(result, -13);
  EXPECT_EQ(std::string(name, 4), "####");
}

}  // namespace

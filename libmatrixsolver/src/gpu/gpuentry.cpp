// The GPU entries of the engine.
#include "matrixsolver/gpuentry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gpu/gpulock.h"
#include "gpu/gpuselect.h"

namespace {

constexpr size_t kTextLength = 256;

// The text blank-padded to the engine's 256 characters, without a terminator.
void putText(char* out, const std::string& text) {
  const size_t n = std::min(text.size(), kTextLength);
  std::memcpy(out, text.data(), n);
  std::memset(out + n, ' ', kTextLength - n);
}

}  // namespace

int SelectGpuDeviceEntry(int& needKB, int& /*reserved*/, char* name, char* driverVersion,
                         int& result) {
  std::string n, v;
  result = SelectGpuDevice(needKB, n, v);
  if (result >= 0) {
    putText(name, n);
    putText(driverVersion, v);
  }
  return result;
}

void AcquireGpuMutexEntry(int& value, int& result) { AcquireGpuMutex(value, result); }

void ReleaseGpuMutexEntry() { ReleaseGpuMutex(); }

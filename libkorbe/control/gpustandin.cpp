// Stand-in for the GPU solver back ends until they are built: no device is ever found, so the
// GPU choice always falls back to the processor cores. Replace this file with the back ends.
#include <cstring>

#include "control/gpuback.h"

int SelectGpuDeviceEntry(int& /*ISIZE*/, int& /*NSECND*/, char* NAME, char* DESC, int& RESULT) {
  std::memset(NAME, ' ', 256);
  std::memset(DESC, ' ', 256);
  RESULT = -1;
  return RESULT;
}

void AcquireGpuMutexEntry(int& /*MODE*/, int& RESULT) { RESULT = -1; }

// The lock is never taken here, so there is nothing to release.
void ReleaseGpuMutexEntry() {}

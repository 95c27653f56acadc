// The GPU choice of the equation solver family: whether the solve of NSOLVE 5 runs on a
// graphics device, reported by numbered messages, and the solver code ISOLID it selects
// (33 processor cores, 44 CUDA, 64 OpenCL).
#pragma once

// Decides for a system of ISIZE (stored coefficients / 16) and NEQ equations; the third
// argument is not read. Does nothing when the GPU mode IGPU is 0 or less; sets IGPU to 0 and
// ISOLID to 33 whenever no device is used.
void GPUSEL(const int& ISIZE, const int& NEQ, const int& IDUM);

// The back-end entries GPUSEL calls; tests put their own in place (null restores the real
// ones).
struct GpuEntries {
  int (*select)(int& ISIZE, int& NSECND, char* NAME, char* DESC, int& RESULT);
  void (*acquire)(int& MODE, int& RESULT);
};
void setGpuEntriesForTest(const GpuEntries* entries);

// The CUDA launch wrappers of the kernel set, the device reductions and the device memory
// helpers, as plain C++ declarations (device arrays are plain pointers). Every launch is
// followed by a launch-error check: a wrapper answers false when its launch failed.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr double kCudaFailure = 1e37;               // the reductions' answer on failure
constexpr uint64_t kCudaReserve = 100ull << 20;     // device memory every allocation leaves free

bool LaunchJacobiKernal(int n, const double* r, const double* invD, double* x);
bool LaunchSORJacobiSmoothKernal(int n, double w, const double* r, const double* invD, double* x);
bool LaunchSORJacobiSmoothIncKernal(int n, double w, const double* r, const double* invD,
                                    double* x);
bool LaunchMtxVectKernal(int n, double* result, const double* v, const double* values,
                         const int* columns, const int* rowIndex);
bool LaunchCalcInvDKernal(int n, double* invD, const double* d);
bool LaunchAxpyKernal(int n, double s, const double* x, const double* y, double* out);
bool LaunchMapAxpyKernal(int n, const int* map, double s, const double* x, const double* y,
                         double* out);
bool LaunchVplusV1xV2Kernal(int n, const double* v, const double* a, const double* b,
                            double* out);
// out = a + b: in place when out is a or b, else the three-vector kernel.
bool LaunchAddVectors(int n, double* a, double* b, double* out);
bool LaunchCopyVectorsKernal(int n, const double* from, double* to);
bool LaunchInitialDVectorKernal(int n, double* x, double value);
bool LaunchMapVectorGLKernal(int n, const int* map, const double* from, double* to);
bool LaunchMapVectorLGKernal(int n, const int* map, const double* from, double* to);
// result = off-diagonal product of the segmented matrix: the full 128-position blocks, the
// tail on one block, then the row sums.
bool LaunchPrescanMtxVect(int nEntries, int nRows, double* result, const double* v,
                          double* segmentSums, double* values, const int* columns,
                          const int* rowIndex);
bool CudaCouplingMatVec(int nEntries, int nRows, const int* rowIndex, const int* columns,
                        double* values, double* segmentSums, const double* v, double* result);

// ||x||_2 and the dot product: below 128 values on the host through page-locked memory, else
// min(n / 128, 60) partial sums and the final sum on the device; kCudaFailure on any failure.
double DeviceNormL2(int n, const double* x);
double DeviceDot(int n, const double* x, const double* y);

// Free memory of the current device in bytes (0 when the query fails).
uint64_t GetFreeDeviceMemory();
// Total less free memory of the current device in bytes (0 when the query fails).
uint64_t GetUsedDeviceMemory();
// Page-locked host memory; true on success.
bool AllocPinnedHost(size_t bytes, void** out);
void FreePinnedHost(void** holder);
// n or n * 4 / n * 8 bytes of device memory when that plus the reserve is below the free
// memory; null otherwise.
void* AllocDeviceBytes(uint64_t bytes);
void FreeDeviceBytes(void** holder);
bool CopyToDevice(void* device, const void* host, size_t bytes);
bool CopyFromDevice(void* host, const void* device, size_t bytes);

// cuBLAS: one handle per process user; false on failure.
bool CublasCreate(void** handle);
bool CublasDestroy(void* handle);
// Sum of the magnitudes of x; kCudaFailure when cuBLAS fails.
double CublasSumAbs(void* handle, int n, const double* x);
// The element of x of largest magnitude, signed; kCudaFailure when cuBLAS fails.
double CublasMaxAbs(void* handle, int n, const double* x);

// The CUDA launch wrappers and device reductions.
#include "gpu/cuda/eqsolvercudalaunch.h"

#include <cublas_v2.h>
#include <cuda_runtime.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>

#include "gpu/cuda/eqsolvercudakernel.cuh"  // the kernels, instantiated here

namespace {

constexpr int kThreads = 128;
constexpr int kBlocks = 240;
constexpr int kBlocksR = 60;
constexpr int kFinalThreads = 64;

bool launched() { return cudaGetLastError() == cudaSuccess; }

// Blocks of the grid-stride form: min(n / 128, 240), or with `up` min(ceil(n / 128), 240).
int blocks(int n, bool up) { return std::min(up ? (n + kThreads - 1) / kThreads : n / kThreads, kBlocks); }

// The single-block form below 128 values (up to 128 with `inclusive`), else the grid-stride
// form on its blocks.
#define LAUNCH(kernel, n, inclusive, up, ...)                                      \
  do {                                                                              \
    if ((n) <= 0) return true;                                                      \
    if ((n) < kThreads || ((inclusive) && (n) == kThreads))                         \
      kernel<true><<<1, kThreads>>>(__VA_ARGS__);                                   \
    else                                                                            \
      kernel<false><<<blocks((n), (up)), kThreads>>>(__VA_ARGS__);                  \
    return launched();                                                              \
  } while (0)

// The two-stage device sum of x*x (y null) or x*y into total.
bool deviceSum(int n, const double* x, const double* y, double& total) {
  const int b = std::min(n / kThreads, kBlocksR);
  if (static_cast<uint64_t>(64) * b + kCudaReserve >= GetFreeDeviceMemory()) return false;
  double* partials = nullptr;
  if (cudaMalloc(&partials, b * sizeof(double)) != cudaSuccess) return false;
  if (y)
    DotKernal<<<b, kThreads>>>(n, x, y, partials);
  else
    Norm2Kernal<<<b, kThreads>>>(n, x, partials);
  bool ok = launched();
  if (ok) {
    FinalSumKernal<<<1, kFinalThreads>>>(b, partials);
    ok = launched() &&
         cudaMemcpy(&total, partials, sizeof total, cudaMemcpyDeviceToHost) == cudaSuccess;
  }
  cudaFree(partials);
  return ok;
}

}  // namespace

bool LaunchJacobiKernal(int n, const double* r, const double* invD, double* x) {
  LAUNCH(JacobiKernal, n, true, false, n, r, invD, x);
}
bool LaunchSORJacobiSmoothKernal(int n, double w, const double* r, const double* invD, double* x) {
  LAUNCH(SORJacobiSmoothKernal, n, true, false, n, w, r, invD, x);
}
bool LaunchSORJacobiSmoothIncKernal(int n, double w, const double* r, const double* invD,
                                    double* x) {
  LAUNCH(SORJacobiSmoothIncKernal, n, true, false, n, w, r, invD, x);
}
bool LaunchMtxVectKernal(int n, double* result, const double* v, const double* values,
                         const int* columns, const int* rowIndex) {
  LAUNCH(MtxVectKernal, n, false, false, n, result, v, values, columns, rowIndex);
}
bool LaunchCalcInvDKernal(int n, double* invD, const double* d) {
  LAUNCH(CalcInvDKernal, n, false, false, n, d, invD);
}
bool LaunchAxpyKernal(int n, double s, const double* x, const double* y, double* out) {
  LAUNCH(AxpyKernal, n, false, true, n, s, x, y, out);
}
bool LaunchMapAxpyKernal(int n, const int* map, double s, const double* x, const double* y,
                         double* out) {
  LAUNCH(MapAxpyKernal, n, false, true, n, map, s, x, y, out);
}
bool LaunchVplusV1xV2Kernal(int n, const double* v, const double* a, const double* b,
                            double* out) {
  LAUNCH(VplusV1xV2Kernal, n, false, true, n, v, a, b, out);
}
bool LaunchAddVectors(int n, double* a, double* b, double* out) {
  if (out == b) LAUNCH(AddVectorsKernal, n, false, true, n, a, b);
  if (out == a) LAUNCH(AddVectorsKernal, n, false, true, n, b, a);
  LAUNCH(AddVectorsKernal2, n, false, true, n, a, b, out);
}
bool LaunchCopyVectorsKernal(int n, const double* from, double* to) {
  LAUNCH(CopyVectorsKernal, n, false, true, n, from, to);
}
bool LaunchInitialDVectorKernal(int n, double* x, double value) {
  LAUNCH(InitialDVectorKernal, n, false, true, n, x, value);
}
bool LaunchMapVectorGLKernal(int n, const int* map, const double* from, double* to) {
  LAUNCH(MapVectorGLKernal, n, false, true, n, map, from, to);
}
bool LaunchMapVectorLGKernal(int n, const int* map, const double* from, double* to) {
  LAUNCH(MapVectorLGKernal, n, false, true, n, map, from, to);
}
#undef LAUNCH

bool LaunchPrescanMtxVect(int nEntries, int nRows, double* result, const double* v,
                          double* segmentSums, double* values, const int* columns,
                          const int* rowIndex) {
  const int e = nEntries - nEntries % kThreads;
  if (nEntries >= kThreads) {
    PrescanMtx<false><<<std::min(nEntries / kThreads, kBlocks), kThreads>>>(0, e, v, values,
                                                                            columns, segmentSums);
    if (!launched()) return false;
  }
  if (e < nEntries) {
    PrescanMtx<true><<<1, kThreads>>>(e, nEntries, v, values, columns, segmentSums);
    if (!launched()) return false;
  }
  if (nRows <= 0) return true;
  MtxVectPSKernal<<<std::min(std::max(nRows / kThreads, 1), kBlocks), kThreads>>>(
      nRows, result, v, values, segmentSums, rowIndex);
  return launched();
}

bool CudaCouplingMatVec(int nEntries, int nRows, const int* rowIndex, const int* columns,
                        double* values, double* segmentSums, const double* v, double* result) {
  return LaunchPrescanMtxVect(nEntries, nRows, result, v, segmentSums, values, columns, rowIndex);
}

double DeviceNormL2(int n, const double* x) {
  if (n <= 0) return 0.0;
  if (n >= kThreads) {
    double total = 0.0;
    return deviceSum(n, x, nullptr, total) ? std::sqrt(total) : kCudaFailure;
  }
  void* h = nullptr;
  if (!AllocPinnedHost(n * sizeof(double), &h)) return kCudaFailure;
  double* hx = static_cast<double*>(h);
  double sum = 0.0;
  const bool ok = CopyFromDevice(hx, x, n * sizeof(double));
  if (ok)
    for (int i = 0; i < n; ++i) sum += hx[i] * hx[i];
  FreePinnedHost(&h);
  return ok ? std::sqrt(sum) : kCudaFailure;
}

double DeviceDot(int n, const double* x, const double* y) {
  if (n <= 0) return 0.0;
  if (n >= kThreads) {
    double total = 0.0;
    return deviceSum(n, x, y, total) ? total : kCudaFailure;
  }
  void* hx = nullptr;
  void* hy = nullptr;
  if (!AllocPinnedHost(n * sizeof(double), &hx)) return kCudaFailure;
  if (!AllocPinnedHost(n * sizeof(double), &hy)) {
    FreePinnedHost(&hx);
    return kCudaFailure;
  }
  const double* a = static_cast<const double*>(hx);
  const double* b = static_cast<const double*>(hy);
  const bool ok = CopyFromDevice(hx, x, n * sizeof(double)) &&
                  CopyFromDevice(hy, y, n * sizeof(double));
  double sum = 0.0;
  if (ok) {
    int i = 0;
    for (; i + 4 <= n; i += 4)
      sum += a[i] * b[i] + a[i + 1] * b[i + 1] + a[i + 2] * b[i + 2] + a[i + 3] * b[i + 3];
    for (; i < n; ++i) sum += a[i] * b[i];
  }
  FreePinnedHost(&hx);
  FreePinnedHost(&hy);
  return ok ? sum : kCudaFailure;
}

uint64_t GetFreeDeviceMemory() {
  size_t freeBytes = 0, total = 0;
  return cudaMemGetInfo(&freeBytes, &total) == cudaSuccess ? freeBytes : 0;
}

uint64_t GetUsedDeviceMemory() {
  size_t freeBytes = 0, total = 0;
  return cudaMemGetInfo(&freeBytes, &total) == cudaSuccess ? total - freeBytes : 0;
}

bool AllocPinnedHost(size_t bytes, void** out) {
  *out = nullptr;
  return cudaMallocHost(out, bytes) == cudaSuccess && *out;
}

void FreePinnedHost(void** holder) {
  if (*holder) cudaFreeHost(*holder);
  *holder = nullptr;
}

void* AllocDeviceBytes(uint64_t bytes) {
  if (bytes == 0 || bytes + kCudaReserve >= GetFreeDeviceMemory()) return nullptr;
  void* p = nullptr;
  return cudaMalloc(&p, bytes) == cudaSuccess ? p : nullptr;
}

void FreeDeviceBytes(void** holder) {
  if (*holder) cudaFree(*holder);
  *holder = nullptr;
}

bool CopyToDevice(void* device, const void* host, size_t bytes) {
  return device && host && cudaMemcpy(device, host, bytes, cudaMemcpyHostToDevice) == cudaSuccess;
}

bool CopyFromDevice(void* host, const void* device, size_t bytes) {
  return device && host && cudaMemcpy(host, device, bytes, cudaMemcpyDeviceToHost) == cudaSuccess;
}

// cuBLAS is loaded when the first handle is made, not with the program: a run that never
// uses a CUDA device neither pays for loading the library nor needs it installed.
namespace {

#define TETSOLVE_STR2(x) #x
#define TETSOLVE_STR(x) TETSOLVE_STR2(x)

struct CublasEntries {
  decltype(&cublasCreate_v2) create = nullptr;
  decltype(&cublasDestroy_v2) destroy = nullptr;
  decltype(&cublasDasum_v2) dasum = nullptr;
  decltype(&cublasIdamax_v2) idamax = nullptr;
  decltype(&cublasGetVector) getVector = nullptr;
  bool loaded = false;
};

const CublasEntries& cublasEntries() {
  static const CublasEntries entries = [] {
    CublasEntries e;
    void* lib = nullptr;
    // The toolkit's library directory of the build first (where a linked library would have
    // been found through the run path), then the loader's search path.
    for (const char* name : {TETSOLVE_CUBLAS_DIR "/libcublas.so." TETSOLVE_STR(CUBLAS_VER_MAJOR),
                             "libcublas.so." TETSOLVE_STR(CUBLAS_VER_MAJOR), "libcublas.so"})
      if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    if (!lib) return e;
    e.create = reinterpret_cast<decltype(e.create)>(dlsym(lib, "cublasCreate_v2"));
    e.destroy = reinterpret_cast<decltype(e.destroy)>(dlsym(lib, "cublasDestroy_v2"));
    e.dasum = reinterpret_cast<decltype(e.dasum)>(dlsym(lib, "cublasDasum_v2"));
    e.idamax = reinterpret_cast<decltype(e.idamax)>(dlsym(lib, "cublasIdamax_v2"));
    e.getVector = reinterpret_cast<decltype(e.getVector)>(dlsym(lib, "cublasGetVector"));
    e.loaded = e.create && e.destroy && e.dasum && e.idamax && e.getVector;
    return e;
  }();
  return entries;
}

}  // namespace

bool CublasCreate(void** handle) {
  const CublasEntries& b = cublasEntries();
  cublasHandle_t h = nullptr;
  const bool ok = b.loaded && b.create(&h) == CUBLAS_STATUS_SUCCESS;
  *handle = ok ? h : nullptr;
  return ok;
}

// A handle exists only when the library was loaded, so the entries below are set.
bool CublasDestroy(void* handle) {
  return handle &&
         cublasEntries().destroy(static_cast<cublasHandle_t>(handle)) == CUBLAS_STATUS_SUCCESS;
}

double CublasSumAbs(void* handle, int n, const double* x) {
  double sum = 0.0;
  if (n <= 0) return 0.0;
  if (!handle || cublasEntries().dasum(static_cast<cublasHandle_t>(handle), n, x, 1, &sum) !=
                     CUBLAS_STATUS_SUCCESS)
    return kCudaFailure;
  return sum;
}

double CublasMaxAbs(void* handle, int n, const double* x) {
  int index = 0;
  double value = 0.0;
  if (n <= 0 || !handle ||
      cublasEntries().idamax(static_cast<cublasHandle_t>(handle), n, x, 1, &index) !=
          CUBLAS_STATUS_SUCCESS ||
      index < 1 ||
      cublasEntries().getVector(1, sizeof(double), x + index - 1, 1, &value, 1) !=
          CUBLAS_STATUS_SUCCESS)
    return kCudaFailure;
  return value;
}

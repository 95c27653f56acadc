// OpenCL device arrays in use-counted holders, the launchers of the kernel set and the device
// reductions, over the process-wide environment and kernel table.
#pragma once

#include <cstddef>

#include "gpu/openclenv.h"

// The environment and kernel table of the process: created, opened and (when the environment
// opened) built on the first call, kept until the process ends. Null when no device opened.
OpenClEnvironment* clProcessEnvironment();
OpenClKernelTable* clProcessKernelTable();
// The chosen device's queue and the context, null without a device.
cl_command_queue clProcessQueue();
cl_context clProcessContext();

// One device array. An empty holder has no memory object and count 0.
class ClBuffer {
 public:
  static constexpr cl_int kNoData = -1000;

  ClBuffer() = default;
  ~ClBuffer();
  ClBuffer(const ClBuffer&) = delete;
  ClBuffer& operator=(const ClBuffer&) = delete;

  // Releases the current memory object (a holder keeps one), creates a buffer of `bytes` with
  // `flags` and, with host data, writes it (blocking). Success: count 1 and the size and flags
  // kept; failure: the holder is empty. The OpenCL status.
  cl_int Allocate(const void* hostData, size_t bytes, cl_mem_flags flags, cl_command_queue queue,
                  cl_context context);
  // Blocking write of `bytes` from hostData; kNoData without data.
  cl_int Write(const void* hostData, size_t bytes, cl_command_queue queue);
  // Blocking read of `bytes` into hostData.
  cl_int Read(void* hostData, size_t bytes, cl_command_queue queue) const;
  // Drops one use; at 0 the memory object is released and the holder emptied.
  void Release();

  cl_mem mem = nullptr;
  size_t size = 0;
  cl_mem_flags flags = 0;
  int useCount = 0;
};

// The reductions' answer when they cannot run.
constexpr double kClFailure = 1e37;

// Launchers: each looks its kernel up by name, sets the arguments in the kernel's order,
// enqueues n work-items (the runtime chooses the group size) on the process queue behind a
// queued wait, and returns at once. The OpenCL status; CL_INVALID_KERNEL when the kernel is
// missing; nothing is launched for n <= 0.
cl_int ClLaunchMtxVectKernel(int n, const ClBuffer& result, const ClBuffer& v,
                             const ClBuffer& values, const ClBuffer& columns,
                             const ClBuffer& rowIndex);
cl_int ClLaunchAxpyKernal(int n, double s, const ClBuffer& x, const ClBuffer& y,
                          const ClBuffer& out);  // out = s x + y
cl_int ClLaunchMapAxpyKernal(int n, const ClBuffer& map, double s, const ClBuffer& x,
                             const ClBuffer& y, const ClBuffer& out);  // out = s x + y[map]
cl_int ClLaunchVplusV1xV2Kernal(int n, const ClBuffer& v, const ClBuffer& a, const ClBuffer& b,
                                const ClBuffer& out);  // out = v + a b
// out = a + b: in place into b when out is b, else the three-vector kernel.
cl_int ClLaunchAddVectors(int n, const ClBuffer& a, const ClBuffer& b, const ClBuffer& out);
cl_int ClLaunchCalcInvDKernal(int n, const ClBuffer& invD, const ClBuffer& d);
cl_int ClLaunchSORJacobiSmoothKernal(int n, double w, const ClBuffer& r, const ClBuffer& invD,
                                     const ClBuffer& x);
cl_int ClLaunchSORJacobiSmoothIncKernal(int n, double w, const ClBuffer& r,
                                        const ClBuffer& invD, const ClBuffer& x);
cl_int ClLaunchInitialDVectorKernal(int n, const ClBuffer& x, double value);
cl_int ClLaunchMapVectorGLKernal(int n, const ClBuffer& map, const ClBuffer& from,
                                 const ClBuffer& to);
cl_int ClLaunchMapVectorLGKernal(int n, const ClBuffer& map, const ClBuffer& from,
                                 const ClBuffer& to);
// Enqueues a copy of n doubles, without waiting.
cl_int ClLaunchCopyBuffer(int n, const ClBuffer& from, const ClBuffer& to);
// result = off-diagonal product of the segmented matrix (E positions, rows rows) and v: one
// prescan over all positions on G = rows - rows mod 128 + 128 work-items in groups of 128 (64
// when G is 128), then the row sums on G work-items.
cl_int ClLaunchPrescanMtxVect(int entries, int rows, const ClBuffer& result, const ClBuffer& v,
                              const ClBuffer& sums, const ClBuffer& values,
                              const ClBuffer& columns, const ClBuffer& rowIndex);
// The same in the argument order of a coupling block.
cl_int ClCouplingMatVec(int entries, int rows, const ClBuffer& rowIndex, const ClBuffer& columns,
                        const ClBuffer& values, const ClBuffer& sums, const ClBuffer& v,
                        const ClBuffer& result);

// ||x||_2 and the dot product of the first n values: up to 128 values on the host after a
// blocking read, else per-group partial sums and the final sum on the device. kClFailure when
// an allocation, a launch or a read fails.
double ClDeviceNormL2(int n, const ClBuffer& x);
double ClDeviceDot(int n, const ClBuffer& a, const ClBuffer& b);

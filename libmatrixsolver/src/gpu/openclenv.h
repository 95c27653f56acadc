// The OpenCL environment of the device solvers: the platform and device the back end accepts,
// its context and in-order command queue, and the kernel program built from source at run time
// with its kernels kept in a table by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu/clruntime.h"

// What OpenClEnvironment::Open accepts: the first platform whose name contains one of the
// parts, its devices of the type, the first of which must list the double-precision extension;
// the program source enables that extension with the pragma line.
struct ClAcceptance {
  std::vector<std::string> platformNameParts;
  cl_device_type deviceType = CL_DEVICE_TYPE_GPU;
  std::string fp64Extension;
  std::string pragmaLine;
};
// AMD or ATI GPUs with "cl_amd_fp64".
const ClAcceptance& ClDefaultAcceptance();
// The acceptance in force (the default unless a test set another; null restores it).
const ClAcceptance& clAcceptance();
void setClAcceptanceForTest(const ClAcceptance* acceptance);

// The chosen device: its id, the context, one in-order command queue, its name.
class OpenClDevice {
 public:
  OpenClDevice() = default;
  ~OpenClDevice();
  OpenClDevice(const OpenClDevice&) = delete;
  OpenClDevice& operator=(const OpenClDevice&) = delete;

  // Stores the device and context, reads the name and creates the command queue (in order, no
  // properties); the queue's status.
  cl_int Init(cl_device_id device, cl_context context, cl_int imageSupport);
  // Whether one buffer of n doubles fits (CL_DEVICE_MAX_MEM_ALLOC_SIZE >= 8 n); false when the
  // query fails.
  bool HasGlobalMemory(int64_t n) const;

  cl_device_id device = nullptr;
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;
  char name[512] = {};
  cl_int imageSupport = 0;
};

class OpenClEnvironment {
 public:
  OpenClEnvironment() = default;
  ~OpenClEnvironment() { Release(); }
  OpenClEnvironment(const OpenClEnvironment&) = delete;
  OpenClEnvironment& operator=(const OpenClEnvironment&) = delete;

  // Loads the runtime, finds the platform and its devices, opens a context over them and the
  // device entry of the first one: 1 when usable, -1 without a runtime, 0 otherwise.
  int Open();
  // The first platform whose name contains a part of the acceptance: 0, or -1000 (the platform
  // query failed), -2000 (no platform), -3000 (allocation failed), -5000 (none matches).
  int FindAmdPlatform(cl_platform_id& platform);
  // The chosen device's entry; null until Open succeeded.
  OpenClDevice* CurrentDevice();
  // CL_DEVICE_NAME of the chosen device in a process-wide buffer (empty when unknown).
  const char* DeviceName();
  // CL_DRIVER_VERSION of the chosen device (empty when unknown).
  std::string DriverVersion();
  bool HasGlobalMemory(int64_t n);
  // Contexts that environments of this process hold open now.
  static int OpenContexts();
  // Releases the device entries (and their queues), the context and the device list.
  void Release();

  cl_context context = nullptr;
  std::vector<std::unique_ptr<OpenClDevice>> devices;
  std::vector<cl_device_id> deviceIds;
  cl_uint platformCount = 0;
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  int deviceIndex = -1;
  cl_uint deviceCount = 0;
  bool usable = false;
  cl_int imageSupport = 0;
};

// A kernel about to be launched: set its arguments in order, then Run it.
struct ClLaunch {
  cl_kernel kernel = nullptr;  // null when the name is not in the table
  cl_uint arg = 0;
  cl_event event = nullptr;

  template <class T>
  cl_int Arg(const T& value) {
    return setArg(sizeof(T), &value);
  }
  // A local-memory argument of `bytes`.
  cl_int LocalArg(size_t bytes) { return setArg(bytes, nullptr); }
  // Enqueues one dimension of `global` work-items in groups of `local` (0: the runtime's
  // choice), queues a wait for the kernel's completion and releases its event; the host goes
  // on at once. A missing kernel is refused with CL_INVALID_KERNEL.
  cl_int Run(cl_command_queue queue, size_t global, size_t local);

 private:
  cl_int setArg(size_t size, const void* value);
};

class OpenClKernelTable {
 public:
  static constexpr cl_int kBeyondCount = -1000;

  OpenClKernelTable() = default;
  ~OpenClKernelTable();
  OpenClKernelTable(const OpenClKernelTable&) = delete;
  OpenClKernelTable& operator=(const OpenClKernelTable&) = delete;

  // With an environment: builds the program for its current device and creates the kernels.
  void Init(OpenClEnvironment* environment);
  // Builds the program of `count` kernels for the device; on failure prints the build log
  // between two marker lines and leaves the table empty. The build's status.
  cl_int BuildProgram(OpenClDevice& device, int count);
  // CreateKernel for every name of the table, in table order.
  void CreateKernels();
  // clCreateKernel's status, or kBeyondCount when index is not below the kernel count.
  cl_int CreateKernel(const char* name, int index);
  // Index of the exact name, or -1.
  int FindKernel(const char* name) const;
  ClLaunch Lookup(const char* name) const;

  int count = 0;
  std::vector<cl_kernel> kernels;
  std::vector<std::string> names;
  cl_program program = nullptr;

 private:
  void clear();  // releases the kernels and the program: count 0
};

// Tests: the program text the next builds compile (null restores the kernel set).
void setClProgramSourceForTest(const char* source);

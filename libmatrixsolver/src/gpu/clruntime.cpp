// The OpenCL runtime loaded by name.
#include "gpu/clruntime.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Opens the OpenCL library on the first request and hands out one table of its entry points.
// clRuntime takes the mutex, tries load once and keeps the outcome, failure included. load fills
// the table through resolve and gives it back only when complete. setClLibraryForTest changes the
// name and clears the tried flag, so the next clRuntime call loads again.
constexpr const char* kLibrary = "libOpenCL.so.1";

std::mutex gMutex;
std::string gName = kLibrary;
bool gTried = false;
const ClRuntime* gRuntime = nullptr;
std::vector<std::unique_ptr<ClRuntime>> gLoaded;  // every table handed out stays valid

// The function pointer type comes from the table field passed as out, so the cast follows the
// header's declaration of that entry point.
template <class F>
bool resolve(void* lib, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(lib, name));
  return out != nullptr;
}

// Loads the library and resolves every entry point; null when anything is missing. A library
// without all of them is kept open (unloading an OpenCL runtime is not safe) but not used.
std::unique_ptr<ClRuntime> load(const std::string& name) {
  // RTLD_NOW makes unresolved symbols fail here instead of at a later OpenCL call; RTLD_LOCAL
  // keeps the library's symbols out of other libraries' lookups.
  void* lib = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return nullptr;
  auto rt = std::make_unique<ClRuntime>();
  // The chain stops at the first missing name, and the fields after it stay null.
  const bool ok =
      resolve(lib, "clGetPlatformIDs", rt->GetPlatformIDs) &&
      resolve(lib, "clGetPlatformInfo", rt->GetPlatformInfo) &&
      resolve(lib, "clGetDeviceIDs", rt->GetDeviceIDs) &&
      resolve(lib, "clGetDeviceInfo", rt->GetDeviceInfo) &&
      resolve(lib, "clCreateContext", rt->CreateContext) &&
      resolve(lib, "clReleaseContext", rt->ReleaseContext) &&
      resolve(lib, "clCreateCommandQueue", rt->CreateCommandQueue) &&
      resolve(lib, "clReleaseCommandQueue", rt->ReleaseCommandQueue) &&
      resolve(lib, "clCreateProgramWithSource", rt->CreateProgramWithSource) &&
      resolve(lib, "clBuildProgram", rt->BuildProgram) &&
      resolve(lib, "clGetProgramBuildInfo", rt->GetProgramBuildInfo) &&
      resolve(lib, "clGetProgramInfo", rt->GetProgramInfo) &&
      resolve(lib, "clReleaseProgram", rt->ReleaseProgram) &&
      resolve(lib, "clCreateKernel", rt->CreateKernel) &&
      resolve(lib, "clReleaseKernel", rt->ReleaseKernel) &&
      resolve(lib, "clSetKernelArg", rt->SetKernelArg) &&
      resolve(lib, "clEnqueueNDRangeKernel", rt->EnqueueNDRangeKernel) &&
      resolve(lib, "clEnqueueBarrierWithWaitList", rt->EnqueueBarrierWithWaitList) &&
      resolve(lib, "clCreateBuffer", rt->CreateBuffer) &&
      resolve(lib, "clRetainMemObject", rt->RetainMemObject) &&
      resolve(lib, "clReleaseMemObject", rt->ReleaseMemObject) &&
      resolve(lib, "clGetMemObjectInfo", rt->GetMemObjectInfo) &&
      resolve(lib, "clEnqueueReadBuffer", rt->EnqueueReadBuffer) &&
      resolve(lib, "clEnqueueWriteBuffer", rt->EnqueueWriteBuffer) &&
      resolve(lib, "clEnqueueCopyBuffer", rt->EnqueueCopyBuffer) &&
      resolve(lib, "clWaitForEvents", rt->WaitForEvents) &&
      resolve(lib, "clReleaseEvent", rt->ReleaseEvent) &&
      resolve(lib, "clFinish", rt->Finish);
  if (!ok) rt.reset();
  return rt;
}

}  // namespace

const ClRuntime* clRuntime() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gTried) {
    // Set before the load so that a failure counts as tried: without a library, later calls return
    // null and do not search again.
    gTried = true;
    gRuntime = nullptr;
    if (auto rt = load(gName)) {
      // The vector may move its unique_ptrs as it grows, but not the tables they own, so earlier
      // pointers hold.
      gLoaded.push_back(std::move(rt));
      gRuntime = gLoaded.back().get();
    }
  }
  return gRuntime;
}

void setClLibraryForTest(const char* name) {
  std::lock_guard<std::mutex> lock(gMutex);
  gName = name ? name : kLibrary;
  gTried = false;
}

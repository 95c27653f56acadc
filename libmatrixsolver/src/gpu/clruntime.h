// The OpenCL runtime, loaded when first needed: the program never links it, so it starts and
// runs on the processor cores where no runtime is installed. The types and constants come from
// the installed OpenCL headers; the entry points are resolved by name from "libOpenCL.so.1".
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

// The entry points the GPU back ends call, each resolved from the loaded runtime.
struct ClRuntime {
  decltype(&::clGetPlatformIDs) GetPlatformIDs;
  decltype(&::clGetPlatformInfo) GetPlatformInfo;
  decltype(&::clGetDeviceIDs) GetDeviceIDs;
  decltype(&::clGetDeviceInfo) GetDeviceInfo;
  decltype(&::clCreateContext) CreateContext;
  decltype(&::clReleaseContext) ReleaseContext;
  decltype(&::clCreateCommandQueue) CreateCommandQueue;
  decltype(&::clReleaseCommandQueue) ReleaseCommandQueue;
  decltype(&::clCreateProgramWithSource) CreateProgramWithSource;
  decltype(&::clBuildProgram) BuildProgram;
  decltype(&::clGetProgramBuildInfo) GetProgramBuildInfo;
  decltype(&::clGetProgramInfo) GetProgramInfo;
  decltype(&::clReleaseProgram) ReleaseProgram;
  decltype(&::clCreateKernel) CreateKernel;
  decltype(&::clReleaseKernel) ReleaseKernel;
  decltype(&::clSetKernelArg) SetKernelArg;
  decltype(&::clEnqueueNDRangeKernel) EnqueueNDRangeKernel;
  decltype(&::clEnqueueBarrierWithWaitList) EnqueueBarrierWithWaitList;
  decltype(&::clCreateBuffer) CreateBuffer;
  decltype(&::clRetainMemObject) RetainMemObject;
  decltype(&::clReleaseMemObject) ReleaseMemObject;
  decltype(&::clGetMemObjectInfo) GetMemObjectInfo;
  decltype(&::clEnqueueReadBuffer) EnqueueReadBuffer;
  decltype(&::clEnqueueWriteBuffer) EnqueueWriteBuffer;
  decltype(&::clEnqueueCopyBuffer) EnqueueCopyBuffer;
  decltype(&::clWaitForEvents) WaitForEvents;
  decltype(&::clReleaseEvent) ReleaseEvent;
  decltype(&::clFinish) Finish;
};

// The loaded runtime, or null when the library or one of its entry points is missing. The
// library is loaded once per process and stays loaded.
const ClRuntime* clRuntime();

// Tests: the library name the next load tries (null restores "libOpenCL.so.1"), and a fresh
// load on the next call. The runtime already handed out stays valid.
void setClLibraryForTest(const char* name);

// The OpenCL device of the GPU tests: PoCL's CPU device, opened with its acceptance as the
// process-wide environment, so the kernel program is built once per test process (PoCL
// compiles at run time).
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/clbuffer.h"
#include "gpu/openclenv.h"
#include "gpu/pocl.h"

namespace gputest {

// A device buffer released with the object.
struct DeviceBuffer {
  cl_mem mem = nullptr;
  size_t bytes = 0;
  DeviceBuffer() = default;
  DeviceBuffer(const DeviceBuffer&) = delete;
  DeviceBuffer& operator=(const DeviceBuffer&) = delete;
  DeviceBuffer(DeviceBuffer&& o) noexcept : mem(o.mem), bytes(o.bytes) { o.mem = nullptr; }
  ~DeviceBuffer() {
    if (mem) clRuntime()->ReleaseMemObject(mem);
  }
};

// The process-wide environment and kernel table of the tests.
class ClDeviceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    UsePocl pocl;  // in force when the process environment is made
    env_ = clProcessEnvironment();
    table_ = clProcessKernelTable();
  }
  void SetUp() override {
    ASSERT_TRUE(env_->usable) << "the PoCL device did not open";
    ASSERT_EQ(table_->count, 19);
  }
  static OpenClKernelTable& table() { return *table_; }
  static OpenClEnvironment& env() { return *env_; }
  static cl_command_queue queue() { return env_->CurrentDevice()->queue; }

  template <class T>
  static DeviceBuffer upload(const std::vector<T>& host) {
    DeviceBuffer b;
    b.bytes = std::max<size_t>(host.size(), 1) * sizeof(T);
    cl_int status = CL_SUCCESS;
    b.mem = clRuntime()->CreateBuffer(env_->context, CL_MEM_READ_WRITE, b.bytes, nullptr, &status);
    EXPECT_EQ(status, CL_SUCCESS);
    if (!host.empty()) {
      EXPECT_EQ(clRuntime()->EnqueueWriteBuffer(queue(), b.mem, CL_TRUE, 0, host.size() * sizeof(T),
                                                host.data(), 0, nullptr, nullptr),
                CL_SUCCESS);
    }
    return b;
  }
  template <class T>
  static std::vector<T> download(const DeviceBuffer& b, size_t n) {
    std::vector<T> host(n);
    if (n) {
      EXPECT_EQ(clRuntime()->EnqueueReadBuffer(queue(), b.mem, CL_TRUE, 0, n * sizeof(T),
                                               host.data(), 0, nullptr, nullptr),
                CL_SUCCESS);
    }
    return host;
  }

 private:
  static inline OpenClEnvironment* env_ = nullptr;
  static inline OpenClKernelTable* table_ = nullptr;
};

// The position of the first value whose bits differ, or -1.
inline long firstBitDifference(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i])) return static_cast<long>(i);
  return -1;
}

}  // namespace gputest

// The OpenCL environment on this machine: PoCL's CPU device is the only one, so the default
// acceptance (AMD or ATI GPUs) finds nothing and the PoCL acceptance opens it.
#include <gtest/gtest.h>

#include <string>

#include "gpu/clfixture.h"
#include "gpu/openclenv.h"

namespace {

TEST(ClEnvironment, DefaultAcceptanceFindsNoPlatform) {
  OpenClEnvironment env;
  cl_platform_id p = nullptr;
  EXPECT_EQ(env.FindAmdPlatform(p), -5000);
  EXPECT_GE(env.platformCount, 1u);
  EXPECT_EQ(env.Open(), 0);
  EXPECT_FALSE(env.usable);
  EXPECT_EQ(env.CurrentDevice(), nullptr);
  EXPECT_FALSE(env.HasGlobalMemory(1));
  EXPECT_STREQ(env.DeviceName(), "");
}

TEST(ClEnvironment, AcceptanceDecidesWhatOpens) {
  struct Case {
    const char* what;
    ClAcceptance accept;
    int open;
  };
  const ClAcceptance& pocl = gputest::PoclAcceptance();
  auto with = [&](auto change) {
    ClAcceptance a = pocl;
    change(a);
    return a;
  };
  const Case cases[] = {
      {"PoCL", pocl, 1},
      // A platform is taken when any one part of the name list matches.
      {"second name part", with([](ClAcceptance& a) { a.platformNameParts = {"XYZ", "Computing"}; }),
       1},
      {"no name part", with([](ClAcceptance& a) { a.platformNameParts = {"ATI", "AMD"}; }), 0},
      {"no device of the type", with([](ClAcceptance& a) { a.deviceType = CL_DEVICE_TYPE_GPU; }), 0},
      // The first device must list the extension itself; a prefix of a name does not count.
      {"no such extension", with([](ClAcceptance& a) { a.fp64Extension = "cl_amd_fp64"; }), 0},
      {"extension prefix", with([](ClAcceptance& a) { a.fp64Extension = "cl_khr_fp"; }), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setClAcceptanceForTest(&c.accept);
    OpenClEnvironment env;
    EXPECT_EQ(env.Open(), c.open);
    EXPECT_EQ(env.usable, c.open == 1);
    EXPECT_EQ(env.CurrentDevice() != nullptr, c.open == 1);
    env.Release();
    EXPECT_EQ(env.context, nullptr);
    EXPECT_EQ(env.CurrentDevice(), nullptr);
  }
  setClAcceptanceForTest(nullptr);
}

TEST(ClEnvironment, OpenedDevice) {
  gputest::UsePocl pocl;
  OpenClEnvironment env;
  ASSERT_EQ(env.Open(), 1);
  EXPECT_EQ(env.deviceIndex, 0);
  EXPECT_GE(env.deviceCount, 1u);
  OpenClDevice* d = env.CurrentDevice();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->device, env.device);
  EXPECT_EQ(d->context, env.context);
  EXPECT_NE(d->queue, nullptr);
  EXPECT_STREQ(d->name, env.DeviceName());
  EXPECT_NE(std::string(env.DeviceName()), "");
  EXPECT_FALSE(env.DriverVersion().empty());
  // The largest buffer PoCL allows, in doubles, fits; one more does not.
  cl_ulong most = 0;
  ASSERT_EQ(clRuntime()->GetDeviceInfo(env.device, CL_DEVICE_MAX_MEM_ALLOC_SIZE, sizeof most,
                                       &most, nullptr),
            CL_SUCCESS);
  const int64_t n = static_cast<int64_t>(most / 8);
  EXPECT_TRUE(env.HasGlobalMemory(n));
  EXPECT_FALSE(env.HasGlobalMemory(n + 1));
  EXPECT_FALSE(env.HasGlobalMemory(INT64_MAX));
  EXPECT_TRUE(env.HasGlobalMemory(0));
}

// Without the runtime library the environment answers -1 and the program goes on.
TEST(ClEnvironment, MissingRuntime) {
  setClLibraryForTest("libOpenCL-not-installed.so.1");
  OpenClEnvironment env;
  const int open = env.Open();
  cl_platform_id p = nullptr;
  const int find = env.FindAmdPlatform(p);
  setClLibraryForTest(nullptr);
  EXPECT_EQ(open, -1);
  EXPECT_EQ(find, -1000);
  EXPECT_FALSE(env.usable);
  OpenClKernelTable table;
  table.Init(&env);  // nothing to build for
  EXPECT_EQ(table.count, 0);
  EXPECT_NE(clRuntime(), nullptr);  // the real runtime loads again
}

}  // namespace

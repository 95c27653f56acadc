// NSOLVE 5 end to end with the GPU mode forced: the engine's GPU choice on PoCL's processor
// device (accepted as the graphics device of the test), the GPU lock on a lock file of the
// test, and the solver family's OpenCL coupled multigrid (type 64); then the ways back to the
// processor cores: no device, the lock held by another analysis, and a device too small for
// the system (the family solves it as type 34). The displacements listed must agree with the
// dense solve and with the processor run of the same model, and the lock must be free after
// every run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/gpusel.h"
#include "gpu/clbuffer.h"
#include "gpu/clruntime.h"
#include "gpu/gpulock.h"
#include "gpu/pocl.h"
#include "matrixsolver/eqsolverentry.h"
#include "matrixsolver/gpuentry.h"
#include "solution/tests/solvefix.h"
#include "testsupport/tempdir.h"

namespace {

using solvefix::Loads;
using solvefix::Model;
using solvefix::RunSettings;

// Whether the GPU lock is free for another holder: a second open file description of the
// lock file tries the lock (flock keeps the descriptions apart, even in one process).
bool lockIsFree(const std::string& path) {
  const int fd = LockGpuFile(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The real back-end entries, watched: how often the lock was asked for, and whether it was
// held right after each request that reported it taken.
struct Watch {
  std::string path;
  int acquires = 0;
  int heldAfterAcquire = 0;
};
Watch gWatch;

void watchedAcquire(int& mode, int& result) {
  AcquireGpuMutexEntry(mode, result);
  ++gWatch.acquires;
  if (result == mode && !lockIsFree(gWatch.path)) ++gWatch.heldAfterAcquire;
}
const GpuEntries kWatched = {SelectGpuDeviceEntry, watchedAcquire};

// The device reports room for so few values that no system of the test fits on it.
constexpr cl_ulong kSmallAllocation = 4096;
decltype(ClRuntime::GetDeviceInfo) gRealDeviceInfo = nullptr;
cl_int CL_API_CALL smallDeviceInfo(cl_device_id device, cl_device_info what, size_t size,
                                   void* value, size_t* got) {
  const cl_int status = gRealDeviceInfo(device, what, size, value, got);
  if (status == CL_SUCCESS && what == CL_DEVICE_MAX_MEM_ALLOC_SIZE && value &&
      size >= sizeof(cl_ulong))
    std::memcpy(value, &kSmallAllocation, sizeof kSmallAllocation);
  return status;
}
// Puts smallDeviceInfo in the loaded runtime's table for the life of the object (the table is
// the runtime's own heap object, so it may be changed).
struct SmallDeviceMemory {
  SmallDeviceMemory() {
    rt_ = const_cast<ClRuntime*>(clRuntime());
    gRealDeviceInfo = rt_->GetDeviceInfo;
    rt_->GetDeviceInfo = smallDeviceInfo;
  }
  ~SmallDeviceMemory() { rt_->GetDeviceInfo = gRealDeviceInfo; }
  SmallDeviceMemory(const SmallDeviceMemory&) = delete;
  SmallDeviceMemory& operator=(const SmallDeviceMemory&) = delete;
  ClRuntime* rt_ = nullptr;
};

// The lines of standard output; a raw message record starts with its number on a line.
std::vector<std::string> lines(const std::string& out) {
  std::vector<std::string> v;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}
bool hasRecord(const std::vector<std::string>& out, const std::string& id) {
  for (const std::string& l : out)
    if (l == id) return true;
  return false;
}

class GpuRun : public solvefix::SolutionPhase {
 protected:
  // The solver family's device environment is made once per process: with PoCL accepted.
  static void SetUpTestSuite() {
    gputest::UsePocl pocl;
    usable_ = clRuntime() && clProcessEnvironment()->usable;
  }
  void SetUp() override {
    solvefix::SolutionPhase::SetUp();
    ASSERT_TRUE(usable_) << "the PoCL device did not open (or the process had opened the "
                            "device environment without it before)";
    lock_ = lockDir_.file("gpu.lock");
    setGpuLockPathForTest(lock_.c_str());
    gWatch = Watch{};
    gWatch.path = lock_;
    setGpuEntriesForTest(&kWatched);
  }
  void TearDown() override {
    setGpuEntriesForTest(nullptr);
    ReleaseGpuMutexEntry();
    setGpuLockPathForTest(nullptr);
    solvefix::SolutionPhase::TearDown();
  }

  // One run of the model with GPU mode `igpu` (2: forced); its standard output in `out`.
  std::string runWith(const Model& m, const Loads& load, int igpu, std::string& out) {
    RunSettings r;
    r.nsolve = 5;
    r.cards = [igpu](kortest::Header& h) { h.b[8] = igpu; };
    testing::internal::CaptureStdout();
    const std::string status = solve(m, r, {load});
    out = testing::internal::GetCapturedStdout();
    return status;
  }

  testsupport::TempDir lockDir_{"gpurun_"};
  std::string lock_;
  static inline bool usable_ = false;
};

TEST_F(GpuRun, ForcedGpuModeSolvesOnTheDeviceAndFallsBackToTheProcessor) {
  const Model m = solvefix::solverRunBox();
  const Loads load = solvefix::solverRunLoad(m);
  const auto ref = solvefix::referenceSolve(m, {load});

  // The processor run: no GPU mode, type 33.
  std::string out;
  ASSERT_EQ(runWith(m, load, 0, out), "done") << screen();
  const std::string processor = listing();
  ASSERT_LT(tableError(processor, 0, m, ref[0]), 1e-6);
  EqSolverReport report{};
  EqSolverLastReport(&report);
  EXPECT_EQ(report.type, 33);
  EXPECT_EQ(gWatch.acquires, 0);

  enum Way { Device, NoDevice, LockHeld, SmallDevice };
  struct Case {
    const char* what;
    Way way;
    int type;               // the solver type the family ran
    const char* message;    // the GPU choice's message
    bool locked;            // the run held the lock
  };
  const Case cases[] = {
      {"device", Device, 64, "302143", true},
      {"no device accepted", NoDevice, 33, "302144", false},
      {"lock held by another analysis", LockHeld, 33, "202050", false},
      {"device too small for the system", SmallDevice, 34, "302143", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    std::string status;
    {
      std::optional<gputest::UsePocl> pocl;
      if (c.way != NoDevice) pocl.emplace();
      std::optional<SmallDeviceMemory> small;
      if (c.way == SmallDevice) small.emplace();
      int other = -1;
      if (c.way == LockHeld) other = LockGpuFile(lock_);
      status = runWith(m, load, 2, out);
      if (other >= 0) close(other);
    }
    ASSERT_EQ(status, "done") << screen();
    const std::vector<std::string> said = lines(out);
    EXPECT_TRUE(hasRecord(said, c.message)) << out;
    EXPECT_EQ(engineState().SOLOPT.ISOLID, c.locked ? 64 : 33);
    EqSolverLastReport(&report);
    EXPECT_EQ(report.type, c.type);
    EXPECT_EQ(report.code, 0) << report.reason;
    if (c.type == 64) {
      EXPECT_STREQ(report.solverName, "ZSEqSolverOpenCLBiCGStabAmgKorbe");
      EXPECT_GT(report.iterations, 0);
    }
    EXPECT_EQ(gWatch.acquires, c.way == NoDevice ? 0 : 1);
    EXPECT_EQ(gWatch.heldAfterAcquire, c.locked ? 1 : 0);
    EXPECT_TRUE(lockIsFree(lock_)) << "the lock is free again after the run";
    const std::string text = listing();
    EXPECT_LT(tableError(text, 0, m, ref[0]), 1e-6);
    EXPECT_LT(solvefix::listedDifference(text, processor, m), 1e-6);
  }
}

}  // namespace

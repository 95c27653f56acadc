// Factory table, driver and engine entry: report lines, failures found by the driver, the
// OpenCL fallback, thread counts, validation of what is handed over.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "gpu/clbuffer.h"
#include "matrixsolver/eqsolverentry.h"
#include "splitfixtures.h"
#include "zseqfactory.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// What the fake solver does and what it saw.
struct FakeConfig {
  // When set, SolveSysEquations hands back result and sumResidual as they stand and runs no sweep,
  // so a test can show the driver an outcome that a real iteration would hardly give.
  bool forceResult = false;
  double result = 0.0;
  double sumResidual = 0.0;
  bool failSetSize = false;
  bool enoughDevice = true;
  // Set on entry to SolveSysEquations, before the forced result is looked at, so false means the
  // driver gave up before the solve.
  bool solved = false;
  int32_t threadsSeen = 0;
  int32_t memoryKbSeen = -1;
  // Type numbers in the order the factory was asked for them, including a request that was
  // answered with null.
  std::vector<int32_t> created;
};
// The driver creates the solver itself through a plain function pointer, so a test has no hold on
// the object. This global carries orders in and observations out, and a test that runs the driver
// several times has to reset it in between.
FakeConfig gFake;

// A plain Jacobi iteration on the base kernels, or a forced result.
class FakeSolver : public ZSEqSolver {
 public:
  explicit FakeSolver(int32_t type) : type_(type) {}
  void SetSize(int32_t n) override {
    ZSEqSolver::SetSize(n);
    // The base class does its own sizing first; the error is raised afterwards, so the driver sees
    // a load that failed although the object exists.
    if (gFake.failSetSize) SetErrorCode(-101);
  }
  double SolveSysEquations() override {
    gFake.solved = true;
    gFake.threadsSeen = mThreads;
    if (gFake.forceResult) {
      mSumResidual = gFake.sumResidual;
      mIterations = 7;
      return gFake.result;
    }
    // The extra element keeps the buffer non-empty even when there are no active DOFs.
    std::vector<double> scratch(mActiveCount + 1);
    const int32_t maxIt = GetMaxIterations();
    // The condensed row of the coupled set has to exist before the first sweep and residual, which
    // work from it.
    BuildCoupledRow();
    // The member itself is the loop counter, so after a break or at the limit it holds the number
    // of completed sweeps.
    for (mIterations = 0; mIterations < maxIt;) {
      JacobiSweep(mSysRhs, mSysUnknowns, scratch.data(), 1.0);
      ++mIterations;
      ComputeResidual();
      mSumResidual = NormL2(mWork.get());
      // The negated comparison matters for NaN: NaN > tol is false, so the loop ends at once and
      // returns the NaN, where a plain "<= tol" test would go on to the iteration limit.
      if (!(mSumResidual > mResidualTol)) break;
    }
    return mSumResidual;
  }
  // Type 64 alone can answer no; the other types ignore enoughDevice, which lets the fallback
  // object of type 34 go on and solve.
  bool HasEnoughDeviceMemory() override { return type_ != 64 || gFake.enoughDevice; }
  const char* GetName() override { return type_ == 64 ? "FakeDevice" : "FakeSolver"; }

 private:
  int32_t type_;
};

// Matches the creator signature the driver expects. Type 99 is recorded and then answered with
// null, which gives tests a way to make a creation fail; any other number gives a new solver.
ZSEqSolver* FakeCreate(int32_t type, int32_t, int32_t memoryKb, int32_t) {
  gFake.created.push_back(type);
  gFake.memoryKbSeen = memoryKb;
  return type == 99 ? nullptr : new FakeSolver(type);
}

// A 2-D Poisson system in split form with b = A x*.
struct System {
  // Members are initialised in declaration order, and that order is needed here: s is built from
  // m, and b from m and xStar.
  fx::Rows m = fx::Poisson2D(4, 4);
  SplitCsrMatrix s = fx::ToSplit(m);
  std::vector<double> xStar = fx::RandomVector(16, 3);
  std::vector<double> b = fx::Apply(m, xStar);
  std::vector<double> x = std::vector<double>(16, 0.0);
  std::vector<int32_t> active = fx::Iota(16);
  int32_t Run(int32_t type, int32_t flags, double tol = 1e-10, int32_t threads = 1,
              EqSolverCreator create = &FakeCreate) {
    // The first 16 is the number of DOFs, the second the number of active ones. The 5 after the
    // thread count is the memory figure that arrives in memoryKbSeen.
    return RunEqSolverWith(create, type, flags, threads, 5, 1, 16, x.data(), b.data(), 0, nullptr,
                           16, active.data(), s.values.data(), s.lowerRowStart.data(),
                           s.upperRowStart.data(), s.colIndex.data(), tol, 1e-6);
  }
};

// Splits at newlines. A final newline adds no empty element, so an empty string in the result is a
// blank line that was really printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    // The solver status outlives a single solver object, so it is cleared before each test and
    // again in TearDown; otherwise an error provoked here could show up in a later test.
    EqSolverStatusReset();
    gFake = FakeConfig();
  }
  void TearDown() override { EqSolverStatusReset(); }
};

// Types whose classes are part of this build (the CUDA types answer "no device" here).
const std::vector<int32_t> kBuiltTypes = {1, 11, 12, 21, 22, 23, 24, 25, 31, 32, 33, 34, 64};

TEST_F(Driver, EveryTypeNumberGivesItsClassOrAFailure) {
  System sys;
  for (int32_t type = -1; type <= 70; ++type) {
    const EqSolverTypeEntry* e = FindEqSolverType(type);
    // The factory must return an object for exactly the numbers in kBuiltTypes and null for the
    // rest of -1 to 70.
    const bool built = std::find(kBuiltTypes.begin(), kBuiltTypes.end(), type) != kBuiltTypes.end();
    ZSEqSolver* z = CreateEqSolver(type, 3, 10, 1);
    EXPECT_EQ(z != nullptr, built) << type;
    if (z) {
      // rfind with position 0 can match at the start alone, so this is a prefix test.
      EXPECT_EQ(std::string(z->GetName()).rfind("ZSEqSolver", 0), 0u) << type;
    }
    delete z;
    if (built) continue;
    CaptureStdout();
    // Uses the real factory, not the fake one. A number outside the table must give
    // kEqSolverNoClass, and a listed device type that was not created kEqSolverNoDevice.
    const int32_t code = sys.Run(type, 1, 1e-10, 1, &CreateEqSolver);
    const std::vector<std::string> out = Lines(GetCapturedStdout());
    if (!e)
      EXPECT_EQ(code, kEqSolverNoClass) << type;
    else
      EXPECT_EQ(code, e->device ? kEqSolverNoDevice : kEqSolverNoClass) << type;
    // One failure line that names the type, no report lines.
    ASSERT_EQ(out.size(), 1u) << type;
    EXPECT_NE(out[0].find("type " + std::to_string(type)), std::string::npos) << out[0];
  }
  // The table holds exactly the family's numbers.
  std::vector<int32_t> listed;
  // Walking the numbers upwards gives a sorted list, so the comparison does not depend on the
  // order of entries inside the table.
  for (int32_t type = 0; type < 100; ++type)
    if (FindEqSolverType(type)) listed.push_back(type);
  EXPECT_EQ(listed, (std::vector<int32_t>{1, 11, 12, 21, 22, 23, 24, 25, 31, 32, 33, 34, 41, 42,
                                          43, 44, 64}));
  for (int32_t type : {33, 34, 43, 44, 64}) EXPECT_TRUE(FindEqSolverType(type)->takesUpperTriangle);
  for (int32_t type : {41, 42, 43, 44, 64}) EXPECT_TRUE(FindEqSolverType(type)->device);
}

TEST_F(Driver, ReportLinesWithPrintFlags) {
  System sys;
  CaptureStdout();
  // Type 5 is not in the real table, but the fake factory accepts it, so these tests depend on no
  // real solver class.
  EXPECT_EQ(sys.Run(5, 1), 0);
  const std::vector<std::string> out = Lines(GetCapturedStdout());
  // Fatal on a mismatch, because the lines below index up to out[7].
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[0], "     FakeSolver");
  EXPECT_EQ(out[1], " Load system equations ... ");
  EXPECT_EQ(out[2], " Launch solver ... ");
  EXPECT_EQ(out[3], "");
  // The numbers and times vary from run to run, so the report lines are compared by their labels.
  EXPECT_EQ(out[4].rfind(" Residual norm of the solution   : ", 0), 0u) << out[4];
  EXPECT_EQ(out[5].rfind(" Max solution error              : ", 0), 0u) << out[5];
  EXPECT_EQ(out[6].rfind(" No iterations                   : ", 0), 0u) << out[6];
  EXPECT_EQ(out[7].rfind(" Total elapsed time for analysis : ", 0), 0u) << out[7];
  EXPECT_EQ(out[7].substr(out[7].size() - 4), " sec");
  // Recomputes the residual from the matrix rows, independently of the solver kernels and of what
  // the report claims.
  EXPECT_LT(fx::ResidualNorm(sys.m, sys.x, sys.b), 1e-10);
}

TEST_F(Driver, SilentWithoutPrintFlagsAndTheResultIsZero) {
  System sys;
  CaptureStdout();
  EXPECT_EQ(sys.Run(5, 0), 0);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_TRUE(gFake.solved);
  EXPECT_EQ(gFake.memoryKbSeen, 5);
}

TEST_F(Driver, FailuresOfTheSolveComeBackWhateverThePrintFlags) {
  struct Case {
    const char* what;
    double result, sumResidual;
    int32_t flags, expect;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The tolerance in the loop below is 1e-8. A result of -102 must win over a residual of 1e-12
  // that would pass as converged, while 1e-3 lies above the tolerance. -0.5 is negative but no
  // whole status code, so it must come back as not converged and not be cut to 0, which means
  // success.
  const Case cases[] = {
      {"status behind a small residual, flags set", -102, 1e-12, 1, -102},
      {"status, no flags", -101, 1e-12, 0, -101},
      {"limit reached above the tolerance", 1e-3, 1e-3, 1, kEqSolverNotConverged},
      {"limit reached, no flags", 1e-3, 1e-3, 0, kEqSolverNotConverged},
      {"not a number", nan, nan, 19, kEqSolverNotFinite},
      {"infinite", inf, inf, 0, kEqSolverNotFinite},
      {"negative fraction is no success", -0.5, 0.0, 0, kEqSolverNotConverged},
  };
  for (const Case& c : cases) {
    System sys;
    gFake = FakeConfig();
    gFake.forceResult = true;
    gFake.result = c.result;
    gFake.sumResidual = c.sumResidual;
    CaptureStdout();
    EXPECT_EQ(sys.Run(5, c.flags, 1e-8), c.expect) << c.what;
    const std::string out = GetCapturedStdout();
    // The failure message is expected for the cases with flags 0 as well.
    EXPECT_NE(out.find(" *** Equation solver: FakeSolver"), std::string::npos) << c.what << out;
  }
}

TEST_F(Driver, NotANumberInTheRightHandSideIsAFailure) {
  System sys;
  sys.b[5] = std::numeric_limits<double>::quiet_NaN();
  CaptureStdout();
  EXPECT_EQ(sys.Run(5, 0), kEqSolverNotFinite);
  EXPECT_NE(GetCapturedStdout().find("not a finite number"), std::string::npos);
}

TEST_F(Driver, FailedLoadIsReportedWithoutSolving) {
  System sys;
  gFake.failSetSize = true;
  CaptureStdout();
  EXPECT_EQ(sys.Run(5, 0), -101);
  EXPECT_NE(GetCapturedStdout().find("a host memory allocation failed"), std::string::npos);
  // The error was raised during loading, so the driver must stop between loading and launching.
  EXPECT_FALSE(gFake.solved);
}

TEST_F(Driver, OpenClTypeFallsBackWhenTheDeviceIsTooSmall) {
  System sys;
  gFake.enoughDevice = false;
  CaptureStdout();
  EXPECT_EQ(sys.Run(64, 2), 0);
  const std::vector<std::string> out = Lines(GetCapturedStdout());
  // The device object is created first and then replaced. The output below shows the same: the
  // load and launch lines appear twice, once under each name, so the second object gets the system
  // loaded afresh.
  EXPECT_EQ(gFake.created, (std::vector<int32_t>{64, 34}));
  // Report lines may follow the six that are checked, hence a lower bound and not an exact count.
  ASSERT_GE(out.size(), 6u);
  EXPECT_EQ(out[0], "     FakeDevice");
  EXPECT_EQ(out[1], " Load system equations ... ");
  EXPECT_EQ(out[2], " Launch solver ... ");
  EXPECT_EQ(out[3], "     FakeSolver");
  EXPECT_EQ(out[4], " Load system equations ... ");
  EXPECT_EQ(out[5], " Launch solver ... ");
  // With enough device memory the first object solves.
  System again;
  gFake = FakeConfig();
  EXPECT_EQ(again.Run(64, 0), 0);
  EXPECT_EQ(gFake.created, (std::vector<int32_t>{64}));
  // A fallback that cannot be created is a failure: type 34 is part of the build, so its
  // missing object counts as an allocation failure.
  gFake = FakeConfig();
  gFake.enoughDevice = false;
  // A lambda without captures converts to the plain function pointer. It turns the request for 34
  // into 99, for which FakeCreate returns null, while 64 is passed on unchanged.
  EXPECT_EQ(again.Run(64, 0, 1e-10, 1,
                      [](int32_t type, int32_t c, int32_t m, int32_t t) -> ZSEqSolver* {
                        return FakeCreate(type == 34 ? 99 : type, c, m, t);
                      }),
            -101);
}

TEST_F(Driver, ThreadCountsAreRaisedAndCapped) {
  struct Case {
    int32_t given, expect;
  };
  const int procs = omp_get_num_procs();
  // Counts below 1 are raised to 1, and counts above the number of processors are lowered to it:
  // procs + 50 becomes procs.
  for (const Case& c : {Case{0, 1}, Case{-4, 1}, Case{1, 1}, Case{procs + 50, procs}}) {
    System sys;
    gFake = FakeConfig();
    EXPECT_EQ(sys.Run(5, 0, 1e-10, c.given), 0);
    EXPECT_EQ(gFake.threadsSeen, c.expect) << c.given;
  }
}

TEST_F(Driver, InvalidSystemsAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(System&);
    const char* says;
  };
  // Each case breaks one rule of the 16-DOF system. Valid DOF numbers are 0 to 15, so 16 is the
  // first one too large; swapping two neighbouring row pointers makes row 4 end before it starts.
  const Case cases[] = {
      {"active DOF out of range", [](System& s) { s.active[3] = 16; }, "active DOF 16"},
      {"negative active DOF", [](System& s) { s.active[0] = -1; }, "active DOF -1"},
      {"upper range backwards",
       [](System& s) { std::swap(s.s.upperRowStart[4], s.s.upperRowStart[5]); }, "row 4"},
      {"lower range inside the diagonal block", [](System& s) { s.s.lowerRowStart[0] = 3; },
       "lower row pointers of row 0"},
      {"column out of range", [](System& s) { s.s.colIndex[s.s.upperRowStart[2]] = 40; },
       "column 40"},
  };
  for (const Case& c : cases) {
    System sys;
    c.spoil(sys);
    gFake = FakeConfig();
    CaptureStdout();
    EXPECT_EQ(sys.Run(5, 0), kEqSolverBadSystem) << c.what;
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find(c.says), std::string::npos) << c.what << ": " << out;
    // No solver was requested, so the check comes before the factory is called.
    EXPECT_TRUE(gFake.created.empty()) << c.what;
  }
}

// A system long enough for the check's blocks on the team: of two faulty rows in different
// blocks the message names the first, on one thread and on eight.
TEST_F(Driver, FirstFaultyRowIsNamedOnAnyThreadCount) {
  const int32_t n = 150 * 150;
  const fx::Rows m = fx::Poisson2D(150, 150);
  for (const int32_t threads : {1, 8}) {
    SplitCsrMatrix s = fx::ToSplit(m);
    // The later row is spoiled with column n + 7 and the earlier one with n + 5. With n = 22500
    // the message must name row 9000 and column 22505, so the column also tells which fault was
    // reported.
    s.colIndex[s.upperRowStart[20000]] = n + 7;
    s.colIndex[s.upperRowStart[9000]] = n + 5;
    std::vector<double> x(n, 0.0), b(n, 1.0);
    std::vector<int32_t> active = fx::Iota(n);
    gFake = FakeConfig();
    CaptureStdout();
    // The driver caps the thread count at the number of processors, so on a small machine the run
    // with 8 uses fewer.
    EXPECT_EQ(RunEqSolverWith(&FakeCreate, 5, 0, threads, 5, 1, n, x.data(), b.data(), 0, nullptr,
                              n, active.data(), s.values.data(), s.lowerRowStart.data(),
                              s.upperRowStart.data(), s.colIndex.data(), 1e-10, 1e-6),
              kEqSolverBadSystem);
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("row 9000 holds column " + std::to_string(n + 5)), std::string::npos)
        << threads << ": " << out;
    EXPECT_TRUE(gFake.created.empty());
  }
}

TEST_F(Driver, HandOverFormIsSplitForTypesThatNeedBothParts) {
  // Type 1 needs the split form: the driver builds it from the upper triangle.
  System sys;
  const fx::UpperCsr u = fx::ToUpper(sys.m);
  // Working copies: the interface takes pointers to modifiable data, and u must stay as it was for
  // the later comparison.
  std::vector<int32_t> rows = u.rowStart, cols = u.cols;
  std::vector<double> vals = u.vals;
  const int32_t code =
      RunEqSolverWith(&FakeCreate, 1, 0, 1, 0, 1, 16, sys.x.data(), sys.b.data(), 0, nullptr, 16,
                      sys.active.data(), vals.data(), nullptr, rows.data(), cols.data(), 1e-10, 1e-6);
  EXPECT_EQ(code, 0);
  EXPECT_LT(fx::ResidualNorm(sys.m, sys.x, sys.b), 1e-10);
  EXPECT_EQ(vals, u.vals);  // the caller's arrays are untouched
  // A hand-over row that does not start with its diagonal is refused.
  std::swap(cols[rows[3]], cols[rows[3] + 1]);
  CaptureStdout();
  EXPECT_EQ(RunEqSolverWith(&FakeCreate, 1, 0, 1, 0, 1, 16, sys.x.data(), sys.b.data(), 0, nullptr,
                            16, sys.active.data(), vals.data(), nullptr, rows.data(), cols.data(),
                            1e-10, 1e-6),
            kEqSolverBadSystem);
  EXPECT_NE(GetCapturedStdout().find("row 3 does not begin with its diagonal"), std::string::npos);
}

TEST_F(Driver, EngineEntryStoresItsResult) {
  System sys;
  const fx::UpperCsr u = fx::ToUpper(sys.m);
  std::vector<int32_t> rows = u.rowStart, cols = u.cols;
  std::vector<double> vals = u.vals;
  const int32_t n = 16, nnz = static_cast<int32_t>(cols.size()), comps = 3, flags = 0,
                threads = 1, unused = 10000;
  const double tol = 1e-8, frac = 1e-6;
  // Starts away from the success value 0, so an entry that stored nothing could not pass for a
  // solved system.
  int32_t result = 1;
  struct Case {
    int32_t type, expect;
  };
  // The CUDA types find no device here (built with nvcc or not); type 64 solves on the
  // OpenCL device, or as type 34 when there is none.
  for (const Case& c : {Case{2, kEqSolverNoClass}, Case{41, kEqSolverNoDevice},
                        Case{42, kEqSolverNoDevice}, Case{43, kEqSolverNoDevice},
                        Case{44, kEqSolverNoDevice}, Case{64, 0}}) {
    // Captured to keep the expected failure lines out of the test log; the text is dropped after
    // the call.
    CaptureStdout();
    EXPECT_EQ(EqSolverEngineEntry(&c.type, vals.data(), sys.x.data(), sys.b.data(), &n,
                                  rows.data(), cols.data(), &nnz, &comps, &n, sys.active.data(),
                                  &tol, &frac, &flags, &threads, &unused, &result),
              c.expect);
    GetCapturedStdout();
    EXPECT_EQ(result, c.expect) << c.type;
    if (c.type == 64) {
      // Without a usable device environment (none unless a test of this process opened
      // PoCL) the family solved it as type 34.
      EqSolverReport report{};
      // The report names the type that actually solved, which can differ from the type asked for.
      EqSolverLastReport(&report);
      EXPECT_EQ(report.type, clProcessEnvironment()->usable ? 64 : 34);
    }
  }
  // Row pointers reaching past the stored entries.
  const int32_t small = nnz - 1, type = 33;
  // The entry count passed is one less than the real one, so the last row pointer reaches one
  // position too far although the arrays themselves are intact.
  CaptureStdout();
  EXPECT_EQ(EqSolverEngineEntry(&type, vals.data(), sys.x.data(), sys.b.data(), &n, rows.data(),
                                cols.data(), &small, &comps, &n, sys.active.data(), &tol, &frac,
                                &flags, &threads, &unused, &result),
            kEqSolverBadSystem);
  EXPECT_NE(GetCapturedStdout().find("stored entries"), std::string::npos);
}

}  // namespace

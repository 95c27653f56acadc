// The device coupled multigrid solver: solves of an elasticity box and a Poisson matrix against
// band elimination and the processor coupled solver, the preconditioning sweep against a host
// block Gauss-Seidel sweep over the host twins of the same hierarchies, the skip scheme and
// report lines, the thread count, and the choice of the fallback.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gpu/amgtwin.h"
#include "gpu/clfixture.h"
#include "gpu/componentsplit.h"
#include "gpu/gpuamgcoupled.h"
#include "gpu/gpukrylov.h"
#include "gpu/hostamglevel.h"
#include "gpu/penaltybox.h"
#include "gpu/zseqamgcoupledopencl.h"
#include "zseqamgcoupled.h"

namespace {

using gputest::Bandwidth;
using gputest::HostAmgLevel;
using gputest::HostGpuSolver;
using gputest::PenaltyBox;
using gputest::RelativeError;

using HostCoupled = ZSEqSolverGpuAmgCoupled<ZSEqSolverGpuBiCGStab<HostGpuSolver>, HostAmgLevel>;
using ClCoupled = ZSEqSolverOpenCLAmgCoupled<ZSEqSolverOpenCLBiCGStab>;

// Exercises the coupled solver on two back ends: the OpenCL one for the numerical checks of
// solutions and of the preconditioning sweep, the host one for printed lines, thread count and
// choice of path. A System owns the matrix, right-hand side and solution, Load hands them to a
// solver, and the test then adjusts thresholds or limits before it solves. The fallback's
// iteration count tells which path gave the solution. The solver status outlives a solver, so a
// guard resets it before and after each case, which keeps a value such as -301 out of the next
// one.
struct StatusGuard {
  StatusGuard() { EqSolverStatusReset(); }
  ~StatusGuard() { EqSolverStatusReset(); }
};

// ZS_AMG_SKIP set (or unset, with null) for the life of the object.
struct SkipVariable {
  // Null actively removes the variable, so a value inherited from the shell cannot change the
  // unset cases. The destructor also removes it rather than restoring an earlier value.
  explicit SkipVariable(const char* value) {
    if (value)
      setenv("ZS_AMG_SKIP", value, 1);
    else
      unsetenv("ZS_AMG_SKIP");
  }
  ~SkipVariable() { unsetenv("ZS_AMG_SKIP"); }
};

// A system and its arrays, as the driver hands them to a solver.
struct System {
  fx::Rows rows;
  int32_t nc = 1;
  std::vector<int32_t> active, coupled;
  SplitCsrMatrix split;
  std::vector<double> b, x;
  // Every equation outside the coupled set becomes active, in ascending order. The right-hand side
  // comes from a fixed seed, so two Systems built from the same rows pose the same problem and
  // their solutions can be compared.
  System(fx::Rows m, int32_t components, std::vector<int32_t> coupledSet = {})
      : rows(std::move(m)), nc(components), coupled(std::move(coupledSet)) {
    std::vector<char> c(rows.n, 0);
    for (int32_t j : coupled) c[j] = 1;
    for (int32_t i = 0; i < rows.n; ++i)
      if (!c[i]) active.push_back(i);
    split = fx::ToSplit(rows);
    b = fx::RandomVector(rows.n, 21);
    x.assign(rows.n, 0.0);
  }
  template <class S>
  void Load(S& s, double tol) {
    s.SetSize(rows.n);
    // The solver gets pointers into this object's vectors and leaves its solution in x, so the
    // System has to outlive the solve and its vectors must not be resized in between.
    s.SetMatrix(split.lowerRowStart.data(), split.upperRowStart.data(), split.colIndex.data(),
                split.values.data(), b.data(), x.data());
    s.SetCoupledDofs(static_cast<int32_t>(coupled.size()), coupled.data());
    s.SetActiveDofs(static_cast<int32_t>(active.size()), active.data());
    SetTolerances(&s, tol, 1.0);
  }
};

// --- solves

class GpuAmgCoupledOpenCl : public gputest::ClDeviceTest {};

TEST_F(GpuAmgCoupledOpenCl, SolvesElasticityAndPoissonLikeBandEliminationAndTheProcessorSolver) {
  struct Case {
    const char* name;
    fx::Rows rows;
    int32_t nc;
  };
  for (const Case& c : {Case{"elasticity box, 3 components", PenaltyBox(8), 3},
                        Case{"3-D Poisson, 1 component", fx::Poisson3D(14, 14, 14), 1}}) {
    SCOPED_TRACE(c.name);
    StatusGuard guard;
    System sys(c.rows, c.nc);
    const std::vector<double> want = gputest::BandSolve(sys.rows, Bandwidth(sys.rows), sys.b);
    // The tolerance is an absolute residual norm, so it is scaled by the norm of b to ask for the
    // same relative accuracy in both cases.
    const double tol = 1e-10 * fx::Norm(sys.b);
    ClCoupled solver(c.nc);
    EXPECT_STREQ(solver.GetName(), "ZSEqSolverOpenCLBiCGStabAmgCoupled");
    sys.Load(solver, tol);
    ASSERT_TRUE(solver.HasEnoughDeviceMemory());
    // The multigrid path for this size.
    solver.mSizeThresholdA = 0;
    solver.mMinMultigridSize = 0;
    const double res = solver.SolveSysEquations();
    ASSERT_EQ(EqSolverStatusGet(), 0.0);
    EXPECT_LE(res, tol);
    EXPECT_EQ(solver.mFallback->mIterations, 0) << "the fallback did not run";
    EXPECT_GT(solver.mIterations, 0);
    EXPECT_LT(solver.mIterations, 60) << "the multigrid sweep preconditions";
    EXPECT_LE(RelativeError(sys.x, want), 1e-6);
    EXPECT_FALSE(solver.mComponents[0]) << "components released after the solve";

    // The processor solver needs a System of its own: sys.x already holds the device solution, and
    // starting from it would make the comparison meaningless.
    System cpuSys(c.rows, c.nc);
    ZSEqSolverAmgCoupled<ZSEqSolverBiCGStab> cpu(c.nc);
    ASSERT_TRUE(cpu.SetSizeThreshold(0));
    cpuSys.Load(cpu, tol);
    EXPECT_LE(cpu.SolveSysEquations(), tol);
    EXPECT_LE(RelativeError(sys.x, cpuSys.x), 1e-6);
  }
}

// The sweep on the device against the same sweep on the host over the twins of the
// hierarchies, with the coupling rows of the whole matrix.
TEST_F(GpuAmgCoupledOpenCl, PreconditionEqualsAHostBlockGaussSeidelSweep) {
  struct Case {
    const char* name;
    fx::Rows rows;
    int32_t nc;
    std::vector<int32_t> coupled;
  };
  for (const Case& c : {Case{"elasticity box", PenaltyBox(8), 3, {}},
                        Case{"elasticity box with a coupled set", PenaltyBox(8), 3, {301, 601, 902}}}) {
    SCOPED_TRACE(c.name);
    StatusGuard guard;
    System sys(c.rows, c.nc, c.coupled);
    ClCoupled solver(c.nc);
    sys.Load(solver, 1e-8);
    // The set-up is taken step by step instead of through SolveSysEquations, so that the test can
    // stop between building the hierarchies and uploading them, and can call Precondition on a
    // vector of its choice.
    ASSERT_TRUE(solver.UploadSystem(1));
    solver.CountComponentDofs();
    for (int32_t k = 0; k < c.nc; ++k) ASSERT_TRUE(solver.CreateComponentPreconditioner(k));
    solver.ExtractComponentMatrices();
    ZSEqSolverOpenCLAmgPreconditioner* levels[6];
    for (int32_t k = 0; k < c.nc; ++k) levels[k] = solver.mComponents[k].get();
    ASSERT_EQ(BuildComponentHierarchies(levels, c.nc, c.nc), 0.0);
    std::vector<std::vector<gputest::TwinLevel>> twins;
    for (int32_t k = 0; k < c.nc; ++k) {
      EXPECT_GE(levels[k]->LevelCount(), 2);
      // The snapshot has to come before UploadLevel, which frees the host arrays that it copies.
      twins.push_back(gputest::Snapshot(*levels[k]));
      ASSERT_TRUE(levels[k]->UploadLevel(1));
    }
    const gputest::Expected e =
        gputest::Extract(gputest::SplitCase{c.name, c.rows, c.nc, sys.active, c.coupled});
    // A non-empty coupled set counts as a single unknown, number 0 of component 0, and the active
    // equations follow it. With the set {301, 601, 902} the device size is therefore the number of
    // active equations plus one, although by index modulo 3 those equations would fall into
    // components 1, 1 and 2.
    const int32_t n = e.deviceSize;
    ASSERT_EQ(solver.mDeviceSize, n);
    const std::vector<double> r = fx::RandomVector(n, 31);
    ClBuffer dr, dz;
    ASSERT_TRUE(solver.mDev.AllocDoubles(n, dr) && solver.mDev.AllocDoubles(n, dz));
    ASSERT_TRUE(solver.mDev.Write(dr, r.data(), n * sizeof(double)));
    solver.mPrecondIn = &dr;
    solver.mPrecondOut = &dz;
    solver.Precondition();
    ASSERT_EQ(EqSolverStatusGet(), 0.0);
    std::vector<double> z(n);
    ASSERT_TRUE(solver.mDev.Read(dz, z.data(), n * sizeof(double)));
    std::vector<double> want(n, 0.0);
    // Components are solved in ascending order. Each right-hand side is the input minus the
    // coupling to components already solved, so component 0 sees r alone, 1 sees the new values of
    // 0, and 2 sees those of both.
    for (int32_t k = 0; k < c.nc; ++k) {
      const std::vector<int32_t>& map = e.map[k];
      std::vector<double> bk(map.size());
      for (size_t l = 0; l < map.size(); ++l) {
        double s = r[map[l]];
        // Scanning all n columns is harmless: the expected coupling rows hold entries for lower
        // components only, and the rest are zero.
        for (int32_t d = 0; d < n; ++d) s -= e.coupling[k][l][d] * want[d];
        bk[l] = s;
      }
      const std::vector<double> xk = gputest::TwinCycle(twins[k], 0, bk);
      // The result is scattered through the index map before the next component starts; delaying
      // it to the end of the loop would turn the sweep into block Jacobi.
      for (size_t l = 0; l < map.size(); ++l) want[map[l]] = xk[l];
    }
    double d = 0.0, m = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      d = std::max(d, std::fabs(z[i] - want[i]));
      m = std::max(m, std::fabs(want[i]));
    }
    // The largest difference is taken relative to the largest expected value. A small tolerance is
    // needed because the twin solves its coarsest level by dense elimination, so equal bits cannot
    // be expected.
    EXPECT_LE(d / m, 1e-12);
    // Both members point at the local buffers dr and dz, so they are cleared before the buffers go
    // away and the solver is destroyed.
    solver.mPrecondIn = solver.mPrecondOut = nullptr;
    dr.Release();
    dz.Release();
  }
}

// --- set-up lines, skip scheme and threads (host back end)

std::string SetUpOutput(HostCoupled& solver) {
  testing::internal::CaptureStdout();
  solver.SetUp();
  return testing::internal::GetCapturedStdout();
}

TEST(GpuAmgCoupled, SkipSchemeAndReportLines) {
  struct Case {
    const char* variable;
    int32_t flags;
    int32_t scheme;
    bool skipLine;
  };
  // Bit 2 of the flags allows the scheme line, but it appears only when the variable is set: unset
  // with flags 2 prints nothing, while "abc" reads as scheme 0 and is still reported. Flags 8 and
  // 16 leave that line out.
  for (const Case& c : {Case{nullptr, 2, 0, false}, Case{nullptr, 0, 0, false},
                        Case{"1", 2, 1, true}, Case{"1", 0, 1, false}, Case{"abc", 2, 0, true},
                        Case{"1", 8, 1, false}, Case{"1", 16, 1, false}}) {
    SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " flags " +
                 std::to_string(c.flags));
    StatusGuard guard;
    SkipVariable skip(c.variable);
    System sys(fx::Poisson3D(16, 16, 16), 1);
    HostCoupled solver(1, "trace");
    sys.Load(solver, 1e-8);
    solver.mPrintFlags = c.flags;
    const int threads = omp_get_max_threads();
    const std::string out = SetUpOutput(solver);
    ASSERT_EQ(EqSolverStatusGet(), 0.0);
    EXPECT_EQ(omp_get_max_threads(), threads);
    EXPECT_EQ(solver.mSkipScheme, c.scheme);
    const std::string line = " *** AMG Skip Scheme: " + std::to_string(c.scheme) + " ***\n";
    EXPECT_EQ(out.find(line) != std::string::npos, c.skipLine) << out;
    if (c.flags == 0) {
      EXPECT_EQ(out, "");
    }
    // The mask 24 is 8 + 16, so either flag alone turns on the whole block of report lines; the
    // loop expects all of the texts or none of them.
    const bool report = (c.flags & 24) != 0;
    for (const char* text : {"\tElapsed time to build subsystem: \t", "\n*** Total sub-matrix terms: ",
                             "\tCk: ", " ****\n", "\tDevice memory used so far: 0 (MB) \n"})
      EXPECT_EQ(out.find(text) != std::string::npos, report) << text;
    HostAmgLevel& top = *solver.mComponents[0];
    ASSERT_GE(top.LevelCount(), 3);
    auto* level1 = top.mNextLevel.get();
    EXPECT_EQ(level1->IsMatrixSkipped(), c.scheme == 1);
    // A skipped level takes no part in smoothing, so its matrix values must not occupy device
    // memory. Scheme 1 skips level 1 here, which is why at least three levels are required above:
    // level 1 must not be the coarsest.
    EXPECT_EQ(level1->mDevValues.n == 0, c.scheme == 1);
    if (report) {
      testing::internal::CaptureStdout();
      solver.ReleaseDeviceSystem();
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "\tDevice memory usage: 0 (MB) \n");
    }
  }
}

TEST(GpuAmgCoupled, ThreadCountIsKeptAndSolutionsDoNotDependOnIt) {
  std::vector<std::vector<double>> solutions;
  const int before = omp_get_max_threads();
  for (int threads : {1, 4}) {
    StatusGuard guard;
    omp_set_num_threads(threads);
    System sys(PenaltyBox(8), 3);
    HostCoupled solver(3, "trace");
    sys.Load(solver, 1e-9 * fx::Norm(sys.b));
    solver.mSizeThresholdA = 0;
    solver.SolveSysEquations();
    EXPECT_EQ(omp_get_max_threads(), threads);
    EXPECT_EQ(solver.mFallback->mIterations, 0);
    solutions.push_back(sys.x);
  }
  omp_set_num_threads(before);
  // The solutions must agree in every bit, not merely within the solver tolerance, so work split
  // over four threads may not change the order in which rounded sums are formed.
  EXPECT_EQ(std::memcmp(solutions[0].data(), solutions[1].data(),
                        solutions[0].size() * sizeof(double)),
            0);
}

// --- choice of the path

class NoDeviceMemory final : public HostCoupled {
 public:
  NoDeviceMemory() : HostCoupled(3, "trace") {}
  bool HasEnoughDeviceMemory() override { return false; }
};

// The override makes the memory check fail whatever the machine has. The code must come back both
// as the return value and in the shared status.
TEST(GpuAmgCoupled, TooLittleDeviceMemorySetsMinus301) {
  StatusGuard guard;
  System sys(PenaltyBox(3), 3);
  NoDeviceMemory solver;
  sys.Load(solver, 1e-8);
  EXPECT_EQ(solver.SolveSysEquations(), -301);
  EXPECT_EQ(EqSolverStatusGet(), -301);
}

TEST(GpuAmgCoupled, ANonConvergedDeviceSolveIsRepeatedByTheFallback) {
  StatusGuard guard;
  System sys(PenaltyBox(6), 3);
  const double tol = 1e-9 * fx::Norm(sys.b);
  HostCoupled solver(3, "trace");
  sys.Load(solver, tol);
  solver.mSizeThresholdA = 0;
  // One iteration is too few for this tolerance, so the device solve gives up although the zero
  // size threshold sent the system down the multigrid path.
  solver.mMaxIterations = 1;
  const double res = solver.SolveSysEquations();
  ASSERT_EQ(EqSolverStatusGet(), 0.0);
  EXPECT_GT(solver.mFallback->mIterations, 1) << "the fallback ran";
  EXPECT_EQ(res, solver.mSumResidual);
  // The caller sees the figures of the solve that produced x: the iteration count is the
  // fallback's, not the single device iteration.
  EXPECT_EQ(solver.mIterations, solver.mFallback->mIterations);
  // The residual is recomputed from the full rows, independently of what the solver reports; the
  // factor 10 leaves room for the gap between that and the solver's own measure.
  EXPECT_LE(fx::ResidualNorm(sys.rows, sys.x, sys.b), 10 * tol);
}

// Small systems take the fallback path; the thresholds then move by what it saw.
TEST(GpuAmgCoupled, SmallSystemsTakeTheFallback) {
  StatusGuard guard;
  System sys(PenaltyBox(4), 3);
  HostCoupled solver(3, "trace");
  sys.Load(solver, 1e-9 * fx::Norm(sys.b));
  // The starting thresholds have to be read before the solve, since a fallback run may move them.
  EXPECT_EQ(solver.mSizeThresholdA, 40000);
  EXPECT_EQ(solver.mIterationThresholdA, 100);
  solver.SolveSysEquations();
  EXPECT_GT(solver.mFallback->mIterations, 0);
  EXPECT_FALSE(solver.mComponents[0]);
}

}  // namespace

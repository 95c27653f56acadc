// The shared host body of the device solver bases (numbering, packing, upload, product,
// residual, convergence test, download) on the host back end and on PoCL, against the
// split-storage product computed here on the device unknowns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "gpu/clfixture.h"
#include "gpu/hostbackend.h"
#include "gpu/zseqsolveropencl.h"
#include "splitfixtures.h"

namespace {

// One system: the rows, the active and coupled equations, and whether the matrix is handed
// over as upper-triangle rows (the symmetric case gives both parts here).
struct GpuSystem {
  std::string name;
  fx::Rows rows;
  std::vector<int32_t> active, coupled;
};

// A sparse nonsymmetric matrix with couplings to every kind of column.
fx::Rows mixedRows(int32_t n, unsigned seed) { return fx::RandomRows(n, 4, seed); }

// Rows whose every off-diagonal column lies in `targets`.
fx::Rows rowsTo(int32_t n, int32_t row, const std::vector<int32_t>& targets, unsigned seed) {
  fx::Rows m = mixedRows(n, seed);
  auto& r = m.r[row];
  r.clear();
  r.push_back({row, 5.0});
  for (int32_t t : targets) r.push_back({t, -0.75 - 0.1 * t});
  std::sort(r.begin(), r.end());
  return m;
}

std::vector<GpuSystem> systems() {
  std::vector<GpuSystem> s;
  s.push_back({"no coupled set", mixedRows(40, 1), fx::Iota(40), {}});
  {
    std::vector<int32_t> active;
    for (int32_t i = 0; i < 30; ++i)
      if (i != 4 && i != 11 && i != 20) active.push_back(i);
    s.push_back({"coupled set", mixedRows(30, 2), active, {4, 11, 20}});
  }
  {
    std::vector<int32_t> active;
    for (int32_t i = 0; i < 35; ++i)
      if (i % 3 != 1) active.push_back(i);
    s.push_back({"inactive columns", mixedRows(35, 3), active, {}});
  }
  s.push_back({"row with only inactive columns", rowsTo(12, 3, {2, 5, 9}, 4),
               {0, 1, 3, 4, 6, 7, 8, 10}, {}});
  s.push_back({"coupled equations above the last active", mixedRows(20, 5), fx::Iota(14),
               {16, 18}});
  s.push_back({"no active equation", mixedRows(10, 6), {}, {}});
  s.push_back({"coupled set alone", mixedRows(10, 7), {}, {3, 7}});
  s.push_back({"symmetric with both parts", fx::Poisson2D(9, 7), fx::Iota(63), {}});
  return s;
}

// The device system built here from the rows: device numbering, the matrix on the device
// unknowns (coupled equations condensed into unknown 0) and the packed right-hand side.
struct DeviceSystem {
  int32_t size = 0;
  std::vector<int32_t> map;                  // equation -> device index or -1
  std::vector<std::vector<double>> a;        // dense, size x size
  std::vector<double> rhs, init;
};

DeviceSystem expectedDevice(const GpuSystem& g, const std::vector<double>& b,
                            const std::vector<double>& x) {
  DeviceSystem d;
  const bool c = !g.coupled.empty();
  d.size = static_cast<int32_t>(g.active.size()) + (c ? 1 : 0);
  d.map.assign(g.rows.n, -1);
  for (int32_t e : g.coupled) d.map[e] = 0;
  for (size_t k = 0; k < g.active.size(); ++k) d.map[g.active[k]] = static_cast<int32_t>(k) + c;
  d.a.assign(d.size, std::vector<double>(d.size, 0.0));
  d.rhs.assign(d.size, 0.0);
  d.init.assign(d.size, 0.0);
  auto addRow = [&](int32_t i, int32_t row) {
    d.rhs[row] += b[i];
    for (auto [j, v] : g.rows.r[i]) {
      if (d.map[j] >= 0)
        d.a[row][d.map[j]] += v;
      else
        d.rhs[row] -= v * x[j];
    }
  };
  if (c) {
    for (int32_t e : g.coupled) addRow(e, 0);
    d.init[0] = x[g.coupled[0]];
  }
  for (int32_t i : g.active) {
    addRow(i, d.map[i]);
    d.init[d.map[i]] = x[i];
  }
  return d;
}

std::vector<double> apply(const DeviceSystem& d, const std::vector<double>& u) {
  std::vector<double> y(d.size, 0.0);
  for (int32_t r = 0; r < d.size; ++r)
    for (int32_t k = 0; k < d.size; ++k) y[r] += d.a[r][k] * u[k];
  return y;
}

void expectNear(const std::vector<double>& got, const std::vector<double>& want,
                const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-12 * (1.0 + std::abs(want[i]))) << what << " " << i;
}

// Loads a system into a solver of either back end the way the driver does.
template <class S>
struct Loaded {
  fx::Rows rows;
  SplitCsrMatrix split;
  std::vector<double> b, x;
  std::vector<int32_t> coupled;
  void load(S& s, const GpuSystem& g) {
    rows = g.rows;
    split = fx::ToSplit(rows);
    b = fx::RandomVector(rows.n, 11);
    x = fx::RandomVector(rows.n, 12);
    coupled = g.coupled;
    s.SetSize(rows.n);
    s.SetMatrix(split.lowerRowStart.data(), split.upperRowStart.data(), split.colIndex.data(),
                split.values.data(), b.data(), x.data());
    s.SetCoupledDofs(static_cast<int32_t>(coupled.size()), coupled.empty() ? nullptr : coupled.data());
    s.SetActiveDofs(static_cast<int32_t>(g.active.size()), g.active.data());
  }
};

template <class S>
void checkSystem(S& s, const GpuSystem& g) {
  SCOPED_TRACE(g.name);
  EqSolverStatusReset();
  Loaded<S> l;
  l.load(s, g);
  const std::vector<double> x0 = l.x;
  const DeviceSystem d = expectedDevice(g, l.b, l.x);
  ASSERT_TRUE(s.UploadSystem(1));
  ASSERT_EQ(s.mDeviceSize, d.size);
  for (int32_t i = 0; i < g.rows.n; ++i) EXPECT_EQ(s.MapDof(i), d.map[i]) << "equation " << i;
  EXPECT_EQ(s.MapDof(g.rows.n + 5), -1);
  // Entries packed: one marker per row, the closing marker, and every coupling to a device
  // unknown (coupled equations' couplings among themselves go to the condensed diagonal).
  int32_t entries = d.size + 1;
  std::set<int32_t> coupledSet(g.coupled.begin(), g.coupled.end());
  std::set<int32_t> coupledColumns;  // the condensed row holds each column once
  for (int32_t e : g.coupled)
    for (auto [j, v] : g.rows.r[e])
      if (j != e && !coupledSet.count(j) && d.map[j] >= 0) coupledColumns.insert(j);
  entries += static_cast<int32_t>(coupledColumns.size());
  for (int32_t i : g.active)
    for (auto [j, v] : g.rows.r[i]) entries += j != i && d.map[j] >= 0;
  EXPECT_EQ(s.mEntryCount, entries);
  if (d.size == 0) return;
  // The product on a vector of device unknowns, twice (the prescan's markers do not enter).
  using Array = typename S::Array;
  const std::vector<double> u = fx::RandomVector(d.size, 13);
  Array du, dy;
  ASSERT_TRUE(s.AllocDeviceDoubles(d.size, du));
  ASSERT_TRUE(s.AllocDeviceDoubles(d.size, dy));
  ASSERT_TRUE(s.mDev.Write(du, u.data(), d.size * sizeof(double)));
  std::vector<double> y(d.size);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(s.DeviceMatVec(du, dy));
    ASSERT_TRUE(s.mDev.Read(dy, y.data(), d.size * sizeof(double)));
    expectNear(y, apply(d, u), "product " + std::to_string(round));
  }
  // The residual of the initial solution.
  ASSERT_TRUE(s.ComputeDeviceResidual());
  std::vector<double> r(d.size), want = apply(d, d.init);
  for (int32_t k = 0; k < d.size; ++k) want[k] = d.rhs[k] - want[k];
  ASSERT_TRUE(s.mDev.Read(s.mDevWork, r.data(), d.size * sizeof(double)));
  expectNear(r, want, "residual");
  // Download writes the active and coupled equations only.
  std::vector<double> sol(d.size);
  for (int32_t k = 0; k < d.size; ++k) sol[k] = 100.0 + k;
  ASSERT_TRUE(s.mDev.Write(s.mDevSolution, sol.data(), d.size * sizeof(double)));
  ASSERT_TRUE(s.DownloadSolution());
  for (int32_t i = 0; i < g.rows.n; ++i) {
    const double expected = d.map[i] >= 0 ? sol[d.map[i]] : x0[i];
    EXPECT_EQ(l.x[i], expected) << "equation " << i;
  }
  s.mDev.Free(du);
  s.mDev.Free(dy);
  EXPECT_EQ(EqSolverStatusGet(), 0.0);
}

TEST(GpuSolverHost, UploadProductResidualDownload) {
  for (const GpuSystem& g : systems()) {
    gputest::HostGpuSolver s;
    checkSystem(s, g);
  }
}

class GpuSolverOpenCl : public gputest::ClDeviceTest {};

TEST_F(GpuSolverOpenCl, UploadProductResidualDownload) {
  for (const GpuSystem& g : systems()) {
    ZSEqSolverOpenCL s;
    checkSystem(s, g);
  }
}

TEST_F(GpuSolverOpenCl, DeviceMemoryCountsTheEntries) {
  // Lower and upper parts: the equation count plus every active row's entries.
  const fx::Rows m = fx::RandomRows(50, 5, 21);
  SplitCsrMatrix split = fx::ToSplit(m);
  std::vector<double> b(50, 1.0), x(50, 0.0);
  std::vector<int32_t> active;
  for (int32_t i = 0; i < 50; i += 2) active.push_back(i);
  ZSEqSolverOpenCL s;
  s.SetSize(50);
  s.SetMatrix(split.lowerRowStart.data(), split.upperRowStart.data(), split.colIndex.data(),
              split.values.data(), b.data(), x.data());
  s.SetActiveDofs(static_cast<int32_t>(active.size()), active.data());
  int64_t count = 50;
  for (int32_t i : active) count += static_cast<int64_t>(m.r[i].size()) - 1;
  EXPECT_EQ(s.DeviceEntryCount(), count);
  EXPECT_TRUE(s.HasEnoughDeviceMemory());
  // Upper-triangle rows, diagonal first: twice the entries they hold minus the equations.
  const fx::Rows p = fx::Poisson2D(6, 5);
  fx::UpperCsr up = fx::ToUpper(p);
  int64_t stored = 0;
  for (int32_t i = 0; i < p.n; ++i)
    for (auto [j, v] : p.r[i]) stored += j >= i;
  std::vector<double> pb(p.n, 1.0), px(p.n, 0.0);
  ZSEqSolverOpenCL t;
  t.SetSize(p.n);
  t.SetMatrix(nullptr, up.rowStart.data(), up.cols.data(), up.vals.data(), pb.data(),
              px.data());
  EXPECT_EQ(t.DeviceEntryCount(), 2 * stored - p.n);
}

// Without an open environment (the default acceptance finds no device here) there is no
// device memory. The process-wide environment is made once: when an earlier test of this
// process made it with PoCL, there is nothing to see.
TEST(GpuSolverOpenClAlone, NoEnvironmentNoMemory) {
  if (clProcessEnvironment()->usable) GTEST_SKIP() << "the process environment is PoCL's";
  ZSEqSolverOpenCL s;
  const fx::Rows m = fx::Poisson2D(3, 3);
  SplitCsrMatrix split = fx::ToSplit(m);
  std::vector<double> b(9, 1.0), x(9, 0.0);
  s.SetSize(9);
  s.SetMatrix(split.lowerRowStart.data(), split.upperRowStart.data(), split.colIndex.data(),
              split.values.data(), b.data(), x.data());
  const std::vector<int32_t> active = fx::Iota(9);
  s.SetActiveDofs(9, active.data());
  EXPECT_FALSE(s.HasEnoughDeviceMemory());
  EXPECT_EQ(clProcessKernelTable()->count, 0);
}

// A failed program build leaves no kernels: no device memory to offer, so the driver falls
// back before anything is launched.
TEST_F(GpuSolverOpenCl, NoKernelsNoMemory) {
  OpenClKernelTable broken;
  setClProgramSourceForTest("__kernel void Broken() { undefined_name; }\n");
  testing::internal::CaptureStdout();
  broken.Init(&env());
  testing::internal::GetCapturedStdout();
  setClProgramSourceForTest(nullptr);
  ASSERT_EQ(broken.count, 0);
  EXPECT_FALSE(ClHasEnoughDeviceMemory(&env(), &broken, 10));
  EXPECT_TRUE(ClHasEnoughDeviceMemory(&env(), &table(), 10));
  EXPECT_FALSE(ClHasEnoughDeviceMemory(nullptr, &table(), 10));
  OpenClEnvironment closed;
  EXPECT_FALSE(ClHasEnoughDeviceMemory(&closed, &table(), 10));
}

// Device storage still held when a solver goes (no release after the upload) is freed by its
// destructor.
TEST_F(GpuSolverOpenCl, DestructorFreesDeviceStorage) {
  const GpuSystem g = systems()[2];
  std::vector<cl_mem> held;
  {
    ZSEqSolverOpenCL s;
    EqSolverStatusReset();
    Loaded<ZSEqSolverOpenCL> l;
    l.load(s, g);
    ASSERT_TRUE(s.UploadSystem(1));
    for (const ClBuffer* b : {&s.mDevRowIndex, &s.mDevValues, &s.mDevColumns, &s.mDevDiagonal,
                              &s.mDevRhs, &s.mDevSolution, &s.mDevWork, &s.mDevSegmentSums}) {
      ASSERT_NE(b->mem, nullptr);
      clRuntime()->RetainMemObject(b->mem);
      held.push_back(b->mem);
    }
  }
  for (cl_mem m : held) {
    cl_uint count = 0;
    ASSERT_EQ(clRuntime()->GetMemObjectInfo(m, CL_MEM_REFERENCE_COUNT, sizeof count, &count,
                                            nullptr),
              CL_SUCCESS);
    EXPECT_EQ(count, 1u);  // only the test's own reference is left
    clRuntime()->ReleaseMemObject(m);
  }
}

// A launch that fails ends with -502: the object's storage is released and no stale solution
// is downloaded.
TEST_F(GpuSolverOpenCl, FailedLaunchReleases) {
  const GpuSystem g = systems()[1];
  ZSEqSolverOpenCL s;
  EqSolverStatusReset();
  Loaded<ZSEqSolverOpenCL> l;
  l.load(s, g);
  ASSERT_TRUE(s.UploadSystem(1));
  const std::vector<double> before = l.x;
  s.mDev.refuseLaunches = true;
  EXPECT_FALSE(s.ComputeDeviceResidual());
  EXPECT_EQ(EqSolverStatusGet(), -502.0);
  EXPECT_FALSE(s.mDeviceSystemAllocated);
  EXPECT_EQ(s.mDevSolution.mem, nullptr);
  EXPECT_FALSE(s.DownloadSolution());
  EXPECT_EQ(l.x, before);
  EqSolverStatusReset();
}

// An upload before the size and the matrix are set does nothing and holds nothing.
TEST(GpuSolverHost, UploadBeforeLoadingDoesNothing) {
  gputest::HostGpuSolver s;
  EqSolverStatusReset();
  EXPECT_FALSE(s.UploadSystem(1));
  s.SetSize(5);
  EXPECT_FALSE(s.UploadSystem(1));  // no matrix yet
  EXPECT_FALSE(s.mDeviceSystemAllocated);
  EXPECT_EQ(EqSolverStatusGet(), 0.0);
}

// Refused staging memory ends the upload with the back end's status and releases the object.
TEST(GpuSolverHost, RefusedStagingReleases) {
  const GpuSystem g = systems()[1];
  gputest::HostGpuSolver s;
  EqSolverStatusReset();
  Loaded<gputest::HostGpuSolver> l;
  l.load(s, g);
  s.mDev.refuseHost = true;
  EXPECT_FALSE(s.UploadSystem(1));
  EXPECT_EQ(EqSolverStatusGet(), gputest::HostBackend::kHostFailure);
  EXPECT_FALSE(s.mDeviceSystemAllocated);
  EXPECT_EQ(s.mStageVector.get(), nullptr);
  EXPECT_EQ(s.mHostVector, nullptr);
  EqSolverStatusReset();
}

TEST(GpuSolverHost, DeviceConvergenceTest) {
  // Residual r, direction p and solution x of 4 device unknowns; norms computed here.
  const std::vector<double> r = {3e-7, -4e-7, 0.0, 0.0}, p = {1.0, 2.0, 2.0, 0.0},
                            x = {0.0, 0.0, 3.0, 4.0};
  const double nr = 5e-7, np = 3.0, nx = 5.0, alpha = 0.5, rhsNorm = 2.0;
  struct Case {
    const char* what;
    double tol, scale;
    bool converged;
  } cases[] = {
      {"absolute, below", 1e-6, 1.0, true},
      {"absolute, above", 1e-7, 1.0, false},
      {"absolute, scaled below", 1e-7, 10.0, true},
      {"relative, below", 1.0, -3e-7, true},   // 5e-7 / 2 = 2.5e-7 < 3e-7
      {"relative, above", 1.0, -2e-7, false},
      // -3e-38 is not below -3e-38: the absolute test with that factor.
      {"factor at the edge", 1.0, -3e-38, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gputest::HostGpuSolver s;
    s.mDeviceSize = 4;
    s.mResidualTol = c.tol;
    s.mResidualScale = c.scale;
    s.mErrorNorm = -1.0;
    const gputest::HostArray dr = gputest::hostArray(r), dp = gputest::hostArray(p),
                             dx = gputest::hostArray(x);
    EXPECT_EQ(s.DeviceCheckConvergence(alpha, rhsNorm, dr, dp, dx), c.converged);
    EXPECT_NEAR(s.mSumResidual, nr, 1e-22);
    if (c.converged || c.scale < -3e-38) {
      EXPECT_DOUBLE_EQ(s.mErrorNorm, alpha * np / nx);
    }
  }
}

}  // namespace

#ifdef TETSOLVE_HAVE_CUDA
#include "gpu/cuda/zseqsolvercuda.h"

namespace {

// Built with CUDA on a machine without a CUDA driver: no device memory, every reduction
// answers the failure value, and the upload ends with -502 and nothing held.
TEST(GpuSolverCuda, WithoutADeviceNothingRuns) {
  EXPECT_EQ(GetFreeDeviceMemory(), 0u);
  EXPECT_EQ(AllocDeviceBytes(8), nullptr);
  EXPECT_EQ(DeviceNormL2(1000, nullptr), kCudaFailure);
  EXPECT_EQ(DeviceDot(1000, nullptr, nullptr), kCudaFailure);
  EXPECT_EQ(DeviceNormL2(0, nullptr), 0.0);
  const GpuSystem g = systems()[0];
  ZSEqSolverCuda s;
  EqSolverStatusReset();
  Loaded<ZSEqSolverCuda> l;
  l.load(s, g);
  EXPECT_FALSE(s.HasEnoughDeviceMemory());
  EXPECT_FALSE(s.UploadSystem(1));
  EXPECT_EQ(EqSolverStatusGet(), -502.0);
  EXPECT_FALSE(s.mDeviceSystemAllocated);
  // cuBLAS may or may not start without a driver; a refusal is -505.
  EqSolverStatusReset();
  const bool started = s.InitCublas();
  EXPECT_EQ(EqSolverStatusGet(), started ? 0.0 : -505.0);
  EqSolverStatusReset();
}

}  // namespace
#endif

// The device Jacobi conjugate gradients on the host back end (the CUDA instance is compiled
// only): solutions against dense solves done here, the symmetric-scaling wrapper on the
// upper-triangle hand-over, the exits, the lines it prints and the residual replacement rule.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/gpukrylov.h"
#include "gpu/zseqsolvergpupcg.h"
#include "zseqwrappers.h"

namespace {

using gputest::HostArray;
using gputest::Problem;

using HostBase = ZSEqSolverGpu<gputest::CountingBackend>;
class HostPCG : public ZSEqSolverGpuPCG<HostBase> {
 public:
  HostPCG() : ZSEqSolverGpuPCG("Eqsolverhostpcg") {}
  double DeviceSumAbs(const HostArray& x) override {
    double s = 0.0;
    for (int32_t i = 0; i < mDeviceSize; ++i) s += std::fabs(x.d()[i]);
    return s;
  }
  double DeviceMaxAbs(const HostArray& x) override {
    double m = 0.0;
    for (int32_t i = 0; i < mDeviceSize; ++i)
      if (std::fabs(x.d()[i]) > std::fabs(m)) m = x.d()[i];
    return m;
  }
};

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double rel) {
  ASSERT_EQ(got.size(), want.size());
  double scale = 0.0;
  for (double w : want) scale = std::max(scale, std::fabs(w));
  for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], rel * scale) << i;
}

TEST(GpuPcgHost, SolvesToTheDenseSolution) {
  EqSolverStatusReset();
  const fx::Rows m = fx::Poisson2D(12, 10);
  Problem pr(m, fx::RandomVector(m.n, 1), fx::RandomVector(m.n, 2));
  HostPCG s;
  pr.Load(s);
  s.mResidualTol = 1e-11 * fx::Norm(pr.b);
  const std::vector<double> b = pr.b;
  const double result = s.SolveSysEquations();
  ASSERT_EQ(EqSolverStatusGet(), 0.0);
  EXPECT_LT(result, s.mResidualTol);
  EXPECT_GT(s.mIterations, 10);
  EXPECT_FALSE(s.mDeviceSystemAllocated);
  ExpectNear(pr.x, fx::DenseSolve(fx::ToDense(m), b), 1e-9);
}

// The wrapper of type 41, given the engine's upper-triangle rows or both parts.
TEST(GpuPcgHost, SymmetricScalingWrapper) {
  for (bool upperOnly : {true, false}) {
    SCOPED_TRACE(upperOnly ? "upper-triangle rows" : "both parts");
    EqSolverStatusReset();
    // Rows of very different size, still symmetric: S A S for a diagonal S.
    std::vector<double> scale(80);
    for (int32_t i = 0; i < 80; ++i) scale[i] = std::pow(10.0, std::sin(0.9 * i));
    fx::Rows m = fx::Poisson2D(10, 8);
    for (int32_t i = 0; i < m.n; ++i)
      for (auto& [j, v] : m.r[i]) v *= scale[i] * scale[j];
    const std::vector<double> b = fx::RandomVector(m.n, 3);
    std::vector<double> rhs = b, x(m.n, 0.0);
    fx::UpperCsr up = fx::ToUpper(m);
    SplitCsrMatrix split = fx::ToSplit(m);
    ZSEqSolverSymetricScale<HostPCG> s;
    s.SetSize(m.n);
    if (upperOnly)
      s.SetMatrix(nullptr, up.rowStart.data(), up.cols.data(), up.vals.data(), rhs.data(),
                  x.data());
    else
      s.SetMatrix(split.lowerRowStart.data(), split.upperRowStart.data(), split.colIndex.data(),
                  split.values.data(), rhs.data(), x.data());
    const std::vector<int32_t> active = fx::Iota(m.n);
    s.SetActiveDofs(m.n, active.data());
    s.mResidualTol = 1e-11 * fx::Norm(b);
    const double result = s.SolveSysEquations();
    ASSERT_EQ(EqSolverStatusGet(), 0.0);
    EXPECT_GE(result, 0.0);
    ExpectNear(x, fx::DenseSolve(fx::ToDense(m), b), 1e-8);
    ExpectNear(rhs, b, 1e-14);  // the right-hand side is given back
  }
}

// Upper-triangle rows that are not of that form: -101, nothing set.
TEST(GpuPcgHost, BadUpperTriangleRows) {
  EqSolverStatusReset();
  std::vector<int32_t> rowStart = {0, 2, 3}, cols = {0, 0, 1};  // row 0 holds a column below
  std::vector<double> vals = {4.0, -1.0, 4.0}, b = {1.0, 1.0}, x = {0.0, 0.0};
  HostPCG s;
  s.SetSize(2);
  s.SetMatrix(nullptr, rowStart.data(), cols.data(), vals.data(), b.data(), x.data());
  EXPECT_EQ(EqSolverStatusGet(), -101.0);
  EqSolverStatusReset();
}

// Exits. Host values are overwritten after the upload, so a download shows.
TEST(GpuPcgHost, Exits) {
  struct Case {
    const char* what;
    fx::Rows rows;
    std::vector<double> b, x0;
    int32_t maxIterations;
    int iterations;
    std::vector<double> solution;
  } cases[] = {
      // r = 0: restart, sigma = 0, the loop ends at once and x = 0 comes back.
      {"zero right-hand side, zero solution", fx::Poisson2D(4, 4), std::vector<double>(16, 0.0),
       std::vector<double>(16, 0.0), 100, 0, std::vector<double>(16, 0.0)},
      {"converged on the first iteration", gputest::DiagonalRows(4, 2.0), {1, 2, 3, 4},
       {0, 0, 0, 0}, 100, 1, {0.5, 1.0, 1.5, 2.0}},
      {"iteration limit", fx::Poisson2D(8, 8), std::vector<double>(64, 1.0),
       std::vector<double>(64, 0.0), 7, 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EqSolverStatusReset();
    Problem pr(c.rows, c.b, c.x0);
    HostPCG s;
    pr.Load(s);
    s.mResidualTol = 1e-12;
    s.mMaxIterations = c.maxIterations;
    ASSERT_TRUE(s.UploadSystem(1));
    ASSERT_TRUE(s.mDev.CalcInvD(s.mDeviceSize, s.mInvDiag, s.mDevDiagonal));
    std::fill(pr.x.begin(), pr.x.end(), 1234.5);
    s.Iterate();
    ASSERT_EQ(EqSolverStatusGet(), 0.0);
    EXPECT_EQ(s.mIterations, c.iterations);
    if (!c.solution.empty()) {
      EXPECT_EQ(pr.x, c.solution);
    } else {
      for (double v : pr.x) EXPECT_NE(v, 1234.5);
    }
  }
}

// Flag 2: the line every 100 iterations.
TEST(GpuPcgHost, ProgressLines) {
  const fx::Rows m = fx::Poisson2D(30, 30);
  // The residual after 100 and 200 iterations, from runs stopped there.
  auto run = [&](int32_t limit, int flags, std::string* out) {
    EqSolverStatusReset();
    Problem pr(m, fx::RandomVector(m.n, 4), std::vector<double>(m.n, 0.0));
    HostPCG s;
    pr.Load(s);
    s.mResidualTol = 1e-300;
    s.mMaxIterations = limit;
    s.mPrintFlags = flags;
    if (out) testing::internal::CaptureStdout();
    s.SolveSysEquations();
    if (out) *out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.mIterations, limit);
    return s.mSumResidual;
  };
  const double r100 = run(100, 0, nullptr), r200 = run(200, 0, nullptr);
  std::string out;
  run(250, 2, &out);
  std::ostringstream want;
  want << "No iters: 100\tResidual Norm: " << r100 << "\n"
       << "No iters: 200\tResidual Norm: " << r200 << "\n";
  EXPECT_EQ(out, want.str());
}

// A failed reduction: -507, released, and with flag 2 the trace of its place.
TEST(GpuPcgHost, FailedReductionTraces) {
  const struct {
    int failAt;
    const char* trace;
  } cases[] = {{1, "Eqsolverhostpcg Line number 162\n"},
               {2, "Eqsolverhostpcg Line number 171\n"},
               {3, "Eqsolverhostpcg Line number 321\n"},
               {4, "Eqsolverhostpcg Line number 221\n"},
               {5, ""},  // the convergence test's norm
               {6, "Eqsolverhostpcg Line number 321\n"}};  // rho of the second iteration
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failAt);
    EqSolverStatusReset();
    Problem pr(fx::Poisson2D(5, 5), fx::RandomVector(25, 5), std::vector<double>(25, 0.0));
    HostPCG s;
    pr.Load(s);
    s.mResidualTol = 1e-12;
    s.mPrintFlags = 2;
    s.mDev.failAt = c.failAt;
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.SolveSysEquations(), -507.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.trace);
    EXPECT_FALSE(s.mDeviceSystemAllocated);
    EXPECT_EQ(pr.x, std::vector<double>(25, 0.0));
  }
  EqSolverStatusReset();
}

// The replacement rule: a largest residual above 10000 leads to a replacement only after more
// than 200 iterations since the last one; the true residual then becomes the sum of its
// magnitudes.
TEST(GpuPcgHost, ResidualReplacement) {
  EqSolverStatusReset();
  const fx::Rows m = fx::Poisson2D(6, 5);
  Problem pr(m, fx::RandomVector(m.n, 6), fx::RandomVector(m.n, 7));
  const std::vector<double> b = pr.b, x0 = pr.x;
  HostPCG s;
  pr.Load(s);
  ASSERT_TRUE(s.UploadSystem(1));
  s.mReferenceResidual = 1.0;
  s.mSinceReplacement = 0;
  double largest = 0.0;
  s.mSumResidual = 2e4;
  for (int k = 1; k <= 200; ++k) {
    ASSERT_FALSE(s.CheckResidualReplacement(largest)) << k;
    ASSERT_EQ(s.mSumResidual, 2e4);
  }
  EXPECT_EQ(largest, 2e4);
  EXPECT_TRUE(s.CheckResidualReplacement(largest));  // the 201st
  EXPECT_EQ(s.mSinceReplacement, 0);
  const std::vector<double> ax = fx::Apply(m, x0);
  double sum = 0.0, big = 0.0;
  for (int32_t i = 0; i < m.n; ++i) {
    const double r = b[i] - ax[i];
    sum += std::fabs(r);
    if (std::fabs(r) > std::fabs(big)) big = r;
  }
  EXPECT_NEAR(s.mSumResidual, sum, 1e-12 * sum);
  EXPECT_EQ(largest, s.mSumResidual);
  EXPECT_NEAR(s.mLargestResidual, big, 1e-12 * std::fabs(big));
  // Small residuals: no replacement however long; a vanished one restarts.
  s.mSinceReplacement = 500;
  largest = 1.0;
  s.mSumResidual = 0.5;
  EXPECT_FALSE(s.CheckResidualReplacement(largest));
  s.mSumResidual = 0.0;
  EXPECT_TRUE(s.CheckResidualReplacement(largest));
  EXPECT_EQ(EqSolverStatusGet(), 0.0);
}

}  // namespace

#ifdef TETSOLVE_HAVE_CUDA
#include "gpu/cuda/zseqsolvercudabicgstab.h"
#include "gpu/cuda/zseqsolvercudapcg.h"

namespace {

// Built with CUDA on a machine without a CUDA driver: sizing the CUDA solvers is refused with
// -502 and nothing is left to iterate on.
TEST(GpuKrylovCuda, WithoutADeviceSizingIsRefused) {
  EqSolverStatusReset();
  {
    ZSEqSolverCudaBiCGStab s;
    s.SetSize(10);
    EXPECT_EQ(EqSolverStatusGet(), -502.0);
    EXPECT_EQ(s.Iterate(), -502.0);
  }
  EqSolverStatusReset();
  {
    ZSEqSolverSymetricScale<ZSEqSolverCudaPCG> s;
    EXPECT_STREQ(s.GetName(), "ZSEqSolverCudaPCGSScale");
    EqSolverStatusReset();  // cuBLAS may or may not start without a driver
    s.SetSize(10);
    EXPECT_EQ(EqSolverStatusGet(), -502.0);
    EXPECT_EQ(s.Iterate(), -502.0);
  }
  EqSolverStatusReset();
}

}  // namespace
#endif

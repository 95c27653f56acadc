// The device BiCGStab on the host back end and on PoCL: solutions against a band solve done
// here, the residual of every iteration against the textbook iteration written here, the
// exits, the lines it prints, and what crosses between host and device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "gpu/clfixture.h"
#include "gpu/gpukrylov.h"
#include "gpu/zseqhostnorms.h"
#include "gpu/zseqsolveropenclbicgstab.h"

namespace {

using gputest::Problem;
using gputest::TextbookBiCGStab;

// The iteration on the counting host back end, tracing as the OpenCL class does.
using HostBase = ZSEqSolverGpu<gputest::CountingBackend>;
class HostBiCGStab : public ZSEqSolverGpuBiCGStab<HostBase> {
 public:
  HostBiCGStab() : ZSEqSolverGpuBiCGStab("Eqsolveropenclbicgstab") {}
};

// A solver that records the residual norm at the start of every iteration (the first
// preconditioner call of an iteration) and, with `jacobi`, preconditions with the inverse
// diagonal through the device kernels.
template <class Base>
class Probe : public Base {
 public:
  using Array = typename Base::Array;
  bool jacobi = false;
  int preconditions = 0;
  std::vector<double> starts;

  void Precondition() override {
    ++preconditions;
    if (this->mPrecondIn == &this->mSearchDir) starts.push_back(this->mSumResidual);
    if (!jacobi) return Base::Precondition();
    const int32_t n = this->mDeviceSize;
    if constexpr (std::is_same_v<Array, ClBuffer>) {
      if (!mInvDiag.mem) {
        ASSERT_TRUE(this->AllocDeviceDoubles(n, mInvDiag) &&
                    ClLaunchCalcInvDKernal(n, mInvDiag, this->mDevDiagonal) == CL_SUCCESS);
      }
      ASSERT_EQ(ClLaunchSORJacobiSmoothKernal(n, 1.0, *this->mPrecondIn, mInvDiag,
                                              *this->mPrecondOut),
                CL_SUCCESS);
    } else {
      if (!mInvDiag.d()) {
        ASSERT_TRUE(this->AllocDeviceDoubles(n, mInvDiag) &&
                    this->mDev.CalcInvD(n, mInvDiag, this->mDevDiagonal));
      }
      ASSERT_TRUE(this->mDev.Jacobi(n, *this->mPrecondIn, mInvDiag, *this->mPrecondOut));
    }
  }
  // The residual norm after k counted iterations.
  double ResidualAfter(int k) const {
    return static_cast<size_t>(k) < starts.size() ? starts[k] : this->mSumResidual;
  }

 private:
  Array mInvDiag;
};

using HostProbe = Probe<HostBiCGStab>;
using ClProbe = Probe<ZSEqSolverOpenCLBiCGStab>;

// Sets the tolerances, uploads and iterates; the result of IterateAndRelease.
template <class S>
double Solve(S& s, Problem& pr, double tol, int flags = 0) {
  pr.Load(s);
  s.mResidualTol = tol;
  s.mPrintFlags = flags;
  EXPECT_TRUE(s.UploadSystem(1));
  return s.IterateAndRelease();
}

void ExpectRelativelyNear(const std::vector<double>& got, const std::vector<double>& want,
                          double rel, const std::string& what) {
  ASSERT_EQ(got.size(), want.size());
  double scale = 0.0;
  for (double w : want) scale = std::max(scale, std::fabs(w));
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_NEAR(got[i], want[i], rel * scale) << what << " at " << i;
}

// The nonsymmetric system of the solve tests and its band solution: convection-diffusion with
// a reaction term `shift` (on the diagonal of the h^2-scaled rows), which keeps the first
// iterations' rounding from growing fast enough to hide the comparison with the textbook.
struct ConvectionDiffusion {
  int32_t nx;
  fx::Rows rows;
  std::vector<double> b, solution;
  explicit ConvectionDiffusion(int32_t n, double shift, const std::vector<double>& rowScale = {})
      : nx(n), rows(fx::ConvectionDiffusion2D(n, n, 30.0, -20.0)), b(fx::RandomVector(n * n, 5)) {
    for (int32_t i = 0; i < rows.n; ++i)
      for (auto& e : rows.r[i])
        if (e.first == i) e.second += shift;
    if (!rowScale.empty()) {
      rows = gputest::ScaleRows(rows, rowScale);
      for (int32_t i = 0; i < rows.n; ++i) b[i] *= rowScale[i];
    }
    solution = gputest::BandSolve(rows, nx, b);
  }
};

// The relative residuals ||r_k|| / ||r_0|| of the first 20 iterations against the textbook
// iteration, to 1e-10.
template <class S>
void ExpectTextbookResiduals(const S& s, const ConvectionDiffusion& cd, bool jacobi) {
  ASSERT_GE(s.mIterations, 20);
  const TextbookBiCGStab tb(cd.rows, cd.b, std::vector<double>(cd.rows.n, 0.0), 20, jacobi);
  const double r0 = tb.residuals[0];
  for (int i = 0; i <= 20; ++i)
    EXPECT_NEAR(s.ResidualAfter(i) / r0, tb.residuals[i] / r0, 1e-10) << "iteration " << i;
}

class GpuBiCGStabOpenCl : public gputest::ClDeviceTest {};

// A few thousand unknowns on PoCL: the band solution, and the textbook residuals.
TEST_F(GpuBiCGStabOpenCl, ConvectionDiffusionMatchesBandSolveAndTextbook) {
  EqSolverStatusReset();
  const ConvectionDiffusion cd(48, 0.5);
  Problem pr(cd.rows, cd.b, std::vector<double>(cd.rows.n, 0.0));
  ClProbe s;
  const double tol = 1e-10 * fx::Norm(cd.b);
  const double result = Solve(s, pr, tol);
  ASSERT_EQ(EqSolverStatusGet(), 0.0);
  EXPECT_LT(result, tol);
  EXPECT_EQ(result, s.mSumResidual);
  EXPECT_FALSE(s.mDeviceSystemAllocated);  // released after the iteration
  ExpectRelativelyNear(pr.x, cd.solution, 1e-7, "solution");
  EXPECT_LT(fx::ResidualNorm(cd.rows, pr.x, cd.b), 10 * tol);
  ExpectTextbookResiduals(s, cd, false);
}

// Rows scaled over four decades: Jacobi through the device kernels needs fewer iterations and
// follows the textbook iteration with Jacobi.
TEST_F(GpuBiCGStabOpenCl, JacobiHookOnABadlyScaledSystem) {
  EqSolverStatusReset();
  std::vector<double> scale(256);
  for (int32_t i = 0; i < 256; ++i) scale[i] = std::pow(10.0, 2.0 * std::sin(1.7 * i));
  const ConvectionDiffusion cd(16, 0.5, scale);
  const double tol = 1e-9 * fx::Norm(cd.b);
  int iterations[2] = {};
  for (int jacobi = 0; jacobi < 2; ++jacobi) {
    SCOPED_TRACE(jacobi ? "Jacobi" : "none");
    Problem pr(cd.rows, cd.b, std::vector<double>(cd.rows.n, 0.0));
    ClProbe s;
    s.jacobi = jacobi;
    s.mMaxIterations = 500;  // plenty with Jacobi; without, reached
    const double result = Solve(s, pr, tol);
    ASSERT_EQ(EqSolverStatusGet(), 0.0);
    iterations[jacobi] = s.mIterations;
    if (!jacobi) continue;
    EXPECT_LT(result, tol);
    ExpectRelativelyNear(pr.x, cd.solution, 1e-6, "solution");
    ExpectTextbookResiduals(s, cd, true);
  }
  EXPECT_LT(2 * iterations[1], iterations[0]);
}

// The same iteration on the host back end: only reduction results and the final solution
// cross between host and device.
TEST(GpuBiCGStabHost, TransfersAreReductionsAndTheSolution) {
  EqSolverStatusReset();
  const ConvectionDiffusion cd(24, 0.5);
  Problem pr(cd.rows, cd.b, std::vector<double>(cd.rows.n, 0.0));
  HostProbe s;
  pr.Load(s);
  s.mResidualTol = 1e-10 * fx::Norm(cd.b);
  ASSERT_TRUE(s.UploadSystem(1));
  s.mDev.ResetCounts();
  const double result = s.Iterate();
  ASSERT_EQ(EqSolverStatusGet(), 0.0);
  const int k = s.mIterations;
  ASSERT_GT(k, 10);
  EXPECT_EQ(s.mDev.writes, 0);
  EXPECT_EQ(s.mDev.reads, 1);
  EXPECT_EQ(s.mDev.readBytes, cd.rows.n * sizeof(double));
  // Start: ||b||, ||r||. Each iteration: rho, r~.v, ||s||, s.t, t.t, ||r||; the last adds
  // ||s^|| and ||x|| of the convergence test, or ends after its half step with rho, r~.v,
  // ||s||, ||p^||, ||x||.
  const bool halfStep = s.preconditions == 2 * k + 1;
  ASSERT_TRUE(halfStep || s.preconditions == 2 * k);
  EXPECT_EQ(s.mDev.reductions, halfStep ? 2 + 6 * k + 5 : 2 + 6 * k + 2);
  EXPECT_EQ(s.mDev.products, 1 + 2 * k + (halfStep ? 1 : 0));
  ExpectRelativelyNear(pr.x, cd.solution, 1e-7, "solution");
  EXPECT_EQ(result, s.mSumResidual);
  ExpectTextbookResiduals(s, cd, false);
}

// The exits, on both back ends. Host solution values are overwritten after the upload, so a
// download shows.
struct ExitCase {
  const char* what;
  fx::Rows rows;
  std::vector<double> b, x0;
  double tol;
  int iterations;                // -1: not checked
  bool downloaded;
  bool nanResult;
  std::vector<double> solution;  // when downloaded; empty: the dense solution
  double errorNorm;              // NaN: not checked
};

std::vector<ExitCase> ExitCases() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<ExitCase> c;
  // 2 I: the half step gives s = 0 exactly; x = x0 + r / 2 = b / 2.
  c.push_back({"half step", gputest::DiagonalRows(5, 2.0), {1, 2, 3, 4, 5}, {1, 1, 1, 1, 1},
               1e-12, 0, true, false, {0.5, 1.0, 1.5, 2.0, 2.5},
               0.5 * std::sqrt(15.0) / std::sqrt(5.0)});
  {
    const fx::Rows m = fx::ConvectionDiffusion2D(6, 6, 10.0, 5.0);
    std::vector<double> x0 = fx::RandomVector(36, 3);
    x0[7] = nan;
    const std::vector<double> b = fx::RandomVector(36, 4);
    c.push_back({"non-number initial solution", m, b, x0, 1e-12 * fx::Norm(b), -1, true, false,
                 {}, nan});
  }
  c.push_back({"initial residual zero", gputest::DiagonalRows(4, 2.0), {0.5, 1.0, 1.5, 2.0},
               {0.25, 0.5, 0.75, 1.0}, 1e-12, 0, false, false, {}, nan});
  c.push_back({"zero right-hand side, zero solution", fx::ConvectionDiffusion2D(5, 5, 1.0, 1.0),
               std::vector<double>(25, 0.0), std::vector<double>(25, 0.0), 1e-12, 0, false,
               false, {}, nan});
  {
    std::vector<double> b = fx::RandomVector(25, 6);
    b[3] = nan;
    c.push_back({"non-number right-hand side: alpha", fx::ConvectionDiffusion2D(5, 5, 1.0, 1.0),
                 b, std::vector<double>(25, 0.0), 1e-12, 0, false, true, {}, nan});
  }
  {
    // r.Ar = 0: alpha is infinite, s and t are not numbers, and so is omega.
    fx::Rows m;
    m.n = 2;
    m.r = {{{0, 0.0}, {1, 1.0}}, {{0, -1.0}, {1, 0.0}}};
    c.push_back({"skew system: omega", m, {1.0, 2.0}, {0.0, 0.0}, 1e-12, 0, false, true, {}, nan});
  }
  return c;
}

template <class S>
void CheckExits() {
  for (const ExitCase& c : ExitCases()) {
    SCOPED_TRACE(c.what);
    EqSolverStatusReset();
    Problem pr(c.rows, c.b, c.x0);
    S s;
    pr.Load(s);
    s.mResidualTol = c.tol;
    ASSERT_TRUE(s.UploadSystem(1));
    std::fill(pr.x.begin(), pr.x.end(), 1234.5);
    const double result = s.Iterate();
    EXPECT_EQ(EqSolverStatusGet(), 0.0);
    EXPECT_EQ(std::isnan(result), c.nanResult) << result;
    if (c.iterations >= 0) { EXPECT_EQ(s.mIterations, c.iterations); }
    if (!c.downloaded) {
      EXPECT_EQ(pr.x, std::vector<double>(c.rows.n, 1234.5));
      if (!c.nanResult) { EXPECT_EQ(result, 0.0); }
      continue;
    }
    EXPECT_LT(result, c.tol);
    const std::vector<double> want =
        c.solution.empty() ? fx::DenseSolve(fx::ToDense(c.rows), c.b) : c.solution;
    ExpectRelativelyNear(pr.x, want, 1e-10, "solution");
    if (!std::isnan(c.errorNorm)) { EXPECT_NEAR(s.mErrorNorm, c.errorNorm, 1e-15); }
  }
}

TEST(GpuBiCGStabHost, Exits) { CheckExits<HostProbe>(); }
TEST_F(GpuBiCGStabOpenCl, Exits) { CheckExits<ClProbe>(); }

// The summary line with flag 1, and at the iteration limit the lines of the criteria missed.
TEST(GpuBiCGStabHost, SummaryAndLimitLines) {
  const fx::Rows m = fx::ConvectionDiffusion2D(8, 8, 20.0, 10.0);
  const std::vector<double> b = fx::RandomVector(64, 8), x0(64, 0.0);
  // A tolerance that no half step of the first three iterations meets and the third
  // iteration's residual does (the relative test keeps the iteration going).
  const TextbookBiCGStab tb(m, b, x0, 3, false);
  const double halfMin = *std::min_element(tb.halfSteps.begin(), tb.halfSteps.end());
  ASSERT_LT(tb.residuals[3], 0.9 * halfMin);
  const double between = 0.5 * (tb.residuals[3] + halfMin);
  struct Case {
    const char* what;
    int32_t maxIterations;
    double tol, scale, maxFrac;
    bool residualLine, changeLine;
  } cases[] = {
      {"residual above the tolerance", 3, 1e-30, 1.0, 1e30, true, false},
      {"both criteria missed", 3, 1e-30, 1.0, 0.5, true, true},  // the change stays 1
      {"neither missed", 3, between, -1e-30, 1e30, false, false},
      {"change above its limit", 3, between, -1e-30, 0.0, false, true},
      {"converged before the limit", 1000, 1e-8, 1.0, 0.0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EqSolverStatusReset();
    Problem pr(m, b, x0);
    HostProbe s;
    s.mMaxIterations = c.maxIterations;
    s.mResidualScale = c.scale;
    s.mMaxFracChange = c.maxFrac;
    testing::internal::CaptureStdout();
    Solve(s, pr, c.tol, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(EqSolverStatusGet(), 0.0);
    if (c.maxIterations == 3) { EXPECT_EQ(s.mIterations, 3); }
    std::ostringstream want;
    want << "No iters: " << s.mIterations << "\tResidual: " << s.mSumResidual
         << "\tError Norm: " << s.mErrorNorm << "\tGPU\n";
    if (c.residualLine)
      want << "Matrix residual " << s.mSumResidual << " exceeded " << c.tol << " criterion.\n";
    if (c.changeLine)
      want << "Max fractional change was " << s.mErrorNorm << " of max allowed of " << c.maxFrac
           << "\n";
    EXPECT_EQ(out, want.str());
  }
}

// Flags 1 and 2: a progress line each time the residual falls below a further power of ten
// of 0.1 r0, then the summary line.
template <class S>
void CheckProgressLines() {
  EqSolverStatusReset();
  const fx::Rows m = fx::ConvectionDiffusion2D(10, 10, 20.0, 10.0);
  Problem pr(m, fx::RandomVector(100, 9), std::vector<double>(100, 0.0));
  S s;
  testing::internal::CaptureStdout();
  Solve(s, pr, 1e-9 * fx::Norm(pr.b), 3);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(EqSolverStatusGet(), 0.0);
  std::ostringstream want;
  double threshold = 0.1 * s.ResidualAfter(0);
  int lines = 0;
  for (int k = 1; k <= s.mIterations; ++k)
    if (s.ResidualAfter(k) < threshold) {
      want << "#" << k << "\tResidual: " << s.ResidualAfter(k) << "\n";
      threshold /= 10;
      ++lines;
    }
  EXPECT_GE(lines, 4);
  want << "No iters: " << s.mIterations << "\tResidual: " << s.mSumResidual
       << "\tError Norm: " << s.mErrorNorm << "\tGPU\n";
  EXPECT_EQ(out, want.str());
}

TEST(GpuBiCGStabHost, ProgressLines) { CheckProgressLines<HostProbe>(); }
TEST_F(GpuBiCGStabOpenCl, ProgressLines) { CheckProgressLines<ClProbe>(); }

// A reduction that fails ends the iteration with -507, the object released, and with flag 2
// the trace of its place.
TEST(GpuBiCGStabHost, FailedReductionTraces) {
  struct Case {
    const char* what;
    bool halfStep;  // the 2 I system, whose first half step meets the tolerance
    int failAt, flags;
    const char* trace;
  } cases[] = {
      {"right-hand side norm", false, 1, 2, "Eqsolveropenclbicgstab Line number 143\n"},
      {"initial residual norm", false, 2, 2, ""},
      {"rho", false, 3, 2, "Eqsolveropenclbicgstab Line number 181\n"},
      {"r~.v", false, 4, 2, "Eqsolveropenclbicgstab Line number 212\n"},
      {"||s||", false, 5, 2, "Eqsolveropenclbicgstab Line number 225\n"},
      {"s.t", false, 6, 2, "Eqsolveropenclbicgstab Line number 269\n"},
      {"t.t", false, 7, 2, "Eqsolveropenclbicgstab Line number 269\n"},
      {"t.t without flag 2", false, 7, 1, ""},
      {"rho of the second iteration", false, 9, 2, "Eqsolveropenclbicgstab Line number 181\n"},
      {"||p^|| of the half step", true, 6, 2, "Eqsolveropenclbicgstab Line number 236\n"},
      {"||x|| of the half step", true, 7, 2, "Eqsolveropenclbicgstab Line number 236\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EqSolverStatusReset();
    Problem pr(c.halfStep ? gputest::DiagonalRows(5, 2.0) : fx::ConvectionDiffusion2D(6, 6, 1, 2),
               c.halfStep ? std::vector<double>{1, 2, 3, 4, 5} : fx::RandomVector(36, 1),
               c.halfStep ? std::vector<double>(5, 1.0) : std::vector<double>(36, 0.0));
    const std::vector<double> before = pr.x;
    HostProbe s;
    pr.Load(s);
    s.mResidualTol = 1e-12;
    s.mPrintFlags = c.flags;
    ASSERT_TRUE(s.UploadSystem(1));
    s.mDev.failAt = c.failAt;
    testing::internal::CaptureStdout();
    const double result = s.IterateAndRelease();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.trace);
    EXPECT_EQ(result, -507.0);
    EXPECT_EQ(EqSolverStatusGet(), -507.0);
    EXPECT_FALSE(s.mDeviceSystemAllocated);
    EXPECT_EQ(s.mHostVector, nullptr);
    EXPECT_EQ(pr.x, before);
  }
  EqSolverStatusReset();
}

// On PoCL with every launch refused: the OpenCL spelling of the first trace.
TEST_F(GpuBiCGStabOpenCl, FailedReductionTrace) {
  EqSolverStatusReset();
  Problem pr(fx::ConvectionDiffusion2D(6, 6, 1, 2), fx::RandomVector(36, 1),
             std::vector<double>(36, 0.0));
  ZSEqSolverOpenCLBiCGStab s;
  pr.Load(s);
  s.mPrintFlags = 2;
  ASSERT_TRUE(s.UploadSystem(1));
  s.mDev.refuseLaunches = true;
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.IterateAndRelease(), -507.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Eqsolveropenclbicgstab Line number 143\n");
  EXPECT_EQ(s.mDevSolution.mem, nullptr);
  EXPECT_EQ(s.mSearchDir.mem, nullptr);
  EqSolverStatusReset();
}

// Sizing: the six vectors and the ready flag; a refused vector ends with -502, all released.
TEST(GpuBiCGStabHost, SetSize) {
  for (int limit : {-1, 0, 3, 5}) {
    SCOPED_TRACE(limit);
    EqSolverStatusReset();
    HostProbe s;
    s.mDev.allocLimit = limit;
    s.SetSize(20);
    if (limit < 0) {
      EXPECT_EQ(EqSolverStatusGet(), 0.0);
      EXPECT_EQ(s.mNewSystem, 1);
      for (const gputest::HostArray* a : {&s.mShadowResidual, &s.mSearchDir, &s.mPrecondDir,
                                          &s.mOperatorDir, &s.mPrecondResidual,
                                          &s.mOperatorResidual})
        EXPECT_EQ(a->n, 20u);
      continue;
    }
    EXPECT_EQ(EqSolverStatusGet(), -502.0);
    EXPECT_EQ(s.mNewSystem, 0);
    EXPECT_EQ(s.mShadowResidual.d(), nullptr);
    EXPECT_EQ(s.mWork, nullptr);
    // Nothing to iterate on: the status comes back.
    EXPECT_EQ(s.Iterate(), -502.0);
  }
  EqSolverStatusReset();
}

// Iterating without an uploaded system is refused with -502; an empty system answers 0.
TEST(GpuBiCGStabHost, NothingUploaded) {
  EqSolverStatusReset();
  Problem pr(fx::ConvectionDiffusion2D(3, 3, 1, 1), fx::RandomVector(9, 2),
             std::vector<double>(9, 0.0));
  HostProbe s;
  pr.Load(s);
  EXPECT_EQ(s.Iterate(), -502.0);
  EqSolverStatusReset();
  HostProbe empty;
  empty.SetSize(4);
  EXPECT_EQ(empty.Iterate(), 0.0);
  EXPECT_EQ(EqSolverStatusGet(), 0.0);
}

// The host helpers: four terms per step, then the rest, in this order.
TEST(HostNorms, FourTermsPerStep) {
  const double three_four[] = {3.0, 4.0};
  EXPECT_EQ(HostNormL2(nullptr, 2, three_four), 5.0);
  // Values whose sum depends on the order: pairwise (a0 + a1) + (a2 + a3) gives 0, left to
  // right gives 1.
  const double x[] = {1.0, 1e16, -1e16, 1.0, 0.1, -1e-17, 3.0};
  const double y[] = {1.0, 1.0, 1.0, 1.0, 7.0, 1e16, 0.5};
  // Four terms onto the sum, then the other three one by one.
  auto fourThenThree = [](auto t) {
    double sum = 0.0;
    sum += t(0) + t(1) + t(2) + t(3);
    sum += t(4);
    sum += t(5);
    sum += t(6);
    return sum;
  };
  EXPECT_EQ(HostDot(nullptr, 7, x, y), fourThenThree([&](int i) { return x[i] * y[i]; }));
  EXPECT_EQ(HostNormL1(nullptr, 7, x), fourThenThree([&](int i) { return std::fabs(x[i]); }));
  EXPECT_EQ(HostNormL2(nullptr, 7, x),
            std::sqrt(fourThenThree([&](int i) { return x[i] * x[i]; })));
  EXPECT_EQ(HostDot(nullptr, 0, x, y), 0.0);
  // The order matters for these values.
  EXPECT_NE(HostDot(nullptr, 4, x, y), (x[0] + x[1]) + (x[2] + x[3]));
}

}  // namespace

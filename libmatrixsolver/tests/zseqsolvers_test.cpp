// Conjugate gradients, BiCGStab, the SSOR, Jacobi and symmetric-scaling wrappers and the SOR
// solver: model problems solved through the engine entry and the driver, checked by residuals
// computed here from copies of the input; report lines, restarts, breakdowns, not-a-number.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <sstream>

#include "matrixsolver/eqsolverentry.h"
#include "shell/parloop.h"
#include "splitfixtures.h"
#include "zseqfactory.h"
#include "zseqsor.h"
#include "zseqwrappers.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

class Solvers : public ::testing::Test {
 protected:
  void SetUp() override { EqSolverStatusReset(); }
  void TearDown() override { EqSolverStatusReset(); }
};

// A model problem with b = A x*; the DOFs outside `active` keep x* as fixed values.
struct Problem {
  const char* name;
  fx::Rows m;
  std::vector<double> xStar, b;
  std::vector<int32_t> active;
  Problem(const char* nm, fx::Rows rows, bool subset) : name(nm), m(std::move(rows)) {
    xStar = fx::RandomVector(m.n, 7);
    b = fx::Apply(m, xStar);
    for (int32_t i = 0; i < m.n; ++i)
      if (!subset || i % 7 != 3) active.push_back(i);
  }
  std::vector<double> Start() const {
    std::vector<double> x(m.n, 0.0);
    for (int32_t i = 0; i < m.n; ++i)
      if (std::find(active.begin(), active.end(), i) == active.end()) x[i] = xStar[i];
    return x;
  }
  double Tol() const { return 1e-8 * fx::Norm(b); }
};

// Runs a type through the engine entry on copies of the hand-over arrays.
int32_t ThroughEntry(int32_t type, const Problem& p, std::vector<double>& x, int32_t threads = 1,
                     int32_t flags = 0) {
  fx::UpperCsr u = fx::ToUpper(p.m);
  std::vector<double> b = p.b;
  std::vector<int32_t> active = p.active;
  const int32_t n = p.m.n, nnz = static_cast<int32_t>(u.cols.size()), comps = 1,
                count = static_cast<int32_t>(active.size()), unused = 10000;
  const double tol = p.Tol(), frac = 1e-6;
  int32_t result = 1;
  EqSolverEngineEntry(&type, u.vals.data(), x.data(), b.data(), &n, u.rowStart.data(),
                      u.cols.data(), &nnz, &comps, &count, active.data(), &tol, &frac, &flags,
                      &threads, &unused, &result);
  return result;
}

// Runs a type through the driver on a split copy.
int32_t ThroughDriver(int32_t type, const Problem& p, std::vector<double>& x, int32_t flags = 0) {
  SplitCsrMatrix s = fx::ToSplit(p.m, fx::Layout::UpperFirstGap);
  std::vector<double> b = p.b;
  std::vector<int32_t> active = p.active;
  return RunEqSolver(type, flags, 2, 0, 1, p.m.n, x.data(), b.data(), 0, nullptr,
                     static_cast<int32_t>(active.size()), active.data(), s.values.data(),
                     s.lowerRowStart.data(), s.upperRowStart.data(), s.colIndex.data(), p.Tol(),
                     1e-6);
}

TEST_F(Solvers, SymmetricModelProblemsThroughTheEntryAndTheDriver) {
  const Problem problems[] = {
      {"2-D Poisson 30x30", fx::Poisson2D(30, 30), false},
      {"3-D Poisson 10^3, fixed DOFs", fx::Poisson3D(10, 10, 10), true},
  };
  for (const Problem& p : problems)
    for (int32_t type : {1, 11, 12, 22, 23}) {
      std::vector<double> x = p.Start();
      EXPECT_EQ(ThroughEntry(type, p, x), 0) << p.name << " type " << type;
      // Residual over the active rows, from the original arrays; the scaled solver reports
      // its residual in scaled terms, so allow a factor of two.
      EXPECT_LT(fx::ResidualNorm(p.m, x, p.b, p.active), 2 * p.Tol())
          << p.name << " type " << type;
      for (int32_t i = 0; i < p.m.n; ++i)
        if (std::find(p.active.begin(), p.active.end(), i) == p.active.end()) {
          ASSERT_EQ(x[i], p.xStar[i]) << "fixed DOF " << i << " changed, type " << type;
        }
      // The same system handed to the driver in split form.
      std::vector<double> y = p.Start();
      EXPECT_EQ(ThroughDriver(type, p, y), 0) << p.name << " type " << type;
      EXPECT_LT(fx::ResidualNorm(p.m, y, p.b, p.active), 2 * p.Tol())
          << p.name << " type " << type;
    }
}

TEST_F(Solvers, NonsymmetricConvectionDiffusionWithBiCGStabTypes) {
  const Problem p("convection-diffusion 24x24", fx::ConvectionDiffusion2D(24, 24, 30.0, -20.0),
                  true);
  for (int32_t type : {12, 23}) {
    std::vector<double> x = p.Start();
    EXPECT_EQ(ThroughDriver(type, p, x), 0) << type;
    EXPECT_LT(fx::ResidualNorm(p.m, x, p.b, p.active), p.Tol()) << type;
  }
}

TEST_F(Solvers, NotANumberInTheRightHandSideFailsForEveryType) {
  Problem p("2-D Poisson 6x6", fx::Poisson2D(6, 6), false);
  p.b[10] = kNaN;
  for (int32_t type : {1, 11, 12, 22, 23}) {
    std::vector<double> x = p.Start();
    CaptureStdout();
    EXPECT_EQ(ThroughDriver(type, p, x), kEqSolverNotFinite) << type;
    EXPECT_NE(GetCapturedStdout().find("not a finite number"), std::string::npos) << type;
  }
}

// --- direct use of the classes

template <class S>
struct Loaded {
  fx::Rows m;
  SplitCsrMatrix s;
  std::vector<double> b, x;
  std::vector<int32_t> active;
  S z;
  Loaded(fx::Rows rows, std::vector<double> rhs, std::vector<double> x0)
      : m(std::move(rows)), s(fx::ToSplit(m)), b(std::move(rhs)), x(std::move(x0)) {
    active = fx::Iota(m.n);
    z.SetSize(m.n);
    z.SetMatrix(s.lowerRowStart.data(), s.upperRowStart.data(), s.colIndex.data(),
                s.values.data(), b.data(), x.data());
    z.SetCoupledDofs(0, nullptr);
    z.SetActiveDofs(m.n, active.data());
  }
};

// A few iterations on 1 and 3 threads give the same bits (the loops run in parallel; the
// kernels themselves are compared on 8 threads).
template <class S>
std::vector<double> FewIterations(int32_t threads) {
  const fx::Rows m = fx::Poisson3D(16, 14, 13);
  Loaded<S> t(m, fx::RandomVector(m.n, 3), std::vector<double>(m.n, 0.0));
  SetSolverThreads(&t.z, threads, false);
  t.z.mMaxIterations = 6;
  t.z.SolveSysEquations();
  return t.x;
}

TEST_F(Solvers, IterationsAreBitIdenticalOnOneAndThreeThreads) {
  auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  };
  EXPECT_TRUE(same(FewIterations<ZSEqSolverSSOR<ZSEqSolverPCG>>(1),
                   FewIterations<ZSEqSolverSSOR<ZSEqSolverPCG>>(3)));
  EXPECT_TRUE(same(FewIterations<ZSEqSolverJacobi<ZSEqSolverBiCGStab>>(1),
                   FewIterations<ZSEqSolverJacobi<ZSEqSolverBiCGStab>>(3)));
}

TEST_F(Solvers, SsorPreconditionerEqualsItsDenseForm) {
  const fx::Rows m = fx::RandomRows(10, 4, 31);
  Loaded<ZSEqSolverSSOR<ZSEqSolverPCG>> t(m, fx::RandomVector(10, 1), std::vector<double>(10));
  t.z.BuildCoupledRow();
  const double w = t.z.mRelaxation;
  EXPECT_EQ(w, 1.3);
  const fx::Dense a = fx::ToDense(m);
  fx::Dense lower{10, std::vector<double>(100, 0.0)}, upper = lower;
  for (int32_t i = 0; i < 10; ++i)
    for (int32_t j = 0; j < 10; ++j) {
      if (j < i) lower(i, j) = a(i, j);
      if (j > i) upper(i, j) = a(i, j);
    }
  for (int32_t i = 0; i < 10; ++i) lower(i, i) = upper(i, i) = a(i, i) / w;
  std::vector<double> in = fx::RandomVector(10, 2), out(10), scratch(10);
  std::vector<double> mid = fx::DenseSolve(lower, in);
  for (int32_t i = 0; i < 10; ++i) mid[i] *= a(i, i) / w;
  const std::vector<double> ref = fx::DenseSolve(upper, mid);
  t.z.mPrecondIn = in.data();
  t.z.mPrecondOut = out.data();
  t.z.mPrecondScratch = scratch.data();
  t.z.Precondition();
  for (int32_t i = 0; i < 10; ++i) EXPECT_NEAR(out[i], ref[i], 1e-12) << i;
  EXPECT_STREQ(t.z.GetName(), "ZSEqSolverPCGSSOR");
}

TEST_F(Solvers, JacobiInverseOfANonPositiveDiagonal) {
  fx::Rows m;
  m.n = 3;
  m.r = {{{0, -2.0}, {1, 1.0}, {2, 1.0}}, {{0, 1.0}, {1, 4.0}}, {{0, 1.0}, {2, 5.0}}};
  Loaded<ZSEqSolverJacobi<ZSEqSolverBiCGStab>> t(m, {1, 1, 1}, {0, 0, 0});
  t.z.SolveSysEquations();
  EXPECT_DOUBLE_EQ(t.z.mInvDiag[0], -2.0 / 6.0);
  EXPECT_EQ(t.z.mInvDiag[1], 0.25);
  EXPECT_EQ(t.z.mInvDiag[2], 0.2);
  EXPECT_STREQ(t.z.GetName(), "ZSEqSolverBiCGStabJacobi");
}

// Records the diagonal seen by the iteration inside the scaling.
struct DiagProbe : ZSEqSolverJacobi<ZSEqSolverPCG> {
  std::vector<double> seen;
  double Iterate() override {
    seen.assign(mSysValues, mSysValues + mSysSize);
    return ZSEqSolverJacobi<ZSEqSolverPCG>::Iterate();
  }
};

TEST_F(Solvers, SymmetricScalingRestoresTheSystem) {
  // A symmetric indefinite-diagonal system: one negative diagonal.
  fx::Rows m = fx::Poisson2D(4, 4);
  for (auto& [j, v] : m.r[5])
    if (j == 5) v = -9.0;
  Loaded<ZSEqSolverSymetricScale<DiagProbe>> t(m, fx::RandomVector(16, 4),
                                               std::vector<double>(16, 0.0));
  const std::vector<double> values = t.s.values, rhs = t.b;
  t.z.mResidualTol = 1e-9;
  t.z.SolveSysEquations();
  ASSERT_EQ(t.z.seen.size(), 16u);
  EXPECT_NEAR(t.z.seen[5], -1.0, 1e-15);
  EXPECT_NEAR(t.z.seen[0], 1.0, 1e-15);
  for (size_t k = 0; k < values.size(); ++k) EXPECT_NEAR(t.s.values[k], values[k], 1e-14) << k;
  for (int32_t i = 0; i < 16; ++i) EXPECT_NEAR(t.b[i], rhs[i], 1e-14) << i;
  EXPECT_EQ(t.z.mResidualTol, 1e-9);
  EXPECT_EQ(t.z.mTolRatio, 1.0);
  EXPECT_STREQ(t.z.GetName(), "ZSEqSolverPCGJacobiSScale");
  // A zero right-hand side keeps the tolerance ratio at 1 and the zero solution.
  Loaded<ZSEqSolverSymetricScale<ZSEqSolverJacobi<ZSEqSolverPCG>>> zero(
      fx::Poisson2D(3, 3), std::vector<double>(9, 0.0), std::vector<double>(9, 0.0));
  zero.z.mResidualTol = 1e-9;
  EXPECT_EQ(zero.z.SolveSysEquations(), 0.0);
  EXPECT_EQ(zero.x, std::vector<double>(9, 0.0));
}

TEST_F(Solvers, PcgEdgeCases) {
  {
    // Nothing active: 0 at once, iteration count untouched.
    Loaded<ZSEqSolverSSOR<ZSEqSolverPCG>> t(fx::Poisson2D(3, 3), std::vector<double>(9, 1.0),
                                            std::vector<double>(9, 0.0));
    t.z.SetActiveDofs(0, nullptr);
    t.z.mIterations = 42;
    EXPECT_EQ(t.z.SolveSysEquations(), 0.0);
    EXPECT_EQ(t.z.mIterations, 42);
  }
  {
    // The start is the solution (small integers: A x is exact): the first pass breaks down
    // with r = 0.
    const fx::Rows m = fx::Poisson2D(4, 4);
    std::vector<double> xs(16);
    for (int32_t i = 0; i < 16; ++i) xs[i] = i % 5 - 2;
    Loaded<ZSEqSolverSSOR<ZSEqSolverPCG>> t(m, fx::Apply(m, xs), xs);
    EXPECT_EQ(t.z.SolveSysEquations(), 0.0);
    EXPECT_EQ(t.z.mIterations, 0);
  }
  {
    // Relative mode: stops once the residual is below 1e-4 of the reference norm.
    const fx::Rows m = fx::Poisson2D(20, 20);
    Loaded<ZSEqSolverJacobi<ZSEqSolverPCG>> t(m, fx::RandomVector(400, 6),
                                              std::vector<double>(400, 0.0));
    t.z.mResidualScale = -0.0001;
    const double res = t.z.SolveSysEquations();
    EXPECT_LT(res / t.z.mInitialResidual, 1e-4);
    EXPECT_GT(res / t.z.mInitialResidual, 1e-6);
    EXPECT_NEAR(res, fx::ResidualNorm(m, t.x, fx::RandomVector(400, 6)), 1e-9 * res + 1e-12);
  }
}

TEST_F(Solvers, PcgReportLines) {
  const fx::Rows m = fx::Poisson2D(20, 20);
  Loaded<ZSEqSolverJacobi<ZSEqSolverPCG>> t(m, fx::RandomVector(400, 8),
                                            std::vector<double>(400, 0.0));
  t.z.mResidualTol = 1e-20;
  t.z.mMaxIterations = 30;
  t.z.mPrintFlags = 3;
  CaptureStdout();
  t.z.SolveSysEquations();
  std::istringstream out(GetCapturedStdout());
  const double r0 = fx::Norm(fx::RandomVector(400, 8));
  std::string line;
  int32_t last = 0, decades = 0;
  std::vector<std::string> closing;
  while (std::getline(out, line)) {
    if (line[0] == '#') {
      // "#k\tResidual: v   \tAlpha: a", the residual below the next decade of the start.
      int32_t k = 0;
      double v = 0, a = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "#%d\tResidual: %lf   \tAlpha: %lf", &k, &v, &a), 3)
          << line;
      EXPECT_GT(k, last);
      last = k;
      ++decades;
      EXPECT_LT(v, r0 * std::pow(0.1, decades)) << line;
    } else {
      closing.push_back(line);
    }
  }
  EXPECT_GE(decades, 1);
  ASSERT_EQ(closing.size(), 2u);
  EXPECT_EQ(closing[0].rfind("No iters: 30\tResidual: ", 0), 0u) << closing[0];
  EXPECT_NE(closing[0].find("\tError Norm: "), std::string::npos);
  EXPECT_EQ(closing[1].rfind("Matrix residual ", 0), 0u) << closing[1];
  EXPECT_NE(closing[1].find(" exceeded 1e-20 criterion."), std::string::npos) << closing[1];
}

TEST_F(Solvers, BreakdownsEndAsFailures) {
  // diag(1, -1) with b = (1, 1): the preconditioned residual is orthogonal to its image, the
  // first pass breaks down, and the driver finds the residual above the tolerance.
  fx::Rows indefinite;
  indefinite.n = 2;
  indefinite.r = {{{0, 1.0}}, {{1, -1.0}}};
  SplitCsrMatrix d = fx::ToSplit(indefinite);
  std::vector<double> b = {1.0, 1.0}, x = {0.0, 0.0};
  std::vector<int32_t> active = {0, 1};
  CaptureStdout();
  EXPECT_EQ(RunEqSolver(11, 0, 1, 0, 1, 2, x.data(), b.data(), 0, nullptr, 2, active.data(),
                        d.values.data(), d.lowerRowStart.data(), d.upperRowStart.data(),
                        d.colIndex.data(), 1e-8, 1e-6),
            kEqSolverNotConverged);
  EXPECT_NE(GetCapturedStdout().find("residual norm 1.41421 above the tolerance 1e-08 after 0"),
            std::string::npos);
  // [[0, 1], [1, 0]]: the SSOR BiCGStab divides by the zero diagonal, so the step length is
  // not a number twice, once before and once after the restart from a zero solution.
  fx::Rows swap;
  swap.n = 2;
  swap.r = {{{0, 0.0}, {1, 1.0}}, {{0, 1.0}, {1, 0.0}}};
  SplitCsrMatrix s = fx::ToSplit(swap);
  Loaded<ZSEqSolverSSOR<ZSEqSolverBiCGStab>> t(swap, {1.0, 1.0}, {0.5, 0.5});
  t.z.mResidualTol = 1e-8;
  t.z.mPrintFlags = 2;
  CaptureStdout();
  const double res = t.z.SolveSysEquations();
  const std::string out = GetCapturedStdout();
  EXPECT_TRUE(std::isnan(res));
  EXPECT_EQ(out,
            "***** mAlpha is not a Number, Initial mSysUnknowns\n"
            "***** mAlpha is not a Number\n");
  EXPECT_EQ(t.x, (std::vector<double>{0.0, 0.0}));
  // Through the driver that is a failure, with the short messages only under print flag 2.
  x = {0.5, 0.5};
  CaptureStdout();
  EXPECT_EQ(RunEqSolver(23, 0, 1, 0, 1, 2, x.data(), b.data(), 0, nullptr, 2, active.data(),
                        s.values.data(), s.lowerRowStart.data(), s.upperRowStart.data(),
                        s.colIndex.data(), 1e-8, 1e-6),
            kEqSolverNotFinite);
  GetCapturedStdout();
}

TEST_F(Solvers, BiCGStabHalfStepExitFollowsTheRelativeRule) {
  const fx::Rows m = fx::ConvectionDiffusion2D(16, 16, 10.0, 5.0);
  const std::vector<double> rhs = fx::RandomVector(256, 9);
  Loaded<ZSEqSolverJacobi<ZSEqSolverBiCGStab>> t(m, rhs, std::vector<double>(256, 0.0));
  t.z.mResidualScale = -0.001;
  t.z.mResidualTol = 0.0;  // an absolute half-step test could never pass
  const double res = t.z.SolveSysEquations();
  EXPECT_LT(res / t.z.mInitialResidual, 1e-3);
  EXPECT_LT(fx::ResidualNorm(m, t.x, rhs) / fx::Norm(rhs), 1.01e-3);
  EXPECT_STREQ(t.z.GetName(), "ZSEqSolverBiCGStabJacobi");
}

TEST_F(Solvers, SorSweepsAndLimits) {
  fx::Rows diag;
  diag.n = 3;
  diag.r = {{{0, 2.0}}, {{1, 4.0}}, {{2, 5.0}}};
  {
    // w = 1.75 on a diagonal matrix: the first forward sweep overshoots to 1.75 b/a.
    Loaded<ZSEqSolverSOR> t(diag, {2.0, 2.0, 10.0}, {0, 0, 0});
    t.z.BuildCoupledRow();
    t.z.ForwardSorSweep(t.b.data(), t.x.data(), t.z.mRelaxation, false);
    EXPECT_EQ(t.x, (std::vector<double>{1.75, 0.875, 3.5}));
  }
  {
    // Solved exactly by the first sweep (w = 1): still three iterations.
    Loaded<ZSEqSolverSOR> t(diag, {2.0, 2.0, 10.0}, {0, 0, 0});
    t.z.mRelaxation = 1.0;
    t.z.mResidualTol = 1e-3;
    EXPECT_EQ(t.z.SolveSysEquations(), 0.0);
    EXPECT_EQ(t.z.mIterations, 3);
    EXPECT_EQ(t.x, (std::vector<double>{1.0, 0.5, 2.0}));
  }
  {
    // Tolerance 0 and a residual that does not vanish: the iteration limit.
    Loaded<ZSEqSolverSOR> t(fx::Poisson2D(5, 5), fx::RandomVector(25, 3),
                            std::vector<double>(25, 0.0));
    t.z.mMaxIterations = 7;
    const double res = t.z.SolveSysEquations();
    EXPECT_EQ(t.z.mIterations, 7);
    EXPECT_GT(res, 0.0);
    EXPECT_EQ(res, t.z.mSumResidual);
    EXPECT_STREQ(t.z.GetName(), "ZSEqSolverSOR");
  }
}

// A system above the serial threshold solved on one and on eight threads: the same iterations,
// residual and solution bits, the solution within the tolerance.
TEST_F(Solvers, SolutionsAreTheSameOnOneAndEightThreads) {
  const Problem p("3-D Poisson 28^3, fixed DOFs", fx::Poisson3D(28, 28, 28), true);
  ASSERT_GT(parBlockCount(static_cast<int64_t>(p.active.size())), 2);  // loops in blocks
  std::vector<double> start = p.xStar;  // as p.Start(), without its search per DOF
  for (int32_t i : p.active) start[i] = 0.0;
  for (int32_t type : {11, 12, 22}) {
    SCOPED_TRACE(type);
    std::vector<double> x1 = start, x8 = start;
    EqSolverReport r1{}, r8{};
    EqSolverStatusReset();
    ASSERT_EQ(ThroughEntry(type, p, x1, 1), 0);
    EqSolverLastReport(&r1);
    EqSolverStatusReset();
    ASSERT_EQ(ThroughEntry(type, p, x8, 8), 0);
    EqSolverLastReport(&r8);
    EXPECT_GT(r1.iterations, 0);
    EXPECT_EQ(r1.iterations, r8.iterations);
    EXPECT_EQ(r1.residualNorm, r8.residualNorm);
    EXPECT_EQ(std::memcmp(x1.data(), x8.data(), x1.size() * sizeof(double)), 0);
    EXPECT_LT(fx::ResidualNorm(p.m, x1, p.b, p.active), 2 * p.Tol());
  }
}

}  // namespace

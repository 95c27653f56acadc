// The Jacobi/SSOR BiCGStab through the entry and on its own: symmetric and non-symmetric
// systems against the full matrix and a dense solve, the same bits on every thread count, the
// start, the restart, the early exit, the limit over all passes, and the kept set-up.
#include "krylov/bicgsssr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "amg/apamg.h"
#include "front/tests/amgfix.h"
#include "krylov/drivers.h"
#include "krylov/tests/jsfix.h"
#include "testsupport/matrixrows.h"
#include "testsupport/sparsegen.h"

namespace {

using amgtest::ApamgCall;
using amgtest::Screen;
using Lines = std::vector<std::string>;

class AmgBicgSsor : public amgtest::AmgTest {
 protected:
  ~AmgBicgSsor() override { amg::bicgProbe() = nullptr; }
};

TEST_F(AmgBicgSsor, SolvesSymmetricAndNonSymmetricSystemsOnEveryThreadCount) {
  const jsfix::Problem problems[] = {
      {"Poisson 4^3", fx::Poisson3D(4, 4, 4), 1},
      {"elasticity 2^3", jsfix::heldElasticity(2), 3},
      {"convection-diffusion 10^2, 1", fx::ConvectionDiffusion2D(10, 10, 1.0, 1.0), 1},
      {"convection-diffusion 10^2, 50", fx::ConvectionDiffusion2D(10, 10, 50.0, 50.0), 1},
      {"Poisson 12x12x8", fx::Poisson3D(12, 12, 8), 1},
      {"elasticity 6^3", jsfix::heldElasticity(6), 3},
      {"convection-diffusion 40^2, 1", fx::ConvectionDiffusion2D(40, 40, 1.0, 1.0), 1},
      {"convection-diffusion 40^2, 50", fx::ConvectionDiffusion2D(40, 40, 50.0, 50.0), 1},
  };
  for (const jsfix::Problem& pr : problems)
    for (int isolver : {4, 5}) jsfix::expectSolvedOnEveryThreadCount(pr, isolver, false);
}

// BICGSSSR called as the BiCGStab interface calls it.
struct Direct {
  explicit Direct(const fx::Rows& m) : f(fx::ToAmg(m, false)) {
    n = f.n;
    b.assign(static_cast<size_t>(n), 1.0);
    x.assign(static_cast<size_t>(n), 0.0);
  }
  void run() {
    std::vector<double> r(static_cast<size_t>(n)), work(6 * static_cast<size_t>(n));
    const int nnz = f.nnz(), nsys = 1;
    amg::BICGSSSR(f.a.data(), f.ja.data(), f.ia.data(), n, x.data(), r.data(), b.data(),
                  work.data(), tol, tolchg, nnz, maxiter, f.iu.data(), nsys, isolver, iterinf, ierr,
                  icnvcrt, f.node.data(), nthrw, iopt);
  }
  fx::AmgForm f;
  int n = 0;
  std::vector<double> b, x;
  int iopt[5] = {1, 0, 0, 0, 0};
  int maxiter = 100, ierr = 0, iterinf = -99, icnvcrt = 0, isolver = 4, nthrw = 1;
  double tol = 1e-10, tolchg = 0.0;
};

int countOf(const Lines& lines, const std::string& text) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

const std::string kRestart = "## WARNING ## : RESTART OF BICGSTAB";

TEST_F(AmgBicgSsor, StartTestIncludesEqualityAndMakesNoGuess) {
  // 2 x = 2 from x = 0.5: RES0 = 1 = 0.5 |b|.
  Direct d(jsfix::oneRow(2.0));
  d.b = {2.0};
  d.x = {0.5};
  d.tol = 0.5;
  d.run();
  EXPECT_EQ(d.ierr, 0);
  EXPECT_EQ(d.maxiter, 0);
  EXPECT_EQ(d.tol, 0.5);
  EXPECT_EQ(d.x[0], 0.5);
  // The change test never ends at the start.
  Direct c(jsfix::oneRow(2.0));
  c.b = {2.0};
  c.x = {0.5};
  c.tol = 0.5;
  c.tolchg = 1.0;
  c.icnvcrt = 1;
  c.run();
  EXPECT_EQ(c.ierr, 0);
  EXPECT_EQ(c.maxiter, 1);
  EXPECT_EQ(c.x[0], 1.0);
}

// One equation: s vanishes after the first half-step, x takes alpha p^ alone.
TEST_F(AmgBicgSsor, SmallIntermediateResidualEndsAfterTheHalfStep) {
  for (int isolver : {4, 5}) {
    Direct d(jsfix::oneRow(4.0));
    d.isolver = isolver;
    d.b = {2.0};
    d.run();
    EXPECT_EQ(d.ierr, 0);
    EXPECT_EQ(d.maxiter, 1);
    EXPECT_EQ(d.x[0], 0.5);
    EXPECT_EQ(d.tol, 0.0);
  }
}

int gForcedPasses = 0;

// A restart prints its warning also with ITERINF 0, counts as a pass, and the solve goes on
// from p = r with finite iterates.
TEST_F(AmgBicgSsor, RestartCountsAndStartsAFreshDirection) {
  Direct plain(fx::Poisson3D(4, 4, 4));
  plain.iterinf = 0;
  plain.run();
  ASSERT_EQ(plain.ierr, 0);

  // A shadow residual orthogonal to r in the first pass.
  amg::bicgProbe() = [](int pass, int n, double* rhat, const double* r, double& rho) {
    if (pass != 1) return;
    double rr = 0.0, er = 0.0;
    for (int i = 0; i < n; ++i) {
      rr += r[i] * r[i];
      er += (i % 2 ? 1.0 : -0.5) * r[i];
    }
    for (int i = 0; i < n; ++i) rhat[i] = (i % 2 ? 1.0 : -0.5) - er / rr * r[i];
    rho = 0.0;
  };
  Direct d(fx::Poisson3D(4, 4, 4));
  d.iterinf = 0;
  Screen screen;
  d.run();
  const Lines lines = screen.lines();
  EXPECT_EQ(d.ierr, 0);
  EXPECT_EQ(countOf(lines, kRestart), 1);
  EXPECT_EQ(d.maxiter, plain.maxiter + 1);  // the restart is a pass
  for (double v : d.x) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(d.x, plain.x);  // the restart's residual is the start's: the same solve after it
}

TEST_F(AmgBicgSsor, RhoVanishingOnEveryPassEndsAtTheLimit) {
  gForcedPasses = 0;
  amg::bicgProbe() = [](int, int, double*, const double*, double& rho) {
    ++gForcedPasses;
    rho = 0.0;
  };
  Direct d(fx::Poisson3D(4, 4, 4));
  d.maxiter = 7;
  d.iterinf = 0;
  Screen screen;
  d.run();
  EXPECT_EQ(d.ierr, kApamgNoConvergence);
  EXPECT_EQ(d.maxiter, 7);
  EXPECT_EQ(gForcedPasses, 7);
  EXPECT_EQ(countOf(screen.lines(), kRestart), 7);
}

// A zero right-hand side under the change test: the first pass restarts, its residual passes
// the test, and the solve ends with x = 0.
TEST_F(AmgBicgSsor, ZeroRightHandSideWithTheChangeTestEndsAfterOnePass) {
  Direct d(fx::Poisson3D(4, 4, 4));
  d.b.assign(d.b.size(), 0.0);
  d.icnvcrt = 1;
  d.tolchg = 1e-6;
  d.run();
  EXPECT_EQ(d.ierr, 0);
  EXPECT_EQ(d.maxiter, 1);
  EXPECT_TRUE(std::all_of(d.x.begin(), d.x.end(), [](double v) { return v == 0.0; }));
}

// The restart threshold follows |b|: a right-hand side scaled by 2^-150 solves as the
// unscaled one, without restarts, in at most one pass more (the early exit is absolute).
TEST_F(AmgBicgSsor, ScaledRightHandSideNeedsNoRestart) {
  for (int isolver : {4, 5}) {
    Direct plain(fx::ConvectionDiffusion2D(10, 10, 50.0, 50.0));
    plain.isolver = isolver;
    plain.b = jsfix::rhsOf(plain.n);
    plain.run();
    ASSERT_EQ(plain.ierr, 0);
    Direct scaled(fx::ConvectionDiffusion2D(10, 10, 50.0, 50.0));
    scaled.isolver = isolver;
    scaled.b = jsfix::rhsOf(scaled.n);
    for (double& v : scaled.b) v = std::ldexp(v, -150);
    scaled.iterinf = 0;
    Screen screen;
    scaled.run();
    EXPECT_EQ(scaled.ierr, 0);
    EXPECT_EQ(countOf(screen.lines(), kRestart), 0);
    EXPECT_LE(scaled.maxiter, plain.maxiter + 1);
  }
}

TEST_F(AmgBicgSsor, NonFiniteValuesBreakDown) {
  const fx::Rows m = jsfix::overflowPair();
  for (int isolver : {4, 5}) {
    Direct d(m);
    d.isolver = isolver;
    d.b = {1.5e308, 1.5e308};
    d.run();
    EXPECT_EQ(d.ierr, kApamgBreakdown);
    EXPECT_EQ(d.maxiter, 0);  // the start's residual norm
  }
  // A rho that is not a number in the third pass.
  amg::bicgProbe() = [](int pass, int, double*, const double*, double& rho) {
    if (pass == 3) rho = std::nan("");
  };
  for (int isolver : {4, 5}) {
    Direct d(fx::Poisson3D(4, 4, 4));
    d.isolver = isolver;
    d.run();
    EXPECT_EQ(d.ierr, kApamgBreakdown);
    EXPECT_EQ(d.maxiter, 3);
    for (double v : d.x) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST_F(AmgBicgSsor, KeptSetUpSolvesAsFreshOnes) {
  const testsupport::GridSystem g = jsfix::gridOf(fx::ConvectionDiffusion2D(40, 40, 50.0, 50.0), 1);
  const auto once = [&](int ipsetup) { return jsfix::solveWithSetUp(g, 5, false, ipsetup); };
  const std::vector<double> fresh = once(0);
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
  for (int ipsetup : {1, 2, 3}) {
    EXPECT_EQ(once(ipsetup), fresh);
    const std::vector<std::string> kept = amgtest::allocatedArrays();
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "JSGRAPH.NGP"), ipsetup != 3 ? 1 : 0);
  }
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

TEST_F(AmgBicgSsor, FailedAllocationLeavesNothing) {
  const testsupport::GridSystem g = jsfix::gridOf(fx::Poisson3D(12, 12, 8), 1);
  for (const char* label : {"BICGSSSR ZVEC", "BICGSSSR X0", "PRPSETUP2 INTSET", "PRSSOR_P8 SUMY"}) {
    SCOPED_TRACE(label);
    ApamgCall c(g, false);
    c.ISOLVER = 5;
    c.IPSETUP = 1;
    c.NTHREAD = 2;
    c.ICNVCRT = 1;
    c.TOLRCHG = 1.0;
    c.ITERINF = -99;
    amgtest::FailNext fail(label);
    c.run();
    EXPECT_EQ(c.IDERROR, kApamgAllocFailed);
    EXPECT_TRUE(amgtest::allocatedArrays().empty());
  }
}

}  // namespace

// The Jacobi/SSOR CG through the entry and on its own: solutions against the full matrix and
// a dense solve, the same bits on every thread count, the edge cases of the start and of the
// cycles, breakdown on values that are not numbers, and the kept set-up.
#include "krylov/cgssor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <regex>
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
using jsfix::gridOf;
using jsfix::heldElasticity;
using jsfix::oneRow;
using jsfix::relativeResidual;
using jsfix::rhsOf;

class AmgCgSsor : public amgtest::AmgTest {};

TEST_F(AmgCgSsor, SolvesPoissonAndElasticityFullAndUpperHalfOnEveryThreadCount) {
  const jsfix::Problem problems[] = {{"Poisson 4^3", fx::Poisson3D(4, 4, 4), 1},
                                     {"elasticity 2^3", heldElasticity(2), 3},
                                     {"Poisson 12x12x8", fx::Poisson3D(12, 12, 8), 1},
                                     {"elasticity 6^3", heldElasticity(6), 3}};
  for (const jsfix::Problem& pr : problems)
    for (int isolver : {1, 2})
      for (bool half : {false, true}) jsfix::expectSolvedOnEveryThreadCount(pr, isolver, half);
}

// The last history line is the converged iteration with the returned residual; the time report
// follows; REVLOPT comes back as the single-precision value of the solve.
TEST_F(AmgCgSsor, HistoryShowsTheReturnedCountAndResidual) {
  const std::regex line(R"(^ *(\d+)[ *]  +( ?-?\d\.\d{7}D[+-]\d\d)  +( ?-?\d\.\d{7}D[+-]\d\d)$)");
  for (int isolver : {1, 2}) {
    for (double revlopt : {1.0, 2.2}) {
      SCOPED_TRACE(std::to_string(isolver) + " " + std::to_string(revlopt));
      ApamgCall call(gridOf(fx::Poisson3D(5, 5, 5), 1), true);
      call.ISOLVER = isolver;
      call.ITERINF = 1;
      call.REVLOPT = revlopt;
      Screen screen;
      call.run();
      const Lines lines = screen.lines();
      ASSERT_EQ(call.IDERROR, 0);
      int last = -1;
      for (size_t i = 0; i < lines.size(); ++i)
        if (std::regex_match(lines[i], line)) last = static_cast<int>(i);
      ASSERT_GE(last, 0);
      std::smatch m;
      ASSERT_TRUE(std::regex_match(lines[static_cast<size_t>(last)], m, line));
      EXPECT_EQ(std::stoi(m[1]), call.MAXITER);
      std::string eps = m[3];
      std::replace(eps.begin(), eps.end(), 'D', 'E');
      EXPECT_NEAR(std::stod(eps), call.TOLRRSD, 1e-7 * call.TOLRRSD);
      bool timed = false;
      for (size_t i = static_cast<size_t>(last) + 1; i < lines.size(); ++i)
        timed = timed || lines[i].rfind(" ELAPSED CPU TIME (SEC)", 0) == 0;
      EXPECT_TRUE(timed);
      EXPECT_EQ(call.REVLOPT, revlopt == 1.0 ? 1.2999999523162842 : 2.200000047683716);
    }
  }
}

// CG_SSOR called as the CG interface calls it.
struct Direct {
  explicit Direct(const fx::Rows& m, bool half = false) : f(fx::ToAmg(m, half)) {
    n = f.n;
    b.assign(static_cast<size_t>(n), 1.0);
    x.assign(static_cast<size_t>(n), 0.0);
    ihalf = half ? 1 : 0;
  }
  void run() {
    std::vector<double> r(static_cast<size_t>(n)), z(r), p(r), q(r);
    const int np1 = n + 1, nnz = f.nnz(), nsys = 1;
    amg::CG_SSOR(b.data(), x.data(), f.a.data(), tol, tolchg, f.ja.data(), f.ia.data(), f.iu.data(),
                 maxiter, np1, nnz, n, ihalf, nsys, isolver, iterinf, ierr, icnvcrt, f.node.data(),
                 nthrw, r.data(), z.data(), p.data(), q.data(), iopt);
  }
  fx::AmgForm f;
  int n = 0;
  std::vector<double> b, x;
  int iopt[5] = {0, 0, 0, 0, 0};
  int maxiter = 100, ierr = 0, iterinf = -99, icnvcrt = 0, isolver = 1, ihalf = 0, nthrw = 1;
  double tol = 1e-10, tolchg = 0.0;
};

std::string historyLine(int it, const std::string& v1, const std::string& v2) {
  std::string s = std::to_string(it);
  return std::string(7 - s.size(), ' ') + s + "   " + "  " + v1 + "  " + v2;
}

TEST_F(AmgCgSsor, RightHandSideZeroEndsAtTheStart) {
  Direct d(fx::Poisson3D(4, 4, 4));
  d.b.assign(d.b.size(), 0.0);
  d.run();
  EXPECT_EQ(d.ierr, 0);
  EXPECT_EQ(d.maxiter, 0);
  EXPECT_EQ(d.tol, 0.0);
}

TEST_F(AmgCgSsor, StartTestIsStrictAndPrintsTheLineOfIterationZero) {
  // 2 x = 2 from x = 0.5: r = 1, |b| = 2, relative residual 0.5 exactly.
  struct Case {
    double tol;
    int icnvcrt, maxiter;
  };
  const Case cases[] = {{0.5, 0, 1},                       // equality iterates
                        {std::nextafter(0.5, 1.0), 0, 0},  // below: no iteration
                        {0.9, 1, 1}};                      // the change test never at the start
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tol) + " " + std::to_string(c.icnvcrt));
    Direct d(oneRow(2.0));
    d.b = {2.0};
    d.x = {0.5};
    d.tol = c.tol;
    d.tolchg = 0.9;
    d.icnvcrt = c.icnvcrt;
    d.iterinf = 1;
    Screen screen;
    d.run();
    const Lines lines = screen.lines();
    EXPECT_EQ(d.ierr, 0);
    EXPECT_EQ(d.maxiter, c.maxiter);
    if (c.maxiter == 0) {
      EXPECT_EQ(d.tol, 0.5);
      EXPECT_EQ(d.x[0], 0.5);
      EXPECT_EQ(lines, (Lines{"", "NUMBER OF      RESIDUAL        RELATIVE",
                              "ITERATION        NORM          RESIDUAL ",
                              historyLine(0, " 1.0000000D+00", " 5.0000000D-01"),
                              std::string(50, '-')}));  // the report of a solve
    } else {
      EXPECT_EQ(d.x[0], 1.0);
      EXPECT_EQ(d.tol, 0.0);
      if (c.icnvcrt == 1) {
        EXPECT_EQ(d.tolchg, 0.5);  // |0.5 - 1| / 1 against the start
      }
    }
  }
}

TEST_F(AmgCgSsor, OneIterationPerCycleEndsWithTheLimit) {
  for (int isolver : {1, 2}) {
    Direct d(fx::Poisson3D(4, 4, 4));
    d.isolver = isolver;
    d.maxiter = 1;
    d.tol = 1e-12;
    d.iterinf = 0;
    Screen screen;
    d.run();
    EXPECT_EQ(d.ierr, kApamgNoConvergence);
    EXPECT_EQ(d.maxiter, 1);
    EXPECT_GT(d.tol, 1e-12);
    EXPECT_FALSE(screen.lines().empty());  // the report of 1001
  }
}

struct Step {
  int itotal, k;
  bool withBeta;
};
std::vector<Step> gSteps;

// A tolerance below what the true residual can reach: the quasi residual meets it, the check
// refuses four times with a restart from the true residual, each starting with p = z, and the
// fifth refusal ends with 1002.
TEST_F(AmgCgSsor, RestartsStartWithThePreconditionedResidual) {
  gSteps.clear();
  amg::cgSsorProbe() = [](int itotal, int k, bool withBeta) {
    gSteps.push_back({itotal, k, withBeta});
  };
  Direct d(fx::Anisotropic3D(12, 12, 12, 1.0, 1e-3, 1e-6));
  d.b = fx::RandomVector(d.n, 7);
  d.tol = 1e-17;
  d.maxiter = 20000;
  d.isolver = 2;
  d.run();
  amg::cgSsorProbe() = nullptr;
  EXPECT_EQ(d.ierr, kApamgResidualsDiffer);
  int starts = 0;
  for (size_t i = 0; i < gSteps.size(); ++i) {
    EXPECT_EQ(gSteps[i].itotal, static_cast<int>(i) + 1);
    EXPECT_EQ(gSteps[i].withBeta, gSteps[i].k > 1);
    starts += gSteps[i].k == 1;
  }
  EXPECT_EQ(starts, 5);
  EXPECT_EQ(d.maxiter, static_cast<int>(gSteps.size()));
}

// Values that are not numbers end the solve with the breakdown code within a few iterations.
TEST_F(AmgCgSsor, NonFiniteValuesBreakDown) {
  const fx::Rows m = jsfix::overflowPair();
  for (int isolver : {1, 2}) {
    Direct d(m);
    d.isolver = isolver;
    d.b = {1.5e308, 1.5e308};
    d.iterinf = 0;
    Screen screen;
    d.run();
    EXPECT_EQ(d.ierr, kApamgBreakdown);
    EXPECT_LE(d.maxiter, 3);
    EXPECT_FALSE(screen.lines().empty());
  }
}

// IPSETUP 1, 2, 2, 3 solve as four solves with 0, keeping the partition and the record in
// between and nothing after; a restore without a record of this solver and size is refused.
TEST_F(AmgCgSsor, KeptSetUpSolvesAsFreshOnes) {
  const testsupport::GridSystem g = gridOf(fx::Poisson3D(12, 12, 8), 1);
  for (int isolver : {1, 2})
    for (bool half : {false, true}) {
      SCOPED_TRACE(std::to_string(isolver) + (half ? " half" : " full"));
      const auto once = [&](int ipsetup) {
        return jsfix::solveWithSetUp(g, isolver, half, ipsetup);
      };
      const std::vector<double> fresh = once(0);
      EXPECT_TRUE(amgtest::allocatedArrays().empty());
      const bool partitioned = isolver == 2 || half;
      for (int ipsetup : {1, 2, 2, 3}) {
        EXPECT_EQ(once(ipsetup), fresh);
        const std::vector<std::string> kept = amgtest::allocatedArrays();
        const bool keep = ipsetup != 3;
        EXPECT_EQ(std::count(kept.begin(), kept.end(), "AMGSAVSET.INTSET"), keep ? 1 : 0);
        EXPECT_EQ(std::count(kept.begin(), kept.end(), "JSGRAPH.NGP"), keep && partitioned);
      }
      EXPECT_TRUE(amgtest::allocatedArrays().empty());
    }
}

TEST_F(AmgCgSsor, RestoreWithoutARecordOfThisSolveIsRefused) {
  const testsupport::GridSystem g = gridOf(fx::Poisson3D(12, 12, 8), 1);
  const auto call = [&](int isolver, int ipsetup, int nthread, int iterinf, Lines* lines) {
    ApamgCall c(g, false);
    c.ISOLVER = isolver;
    c.IPSETUP = ipsetup;
    c.NTHREAD = nthread;
    c.ITERINF = iterinf;
    Screen screen;
    c.run();
    if (lines) *lines = screen.lines();
    return c.IDERROR;
  };
  const Lines refused = {" INPUT ERROR (IDERROR=505): IPSETUP",
                         " NO SAVED SET-UP OF THIS SOLVER TO RESTORE."};
  for (int ipsetup : {2, 3}) {
    Lines lines;
    EXPECT_EQ(call(2, ipsetup, 1, 0, &lines), kApamgBadIpsetup);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()), refused);
    EXPECT_TRUE(amgtest::allocatedArrays().empty());
    EXPECT_EQ(call(2, ipsetup, 1, -99, &lines), kApamgBadIpsetup);
    EXPECT_TRUE(lines.empty());
  }
  // A record of another solver or thread count; a new preparation releases it.
  EXPECT_EQ(call(2, 1, 2, -99, nullptr), 0);
  EXPECT_EQ(call(1, 2, 2, -99, nullptr), kApamgBadIpsetup);
  EXPECT_EQ(call(2, 2, 8, -99, nullptr), kApamgBadIpsetup);
  EXPECT_EQ(call(2, 2, 2, -99, nullptr), 0);
  EXPECT_EQ(call(2, 1, 2, -99, nullptr), 0);  // a kept set-up replaced
  EXPECT_EQ(call(2, 0, 2, -99, nullptr), 0);  // and released
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

TEST_F(AmgCgSsor, FailedAllocationLeavesNothing) {
  const testsupport::GridSystem g = gridOf(fx::Poisson3D(12, 12, 8), 1);
  for (const char* label :
       {"CG_SSOR ZVEC", "CG_SSOR RSUM", "PRPSETUP2 INTSET", "PRSSOR_P8 SUMY", "RESIDCALH RWSUM"}) {
    SCOPED_TRACE(label);
    const bool half =
        std::string(label) == "CG_SSOR RSUM" || std::string(label) == "RESIDCALH RWSUM";
    ApamgCall c(g, half);
    c.ISOLVER = 2;
    c.IPSETUP = 1;
    c.NTHREAD = 2;
    c.ITERINF = -99;
    c.TOLRRSD = 1e-10;  // the true residual is formed
    amgtest::FailNext fail(label);
    c.run();
    EXPECT_EQ(c.IDERROR, kApamgAllocFailed);
    EXPECT_TRUE(amgtest::allocatedArrays().empty());
  }
  ApamgCall c(g, false);
  c.ISOLVER = 1;
  c.ICNVCRT = 1;
  c.ITERINF = -99;
  amgtest::FailNext fail("CG_SSOR X0");
  c.run();
  EXPECT_EQ(c.IDERROR, kApamgAllocFailed);
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

}  // namespace

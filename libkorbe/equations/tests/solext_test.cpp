// NSOLVE 5 through the solver family: assembled elastic tetrahedron boxes with penalty supports
// against a dense Cholesky solve and against the scaled conjugate gradients of NSOLVE 2,
// prescribed displacements alone, relabelled nodes, one and eight threads, the arrays restored
// for the engine by run mode, the empty and the all-fixed systems, and the failed solve.
#include "equations/solext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/tests/rawmsg.h"
#include "equations/eqsolv.h"
#include "equations/tests/solvfix.h"
#include "matrixsolver/eqsolverentry.h"
#include "unitio/fview.h"

namespace {

using solvfix::System;

// The run words SOLEXT reads from the engine state, set after the fixture's reset.
struct Mode {
  int MODEX = 2, ITOPT = 1, NLC = 1, NLT = 0, IDYN = 0, IEIG = 0, IBUCKL = 0;
};

void setState(const Mode& m, int amgInfo = -99) {
  EngineState& E = engineState();
  E.SOLOPT.ISOLID = 33;
  E.SOLOPT.IAMGIN = amgInfo;
  E.SOLCTL.NLT = m.NLT;
  E.DYNDAT.IDYN = m.IDYN;
  E.EIGCTL.IEIG = m.IEIG;
  E.MODSIZ.IBUCKL = m.IBUCKL;
}

// SOLEXT on the system's own arrays (changed as SOLEXT leaves them); returns X.
std::vector<double> solve(System& s, const Mode& m = {}, int threads = 2) {
  setState(m);
  std::vector<double> x(s.n, -1.0);
  const int nsolve = 5, kmodel = 3, nnz = s.nnz();
  SOLEXT(nsolve, m.MODEX, m.ITOPT, kmodel, m.NLC, s.n, nnz, s.ia.data(), s.ja.data(), s.ak.data(),
         s.b.data(), x.data(), threads);
  return x;
}

// Loads left out: only the prescribed displacements drive the box.
System displacementDriven(System s) {
  F1<const int> IA(s.ia.data());
  for (int j = 1; j <= s.n; ++j)
    if (s.ak[IA(j) - 1] <= kExtFixedDiag) s.b[j - 1] = 0.0;
  return s;
}

double maxAbs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

TEST(Solext, PenaltySupportedBoxesMatchTheDenseSolveAndTheScaledSolver) {
  struct Case {
    const char* what;
    System s;
  };
  Case cases[] = {
      {"4-node box, loads and a prescribed face", solvfix::elasticBox(4, 3, 2)},
      {"10-node box", solvfix::elasticBox(tetbox::box(2, 2, 1, 10))},
      {"prescribed displacements alone", displacementDriven(solvfix::elasticBox(4, 3, 2))},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const System s0 = c.s;
    const std::vector<double> want = solvfix::choleskySolve(solvfix::dense(s0), s0.b);
    const std::vector<double> x = solve(c.s);
    EqSolverReport r{};
    EqSolverLastReport(&r);
    EXPECT_EQ(r.code, 0);
    EXPECT_STREQ(r.solverName, "ZSEqSolverPCGAmgKorbe");
    // A multigrid iteration: a few dozen iterations, with or without loads.
    EXPECT_GT(r.iterations, 0);
    EXPECT_LT(r.iterations, 60);
    EXPECT_GT(r.residualTol, 0.0);
    EXPECT_LT(solvfix::relDiff(x, want), 1e-7);
    // The penalty equations hold their values exactly.
    F1<const int> IA(s0.ia.data());
    for (int j = 1; j <= s0.n; ++j) {
      const double d = s0.ak[IA(j) - 1];
      if (d > kExtFixedDiag) {
        const double v = s0.b[j - 1] / d;
        ASSERT_EQ(x[j - 1], std::fabs(v) < kExtZeroValue ? 0.0 : v) << j;
      }
    }
    // NSOLVE 2 on the same system.
    System t = s0;
    std::vector<double> y(t.n), w(t.n), p(t.n), v(t.n), res(t.n), scal(t.n);
    double time = 0.0;
    const double ctol = 1e-10;
    const int nnz = t.nnz();
    PCGJAC(t.n, nnz, t.ia.data(), t.ja.data(), t.ak.data(), t.b.data(), y.data(), w.data(),
           p.data(), v.data(), res.data(), scal.data(), ctol, time);
    EXPECT_LT(solvfix::relDiff(x, y), 1e-7);
  }
}

TEST(Solext, RelabelledNodesGiveTheSameDisplacements) {
  const tetbox::Mesh mesh = tetbox::box(4, 3, 3, 4);
  std::vector<int> perm(mesh.nsn);
  std::iota(perm.begin(), perm.end(), 1);
  std::shuffle(perm.begin(), perm.end(), std::mt19937(11));
  std::vector<int> id0, id1;
  System s0 = solvfix::elasticBox(mesh, 1e49, 5e48, &id0);
  System s1 = solvfix::elasticBox(tetbox::relabel(mesh, perm), 1e49, 5e48, &id1);
  const std::vector<double> x0 = solve(s0), x1 = solve(s1);
  F2<const int> ID0(id0.data(), 3, mesh.nsn), ID1(id1.data(), 3, mesh.nsn);
  const double scale = maxAbs(x0);
  for (int n = 1; n <= mesh.nsn; ++n)
    for (int j = 1; j <= 3; ++j)
      ASSERT_NEAR(x1[ID1(j, perm[n - 1]) - 1], x0[ID0(j, n) - 1], 1e-6 * scale) << n << "," << j;
}

TEST(Solext, OneAndEightThreadsGiveTheSameSolution) {
  // More than 2048 free equations: the family's product runs in several blocks.
  const System s = solvfix::elasticBox(10, 8, 8);
  System a = s, b = s;
  const std::vector<double> x1 = solve(a, {}, 1), x8 = solve(b, {}, 8);
  for (int j = 0; j < s.n; ++j) ASSERT_EQ(x1[j], x8[j]) << j;
}

TEST(Solext, ArraysAreRestoredWheneverTheEngineUsesThemAgain) {
  const System s0 = solvfix::elasticBox(3, 2, 2);
  System first = s0;
  const std::vector<double> x0 = solve(first);
  struct Case {
    const char* what;
    Mode mode;
    bool index, values;
  };
  const Case cases[] = {
      {"one linear load case", {}, false, false},
      {"two load cases", {.NLC = 2}, true, false},
      {"incremental run under load control", {.MODEX = 3, .NLT = 1}, true, false},
      {"incremental run under displacement control",
       {.MODEX = 3, .ITOPT = 2, .NLT = 1},
       true,
       true},
      {"time integration", {.IDYN = 1}, true, false},
      {"buckling analysis", {.IEIG = 2}, true, false},
      {"large-deflection rerun to follow", {.IBUCKL = 1}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    System s = s0;
    const std::vector<double> x = solve(s, c.mode);
    EXPECT_EQ(x, x0);  // the mode changes nothing in the solution
    EXPECT_EQ(s.ia == s0.ia && s.ja == s0.ja, c.index);
    EXPECT_EQ(s.ak == s0.ak, c.values);
    if (!c.index) {
      // Left as the family left it: 0-based and renumbered.
      EXPECT_EQ(s.ia[0], s.n);
    }
    if (c.index && c.values) {
      // The second solve of the step on the same matrix, with the reference load again.
      s.b = s0.b;
      EXPECT_EQ(solve(s, c.mode), x0);
    }
  }
}

TEST(Solext, EmptyAndFixedSystems) {
  // Supports below the threshold: no equation is fixed; a zero load gives a zero solution
  // without a solve, and nothing is changed.
  {
    System s = solvfix::elasticBox(2, 2, 1, 1e20, 1e20);
    std::fill(s.b.begin(), s.b.end(), 0.0);
    const System s0 = s;
    EqSolverReport before{}, after{};
    EqSolverLastReport(&before);
    const std::vector<double> x = solve(s);
    EqSolverLastReport(&after);
    EXPECT_EQ(x, std::vector<double>(s.n, 0.0));
    EXPECT_EQ(s.ia, s0.ia);
    EXPECT_EQ(s.ja, s0.ja);
    EXPECT_EQ(s.ak, s0.ak);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);  // no solver call
  }
  // Fixed equations at zero and no load: the family is called with a tolerance of 0 and the
  // solution is zero.
  {
    System s = solvfix::elasticBox(3, 2, 2, 1e49, 5e48);
    std::fill(s.b.begin(), s.b.end(), 0.0);
    EXPECT_EQ(solve(s), std::vector<double>(s.n, 0.0));
    EqSolverReport r{};
    EqSolverLastReport(&r);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.residualTol, 0.0);
  }
  // Every equation fixed: no active equation, each value right-hand side over diagonal, a
  // value below 1e-20 taken as 0 (in the solution and in the couplings).
  {
    System s;
    s.n = 3;
    s.ia = {1, 3, 5, 6};
    s.ja = {1, 2, 2, 3, 3};
    s.ak = {1e30, -5.0, 2e30, -5.0, 4e30};
    s.b = {1e30, 3e9, -8e30};
    const std::vector<double> x = solve(s);
    EXPECT_EQ(x, (std::vector<double>{1.0, 0.0, -2.0}));
    EqSolverReport r{};
    EqSolverLastReport(&r);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.iterations, 0);
  }
}

TEST(Solext, FailedSolveNamesTheSolverAndStopsTheRun) {
  kortest::RawMessages raw;
  struct Case {
    const char* what;
    int type;
    bool nan;
    std::string says;
  };
  const Case cases[] = {
      {"unknown solver type", 2, false,
       "200054\n1\nof type 2 (no solver class for this type)\n3\n"},
      {"not-a-number load", 33, true,
       "200054\n1\nZSEqSolverPCGAmgKorbe (the result holds a value that is not a finite "
       "number)\n3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    System s = solvfix::elasticBox(2, 2, 1);
    if (c.nan) s.b[s.n / 2] = std::numeric_limits<double>::quiet_NaN();
    setState({});
    engineState().SOLOPT.ISOLID = c.type;
    std::vector<double> x(s.n);
    int threads = 1;
    const int nnz = s.nnz();
    testing::internal::CaptureStdout();
    bool stopped = false;
    try {
      SOLEXT(5, 2, 1, 3, 1, s.n, nnz, s.ia.data(), s.ja.data(), s.ak.data(), s.b.data(), x.data(),
             threads);
    } catch (const EngineStop& e) {
      stopped = true;
      EXPECT_EQ(e.status(), 1);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(stopped);
    const size_t solver = out.find(c.says), failed = out.find("306080\n0\n");
    ASSERT_NE(solver, std::string::npos) << out;
    ASSERT_NE(failed, std::string::npos) << out;
    EXPECT_LT(solver, failed);
  }
}

}  // namespace

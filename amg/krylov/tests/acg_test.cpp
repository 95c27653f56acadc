// The AMG-preconditioned CG of both families, through the entry and directly: solutions
// against dense solves, the edge cases of the start and the iteration, the kept set-up, and
// the failure returns. The set-up step is the test's (krylov/tests/acgfix.h) until the
// library's set-up serves these systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "cycle/tests/hierbuild.h"
#include "front/context.h"
#include "front/release.h"
#include "front/savset.h"
#include "front/tests/amgfix.h"
#include "krylov/acg.h"
#include "krylov/drivers.h"
#include "krylov/stdalone.h"
#include "krylov/tests/acgfix.h"
#include "krylov/tests/level1d.h"
#include "testsupport/sparsegen.h"

namespace {

using amgtest::ApamgCall;
using amgtest::Screen;
using Lines = std::vector<std::string>;

// The 1P,D14.7 field of v.
std::string dField(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%14.7E", v);
  std::string s(buf);
  for (char& c : s)
    if (c == 'E') c = 'D';
  return s;
}

size_t countOf(const Lines& lines, const std::string& text) {
  return size_t(std::count(lines.begin(), lines.end(), text));
}

testsupport::GridSystem elasticity(int nx, int ny, int nz) {
  return testsupport::boxElasticity(nx, ny, nz);
}

// Calls of the entry for family T (IAMGPRE 0 selects the single family, 1 the double one).
template <class T>
class AcgCalls : public amgtest::AmgTest {
 protected:
  static constexpr int kIamgpre = std::is_same_v<T, float> ? 0 : 1;
  ApamgCall call(const testsupport::GridSystem& g) {
    ApamgCall c(g);
    c.IAMGPRE = kIamgpre;
    return c;
  }
  // Solves with the engine's tolerance and a tight one: converged, the residual recomputed from
  // the full matrix within the tolerance, X against a dense solve at the tight one, nothing left
  // allocated.
  void expectSolves(const testsupport::GridSystem& g) {
    for (double tol : {2.5e-8, 1e-11}) {
      SCOPED_TRACE(tol);
      ApamgCall c = call(g);
      c.TOLRRSD = tol;
      c.run();
      EXPECT_LE(c.IDERROR, 0);
      EXPECT_GT(c.MAXITER, 1);
      const double rel = acgtest::trueRelativeResidual(g.m, c.x, c.b);
      EXPECT_LE(rel, tol * 1.05);
      EXPECT_NEAR(c.TOLRRSD, rel, 0.05 * rel + 1e-16);
      if (tol < 1e-10) {
        EXPECT_LT(acgtest::maxRelDiff(c.x, acgtest::denseSolution(g.m, c.b)), 1e-8);
      }
      EXPECT_GE(c.REVLOPT, 1.0);  // a complexity
      EXPECT_TRUE(amgtest::allocatedArrays().empty());
    }
  }
  // Above 1000 equations (with parts): converged, X and the iteration count the same bit for
  // bit on every thread count, nothing left allocated.
  void expectSameBits(const testsupport::GridSystem& g, std::initializer_list<int> counts) {
    ASSERT_GE(g.m.n, 1000);
    std::vector<double> x1;
    int it1 = 0;
    for (int threads : counts) {
      SCOPED_TRACE(threads);
      ApamgCall c = call(g);
      c.NTHREAD = threads;
      c.run();
      ASSERT_LE(c.IDERROR, 0);
      EXPECT_LE(acgtest::trueRelativeResidual(g.m, c.x, c.b), 2.5e-8 * 1.05);
      if (threads == *counts.begin()) {
        x1 = c.x;
        it1 = c.MAXITER;
      } else {
        EXPECT_EQ(c.MAXITER, it1);
        EXPECT_EQ(c.x, x1);
      }
      EXPECT_TRUE(amgtest::allocatedArrays().empty());
    }
  }
  // IPSETUP 1, 2, 2, 3 on one matrix array: X of each solve as with IPSETUP 0.
  void expectSequenceAsFresh(const testsupport::GridSystem& g, int threads) {
    acgtest::expectSequenceAsFresh([&] { return call(g); }, g.m.n, threads, 11);
  }
};

// With the test's set-up step: hierarchies built by the test from each component's block.
template <class T>
class AmgCgFamily : public AcgCalls<T> {
 protected:
  amg::AcgSeamsGuard<T> guard;
  int setups = 0;
  int nlev = 3;
  // The set-up step: the test's hierarchies, counted; `then` may change the outcome.
  std::function<void(amg::AcgSetupStep<T>&)> then;
  AmgCgFamily() {
    guard.seams().setup = [this](amg::AcgSetupStep<T>& s) {
      ++setups;
      acgtest::installHierarchies<T>(s, nlev);
      if (then) then(s);
    };
  }
};

using Families = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmgCgFamily, Families);

// Elasticity of 4-node tetrahedra (three components) through the entry with the engine's
// arguments.
TYPED_TEST(AmgCgFamily, SolvesElasticityThroughTheEntry) {
  this->expectSolves(elasticity(3, 2, 2));
  // REVLOPT comes back as the complexity chosen by IDIFFP2 (the test step gives 1.25 and 1.5).
  for (int idiffp2 : {0, 1}) {
    ApamgCall c = this->call(elasticity(2, 2, 2));
    c.IDIFFP2 = idiffp2;
    c.run();
    EXPECT_EQ(c.REVLOPT, idiffp2 == 0 ? 1.5 : 1.25);
  }
}

// Above 1000 equations the threads take part: X is the same bit for bit on 1, 2 and 8.
TYPED_TEST(AmgCgFamily, SameBitsOnOneTwoAndEightThreads) {
  const testsupport::GridSystem g = elasticity(8, 6, 6);
  ASSERT_GE(g.m.n, 1000);
  std::vector<double> x1;
  int it1 = 0;
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    ApamgCall c = this->call(g);
    c.NTHREAD = threads;
    c.run();
    ASSERT_LE(c.IDERROR, 0);
    if (threads == 1) {
      x1 = c.x;
      it1 = c.MAXITER;
      EXPECT_LE(acgtest::trueRelativeResidual(g.m, c.x, c.b), 2.5e-8 * 1.05);
    } else {
      EXPECT_EQ(c.MAXITER, it1);
      EXPECT_EQ(c.x, x1);
    }
  }
}

// The set-up's warning: the advice once, after iteration 1, and -1001 on convergence.
TYPED_TEST(AmgCgFamily, RaisedComplexityGivesTheAdviceOnceAndMinus1001) {
  this->then = [](amg::AcgSetupStep<TypeParam>& s) { *s.a->IDERROR = 1; };
  ApamgCall c = this->call(elasticity(3, 2, 2));
  Screen screen;
  c.run();
  const Lines lines = screen.lines();
  EXPECT_EQ(c.IDERROR, -1001);
  EXPECT_GT(c.MAXITER, 1);
  EXPECT_EQ(countOf(lines, " *** WARNING ***"), 1u);
  ASSERT_EQ(countOf(lines, " INCREASE REVLOPT."), 1u);
  const auto at = std::find(lines.begin(), lines.end(), " INCREASE REVLOPT.");
  EXPECT_EQ(*(at - 1), " *** WARNING ***");
  EXPECT_EQ(*(at - 2), "");
}

// ISETSTOP 300: 604, no iteration and no history, TOLRRSD unchanged, X untouched. Kept by a
// save, the marker comes back with every restore and gives 604 again; after 3 nothing stays.
TYPED_TEST(AmgCgFamily, RefusedSetUpGives604AlsoAfterARestore) {
  this->then = [](amg::AcgSetupStep<TypeParam>& s) {
    s.W->ISETSTOP = 300;
    *s.a->IDERROR = 604;
  };
  ApamgCall c = this->call(elasticity(2, 2, 2));
  for (int ipsetup : {0, 1, 2, 2, 3}) {
    SCOPED_TRACE(ipsetup);
    c.IPSETUP = ipsetup;
    c.ITERINF = 1;
    c.TOLRRSD = 2.5e-8;
    c.MAXITER = 100;
    std::fill(c.x.begin(), c.x.end(), 0.0);
    Screen screen;
    c.run();
    const Lines lines = screen.lines();
    EXPECT_EQ(c.IDERROR, 604);
    EXPECT_EQ(c.MAXITER, 0);
    EXPECT_EQ(c.TOLRRSD, 2.5e-8);
    EXPECT_TRUE(std::all_of(c.x.begin(), c.x.end(), [](double v) { return v == 0.0; }));
    EXPECT_EQ(countOf(lines, " A MATRIX IS NOT SUITABLE FOR AMG (IDERROR=604)"), 1u);
    EXPECT_EQ(countOf(lines, "NUMBER OF      RESIDUAL        RELATIVE"), 0u);
    const bool kept = ipsetup == 1 || ipsetup == 2;
    EXPECT_EQ(amgtest::allocatedArrays().empty(), !kept);
  }
  EXPECT_EQ(this->setups, 2);  // the solve with 0 and the one with 1
}

// IPSETUP 1, 2, 2, 3 on one matrix: one set-up for the four, X of each solve as with IPSETUP
// 0, nothing left after 3; then a restore without a record gives 505.
TYPED_TEST(AmgCgFamily, KeptSetUpServesTheSequence) {
  const testsupport::GridSystem g = elasticity(3, 2, 2);
  this->expectSequenceAsFresh(g, 1);
  EXPECT_EQ(this->setups, 5);  // four solves with 0, one with 1

  ApamgCall c = this->call(g);
  for (int mode : {2, 3}) {
    c.IPSETUP = mode;
    c.MAXITER = 1000000;
    Screen screen;
    c.run();
    const Lines lines = screen.lines();
    EXPECT_EQ(c.IDERROR, 505);
    EXPECT_EQ(c.MAXITER, 0);
    EXPECT_EQ(countOf(lines, " INPUT ERROR (IDERROR=505): IPSETUP"), 1u);
    EXPECT_EQ(countOf(lines, " NO SAVED SET-UP OF THIS SOLVER TO RESTORE."), 1u);
    EXPECT_TRUE(amgtest::allocatedArrays().empty());
  }
  EXPECT_EQ(this->setups, 5);
}

// A record belongs to the solve that made it: another size, the other family, the Jacobi/SSOR
// CG or a hierarchy released since are no record of this solve (505, nothing restored).
TYPED_TEST(AmgCgFamily, RecordOfAnotherSolveIsNotRestored) {
  const testsupport::GridSystem g = elasticity(3, 2, 2);
  struct Case {
    const char* what;
    bool onlyTheOther;  // the record of this family dropped first
    std::function<void()> between;
    testsupport::GridSystem system;
  };
  const int otherIamgpre = this->kIamgpre == 0 ? 1 : 0;
  const Case cases[] = {
      {"another size", false, [] {}, elasticity(2, 2, 2)},
      {"the other family", true,
       [&] {
         ApamgCall o(g);
         o.IAMGPRE = otherIamgpre;
         o.IPSETUP = 1;
         o.run();
       },
       g},
      {"a Jacobi/SSOR record", false,
       [&] {
         ApamgCall o(g);
         o.ISOLVER = 2;
         o.IPSETUP = 1;
         o.run();
       },
       g},
      {"hierarchy released", false, [] { amg::SFREEALL(); amg::DFREEALL(); }, g},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    amg::amgContextReset();
    ApamgCall save = this->call(g);
    save.IPSETUP = 1;
    save.run();
    ASSERT_LE(save.IDERROR, 0);
    if (cs.onlyTheOther) amg::amgContextReset();
    cs.between();
    ApamgCall c = this->call(cs.system);
    c.IPSETUP = 3;
    c.run();
    EXPECT_EQ(c.IDERROR, 505);
  }
}

// A failed allocation of the driver (its own arrays, the record) gives 2001 and leaves
// nothing allocated, a record made by the failing solve included.
TYPED_TEST(AmgCgFamily, FailedAllocationsLeaveNothing) {
  const std::string d = std::is_same_v<TypeParam, float> ? "ACG_SGLBK" : "ACG_DBLBK";
  const std::string p = std::is_same_v<TypeParam, float> ? "SPRPSETUP" : "DPRPSETUP";
  std::vector<std::string> labels = {d + " X0", p + " INTSET", p + " REASET"};
  if (this->kIamgpre == 1) labels.push_back(d + " ILOEND IUPSTR");
  for (const std::string& label : labels) {
    SCOPED_TRACE(label);
    ApamgCall c = this->call(elasticity(2, 2, 2));
    c.IPSETUP = 1;
    c.ICNVCRT = 1;
    c.TOLRCHG = 1e-6;
    const size_t before = this->stub.count();
    amgtest::FailNext fail(label);
    c.run();
    EXPECT_EQ(c.IDERROR, 2001);
    ASSERT_EQ(this->stub.count(), before + 1);
    EXPECT_EQ(this->stub.stops().back().label, label);
    EXPECT_TRUE(amgtest::allocatedArrays().empty());
  }
}

class AmgCg : public AmgCgFamily<float> {};

// b = 0 with a zero start: x stays 0, no iteration, relative residual 0.
TEST_F(AmgCg, ZeroRightHandSide) {
  ApamgCall c = call(elasticity(2, 2, 2));
  std::fill(c.b.begin(), c.b.end(), 0.0);
  c.run();
  EXPECT_EQ(c.IDERROR, 0);
  EXPECT_EQ(c.MAXITER, 0);
  EXPECT_EQ(c.TOLRRSD, 0.0);
  EXPECT_TRUE(std::all_of(c.x.begin(), c.x.end(), [](double v) { return v == 0.0; }));
}

// The limit ends a cycle: MAXITER 1 gives 1001 after one iteration, with the report.
TEST_F(AmgCg, IterationLimit) {
  ApamgCall c = call(elasticity(2, 2, 2));
  c.MAXITER = 1;
  Screen screen;
  c.run();
  EXPECT_EQ(c.IDERROR, 1001);
  EXPECT_EQ(c.MAXITER, 1);
  EXPECT_EQ(countOf(screen.lines(),
                    "REACHED TO THE MAX. NUMBER OF ITERATIONS ALLOWED (IDERROR=1001)."),
            1u);
}

// A solve that sets up again while a set-up is kept replaces it: IPSETUP 1 twice, then 0.
TEST_F(AmgCg, NewSetUpReplacesAKeptOne) {
  ApamgCall c = call(elasticity(2, 2, 2));
  for (int mode : {1, 1, 0}) {
    SCOPED_TRACE(mode);
    c.IPSETUP = mode;
    c.MAXITER = 1000000;
    c.TOLRRSD = 2.5e-8;
    std::fill(c.x.begin(), c.x.end(), 0.0);
    c.run();
    EXPECT_EQ(c.IDERROR, 0);
    EXPECT_EQ(amgtest::allocatedArrays().empty(), mode == 0);
  }
  EXPECT_EQ(setups, 3);
}

// A zero start: the line of iteration 0 shows ||b|| and the relative residual 1; the first
// iterate is the Jacobi step, so with MAXITER 1 the iteration ends at 1001 after one step.
TEST_F(AmgCg, ZeroStartShowsTheLineOfIterationZero) {
  ApamgCall c = call(elasticity(2, 2, 2));
  c.ITERINF = 1;
  Screen screen;
  c.run();
  const Lines lines = screen.lines();
  ASSERT_LE(c.IDERROR, 0);
  const std::string line0 = "      0   " + std::string("  ") + dField(std::sqrt(double(c.N))) +
                            "  " + dField(1.0);
  EXPECT_EQ(countOf(lines, line0), 1u) << screen.text();
}

// Convergence at the start: exactly the empty line, the two header lines and the line of
// iteration 0; with ICNVCRT 1 there is no start test and at least one iteration runs.
TEST_F(AmgCg, ConvergenceAtTheStart) {
  const testsupport::GridSystem g = elasticity(2, 2, 2);
  ApamgCall c = call(g);
  c.x = acgtest::denseSolution(g.m, c.b);
  c.ITERINF = 1;
  Screen screen;
  c.run();
  const Lines lines = screen.lines();
  EXPECT_EQ(c.IDERROR, 0);
  EXPECT_EQ(c.MAXITER, 0);
  const auto head = std::find(lines.begin(), lines.end(), "NUMBER OF      RESIDUAL        RELATIVE");
  ASSERT_NE(head, lines.end());
  EXPECT_EQ(*(head - 1), "");
  EXPECT_EQ(*(head + 1), "ITERATION        NORM          RESIDUAL ");
  EXPECT_EQ((head + 2)->substr(0, 7), "      0");
  EXPECT_EQ(countOf(lines, "NUMBER OF      RESIDUAL        RELATIVE"), 1u);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.substr(0, 7) == "      1"; }),
            0);

  ApamgCall d = call(g);
  d.x = acgtest::denseSolution(g.m, d.b);
  d.ICNVCRT = 1;
  d.TOLRCHG = 1e-3;
  d.run();
  EXPECT_LE(d.IDERROR, 0);
  EXPECT_GE(d.MAXITER, 1);
}

// The breakdown test: a |sigma| of exactly 1e-300 goes on, 9.9e-301 ends with 1003 and keeps
// the iterate of the last completed iteration (here the Jacobi start).
TEST_F(AmgCg, BreakdownBound) {
  const testsupport::GridSystem g = elasticity(2, 2, 2);
  for (double sigma : {1e-300, 9.9e-301}) {
    SCOPED_TRACE(sigma);
    guard.seams().onSigma = [sigma](int iter, double& s) {
      if (iter == 1) s = sigma;
    };
    ApamgCall c = call(g);
    c.run();
    std::vector<double> jacobi(g.m.n);
    for (int i = 1; i <= g.m.n; ++i) jacobi[i - 1] = c.b[i - 1] / g.m.at(i, i);
    if (sigma == 1e-300) {
      EXPECT_LE(c.IDERROR, 0);
      EXPECT_GE(c.MAXITER, 2);
    } else {
      EXPECT_EQ(c.IDERROR, 1003);
      EXPECT_EQ(c.MAXITER, 1);
      EXPECT_EQ(c.x, jacobi);
    }
  }
}

// A beta too small to change the direction restarts it from z (p := z), and the solve still
// converges to the dense solution.
TEST_F(AmgCg, TinyBetaRestartsTheDirection) {
  const testsupport::GridSystem g = elasticity(3, 2, 2);
  std::vector<int> fromZ;
  guard.seams().onBeta = [](int iter, double& beta) {
    if (iter == 3) beta = 1e-101;
  };
  guard.seams().onDirection = [&](int iter, int, int, bool z) {
    if (z) fromZ.push_back(iter);
  };
  ApamgCall c = call(g);
  c.TOLRRSD = 1e-11;
  c.run();
  EXPECT_LE(c.IDERROR, 0);
  EXPECT_EQ(fromZ, (std::vector<int>{1, 3}));
  EXPECT_LT(acgtest::maxRelDiff(c.x, acgtest::denseSolution(g.m, c.b)), 1e-8);
}

// A tolerance below what the true residual can reach: every check finds the recursive
// residual inaccurate; four restarts from the true residual, then 1002 with both residuals.
TEST_F(AmgCg, FiveInaccurateChecksGive1002) {
  std::vector<int> cycleStarts;
  guard.seams().onDirection = [&](int iter, int m, int, bool) {
    if (m == 1) cycleStarts.push_back(iter);
  };
  ApamgCall c = call(elasticity(3, 2, 2));
  c.TOLRRSD = 1e-19;
  Screen screen;
  c.run();
  EXPECT_EQ(c.IDERROR, 1002);
  EXPECT_EQ(cycleStarts.size(), 5u);
  EXPECT_EQ(countOf(screen.lines(), "REAL AND QUASI RESIDUALS ARE TOO DIFFERENT (IDERROR=1002):"),
            1u);
}

// The negative-diagonal case: every 200 iterations of a cycle the direction restarts from z;
// the limit still ends the cycle, and MAXITER counts every iteration.
TEST_F(AmgCg, NegativeDiagonalTypesRestartEvery200Iterations) {
  guard.seams().setup = [](amg::AcgSetupStep<float>& s) { acgtest::installDiagonals(s); };
  std::vector<std::pair<int, int>> restarts;  // (iteration, cycle iteration) where p := z
  guard.seams().onDirection = [&](int iter, int m, int, bool z) {
    if (z) restarts.push_back({iter, m});
  };
  const testsupport::GridSystem g = testsupport::anisotropicLaplacian(30, 30, 1, 1.0, 1e-3, 1.0);
  const testsupport::SparseRows m = testsupport::upperHalf(g.m);
  std::vector<double> b(g.m.n, 1.0), x(g.m.n, 0.0), r(g.m.n), z(g.m.n), p(g.m.n), q(g.m.n);
  std::vector<int> iu(g.m.n), node(g.m.n);
  for (int i = 0; i < g.m.n; ++i) {
    iu[i] = 1 + i % 2;
    node[i] = i + 1;
  }
  int IDNGTV[12] = {0, 1};
  int IOPT[5] = {0, 0, 0, 0, 0};
  double tol = 1e-30, chg = 0.0;
  int maxit = 250, iderror = 0, icyc = 1;
  float revl = 2.2f;
  const int np1 = g.m.n + 1, nnz = m.nnz(), nsys = 2, zero = 0, one = 1, two = 2, four = 4,
            five = 5, s300 = 300, isolver = 3, thr = 1, r1 = 3000, r3 = 1000;
  amg::ACG_SGLBK(b.data(), x.data(), const_cast<double*>(m.a.data()), tol, chg,
                 const_cast<int*>(m.ja.data()), m.ia.data(), iu.data(), maxit, np1, nnz, g.m.n,
                 IDNGTV, zero, one, nsys, isolver, zero, zero, one, five, two, s300, five, icyc,
                 four, zero, revl, iderror, zero, node.data(), thr, zero, r1, r1, r3, r.data(),
                 z.data(), p.data(), q.data(), IOPT);
  EXPECT_EQ(iderror, 1001);
  EXPECT_EQ(maxit, 250);
  EXPECT_EQ(restarts, (std::vector<std::pair<int, int>>{{1, 1}, {201, 201}}));
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

// The save and the restore, slot by slot: every word comes back, the unused slots (8-12,
// 14-18, 59-60) read 0 after a save and are not copied back; the complexity values come back
// exactly in the routine's precision; mode 0 touches nothing; a new save after 3 works.
TEST(AmgSavedSetUp, WordsComeBackSlotBySlot) {
  amg::amgContextReset();
  amg::AmgContext& C = amg::amgContext();
  C.SAMGHIER.A(1).allocate(1, "TEST");  // a hierarchy is held
  amg::AmgSetupWords w;
  int v = 100;
  for (int& x : w.NEQ) x = ++v;
  w.NROWT1 = ++v;
  w.NNZT1 = ++v;
  for (auto* g : {&w.NNZB, &w.ISTUP, &w.LUFLAG, &w.NLEV, &w.IMAPOFF})
    for (int& x : *g) x = ++v;
  w.NLEFT = ++v;
  w.NPART = ++v;
  w.NPLEV = ++v;
  w.NSYSTH = ++v;
  w.NTEAMR = ++v;
  w.NTHSTD = ++v;
  w.NTHXTR = ++v;
  w.LVPART = ++v;
  w.ISETSTOP = 300;
  w.MVMODE = 1;
  const amg::AmgRecordTag tag{3, 1, 1, 50, 400, 3, 1};
  float a = 1.1f, b = 2.7f;
  int IOPT[5] = {0, 0, 1, 0, 0}, iderror = 0;
  amg::SPRPSETUP(w, a, b, 0, iderror, IOPT, tag);
  ASSERT_EQ(iderror, 0);
  ASSERT_EQ(C.AMGSAVSET.INTSET.size(), 60);
  const std::array<int, 60> slots = amg::intsetSlots(w);
  for (int s = 1; s <= 60; ++s) {
    EXPECT_EQ(C.AMGSAVSET.INTSET(s), slots[s - 1]) << s;
    const bool unused = (s >= 8 && s <= 12) || (s >= 14 && s <= 18) || s >= 59;
    if (unused) {
      EXPECT_EQ(C.AMGSAVSET.INTSET(s), 0) << s;
      C.AMGSAVSET.INTSET(s) = -7;  // not read back
    }
  }
  EXPECT_EQ(C.AMGSAVSET.INTSET(1), 101);
  EXPECT_EQ(C.AMGSAVSET.INTSET(7), w.NROWT1);
  EXPECT_EQ(C.AMGSAVSET.INTSET(13), w.NNZT1);
  EXPECT_EQ(C.AMGSAVSET.INTSET(52), w.NSYSTH);
  EXPECT_EQ(C.AMGSAVSET.INTSET(57), 300);
  EXPECT_EQ(C.AMGSAVSET.INTSET(58), 1);

  IOPT[2] = 0;
  amg::AmgSetupWords untouched;
  float ua = 0, ub = 0;
  amg::SPRPSETUP(untouched, ua, ub, 0, iderror, IOPT, tag);
  EXPECT_EQ(amg::intsetSlots(untouched), amg::intsetSlots(amg::AmgSetupWords{}));
  EXPECT_TRUE(C.AMGSAVSET.INTSET.allocated());

  for (int mode : {2, 3}) {
    IOPT[2] = mode;
    amg::AmgSetupWords back;
    float ra = 0, rb = 0;
    amg::SPRPSETUP(back, ra, rb, 0, iderror, IOPT, tag);
    ASSERT_EQ(iderror, 0);
    EXPECT_EQ(amg::intsetSlots(back), slots);
    EXPECT_EQ(ra, 1.1f);
    EXPECT_EQ(rb, 2.7f);
    EXPECT_EQ(C.AMGSAVSET.INTSET.allocated(), mode == 2);
  }
  EXPECT_FALSE(C.AMGSAVSET.SREASET.allocated());
  IOPT[2] = 1;
  amg::SPRPSETUP(w, a, b, 0, iderror, IOPT, tag);
  EXPECT_EQ(iderror, 0);
  IOPT[2] = 1;  // a save while a record is held replaces it
  w.NEQ[0] = 5;
  amg::SPRPSETUP(w, a, b, 0, iderror, IOPT, tag);
  EXPECT_EQ(iderror, 0);
  EXPECT_EQ(C.AMGSAVSET.INTSET(1), 5);

  // The double routine keeps its own REASET in double precision.
  double da = 0.1, db = 1.0 / 3.0;
  const amg::AmgRecordTag dtag{3, 2, 0, 50, 400, 3, 1};
  C.DAMGHIER.A(1).allocate(1, "TEST");
  amg::DPRPSETUP(w, da, db, 0, iderror, IOPT, dtag);
  IOPT[2] = 3;
  double ra = 0, rb = 0;
  amg::DPRPSETUP(w, ra, rb, 0, iderror, IOPT, dtag);
  EXPECT_EQ(iderror, 0);
  EXPECT_EQ(ra, 0.1);
  EXPECT_EQ(rb, 1.0 / 3.0);
  amg::amgContextReset();
}

}  // namespace

namespace {

// The library's own set-up (no test step): the engine's arguments on elasticity of 4-node
// tetrahedra, three components, both families.
template <class T>
class AmgCgSetUp : public AcgCalls<T> {};
TYPED_TEST_SUITE(AmgCgSetUp, Families);

TYPED_TEST(AmgCgSetUp, SolvesElasticity) {
  this->expectSolves(elasticity(4, 3, 3));
}

// The iteration count stays nearly flat while the mesh is refined (8x the unknowns twice).
TYPED_TEST(AmgCgSetUp, IterationsStayNearlyFlat) {
  std::vector<int> its;
  for (int n : {3, 6, 12}) {
    const testsupport::GridSystem g = elasticity(2 * n, n, n);
    ApamgCall c = this->call(g);
    c.run();
    ASSERT_LE(c.IDERROR, 0);
    EXPECT_LE(acgtest::trueRelativeResidual(g.m, c.x, c.b), 2.5e-8 * 1.05);
    its.push_back(c.MAXITER);
  }
  std::printf("iterations %d %d %d\n", its[0], its[1], its[2]);
  EXPECT_LE(its[2], its[0] * 8 / 5);
  EXPECT_LE(its[2], its[1] * 7 / 5);
}

// With partitions (above 1000 equations) the parallel forms serve every thread count: X is
// the same bit for bit on 1, 2 and 8 threads, and a kept set-up restores the same solve.
TYPED_TEST(AmgCgSetUp, SameBitsOnOneTwoAndEightThreads) {
  this->expectSameBits(elasticity(10, 6, 6), {1, 2, 8});
}

// One solution component (3-D Laplacian): against a dense solve, and above 1000 equations (with
// parts: the single family's one-component parallel applier) the same bits on 1, 4 and 8
// threads.
TYPED_TEST(AmgCgSetUp, SolvesOneComponent) {
  this->expectSolves(testsupport::gridLaplacian(9, 8, 7));
  this->expectSameBits(testsupport::gridLaplacian(16, 12, 10), {1, 4, 8});
}

// IPSETUP 1, 2, 2, 3 with the library's set-up and its partitions.
TYPED_TEST(AmgCgSetUp, KeptSetUpServesTheSequence) {
  this->expectSequenceAsFresh(elasticity(10, 6, 6), 2);
}

}  // namespace

namespace {

// The multigrid test before the solve (ICNVTST 1) with the library's set-up, upper-half and
// full storage: the test passes, its set-up serves the solve, and X is that of a solve without
// the test bit for bit; with IPSETUP 1 the set-up stays kept for a following solve with 2.
TYPED_TEST(AmgCgSetUp, ConvergenceTestPassesAndTheSolveUsesItsSetUp) {
  const testsupport::GridSystem g = elasticity(4, 3, 3);
  for (const int half : {1, 0}) {
    SCOPED_TRACE(half);
    auto make = [&] {
      ApamgCall c(g, half == 1);
      c.IAMGPRE = this->kIamgpre;
      c.IHALFMX = half;
      c.NSYS = 3;
      return c;
    };
    ApamgCall plain = make();
    plain.run();
    ASSERT_LE(plain.IDERROR, 0);
    for (const int ipsetup : {0, 1}) {
      SCOPED_TRACE(ipsetup);
      ApamgCall c = make();
      c.ICNVTST = 1;
      c.IPSETUP = ipsetup;
      Screen screen;
      c.run();
      const Lines lines = screen.lines();
      ASSERT_LE(c.IDERROR, 0);
      EXPECT_EQ(countOf(lines, " CONVERGENCE TEST: PASS"), 1u);
      EXPECT_EQ(c.x, plain.x);
      EXPECT_EQ(c.MAXITER, plain.MAXITER);
      EXPECT_EQ(amgtest::allocatedArrays().empty(), ipsetup == 0);
      if (ipsetup == 1) {
        // The kept set-up serves the next solve (the matrix as the first left it).
        std::fill(c.x.begin(), c.x.end(), 0.0);
        c.MAXITER = 1000000;
        c.TOLRRSD = 2.5e-8;
        c.IPSETUP = 2;
        Screen restored;
        c.run();
        ASSERT_LE(c.IDERROR, 0);
        EXPECT_EQ(c.x, plain.x);
        EXPECT_EQ(countOf(restored.lines(), " CONVERGENCE TEST: PASS"), 0u);  // no test runs
        c.IPSETUP = 3;
        std::fill(c.x.begin(), c.x.end(), 0.0);
        c.MAXITER = 1000000;
        c.TOLRRSD = 2.5e-8;
        c.run();
        ASSERT_LE(c.IDERROR, 0);
        EXPECT_TRUE(amgtest::allocatedArrays().empty());
      }
    }
  }
}

// The test's failures through the entry: a factor of 2 fails it (1004 and the FAIL line, the
// solve skipped, X untouched, nothing left); a failed allocation of its factor table gives 2001
// with nothing left, and the next call solves as a plain one.
TYPED_TEST(AmgCgSetUp, ConvergenceTestFailuresSkipTheSolve) {
  const testsupport::GridSystem g = elasticity(3, 2, 2);
  ApamgCall plain = this->call(g);
  plain.run();
  ASSERT_LE(plain.IDERROR, 0);
  {
    amg::StdSeamsGuard seams;
    amg::stdTestSeams().factor = [](int, double& rho) { rho = 2.0; };
    ApamgCall c = this->call(g);
    c.ICNVTST = 1;
    Screen screen;
    c.run();
    const Lines lines = screen.lines();
    EXPECT_EQ(c.IDERROR, 1004);
    EXPECT_EQ(countOf(lines, " CONVERGENCE TEST: FAIL"), 1u);
    EXPECT_EQ(countOf(lines, " CONVERGENCE TEST: PASS"), 0u);
    EXPECT_TRUE(std::all_of(c.x.begin(), c.x.end(), [](double v) { return v == 0.0; }));
    const std::vector<std::string> left = amgtest::allocatedArrays();
    for (const std::string& name : left) ADD_FAILURE() << name;
  }
  const std::string label =
      std::string(std::is_same_v<TypeParam, float> ? "S" : "D") + "AMGSTDALONE CNVF0";
  ApamgCall c = this->call(g);
  c.ICNVTST = 1;
  {
    amgtest::FailNext fail(label);
    c.run();
  }
  EXPECT_EQ(c.IDERROR, 2001);
  for (const std::string& name : amgtest::allocatedArrays()) ADD_FAILURE() << name;
  c.run();
  ASSERT_LE(c.IDERROR, 0);
  EXPECT_EQ(c.x, plain.x);
}

}  // namespace

namespace {

class AmgCgLevel1D : public amgtest::AmgTest {};

using acgtest::asOneComponent;
using acgtest::FormWatch;
using acgtest::SameOnEveryCount;

// 3-D Poisson and one elasticity component in full storage: the double-finest hierarchy (the
// set-up's record read in the set-up step) converges to 2.5e-8, below 1000 equations without
// parts, above with parts the same iterations and bits on 1, 4 and 8 threads; the solution
// agrees with the block form's (the entry's own AMG-CG) and with the double family's.
TEST_F(AmgCgLevel1D, ConvergesAndAgreesWithTheOtherForms) {
  const testsupport::GridSystem e = testsupport::boxElasticity(10, 10, 10);
  const std::vector<std::pair<const char*, testsupport::GridSystem>> cases = {
      {"Poisson 504", asOneComponent(testsupport::gridLaplacian(9, 8, 7).m)},
      {"Poisson 1920", asOneComponent(testsupport::gridLaplacian(16, 12, 10).m)},
      {"elasticity u", asOneComponent(testsupport::componentBlock(e.m, e.iu, 1))}};
  for (const auto& [name, g] : cases) {
    SCOPED_TRACE(name);
    const auto make = [&g = g](int iamgpre) {
      ApamgCall c(g, false);
      c.IHALFMX = 0;
      c.IAMGPRE = iamgpre;
      return c;
    };
    ApamgCall block = make(0), dbl = make(1);
    block.run();
    dbl.run();
    ASSERT_LE(block.IDERROR, 0);
    ASSERT_LE(dbl.IDERROR, 0);
    SameOnEveryCount same;
    for (int threads : {1, 4, 8}) {
      SCOPED_TRACE(threads);
      amg::DriverGuard drivers;
      drivers.drivers().ACG_SGLBK = amgtest::acgSglbkLevel1D;
      FormWatch form;
      ApamgCall c = make(0);
      c.NTHREAD = threads;
      c.run();
      ASSERT_LE(c.IDERROR, 0);
      EXPECT_EQ(form.level1d, 1);
      EXPECT_EQ(form.parts >= 2, g.m.n >= 1000);
      EXPECT_LE(acgtest::trueRelativeResidual(g.m, c.x, c.b), 2.5e-8 * 1.05);
      EXPECT_LT(acgtest::maxRelDiff(c.x, block.x), 1e-6);
      EXPECT_LT(acgtest::maxRelDiff(c.x, dbl.x), 1e-6);
      EXPECT_TRUE(amgtest::allocatedArrays().empty());
      same.check(c);
      if (g.m.n < 1000) break;  // one thread below 1000 equations
    }
  }
}

// About 30k equations of 3-D Poisson as the engine stores them (upper half): the one-component
// parallel applier's float mode on 1, 4 and 8 threads, the same iterations and bits, and the
// double family's solution within the tolerance.
TEST_F(AmgCgLevel1D, UpperHalfWithPartsOnOneFourAndEightThreads) {
  const testsupport::GridSystem g = asOneComponent(testsupport::gridLaplacian(31, 31, 31).m);
  ApamgCall dbl(g);
  dbl.IAMGPRE = 1;
  dbl.run();
  ASSERT_LE(dbl.IDERROR, 0);
  SameOnEveryCount same;
  for (int threads : {1, 4, 8}) {
    SCOPED_TRACE(threads);
    FormWatch form;
    ApamgCall c(g);
    c.NTHREAD = threads;
    c.run();
    ASSERT_LE(c.IDERROR, 0);
    EXPECT_EQ(form.level1d, 0);
    EXPECT_GE(form.parts, 2);
    EXPECT_LE(acgtest::trueRelativeResidual(g.m, c.x, c.b), 2.5e-8 * 1.05);
    EXPECT_LT(acgtest::maxRelDiff(c.x, dbl.x), 1e-6);
    same.check(c);
  }
}

}  // namespace

// The AMG-preconditioned CG of both families, through the entry and directly: solutions
// against dense solves, the edge cases of the start and the iteration, the kept set-up, and
// the failure returns. The set-up step is the test's (krylov/tests/acgfix.h) until the
// library's set-up serves these systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <cstdio>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "cycle/tests/hierbuild.h"
#include "front/context.h"
#include "front/release.h"
#include "front/savset.h"
#include "front/tests/amgfix.h"
#include "krylov/acg.h"
#include "krylov/amgstd.h"
#include "krylov/drivers.h"
#include "krylov/stdalone.h"
#include "krylov/tests/acgfix.h"
#include "krylov/tests/level1d.h"
#include "setup/tests/families.h"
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
  acgtest::expectSameBitsOnOneTwoAndEight([&] { return this->call(g); }, g.m, 2.5e-8 * 1.05);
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

using acgtest::asOneComponent;
using acgtest::maxRelDiff;

// One solution component (3-D Laplacian, and elasticity as one component): against a dense
// solve, and above 1000 equations (with parts: the partition beside the first levels, and the
// single family's one-component parallel applier) the same bits on 1, 2, 4 and 8 threads.
TYPED_TEST(AmgCgSetUp, SolvesOneComponent) {
  this->expectSolves(testsupport::gridLaplacian(9, 8, 7));
  this->expectSolves(asOneComponent(elasticity(5, 4, 4).m));
  this->expectSameBits(testsupport::gridLaplacian(16, 12, 10), {1, 2, 4, 8});
  this->expectSameBits(asOneComponent(elasticity(8, 6, 6).m), {1, 4});
}

// A diagonal system of one component: the set-up keeps the diagonal only and the
// preconditioner divides by it, so X = B / diag within the tolerance after at most two
// iterations (the single family divides in float); above 1000 equations with parts as well
// (4 threads).
TYPED_TEST(AmgCgSetUp, DiagonalSystemIsSolvedByItsDiagonal) {
  for (const int n : {300, 1500}) {
    SCOPED_TRACE(n);
    testsupport::GridSystem g;
    g.m.n = n;
    for (int i = 1; i <= n; ++i) {
      g.m.ia.push_back(i);
      g.m.ja.push_back(i);
      g.m.a.push_back(1.0 + 0.5 * (i % 7));
      g.iu.push_back(1);
      g.node.push_back(i);
    }
    g.m.ia.push_back(n + 1);
    ApamgCall c = this->call(g);
    for (int i = 0; i < n; ++i) c.b[static_cast<size_t>(i)] = 1.0 + (i % 3);
    c.NTHREAD = n >= 1000 ? 4 : 1;
    c.run();
    ASSERT_LE(c.IDERROR, 0);
    EXPECT_LE(c.MAXITER, 2);
    std::vector<double> exact(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      exact[static_cast<size_t>(i)] = (1.0 + (i % 3)) / (1.0 + 0.5 * ((i + 1) % 7));
    EXPECT_LT(maxRelDiff(c.x, exact), 1e-7);
    EXPECT_TRUE(amgtest::allocatedArrays().empty());
  }
}

// One component that does not coarsen (5000 equations in pairs, row sums 0): 604 and its
// line, no iteration, X untouched, nothing left allocated; on 1 and 4 threads.
TYPED_TEST(AmgCgSetUp, UnfitOneComponentGives604) {
  testsupport::GridSystem g;
  const int n = 5000;
  g.m.n = n;
  g.m.ia.push_back(1);
  for (int i = 1; i <= n; ++i) {
    g.m.ja.push_back(i);
    g.m.a.push_back(-1.0);
    g.m.ja.push_back(i % 2 == 1 ? i + 1 : i - 1);
    g.m.a.push_back(1.0);
    g.m.ia.push_back(g.m.nnz() + 1);
    g.iu.push_back(1);
    g.node.push_back(i);
  }
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    ApamgCall c(g, false);
    c.IAMGPRE = this->kIamgpre;
    c.NTHREAD = threads;
    Screen screen;
    c.run();
    EXPECT_EQ(c.IDERROR, 604);
    EXPECT_EQ(countOf(screen.lines(), " A MATRIX IS NOT SUITABLE FOR AMG (IDERROR=604)"), 1u);
    EXPECT_EQ(c.x, std::vector<double>(static_cast<size_t>(n), 0.0));
    EXPECT_TRUE(amgtest::allocatedArrays().empty());
  }
}

// The saved row factor: a set-up whose rows run short at it (1.3, where the Laplacian's
// hierarchy needs about 1.6 rows per equation) raises it by 0.3 per repair, and the next solve
// starts from the raised factor: no repair, the same X.
TYPED_TEST(AmgCgSetUp, RaisedRowFactorCarriesOverToTheNextSolve) {
  using T = TypeParam;
  const testsupport::GridSystem g = testsupport::gridLaplacian(9, 8, 7);
  amg::AmgContext& C = amg::amgContext();
  T& saved = [&C]() -> T& {
    if constexpr (std::is_same_v<T, float>)
      return C.ADAPT.ACG_SGLBK;
    else
      return C.ADAPT.ACG_DBLBK;
  }();
  saved = T(1.3);
  ApamgCall first = this->call(g);
  first.run();
  ASSERT_LE(first.IDERROR, 0);
  const T raised = saved;
  const double steps = (static_cast<double>(raised) - 1.3) / 0.3;
  EXPECT_GE(steps, 0.99);
  EXPECT_NEAR(steps, std::round(steps), 1e-5);
  ApamgCall next = this->call(g);
  next.run();
  ASSERT_LE(next.IDERROR, 0);
  EXPECT_EQ(saved, raised);
  EXPECT_EQ(next.x, first.x);
  EXPECT_EQ(next.MAXITER, first.MAXITER);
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

// Counts the set-ups of a scope: the convergence test's (its chain) and the AMG-CG driver's.
// With MARK > 0 the test's loop sees component MARK as set up with -111 (no coarsening, to be
// measured by Gauss-Seidel); the save keeps the set-up's own status, so the solve is unchanged.
template <class T>
struct SetUpCounter {
  amg::StdChainGuard<T> chainGuard;
  amg::AcgSeamsGuard<T> acgGuard;
  int tests = 0, solves = 0, mark = 0;

  SetUpCounter() {
    amg::StdChain<T>& chain = chainGuard.chain();
    chain.setup = [this, inner = chain.setup](const amg::StdAloneArgs& a,
                                              amg::StdSetupWords<T>& w, T& saved, T& work,
                                              int& status) {
      ++tests;
      inner(a, w, saved, work, status);
      if (mark > 0) {
        kept_ = w.loop.ISTUP.at(size_t(mark) - 1);
        w.loop.ISTUP.at(size_t(mark) - 1) = -111;
      }
    };
    chain.save = [this, inner = chain.save](const amg::StdAloneArgs& a,
                                            const amg::StdSetupWords<T>& w, int& status) {
      amg::StdSetupWords<T> real = w;
      if (mark > 0) real.loop.ISTUP.at(size_t(mark) - 1) = kept_;
      inner(a, real, status);
    };
    acgGuard.seams().setup = [this](amg::AcgSetupStep<T>& s) {
      ++solves;
      amg::acgSetup<T>(s);
    };
  }

 private:
  int kept_ = 0;
};

// The value of the argument at position I (0-based) that the driver F receives, kept in seen,
// before F runs.
template <auto F, size_t I>
struct ArgSpy;
template <class... A, void (*F)(A...), size_t I>
struct ArgSpy<F, I> {
  static_assert(std::is_same_v<std::tuple_element_t<I, std::tuple<A...>>, int&>);
  static inline int seen = -1;
  static void call(A... a) {
    seen = std::get<I>(std::forward_as_tuple(a...));
    F(a...);
  }
};
// ICYCP1 as the AMG-CG driver of family T receives it.
template <class T>
using CycleWordSpy = std::conditional_t<amgtest::kSingle<T>, ArgSpy<&amg::ACG_SGLBK, 24>,
                                        ArgSpy<&amg::ACG_DBLBK, 22>>;
template <class T>
void spyCycleWord(amg::DriverGuard& g) {
  if constexpr (amgtest::kSingle<T>)
    g.drivers().ACG_SGLBK = &CycleWordSpy<T>::call;
  else
    g.drivers().ACG_DBLBK = &CycleWordSpy<T>::call;
}

// Runs c with the test before the solve: it passes (IDERROR 0, the PASS line once) with one
// set-up, the test's, which the solve restores.
template <class T>
void expectPassWithOneSetUp(ApamgCall& c, const SetUpCounter<T>& count) {
  c.ICNVTST = 1;
  Screen screen;
  c.run();
  ASSERT_EQ(c.IDERROR, 0);
  EXPECT_EQ(countOf(screen.lines(), " CONVERGENCE TEST: PASS"), 1u);
  EXPECT_EQ(count.tests, 1);
  EXPECT_EQ(count.solves, 0);
}

// With partitions (above 1000 equations) on 1, 2 and 8 threads: the test passes with one
// set-up that the solve restores (the driver sets up nothing and receives ICYCP1 5), X and the
// iteration count equal those of the ICNVTST 0 call on the same thread count bit for bit, and
// the measured factors are the same bits on every count.
TYPED_TEST(AmgCgSetUp, ConvergenceTestSetsUpOnceOnEveryThreadCount) {
  using T = TypeParam;
  const testsupport::GridSystem g = elasticity(10, 6, 6);
  ASSERT_GE(g.m.n, 1000);
  std::vector<double> x1;
  std::array<double, 3> rho1{};
  amg::DriverGuard drivers;
  spyCycleWord<T>(drivers);
  for (const int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    ApamgCall plain = this->call(g);
    plain.NTHREAD = threads;
    ApamgCall c = plain;
    {
      SetUpCounter<T> count;
      plain.run();
      ASSERT_EQ(plain.IDERROR, 0);
      EXPECT_EQ(count.tests, 0);
      EXPECT_EQ(count.solves, 1);
    }
    SetUpCounter<T> count;
    amg::StdSeamsGuard seams;
    std::array<double, 3> rho{};
    amg::stdTestSeams().factor = [&rho](int k, double& r) { rho.at(size_t(k) - 1) = r; };
    CycleWordSpy<T>::seen = -1;
    ASSERT_NO_FATAL_FAILURE(expectPassWithOneSetUp(c, count));
    EXPECT_EQ(CycleWordSpy<T>::seen, 5);
    EXPECT_EQ(c.x, plain.x);
    EXPECT_EQ(c.MAXITER, plain.MAXITER);
    for (double r : rho) EXPECT_LT(r, 1.0);
    if (threads == 1) {
      x1 = c.x;
      rho1 = rho;
    } else {
      EXPECT_EQ(c.x, x1);
      EXPECT_EQ(rho, rho1);
    }
    EXPECT_TRUE(amgtest::allocatedArrays().empty());
  }
}

// Ten symmetric Gauss-Seidel iterations from zero with ones on the right, written plainly on
// the first n rows of component k's finest level (A, IA, JA of family T, widened): the factor
// (r10 / r1)^(1/9) of the residual norms.
template <class T>
double plainGaussSeidelFactor(int k, int n) {
  const amg::Alloc1<T>& A = amgtest::values<T>().A(k);
  const amg::Alloc1<int>& IA = amg::amgContext().AMGHIERIDX.IA(k);
  const amg::Alloc1<int>& JA = amg::amgContext().AMGHIERIDX.JA(k);
  std::vector<double> x(size_t(n) + 1, 0.0), rn;
  const auto offDiagonal = [&](int j) {
    double s = 0;
    for (int p = IA(j) + 1; p < IA(j + 1); ++p) s += double(A(p)) * x.at(size_t(JA(p)));
    return s;
  };
  for (int it = 1; it <= 10; ++it) {
    for (int j = 1; j <= n; ++j) x[size_t(j)] = (1.0 - offDiagonal(j)) / double(A(IA(j)));
    for (int j = n; j >= 1; --j) x[size_t(j)] = (1.0 - offDiagonal(j)) / double(A(IA(j)));
    double r = 0;
    for (int j = 1; j <= n; ++j) {
      const double d = 1.0 - double(A(IA(j))) * x[size_t(j)] - offDiagonal(j);
      r += d * d;
    }
    rn.push_back(std::sqrt(r));
  }
  return std::pow(rn[9] / rn[0], 1.0 / 9);
}

// A component that the set-up marks -111 is measured by Gauss-Seidel on its finest rows; the
// other components by their cycles; the test passes and the solve is that of a plain call.
TYPED_TEST(AmgCgSetUp, ConvergenceTestMeasuresAnUncoarsenedComponentByGaussSeidel) {
  using T = TypeParam;
  const testsupport::GridSystem g = elasticity(4, 3, 3);
  ApamgCall plain = this->call(g);
  plain.NTHREAD = 3;
  ApamgCall c = plain;
  plain.run();
  ASSERT_EQ(plain.IDERROR, 0);
  const int n2 = int(std::count(g.iu.begin(), g.iu.end(), 2));
  SetUpCounter<T> count;
  count.mark = 2;
  amg::StdSeamsGuard seams;
  std::array<double, 3> rho{}, plainRho{};
  amg::stdTestSeams().factor = [&](int k, double& r) {
    rho.at(size_t(k) - 1) = r;
    if (k == 2) plainRho[1] = plainGaussSeidelFactor<T>(2, n2);
  };
  ASSERT_NO_FATAL_FAILURE(expectPassWithOneSetUp(c, count));
  ASSERT_GT(plainRho[1], 0.0);
  ASSERT_LT(plainRho[1], 1.0);
  EXPECT_NEAR(rho[1], plainRho[1], (amgtest::kSingle<T> ? 2e-3 : 1e-9) * plainRho[1]);
  // The cycles converge much faster than Gauss-Seidel on this component.
  EXPECT_LT(rho[0], rho[1]);
  EXPECT_LT(rho[2], rho[1]);
  EXPECT_EQ(c.x, plain.x);
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

// Row i of the original matrix m after the reordering by component: its diagonal, then the
// entries whose column is of a lower component, the same, a higher one, each in its old order.
testsupport::SparseRows reorderedByComponent(const testsupport::SparseRows& m,
                                             const std::vector<int>& iu) {
  testsupport::SparseRows r = m;
  r.ja.clear();
  r.a.clear();
  for (int i = 1; i <= m.n; ++i) {
    const int ci = iu[size_t(i) - 1];
    const int first = m.ia[size_t(i) - 1], end = m.ia[size_t(i)];
    r.ja.push_back(m.ja[size_t(first) - 1]);
    r.a.push_back(m.a[size_t(first) - 1]);
    for (const auto& inGroup : std::vector<std::function<bool(int)>>{
             [ci](int c) { return c < ci; }, [ci](int c) { return c == ci; },
             [ci](int c) { return c > ci; }})
      for (int p = first + 1; p < end; ++p)
        if (inGroup(iu[size_t(m.ja[size_t(p) - 1]) - 1])) {
          r.ja.push_back(m.ja[size_t(p) - 1]);
          r.a.push_back(m.a[size_t(p) - 1]);
        }
  }
  return r;
}

// The test's failures through the entry: factors of 1.2 and 1.5 fail it (1004 and the FAIL
// line, the solve skipped, X untouched, nothing left, the matrix reordered); a failed
// allocation of its factor table gives 2001 with nothing left, and the next call solves as a
// plain one.
TYPED_TEST(AmgCgSetUp, ConvergenceTestFailuresSkipTheSolve) {
  const testsupport::GridSystem g = elasticity(3, 2, 2);
  ApamgCall plain = this->call(g);
  plain.run();
  ASSERT_LE(plain.IDERROR, 0);
  {
    amg::StdSeamsGuard seams;
    amg::stdTestSeams().factor = [](int k, double& rho) { rho = k == 1 ? 1.2 : 1.5; };
    ApamgCall c = this->call(g);
    c.ICNVTST = 1;
    Screen screen;
    c.run();
    const Lines lines = screen.lines();
    EXPECT_EQ(c.IDERROR, 1004);
    // The matrix is handed back as the test left it: reordered by component when the rows
    // were grouped (IAMGPRE 1, the double family), else as it came.
    const testsupport::SparseRows given = this->call(g).m;
    const testsupport::SparseRows reordered = reorderedByComponent(given, c.iu);
    ASSERT_NE(reordered.ja, given.ja);
    const testsupport::SparseRows& held = this->kIamgpre == 1 ? reordered : given;
    EXPECT_EQ(c.m.ja, held.ja);
    EXPECT_EQ(c.m.a, held.a);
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

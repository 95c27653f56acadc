// The library entry: its run through the checks to the solvers, the end of the run by code,
// the allocations and their failures, the threads, and the wrapper.
#include "amg/apamg.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "front/context.h"
#include "front/tests/amgfix.h"
#include "krylov/drivers.h"

namespace {

using amgtest::ApamgCall;
using amgtest::Screen;
using Lines = std::vector<std::string>;

const std::string kDashes(50, '-');

// Counts whole-line matches only, so the text passed in must include the leading blank that a
// list-directed line starts with.
size_t countOf(const Lines& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// What the driver doubles were given, and what they answer.
struct Seen {
  int calls = 0;
  int reply = 0;     // IDERROR (ITSTCOD for a test)
  int maxiter = 17;  // iterations reported
  double residual = 1e-9;
  // The -1 entries mark values a double did not record. The double-precision drivers have no
  // IHIERBK argument, so their cases expect ihierbk to be still -1.
  int nthrw = 0, threads = 0, np1 = 0, nsysw = 0, iamgpw = -1, idfp2w = -1, ihierbk = -1;
  int prec = 1;  // 2: a double-precision driver was called
  int iopt[5] = {};
  const int* iu = nullptr;
  std::vector<int> nodeno;
  void (*during)() = nullptr;  // run inside the call
};
// The doubles are free functions, so they reach their records through globals: the solver doubles
// fill gSolve, the multigrid-test doubles fill gTest. A test that loops over cases resets them
// itself when it counts calls.
Seen gSolve, gTest;

// Records what the solver and multigrid-test doubles have in common. NODENO and the five option
// words are copied, because the library may release its arrays before the test looks; IU is kept
// as a pointer so that a test can compare addresses. The thread count is read here, inside the
// call, where the run's setting is still in force. The during function comes last, after the
// arguments are recorded.
void seeCommon(Seen& s, const int& N, const int* IU, const int* NODENO, const int& NTHRW,
               const int* IOPT, const int& NSYSW) {
  ++s.calls;
  s.nthrw = NTHRW;
  s.threads = omp_get_max_threads();
  s.iu = IU;
  s.nodeno.assign(NODENO, NODENO + N);
  std::copy(IOPT, IOPT + 5, s.iopt);
  s.nsysw = NSYSW;
  if (s.during) s.during();
}

// Serves solvers 1 and 2 alike. It solves nothing: it reports the scripted iteration count,
// residual and code through the reference arguments, as a driver would. There is no REVLOPW among
// its arguments, so the value the entry set beforehand is what a successful run writes back.
void cgSsorDouble(double*, double*, double*, double& TOLRRSD, double&, int*, const int*,
                  const int* IU, int& MAXITER, const int& NP1, const int&, const int& N, const int&,
                  const int& NSYSW, const int&, const int&, int& IDERROR, const int&,
                  const int* NODENO, const int& NTHRW, double*, double*, double*, double*,
                  int* IOPT) {
  seeCommon(gSolve, N, IU, NODENO, NTHRW, IOPT, NSYSW);
  gSolve.np1 = NP1;
  MAXITER = gSolve.maxiter;
  TOLRRSD = gSolve.residual;
  IDERROR = gSolve.reply;
}

void acgSglbkDouble(double*, double*, double*, double& TOLRRSD, double&, int*, const int*,
                    const int* IU, int& MAXITER, const int& NP1, const int&, const int& N,
                    const int*, const int& IAMGPW, const int&, const int& NSYSW, const int&,
                    const int&, const int& IDFP2W, const int& IHIERBK, const int&, const int&,
                    const int&, const int&, int&, const int&, const int&, float& REVLOPW,
                    int& IDERROR, const int&, const int* NODENO, const int& NTHRW, const int&,
                    const int&, const int&, const int&, double*, double*, double*, double*,
                    int* IOPT) {
  seeCommon(gSolve, N, IU, NODENO, NTHRW, IOPT, NSYSW);
  gSolve.np1 = NP1;
  gSolve.iamgpw = IAMGPW;
  gSolve.idfp2w = IDFP2W;
  gSolve.ihierbk = IHIERBK;
  MAXITER = gSolve.maxiter;
  TOLRRSD = gSolve.residual;
  // A value no test passes in as REVLOPT, so finding it in the caller's variable proves that the
  // driver's own REVLOPW was written back. It is exact in single precision and compares equal
  // after widening to double.
  REVLOPW = 3.25f;
  IDERROR = gSolve.reply;
}

// This argument list has N but no N + 1, so np1 keeps its 0 here and the tests check it for solver
// 3 only. REVLOPW is left as it came.
void abicgsSglbkDouble(double*, int*, const int*, const int& N, double*, double*, double*, double*,
                       double& TOLRRSD, double&, const int&, int& MAXITER, const int* IU,
                       const int*, const int& IAMGPW, const int& NSYSW, const int&, const int&,
                       const int& IDFP2W, const int& IHIERBK, const int&, const int&, const int&,
                       const int&, int&, const int&, const int&, float&, int& IDERROR, const int&,
                       const int* NODENO, const int& NTHRW, const int&, const int&, const int&,
                       const int&, int* IOPT) {
  seeCommon(gSolve, N, IU, NODENO, NTHRW, IOPT, NSYSW);
  gSolve.iamgpw = IAMGPW;
  gSolve.idfp2w = IDFP2W;
  gSolve.ihierbk = IHIERBK;
  MAXITER = gSolve.maxiter;
  TOLRRSD = gSolve.residual;
  IDERROR = gSolve.reply;
}

// Answers in place of the multigrid test that precedes a solve. Its status goes out through
// ITSTCOD, and the call is counted in gTest, which lets a test tell it apart from the solve that
// may follow.
void samgStdaloneDouble(double*, int*, const int*, const int* IU, const int&, const int&,
                        const int& N, const int*, const int&, const int&, const int& NSYSW,
                        const int&, const int&, const int&, const int&, const int&, const int&,
                        const int&, int& ICYCP1, const int&, const int&, float&, int& ITSTCOD,
                        const int&, const int* NODENO, const int& NTHRW, const int&, const int&,
                        const int&, const int&, const int&, int* IOPT) {
  seeCommon(gTest, N, IU, NODENO, NTHRW, IOPT, NSYSW);
  ICYCP1 = 5;
  ITSTCOD = gTest.reply;
}

// The double-precision drivers: as their single-precision twins, without IHIERBK.
void acgDblbkDouble(double*, double*, double*, double& TOLRRSD, double&, int*, const int*,
                    const int* IU, int& MAXITER, const int& NP1, const int&, const int& N,
                    const int*, const int& IAMGPW, const int&, const int& NSYSW, const int&,
                    const int& IDFP2W, const int&, const int&, const int&, const int&, int&,
                    const int&, const int&, float& REVLOPW, int& IDERROR, const int&,
                    const int* NODENO, const int& NTHRW, const int&, const int&, const int&,
                    const int&, double*, double*, double*, double*, const int&, int* IOPT) {
  seeCommon(gSolve, N, IU, NODENO, NTHRW, IOPT, NSYSW);
  // Together with the default of 1 in Seen, this shows which precision the entry chose, as the two
  // drivers are otherwise recorded alike.
  gSolve.prec = 2;
  gSolve.np1 = NP1;
  gSolve.iamgpw = IAMGPW;
  gSolve.idfp2w = IDFP2W;
  MAXITER = gSolve.maxiter;
  TOLRRSD = gSolve.residual;
  REVLOPW = 3.25f;
  IDERROR = gSolve.reply;
}

void abicgsDblbkDouble(double*, int*, const int*, const int& N, double*, double*, double*, double*,
                       double& TOLRRSD, double&, const int&, int& MAXITER, const int* IU,
                       const int*, const int& IAMGPW, const int& NSYSW, const int&,
                       const int& IDFP2W, const int&, const int&, const int&, const int&, int&,
                       const int&, const int&, float&, int& IDERROR, const int&,
                       const int* NODENO, const int& NTHRW, const int&, const int&, const int&,
                       const int&, const int&, int* IOPT) {
  seeCommon(gSolve, N, IU, NODENO, NTHRW, IOPT, NSYSW);
  gSolve.prec = 2;
  gSolve.iamgpw = IAMGPW;
  gSolve.idfp2w = IDFP2W;
  MAXITER = gSolve.maxiter;
  TOLRRSD = gSolve.residual;
  IDERROR = gSolve.reply;
}

void damgStdaloneDouble(double*, int*, const int*, const int* IU, const int&, const int&,
                        const int& N, const int*, const int&, const int&, const int& NSYSW,
                        const int&, const int&, const int&, const int&, const int&, const int&,
                        int& ICYCP1, const int&, const int&, float&, int& ITSTCOD, const int&,
                        const int* NODENO, const int& NTHRW, const int&, const int&, const int&,
                        const int&, const int&, int* IOPT) {
  seeCommon(gTest, N, IU, NODENO, NTHRW, IOPT, NSYSW);
  gTest.prec = 2;
  ICYCP1 = 5;
  ITSTCOD = gTest.reply;
}

// Starts each entry test with cleared records. The driver table is left alone until a test calls
// useDoubles, so a test without that call runs the library's real solvers from the entry down to
// the iteration.
class AmgEntry : public amgtest::AmgTest {
 protected:
  AmgEntry() {
    gSolve = Seen{};
    gTest = Seen{};
  }
  amg::DriverGuard drivers;
  void useDoubles() {
    drivers.drivers().CG_SSOR = cgSsorDouble;
    drivers.drivers().ACG_SGLBK = acgSglbkDouble;
    drivers.drivers().ABICGSSGLBK = abicgsSglbkDouble;
    drivers.drivers().SAMGSTDALONE = samgStdaloneDouble;
    drivers.drivers().ACG_DBLBK = acgDblbkDouble;
    drivers.drivers().ABICGSDBLBK = abicgsDblbkDouble;
    drivers.drivers().DAMGSTDALONE = damgStdaloneDouble;
  }
};

// The multigrid test of an AMG solver with several components runs before the solve, which
// then uses the test's set-up; with one component no test runs. Nothing stays allocated.
TEST_F(AmgEntry, MultigridTestRunsOnlyWithSeveralComponents) {
  struct Case {
    int solver, ncomp;
    size_t passes;
  };
  // ICNVTST is 1 in both cases, so the number of expected PASS lines depends on the case and not
  // on the request. The trace number packs the case: 63 is solver 6 with three components, 31 is
  // solver 3 with one. Only solver 3 gets the upper half; the BiCGStab solver gets full rows.
  for (const Case& c : {Case{6, 3, 1}, Case{3, 1, 0}}) {
    SCOPED_TRACE(c.solver * 10 + c.ncomp);
    ApamgCall call(testsupport::gridLaplacian(4, 2, 1, c.ncomp, 0.1), c.solver == 3);
    call.ISOLVER = c.solver;
    call.ICNVTST = 1;
    Lines lines;
    {
      Screen screen;
      call.run();
      lines = screen.lines();
    }
    EXPECT_EQ(call.IDERROR, 0);
    EXPECT_EQ(countOf(lines, " CONVERGENCE TEST: PASS"), c.passes);
    EXPECT_TRUE(amgtest::allocatedArrays().empty());
  }
}

// The run's values as the solver gets them.
TEST_F(AmgEntry, WorkingValuesReachTheSolver) {
  useDoubles();
  struct Case {
    int solver, ncomp, iamgpre, idiffp2;
    int iamgpw, idfp2w, ihierbk, iopt1, prec;  // IHIERBK -1: not passed (double precision)
  };
  // A row holds the inputs solver, components, IAMGPRE and IDIFFP2, then the expected values. In
  // the third row, {3, 2, 0, 1}, two components keep IAMGPW at 0, IDIFFP2 1 arrives as IDFP2W 1,
  // and the single-precision driver gets IHIERBK 1. The first option word is 0 in the rows of
  // solver 3 and 1 in those of solver 6.
  const Case cases[] = {
      {3, 1, 0, 0, 0, 1, 0, 0, 1},  // one component: IDFP2W 1, IHIERBK 0
      {3, 2, 1, 0, 1, 0, -1, 0, 2},  // IAMGPRE demands the double-precision hierarchy
      {3, 2, 0, 1, 0, 1, 1, 0, 1},
      // BiCGStab with several components: IAMGPW 0 becomes 2, double precision
      {6, 2, 0, 0, 2, 0, -1, 1, 2},
      {6, 2, 1, 1, 1, 1, -1, 1, 2},
      {6, 1, 0, 1, 0, 1, -1, 1, 2},  // one component with IDIFFP2 1: double precision
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.solver) + "/" + std::to_string(c.ncomp) + "/" +
                 std::to_string(c.iamgpre) + "/" + std::to_string(c.idiffp2));
    gSolve = Seen{};
    ApamgCall call(testsupport::gridLaplacian(3, 2, 1, c.ncomp, 0.1), c.solver == 3);
    call.ISOLVER = c.solver;
    call.IAMGPRE = c.iamgpre;
    call.IDIFFP2 = c.idiffp2;
    // Must arrive unchanged as the third option word. The doubles look for no saved record, so a
    // restore can be requested here without an earlier solve that saved one.
    call.IPSETUP = 2;
    call.ITERINF = -99;
    call.run();
    EXPECT_EQ(call.IDERROR, 0);
    ASSERT_EQ(gSolve.calls, 1);
    EXPECT_EQ(gSolve.iamgpw, c.iamgpw);
    EXPECT_EQ(gSolve.idfp2w, c.idfp2w);
    EXPECT_EQ(gSolve.ihierbk, c.ihierbk);
    EXPECT_EQ(gSolve.prec, c.prec);
    EXPECT_EQ(gSolve.nsysw, c.ncomp);
    EXPECT_EQ((std::vector<int>(gSolve.iopt, gSolve.iopt + 5)),
              (std::vector<int>{c.iopt1, 0, 2, 0, 0}));
    // Compares addresses, not contents: the driver has to get the caller's own IU array.
    EXPECT_EQ(gSolve.iu, call.iu.data());
    EXPECT_EQ(gSolve.nodeno, call.node);
    if (c.solver == 3) {
      EXPECT_EQ(gSolve.np1, call.N + 1);
    }
  }
}

// A successful solve: the final report and REVLOPT written back; a failed one: neither.
TEST_F(AmgEntry, EndOfTheRunByCode) {
  useDoubles();
  struct Case {
    int solver;
    double revlopt;
    int reply;
    bool success;
    double revloptBack;
  };
  // Expected REVLOPT values after a success are single-precision numbers widened to double. So 2.2
  // comes back as 2.200000047683716, and both 1.0 and 0.5 come back as 1.3 in single precision.
  // After a failure the caller's double is untouched, hence exactly 2.2 or 1.0.
  const Case cases[] = {
      {1, 1.0, 0, true, 1.2999999523162842},  // Jacobi leaves REVLOPW as it was set
      {1, 2.2, 0, true, 2.200000047683716},
      {2, 0.5, -1001, true, 1.2999999523162842},  // a warning counts as success
      {3, 2.2, 0, true, 3.25},                    // the AMG driver's own REVLOPW
      {3, 2.2, 1001, false, 2.2},
      {1, 1.0, 1003, false, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.solver) + ": " + std::to_string(c.reply));
    // Only the reply changes from case to case; the 17 iterations and the residual of 1e-9 are the
    // defaults the fixture's reset put back.
    gSolve.reply = c.reply;
    ApamgCall call(testsupport::gridLaplacian(5, 1, 1));
    call.ISOLVER = c.solver;
    call.REVLOPT = c.revlopt;
    Screen screen;
    call.run();
    const Lines lines = screen.lines();
    EXPECT_EQ(call.IDERROR, c.reply);
    EXPECT_EQ(call.REVLOPT, c.revloptBack);
    // The iteration count and the residual reach the caller in the failed cases too; just the
    // printed report and REVLOPT depend on success.
    EXPECT_EQ(call.MAXITER, 17);
    EXPECT_EQ(call.TOLRRSD, 1e-9);
    EXPECT_EQ(countOf(lines, " NO. OF SWEEPS                 =       17"), c.success ? 1u : 0u);
    EXPECT_EQ(countOf(lines, " RELATIVE RESIDUAL             = 1.0000000D-09"),
              c.success ? 1u : 0u);
    EXPECT_TRUE(amgtest::allocatedArrays().empty());
  }
}

// The multigrid test's status decides the solve and the result.
TEST_F(AmgEntry, MultigridTestOutcomes) {
  useDoubles();
  struct Case {
    int ipsetup, test, solve;
    bool solved;
    int iopt3;  // as the solve sees it
    int result;
    const char* line;
  };
  // With IPSETUP 0 or 1 the multigrid test makes the set-up and the solve restores it. IPSETUP 0
  // gives the solve option 3, restore and release, as nothing may stay; IPSETUP 1 gives 2, restore
  // and keep. A negative test status is a warning: the solve still runs, and -1001 survives a
  // solve that returns 0, while a solve returning 1001 replaces it. A positive status ends the run
  // without a solve, and 604 prints neither result line.
  const Case cases[] = {
      {0, 0, 0, true, 3, 0, " CONVERGENCE TEST: PASS"},
      {1, 0, 0, true, 2, 0, " CONVERGENCE TEST: PASS"},
      {0, -1001, 0, true, 3, -1001, " CONVERGENCE TEST: PASS"},
      {1, -1004, 0, true, 2, -1004, " CONVERGENCE TEST: PASS"},
      {0, -1001, 1001, true, 3, 1001, " CONVERGENCE TEST: PASS"},
      {0, -1001, -1001, true, 3, -1001, " CONVERGENCE TEST: PASS"},
      {0, 1004, 0, false, 0, 1004, " CONVERGENCE TEST: FAIL"},
      {0, 604, 0, false, 0, 604, nullptr},
      {2, 1004, 0, true, 2, 0, nullptr},  // a restored set-up runs no test
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ipsetup) + ": " + std::to_string(c.test) + ", " +
                 std::to_string(c.solve));
    gSolve = Seen{};
    gTest = Seen{};
    gSolve.reply = c.solve;
    gTest.reply = c.test;
    // Three components are needed, since a system with one runs no multigrid test even when
    // ICNVTST asks for it.
    ApamgCall call(testsupport::gridLaplacian(3, 2, 1, 3, 0.1));
    call.ICNVTST = 1;
    call.IPSETUP = c.ipsetup;
    Screen screen;
    call.run();
    const Lines lines = screen.lines();
    EXPECT_EQ(call.IDERROR, c.result);
    EXPECT_EQ(gTest.calls, c.ipsetup <= 1 ? 1 : 0);
    if (gTest.calls) {
      // The fourth option word is 1 when the driver is called as the multigrid test.
      EXPECT_EQ(gTest.iopt[3], 1);
    }
    EXPECT_EQ(gSolve.calls, c.solved ? 1 : 0);
    if (c.solved) {
      EXPECT_EQ(gSolve.iopt[2], c.iopt3);
    }
    // Both lines are counted in every case, so a PASS case also proves that FAIL was not printed.
    // A null line expects neither, and must be ruled out before the comparison.
    for (const char* l : {" CONVERGENCE TEST: PASS", " CONVERGENCE TEST: FAIL"})
      EXPECT_EQ(countOf(lines, l), c.line && std::string(l) == c.line ? 1u : 0u) << l;
  }
}

// A code of 2000 or more returns as 2001; exactly 2001 releases the arrays of the solver
// family in use, also when the multigrid test reported it.
TEST_F(AmgEntry, FailedReallocationReleasesTheFamily) {
  useDoubles();
  amg::AmgContext& C = amg::amgContext();
  struct Case {
    int solver;
    bool fromTest;
    int reply;
    bool released;
  };
  // Covers one Jacobi row, then the single- and double-precision hierarchies. The last row answers
  // 2005: the caller still sees 2001, but the arrays stay, because the release depends on the
  // driver's exact code and not on the code returned.
  const Case cases[] = {{1, false, 2001, true},
                        {3, false, 2001, true},
                        {3, true, 2001, true},
                        {6, false, 2001, true},
                        {3, false, 2005, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.solver) + (c.fromTest ? " test " : " solve ") +
                 std::to_string(c.reply));
    gSolve = Seen{};
    gTest = Seen{};
    // The double leaves arrays of the family behind, as a set-up that failed does.
    const auto jacobi = [] {
      // The lambda may not capture anything, because during is a plain function pointer; the
      // context is therefore fetched again instead of using C from outside.
      amg::AmgContext& K = amg::amgContext();
      ASSERT_EQ(K.AMGHIERIDX.IA(1).allocate(3, "T"), 0);
      ASSERT_EQ(K.JSGRAPH.NGP.allocate(3, "T"), 0);
    };
    const auto multigrid = [] {
      amg::AmgContext& K = amg::amgContext();
      ASSERT_EQ(K.SAMGHIER.A(1).allocate(3, "T"), 0);
      ASSERT_EQ(K.AMGPARTN.NMAX.allocate(6, "T"), 0);
      ASSERT_EQ(K.JSGRAPH.NGP.allocate(3, "T"), 0);
    };
    // Several components make the BiCGStab hierarchy double precision.
    const auto multigridDouble = [] {
      amg::AmgContext& K = amg::amgContext();
      ASSERT_EQ(K.DAMGHIER.A(1).allocate(3, "T"), 0);
      ASSERT_EQ(K.AMGPARTN.NMAX.allocate(6, "T"), 0);
      ASSERT_EQ(K.JSGRAPH.NGP.allocate(3, "T"), 0);
    };
    (c.fromTest ? gTest : gSolve).during =
        c.solver == 1 ? +jacobi : (c.solver == 6 ? +multigridDouble : +multigrid);
    (c.fromTest ? gTest : gSolve).reply = c.reply;
    ApamgCall call(testsupport::gridLaplacian(3, 2, 1, 2, 0.1), c.solver < 4);
    call.ISOLVER = c.solver;
    call.ICNVTST = c.fromTest ? 1 : 0;
    call.REVLOPT = 1.0;
    Screen screen;
    call.run();
    EXPECT_EQ(call.IDERROR, kApamgAllocFailed);
    // The value is the one passed in: a run that ends this way must not write back its own
    // REVLOPW, which would be 1.3 in single precision for solver 1.
    EXPECT_EQ(call.REVLOPT, 1.0);
    EXPECT_EQ(countOf(screen.lines(), " NO. OF SWEEPS                 =       17"), 0u);
    if (c.released) {
      EXPECT_TRUE(amgtest::allocatedArrays().empty());
    } else {
      // The three are those the multigrid lambda allocated: a hierarchy array, NMAX and NGP. The
      // test has to release them itself, as the entry left them in the shared context.
      EXPECT_EQ(amgtest::allocatedArrays().size(), 3u);
      for (amg::ArrayGroup* g : C.groups()) g->release();
    }
  }
}

// Every allocation of a path fails in turn: the stub is reached once with the allocation's
// label, the caller gets 2001, nothing is reported and nothing stays allocated.
TEST_F(AmgEntry, EachAllocationFailureReachesTheStopOnce) {
  // The paths up to the drivers; the drivers' own allocations are their tests' matter.
  useDoubles();
  // A run that gets as far as the driver ends with this code, which keeps it distinct from a run
  // stopped by a failed allocation, 2001.
  gSolve.reply = kApamgResidualsDiffer;
  struct Case {
    int solver;
    bool wrapper;
    std::vector<std::string> labels;  // the path's allocations, in order
  };
  // One label shared by four allocations, so it stands four times in the solver 3 list and a
  // failure of any of the four reports the same text.
  const std::string cg = "CGINTERBK RWRK ZWRK PWRK QWRK";
  const Case cases[] = {
      {3, false, {"APAMG IOPT", "APAMG IDNGTV", cg, cg, cg, cg}},
      {6, false, {"APAMG IOPT", "APAMG IDNGTV", "BICGSTABINTER RWRK", "BICGSTABINTER WORK"}},
      {6,
       true,
       {"APAMGW NODENO", "APAMG IOPT", "APAMG IDNGTV", "BICGSTABINTER RWRK", "BICGSTABINTER WORK"}},
  };
  for (const Case& c : cases) {
    // Builds a new system for each run and returns the whole argument set by value, so that the
    // codes and REVLOPT can be checked after the call and no run starts from the X of the one
    // before.
    const auto call = [&] {
      // The BiCGStab solvers take full rows.
      ApamgCall a(testsupport::gridLaplacian(4, 1, 1), c.solver <= 3);
      a.ISOLVER = c.solver;
      if (c.solver >= 4) a.IHALFMX = 0;
      a.REVLOPT = 1.0;
      a.ITERINF = -99;
      if (c.wrapper)
        a.runW();
      else
        a.run();
      return a;
    };
    // The path allocates this much when nothing fails.
    const int64_t before = amg::allocCount();
    EXPECT_EQ(call().IDERROR, kApamgResidualsDiffer);
    ASSERT_EQ(amg::allocCount() - before, static_cast<int64_t>(c.labels.size()));
    // Fails allocation k of the path. For solver 3 the list has six entries, so k = 3 hits the
    // first of the four work arrays after both APAMG arrays have succeeded, and those two must
    // then be released as well.
    for (size_t k = 1; k <= c.labels.size(); ++k) {
      SCOPED_TRACE(std::to_string(c.solver) + ": allocation " + std::to_string(k));
      // The stub keeps its stops for the whole test, so each round compares with the count before
      // its own call. Exactly one more means the path stopped at the failure and reported it once.
      const size_t stops = stub.count();
      const amgtest::FailNext fail(static_cast<long long>(k));
      const ApamgCall a = call();
      EXPECT_EQ(a.IDERROR, kApamgAllocFailed);
      EXPECT_EQ(a.REVLOPT, 1.0);
      ASSERT_EQ(stub.count(), stops + 1);
      EXPECT_EQ(stub.stops().back().label, c.labels[k - 1]);
      EXPECT_NE(stub.stops().back().status, 0);
      EXPECT_TRUE(amgtest::allocatedArrays().empty());
    }
  }
}

// The caller's OpenMP thread count and nesting come back; the solver runs on the run's count.
TEST_F(AmgEntry, CallersOpenMpStateComesBack) {
  useDoubles();
  // The two sizes lie on either side of the limit for threads: with 999 equations the run uses one
  // thread although 8 are requested, with 1000 it uses all 8.
  for (const int n : {999, 1000}) {
    SCOPED_TRACE(n);
    // Three threads and two levels differ from the 1 or 8 threads of the runs, so a thread count
    // left behind by the library would show.
    omp_set_num_threads(3);
    omp_set_max_active_levels(2);
    gSolve = Seen{};
    ApamgCall call(testsupport::gridLaplacian(n, 1, 1));
    call.ISOLVER = 1;
    call.NTHREAD = 8;
    call.ITERINF = -99;
    call.run();
    EXPECT_EQ(call.IDERROR, 0);
    // The count handed to the driver and the one OpenMP reports inside it must agree, or the
    // driver's work shares would not fit its team.
    EXPECT_EQ(gSolve.nthrw, n < 1000 ? 1 : 8);
    EXPECT_EQ(gSolve.threads, n < 1000 ? 1 : 8);
    EXPECT_EQ(omp_get_max_threads(), 3);
    EXPECT_EQ(omp_get_max_active_levels(), 2);
  }
  // Also after a failure of the checks and after a multigrid solve cut short at MAXITER.
  drivers.drivers() = amg::AmgDrivers{};
  // The default table is in place again, so MAXITER 10 enters a real multigrid solve and ends with
  // a warning, while MAXITER 0 is refused by the checks. The caller's state of 3 threads and 2
  // levels still stands from the loop above.
  for (const int maxiter : {0, 10}) {
    ApamgCall call(testsupport::gridLaplacian(999, 1, 1));
    call.NTHREAD = 8;
    call.MAXITER = maxiter;
    call.ITERINF = -99;
    call.run();
    EXPECT_EQ(call.IDERROR, maxiter == 0 ? kApamgBadMaxiter : kApamgWarnRevlopt);
    EXPECT_EQ(omp_get_max_threads(), 3);
    EXPECT_EQ(omp_get_max_active_levels(), 2);
  }
}

TEST_F(AmgEntry, WrapperCallsTheEntryWithItsFixedValues) {
  useDoubles();
  // The size is above the 1000 equations from which several threads are used, so the single thread
  // expected below comes from the wrapper and not from a small system.
  ApamgCall call(testsupport::gridLaplacian(1200, 1, 1));
  call.ISOLVER = 2;
  // The node numbers, thread count, test request and IPSETUP are no arguments of APAMGW. They get
  // conspicuous values here so that the checks show the wrapper's own instead: zero node numbers,
  // one thread, and 0 in the third and fourth option words.
  call.node.assign(call.node.size(), 9);
  call.NTHREAD = 8;
  call.ICNVTST = 1;
  call.IPSETUP = 3;
  call.ITERINF = -99;
  call.runW();
  EXPECT_EQ(call.IDERROR, 0);
  ASSERT_EQ(gSolve.calls, 1);
  EXPECT_EQ(gSolve.nthrw, 1);
  EXPECT_EQ(gSolve.iopt[2], 0);
  EXPECT_EQ(gSolve.iopt[3], 0);
  EXPECT_EQ(gSolve.nodeno, std::vector<int>(1200, 0));

  // A bad solver code.
  ApamgCall bad(testsupport::gridLaplacian(4, 1, 1));
  // The first code above the valid range 1..6. ITERINF keeps its default of 0 in this call, so the
  // message is printed, and comparing all lines shows that nothing else was written.
  bad.ISOLVER = 7;
  Screen screen;
  bad.runW();
  EXPECT_EQ(bad.IDERROR, kApamgBadSolver);
  EXPECT_EQ(screen.lines(), (Lines{" INPUT ERROR (IDERROR=501) : ISOLVER",
                                   " CHOOSE SOLVER FROM THE LIST ( 1..6 )."}));
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

TEST_F(AmgEntry, OneSolveAtATime) {
#ifdef NDEBUG
  GTEST_SKIP() << "a debug assertion";
#else
  // This style runs the death test in a freshly started process. A plain fork is unreliable once
  // the process has other threads, such as an OpenMP team from an earlier test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  useDoubles();
  // The double runs this from inside the outer solve, so the inner call enters the library while
  // the first is still active. That is the state the assertion has to catch.
  gSolve.during = [] {
    ApamgCall inner(testsupport::gridLaplacian(4, 1, 1));
    inner.ISOLVER = 1;
    inner.run();
  };
  // Either message is accepted, since the pattern is a regular expression with two alternatives.
  EXPECT_DEATH(
      {
        ApamgCall call(testsupport::gridLaplacian(4, 1, 1));
        call.ISOLVER = 1;
        call.ITERINF = -99;
        call.run();
      },
      "one solve at a time|while a solve runs");
#endif
}

}  // namespace

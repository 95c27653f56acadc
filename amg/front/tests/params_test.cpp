// Control parameters: the checks of CHKINPUT and the entry through APAMG, the echo, and the
// working values of SETDEFPAR.
#include "front/params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "front/tests/amgfix.h"

namespace {

using amgtest::ApamgCall;
using amgtest::Screen;
using Lines = std::vector<std::string>;

// The echo of the parameters opens with this line, so it also shows that the echo was printed
// ahead of a later error.
const std::string kDashes(50, '-');

// The parameter tests that go through the shared fixture; the one for SETDEFPAR passes its values
// directly and does without it.
class AmgChecks : public amgtest::AmgTest {};

// One failing (or passing) set of parameters through APAMG: its code and its screen, first
// with print level 0, then with -99.
TEST_F(AmgChecks, EveryCodeWithItsLinesFirstFailureWins) {
  struct Case {
    const char* what;
    std::function<void(ApamgCall&)> change;
    int code;
    Lines lines;  // unless ITERINF is -99
  };
  const Lines l501 = {" INPUT ERROR (IDERROR=501) : ISOLVER",
                      " CHOOSE SOLVER FROM THE LIST ( 1..6 )."};
  const Lines l502 = {" INPUT ERROR (IDERROR=502) : MAXITER", " ENTER MAXITER > 0."};
  const Lines l503 = {" INPUT ERROR (IDERROR=503): ITERINF", " ENTER -99, 0 OR 1."};
  const Lines l504 = {" INPUT ERROR (IDERROR=504): NTHREAD", " ENTER NTHREAD > 0."};
  const Lines l505 = {" INPUT ERROR (IDERROR=505): IPSETUP", " ENTER 0..3."};
  const Lines l506 = {" INPUT ERROR (IDERROR=506): ICNVCRT", " ENTER 0 OR 1."};
  const Lines l520 = {" INPUT ERROR (IDERROR=520): ICNVTST", " ENTER 0 OR 1."};
  const Lines l521 = {" INPUT ERROR (IDERROR=521): IAMGPRE", " ENTER 0 OR 1."};
  const Lines l522 = {" INPUT ERROR (IDERROR=522): IDIFFP1", " ENTER 11..39 EXCEPT 20,30."};
  const Lines l523 = {" INPUT ERROR (IDERROR=523): IDIFFP2", " ENTER 0 OR 1."};
  // The codes 601 and 602 have one line each and are compared with the last line on the screen,
  // since the echo stands before them.
  const Lines l601 = {" NSYS ERROR (IDERROR=601): NSYS MUST BE  0 < NSYS < 7."};
  const Lines l602 = {" IHALFMX ERROR (IDERROR=602): IHALFMX MUST BE 0 OR 1."};
  // With ISOLVER 3 and one component, ICNVTST, IAMGPRE and IDIFFP2 are not looked at, so cases
  // that expect 520, 521 or 523 from that solver need several components.
  const auto multi = [](ApamgCall& c) { c.NSYS = 3; };
  const Case cases[] = {
      {"ISOLVER 0", [](ApamgCall& c) { c.ISOLVER = 0; }, 501, l501},
      {"ISOLVER 7", [](ApamgCall& c) { c.ISOLVER = 7; }, 501, l501},
      {"ISOLVER before MAXITER",
       [](ApamgCall& c) {
         // Both values are bad and the code of the earlier check must win. The other cases named
         // "before" test the following neighbours in the order in the same way.
         c.ISOLVER = 7;
         c.MAXITER = 0;
       },
       501, l501},
      {"MAXITER 0", [](ApamgCall& c) { c.MAXITER = 0; }, 502, l502},
      {"MAXITER before ITERINF",
       [](ApamgCall& c) {
         c.MAXITER = -1;
         c.ITERINF = 2;
       },
       502, l502},
      {"ITERINF 2", [](ApamgCall& c) { c.ITERINF = 2; }, 503, l503},
      {"ITERINF -98", [](ApamgCall& c) { c.ITERINF = -98; }, 503, l503},
      {"NTHREAD 0", [](ApamgCall& c) { c.NTHREAD = 0; }, 504, l504},
      {"IPSETUP -1", [](ApamgCall& c) { c.IPSETUP = -1; }, 505, l505},
      {"IPSETUP 4", [](ApamgCall& c) { c.IPSETUP = 4; }, 505, l505},
      {"ICNVCRT 2", [](ApamgCall& c) { c.ICNVCRT = 2; }, 506, l506},
      {"ICNVCRT before ICNVTST",
       [&](ApamgCall& c) {
         // Three components are needed here, or ICNVTST would go unchecked and the case would say
         // nothing about the order.
         multi(c);
         c.ICNVCRT = 2;
         c.ICNVTST = 2;
       },
       506, l506},
      {"ICNVTST 2, NSYS 3", [&](ApamgCall& c) { multi(c), c.ICNVTST = 2; }, 520, l520},
      {"ICNVTST before IAMGPRE",
       [&](ApamgCall& c) {
         multi(c);
         c.ICNVTST = -1;
         c.IAMGPRE = 2;
       },
       520, l520},
      {"IAMGPRE 2, NSYS 3", [&](ApamgCall& c) { multi(c), c.IAMGPRE = 2; }, 521, l521},
      {"IAMGPRE before IDIFFP1",
       [&](ApamgCall& c) {
         multi(c);
         c.IAMGPRE = 2;
         c.IDIFFP1 = 20;
       },
       521, l521},
      {"IDIFFP1 10", [](ApamgCall& c) { c.IDIFFP1 = 10; }, 522, l522},
      {"IDIFFP1 20", [](ApamgCall& c) { c.IDIFFP1 = 20; }, 522, l522},
      {"IDIFFP1 30", [](ApamgCall& c) { c.IDIFFP1 = 30; }, 522, l522},
      {"IDIFFP1 40", [](ApamgCall& c) { c.IDIFFP1 = 40; }, 522, l522},
      {"IDIFFP1 before IDIFFP2",
       [](ApamgCall& c) {
         // ISOLVER 6 has IDIFFP2 checked even with one component, so both values are bad and 522
         // shows which is tested first.
         c.ISOLVER = 6;
         c.IDIFFP1 = 40;
         c.IDIFFP2 = 2;
       },
       522, l522},
      {"IDIFFP2 2, ISOLVER 6", [](ApamgCall& c) { c.ISOLVER = 6, c.IDIFFP2 = 2; }, 523, l523},
      {"IDIFFP2 5, ISOLVER 6", [](ApamgCall& c) { c.ISOLVER = 6, c.IDIFFP2 = 5; }, 523, l523},
      {"IDIFFP2 -1, ISOLVER 3, NSYS 3", [&](ApamgCall& c) { multi(c), c.IDIFFP2 = -1; }, 523, l523},
      {"NSYS 7, ISOLVER 3", [](ApamgCall& c) { c.NSYS = 7; }, 601, l601},
      {"NSYS 0, ISOLVER 6", [](ApamgCall& c) { c.ISOLVER = 6, c.NSYS = 0; }, 601, l601},
      {"NSYS before IHALFMX",
       [](ApamgCall& c) {
         // Both belong to the checks that follow the echo; NSYS comes first there.
         c.NSYS = 7;
         c.IHALFMX = 2;
       },
       601, l601},
      {"IHALFMX 2", [](ApamgCall& c) { c.IHALFMX = 2; }, 602, l602},
      {"IHALFMX -1, ISOLVER 1", [](ApamgCall& c) { c.ISOLVER = 1, c.IHALFMX = -1; }, 602, l602},
  };
  for (const Case& c : cases) {
    for (const int level : {0, -99}) {
      SCOPED_TRACE(std::string(c.what) + ", ITERINF " + std::to_string(level));
      ApamgCall call(testsupport::gridLaplacian(4, 1, 1));
      // Set before the change, so a case with an ITERINF of its own keeps it: for 2 and -98 both
      // rounds print, as neither value means silence.
      call.ITERINF = level;
      c.change(call);
      Screen screen;
      call.run();
      EXPECT_EQ(call.IDERROR, c.code);
      // Input errors come before any other line; a bad ITERINF is not -99.
      const bool printed = call.ITERINF != -99;
      // Uses the value the call ended up with and not the loop's level, for the reason that a case
      // may have replaced it.
      const Lines want = printed ? c.lines : Lines{};
      if (c.code == 601 || c.code == 602) {
        // The entry's checks follow the echo of the parameters.
        Lines got = screen.lines();
        if (printed) {
          // Stops the test on an empty screen, since front() and back() need at least one line.
          ASSERT_GE(got.size(), 1u);
          EXPECT_EQ(got.back(), want.back());
          EXPECT_EQ(got.front(), kDashes);
        } else {
          EXPECT_TRUE(got.empty());
        }
      } else {
        EXPECT_EQ(screen.lines(), want);
      }
      // A rejected call must leave no array of the library allocated, whichever check turned it
      // away.
      EXPECT_TRUE(amgtest::allocatedArrays().empty());
    }
  }
}

// Parameters that pass, and the parameters not checked for the solver in use.
TEST_F(AmgChecks, EdgeCasesThatPass) {
  struct Case {
    const char* what;
    std::function<void(ApamgCall&)> change;
  };
  // The range for IDIFFP1 is 11 to 39 without 20 and 30, so the cases take both ends and the
  // neighbours of the two gaps: 19, 21, 29 and 31.
  const Case cases[] = {
      {"IDIFFP1 19", [](ApamgCall& c) { c.IDIFFP1 = 19; }},
      {"IDIFFP1 21", [](ApamgCall& c) { c.IDIFFP1 = 21; }},
      {"IDIFFP1 29", [](ApamgCall& c) { c.IDIFFP1 = 29; }},
      {"IDIFFP1 31", [](ApamgCall& c) { c.IDIFFP1 = 31; }},
      {"IDIFFP1 39", [](ApamgCall& c) { c.IDIFFP1 = 39; }},
      {"IDIFFP1 11", [](ApamgCall& c) { c.IDIFFP1 = 11; }},
      {"ISOLVER 3, NSYS 1 ignores IDIFFP2", [](ApamgCall& c) { c.IDIFFP2 = 5; }},
      {"ISOLVER 3, NSYS 1 ignores ICNVTST and IAMGPRE",
       [](ApamgCall& c) {
         // The same kind of value gives 520 or 521 once NSYS is 3.
         c.ICNVTST = 9;
         c.IAMGPRE = 9;
       }},
      {"NSYS 7 with ISOLVER 1", [](ApamgCall& c) { c.ISOLVER = 1, c.NSYS = 7; }},
      {"Jacobi ignores IDIFFP1 and IDIFFP2",
       [](ApamgCall& c) {
         c.ISOLVER = 4;
         c.IHALFMX = 0;  // BiCGStab takes full rows
         // Both would be refused with 522 and 523 for an AMG solver; this solver does not use
         // them, so a caller may leave anything there.
         c.IDIFFP1 = 0;
         c.IDIFFP2 = 9;
       }},
      {"IHALFMX 0", [](ApamgCall& c) { c.IHALFMX = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ApamgCall call(testsupport::gridLaplacian(4, 1, 1));
    // At this print level the screen must stay empty, so the code and the silence are checked
    // together.
    call.ITERINF = -99;
    c.change(call);
    Screen screen;
    call.run();
    EXPECT_EQ(call.IDERROR, 0);
    EXPECT_EQ(screen.text(), "");
  }
}

// The echo of a CG and of an AMG solver.
TEST_F(AmgChecks, EchoLineByLine) {
  // The nine lines both solvers share. The third is a placeholder, filled in with the solver
  // number for each round.
  const Lines common = {kDashes,
                        "SOLVER CONTROL PARAMETERS",
                        "ISOLVER: %",
                        "ITERINF:           0",
                        "TOLRRSD:  2.5000D-08",
                        "MAXITER:     1000000",
                        "NTHREAD:           4",
                        "IPSETUP:           2",
                        "ICNVCRT:           1"};
  // Solver 1 prints the common lines alone; solver 6 adds the five AMG parameters. Both end with a
  // line of fifty equals signs.
  for (const int solver : {1, 6}) {
    SCOPED_TRACE(solver);
    Lines want = common;
    want[2] = "ISOLVER:           " + std::to_string(solver);
    if (solver == 6) {
      for (const char* l : {"ICNVTST:           0", "IAMGPRE:           1", "IDIFFP1:          35",
                            "IDIFFP2:           1", "REVLOPT:  5.0000D-01"})
        want.push_back(l);
    }
    want.push_back(std::string(50, '='));
    int error = 0;
    Screen screen;
    // The tolerance differs from 2.5e-8 from the ninth digit on and is printed with four decimals,
    // so the echo reads 2.5000D-08.
    amg::CHKINPUT(error, 3, solver, 0, 1000000, 4, 2, 1, 0, 1, 35, 1, 2.5000000292152436e-08, 0.5);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(screen.lines(), want);
  }
  // Nothing with print level -99.
  int error = 0;
  Screen screen;
  // Valid parameters for an AMG solver, which would print the longer echo at level 0.
  amg::CHKINPUT(error, 3, 3, -99, 1000000, 4, 2, 1, 0, 1, 35, 1, 2.5e-8, 0.5);
  EXPECT_EQ(screen.text(), "");
}

// Calls SETDEFPAR directly, with values that the checks of the entry would refuse as well as
// ordinary ones, and so pins down how it treats any input.
TEST(AmgDefaults, WorkingValuesByRow) {
  struct Case {
    int solver, nsys, idiffp1;
    double revlopt;
    int ipsetup, icnvtst;
    // IDIFFP1 is split in two. IDFCLS is 2 above 30, 1 above 20 and otherwise 0; IDFSTR is what
    // remains after taking off 10 * (IDFCLS + 1). So 35 gives 2 and 5, 19 gives 0 and 9, and 0
    // gives 0 and -10. For the smallest int the subtraction of 10 wraps round to 2147483638.
    int ihierbk, idfcls, idfstr;
    // REVLOPT is narrowed to single precision and raised to at least 1.3: 0.5 becomes
    // 1.2999999523162842, the float nearest 1.3, and 2.2 stays as its own nearest float. A NaN
    // also ends at the lower bound, and 1e300 overflows to infinity.
    double revlopw;  // widened
    // The first option becomes 1 for solvers 4 to 6 and the fourth becomes 1 when ICNVTST is 1. In
    // the other rows they keep the caller's 7.
    int iopt1, iopt4;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {3, 1, 19, 2.2, 0, 0, 0, 0, 9, 2.200000047683716, 7, 7},
      {3, 2, 35, 1.0, 1, 1, 1, 2, 5, 1.2999999523162842, 7, 1},
      {6, 1, 21, 0.5, 3, 0, 1, 1, 1, 1.2999999523162842, 1, 7},
      {1, 1, 0, 1.3, 2, 2, 1, 0, -10, 1.2999999523162842, 7, 7},
      {4, 3, 39, 100.0, 0, 1, 1, 2, 9, 100.0, 1, 1},
      {5, 1, 29, nan, 0, 0, 1, 1, 9, 1.2999999523162842, 1, 7},
      {2, 1, 31, 1e300, 0, 0, 1, 2, 1, inf, 7, 7},
      {1, 1, std::numeric_limits<int>::min(), -1e300, 0, 0, 1, 0, 2147483638, 1.2999999523162842, 7,
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.solver) + "/" + std::to_string(c.idiffp1));
    // The -1 values differ from the expected results, so an output that is never written is
    // noticed.
    int s1 = 0, s2 = 0, cyc = 0, s3 = 0, s4 = 0, ihierbk = -1, nsysw = 0, iamgpw = -1;
    int idfcls = -1, idfstr = -1;
    float revlopw = 0.0f;
    // Seven marks the options that must be left alone. The second and fifth keep it in every row,
    // while the third receives IPSETUP.
    int iopt[5] = {7, 7, 7, 7, 7};
    amg::SETDEFPAR(s1, s2, cyc, s3, s4, ihierbk, c.solver, revlopw, c.revlopt, nsysw, c.nsys,
                   iamgpw, 1, idfcls, idfstr, c.idiffp1, 0, 0.0, c.ipsetup, c.icnvtst, iopt);
    // These five working values do not depend on the inputs; all rows expect the same ones.
    EXPECT_EQ((std::vector<int>{s1, s2, cyc, s3, s4}), (std::vector<int>{2, 4, 1, 300, 5}));
    EXPECT_EQ(ihierbk, c.ihierbk);
    EXPECT_EQ(idfcls, c.idfcls);
    EXPECT_EQ(idfstr, c.idfstr);
    // Widening a float is exact, so equality holds to the last bit, and infinity compares equal to
    // itself.
    EXPECT_EQ(static_cast<double>(revlopw), c.revlopw);
    EXPECT_EQ(nsysw, c.nsys);
    EXPECT_EQ(iamgpw, 1);
    EXPECT_EQ((std::vector<int>(iopt, iopt + 5)),
              (std::vector<int>{c.iopt1, 7, c.ipsetup, c.iopt4, 7}));
  }
}

}  // namespace

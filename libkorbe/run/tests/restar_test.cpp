// The restart menu on a scripted keyboard (the questions, their bounds, the increments, the
// end of the input), its exit rules on a small loaded state, the realignment of listing and
// summary fixtures with the truncation by the next write, and a restart run of the engine on
// the files a run kept.
#include "run/restar.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engfiles.h"
#include "control/engstop.h"
#include "run/rstfil.h"
#include "run/tests/runfix.h"
#include "control/workarr.h"
#include "input/tests/inputfix.h"
#include "unitio/fio.h"
#include "unitio/fview.h"
#include "unitio/units.h"

namespace {

using kortest::countOf;
using kortest::joinLines;
using kortest::splitLines;

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- the menu on a small loaded state ----

// Three nodes labelled 10, 20 and 300000007, three freedoms each (translations); node 2 is
// held in y. DISP is largest (in magnitude) at node 3 in x. RFAC(i, 1) = i / 100 and
// RFAC(i, 2) = i / 10.
class Menu : public kortest::InputUnits {
 protected:
  static constexpr int kWords = 2200;
  static constexpr int kLNN = 1, kLID = 11, kLDT = 41, kLLF = 101;

  void SetUp() override {
    InputUnits::SetUp();
    EngineState& E = engineState();
    ModsizBlock& M = E.MODSIZ;
    SolctlBlock& S = E.SOLCTL;
    M.NSN = 3;
    M.NSF = 3;
    M.NSNMAX = 300000007;
    for (int j = 1; j <= 3; ++j) M.IDOF(j) = j;
    M.NEQ = 7;
    M.LSTSTP = 7;
    M.MODEX = 3;
    M.NLTRST = 2;
    PointrBlock& P = E.POINTR;
    P.LNN = kLNN;
    P.LID = kLID;
    P.LDT = kLDT;
    P.LLF = kLLF;
    WorkArray w = work();
    F1<int32_t> NODEXT = w.intSlice(kLNN, 3);
    NODEXT(1) = 10;
    NODEXT(2) = 20;
    NODEXT(3) = 300000007;
    F2<int32_t> ID = w.intMatrix(kLID, 3, 3);
    const int id[3][3] = {{1, 2, 3}, {4, 0, 5}, {6, 7, 0}};
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) ID(j, i) = id[i - 1][j - 1];
    F1<double> DISP = w.realSlice(kLDT, 7);
    const double disp[7] = {0.1, -0.2, 0.3, 0.5, -0.4, -0.9, 0.6};
    for (int e = 1; e <= 7; ++e) DISP(e) = disp[e - 1];
    F2<double> RFAC = rfac();
    for (int i = 1; i <= kRfacRows; ++i) {
      RFAC(i, 1) = i / 100.0;
      RFAC(i, 2) = i / 10.0;
    }
    S.NSTEP = 20;
    S.LIMEQ1 = 3;  // internal node 3
    S.LIMEQ2 = 1;
    S.ITOPT = 1;
    S.RHOMAX = 1.0;
  }

  WorkArray work() { return WorkArray(reinterpret_cast<int32_t*>(a_.data()), kWords); }
  F2<double> rfac() { return work().realMatrix(kLLF, kRfacRows, 2); }
  SolctlBlock& S() { return engineState().SOLCTL; }

  // The dialogue on the keyboard `script`: "done" after X, "stopped" by a stop.
  std::string dialogue(const std::string& script) {
    keyboard(script);
    try {
      restartDialogue(kWords, reinterpret_cast<int32_t*>(a_.data()), inc_);
    } catch (const EngineStop&) {
      return "stopped";
    }
    return "done";
  }
  void apply() { applyRestartChoices(kWords, reinterpret_cast<int32_t*>(a_.data()), inc_); }

  std::vector<double> a_ = std::vector<double>(kWords / 2, 0.0);
  RestartIncrements inc_;
};

TEST_F(Menu, TableShowsTheLoadedParametersAndTheObservedNodeByItsLabel) {
  S().DLMAX = 2.5;
  ASSERT_EQ(dialogue("X\n"), "done");
  const std::string s = screen();
  const std::string top =
      "\n\n        ****************************************\n"
      "        *                                      *\n"
      "        * RESTAR: NONLINEAR CONTROL PARAMETERS *\n"
      "        *                                      *\n"
      "        ****************************************\n\n";
  EXPECT_EQ(s.substr(0, top.size()), top);
  EXPECT_TRUE(has(s, "\n K)  DESIRED RESTART STEP. . . . . . . .(         7)\n"));
  EXPECT_TRUE(has(s, "\n C)  CONTROL(1=load,2=disp,3=auto,4=arc)(         1)\n"));
  EXPECT_TRUE(has(s, "\n D)  FACTOR FOR MAXIMUM STEP SIZE  . . .(0.250E+001)\n") ||
              has(s, "\n D)  FACTOR FOR MAXIMUM STEP SIZE  . . .( .250E+001)\n"))
      << s;
  // Node 3 carries the label 300000007: shown by its lowest eight digits.
  EXPECT_TRUE(has(s, "\n N)  OBSERVED NODE . . . . . . . . . . .(         7)\n"));
  EXPECT_TRUE(has(s, "\n L)  LIMIT ON NUMBER OF STEPS  . . . . .(        20)\n"));
  EXPECT_TRUE(has(s,
                  "\n I)  LOAD OR DISPLACEMENT INCREMENTS\n"
                  "     Number of additional steps  . . . .(         0)\n"
                  " X)  EXIT AND EXECUTE\n\n\nSelect <default=K> : "));
  EXPECT_EQ(S().LIMEQ1, 7);
  EXPECT_EQ(S().KSTEP, 7);
}

// One question with answers out of its range first: each refused with "Invalid entry." and
// asked again, the valid one stored (reals rounded to seven digits).
TEST_F(Menu, EveryQuestionRefusesAnswersOutsideItsRange) {
  struct Case {
    const char* letter;
    const char* answers;
    int refused;
    std::function<bool(const SolctlBlock&)> stored;
  };
  const Case cases[] = {
      {"K", "9\n0\n8", 2, [](const SolctlBlock& s) { return s.KSTEP == 8; }},
      {"S", "4\n-1\n2", 2, [](const SolctlBlock& s) { return s.NIREF == 2; }},
      {"C", "0\n5\n3", 2, [](const SolctlBlock& s) { return s.ITOPT == 3; }},
      {"C", "4", 0, [](const SolctlBlock& s) { return s.ITOPT == 5; }},
      {"D", "10.5\n-0.1\n2.123456789", 2, [](const SolctlBlock& s) { return s.DLMAX == 2.123457; }},
      {"A", "51\n-1\n50", 2, [](const SolctlBlock& s) { return s.ITEMIN == 50; }},
      {"P", "0\n51\n1", 2, [](const SolctlBlock& s) { return s.ITEMAX == 1; }},
      {"T", "1.5\n-0.5\n1 2\n0.123456789", 3,
       [](const SolctlBlock& s) { return s.RTOL == 0.1234568; }},
      {"T", "1.0000001", 0, [](const SolctlBlock& s) { return s.RTOL == 1.0; }},
      {"M", "-1\n1e6", 1, [](const SolctlBlock& s) { return s.RHOMAX == 1.0e6; }},
      {"N", "0\n400000000\n20", 2, [](const SolctlBlock& s) { return s.LIMEQ1 == 20; }},
      {"F", "0\n4\n3", 2, [](const SolctlBlock& s) { return s.LIMEQ2 == 3; }},
      {"L", "6\n501\n9", 2, [](const SolctlBlock& s) { return s.NSTEP == 9; }},
      {"L", "", 0, [](const SolctlBlock& s) { return s.NSTEP == 20; }},  // the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.letter) + " " + c.answers);
    fresh();
    ASSERT_EQ(dialogue(std::string(c.letter) + "\n" + c.answers + "\nX\n"), "done");
    EXPECT_EQ(countOf(screen(), "Invalid entry."), c.refused);
    EXPECT_TRUE(c.stored(S()));
  }
}

TEST_F(Menu, QuestionsShowTheirRangeAndDefault) {
  ASSERT_EQ(dialogue("K\n\nS\n\nM\n\nX\n"), "done");
  const std::string s = screen();
  EXPECT_TRUE(has(s, "Select <default=K> : Enter Value [1:8] <default=7> : "));
  EXPECT_TRUE(has(s,
                  "Select <default=?> :  0. Initial Stiffness\n"
                  " 1. Modified Newton Raphson (1 reformation/step)\n"
                  " 2. Modified Newton Raphson (2 reformation/step)\n"
                  " 3. Full Newton Raphson\n"))
      << s;
  EXPECT_TRUE(has(s, "\nEnter Value [0:3] <default=1> : Select <default=?> : "));
  EXPECT_TRUE(has(s, "Enter Value [0.0: ) <default=1.0> : ")) << s;
}

// The restart step: up to one beyond the last listed step, or the step limit when it bounds
// the restart; a new limit L moves the bound.
TEST_F(Menu, RestartStepBounds) {
  ASSERT_EQ(dialogue("K\n9\n8\nX\n"), "done");
  EXPECT_EQ(S().KSTEP, 8);
  EXPECT_EQ(countOf(screen(), "Invalid entry."), 1);

  fresh();
  ASSERT_EQ(dialogue("L\n20\nK\n22\n21\nX\n"), "done");
  EXPECT_EQ(S().KSTEP, 21);
  EXPECT_TRUE(has(screen(), "Enter Value [1:21] <default=7> : "));

  fresh();
  engineState().MODSIZ.NSTPSW = kTrue;
  S().NSTEP = 7;
  ASSERT_EQ(dialogue("K\n8\n7\nL\n9\nK\n8\n7\nX\n"), "done");
  EXPECT_EQ(S().KSTEP, 7);  // the limit of 9 does not move the bound when it bounds the restart
  EXPECT_EQ(countOf(screen(), "Invalid entry."), 2);
}

TEST_F(Menu, AQuestionMarkFirstAsksForTheStepLaterItShowsTheTable) {
  ASSERT_EQ(dialogue("?\n3\nA\n5\n?\nX\n"), "done");
  const std::string s = screen();
  EXPECT_EQ(S().KSTEP, 3);
  EXPECT_EQ(countOf(s, "* RESTAR: NONLINEAR CONTROL PARAMETERS *"), 2);
  EXPECT_TRUE(has(s, "Select <default=K> : Enter Value [1:8] <default=7> : "));
  EXPECT_TRUE(has(s, "\n A)  NO.ITERATIONS ALWAYS PERFORMED  . .(         5)\n"));
  EXPECT_TRUE(has(s, "\n K)  DESIRED RESTART STEP. . . . . . . .(         3)\n"));
}

TEST_F(Menu, WithoutCompletedStepsOnlyStepOneIsOffered) {
  engineState().MODSIZ.LSTSTP = 0;
  ASSERT_EQ(dialogue("K\n2\n\nX\n"), "done");
  const std::string s = screen();
  const std::string notice =
      "\n Sorry, restart is not available because there were no steps in the previous "
      "analysis\n Use option R to return to main menu\n\nSelect <default=?> : ";
  EXPECT_EQ(s.substr(0, notice.size()), notice);
  EXPECT_FALSE(has(s, "RESTAR: NONLINEAR CONTROL PARAMETERS"));
  EXPECT_TRUE(has(s, "Enter Value [1:1] <default=1> : Invalid entry."));
  EXPECT_EQ(S().KSTEP, 1);
  EXPECT_EQ(S().LIMEQ1, 3);  // not turned into a label
}

// I: the increments up to an entry 0, bounded by the maximum load factor under load control.
TEST_F(Menu, Increments) {
  ASSERT_EQ(dialogue("I\n0.1\n1.5\n-1\n0.2\n0\n?\nX\n"), "done");
  EXPECT_EQ(inc_.l, 3);
  EXPECT_EQ(inc_.step[0], 0.1);
  EXPECT_EQ(inc_.step[1], -1.0);
  EXPECT_EQ(inc_.step[2], 0.2);
  const std::string s = screen();
  EXPECT_TRUE(has(s, "Enter step, 0 to end [-1.0:1.0] <default=0.0> : ")) << s;
  EXPECT_EQ(countOf(s, "Invalid entry."), 1);
  EXPECT_TRUE(has(s, "     Number of additional steps  . . . .(         3)\n"));
  apply();
  EXPECT_EQ(S().RHOMAX, 1.0);

  // Unbounded under displacement control; a second I replaces the first list.
  fresh();
  S().ITOPT = 3;
  ASSERT_EQ(dialogue("I\n5\n-7\n0\nI\n0.3\n\nX\n"), "done");
  EXPECT_EQ(inc_.l, 1);
  EXPECT_EQ(inc_.step[0], 0.3);
  EXPECT_TRUE(has(screen(), "Enter step, 0 to end <default=0.0> : "));
  EXPECT_EQ(countOf(screen(), "Invalid entry."), 0);
}

TEST_F(Menu, FiveHundredIncrementsFillTheTable) {
  S().ITOPT = 3;
  std::string script = "K\n1\nI\n";
  for (int j = 1; j <= kRfacRows; ++j) script += "0.001\n";
  ASSERT_EQ(dialogue(script + "X\n"), "done");
  EXPECT_EQ(inc_.l, kRfacRows);
  EXPECT_EQ(countOf(screen(), "Enter step, 0 to end"), kRfacRows);
  apply();
  EXPECT_EQ(rfac()(kRfacRows, 1), 0.001);
  EXPECT_EQ(S().NSTEP, kRfacRows);
}

// Increments for steps beyond row 500 of RFAC are refused: at the question, and at X when the
// restart step was raised after them.
TEST_F(Menu, IncrementsBeyondTheTableAreRefused) {
  engineState().MODSIZ.LSTSTP = 499;
  ASSERT_EQ(dialogue("K\n500\nI\n0.1\nX\n"), "done");
  EXPECT_EQ(inc_.l, 1);
  const std::string refused =
      " INCREMENT REFUSED: STEP   501 LIES BEYOND THE 500 STEPS OF THE LOAD FACTOR TABLE\n";
  EXPECT_TRUE(has(screen(), refused)) << screen();
  EXPECT_EQ(countOf(screen(), "Enter step, 0 to end"), 1);
  apply();
  EXPECT_EQ(rfac()(500, 1), 0.1);
  EXPECT_EQ(S().NSTEP, 500);

  fresh();
  engineState().MODSIZ.LSTSTP = 499;
  ASSERT_EQ(dialogue("K\n1\nI\n0.1\n0.2\n0.3\n0\nK\n499\nX\n"), "done");
  EXPECT_EQ(inc_.l, 3);
  apply();
  EXPECT_TRUE(has(screen(), refused));
  EXPECT_EQ(rfac()(498, 1), 4.98);
  EXPECT_EQ(rfac()(499, 1), 0.1);
  EXPECT_EQ(rfac()(500, 1), 0.2);
  EXPECT_EQ(rfac()(499, 2), 0.0);
  EXPECT_EQ(S().NSTEP, 500);
  EXPECT_EQ(S().KSTEP, 498);
}

// The end of the input before X stops the run; so does STOP at any question.
TEST_F(Menu, EndOfInputStops) {
  for (const char* script : {"", "C\n", "K\n9\n", "I\n0.1\n", "A\n5\n"}) {
    SCOPED_TRACE(script);
    fresh();
    ASSERT_EQ(dialogue(script), "stopped");
    EXPECT_TRUE(has(screen(),
                    " RESTART MENU: THE INPUT ENDED BEFORE X (EXIT AND EXECUTE); "
                    "NOTHING WAS CHANGED\nSTOP READ"))
        << screen();
  }
  fresh();
  ASSERT_EQ(dialogue("D\nstop\n"), "stopped");
  EXPECT_TRUE(has(screen(), "STOP READ"));
}

// ---- exit rules ----

TEST_F(Menu, ExitContinuesFromTheStepBeforeTheChosenOne) {
  struct Case {
    int K;
    double RLAST, RPREV;
  };
  for (const Case& c : {Case{1, 0.0, 0.0}, Case{2, 0.1, 0.0}, Case{5, 0.4, 0.3}}) {
    SCOPED_TRACE(c.K);
    fresh();
    S().KSTEP = c.K;
    S().RLAST = S().RPREV = 9.0;
    engineState().DYNDAT.TCUR = engineState().DYNDAT.TLAST = 9.0;
    apply();
    EXPECT_EQ(S().KSTEP, c.K - 1);
    EXPECT_EQ(S().RLAST, c.RLAST);
    EXPECT_EQ(S().RPREV, c.RPREV);
    EXPECT_EQ(engineState().DYNDAT.TCUR, 0.0);
    EXPECT_EQ(engineState().DYNDAT.TLAST, 9.0);  // a static analysis keeps it
  }
}

TEST_F(Menu, ExitWithoutIncrementsClearsTheLevelsOfTheStepsToBeComputedAgain) {
  S().KSTEP = 5;
  S().NSTEP = 8;
  apply();
  F2<double> RFAC = rfac();
  for (int i = 1; i <= 12; ++i) {
    EXPECT_EQ(RFAC(i, 1), i / 100.0) << i;
    EXPECT_EQ(RFAC(i, 2), i >= 5 && i <= 8 ? 0.0 : i / 10.0) << i;
  }
  EXPECT_EQ(S().NSTEP, 8);
}

TEST_F(Menu, ExitWithIncrementsWritesThemFromTheChosenStep) {
  S().KSTEP = 19;
  inc_.l = 3;
  inc_.step[0] = 0.5;
  inc_.step[1] = -1.5;
  inc_.step[2] = 0.25;
  apply();
  F2<double> RFAC = rfac();
  EXPECT_EQ(RFAC(18, 1), 0.18);
  EXPECT_EQ(RFAC(18, 2), 1.8);
  const double expect[3] = {0.5, -1.5, 0.25};
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(RFAC(19 + j, 1), expect[j]);
    EXPECT_EQ(RFAC(19 + j, 2), 0.0);
  }
  EXPECT_EQ(RFAC(22, 2), 2.2);
  EXPECT_EQ(S().NSTEP, 21);    // 18 + 3 beyond the limit of 20
  EXPECT_EQ(S().RHOMAX, 1.5);  // load control: raised to the largest increment
}

TEST_F(Menu, ExitInADynamicAnalysisSetsTheTimeReached) {
  engineState().DYNDAT.IDYN = 1;
  S().KSTEP = 4;
  apply();
  EXPECT_DOUBLE_EQ(engineState().DYNDAT.TCUR, 0.01 + 0.02 + 0.03);
  EXPECT_EQ(engineState().DYNDAT.TCUR, engineState().DYNDAT.TLAST);
}

// The observed freedom: a node label with a free freedom is kept (as the internal node);
// otherwise displacement control becomes automatic on the largest translation.
TEST_F(Menu, ExitFindsTheObservedFreedom) {
  struct Case {
    const char* script;
    int ITOPT, LIMEQ1, LIMEQ2, LIMEQN;
  };
  const Case cases[] = {
      {"C\n2\nN\n20\nF\n1\nX\n", 2, 2, 1, 4},
      {"C\n2\nN\n15\nX\n", 3, 3, 1, 6},        // no node 15
      {"C\n2\nN\n20\nF\n2\nX\n", 3, 3, 1, 6},  // node 20 is held in y
      {"C\n1\nN\n10\nF\n2\nX\n", 1, 1, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    fresh();
    ASSERT_EQ(dialogue(c.script), "done");
    apply();
    EXPECT_EQ(S().ITOPT, c.ITOPT);
    EXPECT_EQ(S().LIMEQ1, c.LIMEQ1);
    EXPECT_EQ(S().LIMEQ2, c.LIMEQ2);
    EXPECT_EQ(S().LIMEQN, c.LIMEQN);
  }
}

// ---- realignment ----

// A listing of the solution phase: 20 lines of heading (one with an "@" in the title), then
// per step 8 lines, the "LOAD STEP  . ." line and 3 more; the end mark "@" and 3 lines after.
std::vector<std::string> listingFixture(int steps, bool endMark = true) {
  std::vector<std::string> l;
  for (int k = 1; k <= 20; ++k)
    l.push_back(k == 5 ? " TITLE  part@site" : "HEAD " + std::to_string(k));
  for (int s = 1; s <= steps; ++s) {
    for (int k = 1; k <= 8; ++k) l.push_back("S" + std::to_string(s) + " L" + std::to_string(k));
    l.push_back(kortest::fmt(" LOAD STEP  . . . . . . . . . . . KSTEP = %4d", s));
    for (int k = 1; k <= 3; ++k) l.push_back("S" + std::to_string(s) + " R" + std::to_string(k));
  }
  if (endMark) l.push_back("@");
  for (int k = 1; k <= 3; ++k) l.push_back("TAIL " + std::to_string(k));
  return l;
}
// The line of the "LOAD STEP" of step s, 0-based.
size_t stepLine(int s) {
  return static_cast<size_t>(20 + 12 * (s - 1) + 8);
}

// An eigenvalue listing: 70 lines (one "the lowest" in lower case), then the heading line
// with "LOWEST" and 5 more.
std::vector<std::string> eigenFixture() {
  std::vector<std::string> l;
  for (int k = 1; k <= 70; ++k)
    l.push_back(k == 4 ? " the lowest mode" : "EIG " + std::to_string(k));
  l.push_back("                        * LOWEST  2 EIGENVALUE(S) AND  *");
  for (int k = 1; k <= 5; ++k) l.push_back("MODE " + std::to_string(k));
  return l;
}

// A summary file: 20 lines of heading (one row of the load-factor table with 8 numbers), then
// per step two convergence lines and the progress row (9 numbers; 10 in a dynamic analysis).
std::vector<std::string> summaryFixture(int steps, bool dynamic = false) {
  std::vector<std::string> l;
  for (int k = 1; k <= 20; ++k)
    l.push_back(k == 10 ? "   1 0.1000E+000     2 0.1000E+000     3 0.1000E+000     4 0.1000E+000"
                        : "JSU " + std::to_string(k));
  for (int s = 1; s <= steps; ++s) {
    for (int k = 1; k <= 2; ++k)
      l.push_back(kortest::fmt(
          " RF: kite,rho,iconv,rtio,rtol%5d%8.5f%5d    0.12345E-01    0.25000E-02", k, 0.1 * s, 0));
    if (dynamic)
      l.push_back(
          kortest::fmt("   %4d     1     1     2      3 X-TRANS      0   0.1000E+02   0.%04dE+00   "
                       "0.1000E+00   0.2000E-02",
                       s, s));
    else
      l.push_back(kortest::fmt(
          "  %3d    1      1     2     3 X-TRANS      0   0.1E+02   1.000E-01   2.000E-03 DS  ",
          s));
  }
  return l;
}
size_t rowLine(int s) {
  return static_cast<size_t>(20 + 3 * (s - 1) + 2);
}

std::vector<std::string> head(const std::vector<std::string>& l, size_t n) {
  return std::vector<std::string>(l.begin(), l.begin() + static_cast<long>(n));
}

class Realign : public kortest::InputUnits {
 protected:
  void SetUp() override {
    InputUnits::SetUp();
    EngfilBlock& F = engineState().ENGFIL;
    F.OUTNAM.set(file("job.out"));
    F.JSUNAM.set(file("job.jsu"));
  }
  const IounitBlock& U() { return engineState().IOUNIT; }
  void files(const std::vector<std::string>& out, const std::vector<std::string>& jsu) {
    textFile(U().IUOUT, "job.out", joinLines(out));
    textFile(U().IUSUM, "job.jsu", joinLines(jsu));
  }
  // RSTALN, then one line written to each file: "done" or "stopped".
  std::string realign(int L, int K) {
    try {
      RSTALN(L, K, U().IUSCR, U().IUOUT);
    } catch (const EngineStop&) {
      return "stopped";
    }
    unitio::WRITE(U().IUOUT, "(A)", "NEXT OUT");
    unitio::WRITE(U().IUSUM, "(A)", "NEXT JSU");
    unitio::unitFlush(U().IUOUT);
    unitio::unitFlush(U().IUSUM);
    return "done";
  }
  std::string out() { return kortest::slurp(file("job.out")); }
  std::string jsu() { return kortest::slurp(file("job.jsu")); }
  static std::string plus(const std::vector<std::string>& l, const std::string& last) {
    return joinLines(l) + last + "\n";
  }
};

// Both files end where the restarted step begins, and the next write cuts them there.
TEST_F(Realign, FilesEndAtTheRestartStep) {
  struct Case {
    const char* name;
    int L, K;
    size_t outKept, jsuKept;
  };
  const Case cases[] = {
      // The step after the last listed one: the listing at its "@", the summary at its end.
      {"AfterTheLastStep", 7, 7, stepLine(7) + 4, summaryFixture(7).size()},
      // Step 4 again: 8 lines above its "LOAD STEP", and at its progress row.
      {"StepFour", 7, 3, stepLine(4) - 8, rowLine(4)},
      {"StepOne", 7, 1, stepLine(2) - 8, rowLine(2)},
      // From the beginning: 17 lines above the first "LOAD STEP", 15 above the first row.
      {"FromTheBeginning", 7, 0, stepLine(1) - 17, rowLine(1) - 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    const std::vector<std::string> o = listingFixture(7), j = summaryFixture(7);
    files(o, j);
    ASSERT_EQ(realign(c.L, c.K), "done") << screen();
    EXPECT_EQ(out(), plus(head(o, c.outKept), "NEXT OUT"));
    EXPECT_EQ(jsu(), plus(head(j, c.jsuKept), "NEXT JSU"));
  }
}

// Without listed steps both files are realigned on their eigenvalue heading "LOWEST" (written
// as it stands, so "lowest" is no match); the listing also when the restart step lies beyond
// the last listed one.
TEST_F(Realign, WithoutStepsTheEigenvalueHeadingCounts) {
  const std::vector<std::string> o = eigenFixture();
  std::vector<std::string> j = summaryFixture(0);
  j.insert(j.begin() + 10, "                          * LOWEST  2 EIGENVALUE(S) *");
  files(o, j);
  ASSERT_EQ(realign(0, 0), "done") << screen();
  EXPECT_EQ(out(), plus(head(o, 71 - 65), "NEXT OUT"));
  EXPECT_EQ(jsu(), plus(head(j, 11 - 4), "NEXT JSU"));

  fresh();
  const std::vector<std::string> j3 = summaryFixture(3);
  files(o, j3);
  ASSERT_EQ(realign(3, 5), "done") << screen();
  EXPECT_EQ(out(), plus(head(o, 71 - 65), "NEXT OUT"));
  EXPECT_EQ(jsu(), plus(j3, "NEXT JSU"));
}

TEST_F(Realign, DynamicRowsHoldTenNumbers) {
  engineState().DYNDAT.IDYN = 1;
  const std::vector<std::string> o = listingFixture(5), j = summaryFixture(5, true);
  files(o, j);
  ASSERT_EQ(realign(5, 2), "done") << screen();
  EXPECT_EQ(jsu(), plus(head(j, rowLine(3)), "NEXT JSU"));

  // The rows of a static analysis are not those of a dynamic one.
  fresh();
  engineState().DYNDAT.IDYN = 1;
  files(o, summaryFixture(5));
  EXPECT_EQ(realign(5, 2), "stopped");
}

// A file that cannot be realigned stops the run: the message on the screen and at the end of
// the other file, which keeps all it held.
TEST_F(Realign, FailuresStopTheRun) {
  const std::string outMsg = "\n FATAL RESTART ERROR:\n UNABLE TO REALIGN OUTPUT FILE POINTER\n\n";
  const std::string jsuMsg = "\n FATAL RESTART ERROR:\n UNABLE TO REALIGN SUMMARY FILE POINTER\n\n";

  // No "@" after the last step (the "@" inside the title is no end mark).
  const std::vector<std::string> noMark = listingFixture(7, false), j = summaryFixture(7);
  files(noMark, j);
  ASSERT_EQ(realign(7, 7), "stopped");
  EXPECT_TRUE(has(screen(), outMsg + "STOP STOP")) << screen();
  EXPECT_EQ(out(), joinLines(noMark));
  EXPECT_EQ(jsu(), joinLines(j) + outMsg);

  // No "LOAD STEP" beyond the restart step.
  fresh();
  const std::vector<std::string> o3 = listingFixture(3);
  files(o3, summaryFixture(7));
  EXPECT_EQ(realign(7, 3), "stopped");
  EXPECT_EQ(out(), joinLines(o3));

  // A summary without progress rows: the listing, realigned already, keeps its lines and
  // takes the message at its end.
  fresh();
  const std::vector<std::string> o = listingFixture(7), empty = summaryFixture(0);
  files(o, empty);
  ASSERT_EQ(realign(7, 3), "stopped");
  EXPECT_TRUE(has(screen(), jsuMsg + "STOP STOP")) << screen();
  EXPECT_EQ(out(), joinLines(o) + jsuMsg);
  EXPECT_EQ(jsu(), joinLines(empty));

  fresh();
  files(o, empty);
  EXPECT_EQ(realign(7, 0), "stopped");
}

// A file without a stored name is not touched.
TEST_F(Realign, UnnamedFilesStayAsTheyAre) {
  engineState().ENGFIL.OUTNAM.set("");
  const std::vector<std::string> o = listingFixture(0, false), j = summaryFixture(7);
  files(o, j);
  RSTALN(7, 3, U().IUSCR, U().IUOUT);
  unitio::WRITE(U().IUSUM, "(A)", "NEXT JSU");
  unitio::unitFlush(U().IUSUM);
  EXPECT_EQ(out(), joinLines(o));
  EXPECT_EQ(jsu(), plus(head(j, rowLine(4)), "NEXT JSU"));
}

// ---- the restart run ----

// The menu on the files a run kept (a restart run stopped at the menu, its files loaded
// again): X with the restart step 1 saves the state, opens the files again and leaves the
// listing and the summary where the solution of step 1 begins.
class RestartRun : public kortest::EngineRun {};

TEST_F(RestartRun, TheMenuLeavesTheFilesAtTheRestartStep) {
  ASSERT_EQ(run(1), "done") << screen();
  const std::vector<std::string> out = splitLines(listing()), jsu = splitLines(summary());
  freshWork();
  keyboard("stop\n");
  ASSERT_EQ(run(0, true), "stopped");
  EXPECT_TRUE(has(screen(), "* RESTAR: NONLINEAR CONTROL PARAMETERS *"));
  EXPECT_TRUE(has(screen(), "Select <default=K> : STOP READ"));

  const int load = 1, keep = kTrue;
  RSTFIL(load, keep, kWords, work_.data(), A());
  keyboard("K\n1\nX\n");
  RESTAR(kWords, A(), work_.data());
  EXPECT_EQ(engineState().SOLCTL.KSTEP, 0);
  const IounitBlock& U = engineState().IOUNIT;
  unitio::WRITE(U.IUOUT, "(A)", "RESTARTED");
  unitio::WRITE(U.IUSUM, "(A)", "RESTARTED");

  // 17 lines above the first "LOAD STEP" line, 15 above the first progress row.
  const auto at = [](const std::vector<std::string>& l, const std::string& part) {
    for (size_t i = 0; i < l.size(); ++i)
      if (has(l[i], part)) return i;
    return l.size();
  };
  const size_t step = at(out, " LOAD STEP  . . . . . . . . . . . KSTEP =    1");
  const size_t row = at(jsu, " Y-DISP     0 ");
  ASSERT_LT(step, out.size());
  ASSERT_LT(row, jsu.size());
  EXPECT_EQ(listing(), joinLines(head(out, step - 17)) + "RESTARTED\n");
  EXPECT_EQ(summary(), joinLines(head(jsu, row - 15)) + "RESTARTED\n");
  for (const char* f : {"job.rs7", "job.po7", "job.el7", "job.lo7"}) EXPECT_TRUE(exists(f)) << f;
}

}  // namespace

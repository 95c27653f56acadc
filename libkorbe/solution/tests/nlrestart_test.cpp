// A nonlinear run of a general structure (which saves its state after every step) killed in
// the middle of a step and restarted on its listing through the menu ends with the listing
// and the progress table of a run that was never interrupted.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "run/tests/runfix.h"
#include "solution/eqiter.h"
#include "solution/solcalls.h"

namespace {

using kortest::splitLines;
using kortest::withField;

constexpr int kSteps = 4;
constexpr double kFactor = 0.25;

// The end of the process: the iterations of step gKillAt never return.
struct Killed {};
int gKillAt = 0;
void eqiterKilled(double& DRHO, const int& KSTRA, int& NREF, int& NITE, const int& KFIRST,
                  int* KFILST, const int* KFLAG, int& KREAD, const int& LEVOUT, double& ARCL2,
                  const int& MTOT, int32_t* IA, double* A, int& NTHRD, double* AK, double* SMZ,
                  double* SSZ) {
  if (engineState().SOLCTL.KSTEP == gKillAt) throw Killed{};
  EQITER(DRHO, KSTRA, NREF, NITE, KFIRST, KFILST, KFLAG, KREAD, LEVOUT, ARCL2, MTOT, IA, A, NTHRD,
         AK, SMZ, SSZ);
}

// The lines of the job-progress rows.
std::vector<std::string> progressRows(const std::string& jsu) {
  std::vector<std::string> rows;
  for (const std::string& l : splitLines(jsu))
    if (l.size() == 84 && (l.substr(79) == " DS  " || l.substr(79) == " D   ")) rows.push_back(l);
  return rows;
}

class NonlinearRestart : public kortest::EngineRun {
 protected:
  void SetUp() override {
    EngineRun::SetUp();
    stepFactors(kSteps, kFactor);
    solution_ = solutionCalls();
    solution_.eqiter = eqiterKilled;
    setSolutionCallsForTest(&solution_);
    // A materially nonlinear analysis of the cube as a general structure with the skyline
    // solver, in four steps.
    line(3) = withField(line(3), 1, 10, 3);
    line(3) = withField(line(3), 2, 10, 0);
    line(3) = withField(line(3), 7, 10, 2);
    line(6) = withField(line(6), 1, 5, kSteps);
    line(6) = withField(line(6), 3, 5, 2);
    for (std::string& l : cube_)
      if (l.rfind("   10    4    0    1", 0) == 0) l = withField(l, 3, 5, 1);
  }
  void TearDown() override {
    setSolutionCallsForTest(nullptr);
    gKillAt = 0;
    EngineRun::TearDown();
  }

  // What a new process of the program starts from: no open engine units but the screen, a
  // fresh engine state and work array; the files of the killed run stay as they were.
  void secondProcess() {
    for (int u : kUnits) unitio::unitClose(u);
    resetEngineState();
    unitio::OpenRequest req;
    req.file = file("screen.txt");
    req.status = unitio::FileStatus::Unknown;
    ASSERT_EQ(unitio::unitOpen(6, req), 0);
    IounitBlock& U = engineState().IOUNIT;
    GETUNI(U.IUKEY, U.IUSCR, U.IUOUT, U.IUSUM, U.IUINP, U.IUKE, U.IUKF, U.IUEL, U.IUPO, U.IURS,
           U.IULO, U.IUPF);
    freshWork();
  }

  SolutionCalls solution_{};
};

TEST_F(NonlinearRestart, KilledRunEndsAsIfNeverInterrupted) {
  ASSERT_EQ(run(1), "done") << screen();
  const std::string whole = listing(), wholeJsu = summary();
  ASSERT_EQ(progressRows(wholeJsu).size(), static_cast<size_t>(kSteps)) << wholeJsu;

  // Killed in step 3, after the save of step 2.
  fresh();
  freshWork();
  gKillAt = 3;
  bool killed = false;
  try {
    run(1);
  } catch (const Killed&) {
    killed = true;
    testing::internal::GetCapturedStdout();
  }
  ASSERT_TRUE(killed);

  // Started again on its listing: the menu's restart step 2 (its default) and X.
  secondProcess();
  gKillAt = 0;
  keyboard("K\n2\nX\n");
  ASSERT_EQ(run(0, true), "done") << screen();

  // The listing up to its end record is that of the whole run (the run summary behind it
  // counts the work of both runs).
  const std::vector<std::string> a = splitLines(whole), b = splitLines(listing());
  const auto end = [](const std::vector<std::string>& l) {
    return std::find(l.begin(), l.end(), "@") - l.begin();
  };
  ASSERT_LT(end(a), static_cast<long>(a.size()));
  ASSERT_EQ(end(b), end(a));
  for (long i = 0; i < end(a); ++i) {
    if (a[i].rfind(" Date:", 0) == 0) continue;  // the clock of the run's start
    ASSERT_EQ(b[i], a[i]) << "line " << i + 1;
  }
  const std::string jsu = summary();
  EXPECT_EQ(progressRows(jsu), progressRows(wholeJsu)) << jsu;
  EXPECT_NE(jsu.find("** KORBE EXECUTION COMPLETED"), std::string::npos);
}

}  // namespace

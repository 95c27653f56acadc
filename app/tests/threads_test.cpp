// The thread count changes nothing: a geometrically nonlinear study of more than 8192 engine
// equations (the length from which the engine's vector routines run in parallel), several
// load steps with equilibrium iterations and the default solver (the solver family, NSOLVE 5),
// and a linear box of 10-node tetrahedra whose solver runs all its stages in several blocks,
// each run by the real program on one and on eight threads, give the same engine listing and
// summary file apart from their times and the same results database, byte for byte; so do
// a linear and a nonlinear box through the engine's multigrid solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "listing.h"
#include "program.h"

namespace {

// Where two texts first differ: the line number and both lines ("" when they are equal).
std::string firstDifferentLine(const std::string& a, const std::string& b) {
  std::istringstream ia(a), ib(b);
  std::string la, lb;
  for (int n = 1;; ++n) {
    const bool ga = static_cast<bool>(std::getline(ia, la));
    const bool gb = static_cast<bool>(std::getline(ib, lb));
    if (!ga && !gb) return "";
    if (!ga || !gb || la != lb)
      return "line " + std::to_string(n) + ":\n  1 thread:  " + (ga ? la : "(end)") +
             "\n  8 threads: " + (gb ? lb : "(end)");
  }
}

// The first byte at which two files differ, or -1.
long firstDifferentByte(const std::string& a, const std::string& b) {
  const auto m = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return m.first == a.end() && m.second == b.end() ? -1 : static_cast<long>(m.first - a.begin());
}

// The summary file without its date line and its closing line of processor time.
std::string summaryWithoutTimes(const std::string& summary) {
  std::istringstream in(summary);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.find(" Date:") == std::string::npos && line.find("CPU TIME =") == std::string::npos)
      kept += line + "\n";
  return kept;
}

// The engine listing, summary file and results database of one study run by the program on
// one thread ([0]) and on eight ([1]).
struct TwoRuns {
  std::string listing[2], summary[2], database[2];
};

void runOnOneAndEightThreads(const std::string& generator, const std::vector<std::string>& args,
                             TwoRuns& r, std::map<std::string, std::string> env = {}) {
  for (int k = 0; k < 2; ++k) {
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "part.udm", generator));
    env["OMP_NUM_THREADS"] = k == 0 ? "1" : "8";
    const ProgramRun run = runProgram(dir, args, env);
    ASSERT_EQ(run.status, 4) << run.out << run.err;
    r.listing[k] = withoutTimes(dir.read("job_k.out"));
    r.database[k] = dir.read("job.ow4");
    r.summary[k] = summaryWithoutTimes(dir.read("job_k.jsu"));
  }
}

void expectSameBytes(const TwoRuns& r) {
  EXPECT_FALSE(r.listing[0].empty());
  EXPECT_TRUE(r.listing[0] == r.listing[1]) << firstDifferentLine(r.listing[0], r.listing[1]);
  EXPECT_TRUE(r.summary[0] == r.summary[1]) << firstDifferentLine(r.summary[0], r.summary[1]);
  EXPECT_FALSE(r.database[0].empty());
  EXPECT_TRUE(r.database[0] == r.database[1])
      << "first different byte " << firstDifferentByte(r.database[0], r.database[1]) << " of "
      << r.database[0].size() << " and " << r.database[1].size();
}

TEST(Threads, NonlinearRunAboveTheParallelLengthGivesTheSameBytes) {
  TwoRuns r;
  // 21 x 13 x 11 nodes: 9009 equations.
  runOnOneAndEightThreads("--cells 20 12 10 --clamp zmin --force zmax 0 0 -10 --analysis 2",
                          {"part.udm", "-output", "job", "-keep", "-tet4"}, r);
  if (HasFatalFailure()) return;
  // The run is the one described: its size, solver, steps and equilibrium iterations.
  EXPECT_NE(r.listing[0].find("NUMBER OF EQUATIONS . . . . . . . . . NEQ =      9009"),
            std::string::npos);
  EXPECT_NE(r.listing[0].find("EQUATION SOLVER CHOICE  . . . . . . NSOLVE =          5"),
            std::string::npos);
  EXPECT_NE(r.listing[0].find("G E O M E T R I C A L L Y"), std::string::npos);
  const int steps = countOf(r.listing[0], " LOAD STEP  . . . . . . . . . . . KSTEP =");
  EXPECT_GE(steps, 3);
  EXPECT_GE(countOf(r.summary[0], " RF: kite,rho,iconv,rtio,rtol"), steps - 1);
  expectSameBytes(r);
}

// A box of 10-node tetrahedra large enough for the default solver to run every stage in
// several blocks: the renumbering, the product, and the component levels, whose smoothers
// then sweep block by block (more than 16384 free equations per displacement component).
TEST(Threads, TenNodeBoxWithComponentsInSeveralBlocksGivesTheSameBytes) {
  TwoRuns r;
  // 41 x 21 x 21 nodes, the 41 x 21 of the face z = 0 clamped: 17220 free nodes.
  runOnOneAndEightThreads("--cells 20 10 10 --clamp zmin --force zmax 0 0 -10",
                          {"part.udm", "-output", "job", "-keep", "-tet10"}, r);
  if (HasFatalFailure()) return;
  EXPECT_NE(r.listing[0].find("NUMBER OF EQUATIONS . . . . . . . . . NEQ =     54243"),
            std::string::npos);
  EXPECT_NE(r.listing[0].find("EQUATION SOLVER CHOICE  . . . . . . NSOLVE =          5"),
            std::string::npos);
  expectSameBytes(r);
}

// The engine's multigrid solver forced through the environment: a linear box of 10-node
// tetrahedra and a geometrically nonlinear one with several load steps of two equilibrium
// iterations, each solve a new multigrid set-up of more equations than the library's
// thresholds of its parallel loops, give the same bytes on one and on eight threads.
TEST(Threads, MultigridSolverGivesTheSameBytes) {
  const std::map<std::string, std::string> amg{{"WARP_STRESS_AE_AMG", "1"}};
  const std::vector<std::string> args = {"part.udm", "-output", "job", "-keep", "-tet10"};
  for (const char* generator : {"--cells 10 6 6 --clamp zmin --force zmax 0 0 -10",
                                "--box 0.04 0.02 0.02 --cells 8 4 4 --clamp xmin --force xmax 0 "
                                "-20000 5000 --analysis 2"}) {
    SCOPED_TRACE(generator);
    TwoRuns r;
    runOnOneAndEightThreads(generator, args, r, amg);
    if (HasFatalFailure()) return;
    EXPECT_NE(r.listing[0].find("EQUATION SOLVER CHOICE  . . . . . . NSOLVE =          3"),
              std::string::npos);
    expectSameBytes(r);
  }
}

}  // namespace

// The thread count changes nothing in a geometrically nonlinear run either: a study of more
// than 8192 engine equations (the length from which the engine's vector routines run in
// parallel), several load steps with equilibrium iterations and the default solver (the
// solver family, NSOLVE 5), run by the real program on one and on eight threads, gives the same
// engine listing and summary file apart from their times and the same results database, byte
// for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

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

TEST(Threads, NonlinearRunAboveTheParallelLengthGivesTheSameBytes) {
  std::string listing[2], summary[2], database[2];
  for (int k = 0; k < 2; ++k) {
    TempDir dir;
    // 21 x 13 x 11 nodes: 9009 equations.
    ASSERT_TRUE(generateStudy(dir, "part.udm",
                              "--cells 20 12 10 --clamp zmin --force zmax 0 0 -10 --analysis 2"));
    const ProgramRun run = runProgram(dir, {"part.udm", "-output", "job", "-keep", "-tet4"},
                                      {{"OMP_NUM_THREADS", k == 0 ? "1" : "8"}});
    ASSERT_EQ(run.status, 4) << run.out << run.err;
    listing[k] = withoutTimes(dir.read("job_k.out"));
    database[k] = dir.read("job.ow4");
    summary[k] = summaryWithoutTimes(dir.read("job_k.jsu"));
  }
  // The run is the one described: its size, solver, steps and equilibrium iterations.
  EXPECT_NE(listing[0].find("NUMBER OF EQUATIONS . . . . . . . . . NEQ =      9009"),
            std::string::npos);
  EXPECT_NE(listing[0].find("EQUATION SOLVER CHOICE  . . . . . . NSOLVE =          5"),
            std::string::npos);
  EXPECT_NE(listing[0].find("G E O M E T R I C A L L Y"), std::string::npos);
  const int steps = countOf(listing[0], " LOAD STEP  . . . . . . . . . . . KSTEP =");
  EXPECT_GE(steps, 3);
  EXPECT_GE(countOf(summary[0], " RF: kite,rho,iconv,rtio,rtol"), steps - 1);

  EXPECT_FALSE(listing[0].empty());
  EXPECT_TRUE(listing[0] == listing[1]) << firstDifferentLine(listing[0], listing[1]);
  EXPECT_TRUE(summary[0] == summary[1]) << firstDifferentLine(summary[0], summary[1]);
  EXPECT_FALSE(database[0].empty());
  EXPECT_TRUE(database[0] == database[1])
      << "first different byte " << firstDifferentByte(database[0], database[1]) << " of "
      << database[0].size() << " and " << database[1].size();
}

}  // namespace

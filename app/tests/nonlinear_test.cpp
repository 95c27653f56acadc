// A full run of the real executable on a geometrically nonlinear study (analysis kind 2): the
// engine runs its load steps with equilibrium iterations, and the results database holds one
// nonlinear displacement data set per step of the listing, at the step's load level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "listing.h"
#include "program.h"
#include "rltbytes.h"

namespace {

// The load factors of the accepted steps in the job-progress rows of the summary file (the
// static row layout: the factor in columns 56 to 67).
std::vector<double> progressFactors(const std::string& jsu) {
  std::vector<double> out;
  std::istringstream in(jsu);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() != 84) continue;
    const std::string kind = line.substr(79, 5);
    if (kind != " DS  " && kind != " D   ") continue;
    out.push_back(std::stod(line.substr(55, 12)));
  }
  return out;
}

TEST(NonlinearRun, OneDataSetPerListedStep) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "part.udm",
                            "--cells 2 2 2 --clamp zmin --force zmax 0 0 -10 --analysis 2"));
  const ProgramRun run = runProgram(dir, {"part.udm", "-keep"});
  ASSERT_EQ(run.status, 4) << run.out << run.err;

  const std::string out = dir.read("part_k.out"), jsu = dir.read("part_k.jsu");
  EXPECT_NE(out.find("G E O M E T R I C A L L Y"), std::string::npos);
  const int listed = countOf(out, " LOAD STEP  . . . . . . . . . . . KSTEP =");
  const std::vector<double> rho = progressFactors(jsu);
  ASSERT_GE(listed, 2);
  ASSERT_EQ(rho.size(), static_cast<size_t>(listed)) << jsu;
  // Every step after the first was tested for equilibrium, and none failed.
  EXPECT_GE(countOf(jsu, " RF: kite,rho,iconv,rtio,rtol"), listed - 1);
  EXPECT_EQ(countOf(jsu, "* CONVERGENCE FAILURE *"), 0);
  EXPECT_EQ(countOf(jsu, "* DIVERGENCE OCCURRED *"), 0);

  rltbytes::File f(rltbytes::load(dir.file("part.ow4")));
  ASSERT_TRUE(f.ok);
  std::vector<rltbytes::MeshBlock> sets;
  for (const rltbytes::Entry& e : f.entries) {
    EXPECT_NE(e.resultId, 6520);  // no linear data set
    if (e.resultId == 6530) sets.push_back(f.meshBlock(e));
  }
  ASSERT_EQ(sets.size(), static_cast<size_t>(listed));
  // The load level of each set in per cent; the deflections of this small load grow with the
  // load factor as in a linear analysis (within the part the geometry change makes).
  const std::vector<float>& first = sets[0].values;
  ASSERT_FALSE(first.empty());
  const float big = *std::max_element(first.begin(), first.end(), [](float a, float b) {
    return std::fabs(a) < std::fabs(b);
  });
  ASSERT_GT(std::fabs(big), 0.0f);
  for (size_t k = 0; k < sets.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(sets[k].indp.size(), 1u);
    EXPECT_NEAR(sets[k].indp[0], 100.0 * rho[k], 1e-3 * 100.0 * rho.back());
    EXPECT_EQ(sets[k].idBlock, sets[0].idBlock);
    ASSERT_EQ(sets[k].values.size(), first.size());
    const double ratio = rho[k] / rho[0];
    for (size_t i = 0; i < first.size(); ++i)
      EXPECT_NEAR(sets[k].values[i], ratio * first[i], 1e-3 * ratio * std::fabs(big)) << i;
  }
}

// A load far beyond what the part can carry lets the load control run away: the step's load
// factor leaves the range of the results. The run fails naming the step, and no results
// database claims a result.
TEST(NonlinearRun, StepOutOfRangeFailsTheRun) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "part.udm", "--analysis 2 --clamp xmin --force xmax 1e30 0 0"));
  const ProgramRun run = runProgram(dir, {"part.udm"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.out.find("completed successfully"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Load step 1 ended with the load factor"), std::string::npos) << run.out;
  const std::vector<Record> records = parseRecords(dir.read("part.out"));
  const Record* r = findRecord(records, 200748);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->values.size(), 2u);
  EXPECT_EQ(r->values[0], 1.0);
  ASSERT_EQ(r->strings.size(), 1u);
  EXPECT_GT(std::stod(r->strings[0]), 3.4e38);
  EXPECT_FALSE(dir.exists("part.ow4"));
}

}  // namespace

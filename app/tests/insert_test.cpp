// A study with a steel insert through the whole program: the pre-processing links the part's
// interface nodes to the insert, the engine takes its constraint path with them, and the run
// ends as a completed analysis in which the insert moves with the part around it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "program.h"

namespace {

// z-displacements of the first joint table of an engine listing, by node label.
std::map<int, double> listedZ(const std::string& listing) {
  std::map<int, double> z;
  const size_t at = listing.find("JOINT     X-DISP");
  if (at == std::string::npos) return z;
  std::istringstream in(listing.substr(at));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    int label = 0;
    double u[3];
    if (std::sscanf(line.c_str(), "%d %lf %lf %lf", &label, &u[0], &u[1], &u[2]) == 4)
      z[label] = u[2];
    else if (!z.empty())
      break;
  }
  return z;
}

TEST(Program, InsertStudyRunsToTheEnd) {
  TempDir dir;
  // A 3 x 3 x 1 mm box on its bottom, pressed on top, with a column of steel in its middle.
  ASSERT_TRUE(generateStudy(dir, "ins.udm",
                            "--box 0.003 0.003 0.001 --cells 3 3 1 --clamp zmin --pressure zmax "
                            "1e5 --insert 0.001 0.002 0.001 0.002 0 0.001"));
  const ProgramRun run = runProgram(dir, {"ins.udm", "-output", "ins", "-tet4", "-keep"});
  ASSERT_EQ(run.status, 4) << run.out << run.err;
  EXPECT_TRUE(dir.exists("ins.ow4"));
  // The interface links are constraint records of the engine input (eight links).
  const std::string jsu = dir.read("ins_k.jsu");
  EXPECT_NE(jsu.find("NUMBER OF MULTIPOINT CONSTRAINT . . .  MPC =         24"), std::string::npos);
  EXPECT_NE(jsu.find("1mpcnup"), std::string::npos);

  // Top nodes (label 1 + i + 4 (j + 4 k), k = 1): a corner of the insert's top, which the part
  // shares, and the part's rim beside it; both pressed down, the stiff insert less.
  const std::map<int, double> z = listedZ(dir.read("ins_k.out"));
  const int insertTop = 1 + 1 + 4 * (1 + 4), rimTop = 1 + 0 + 4 * (1 + 4);
  ASSERT_TRUE(z.count(insertTop) && z.count(rimTop));
  EXPECT_LT(z.at(insertTop), 0.0);
  EXPECT_LT(z.at(rimTop), z.at(insertTop));
}

}  // namespace

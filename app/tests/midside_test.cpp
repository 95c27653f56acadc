// Supports of the mid-side nodes in whole 10-node runs: a clamp split into several support sets
// holds the part as one set does, node by node, and a linear displacement field prescribed on
// the boundary of a patch comes back at every node of the engine listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fullrun.h"
#include "listing.h"
#include "program.h"
#include "wpkorbeinp_readback.h"

namespace {

using fullrun::Vec3;
using Joints = std::map<int, std::array<double, 3>>;

const std::map<std::string, std::string> kOneThread{{"OMP_NUM_THREADS", "1"}};

std::string real(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17e", v);
  return text;
}

// The study with the new records put before its end mark.
std::string withRecords(const std::string& study, const std::string& records) {
  const size_t end = study.rfind("ENDF");
  EXPECT_NE(end, std::string::npos);
  return study.substr(0, end) + records + study.substr(end);
}

// The study with the nodes of constraint set (40104, 1) spread over `sets` copies of that set,
// by their y coordinate in `rows` equal bands of [0, ly].
std::string splitClamp(const std::string& study, int sets, double ly) {
  const fullrun::StudyMesh mesh = fullrun::readStudyMesh(study);
  const size_t head = study.find("TSET{40104 1 ");
  EXPECT_NE(head, std::string::npos);
  const size_t tail = study.find("}}", head) + 2;
  const std::string set = study.substr(head, tail - head);
  std::string copies;
  for (int s = 2; s <= sets; ++s)
    copies += "TSET{40104 " + std::to_string(90 + s) + set.substr(std::string("TSET{40104 1").size()) +
              "\n";
  std::istringstream in(study);
  std::ostringstream out;
  for (std::string line; std::getline(in, line);) {
    int label = 0, a = 0, b = 0, c = 0, d = 0, type = 0, setLabel = 0, node = 0;
    if (std::sscanf(line.c_str(), "NDBC{%d %d %d %d %d %d %d %d}", &label, &a, &b, &c, &d, &type,
                    &setLabel, &node) == 8 &&
        type == 40104 && setLabel == 1) {
      const double y = mesh.nodes.at(node)[1];
      const int band = std::min(sets - 1, static_cast<int>(y / ly * sets + 1e-9));
      const int to = band == 0 ? 1 : 90 + band + 1;
      line = "NDBC{" + std::to_string(label) + " 0 1 0 0 40104 " + std::to_string(to) + " " +
             std::to_string(node) + "}";
    }
    out << line << "\n";
  }
  return withRecords(out.str(), copies);
}

// Runs the whole job with 10-node tetrahedra, keeping the engine files; the engine listing's
// displacements of every node.
Joints tenNodeRun(const TempDir& dir, const std::string& study) {
  const ProgramRun run = runProgram(dir, {study, "-output", "job", "-keep", "-tet10"}, kOneThread);
  EXPECT_EQ(run.status, 4) << run.out << run.err;
  return jointDisplacements(dir.read("job_k.out"));
}

struct SplitCase {
  const char* name;
  const char* generator;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitClamp : public testing::TestWithParam<SplitCase> {};

// The clamped face x = 0 of a slender box through three support sets, one per row of nodes:
// every node, corner or mid-side, moves as with the clamp in one set.
TEST_P(SplitClamp, MovesAsOneClampNodeByNode) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "one.udm", GetParam().generator));
  dir.write("split.udm", splitClamp(dir.read("one.udm"), 3, 0.01));
  const Joints one = tenNodeRun(dir, "one.udm");
  const Joints split = tenNodeRun(dir, "split.udm");
  ASSERT_FALSE(one.empty());
  ASSERT_EQ(split.size(), one.size());
  double big = 0.0;
  for (const auto& [label, u] : one)
    for (double c : u) big = std::max(big, std::fabs(c));
  ASSERT_GT(big, 0.0);
  for (const auto& [label, u] : one) {
    const auto it = split.find(label);
    ASSERT_NE(it, split.end()) << label;
    for (size_t d = 0; d < 3; ++d)
      EXPECT_NEAR(it->second[d], u[d], 1e-7 * big) << "node " << label << " direction " << d;
  }
}

const SplitCase kSplits[] = {
    {"Cantilever", "--box 0.06 0.01 0.01 --cells 6 2 2 --clamp xmin --force xmax 0 0 -10"},
    // The clamp meets a face on rollers (held in z); the load pulls sideways.
    {"ClampMeetsRollers",
     "--box 0.03 0.01 0.01 --cells 3 2 2 --clamp xmin --support zmin 2,2,1 --force xmax 0 -10 0"},
};
INSTANTIATE_TEST_SUITE_P(Boxes, SplitClamp, testing::ValuesIn(kSplits),
                         [](const auto& info) { return std::string(info.param.name); });

// u(x) = u0 + G x prescribed at every boundary node of a 2 x 2 x 2 box whose inner grid point
// is moved, each node in a set of its own: the 10-node elements hold the field exactly, so
// every node of the listing, the mid-side nodes of the boundary held by their penalty loads and
// the inner nodes by equilibrium, has it to the listing's eight digits and the solver's
// tolerance.
TEST(MidSideSupports, LinearFieldOnTheBoundaryComesBackAtEveryNode) {
  const Vec3 u0 = {0.0, 2.0e-6, -1.5e-6};
  const double G[3][3] = {{1.0e-3, -4.0e-4, 2.5e-4}, {3.0e-4, -6.0e-4, 1.0e-4},
                          {-2.0e-4, 5.0e-4, 8.0e-4}};
  const auto field = [&](const Vec3& x) {
    Vec3 u = u0;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) u[r] += G[r][c] * x[c];
    return u;
  };
  constexpr double kSide = 0.002;
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "patch.udm",
                            "--box 0.002 0.002 0.002 --cells 2 2 2 --jitter 0.3 --seed 5"));
  const std::string study = dir.read("patch.udm");
  const fullrun::StudyMesh mesh = fullrun::readStudyMesh(study);
  const auto onBoundary = [&](const Vec3& x) {
    for (double c : x)
      if (std::fabs(c) < 1e-12 || std::fabs(c - kSide) < 1e-12) return true;
    return false;
  };
  std::string records;
  int inner = 0;
  for (const auto& [label, x] : mesh.nodes) {
    if (!onBoundary(x)) {
      ++inner;
      continue;
    }
    const Vec3 u = field(x);
    const std::string set = std::to_string(1000 + label);
    records += "TSET{40104 " + set + " \"Prescribed\"\n  TCOD{30304 \"T\" 3.0 3.0 3.0}\n" +
               "  TCOD{30306 \"R\" 2.0 2.0 2.0}\n  TCOD{30365 \"S\" 1.0}\n" +
               "  TCOD{30370 \"x\" " + real(u[0]) + "}\n  TCOD{30380 \"y\" " + real(u[1]) +
               "}\n  TCOD{30390 \"z\" " + real(u[2]) + "}}\n";
    records += "NDBC{" + std::to_string(5000 + label) + " 0 1 0 0 40104 " + set + " " +
               std::to_string(label) + "}\n";
  }
  ASSERT_EQ(inner, 1);
  dir.write("patch.udm", withRecords(study, records));

  const Joints joints = tenNodeRun(dir, "patch.udm");
  // The positions of the listing's nodes: the study's corners and the midpoints of the edges.
  std::map<int, Vec3> at;
  for (const auto& [label, mm] : wpreadback::readBack(dir.read("job_k.inp")).coords)
    at[static_cast<int>(label)] = {mm[0] / 1000, mm[1] / 1000, mm[2] / 1000};
  ASSERT_EQ(joints.size(), at.size());
  ASSERT_GT(joints.size(), mesh.nodes.size());
  double big = 0.0;
  for (const auto& [label, x] : at)
    for (double c : field(x)) big = std::max(big, 1000 * std::fabs(c));
  double err = 0.0;
  for (const auto& [label, u] : joints) {
    const Vec3 want = field(at.at(label));
    for (size_t d = 0; d < 3; ++d) {
      EXPECT_NEAR(u[d], 1000 * want[d], 1e-7 * big) << "node " << label << " direction " << d;
      err = std::max(err, std::fabs(u[d] - 1000 * want[d]));
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.3e", err / big);
  testing::Test::RecordProperty("relative_error", text);
}

}  // namespace

// The test-study generator (tests/tools/gen_study.py): its studies read without a diagnostic,
// hold a conforming, positively oriented tetrahedral mesh, and carry the property sets and
// conditions that the pre-processing looks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "udm/udmread.h"
#include "udm/udmwrite.h"
#include "udmdump.h"
#include "udmreadtest.h"

namespace {

using udmtest::Diagnostics;
using udmtest::OpenedModel;
using udmtest::TempDir;

const std::string kGenerator = std::string(TETSOLVE_SOURCE_DIR) + "/tests/tools/gen_study.py";

// Runs the generator; its exit status.
int generate(const std::string& path, const std::string& args) {
  // The paths are quoted for the shell, but args is not, so that it splits into separate options
  // and may carry a redirection.
  const std::string command = "python3 '" + kGenerator + "' -o '" + path + "' " + args;
  return std::system(command.c_str());
}

// For a TSET the type takes the place of the label, and the set's own number that of the sub id.
void* tset(int32_t type, int32_t label) { return udmFindEntity(UDM_TSET, type, label); }

// The set named by a two-value link item of `set`, or null.
void* linked(void* set, int32_t code) {
  _UdmTcod* link = udmTsetFindCode(set, code, 0);
  if (!link || link->count < 2) return nullptr;
  // The values are floating point. Adding 0.01 before the cast keeps a number stored just below an
  // integer, such as 2.9999, from being cut to 2.
  return tset(static_cast<int32_t>(link->values[0] + 0.01),
              static_cast<int32_t>(link->values[1] + 0.01));
}

// -1 marks a missing item and so differs from an item that holds no values.
int count(void* set, int32_t code) {
  const _UdmTcod* item = udmTsetFindCode(set, code, 0);
  return item ? item->count : -1;
}

double value(void* set, int32_t code, int index = 0) {
  return udmTcodValue(udmTsetFindCode(set, code, 0), index);
}

std::array<double, 3> coords(int32_t node) {
  void* n = udmFindEntity(UDM_NODE, node, 0);
  EXPECT_NE(n, nullptr) << node;
  return {udmNodeX(n), udmNodeY(n), udmNodeZ(n)};
}

// The first NDBC whose property set has the type code.
void* firstCondition(int32_t type) {
  for (void* c = udmFirstEntity(UDM_NDBC, 0); c;
       c = udmNextEntity(UDM_NDBC, udmEntityLabel(c), 0)) {
    if (udmRecordInt0(c) == type) return c;
  }
  return nullptr;
}

// Generator arguments together with the results they must lead to. cells has to agree with the
// --cells option or the generator's default, as the mesh counts are computed from it.
struct Case {
  const char* name;
  const char* args;
  std::array<int, 3> cells;
  double total[3];  // summed nodal forces
  int constraintSets, tractionSets, pressureSets;
  bool insert, second;
};

// The expected set counts follow from the options: second_shot has three constraint sets, from
// --clamp, --support and --displacement, while plate has one pressure and one traction set. The
// two cube cases differ only in --gzip and must give the same results.
const Case kCases[] = {
    {"cube", "--clamp zmin --force zmax 0 0 -10", {2, 2, 2}, {0, 0, -10}, 1, 0, 0, false, false},
    {"cube_gzip", "--gzip --clamp zmin --force zmax 0 0 -10", {2, 2, 2}, {0, 0, -10}, 1, 0, 0,
     false, false},
    {"plate",
     "--plate 0.1 0.05 0.002 --cells 10 5 1 --clamp xmin --pressure zmax 1e5 "
     "--traction xmax 1e4 0 0 --no-comments",
     {10, 5, 1}, {0, 0, 0}, 1, 1, 1, false, false},
    {"insert",
     "--cells 4 4 2 --clamp zmin --force zmax 0 0 -5 --insert 0.004 0.006 0.004 0.006 0 0.01 "
     "--insert-kind 1",
     {4, 4, 2}, {0, 0, -5}, 1, 0, 0, true, false},
    {"second_shot",
     "--box 0.02 0.01 0.01 --cells 4 2 2 --clamp xmin --point-force 4 2 2 0 -1 0 "
     "--second-shot 0.01 0.02 0 0.01 0 0.01 --support ymin 2,1,2 "
     "--displacement ymax 0 0 0.0001 --analysis 2 --param 670=2 --param 675=0.25,0.5,1",
     {4, 2, 2}, {0, -1, 0}, 3, 0, 0, false, true},
    {"scrambled",
     "--cells 3 3 2 --jitter 0.3 --scramble --seed 5 --first-node 40 --clamp zmin "
     "--force zmax 0 0 -10 --pressure xmax 1e5",
     {3, 3, 2}, {0, 0, -10}, 1, 0, 1, false, false},
};

class GenStudy : public testing::TestWithParam<Case> {};

// Generates one study, reads it and checks it in order: mesh, process data, constraints, nodal and
// surface conditions, then the optional insert and second shot. The last step writes the study and
// compares a second read. ASSERT guards the pointers and counts that later steps rely on.
TEST_P(GenStudy, ReadsCleanlyWithTheDataThePreprocessingNeeds) {
  const Case& c = GetParam();
  TempDir dir;
  const std::string path = dir.path() + "/" + c.name + ".udm";
  ASSERT_EQ(generate(path, c.args), 0) << c.args;

  // Created before the model is opened, so that it exists while the file is being read.
  Diagnostics diagnostics;
  OpenedModel model(path);
  ASSERT_EQ(model.status, UDM_OK);
  EXPECT_EQ(diagnostics.text(), "");
  EXPECT_EQ(udmHeaderVersion(), 4);

  // Mesh: grid nodes, 6 tetrahedra per cell, positive volumes, every face shared at most twice
  // and the boundary faces exactly those of the box.
  const auto [a, b, k] = c.cells;
  // For 2 by 2 by 2 cells this means 27 nodes and 48 tetrahedra.
  EXPECT_EQ(udmEntityCount(UDM_NODE, 0), (a + 1) * (b + 1) * (k + 1));
  ASSERT_EQ(udmEntityCount(UDM_TET4, 0), 6 * a * b * k);
  // Keyed by the three sorted labels, so that the two tetrahedra sharing a face count into the
  // same entry whatever their node order.
  std::map<std::array<int32_t, 3>, int> faces;
  std::map<int32_t, int> tetsOfType;
  for (void* t = udmFirstEntity(UDM_TET4, 0); t;
       t = udmNextEntity(UDM_TET4, udmEntityLabel(t), 0)) {
    const int32_t* n = udmRecordArray8(t);
    std::array<double, 3> p[4];
    for (int i = 0; i < 4; ++i) p[i] = coords(n[i]);
    double u[3], v[3], w[3];
    for (int d = 0; d < 3; ++d) {
      u[d] = p[1][d] - p[0][d];
      v[d] = p[2][d] - p[0][d];
      w[d] = p[3][d] - p[0][d];
    }
    // Triple product of the edges from corner 0, which is six times the signed volume. It is
    // positive only if the corners are in the expected order, so a flipped or flat tetrahedron
    // fails.
    const double vol6 = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                        u[2] * (v[0] * w[1] - v[1] * w[0]);
    EXPECT_GT(vol6, 0.0) << "tetrahedron " << udmEntityLabel(t);
    // Leaving out one corner at a time gives the four faces.
    for (int skip = 0; skip < 4; ++skip) {
      std::vector<int32_t> f;
      for (int i = 0; i < 4; ++i) {
        if (i != skip) f.push_back(n[i]);
      }
      std::sort(f.begin(), f.end());
      ++faces[{f[0], f[1], f[2]}];
    }
    ++tetsOfType[udmRecordInt0(t)];
  }
  int boundary = 0;
  for (const auto& [face, uses] : faces) {
    EXPECT_LE(uses, 2);
    // Faces used once lie on the outside; the comparison adds 1 for each of them.
    boundary += uses == 1;
  }
  // Each cell side on the boundary is split into two triangles, and each pair of directions has
  // two opposite box sides, hence the factor 4. For 4 by 4 by 2 cells: 4 * (16 + 8 + 8) = 128.
  EXPECT_EQ(boundary, 4 * (a * b + b * k + k * a));

  // Process conditions, part material, temperatures and analysis parameters.
  void* condition = firstCondition(40000);
  ASSERT_NE(condition, nullptr);
  // The condition gives the number of the process set, and the material, temperature and analysis
  // sets are reached from there by their link items.
  void* process = tset(40000, udmRecordInt4(condition));
  ASSERT_NE(process, nullptr);
  void* material = linked(process, 20020);
  ASSERT_NE(material, nullptr);
  EXPECT_GE(count(material, 1602), 5);
  EXPECT_DOUBLE_EQ(value(material, 1602, 0), 2.4e9);
  EXPECT_DOUBLE_EQ(value(material, 1602, 2), 0.38);
  // 2.76 is 2 * (1 + 0.38), so this value has to fit the two checked before it.
  EXPECT_DOUBLE_EQ(value(material, 1602, 4), 2.4e9 / 2.76);
  EXPECT_EQ(count(material, 1702), 2);
  EXPECT_EQ(count(material, 1004), 13);
  EXPECT_DOUBLE_EQ(value(material, 1001), 1050.0);
  // The solid Tait volume at room temperature agrees with the stated density within 1 %.
  const double delta = 298.15 - value(material, 1004, 0);
  const double v0 = value(material, 1004, 6) + value(material, 1004, 7) * delta +
                    value(material, 1004, 10) * std::exp(value(material, 1004, 11) * delta);
  // The inverse of the volume is the density, and 10.5 is 1 percent of 1050.
  EXPECT_NEAR(1.0 / v0, 1050.0, 10.5);
  const char* family = static_cast<const char*>(udmRecordPtr16(udmTsetFindCode(material, 1995, 0)));
  ASSERT_NE(family, nullptr);
  EXPECT_NE(std::string(family).find("Amorphous"), std::string::npos);
  void* temperatures = linked(process, 20040);
  ASSERT_NE(temperatures, nullptr);
  EXPECT_DOUBLE_EQ(value(temperatures, 11000), 298.15);
  void* analysis = linked(process, 20032);
  ASSERT_NE(analysis, nullptr);
  // The linked set must be the very record found by type and number, not a second one with similar
  // content.
  EXPECT_EQ(tset(10080, 1), analysis);
  EXPECT_EQ(count(analysis, 610), 1);

  // Constraints: each constraint set names a face's worth of nodes, with its codes.
  int constraintSets = 0;
  // Iteration runs on into sets of other types, so the label is tested to stop after the last set
  // of type 40104.
  for (void* s = udmFirstEntity(UDM_TSET, 40104); s && udmEntityLabel(s) == 40104;
       s = udmNextEntity(UDM_TSET, 40104, udmEntitySubId(s))) {
    ++constraintSets;
    EXPECT_EQ(count(s, 30304), 3);
    EXPECT_EQ(count(s, 30306), 3);
    for (int d = 0; d < 3; ++d) {
      // A direction with code 3 needs an item of its own: 30370 for x, 30380 for y and 30390 for
      // z.
      if (static_cast<int>(value(s, 30304, d) + 0.01) == 3) {
        EXPECT_EQ(count(s, 30370 + 10 * d), 1);
      }
    }
  }
  EXPECT_EQ(constraintSets, c.constraintSets);

  // Conditions: nodes exist; the nodal forces add up to the requested totals.
  double sum[3] = {0, 0, 0};
  int constrained = 0;
  for (void* n = udmFirstEntity(UDM_NDBC, 0); n;
       n = udmNextEntity(UDM_NDBC, udmEntityLabel(n), 0)) {
    EXPECT_NE(udmFindEntity(UDM_NODE, udmRecordInt8(n), 0), nullptr);
    void* set = tset(udmRecordInt0(n), udmRecordInt4(n));
    ASSERT_NE(set, nullptr) << udmRecordInt0(n) << " " << udmRecordInt4(n);
    if (udmRecordInt0(n) == 40100) {
      // The force components are in the items 30310, 30320 and 30330. Each node adds the value of
      // the set it names, so a set shared by several nodes counts once per node.
      for (int d = 0; d < 3; ++d) sum[d] += value(set, 30310 + 10 * d);
    }
    constrained += udmRecordInt0(n) == 40104;
  }
  // Every case fixes at least one side, so a study without constrained nodes is an error.
  EXPECT_GT(constrained, 0);
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(sum[d], c.total[d], 1e-12) << d;

  // Surface conditions name tetrahedra (kind 0) of the model.
  std::set<std::pair<int32_t, int32_t>> surfaceSets;
  for (void* s = udmFirstEntity(UDM_SUBC, 0); s;
       s = udmNextEntity(UDM_SUBC, udmEntityLabel(s), 0)) {
    EXPECT_EQ(udmRecordInt12(s), 0);
    EXPECT_NE(udmFindEntity(UDM_TET4, udmRecordInt8(s), 0), nullptr);
    void* set = tset(udmRecordInt0(s), udmRecordInt4(s));
    ASSERT_NE(set, nullptr);
    if (udmRecordInt0(s) == 40110) {
      EXPECT_EQ(count(set, 30430), 1);
    }
    if (udmRecordInt0(s) == 40130) {
      EXPECT_EQ(count(set, 30445), 1);
    }
    surfaceSets.insert({udmRecordInt0(s), udmRecordInt4(s)});
  }
  EXPECT_EQ(static_cast<int>(surfaceSets.size()), c.tractionSets + c.pressureSets);

  // Inserts: tetrahedra of type 40905 whose set has what the insert reader requires.
  EXPECT_EQ(tetsOfType.count(40905) > 0, c.insert);
  if (c.insert) {
    void* insert = tset(40905, 1);
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(count(insert, 927), 1);
    EXPECT_EQ(static_cast<int>(value(insert, 20019) + 0.0001), 1);
    void* steel = linked(insert, 20020);
    ASSERT_NE(steel, nullptr);
    // Both link items have to lead to the same material set.
    EXPECT_EQ(linked(insert, 20023), steel);
    EXPECT_GE(count(steel, 1602), 5);
    EXPECT_EQ(count(steel, 8300), 2);
    EXPECT_EQ(count(steel, 8420), 1);
  }

  // Second shot: its marker condition, the material link and the flagged tetrahedron set.
  EXPECT_EQ(firstCondition(40001) != nullptr, c.second);
  if (c.second) {
    EXPECT_NE(tset(40001, udmRecordInt4(firstCondition(40001))), nullptr);
    void* overmould = linked(process, 20021);
    ASSERT_NE(overmould, nullptr);
    // The second shot needs a material set of its own, even if the contents are alike.
    EXPECT_NE(overmould, material);
    EXPECT_EQ(count(overmould, 1004), 13);
    EXPECT_EQ(count(overmould, 1602), 5);
    EXPECT_EQ(count(overmould, 1702), 2);
    EXPECT_EQ(count(overmould, 1550), 1);
    // Set 2 of type 50400 carries the flag, and the next check makes sure that tetrahedra of this
    // type exist.
    EXPECT_EQ(value(tset(50400, 2), 30722), 2.0);
    EXPECT_GT(tetsOfType[50400], 0);
    EXPECT_EQ(count(analysis, 675), 3);
  }
  // Set 1 of this type is expected in all cases, with or without a second shot.
  EXPECT_NE(tset(50400, 1), nullptr);

  // The generated study survives a write and a second read unchanged.
  const std::string expected = udmdump::dump(model.model);
  const std::string copyPath = dir.path() + "/copy.udm";
  // The writer is given no model, so it runs before the copy is opened and the first study is the
  // one written.
  ASSERT_EQ(udmWriteStudyFile(copyPath.c_str(), 1), UDM_OK);
  OpenedModel copy(copyPath);
  ASSERT_EQ(copy.status, UDM_OK);
  EXPECT_EQ(udmdump::dump(copy.model), expected);
}

// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Studies, GenStudy, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each entry is a set of arguments the generator must refuse with a non-zero exit status. Some lie
// just beyond what the cases above use: --jitter 0.5 is refused here, while 0.3 is accepted there.
TEST(GenStudyCommandLine, RefusesBadArguments) {
  TempDir dir;
  const std::string path = dir.path() + "/bad.udm";
  for (const char* args : {"--cells 0 1 1", "--box 0.01 -1 0.01", "--clamp top",
                           "--support zmin 1,4,1", "--insert 5 6 5 6 5 6",
                           "--point-force 9 0 0 1 1 1", "--param x=1", "--jitter 0.5",
                           "--tetgen 1e-9 --cells 2 2 2", "--tetgen 0"}) {
    // The generator's error messages are expected and kept out of the test output. EXPECT lets the
    // remaining entries run after a failure, and the arguments are printed to tell which one it
    // was.
    EXPECT_NE(generate(path, std::string(args) + " 2>/dev/null"), 0) << args;
  }
}

}  // namespace

// Engine input file: every card of small hand-made models checked column by column, the
// element grouping, and the rules that decide counts, widths and flags.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "korbeinp/wpgroup.h"
#include "korbeinp/wpkorbeinp.h"
#include "korbeinp/wpkorbeinp_text.h"
#include "model/wpmesh.h"
#include "prepost/wpglobals.h"
#include "prerun/wploads.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"
#include "wpkorbeinp_model.h"
#include "wpmsg.h"

namespace fs = std::filesystem;

namespace {

// Splits on newlines, dropping them. A newline at the very end gives no extra element, so "a\n"
// and "a" both give one line, while an empty line written on purpose ("a\n\n") stays as an empty
// string.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Each test builds its model in model_, sets wpGlobals, then calls write(), which runs the writer
// and hands back the file it left in the temporary folder. Tests with several cases must free
// model_ before building the next one, as TearDown frees just the last.
class WpKorbeInput : public testing::Test {
 protected:
  void SetUp() override {
    // The reset has to come first: file names, solver choice and message mode set before it would
    // be lost. It runs again in TearDown so that no setting reaches the next test.
    wpGlobalsReset();
    wpSetName(wpGlobals.engineInputFile, (dir_ / "job_k.inp").c_str());
    wpSetName(wpGlobals.studyFile, "/studies/plate.udm");
    // Choice 1 shows up as solver kind 2 in the second field of the file's third line.
    wpGlobals.solverChoice = 1;
    // Raw messages are plain text such as "201421\n0\n0\n": the number, the count of arguments,
    // the arguments, and a closing 0. Tests can then compare them exactly.
    wpRawMessages();
  }
  void TearDown() override {
    free_model(model_);
    model_ = nullptr;
    wpMessagesReset();
    wpGlobalsReset();
  }

  // Writes the file of model_ and returns its text; the messages sent go to `messages`.
  std::string write(int axesCount = 0, const double* axes = nullptr, int setCount = 0,
                    const double* sets = nullptr, std::string* messages = nullptr) {
    // The messages go to standard output, so it is captured around the call; this keeps them out
    // of the test log and lets a test check them.
    testing::internal::CaptureStdout();
    // Mind the order: the counts go axes then sets, but the pointers go sets then axes. Both
    // pointers are plain double arrays, so a swap would compile.
    write_korbe_input(model_, 0, axesCount, setCount, &nodes_, &neighbours_, sets, axes);
    const std::string out = testing::internal::GetCapturedStdout();
    if (messages) *messages = out;
    return testsupport::readFile(wpGlobals.engineInputFile);
  }

  // Two 4-node tetrahedra sharing the face (2, 3, 4), 1 mm edges.
  void twoTets(bool tenNode = false) {
    // Coordinates are in metres and the file is in millimetres: 0.001 here becomes
    // 1.00000000000e+00 there.
    model_ = wpBuildTestModel({{1, 0, 0, 0},
                               {2, 0.001, 0, 0},
                               {3, 0, 0.001, 0},
                               {4, 0, 0, 0.001},
                               {5, 0.001, 0.001, 0.001}},
                              {{1, {1, 2, 3, 4}}, {2, {2, 3, 4, 5}}}, tenNode);
    // In the file's units these are 2400 MPa, 0.38 and 1.05e-9 t/mm^3 (1050 kg/m^3 times 1e-12).
    wpSetIsotropic(model_, 2.4e9, 0.38, 1050.0);
  }
  // Labels count from 1 and slots from 0, so label n sits in slot n - 1. This holds for sparse
  // labels too: the test with the single label 10000001 finds its tetrahedron this way.
  iTetEP* tet(int32_t label) { return model_->tets[label - 1]; }
  iNodeP* node(int32_t label) { return model_->nodes[label - 1]; }
  // Writes three values at offset `triple` of the face's load array: a pressure or a traction.
  // `face` counts from 0, while the file counts edges from 1. The load storage must exist before
  // it is written to, hence the call that ensures it.
  void faceLoad(int32_t label, int face, int triple, double x, double y, double z) {
    wpEnsureFaceLoads(tet(label));
    double* v = tet(label)->faceLoads->face[face] + triple;
    v[0] = x;
    v[1] = y;
    v[2] = z;
  }

  // The children of death tests, which run the test again, take the folder of their parent.
  const testsupport::TempDir tmp_{"wpkorbe_", "WPKORBE_TEST_DIR"};
  // Initialised from tmp_, so it must stay declared after it: members are initialised in order of
  // declaration.
  const fs::path dir_ = tmp_.path();
  wpMesh* model_ = nullptr;
  // Starts at -1, as does neighbours_, so a count the writer failed to return is not mistaken for
  // a real one.
  int32_t nodes_ = -1;
  int32_t neighbours_ = -1;
};

// The line of 61 equals signs that opens and closes the banner at the end of the file.
const std::string kRule(61, '=');

// Compares the entire file, so a shifted column, a missing line and an extra line all fail. The
// mean neighbour count is cut, not rounded: nodes 1 and 5 have 3 neighbours and nodes 2 to 4 have
// 4, and 18 / 5 = 3.6 is written as 3.
TEST_F(WpKorbeInput, LinearFourNodeModelCardByCard) {
  twoTets();
  // Six values per local system, two direction vectors, each written on a line of its own.
  const double axes[6] = {0, 1, 0, -1, 0, 0};
  // Six stiffnesses per constraint set. The file carries seven, three on one line and four on the
  // next, the last being zero.
  const double sets[6] = {1e49, 1e49, 1e49, 0, 0, 0};
  node(1)->constraintSet = 1;
  node(2)->constraintSet = 1;
  // A node line ends with constraint set, local system and neighbour count, so node 2 ends with 1,
  // 1, 4 and node 1 with 1, 0, 3.
  node(2)->localSystem = 1;
  node(3)->constraintSet = -1;  // stored negated: written as its absolute value
  // Nodal forces are in newtons and reach the file unscaled, each force followed by the label of
  // its node.
  wpSetNodalLoad(model_, 4, 1.5, 0, 0);
  wpSetNodalLoad(model_, 5, 0, 0, -10.0);
  // Face index 3 gives a 1 in the eleventh count of the first load line. The pressure below, on
  // face index 0, gives a 1 in the twelfth count of the second. Both go from Pa to MPa: 1e6
  // becomes 1 and 2e5 becomes 0.2.
  faceLoad(1, 3, kWpTractionTriple, 0, 1e6, 0);
  faceLoad(2, 0, kWpPressureTriple, 0, 0, 2e5);
  // A load per volume, from N/m^3 to N/mm^3: -9.81e3 becomes -9.81e-6.
  const double traction[3] = {0, 0, -9.81e3};
  wpSetElementTraction(tet(2), traction);

  const std::vector<std::string> want = {
      "KORBE  V.6.0.0",
      " Warpage analysis using Tetrahedral elements",
      // A: type, solver, nodes, tets, node slots, tet slots, model code, neighbours max/mean
      "         2         2         5         2         5         2         3    4    3",
      // B: groups, constraint sets, local axes, 1, 0, link equations, 0, 1, 0
      "         2         1         1         1         0         0         0         1         0",
      "         2         1        -1       1.0000000e-50  1.000e-06  1.000e-08  1.0000",
      "    1   -1    2    1    0   50    0    0    1    0    1    1    0    0    1",
      "      2.50000000e-03      1.00000000e+00      1.00000000e+00",
      "    0    1    0    5   50    0    1.0000000000e-03    0.0000000000e+00    2",
      "    0    0    0    0    0    0    0",
      "  0.0000000e+00  0.0000000e+00   0.0000    0.0000",
      "        0.000000e+00        1.000000e+00        0.000000e+00",
      "       -1.000000e+00        0.000000e+00        0.000000e+00",
      "         1   0.00000000000e+00   0.00000000000e+00   0.00000000000e+00    1    0    3",
      "         2   1.00000000000e+00   0.00000000000e+00   0.00000000000e+00    1    1    4",
      "         3   0.00000000000e+00   1.00000000000e+00   0.00000000000e+00    1    0    4",
      "         4   0.00000000000e+00   0.00000000000e+00   1.00000000000e+00    0    0    4",
      "         5   1.00000000000e+00   1.00000000000e+00   1.00000000000e+00    0    0    3",
      "    1.0000000000e+49    1.0000000000e+49    1.0000000000e+49",
      "    0.0000000000e+00    0.0000000000e+00    0.0000000000e+00    0.0000000000e+00",
      // The two tetrahedra share a face: one group each.
      "   10    4    0    1    1    1    1    1    5    0    1    1    4    0",
      "                             0    0    0    0    0    0",
      "  2.40000000e+03  3.80000000e-01  0.00000000e+00  0.00000000e+00  1.05000000e-09",
      "    1    1    0    0    0    1    1    2    3    4",
      "   10    4    0    1    1    1    1    1    5    0    1    1    4    0",
      "                             0    0    0    0    0    0",
      "  2.40000000e+03  3.80000000e-01  0.00000000e+00  0.00000000e+00  1.05000000e-09",
      "    2    1    0    0    0    1    2    3    4    5",
      " Warpage analysis using Tetrahedral elements     QUA=   0   MID=  0",
      // Group 1: two loaded nodes and a traction on face 4 (opposite corner 4), an edge set.
      "      2    0    0    0    0    0    0    0    0    0    1    0    0    0    0 1",
      "    0    0    0",
      "   1.50000000000e+00   0.00000000000e+00   0.00000000000e+00",
      "      4",
      "   0.00000000000e+00   0.00000000000e+00  -1.00000000000e+01",
      "      5",
      "    1 ",
      "   0.0000000000e+00    1.0000000000e+00    0.0000000000e+00 ",
      "      1",
      // Group 2: a volume load, then the pressure on face 1 as a local edge set.
      "      0    0    0    0    1    0    0    0    0    0    0    1    0    0    0 1",
      "    0    0    0",
      "    1 ",
      "   0.0000000000e+00    0.0000000000e+00   -9.8100000000e-06 ",
      "      2",
      "    1 ",
      "   0.0000000000e+00    0.0000000000e+00    2.0000000000e-01 ",
      "      2",
      "      1.00000000e+00",
      "",
      kRule,
      " Warpage analysis using Tetrahedral elements",
      "UDM Name                    : /studies/plate.udm",
      "Mechanical Properties from database ",
      "",
      kRule,
  };
  const std::string text = write(1, axes, 1, sets);
  EXPECT_EQ(lines(text), want);
  // lines() cannot tell whether the last line was ended, so the final newline is checked on the
  // raw text.
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(nodes_, 5);
  // The largest neighbour count comes back to the caller, not the mean.
  EXPECT_EQ(neighbours_, 4);
  EXPECT_EQ(wpGlobals.elementOrder, 1);
}

// printf's own output of every field kind, against the buffered writer.
TEST(WpKorbeText, FieldsMatchPrintf) {
  // Picked for the hard spots of decimal output: a signed zero, exponents of three digits (1e100),
  // an exact tie (2.5 with no decimals gives 2e+00, half to even), and a carry through all digits
  // (99999.5 with three decimals gives 1.000e+05).
  const double values[] = {0.0,     -0.0,    1.0,      -1.0,    0.0025,  1e-50,  1e49,
                           5e48,    1e-300,  1.5e300,  123456.789, -9.81e-6, 0.125, 2.5,
                           0.35,    1.0 / 3, 2.0 / 3,  99999.5, 1e100,   -7.25e-101, 0.05};
  // Width and precision pairs. In {2, 3} the width is smaller than any result, and printf then
  // widens the field instead of cutting it.
  const int formats[][2] = {{20, 11}, {20, 10}, {20, 8}, {19, 10}, {18, 8}, {16, 8},
                            {15, 7},  {14, 6},  {11, 3}, {20, 7},  {5, 0},  {2, 3}};
  const int fixed[][2] = {{8, 5}, {10, 6}, {8, 4}, {9, 4}, {3, 1}};
  // The longest text is 1.5e300 in fixed notation with six decimals: 301 digits, the point and 6
  // more make 308 characters, well within 512.
  char want[512];
  for (double v : values) {
    for (const auto& f : formats) {
      // A new writer for each field, so that text() holds that field alone.
      WpKorbeText out(nullptr);
      out.e(f[0], f[1], v);
      std::snprintf(want, sizeof want, "%*.*e", f[0], f[1], v);
      EXPECT_EQ(out.text(), want) << v;
    }
    for (const auto& f : fixed) {
      WpKorbeText out(nullptr);
      out.f(f[0], f[1], v);
      std::snprintf(want, sizeof want, "%*.*f", f[0], f[1], v);
      EXPECT_EQ(out.text(), want) << v;
    }
  }
  // 99999 just fills a width of 5, while 100000 and -99999 need six columns and must push the
  // field wider. The last two are the limits of a 32-bit integer.
  for (long long v : {0LL, 1LL, -1LL, 99999LL, 100000LL, -99999LL, 2147483647LL, -2147483648LL}) {
    for (int w : {5, 7, 10}) {
      WpKorbeText out(nullptr);
      out.i(w, v);
      std::snprintf(want, sizeof want, "%*lld", w, v);
      EXPECT_EQ(out.text(), want);
    }
  }
}

// Fourteen nodes: 5 corners and 9 sides (6 + 6, less the 3 of the shared face). The 6 nodes on the
// shared face have 13 neighbours and the other 8 have 9, so the mean is 150 / 14 = 10.7, written
// as 10.
TEST_F(WpKorbeInput, TenNodeModelWritesMidSideNodesAndTenLabels) {
  wpGlobals.elementOrder = 2;
  twoTets(true);
  // Some load is needed here: a linear run without one ends with message 201200 and leaves no
  // file.
  faceLoad(1, 0, kWpPressureTriple, 0, 0, 1e5);
  const auto l = lines(write());
  // Sides in creation order: 1-2 (6), 2-3 (7), 1-3 (8), 1-4 (9), 2-4 (10), 3-4 (11), then
  // 2-5 (12), 3-5 (13), 4-5 (14).
  EXPECT_EQ(l[2], "         2         2        14         2        14         2         4   13   10");
  // Mid-side nodes follow the corner nodes, at the midpoints, with their neighbour counts.
  EXPECT_EQ(l[15], "         6   5.00000000000e-01   0.00000000000e+00   0.00000000000e+00    0    0    9");
  // Without axes or constraint sets the first node line is l[10], so label n stands at l[9 + n]
  // and the first group line follows the last node, here at l[24].
  EXPECT_EQ(l[23], "        14   5.00000000000e-01   5.00000000000e-01   1.00000000000e+00    0    0    9");
  EXPECT_EQ(l[24], "   10    3    0    1    1    1    1    1    5    0    1    1    4    0");
  EXPECT_EQ(l[27], "    1    1    0    0    0    1    1    2    3    4    6    7    8    9   10   11");
  // The corners are 2, 3, 4, 5, and their sides follow in the fixed order 1-2, 2-3, 1-3, 1-4, 2-4,
  // 3-4 of corner positions: 2-3 is 7, 3-4 is 11, 2-4 is 10, then 12, 13, 14. The three shared
  // sides keep the labels the first tetrahedron gave them.
  EXPECT_EQ(l[31], "    2    1    0    0    0    1    2    3    4    5    7   11   10   12   13   14");
  EXPECT_EQ(nodes_, 14);
  EXPECT_EQ(wpGlobals.elementOrder, 2);
}

// A model large enough for many line chunks and group batches writes the same file on one
// thread and on eight: node and element lines in label and group order, loads in their order.
TEST_F(WpKorbeInput, ParallelFormattingWritesTheFileOfOneThread) {
  // 10-node: corner, mid-side and element lines all go through the chunks.
  {
    const bool tenNode = true;
    wpGlobals.elementOrder = 2;
    // A 16 x 16 x 15 grid of cells (more nodes than one chunk), six tetrahedra per cell.
    constexpr int a = 16, b = 16, c = 15;
    // 17 x 17 x 16 = 4624 corner nodes and 16 x 16 x 15 x 6 = 23040 tetrahedra.
    std::vector<WpTestNode> nodes;
    const auto label = [](int i, int j, int k) { return 1 + i + (a + 1) * (j + (b + 1) * k); };
    for (int k = 0; k <= c; ++k)
      for (int j = 0; j <= b; ++j)
        for (int i = 0; i <= a; ++i) nodes.push_back({label(i, j, k), i * 1e-3, j * 1e-3, k * 1e-3});
    std::vector<WpTestTet> tets;
    for (int k = 0; k < c; ++k)
      for (int j = 0; j < b; ++j)
        for (int i = 0; i < a; ++i) {
          // Each order of the three axes is one path along the cell's edges from its lowest corner
          // to the opposite one, and the four points passed are one tetrahedron. The order 0, 1, 2
          // gives (i,j,k), (i+1,j,k), (i+1,j+1,k), (i+1,j+1,k+1). The six orders fill the cell,
          // and neighbouring cells match at their faces.
          int perm[3] = {0, 1, 2};
          // Starting from the sorted order, next_permutation visits all six before it returns
          // false.
          do {
            int p[3] = {i, j, k};
            std::array<int32_t, 4> corners{label(i, j, k), 0, 0, 0};
            for (int s = 0; s < 3; ++s) {
              ++p[perm[s]];
              corners[static_cast<size_t>(s) + 1] = label(p[0], p[1], p[2]);
            }
            tets.push_back({static_cast<int32_t>(tets.size()) + 1, corners});
          } while (std::next_permutation(perm, perm + 3));
        }
    free_model(model_);
    model_ = wpBuildTestModel(nodes, tets, tenNode);
    wpSetIsotropic(model_, 2.4e9, 0.38, 1050.0);
    wpSetNodalLoad(model_, 7, 0, 0, -1);
    // A step of 97 leaves remainder 1 modulo 4, so the loaded faces go round 1, 2, 3, 0 and the
    // kinds alternate: pressures on faces 1 and 3, tractions on 0 and 2.
    for (int32_t t = 1; t <= static_cast<int32_t>(tets.size()); t += 97)
      faceLoad(t, t % 4, t % 2 ? kWpPressureTriple : kWpTractionTriple, 1e3, 0, 2e5);
    // The thread count outlives the test, so it is put back before the assertion below, which
    // would leave the function on failure.
    const int defaultThreads = omp_get_max_threads();
    omp_set_num_threads(1);
    const std::string one = write();
    omp_set_num_threads(8);
    const std::string eight = write();
    omp_set_num_threads(defaultThreads);
    ASSERT_EQ(one, eight);
    // Every node line in label order after the cards and before the groups.
    const auto l = lines(one);
    // Guards the indexing below: the node lines start at l[10], after ten lines of cards.
    ASSERT_GT(l.size(), nodes.size() + 10);
    for (size_t n = 0; n < nodes.size(); ++n)
      ASSERT_EQ(std::stoi(l[10 + n].substr(0, 10)), static_cast<int>(n) + 1) << n;
  }
}

TEST_F(WpKorbeInput, AllFourNodeTetrahedraSettleTheOrderToOne) {
  wpGlobals.elementOrder = 2;
  twoTets(true);  // sides exist, but every tetrahedron is 4-node
  // The writer goes by the order of each tetrahedron, not by the global setting of 2, which it
  // corrects to 1 for the code that runs after it.
  for (int32_t t : {1, 2}) tet(t)->order = 1;
  wpSetNodalLoad(model_, 5, 0, 0, -1);
  const auto l = lines(write());
  // Model code 3, no mid-side node (the node count has none either), node slots still count
  // the sides.
  EXPECT_EQ(l[2].substr(0, 70),
            "         2         2         5         2        14         2         3");
  // The group line comes right after the five corner nodes, so no mid-side node line was written,
  // although the 9 sides still count in the 14 node slots.
  EXPECT_EQ(l[15], "   10    4    0    1    1    1    1    1    5    0    1    1    4    0");
  EXPECT_EQ(wpGlobals.elementOrder, 1);
  EXPECT_EQ(nodes_, 5);
}

// The width depends on the number of slots, not on the labels in use, which stay at 1 to 4 here.
// Passing 99999 in either nodes or tetrahedra widens the element label and the node labels from 5
// to 10 columns; the five fields between them keep 5.
TEST_F(WpKorbeInput, ElementRecordsWidenAbove99999Slots) {
  struct Case {
    int32_t maxNode;
    int32_t maxTet;
    const char* element;
  };
  const Case cases[] = {
      {99999, 2, "    1    1    0    0    0    1    1    2    3    4"},
      {100000, 2, "         1    1    0    0    0    1         1         2         3         4"},
      {5, 100000, "         1    1    0    0    0    1         1         2         3         4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxNode);
    free_model(model_);
    model_ = wpBuildTestModel({{1, 0, 0, 0}, {2, 0.001, 0, 0}, {3, 0, 0.001, 0}, {4, 0, 0, 0.001}},
                              {{1, {1, 2, 3, 4}}}, false, c.maxNode, c.maxTet);
    wpSetIsotropic(model_, 2e9, 0.3, 1000);
    wpSetNodalLoad(model_, 4, 0, 0, 1);
    const auto l = lines(write());
    // Four node lines from l[10], then group, flags and material, put the single element at l[17].
    EXPECT_EQ(l[17], c.element);
  }
}

TEST_F(WpKorbeInput, LoadFactorLinesEndWithAnEmptyLine) {
  struct Case {
    int kind;
    int method;
    std::vector<double> factors;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {1, 1, {0.2}, {"      1.00000000e+00", ""}},
      {2, 1, {0.0, 0.5}, {""}},
      {2, 1, {0.2}, {"      2.00000000e-01", ""}},
      {2, 1, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6},
       {"      1.00000000e-01      2.00000000e-01      3.00000000e-01      4.00000000e-01",
        "      5.00000000e-01      6.00000000e-01", ""}},
      {2, 3, {0.001, 0.002}, {"      1.00000000e+00      2.00000000e+00", ""}},
      {5, 1, {0.3}, {"      1.00000000e+00", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.factors.size());
    free_model(model_);
    twoTets();
    wpSetNodalLoad(model_, 5, 0, 0, -1);
    wpGlobals.analysisKind = c.kind;
    wpGlobals.solutionMethod = c.method;
    // The whole table is cleared, as the six factors of one case would otherwise follow the two of
    // the next.
    for (int k = 0; k < kWpLoadFactors; ++k) wpGlobals.LoadFactorTable[k] = 0;
    for (size_t k = 0; k < c.factors.size(); ++k) wpGlobals.LoadFactorTable[k] = c.factors[k];
    const auto l = lines(write());
    // The first rule line opens the banner, so the factor lines are found by counting back from
    // it. The last check of the loop then shows that no further factor line stands before them.
    const auto end = std::find(l.begin(), l.end(), kRule);
    ASSERT_NE(end, l.end());
    const auto start = end - static_cast<long>(c.want.size());
    EXPECT_EQ(std::vector<std::string>(start, end), c.want);
    // The line before the factors is the last record of the load case.
    EXPECT_EQ(*(start - 1), "    0    0    0");
  }
}

// The settings have different values wherever possible, so that two fields written in each other's
// place show up.
TEST_F(WpKorbeInput, NonlinearControlsAndInitialVector) {
  twoTets();
  wpSetNodalLoad(model_, 5, 0, 0, -1);
  wpGlobals.analysisKind = 2;
  wpGlobals.solutionMethod = 4;
  wpGlobals.stepLimit = 40;
  // Written with a minus sign, as -8 in the second field.
  wpGlobals.printSteps = 8;
  wpGlobals.iterationStrategy = 3;
  wpGlobals.iterationMax = 25;
  wpGlobals.displacementControl[0] = 12;
  wpGlobals.displacementControl[1] = 3;
  // The order on the card is tolerance, step size factor, largest load factor: 0.001, 2, 0.5.
  wpGlobals.tolerance = 0.001;
  wpGlobals.loadFactorMax = 0.5;
  wpGlobals.stepSizeFactor = 2.0;
  wpGlobals.resultOutput = 3;
  // The flag adds a line with the vector at l[7], which moves all later lines down by one, and
  // turns the type code from 3 to -3.
  wpGlobals.initialVectorFlag = 1;
  wpGlobals.initialVector[0] = 0;
  wpGlobals.initialVector[1] = -1e-3;
  wpGlobals.initialVector[2] = 0;
  wpGlobals.solverChoice = 1;  // solver kind 2 becomes 5 with control mode above 1... only
                               // for type code 3; here the type code is -3
  const auto l = lines(write());
  EXPECT_EQ(l[2].substr(0, 20), "        -3         2");
  EXPECT_EQ(l[5], "   40   -8    3    4    0   25   12    3    1    1    1    1    0    0   40");
  EXPECT_EQ(l[6], "      1.00000000e-03      2.00000000e+00      5.00000000e-01");
  EXPECT_EQ(l[7], "      0.00000000e+00     -1.00000000e-03      0.00000000e+00");
  EXPECT_EQ(l[8], "    0    1    0    5   50    0    1.0000000000e-03    0.0000000000e+00    2");
  // Group line: nonlinear option 2.
  EXPECT_EQ(l[16], "   10    4    2    1    1    1    1    1    5    0    1    1    4    0");

  // Without the initial vector the type code is 3, and solver kind 2 with a control mode
  // above 1 becomes 5.
  free_model(model_);
  // The other nonlinear settings still hold from the first half; the flag is the one that changes.
  twoTets();
  wpSetNodalLoad(model_, 5, 0, 0, -1);
  wpGlobals.initialVectorFlag = 0;
  wpGlobals.solverChoice = 1;
  const auto m = lines(write());
  EXPECT_EQ(m[2].substr(0, 20), "         3         5");
  EXPECT_EQ(m[7], "    0    1    0    5   50    0    1.0000000000e-03    0.0000000000e+00    2");
}

// Kinds 3 and 4 put solver 0 in the file even though choice 2 was asked for, and report it with
// messages 201421 and 201422. The fourth field of the card follows the number of eigenvalues: 6
// gives 13, 3 gives 7 and 1 gives 2.
TEST_F(WpKorbeInput, EigenAnalysesUseTheSkylineSolverAndTheirEigenCard) {
  struct Case {
    int kind;
    int count;
    const char* card;
  };
  const Case cases[] = {
      {3, 6, "    2    1    6   13   50    1    5.0000000000e-05    0.0000000000e+00   -2"},
      {4, 1, "    3    1    1    2   50    1    5.0000000000e-05    0.0000000000e+00   -2"},
      {4, 3, "    3    1    3    7   50    1    5.0000000000e-05    0.0000000000e+00   -2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    free_model(model_);
    twoTets();
    wpSetNodalLoad(model_, 5, 0, 0, -1);
    wpGlobals.analysisKind = c.kind;
    wpGlobals.eigenCount = c.count;
    wpGlobals.eigenTolerance = 5e-5;
    wpGlobals.eigenSwitch = 1;
    wpGlobals.solverChoice = 2;
    std::string messages;
    const auto l = lines(write(0, nullptr, 0, nullptr, &messages));
    EXPECT_EQ(l[2].substr(0, 20), "         2         0");
    EXPECT_EQ(l[7], c.card);
    EXPECT_EQ(messages, "201421\n0\n0\n201422\n0\n0\n");
    // The replacement concerns the file; the caller's own choice is left as it was.
    EXPECT_EQ(wpGlobals.solverChoice, 2);
  }
}

// Kind 4 may run without a load, where a linear run would end with 201200. Each of the two groups
// still gets its load line, with zero counts.
TEST_F(WpKorbeInput, ModalAnalysisWithoutLoadsWritesZeroCounts) {
  twoTets();
  wpGlobals.analysisKind = 4;
  wpGlobals.eigenCount = 2;
  const auto l = lines(write());
  EXPECT_EQ(l[24], "      0    0    0    0    0    0    0    0    0    0    0    0    0    0    0 1");
  EXPECT_EQ(l[25], "    0    0    0");
  EXPECT_EQ(l[26], "      0    0    0    0    0    0    0    0    0    0    0    0    0    0    0 1");
}

TEST_F(WpKorbeInput, FailuresEndTheRunAndLeaveNoFile) {
  // In this style the child process starts the test binary afresh instead of going on from a fork,
  // which matters in a program that may already have OpenMP threads.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  twoTets();
  const auto run = [&] {
    // EXPECT_EXIT matches what the child writes to standard error, so the messages must go there
    // instead of standard output.
    wpRawMessagesToStderr();
    write_korbe_input(model_, 0, 0, 0, &nodes_, &neighbours_, nullptr, nullptr);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(1), "^201200\n0\n0\n$");
  // The child worked in this same folder, so the parent can see whether it left a file behind.
  EXPECT_FALSE(fs::exists(wpGlobals.engineInputFile));

  // The model still has no load, yet the message is about the file: it is opened before the loads
  // are checked. This is why the case above has to make sure that the file is gone again.
  wpSetName(wpGlobals.engineInputFile, (dir_ / "no" / "such" / "job_k.inp").c_str());
  EXPECT_EXIT(run(), testing::ExitedWithCode(1), "^200220\n1\n[^\n]*/no/such/job_k.inp\n0\n$");

  // A full device: the write fails, the message names the file and the reason.
  if (fs::exists("/dev/full")) {
    wpSetName(wpGlobals.engineInputFile, "/dev/full");
    // With a load in place the run gets past the load check, and the failing write is what ends
    // it.
    wpSetNodalLoad(model_, 5, 0, 0, -1);
    EXPECT_EXIT(run(), testing::ExitedWithCode(1),
                "^201460\n2\n/dev/full\nNo space left on device\n0\n$");
  }
}

TEST_F(WpKorbeInput, InterfaceLinksDropInactiveEndsWithoutTouchingLabels) {
  wpGlobals.inserts = 1;
  model_ = wpBuildTestModel({{1, 0, 0, 0},
                             {2, 0.001, 0, 0},
                             {3, 0, 0.001, 0},
                             {4, 0, 0, 0.001},
                             {5, 0.001, 0.001, 0.001},
                             {6, 0.002, 0.002, 0.002},
                             {7, 0.003, 0.002, 0.002},
                             {8, 0.002, 0.003, 0.002},
                             {9, 0.002, 0.002, 0.003}},
                            {{1, {1, 2, 3, 4}}, {2, {2, 3, 4, 5}}, {3, {6, 7, 8, 9}}}, false);
  wpSetIsotropic(model_, 2.4e9, 0.38, 1050.0);
  // An insert tetrahedron still counts as active: the card gives 2 tetrahedra out of 3 slots.
  tet(2)->state = WP_INSERT;
  tet(3)->state = WP_NO_ELEMENT;
  for (int32_t n : {7, 8}) node(n)->state = WP_NO_ELEMENT;  // two corners of tetrahedron 3
  wpSetNodalLoad(model_, 5, 0, 0, -1);
  // A link ties a node to a tetrahedron: linkNodes[i] goes with linkTets[i], and its line in the
  // file is the node's label followed by the four corners.
  model_->linkCount = 3;
  model_->linkNodes = static_cast<iNodeP**>(std::calloc(3, sizeof(iNodeP*)));
  model_->linkTets = static_cast<iTetEP**>(std::calloc(3, sizeof(iTetEP*)));
  model_->linkNodes[0] = node(5);
  model_->linkTets[0] = tet(3);  // dropped once, counted once
  model_->linkNodes[1] = node(5);
  model_->linkTets[1] = tet(1);  // kept: node 5 still prints its own label
  model_->linkNodes[2] = node(1);
  model_->linkTets[2] = tet(2);
  const auto l = lines(write());
  // Nodes 6 to 9 belong to no active tetrahedron: not counted, not written.
  EXPECT_EQ(l[2], "         2         2         5         2         9         3         3   -4    3");
  // Two of the three links are kept, and each counts for three equations.
  EXPECT_EQ(l[3].substr(50, 10), "         6");  // 3 x 2 kept links
  EXPECT_EQ(l[14].substr(0, 10), "         5");
  EXPECT_EQ(l[15], "         5         1         2         3         4");
  EXPECT_EQ(l[16], "         1         2         3         4         5");
  EXPECT_EQ(l[17], "   10    4    0    1    1    1    1    1    5    0    1    1    4    0");
  EXPECT_EQ(node(5)->label, 5);
  // With links present the neighbour count turns negative, both in the file and in the value
  // returned to the caller.
  EXPECT_EQ(neighbours_, -4);
}

// Labels in the load part normally take 7 columns; the 8 digits of 10000001 make the field 10
// wide.
TEST_F(WpKorbeInput, LoadCaseLabelsWidenBeyondSevenColumns) {
  model_ = wpBuildTestModel({{1, 0, 0, 0}, {2, 0.001, 0, 0}, {3, 0, 0.001, 0}, {4, 0, 0, 0.001}},
                            {{10000001, {1, 2, 3, 4}}}, false);
  wpSetIsotropic(model_, 2e9, 0.3, 1000);
  // 1e9 N/m^3 is 1 N/mm^3 in the file. This volume load is enough for the linear run; no nodal
  // force is needed.
  const double v[3] = {0, 0, 1e9};
  wpSetElementTraction(tet(10000001), v);
  std::string messages;
  const auto l = lines(write(0, nullptr, 0, nullptr, &messages));
  EXPECT_EQ(messages, "201434\n0\n0\n");  // sparse tetrahedron labels
  // The line is searched for instead of counted, since it is the one that reads exactly "    1 ":
  // the header of the load set.
  const auto at = std::find(l.begin(), l.end(), "    1 ");
  ASSERT_NE(at, l.end());
  EXPECT_EQ(*(at + 1), "   0.0000000000e+00    0.0000000000e+00    1.0000000000e+00 ");
  EXPECT_EQ(*(at + 2), "  10000001");
}

void setOrthotropic(iTetEP* t) {
  // Poisson's ratios are stored as 12, 23, 13, the order in which the compliance matrix of the
  // stiffness test uses them. The values are admissible: 1 - nu12^2 E2 / E1 = 1 - 0.09 x 2 / 3 =
  // 0.94, above zero.
  const double E[3] = {3e9, 2e9, 1.5e9}, nu[3] = {0.3, 0.35, 0.4}, G[3] = {1e9, 0.8e9, 0.7e9};
  wpTetMaterial& m = wpEditMaterial(t);
  for (int k = 0; k < 3; ++k) {
    m.E[k] = E[k];
    m.nu[k] = nu[k];
    m.G[k] = G[k];  // G12, G23, G13 as stored
  }
  m.density = 1100.0;
}

// The fourth and ninth fields of the group line go from 1 and 5 to 10 and 16. The 16 is the number
// of material values: three E, three nu, three G, the density and six components of the two axes.
TEST_F(WpKorbeInput, ResidualStressModelWritesOrthotropicCardsPerMember) {
  wpGlobals.residualStressModel = 1;
  twoTets();
  for (int32_t t : {1, 2}) setOrthotropic(tet(t));
  wpEditMaterial(tet(2)).orient[0][0] = 0;  // material axes (0, 1, 0) and (-1, 0, 0)
  wpEditMaterial(tet(2)).orient[0][1] = 1;
  wpEditMaterial(tet(2)).orient[1][0] = -1;
  wpEditMaterial(tet(2)).orient[1][1] = 0;
  wpTetInitialStrains(tet(1))[4] = 4.0;
  wpTetInitialStrains(tet(1))[5] = 5.0;
  wpSetNodalLoad(model_, 5, 0, 0, -1);
  const auto l = lines(write());
  EXPECT_EQ(l[15], "   10    4    0   10    1    1    1    1   16    0    1    1    4    0");
  // G23 and G13 trade places, so the card carries G12, G13 and then G23 on the second line.
  EXPECT_EQ(l[17], "  3.0000000e+03  2.0000000e+03  1.5000000e+03 0.30000 0.35000 0.40000"
                   "  1.0000000e+03  7.0000000e+02");
  EXPECT_EQ(l[18], "  8.0000000e+02  1.1000000e-09  1.000000  0.000000  0.000000  0.000000"
                   "  1.000000  0.000000");
  EXPECT_EQ(l[19], "    1    1    0    0    0    1    1    2    3    4");
  EXPECT_EQ(l[23], "  8.0000000e+02  1.1000000e-09  0.000000  1.000000  0.000000 -1.000000"
                   "  0.000000  0.000000");
  // The writer makes the trade in the model itself: strains 4 and 5 and shear moduli 1 and 2 stay
  // swapped after the call. Code that reads the model afterwards sees the new order.
  EXPECT_EQ(tet(1)->ini_strnP[4], 5.0);
  EXPECT_EQ(tet(1)->ini_strnP[5], 4.0);
  EXPECT_EQ(tet(1)->mat->G[1], 0.7e9);
}

// The order of rescue is the neighbour's constants, then 0.35 with the neighbour's moduli, then
// 0.35 with the tetrahedron's own moduli. Each step changes a modulus as well, so that the result
// shows where the moduli came from.
TEST_F(WpKorbeInput, InadmissibleOrthotropicConstantsAreRepaired) {
  wpGlobals.residualStressModel = 1;
  twoTets();
  for (int32_t t : {1, 2}) setOrthotropic(tet(t));
  // The shared face (2, 3, 4) lies opposite the first corner of tetrahedron 1 and opposite the
  // last corner of tetrahedron 2, hence slots 0 and 3.
  tet(1)->neighbour[0] = tet(2);
  tet(2)->neighbour[3] = tet(1);

  // From the usable neighbour.
  wpEditMaterial(tet(1)).nu[0] = 1.5;  // 1 - nu12^2 E2 / E1 < 0
  // The check gives 1 - 2.25 x 2 / 2.5 = -0.8. The modulus must come back as 3e9, so the
  // neighbour's set is taken as a whole and not just its ratio.
  wpEditMaterial(tet(1)).E[0] = 2.5e9;
  int bad = 0;
  repair_orthotropic_constants(tet(1), &bad, 1000);
  // The counter goes up by one for each repaired tetrahedron and is carried from call to call.
  EXPECT_EQ(bad, 1);
  EXPECT_EQ(tet(1)->mat->E[0], 3e9);
  EXPECT_EQ(tet(1)->mat->nu[0], 0.3);

  // The neighbour's constants fail as well: Poisson's ratios 0.35, the neighbour's moduli.
  wpEditMaterial(tet(1)).nu[0] = 1.5;
  wpEditMaterial(tet(2)).nu[0] = 1.4;
  // The neighbour now fails too: 1 - 1.96 x 2.2 / 3 is about -0.44. The new 2.2e9 tells its moduli
  // from the 2e9 of tetrahedron 1.
  wpEditMaterial(tet(2)).E[1] = 2.2e9;
  repair_orthotropic_constants(tet(1), &bad, 1000);
  EXPECT_EQ(bad, 2);
  EXPECT_EQ(tet(1)->mat->E[1], 2.2e9);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(tet(1)->mat->nu[k], 0.35);

  // No usable neighbour: Poisson's ratios 0.35, own moduli.
  tet(2)->state = WP_NO_ELEMENT;
  // Here the pair 1-3 fails: 1 - 9 x 1.25 / 3 = -2.75.
  wpEditMaterial(tet(1)).nu[2] = 3.0;
  wpEditMaterial(tet(1)).E[2] = 1.25e9;
  repair_orthotropic_constants(tet(1), &bad, 1000);
  EXPECT_EQ(bad, 3);
  EXPECT_EQ(tet(1)->mat->E[2], 1.25e9);
  EXPECT_EQ(tet(1)->mat->nu[2], 0.35);

  // Admissible constants stay; without the residual-stress model nothing is looked at.
  repair_orthotropic_constants(tet(1), &bad, 1000);
  EXPECT_EQ(bad, 3);
  wpGlobals.residualStressModel = 0;
  wpEditMaterial(tet(1)).nu[0] = 9.0;
  repair_orthotropic_constants(tet(1), &bad, 1000);
  EXPECT_EQ(tet(1)->mat->nu[0], 9.0);
}

TEST_F(WpKorbeInput, TooManyInadmissibleTetrahedraEndTheRun) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  wpGlobals.residualStressModel = 1;
  twoTets();
  for (int32_t t : {1, 2}) setOrthotropic(tet(t));
  // The pair 2-3 fails: 1 - 4 x 1.5 / 2 = -2. One bad tetrahedron out of two is already too many.
  wpEditMaterial(tet(2)).nu[1] = 2.0;
  wpSetNodalLoad(model_, 5, 0, 0, -1);
  const auto run = [&] {
    wpRawMessagesToStderr();
    write_korbe_input(model_, 0, 0, 0, &nodes_, &neighbours_, nullptr, nullptr);
  };
  // The pattern is not anchored at its start, so other messages may come first, but 201380 has to
  // be the last.
  EXPECT_EXIT(run(), testing::ExitedWithCode(1), "201380\n0\n0\n$");
  EXPECT_FALSE(fs::exists(wpGlobals.engineInputFile));
}

// The 21 values of a card of 10-node groups with "-cos", read back.
std::vector<double> stiffnessCard(const std::vector<std::string>& l, size_t first) {
  std::vector<double> v;
  // Three lines of seven values, 15 columns each, cut by position because neighbouring values may
  // touch. They are the upper triangle of the symmetric 6 x 6 matrix row by row, so the diagonal
  // lies at 0, 6, 11, 15, 18 and 20.
  for (size_t r = first; r < first + 3; ++r) {
    EXPECT_EQ(l[r].size(), 105u);
    for (size_t k = 0; k < 7; ++k) v.push_back(std::stod(l[r].substr(15 * k, 15)));
  }
  return v;
}

TEST_F(WpKorbeInput, CoarseMeshTenNodeGroupsCarryTheGlobalStiffness) {
  wpGlobals.secondShotData = 1;
  wpGlobals.coarseMesh = 1;
  wpGlobals.elementOrder = 2;
  twoTets(true);
  // In MPa: lambda = 2000 x 0.25 / (1.25 x 0.5) = 800 and G = 2000 / 2.5 = 800, so the normal
  // diagonal is 800 + 2 x 800 = 2400.
  wpSetIsotropic(model_, 2e9, 0.25, 1000);
  // Second tetrahedron: isotropic constants under turned axes give the same matrix.
  wpEditMaterial(tet(2)).orient[0][0] = 0;
  // The matrix comes out unchanged only if the axes are brought to unit length before the
  // rotation.
  wpEditMaterial(tet(2)).orient[0][1] = 2;  // not of unit length
  wpEditMaterial(tet(2)).orient[1][0] = -1;
  wpEditMaterial(tet(2)).orient[1][1] = 0;
  wpSetNodalLoad(model_, 5, 0, 0, -1);
  const auto l = lines(write());
  EXPECT_EQ(l[2].substr(60, 10), "         5");  // model code 5 with "-cos"
  EXPECT_EQ(l[24], "   10    3    0   11    1    1    1    1   21    0    1    1    4    0");
  const double iso[21] = {2400, 800, 800, 0, 0, 0, 2400, 800, 0, 0, 0, 2400, 0, 0, 0,
                          800,  0,   0,   800, 0, 800};
  // The first card follows group and flag lines at l[24] and l[25]. The second starts six lines
  // later: three for the card, one element line, then the next group and flag lines.
  for (size_t first : {26u, 32u}) {
    const auto v = stiffnessCard(l, first);
    for (int k = 0; k < 21; ++k) EXPECT_NEAR(v[k], iso[k], 1e-9) << first << " " << k;
  }

  // Orthotropic constants along the global axes: the normal block is the inverse of the
  // compliance, the shear terms G12, G13, G23, nothing couples.
  free_model(model_);
  twoTets(true);
  for (int32_t t : {1, 2}) setOrthotropic(tet(t));
  wpSetNodalLoad(model_, 5, 0, 0, -1);
  const auto m = lines(write());
  const auto v = stiffnessCard(m, 26);
  // The symmetric compliance in MPa: 1 / E on the diagonal and -nu / E of the first direction of
  // each pair beside it.
  const double S[3][3] = {{1 / 3e3, -0.3 / 3e3, -0.4 / 3e3},
                          {-0.3 / 3e3, 1 / 2e3, -0.35 / 2e3},
                          {-0.4 / 3e3, -0.35 / 2e3, 1 / 1.5e3}};
  const double D[3][3] = {{v[0], v[1], v[2]}, {v[1], v[6], v[7]}, {v[2], v[7], v[11]}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // D times S must be the unit matrix, which checks the inversion without repeating its
      // formula. The tolerance allows for the rounding of the printed values.
      double p = 0;
      for (int k = 0; k < 3; ++k) p += D[i][k] * S[k][j];
      EXPECT_NEAR(p, i == j ? 1.0 : 0.0, 1e-6);
    }
  EXPECT_NEAR(v[15], 1000, 1e-9);  // G12
  EXPECT_NEAR(v[18], 800, 1e-9);   // second stored shear modulus (xz)
  EXPECT_NEAR(v[20], 700, 1e-9);   // third (yz)
  // The other twelve of the 21 values are the couplings between normal and shear terms and among
  // the shear terms, which vanish when the material axes are the global ones.
  for (int k : {3, 4, 5, 8, 9, 10, 12, 13, 14, 16, 17, 19}) EXPECT_NEAR(v[k], 0, 1e-9);
}

TEST_F(WpKorbeInput, BannerNamesTheInterfaceResults) {
  twoTets();
  wpSetNodalLoad(model_, 5, 0, 0, -1);
  wpGlobals.interfaceResults = 1;
  // One file name fills two banner lines, in place of the single line about the database, so this
  // banner has seven lines instead of six.
  wpSetName(wpGlobals.interfaceResultsFile, "/runs/fill.lsp");
  const auto l = lines(write());
  const std::vector<std::string> want = {kRule,
                                         " Warpage analysis using Tetrahedral elements",
                                         "UDM Name                    : /studies/plate.udm",
                                         "Mechanical Properties         : /runs/fill.lsp",
                                         "In-Mold Residual stress file  : /runs/fill.lsp",
                                         "",
                                         kRule};
  // Without this check the iterator below could point before the first line.
  ASSERT_GE(l.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(l.end() - static_cast<long>(want.size()), l.end()), want);
}

}  // namespace

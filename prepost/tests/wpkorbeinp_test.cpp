// Engine input file: every card of small hand-made models checked column by column, the
// element grouping, and the rules that decide counts, widths and flags.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "prepost/wpglobals.h"
#include "prepost/wpgroup.h"
#include "prepost/wpkorbeinp.h"
#include "prepost/wploads.h"
#include "prepost/wpmesh.h"
#include "wpkorbeinp_model.h"
#include "wpkorbeinp_text.h"
#include "wpmsg.h"

namespace fs = std::filesystem;

namespace {

// Checks the text of an engine input file against a complete list of expected lines. The fixture
// sets up a scratch folder and the globals, a test builds a small model and adds constraints and
// loads, and write() runs the writer and reads the file back. The text is then split into lines,
// so a mismatch points to a single card. Loads and constraints have to be in place before write(),
// because the file is made from the model as it stands at that call.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Owns the scratch folder and the model of one test. The folder path is also kept in the
// environment variable WPKORBE_TEST_DIR, so that a child process started by the test can find it.
class WpKorbeInput : public testing::Test {
 protected:
  void SetUp() override {
    wpGlobalsReset();
    // A child process that runs SetUp() again has another process id and would build a different
    // folder name; with the variable inherited it works in its parent's folder and does not empty
    // it.
    if (const char* inherited = std::getenv("WPKORBE_TEST_DIR")) {
      dir_ = inherited;
    } else {
      dir_ = fs::temp_directory_path() /
             ("wpkorbe_" + std::to_string(getpid()) + "_" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
      // Process ids are reused, so a folder of the same name may be left from an earlier run.
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      setenv("WPKORBE_TEST_DIR", dir_.c_str(), 1);
    }
    wpSetName(wpGlobals.engineInputFile, (dir_ / "job_k.inp").c_str());
    wpSetName(wpGlobals.studyFile, "/studies/plate.udm");
    wpGlobals.solverChoice = 1;
    // Raw mode sends the messages to standard output, which is where write() captures them.
    wpRawMessages();
  }
  void TearDown() override {
    free_model(model_);
    model_ = nullptr;
    wpMessagesReset();
    // Without this the next test in the same process would take the folder removed below for an
    // inherited one and skip creating its own.
    unsetenv("WPKORBE_TEST_DIR");
    fs::remove_all(dir_);
    wpGlobalsReset();
  }

  // Writes the file of model_ and returns its text; the messages sent go to `messages`.
  std::string write(int axesCount = 0, const double* axes = nullptr, int setCount = 0,
                    const double* sets = nullptr, std::string* messages = nullptr) {
    // The capture spans just the writer call, so `messages` holds what was printed during that
    // call and nothing from building the model.
    testing::internal::CaptureStdout();
    // The writer takes the constraint sets before the axes, the reverse of this helper's own
    // parameter order.
    write_korbe_input(model_, 0, axesCount, setCount, &nodes_, &neighbours_, sets, axes);
    const std::string out = testing::internal::GetCapturedStdout();
    if (messages) *messages = out;
    // Binary mode keeps the line ends as written. If the file cannot be opened, the returned text
    // is empty.
    std::ifstream in(wpGlobals.engineInputFile, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Two 4-node tetrahedra sharing the face (2, 3, 4), 1 mm edges.
  void twoTets(bool tenNode = false) {
    // tenNode is the builder's `sides` flag: true sets order 2 and gives each tetrahedron its six
    // sides, with the shared edges 2-3, 3-4 and 2-4 using the same side objects.
    model_ = wpBuildTestModel({{1, 0, 0, 0},
                               {2, 0.001, 0, 0},
                               {3, 0, 0.001, 0},
                               {4, 0, 0, 0.001},
                               {5, 0.001, 0.001, 0.001}},
                              {{1, {1, 2, 3, 4}}, {2, {2, 3, 4, 5}}}, tenNode);
    wpSetIsotropic(model_, 2.4e9, 0.38, 1050.0);
  }
  iTetEP* tet(int32_t label) { return model_->tets[label - 1]; }
  iNodeP* node(int32_t label) { return model_->nodes[label - 1]; }
  // `face` counts from 0, and `triple` is the offset of the first of three consecutive values
  // within that face's load array.
  void faceLoad(int32_t label, int face, int triple, double x, double y, double z) {
    // Must come first, since the next line dereferences faceLoads.
    wpEnsureFaceLoads(tet(label));
    double* v = tet(label)->faceLoads->face[face] + triple;
    v[0] = x;
    v[1] = y;
    v[2] = z;
  }

  fs::path dir_;
  wpMesh* model_ = nullptr;
  // Both counts are filled in by the writer; -1 is no possible count, so a value left unset shows
  // up in a comparison.
  int32_t nodes_ = -1;
  int32_t neighbours_ = -1;
};

const std::string kRule(61, '=');

// Gives each kind of input its own numbers so that a card can be traced to its source. Node 2 has
// both a constraint set and a local system, node 3 a negated set number, and the loads cover nodal
// forces, a face traction, a face pressure and an element traction.
TEST_F(WpKorbeInput, LinearFourNodeModelCardByCard) {
  twoTets();
  // One local system as two direction vectors, (0, 1, 0) and (-1, 0, 0), each expected on a card
  // of its own.
  const double axes[6] = {0, 1, 0, -1, 0, 0};
  const double sets[6] = {1e49, 1e49, 1e49, 0, 0, 0};
  node(1)->constraintSet = 1;
  node(2)->constraintSet = 1;
  node(2)->localSystem = 1;
  node(3)->constraintSet = -1;  // stored negated: written as its absolute value
  wpSetNodalLoad(model_, 4, 1.5, 0, 0);
  wpSetNodalLoad(model_, 5, 0, 0, -10.0);
  faceLoad(1, 3, kWpTractionTriple, 0, 1e6, 0);
  faceLoad(2, 0, kWpPressureTriple, 0, 0, 2e5);
  const double traction[3] = {0, 0, -9.81e3};
  wpSetElementTraction(tet(2), traction);

  // The model is in metres and pascals, the cards in millimetres and N/mm2: 0.001 becomes 1, 2.4e9
  // becomes 2.4e3, density 1050 becomes 1.05e-9, pressure 2e5 becomes 0.2 and the element traction
  // -9.81e3 becomes -9.81e-6. Nodal forces stay as they are. Nodes 1 and 5 share no tetrahedron,
  // so they have 3 neighbours and the others 4; the mean 18 / 5 = 3.6 is expected as 3. Both nodal
  // forces belong to the first group's load cards, although node 5 is a corner of tetrahedron 2
  // only.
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
      "      2    0    1    0    0    0    0    0    0    0    0    0    0    0    0 1",
      "    0    0    0",
      "   1.50000000000e+00   0.00000000000e+00   0.00000000000e+00",
      "      4",
      "   0.00000000000e+00   0.00000000000e+00  -1.00000000000e+01",
      "      5",
      "    1 ",
      "   0.0000000000e+00    1.0000000000e+00    0.0000000000e+00 ",
      "      1",
      "      0    0    0    1    1    0    0    0    0    0    0    0    0    0    0 1",
      "    0    0    0",
      "    1 ",
      "   0.0000000000e+00    0.0000000000e+00    2.0000000000e-01 ",
      "      2",
      "    1 ",
      "   0.0000000000e+00    0.0000000000e+00   -9.8100000000e-06 ",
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
  // getline gives the same last line with or without a final newline, so the comparison above
  // cannot notice a missing one.
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(nodes_, 5);
  // This is the largest neighbour count, the 4 of nodes 2, 3 and 4, not the mean.
  EXPECT_EQ(neighbours_, 4);
  EXPECT_EQ(wpGlobals.elementOrder, 1);
}

}  // namespace

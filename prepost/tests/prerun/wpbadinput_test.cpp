// Damaged and hostile input before the engine: labels whose mid-side labels or array spans pass
// what the model can hold, coordinates and engine-input values that are not finite, records the
// study-file reader skipped, tetrahedra without volume, material constants out of range, and
// run files that would overwrite the run's inputs. Each ends the run (status 1) with a message
// naming the cause and leaves no file behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "korbeinp/wpkorbeinp.h"
#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "model/wpstop.h"
#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "prepost/wptetorder.h"
#include "prerun/wploads.h"
#include "shell/msgcat.h"
#include "testsupport/tempdir.h"
#include "udm/udmrecord.h"
#include "wpfixture.h"
#include "wpkorbeinp_model.h"
#include "wpmsg.h"

namespace fs = std::filesystem;

namespace {

// The raw record of a message with strings only, as a death test's pattern.
std::string record(int id, const std::vector<std::string>& strings) {
  std::string r = "^" + std::to_string(id) + "\n" + std::to_string(strings.size()) + "\n";
  for (const std::string& s : strings) r += s + "\n";
  return r + "0\n$";
}

// A scratch folder of the test, removed at its end. The children of death tests, which run the
// test again, inherit its name.
struct Scratch {
  std::string file(const std::string& name) const { return dir.file(name); }
  const testsupport::TempDir dir{"wpbad_", "WPBAD_TEST_DIR"};
  const fs::path path = dir.path();
};

class WpBadStudy : public WpStudyTest {
 protected:
  void SetUp() override {
    WpStudyTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    wpSetName(wpGlobals.studyFile, "s.udm");
  }
  // Six tetrahedra of the unit cube on nodes first .. first + 7 (x fastest).
  static void cube(int32_t firstNode, int32_t firstTet) {
    cubeNodes(firstNode);
    const int32_t t[6][4] = {{0, 1, 3, 7}, {0, 5, 1, 7}, {0, 3, 2, 7},
                             {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 6, 4, 7}};
    for (int i = 0; i < 6; ++i)
      tet(firstTet + i, 40900, 1, firstNode + t[i][0], firstNode + t[i][1],
          firstNode + t[i][2], firstNode + t[i][3]);
  }
  static void readExpectingExit(const std::string& pattern) {
    EXPECT_EXIT(
        {
          wpRawMessagesToStderr();
          wpReadCurrentModel();
        },
        testing::ExitedWithCode(1), pattern);
  }
};

// A node label whose mid-side labels would pass 2147483647 is refused before anything is made
// when 10-node tetrahedra are asked for; a node label that leaves room is read.
TEST_F(WpBadStudy, MidSideLabelsPastThirtyTwoBits) {
  const int32_t top = std::numeric_limits<int32_t>::max();
  cube(1, 1);
  node(top, 0.5, 0.5, 2.0);  // far from every other label: also too sparse
  tet(7, 40900, 1, 5, 6, 7, top);
  wpGlobals.elementOrder = 2;
  readExpectingExit(record(kMsgWpLabelRange, {std::to_string(top), "s.udm"}));
}

// The exact check where a side is made: its mid-side label is the largest node label plus the
// sides made before it plus 1, and the first one past 2147483647 stops the run.
TEST(WpMidSideLabels, TheSideThatWouldPassTheRangeStopsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  wpGlobalsReset();
  wpMesh* m = wpBuildTestModel(
      {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}, {4, 0, 0, 1}}, {{1, {1, 2, 3, 4}}}, false);
  const int32_t top = std::numeric_limits<int32_t>::max();
  m->sideCounter = top - m->maxNodeNumber - 1;  // as if the model had made that many sides
  iSideP* last = new_side(m, m->nodes[0], m->nodes[1]);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->midLabel, top);
  free_side(last);
  EXPECT_EXIT(
      {
        wpRawMessagesToStderr();
        new_side(m, m->nodes[0], m->nodes[2]);
      },
      testing::ExitedWithCode(1), record(kMsgWpLabelRange, {"4", "test.udm"}));
  free_model(m);
}

// Labels far beyond the entity count (64 slots per entity and a million spare) are refused
// for each label-indexed kind; up to the limit they are read.
TEST_F(WpBadStudy, LabelSpanBeyondWhatTheArraysHold) {
  struct Case {
    const char* kind;
    void (*add)(int32_t label);
  };
  const Case cases[] = {
      {"NODE", [](int32_t label) { node(label, 2, 2, 2); }},
      {"TET4", [](int32_t label) { tet(label, 40900, 1, 1, 2, 3, 5); }},
      {"TRI3", [](int32_t label) { tri(label, 40800, 1, 1, 2, 3); }},
      {"1DET", [](int32_t label) { beam(label, 40420, 1, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Eight nodes, six tetrahedra: the largest counts are 9 (nodes) and 7 (tetrahedra).
    const std::string k = c.kind;
    const int64_t count = k == "NODE" ? 9 : k == "TET4" ? 7 : 1;
    const int32_t limit = static_cast<int32_t>(64 * count + 1000000);
    freshStudy();
    cube(1, 1);
    c.add(limit + 1);
    readExpectingExit(record(kMsgWpLabelSpan, {c.kind, "s.udm", std::to_string(limit + 1),
                                               std::to_string(count)}));
    freshStudy();
    cube(1, 1);
    c.add(limit);
    model_ = wpReadCurrentModel();
    ASSERT_NE(model_, nullptr);
    free_model(model_);
    model_ = nullptr;
  }
}

// Coordinates the engine input carries in millimetres: overflowing there, or infinite, they
// end the run naming the node and the value.
TEST_F(WpBadStudy, CoordinatesThatAreNotFiniteInMillimetres) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int axis;
    double value;
    const char* pattern;
  };
  const Case cases[] = {
      {0, 1e308, "Node 8\nits x coordinate\n1e\\+308\nm"},
      {2, -inf, "Node 8\nits z coordinate\n-inf\nm"},
  };
  for (const Case& c : cases) {
    freshStudy();
    cube(1, 1);
    _UdmNode* n = static_cast<_UdmNode*>(udmFindEntity(UDM_NODE, 8, 0));
    ASSERT_NE(n, nullptr);
    (c.axis == 0 ? n->x : n->z) = c.value;
    readExpectingExit(std::string("^") + std::to_string(kMsgWpNotFinite) + "\n4\n" + c.pattern +
                      "\n0\n$");
  }
  freshStudy();
  cube(1, 1);
  static_cast<_UdmNode*>(udmFindEntity(UDM_NODE, 8, 0))->x = 1e305;  // 1e308 mm still fits
  model_ = wpReadCurrentModel();
  EXPECT_EQ(model_->nodes[7]->x, 1e305);
}

// A study file whose reader skipped data sets: each skip is a warning, and a skipped mesh,
// boundary-condition or property record (or an unknown data set) ends the run naming the
// first; other skips leave the model as it was read.
TEST(WpSkippedRecords, DamagedStudyFiles) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Scratch dir;
  const std::string head = "TITL{UDMV{\"UDM V4\"}}\n";
  std::string cube;
  for (int k = 0; k < 8; ++k)
    cube += "NODE{" + std::to_string(k + 1) + " 0 1 0 0.5 " + std::to_string(k & 1) + " " +
            std::to_string((k >> 1) & 1) + " " + std::to_string((k >> 2) & 1) + "}\n";
  cube += "TET4{1 0 1 0 0 \"\" 40900 1 1 2 4 8}\n";  // line 10
  struct Case {
    const char* name;
    std::string damage;  // from line 11 on
    std::string warnings;
    std::string error;  // empty: the model is read
  };
  const Case cases[] = {
      {"a tetrahedron", "TET4{2 0 1 0 0 \"\" 40900 1 1 4 3 8.}\n",
       "201451\n3\nd.udm\n11\nthe TET4 data set\n0\n",
       "201452\n3\nd.udm\n11\nthe TET4 data set\n0\n"},
      {"a support", "NDBC{1 0 1 0 0 40104 1 1x}\n", "201451\n3\nd.udm\n11\nthe NDBC data set\n0\n",
       "201452\n3\nd.udm\n11\nthe NDBC data set\n0\n"},
      {"a load value", "TSET{40100 1 \"f\"\nTCOD{30330 \"Fz\" -2.5x}}\n",
       "201451\n3\nd.udm\n11\na TCOD item of the TSET data set\n0\n",
       "201452\n3\nd.udm\n11\na TCOD item of the TSET data set\n0\n"},
      {"a label in use, after a colour", "COLR{x}\nNODE{2 0 1 0 0.5 5 5 5}\n",
       "201451\n3\nd.udm\n11\nthe COLR data set\n0\n"
       "201451\n3\nd.udm\n12\nthe NODE data set, whose label is already in use,\n0\n",
       "201452\n3\nd.udm\n12\nthe NODE data set, whose label is already in use,\n0\n"},
      {"an unknown data set", "NODX{9 0 1 0 0.5 5 5 5}\n",
       "201451\n3\nd.udm\n11\nthe NODX data set\n0\n",
       "201452\n3\nd.udm\n11\nthe NODX data set\n0\n"},
      {"only a colour", "COLR{x}\n", "201451\n3\nd.udm\n11\nthe COLR data set\n0\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir.file("d.udm")) << head << cube << c.damage << "ENDF\n";
    const auto open = [&] {
      fs::current_path(dir.path);
      wpGlobalsReset();
      wpSetName(wpGlobals.studyFile, "d.udm");
      wpGlobals.elementOrder = 1;
      wpRawMessagesToStderr();
      wpMesh* m = open_study_model("d.udm");
      std::fprintf(stderr, "read %d tetrahedra\n", m ? m->tetCount : -1);
      std::fflush(stderr);
      std::_Exit(m ? 3 : 4);
    };
    if (c.error.empty())
      EXPECT_EXIT(open(), testing::ExitedWithCode(3), "^" + c.warnings + "read 1 tetrahedra\n$");
    else
      EXPECT_EXIT(open(), testing::ExitedWithCode(1), "^" + c.warnings + c.error + "$");
  }
}

// Tetrahedra the engine would divide by: a repeated corner node, and four corners in one
// plane. A thin but real tetrahedron passes.
TEST(WpDegenerateTets, RepeatedCornersAndNoVolume) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  wpGlobalsReset();
  struct Case {
    const char* name;
    std::vector<WpTestNode> nodes;
    std::array<int32_t, 4> corners;
    std::string refusal;  // empty: passes
  };
  const std::vector<WpTestNode> base = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}};
  auto with = [&](WpTestNode fourth) {
    std::vector<WpTestNode> n = base;
    n.push_back(fourth);
    return n;
  };
  const Case cases[] = {
      {"corner twice", with({4, 0, 0, 1}), {1, 2, 2, 4}, "the corner node 2 twice"},
      {"flat", with({4, 1, 1, 0}), {1, 2, 3, 4}, "no volume \\(its four corners lie in one plane\\)"},
      // On the plane x + y + z = 1 but for rounding.
      {"flat at rounding",
       {{1, 1, 0, 0}, {2, 0, 1, 0}, {3, 0, 0, 1}, {4, 0.1, 0.2, 1.0 - 0.1 - 0.2}},
       {1, 2, 3, 4},
       "no volume \\(its four corners lie in one plane\\)"},
      {"thin", with({4, 0.3, 0.3, 1e-5}), {1, 2, 3, 4}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wpMesh* m = wpBuildTestModel(c.nodes, {{5, c.corners}}, false);
    if (c.refusal.empty()) {
      check_tet_mesh(m);
    } else {
      EXPECT_EXIT(
          {
            wpRawMessagesToStderr();
            check_tet_mesh(m);
          },
          testing::ExitedWithCode(1),
          "^" + std::to_string(kMsgWpDegenerateTet) + "\n2\n5\n" + c.refusal + "\n0\n$");
    }
    free_model(m);
  }
}

// The values of the engine input, before its file is opened: material constants out of their
// range and values that are not finite end the run naming the element or node and the value,
// and no engine input is left.
class WpEngineValues : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    wpGlobalsReset();
    wpSetName(wpGlobals.engineInputFile, dir_.file("job_k.inp").c_str());
    wpSetName(wpGlobals.studyFile, "plate.udm");
    model_ = wpBuildTestModel({{1, 0, 0, 0},
                               {2, 0.001, 0, 0},
                               {3, 0, 0.001, 0},
                               {4, 0, 0, 0.001},
                               {5, 0.001, 0.001, 0.001}},
                              {{1, {1, 2, 3, 4}}, {2, {2, 3, 4, 5}}}, false);
    wpSetIsotropic(model_, 2.4e9, 0.38, 1050.0);
    wpSetNodalLoad(model_, 5, 0, 0, -10.0);
  }
  void TearDown() override {
    free_model(model_);
    wpMessagesReset();
  }
  void expectRefused(const std::string& pattern) {
    int32_t nodes = 0, neighbours = 0;
    EXPECT_EXIT(
        {
          wpRawMessagesToStderr();
          write_korbe_input(model_, 0, 0, 0, &nodes, &neighbours, nullptr, nullptr);
        },
        testing::ExitedWithCode(1), pattern);
    EXPECT_FALSE(fs::exists(wpGlobals.engineInputFile));
  }
  void expectWritten() {
    int32_t nodes = 0, neighbours = 0;
    testing::internal::CaptureStdout();
    write_korbe_input(model_, 0, 0, 0, &nodes, &neighbours, nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::exists(wpGlobals.engineInputFile));
    fs::remove(wpGlobals.engineInputFile);
  }
  Scratch dir_;
  wpMesh* model_ = nullptr;
};

TEST_F(WpEngineValues, IsotropicConstantsOutOfRange) {
  struct Case {
    double E, nu;
    std::string refusal;  // quantity, value, range
  };
  const Case cases[] = {
      {-2.4e9, 0.38, "the Young's modulus of its material\n-2.4e\\+09 Pa\nabove 0"},
      {0.0, 0.38, "the Young's modulus of its material\n0 Pa\nabove 0"},
      {2.4e9, 0.5, "the Poisson's ratio of its material\n0.5\nabove -1 and below 0.5"},
      {2.4e9, -1.0, "the Poisson's ratio of its material\n-1\nabove -1 and below 0.5"},
      {2.4e9, 0.49, ""},
      {2.4e9, -0.9, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.E);
    SCOPED_TRACE(c.nu);
    wpSetIsotropic(model_, c.E, c.nu, 1050.0);
    if (c.refusal.empty())
      expectWritten();
    else
      expectRefused("^" + std::to_string(kMsgWpBadMaterial) + "\n4\nTetrahedron 1\n" +
                    c.refusal + "\n0\n$");
  }
}

// Orthotropic cards keep their own repair of the Poisson's ratios; a modulus must still be
// positive.
TEST_F(WpEngineValues, OrthotropicModulusMustBePositive) {
  wpGlobals.residualStressModel = 1;
  for (int32_t i = 0; i < model_->maxTetENumber; ++i) wpEditMaterial(model_->tets[i]).nu[1] = 0.6;
  expectWritten();
  wpEditMaterial(model_->tets[1]).E[2] = -1.0;
  expectRefused("^" + std::to_string(kMsgWpBadMaterial) +
                "\n4\nTetrahedron 2\nthe Young's modulus of its material\n-1 Pa\nabove 0\n0\n$");
}

TEST_F(WpEngineValues, ValuesThatAreNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string id = "^" + std::to_string(kMsgWpNotFinite) + "\n4\n";
  {
    SCOPED_TRACE("nodal load");
    wpSetNodalLoad(model_, 5, 0, inf, 0);
    expectRefused(id + "Node 5\nits load\ninf\nN\n0\n$");
    wpSetNodalLoad(model_, 5, 0, 0, -10.0);
  }
  {
    // A face load of NaN would not even count as a load: it must not be dropped silently.
    SCOPED_TRACE("face load");
    wpEnsureFaceLoads(model_->tets[0]);
    model_->tets[0]->faceLoads->face[2][kWpPressureTriple + 2] = nan;
    expectRefused(id + "Tetrahedron 1\na load on one of its faces\nnan\nPa\n0\n$");
    model_->tets[0]->faceLoads->face[2][kWpPressureTriple + 2] = 0.0;
  }
  {
    SCOPED_TRACE("density");
    wpEditMaterial(model_->tets[1]).density = inf;
    expectRefused(id + "Tetrahedron 2\nthe density of its material\ninf\nkg/m3\n0\n$");
    wpEditMaterial(model_->tets[1]).density = 1050.0;
  }
  {
    SCOPED_TRACE("modulus");
    for (int32_t i = 0; i < 2; ++i) wpEditMaterial(model_->tets[i]).E[0] = nan;
    expectRefused(id + "Tetrahedron 1\nthe Young's modulus of its material\nnan\nPa\n0\n$");
  }
}

// The run's files before any is opened for writing: an output that is an input of the run,
// an output base naming a folder, and an output folder that is missing.
TEST(WpRunFiles, OutputsThatWouldOverwriteInputsOrCannotBeWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Scratch dir;
  for (const char* f : {"x_k.inp", "x.out", "cube.udm"})
    std::ofstream(dir.file(f)) << "study\n";
  fs::create_directories(dir.path / "sub");
  struct Case {
    const char* name;
    WpRunFiles files;
    std::string refusal;  // empty: passes
  };
  const std::string d = dir.path.string();
  const std::string studyX = d + "/x_k.inp", studyOut = d + "/x.out", cube = d + "/cube.udm";
  const std::string baseX = d + "/x", baseCube = d + "/cube", viaSub = d + "/sub/../x";
  const std::string iface = d + "/res", missing = d + "/nodir/x";
  const std::string folder = d + "/sub/";
  WpRunFiles sameName;
  sameName.study = studyX.c_str();
  sameName.outputBase = baseX.c_str();
  WpRunFiles byOtherPath = sameName;
  byOtherPath.outputBase = viaSub.c_str();
  WpRunFiles messageFile;
  messageFile.study = studyOut.c_str();
  messageFile.outputBase = baseX.c_str();
  WpRunFiles secondStep = sameName;
  secondStep.step2 = true;  // the engine input is read, the study is not written
  WpRunFiles engineOnly;
  engineOnly.study = cube.c_str();
  engineOnly.outputBase = baseCube.c_str();
  engineOnly.engineOnlyInput = studyOut.c_str();  // its output would be the same name
  // The interface results, a link to the results database of an earlier run of base y.
  std::ofstream(dir.file("y.ow4")) << "results\n";
  std::error_code made;  // the children of the death tests find it made
  fs::create_symlink(dir.path / "y.ow4", dir.path / "res.lsp", made);
  const std::string baseY = d + "/y";
  WpRunFiles interface;
  interface.study = cube.c_str();
  interface.outputBase = baseY.c_str();
  interface.interfaceName = iface.c_str();
  WpRunFiles diagnostics;
  diagnostics.study = cube.c_str();
  diagnostics.outputBase = baseX.c_str();
  diagnostics.diagnostics = true;
  WpRunFiles plain = diagnostics;
  plain.diagnostics = false;
  WpRunFiles baseFolder;
  baseFolder.study = cube.c_str();
  baseFolder.outputBase = folder.c_str();
  WpRunFiles noFolder;
  noFolder.study = cube.c_str();
  noFolder.outputBase = missing.c_str();
  const std::string id = "^" + std::to_string(kMsgWpOutputIsInput) + "\n4\n";
  const Case cases[] = {
      {"engine input is the study", sameName,
       id + "engine input\n" + baseX + "_k.inp\nstudy\n" + studyX + "\n0\n$"},
      {"the same file by another path", byOtherPath,
       id + "engine input\n" + viaSub + "_k.inp\nstudy\n" + studyX + "\n0\n$"},
      {"message file is the study", messageFile,
       id + "message\n" + baseX + ".out\nstudy\n" + studyOut + "\n0\n$"},
      {"second step reads the engine input", secondStep, ""},
      {"engine-only output is its input", engineOnly,
       id + "engine output\n" + studyOut + "\nengine input\n" + studyOut + "\n0\n$"},
      {"results database is the interface results", interface,
       id + "results database\n" + baseY + ".ow4\ninterface-results\n" + iface + ".lsp\n0\n$"},
      {"no clash", plain, ""},
      {"diagnostic files beside the study", diagnostics, ""},
      {"output base is a folder", baseFolder,
       "^" + std::to_string(kMsgWpOutputBaseIsFolder) + "\n2\n" + folder + "\n" + folder +
           "\n0\n$"},
      {"output folder is missing", noFolder,
       "^" + std::to_string(kMsgWpOutputFolder) + "\n2\n" + d + "/nodir\nit does not exist\n0\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refusal.empty()) {
      check_run_files(c.files);
      continue;
    }
    EXPECT_EXIT(
        {
          wpRawMessagesToStderr();
          check_run_files(c.files);
        },
        testing::ExitedWithCode(1), c.refusal);
  }
  // No message file was made for any refusal; the study files are as they were.
  EXPECT_FALSE(fs::exists(dir.file("x.err")));
  for (const char* f : {"x_k.inp", "x.out", "cube.udm"}) {
    std::ifstream in(dir.file(f));
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "study") << f;
  }
}

TEST(WpRunFiles, InterfaceResultsMustBeReadable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Scratch dir;
  wpGlobalsReset();
  wpGlobals.interfaceResults = 1;
  wpSetName(wpGlobals.interfaceResultsFile, dir.file("nosuch.lsp").c_str());
  EXPECT_EXIT(
      {
        wpRawMessagesToStderr();
        check_interface_results_file();
      },
      testing::ExitedWithCode(1),
      record(kMsgWpInterfaceUnreadable, {dir.file("nosuch.lsp"), "No such file or directory"}));
  std::ofstream(dir.file("nosuch.lsp")) << "x";
  check_interface_results_file();
  wpGlobalsReset();
}

// The catalogue texts name the file, the item and the value.
TEST(WpBadInputMessages, CatalogueTexts) {
  wpRawMessages();
  struct Case {
    int id;
    std::vector<const char*> strings;
    const char* text;
  };
  const Case cases[] = {
      {kMsgWpLabelRange, {"2147483647", "big.udm"},
       "Node label 2147483647 of the study file big.udm leaves no room"},
      {kMsgWpLabelSpan, {"NODE", "s.udm", "1073741824", "8"},
       "NODE labels of the study file s.udm are too sparse: the largest is 1073741824 for 8"},
      {kMsgWpNotFinite, {"Node 8", "its x coordinate", "1e+308", "m"},
       "Node 8: its x coordinate is 1e+308 m, which is not a finite number"},
      {kMsgWpOutputIsInput, {"engine input", "x_k.inp", "study", "x_k.inp"},
       "The engine input file x_k.inp would overwrite the study file x_k.inp."},
      {kMsgWpOutputFolder, {"out", "it does not exist"}, "in the folder out: it does not exist."},
      {kMsgWpOutputBaseIsFolder, {"out/", "out/"}, "The output base out/ names a folder"},
      {kMsgWpSkippedRecord, {"s.udm", "12", "the TET4 data set"},
       "Study file s.udm, line 12: the TET4 data set could not be read and was skipped."},
      {kMsgWpDamagedStudy, {"s.udm", "12", "the TET4 data set"},
       "Study file s.udm, line 12: the TET4 data set could not be read, so the model"},
      {kMsgWpDegenerateTet, {"5", "the corner node 2 twice"},
       "Tetrahedron 5 has the corner node 2 twice;"},
      {kMsgWpBadMaterial, {"Tetrahedron 1", "the Poisson's ratio of its material", "0.5",
                           "above -1 and below 0.5"},
       "Tetrahedron 1: the Poisson's ratio of its material is 0.5; it must be above -1"},
      {kMsgWpInterfaceUnreadable, {"nosuch.lsp", "No such file or directory"},
       "The interface-results file nosuch.lsp cannot be read: No such file or directory."},
  };
  for (const Case& c : cases) {
    const char* text =
        msgFormat(c.id, 0, nullptr, static_cast<int>(c.strings.size()), c.strings.data(), false);
    ASSERT_NE(text, nullptr) << c.id;
    EXPECT_NE(std::string(text).find(c.text), std::string::npos) << c.id << ": " << text;
  }
  EXPECT_EQ(msgClassOf(kMsgWpSkippedRecord), 11);
  EXPECT_EQ(msgClassOf(kMsgWpDamagedStudy), 19);
  wpMessagesReset();
}

}  // namespace

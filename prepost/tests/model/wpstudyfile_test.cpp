// The analysis model from study files: generated boxes and plates (tests/tools/gen_study.py) in
// the text and compressed forms, and hand fixtures with gaps, filtered types, both orientations,
// a wedge and a corner that names no node.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "prepost/wpglobals.h"
#include "testsupport/tempdir.h"
#include "udm/udmmodel.h"
#include "wpmsg.h"

namespace fs = std::filesystem;

namespace {

// Opens study files through the reader and keeps the resulting model for TearDown to free. A test
// that opens several studies has to free the model and close the study between them, since model_
// holds just the latest one.
class WpStudyFile : public testing::Test {
 protected:
  // Reading a study writes its settings into wpGlobals, which all tests of the process share, so
  // they are reset on both sides of each test.
  void SetUp() override { wpGlobalsReset(); }
  void TearDown() override {
    // Also runs with a null model_, after a refused file or after a test that has freed its model
    // itself.
    free_model(model_);
    close_udm();
    wpGlobalsReset();
  }
  // The scratch folder, made on first use only: a death-test child never writes there.
  fs::path dir() {
    if (!dir_) dir_.emplace("wpstudy_");
    return dir_->path();
  }
  // Writes a study with the test generator; the arguments follow the output name.
  std::string generate(const std::string& name, const std::string& args) {
    const std::string out = (dir() / name).string();
    // The output path is in single quotes because some case names hold a space, as in "compressed
    // box.udm"; args stay unquoted so that the shell splits them.
    const std::string cmd = "python3 " TETSOLVE_SOURCE_DIR "/tests/tools/gen_study.py -o '" + out +
                            "' " + args;
    // EXPECT rather than ASSERT, as a fatal assertion cannot be used in a function returning a
    // value. If the generator fails, the path is still returned and the following open has to
    // report it.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out;
  }
  wpMesh* open(const std::string& path) {
    // The model takes its studyPath from this global, so it is set before opening.
    wpSetName(wpGlobals.studyFile, path.c_str());
    // Overwrites the pointer without freeing an earlier model.
    model_ = open_study_model(path.c_str());
    return model_;
  }
  static std::string fixture(const char* name) { return std::string(TEST_DATA_DIR "/") + name; }

  std::optional<testsupport::TempDir> dir_;
  wpMesh* model_ = nullptr;
};

TEST_F(WpStudyFile, GeneratedPlates) {
  struct Case {
    const char* name;
    const char* args;
    int a, b, c;
    double lx, ly, lz;
  };
  const Case cases[] = {
      {"cube", "--cells 2 2 2", 2, 2, 2, 0.01, 0.01, 0.01},
      {"plate", "--plate 0.1 0.05 0.002 --cells 10 5 1", 10, 5, 1, 0.1, 0.05, 0.002},
      {"compressed box", "--box 0.03 0.02 0.01 --cells 3 2 1 --gzip", 3, 2, 1, 0.03, 0.02, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = generate(std::string(c.name) + ".udm", c.args);
    ASSERT_NE(open(path), nullptr);
    EXPECT_STREQ(model_->studyPath, path.c_str());
    // Each cell is split into six tetrahedra: 2 x 2 x 2 cells give 27 nodes and 48 tetrahedra, 10
    // x 5 x 1 give 132 and 300.
    const int nodes = (c.a + 1) * (c.b + 1) * (c.c + 1), tets = 6 * c.a * c.b * c.c;
    EXPECT_EQ(model_->nodeCount, nodes);
    EXPECT_EQ(model_->maxNodeNumber, nodes);
    EXPECT_EQ(model_->tetCount, tets);
    EXPECT_EQ(model_->maxTetENumber, tets);
    EXPECT_EQ(model_->maxElementNumber, tets);
    EXPECT_EQ(model_->elementCount, tets);
    EXPECT_EQ(model_->triCount, 0);
    EXPECT_EQ(model_->beamCount, 0);
    // Grid point (i, j, k) has label 1 + i + (a+1) (j + (b+1) k).
    for (int k = 0; k <= c.c; ++k)
      for (int j = 0; j <= c.b; ++j)
        for (int i = 0; i <= c.a; ++i) {
          // The x index runs fastest. In the 10 x 5 x 1 plate the last point (10, 5, 1) gets 1 +
          // 10 + 11 * (5 + 6) = 132, which is also the node count, so the labels have no gaps.
          const int label = 1 + i + (c.a + 1) * (j + (c.b + 1) * k);
          const iNodeP* n = model_->nodes[label - 1];
          ASSERT_NE(n, nullptr) << label;
          EXPECT_EQ(n->label, label);
          EXPECT_NEAR(n->x, c.lx * i / c.a, 1e-15);
          EXPECT_NEAR(n->y, c.ly * j / c.b, 1e-15);
          EXPECT_NEAR(n->z, c.lz * k / c.c, 1e-15);
        }
    double volume = 0.0;
    for (int t = 0; t < tets; ++t) {
      const iTetEP* e = model_->tets[t];
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->typeCode, 50400);
      EXPECT_EQ(e->propertySet, 1);
      const double six = tet_orientation(e->corner[0], e->corner[1], e->corner[2], e->corner[3]);
      EXPECT_GT(six, 0.0) << e->tetraNumber;
      volume += six / 6.0;
    }
    // With each volume positive, the sum matches the box only if nothing is missing or counted
    // twice. The tolerance is relative because the volumes themselves are tiny, 1e-6 for the cube.
    EXPECT_NEAR(volume, c.lx * c.ly * c.lz, 1e-12 * c.lx * c.ly * c.lz);
    EXPECT_EQ(wpGlobals.ambientTemperature, 298.15);
    free_model(model_);
    // Keeps TearDown from freeing the same model a second time.
    model_ = nullptr;
    close_udm();
    // Closing must leave no current study behind, or the next case would start on old data.
    EXPECT_EQ(wpStudyModel(), nullptr);
    EXPECT_EQ(udmCurrentModel(), nullptr);
  }
}

// Follows parameters from the generator's command line through the file into wpGlobals, and the
// element order further on into the tetrahedra.
TEST_F(WpStudyFile, GeneratedAnalysisParametersReachTheModel) {
  const std::string path =
      generate("nl.udm", "--cells 1 1 1 --analysis 2 --param 670=4 --param 671=3,4 "
                         "--param 669=0.1,0.2 --param 854=1");
  ASSERT_NE(open(path), nullptr);
  EXPECT_EQ(wpGlobals.analysisKind, 2);
  EXPECT_EQ(wpGlobals.solutionMethod, 2);
  EXPECT_EQ(wpGlobals.displacementControl[0], 3);
  EXPECT_EQ(wpGlobals.displacementControl[1], 4);
  // Exact comparison works because the file and the literal spell the same decimal number.
  EXPECT_EQ(wpGlobals.LoadFactorTable[0], 0.1);
  EXPECT_EQ(wpGlobals.LoadFactorTable[1], 0.2);
  EXPECT_EQ(wpGlobals.elementOrder, 2);
  EXPECT_EQ(model_->tets[0]->order, 2);
}

TEST_F(WpStudyFile, HandFixture) {
  ASSERT_NE(open(fixture("wp_mixed.udm")), nullptr);
  EXPECT_EQ(model_->nodeCount, 5);
  EXPECT_EQ(model_->maxNodeNumber, 40);
  for (int label = 1; label <= 40; ++label) {
    // Five nodes spread over 40 entries; all other entries must be null.
    const bool present = label == 2 || label == 3 || label == 5 || label == 7 || label == 40;
    EXPECT_EQ(model_->nodes[label - 1] != nullptr, present) << label;
  }
  EXPECT_EQ(model_->nodes[39]->y, -0.5);
  // Counts of all entities of a type, limited by the largest kept label.
  EXPECT_EQ(model_->triCount, 3);
  EXPECT_EQ(model_->maxTriNumber, 10);
  EXPECT_EQ(model_->beamCount, 3);
  EXPECT_EQ(model_->maxBeamNumber, 15);
  EXPECT_EQ(model_->tetCount, 3);
  EXPECT_EQ(model_->maxTetENumber, 25);
  // Comes from tetrahedron 25, which is itself left out of the array.
  EXPECT_EQ(model_->maxElementNumber, 25);
  EXPECT_EQ(model_->elementCount, 9);

  ASSERT_NE(model_->tris[9], nullptr);
  EXPECT_EQ(model_->tris[9]->corner[1]->label, 3);
  ASSERT_NE(model_->beams[13], nullptr);
  // The ends differ by 0.25, 0.5 and 1.5 along the axes.
  EXPECT_DOUBLE_EQ(model_->beams[13]->length, std::sqrt(0.0625 + 0.25 + 2.25));
  ASSERT_NE(model_->beams[14], nullptr);
  EXPECT_EQ(model_->beams[14]->node[0]->label, 3);

  const iTetEP* t20 = model_->tets[19];
  const iTetEP* t21 = model_->tets[20];
  ASSERT_NE(t20, nullptr);
  ASSERT_NE(t21, nullptr);
  EXPECT_EQ(model_->tets[24], nullptr);  // type 40912 is left out
  EXPECT_EQ(t21->typeCode, 40905);
  // Differs from the set 1 of the generated studies, so a property set that was not read would be
  // noticed.
  EXPECT_EQ(t21->propertySet, 4);
  // 21 was given as (2, 5, 3, 7), negative; it is stored (2, 3, 5, 7) like 20.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(t21->corner[k], t20->corner[k]) << k;

  // The process-condition set is that of NDBC 4; it links temperatures and parameters.
  EXPECT_EQ(wpGlobals.ambientTemperature, 293.5);
  EXPECT_EQ(wpGlobals.analysisKind, 2);
  EXPECT_EQ(wpGlobals.solutionMethod, 1);
  EXPECT_EQ(wpGlobals.LoadFactorTable[3], 1.0);
  EXPECT_EQ(wpGlobals.elementOrder, 2);
  EXPECT_EQ(t20->order, 2);
}

// A study file that cannot be read: message 201461 names it and the reason.
TEST_F(WpStudyFile, UnreadableStudyFileIsNamed) {
  struct Case {
    const char* name;
    const char* text;  // null: no such file
    const char* reason;
  };
  const Case cases[] = {
      {"none.udm", nullptr, "it cannot be opened (No such file or directory)"},
      {"text.udm", "this is no study\n", "it is not a study file, or it is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir() / c.name).string();
    // With a null text nothing is written and the path names no file.
    if (c.text) std::ofstream(path) << c.text;
    wpRawMessages();
    // Capturing starts before the open, as the raw record goes to stdout while the study is being
    // read.
    testing::internal::CaptureStdout();
    EXPECT_EQ(open(path), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    // Done before the checks, so that a failing one does not leave raw messages on for later
    // tests.
    wpMessagesReset();
    EXPECT_NE(out.find("201461\n2\n" + path + "\n" + c.reason + "\n0\n"), std::string::npos) << out;
    // A refused file must not remain as the current study.
    EXPECT_EQ(wpStudyModel(), nullptr);
  }
}

TEST_F(WpStudyFile, RefusedStudies) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  struct Case {
    const char* name;
    const char* record;
  };
  // Unlike an unreadable file, which gives a null model, these studies can be read but end the run
  // with status 1. In the second, element 21 names node 4, which the study does not have.
  for (const Case c : {Case{"wp_wedge.udm", "^201424\n0\n0\n$"},
                       Case{"wp_badcorner.udm", "^201441\n3\nTET4\n21\n4\n0\n$"}}) {
    SCOPED_TRACE(c.name);
    // The open happens in the child process only, so model_ stays null here.
    EXPECT_EXIT(
        {
          wpRawMessagesToStderr();
          open(fixture(c.name));
        },
        testing::ExitedWithCode(1), c.record);
  }
}

}  // namespace

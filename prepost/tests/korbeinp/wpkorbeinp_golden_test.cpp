// Whole engine input files of small generated studies, written by the pre-processing entry of
// the program, against committed files (prepost/tests/data/korbe). With
// TETSOLVE_UPDATE_GOLDEN=1 the files are written anew instead (to be checked by hand).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "prepost/wpprerun.h"
#include "testsupport/files.h"
#include "testsupport/golden.h"
#include "testsupport/tempdir.h"
#include "wpkorbeinp_readback.h"
#include "wpmsg.h"

namespace fs = std::filesystem;

namespace {

using testsupport::readFile;

struct Case {
  const char* name;
  const char* generator;  // arguments of tests/tools/gen_study.py
  int order;              // element-order setting of the command line
  int32_t wantNodes;
  int32_t wantNeighbours;
};

class WpKorbeGolden : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    wpGlobalsReset();
    old_ = fs::current_path();
    fs::current_path(dir_);  // the banner names the study file as given: keep it relative
    wpRawMessages();
  }
  void TearDown() override {
    wpMessagesReset();
    fs::current_path(old_);
    wpGlobalsReset();
  }
  const testsupport::TempDir tmp_{"wpkorbe_golden_"};
  const fs::path dir_ = tmp_.path();
  fs::path old_;
};

// The pre-processing of the program entry up to the engine input file.
void runPreprocessing(const std::string& study, int order, int32_t* nodes, int32_t* neighbours) {
  WpGlobals& g = wpGlobals;
  g.elementOrder = order;
  wpSetName(g.studyFile, study.c_str());
  make_job_file_names();
  EXPECT_EQ(run_pre_processing(0, 0, nodes, neighbours), WP_PRE_ENGINE_INPUT);
}

TEST_P(WpKorbeGolden, MatchesTheCommittedFile) {
  const Case& c = GetParam();
  const std::string study = std::string(c.name) + ".udm";
  const std::string cmd = "python3 " TETSOLVE_SOURCE_DIR "/tests/tools/gen_study.py -o '" +
                          (dir_ / study).string() + "' " + c.generator;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  int32_t nodes = -1, neighbours = -1;
  testing::internal::CaptureStdout();
  runPreprocessing(study, c.order, &nodes, &neighbours);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(nodes, c.wantNodes);
  EXPECT_EQ(neighbours, c.wantNeighbours);
  const std::string got = readFile(dir_ / (std::string(c.name) + "_k.inp"));
  const fs::path golden = fs::path(TEST_DATA_DIR) / "korbe" / (std::string(c.name) + "_k.inp");
  if (testsupport::regenerateGolden()) {
    testsupport::writeFile(golden, got);
    GTEST_SKIP() << "written " << golden;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden;
  EXPECT_EQ(got, readFile(golden));
}

// The mid-side nodes of a clamped face are clamped with their end nodes; those of a face with a
// prescribed displacement are held as it is, with their own penalty loads (the end nodes' value:
// here the same at both ends); those inside the body stay free. Corners are labelled 1 to 12
// in this 2 x 1 x 1 box (1 mm cells), mid-side nodes follow.
TEST_F(WpKorbeGolden, MidSideNodesOfHeldFacesAreHeldWithTheirEnds) {
  const std::string cmd = "python3 " TETSOLVE_SOURCE_DIR "/tests/tools/gen_study.py -o '" +
                          (dir_ / "held.udm").string() +
                          "' --box 0.002 0.001 0.001 --cells 2 1 1 --clamp xmin "
                          "--displacement xmax 0.0001 0 0";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  int32_t nodes = -1, neighbours = -1;
  testing::internal::CaptureStdout();
  runPreprocessing("held.udm", 2, &nodes, &neighbours);
  testing::internal::GetCapturedStdout();
  const wpreadback::EngineView e = wpreadback::readBack(readFile(dir_ / "held_k.inp"));
  constexpr long long kCorners = 12;
  int clampedMidSides = 0, movedMidSides = 0, freeMidSides = 0;
  for (const auto& [label, xyz] : e.coords) {
    const long long set = e.nodeInts.at(label)[0];
    if (label <= kCorners) continue;
    const auto load = e.nodalLoads.find(label);
    if (xyz[0] == 0.0 || xyz[0] == 2.0) {
      ASSERT_GT(set, 0) << label;
      ASSERT_LE(set, static_cast<long long>(e.springs.size()));
      const auto& v = e.springs[static_cast<size_t>(set - 1)];
      if (xyz[0] == 0.0) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(v[k], 1e49) << label;
        EXPECT_EQ(load, e.nodalLoads.end()) << label;
        ++clampedMidSides;
      } else {
        // x held at 0.1 mm: the penalty 5e48 and its load 0.1 x 5e48; y and z held at zero.
        EXPECT_EQ(v[0], 5e48) << label;
        EXPECT_EQ(v[1], 1e49) << label;
        EXPECT_EQ(v[2], 1e49) << label;
        ASSERT_NE(load, e.nodalLoads.end()) << label;
        EXPECT_DOUBLE_EQ(load->second[0], 0.1 * 5e48) << label;
        EXPECT_EQ(load->second[1], 0.0);
        EXPECT_EQ(load->second[2], 0.0);
        ++movedMidSides;
      }
    } else {
      EXPECT_EQ(set, 0) << "mid-side node " << label << " at x = " << xyz[0];
      EXPECT_EQ(load, e.nodalLoads.end()) << label;
      ++freeMidSides;
    }
  }
  // Each end face is one cell: four edges and one diagonal.
  EXPECT_EQ(clampedMidSides, 5);
  EXPECT_EQ(movedMidSides, 5);
  EXPECT_GT(freeMidSides, 0);
}

const Case kCases[] = {
    // 4-node plate, clamped at x = 0, a force on the far edge.
    {"plate4", "--plate 0.004 0.003 0.001 --cells 2 2 1 --clamp xmin --force xmax 0 0 -3", 1, 18,
     10},
    // One 10-node cell: pressure on top, supports at the bottom, a prescribed displacement.
    {"cube10",
     "--box 0.002 0.002 0.002 --cells 1 1 1 --support zmin 1,1,1 --pressure zmax 1e5 "
     "--displacement xmax 0.0001 0 0",
     2, 27, 26},
    // Automatic order on a 0.6 mm plate (10-node), nonlinear, tractions on the far edge.
    {"thin", "--plate 0.004 0.004 0.0006 --cells 2 2 1 --analysis 2 --clamp xmin "
             "--traction xmax 1e5 0 0 --param 672=10 --param 683=0.5",
     0, 75, 41},
    // 4-node box clamped at one end, a pressure on the other: face loads as edge sets.
    {"pressbox", "--box 0.004 0.002 0.002 --cells 4 2 2 --clamp xmin --pressure xmax 2e5", 1, 45,
     14},
    // 4-node box clamped at its bottom, pressed on top, with a steel insert in its middle.
    {"insert4",
     "--box 0.004 0.004 0.002 --cells 4 4 2 --clamp zmin --pressure zmax 1e5 "
     "--insert 0.001 0.003 0.001 0.003 0 0.002",
     1, 75, -14},
};

INSTANTIATE_TEST_SUITE_P(Studies, WpKorbeGolden, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

// Job helpers: job file names, removal of the temporary files, card A of an existing engine
// input file, the interface-results probe and the whole-model activity states.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "rltdb/rltdbcalls.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"
#include "wpfixture.h"
#include "wpmsg.h"

namespace fs = std::filesystem;

namespace {

// The job helpers take their file names from wpGlobals, which outlives a single test, so it is
// reset on both sides of each one: a name left by an earlier test would otherwise be picked up
// here.
class WpJob : public testing::Test {
 protected:
  void SetUp() override { wpGlobalsReset(); }
  void TearDown() override { wpGlobalsReset(); }
  std::string path(const std::string& name) const { return tmp_.file(name); }
  static void write(const std::string& file, const std::string& text) {
    testsupport::writeFile(file, text);
  }
  // A death-test child runs the test again from the start: it inherits the directory of
  // its parent through the environment, and the parent removes it.
  const testsupport::TempDir tmp_{"wpjob_", "WPJOB_TEST_DIR"};
  // Must stay below tmp_: members are initialised in the order of their declaration, and this one
  // copies the path out of it.
  const fs::path dir_ = tmp_.path();
};

// Each row sets the three names the helper starts from and checks the base it settles on. An empty
// base is derived from the study name and stored back in outputBase; a given one wins over the
// study.
TEST_F(WpJob, NamesFollowTheOutputBase) {
  struct Case {
    const char* study;
    const char* base;
    const char* interface;
    const char* wantBase;
    const char* wantInterface;
  };
  // Only a dot inside the last path component, and not at its start, begins an extension. So
  // "a/b.c.udm" loses just ".udm", while "dir.v2/plate", "../plate" and "x/.hidden" stay whole.
  const Case cases[] = {
      {"plate.udm", "/runs/a/job7", "", "/runs/a/job7", ""},
      {"plate.udm", "", "", "plate", ""},
      {"dir.v2/plate.udm", "", "", "dir.v2/plate", ""},
      {"dir.v2/plate", "", "", "dir.v2/plate", ""},
      {"../plate", "", "", "../plate", ""},
      {"a/b.c.udm", "", "/mould/flow", "a/b.c", "/mould/flow"},
      {"x/.hidden", "", "", "x/.hidden", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.study);
    wpGlobalsReset();
    wpSetName(wpGlobals.studyFile, c.study);
    wpSetName(wpGlobals.outputBase, c.base);
    wpSetName(wpGlobals.interfaceName, c.interface);
    make_job_file_names();
    const std::string b = c.wantBase, i = c.wantInterface;
    EXPECT_EQ(wpGlobals.outputBase, b);
    EXPECT_EQ(wpGlobals.jseFile, b + ".jse");
    EXPECT_EQ(wpGlobals.engineInputFile, b + "_k.inp");
    EXPECT_EQ(wpGlobals.engineOutputFile, b + "_k.out");
    EXPECT_EQ(wpGlobals.coarseResultsFile, b + ".ow3");
    EXPECT_EQ(wpGlobals.interfaceResultsFile, i + ".lsp");
    EXPECT_EQ(wpGlobals.secondInterfaceFile, i + ".oo1");
    // By now outputBase is filled in, so this call takes the path of a given base instead of
    // deriving one from the study.
    make_job_file_names();  // again: nothing doubles
    EXPECT_EQ(wpGlobals.engineInputFile, b + "_k.inp");
  }
}

TEST_F(WpJob, RemoveTempFilesDeletesOnlyTheThreeJobFiles) {
  wpSetName(wpGlobals.outputBase, path("job").c_str());
  make_job_file_names();
  // The first two must go and the last two must stay. "job.out" is the near miss: the engine
  // output is "job_k.out", so a removal that matched on the extension would wrongly take it.
  for (const char* suffix : {".jse", "_k.inp", ".ow3", ".out"}) write(path("job") + suffix, "x");
  // The engine output file is missing: no complaint.
  remove_temp_files();
  EXPECT_FALSE(fs::exists(path("job.jse")));
  EXPECT_FALSE(fs::exists(path("job_k.inp")));
  EXPECT_TRUE(fs::exists(path("job.ow3")));
  EXPECT_TRUE(fs::exists(path("job.out")));
  // With all of its files already gone, a further call must still return quietly.
  remove_temp_files();
}

TEST_F(WpJob, CardAOfTheEngineInput) {
  struct Case {
    const char* name;
    std::string cardA;
    int32_t nodes, neighbours, code;
  };
  // A card is seven fields of ten columns and two of five, 80 characters in all, so the buffer has
  // room to spare.
  char full[128];
  // Values that fill their fields leave no blank between them.
  std::snprintf(full, sizeof full, "%10d%10d%10d%10d%10d%10d%10d%5d%5d", -3, 5, 1234567890, 99,
                2000000000, 1500000000, 4, -1234, 17);
  char usual[128];
  std::snprintf(usual, sizeof usual, "%10d%10d%10d%10d%10d%10d%10d%5d%5d", 2, 2, 1520, 5811, 1520,
                5811, 3, 27, 14);
  // The node count is the third number, the code the seventh and the neighbour count the eighth.
  // In the full card "20000000001500000000" and "4-1234" run together, so splitting at blanks
  // would miscount and the fields have to be cut by column. The last row is the opposite: its
  // numbers ignore the columns and are found only by splitting at blanks. It also has no ninth
  // number, which is therefore not required.
  const Case cases[] = {
      {"as written", usual, 1520, 27, 3},
      {"full fields", full, 1234567890, -1234, 4},
      {"free format", "3 5 77 8 9 10 5 -31", 77, -31, 5},
  };
  wpSetName(wpGlobals.engineInputFile, path("j_k.inp").c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(path("j_k.inp"),
          "KORBE  V.6.0.0\n Warpage analysis using Tetrahedral elements\n" + c.cardA + "\n");
    // None of the rows expects -1, so an output the reader leaves unset shows up as a failure.
    int32_t nodes = -1, neighbours = -1, code = -1;
    read_korbe_input_sizes(&nodes, &neighbours, &code);
    EXPECT_EQ(nodes, c.nodes);
    EXPECT_EQ(neighbours, c.neighbours);
    EXPECT_EQ(code, c.code);
  }
}

TEST_F(WpJob, UnreadableEngineInputEndsTheRun) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  wpSetName(wpGlobals.engineInputFile, path("missing_k.inp").c_str());
  int32_t a, b, c;
  // EXPECT_EXIT matches what the child process writes on standard error, hence the switch of the
  // message records to that stream before the read.
  const auto read = [&] {
    wpRawMessagesToStderr();
    read_korbe_input_sizes(&a, &b, &c);
  };
  // The pattern is anchored at both ends, so any additional output fails the test too; only the
  // directory in front of the file name is left open.
  EXPECT_EXIT(read(), testing::ExitedWithCode(1),
              "^201443\n2\n[^\n]*/missing_k.inp\nNo such file or directory\n0\n$");
  wpSetName(wpGlobals.engineInputFile, path("short_k.inp").c_str());
  // In turn: an empty file, one that ends before its third line, a card with too few numbers, and
  // a card whose eighth entry is not a number.
  for (const char* text : {"", "KORBE  V.6.0.0\n title\n", "KORBE\n title\n  1  2  3\n",
                           "KORBE\n title\n 1 2 3 4 5 6 7 x\n"}) {
    SCOPED_TRACE(text);
    write(path("short_k.inp"), text);
    EXPECT_EXIT(read(), testing::ExitedWithCode(1),
                "^201443\n2\n[^\n]*/short_k.inp\nits third line is not the first control card "
                "\\(eight whole numbers\\)\n0\n$");
  }
  // A file without line ends, or an over-long title, is read no further than the longest
  // line; the longest line itself is read.
  const std::string cardA =
      "         2         5        18        24        18        24         3   10    6\n";
  const struct {
    std::string text;
    const char* line;  // "" when the file is read
  } lengths[] = {
      {std::string(200000, ' '), "1"},
      {"KORBE  V.6.0.0\n" + std::string(65537, 't') + "\n" + cardA, "2"},
      {"KORBE  V.6.0.0\n" + std::string(65536, 't') + "\r\n" + cardA, ""},
  };
  for (const auto& k : lengths) {
    SCOPED_TRACE(k.line);
    write(path("short_k.inp"), k.text);
    // A successful read does not end the process, so it runs here rather than in a child, where
    // the values it stores would be lost to the check. 18 is the third number of cardA.
    if (!*k.line) {
      read_korbe_input_sizes(&a, &b, &c);
      EXPECT_EQ(a, 18);
      continue;
    }
    EXPECT_EXIT(read(), testing::ExitedWithCode(1),
                std::string("^201443\n2\n[^\n]*/short_k.inp\nits line ") + k.line +
                    " is longer than 65536 characters\n0\n$");
  }
}

TEST_F(WpJob, InterfaceResultsNeedDataSet1302) {
  // Without "-interface" the name is ".lsp", which does not open.
  make_job_file_names();
  EXPECT_STREQ(wpGlobals.interfaceResultsFile, ".lsp");
  EXPECT_EQ(has_interface_results(), 0);

  const float v[3] = {1.0f, 2.0f, 3.0f};
  const int labels[3] = {1, 2, 3};
  // Both files are valid databases of the same shape and differ only in the data set number, so
  // the answer for 1301 shows that opening the file is not enough.
  for (int id : {1301, 1302}) {
    SCOPED_TRACE(id);
    const std::string base = path("flow" + std::to_string(id));
    CRltDatabase* db = RltDbOpen((base + ".lsp").c_str(), 1);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(RltDbWriteIdBlock(db, 0, 3, labels), 1);
    ASSERT_GT(RltDbWriteNddt(db, id, 0, 0, nullptr, 3, v, 1, 0), 0);
    // The probe opens the file by name for itself, so the writer has to be finished with it first.
    RltDbClose(db);
    wpSetName(wpGlobals.interfaceName, base.c_str());
    make_job_file_names();
    EXPECT_EQ(has_interface_results(), id == 1302 ? 1 : 0);
  }
  // A database named ".lsp" in the working folder is not taken without "-interface".
  const fs::path cwd = fs::current_path();
  // The copy does contain data set 1302. With the working folder moved next to it, the name ".lsp"
  // would open and pass the probe, so a result of 0 can come only from the empty interface name.
  fs::copy_file(path("flow1302.lsp"), path(".lsp"));
  fs::current_path(dir_);
  wpSetName(wpGlobals.interfaceName, "");
  make_job_file_names();
  EXPECT_EQ(has_interface_results(), 0);
  // The working folder belongs to the whole process: later tests would inherit it, and the fixture
  // is about to remove this directory.
  fs::current_path(cwd);
  // Not a results database at all.
  write(path("junk.lsp"), "not a database");
  wpSetName(wpGlobals.interfaceName, path("junk").c_str());
  make_job_file_names();
  EXPECT_EQ(has_interface_results(), 0);
}

using WpStates = WpStudyTest;

TEST_F(WpStates, ActivateAllKeepsInsertsAndSecondShot) {
  cubeNodes(1);
  tet(1, 40900, 1, 1, 2, 4, 6);
  tet(2, 40905, 1, 1, 3, 4, 7);
  tet(3, 50402, 1, 1, 6, 7, 5);
  tet(4, 40900, 1, 4, 7, 6, 8);
  model_ = wpReadCurrentModel();
  // Covers each state from 0 to 7 once. Only 4 and 5 survive the call; the others, 6 and 7
  // included, become 3. Tetrahedra follow the same rule below.
  const int32_t before[8] = {0, 1, 2, 4, 5, 6, 7, 3};
  for (int i = 0; i < 8; ++i) model_->nodes[i]->state = before[i];
  const int32_t tetBefore[4] = {1, 4, 5, 2};
  for (int i = 0; i < 4; ++i) model_->tets[i]->state = tetBefore[i];
  activate_all(model_);
  const int32_t after[8] = {3, 3, 3, 4, 5, 3, 3, 3};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(model_->nodes[i]->state, after[i]) << i + 1;
  const int32_t tetAfter[4] = {3, 4, 5, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(model_->tets[i]->state, tetAfter[i]) << i + 1;
  // A null model is accepted and ignored.
  activate_all(nullptr);
}

// Tetrahedra 1 and 2 carry the insert numbers 40905 and 40911 and get state 3 with all their
// corners; the 40900 ones get 2.
TEST_F(WpStates, InsertRegion) {
  cubeNodes(1);
  node(9, 2, 2, 2);
  tet(1, 40905, 1, 1, 2, 4, 6);
  tet(2, 40911, 1, 1, 3, 4, 7);
  tet(3, 40900, 1, 1, 6, 7, 5);
  tet(4, 40900, 1, 4, 7, 6, 8);
  tet(7, 40912, 1, 4, 7, 6, 9);  // left out of the model: nothing to mark
  model_ = wpReadCurrentModel();
  mark_insert_region(model_);
  // A corner shared by both kinds counts as insert: nodes 1, 6 and 7 also belong to tetrahedron 3
  // and still get 3. Nodes 5 and 8 touch only 40900 elements. Node 9 is used by no tetrahedron of
  // the model, yet it is set to 2 as well.
  const int32_t nodes[9] = {3, 3, 3, 3, 2, 3, 3, 2, 2};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(model_->nodes[i]->state, nodes[i]) << i + 1;
  EXPECT_EQ(model_->tets[0]->state, 3);
  EXPECT_EQ(model_->tets[1]->state, 3);
  EXPECT_EQ(model_->tets[2]->state, 2);
  EXPECT_EQ(model_->tets[3]->state, 2);
}

}  // namespace

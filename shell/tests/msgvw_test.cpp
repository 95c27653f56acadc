/*
 * Sends messages through the three entry points msgPut, msgPutSimple and MSGPUT and compares what
 * reaches the screen, run.out, run.log and run.err with exact text. A fixture writes a small
 * catalogue into a temporary directory, and parse() points the output there. Message state is
 * global, so it is reset around each test, and the files are read only after msgClose().
 */
#include "shell/msgvw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/cmdline.h"
#include "shell/msgcat.h"
#include "testsupport/envguard.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"

namespace fs = std::filesystem;

namespace {

// The last number of an MSCD line is the one that run.err repeats: 200 ends in 11 and is logged as
// "IDMSG=200 11". Record 500 is malformed on purpose, and 98000 supplies the text of the repeat
// summary.
const char* kCatalogue =
    "MSCD 100 1 0 0 0 0 1 1\n"
    "Info about %s: %d items\n"
    " ,0,1\n"
    "MSCD 200 1 0 0 0 0 1 11\n"
    "Warning number %d\n"
    " ,0,1\n"
    "MSCD 300 1 0 0 0 0 1 19\n"
    "Error in %s\n"
    "MSCD 400 1 0 0 0 0 1 1\n"
    "Value %8.2f\n"
    " ,0,1\n"
    "MSCD 90040 1 0 0 0 0 1 1\n"
    "Check mode.\n"
    "MSCD 500 0 1 0 0 1 1 19\n"
    "broken: repeated lines but nothing before them\n"
    "MSCD 98000 1 1 0 0 2 1 1\n"
    "Repeated warnings:\n"
    "  %d shown %d times\n"
    " ,0,1,2\n"
    ",0,2,2\n";

using testsupport::readFile;

class MsgOutput : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path cat = dir_ / "kvmesage.dat";
    testsupport::writeFile(cat, kCatalogue);
    dat_.set(dir_.string());
    msgCatalogueReset();
    msgCatalogueSetPath(cat.c_str());
    msgOutputReset();
    // Clears a value inherited from the caller's environment, so a log appears only where a test
    // asks for one.
    log_.unset();
  }
  void TearDown() override {
    msgOutputReset();
    msgCatalogueReset();
    cmdReset();
  }
  void parse(std::vector<std::string> extra) {
    cmdReset();
    std::vector<std::string> args = {"tetsolve", "-output", (dir_ / "run").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    // The pointers refer into the strings of args, so args must be complete before they are
    // collected; a later insertion could move the strings.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    int argc = static_cast<int>(argv.size());
    cmdParse(&argc, argv.data());
  }
  // Sends one message of each class.
  void sendThree() {
    const char* s[] = {"plate.udm"};
    float v[] = {42.0f};
    int id = 100, ns = 1, nv = 1;
    msgPut(&id, &ns, s, &nv, v);
    msgPutSimple(200, nullptr, 1, v);
    msgPutSimple(300, "the mesh", 0, nullptr);
  }
  // Order matters: dir_ is initialised from tmp_, and as members are destroyed in reverse, the
  // environment guards go before the directory.
  const testsupport::TempDir tmp_{"msgvw_"};
  const fs::path dir_ = tmp_.path();
  const testsupport::EnvGuard dat_{"TETSOLVE_DAT"}, log_{"ZKRN_OUTPUT_SOLVER_LOG"};
};

TEST_F(MsgOutput, RecordLogErrorFilesAndScreen) {
  log_.set("1");
  parse({});
  testing::internal::CaptureStdout();
  sendThree();
  const std::string screen = testing::internal::GetCapturedStdout();
  msgClose();
  EXPECT_EQ(screen, "Info about plate.udm: 42 items\nWarning number 42\nError in the mesh\n");
  // A record is the id, the string count, the strings, the value count and the values, one per
  // line. Message 200 has no string, so its record reads 200, 0, 1, 42.
  EXPECT_EQ(readFile(dir_ / "run.out"),
            "100\n1\nplate.udm\n1\n42\n"
            "200\n0\n1\n42\n"
            "300\n1\nthe mesh\n0\n");
  EXPECT_EQ(readFile(dir_ / "run.log"), screen);
  EXPECT_EQ(readFile(dir_ / "run.err"),
            "IDMSG=200 11\n200\n0\n1\n42\n"
            "IDMSG=300 19\n300\n1\nthe mesh\n0\n");
}

TEST_F(MsgOutput, LogOnlyWithANonZeroNumber) {
  for (const char* value : {"0", "abc", ""}) {
    SCOPED_TRACE(value);
    // Each pass starts from fresh output state and without a run.log, so an earlier pass cannot
    // decide the result.
    msgOutputReset();
    fs::remove(dir_ / "run.log");
    log_.set(value);
    parse({});
    testing::internal::CaptureStdout();
    msgPutSimple(400, nullptr, 1, std::vector<float>{1.5f}.data());
    testing::internal::GetCapturedStdout();
    msgClose();
    EXPECT_FALSE(fs::exists(dir_ / "run.log"));
    EXPECT_TRUE(fs::exists(dir_ / "run.out"));
  }
}

TEST_F(MsgOutput, RawModeWritesRecordsToStandardOutputOnly) {
  parse({"-mes", "raw"});
  testing::internal::CaptureStdout();
  sendThree();
  msgClose();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "100\n1\nplate.udm\n1\n42\n200\n0\n1\n42\n300\n1\nthe mesh\n0\n");
  EXPECT_FALSE(fs::exists(dir_ / "run.out"));
  EXPECT_EQ(readFile(dir_ / "run.err"),
            "IDMSG=200 11\n200\n0\n1\n42\nIDMSG=300 19\n300\n1\nthe mesh\n0\n");
}

TEST_F(MsgOutput, ScreenOffStillRecords) {
  parse({"-no_screen"});
  testing::internal::CaptureStdout();
  sendThree();
  msgClose();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(readFile(dir_ / "run.out").find("plate.udm"), std::string::npos);
}

TEST_F(MsgOutput, EngineBindingStringRules) {
  parse({});
  testing::internal::CaptureStdout();
  // The literal holds a blank, a NUL and "xyz", five characters in all. The text ends at the NUL
  // and the remaining blank counts as no string, so len comes back as 0 and the record has string
  // count 0.
  int len = 5;
  float v[] = {3.0f};
  MSGPUT(300, 1, len, " \0xyz", 0, v);
  EXPECT_EQ(len, 0);
  // The length limits the text: 4 keeps "mesh" and drops the X characters.
  int len2 = 4;
  MSGPUT(300, 1, len2, "meshXXXX", 0, v);
  testing::internal::GetCapturedStdout();
  msgClose();
  EXPECT_EQ(readFile(dir_ / "run.out"), "300\n0\n0\n300\n1\nmesh\n0\n");
  EXPECT_EQ(readFile(dir_ / "run.err"), "IDMSG=300 19\n300\n0\n0\nIDMSG=300 19\n300\n1\nmesh\n0\n");
}

TEST_F(MsgOutput, UnknownIdIsRecordedButNotShown) {
  parse({});
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  msgPutSimple(777, "lost?", 0, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  msgClose();
  EXPECT_EQ(readFile(dir_ / "run.out"), "777\n1\nlost?\n0\n");
  // An id missing from the catalogue still gets its record in run.out, but no run.err entry.
  EXPECT_FALSE(fs::exists(dir_ / "run.err"));
  EXPECT_NE(err.find("Msg. #777 does not exist"), std::string::npos);
}

TEST_F(MsgOutput, BrokenRecordStillRecordsTheMessage) {
  parse({});
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  float v[] = {2.5f};
  msgPutSimple(500, "x", 1, v);
  msgPutSimple(500, "y", 1, v);
  const std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  msgClose();
  EXPECT_EQ(readFile(dir_ / "run.out"), "500\n1\nx\n1\n2.5\n500\n1\ny\n1\n2.5\n");
  // Two sends give two records but a single complaint on stderr, hence the exact comparison.
  EXPECT_EQ(err, "ERROR: Error in MSCD \n500\n");
}

TEST_F(MsgOutput, RepeatSummaryAfterTwentyOneWarnings) {
  parse({});
  testing::internal::CaptureStdout();
  float v[] = {1.0f};
  for (int i = 0; i < 21; ++i) msgPutSimple(200, nullptr, 1, v);
  // Closing prints the summary, so the capture must still be running here. The id and its count
  // fill the repeated line: 200 and 21.
  msgClose();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Repeated warnings:\n 200 shown 21 times\n"), std::string::npos);
  // The summary reaches the screen only: the record file is closed before it.
  EXPECT_EQ(readFile(dir_ / "run.out").find("98000"), std::string::npos);
}

TEST_F(MsgOutput, CheckModeNoticeOnlyInCheckMode) {
  parse({});
  testing::internal::CaptureStdout();
  msgCheckModeNotice();
  // Set after parse(), which resets the options; only the second notice call prints.
  cmdOptions().checkMode = 1;
  msgCheckModeNotice();
  msgClose();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Check mode.\n");
}

}  // namespace

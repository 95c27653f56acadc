// Engine error boxes by code: the golden boxes of every code on the three units, the classes
// and the closing of the engine's files.
#include "control/errmsg.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/fileopen.h"
#include "control/tests/consolefix.h"
#include "control/tests/rawmsg.h"
#include "shell/cmdline.h"
#include "shell/msgcat.h"
#include "shell/msgvw.h"
#include "testsupport/envguard.h"
#include "testsupport/golden.h"
#include "unitio/units.h"

namespace {

using kortest::slurp;

class Errmsg : public kortest::Console {
 protected:
  // The records of the fatal codes' messages go to standard output.
  void SetUp() override {
    Console::SetUp();
    messages_.emplace();
  }
  void TearDown() override {
    messages_.reset();
    Console::TearDown();
  }
  void connect(int unit, const std::string& name) {
    unitio::OpenRequest req;
    req.file = file(name);
    req.status = unitio::FileStatus::Unknown;
    ASSERT_EQ(unitio::unitOpen(unit, req), 0);
  }
  // Summary, screen and listing on fresh files.
  void openThree() {
    for (int u : {54, 6, 8}) {
      std::filesystem::remove(file("u" + std::to_string(u)));
      connect(u, "u" + std::to_string(u));
    }
  }
  // Runs ERRMSG; the exit status of its stop, or -1 when it returned.
  int report(int code, std::string_view context = "CONTEXT OF THE TEST", int nunit = 3) {
    try {
      ERRMSG(code, 123, 45, 1.5, -2.25, context, nunit);
    } catch (const EngineStop& s) {
      return s.status();
    }
    return -1;
  }
  std::string unitText(int u) {
    unitio::unitClose(u);
    return slurp(file("u" + std::to_string(u)));
  }

 private:
  std::optional<kortest::RawMessages> messages_;
};

TEST_F(Errmsg, GoldenBoxesOfEveryCode) {
  std::string all;
  for (int code = 0; code <= 72; ++code) {
    openThree();
    const int status = report(code);
    const std::string summary = unitText(54);
    all += "==== code " + std::to_string(code) + (status == 1 ? " stops" : " returns") + "\n" +
           summary;
    // The screen and the listing show the same box (the heading-only codes go to the summary
    // alone); the stop adds its line on the screen.
    const std::string box = code >= 44 && code <= 49 ? "" : summary;
    EXPECT_EQ(unitText(6), box + (status == 1 ? "STOP STOP\n" : "")) << code;
    EXPECT_EQ(unitText(8), box) << code;
  }
  const std::string golden =
      std::string(KORBE_TEST_DATA_DIR) + "/control/tests/data/errmsg_boxes.txt";
  if (testsupport::regenerateGolden()) kortest::spit(golden, all);
  EXPECT_EQ(all, slurp(golden));
}

TEST_F(Errmsg, ClassesAndUnits) {
  const std::string heading =
      "\n\n                           ***********************\n"
      "                           *                     *\n"
      "                           *    ERROR NO.  45    *\n"
      "                           *                     *\n"
      "                           ***********************\n\n\n";
  openThree();
  EXPECT_EQ(report(45, "PHASE"), -1);  // heading only, summary unit only
  EXPECT_EQ(unitText(54), heading + "               INPUT OF PHASE\n               " +
                              std::string(50, '-') + "\n\n");
  EXPECT_EQ(unitText(6), "");
  EXPECT_EQ(unitText(8), "");
  openThree();
  EXPECT_EQ(report(41, "SOLUTION CONTROL", 2), -1);  // a warning on two units
  EXPECT_NE(unitText(54), "");
  EXPECT_NE(unitText(6), "");
  EXPECT_EQ(unitText(8), "");
  openThree();
  EXPECT_EQ(report(34, "none"), -1);  // no context line; the integer twice
  EXPECT_EQ(
      unitText(54).substr(heading.size()),
      "               WARNING: NOT ENOUGH ITERATION VECTORS (min = 123), NC RESET TO 123\n\n");
  openThree();
  EXPECT_EQ(report(50, "WORDS OF THE ELEMENT GROUP                        "), 1);
  const std::string u8 = unitText(8);
  EXPECT_NE(u8.find("INPUT OF WORDS OF THE ELEMENT GROUP                        \n"),
            std::string::npos);
  EXPECT_NE(u8.find("NOT ENOUGH STORAGE FOR WORDS OF THE ELEMENT GROUP                        \n"),
            std::string::npos);
  openThree();
  EXPECT_EQ(report(1000), 1);  // unknown: reported, fatal
  EXPECT_NE(unitText(6).find("UNKNOWN ERROR CODE        1000"), std::string::npos);
  openThree();
  EXPECT_EQ(report(-5), 1);  // below 1: the text of code 1
  EXPECT_NE(unitText(6).find("IMPOSSIBLE CONTROL NUMBER"), std::string::npos);
}

// Fatal errors inside a parallel loop: the error reported after the loop is that of the first
// failing item in loop order, though later items fail earlier in time (item 5 waits before it
// fails, items 6 and 7 fail at once); the items before it all run, and the box is the one
// ERRMSG writes outside a loop.
TEST_F(Errmsg, ParallelLoopReportsItsFirstFailureInLoopOrder) {
  constexpr int kItems = 64, kFirst = 5, kCode = 56, kUnits = 3;
  const int item = kFirst + 1;
  openThree();
  try {
    ERRMSG(kCode, item, 0, 0.0, 0.0, "JACOBIAN DETERMINANT", kUnits);
  } catch (const EngineStop&) {
  }
  const std::string want = unitText(8);
  ASSERT_NE(want.find("ERROR NO.  56"), std::string::npos) << want;

  openThree();
  const int saved = omp_get_max_threads();
  omp_set_num_threads(8);
  FirstFailure failure;
  std::vector<char> ran(kItems, 0);
#pragma omp parallel for schedule(static, 1)
  for (int i = 0; i < kItems; ++i) {
    if (failure.skip(i)) continue;
    ran[i] = 1;
    try {
      if (i == kFirst) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (i == kFirst || (i > kFirst && i % 3 != 2))
        ERRMSG(kCode, i + 1, 0, 0.0, 0.0, "JACOBIAN DETERMINANT", kUnits);
    } catch (...) {
      failure.keep(i);
    }
  }
  omp_set_num_threads(saved);
  ASSERT_TRUE(failure.failed());
  for (int i = 0; i <= kFirst; ++i) EXPECT_TRUE(ran[i]) << i;
  EXPECT_THROW(ERRMSGREPLAY(failure.error()), EngineStop);
  EXPECT_EQ(unitText(8), want);
}

// The engine's files as units on files named after them.
class ErrmsgFiles : public Errmsg {
 protected:
  void openEngineFiles() {
    openThree();
    for (int u : {51, 52, 56, 9, 50, 3, 21, 7}) connect(u, "f" + std::to_string(u));
  }
  bool kept(int u) { return exists("f" + std::to_string(u)); }
};

TEST_F(ErrmsgFiles, InputErrorDeletesTheRestartFile) {
  for (int code : {40, 51}) {
    openEngineFiles();
    EXPECT_EQ(report(code), 1);
    EXPECT_TRUE(exists("u54") && exists("u8") && kept(51)) << code;
    EXPECT_FALSE(kept(52)) << code;
    // The stop deletes the scratch files of a run that is not a restart.
    for (int u : {56, 9, 50, 3, 7}) EXPECT_FALSE(kept(u)) << code << " unit " << u;
    EXPECT_TRUE(kept(21)) << code;  // the imperfection file stays after an input error
    if (code == 51) {
      EXPECT_NE(unitText(6).find("COMPUTATION OF CONTEXT"), std::string::npos);
    }
  }
}

TEST_F(ErrmsgFiles, ComputationErrorDeletesScratchFiles) {
  engineState().MODSIZ.RSTRT = kTrue;  // even in a restart run
  openEngineFiles();
  EXPECT_EQ(report(54), 1);
  for (int u : {56, 9, 50, 52, 3, 21}) EXPECT_FALSE(kept(u)) << u;
  EXPECT_TRUE(kept(51));
  EXPECT_TRUE(kept(7));  // the element-group file is left to the stop, which keeps it here
  EXPECT_TRUE(exists("u54") && exists("u8"));
}

TEST_F(ErrmsgFiles, WarningKeepsEverything) {
  openEngineFiles();
  EXPECT_EQ(report(13), -1);
  for (int u : {51, 52, 56, 9, 50, 3, 21, 7}) {
    int open = 1;
    INQUNI(u, " ", "O", " ", " ", &open);
    EXPECT_EQ(open, 0) << u;
  }
}

// The message output of a run beside the boxes: the shipped catalogue, the record file
// "run.out" in the test's folder, the engine listing "job_k.out".
class ErrmsgMessages : public Errmsg {
 protected:
  void SetUp() override {
    Errmsg::SetUp();
    cmdReset();
    std::snprintf(cmdOptions().outputBase, sizeof cmdOptions().outputBase, "%s",
                  file("run").c_str());
    msgOutputReset();
    engineState().ENGFIL.OUTNAM.set("job_k.out");
  }
  void TearDown() override {
    msgOutputReset();
    cmdReset();
    Errmsg::TearDown();
  }
  std::string records() { return slurp(file("run.out")); }
};

// A warning box or an error box leaves the message output as it was: later messages show
// their texts on the screen and go to the record file; an error box is followed by its record
// (the code and the engine listing), and the stop leaves the files open for the closing
// message.
TEST_F(ErrmsgMessages, BoxesLeaveTheMessageOutputAsItWas) {
  testing::internal::CaptureStdout();
  openThree();
  EXPECT_EQ(report(41, "SOLUTION CONTROL", 2), -1);
  msgPutSimple(200480, nullptr, 0, nullptr);
  openThree();
  EXPECT_EQ(report(50, "ELEMENT INFORMATION"), 1);
  msgPutSimple(200020, nullptr, 0, nullptr);
  const std::string screen = testing::internal::GetCapturedStdout();
  EXPECT_NE(screen.find(" The engine has read its input.\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" The engine stopped on its error 50: the error box above, also in the "
                        "engine listing job_k.out, says what is wrong.\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find(" The run ended because of an error"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("\n0\n0\n"), std::string::npos) << screen;  // no bare records
  EXPECT_EQ(records(), "200480\n0\n0\n200582\n1\njob_k.out\n1\n50\n200020\n0\n0\n");
}

TEST_F(ErrmsgMessages, AllocationStopMessageJobManagerAndStop) {
  const std::string notices = file("notices");
  const testsupport::EnvGuard noticeFile("TETSOLVE_JOB_NOTICE_FILE", notices);
  testing::internal::CaptureStdout();
  int status = -1;
  try {
    ALCSTP();
  } catch (const EngineStop& s) {
    status = s.status();
  }
  msgPutSimple(200020, nullptr, 0, nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.find(" The engine could not allocate the working storage"), 0u) << out;
  EXPECT_EQ(records(), "302137\n0\n0\n200020\n0\n0\n");  // no strings, no values
  EXPECT_EQ(slurp(notices), "failed\n");
}

}  // namespace

// Exit routine, usage and run notices.
#include "shell/exitrun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "msgrecords.h"
#include "shell/jobmgr.h"
#include "shell/sysinfo.h"
#include "testsupport/envguard.h"
#include "testsupport/files.h"

namespace {

using testsupport::readFile;
using Ids = std::vector<int>;

// Runs the exit routine and the run notices for real and checks what they leave behind: message
// records caught by MsgRecordCapture, lines in the notice file, standard output and the exit
// status. Calls that end the process run inside EXPECT_EXIT, whose statement executes in a child
// process, so the parent learns the results through files under the capture's directory. The
// capture must therefore exist before that statement and be read after it. Notices that return to
// their caller are called directly in the test process.
TEST(ExitRunDeathTest, ClosingMessagesAndStatuses) {
  struct Case {
    int status;
    bool debug;
    bool checkMode;
    int exitCode;
    Ids ids;
    const char* out;      // standard output
    const char* notices;  // job-manager notices
  };
  // Status 3 is the one status here whose exit code differs from it: it ends with 0. The debug
  // flag changes only the printed text, check mode appends id 90040 after the closing message, and
  // only status 1 tells the job manager.
  const Case cases[] = {
      {0, false, false, 0, {200010}, "", ""},
      {1, false, false, 1, {200020}, "", "failed\n"},
      {2, false, false, 2, {}, "", ""},
      {2, true, false, 2, {}, "\n Torvex checking ends successfuly .\n", ""},
      {3, false, false, 0, {}, "", ""},
      {3, true, false, 0, {}, "\n Torvex Intermediate File is generated successfuly.\n", ""},
      {4, false, false, 4, {200015}, "", ""},
      {4, false, true, 4, {200015, 90040}, "", ""},
      {1, false, true, 1, {200020, 90040}, "", "failed\n"},
      {7, false, false, 7, {}, "", ""},
  };
  for (const Case& c : cases) {
    MsgRecordCapture capture;
    const std::string out = capture.dir() + "/stdout";
    const std::string notices = capture.dir() + "/notices";
    // Redirection, variable and options are set inside the statement, so they change the child
    // alone. The empty pattern accepts whatever the child writes to stderr.
    EXPECT_EXIT(
        {
          setenv(kJobNoticeFileVariable, notices.c_str(), 1);
          if (!std::freopen(out.c_str(), "w", stdout)) std::abort();
          cmdOptions().checkMode = c.checkMode ? 1 : 0;
          exitRunSetDebug(c.debug ? 1 : 0);
          exit_run(c.status);
        },
        ::testing::ExitedWithCode(c.exitCode), "")
        << c.status;
    EXPECT_EQ(capture.ids(), c.ids) << c.status;
    EXPECT_EQ(readFile(out), c.out) << c.status;
    EXPECT_EQ(readFile(notices), c.notices) << c.status;
  }
}

// The quick form from a thread that is not the main one: the closing message, the message
// output closed, the status; the job manager is not told again, no exit handler runs.
TEST(ExitRunDeathTest, QuickFormEndsTheProcessFromAnyThread) {
  MsgRecordCapture capture;
  const std::string notices = capture.dir() + "/notices";
  const std::string marker = capture.dir() + "/handler";
  // If exit_run_quick returned, join would come back, the statement would run to its end and the
  // death test would fail.
  EXPECT_EXIT(
      {
        setenv(kJobNoticeFileVariable, notices.c_str(), 1);
        setenv("TETSOLVE_TEST_MARKER", marker.c_str(), 1);
        std::atexit([] {
          // std::atexit takes a plain function pointer, so the lambda cannot capture the marker
          // path and fetches it from the environment instead.
          if (std::FILE* f = std::fopen(std::getenv("TETSOLVE_TEST_MARKER"), "w")) std::fclose(f);
        });
        std::thread worker([] { exit_run_quick(1); });
        worker.join();
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(capture.ids(), Ids{200020});
  EXPECT_EQ(readFile(notices), "");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunNotices, ElapsedTimeAtItsBoundaries) {
  struct Case {
    int64_t seconds;
    std::vector<double> hoursMinutes;  // empty: no second message
  };
  // The second message starts at 60 seconds and both its parts are cut, not rounded: 3659 gives
  // hour 1 and minute 0, 3660 gives 1 and 1. Hours do not wrap at a day, so 90000 gives 25 and 0.
  const Case cases[] = {
      {0, {}},        {1, {}},        {59, {}},          {60, {0, 1}},
      {119, {0, 1}},  {120, {0, 2}},  {3599, {0, 59}},   {3600, {1, 0}},
      {3659, {1, 0}}, {3660, {1, 1}}, {86399, {23, 59}}, {90000, {25, 0}},
  };
  for (const Case& c : cases) {
    // Two different starts with the same difference must give the same records.
    for (int64_t start : {int64_t{0}, int64_t{1700000000}}) {
      MsgRecordCapture capture;
      ReportElapsedTime(start, start + c.seconds);
      const std::vector<MsgRecord> rec = capture.records();
      // This has to be an ASSERT, since the lines below index into rec.
      ASSERT_EQ(rec.size(), c.hoursMinutes.empty() ? 1u : 2u) << c.seconds;
      EXPECT_EQ(rec[0].id, 302134);
      EXPECT_EQ(rec[0].values, std::vector<double>{static_cast<double>(c.seconds)});
      EXPECT_TRUE(rec[0].strings.empty());
      if (rec.size() == 2) {
        EXPECT_EQ(rec[1].id, 221056);
        EXPECT_EQ(rec[1].values, c.hoursMinutes) << c.seconds;
      }
    }
  }
}

TEST(RunNotices, UsageAndRunHeader) {
  MsgRecordCapture capture;
  print_usage("/opt/bin/tetsolve");
  msgRunHeader();
  const std::vector<MsgRecord> rec = capture.records();
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(rec[0].id, 200005);
  EXPECT_EQ(rec[0].strings, std::vector<std::string>{"/opt/bin/tetsolve"});
  EXPECT_TRUE(rec[0].values.empty());
  EXPECT_EQ(rec[1].id, 14);
  EXPECT_TRUE(rec[1].strings.empty() && rec[1].values.empty());
}

TEST(RunNotices, HostInfo) {
  MsgRecordCapture capture;
  msgHostInfo(11);
  msgHostInfoNotice();
  SysInfo info{};
  // The expected values depend on the machine, so the test collects them itself instead of fixing
  // them.
  SysInfoCollect(&info);
  const std::vector<MsgRecord> rec = capture.records();
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(rec[0].id, 11);
  EXPECT_EQ(rec[0].strings,
            (std::vector<std::string>{info.hostName, info.osName, info.cpuDescription}));
  ASSERT_EQ(rec[0].values.size(), 2u);
  EXPECT_EQ(rec[0].values[0], info.processorCount);
  // The memory figure is divided by 1024 in float, hence the comparison with float tolerance.
  EXPECT_FLOAT_EQ(rec[0].values[1], info.physicalMemory / 1024.0f);
  EXPECT_EQ(rec[1].id, SysHyperThreadingEnabled() ? 15 : 11);
}

TEST(RunNoticesDeathTest, PartitionerFatalHook) {
  MsgRecordCapture capture;
  const std::string notices = capture.dir() + "/notices";
  EXPECT_EXIT(
      {
        setenv(kJobNoticeFileVariable, notices.c_str(), 1);
        metisErrorExit("***Memory allocation failed for %s. Requested size: %d bytes", "graph", 12);
      },
      ::testing::ExitedWithCode(1), "");
  const std::vector<MsgRecord> rec = capture.records();
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].id, 2);
  // The hook passes on the format text as it stands: "graph" and 12 are not filled in.
  EXPECT_EQ(rec[0].strings, std::vector<std::string>{
                                "***Memory allocation failed for %s. Requested size: %d bytes"});
  EXPECT_EQ(readFile(notices), "failed\n");
}

TEST(RunNotices, EngineFailureNotice) {
  MsgRecordCapture capture;
  const std::string notices = capture.dir() + "/notices";
  {
    const testsupport::EnvGuard noticeFile(kJobNoticeFileVariable, notices);
    // Unlike the hook above, this returns, so it can run in the test process.
    JOBFAIL();
  }
  EXPECT_EQ(readFile(notices), "failed\n");
}

}  // namespace

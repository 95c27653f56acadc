/*
 * Exercises crash handling end to end by starting this same test binary again as a child that
 * installs the handler and then faults, joins the timer thread or simply exits. The parent chooses
 * the child's behaviour through environment variables, reads its wait status and inspects the dump
 * left on disk. The child branch runs from a static initialiser and never returns, so gtest does
 * not run there. The other tests call the settings, reporter, dump and timer functions directly in
 * the test process.
 */
#include "shell/vekcrash.h"

#include "shell/cmdline.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/tempdir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// This name is a prefix of the two below, so the single prefix check in runSelf strips all three
// from the inherited environment.
constexpr const char* kChildMode = "TETSOLVE_CRASH_CHILD";
constexpr const char* kChildBase = "TETSOLVE_CRASH_CHILD_BASE";
constexpr const char* kChildDir = "TETSOLVE_CRASH_CHILD_DIR";

// The pointer itself is volatile, so the compiler can't assume it is null and drop the store.
// Leaving out the undefined-behaviour check lets the plain SIGSEGV happen instead of a sanitizer
// report.
__attribute__((noinline, no_sanitize("undefined"))) void writeThroughNull() {
  volatile int* volatile p = nullptr;
  *p = 1;
}

// The child side: runs before main when the test starts itself with TETSOLVE_CRASH_CHILD.
// Exit codes other than a signal: 0 as expected, 10+ something went wrong.
[[noreturn]] void runChild(const std::string& mode) {
  prctl(PR_SET_DUMPABLE, 0);  // no core files from the intended faults
  alarm(20);                  // never hang the parent
  // The folder must change before a dump can be written: without an output base the dump name is
  // relative and lands in the current folder.
  if (const char* dir = std::getenv(kChildDir)) {
    if (chdir(dir) != 0) _exit(10);
  }
  // Null when the parent set no base; the dump is then named by its suffix alone.
  const char* base = std::getenv(kChildBase);
  CrashSettings* settings = GetCrashSettings(base);
  ITEVInterface* reporter = GetCrashReporter(settings);
  CrashThreadHandle timer = reporter->InstallHandler();
  if (mode == "none") _exit(timer == nullptr ? 0 : 11);
  if (mode == "join") {
    if (!timer) _exit(12);
    // The join returns only if the timer thread ends normally. A fault in that thread kills the
    // whole process, and the parent sees a signal instead of exit code 0.
    pthread_join(*timer, nullptr);
    _exit(0);
  }
  if (mode == "timer") {
    if (!timer) _exit(13);
    // Gives the timer thread about 10 s (100 x 100 ms) to fault, well inside the 20 s alarm.
    // Getting past the loop means no fault came.
    for (int i = 0; i < 100; ++i) usleep(100 * 1000);
    _exit(14);
  }
  if (mode == "segv") writeThroughNull();
  if (mode == "abort") std::abort();
  _exit(15);
}

// The call to getenv makes this a dynamic initialiser, run at start-up. Since runChild doesn't
// return, false is reached only in a process without the mode variable.
const bool gIsChild = [] {
  if (const char* mode = std::getenv(kChildMode)) runChild(mode);
  return false;
}();

// The defaults describe a child that could not be started or waited for: no signal and exit code
// -1. A child killed by a signal also has exit code -1, so check signaled first.
struct ChildResult {
  bool signaled = false;
  int signal = 0;
  int exitCode = -1;
};

// Starts this test binary again as a child with the given extra environment.
ChildResult runSelf(const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    // rfind with position 0 is a starts-with test. Inherited entries are removed rather than just
    // followed by new ones, because getenv usually finds the first of two equal names. It also
    // makes "timer unset" really unset.
    if (s.rfind("ASAN_OPTIONS=", 0) == 0 || s.rfind("SOLVER_CRASH_TIMER_TEV=", 0) == 0 ||
        s.rfind("TETSOLVE_CRASH_CHILD", 0) == 0)
      continue;
    env.push_back(s);
  }
  // The sanitizer's own fault handlers stay out of the child's way.
  env.push_back(
      "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
      "detect_leaks=0");
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  // These pointers lead into the strings of env, so env must not change between here and the
  // spawn. posix_spawn needs the closing null.
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string self = fs::read_symlink("/proc/self/exe").string();
  // Matches no test, so a child that missed its early exit would run nothing instead of starting
  // children of its own.
  std::string filter = "--gtest_filter=NoSuchTest";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = 0;
  ChildResult r;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return r;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return r;
  r.signaled = WIFSIGNALED(status);
  r.signal = r.signaled ? WTERMSIG(status) : 0;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

using testsupport::readFile;

// tmp_ has to stay declared before dir_, as members are initialised in declaration order and dir_
// reads tmp_.
class CrashTest : public ::testing::Test {
 protected:
  const testsupport::TempDir tmp_{"tetsolve_crash_"};
  const fs::path dir_ = tmp_.path();
};

struct FaultCase {
  const char* name;
  const char* mode;
  const char* timerSetting;  // null: unset
  int signal;
  const char* signalName;
};

}  // namespace

TEST_F(CrashTest, FaultingChildWritesDumpBesideOutputBaseAndDiesOfTheFault) {
  const FaultCase cases[] = {
      {"crash timer", "timer", "1", SIGFPE, "SIGFPE"},
      {"null write", "segv", nullptr, SIGSEGV, "SIGSEGV"},
      {"abort", "abort", nullptr, SIGABRT, "SIGABRT"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each mode gets its own base, so a dump left by an earlier case can't satisfy a later one.
    fs::path base = dir_ / (std::string("job_") + c.mode);
    std::vector<std::string> env = {std::string(kChildMode) + "=" + c.mode,
                                    std::string(kChildBase) + "=" + base.string()};
    if (c.timerSetting) env.push_back(std::string(kCrashTimerVariable) + "=" + c.timerSetting);
    ChildResult r = runSelf(env);
    // The printed exit code tells which step of runChild gave up: 13, for instance, means no timer
    // thread was started.
    ASSERT_TRUE(r.signaled) << "exit code " << r.exitCode;
    EXPECT_EQ(r.signal, c.signal);

    // The suffix is appended as text, not as a path element: job_segv becomes
    // job_segv_minidump.dmp in the same folder.
    fs::path dump = base.string() + "_minidump.dmp";
    ASSERT_TRUE(fs::exists(dump));
    std::string text = readFile(dump);
    EXPECT_NE(text.find("signal: " + std::to_string(c.signal) + " (" + c.signalName + ")"),
              std::string::npos)
        << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("build id: [0-9a-f]{16,}\n"))) << text;
    // An abort is raised by the process itself and has no faulting address, so that line is
    // required only for the other two signals.
    if (c.signal != SIGABRT) {
      EXPECT_TRUE(std::regex_search(text, std::regex("address: 0x[0-9a-f]{16}\n"))) << text;
    }
    if (c.signal == SIGSEGV) {
      EXPECT_NE(text.find("address: 0x0000000000000000"), std::string::npos);
    }
    // At least a few frames follow the heading.
    size_t bt = text.find("backtrace:\n");
    ASSERT_NE(bt, std::string::npos);
    // The heading's own line feed is counted too, so 3 asks for at least two lines after it.
    EXPECT_GE(std::count(text.begin() + static_cast<long>(bt), text.end(), '\n'), 3) << text;
  }
}

TEST_F(CrashTest, WithoutOutputBaseTheDumpIsNamedBySuffixAlone) {
  ChildResult r = runSelf({std::string(kChildMode) + "=segv", std::string(kChildDir) + "=" + dir_.string()});
  ASSERT_TRUE(r.signaled);
  EXPECT_EQ(r.signal, SIGSEGV);
  EXPECT_TRUE(fs::exists(dir_ / "_minidump.dmp"));
}

TEST_F(CrashTest, TimerThreadOnlyWhenSetAndHarmlessForZeroOrNoNumber) {
  // Unset: no thread at all.
  ChildResult none = runSelf({std::string(kChildMode) + "=none", std::string(kChildDir) + "=" + dir_.string()});
  EXPECT_FALSE(none.signaled);
  EXPECT_EQ(none.exitCode, 0);
  // "0", a non-number or a negative delay: the thread starts and ends without a fault.
  for (const char* setting : {"0", "abc", "-4", ""}) {
    SCOPED_TRACE(setting);
    ChildResult r = runSelf({std::string(kChildMode) + "=join", std::string(kChildDir) + "=" + dir_.string(),
                             std::string(kCrashTimerVariable) + "=" + setting});
    EXPECT_FALSE(r.signaled) << "signal " << r.signal;
    EXPECT_EQ(r.exitCode, 0);
  }
  // Every child above ran in dir_ without a base, so any dump would have appeared under this name.
  EXPECT_FALSE(fs::exists(dir_ / "_minidump.dmp"));
}

TEST_F(CrashTest, SettingsHoldTheDumpPathInTheThirdSlot) {
  CrashSettings* s = GetCrashSettings("/tmp/out/part");
  EXPECT_EQ(s->text[2], "/tmp/out/part_minidump.dmp");
  for (int i = 0; i < kCrashSettingsTexts; ++i)
    if (i != 2) {
      EXPECT_TRUE(s->text[i].empty());
    }
  // Asking again replaces the path rather than appending to it.
  EXPECT_EQ(GetCrashSettings(nullptr)->text[2], "_minidump.dmp");
  EXPECT_EQ(GetCrashSettings("")->text[2], "_minidump.dmp");
  EXPECT_EQ(GetCrashSettings("job")->text[2], "job_minidump.dmp");

  // From the command line's output base.
  char prog[] = "tetsolve", out[] = "-output", base[] = "/data/run7", study[] = "part.sdy";
  char* argv[] = {prog, out, base, study, nullptr};
  // The parsed command line is reset before each new argv, so the /data/run7 base can't leak into
  // the cases without -output.
  cmdReset();
  EXPECT_EQ(GetCrashSettings(4, argv)->text[2], "/data/run7_minidump.dmp");
  char* studyOnly[] = {prog, study, nullptr};
  cmdReset();
  // Without -output the study name less its extension serves as the base: part.sdy gives part.
  EXPECT_EQ(GetCrashSettings(2, studyOnly)->text[2], "part_minidump.dmp");
  char* bare[] = {prog, nullptr};
  cmdReset();
  EXPECT_EQ(GetCrashSettings(1, bare)->text[2], "_minidump.dmp");
  cmdReset();

  ITEVInterface* reporter = GetCrashReporter(s);
  EXPECT_EQ(static_cast<CTEVBasic*>(reporter)->settings(), s);
  EXPECT_EQ(GetCrashReporter(s), reporter);  // one instance per process
}

TEST_F(CrashTest, DumpOfTheRunningProcessWithoutExceptionInformation) {
  CrashSettings* s = GetCrashSettings((dir_ / "live").c_str());
  // Null exception information is allowed: the dump then says "signal: none" but still carries the
  // pid and a backtrace.
  ASSERT_EQ(WriteMiniDump(nullptr, s), 0);
  std::string text = readFile(dir_ / "live_minidump.dmp");
  EXPECT_NE(text.find("signal: none\n"), std::string::npos) << text;
  EXPECT_NE(text.find("pid: " + std::to_string(getpid()) + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("backtrace:\n"), std::string::npos);

  // A dump path in a missing folder fails cleanly.
  CrashSettings* bad = GetCrashSettings((dir_ / "missing" / "x").c_str());
  EXPECT_EQ(WriteMiniDump(nullptr, bad), -1);
}

TEST(CrashTimer, NullSettingStartsNothing) { EXPECT_EQ(StartCrashTimer(nullptr), nullptr); }

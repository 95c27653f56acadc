/*
 * Pins down the exact text of error reports, the exit path of a failed assertion, the order and
 * limit of exit functions, module loading and two clock helpers. Report tests capture stderr and
 * compare it whole, so changes in framing or line breaking show up here. Tests that end the
 * process run in gtest death-test children, which are judged by exit status and stderr.
 */
#include "shell/vekerror.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// The body goes through "%s", so a percent sign in it is not read as a format.
std::string reportOf(const char* body) {
  testing::internal::CaptureStderr();
  vekReport(vekSourceLine(__FILE__, __LINE__), "%s", body);
  return testing::internal::GetCapturedStderr();
}

TEST(VekReport, FramesBodyAndBreaksLongLines) {
  // With no blank to break at, the line is cut hard at 68 columns: 100 = 68 + 32.
  std::string body(100, 'x');
  EXPECT_EQ(reportOf(body.c_str()), "\n-----\n| \aUnexpected Condition Encountered:\n| " +
                                        std::string(68, 'x') + "\n| " + std::string(32, 'x') +
                                        "\n-----\n");
}

TEST(VekReport, BreaksAtLastBlankAndAtLineFeeds) {
  std::string words;
  for (int i = 0; i < 15; ++i) words += "word ";  // 75 characters
  const std::string out = reportOf(("Returned on Assertion Failure:\n" + words).c_str());
  // 13 words (64 characters) fit into 68 columns before a blank; the blank is dropped.
  std::string first, second;
  // A fourteenth word would make 69 characters. The 75 characters split into 64, the dropped blank
  // and 10, so the second line keeps its trailing blank.
  for (int i = 0; i < 13; ++i) first += (i ? " word" : "word");
  second = "word word ";
  EXPECT_EQ(out, "\n-----\n| \aUnexpected Condition Encountered:\n| Returned on Assertion Failure:\n| " +
                     first + "\n| " + second + "\n-----\n");
}

TEST(VekReport, EmptyFormatGivesEmptyBody) {
  testing::internal::CaptureStderr();
  vekReport("here", nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n-----\n| \aUnexpected Condition Encountered:\n-----\n");
}

TEST(VekReport, SourceLineText) {
  EXPECT_STREQ(vekSourceLine("vekpaths", 42), "File vekpaths, Line 42");
}

TEST(VekAssert, FatalAssertionExitsWithStatusOne) {
  EXPECT_EXIT(vekAssertFail("x", "n > 0"), testing::ExitedWithCode(1),
              "Assertion Failed: \"n > 0\"\n-----\n\nProgram Terminating on Assertion Failure.\n");
}

std::vector<int> gOrder;

// Exit functions take no argument, so each slot needs its own instantiation to record which one
// ran. Number 0 is registered first and must run last, which is why it prints the summary.
template <int N>
void recordExit() {
  gOrder.push_back(N);
  if (N == 0) {
    std::fprintf(stderr, "ran=%zu first=%d last=%d\n", gOrder.size(), gOrder.front(),
                 gOrder.back());
  }
}

template <size_t... I>
constexpr std::array<VekExitFn, sizeof...(I)> exitFns(std::index_sequence<I...>) {
  return {&recordExit<static_cast<int>(I)>...};
}

TEST(VekAtExit, RunsLastFirstAndRefusesThe1025th) {
  // A fresh process: other tests of this binary may already hold exit slots.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each failed step has its own exit code, so a wrong status names the step. The refused null
  // must not use up a slot, since all 1023 registrations after it have to succeed.
  EXPECT_EXIT(
      {
        // The memory pool's chunk release holds the first slot since the first small
        // allocation of the process, so 1023 slots are left.
        constexpr auto fns = exitFns(std::make_index_sequence<kVekExitSlots>());
        if (vekAtExit(nullptr) != 1) std::_Exit(3);
        for (int i = 0; i < kVekExitSlots - 1; ++i) {
          if (vekAtExit(fns[i]) != 0) std::_Exit(4);
        }
        if (vekAtExit(fns[kVekExitSlots - 1]) != 1) std::_Exit(5);
        vekExit(7);
      },
      testing::ExitedWithCode(7), "ran=1023 first=1022 last=0");
}

TEST(VekModules, MissingLibraryGivesNull) {
  EXPECT_EQ(vekLoadModule(L"libmemmgr"), nullptr);
  EXPECT_EQ(vekLoadModule(nullptr), nullptr);
  void* libc = vekLoadModule(L"libc.so.6");
  ASSERT_NE(libc, nullptr);
  EXPECT_NE(vekGetProc(libc, "strlen"), nullptr);
  EXPECT_EQ(vekGetProc(libc, "no_such_entry_here"), nullptr);
}

TEST(VekClocks, CpuSecondsFloorAndTimeStampShape) {
  EXPECT_FLOAT_EQ(runCpuSeconds(), 0.1f);  // a test process uses far less than 1.1 s
  char buf[32];
  EXPECT_EQ(runTimeStamp(buf), 0);
  // The checked positions fit the ctime layout without its line feed: weekday in 0 to 2, a blank
  // at 3, the hour in 11 and 12, a colon at 13.
  EXPECT_EQ(std::string(buf).size(), 24u);
  EXPECT_EQ(buf[3], ' ');
  EXPECT_EQ(buf[13], ':');
}

}  // namespace

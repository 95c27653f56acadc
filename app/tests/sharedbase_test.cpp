// A run and what other processes do meanwhile: a second run on the output base of a run still
// going stops at once and leaves every file of that base as it is; a study replaced while the
// engine runs gets no results. The study's fingerprint tells a changed file from the one read.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "program.h"
#include "rltbytes.h"
#include "studyguard.h"

namespace {

constexpr int kMsgBaseLocked = 201470, kMsgStudyChanged = 201472, kMsgCompleted = 200015,
              kNonlinearSet = 6530;

// Waits until `name` exists in `dir` (at most a minute).
bool waitFor(const TempDir& dir, const std::string& name) {
  for (int i = 0; i < 6000; ++i) {
    if (dir.exists(name)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(SharedBase, ASecondRunOnALockedBaseLeavesItAlone) {
  TempDir dir;
  // Nonlinear steps on a box large enough that the first run is still at work when the second
  // one starts.
  ASSERT_TRUE(generateStudy(dir, "part.udm",
                            "--cells 10 10 10 --clamp zmin --force zmax 0 0 -10 --analysis 2"));
  const StartedProgram first = startProgram(dir, {"part.udm", "-keep"});
  // The first run holds the base before its message file opens.
  ASSERT_TRUE(waitFor(dir, "part.out"));
  const ProgramRun second = runProgram(dir, {"part.udm"});
  const ProgramRun one = finishProgram(first);

  EXPECT_EQ(second.status, 1) << second.out;
  EXPECT_NE(second.out.find("Another run is using the output base part"), std::string::npos)
      << second.out;
  ASSERT_EQ(one.status, 4) << one.out;
  EXPECT_NE(one.out.find("completed successfully"), std::string::npos);

  // The first run's files are its own, whole: the message file ends with its closing record
  // and holds nothing of the second run, the listing and the results are there.
  const std::vector<int> ids = recordIds(parseRecords(dir.read("part.out")));
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.back(), kMsgCompleted);
  EXPECT_FALSE(hasId(ids, kMsgBaseLocked));
  EXPECT_NE(dir.read("part_k.out").find("LOAD STEP"), std::string::npos);
  rltbytes::File f(rltbytes::load(dir.file("part.ow4")));
  ASSERT_TRUE(f.ok);
  int sets = 0;
  for (const rltbytes::Entry& e : f.entries) sets += e.resultId == kNonlinearSet;
  EXPECT_GE(sets, 1);
  // The lock goes with the run that held it.
  EXPECT_FALSE(dir.exists("part.lck"));
}

TEST(SharedBase, AStudyReplacedDuringTheRunGetsNoResults) {
  TempDir dir;
  const std::string args = "--cells 10 10 10 --clamp zmin --force zmax 0 0 -10 --analysis 2";
  ASSERT_TRUE(generateStudy(dir, "part.udm", args));
  ASSERT_TRUE(generateStudy(dir, "other.udm", "--cells 3 3 3 --clamp zmin --force zmax 0 0 -1"));
  const StartedProgram run = startProgram(dir, {"part.udm", "-keep"});
  // The engine is at work once its listing is there; the study is then replaced by another
  // one, as an editor saving a new version would.
  ASSERT_TRUE(waitFor(dir, "part_k.out"));
  ASSERT_EQ(std::rename(dir.file("other.udm").c_str(), dir.file("part.udm").c_str()), 0);
  const ProgramRun one = finishProgram(run);

  EXPECT_EQ(one.status, 1) << one.out;
  EXPECT_NE(one.out.find("The study file part.udm was changed while the analysis ran"),
            std::string::npos)
      << one.out;
  EXPECT_EQ(one.out.find("completed successfully"), std::string::npos);
  EXPECT_TRUE(hasId(recordIds(parseRecords(dir.read("part.out"))), kMsgStudyChanged));
  EXPECT_FALSE(dir.exists("part.ow4"));
}

// Each kind of change is told; a rewrite that keeps the size and the time stamp only by its
// contents.
TEST(StudyGuard, TellsEachChange) {
  TempDir dir;
  const std::string path = dir.file("s.udm");
  const auto stampTime = [&](std::time_t sec) {
    const struct timespec t[2] = {{sec, 0}, {sec, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
  };
  struct Case {
    const char* name;
    std::string text;  // the file's new text; empty: removed
    bool keepTime;
    const char* want;
  };
  const Case cases[] = {{"same", "ABCDEF", true, ""},
                        {"contents", "ABCDEX", true, "its contents"},
                        {"time", "ABCDEF", false, "its modification time"},
                        {"size", "ABCDEFG", true, "its size"},
                        {"missing", "", true, "it is missing"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("s.udm", "ABCDEF");
    stampTime(1000000);
    StudyFingerprint f;
    f.take(path);
    // The first answer waits for the checksum of the file as taken, before it changes.
    EXPECT_EQ(f.change(), "");
    if (c.text.empty()) {
      std::remove(path.c_str());
    } else {
      dir.write("s.udm", c.text);
      stampTime(c.keepTime ? 1000000 : 2000000);
    }
    EXPECT_EQ(f.change(), c.want);
    EXPECT_EQ(f.change(), c.want);  // the same answer when asked again
  }
  StudyFingerprint none;
  EXPECT_EQ(none.change(), "");
}

}  // namespace

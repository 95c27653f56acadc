// Two real runs at once: a second run on the output base of a run still going stops at once
// and leaves every file of that base as it is.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "program.h"
#include "rltbytes.h"

namespace {

constexpr int kMsgBaseLocked = 201470, kMsgCompleted = 200015, kNonlinearSet = 6530;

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

}  // namespace

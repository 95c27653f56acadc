// Models that are not held: the run stops with a message that says the supports leave a free
// rigid-body motion, instead of only a solver failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program.h"

namespace {

constexpr int kMsgNotSupported = 306083;

TEST(Supports, AFreeRigidBodyMotionIsNamed) {
  // Held in x on one face only: the part can slide in y and z and turn about x.
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "part.udm", "--support xmin 1,2,2 --force xmax 1 0 0"));
  const ProgramRun run = runProgram(dir, {"part.udm"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("not sufficiently supported"), std::string::npos) << run.out;
  EXPECT_TRUE(hasId(recordIds(parseRecords(dir.read("part.out"))), kMsgNotSupported));
  EXPECT_FALSE(dir.exists("part.ow4"));
}

}  // namespace

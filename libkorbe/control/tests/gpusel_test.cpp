// The GPU choice of the solver family: every outcome of the device choice and the GPU lock,
// the size rule of the automatic mode, the messages and the solver code left behind; and the
// stand-in back end, which finds no device.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/gpusel.h"
#include "control/tests/rawmsg.h"

namespace {

// What the scripted back end answers and what it was asked.
struct Script {
  int result = -1;
  int lock = -1;
  int selects = 0, locks = 0;
  int size = 0, second = 0, mode = 0;
};
Script gScript;

int scriptedSelect(int& size, int& second, char* name, char* desc, int& result) {
  ++gScript.selects;
  gScript.size = size;
  gScript.second = second;
  const std::string n = "Card 9";
  const std::string d = "Card 9, 8 GB";
  for (size_t i = 0; i < n.size(); ++i) name[i] = n[i];
  for (size_t i = 0; i < d.size(); ++i) desc[i] = d[i];
  result = gScript.result;
  return result;
}
void scriptedLock(int& mode, int& result) {
  ++gScript.locks;
  gScript.mode = mode;
  result = gScript.lock;
}
const GpuEntries kScripted = {scriptedSelect, scriptedLock};

// The raw message records of standard output: "id text" per message (text only when given).
std::vector<std::string> messageIds(const std::string& out) {
  std::istringstream in(out);
  std::vector<std::string> ids;
  std::string id, count;
  while (std::getline(in, id) && std::getline(in, count)) {
    std::string m = id;
    for (int k = std::stoi(count); k > 0; --k) {
      std::string s;
      std::getline(in, s);
      m += " " + s;
    }
    std::getline(in, count);
    for (int k = std::stoi(count); k > 0; --k) std::getline(in, id);
    ids.push_back(m);
  }
  return ids;
}

class GpuChoice : public testing::Test {
 protected:
  void SetUp() override {
    resetEngineState();
    gScript = Script{};
    messages_ = std::make_unique<kortest::RawMessages>();
  }
  void TearDown() override {
    setGpuEntriesForTest(nullptr);
    messages_.reset();
    resetEngineState();
  }
  std::unique_ptr<kortest::RawMessages> messages_;
  std::vector<std::string> choose(int igpu, int neq, int isolid = 44) {
    SoloptBlock& O = engineState().SOLOPT;
    O.IGPU = igpu;
    O.ISOLID = isolid;
    testing::internal::CaptureStdout();
    GPUSEL(123456, neq, 0);
    return messageIds(testing::internal::GetCapturedStdout());
  }
};

TEST_F(GpuChoice, DecisionTable) {
  struct Case {
    int igpu, neq, result, lock;
    std::vector<std::string> messages;
    int igpuAfter, isolidAfter;
    bool locked;  // the lock was requested
  };
  const Case cases[] = {
      {2, 300000, -1, 2, {"302144"}, 0, 33, false},
      {2, 300000, -1024, 2, {"202040"}, 0, 33, false},
      {2, 300000, -1025, 2, {"202040"}, 0, 33, false},
      {1, 300000, -13, 1, {"302154"}, 0, 33, false},
      {1, 199999, 0, 1, {"302163"}, 0, 33, false},
      {1, 199999, 100, 1, {"302163"}, 0, 33, false},
      {1, 200000, 0, 1, {"302143 Card 9", "302164 Card 9, 8 GB"}, 1, 44, true},
      {1, 300000, 100, 1, {"302143 Card 9", "302164 Card 9, 8 GB"}, 1, 64, true},
      {2, 10, 3, 2, {"302143 Card 9", "302164 Card 9, 8 GB"}, 2, 44, true},
      {2, 300000, 0, -1, {"202050 Card 9"}, 0, 33, true},
      {2, 300000, 100, -1, {"202050 Card 9"}, 0, 33, true},
      {3, 300000, 100, 2, {"202050 Card 9"}, 0, 33, true},  // a result other than the mode
  };
  setGpuEntriesForTest(&kScripted);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "IGPU " << c.igpu << ", NEQ " << c.neq << ", device "
                                    << c.result << ", lock " << c.lock);
    gScript = Script{};
    gScript.result = c.result;
    gScript.lock = c.lock;
    EXPECT_EQ(choose(c.igpu, c.neq), c.messages);
    EXPECT_EQ(engineState().SOLOPT.IGPU, c.igpuAfter);
    EXPECT_EQ(engineState().SOLOPT.ISOLID, c.isolidAfter);
    EXPECT_EQ(gScript.selects, 1);
    EXPECT_EQ(gScript.size, 123456);
    EXPECT_EQ(gScript.second, 1024);
    EXPECT_EQ(gScript.locks, c.locked ? 1 : 0);
    if (c.locked) {
      EXPECT_EQ(gScript.mode, c.igpu);
    }
  }
}

// Without a GPU mode nothing is asked and the solver code stays as the control input set it.
TEST_F(GpuChoice, NoGpuMode) {
  setGpuEntriesForTest(&kScripted);
  for (int igpu : {0, -1}) {
    EXPECT_TRUE(choose(igpu, 300000, 33).empty());
    EXPECT_EQ(engineState().SOLOPT.ISOLID, 33);
    EXPECT_TRUE(choose(igpu, 300000, 44).empty());
    EXPECT_EQ(engineState().SOLOPT.ISOLID, 44);
    EXPECT_EQ(engineState().SOLOPT.IGPU, igpu);
  }
  EXPECT_EQ(gScript.selects, 0);
}

// The real back end on a machine without a CUDA device or an AMD/ATI OpenCL GPU (the test
// machine) finds no device: the solve stays on the processor cores, and later solves of the run
// do not ask again.
TEST_F(GpuChoice, BackEndFindsNoDevice) {
  EXPECT_EQ(choose(2, 500000), std::vector<std::string>{"302144"});
  EXPECT_EQ(engineState().SOLOPT.IGPU, 0);
  EXPECT_EQ(engineState().SOLOPT.ISOLID, 33);
  testing::internal::CaptureStdout();
  GPUSEL(1, 500000, 0);
  EXPECT_TRUE(testing::internal::GetCapturedStdout().empty());
}

}  // namespace

// Collapse entry points: a fresh host table, and the load / hand-back protocol over a small
// host of plain arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "meshops/tetcollapse.h"
#include "tetcollapse_host.h"

namespace {

// A fresh host table has no callbacks: a run on it loads nothing, hands back no mesh and leaves
// the result's counts at zero. Releasing null records is harmless.
TEST(TetCollapseRecords, FreshHostLoadsNothing) {
  TetCollapseHost* host = TetCollapseHostNew();
  TetCollapseOptions* options = TetCollapseOptionsNew();
  TetCollapseResult* result = TetCollapseResultNew();
  ASSERT_TRUE(host && options && result);
  EXPECT_EQ(TetCollapseRun(host, options, result), nullptr);
  EXPECT_EQ(result->nodeCount, 0);
  EXPECT_EQ(result->tetraCount, 0);
  EXPECT_EQ(result->labels, nullptr);
  TetCollapseResultFree(result);
  TetCollapseOptionsFree(options);
  TetCollapseHostFree(host);
  TetCollapseResultFree(nullptr);
  TetCollapseOptionsFree(nullptr);
  TetCollapseHostFree(nullptr);
}

class TetCollapseProtocol : public testing::Test {
 protected:
  void SetUp() override {
    host_ = TetCollapseHostNew();
    options_ = TetCollapseOptionsNew();
    result_ = TetCollapseResultNew();
    ASSERT_TRUE(host_ && options_ && result_);
    // Two tetras on the unit corner (labels 1..5 with a gap at 3) and one with a missing node.
    mesh_.nodes = {{1, {0, 0, 0}}, {2, {1, 0, 0}}, {4, {0, 1, 0}}, {5, {0, 0, 1}}, {6, {1, 1, 1}}};
    mesh_.tets = {{1, 2, 4, 5}, {2, 4, 5, 6}, {1, 2, 3, 5}};
    mesh_.active = {true, true, true};
    mesh_.bind(host_);
  }
  void TearDown() override {
    TetCollapseResultFree(result_);
    TetCollapseOptionsFree(options_);
    TetCollapseHostFree(host_);
  }
  TetCollapseHost* host_ = nullptr;
  TetCollapseOptions* options_ = nullptr;
  TetCollapseResult* result_ = nullptr;
  ArrayHost mesh_;
};

TEST_F(TetCollapseProtocol, HandsBackWhatItLoaded) {
  TetCollapseMesh* mesh = TetCollapseRun(host_, options_, result_);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(result_->nodeCount, 5);
  EXPECT_EQ(result_->tetraCount, 2);  // the tetra naming node 3 is not loaded
  EXPECT_EQ(result_->maxNodeLabel, 6);
  EXPECT_EQ(result_->lastTetraLabel, 3);
  EXPECT_EQ(TetCollapseReturnMesh(mesh, host_), 1);
  std::vector<std::pair<int, Point3>> added = mesh_.added;
  std::sort(added.begin(), added.end());
  EXPECT_EQ(added, mesh_.nodes.items());
  // Tetra numbering restarted at 0 before the two tetras were added.
  EXPECT_EQ(mesh_.largestTet, 2);
  ASSERT_EQ(mesh_.addedTets.size(), 2u);
  EXPECT_EQ(mesh_.addedTets[0], (std::array<int, 4>{2, 4, 5, 6}));  // newest first
  EXPECT_EQ(mesh_.addedTets[1], (std::array<int, 4>{1, 2, 4, 5}));
}

TEST_F(TetCollapseProtocol, NoActiveTetraGivesNull) {
  mesh_.active = {false, false, true};  // the only active one names a missing node
  testing::internal::CaptureStdout();
  EXPECT_EQ(TetCollapseRun(host_, options_, result_), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // quiet unless interactive
  EXPECT_EQ(result_->nodeCount, 0);
  EXPECT_EQ(result_->tetraCount, 0);

  options_->interactive = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(TetCollapseRun(host_, options_, result_), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mesh has no tetras.\n");

  // Without the node-exists callback nothing at all is loaded.
  options_->interactive = 0;
  mesh_.active = {true, true, true};
  host_->nodeExists = nullptr;
  EXPECT_EQ(TetCollapseRun(host_, options_, result_), nullptr);
}

}  // namespace

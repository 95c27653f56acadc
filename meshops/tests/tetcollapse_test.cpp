// Collapse entry points: a fresh host table, and the load / hand-back protocol over a small
// host of plain arrays.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "meshops/tetcollapse.h"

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

// A host over plain arrays: nodes by label (gaps allowed), tetras with an active flag; what the
// library adds goes to separate lists.
struct ArrayHost {
  std::map<int, std::array<double, 3>> nodes;
  std::vector<std::array<int, 4>> tets;  // label = index + 1
  std::vector<bool> active;
  std::map<int, std::array<double, 3>> added;
  std::vector<std::array<int, 4>> addedTets;
  int largestTet = -1;

  static ArrayHost& of(TetCollapseHost* h) { return *static_cast<ArrayHost*>(h->hostData); }

  void bind(TetCollapseHost* h) {
    h->hostData = this;
    h->hostKind = 1;
    h->nodeCoords = [](TetCollapseHost* h, int label, int* out) {
      *out = label;
      return of(h).nodes.at(label).data();
    };
    h->tetraNode = [](TetCollapseHost* h, int t, int k) {
      return t >= 1 && t <= static_cast<int>(of(h).tets.size()) ? of(h).tets[t - 1][k] : 0;
    };
    h->largestNodeLabel = [](TetCollapseHost* h) {
      return of(h).nodes.empty() ? 0 : of(h).nodes.rbegin()->first;
    };
    h->largestTetraLabel = [](TetCollapseHost* h) { return static_cast<int>(of(h).tets.size()); };
    h->setLargestTetraLabel = [](TetCollapseHost* h, int v) { of(h).largestTet = v; };
    h->nodeExists = [](TetCollapseHost* h, int label) {
      return of(h).nodes.count(label) ? label : 0;
    };
    h->tetraActive = [](TetCollapseHost* h, int t) { return of(h).active[t - 1] ? t : 0; };
    h->addNode = [](TetCollapseHost* h, int label, double x, double y, double z, int) {
      of(h).added[label] = {x, y, z};
      return label;
    };
    h->addTetra = [](TetCollapseHost* h, int a, int b, int c, int d) {
      of(h).addedTets.push_back({a, b, c, d});
      return ++of(h).largestTet;
    };
  }
};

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
  EXPECT_EQ(mesh_.added, mesh_.nodes);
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

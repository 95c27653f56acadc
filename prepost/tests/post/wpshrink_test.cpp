// Interface shrinkage and activity states: the shrinkage of the part and of an overmould read
// from interface results written here with the results database calls, the node states they
// give, the failures that end the run, and the tetrahedron states derived from the nodes.
#include "post/wpshrink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "model/wpmesh.h"
#include "prepost/wpglobals.h"
#include "rltdb/rltdbcalls.h"
#include "wpboxes.h"
#include "wpgridmesh.h"
#include "wpmsg.h"
#include "wppostfix.h"

namespace {

// One block of a result: the node labels and the values (percent).
struct Block {
  std::vector<int> labels;
  std::vector<float> values;
};

class WpShrink : public WpPostJobTest {
 protected:
  void SetUp() override {
    WpPostJobTest::SetUp();
    wpSetName(wpGlobals.interfaceResultsFile, (dir_ / "iface.lsp").string().c_str());
    // A 2 x 2 x 2-cell cube: 27 nodes, 48 tetrahedra.
    GridModel g;
    GridBody b;
    b.cells[0] = b.cells[1] = b.cells[2] = 2;
    b.state = WP_UNSET;
    g.add(b);
    model_ = g.build();
    wpTestConnect(model_);
    wpGlobals.taitPart.shrinkTransition = 0.05;
    wpGlobals.taitPart.shrinkReference = 0.02;
    wpGlobals.taitSecondShot.shrinkTransition = 0.01;
    wpGlobals.taitSecondShot.shrinkReference = 0.03;
  }
  void TearDown() override {
    free_model(model_);
    WpPostJobTest::TearDown();
  }
  // Writes the interface results: per result id its blocks in order.
  void write(const std::vector<std::pair<int, std::vector<Block>>>& results) const {
    CRltDatabase* db = RltDbOpen(wpGlobals.interfaceResultsFile, 1);
    ASSERT_NE(db, nullptr);
    for (const auto& [id, blocks] : results)
      for (const Block& b : blocks) {
        const int idBlock =
            RltDbWriteIdBlock(db, 0, static_cast<int>(b.labels.size()), b.labels.data());
        ASSERT_GT(idBlock, 0);
        ASSERT_GT(RltDbWriteNddt(db, id, 0, 0, nullptr, static_cast<int>(b.values.size()),
                                 b.values.data(), idBlock, 0),
                  0);
      }
    RltDbClose(db);
  }
  iNodeP* node(int label) const { return model_->nodes[label - 1]; }
  void expectFailure(const std::string& reason) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
          wpRawMessagesToStderr();
          read_nodal_shrinkage(model_);
        },
        testing::ExitedWithCode(1), "200820\n2\n[^\n]*iface\\.lsp\n[^\n]*" + reason);
  }

  wpMesh* model_ = nullptr;
};

TEST_F(WpShrink, PartShrinkageSetsTheNodeStates) {
  for (const int amorphous : {0, 1}) {
    SCOPED_TRACE(amorphous);
    wpGlobals.amorphousPart = amorphous;
    for (int32_t i = 0; i < model_->maxNodeNumber; ++i) model_->nodes[i]->state = WP_UNSET;
    node(4)->state = WP_INSERT;          // listed: becomes active
    node(22)->state = WP_INSERT;         // not listed: stays an insert node
    node(23)->state = WP_SECOND_SHOT;    // not listed, no overmould: stays
    node(24)->state = WP_IFACE_PARTNER;  // not listed: inactive
    Block b;
    for (int label = 1; label <= 20; ++label) {
      b.labels.push_back(label);
      b.values.push_back(1.0f);
    }
    b.values[0] = 5.0f;      // 0.05
    b.values[1] = 30000.0f;  // 300
    b.values[2] = -2.0f;
    for (int label : {999, 0, -7, 28}) {  // no such node, or no label at all
      b.labels.push_back(label);
      b.values.push_back(1.0f);
    }
    b.labels.push_back(21);  // more labels than values: label 21 has no value
    write({{kRltPartShrinkage, {b}}});
    read_nodal_shrinkage(model_);
    const double R = amorphous ? 0.05 : 0.02;
    // 0.05 is above 1.001 R = 0.02002 and averaged; with the amorphous reference it stays.
    EXPECT_DOUBLE_EQ(node(1)->shrinkage, amorphous ? 0.05 : 0.035);
    // 300 averages to 150.01 (or 150.025), at least 100: the reference instead.
    EXPECT_DOUBLE_EQ(node(2)->shrinkage, R);
    EXPECT_DOUBLE_EQ(node(3)->shrinkage, -0.02);
    EXPECT_DOUBLE_EQ(node(4)->shrinkage, 0.01);
    for (int label = 1; label <= 20; ++label) {
      EXPECT_EQ(node(label)->state, WP_ACTIVE) << label;
      EXPECT_EQ(node(label)->mark, 0) << label;
    }
    for (int label = 21; label <= 27; ++label) {
      const int want = label == 22 ? WP_INSERT : label == 23 ? WP_SECOND_SHOT : WP_INACTIVE;
      EXPECT_EQ(node(label)->state, want) << label;
      EXPECT_EQ(node(label)->mark, 1) << label;
    }
  }
}

TEST_F(WpShrink, OlderResultAndLastBlock) {
  // Without 1621 the older 1620 is read, its last block.
  Block first{{1, 2, 3}, {1.0f, 1.0f, 1.0f}};
  Block last{{5, 6}, {1.5f, 0.5f}};
  write({{kRltPartShrinkageOld, {first, last}}});
  read_nodal_shrinkage(model_);
  EXPECT_DOUBLE_EQ(node(5)->shrinkage, 0.015);
  EXPECT_DOUBLE_EQ(node(6)->shrinkage, 0.005);
  EXPECT_EQ(node(5)->state, WP_ACTIVE);
  EXPECT_EQ(node(1)->state, WP_INACTIVE);
  EXPECT_EQ(node(1)->shrinkage, 0.0);
}

TEST_F(WpShrink, OvermouldShrinkage) {
  wpGlobals.secondShot = 1;
  for (int label = 20; label <= 27; ++label) node(label)->state = WP_SECOND_SHOT;
  Block part;
  for (int label = 1; label <= 19; ++label) {
    part.labels.push_back(label);
    part.values.push_back(1.0f);
  }
  // R2 = 0.03 (not amorphous): 5 % is averaged to 0.04 and 300 % to 1.515 (no cut at 100 %).
  Block overmould{{20, 21, 22, 5}, {5.0f, 300.0f, 2.0f, 2.5f}};
  write({{kRltPartShrinkage, {part}}, {kRltOvermouldShrinkageOld, {overmould}}});
  read_nodal_shrinkage(model_);
  EXPECT_DOUBLE_EQ(node(20)->shrinkage, 0.04);
  EXPECT_DOUBLE_EQ(node(21)->shrinkage, 1.515);
  EXPECT_DOUBLE_EQ(node(22)->shrinkage, 0.02);
  // A part node in the overmould result takes its value and keeps its state.
  EXPECT_DOUBLE_EQ(node(5)->shrinkage, 0.025);
  EXPECT_EQ(node(5)->state, WP_ACTIVE);
  for (int label = 20; label <= 22; ++label) EXPECT_EQ(node(label)->state, WP_SECOND_SHOT);
  for (int label = 23; label <= 27; ++label) {
    EXPECT_EQ(node(label)->state, WP_INACTIVE) << label;
    EXPECT_EQ(node(label)->mark, 0) << label;
  }
}

TEST_F(WpShrink, MissingShrinkageEndsTheRun) {
  expectFailure("cannot be opened");
  write({{1302, {Block{{1}, {1.0f}}}}});
  expectFailure("neither result 1621 or 1620");
  write({{kRltPartShrinkage, {Block{{1, 2}, {1.0f, 2.0f, 3.0f}}}}});
  expectFailure("lists 3 values for 2 nodes");
  wpGlobals.secondShot = 1;
  write({{kRltPartShrinkage, {Block{{1}, {1.0f}}}}});
  expectFailure("neither result 11621 or 11620");
}

// A hand model for the tetrahedron states: tetrahedron 1 alone; 2 sharing a face with each of
// 3, 4 and 5, which touch nothing else.
class WpActivity : public testing::Test {
 protected:
  void SetUp() override {
    wpGlobalsReset();
    const std::vector<std::array<double, 3>> pts = {
        {0, 0, 0}, {1, 0, 0},  {0, 1, 0}, {0, 0, 1},             // 1-4: tetrahedron 1
        {5, 0, 0}, {6, 0, 0},  {5, 1, 0}, {5, 0, 1}, {6, 1, 1},  // 5-9
        {4, 0, 1}, {5, -1, 0}, {9, 9, 9}};                       // 10, 11; 12 unused
    const std::vector<std::array<int, 4>> tets = {
        {1, 2, 3, 4}, {5, 6, 7, 8}, {6, 7, 8, 9}, {5, 7, 8, 10}, {5, 6, 8, 11}};
    const int32_t nn = static_cast<int32_t>(pts.size()), nt = static_cast<int32_t>(tets.size());
    model_ = new_model("a", nn, 0, 0, nt, 0, nn, nt, 0, 0, nt, 0);
    for (int32_t i = 0; i < nn; ++i) {
      model_->nodes[i] = new_node(i + 1, pts[i][0], pts[i][1], pts[i][2]);
      model_->nodes[i]->state = WP_ACTIVE;
    }
    for (int32_t i = 0; i < nt; ++i) {
      iNodeP** n = model_->nodes;
      const auto& c = tets[i];
      model_->tets[i] = new_tet(n[c[0] - 1], n[c[1] - 1], n[c[2] - 1], n[c[3] - 1], i + 1);
    }
    wpTestConnect(model_);
  }
  void TearDown() override {
    free_model(model_);
    wpGlobalsReset();
  }
  iTetEP* tet(int label) const { return model_->tets[label - 1]; }
  iNodeP* node(int label) const { return model_->nodes[label - 1]; }
  wpMesh* model_ = nullptr;
};

TEST_F(WpActivity, IsolatedTetrahedronAloneLeavesTheNodes) {
  update_activity_states(model_);
  // Tetrahedron 1 has no face neighbour and goes, but no tetrahedron was inactive before it:
  // its nodes and the unused node 12 keep their states.
  EXPECT_EQ(tet(1)->state, WP_INACTIVE);
  for (int t = 2; t <= 5; ++t) EXPECT_EQ(tet(t)->state, WP_ACTIVE) << t;
  for (int n = 1; n <= 12; ++n) EXPECT_EQ(node(n)->state, WP_ACTIVE) << n;
  EXPECT_EQ(wpGlobals.inactiveElements, 0);
}

TEST_F(WpActivity, InactiveCornerDeactivatesAndClearsUnusedNodes) {
  node(11)->state = WP_INACTIVE;   // a corner of tetrahedron 5 only
  tet(2)->state = WP_SECOND_SHOT;  // keeps its state, all corners active
  tet(3)->state = WP_INSERT;       // inserts are never changed
  node(9)->state = WP_NO_ELEMENT;  // a corner of the insert only
  update_activity_states(model_);
  const int want[5] = {WP_INACTIVE, WP_SECOND_SHOT, WP_INSERT, WP_ACTIVE, WP_INACTIVE};
  for (int t = 1; t <= 5; ++t) EXPECT_EQ(tet(t)->state, want[t - 1]) << t;
  EXPECT_EQ(wpGlobals.inactiveElements, 1);
  // Nodes without a tetrahedron of state 3 or more become inactive: those of 1 alone and the
  // unused node 12. Node 9 keeps its state beside the insert.
  for (int n : {1, 2, 3, 4, 11, 12}) EXPECT_EQ(node(n)->state, WP_INACTIVE) << n;
  EXPECT_EQ(node(9)->state, WP_NO_ELEMENT);
  for (int n : {5, 6, 7, 8, 10}) EXPECT_EQ(node(n)->state, WP_ACTIVE) << n;
}

TEST_F(WpActivity, ResidualStressModelKeepsTetrahedronStates) {
  wpGlobals.residualStressModel = 1;
  tet(3)->state = WP_ACTIVE;
  tet(4)->state = WP_SECOND_SHOT;
  tet(5)->state = WP_NO_ELEMENT;
  update_activity_states(model_);
  // Every corner is active, so the states stay (2 keeps its 0). The walk in label order then
  // takes 3, 4 and 5, whose only neighbour 2 is neither active nor overmould; none of them was
  // inactive before, so the nodes stay.
  const int want[5] = {WP_INACTIVE, WP_UNSET, WP_INACTIVE, WP_INACTIVE, WP_INACTIVE};
  for (int t = 1; t <= 5; ++t) EXPECT_EQ(tet(t)->state, want[t - 1]) << t;
  for (int n = 1; n <= 12; ++n) EXPECT_EQ(node(n)->state, WP_ACTIVE) << n;
  EXPECT_EQ(wpGlobals.inactiveElements, 0);
}

}  // namespace

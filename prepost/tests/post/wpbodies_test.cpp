// Connected bodies: numbering of separate boxes, the size rules that retire small bodies in both
// routines, states that keep tetrahedra out, and inserts joined to the part across interface
// links.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/wpmesh.h"
#include "post/wpbodies.h"
#include "prepost/wpglobals.h"
#include "wpboxes.h"

namespace {

class WpBodies : public testing::Test {
 protected:
  void SetUp() override { wpGlobalsReset(); }
  void TearDown() override {
    free_model(model_);
    wpGlobalsReset();
  }
  void build() {
    model_ = boxes_.build();
    numbering_.assign(static_cast<size_t>(model_->maxNodeNumber) + 1, -5);
  }
  int find() {
    int count = -1;
    find_connected_bodies(model_, &count, numbering_.data());
    return count;
  }
  int autoBodies() {
    int count = -1, a = 7, b = 8;
    double untouched[2] = {3.0, 4.0};
    auto_constrain_bodies(model_, &a, &b, &untouched[0], &untouched[1], &count,
                          numbering_.data(), 1);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
    EXPECT_EQ(untouched[0], 3.0);
    return count;
  }
  // Body numbers of the nodes of a box (all equal), or -1 when they differ.
  int bodyOf(const WpBoxModel::Box& box) const {
    const int first = numbering_[static_cast<size_t>(box.firstNode)];
    const int nodes = (box.a + 1) * (box.b + 1) * (box.c + 1);
    for (int n = box.firstNode; n < box.firstNode + nodes; ++n)
      if (numbering_[static_cast<size_t>(n)] != first) return -1;
    return first;
  }
  int stateOf(const WpBoxModel::Box& box) const {
    const int first = model_->tets[box.firstTet - 1]->state;
    for (int t = box.firstTet; t < box.firstTet + box.tetCount; ++t)
      if (model_->tets[t - 1]->state != first) return -1;
    return first;
  }

  WpBoxModel boxes_;
  wpMesh* model_ = nullptr;
  std::vector<int> numbering_;
};

TEST_F(WpBodies, SeparateBoxesAreNumberedInTetrahedronOrder) {
  const auto a = boxes_.add(2, 1, 1, 0.01, 0, 0, 0, WP_ACTIVE);
  const auto ins = boxes_.add(1, 1, 1, 0.01, 0.05, 0, 0, WP_INSERT);
  const auto b = boxes_.add(1, 2, 1, 0.01, 0.1, 0, 0, WP_ACTIVE);
  const auto off = boxes_.add(1, 1, 1, 0.01, 0.2, 0, 0, WP_INACTIVE);
  build();
  EXPECT_EQ(find(), 2);
  EXPECT_EQ(numbering_[0], 0);
  EXPECT_EQ(bodyOf(a), 1);
  EXPECT_EQ(bodyOf(ins), 0);
  EXPECT_EQ(bodyOf(b), 2);
  EXPECT_EQ(bodyOf(off), 0);
  EXPECT_EQ(stateOf(a), WP_ACTIVE);
  EXPECT_EQ(stateOf(ins), WP_INSERT);
}

// An inactive layer splits a box into two bodies; nodes that are not active get no number.
TEST_F(WpBodies, InactiveTetrahedraAndNodesStayOut) {
  const auto box = boxes_.add(3, 1, 1, 0.01, 0, 0, 0, WP_ACTIVE);
  build();
  for (int t = 7; t <= 12; ++t) model_->tets[t - 1]->state = WP_INACTIVE;  // the middle cell
  model_->nodes[box.node(0, 0, 0) - 1]->state = WP_NO_ELEMENT;
  EXPECT_EQ(find(), 2);
  EXPECT_EQ(numbering_[static_cast<size_t>(box.node(0, 0, 0))], 0);
  EXPECT_EQ(numbering_[static_cast<size_t>(box.node(0, 1, 1))], 1);
  // Nodes shared by the first cell and the inactive one belong to the first body.
  EXPECT_EQ(numbering_[static_cast<size_t>(box.node(1, 0, 0))], 1);
  EXPECT_EQ(numbering_[static_cast<size_t>(box.node(2, 0, 0))], 2);
  EXPECT_EQ(numbering_[static_cast<size_t>(box.node(3, 1, 1))], 2);
}

TEST_F(WpBodies, SmallBodiesRetiredByModelSize) {
  struct Case {
    const char* name;
    bool autoMode;
    int smallCells;   // cells of the small box (6 tetrahedra each); -1: a 5-tetrahedron body
    int modelTets;    // tetrahedron count of the model
    bool retired;
  };
  const Case cases[] = {
      {"5 of 1000 kept", false, -1, 1000, false},
      {"5 of 1001 retired", false, -1, 1001, true},
      {"12 of 1001 kept", false, 2, 1001, false},
      {"18 retired in body mode", true, 3, 40, true},
      {"24 kept in body mode", true, 4, 40, false},
      {"48 of 100000 retired", true, 8, 100000, true},
      {"54 of 100000 kept", true, 9, 100000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    free_model(model_);
    boxes_ = WpBoxModel();
    const auto big = boxes_.add(4, 4, 4, 0.01, 0, 0, 0, WP_ACTIVE);
    const auto small =
        boxes_.add(c.smallCells < 0 ? 1 : c.smallCells, 1, 1, 0.01, 0.1, 0, 0, WP_ACTIVE);
    build();
    if (c.smallCells < 0) model_->tets[small.firstTet - 1]->state = WP_INACTIVE;
    model_->tetCount = c.modelTets;
    const int count = c.autoMode ? autoBodies() : find();
    EXPECT_EQ(count, c.retired ? 1 : 2);
    EXPECT_EQ(bodyOf(big), 1);
    const int32_t kept = c.retired ? WP_NO_ELEMENT : WP_ACTIVE;
    for (int t = small.firstTet + (c.smallCells < 0 ? 1 : 0); t < small.firstTet + small.tetCount;
         ++t)
      EXPECT_EQ(model_->tets[t - 1]->state, kept) << t;
    EXPECT_EQ(numbering_[static_cast<size_t>(small.node(1, 1, 1))], c.retired ? 0 : 2);
    EXPECT_EQ(stateOf(big), WP_ACTIVE);
  }
}

// Links from the insert's interface nodes to the part's facing tetrahedra (and back).
TEST_F(WpBodies, InsertsJoinThePartAcrossInterfaceLinks) {
  struct Case {
    const char* name;
    bool nodeOnInsert;  // the link's node side lies on the insert, its tetrahedron on the part
  };
  const Case cases[] = {{"insert nodes, part tetrahedra", true},
                        {"part nodes, insert tetrahedra", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    free_model(model_);
    wpGlobalsReset();
    wpGlobals.inserts = 1;
    boxes_ = WpBoxModel();
    const auto part = boxes_.add(4, 1, 1, 0.01, 0, 0, 0, WP_ACTIVE);          // 24 tetrahedra
    const auto insert = boxes_.add(1, 1, 1, 0.01, 0.04, 0, 0, WP_INSERT);     // touches x = 0.04
    const auto lone = boxes_.add(1, 1, 1, 0.01, 0.5, 0, 0, WP_SECOND_SHOT);   // never linked
    build();
    // Each node of the insert's face x = 0.04 faces the part tetrahedra at its twin node.
    std::vector<iNodeP*> nodes;
    std::vector<iTetEP*> tets;
    for (int k = 0; k <= 1; ++k)
      for (int j = 0; j <= 1; ++j) {
        iNodeP* insertNode = model_->nodes[insert.node(0, j, k) - 1];
        iNodeP* partNode = model_->nodes[part.node(4, j, k) - 1];
        iNodeP* from = c.nodeOnInsert ? insertNode : partNode;
        iNodeP* to = c.nodeOnInsert ? partNode : insertNode;
        nodes.push_back(from);
        tets.push_back(to->tets[0]);
      }
    model_->linkCount = static_cast<int32_t>(nodes.size());
    model_->linkNodes = static_cast<iNodeP**>(std::calloc(nodes.size(), sizeof(iNodeP*)));
    model_->linkTets = static_cast<iTetEP**>(std::calloc(tets.size(), sizeof(iTetEP*)));
    for (size_t i = 0; i < nodes.size(); ++i) {
      model_->linkNodes[i] = nodes[i];
      model_->linkTets[i] = tets[i];
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(autoBodies(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(bodyOf(part), 1);
    EXPECT_EQ(bodyOf(insert), 1);
    EXPECT_EQ(bodyOf(lone), 0);
    EXPECT_EQ(stateOf(insert), WP_INSERT);
  }
}

// An insert linked to two part bodies joins the first. The second body's link node lists no
// tetrahedron, so the first body's walk cannot reach that body through it; the second body's
// scan then meets a link between two numbered bodies and reports it.
TEST_F(WpBodies, InsertLinkedToTwoBodiesIsReported) {
  wpGlobals.inserts = 1;
  const auto a = boxes_.add(4, 1, 1, 0.01, 0, 0, 0, WP_ACTIVE);
  const auto b = boxes_.add(4, 1, 1, 0.01, 0.1, 0, 0, WP_ACTIVE);
  const auto insert = boxes_.add(1, 1, 1, 0.01, 0.05, 0, 0, WP_INSERT);
  build();
  model_->linkCount = 2;
  model_->linkNodes = static_cast<iNodeP**>(std::calloc(2, sizeof(iNodeP*)));
  model_->linkTets = static_cast<iTetEP**>(std::calloc(2, sizeof(iTetEP*)));
  model_->linkNodes[0] = model_->nodes[a.node(4, 0, 0) - 1];
  model_->linkNodes[1] = model_->nodes[b.node(0, 0, 0) - 1];
  model_->linkTets[0] = model_->linkTets[1] = model_->tets[insert.firstTet - 1];
  model_->linkNodes[1]->tetCount = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(autoBodies(), 2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" wrong interface between insert/first shot/second shot.\n"),
            std::string::npos);
  EXPECT_EQ(bodyOf(a), 1);
  EXPECT_EQ(bodyOf(insert), 1);
  EXPECT_EQ(bodyOf(b), 2);
}

}  // namespace

// The analysis model as a host of the collapse library: the bound callbacks on a hand model with
// label gaps and states, and collapse_model_mesh rebuilding a model through them: unchanged
// where there is nothing to collapse, coarser for a plate eight cells thick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <map>
#include <set>
#include <string>

#include "meshops/tetcollapse.h"
#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "post/wpcollapse.h"
#include "prepost/wpglobals.h"
#include "wpgenstudy.h"
#include "wpmsg.h"

namespace {

using Corners = std::array<int, 4>;

// Nodes 1, 2, 4, 5, 6, 7 (no node 3); tetrahedra 2 (active), 4 (inactive), 5 (state 0),
// 6 (insert) and 8 (second shot); largest labels 7 and 8.
wpMesh* handModel() {
  wpMesh* m = new_model("hand.udm", 6, 0, 0, 5, 0, 7, 8, 0, 0, 8, 0);
  const double xyz[8][3] = {{}, {0, 0, 0}, {1, 0, 0}, {}, {0, 1, 0},
                            {0, 0, 1}, {1, 1, 1}, {1, 1, 0}};
  for (int label : {1, 2, 4, 5, 6, 7})
    m->nodes[label - 1] = new_node(label, xyz[label][0], xyz[label][1], xyz[label][2]);
  auto tet = [&](int label, Corners c, int state) {
    iNodeP** n = m->nodes;
    m->tets[label - 1] = new_tet(n[c[0] - 1], n[c[1] - 1], n[c[2] - 1], n[c[3] - 1], label);
    m->tets[label - 1]->state = state;
  };
  tet(2, {1, 2, 4, 5}, WP_ACTIVE);
  tet(4, {2, 4, 5, 6}, WP_INACTIVE);
  tet(5, {2, 4, 6, 7}, WP_UNSET);
  tet(6, {2, 4, 5, 6}, WP_INSERT);
  tet(8, {2, 7, 4, 6}, WP_SECOND_SHOT);
  return m;
}

std::map<int, std::array<double, 3>> nodesOf(const wpMesh* m) {
  std::map<int, std::array<double, 3>> out;
  for (int i = 0; i < m->maxNodeNumber; ++i) {
    if (const iNodeP* n = m->nodes[i]) {
      EXPECT_EQ(n->label, i + 1);
      out[n->label] = {n->x, n->y, n->z};
    }
  }
  return out;
}

// The corner labels of the active tetrahedra (state other than 0 and 1), each set sorted.
std::multiset<Corners> activeTetsOf(const wpMesh* m, bool activeOnly) {
  std::multiset<Corners> out;
  for (int i = 0; i < m->maxTetENumber; ++i) {
    const iTetEP* t = m->tets[i];
    if (!t || (activeOnly && (t->state == WP_UNSET || t->state == WP_INACTIVE))) continue;
    Corners c;
    for (int k = 0; k < 4; ++k) c[k] = t->corner[k]->label;
    std::sort(c.begin(), c.end());
    out.insert(c);
  }
  return out;
}

class WpCollapse : public testing::Test {
 protected:
  void SetUp() override {
    wpGlobalsReset();
    wpRawMessages();  // the collapse's loading messages as records on standard output
    host_ = TetCollapseHostNew();
    ASSERT_NE(host_, nullptr);
    TetCollapseHostBind(host_);
  }
  void TearDown() override {
    TetCollapseHostFree(host_);
    free_model(model_);
    free_model(coarse_);
    close_udm();
    wpGlobalsReset();
    wpMessagesReset();
  }
  TetCollapseHost* host_ = nullptr;
  wpMesh* model_ = nullptr;
  wpMesh* coarse_ = nullptr;
};

TEST_F(WpCollapse, BindFillsTheModelSlotsOnly) {
  EXPECT_EQ(host_->hostKind, 1);
  EXPECT_EQ(host_->hostData, nullptr);
  EXPECT_NE(host_->nodeCoords, nullptr);
  EXPECT_NE(host_->tetraNode, nullptr);
  EXPECT_NE(host_->countNodes, nullptr);
  EXPECT_NE(host_->countTetras, nullptr);
  EXPECT_NE(host_->largestNodeLabel, nullptr);
  EXPECT_NE(host_->largestTetraLabel, nullptr);
  EXPECT_NE(host_->setLargestTetraLabel, nullptr);
  EXPECT_NE(host_->nodeExists, nullptr);
  EXPECT_NE(host_->tetraActive, nullptr);
  EXPECT_NE(host_->addNode, nullptr);
  EXPECT_NE(host_->addTetra, nullptr);
  EXPECT_EQ(host_->updateNode, nullptr);
  EXPECT_EQ(host_->countHybridInterfaces, nullptr);
  EXPECT_EQ(host_->beginReturn, nullptr);
  EXPECT_EQ(host_->namedLayer, nullptr);
  EXPECT_EQ(host_->addTetraWithLayer, nullptr);
}

TEST_F(WpCollapse, ReadCallbacks) {
  model_ = handModel();
  host_->hostData = model_;
  EXPECT_EQ(host_->countNodes(host_), 6);
  EXPECT_EQ(host_->countTetras(host_), 5);
  EXPECT_EQ(host_->largestNodeLabel(host_), 7);
  EXPECT_EQ(host_->largestTetraLabel(host_), 8);

  // Node exists answers the label, 0 for a gap and for labels outside the model.
  const std::pair<int, int> exists[] = {{1, 1}, {3, 0}, {7, 7}, {0, 0}, {8, 0}, {-1, 0}};
  for (auto [label, want] : exists) EXPECT_EQ(host_->nodeExists(host_, label), want) << label;

  int out = -1;
  const double* xyz = host_->nodeCoords(host_, 6, &out);
  EXPECT_EQ(out, 6);
  ASSERT_NE(xyz, nullptr);
  EXPECT_EQ(xyz[0], 1.0);
  EXPECT_EQ(xyz[1], 1.0);
  EXPECT_EQ(xyz[2], 1.0);
  EXPECT_EQ(host_->nodeCoords(host_, 3, &out), nullptr);

  // Active: neither state 0 nor state 1.
  const std::pair<int, int> active[] = {{1, 0}, {2, 2}, {4, 0}, {5, 0}, {6, 6}, {8, 8}, {9, 0}};
  for (auto [label, want] : active) EXPECT_EQ(host_->tetraActive(host_, label), want) << label;

  // Corners in stored order; 0 for a missing tetra or corner index.
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(host_->tetraNode(host_, 2, k), model_->tets[1]->corner[k]->label);
  EXPECT_EQ(host_->tetraNode(host_, 3, 0), 0);
  EXPECT_EQ(host_->tetraNode(host_, 9, 0), 0);
  EXPECT_EQ(host_->tetraNode(host_, 2, 4), 0);
}

TEST_F(WpCollapse, BuildCallbacks) {
  model_ = new_model("", 3, 0, 0, 2, 0, 10, 0, 0, 0, 5, 0);
  host_->hostData = model_;
  EXPECT_EQ(host_->addNode(host_, 10, 0, 0, 0, 7), 10);  // the fourth argument is ignored
  EXPECT_EQ(host_->addNode(host_, 2, 1, 0, 0, 0), 2);
  EXPECT_EQ(host_->addNode(host_, 5, 0, 0, 1, 0), 5);
  EXPECT_EQ(host_->addNode(host_, 11, 0, 1, 0, 0), 0);  // beyond the node array
  ASSERT_NE(model_->nodes[9], nullptr);
  EXPECT_EQ(model_->nodes[9]->label, 10);
  EXPECT_EQ(model_->nodes[4]->z, 1.0);
  EXPECT_EQ(host_->addNode(host_, 3, 0, 1, 0, 0), 3);

  host_->setLargestTetraLabel(host_, 0);
  EXPECT_EQ(model_->maxTetENumber, 0);
  // A corner without a node: no tetra, the counter stays.
  EXPECT_EQ(host_->addTetra(host_, 10, 2, 4, 5), 0);
  EXPECT_EQ(model_->maxTetENumber, 0);
  // Negatively ordered corners are stored positively.
  EXPECT_EQ(host_->addTetra(host_, 10, 3, 2, 5), 1);
  EXPECT_EQ(model_->maxTetENumber, 1);
  const iTetEP* t = model_->tets[0];
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->tetraNumber, 1);
  EXPECT_GT(tet_orientation(t->corner[0], t->corner[1], t->corner[2], t->corner[3]), 0.0);
  EXPECT_EQ(t->corner[0]->label, 10);
  EXPECT_EQ(t->corner[1]->label, 2);
  EXPECT_EQ(t->corner[2]->label, 3);
  EXPECT_EQ(t->corner[3]->label, 5);
  EXPECT_EQ(host_->addTetra(host_, 10, 2, 3, 5), 2);
  // The model holds two tetrahedra: a third would fall outside what it was sized for.
  EXPECT_EQ(host_->addTetra(host_, 10, 2, 3, 5), 0);
  EXPECT_EQ(model_->maxTetENumber, 2);
}

TEST_F(WpCollapse, RoundTripOfAHandModel) {
  model_ = handModel();
  const auto nodesBefore = nodesOf(model_);
  const auto tetsBefore = activeTetsOf(model_, false);
  coarse_ = collapse_model_mesh(model_);
  ASSERT_NE(coarse_, nullptr);

  // The input model is not changed.
  EXPECT_EQ(model_->maxTetENumber, 8);
  EXPECT_EQ(nodesOf(model_), nodesBefore);
  EXPECT_EQ(activeTetsOf(model_, false), tetsBefore);

  EXPECT_STREQ(coarse_->studyPath, "");
  EXPECT_EQ(coarse_->nodeCount, 6);
  EXPECT_EQ(coarse_->maxNodeNumber, 7);
  EXPECT_EQ(coarse_->tetCount, 3);  // tetrahedra 2, 6 and 8
  EXPECT_EQ(coarse_->maxTetENumber, 3);
  EXPECT_EQ(coarse_->maxElementNumber, model_->maxElementNumber);
  EXPECT_EQ(nodesOf(coarse_), nodesBefore);
  EXPECT_EQ(activeTetsOf(coarse_, false), activeTetsOf(model_, true));
  for (int i = 0; i < 3; ++i) {
    const iTetEP* t = coarse_->tets[i];
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tetraNumber, i + 1);
    EXPECT_EQ(t->state, WP_UNSET);
    EXPECT_GT(tet_orientation(t->corner[0], t->corner[1], t->corner[2], t->corner[3]), 0.0);
  }
  for (const auto& [label, xyz] : nodesOf(coarse_)) {
    const iNodeP* n = coarse_->nodes[label - 1];
    EXPECT_EQ(n->state, WP_UNSET);
    EXPECT_EQ(n->tetCount, 0);
    EXPECT_EQ(n->tets, nullptr);
  }
}

TEST_F(WpCollapse, RoundTripOfAGeneratedPlate) {
  WpGeneratedStudies studies("wpcollapse");
  const std::string path = studies.generate("plate.udm", "--plate 0.02 0.01 0.002 --cells 4 2 2");
  model_ = open_study_model(path.c_str());
  ASSERT_NE(model_, nullptr);
  ASSERT_EQ(model_->tetCount, 96);
  for (int i = 0; i < model_->maxTetENumber; ++i)
    if (model_->tets[i]) model_->tets[i]->state = WP_ACTIVE;

  coarse_ = collapse_model_mesh(model_);
  ASSERT_NE(coarse_, nullptr);
  EXPECT_EQ(coarse_->nodeCount, model_->nodeCount);
  EXPECT_EQ(coarse_->tetCount, 96);
  EXPECT_EQ(coarse_->maxTetENumber, 96);
  EXPECT_EQ(nodesOf(coarse_), nodesOf(model_));
  EXPECT_EQ(activeTetsOf(coarse_, false), activeTetsOf(model_, true));
}

// Signed volume of a model tetrahedron, one sixth of (b - a) . ((c - a) x (d - a)).
double volumeOf(const iTetEP* t) {
  const iNodeP* const* c = t->corner;
  const double u[3] = {c[1]->x - c[0]->x, c[1]->y - c[0]->y, c[1]->z - c[0]->z};
  const double v[3] = {c[2]->x - c[0]->x, c[2]->y - c[0]->y, c[2]->z - c[0]->z};
  const double w[3] = {c[3]->x - c[0]->x, c[3]->y - c[0]->y, c[3]->z - c[0]->z};
  return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
          u[2] * (v[0] * w[1] - v[1] * w[0])) /
         6.0;
}

// The coarse model as text: node labels and coordinates, tetrahedron labels and corners.
std::string dumpOf(const wpMesh* m) {
  std::string out;
  char line[160];
  for (const auto& [label, p] : nodesOf(m)) {
    std::snprintf(line, sizeof line, "n %d %.17g %.17g %.17g\n", label, p[0], p[1], p[2]);
    out += line;
  }
  for (int i = 0; i < m->maxTetENumber; ++i) {
    const iTetEP* t = m->tets[i];
    if (!t) continue;
    std::snprintf(line, sizeof line, "t %d %d %d %d %d\n", t->tetraNumber, t->corner[0]->label,
                  t->corner[1]->label, t->corner[2]->label, t->corner[3]->label);
    out += line;
  }
  return out;
}

// A plate eight cells thick collapses: fewer nodes and tetrahedra, every one of positive
// volume, the model's volume, kept nodes where they were; a second run gives the same model.
TEST_F(WpCollapse, PlateEightCellsThickBecomesCoarser) {
  WpGeneratedStudies studies("wpcollapse");
  const std::string path =
      studies.generate("thick.udm", "--plate 0.02 0.02 0.008 --cells 10 10 8 --jitter 0.2");
  model_ = open_study_model(path.c_str());
  ASSERT_NE(model_, nullptr);
  ASSERT_EQ(model_->tetCount, 4800);
  double volume = 0;
  for (int i = 0; i < model_->maxTetENumber; ++i) {
    if (!model_->tets[i]) continue;
    model_->tets[i]->state = WP_ACTIVE;
    volume += volumeOf(model_->tets[i]);
  }
  coarse_ = collapse_model_mesh(model_);
  ASSERT_NE(coarse_, nullptr);
  EXPECT_LT(coarse_->nodeCount, model_->nodeCount);
  EXPECT_LT(coarse_->tetCount, model_->tetCount);
  EXPECT_EQ(coarse_->maxTetENumber, coarse_->tetCount);
  double coarseVolume = 0;
  std::set<int> used;
  for (int i = 0; i < coarse_->tetCount; ++i) {
    const iTetEP* t = coarse_->tets[i];
    ASSERT_NE(t, nullptr) << i;
    EXPECT_EQ(t->tetraNumber, i + 1);
    const double v = volumeOf(t);
    EXPECT_GT(v, 0) << "tetrahedron " << i + 1;
    coarseVolume += v;
    for (const iNodeP* c : t->corner) used.insert(c->label);
  }
  EXPECT_NEAR(coarseVolume, volume, 1e-12 * volume);
  const auto before = nodesOf(model_);
  const auto after = nodesOf(coarse_);
  EXPECT_EQ(static_cast<int>(after.size()), coarse_->nodeCount);
  EXPECT_EQ(used.size(), after.size());  // no free node
  for (const auto& [label, p] : after) {
    if (label > model_->maxNodeNumber) continue;  // made by the collapse
    ASSERT_TRUE(before.count(label)) << label;
    EXPECT_EQ(p, before.at(label)) << "node " << label;
  }

  wpMesh* again = collapse_model_mesh(model_);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(dumpOf(again), dumpOf(coarse_));
  free_model(again);
}

TEST_F(WpCollapse, NoActiveTetraEndsTheRun) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        wpRawMessagesToStderr();
        wpMesh* m = handModel();
        for (int i = 0; i < m->maxTetENumber; ++i)
          if (m->tets[i]) m->tets[i]->state = WP_INACTIVE;
        collapse_model_mesh(m);
      },
      testing::ExitedWithCode(1), "^1904014\n0\n0\n1904005\n0\n2\n6\n0\n201438\n0\n0\n$");
}

}  // namespace

// Internal-node merging on generated plates, and the choice of merge targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tetcollapse_fixture.h"
#include "tetcollapse_steps.h"

namespace {

// Merges inner nodes of generated plates and of a small block, and checks what must survive. A
// shape goes through makeBox into a LoadedMesh, and classify() has to run before merging because
// it supplies the layers, surface and aspects that the tests rely on. mergeAll then repeats the
// merging pass until nothing more goes, and the plate tests compare volume, boundary and positions
// with values from the host or taken beforehand. The block tests overwrite layers by hand to pin
// down which neighbour becomes the target.
struct PlateCase {
  const char* name;
  int nz;
  double jitter;
};

// A plate of 8 x 6 cells of 1 x 1 x 0.5, nz cells thick.
BoxShape plate(const PlateCase& c) {
  BoxShape shape;
  shape.nx = 8;
  shape.ny = 6;
  shape.nz = c.nz;
  shape.hz = 0.5;
  shape.jitter = c.jitter;
  shape.seed = 7;
  return shape;
}

// The merging passes as the run makes them: up to ten, until one merges nothing; the checker
// runs after every pass. Answers the number of nodes merged.
int mergeAll(TetCollapseMesh* mesh, int* passes = nullptr) {
  int total = 0, n = 0;
  for (int pass = 0; pass < 10; ++pass) {
    const int merged = TetCollapseMergeInternalNodes(mesh, 0);
    // The closing pass that merges nothing counts too: passes merging 30, 4 and 0 nodes give
    // *passes = 3 and the answer 34.
    ++n;
    for (const std::string& f : meshFaults(mesh)) ADD_FAILURE() << "pass " << pass << ": " << f;
    total += merged;
    if (merged == 0) break;
  }
  if (passes) *passes = n;
  // Has to follow the last pass: FourCellPlate expects each node still listed to have a tetra.
  TetCollapseRemoveOrphanNodes(mesh);
  return total;
}

class TetCollapseMerging : public testing::TestWithParam<PlateCase> {};

TEST_P(TetCollapseMerging, FourCellPlate) {
  const BoxShape shape = plate(GetParam());
  ArrayHost host = makeBox(shape);
  LoadedMesh m(host);
  m.classify();
  TetCollapseMesh* mesh = m.mesh();
  ASSERT_EQ(mesh->layerCount, 2);
  const double volume = hostVolume(host);
  const double largestBefore = mesh->maxAspect;
  const auto surface = boundaryTriangles(mesh);
  const int nodesBefore = mesh->nodeCount;

  const int merged = mergeAll(mesh);
  EXPECT_GT(merged, 0);
  EXPECT_EQ(mesh->nodeCount, nodesBefore - merged);
  EXPECT_EQ(mesh->fillMismatches, 0);
  // Absolute volumes are summed, so an overturned or overlapping tetra makes the total too large
  // instead of cancelling out.
  EXPECT_NEAR(meshVolume(mesh), volume, 1e-12 * volume);
  for (const TetCollapseTetra* t = mesh->tetras; t; t = t->next) {
    // makeBox follows both even and odd axis orders, so host tetras come with either sign; mesh
    // records must all be positive.
    EXPECT_GT(recordVolume(t), 0) << t->label;
    // A mesh that starts with a tetra worse than 200 is held to its own starting maximum instead.
    EXPECT_LE(t->aspect, std::max(200.0, largestBefore)) << t->label;
    // With tolerance 0, an aspect left stale after a corner was replaced fails here.
    EXPECT_NEAR(t->aspect, TetCollapseTetraAspectOf(t), 0) << t->label;
  }
  // Only inner nodes of layer 1 went; the boundary is the same; kept nodes are where they were.
  for (const TetCollapseNode* n = mesh->nodes; n; n = n->next) {
    EXPECT_NE(n->tetras, nullptr);
    EXPECT_EQ(pointOf(n), host.nodes.at(n->label)) << n->label;
  }
  // Derives the triangles from the merged tetras, so that the comparison does not rest on records
  // built before merging.
  TetCollapseRebuildSurface(mesh);
  EXPECT_EQ(boundaryTriangles(mesh), surface);
  // Every merged node was of layer 1: the surface and the middle layer keep all their nodes.
  int surfaceNodes = 0, middle = 0;
  for (const auto& [label, p] : host.nodes.items()) {
    // Exact comparison works because jitter leaves boundary nodes alone and makeBox forms their
    // coordinates by the same products.
    const bool onSurface = p[2] == 0 || p[2] == shape.nz * shape.hz || p[0] == 0 ||
                           p[0] == shape.nx * shape.hx || p[1] == 0 || p[1] == shape.ny * shape.hy;
    const TetCollapseNode* n = nodeByLabel(mesh, label);
    if (onSurface) {
      ++surfaceNodes;
      EXPECT_NE(n, nullptr) << label;
    }
    // For the jittered plate the middle plane z = 1 strays by at most 0.15 * 0.5 = 0.075, inside
    // the window of 0.1, while the next plane stays beyond 1.4.
    if (std::abs(p[2] - shape.nz * shape.hz / 2) < 0.2 * shape.hz && !onSurface && n) ++middle;
  }
  EXPECT_GT(surfaceNodes, 0);
  EXPECT_GT(middle, 0);
}

// The dump includes list order and corner order, so a choice that depended on memory addresses
// could show up as a difference between the two meshes.
TEST_P(TetCollapseMerging, SameInputSameResult) {
  const BoxShape shape = plate(GetParam());
  ArrayHost first = makeBox(shape), second = makeBox(shape);
  LoadedMesh a(first), b(second);
  a.classify();
  b.classify();
  mergeAll(a.mesh());
  mergeAll(b.mesh());
  EXPECT_EQ(dumpMesh(a.mesh()), dumpMesh(b.mesh()));
}

INSTANTIATE_TEST_SUITE_P(Plates, TetCollapseMerging,
                         testing::Values(PlateCase{"Regular", 4, 0.0},
                                         PlateCase{"Jittered", 4, 0.15}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two cells leave one inner plane of 7 x 5 = 35 nodes, all touching the surface layer, so there is
// no layer 2.
TEST(TetCollapseMergingLimits, TwoCellPlateMergesNothing) {
  ArrayHost host = makeBox(plate({"two", 2, 0.1}));
  LoadedMesh m(host);
  m.classify();
  ASSERT_EQ(m.mesh()->layerCount, 1);
  const std::string before = dumpMesh(m.mesh());
  EXPECT_EQ(TetCollapseMergeInternalNodes(m.mesh(), 0), 0);
  EXPECT_EQ(dumpMesh(m.mesh()), before);
}

TEST(TetCollapseMergingLimits, InteractivePassPrintsItsCount) {
  ArrayHost host = makeBox(plate({"four", 4, 0.0}));
  LoadedMesh m(host);
  m.classify();
  m.options()->interactive = 1;
  TetCollapseHooks& hooks = TetCollapseCurrentHooks();
  const TetCollapseHooks saved = hooks;
  hooks.print = TetCollapseDefaultPrint;
  testing::internal::CaptureStdout();
  const int merged = TetCollapseMergeInternalNodes(m.mesh(), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // Restored before the assertion, which returns from the test on failure and would leave the
  // changed hook in place for later tests.
  hooks = saved;
  ASSERT_GT(merged, 0);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the text after the slash open.
  EXPECT_EQ(out.rfind("Merged internal nodes = " + std::to_string(merged) + " / ", 0), 0u) << out;
}

// A block of 2 x 2 x 2 cells whose layers are set by hand.
class HandLayers : public testing::Test {
 protected:
  void SetUp() override {
    host_ = makeBox(shape_);
    loaded_ = std::make_unique<LoadedMesh>(host_);
    loaded_->classify();
    mesh_ = loaded_->mesh();
    // Label 1 + (1 + 3 * (1 + 3 * 1)) = 14, the only node off the boundary.
    centre_ = nodeByLabel(mesh_, boxNodeLabel(shape_, 1, 1, 1));
  }
  BoxShape shape_;
  ArrayHost host_;
  // Declared after host_ and so destroyed before it, as LoadedMesh needs its host to outlive it.
  std::unique_ptr<LoadedMesh> loaded_;
  TetCollapseMesh* mesh_ = nullptr;
  TetCollapseNode* centre_ = nullptr;
};

TEST_F(HandLayers, NodeWithOnlyDeeperNeighboursIsNotMerged) {
  for (TetCollapseNode* n = mesh_->nodes; n; n = n->next) n->layer = n == centre_ ? 1 : 2;
  // Raised to 2 so that a result of 0 cannot be put down to too few layers, as in the two-cell
  // plate.
  mesh_->layerCount = 2;
  TetCollapseNode *lower = nullptr, *higher = nullptr;
  TetCollapseNodeNearestInLayers(centre_, &lower, &higher);
  EXPECT_EQ(lower, nullptr);
  EXPECT_NE(higher, nullptr);
  const std::string before = dumpMesh(mesh_);
  EXPECT_EQ(TetCollapseMergeInternalNodes(mesh_, 0), 0);
  EXPECT_EQ(dumpMesh(mesh_), before);
}

TEST_F(HandLayers, EqualDistancesTakeTheFirstNeighbour) {
  // The centre's six axis neighbours lie at exactly 1; the first of them in the neighbour list
  // is the target, for the shallower side and for the deeper side alike.
  TetCollapseLink* around = TetCollapseNodeNeighbours(centre_);
  TetCollapseNode* firstNear = nullptr;
  for (const TetCollapseLink* l = around; l && !firstNear; l = l->next) {
    auto* q = TetCollapseItem<TetCollapseNode>(l);
    const Point3 p = pointOf(q);
    // Coordinates are whole numbers here, so the sum is exactly 1 for axis neighbours and 2 or 3
    // for diagonal ones.
    if (std::abs(p[0] - 1) + std::abs(p[1] - 1) + std::abs(p[2] - 1) == 1) firstNear = q;
  }
  // The caller frees the list, and does so before the assertion can return; firstNear points to a
  // mesh node and stays valid.
  TetCollapseListFree(around);
  ASSERT_NE(firstNear, nullptr);
  TetCollapseNode *lower = nullptr, *higher = nullptr;
  TetCollapseNodeNearestInLayers(centre_, &lower, &higher);
  EXPECT_EQ(lower, firstNear);
  EXPECT_EQ(higher, nullptr);
  for (TetCollapseNode* n = mesh_->nodes; n; n = n->next) n->layer = n == centre_ ? 1 : 3;
  TetCollapseNodeNearestInLayers(centre_, &lower, &higher);
  // lower still held firstNear from the previous call, so this also shows that an output without a
  // candidate is reset to null.
  EXPECT_EQ(lower, nullptr);
  EXPECT_EQ(higher, firstNear);
  // Unnumbered nodes (layer -1) count as shallower.
  for (TetCollapseNode* n = mesh_->nodes; n; n = n->next) n->layer = n == centre_ ? 1 : -1;
  TetCollapseNodeNearestInLayers(centre_, &lower, &higher);
  EXPECT_EQ(lower, firstNear);
}

TEST_F(HandLayers, AspectStatistics) {
  double largest = 0, sum = 0;
  int n = 0;
  for (TetCollapseTetra* t = mesh_->tetras; t; t = t->next, ++n) {
    largest = std::max(largest, t->aspect);
    sum += t->aspect;
  }
  // Spoiled only after the loop has collected the expected maximum and sum.
  mesh_->tetras->aspect = -1;  // recomputed
  EXPECT_EQ(TetCollapseAspectStatistics(mesh_), 1);
  EXPECT_EQ(mesh_->maxAspect, largest);
  // The tolerance leaves room for rounding, whereas a leftover -1 among the 48 tetras would shift
  // the mean far more.
  EXPECT_NEAR(mesh_->meanAspect, sum / n, 1e-15 * sum);
  EXPECT_GT(mesh_->tetras->aspect, 0);
}

}  // namespace

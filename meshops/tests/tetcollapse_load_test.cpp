// Collapse loading, surface extraction, layers and the classification of surface nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tetcollapse_fixture.h"
#include "tetcollapse_msgsink.h"
#include "tetcollapse_steps.h"

namespace {

std::set<int> labelsOf(const TetCollapseLink* l) {
  std::set<int> out;
  for (; l; l = l->next) out.insert(TetCollapseItem<TetCollapseNode>(l)->label);
  return out;
}

TEST(TetCollapseLoad, GapsInactiveAndRepeatedCornersAreLeftOut) {
  BoxShape shape;
  shape.labelStride = 2;  // labels 1, 3, 5, ...: every even label is a gap
  ArrayHost host = makeBox(shape);
  const int boxTets = static_cast<int>(host.tets.size());  // 48
  host.active[4] = false;
  host.active[9] = false;
  const int repeated = host.addTet({1, 3, 3, 5});  // a repeated corner
  const int gap = host.addTet({1, 3, 5, 2});       // label 2 is a gap
  const int outside = host.addTet({1, 3, 5, 9999});
  // A separate tetra on four more nodes, the last one loaded.
  const int top = host.nodes.largest();
  const Point3 far[4] = {{10, 0, 0}, {11, 0, 0}, {10, 1, 0}, {10, 0, 1}};
  for (int i = 0; i < 4; ++i) host.nodes[top + 2 * (i + 1)] = far[i];
  const int kept = host.addTet({top + 2, top + 4, top + 6, top + 8});
  ASSERT_EQ(kept, boxTets + 4);

  CollapseMessageSink sink;
  LoadedMesh m(host);
  const auto messages = sink.take();
  ASSERT_EQ(m.loaded(), 1);
  TetCollapseMesh* mesh = m.mesh();
  EXPECT_EQ(mesh->nodeCount, 31);
  EXPECT_EQ(mesh->tetraCount, boxTets - 2 + 1);
  EXPECT_EQ(mesh->maxNodeLabel, host.nodes.largest());
  EXPECT_EQ(mesh->hostMaxNodeLabel, mesh->maxNodeLabel);
  EXPECT_EQ(mesh->lastTetraLabel, kept);  // the host's largest tetra label
  for (int label = 2; label <= mesh->maxNodeLabel; label += 2)
    EXPECT_EQ(nodeByLabel(mesh, label), nullptr) << label;
  // Loaded tetras carry 1, 2, ... in load order: the list runs newest first.
  int expect = mesh->tetraCount;
  for (const TetCollapseTetra* t = mesh->tetras; t; t = t->next) EXPECT_EQ(t->label, expect--);
  // The last one loaded is the host's tetra `kept`, whatever the corner order.
  std::set<int> corners;
  for (const TetCollapseNode* n : mesh->tetras->nodes) corners.insert(n->label);
  EXPECT_EQ(corners, (std::set<int>{top + 2, top + 4, top + 6, top + 8}));
  for (const TetCollapseNode* n = mesh->nodes; n; n = n->next) EXPECT_EQ(n->newLabel, n->label);
  EXPECT_GT(outside, gap);
  EXPECT_GT(gap, repeated);
  for (const std::string& f : meshFaults(mesh)) ADD_FAILURE() << f;

  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].id, 1904014);
  EXPECT_EQ(messages[1].id, 1904005);
  EXPECT_EQ(messages[1].values,
            (std::vector<std::string>{"31", std::to_string(boxTets - 2 + 1)}));
}

TEST(TetCollapseLoad, HostsThatCannotSupplyAMesh) {
  ArrayHost host = makeBox(BoxShape{});
  {
    // Without tetraActive no tetra is loaded (the nodes are).
    ArrayHost h = host;
    TetCollapseHost* table = TetCollapseHostNew();
    h.bind(table);
    table->tetraActive = nullptr;
    TetCollapseMesh* mesh = TetCollapseMeshNew();
    EXPECT_EQ(TetCollapseLoadHostMesh(mesh, table), 0);
    EXPECT_EQ(mesh->tetraCount, 0);
    EXPECT_EQ(mesh->nodeIndex, nullptr);
    TetCollapseMeshFree(mesh);
    // Without nodeExists nothing is loaded; no node labels neither.
    table->nodeExists = nullptr;
    mesh = TetCollapseMeshNew();
    EXPECT_EQ(TetCollapseLoadHostMesh(mesh, table), 0);
    EXPECT_EQ(mesh->nodeCount, 0);
    TetCollapseMeshFree(mesh);
    h.bind(table);
    h.largestNode = -5;
    mesh = TetCollapseMeshNew();
    EXPECT_EQ(TetCollapseLoadHostMesh(mesh, table), 0);
    EXPECT_EQ(mesh->nodeCount, 0);
    TetCollapseMeshFree(mesh);
    TetCollapseHostFree(table);
  }
  // All tetras inactive: loading succeeds with no tetra.
  for (size_t i = 0; i < host.active.size(); ++i) host.active[i] = false;
  LoadedMesh m(host);
  EXPECT_EQ(m.loaded(), 1);
  EXPECT_EQ(m.mesh()->tetraCount, 0);
}

TEST(TetCollapseLoad, SurfaceOfABox) {
  const BoxShape shape = boxCells(3, 2, 2);
  ArrayHost host = makeBox(shape);
  LoadedMesh m(host);
  m.options()->printBoundaryCounts = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(TetCollapseRebuildSurface(m.mesh()), 1);
  // Two triangles per boundary cell face: 2 x 2 (3x2 + 3x2 + 2x2) = 64; nodes on the surface:
  // all 4 x 3 x 3 = 36 but the two inner ones.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Number of boundary nodes / tris: 34 / 64\n");
  TetCollapseSurface* s = m.mesh()->surface;
  EXPECT_EQ(s->triangleCount, 64);
  EXPECT_EQ(s->built, 1);
  for (const TetCollapseTriangle* t = s->triangles; t; t = t->next)
    for (const TetCollapseTriangle* u : t->neighbours) EXPECT_NE(u, nullptr);
  for (const TetCollapseNode* n = m.mesh()->nodes; n; n = n->next) {
    const bool inner = n->label == boxNodeLabel(shape, 1, 1, 1) ||
                       n->label == boxNodeLabel(shape, 2, 1, 1);
    EXPECT_EQ(n->state, inner ? 9 : 7) << n->label;
    EXPECT_EQ(n->chainPosition, inner ? -1 : 0) << n->label;
  }
  // Rebuilding recycles the triangle records and gives the same surface.
  const auto before = boundaryTriangles(m.mesh());
  m.options()->printBoundaryCounts = 0;
  TetCollapseRebuildSurface(m.mesh());
  EXPECT_EQ(boundaryTriangles(m.mesh()), before);
  for (const std::string& f : meshFaults(m.mesh())) ADD_FAILURE() << f;
}

struct LayerCase {
  const char* name;
  int nz;
  int layerCount;
};

class TetCollapseLayers : public testing::TestWithParam<LayerCase> {};

// Plates of nz cells: the surface is layer 0, rings count inwards; the deepest ring sits in
// the middle of the thickness.
TEST_P(TetCollapseLayers, RingsThroughTheThickness) {
  BoxShape shape;
  shape.nx = 2 * GetParam().nz + 2;
  shape.ny = shape.nx;
  shape.nz = GetParam().nz;
  ArrayHost host = makeBox(shape);
  // A node that no tetra uses: no ring reaches it.
  const int lone = host.nodes.largest() + 1;
  host.nodes[lone] = {50, 50, 50};
  LoadedMesh m(host);
  TetCollapseClassify(m.mesh());
  EXPECT_EQ(m.mesh()->layerCount, GetParam().layerCount);
  EXPECT_EQ(nodeByLabel(m.mesh(), lone)->layer, -1);
  // The middle node of the plate lies deepest.
  const TetCollapseNode* middle = nodeByLabel(m.mesh(), boxNodeLabel(shape, shape.nx / 2, shape.ny / 2,
                                                                     shape.nz / 2));
  EXPECT_EQ(middle->layer, shape.nz / 2);
  int maxLayer = -1;
  for (const TetCollapseNode* n = m.mesh()->nodes; n; n = n->next) {
    maxLayer = std::max(maxLayer, n->layer);
    if (n->triangles) {
      EXPECT_EQ(n->layer, 0);
      // Surface spacing: the mean distance to the surface neighbours.
      EXPECT_GT(n->spacing, 0);
    } else if (n->label != lone) {
      EXPECT_GT(n->layer, 0);
      EXPECT_GT(n->spacing, 0) << n->label;  // spread inward ring by ring
    }
  }
  EXPECT_EQ(maxLayer, GetParam().layerCount);
}

INSTANTIATE_TEST_SUITE_P(Plates, TetCollapseLayers,
                         testing::Values(LayerCase{"two cells", 2, 1},
                                         LayerCase{"four cells", 4, 2},
                                         LayerCase{"six cells", 6, 3}),
                         [](const auto& info) { return std::to_string(info.param.nz) + "Cells"; });

TEST(TetCollapseLayersLimit, NoLayerBeyondTheSurfaceOfAOneCellPlate) {
  ArrayHost host = makeBox(boxCells(3, 3, 1));
  LoadedMesh m(host);
  TetCollapseClassify(m.mesh());
  EXPECT_EQ(m.mesh()->layerCount, 0);
}

// The box classification: corner, edge and face nodes of a 3 x 3 x 3 box.
TEST(TetCollapseClassification, CornersRidgesAndFacesOfABox) {
  const BoxShape shape = boxCells(3, 3, 3);
  ArrayHost host = makeBox(shape);
  LoadedMesh m(host);
  m.classify();
  auto label = [&](int i, int j, int k) { return boxNodeLabel(shape, i, j, k); };
  struct Row {
    const char* name;
    int node;
    int kind;
    int featureCount;
    std::set<int> features;
  };
  const Row rows[] = {
      {"corner", label(0, 0, 0), 5, 3, {label(1, 0, 0), label(0, 1, 0), label(0, 0, 1)}},
      {"far corner", label(3, 3, 3), 5, 3, {label(2, 3, 3), label(3, 2, 3), label(3, 3, 2)}},
      {"edge", label(1, 0, 0), 6, 2, {label(0, 0, 0), label(2, 0, 0)}},
      {"vertical edge", label(3, 0, 2), 6, 2, {label(3, 0, 1), label(3, 0, 3)}},
      {"face", label(1, 1, 0), 4, 1, {}},
      {"face, other side", label(3, 2, 1), 4, 1, {}},
  };
  for (const Row& r : rows) {
    const TetCollapseNode* n = nodeByLabel(m.mesh(), r.node);
    ASSERT_NE(n, nullptr) << r.name;
    EXPECT_EQ(n->surfaceKind, r.kind) << r.name;
    EXPECT_EQ(n->featureCount, r.featureCount) << r.name;
    EXPECT_EQ(labelsOf(n->featureNeighbours), r.features) << r.name;
  }
  for (const TetCollapseNode* n = m.mesh()->nodes; n; n = n->next) {
    if (!n->triangles) {
      EXPECT_EQ(n->surfaceKind, 0);
      continue;
    }
    EXPECT_NE(n->featureCount, -1) << n->label;
  }
}

// A fan of boundary triangles around one node, without tetras: the classification reads only
// the surface.
class SurfaceFan : public testing::Test {
 protected:
  void SetUp() override {
    mesh_ = TetCollapseMeshNew();
    ASSERT_NE(mesh_, nullptr);
    const double origin[3] = {0, 0, 0};
    centre_ = TetCollapseNodeNew(mesh_, origin, 1);
  }
  void TearDown() override { TetCollapseMeshFree(mesh_); }
  // Ring nodes in cyclic order; triangles (centre, ring i, ring i+1), closed.
  void fan(const std::vector<Point3>& ring) {
    for (const Point3& p : ring) ring_.push_back(TetCollapseNodeNew(mesh_, p.data(), next_++));
    for (size_t i = 0; i < ring_.size(); ++i)
      TetCollapseTriangleNew(mesh_->surface, centre_, ring_[i], ring_[(i + 1) % ring_.size()]);
    TetCollapseLinkTriangles(mesh_->surface);
  }
  std::set<int> features() const { return labelsOf(centre_->featureNeighbours); }

  TetCollapseMesh* mesh_ = nullptr;
  TetCollapseNode* centre_ = nullptr;
  std::vector<TetCollapseNode*> ring_;
  int next_ = 2;
};

// A flat fan folded along the x axis by the given angle: the fold edges n-q0 and n-q2 have that
// feature angle, the others 0.
struct FoldCase {
  const char* name;
  double degrees;
  int kind;
  int answer;
  std::set<int> features;
};

class FoldedFan : public SurfaceFan, public testing::WithParamInterface<FoldCase> {};

TEST_P(FoldedFan, FoldAngleDecides) {
  const double a = GetParam().degrees * std::acos(-1.0) / 180;
  fan({{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {-1, 0, 0}, {0, -1, 0}});
  EXPECT_EQ(TetCollapseClassifySurfaceNode(centre_), GetParam().answer);
  EXPECT_EQ(centre_->surfaceKind, GetParam().kind);
  EXPECT_EQ(features(), GetParam().features);
}

// Nodes 2 and 4 are the fold's ends; below 15 degrees the fold is smooth, from 15 to 45 two
// candidates make a ridge only above 30 degrees, above 45 both are sharp.
INSTANTIATE_TEST_SUITE_P(
    Angles, FoldedFan,
    testing::Values(FoldCase{"flat", 0, 4, 1, {}}, FoldCase{"ten", 10, 4, 1, {}},
                    FoldCase{"twenty", 20, 4, 1, {}}, FoldCase{"forty", 40, 6, 2, {2, 4}},
                    FoldCase{"sixty", 60, 6, 2, {2, 4}}, FoldCase{"ninety", 90, 6, 2, {2, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SurfaceFan, TwoSharpNeighboursInOneDirectionMakeASmoothNode) {
  // A thin vertical fin between nodes 2 and 3, seen from the centre 1.15 degrees apart; the rest
  // of the fan is flat.
  fan({{1, 0, 0}, {1, 0, 0.02}, {0, 1, 0}, {-1, -1, 0}});
  EXPECT_EQ(TetCollapseClassifySurfaceNode(centre_), 1);
  EXPECT_EQ(centre_->surfaceKind, 4);
  EXPECT_TRUE(features().empty());
}

TEST_F(SurfaceFan, FinWithDistinctDirectionsIsARidge) {
  // The fin edge n-3 meets the flat part at 36.87 degrees: one candidate beside two sharp
  // edges at 90, under half the sharpest, so it stays out.
  fan({{1, 0, 0}, {0.8, 0, 0.6}, {0, 1, 0}, {-1, -1, 0}});
  EXPECT_EQ(TetCollapseClassifySurfaceNode(centre_), 2);
  EXPECT_EQ(centre_->surfaceKind, 6);
  EXPECT_EQ(features(), (std::set<int>{2, 3}));
}

TEST_F(SurfaceFan, NeighbourThatSawTheNodeOnAFeatureCountsAsSharp) {
  fan({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}});  // flat
  ring_[0]->featureNeighbours = TetCollapseListPush(centre_, ring_[0]->featureNeighbours);
  ring_[2]->featureNeighbours = TetCollapseListPush(centre_, ring_[2]->featureNeighbours);
  EXPECT_EQ(TetCollapseClassifySurfaceNode(centre_), 2);
  EXPECT_EQ(centre_->surfaceKind, 6);
  EXPECT_EQ(features(), (std::set<int>{2, 4}));
}

TEST_F(SurfaceFan, OpenEdgeGivesNoFeatureAngle) {
  // An open fan: the edges to the first and last ring node have one triangle each.
  for (const Point3& p : std::vector<Point3>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}})
    ring_.push_back(TetCollapseNodeNew(mesh_, p.data(), next_++));
  TetCollapseTriangleNew(mesh_->surface, centre_, ring_[0], ring_[1]);
  TetCollapseTriangleNew(mesh_->surface, centre_, ring_[1], ring_[2]);
  TetCollapseLinkTriangles(mesh_->surface);
  double angle = -7;
  EXPECT_EQ(TetCollapseEdgeFeatureAngle(centre_, ring_[0], &angle), 0);
  EXPECT_EQ(angle, -7);
  EXPECT_EQ(TetCollapseEdgeFeatureAngle(centre_, ring_[1], &angle), 1);
  EXPECT_NEAR(angle, std::acos(-1.0) / 2, 1e-12);  // the two halves meet at a right angle
  // The two open edges count as smooth, the fold of 90 degrees as sharp: one sharp node and no
  // candidate leave the node smooth.
  EXPECT_EQ(TetCollapseClassifySurfaceNode(centre_), 1);
  EXPECT_EQ(centre_->surfaceKind, 4);
}

}  // namespace

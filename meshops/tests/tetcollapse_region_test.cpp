// Regions and the local re-meshing operations on small fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "shell/vekmem.h"
#include "tetcollapse_fixture.h"
#include "tetcollapse_steps.h"

namespace {

// A box of 2 x 2 x 2 unit cells: one inner node, the centre.
class Block : public testing::Test {
 protected:
  void SetUp() override {
    host_ = makeBox(shape_);
    loaded_ = std::make_unique<LoadedMesh>(host_);
    ASSERT_EQ(loaded_->loaded(), 1);
    loaded_->classify();
    mesh_ = loaded_->mesh();
    centre_ = nodeByLabel(mesh_, boxNodeLabel(shape_, 1, 1, 1));
    volume_ = hostVolume(host_);
  }
  TetCollapseNode* at(int i, int j, int k) const {
    return nodeByLabel(mesh_, boxNodeLabel(shape_, i, j, k));
  }
  void expectSound() const {
    for (const std::string& f : meshFaults(mesh_)) ADD_FAILURE() << f;
    EXPECT_NEAR(meshVolume(mesh_), volume_, 1e-12 * volume_);
    for (const TetCollapseTetra* t = mesh_->tetras; t; t = t->next)
      EXPECT_GT(recordVolume(t), 0) << "tetra " << t->label;
    EXPECT_EQ(mesh_->fillMismatches, 0);
  }
  TetCollapseNode* newNode(const double* p) {
    return TetCollapseNodeNew(mesh_, p, mesh_->maxNodeLabel + 1);
  }

  BoxShape shape_;
  ArrayHost host_;
  std::unique_ptr<LoadedMesh> loaded_;
  TetCollapseMesh* mesh_ = nullptr;
  TetCollapseNode* centre_ = nullptr;
  double volume_ = 0;
};

TEST_F(Block, NodeRegionOfTheCentre) {
  TetCollapseRegion* r = TetCollapseNodeRegion(centre_);
  ASSERT_NE(r, nullptr);
  const int tetras = TetCollapseListCount(centre_->tetras);
  EXPECT_EQ(r->tetraCount, tetras);
  int faces = 0;
  double worst = 0;
  for (const TetCollapseFaceItem* f = r->faces; f; f = f->next, ++faces) {
    EXPECT_FALSE(TetCollapseFaceHasNode(f->face, centre_));
    // Every bounding face sees the centre on its inner side.
    EXPECT_GT(TetCollapseFaceHeight(centre_->xyz, f->face->nodes[0]->xyz, f->face->nodes[1]->xyz,
                                    f->face->nodes[2]->xyz),
              0);
  }
  for (const TetCollapseLink* l = centre_->tetras; l; l = l->next)
    worst = std::max(worst, TetCollapseItem<TetCollapseTetra>(l)->aspect);
  EXPECT_EQ(faces, tetras);
  EXPECT_EQ(r->maxAspect, worst);
  TetCollapseLink* around = TetCollapseNodeNeighbours(centre_);
  EXPECT_EQ(TetCollapseListCount(r->rimNodes), TetCollapseListCount(around));
  TetCollapseListFree(around);
  TetCollapseRegionFree(r);
}

TEST_F(Block, SurfaceNodeIsNeverMerged) {
  const std::string before = dumpMesh(mesh_);
  TetCollapseNode* corner = at(0, 0, 0);
  EXPECT_EQ(TetCollapseMergeNode(mesh_, corner, at(1, 0, 0), 1), 0);
  EXPECT_EQ(TetCollapseMergeNode(mesh_, at(1, 1, 0), centre_, 1), 0);
  EXPECT_EQ(dumpMesh(mesh_), before);
}

// The rim nodes the centre can be merged into with the relaxed rim rule.
std::vector<TetCollapseNode*> mergeableTargets(TetCollapseNode* centre) {
  std::vector<TetCollapseNode*> out;
  TetCollapseRegion* r = TetCollapseNodeRegion(centre);
  r->pivot = centre;
  for (const TetCollapseLink* l = r->rimNodes; l; l = l->next) {
    auto* t = TetCollapseItem<TetCollapseNode>(l);
    if (TetCollapseRegionCheckApex(r, t)) out.push_back(t);
  }
  TetCollapseRegionFree(r);
  return out;
}

TEST_F(Block, MergeNeedsAWorstAspectStrictlyBelowTheLimit) {
  const std::vector<TetCollapseNode*> targets = mergeableTargets(centre_);
  ASSERT_FALSE(targets.empty());
  TetCollapseNode* target = targets.front();
  TetCollapseRegion* r = TetCollapseNodeRegion(centre_);
  const double before = r->maxAspect;
  r->pivot = centre_;
  ASSERT_EQ(TetCollapseRegionCheckApex(r, target), 1);
  const double worst = r->maxAspect;
  TetCollapseRegionFree(r);
  ASSERT_GT(worst, before);  // the limit is then the option, not the region's old worst
  const std::string unchanged = dumpMesh(mesh_);
  loaded_->options()->maxAspect = worst;
  EXPECT_EQ(TetCollapseMergeNode(mesh_, centre_, target, 1), 0);
  EXPECT_EQ(dumpMesh(mesh_), unchanged);
  // The surface target has rim nodes on the surface that are not its surface neighbours.
  loaded_->options()->maxAspect = 200;
  EXPECT_EQ(TetCollapseMergeNode(mesh_, centre_, target, 0), 0);
  EXPECT_EQ(dumpMesh(mesh_), unchanged);
  loaded_->options()->maxAspect = std::nextafter(worst, 1e300);
  const int tetras = mesh_->tetraCount;
  const int faces = TetCollapseListCount(centre_->tetras);
  int faceHoldingTarget = 0;
  for (const TetCollapseLink* l = target->tetras; l; l = l->next)
    faceHoldingTarget += TetCollapseTetraHasNode(TetCollapseItem<TetCollapseTetra>(l), centre_);
  EXPECT_EQ(TetCollapseMergeNode(mesh_, centre_, target, 1), 1);
  EXPECT_EQ(centre_->tetras, nullptr);  // the record stays, without tetras
  // Each face of the centre's tetras not holding the target made one tetra.
  EXPECT_GT(faces, faceHoldingTarget);
  EXPECT_EQ(mesh_->tetraCount, tetras - faceHoldingTarget);
  double largest = 0;
  for (const TetCollapseTetra* t = mesh_->tetras; t; t = t->next)
    largest = std::max(largest, t->aspect);
  EXPECT_LE(largest, std::max(worst, mesh_->maxAspect));
  expectSound();
  EXPECT_EQ(TetCollapseRemoveOrphanNodes(mesh_), 1);
}

TEST_F(Block, RegionWhoseFacesAllHoldTheApexFails) {
  // One tetra alone: the region of a corner has one face, which holds every other corner.
  TetCollapseMesh* mesh = TetCollapseMeshNew();
  const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  TetCollapseNode* n[4];
  for (int i = 0; i < 4; ++i) n[i] = TetCollapseNodeNew(mesh, p[i], i + 1);
  TetCollapseTetraNew(mesh, n[0], n[1], n[2], n[3]);
  TetCollapseRegion* r = TetCollapseNodeRegion(n[3]);
  r->pivot = n[3];
  EXPECT_EQ(TetCollapseRegionCheckApex(r, n[0]), 0);
  EXPECT_EQ(r->maxAspect, 1e37);
  TetCollapseRegionFree(r);
  TetCollapseMeshFree(mesh);
}

TEST(TetCollapseRegionFill, MismatchCompletesTheFillAndAnswersZero) {
  // Two tetras on the face A B C. The region of the upper apex D has that face, whose outside
  // is the lower tetra; told that the outside is empty, the fill still makes its tetra, counts
  // the mismatch and answers 0.
  TetCollapseMesh* mesh = TetCollapseMeshNew();
  const double p[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}};
  TetCollapseNode* n[5];
  for (int i = 0; i < 5; ++i) n[i] = TetCollapseNodeNew(mesh, p[i], i + 1);
  TetCollapseTetraNew(mesh, n[0], n[1], n[2], n[3]);
  TetCollapseTetraNew(mesh, n[0], n[1], n[2], n[4]);
  const double apex[3] = {0.2, 0.2, 0.5};
  TetCollapseNode* x = TetCollapseNodeNew(mesh, apex, 6);
  TetCollapseRegion* r = TetCollapseNodeRegion(n[3]);
  r->pivot = n[3];
  ASSERT_EQ(TetCollapseRegionCheckApex(r, x), 1);
  r->faces->face->outside = nullptr;
  EXPECT_EQ(TetCollapseRegionFill(mesh, r, x), 0);
  EXPECT_EQ(mesh->fillMismatches, 1);
  EXPECT_EQ(mesh->tetraCount, 2);
  EXPECT_EQ(n[3]->tetras, nullptr);
  ASSERT_EQ(TetCollapseListCount(x->tetras), 1);
  const TetCollapseTetra* made = TetCollapseItem<TetCollapseTetra>(x->tetras);
  ASSERT_NE(made->neighbours[3], nullptr);  // the lower tetra, though the face said none
  EXPECT_TRUE(TetCollapseTetraHasNode(made->neighbours[3], n[4]));
  TetCollapseRegionFree(r);
  TetCollapseMeshFree(mesh);
}

TEST_F(Block, FaceAndApexTest) {
  TetCollapseTetra* t = TetCollapseItem<TetCollapseTetra>(centre_->tetras);
  const int i = TetCollapseTetraCornerIndex(t, centre_);
  TetCollapseCavityFace* f = TetCollapseTetraCavityFace(t, i);
  double aspect = 0;
  // The face's own tetra apex passes with its aspect.
  EXPECT_EQ(TetCollapseFaceApexAcceptable(centre_->xyz, f, &aspect), 1);
  EXPECT_NEAR(aspect, t->aspect, 1e-12 * t->aspect);
  // Mirrored through the face: negative height.
  double mirror[3], n[3];
  TetGeomTriangleNormal(f->nodes[0]->xyz, f->nodes[1]->xyz, f->nodes[2]->xyz, n);
  const double h = TetCollapseFaceHeight(centre_->xyz, f->nodes[0]->xyz, f->nodes[1]->xyz,
                                         f->nodes[2]->xyz);
  for (int k = 0; k < 3; ++k) mirror[k] = centre_->xyz[k] + 2 * h * n[k];
  EXPECT_EQ(TetCollapseFaceApexAcceptable(mirror, f, &aspect), 0);
  EXPECT_EQ(aspect, 1e6);
  // In the face's plane: the height test passes, the flat tetra's aspect does not.
  double inPlane[3];
  for (int k = 0; k < 3; ++k) inPlane[k] = (f->nodes[0]->xyz[k] + f->nodes[1]->xyz[k]) / 2;
  EXPECT_EQ(TetCollapseFaceApexAcceptable(inPlane, f, &aspect), 0);
  EXPECT_EQ(TetCollapseFaceApexAspect(f, centre_, &aspect), 1);
  TetCollapseNode* far = at(0, 0, 0);
  if (!TetCollapseFaceHasNode(f, far) && !TetCollapseFaceApexAcceptableNode(far, f)) {
    EXPECT_EQ(TetCollapseFaceApexAspect(f, far, &aspect), 0);
    EXPECT_EQ(aspect, 1e37);
  }
  TetCollapseCavityFacesFree(f);
}

TEST_F(Block, SplittingAnInnerEdge) {
  TetCollapseNode* end = at(0, 1, 1);
  int k = 0;
  TetCollapseListFree(TetCollapseEdgeTetras(centre_, end, &k));
  ASSERT_GT(k, 0);
  double mid[3];
  TetGeomMidpoint(centre_->xyz, end->xyz, mid);
  TetCollapseNode* m = newNode(mid);
  const int tetras = mesh_->tetraCount;
  double worst = -1;
  EXPECT_EQ(TetCollapseCanSplitEdge(mesh_, centre_, end, mid, &worst), 1);
  EXPECT_GT(worst, 0);
  EXPECT_EQ(TetCollapseSplitEdge(mesh_, centre_, end, m), 1);
  EXPECT_EQ(mesh_->tetraCount, tetras + k);
  EXPECT_EQ(TetCollapseListCount(m->tetras), 2 * k);
  EXPECT_FALSE(TetCollapseNodesShareTetra(centre_, end));
  expectSound();
}

TEST_F(Block, SplitPointBehindAFaceIsRefusedBeforeAnythingChanges) {
  TetCollapseNode* end = at(0, 1, 1);
  // Past the end of the edge: behind the faces opposite the centre.
  const double beyond[3] = {-0.5, 1, 1};
  TetCollapseNode* m = newNode(beyond);
  double mid[3];
  TetGeomMidpoint(centre_->xyz, end->xyz, mid);
  TetCollapseNode* half = newNode(mid);
  const std::string before = dumpMesh(mesh_);
  double worst = 0;
  EXPECT_EQ(TetCollapseCanSplitEdge(mesh_, centre_, end, beyond, &worst), 0);
  EXPECT_EQ(TetCollapseSplitEdge(mesh_, centre_, end, m), 0);
  EXPECT_EQ(dumpMesh(mesh_), before);
  // Nodes that share no tetra cannot be split.
  TetCollapseNode* corner = at(0, 0, 0);
  TetCollapseNode* opposite = at(2, 2, 2);
  EXPECT_EQ(TetCollapseCanSplitEdge(mesh_, corner, opposite, mid, &worst), 0);
  EXPECT_EQ(TetCollapseSplitTetra(mesh_, mesh_->tetras, corner, opposite, half), 0);
  EXPECT_EQ(TetCollapseSplitEdgeTetras(mesh_, corner, opposite, half), 0);
  // The working limit refuses a split whose worst aspect is above it.
  loaded_->options()->workingMaxAspect = 1.0;
  EXPECT_EQ(TetCollapseSplitEdge(mesh_, centre_, end, half), 0);
  EXPECT_EQ(dumpMesh(mesh_), before);
}

// A boundary edge inside the bottom face: its two triangles lie in one plane.
TEST_F(Block, BoundarySplitKeepsTheFacing) {
  TetCollapseNode* a = at(0, 0, 0);
  TetCollapseNode* b = at(1, 1, 0);
  TetCollapseTriangle* p = TetCollapseEdgeTriangle(a, b);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(TetCollapseEdgeOtherTriangle(p, a, b), nullptr);
  const double normal[3] = {p->normal[0], p->normal[1], p->normal[2]};
  double mid[3];
  TetGeomMidpoint(a->xyz, b->xyz, mid);
  TetCollapseNode* m = newNode(mid);
  const int triangles = mesh_->surface->triangleCount;
  EXPECT_EQ(TetCollapseSplitEdge(mesh_, a, b, m), 1);
  EXPECT_EQ(mesh_->surface->triangleCount, triangles + 2);
  ASSERT_EQ(TetCollapseListCount(m->triangles), 4);
  for (const TetCollapseLink* l = m->triangles; l; l = l->next) {
    const auto* t = TetCollapseItem<TetCollapseTriangle>(l);
    EXPECT_NEAR(TetGeomDot(t->normal, normal), 1, 1e-12);
    for (const TetCollapseTriangle* u : t->neighbours) EXPECT_NE(u, nullptr);
  }
  // Edge records of the four spokes hold their two triangles.
  int records = 0;
  for (const TetCollapseSurfaceEdge* e = mesh_->surface->edges; e; e = e->next, ++records) {
    EXPECT_TRUE(e->nodes[1] == m);
    EXPECT_NE(e->triangles[0], nullptr);
    EXPECT_NE(e->triangles[1], nullptr);
  }
  EXPECT_EQ(records, 4);
  // The boundary as extracted again is the split one.
  const auto now = boundaryTriangles(mesh_);
  TetCollapseRebuildSurface(mesh_);
  EXPECT_EQ(boundaryTriangles(mesh_), now);
  expectSound();
}

TEST_F(Block, BoundarySplitFlipsTrianglesMadeAgainstTheFacing) {
  // The split of a boundary edge whose first triangle runs the other way round: the four new
  // triangles turn to face as it did.
  TetCollapseNode* a = at(1, 1, 0);
  TetCollapseNode* b = at(0, 0, 0);
  TetCollapseTriangle* p = TetCollapseEdgeTriangle(a, b);
  const double normal[3] = {p->normal[0], p->normal[1], p->normal[2]};
  double mid[3];
  TetGeomMidpoint(a->xyz, b->xyz, mid);
  TetCollapseNode* m = newNode(mid);
  ASSERT_EQ(TetCollapseSplitEdge(mesh_, a, b, m), 1);
  for (const TetCollapseLink* l = m->triangles; l; l = l->next) {
    const auto* t = TetCollapseItem<TetCollapseTriangle>(l);
    double n[3];
    TetGeomTriangleNormal(t->nodes[0]->xyz, t->nodes[1]->xyz, t->nodes[2]->xyz, n);
    EXPECT_NEAR(TetGeomDot(n, normal), 1, 1e-12);
    EXPECT_NEAR(TetGeomDot(t->normal, normal), 1, 1e-12);
  }
  expectSound();
}

TEST_F(Block, SwapOfAFlatBoundaryEdge) {
  TetCollapseNode* a = at(0, 0, 0);
  TetCollapseNode* b = at(1, 1, 0);
  const int triangles = mesh_->surface->triangleCount;
  EXPECT_EQ(TetCollapseSwapSurfaceEdge(mesh_->surface, a, b), 1);
  EXPECT_EQ(mesh_->surface->triangleCount, triangles);
  EXPECT_FALSE(TetCollapseNodeSurfaceAdjacent(a, b));
  TetCollapseNode* r = at(1, 0, 0);
  TetCollapseNode* s = at(0, 1, 0);
  EXPECT_TRUE(TetCollapseNodeSurfaceAdjacent(r, s));
  TetCollapseSurfaceEdge* e = TetCollapseSurfaceFindEdge(mesh_->surface, r, s);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->triangles[1], nullptr);
  for (const std::string& f : meshFaults(mesh_)) ADD_FAILURE() << f;
  EXPECT_EQ(TetCollapseSwapSurfaceEdge(mesh_->surface, a, b), 0);  // no longer an edge
}

TEST_F(Block, EdgeRemovalIntoARimNode) {
  // Some inner edge of the centre can be removed by joining its region to a ring node.
  bool removed = false;
  TetCollapseLink* around = TetCollapseNodeNeighbours(centre_);
  for (const TetCollapseLink* l = around; l && !removed; l = l->next) {
    auto* end = TetCollapseItem<TetCollapseNode>(l);
    TetCollapseRegion* r = TetCollapseEdgeRegion(centre_, end, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(TetCollapseRegionAllFacesAcceptable(r, nullptr), 0);
    std::vector<TetCollapseNode*> rim;
    for (const TetCollapseLink* k = r->rimNodes; k; k = k->next)
      rim.push_back(TetCollapseItem<TetCollapseNode>(k));
    TetCollapseRegionFree(r);
    for (TetCollapseNode* apex : rim) {
      if (TetCollapseMergeIntoApex(mesh_, centre_, end, apex)) {
        removed = true;
        EXPECT_FALSE(TetCollapseNodesShareTetra(centre_, end));
        break;
      }
    }
  }
  TetCollapseListFree(around);
  EXPECT_TRUE(removed);
  expectSound();
  EXPECT_EQ(TetCollapseEdgeRegion(nullptr, centre_, 0), nullptr);
}

TEST_F(Block, SegmentDistanceAndRegionBookkeeping) {
  EXPECT_NEAR(TetCollapseNodeSegmentDistance(mesh_, at(1, 1, 0), at(0, 0, 0), at(2, 0, 0)), 1,
              1e-15);
  EXPECT_EQ(TetCollapseNodeSegmentDistance(mesh_, at(2, 0, 0), at(0, 0, 0), at(2, 0, 0)), 0);
  TetCollapseRegion* r = TetCollapseRegionNew(mesh_);
  TetCollapseTetra* t = mesh_->tetras;
  TetCollapseRegionAddTetra(r, t);
  TetCollapseRegionAddTetra(r, t);
  EXPECT_EQ(r->tetraCount, 1);
  TetCollapseTetra* gone = t->next;
  TetCollapseTetraDelete(mesh_, gone);
  TetCollapseRegionAddTetra(r, gone);  // a free record is not taken
  EXPECT_EQ(r->tetraCount, 1);
  EXPECT_TRUE(TetCollapseRegionHasTetra(r, t));
  TetCollapseRegionFree(r);
  TetCollapseEdgeItem* e = TetCollapseEdgeNew(at(0, 0, 0), centre_);
  EXPECT_EQ(e->nodes[1], centre_);
  vekFree(e);
}

}  // namespace

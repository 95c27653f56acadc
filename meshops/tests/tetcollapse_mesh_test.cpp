// Collapse mesh records and primitives on small hand-built meshes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "tetcollapse_check.h"
#include "tetcollapse_internal.h"
#include "tetcollapse_msgsink.h"

namespace {

// Checks the mesh records and primitives on meshes small enough to work out by hand. The base
// fixture makes an empty mesh before each test, and after it expects the free call to answer 1.
// Derived fixtures run the base setup first and then add nodes and tetras; the cube also extracts
// its boundary triangles and links them. The tests change the mesh through library calls and
// compare links, counts and list membership, and expectSound turns every fault of the mesh check
// into a failure. Labels and record reuse follow the order of calls, so moving a creation changes
// the expected numbers.
class CollapseMesh : public testing::Test {
 protected:
  void SetUp() override {
    mesh_ = TetCollapseMeshNew();
    ASSERT_NE(mesh_, nullptr);
  }
  void TearDown() override { EXPECT_EQ(TetCollapseMeshFree(mesh_), 1); }

  // Labels are counted up before use, so the first node of a mesh gets 1. A test that passes its
  // own label to TetCollapseNodeNew does not move this counter.
  TetCollapseNode* node(double x, double y, double z) {
    const double p[3] = {x, y, z};
    return TetCollapseNodeNew(mesh_, p, ++label_);
  }
  // Uses the non-fatal ADD_FAILURE, so one run lists all faults found and the test goes on.
  void expectSound() {
    for (const std::string& e : TetCollapseCheckMesh(mesh_)) ADD_FAILURE() << e;
  }
  TetCollapseMesh* mesh_ = nullptr;
  int label_ = 0;
};

// Two tetras on the face A B C, apexes above and below it.
class TwoTetras : public CollapseMesh {
 protected:
  void SetUp() override {
    CollapseMesh::SetUp();
    a_ = node(0, 0, 0);
    b_ = node(1, 0, 0);
    c_ = node(0, 1, 0);
    d_ = node(0, 0, 1);
    e_ = node(0, 0, -1);
    upper_ = TetCollapseTetraNew(mesh_, a_, b_, c_, d_);  // negative order as given
    // With A at the origin, (B - A) x (C - A) points to +z. E lies on the other side, which the
    // library counts as positive, so this order is kept, while D on the +z side forces the swap.
    lower_ = TetCollapseTetraNew(mesh_, a_, b_, c_, e_);
    ASSERT_TRUE(upper_ && lower_);
  }
  // The mesh owns these records; the pointers are set in SetUp and end with the mesh in TearDown.
  TetCollapseNode *a_, *b_, *c_, *d_, *e_;
  TetCollapseTetra *upper_, *lower_;
};

TEST_F(TwoTetras, CornersAreOrientedAndNeighboursLinked) {
  // (A, B, C, D) has a negative signed volume: nodes 0 and 1 were swapped.
  EXPECT_EQ(upper_->nodes[0], b_);
  EXPECT_EQ(upper_->nodes[1], a_);
  EXPECT_EQ(lower_->nodes[0], a_);
  EXPECT_NEAR(TetCollapseTetraSignedVolume(upper_), 1.0 / 6, 1e-15);
  EXPECT_NEAR(TetCollapseTetraSignedVolume(lower_), 1.0 / 6, 1e-15);
  // Slot i holds the tetra across the face opposite corner i. The apexes D and E are both corner
  // 3, so the shared face A B C is face 3 on both sides, and swapping nodes 0 and 1 leaves that
  // index alone.
  EXPECT_EQ(upper_->neighbours[3], lower_);
  EXPECT_EQ(lower_->neighbours[3], upper_);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(upper_->neighbours[i], nullptr);
    EXPECT_EQ(lower_->neighbours[i], nullptr);
  }
  EXPECT_EQ(upper_->label, 1);
  EXPECT_EQ(lower_->label, 2);
  EXPECT_EQ(mesh_->tetraCount, 2);
  EXPECT_EQ(mesh_->nodeCount, 5);
  EXPECT_EQ(mesh_->maxNodeLabel, 5);
  // Compared exactly, with the corners in the order passed to the constructor and not the swapped
  // order in the record; rounding could make another order differ in the last bits.
  EXPECT_EQ(upper_->aspect, TetGeomTetAspect(a_->xyz, b_->xyz, c_->xyz, d_->xyz));
  // The answer is the corner of the first tetra that is not on the shared face, here D.
  EXPECT_EQ(TetCollapseTetraApexTowards(upper_, lower_), d_);
  EXPECT_EQ(TetCollapseTetraNeighbourIndex(lower_, upper_), 3);
  // The face is found whatever the order of its three nodes: C, A, B gives the same index as A, B,
  // C.
  EXPECT_EQ(TetCollapseTetraFaceIndexOf(lower_, c_, a_, b_), 3);
  EXPECT_EQ(TetCollapseTetraCornerIndex(lower_, e_), 3);
  EXPECT_EQ(TetCollapseTetraCornerIndex(lower_, d_), -1);
  expectSound();
}

TEST_F(TwoTetras, ReusedRecordKeepsNothingOfItsPast) {
  // Nonzero values go into these fields first, so that the zeros expected after reuse prove that
  // the record was cleared.
  lower_->mark = 1;
  lower_->flag = 4;
  lower_->hostLabel = 9;
  lower_->savedState = 3;
  TetCollapseTetra* gone = lower_;
  TetCollapseTetraDelete(mesh_, lower_);
  // Deleting keeps the memory on the mesh's free chain, which is why the old pointer can still be
  // read here. State 6 marks a record on that chain.
  EXPECT_EQ(gone->state, 6);
  EXPECT_EQ(mesh_->freeTetras, gone);
  EXPECT_EQ(mesh_->tetraCount, 1);
  // The surviving tetra must lose its link to the deleted one, or a later walk would step into a
  // free record.
  EXPECT_EQ(upper_->neighbours[3], nullptr);
  EXPECT_FALSE(TetCollapseListHas(e_->tetras, gone));
  expectSound();

  // A tetra on other nodes reuses the record.
  TetCollapseNode* f = node(1, 1, 1);
  TetCollapseTetra* t = TetCollapseTetraNew(mesh_, b_, c_, d_, f);
  EXPECT_EQ(t, gone);
  EXPECT_EQ(mesh_->freeTetras, nullptr);
  // Labels are not reused with the record: 1 and 2 were given out, so this one is 3 although the
  // mesh holds only two tetras.
  EXPECT_EQ(t->label, 3);
  EXPECT_EQ(t->state, 0);
  EXPECT_EQ(t->mark, 0);
  EXPECT_EQ(t->flag, 0);
  EXPECT_EQ(t->hostLabel, 0);
  EXPECT_EQ(t->savedState, 0);
  EXPECT_FALSE(TetCollapseTetraHasNode(t, e_));
  // The new tetra shares B C D with the upper one. That face is opposite F, so the neighbour sits
  // in the slot with F's index.
  EXPECT_EQ(TetCollapseTetraNeighbourIndex(t, upper_), TetCollapseTetraCornerIndex(t, f));
  // The other three faces contain F, which no other tetra holds, so they stay open.
  for (int i = 0; i < 4; ++i)
    if (t->nodes[i] != f) {
      EXPECT_EQ(t->neighbours[i], nullptr);
    }
  expectSound();
}

TEST_F(TwoTetras, FaceWhoseOutsideDoesNotMatchIsReported) {
  // Face 3 of the lower tetra, whose outside is the upper one; a tetra on it with a new apex
  // below finds the lower tetra first on that face.
  TetCollapseCavityFace* face = TetCollapseTetraCavityFace(lower_, 3);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->outside, upper_);
  EXPECT_EQ(face->tetra, lower_);
  // The apex lies below the face, on the same side as E, so the new tetra overlaps the lower one
  // and both claim face A B C.
  TetCollapseNode* g = node(0.2, 0.2, -2);
  CollapseMessageSink sink;
  // A null answer here does not mean that nothing was made: the tetra count below has gone from 2
  // to 3.
  EXPECT_EQ(TetCollapseTetraFromFace(mesh_, face, g), nullptr);
  const auto messages = sink.take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, 1904212);
  EXPECT_EQ(mesh_->tetraCount, 3);  // the tetra stays
  EXPECT_EQ(mesh_->fillMismatches, 1);
  // The face record belongs to the caller and is not part of the mesh, so the test frees it.
  TetCollapseCavityFacesFree(face);
}

TEST_F(TwoTetras, UnlinkedTetraLeavesItsNodes) {
  TetCollapseTetraUnlink(mesh_, upper_);
  // State 7 means unlinked, as against 6 for a record on the free chain. The record has given up
  // its nodes and links but still has to be released.
  EXPECT_EQ(upper_->state, 7);
  EXPECT_EQ(mesh_->tetras, lower_);
  EXPECT_EQ(lower_->neighbours[3], nullptr);
  EXPECT_EQ(d_->tetras, nullptr);
  EXPECT_EQ(upper_->nodes[0], nullptr);
  // Not on the free chain: the test gives the record back itself.
  TetCollapseTetraChainFree(upper_);
  // The test also takes the record out of the count itself, so that the count matches the one
  // tetra left in the list.
  --mesh_->tetraCount;
  expectSound();
  // A, B, C and E still belong to the lower tetra, so D is the only node without one and five
  // nodes become four.
  EXPECT_EQ(TetCollapseRemoveOrphanNodes(mesh_), 1);  // D
  EXPECT_EQ(mesh_->nodeCount, 4);
}

TEST_F(TwoTetras, InterfacialAnglesOfTheCornerTetra) {
  // Starting at -1 shows that the call wrote both indices; they must come back in ascending order
  // and differ.
  int pair[2] = {-1, -1};
  double lo = 0, hi = 0;
  TetCollapseTetraDihedralRange(lower_, 1, pair, &lo, &hi);
  // Three right angles at the corner edges, and acos(1/sqrt(3)) at the three others.
  EXPECT_NEAR(lo, std::acos(1 / std::sqrt(3.0)), 1e-12);
  EXPECT_NEAR(hi, std::numbers::pi / 2, 1e-12);
  EXPECT_GE(pair[0], 0);
  EXPECT_GT(pair[1], pair[0]);
}

// The four nodes are alternate corners of a cube of side 2, so all edges have length 2 sqrt(2) and
// all six angles are acos(1/3), about 70.5 degrees. The smallest and largest must therefore agree.
// The null pair shows that the indices are optional.
TEST_F(CollapseMesh, RegularTetraInterfacialAngles) {
  TetCollapseNode* p = node(1, 1, 1);
  TetCollapseNode* q = node(1, -1, -1);
  TetCollapseNode* r = node(-1, 1, -1);
  TetCollapseNode* s = node(-1, -1, 1);
  TetCollapseTetra* t = TetCollapseTetraNew(mesh_, p, q, r, s);
  double lo = 0, hi = 0;
  TetCollapseTetraDihedralRange(t, 0, nullptr, &lo, &hi);
  EXPECT_NEAR(lo, std::acos(1.0 / 3), 1e-12);
  EXPECT_NEAR(hi, std::acos(1.0 / 3), 1e-12);
  double n[3];
  // The centroid is the origin, so a node's position vector is also the direction from the centre
  // to it, and the dot product below tests the facing directly.
  TetCollapseTetraFaceNormal(t, 0, n);
  // Face 0 is opposite node 0 and its normal points away from it.
  EXPECT_LT(TetGeomDot(n, t->nodes[0]->xyz), 0);
}

// The unit cube cut into five tetras: a middle one and four corner ones.
class Cube : public CollapseMesh {
 protected:
  void SetUp() override {
    CollapseMesh::SetUp();
    // The bits of the index are the coordinates: bit 0 is x, bit 1 is y, bit 2 is z. Node 5,
    // binary 101, lies at (1, 0, 1) and has label 6.
    for (int i = 0; i < 8; ++i) v_[i] = node(i & 1, (i >> 1) & 1, (i >> 2) & 1);
    // The first row is the middle tetra. Each other row starts with the cube corner it cuts off,
    // followed by that corner's three edge neighbours, for example 3 with 1, 2 and 7.
    const int tets[5][4] = {{1, 2, 4, 7}, {0, 1, 2, 4}, {3, 1, 2, 7}, {5, 1, 4, 7}, {6, 2, 4, 7}};
    for (const auto& t : tets)
      ASSERT_NE(TetCollapseTetraNew(mesh_, v_[t[0]], v_[t[1]], v_[t[2]], v_[t[3]]), nullptr);
    for (TetCollapseNode* n = mesh_->nodes; n; n = n->next)
      TetCollapseSurfaceAddFreeFaces(mesh_->surface, n);
    // Linking comes after the loop because a triangle can only be linked to triangles that already
    // exist.
    TetCollapseLinkTriangles(mesh_->surface);
  }
  TetCollapseNode* v_[8];
};

TEST_F(Cube, VolumesNeighboursAndBoundary) {
  double volume = 0;
  int inner = 0;
  for (TetCollapseTetra* t = mesh_->tetras; t; t = t->next) {
    // The middle tetra has volume 1/3 and each corner one 1/6, so the sum is 1/3 + 4/6 = 1.
    volume += TetCollapseTetraVolume(t);
    int n = 0;
    for (TetCollapseTetra* u : t->neighbours) n += u != nullptr;
    inner += n;
    // A tetra holding node 0, 3, 5 or 6 is a corner one, with three faces on the boundary and one
    // neighbour. The middle tetra has a neighbour on all four faces.
    EXPECT_EQ(n, TetCollapseTetraHasNode(t, v_[0]) || TetCollapseTetraHasNode(t, v_[3]) ||
                         TetCollapseTetraHasNode(t, v_[5]) || TetCollapseTetraHasNode(t, v_[6])
                     ? 1
                     : 4);
  }
  EXPECT_NEAR(volume, 1.0, 1e-15);
  EXPECT_EQ(inner, 8);  // four shared faces, each counted from both sides
  // Twelve boundary triangles, two per cube face, each with three neighbours, all facing out.
  EXPECT_EQ(mesh_->surface->triangleCount, 12);
  // The cube is convex, so a vector from its centre to any corner has a positive dot product with
  // the outward normal of a face at that corner.
  const double centre[3] = {0.5, 0.5, 0.5};
  for (TetCollapseTriangle* t = mesh_->surface->triangles; t; t = t->next) {
    for (TetCollapseTriangle* u : t->neighbours) EXPECT_NE(u, nullptr);
    double d[3];
    vec3Sub(d, t->nodes[0]->xyz, centre);
    EXPECT_GT(TetGeomDot(d, t->normal), 0) << "triangle " << t->number;
    EXPECT_NEAR(t->quality, 2.0, 1e-15);  // right isosceles: 2 / (2 * 0.5)
  }
  // Adding the free faces again makes nothing new.
  TetCollapseSurfaceAddFreeFaces(mesh_->surface, v_[7]);
  EXPECT_EQ(mesh_->surface->triangleCount, 12);
  expectSound();
}

TEST_F(Cube, NeighbourWalksAndEdgeLookups) {
  TetCollapseLink* around1 = TetCollapseNodeNeighbours(v_[1]);
  // Node 1 is a corner of the middle tetra and of three corner tetras, which together reach every
  // node but 6. The walk leaves out the node itself.
  EXPECT_EQ(TetCollapseListCount(around1), 6);
  EXPECT_FALSE(TetCollapseListHas(around1, v_[1]));
  EXPECT_FALSE(TetCollapseListHas(around1, v_[6]));
  // The walk builds a new list, and the caller frees its links.
  TetCollapseListFree(around1);
  TetCollapseLink* around0 = TetCollapseNodeNeighbours(v_[0]);
  // Node 0 lies in one tetra only, so its neighbours are 1, 2 and 4.
  EXPECT_EQ(TetCollapseListCount(around0), 3);
  TetCollapseListFree(around0);
  // On the surface every cube corner sees its three edge neighbours and the face diagonals
  // that the cut made.
  TetCollapseLink* surf0 = TetCollapseNodeSurfaceNeighbours(v_[0]);
  EXPECT_EQ(TetCollapseListCount(surf0), 3);
  TetCollapseListFree(surf0);
  TetCollapseLink* surf1 = TetCollapseNodeSurfaceNeighbours(v_[1]);
  // Three cube edges and three face diagonals meet at node 1. The edges of the middle tetra are
  // all face diagonals, so the surface count equals the count through the tetras.
  EXPECT_EQ(TetCollapseListCount(surf1), 6);
  TetCollapseListFree(surf1);

  EXPECT_TRUE(TetCollapseNodeSurfaceAdjacent(v_[0], v_[1]));
  EXPECT_FALSE(TetCollapseNodeSurfaceAdjacent(v_[0], v_[7]));
  EXPECT_FALSE(TetCollapseNodeSurfaceAdjacent(v_[0], v_[0]));
  EXPECT_TRUE(TetCollapseNodesShareTetra(v_[1], v_[7]));
  EXPECT_FALSE(TetCollapseNodesShareTetra(v_[0], v_[7]));
  EXPECT_FALSE(TetCollapseNodeHasExcludedTetraWith(v_[1], v_[2]));
  int count = 0;
  TetCollapseLink* edge = TetCollapseEdgeTetras(v_[1], v_[2], &count);
  EXPECT_EQ(count, 3);  // the middle tetra and the corners at 0 and 3
  TetCollapseListFree(edge);

  TetCollapseTriangle* two[2] = {nullptr, nullptr};
  // The answer 1 means success and is not a count, since both slots are filled, with different
  // triangles.
  EXPECT_EQ(TetCollapseEdgeTriangles(v_[0], v_[1], two), 1);
  EXPECT_NE(two[0], two[1]);
  EXPECT_EQ(TetCollapseEdgeTriangle(v_[0], v_[1]), two[0]);
  EXPECT_EQ(TetCollapseEdgeOtherTriangle(two[0], v_[0], v_[1]), two[1]);
  // Nodes 0 and 7 are opposite cube corners, so they are no edge of the triangle and there is
  // nothing to look across.
  EXPECT_EQ(TetCollapseEdgeOtherTriangle(two[0], v_[0], v_[7]), nullptr);
  TetCollapseTriangle* t = two[0];
  const int i0 = TetCollapseTriangleCornerIndex(t, v_[0]);
  // Next and previous follow the stored corner order and wrap round, so they depend on which way
  // the triangle faces.
  EXPECT_EQ(TetCollapseTriangleNext(t, v_[0]), t->nodes[(i0 + 1) % 3]);
  EXPECT_EQ(TetCollapseTrianglePrev(t, v_[0]), t->nodes[(i0 + 2) % 3]);
  TetCollapseNode* third = t->nodes[TetCollapseTriangleOtherIndex(t, v_[0], v_[1])];
  EXPECT_EQ(TetCollapseTriangleApex(t, v_[0], v_[1]), third);
  EXPECT_EQ(TetCollapseTriangleOtherIndex(t, v_[0], v_[7]), -1);
  // Looks across the edge opposite the given corner, here the edge of nodes 0 and 1, and answers
  // the far corner of the neighbouring triangle.
  EXPECT_NE(TetCollapseApexAcross(t, third), nullptr);
  EXPECT_FALSE(TetCollapseTriangleHasNode(t, TetCollapseApexAcross(t, third)));
  // Both triangles on this edge have their right angle at node 0 or node 1; those at node 0 are
  // cut along diagonals not touching it, so the edge opposite it has length sqrt(2).
  EXPECT_NEAR(TetCollapseTriangleCornerAngle(t, i0), std::numbers::pi / 2, 1e-15);
  EXPECT_NEAR(TetCollapseTriangleOppositeEdge(t, i0), std::sqrt(2.0), 1e-15);

  // Edge records find their two triangles; a pair of nodes not on one edge has none.
  TetCollapseSurface* s = mesh_->surface;
  // A record is made, entered in the surface and then filled with its triangles, in three separate
  // calls.
  TetCollapseSurfaceEdge* rec = TetCollapseEdgeRecordNew(s, v_[0], v_[1]);
  TetCollapseSurfaceAddEdgeRecord(s, rec);
  TetCollapseEdgeRecordFill(rec);
  EXPECT_EQ(rec->triangles[0], two[0]);
  EXPECT_EQ(rec->triangles[1], two[1]);
  // The lookup ignores the order of the two nodes.
  EXPECT_EQ(TetCollapseSurfaceFindEdge(s, v_[1], v_[0]), rec);
  // Nodes 0 and 2 do form a surface edge, but the lookup searches the records, and only the edge
  // of nodes 0 and 1 has been given one.
  EXPECT_EQ(TetCollapseSurfaceFindEdge(s, v_[0], v_[2]), nullptr);
  EXPECT_EQ(s->edgeCount, 1);

  // A flipped triangle swaps nodes and neighbours 0 and 1.
  TetCollapseNode* n0 = t->nodes[0];
  TetCollapseTriangle* u0 = t->neighbours[0];
  TetCollapseTriangleFlip(t);
  EXPECT_EQ(t->nodes[1], n0);
  EXPECT_EQ(t->neighbours[1], u0);
  // The swap is its own inverse, so a second flip restores the facing.
  TetCollapseTriangleFlip(t);
}

TEST_F(Cube, TriangleDeleteAndReuse) {
  TetCollapseSurface* s = mesh_->surface;
  TetCollapseTriangle* t = TetCollapseEdgeTriangle(v_[0], v_[1]);
  // The corners are copied first because the triangle is rebuilt from them after its record has
  // been given up. Keeping their order keeps the facing.
  TetCollapseNode* corners[3] = {t->nodes[0], t->nodes[1], t->nodes[2]};
  TetCollapseTriangleDelete(s, t);
  EXPECT_EQ(s->triangleCount, 11);
  EXPECT_EQ(s->freeTriangles, t);
  for (TetCollapseNode* n : corners) EXPECT_FALSE(TetCollapseListHas(n->triangles, t));
  // No remaining triangle may still name the deleted one, because its record is about to be used
  // again.
  for (TetCollapseTriangle* u = s->triangles; u; u = u->next)
    for (TetCollapseTriangle* w : u->neighbours) EXPECT_NE(w, t);
  TetCollapseTriangle* again = TetCollapseTriangleNew(s, corners[0], corners[1], corners[2]);
  EXPECT_EQ(again, t);
  // Numbers keep counting like tetra labels: twelve were made, so the reused record gets 13 while
  // the count returns to 12.
  EXPECT_EQ(again->number, 13);
  // Making a triangle does not finish the job; linking runs again to join it to the three
  // triangles round the gap.
  TetCollapseLinkTriangles(s);
  for (TetCollapseTriangle* w : again->neighbours) EXPECT_NE(w, nullptr);
  expectSound();
}

TEST_F(Cube, PairsKeepPartnersAndCounts) {
  // Two pairs on v0; deleting the first leaves both nodes with a valid first pair.
  TetCollapseNodePair* p1 = TetCollapseNodePairNew(mesh_, v_[0], v_[1]);
  TetCollapseNodePair* p2 = TetCollapseNodePairNew(mesh_, v_[0], v_[2]);
  ASSERT_TRUE(p1 && p2);
  // A node cannot be paired with itself; the call answers null.
  EXPECT_EQ(TetCollapseNodePairNew(mesh_, v_[3], v_[3]), nullptr);
  EXPECT_EQ(p1->number, 1);
  EXPECT_EQ(p2->number, 2);
  EXPECT_EQ(p1->pairClass, 1);  // surface-adjacent
  EXPECT_EQ(p1->pairState, 2);
  // A later pair does not displace the first one, so node 0 still points to p1 after p2 was made.
  EXPECT_EQ(v_[0]->firstPair, p1);
  EXPECT_EQ(v_[1]->firstPair, p1);
  EXPECT_EQ(v_[2]->firstPair, p2);
  EXPECT_EQ(v_[0]->pairCount, 2);
  EXPECT_TRUE(TetCollapseNodeIsPartner(v_[0], v_[2]));
  // Both nodes are partners of node 0, but partnership does not carry over from one to the other.
  EXPECT_FALSE(TetCollapseNodeIsPartner(v_[1], v_[2]));
  expectSound();
  TetCollapseNodePairDelete(mesh_, p1);
  // Node 0 moves on to its remaining pair, while node 1 has none left and must not keep a pointer
  // to the deleted record.
  EXPECT_EQ(v_[0]->firstPair, p2);
  EXPECT_EQ(v_[1]->firstPair, nullptr);
  EXPECT_EQ(v_[0]->pairCount, 1);
  EXPECT_EQ(v_[1]->pairCount, 0);
  EXPECT_EQ(mesh_->pairCount, 1);
  expectSound();

  // A pair whose second node is off the surface is class 9 and links nothing.
  TetCollapseNode* inside = node(0.5, 0.5, 0.5);
  TetCollapseNodePair* p9 = TetCollapseNodePairNew(mesh_, v_[3], inside);
  ASSERT_NE(p9, nullptr);
  EXPECT_EQ(p9->pairClass, 9);
  EXPECT_EQ(v_[3]->firstPair, p9);
  EXPECT_EQ(inside->firstPair, nullptr);
  // The pair becomes the first pair of node 3 without being counted. Deleting it must therefore
  // leave the counts at 0 and not take them to -1.
  EXPECT_EQ(v_[3]->pairCount, 0);
  TetCollapseNodePairDelete(mesh_, p9);
  EXPECT_EQ(v_[3]->pairCount, 0);
  EXPECT_EQ(inside->pairCount, 0);
  EXPECT_EQ(v_[3]->firstPair, nullptr);
  expectSound();

  // Marking and ageing.
  p2->pairState = 0;
  TetCollapseNodePair* p3 = TetCollapseNodePairNew(mesh_, v_[5], v_[6]);
  TetCollapseMarkSurfacePairs(mesh_);
  EXPECT_EQ(p2->surfacePair, 1);
  EXPECT_EQ(p3->surfacePair, 0);  // 5 and 6 share no triangle
  TetCollapseAgePairs(mesh_);
  // The marked pair has moved from 0 to 1, while the unmarked one is at 0.
  EXPECT_EQ(p2->pairState, 1);
  EXPECT_EQ(p3->pairState, 0);
  TetCollapseNodePairsClear(mesh_);
  EXPECT_EQ(mesh_->pairs, nullptr);
  EXPECT_EQ(mesh_->pairCount, 0);
  EXPECT_EQ(v_[0]->firstPair, nullptr);
}

TEST_F(CollapseMesh, PairClassesBySurfaceKind) {
  // Nodes off any triangle: the class follows the two surface kinds.
  struct Case {
    int a, b, pairClass;
  };
  // Equal kinds 4, 5 and 6 give classes 2, 3 and 4. Mixed kinds give the same class in either
  // order, for example 4 with 6 gives 5, and a pair with kind 0 or 11 gives 0.
  const Case cases[] = {{4, 4, 2}, {5, 5, 3}, {6, 6, 4}, {4, 6, 5}, {6, 4, 5}, {4, 5, 6},
                        {5, 4, 6}, {5, 6, 8}, {6, 5, 8}, {0, 4, 0}, {11, 6, 0}};
  TetCollapseNode* p = node(0, 0, 0);
  TetCollapseNode* q = node(1, 0, 0);
  for (const Case& c : cases) {
    p->surfaceKind = c.a;
    q->surfaceKind = c.b;
    // This pair lives on the stack and is never entered in the mesh, so it needs no delete. Only
    // the fields the classification reads are set.
    TetCollapseNodePair pair{};
    pair.first = p;
    pair.second = q;
    EXPECT_EQ(TetCollapseNodePairClassify(&pair), c.pairClass) << c.a << " " << c.b;
  }
}

TEST_F(CollapseMesh, NodeTestsAndRecords) {
  TetCollapseNode* n = TetCollapseNodeNew(mesh_, nullptr, 40);
  EXPECT_EQ(n->xyz[0], 0);
  EXPECT_EQ(n->spacing, -1.0);
  EXPECT_EQ(n->layer, -1);
  // The default is -1 because 0 is a real chain position: the pair test further down counts a node
  // at 0 as held and one at -1 as not.
  EXPECT_EQ(n->chainPosition, -1);
  EXPECT_EQ(n->state, 0);
  EXPECT_EQ(mesh_->maxNodeLabel, 40);
  TetCollapseNode* m = node(1, 2, 3);  // label 1: the largest stays 40
  EXPECT_EQ(mesh_->maxNodeLabel, 40);
  EXPECT_EQ(mesh_->nodes, m);
  // New nodes go to the head of the list, so it runs from newest to oldest.
  EXPECT_EQ(m->next, n);
  EXPECT_FALSE(TetCollapseNodeOnInterface(m));
  m->surfaceKind = 2;
  EXPECT_TRUE(TetCollapseNodeOnInterface(m));
  double mid[3];
  TetCollapseInterpolateNodes(n, m, 0.25, mid);
  // The first node is at the origin, so a quarter of the way to (1, 2, 3) gives x = 0.25 and z =
  // 0.75. Both are exact in binary, which allows the exact comparison.
  EXPECT_EQ(mid[0], 0.25);
  EXPECT_EQ(mid[2], 0.75);

  TetCollapseNodePair pair{};
  pair.first = n;
  pair.second = m;
  pair.midNode = m;
  n->chainPosition = 0;
  EXPECT_TRUE(TetCollapseNodePairHolds(&pair, n));
  m->chainPosition = 2;
  EXPECT_TRUE(TetCollapseNodePairHolds(&pair, m));
  n->chainPosition = -1;
  EXPECT_FALSE(TetCollapseNodePairHolds(&pair, n));

  // Detaching takes the node out of the mesh list but leaves its record readable, with state 5;
  // the delete that follows gives it up.
  TetCollapseNodeDetach(mesh_, m);
  EXPECT_EQ(m->state, 5);
  EXPECT_EQ(mesh_->nodes, n);
  TetCollapseNodeDelete(mesh_, m);
  EXPECT_EQ(mesh_->nodeCount, 1);
  expectSound();
}

TEST_F(Cube, ReleaseWorkKeepsNodesAndTetras) {
  TetCollapseNodePairNew(mesh_, v_[0], v_[1]);
  TetCollapseMeshReleaseWork(mesh_);
  EXPECT_EQ(mesh_->surface, nullptr);
  EXPECT_EQ(mesh_->pairs, nullptr);
  EXPECT_EQ(mesh_->nodeCount, 8);
  EXPECT_EQ(mesh_->tetraCount, 5);
  // The nodes stay in the mesh but lose their lists, so tetras can no longer be reached from a
  // node after this call.
  for (TetCollapseNode* n = mesh_->nodes; n; n = n->next) {
    EXPECT_EQ(n->tetras, nullptr);
    EXPECT_EQ(n->triangles, nullptr);
    EXPECT_EQ(n->partners, nullptr);
    EXPECT_EQ(n->firstPair, nullptr);
  }
}

TEST(TetCollapseLists, PushRemoveReplace) {
  // Only the addresses serve as items. The values are never read, so they need no initial values.
  int v[5];
  TetCollapseLink* l = nullptr;
  for (int& x : v) l = TetCollapseListPush(&x, l);
  using List = std::vector<int*>;
  auto items = [](const TetCollapseLink* p) {
    List out;
    for (; p; p = p->next) out.push_back(static_cast<int*>(p->item));
    return out;
  };
  EXPECT_EQ(items(l), (List{&v[4], &v[3], &v[2], &v[1], &v[0]}));  // newest first
  // Adding an item already present, or a null one, leaves the list as it was, at five items.
  l = TetCollapseListAddUnique(&v[2], l);
  l = TetCollapseListPushNonNull(nullptr, l);
  l = TetCollapseListAddUniqueNonNull(nullptr, l);
  EXPECT_EQ(TetCollapseListCount(l), 5);
  // Removal rebuilds the list without the item: the rest in reversed order.
  l = TetCollapseListRemove(l, &v[2]);
  EXPECT_EQ(items(l), (List{&v[0], &v[1], &v[3], &v[4]}));
  EXPECT_FALSE(TetCollapseListHas(l, &v[2]));
  // The old item is removed, which reverses the rest, and the new one goes to the front: 0 1 3 4
  // becomes 4 3 0 and then 2 4 3 0.
  l = TetCollapseListReplace(l, &v[1], &v[2]);
  EXPECT_EQ(items(l), (List{&v[2], &v[4], &v[3], &v[0]}));
  l = TetCollapseListRemove(l, &v[1]);  // absent: the order still reverses
  EXPECT_EQ(items(l), (List{&v[0], &v[3], &v[4], &v[2]}));
  TetCollapseListFree(l);

  // Triangle lists unlink in place.
  TetCollapseTriangle t[3]{};
  TetCollapseLink* tl = nullptr;
  for (TetCollapseTriangle& x : t) tl = TetCollapseTriangleListPush(&x, tl);
  tl = TetCollapseTriangleListRemove(tl, &t[1]);
  ASSERT_EQ(TetCollapseListCount(tl), 2);
  // Pushing gave 2 1 0, and taking out the middle one leaves 2 0 in the same order, unlike the
  // general removal above.
  EXPECT_EQ(tl->item, &t[2]);
  EXPECT_EQ(tl->next->item, &t[0]);
  TetCollapseListFree(tl);
}

}  // namespace

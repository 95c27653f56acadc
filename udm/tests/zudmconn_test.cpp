#include "udm/zudmconn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shell/kvtree.h"
#include "udm/zudmdb.h"
#include "udm/zudmprogress.h"
#include "udmfixture.h"
#include "zudmmesh.h"

namespace {

class Connectivity : public UdmModelTest {
 protected:
  // Replaces the fixture's model by an empty one, for the next case of a table.
  void freshModel() {
    ASSERT_EQ(udmCloseModel(&model_), UDM_OK);
    ASSERT_EQ(udmNewModel(&model_), UDM_OK);
    udmSetCurrentModel(model_);
    ASSERT_EQ(udmInitModel(), UDM_OK);
  }
};

int featureEdges(const ZUdmConnectivity& c) {
  int n = 0;
  for (const auto& [key, e] : c.Edges()) n += e->IsFeature();
  return n;
}

// Labels of the neighbours of a node with their marks, sorted by label.
std::vector<std::pair<int32_t, bool>> neighbours(ZUdmConnectivity& c, int32_t node,
                                                 bool allEdges) {
  std::vector<ZUdmNeighbour> list;
  const int count = c.NodeNeighbours(nodeRecord(node), list, allEdges);
  EXPECT_EQ(count, static_cast<int>(list.size()));
  std::vector<std::pair<int32_t, bool>> out;
  for (const ZUdmNeighbour& n : list) out.emplace_back(udmEntityLabel(n.node), n.mark);
  std::sort(out.begin(), out.end());
  return out;
}

struct CountCase {
  std::string name;
  Mesh mesh;
  size_t nodes, edges, triangles, beams, tets, wedges;
  int32_t border, manifold, nonManifold;
  int features;
};

TEST_F(Connectivity, BuildCountsMatchHandCounts) {
  Mesh invalid = loneTriangle();
  invalid.nodes.push_back({4, 5, 5, 5});
  invalid.nodes.push_back({5, 6, 5, 5});
  invalid.tris.push_back({2, 1, 2, 0});   // a zero label
  invalid.tris.push_back({3, 1, 1, 2});   // a repeated label
  invalid.tris.push_back({4, 4, 5, 99});  // no NODE 99

  // Triangle 1-2-3 and 1D elements: 101 of the pruned type on a triangle edge, 102 of the pruned
  // type alone on its edge, 103 of another type alone, 104/105 on the triangle edge 1-3 with the
  // pruned type second.
  Mesh beams = loneTriangle();
  beams.nodes.push_back({10, 0, 0, 5});
  beams.nodes.push_back({11, 0, 5, 0});
  beams.beams = {{101, 1, 2, 40410}, {102, 3, 10, 40410}, {103, 3, 11, 40800},
                 {104, 1, 3, 40800}, {105, 3, 1, 40410}};

  // A tetra and a wedge sharing the face 1-2-3.
  Mesh volume{{{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}, {4, 0, 0, -1},
               {5, 0, 0, 1}, {6, 1, 0, 1}, {7, 0, 1, 1}},
              {},
              {{201, 1, 2, 3, 4}},
              {},
              {{301, {1, 2, 3, 5, 6, 7}}}};

  const std::vector<CountCase> cases = {
      // 12 cube edges + 6 face diagonals; only the cube edges are features.
      {"closed box", closedBox(), 8, 18, 12, 0, 0, 0, 0, 18, 0, 12},
      // The top diagonal goes, the top rim becomes border.
      {"open box", openBox(), 8, 17, 10, 0, 0, 0, 4, 13, 0, 8},
      {"lone triangle", loneTriangle(), 3, 3, 1, 0, 0, 0, 3, 0, 0, 0},
      {"T-junction", tJunction(), 5, 7, 3, 0, 0, 0, 6, 0, 1, 0},
      {"invalid triangles are skipped", invalid, 3, 3, 1, 0, 0, 0, 3, 0, 0, 0},
      // 101 leaves its triangle edge, 102 leaves and takes its edge along; nodes stay.
      {"1D pruning", beams, 5, 4, 1, 3, 0, 0, 3, 0, 0, 0},
      // 6 tetra edges + 9 wedge edges - 3 shared.
      {"tetra and wedge", volume, 7, 12, 0, 0, 1, 1, 0, 0, 0, 0},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(freshModel());
    c.mesh.create();

    ZUdmConnectivity conn(model_);
    EXPECT_TRUE(conn.Initialise(false));
    EXPECT_EQ(conn.Nodes().size(), c.nodes);
    EXPECT_EQ(conn.Edges().size(), c.edges);
    EXPECT_EQ(conn.Triangles().size(), c.triangles);
    EXPECT_EQ(conn.Beams().size(), c.beams);
    EXPECT_EQ(conn.Tets().size(), c.tets);
    EXPECT_EQ(conn.Wedges().size(), c.wedges);
    EXPECT_EQ(conn.BorderEdgeCount(), c.border);
    EXPECT_EQ(conn.ManifoldEdgeCount(), c.manifold);
    EXPECT_EQ(conn.NonManifoldEdgeCount(), c.nonManifold);
    EXPECT_EQ(featureEdges(conn), c.features);
    for (const auto& [key, tri] : conn.Triangles()) EXPECT_TRUE(tri->IsComplete());
    // Every edge is in both its nodes' lists, and every listed edge is stored.
    for (const auto& [key, e] : conn.Edges()) {
      EXPECT_EQ(key, static_cast<uint32_t>(e->first->Label()));
      EXPECT_LT(static_cast<uint32_t>(e->first->Label()),
                static_cast<uint32_t>(e->second->Label()));
      for (ZUdmNodeWrap* n : {e->first, e->second})
        EXPECT_EQ(std::count(n->edges.begin(), n->edges.end(), e.get()), 1);
      EXPECT_FALSE(e->IsOrphan());
    }
    size_t listed = 0;
    for (const auto& [key, n] : conn.Nodes()) listed += n->edges.size();
    EXPECT_EQ(listed, 2 * c.edges);
  }
}

TEST_F(Connectivity, SelectedElementKindsOnly) {
  Mesh m = loneTriangle();
  m.nodes.push_back({4, 0, 0, 1});
  m.nodes.push_back({5, 1, 0, 1});
  m.nodes.push_back({6, 0, 1, 1});
  m.beams = {{101, 1, 4, 40800}};
  m.wedges = {{301, {1, 2, 3, 4, 5, 6}}};
  m.create();
  ZUdmConnectivity conn(model_);
  conn.SetIncludeBeams(false);
  conn.SetIncludeWedges(false);
  conn.Initialise(false);
  EXPECT_EQ(conn.Nodes().size(), 3u);
  EXPECT_EQ(conn.Edges().size(), 3u);
  EXPECT_TRUE(conn.Beams().empty());
  EXPECT_TRUE(conn.Wedges().empty());
  // The wedge's vertical edge 1-4 carries the 1D element and the wedge once both are included.
  conn.SetIncludeBeams(true);
  conn.SetIncludeWedges(true);
  conn.Build();
  const ZUdmEdgeWrap* vertical = conn.FindEdge(nodeRecord(1), nodeRecord(4));
  ASSERT_NE(vertical, nullptr);
  EXPECT_EQ(vertical->beams.size(), 1u);
  EXPECT_EQ(vertical->wedges.size(), 1u);
  EXPECT_EQ(conn.Edges().size(), 9u);
  EXPECT_EQ(conn.FindEdge(nodeRecord(1), nodeRecord(1)), nullptr);
  EXPECT_EQ(conn.FindEdge(nodeRecord(1), nodeRecord(6)), nullptr);
}

TEST_F(Connectivity, FeatureEdgeAtFifteenDegreesWhateverTheOrientation) {
  // Triangle A = 1-2-3 lies in z = 0; triangle B on the hinge 1-2 is folded up by theta from the
  // plane of A, so the two planes meet at min(theta, 180 - theta).
  struct Case {
    double theta;  // degrees
    bool feature;
  };
  const std::vector<Case> cases = {{0, false},  {10, false}, {14, false}, {16, true},
                                   {90, true},  {120, true}, {164, true}, {166, false},
                                   {175, false}};
  for (const Case& c : cases) {
    for (bool flip : {false, true}) {
      SCOPED_TRACE(std::to_string(c.theta) + (flip ? " flipped" : ""));
      ASSERT_NO_FATAL_FAILURE(freshModel());
      const double t = c.theta * std::numbers::pi / 180;
      Mesh m{{{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0.5, -1, 0}, {4, 0.5, std::cos(t), std::sin(t)}},
             {{1, 1, 2, 3}, flip ? MeshTri{2, 2, 1, 4} : MeshTri{2, 1, 2, 4}},
             {},
             {},
             {}};
      m.create();
      ZUdmConnectivity conn(model_);
      conn.Initialise(false);
      const ZUdmEdgeWrap* hinge = conn.FindEdge(nodeRecord(1), nodeRecord(2));
      ASSERT_NE(hinge, nullptr);
      EXPECT_TRUE(hinge->IsManifold());
      EXPECT_EQ(hinge->IsFeature(), c.feature);
      // Node 3's neighbours are across border edges; node 1 sees 2 across the hinge.
      const auto n1 = neighbours(conn, 1, true);
      ASSERT_EQ(n1.size(), 3u);
      EXPECT_EQ(n1[0], std::make_pair(2, c.feature));
    }
  }
}

TEST_F(Connectivity, NodeNeighboursOverAllEdgesAndAroundTheNode) {
  using N = std::vector<std::pair<int32_t, bool>>;
  struct Case {
    std::string name;
    Mesh mesh;
    int32_t node;
    N allEdges;
    N walk;
  };
  const std::vector<Case> cases = {
      {"lone triangle corner", loneTriangle(), 1, {{2, true}, {3, true}},
       {{2, true}, {3, true}}},
      // Cube edges are features, face diagonals are not; the closed fan is walked all round.
      {"closed box corner 1", closedBox(), 1,
       {{2, true}, {3, false}, {4, true}, {5, true}, {6, false}, {8, false}},
       {{2, true}, {3, false}, {4, true}, {5, true}, {6, false}, {8, false}}},
      {"closed box corner 7", closedBox(), 7,
       {{2, false}, {3, true}, {4, false}, {5, false}, {6, true}, {8, true}},
       {{2, false}, {3, true}, {4, false}, {5, false}, {6, true}, {8, true}}},
      // Open rim corner: two border edges and the feature edge down to 1.
      {"open box rim corner", openBox(), 5, {{1, true}, {6, true}, {8, true}},
       {{1, true}, {6, true}, {8, true}}},
      // From edge 1-2 (non-manifold) the walk enters triangle 1-2-3 and ends at its border edge.
      {"T-junction", tJunction(), 1, {{2, true}, {3, true}, {4, true}, {5, true}},
       {{2, true}, {3, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(freshModel());
    c.mesh.create();
    ZUdmConnectivity conn(model_);
    conn.Initialise(false);
    EXPECT_EQ(neighbours(conn, c.node, true), c.allEdges);
    EXPECT_EQ(neighbours(conn, c.node, false), c.walk);
  }
  std::vector<ZUdmNeighbour> list{{nullptr, true}};
  ZUdmConnectivity empty(model_);
  EXPECT_EQ(empty.NodeNeighbours(nodeRecord(1), list, true), 0);
  EXPECT_TRUE(list.empty());
}

TEST_F(Connectivity, RemovingElementsAndNodes) {
  openBox().create();
  ZUdmConnectivity conn(model_);
  conn.Initialise(false);

  // A triangle added again is stored once and its edges keep one entry for it.
  void* bottom1 = elementRecord(UDM_TRI3, 1);
  EXPECT_EQ(conn.AddTriangle(bottom1), conn.Triangles().at(1).get());
  conn.CountEdges();
  EXPECT_EQ(conn.Triangles().size(), 10u);
  EXPECT_EQ(conn.BorderEdgeCount(), 4);
  EXPECT_EQ(conn.ManifoldEdgeCount(), 13);

  // Bottom triangle 1-2-3 goes: its diagonal 1-3 keeps triangle 1-4-3, the edges 1-2 and 2-3
  // keep the side triangles.
  conn.RemoveTriangle(bottom1);
  EXPECT_EQ(conn.Edges().size(), 17u);
  conn.CountEdges();
  EXPECT_EQ(conn.BorderEdgeCount(), 4 + 3);
  // Then 1-4-3: the diagonal has no triangle left and leaves the edge map and both node lists.
  ZUdmNodeWrap* n1 = conn.FindNode(nodeRecord(1));
  ZUdmNodeWrap* n3 = conn.FindNode(nodeRecord(3));
  const size_t before1 = n1->edges.size(), before3 = n3->edges.size();
  conn.RemoveTriangle(elementRecord(UDM_TRI3, 2));
  EXPECT_EQ(conn.FindEdge(nodeRecord(1), nodeRecord(3)), nullptr);
  EXPECT_EQ(conn.Edges().size(), 16u);
  EXPECT_EQ(n1->edges.size(), before1 - 1);
  EXPECT_EQ(n3->edges.size(), before3 - 1);
  conn.RemoveTriangle(elementRecord(UDM_TRI3, 2));  // no longer linked: nothing
  EXPECT_EQ(conn.Triangles().size(), 8u);

  // Node 5 takes the triangles 1-6-5 and 1-8-5 with it: edges 1-5, 5-6 and 5-8 go; 1-6 and 1-8
  // keep their other triangles and stay. Every neighbour keeps some edge, so no other node goes.
  conn.RemoveNode(nodeRecord(5), false);
  EXPECT_EQ(conn.FindNode(nodeRecord(5)), nullptr);
  EXPECT_EQ(conn.Triangles().size(), 6u);
  EXPECT_EQ(conn.Edges().size(), 13u);
  EXPECT_NE(conn.FindEdge(nodeRecord(1), nodeRecord(6)), nullptr);
  EXPECT_EQ(conn.Nodes().size(), 7u);
  for (const auto& [key, e] : conn.Edges()) EXPECT_NE(e->first->Label(), 5);
}

TEST_F(Connectivity, RemoveNodeDropsOrKeepsBareNeighbours) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keep neighbours" : "drop neighbours");
    ASSERT_NO_FATAL_FAILURE(freshModel());
    Mesh m = loneTriangle();
    m.nodes.push_back({4, 0, 0, 1});
    m.tets = {{201, 1, 2, 3, 4}};
    m.beams = {{101, 3, 4, 40800}};
    m.create();
    ZUdmConnectivity conn(model_);
    conn.Initialise(false);
    ASSERT_EQ(conn.Edges().size(), 6u);
    conn.RemoveNode(nodeRecord(1), keep);
    // The triangle and the tetra go; the 1D element 3-4 holds its edge and its two nodes.
    EXPECT_TRUE(conn.Triangles().empty());
    EXPECT_TRUE(conn.Tets().empty());
    EXPECT_EQ(conn.Beams().size(), 1u);
    EXPECT_EQ(conn.Edges().size(), 1u);
    EXPECT_NE(conn.FindEdge(nodeRecord(3), nodeRecord(4)), nullptr);
    EXPECT_EQ(conn.FindNode(nodeRecord(1)), nullptr);
    EXPECT_EQ(conn.FindNode(nodeRecord(2)) != nullptr, keep);
    EXPECT_NE(conn.FindNode(nodeRecord(3)), nullptr);
    EXPECT_NE(conn.FindNode(nodeRecord(4)), nullptr);
  }
}

TEST_F(Connectivity, FollowsNodeAndTriangleChanges) {
  {
    ZUdmConnectivity conn(model_);
    conn.Initialise(true);
    EXPECT_TRUE(conn.Following());
    loneTriangle().create();
    EXPECT_EQ(conn.Nodes().size(), 3u);
    EXPECT_EQ(conn.Triangles().size(), 1u);
    EXPECT_EQ(conn.Edges().size(), 3u);

    ASSERT_EQ(udmNodeCreate(4, 0, 1, 0, 0.1, 1, 1, 0, nullptr), UDM_OK);
    void* second = nullptr;
    ASSERT_EQ(udmTri3Create(2, 0, 1, 0, 0, nullptr, 0, 0, 2, 4, 3, &second), UDM_OK);
    EXPECT_EQ(conn.Edges().size(), 5u);
    EXPECT_EQ(conn.FindEdge(nodeRecord(2), nodeRecord(3))->triangles.size(), 2u);

    // New corners relink the triangle: 2-4 and 3-4 go, 1-4 comes, 2-3 is back to one triangle.
    ASSERT_EQ(udmTri3SetAll(second, 0, 1, 0, 0, nullptr, 0, 0, 1, 4, 2), UDM_OK);
    EXPECT_EQ(conn.FindEdge(nodeRecord(3), nodeRecord(4)), nullptr);
    EXPECT_NE(conn.FindEdge(nodeRecord(1), nodeRecord(4)), nullptr);
    EXPECT_EQ(conn.FindEdge(nodeRecord(2), nodeRecord(3))->triangles.size(), 1u);
    EXPECT_EQ(conn.FindEdge(nodeRecord(1), nodeRecord(2))->triangles.size(), 2u);

    // A zero corner takes the triangle out.
    ASSERT_EQ(udmTri3SetAll(second, 0, 1, 0, 0, nullptr, 0, 0, 1, 4, 0), UDM_OK);
    EXPECT_EQ(conn.Triangles().size(), 1u);
    EXPECT_EQ(conn.Edges().size(), 3u);
    ASSERT_EQ(udmDeleteEntity(second), UDM_OK);

    // Deleting node 3 unlinks triangle 1; nodes 1 and 2 are left without edges and go too.
    ASSERT_EQ(udmDeleteEntity(nodeRecord(3)), UDM_OK);
    EXPECT_TRUE(conn.Triangles().empty());
    EXPECT_TRUE(conn.Edges().empty());
    EXPECT_EQ(conn.Nodes().size(), 1u);  // node 4, created on its own, stays
    ASSERT_EQ(udmDeleteEntity(elementRecord(UDM_TRI3, 1)), UDM_OK);

    // Tetras are not followed.
    ASSERT_EQ(udmNodeCreate(5, 0, 1, 0, 0.1, 0, 0, 1, nullptr), UDM_OK);
    ASSERT_EQ(udmTet4Create(201, 0, 1, 0, 0, nullptr, 0, 0, 1, 2, 4, 5, nullptr), UDM_OK);
    EXPECT_TRUE(conn.Tets().empty());
    conn.Follow(false);
    EXPECT_FALSE(conn.Following());
    ASSERT_EQ(udmNodeCreate(6, 0, 1, 0, 0.1, 0, 0, 2, nullptr), UDM_OK);
    EXPECT_EQ(conn.FindNode(nodeRecord(6)), nullptr);
    conn.Follow(true);
  }
  // The destroyed connectivity left the subscriber set: later changes reach nobody.
  int subscribers = -1;
  kvTreeCount(udmSubscriptionTree(model_), &subscribers);
  EXPECT_EQ(subscribers, 0);
  ASSERT_EQ(udmNodeCreate(7, 0, 1, 0, 0.1, 0, 0, 3, nullptr), UDM_OK);
}

TEST_F(Connectivity, FollowsDeletedTetrasWedgesAndBeams) {
  // Tetra 201 under the face 1-2-3 and wedge 301 over it; triangles 1-2-3, 1-2-4 (a tetra face)
  // and 5-6-7 (the wedge top); 1D elements 4-8 alone on its edge and 1-4 on a tetra edge.
  Mesh m{{{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}, {4, 0, 0, -1},
          {5, 0, 0, 1}, {6, 1, 0, 1}, {7, 0, 1, 1}, {8, 0, 0, -2}},
         {{1, 1, 2, 3}, {2, 1, 2, 4}, {3, 5, 6, 7}},
         {{201, 1, 2, 3, 4}},
         {{101, 4, 8, 40800}, {102, 1, 4, 40800}},
         {{301, {1, 2, 3, 5, 6, 7}}}};
  m.create();
  ZUdmConnectivity conn(model_);
  conn.Initialise(true);
  ASSERT_TRUE(conn.Following());

  // Every stored edge is in both its nodes' lists, every listed edge is stored and used.
  auto consistent = [&conn] {
    size_t listed = 0;
    for (const auto& [key, n] : conn.Nodes()) {
      listed += n->edges.size();
      for (const ZUdmEdgeWrap* e : n->edges) {
        EXPECT_EQ(conn.FindEdge(e->first->entity, e->second->entity), e);
        EXPECT_FALSE(e->IsOrphan());
      }
    }
    EXPECT_EQ(listed, 2 * conn.Edges().size());
  };
  struct Counts {
    size_t edges;
    int32_t border, manifold;
  };
  auto expectCounts = [&conn](const Counts& c) {
    EXPECT_EQ(conn.Edges().size(), c.edges);
    EXPECT_EQ(conn.BorderEdgeCount(), c.border);
    EXPECT_EQ(conn.ManifoldEdgeCount(), c.manifold);
    EXPECT_EQ(conn.NonManifoldEdgeCount(), 0);
    // A recount from the edges gives the same.
    conn.CountEdges();
    EXPECT_EQ(conn.BorderEdgeCount(), c.border);
    EXPECT_EQ(conn.ManifoldEdgeCount(), c.manifold);
    EXPECT_EQ(conn.NonManifoldEdgeCount(), 0);
  };
  // 6 tetra edges + 9 wedge edges - 3 shared + 4-8; 1-2 has two triangles, the other triangle
  // edges one each.
  expectCounts({13, 7, 1});
  consistent();

  {
    SCOPED_TRACE("tetra deleted");
    ASSERT_EQ(udmDeleteEntity(elementRecord(UDM_TET4, 201)), UDM_OK);
    EXPECT_TRUE(conn.Tets().empty());
    // 3-4 had only the tetra; the other tetra edges keep a triangle, the wedge or a 1D element.
    EXPECT_EQ(conn.FindEdge(nodeRecord(3), nodeRecord(4)), nullptr);
    for (const auto& [key, e] : conn.Edges()) EXPECT_TRUE(e->tetras.empty());
    expectCounts({12, 7, 1});
    consistent();
  }
  {
    SCOPED_TRACE("wedge deleted");
    ASSERT_EQ(udmDeleteEntity(elementRecord(UDM_WEDG, 301)), UDM_OK);
    EXPECT_TRUE(conn.Wedges().empty());
    // The vertical edges 1-5, 2-6 and 3-7 had only the wedge.
    EXPECT_EQ(conn.FindEdge(nodeRecord(1), nodeRecord(5)), nullptr);
    EXPECT_EQ(conn.FindEdge(nodeRecord(2), nodeRecord(6)), nullptr);
    EXPECT_EQ(conn.FindEdge(nodeRecord(3), nodeRecord(7)), nullptr);
    for (const auto& [key, e] : conn.Edges()) EXPECT_TRUE(e->wedges.empty());
    expectCounts({9, 7, 1});
    consistent();
  }
  {
    SCOPED_TRACE("1D element deleted");
    ASSERT_EQ(udmDeleteEntity(elementRecord(UDM_1DET, 101)), UDM_OK);
    ASSERT_EQ(conn.Beams().size(), 1u);
    EXPECT_EQ(conn.Beams().count(102), 1u);
    EXPECT_EQ(conn.FindEdge(nodeRecord(4), nodeRecord(8)), nullptr);
    expectCounts({8, 7, 1});
    consistent();
  }
  {
    // Node 4 takes triangle 1-2-4 and the 1D element 1-4 with it: 1-4 and 2-4 go, 1-2 is left
    // with one triangle.
    SCOPED_TRACE("node 4 deleted");
    ASSERT_EQ(udmDeleteEntity(nodeRecord(4)), UDM_OK);
    EXPECT_EQ(conn.FindNode(nodeRecord(4)), nullptr);
    EXPECT_TRUE(conn.Beams().empty());
    EXPECT_EQ(conn.Triangles().size(), 2u);
    conn.CountEdges();
    expectCounts({6, 6, 0});
    consistent();
  }
  {
    // Node 1 takes triangle 1-2-3 and all its edges; 2 and 3 are left bare and go too.
    SCOPED_TRACE("node 1 deleted");
    ASSERT_EQ(udmDeleteEntity(nodeRecord(1)), UDM_OK);
    EXPECT_EQ(conn.Triangles().size(), 1u);
    EXPECT_EQ(conn.FindNode(nodeRecord(2)), nullptr);
    EXPECT_EQ(conn.FindNode(nodeRecord(3)), nullptr);
    conn.CountEdges();
    expectCounts({3, 3, 0});
    consistent();
  }
}

TEST_F(Connectivity, OperationsRestoreTheCallersCurrentModel) {
  closedBox().create();
  _UdmModel* other = nullptr;
  ASSERT_EQ(udmNewModel(&other), UDM_OK);
  for (_UdmModel* caller : {other, static_cast<_UdmModel*>(nullptr)}) {
    udmSetCurrentModel(caller);
    ZUdmConnectivity conn(model_);
    conn.Initialise(true);
    EXPECT_EQ(udmCurrentModel(), caller);
    EXPECT_EQ(conn.Edges().size(), 18u);
    udmSetCurrentModel(model_);
    void* n1 = nodeRecord(1);
    udmSetCurrentModel(caller);
    std::vector<ZUdmNeighbour> list;
    EXPECT_EQ(conn.NodeNeighbours(n1, list, true), 6);
    EXPECT_EQ(udmCurrentModel(), caller);
  }
  udmSetCurrentModel(model_);
  udmFreeModel(other);
}

struct Heard {
  std::string kind;
  std::string task;
  double value;
};

struct RecordingListener : ZProgressListener {
  std::vector<Heard> heard;
  void Started(const std::string& task, double value) override {
    heard.push_back({"started", task, value});
  }
  void Progress(const std::string& task, double value) override {
    heard.push_back({"progress", task, value});
  }
  void Finished(const std::string& task, double value) override {
    heard.push_back({"finished", task, value});
  }
};

TEST_F(Connectivity, BuildReportsToItsMonitorTaskAndStopsOnCancel) {
  // 25 triangles of a strip and 5 tetras: progress after triangles 1, 11, 21 and tetra 1.
  Mesh m;
  for (int k = 0; k <= 13; ++k) {
    m.nodes.push_back({1 + k, double(k), 0, 0});
    m.nodes.push_back({101 + k, double(k), 1, 0});
  }
  for (int k = 0; k < 13; ++k) {
    m.tris.push_back({1 + 2 * k, 1 + k, 2 + k, 101 + k});
    if (2 * k + 2 <= 25) m.tris.push_back({2 + 2 * k, 2 + k, 102 + k, 101 + k});
  }
  m.tris.resize(25);
  for (int k = 0; k < 5; ++k) m.tets.push_back({501 + k, 1 + k, 2 + k, 101 + k, 102 + k});
  m.create();

  ZProgressMonitor& monitor = ZProgressMonitor::Instance();
  RecordingListener listener;
  monitor.AddListener(&listener);

  ZUdmConnectivity conn(model_);
  conn.Build();  // no task open: nothing heard
  EXPECT_TRUE(listener.heard.empty());

  monitor.BeginTask(ZUdmConnectivity::kBuildTask);
  conn.Build();
  EXPECT_EQ(monitor.CurrentTask(), nullptr);
  ASSERT_GE(listener.heard.size(), 4u);
  EXPECT_EQ(listener.heard.front().kind, "started");
  EXPECT_EQ(listener.heard.back().kind, "finished");
  EXPECT_EQ(listener.heard.back().value, 100);
  std::vector<double> values;
  for (const Heard& h : listener.heard) {
    EXPECT_EQ(h.task, ZUdmConnectivity::kBuildTask);
    if (h.kind == "progress") values.push_back(h.value);
  }
  // Shares: triangles 25/30 of the work, tetras 5/30.
  const double t = 100.0 * 25 / 30;
  const std::vector<double> expected = {1 * t / 25, 11 * t / 25, 21 * t / 25,
                                        t + 1 * (100 - t) / 5, 100, 100};
  ASSERT_EQ(values.size(), expected.size());
  for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], expected[i], 1e-9) << i;
  EXPECT_EQ(conn.Triangles().size(), 25u);
  EXPECT_EQ(conn.Tets().size(), 5u);

  // A cancel after the first triangle ends the build before anything else is linked or counted.
  listener.heard.clear();
  monitor.SetCancel(true);
  monitor.BeginTask(ZUdmConnectivity::kBuildTask);
  conn.Build();
  monitor.SetCancel(false);
  EXPECT_EQ(monitor.CurrentTask(), nullptr);
  EXPECT_EQ(conn.Triangles().size(), 1u);
  EXPECT_TRUE(conn.Tets().empty());
  EXPECT_EQ(conn.BorderEdgeCount() + conn.ManifoldEdgeCount(), 0);
  EXPECT_EQ(listener.heard.back().kind, "finished");

  // A task of another name is left alone.
  listener.heard.clear();
  monitor.BeginTask("Other");
  conn.Build();
  EXPECT_TRUE(listener.heard.empty());
  EXPECT_TRUE(monitor.IsCurrentTask("Other"));
  monitor.EndTask();
  monitor.RemoveListener(&listener);
}

}  // namespace

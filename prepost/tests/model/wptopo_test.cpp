// Mesh topology helpers: node connectivity, boundary-triangle geometry, adjacency, edge links,
// the point-in-triangle tolerance and the nodal order-mark file.
#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model/wpmesh.h"
#include "model/wptopo.h"
#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"
#include "testsupport/tempdir.h"
#include "wpgridmesh.h"

namespace fs = std::filesystem;

namespace {

class WpTopo : public testing::Test {
 protected:
  void SetUp() override { wpGlobalsReset(); }
  void TearDown() override {
    free_boundary_mesh(mesh_);
    for (bdTriEP* t : loose_) free_boundary_triangle(t);
    free_model(model_);
    wpGlobalsReset();
  }
  // A model of the given nodes (labels 1..n unless labels are given) and no elements but a
  // single placeholder tetrahedron array of `maxTet` entries.
  wpMesh* model(const std::vector<std::array<double, 3>>& pts, int32_t maxTet,
                const std::vector<int32_t>& labels = {}) {
    int32_t maxNode = 0;
    for (size_t i = 0; i < pts.size(); ++i)
      maxNode = std::max(maxNode, labels.empty() ? static_cast<int32_t>(i + 1) : labels[i]);
    model_ = new_model("t", static_cast<int32_t>(pts.size()), 0, 0, maxTet, 0, maxNode, maxTet, 0,
                       0, maxTet, 0);
    for (size_t i = 0; i < pts.size(); ++i) {
      const int32_t l = labels.empty() ? static_cast<int32_t>(i + 1) : labels[i];
      model_->nodes[l - 1] = new_node(l, pts[i][0], pts[i][1], pts[i][2]);
    }
    return model_;
  }
  iNodeP* n(int32_t label) { return model_->nodes[label - 1]; }
  bdTriEP* tri(iNodeP* a, iNodeP* b, iNodeP* c, int32_t label = 1) {
    bdTriEP* t = new_boundary_triangle(nullptr, a, b, c, label);
    loose_.push_back(t);
    boundary_triangle_geometry(t);
    return t;
  }
  // A boundary mesh of the given corner triples over the model's nodes 1..count.
  bdMesh* mesh(const std::vector<std::array<int32_t, 3>>& tris, int32_t nodes) {
    mesh_ = new_boundary_mesh(static_cast<int32_t>(tris.size()), nodes);
    for (int32_t i = 0; i < nodes; ++i) mesh_->nodes[i] = n(i + 1);
    for (size_t i = 0; i < tris.size(); ++i) {
      mesh_->tris[i] = new_boundary_triangle(mesh_, n(tris[i][0]), n(tris[i][1]), n(tris[i][2]),
                                             static_cast<int32_t>(i + 1));
      boundary_triangle_geometry(mesh_->tris[i]);
    }
    build_boundary_adjacency(mesh_);
    return mesh_;
  }

  wpMesh* model_ = nullptr;
  bdMesh* mesh_ = nullptr;
  std::vector<bdTriEP*> loose_;
};

TEST_F(WpTopo, NodeConnectivityListsElementsInLabelOrder) {
  // Node labels with a gap (label 3 unused) and tetrahedra with a gap (label 2 unused); node 6
  // belongs to no element.
  model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {5, 5, 5}}, 3, {1, 2, 4, 5, 7, 8});
  model_->tets[0] = new_tet(n(1), n(2), n(4), n(5), 1);
  model_->tets[2] = new_tet(n(2), n(4), n(5), n(7), 3);
  build_node_connectivity(model_);
  EXPECT_EQ(n(1)->tetCount, 1);
  ASSERT_EQ(n(2)->tetCount, 2);
  EXPECT_EQ(n(2)->tets[0], model_->tets[0]);
  EXPECT_EQ(n(2)->tets[1], model_->tets[2]);
  EXPECT_EQ(n(7)->tetCount, 1);
  EXPECT_EQ(n(8)->tetCount, 0);
  EXPECT_EQ(n(8)->tets, nullptr);
  EXPECT_EQ(n(8)->triCount, 0);
  EXPECT_EQ(n(8)->beamCount, 0);
  // A second call replaces the lists instead of adding to them.
  build_node_connectivity(model_);
  EXPECT_EQ(n(2)->tetCount, 2);
  EXPECT_EQ(n(2)->tets[1], model_->tets[2]);
}

// Lists of many elements are made on all threads: every node's list holds its tetrahedra in
// label order, the same on one thread as on several.
TEST_F(WpTopo, LongNodeListsKeepLabelOrderOnAllThreads) {
  const int32_t nodes = 40, tets = 30000;
  std::vector<std::array<double, 3>> pts;
  for (int32_t i = 0; i < nodes; ++i) pts.push_back({double(i), double(i * i % 7), double(i % 3)});
  model(pts, tets);
  uint32_t seed = 12345;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  std::vector<std::vector<iTetEP*>> want(nodes + 1);
  for (int32_t l = 1; l <= tets; ++l) {
    if (l % 97 == 0) continue;  // gaps in the tetrahedron array
    int32_t c[4];
    for (int k = 0; k < 4; ++k) {
      bool fresh = false;
      while (!fresh) {
        c[k] = static_cast<int32_t>(next() % nodes) + 1;
        fresh = true;
        for (int j = 0; j < k; ++j) fresh = fresh && c[j] != c[k];
      }
    }
    iTetEP* t = model_->tets[l - 1] = new_tet(n(c[0]), n(c[1]), n(c[2]), n(c[3]), l);
    for (iNodeP* corner : t->corner) want[corner->label].push_back(t);
  }
  const int threads = omp_get_max_threads();
  for (int t : {1, 3, 8}) {
    SCOPED_TRACE(t);
    omp_set_num_threads(t);
    build_node_connectivity(model_);
    for (int32_t l = 1; l <= nodes; ++l) {
      ASSERT_EQ(n(l)->tetCount, static_cast<int32_t>(want[l].size())) << l;
      EXPECT_TRUE(std::equal(want[l].begin(), want[l].end(), n(l)->tets)) << l;
    }
  }
  omp_set_num_threads(threads);
}

TEST_F(WpTopo, TriangleGeometry) {
  model({{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}, 1);
  bdTriEP* t = tri(n(1), n(2), n(3));
  EXPECT_DOUBLE_EQ(t->centroid[0], 1.0);
  EXPECT_DOUBLE_EQ(t->centroid[1], 4.0 / 3.0);
  EXPECT_EQ(t->centroid[2], 0.0);
  EXPECT_EQ(t->normal[2], 1.0);
  EXPECT_DOUBLE_EQ(t->area, 6.0);
  EXPECT_DOUBLE_EQ(t->edgeLength[0], 3.0);  // c1 - c0
  EXPECT_DOUBLE_EQ(t->edgeLength[1], 5.0);  // c1 - c2
  EXPECT_DOUBLE_EQ(t->edgeLength[2], 4.0);  // c2 - c0
  EXPECT_EQ(t->edgeDir[0], 1.0);
  EXPECT_EQ(t->inPlane[1], 1.0);  // normal x first edge direction
  EXPECT_DOUBLE_EQ(t->maxEdge, 5.0);
  EXPECT_DOUBLE_EQ(t->shapeRatio, 6.0 / 25.0);
  boundary_triangle_geometry(nullptr);  // ignored
  // Clockwise corners flip the normal.
  EXPECT_EQ(tri(n(1), n(3), n(2))->normal[2], -1.0);
  // All three corners in one point: no NaN in the shape ratio.
  bdTriEP* p = tri(n(1), n(1), n(1));
  EXPECT_EQ(p->area, 0.0);
  EXPECT_EQ(p->shapeRatio, 0.0);
}

TEST_F(WpTopo, PointInTriangleTolerance) {
  model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1);
  const bdTriEP* t = tri(n(1), n(2), n(3));  // area 0.5
  const double inside[3] = {0.25, 0.25, 0}, edge[3] = {0.5, 0.5, 0}, corner[3] = {0, 0, 0};
  EXPECT_EQ(point_in_triangle(inside, t), 1);
  EXPECT_EQ(point_in_triangle(edge, t), 1);
  EXPECT_EQ(point_in_triangle(corner, t), 1);
  // Beyond the hypotenuse x + y = 1 + e the sub-areas add up to (1 + 2e) times the area.
  const double within[3] = {0.501, 0.501, 0};  // 1.004
  const double outside[3] = {0.5025, 0.5025, 0};  // 1.01
  EXPECT_EQ(point_in_triangle(within, t), 1);
  EXPECT_EQ(point_in_triangle(outside, t), 0);
  // Out of the plane: the sub-areas grow too.
  const double above[3] = {0.25, 0.25, 0.1};
  EXPECT_EQ(point_in_triangle(above, t), 0);
  EXPECT_EQ(point_in_triangle(inside, nullptr), 0);
  const bdTriEP* flat = tri(n(1), n(2), n(2));
  EXPECT_EQ(point_in_triangle(corner, flat), 0);
}

TEST_F(WpTopo, DistancesCornerPositionsAndUniqueLists) {
  model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 2, 2}}, 1);
  const bdTriEP* t = tri(n(1), n(2), n(3));
  const double p[3] = {0.2, 0.2, -0.5};
  EXPECT_DOUBLE_EQ(plane_distance(p, t), 0.5);
  EXPECT_EQ(plane_distance(p, nullptr), -100000.0);
  const double q[3] = {0.2, 0.2 + 3, -0.5 + 4};
  EXPECT_DOUBLE_EQ(point_distance(p, q), 5.0);

  iTetEP* tet = new_tet(n(1), n(2), n(3), n(4), 1);
  model_->tets[0] = tet;
  EXPECT_EQ(tet_corner_position(n(1), tet), 1);
  EXPECT_EQ(tet_corner_position(n(4), tet), 4);
  EXPECT_EQ(tet_corner_position(n(5), tet), 0);

  void* list[3] = {};
  int count = 0;
  int a, b;
  add_unique_pointer(&count, list, &a);
  add_unique_pointer(&count, list, &b);
  add_unique_pointer(&count, list, &a);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(list[1], &b);
}

TEST_F(WpTopo, ClosedTetrahedronSurfaceLinksEveryEdgeOnce) {
  wpGlobals.debug = 1;  // a fault would end the test process
  model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1);
  mesh({{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}}, 4);
  link_boundary_edges(mesh_);
  for (int32_t i = 0; i < 4; ++i) {
    const bdTriEP* t = mesh_->tris[i];
    for (int j = 0; j < 3; ++j) {
      const bdTriEP* u = t->edgeNeighbour[j];
      ASSERT_NE(u, nullptr);
      ASSERT_NE(u, t);
      // The neighbour holds both ends of the edge, and links back.
      const iNodeP* a = t->corner[j];
      const iNodeP* b = t->corner[(j + 1) % 3];
      int shared = 0;
      for (const iNodeP* c : u->corner) shared += c == a || c == b;
      EXPECT_EQ(shared, 2);
      bool back = false;
      for (const bdTriEP* w : u->edgeNeighbour) back = back || w == t;
      EXPECT_TRUE(back);
    }
  }
  // Each node of a tetrahedron has the three others as boundary neighbours.
  for (int32_t l = 1; l <= 4; ++l) {
    EXPECT_EQ(n(l)->bdTriCount, 3);
    EXPECT_EQ(n(l)->bdNeighbourCount, 3);
  }
  // Node 1's neighbours in the order met: triangle (1,3,2) then (1,2,4).
  EXPECT_EQ(n(1)->bdNeighbours[0], n(3));
  EXPECT_EQ(n(1)->bdNeighbours[1], n(2));
  EXPECT_EQ(n(1)->bdNeighbours[2], n(4));
}

// Three triangles on the edge (1, 2).
const std::vector<std::array<int32_t, 3>> kFin = {{1, 2, 3}, {2, 1, 4}, {1, 2, 5}};
const std::vector<std::array<double, 3>> kFinNodes = {
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};

TEST_F(WpTopo, OverlappingEdgeKeepsTheLastTriangleWithoutDebug) {
  model(kFinNodes, 1);
  mesh(kFin, 5);
  link_boundary_edges(mesh_);
  // Node 1's triangles in mesh order are 1, 2, 3: triangle 1's edge 0 ends with triangle 3.
  EXPECT_EQ(mesh_->tris[0]->edgeNeighbour[0], mesh_->tris[2]);
  EXPECT_EQ(mesh_->tris[2]->edgeNeighbour[0], mesh_->tris[1]);
  // Free edges stay empty.
  EXPECT_EQ(mesh_->tris[0]->edgeNeighbour[1], nullptr);
}

TEST_F(WpTopo, DebugStopsOnOverlapAndOnFreeEdges) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  model(kFinNodes, 1);
  mesh(kFin, 5);
  auto run = [this] {
    wpGlobals.debug = 1;
    std::fflush(stdout);
    dup2(2, 1);
    link_boundary_edges(mesh_);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(1),
              "^ Error: overlaping element on boundary mesh! \n"
              " boundary elements \\(      1,      2,      3\\) shared one side "
              "\\(      1,      2\\) !\n$");

  // An open fan: the first triangle's edge (1, 2) has no neighbour.
  free_boundary_mesh(mesh_);
  mesh_ = nullptr;
  mesh({{1, 2, 3}, {1, 3, 4}}, 4);
  EXPECT_EXIT(run(), testing::ExitedWithCode(1),
              "^ Error: free edge on boundary mesh \\(      1,      2\\) ! \n$");
}

TEST_F(WpTopo, NeighbourListsGrowPastTwoHundred) {
  // A fan of 250 triangles around node 1: 251 distinct neighbours.
  std::vector<std::array<double, 3>> pts = {{0, 0, 0}};
  const int k = 250;
  for (int i = 0; i <= k; ++i) pts.push_back({std::cos(i * 0.02), std::sin(i * 0.02), 0});
  model(pts, 1);
  std::vector<std::array<int32_t, 3>> fan;
  for (int i = 0; i < k; ++i) fan.push_back({1, i + 2, i + 3});
  mesh(fan, k + 2);
  ASSERT_EQ(n(1)->bdNeighbourCount, k + 1);
  for (int i = 0; i <= k; ++i) EXPECT_EQ(n(1)->bdNeighbours[i], n(i + 2));
  EXPECT_EQ(n(2)->bdNeighbourCount, 2);
  EXPECT_EQ(n(5)->bdNeighbourCount, 3);
}

TEST_F(WpTopo, AdjacencyOfANewMeshReplacesTheOld) {
  model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1);
  mesh({{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}}, 4);
  free_boundary_mesh(mesh_);
  mesh_ = nullptr;
  mesh({{1, 2, 3}}, 3);
  EXPECT_EQ(n(1)->bdTriCount, 1);
  EXPECT_EQ(n(1)->bdTris[0], mesh_->tris[0]);
  EXPECT_EQ(n(1)->bdNeighbourCount, 2);
}

TEST_F(WpTopo, NodalMarksFile) {
  model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1);
  mesh({{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}}, 4);
  n(1)->mark = 1;
  n(2)->mark = 2;
  n(3)->mark = 1;
  n(4)->mark = 2;
  const testsupport::TempDir dir("wptopo_nrd_");
  const fs::path here = fs::current_path();
  fs::current_path(dir.path());
  write_nodal_marks(model_, mesh_);
  fs::current_path(here);
  EXPECT_EQ(dir.read("zq.nrd"),
            "STRAIN RESULT (NODAL) April 28, 2002 \n"
            "        4        4   0.000000e+00        0        3\n"
            "        DISPLACE.Y    DISPLACE.Y   DISPLACE.Y \n"
            "         DEFX,M       DEFY,M       DEFZ,M    \n"
            "       1   1.0000e+00   1.0000e+00   1.0000e+00 \n"
            "       2   2.0000e+00   2.0000e+00   2.0000e+00 \n"
            "       3   1.0000e+00   1.0000e+00   1.0000e+00 \n"
            "       4   2.0000e+00   2.0000e+00   2.0000e+00 \n");
}

TEST_F(WpTopo, NodalMarksFileThatCannotBeCreatedStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1);
  mesh({{1, 2, 3}}, 3);
  // The death-test child runs the test again: it takes this folder through the variable.
  const testsupport::TempDir dir("wptopo_bad_", "WPTOPO_TEST_DIR");
  auto run = [this, &dir] {
    std::fflush(stdout);
    dup2(2, 1);
    // A directory of that name cannot be opened as a file.
    fs::create_directories(dir.file("zq.nrd"));
    fs::current_path(dir.path());
    write_nodal_marks(model_, mesh_);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(1), "^ fail to open \\*.nrd file. \n$");
}

}  // namespace

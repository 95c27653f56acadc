// The tetrahedral mesh check, free faces and boundary meshes, face matching and interface
// links; the indexed searches against plain all-pairs loops.
#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "model/wptopo.h"
#include "model/zopvec.h"
#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "prerun/wpcheck_internal.h"
#include "prerun/wpmatch_internal.h"
#include "testsupport/tempdir.h"
#include "wpboxes.h"
#include "wpgridmesh.h"

namespace fs = std::filesystem;

namespace {

class WpBoundary : public testing::Test {
 protected:
  void SetUp() override {
    wpGlobalsReset();
    wpMatchTrace = 0;
  }
  void TearDown() override {
    for (bdMesh* m : meshes_) free_boundary_mesh(m);
    for (wpMesh* m : models_) free_model(m);
    wpGlobalsReset();
    wpMatchTrace = 0;
  }
  wpMesh* keep(wpMesh* m) {
    models_.push_back(m);
    return m;
  }
  bdMesh* keep(bdMesh* m) {
    meshes_.push_back(m);
    return m;
  }
  // The model of the grid, connected and checked.
  wpMesh* prepared(const GridModel& g) {
    wpMesh* m = keep(g.build());
    build_node_connectivity(m);
    check_tet_mesh(m);
    return m;
  }
  // A model of single tetrahedra over the given points.
  wpMesh* tets(const std::vector<std::array<double, 3>>& pts,
               const std::vector<std::array<int32_t, 4>>& corners) {
    const int32_t nn = static_cast<int32_t>(pts.size()), nt = static_cast<int32_t>(corners.size());
    wpMesh* m = keep(new_model("t", nn, 0, 0, nt, 0, nn, nt, 0, 0, nt, 0));
    for (int32_t i = 0; i < nn; ++i) {
      m->nodes[i] = new_node(i + 1, pts[i][0], pts[i][1], pts[i][2]);
      m->nodes[i]->state = WP_ACTIVE;
    }
    for (int32_t i = 0; i < nt; ++i) {
      const auto& c = corners[i];
      m->tets[i] = new_tet(m->nodes[c[0] - 1], m->nodes[c[1] - 1], m->nodes[c[2] - 1],
                           m->nodes[c[3] - 1], i + 1);
      m->tets[i]->state = WP_ACTIVE;
    }
    build_node_connectivity(m);
    return m;
  }

  std::vector<wpMesh*> models_;
  std::vector<bdMesh*> meshes_;
};

const std::vector<std::array<double, 3>> kTwoTetNodes = {
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6, 0.6, 0.6}, {0, 0, -1}};

TEST_F(WpBoundary, SharedFaceSetsTheSlotsOppositeTheOtherCorners) {
  // Tetrahedra (1,2,3,4) and (2,3,4,5) share the face (2,3,4).
  wpMesh* m = tets(kTwoTetNodes, {{1, 2, 3, 4}, {2, 3, 4, 5}});
  check_tet_mesh(m);
  iTetEP* a = m->tets[0];
  iTetEP* b = m->tets[1];
  const int ka = tet_corner_position(m->nodes[0], a) - 1;  // corner 1 of a is not shared
  const int kb = tet_corner_position(m->nodes[4], b) - 1;  // corner 5 of b is not shared
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(a->neighbour[k], k == ka ? b : nullptr) << k;
    EXPECT_EQ(b->neighbour[k], k == kb ? a : nullptr) << k;
  }
  // Six free faces, oriented away from their own tetrahedron.
  bdMesh* bd = keep(build_part_boundary_mesh(m));
  EXPECT_EQ(bd->triCount, 6);
  EXPECT_EQ(bd->nodeCount, 5);
}

// The check's face neighbours are those of a plain match of sorted corner labels, whatever
// the thread count and however many parts the faces are paired in, also with holes in the mesh
// and labels that do not follow the grid.
TEST_F(WpBoundary, FaceNeighboursMatchSortedCornerLabelsOnAnyThreadCount) {
  WpBoxModel boxes;
  boxes.add(7, 5, 4, 0.001, 0, 0, 0, WP_ACTIVE);
  boxes.add(3, 3, 3, 0.001, 0.02, 0, 0, WP_INACTIVE);
  wpMesh* m = keep(boxes.build());
  // Holes: every seventh tetrahedron leaves the model.
  for (int32_t i = 0; i < m->maxTetENumber; i += 7) {
    free_tet(m->tets[i]);
    m->tets[i] = nullptr;
  }
  for (int32_t i = 0; i < m->maxTetENumber; ++i)
    if (iTetEP* t = m->tets[i])
      for (iTetEP*& n : t->neighbour) n = nullptr;
  wpTestConnect(m);
  std::vector<std::array<iTetEP*, 4>> expected(static_cast<size_t>(m->maxTetENumber));
  for (int32_t i = 0; i < m->maxTetENumber; ++i)
    if (iTetEP* t = m->tets[i])
      for (int k = 0; k < 4; ++k)
        expected[static_cast<size_t>(i)][static_cast<size_t>(k)] = t->neighbour[k];
  const int defaultThreads = omp_get_max_threads();
  const std::pair<int, int32_t> runs[] = {{1, 0}, {8, 0}, {1, 40}, {8, 300}};
  for (const auto& [threads, part] : runs) {
    SCOPED_TRACE(testing::Message() << threads << " threads, parts of " << part << " faces");
    for (int32_t i = 0; i < m->maxTetENumber; ++i)
      if (iTetEP* t = m->tets[i])
        for (iTetEP*& n : t->neighbour) n = nullptr;
    build_node_connectivity(m);
    omp_set_num_threads(threads);
    if (part)
      wpCheckTetMeshInParts(m, part);  // about a hundred parts, or a dozen
    else
      check_tet_mesh(m);
    for (int32_t i = 0; i < m->maxTetENumber; ++i) {
      const iTetEP* t = m->tets[i];
      if (!t) continue;
      for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(t->neighbour[k], expected[static_cast<size_t>(i)][static_cast<size_t>(k)])
            << "tetrahedron " << i + 1 << " face " << k;
      }
    }
  }
  omp_set_num_threads(defaultThreads);
}

TEST_F(WpBoundary, ThirdTetrahedronOnAFaceStopsTheCheck) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  wpMesh* m = tets(kTwoTetNodes, {{1, 2, 3, 4}, {2, 3, 4, 5}, {2, 3, 4, 6}});
  auto run = [m] {
    std::fflush(stdout);
    dup2(2, 1);
    check_tet_mesh(m);
  };
  // Tetrahedron 1's face 0 is (2, 3, 4) as stored (new_tet keeps positive orientation).
  const iTetEP* t = m->tets[0];
  char line[200];
  std::snprintf(line, sizeof line,
                "^ Error: Invalid Tetrahedral mesh ! \n elements \\(      1,      2,      3\\) "
                "shared one surface \\(%7d,%7d,%7d\\) !\n$",
                t->corner[1]->label, t->corner[2]->label, t->corner[3]->label);
  EXPECT_EXIT(run(), testing::ExitedWithCode(1), line);
}

TEST_F(WpBoundary, NeighbourAlreadyTakenByAnotherPrintsTheDotForm) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  wpMesh* m = tets(kTwoTetNodes, {{1, 2, 3, 4}, {2, 3, 4, 5}, {1, 2, 3, 6}});
  // Tetrahedron 2's slot of the shared face already holds tetrahedron 3.
  iTetEP* b = m->tets[1];
  b->neighbour[tet_corner_position(m->nodes[4], b) - 1] = m->tets[2];
  auto run = [m] {
    std::fflush(stdout);
    dup2(2, 1);
    check_tet_mesh(m);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(1),
              "^ Error: Invalid Tetrahedral mesh ! \n elements \\(      1,      3,      2\\) "
              "shared one surface \\([ 0-9,]*\\)\\.\n$");
}

// The neighbours are those of the node lists: lists that leave out the tetrahedra of a shared
// face give no neighbours there, whatever the corners say.
TEST_F(WpBoundary, NeighboursFollowTheNodeLists) {
  wpMesh* m = tets(kTwoTetNodes, {{1, 2, 3, 4}, {2, 3, 4, 5}});
  for (int32_t l : {1, 2, 3}) m->nodes[l]->tetCount = 0;  // nodes 2, 3 and 4
  check_tet_mesh(m);
  for (int32_t i = 0; i < 2; ++i)
    for (const iTetEP* n : m->tets[i]->neighbour) EXPECT_EQ(n, nullptr) << i;
}

// Every normal of the mesh points away from the tetrahedron the face belongs to.
void expectOutward(const wpMesh* m, const bdMesh* bd) {
  for (int32_t i = 0; i < bd->triCount; ++i) {
    const bdTriEP* t = bd->tris[i];
    const iTetEP* owner = nullptr;
    for (int32_t k = 0; k < t->corner[0]->tetCount && !owner; ++k) {
      const iTetEP* x = t->corner[0]->tets[k];
      if (tet_corner_position(t->corner[1], x) && tet_corner_position(t->corner[2], x)) owner = x;
    }
    ASSERT_NE(owner, nullptr);
    double c[3] = {0, 0, 0};
    for (const iNodeP* n : owner->corner) {
      c[0] += n->x / 4;
      c[1] += n->y / 4;
      c[2] += n->z / 4;
    }
    double d[3];
    ZOpVecSub(d, t->centroid, c);
    EXPECT_GT(ZOpVecDot(d, t->normal), 0.0) << "triangle " << t->label;
  }
  (void)m;
}

TEST_F(WpBoundary, SingleTetrahedronGivesFourOutwardTriangles) {
  for (const auto& corners : std::vector<std::array<int32_t, 4>>{{1, 2, 3, 4}, {1, 3, 2, 4}}) {
    wpMesh* m = tets(kTwoTetNodes, {corners});
    check_tet_mesh(m);
    bdMesh* bd = keep(build_part_boundary_mesh(m));
    ASSERT_EQ(bd->triCount, 4);
    ASSERT_EQ(bd->nodeCount, 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(bd->tris[i]->label, i + 1);
    expectOutward(m, bd);
    double total = 0;
    for (int32_t i = 0; i < 4; ++i) total += bd->tris[i]->area;
    EXPECT_NEAR(total, 1.5 + std::sqrt(3.0) / 2, 1e-12);
    // Every edge has its neighbour.
    for (int32_t i = 0; i < 4; ++i)
      for (const bdTriEP* e : bd->tris[i]->edgeNeighbour) EXPECT_NE(e, nullptr);
  }
}

TEST_F(WpBoundary, FreeFacesOfANegativelyStoredTetrahedronAreFlipped) {
  wpMesh* m = tets(kTwoTetNodes, {{1, 2, 3, 4}});
  std::swap(m->tets[0]->corner[1], m->tets[0]->corner[2]);  // bypass new_tet's orientation
  check_tet_mesh(m);
  bdMesh* bd = keep(build_part_boundary_mesh(m));
  expectOutward(m, bd);
}

TEST_F(WpBoundary, BodyKindsSelectTetrahedraByState) {
  GridModel g;
  GridBody b;
  b.cells[0] = 4;
  g.add(b);
  wpMesh* m = prepared(g);
  // Cells 0..3 along x, six tetrahedra each: part, insert, second shot, inactive.
  const int states[4] = {WP_ACTIVE, WP_INSERT, WP_SECOND_SHOT, WP_INACTIVE};
  for (int32_t i = 0; i < m->maxTetENumber; ++i) m->tets[i]->state = states[i / 6];
  // One cell has 12 free triangles; a side shared with the next cell is not free, whatever
  // the neighbour's state.
  EXPECT_EQ(count_free_faces(WP_BODY_PART, m), 10);
  EXPECT_EQ(count_free_faces(WP_BODY_INSERT, m), 8);
  EXPECT_EQ(count_free_faces(WP_BODY_SECOND_SHOT, m), 8);
  EXPECT_EQ(count_free_faces(WP_BODY_ANY, m), 4 * 4 * 2 + 2 * 2);  // the whole bar's surface
  EXPECT_EQ(keep(build_insert_boundary_mesh(m))->triCount, 8);
  EXPECT_EQ(keep(build_overmould_boundary_mesh(m))->triCount, 8);

  // Appending to lists that already hold entries keeps them and skips known nodes.
  const int32_t room = 3 * count_free_faces(WP_BODY_ANY, m) + 3;
  std::vector<iNodeP*> corners(room), nodes(room);
  int32_t tris = 1, count = 1;
  nodes[0] = m->nodes[0];
  collect_free_faces(WP_BODY_PART, m, &tris, &count, corners.data(), nodes.data());
  EXPECT_EQ(tris, 11);
  EXPECT_EQ(nodes[0], m->nodes[0]);
  for (int32_t i = 1; i < count; ++i) EXPECT_NE(nodes[i], m->nodes[0]);
  EXPECT_EQ(count, 8);  // the eight corners of the first cell
}

// --- Face matching --------------------------------------------------------------------------

// Loop 1 as the plain all-pairs loop.
void matchAllPairs(bdMesh* mesh) {
  wpMatchSharpEdges(mesh);
  for (int32_t i = 0; i < mesh->triCount; ++i) {
    double last = 0.0;
    for (int32_t j = 0; j < mesh->triCount; ++j)
      wpMatchPair(mesh->tris[i], mesh->tris[j], last, false);
  }
  wpMatchClassify(mesh);
}

// The triangles B that pass the tests of loop 1 that do not depend on A's match so far.
std::vector<int32_t> geometricCandidates(const bdMesh* mesh, int32_t ia) {
  std::vector<int32_t> out;
  const bdTriEP* a = mesh->tris[ia];
  for (int32_t j = 0; j < mesh->triCount; ++j) {
    const bdTriEP* b = mesh->tris[j];
    if (!(ZOpVecDot(a->normal, b->normal) <= -0.82)) continue;
    double ba[3], ab[3];
    ZOpVecSub(ba, b->centroid, a->centroid);
    ZOpVecSub(ab, a->centroid, b->centroid);
    const double f = ZOpVecDot(ba, b->normal), g2 = ZOpVecDot(ab, a->normal);
    if (f < 0 || g2 < 0 || (f + g2) / 2 < 0.0001) continue;
    const double len = point_distance(a->centroid, b->centroid);
    double q = len * len - f * f;
    if (q < 1e-16) q = 0;
    if (std::sqrt(q) > b->maxEdge) continue;
    out.push_back(j);
  }
  return out;
}

void expectSameMatches(const bdMesh* x, const bdMesh* y) {
  ASSERT_EQ(x->triCount, y->triCount);
  int differences = 0;
  for (int32_t i = 0; i < x->triCount && differences < 10; ++i) {
    const bdTriEP* a = x->tris[i];
    const bdTriEP* b = y->tris[i];
    const bool same = a->matchKind == b->matchKind &&
                      std::memcmp(a->flags, b->flags, sizeof a->flags) == 0 &&
                      a->orderMark == b->orderMark &&
                      std::memcmp(&a->thickness, &b->thickness, sizeof(double)) == 0 &&
                      std::memcmp(&a->areaRatio, &b->areaRatio, sizeof(double)) == 0 &&
                      (a->facing ? a->facing->label : 0) == (b->facing ? b->facing->label : 0) &&
                      a->reciprocal == b->reciprocal;
    if (!same) {
      ++differences;
      ADD_FAILURE() << "triangle " << a->label << ": kind " << a->matchKind << "/" << b->matchKind
                    << " thickness " << a->thickness << "/" << b->thickness << " facing "
                    << (a->facing ? a->facing->label : 0) << "/"
                    << (b->facing ? b->facing->label : 0);
    }
  }
}

struct GridCase {
  const char* name;
  std::vector<GridBody> bodies;
};

std::vector<GridCase> gridCases() {
  std::vector<GridCase> cases;
  GridBody plate;
  plate.cells[0] = 12;
  plate.cells[1] = 9;
  plate.cells[2] = 1;
  plate.cell[2] = 0.8e-3;
  cases.push_back({"plate", {plate}});
  GridBody thick = plate;
  thick.cells[2] = 3;
  cases.push_back({"plate three cells thick", {thick}});
  GridBody box;
  box.cells[0] = box.cells[1] = box.cells[2] = 5;
  cases.push_back({"box", {box}});
  // A hollow box: walls one cell thick around a cavity.
  GridBody hollow;
  hollow.cells[0] = hollow.cells[1] = hollow.cells[2] = 6;
  hollow.filled = [](int i, int j, int k) {
    return i == 0 || j == 0 || k == 0 || i == 5 || j == 5 || k == 5;
  };
  cases.push_back({"hollow box", {hollow}});
  // A T-junction: a plate one cell thick with a rib two cells thick standing on it.
  GridBody tee;
  tee.cells[0] = 10;
  tee.cells[1] = 4;
  tee.cells[2] = 6;
  tee.filled = [](int i, int, int k) { return k == 0 || (i >= 4 && i < 6); };
  cases.push_back({"T-junction", {tee}});
  for (uint32_t seed : {3u, 4u, 5u}) {
    GridBody p = hollow;
    p.jitter = 0.15;
    p.seed = seed;
    cases.push_back({"perturbed hollow box", {p}});
    GridBody t = tee;
    t.jitter = 0.2;
    t.seed = seed + 10;
    cases.push_back({"perturbed T-junction", {t}});
  }
  // Two plates facing across a gap: each plate's outer faces also face the other plate.
  GridBody lower = plate, upper = plate;
  upper.origin[2] = 3e-3;
  upper.jitter = 0.1;
  cases.push_back({"two plates", {lower, upper}});
  return cases;
}

TEST_F(WpBoundary, IndexedCandidatesCoverEveryGeometricCandidate) {
  for (const GridCase& c : gridCases()) {
    SCOPED_TRACE(c.name);
    GridModel g;
    for (const GridBody& b : c.bodies) g.add(b);
    wpMesh* m = prepared(g);
    bdMesh* bd = keep(build_part_boundary_mesh(m));
    const WpFaceIndex index(bd);
    std::vector<int32_t> found;
    for (int32_t i = 0; i < bd->triCount; ++i) {
      index.candidates(i, found);
      for (int32_t j : geometricCandidates(bd, i))
        ASSERT_TRUE(std::binary_search(found.begin(), found.end(), j))
            << "triangle " << i + 1 << " misses candidate " << j + 1;
      ASSERT_TRUE(std::is_sorted(found.begin(), found.end()));
    }
  }
}

TEST_F(WpBoundary, IndexedMatchingEqualsTheAllPairsLoop) {
  for (const GridCase& c : gridCases()) {
    SCOPED_TRACE(c.name);
    GridModel g;
    for (const GridBody& b : c.bodies) g.add(b);
    wpMesh* m1 = prepared(g);
    wpMesh* m2 = prepared(g);
    bdMesh* fast = keep(build_part_boundary_mesh(m1));
    bdMesh* slow = keep(build_part_boundary_mesh(m2));
    match_boundary_faces(fast);
    matchAllPairs(slow);
    expectSameMatches(fast, slow);
    // Something was matched at all.
    int surface = 0;
    for (int32_t i = 0; i < fast->triCount; ++i) surface += fast->tris[i]->matchKind == 1;
    EXPECT_GT(surface, 0);
  }
}

// Runs the matching with the trace on and returns what it printed.
std::string tracedMatch(bdMesh* bd) {
  wpMatchTrace = 1;
  testing::internal::CaptureStdout();
  match_boundary_faces(bd);
  std::string out = testing::internal::GetCapturedStdout();
  wpMatchTrace = 0;
  return out;
}

class WpPlateStudy : public WpBoundary {
 protected:
  void TearDown() override {
    WpBoundary::TearDown();
    close_udm();
  }
  wpMesh* generated(const std::string& args) {
    if (!dir_) dir_.emplace("wpboundary_");  // made on first use
    const std::string out = dir_->file("plate.udm");
    const std::string cmd =
        "python3 " TETSOLVE_SOURCE_DIR "/tests/tools/gen_study.py -o '" + out + "' " + args;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    wpSetName(wpGlobals.studyFile, out.c_str());
    wpMesh* m = keep(open_study_model(out.c_str()));
    build_node_connectivity(m);
    check_tet_mesh(m);
    activate_all(m);
    return m;
  }
  std::optional<testsupport::TempDir> dir_;
};

TEST_F(WpPlateStudy, PlateIsMatchedAcrossItsThickness) {
  const double h = 0.002;
  wpMesh* m = generated("--plate 0.02 0.016 0.002 --cells 10 8 1");
  bdMesh* bd = keep(build_part_boundary_mesh(m));
  expectOutward(m, bd);
  const std::string trace = tracedMatch(bd);
  EXPECT_NE(trace.find("\n match loop 1\n"), std::string::npos);
  EXPECT_NE(trace.find("\n match loop 7\n"), std::string::npos);
  EXPECT_NE(trace.find(" average thickness       0.002000 \n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("5 average thickness       0.002000 \n"), std::string::npos);
  int faces = 0, rim = 0;
  for (int32_t i = 0; i < bd->triCount; ++i) {
    const bdTriEP* t = bd->tris[i];
    if (std::fabs(t->normal[2]) > 0.99) {  // top or bottom face
      ++faces;
      ASSERT_NE(t->facing, nullptr) << t->label;
      EXPECT_NEAR(t->thickness, h, 1e-15);
      EXPECT_NEAR(t->facing->centroid[0], t->centroid[0], 1e-12);
      EXPECT_NEAR(t->facing->centroid[1], t->centroid[1], 1e-12);
      EXPECT_EQ(t->facing->facing, t);
      EXPECT_EQ(t->reciprocal, 1);
      EXPECT_EQ(t->matchKind, WP_MATCH_SURFACE);
      EXPECT_DOUBLE_EQ(t->areaRatio, 1.0);
    } else {  // the rim: edge triangles without thickness
      ++rim;
      EXPECT_EQ(t->matchKind, WP_MATCH_EDGE) << t->label;
      EXPECT_EQ(t->thickness, 0.0);
      EXPECT_GE(t->flags[kBdSharpCount], 1);
    }
    EXPECT_EQ(t->orderMark, 0);
  }
  EXPECT_EQ(faces, 2 * 2 * 10 * 8);
  EXPECT_EQ(rim, 2 * 2 * (10 + 8));
  // The boundary nodes on the rim carry the sharp-edge mark; an inner node of a face does not.
  int sharpNodes = 0;
  for (int32_t i = 0; i < bd->nodeCount; ++i) sharpNodes += wpNodeOnSharpEdge(bd->nodes[i]);
  EXPECT_EQ(sharpNodes, 2 * 2 * (10 + 8));
}

TEST_F(WpBoundary, TraceLinesOfTheCandidateLoop) {
  GridModel g;
  GridBody plate;
  plate.cells[0] = 2;
  plate.cells[1] = 1;
  plate.cell[2] = 0.5e-3;
  g.add(plate);
  wpMesh* m = prepared(g);
  bdMesh* bd = keep(build_part_boundary_mesh(m));
  const std::string trace = tracedMatch(bd);
  // Every acceptance prints "1x matched high triangle A l B f": A's first is of form 1a, and
  // its last names the facing triangle it kept, with f its plane distance.
  struct Last {
    char form = 0;
    int l = -1, b = 0;
    double f = 0;
    int count = 0;
  };
  std::vector<Last> last(bd->triCount + 1);
  size_t at = 0;
  while ((at = trace.find(" matched high triangle", at)) != std::string::npos) {
    const char form = trace[at - 1];
    int a = 0, l = 0, b = 0;
    double f = 0;
    ASSERT_EQ(std::sscanf(trace.c_str() + at, " matched high triangle %d %d %d %lf", &a, &l, &b, &f),
              4);
    ASSERT_TRUE(a >= 1 && a <= bd->triCount);
    if (last[a].count++ == 0) {
      EXPECT_EQ(form, 'a') << a;
    }
    EXPECT_TRUE(form >= 'a' && form <= 'e');
    last[a].form = form;
    last[a].l = l;
    last[a].b = b;
    last[a].f = f;
    ++at;
  }
  int kept = 0;
  for (int32_t i = 0; i < bd->triCount; ++i) {
    const bdTriEP* t = bd->tris[i];
    if (!t->facing) continue;
    ++kept;
    const Last& e = last[t->label];
    EXPECT_EQ(e.b, t->facing->label) << t->label;
    double d[3];
    ZOpVecSub(d, t->facing->centroid, t->centroid);
    EXPECT_NEAR(e.f, ZOpVecDot(d, t->facing->normal), 6e-6);
  }
  EXPECT_GT(kept, 0);
}

TEST_F(WpBoundary, UnmatchedTriangleWithoutMatchedNeighboursKeepsNoThickness) {
  // A plate (matched, average thickness 1 mm) and, far away from every face of it, a single
  // tetrahedron whose faces find nothing to face.
  GridModel g;
  GridBody plate;
  plate.cells[0] = 6;
  plate.cells[1] = 6;
  g.add(plate);
  GridBody lone;
  lone.origin[0] = lone.origin[1] = lone.origin[2] = 0.05;
  lone.cell[0] = lone.cell[1] = lone.cell[2] = 1e-4;
  g.add(lone);
  wpMesh* m = prepared(g);
  // Keep one tetrahedron of the lone cell: a closed surface of 4 triangles.
  const int32_t first = 6 * 6 * 6;
  for (int32_t i = first + 1; i < m->maxTetENumber; ++i) m->tets[i]->state = WP_INACTIVE;
  for (iTetEP*& nb : m->tets[first]->neighbour) nb = nullptr;
  bdMesh* bd = keep(build_part_boundary_mesh(m));
  match_boundary_faces(bd);
  int lonely = 0;
  for (int32_t i = 0; i < bd->triCount; ++i) {
    const bdTriEP* t = bd->tris[i];
    if (t->centroid[0] < 0.04) {
      if (std::fabs(t->normal[2]) > 0.99) {
        EXPECT_EQ(t->matchKind, WP_MATCH_SURFACE);
      }
      continue;
    }
    ++lonely;
    EXPECT_EQ(t->matchKind, WP_MATCH_NONE) << t->label;
    EXPECT_EQ(t->thickness, 0.0);
    EXPECT_EQ(t->facing, nullptr);
  }
  EXPECT_EQ(lonely, 4);
}

TEST_F(WpBoundary, MatchFarBeyondTheCandidatesOwnMatchIsFiltered) {
  // At a T-junction the rib's top faces see the plate's lower face 6 mm away, while those
  // lower triangles next to the rib match the plate's upper face 1 mm away.
  GridModel g;
  GridBody tee;
  tee.cells[0] = 10;
  tee.cells[1] = 4;
  tee.cells[2] = 6;
  tee.filled = [](int i, int, int k) { return k == 0 || (i >= 4 && i < 6); };
  g.add(tee);
  wpMesh* m = prepared(g);
  bdMesh* bd = keep(build_part_boundary_mesh(m));
  const std::string trace = tracedMatch(bd);
  int filtered = 0;
  for (size_t at = trace.find(" filter wrong matching:"); at != std::string::npos;
       at = trace.find(" filter wrong matching:", at + 1)) {
    int t = 0, f = 0;
    double th = 0, fth = 0;
    ASSERT_EQ(std::sscanf(trace.c_str() + at, " filter wrong matching: %d %d %lf %lf", &t, &f, &th,
                          &fth),
              4);
    ++filtered;
    EXPECT_GT(th, 2 * fth);
    const bdTriEP* tri = bd->tris[t - 1];
    EXPECT_EQ(tri->facing, nullptr);
    EXPECT_EQ(tri->thickness, 0.0);
    // Dropped at more than five times the candidate's thickness: an edge triangle.
    if (th > 5.0 * fth + 1e-4) {
      EXPECT_EQ(tri->matchKind, WP_MATCH_EDGE) << t;
    }
  }
  EXPECT_GT(filtered, 0) << trace;
}

// --- Interface links ------------------------------------------------------------------------

// The interface search with every triangle of the elements side, in label order.
std::vector<iTetEP*> interfaceAllPairs(const bdMesh* nodes, const bdMesh* elems) {
  std::vector<iTetEP*> out(nodes->nodeCount, nullptr);
  for (int32_t i = 0; i < nodes->nodeCount; ++i) {
    const iNodeP* v = nodes->nodes[i];
    if (v->state < WP_ACTIVE) continue;
    WpIfaceSearch s;
    for (int32_t j = 0; j < elems->triCount; ++j)
      if (wpIfaceVisit(v, elems->tris[j], s)) break;
    out[i] = wpIfaceLinkTet(v, s);
  }
  return out;
}

struct Bodies {
  wpMesh* model;
  bdMesh* part;
  bdMesh* insert;
};

TEST_F(WpBoundary, InterfaceLinksAcrossTouchingBodies) {
  struct Case {
    const char* name;
    int insertCells;  // per axis across the contact plane
    double gap;       // insert lifted above the part's top face
    double jitter;
  };
  const Case cases[] = {
      {"coincident nodes", 4, 0.0, 0.0},
      {"finer insert", 7, 0.0, 0.0},
      {"small gap", 5, 2e-6, 0.0},
      {"perturbed", 6, 0.0, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridModel g;
    GridBody part;
    part.cells[0] = part.cells[1] = 4;
    part.cells[2] = 2;
    g.add(part);
    GridBody ins;
    ins.cells[0] = ins.cells[1] = c.insertCells;
    ins.cell[0] = ins.cell[1] = 4e-3 / c.insertCells;
    ins.origin[2] = 2e-3 + c.gap;
    ins.state = WP_INSERT;
    ins.jitter = c.jitter;
    g.add(ins);
    wpMesh* m = prepared(g);
    bdMesh* partMesh = keep(build_part_boundary_mesh(m));
    match_boundary_faces(partMesh);
    bdMesh* insMesh = keep(build_insert_boundary_mesh(m));
    match_boundary_faces(insMesh);

    std::vector<iTetEP*> fast;
    wpIfaceTargets(partMesh, insMesh, fast);
    EXPECT_EQ(fast, interfaceAllPairs(partMesh, insMesh));

    match_interfaces(m, partMesh, insMesh);
    // Every part node on the flat contact face is linked to an insert tetrahedron.
    int contact = 0;
    for (int32_t i = 0; i < partMesh->nodeCount; ++i)
      contact += std::fabs(partMesh->nodes[i]->z - 2e-3) < 1e-4;
    if (c.jitter == 0.0) {
      EXPECT_EQ(m->linkCount, contact);
    } else {
      EXPECT_GT(m->linkCount, 0);
    }
    for (int32_t i = 0; i < m->linkCount; ++i) {
      EXPECT_EQ(m->linkTets[i]->state, WP_INSERT);
      EXPECT_EQ(m->linkNodes[i]->state, WP_IFACE_NODE);
      for (const iNodeP* n : m->linkTets[i]->corner) EXPECT_EQ(n->state, WP_IFACE_PARTNER);
    }
    // The other direction: insert nodes to part tetrahedra; arrays grow.
    const int32_t before = m->linkCount;
    std::vector<iTetEP*> back;
    wpIfaceTargets(insMesh, partMesh, back);
    EXPECT_EQ(back, interfaceAllPairs(insMesh, partMesh));
    match_interfaces(m, insMesh, partMesh);
    EXPECT_GT(m->linkCount, before);
  }
}

TEST_F(WpBoundary, InterfaceSkipsLinkedNodesWithInsertsAndSecondShot) {
  GridModel g;
  GridBody part;
  part.cells[0] = part.cells[1] = 3;
  g.add(part);
  GridBody ins = part;
  ins.origin[2] = 1e-3;
  ins.state = WP_INSERT;
  g.add(ins);
  wpMesh* m = prepared(g);
  bdMesh* p = keep(build_part_boundary_mesh(m));
  bdMesh* q = keep(build_insert_boundary_mesh(m));
  match_boundary_faces(p);
  match_boundary_faces(q);
  wpGlobals.inserts = 1;
  wpGlobals.secondShot = 1;
  match_interfaces(m, p, q);
  const int32_t first = m->linkCount;
  EXPECT_EQ(first, 16);  // the 4 x 4 nodes of the contact face
  // The insert's contact nodes are now interface partners (state 6): none links back.
  match_interfaces(m, q, p);
  EXPECT_EQ(m->linkCount, first);
}

}  // namespace

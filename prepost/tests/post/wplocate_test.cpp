// Point location in a coarse mesh: the containment test and its tolerances, seeds and fronts on
// two nested tetrahedron meshes of a cube, a linear displacement field of the coarse mesh mapped
// onto every fine node, and the activity states taken over region by region.
#include "post/wplocate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "model/wpmesh.h"
#include "post/wpcoarse.h"
#include "prepost/wpglobals.h"
#include "prepost/wptetorder.h"
#include "wpboxes.h"
#include "wpgridmesh.h"
#include "wpmsg.h"

namespace {

using Vec = std::array<double, 3>;

// Barycentric coordinates of p in (a, b, c, d) by Cramer's rule on the 3 x 3 system of the
// edge vectors, written here from the textbook formula.
std::array<double, 4> barycentric(const Vec& p, const Vec& a, const Vec& b, const Vec& c,
                                  const Vec& d) {
  const double m[3][3] = {{b[0] - a[0], c[0] - a[0], d[0] - a[0]},
                          {b[1] - a[1], c[1] - a[1], d[1] - a[1]},
                          {b[2] - a[2], c[2] - a[2], d[2] - a[2]}};
  const double r[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  auto det = [](const double(&x)[3][3]) {
    return x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) -
           x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0]) +
           x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]);
  };
  const double D = det(m);
  std::array<double, 4> l{};
  for (int col = 0; col < 3; ++col) {
    double mc[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) mc[i][j] = j == col ? r[i] : m[i][j];
    l[static_cast<size_t>(col) + 1] = det(mc) / D;
  }
  l[0] = 1.0 - l[1] - l[2] - l[3];
  return l;
}

Vec at(const iNodeP* n) {
  return {n->x, n->y, n->z};
}

// A cube of side kSide at the origin, cut into cells of six tetrahedra.
constexpr double kSide = 0.01;

GridBody cube(int cells, double scale = 1.0) {
  GridBody b;
  const double h = kSide * scale / cells;
  for (int a = 0; a < 3; ++a) {
    b.origin[a] = kSide * (1.0 - scale) / 2.0;
    b.cell[a] = h;
    b.cells[a] = cells;
  }
  return b;
}

// Displacement fields (metres): a linear one, and a quadratic one, which the 10-node
// coarse tetrahedra carry exactly as well.
using Field = Vec (*)(const Vec&);
Vec linear(const Vec& x) {
  return {2e-5 + 3e-3 * x[0] - 1e-3 * x[1] + 4e-3 * x[2],
          -1e-5 + 1e-3 * x[0] + 2e-3 * x[1] - 5e-4 * x[2],
          3e-5 - 2e-3 * x[0] + 7e-4 * x[1] + 1e-3 * x[2]};
}
Vec quadratic(const Vec& x) {
  const Vec l = linear(x);
  return {l[0] + 0.4 * x[0] * x[1] - 0.3 * x[2] * x[2], l[1] + 0.5 * x[0] * x[0] + 0.2 * x[1] * x[2],
          l[2] - 0.6 * x[1] * x[1] + 0.3 * x[0] * x[2]};
}

class WpLocate : public testing::Test {
 protected:
  void SetUp() override {
    wpGlobalsReset();
    wpRawMessages();
  }
  void TearDown() override {
    for (wpMesh* m : models_) free_model(m);
    wpMessagesReset();
    wpGlobalsReset();
  }
  wpMesh* keep(wpMesh* m) {
    wpTestConnect(m);
    models_.push_back(m);
    return m;
  }
  wpMesh* grid(const GridBody& b) {
    GridModel g;
    g.add(b);
    return keep(g.build());
  }
  // Moves the nodes strictly inside the cube by up to `share` of a cell in each direction.
  static void jitterInterior(wpMesh* m, double cell, double share) {
    std::mt19937 rng(7);
    if (!(share > 0.0)) return;
    std::uniform_real_distribution<double> u(-share * cell, share * cell);
    for (int32_t i = 0; i < m->maxNodeNumber; ++i) {
      iNodeP* n = m->nodes[i];
      double* x = &n->x;
      bool inside = true;
      for (int a = 0; a < 3; ++a) inside = inside && x[a] > 1e-9 && x[a] < kSide - 1e-9;
      if (!inside) continue;
      for (int a = 0; a < 3; ++a) x[a] += u(rng);
    }
  }
  // Locates; the standard output of the location.
  static std::string locate(wpMesh* model, wpMesh* coarse) {
    testing::internal::CaptureStdout();
    locate_nodes_in_coarse_tets(model, coarse);
    return testing::internal::GetCapturedStdout();
  }
  // The coarse mesh made 10-node with the field at its corner and mid-side nodes.
  static void coarseField(wpMesh* coarse, Field field = linear) {
    transfer_activity_states(nullptr, coarse);
    testing::internal::CaptureStdout();
    convert_all_tet10(coarse, 0);
    testing::internal::GetCapturedStdout();
    for (int32_t i = 0; i < coarse->maxNodeNumber; ++i) {
      iNodeP* n = coarse->nodes[i];
      const Vec f = field(at(n));
      for (int a = 0; a < 3; ++a) n->disp[a] = static_cast<float>(f[a]);
      n->mark = 1;
    }
    for (int32_t i = 0; i < coarse->sideCount; ++i) {
      iSideP* s = coarse->sideAddress[i];
      const Vec a = at(s->node1), b = at(s->node2);
      const Vec f = field({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2});
      for (int k = 0; k < 3; ++k) s->disp[k] = static_cast<float>(f[k]);
    }
  }
  // Maps and checks the field at every mapped node; the mapped labels. The coarse values are
  // floats: their rounding limits the agreement, more so where the shape functions extrapolate.
  static std::vector<int32_t> expectField(wpMesh* model, wpMesh* coarse, double relative = 2e-7,
                                          Field field = linear) {
    int32_t n = model->nodeCount;
    std::vector<int32_t> labels(static_cast<size_t>(n));
    std::vector<float> vectors(3 * static_cast<size_t>(n));
    map_displacements_to_original_nodes(model, coarse, &n, labels.data(), vectors.data());
    labels.resize(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
      const Vec want = field(at(wpNodeOf(model, labels[k])));
      for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(vectors[3 * k + a], want[a], 1e-12 + relative * std::fabs(want[a]))
            << "node " << labels[k] << " component " << a;
    }
    return labels;
  }

  std::vector<wpMesh*> models_;
};

TEST_F(WpLocate, VolumesAndBarycentricCoordinates) {
  wpMesh* m = keep(new_model("t", 5, 0, 0, 1, 0, 5, 1, 0, 0, 1, 0));
  const Vec pts[5] = {
      {0.1, 0.2, 0.3}, {1.3, 0.1, 0.2}, {0.2, 1.1, 0.4}, {0.3, 0.4, 1.5}, {0.4, 0.45, 0.5}};
  for (int i = 0; i < 5; ++i) m->nodes[i] = new_node(i + 1, pts[i][0], pts[i][1], pts[i][2]);
  m->tets[0] = new_tet(m->nodes[0], m->nodes[1], m->nodes[2], m->nodes[3], 1);
  const iTetEP* t = m->tets[0];
  const double* c[4] = {&t->corner[0]->x, &t->corner[1]->x, &t->corner[2]->x, &t->corner[3]->x};
  // The signed volume as one sixth of the triple product of the edges from corner 0.
  EXPECT_NEAR(tet_signed_volume(c[0], c[1], c[2], c[3]),
              tet_orientation(t->corner[0], t->corner[1], t->corner[2], t->corner[3]) / 6.0, 1e-14);
  EXPECT_GT(tet_signed_volume(c[0], c[1], c[2], c[3]), 0.0);
  double L[4];
  tet_barycentric(&pts[4][0], L, t);
  const auto want =
      barycentric(pts[4], at(t->corner[0]), at(t->corner[1]), at(t->corner[2]), at(t->corner[3]));
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(L[k], want[k], 1e-13) << k;
  // At a corner the coordinates are exactly 1 and 0.
  for (int k = 0; k < 4; ++k) {
    tet_barycentric(&t->corner[k]->x, L, t);
    for (int j = 0; j < 4; ++j) {
      if (j == k) {
        EXPECT_NEAR(L[j], 1.0, 1e-15);
      } else {
        EXPECT_EQ(L[j], 0.0);
      }
    }
  }
  double N[10];
  tet10_shape_functions(0.1, 0.2, 0.3, 0.4, N);
  const double wantN[10] = {-0.08, -0.12, -0.12, -0.08, 0.08, 0.24, 0.12, 0.16, 0.32, 0.48};
  double sum = 0.0;
  for (int k = 0; k < 10; ++k) {
    EXPECT_NEAR(N[k], wantN[k], 1e-15) << k;
    sum += N[k];
  }
  EXPECT_NEAR(sum, 1.0, 1e-15);
}

TEST_F(WpLocate, ContainmentToleranceOnBoxAndVolume) {
  // A tetrahedron of metre size: the box margin is absolute, the volume window relative.
  wpMesh* m = keep(new_model("t", 4, 0, 0, 1, 0, 4, 1, 0, 0, 1, 0));
  m->nodes[0] = new_node(1, 0, 0, 0);
  m->nodes[1] = new_node(2, 1, 0, 0);
  m->nodes[2] = new_node(3, 0, 1, 0);
  m->nodes[3] = new_node(4, 0, 0, 1);
  m->tets[0] = new_tet(m->nodes[0], m->nodes[1], m->nodes[2], m->nodes[3], 1);
  iTetEP* t = m->tets[0];
  tet_volume_and_box(t);
  ASSERT_NE(t->result, nullptr);
  EXPECT_NEAR(t->result[WP_TET_VOLUME], 1.0 / 6.0, 1e-15);
  EXPECT_EQ(t->result[WP_TET_XMAX], 1.0);
  struct Case {
    Vec p;
    double tol;
    int inside;
  };
  const Case cases[] = {
      {{0.2, 0.2, 0.2}, 1e-6, 1},
      {{1.0 + 5e-7, 0.0, 0.0}, 1e-6, 1},  // beyond the corner within both margins
      {{1.0 + 2e-6, 0.0, 0.0}, 1e-6, 0},  // outside the widened box
      {{1.0 + 2e-6, 0.0, 0.0}, 1e-4, 1},
      {{-5e-7, 0.3, 0.3}, 1e-6, 1},
      {{-2e-6, 0.3, 0.3}, 1e-6, 0},
      {{0.5, 0.5, 0.5}, 1e-4, 0},  // inside the box, outside the tetrahedron
      {{NAN, 0.1, 0.1}, 1e-4, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(point_in_tet(c.p.data(), c.tol, t), c.inside)
        << c.p[0] << " " << c.p[1] << " " << c.p[2] << " tol " << c.tol;
}

TEST_F(WpLocate, NestedCubeMeshesLocateEveryNodeAndCarryLinearAndQuadraticFields) {
  struct Case {
    const char* name;
    int coarseCells, fineCells;
    double coarseJitter, fineJitter;  // cell shares of the interior nodes' moves
  };
  const Case cases[] = {
      {"fine nodes on the coarse grid", 2, 4, 0.0, 0.0},
      {"fine interior nodes moved", 2, 4, 0.0, 0.3},
      {"both meshes moved, grids not nested", 3, 5, 0.2, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wpMesh* coarse = grid(cube(c.coarseCells));
    wpMesh* fine = grid(cube(c.fineCells));
    jitterInterior(coarse, kSide / c.coarseCells, c.coarseJitter);
    jitterInterior(fine, kSide / c.fineCells, c.fineJitter);
    EXPECT_EQ(locate(fine, coarse), "");
    for (int32_t i = 0; i < fine->maxNodeNumber; ++i) {
      const iNodeP* n = fine->nodes[i];
      ASSERT_EQ(n->mark, 1) << "node " << n->label;
      const iTetEP* t = n->enclosingTet;
      ASSERT_NE(t, nullptr);
      // The coordinates of the code agree with the ones of the test, and the node lies in
      // its tetrahedron.
      const auto l = barycentric(at(n), at(t->corner[0]), at(t->corner[1]), at(t->corner[2]),
                                 at(t->corner[3]));
      double L[4];
      tet_barycentric(&n->x, L, t);
      for (int k = 0; k < 4; ++k) {
        EXPECT_GE(l[k], -1e-9) << "node " << n->label << " tet " << t->tetraNumber;
        EXPECT_NEAR(L[k], l[k], 1e-12) << "node " << n->label << " corner " << k;
      }
    }
    // The ring marks are cleared again.
    for (int32_t i = 0; i < coarse->maxTetENumber; ++i) EXPECT_EQ(coarse->tets[i]->locatedCount, 0);
    for (const Field f : {linear, quadratic}) {
      SCOPED_TRACE(f == linear ? "linear" : "quadratic");
      coarseField(coarse, f);
      EXPECT_EQ(expectField(fine, coarse, 2e-7, f).size(), static_cast<size_t>(fine->nodeCount));
    }
  }
}

TEST_F(WpLocate, ReachedButNotLocatedNodesExtrapolate) {
  // The fine cube is 10 % larger: its surface nodes lie outside the coarse mesh, are reached by
  // the fronts, keep their candidate and are mapped with it.
  wpMesh* coarse = grid(cube(2));
  wpMesh* fine = grid(cube(4, 1.1));
  locate(fine, coarse);
  int outside = 0;
  for (int32_t i = 0; i < fine->maxNodeNumber; ++i) {
    const iNodeP* n = fine->nodes[i];
    ASSERT_NE(n->enclosingTet, nullptr);
    bool onSurface = false;
    for (double x : at(n)) onSurface = onSurface || x < 0.0 || x > kSide;
    EXPECT_EQ(n->mark, onSurface ? -1 : 1) << "node " << n->label;
    outside += onSurface;
  }
  EXPECT_EQ(outside, 125 - 27);
  coarseField(coarse);
  EXPECT_EQ(expectField(fine, coarse, 2e-6).size(), 125u);
}

TEST_F(WpLocate, LastResortFindsTheFirstTetrahedronInLabelOrder) {
  // The fine cube is larger by 5e-8 m on each side: its surface nodes lie outside the coarse
  // mesh by far more than 1e-6 of a coarse tetrahedron's height but within 1e-4 of it, so the
  // candidate and the rings miss them and the last resort finds them. Where several coarse
  // tetrahedra hold such a node within the tolerance (at edges and corners), the first in label
  // order is the one, found here by a plain scan with the test's own coordinates.
  wpMesh* coarse = grid(cube(3));
  wpMesh* fine = grid(cube(7, 1.0 + 1e-5));
  EXPECT_EQ(locate(fine, coarse), "");
  const double t = kWpLastResortTolerance;
  int outside = 0;
  for (int32_t i = 0; i < fine->maxNodeNumber; ++i) {
    const iNodeP* n = fine->nodes[i];
    const Vec p = at(n);
    bool onSurface = false;
    for (double x : p) onSurface = onSurface || x < 0.0 || x > kSide;
    if (!onSurface) continue;
    ++outside;
    const iTetEP* first = nullptr;
    for (int32_t k = 0; k < coarse->maxTetENumber && !first; ++k) {
      const iTetEP* c = coarse->tets[k];
      bool in = true;
      for (int a = 0; a < 3; ++a) {
        double lo = INFINITY, hi = -INFINITY;
        for (const iNodeP* corner : c->corner) {
          lo = std::min(lo, at(corner)[a]);
          hi = std::max(hi, at(corner)[a]);
        }
        in = in && p[a] >= lo - t && p[a] <= hi + t;
      }
      const auto l = barycentric(p, at(c->corner[0]), at(c->corner[1]), at(c->corner[2]),
                                 at(c->corner[3]));
      for (double v : l) in = in && v >= -t && v <= 1.0 + t;
      // Not within the rings' tolerance: the last resort decides.
      bool close = true;
      for (double v : l) close = close && v >= -kWpLocateTolerance;
      EXPECT_FALSE(close) << "node " << n->label;
      if (in) first = c;
    }
    ASSERT_NE(first, nullptr) << "node " << n->label;
    EXPECT_EQ(n->mark, 1) << "node " << n->label;
    EXPECT_EQ(n->enclosingTet, first) << "node " << n->label;
  }
  EXPECT_EQ(outside, 8 * 8 * 8 - 6 * 6 * 6);
}

TEST_F(WpLocate, BodiesWithoutInnerNodesAndUnreachedNodes) {
  wpMesh* coarse = grid(cube(2));
  // One cell: every node lies on a free face; the body is still located from its surface.
  wpMesh* surface = grid(cube(1, 0.5));
  locate(surface, coarse);
  for (int32_t i = 0; i < surface->maxNodeNumber; ++i) {
    EXPECT_EQ(surface->nodes[i]->mark, 1);
    EXPECT_NE(surface->nodes[i]->enclosingTet, nullptr);
  }
  // Two bodies: a cube inside the coarse mesh and one far away; only the first is located.
  GridModel g;
  g.add(cube(2, 0.5));
  GridBody away = cube(2, 0.5);
  away.origin[0] += 1.0;
  g.add(away);
  wpMesh* two = keep(g.build());
  locate(two, coarse);
  for (int32_t i = 0; i < two->maxNodeNumber; ++i) {
    const iNodeP* n = two->nodes[i];
    EXPECT_EQ(n->mark, i < 27 ? 1 : 0) << "node " << n->label;
  }
  coarseField(coarse);
  EXPECT_EQ(expectField(surface, coarse).size(), 8u);
  EXPECT_EQ(expectField(two, coarse).size(), 27u);
  // Inactive nodes are never located and never mapped.
  for (int32_t i = 0; i < 27; ++i) two->nodes[i]->state = WP_INACTIVE;
  locate(two, coarse);
  for (int32_t i = 0; i < 27; ++i) EXPECT_EQ(two->nodes[i]->enclosingTet, nullptr);
  EXPECT_TRUE(expectField(two, coarse).empty());
}

TEST_F(WpLocate, SeedOnASharedFaceTakesTheLowerLabel) {
  // Two coarse tetrahedra sharing the face through the centre of a 2 x 2 x 2-cell model cube,
  // whose centre node is its only interior node (the only seed).
  wpMesh* model = grid(cube(2));
  const Vec centre = {kSide / 2, kSide / 2, kSide / 2};
  for (int first : {1, 2}) {
    SCOPED_TRACE(first);
    wpMesh* coarse = keep(new_model("c", 5, 0, 0, 2, 0, 5, 2, 0, 0, 2, 0));
    // The shared face: the plane x = centre through three nodes around the centre.
    const Vec p[5] = {{centre[0], 0.0, 0.0},
                      {centre[0], kSide, 0.0},
                      {centre[0], centre[1], kSide},
                      {0.0, centre[1], centre[2] / 2},
                      {kSide, centre[1], centre[2] / 2}};
    for (int i = 0; i < 5; ++i) coarse->nodes[i] = new_node(i + 1, p[i][0], p[i][1], p[i][2]);
    iNodeP** n = coarse->nodes;
    // The apex at x = 0 belongs to tetrahedron `first`.
    coarse->tets[first - 1] = new_tet(n[0], n[1], n[2], n[3], first);
    coarse->tets[2 - first] = new_tet(n[0], n[1], n[2], n[4], 3 - first);
    wpTestConnect(coarse);
    locate(model, coarse);
    const iNodeP* c = nullptr;
    for (int32_t i = 0; i < model->maxNodeNumber; ++i)
      if (at(model->nodes[i]) == centre) c = model->nodes[i];
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(node_on_free_face(c), 0);
    ASSERT_NE(c->enclosingTet, nullptr);
    EXPECT_EQ(c->enclosingTet->tetraNumber, 1);
  }
}

TEST_F(WpLocate, NegativeVolumeIsReportedOnceAndHoldsNoPoint) {
  wpMesh* coarse = grid(cube(2));
  // Tetrahedron 5 turned inside out.
  iTetEP* bad = coarse->tets[4];
  std::swap(bad->corner[1], bad->corner[2]);
  wpMesh* fine = grid(cube(4));
  const std::string out = locate(fine, coarse);
  EXPECT_EQ(out, " tetEP->tetraNumber 5 \n");
  EXPECT_LT(bad->result[WP_TET_VOLUME], 0.0);
  for (int32_t i = 0; i < fine->maxNodeNumber; ++i)
    EXPECT_NE(fine->nodes[i]->enclosingTet, bad) << "node " << fine->nodes[i]->label;
  double inside[3] = {0, 0, 0};
  for (const iNodeP* c : bad->corner)
    for (int a = 0; a < 3; ++a) inside[a] += (&c->x)[a] / 4;
  EXPECT_EQ(point_in_tet(inside, kWpLastResortTolerance, bad), 0);
}

TEST_F(WpLocate, FlatTetrahedronHoldsNoPoint) {
  // Four corners in the plane z = 0: a point of that plane inside their hull has sub-volumes of
  // exactly 0 but no barycentric coordinates.
  wpMesh* m = keep(new_model("t", 4, 0, 0, 1, 0, 4, 1, 0, 0, 1, 0));
  const Vec pts[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  for (int i = 0; i < 4; ++i) m->nodes[i] = new_node(i + 1, pts[i][0], pts[i][1], pts[i][2]);
  m->tets[0] = new_tet(m->nodes[0], m->nodes[1], m->nodes[2], m->nodes[3], 1);
  iTetEP* t = m->tets[0];
  testing::internal::CaptureStdout();
  tet_volume_and_box(t);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(t->result[WP_TET_VOLUME], 0.0);
  const double p[3] = {0.25, 0.25, 0.0};
  EXPECT_EQ(point_in_tet(p, kWpLastResortTolerance, t), 0);
}

// Activity states of the coarse mesh: two cells of six tetrahedra that share one edge only, so
// that they are two face-connected regions with two common nodes.
class WpTransfer : public WpLocate {
 protected:
  void SetUp() override {
    WpLocate::SetUp();
    GridBody b = cube(2);
    b.filled = [](int i, int j, int k) { return k == 0 && i == j; };
    coarse_ = grid(b);
    // Nodes of the model by hand: each sits in a given coarse tetrahedron with a given state.
    model_ = keep(new_model("m", 8, 0, 0, 1, 0, 8, 1, 0, 0, 1, 0));
  }
  void place(int label, int tet, int state) {
    iNodeP* n = new_node(label, 0, 0, 0);
    n->state = state;
    n->enclosingTet = coarse_->tets[tet - 1];
    model_->nodes[label - 1] = n;
  }
  int regionState(int region) const {
    const int first = coarse_->tets[6 * region]->state;
    for (int t = 6 * region; t < 6 * region + 6; ++t) {
      if (coarse_->tets[t]->state != first) return -1;
      for (const iNodeP* c : coarse_->tets[t]->corner)
        if (c->state != first && !shared(c)) return -2;
    }
    return first;
  }
  // A node of both cells.
  bool shared(const iNodeP* n) const {
    int cells = 0;
    for (int region = 0; region < 2; ++region) {
      bool in = false;
      for (int t = 6 * region; t < 6 * region + 6; ++t)
        for (const iNodeP* c : coarse_->tets[t]->corner) in = in || c == n;
      cells += in;
    }
    return cells == 2;
  }
  std::string transfer() {
    testing::internal::CaptureStdout();
    transfer_activity_states(model_, coarse_);
    return testing::internal::GetCapturedStdout();
  }
  wpMesh* coarse_ = nullptr;
  wpMesh* model_ = nullptr;
};

TEST_F(WpTransfer, WithoutInsertsEveryTetrahedronIsActive) {
  place(1, 1, WP_INSERT);
  EXPECT_EQ(transfer(), "");
  for (int32_t i = 0; i < coarse_->maxTetENumber; ++i) EXPECT_EQ(coarse_->tets[i]->state, 3);
  for (int32_t i = 0; i < coarse_->maxNodeNumber; ++i) {
    if (const iNodeP* n = coarse_->nodes[i]) {
      EXPECT_EQ(n->state, n->tetCount > 0 ? WP_ACTIVE : WP_NO_ELEMENT);
    }
  }
}

TEST_F(WpTransfer, MajorityStatePerRegionWithTies) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 2>> first, second;  // (tetrahedron 1..6, state) per region
    int want1, want2;
  };
  const Case cases[] = {
      {"3 and 4 tie: 3", {{1, 3}, {2, 4}}, {{1, 5}}, 3, 5},
      {"4 and 5 tie above 3: 4", {{1, 4}, {2, 4}, {3, 5}, {4, 5}, {5, 3}}, {{6, 4}}, 4, 4},
      {"5 wins", {{1, 5}, {2, 5}, {3, 4}}, {{2, 3}, {3, 3}, {4, 5}}, 5, 3},
      // A later node in the same tetrahedron overwrites the earlier one's state.
      {"overwritten", {{1, 4}, {1, 3}, {2, 4}, {2, 3}}, {{1, 4}}, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wpGlobals.inserts = 1;
    for (int32_t i = 0; i < model_->maxNodeNumber; ++i) {
      free_node(model_->nodes[i]);
      model_->nodes[i] = nullptr;
    }
    int label = 1;
    for (const auto& [tet, state] : c.first) place(label++, tet, state);
    for (const auto& [tet, state] : c.second) place(label++, 6 + tet, state);
    EXPECT_EQ(transfer(), "");
    EXPECT_EQ(regionState(0), c.want1);
    EXPECT_EQ(regionState(1), c.want2);
  }
}

TEST_F(WpTransfer, RegionWithoutLocatedNodesTakesItsCornerStates) {
  wpGlobals.secondShot = 1;
  // Only the first cell holds located nodes; the second takes the state of the two nodes it
  // shares with the first (counted once per tetrahedron).
  place(1, 2, WP_SECOND_SHOT);
  EXPECT_EQ(transfer(), " I am in 0 0 0. \n");
  EXPECT_EQ(regionState(0), WP_SECOND_SHOT);
  EXPECT_EQ(regionState(1), WP_SECOND_SHOT);
  // No located node at all: every count is 0 and the regions become active.
  free_node(model_->nodes[0]);
  model_->nodes[0] = nullptr;
  EXPECT_EQ(transfer(), " I am in 0 0 0. \n I am in 0 0 0. \n");
  EXPECT_EQ(regionState(0), WP_ACTIVE);
  EXPECT_EQ(regionState(1), WP_ACTIVE);
}

}  // namespace

// Direction tracing through the tetra mesh of the current study model: a single tetrahedron and
// generated plates against hand calculations, the refusals of the mesh build, and the facet
// geometry in its degenerate cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "model/wpreadudm.h"
#include "post/zopmeshtrace.h"
#include "post/zopmeshtrace_internal.h"
#include "udm/udmentity.h"
#include "wpfixture.h"
#include "wpgenstudy.h"
#include "wpmsg.h"

namespace {

using Tensor = std::array<double, 6>;

// The outputs of one call, released with free() as the caller must.
struct Trace {
  int ok = -1;
  int count = -7;
  int* labels = nullptr;
  float* records = nullptr;
  ~Trace() {
    std::free(labels);
    std::free(records);
  }
  std::map<int, Tensor> byLabel() const {
    std::map<int, Tensor> out;
    for (int i = 0; i < count; ++i) {
      Tensor t;
      for (int c = 0; c < 6; ++c) t[c] = records[6 * i + c];
      out[labels[i]] = t;
    }
    return out;
  }
};

void run(Trace& t, std::array<float, 3> dir, const std::vector<int>& labels,
         const std::vector<float>& tensors) {
  t.ok = ZOpMeshTrace(dir.data(), static_cast<int>(labels.size()), labels.data(),
                      tensors.data(), &t.count, &t.labels, &t.records);
}

// The same tensor for every listed tetra.
std::vector<float> uniform(size_t n, const Tensor& t) {
  std::vector<float> out;
  for (size_t i = 0; i < n; ++i)
    for (double v : t) out.push_back(static_cast<float>(v));
  return out;
}

// s * t, shifted as the results are: 2 max(0, -diagonal, |off-diagonal|) added to the diagonal.
Tensor expectedRecord(double s, const Tensor& t) {
  Tensor v;
  for (int c = 0; c < 6; ++c) v[c] = s * t[c];
  double m = 0.0;
  for (int c = 0; c < 3; ++c) m = std::max(m, -v[c]);
  for (int c = 3; c < 6; ++c) m = std::max(m, std::fabs(v[c]));
  for (int c = 0; c < 3; ++c) v[c] += 2.0 * m;
  return v;
}

void expectNear(const Tensor& got, const Tensor& want, double tol) {
  for (int c = 0; c < 6; ++c) EXPECT_NEAR(got[c], want[c], tol) << "component " << c;
}

class ZOpTraceTest : public WpStudyTest {};

// ---- a single tetrahedron ---------------------------------------------------------------------

// The corner tetra (0,0,0), (1,0,0), (0,1,0), (0,0,1) as nodes 1, 2, 4, 5 (node 3 is elsewhere and
// unused), TET4 label 7. Along (1,1,1) every line that starts in the tetra leaves it through the
// face x + y + z = 1 after the distance sqrt(3) (1 - (x + y + z)) / 3.
TEST_F(ZOpTraceTest, SingleTetraMatchesTheHandCalculation) {
  node(1, 0, 0, 0);
  node(2, 1, 0, 0);
  node(3, 5, 5, 5);
  node(4, 0, 1, 0);
  node(5, 0, 0, 1);
  tet(7, 50400, 1, 1, 2, 4, 5);

  const double p[6][3] = {{}, {0, 0, 0}, {1, 0, 0}, {}, {0, 1, 0}, {0, 0, 1}};
  auto exitLength = [](const double* s) { return std::sqrt(3.0) * (1 - (s[0] + s[1] + s[2])) / 3; };
  // Hand value at a corner: its own line (only the corner at the origin has one longer than
  // 1e-7) and the lines from 0.333 of the way from the centroid of each of its three faces to
  // the corner, averaged over the four.
  auto handValue = [&](int corner) {
    double sum = exitLength(p[corner]);
    const int corners[4] = {1, 2, 4, 5};
    for (int omit : corners) {
      if (omit == corner) continue;
      double c[3] = {0, 0, 0};
      for (int k : corners)
        if (k != omit)
          for (int i = 0; i < 3; ++i) c[i] += p[k][i] / 3;
      double s[3];
      for (int i = 0; i < 3; ++i) s[i] = 0.333 * p[corner][i] + 0.667 * c[i];
      sum += exitLength(s);
    }
    return sum / 4;
  };
  // The corner at the origin: sqrt(3)/3 for its own line, three facet lines of equal length.
  EXPECT_NEAR(handValue(1), (std::sqrt(3.0) / 3 + std::sqrt(3.0) * (1 - 0.667 * 2 / 3)) / 4,
              1e-15);

  const Tensor tensors[] = {{1, 1, 1, 0, 0, 0}, {2, 1, 3, 0.5, 0, -0.25}, {-1, 2, 3, 0, 0, 0}};
  for (const Tensor& t : tensors) {
    SCOPED_TRACE(testing::Message() << "tensor " << t[0] << " " << t[1] << " " << t[2]);
    Trace r;
    run(r, {1, 1, 1}, {7}, uniform(1, t));
    ASSERT_EQ(r.ok, 1);
    ASSERT_EQ(r.count, 4);
    EXPECT_EQ(std::vector<int>(r.labels, r.labels + 4), (std::vector<int>{1, 2, 4, 5}));
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(r.labels[i]);
      Tensor got;
      for (int c = 0; c < 6; ++c) got[c] = r.records[6 * i + c];
      expectNear(got, expectedRecord(handValue(r.labels[i]), t), 2e-6);
    }
  }
}

TEST_F(ZOpTraceTest, NothingToWrite) {
  node(1, 0, 0, 0);
  node(2, 1, 0, 0);
  node(3, 0, 1, 0);
  node(4, 0, 0, 1);
  tet(9, 50400, 1, 1, 2, 3, 4);
  struct Case {
    const char* name;
    std::vector<int> labels;
    std::vector<float> tensors;
    std::array<float, 3> dir;
  };
  const Case cases[] = {
      {"zero tensor", {9}, uniform(1, {0, 0, 0, 0, 0, 0}), {1, 1, 1}},
      {"empty tetra list", {}, {}, {1, 1, 1}},
      {"zero direction", {9}, uniform(1, {1, 1, 1, 0, 0, 0}), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trace r;
    run(r, c.dir, c.labels, c.tensors);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.count, 0);
    EXPECT_NE(r.labels, nullptr);
    EXPECT_NE(r.records, nullptr);
  }
}

// ---- refusals ---------------------------------------------------------------------------------

TEST_F(ZOpTraceTest, RefusedMeshesLeaveTheOutputsAlone) {
  // Two tetras on the unit corner and a third sharing the triangle (1, 2, 3) with both.
  node(1, 0, 0, 0);
  node(2, 1, 0, 0);
  node(3, 0, 1, 0);
  node(4, 0, 0, 1);
  node(5, 0, 0, -1);
  node(6, 0.2, 0.2, 0.5);
  tet(1, 50400, 1, 1, 2, 3, 4);
  tet(2, 50400, 1, 1, 3, 2, 5);
  tet(3, 50400, 1, 1, 2, 3, 6);
  tet(4, 50400, 1, 1, 2, 3, 99);  // node 99 does not exist
  struct Case {
    const char* name;
    std::vector<int> labels;
  };
  const Case cases[] = {
      {"unknown TET4 label", {1, 42}},
      {"corner without a node", {1, 4}},
      {"triangle of three tetras", {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trace r;
    run(r, {0, 0, 1}, c.labels, uniform(c.labels.size(), {1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.count, -7);
    EXPECT_EQ(r.labels, nullptr);
    EXPECT_EQ(r.records, nullptr);
  }
  // The two tetras on either side of the shared triangle are a valid set.
  Trace r;
  run(r, {0, 0, 1}, {1, 2}, uniform(2, {1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.count, 5);
}

TEST_F(ZOpTraceTest, RepeatedNodeLabelIsReported) {
  wpRawMessages();
  ZOpMesh mesh;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(mesh.InsertNode(3, 0, 0, 0));
  EXPECT_FALSE(mesh.InsertNode(3, 1, 1, 1));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "2002003\n1\n\n0\n");
  wpMessagesReset();
  // The first node of the label stays.
  ASSERT_NE(mesh.FindNode(3), nullptr);
  EXPECT_EQ(mesh.FindNode(3)->pos[0], 0.0);
}

TEST_F(ZOpTraceTest, LabelListedTwiceKeepsTheLastTensor) {
  node(1, 0, 0, 0);
  node(2, 1, 0, 0);
  node(3, 0, 1, 0);
  node(4, 0, 0, 1);
  tet(5, 50400, 1, 1, 2, 3, 4);
  Trace once, twice;
  run(once, {1, 1, 1}, {5}, uniform(1, {2, 2, 2, 0, 0, 0}));
  std::vector<float> two = uniform(1, {9, 9, 9, 0, 0, 0});
  const std::vector<float> last = uniform(1, {2, 2, 2, 0, 0, 0});
  two.insert(two.end(), last.begin(), last.end());
  run(twice, {1, 1, 1}, {5, 5}, two);
  ASSERT_EQ(once.ok, 1);
  ASSERT_EQ(twice.ok, 1);
  EXPECT_EQ(twice.byLabel(), once.byLabel());
}

// ---- facet geometry ---------------------------------------------------------------------------

TEST(ZOpFacetGeometry, HitAndParallelLines) {
  ZOpNode a(1, 0, 0, 0), b(2, 1, 0, 0), c(3, 0, 1, 0);
  ZOpFacet f(&a, &b, &c);
  double n[3];
  f.AreaVector(n);
  EXPECT_EQ(n[0], 0.0);
  EXPECT_EQ(n[1], 0.0);
  EXPECT_EQ(n[2], 0.5);  // 0.5 (C - B) x (A - B)

  struct Case {
    const char* name;
    double start[3], dir[3];
    bool hit;
    double point[3], length;
  };
  const Case cases[] = {
      {"straight down", {0.25, 0.25, 2}, {0, 0, -1}, true, {0.25, 0.25, 0}, 2},
      {"scaled direction, from below", {0.25, 0.25, -3}, {0, 0, 10}, true, {0.25, 0.25, 0}, 3},
      {"on an edge", {0.5, 0.5, 1}, {0, 0, -1}, true, {0.5, 0.5, 0}, 1},
      {"outside the triangle", {0.75, 0.75, 1}, {0, 0, -1}, false, {0.75, 0.75, 1}, 0},
      // Parallel to the plane: neither point nor length is written.
      {"parallel", {0.25, 0.25, 1}, {1, 0, 0}, false, {-9, -9, -9}, -9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    double point[3] = {-9, -9, -9}, length = -9;
    EXPECT_EQ(f.Hit(k.start, k.dir, point, &length), k.hit);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(point[i], k.point[i], 1e-12);
    EXPECT_NEAR(length, k.length, 1e-12);
  }
}

// A direction parallel to a facet never exits through it: a tetra with its faces in the planes
// x = 0, y = 0 and z = 0, entered through x = 0 and run along x.
TEST(ZOpFacetGeometry, ParallelFacetIsNoExit) {
  ZOpNode n0(1, 0, 0, 1), n1(2, 0, 0, 0), n2(3, 1, 0, 0), n3(4, 0, 1, 0);
  ZOpMesh mesh;
  ZOpTet t(8);
  ZOpNode* corners[4] = {&n0, &n1, &n2, &n3};
  std::copy(corners, corners + 4, t.corners);
  ASSERT_TRUE(t.LinkFacets(mesh));
  // Start in the face x = 0 (slot 2, corners 0, 1, 3), run along +x.
  const double start[3] = {0, 0.2, 0.3}, dir[3] = {1, 0, 0};
  ZOpFacet* exit = nullptr;
  double point[3], length = 0;
  ASSERT_TRUE(t.FindExit(start, dir, t.facets[2], &exit, point, &length));
  EXPECT_EQ(exit, t.facets[1]);  // the slanted face opposite corner 1 ...
  // ... where x + y + z = 1 (the plane is met through a second point 0.001 along the line, so
  // the hit carries a relative error of some 1e-13)
  EXPECT_NEAR(point[0], 0.5, 1e-12);
  EXPECT_NEAR(length, 0.5, 1e-12);
  // Along the bottom plane from inside it, only the slanted face qualifies.
  const double onBottom[3] = {0, 0.2, 0};
  ASSERT_TRUE(t.FindExit(onBottom, dir, t.facets[2], &exit, point, &length));
  EXPECT_EQ(exit, t.facets[1]);
  EXPECT_NEAR(length, 0.8, 1e-12);
}

// ---- plates -----------------------------------------------------------------------------------

class ZOpPlateTrace : public testing::Test {
 protected:
  void TearDown() override { close_udm(); }
  // Opens a generated plate of lx x ly x t in a x b x c cells as the current study model; the
  // analysis model itself is not needed.
  void openPlate(const std::string& dims, int a, int b, int c) {
    a_ = a;
    b_ = b;
    c_ = c;
    const std::string path = studies_.generate(
        "plate.udm", "--plate " + dims + " --cells " + std::to_string(a) + " " +
                         std::to_string(b) + " " + std::to_string(c));
    free_model(open_study_model(path.c_str()));
    ASSERT_NE(wpStudyModel(), nullptr);
    labels_.clear();
    for (int i = 1; i <= 6 * a * b * c; ++i) labels_.push_back(i);
  }
  int label(int i, int j, int k) const { return 1 + i + (a_ + 1) * (j + (b_ + 1) * k); }

  WpGeneratedStudies studies_{"zoptrace"};
  int a_ = 0, b_ = 0, c_ = 0;
  std::vector<int> labels_;
};

// A line along the normal from any node of one face of the plate, or from inside any of its
// triangles, crosses exactly the thickness, however many tetras it passes.
TEST_F(ZOpPlateTrace, NormalLinesCrossTheThickness) {
  const double thickness = 0.003;
  openPlate("0.02 0.01 0.003", 4, 2, 3);
  const Tensor t = {1, 1, 1, 0, 0, 0};
  const std::vector<float> tensors = uniform(labels_.size(), t);

  ZOpMesh mesh;
  ASSERT_TRUE(mesh.LoadNodes());
  ASSERT_TRUE(mesh.LoadTets(static_cast<int>(labels_.size()), labels_.data()));
  ASSERT_TRUE(mesh.LinkFacets());
  ASSERT_TRUE(mesh.AssignTensors(static_cast<int>(labels_.size()), labels_.data(),
                                 tensors.data(), 6));
  mesh.CollectSurfaceNodes();

  struct Side {
    const char* name;
    int k;
    double dir[3];
  };
  const Side sides[] = {{"up from the bottom", 0, {0, 0, 1}},
                        {"down from the top", 3, {0, 0, -1}},
                        {"long direction vector", 0, {0, 0, 250}}};
  for (const Side& s : sides) {
    SCOPED_TRACE(s.name);
    for (int j = 0; j <= b_; ++j) {
      for (int i = 0; i <= a_; ++i) {
        const ZOpNode* n = mesh.FindNode(label(i, j, s.k));
        ASSERT_NE(n, nullptr);
        ZOpTensor v;
        mesh.TraceFromNode(n, s.dir, v);
        EXPECT_NEAR(v[0], thickness, 1e-15) << "node " << n->label;
        // And from inside every face triangle at the node.
        for (const ZOpTet* tet : n->tetras) {
          for (const ZOpFacet* f : tet->facets) {
            if (f->tetCount != 1 || !f->HasNode(n)) continue;
            bool flat = true;
            for (const ZOpNode* m : f->nodes) flat = flat && m->pos[2] == n->pos[2];
            if (!flat) continue;
            double start[3];
            f->InteriorPoint(0.333, n, start);
            mesh.TraceFromPoint(start, f, tet, s.dir, v);
            EXPECT_NEAR(v[0], thickness, 1e-15) << "node " << n->label;
          }
        }
      }
    }
  }
}

// Through the entry: nodes inside the bottom face get thickness x tensor (all their lines cross
// the plate), nodes inside the top face get nothing (every line leaves at once).
TEST_F(ZOpPlateTrace, EntryGivesThicknessTimesTensor) {
  const double thickness = 0.002;
  openPlate("0.02 0.01 0.002", 4, 2, 2);
  const Tensor t = {2, 1, 3, 0.5, -0.25, 0.125};
  const std::vector<float> tensors = uniform(labels_.size(), t);
  for (float dz : {1.0f, -1.0f}) {
    SCOPED_TRACE(dz);
    Trace r;
    run(r, {0, 0, dz}, labels_, tensors);
    ASSERT_EQ(r.ok, 1);
    ASSERT_GT(r.count, 0);
    EXPECT_TRUE(std::is_sorted(r.labels, r.labels + r.count));
    const auto got = r.byLabel();
    const int from = dz > 0 ? 0 : c_, away = dz > 0 ? c_ : 0;
    for (int j = 1; j < b_; ++j) {
      for (int i = 1; i < a_; ++i) {
        SCOPED_TRACE(label(i, j, from));
        ASSERT_TRUE(got.count(label(i, j, from)));
        expectNear(got.at(label(i, j, from)), expectedRecord(thickness, t), 1e-8);
        EXPECT_FALSE(got.count(label(i, j, away)));
      }
    }
    // Nodes inside the plate are never surface nodes.
    for (int k = 1; k < c_; ++k)
      for (int j = 1; j < b_; ++j)
        for (int i = 1; i < a_; ++i) EXPECT_FALSE(got.count(label(i, j, k)));
  }
}

}  // namespace

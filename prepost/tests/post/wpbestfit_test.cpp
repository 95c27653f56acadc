// Best fit per body: given rigid motions (small, and large enough to need several limited
// steps) are removed body by body while a deformation stays; bodies whose rotation is not
// determined, nodes of no body and nodes without a position.
#include "post/wpbestfit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "model/wpmesh.h"
#include "post/wpcoarse.h"
#include "prepost/wpglobals.h"
#include "wpgridmesh.h"
#include "wpmsg.h"

namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<Vec, 3>;

// Rotation by `angle` about the unit axis (Rodrigues' formula).
Mat rotation(Vec axis, double angle) {
  const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  for (double& a : axis) a /= len;
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  const double x = axis[0], y = axis[1], z = axis[2];
  return {{{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
           {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
           {t * x * z - s * y, t * y * z + s * x, t * z * z + c}}};
}

Vec times(const Mat& m, const Vec& v) {
  Vec r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i] += m[i][j] * v[j];
  return r;
}

class WpBestFit : public testing::Test {
 protected:
  void SetUp() override {
    wpGlobalsReset();
    wpRawMessages();
  }
  void TearDown() override {
    free_node_position_index();
    free_model(model_);
    wpMessagesReset();
    wpGlobalsReset();
  }
  // The model's node labels, positions (as the table holds them) and body numbers.
  void useModel(wpMesh* m) {
    model_ = m;
    build_node_position_index(model_);
    labels_.clear();
    for (int32_t i = 0; i < model_->maxNodeNumber; ++i)
      if (model_->nodes[i]) labels_.push_back(model_->nodes[i]->label);
    bodies_.assign(static_cast<size_t>(model_->maxNodeNumber) + 1, 0);
  }
  Vec position(int32_t label) const {
    const float* p = wpNodePosition(label);
    return {p[0], p[1], p[2]};
  }
  // Runs the fit; its standard output (raw message records and the fit's own lines).
  std::string fit(std::vector<float>& vectors) {
    testing::internal::CaptureStdout();
    bestfit_cavities(static_cast<int32_t>(labels_.size()), labels_.data(), bodies_.data(),
                     vectors.data());
    return testing::internal::GetCapturedStdout();
  }
  // A model of nodes only, at the given positions, labels 1 up.
  static wpMesh* pointModel(const std::vector<Vec>& pts) {
    const int32_t n = static_cast<int32_t>(pts.size());
    wpMesh* m = new_model("p", n, 0, 0, 1, 0, n, 1, 0, 0, 1, 0);
    for (int32_t i = 0; i < n; ++i) m->nodes[i] = new_node(i + 1, pts[i][0], pts[i][1], pts[i][2]);
    return m;
  }

  wpMesh* model_ = nullptr;
  std::vector<int32_t> labels_;
  std::vector<int32_t> bodies_;
};

TEST_F(WpBestFit, RigidMotionsRemovedBodyByBody) {
  // Two cubes of 3 x 3 x 3 nodes: each one's second moment is isotropic about its centroid, so
  // a symmetric strain about the centroid carries no rotation and survives the fit unchanged.
  GridModel g;
  GridBody a;
  a.cells[0] = a.cells[1] = a.cells[2] = 2;
  a.cell[0] = a.cell[1] = a.cell[2] = 0.005;
  GridBody b = a;
  b.origin[0] = 0.03;
  b.origin[1] = -0.01;
  g.add(a);
  g.add(b);
  useModel(g.build());
  for (int32_t label : labels_) bodies_[label] = label <= 27 ? 1 : 2;

  struct Motion {
    Mat r;
    Vec pivot, shift;
  };
  // Body 1: 0.05 rad about (1, 2, 3) through a point off the body; body 2: 0.3 rad, removed in
  // steps of at most 0.1 rad per component.
  const Motion motions[2] = {
      {rotation({1, 2, 3}, 0.05), {0.02, 0.0, -0.01}, {1e-4, -2e-4, 3e-4}},
      {rotation({-2, 1, 0.5}, 0.3), {0.0, 0.0, 0.0}, {-5e-4, 0.0, 1e-3}},
  };
  const double strain[3][3] = {{1e-3, 2e-4, -1e-4}, {2e-4, -5e-4, 3e-4}, {-1e-4, 3e-4, 8e-4}};
  const Vec centroid[2] = {{0.005, 0.005, 0.005}, {0.035, -0.005, 0.005}};

  std::vector<float> vectors(3 * labels_.size());
  std::vector<Vec> want(labels_.size());
  for (size_t k = 0; k < labels_.size(); ++k) {
    const int body = bodies_[labels_[k]] - 1;
    const Motion& m = motions[body];
    const Vec p = position(labels_[k]);
    Vec e{};  // the strain displacement about the centroid
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) e[i] += strain[i][j] * (p[j] - centroid[body][j]);
    Vec q{};
    for (int i = 0; i < 3; ++i) q[i] = p[i] + e[i] - m.pivot[i];
    const Vec turned = times(m.r, q);
    for (int i = 0; i < 3; ++i) {
      vectors[3 * k + i] = static_cast<float>(turned[i] + m.pivot[i] + m.shift[i] - p[i]);
      want[k][i] = e[i];
    }
  }
  EXPECT_EQ(fit(vectors), "");
  for (size_t k = 0; k < labels_.size(); ++k)
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(vectors[3 * k + i], want[k][i], 2e-8) << "node " << labels_[k] << " " << i;
}

TEST_F(WpBestFit, TranslationOnlyAndEmptyBodies) {
  GridModel g;
  GridBody a;
  a.cells[0] = a.cells[1] = a.cells[2] = 1;
  a.cell[0] = a.cell[1] = a.cell[2] = 0.004;
  g.add(a);
  useModel(g.build());
  std::vector<float> vectors(3 * labels_.size());
  for (size_t k = 0; k < labels_.size(); ++k) {
    vectors[3 * k] = 1e-3f;
    vectors[3 * k + 2] = -2e-4f;
  }
  // No node carries a body number: the one empty body leaves everything as it is.
  const std::vector<float> given = vectors;
  EXPECT_EQ(fit(vectors), "");
  EXPECT_EQ(vectors, given);
  // Body 3 only (bodies 1 and 2 are empty): the translation goes.
  for (int32_t label : labels_) bodies_[label] = 3;
  EXPECT_EQ(fit(vectors), "");
  for (float v : vectors) EXPECT_NEAR(v, 0.0f, 1e-10);
}

TEST_F(WpBestFit, BodiesWithoutADeterminedRotation) {
  // Body 1: three nodes on one line; body 2: two nodes; body 3: a triangle (rotation removed).
  useModel(pointModel({{0, 0, 0},
                       {0.01, 0.01, 0},
                       {0.02, 0.02, 0},
                       {0, 0, 0.01},
                       {0.005, 0, 0.01},
                       {0, 0.05, 0},
                       {0.01, 0.05, 0},
                       {0, 0.06, 0}}));
  const int body[8] = {1, 1, 1, 2, 2, 3, 3, 3};
  for (int k = 0; k < 8; ++k) bodies_[static_cast<size_t>(k + 1)] = body[k];
  // Body 1 and 2: a turn about z plus a shift; body 3: a turn of 0.02 rad about z.
  std::vector<float> vectors(24, 0.0f);
  const float line[3][3] = {{1e-4f, 0, 0}, {0, 2e-4f, 0}, {-1e-4f, 4e-4f, 0}};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) vectors[3 * k + i] = line[k][i];
  vectors[9] = 1e-4f;
  vectors[12] = 3e-4f;
  const Mat turn = rotation({0, 0, 1}, 0.02);
  const Vec c3 = {0.01 / 3, 0.16 / 3, 0};
  for (int k = 5; k < 8; ++k) {
    const Vec p = position(k + 1);
    const Vec q = times(turn, {p[0] - c3[0], p[1] - c3[1], p[2] - c3[2]});
    for (int i = 0; i < 3; ++i) vectors[3 * k + i] = static_cast<float>(q[i] + c3[i] - p[i]);
  }
  const std::string out = fit(vectors);
  EXPECT_NE(out.find("200403\n2\n1\n3\n0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("200403\n2\n2\n2\n0\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("200403\n2\n3\n"), std::string::npos) << out;
  // The line and the pair lose only their mean displacement.
  const float lineWant[3][3] = {{1e-4f, -2e-4f, 0}, {0, 0, 0}, {-1e-4f, 2e-4f, 0}};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(vectors[3 * k + i], lineWant[k][i], 1e-10);
  EXPECT_NEAR(vectors[9], -1e-4f, 1e-10);
  EXPECT_NEAR(vectors[12], 1e-4f, 1e-10);
  // The iteration stops at a rotation below 1e-4 rad, which it does not apply; with the
  // linearised steps what is left is far smaller (the turn moved the nodes by up to 1.5e-4).
  for (int k = 5; k < 8; ++k)
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(vectors[3 * k + i], 0.0, 2e-8) << k << " " << i;
}

TEST_F(WpBestFit, NodesOfNoBodyKeepTheirDisplacements) {
  useModel(pointModel({{0, 0, 0}, {0.01, 0, 0}, {0, 0.01, 0}, {0, 0, 0.01}, {1, 1, 1}}));
  for (int label = 1; label <= 4; ++label) bodies_[label] = label <= 2 ? 1 : 2;
  bodies_[5] = 0;
  std::vector<float> vectors(15, 2e-4f);
  const std::string out = fit(vectors);
  // Reported in the pass of each body.
  EXPECT_EQ(out,
            " ** ERROR ** Node 5 belong to no cavity\n ** ERROR ** Node 5 belong to no cavity\n"
            "200403\n2\n1\n2\n0\n200403\n2\n2\n2\n0\n");
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(vectors[i], 0.0f, 1e-10);
  for (int i = 12; i < 15; ++i) EXPECT_EQ(vectors[i], 2e-4f);
}

TEST_F(WpBestFit, LabelWithoutPositionEndsTheRun) {
  useModel(pointModel({{0, 0, 0}, {0.01, 0, 0}, {0, 0.01, 0}}));
  labels_.push_back(7);
  std::vector<float> vectors(12, 0.0f);
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        wpRawMessagesToStderr();
        bestfit_cavities(4, labels_.data(), bodies_.data(), vectors.data());
      },
      testing::ExitedWithCode(1), "^ ERROR! Address error in bestfit calculation\n$");
}

}  // namespace

// Quadrilateral points and shape functions, the 2-D Jacobian, the elastic constants and the
// 2-D stress law, against textbook formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "control/engstop.h"
#include "control/tests/consolefix.h"
#include "elements/rules2d.h"
#include "elements/tests/plane2dfix.h"

namespace {

using plane2dfix::rotated;
using plane2dfix::serendipity;

struct Point {
  double H[8], HD[16], r, s, w;
};

Point point(const std::vector<int>& mids, int nr, int ns, int i, int j, int side) {
  Point p{};
  const int nnod = 4 + static_cast<int>(mids.size());
  std::vector<int> m(mids);
  m.resize(4, 0);
  GAUSPT(m.data(), p.H, p.HD, p.r, p.s, p.w, nnod, nr, ns, i, j, side);
  return p;
}

const std::vector<std::vector<int>> kSubsets = {{},     {5},    {6},       {8},         {5, 7},
                                                {6, 8}, {5, 6}, {5, 6, 7}, {5, 6, 7, 8}};

// Partition of unity and zero derivative sums at every point of the rules up to 4 x 3, for
// every subset of mid-side nodes; the rule weights sum to the area 4.
TEST(Gauspt, UnitySumsAndWeights) {
  for (const auto& mids : kSubsets) {
    const int n = 4 + static_cast<int>(mids.size());
    for (int nr = 1; nr <= 4; ++nr)
      for (int ns = 1; ns <= 3; ++ns) {
        double wsum = 0.0;
        for (int i = 1; i <= nr; ++i)
          for (int j = 1; j <= ns; ++j) {
            const Point p = point(mids, nr, ns, i, j, 0);
            plane2dfix::expectUnitySums(p.H, p.HD, n, 1e-14);
            wsum += p.w;
          }
        EXPECT_NEAR(wsum, 4.0, 1e-6);
      }
  }
}

// The full 8-node element gives the textbook serendipity functions and derivatives; the
// 4-node element the bilinear ones.
TEST(Gauspt, FullElementsAreTheTextbookFunctions) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      const Point p = point({5, 6, 7, 8}, 3, 3, i, j, 0);
      double h[8], hr[8], hs[8];
      serendipity(p.r, p.s, h, hr, hs);
      for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(p.H[k], h[k], 1e-15);
        EXPECT_NEAR(p.HD[2 * k], hr[k], 1e-15);
        EXPECT_NEAR(p.HD[2 * k + 1], hs[k], 1e-15);
      }
      const Point q = point({}, 3, 3, i, j, 0);
      static constexpr double rn[4] = {1, -1, -1, 1}, sn[4] = {1, 1, -1, -1};
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(q.H[k], 0.25 * (1 + rn[k] * q.r) * (1 + sn[k] * q.s), 1e-15);
        EXPECT_NEAR(q.HD[2 * k], 0.25 * rn[k] * (1 + sn[k] * q.s), 1e-15);
        EXPECT_NEAR(q.HD[2 * k + 1], 0.25 * sn[k] * (1 + rn[k] * q.r), 1e-15);
      }
    }
}

// Nodal mode: at the position of each present node its function is 1 and every other 0; a
// 6-node element with mid-side nodes 6 and 8 holds their functions in positions 5 and 6.
TEST(Gauspt, NodalModeIsKronecker) {
  for (const auto& mids : kSubsets) {
    std::vector<int> nodes = {1, 2, 3, 4};
    nodes.insert(nodes.end(), mids.begin(), mids.end());
    for (size_t a = 0; a < nodes.size(); ++a) {
      const Point p = point(mids, 0, 0, nodes[a], nodes[a], 0);
      EXPECT_EQ(p.w, 0.0);
      for (size_t b = 0; b < nodes.size(); ++b)
        EXPECT_NEAR(p.H[b], a == b ? 1.0 : 0.0, 1e-15) << "node " << nodes[a];
    }
  }
  const Point p = point({6, 8}, 2, 2, 1, 2, 0);
  EXPECT_NEAR(p.H[4], 0.5 * (1 - p.r) * (1 - p.s * p.s), 1e-15);
  EXPECT_NEAR(p.H[5], 0.5 * (1 + p.r) * (1 - p.s * p.s), 1e-15);
}

// The 1 x 1 rule is r = s = 0 with weight 4; the 2 x 2 rule has weight 1 at -+0.577..., r
// varying slowest; the side points run from the side's first corner to its second.
TEST(Gauspt, RulesAndSides) {
  const Point c = point({}, 1, 1, 1, 1, 0);
  EXPECT_EQ(c.r, 0.0);
  EXPECT_EQ(c.s, 0.0);
  EXPECT_EQ(c.w, 4.0);
  const double g = 0.5773502588272095;
  const double expect[4][2] = {{-g, -g}, {-g, g}, {g, -g}, {g, g}};
  for (int i = 1, k = 0; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j, ++k) {
      const Point p = point({}, 2, 2, i, j, 0);
      EXPECT_EQ(p.r, expect[k][0]);
      EXPECT_EQ(p.s, expect[k][1]);
      EXPECT_EQ(p.w, 1.0);
    }
  static constexpr double corner[5][2] = {{0, 0}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  for (int side = 1; side <= 4; ++side) {
    const int a = side, b = side % 4 + 1;
    for (int j = 1; j <= 2; ++j) {
      const Point p = point({}, 7, 7, 3, j, side);
      const double t = j == 1 ? 0.5 * (1 - g) : 0.5 * (1 + g);  // from corner a to corner b
      EXPECT_NEAR(p.r, corner[a][0] + t * (corner[b][0] - corner[a][0]), 1e-15);
      EXPECT_NEAR(p.s, corner[a][1] + t * (corner[b][1] - corner[a][1]), 1e-15);
      EXPECT_EQ(p.w, 1.0);
    }
  }
}

// The n x n rules integrate r^a s^b exactly for a, b < 2n (to the single-precision tables).
TEST(Gauspt, RulesIntegratePolynomials) {
  for (int n = 1; n <= 10; ++n)
    for (int a = 0; a < 2 * n && a < 8; ++a)
      for (int b = 0; b < 2 * n && b < 8; ++b) {
        double sum = 0.0;
        for (int i = 1; i <= n; ++i)
          for (int j = 1; j <= n; ++j) {
            const Point p = point({}, n, n, i, j, 0);
            sum += p.w * std::pow(p.r, a) * std::pow(p.s, b);
          }
        const double ia = a % 2 ? 0.0 : 2.0 / (a + 1), ib = b % 2 ? 0.0 : 2.0 / (b + 1);
        EXPECT_NEAR(sum, ia * ib, 2e-6) << n << " " << a << " " << b;
      }
}

// The Jacobian of an affine map is the map's matrix; a clockwise element stops the run.
class Jacb2d : public kortest::Console {};

TEST_F(Jacb2d, AffineMapAndClockwiseElement) {
  // x = 2 + 1.5 r + 0.25 s, y = -1 + 0.5 r + 2 s at the four corners.
  const double rn[4] = {1, -1, -1, 1}, sn[4] = {1, 1, -1, -1};
  double X[12];
  for (int k = 0; k < 4; ++k) {
    X[3 * k] = 2 + 1.5 * rn[k] + 0.25 * sn[k];
    X[3 * k + 1] = -1 + 0.5 * rn[k] + 2 * sn[k];
    X[3 * k + 2] = 99.0;
  }
  const Point p = point({}, 2, 2, 1, 2, 0);
  double XJI[4], det = 0.0;
  JACB2D(X, p.HD, XJI, det, 5, 4);
  EXPECT_NEAR(det, 1.5 * 2 - 0.5 * 0.25, 1e-14);
  // The inverse of J = [[1.5, 0.5], [0.25, 2]] (rows d/dr, d/ds; columns x, y).
  EXPECT_NEAR(XJI[0], 2 / det, 1e-14);
  EXPECT_NEAR(XJI[1], -0.25 / det, 1e-14);
  EXPECT_NEAR(XJI[2], -0.5 / det, 1e-14);
  EXPECT_NEAR(XJI[3], 1.5 / det, 1e-14);
  for (int k = 0; k < 4; ++k) X[3 * k + 1] = -X[3 * k + 1];  // mirrored: clockwise
  EXPECT_THROW(JACB2D(X, p.HD, XJI, det, 5, 4), EngineStop);
  EXPECT_NE(screen().find("ZERO JACOBIAN DETERMINANT FOR ELEMENT NO.    5"), std::string::npos);
}

// ---- elastic constants ----

// Material records: isotropic (E, nu) and orthotropic (Ea, nu_ab, -, -, -, Eb, Gab, Ga3, Gb3).
std::vector<double> orthotropicRecord() {
  return {100.0, 0.25, 0, 0, 0, 40.0, 15.0, 9.0, 6.0};
}

struct Constants {
  double D[9], d11, d12, g, gt, a[7];
};
Constants elacon(double ang, const std::vector<double>& pm, int istyp, int mtmod) {
  Constants c{};
  for (double& v : c.a) v = -77.0;  // untouched outputs keep this
  ELACON(ang, pm.data(), istyp, mtmod, c.D, c.d11, c.d12, c.g, c.gt, c.a[0], c.a[1], c.a[2], c.a[3],
         c.a[4], c.a[5], c.a[6]);
  return c;
}

TEST(Elacon, OrthotropicConstants) {
  const std::vector<double> pm = orthotropicRecord();
  const double A = 1 - 0.25 * 0.25 * 40.0 / 100.0;
  const double C11 = 100 / A, C12 = 0.25 * 40 / A, C22 = 40 / A, C33 = 15;
  for (double ang : {0.0, 0.3, 1.0, M_PI / 2, 2.5}) {
    const Constants c = elacon(ang, pm, 2, 2);
    double R[3][3];
    rotated(C11, C12, C22, C33, ang, R);
    const double packed[6] = {R[0][0], R[0][1], R[0][2], R[1][1], R[1][2], R[2][2]};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(c.D[k], packed[k], 1e-12) << ang << " " << k;
    const double G4 = 9.0 / 1.2000000476837158, G5 = 6.0 / 1.2000000476837158;
    const double co = std::cos(ang), si = std::sin(ang);
    EXPECT_NEAR(c.D[6], co * co * G4 + si * si * G5, 1e-12);
    EXPECT_NEAR(c.D[7], (G4 - G5) * si * co, 1e-12);
    EXPECT_NEAR(c.D[8], si * si * G4 + co * co * G5, 1e-12);
    EXPECT_EQ(c.d11, C11);
    EXPECT_EQ(c.d12, C12);
    EXPECT_EQ(c.g, 15.0);
    EXPECT_EQ(c.gt, G4);
    EXPECT_EQ(c.a[0], C22);
    EXPECT_EQ(c.a[3], G5);
    EXPECT_NEAR(c.a[5], 1 - 2 * A * 15.0 / 140.0, 1e-15);
    EXPECT_EQ(c.a[6], 0.25);
    EXPECT_EQ(c.a[1], -77.0);
    EXPECT_EQ(c.a[2], -77.0);
    EXPECT_EQ(c.a[4], -77.0);
  }
  // At angle 0 and 90 degrees the matrix is C and C with its axes swapped.
  const Constants c0 = elacon(0.0, pm, 2, 8), c90 = elacon(M_PI / 2, pm, 2, 7);
  EXPECT_NEAR(c0.D[0], C11, 1e-12);
  EXPECT_NEAR(c0.D[2], 0.0, 1e-12);
  EXPECT_NEAR(c90.D[0], C22, 1e-12);
  EXPECT_NEAR(c90.D[3], C11, 1e-12);
}

// Orthotropic data that are isotropic (Ea = Eb, Gab = E / (2 (1 + nu))) do not depend on the
// angle; the isotropic branch gives the constants of the subtypes.
TEST(Elacon, IsotropicConstants) {
  const double E = 210.0, nu = 0.3, G = E / (2 * (1 + nu));
  const std::vector<double> iso = {E, nu, 0, 0, 0, E, G, G, G};
  const Constants ref = elacon(0.0, iso, 2, 2);
  for (double ang : {0.4, 1.3, 2.9}) {
    const Constants c = elacon(ang, iso, 2, 2);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(c.D[k], ref.D[k], 1e-12);
  }
  const double lam = E * nu / ((1 + nu) * (1 - 2 * nu));
  const Constants strain = elacon(0.7, iso, 1, 1), stress = elacon(0.7, iso, 2, 1);
  EXPECT_NEAR(strain.d11, lam + 2 * G, 1e-12);
  EXPECT_NEAR(strain.d12, lam, 1e-12);
  EXPECT_NEAR(stress.d11, E / (1 - nu * nu), 1e-12);
  EXPECT_NEAR(stress.d12, nu * E / (1 - nu * nu), 1e-12);
  const double expect[9] = {stress.d11,
                            stress.d12,
                            0,
                            stress.d11,
                            0,
                            G,
                            G / 1.2000000476837158,
                            0,
                            G / 1.2000000476837158};
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(stress.D[k], expect[k], 1e-12);
  const double outs[7] = {(1 - nu) / (1 - 2 * nu),
                          nu / (1 - 2 * nu),
                          2 * G,
                          -nu / (1 - nu),
                          E / (3 * (1 - 2 * nu)),
                          nu,
                          nu};
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(stress.a[k], outs[k], 1e-12) << k;
}

// The 2-D stress law against 3-D isotropic elasticity with the constraint of each state:
// plane strain (eps_z = 0), plane stress (sigma_z = 0), axisymmetric (the hoop strain given).
TEST(Deps2d, StatesAgreeWithThreeDimensionalElasticity) {
  const double E = 50.0, nu = 0.3, G = E / (2 * (1 + nu));
  const double lam = E * nu / ((1 + nu) * (1 - 2 * nu));
  auto sigma3 = [&](double ex, double ey, double ez, double* s) {
    const double tr = ex + ey + ez;
    s[0] = lam * tr + 2 * G * ex;
    s[1] = lam * tr + 2 * G * ey;
    s[2] = lam * tr + 2 * G * ez;
  };
  const double ex = 0.002, ey = -0.0013, gxy = 0.0031, eh = 0.0007;
  const double dp[6] = {0, 0, 0, 0, 0, 0};
  for (int istyp : {0, 1, 2}) {
    const std::vector<double> pm = {E, nu};
    const Constants c = elacon(0.0, pm, istyp, 1);
    double eps[4] = {ex, ey, gxy, istyp == 0 ? eh : 123.0}, sig[4] = {0, 0, 0, 0};
    DEPS2D(eps, sig, istyp, 1, dp, c.d11, c.d12, c.g, c.a[3]);
    double s3[3];
    if (istyp == 2) {
      const double ez = -nu / (1 - nu) * (ex + ey);
      sigma3(ex, ey, ez, s3);
      EXPECT_NEAR(eps[3], ez, 1e-15);
      EXPECT_NEAR(s3[2], 0.0, 1e-12);
      EXPECT_EQ(sig[3], 0.0);
    } else {
      sigma3(ex, ey, istyp == 0 ? eh : 0.0, s3);
      EXPECT_NEAR(sig[3], s3[2], 1e-12);
      EXPECT_EQ(eps[3], istyp == 0 ? eh : 0.0);
    }
    EXPECT_NEAR(sig[0], s3[0], 1e-12) << istyp;
    EXPECT_NEAR(sig[1], s3[1], 1e-12) << istyp;
    EXPECT_NEAR(sig[2], G * gxy, 1e-15) << istyp;
  }
  // MTMOD 2: the packed matrix, the fourth components untouched.
  const double D[6] = {10, 2, 0.5, 8, -0.3, 3};
  double eps[4] = {1, 2, 3, 4}, sig[4] = {0, 0, 0, 9};
  DEPS2D(eps, sig, 2, 2, D, 0.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(sig[0], 10 + 4 + 1.5);
  EXPECT_EQ(sig[1], 2 + 16 - 0.9);
  EXPECT_EQ(sig[2], 0.5 - 0.6 + 9);
  EXPECT_EQ(sig[3], 9.0);
  EXPECT_EQ(eps[3], 4.0);
}

// EXTQ4 carries a bilinear field from the 2 x 2 Gauss points (in the rule's order, r slowest)
// to every node position, up to the rule's single-precision abscissa; at node 1 it gives the
// extrapolation weights (1 − √3/2, −1/2, −1/2, 1 + √3/2) of the points in the rule's order.
TEST(Extq4, BilinearFieldReachesEveryNode) {
  auto field = [](double r, double s) { return 1.5 - 0.75 * r + 2.25 * s + 0.5 * r * s; };
  double atPoint[4];
  int n = 0;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) {
      const Point p = point({}, 2, 2, i, j, 0);
      atPoint[n++] = field(p.r, p.s);
    }
  for (int k = 1; k <= 8; ++k) {
    const Point node = point({}, 0, 0, k, k, 0);
    double w[4];
    EXTQ4(w, k);
    double sum = 0;
    for (int q = 0; q < 4; ++q) sum += w[q] * atPoint[q];
    EXPECT_NEAR(sum, field(node.r, node.s), 1e-6) << "node " << k;
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-14) << "node " << k;
  }
  double w[4];
  EXTQ4(w, 1);
  EXPECT_NEAR(w[0], 0.1339746, 5e-8);
  EXPECT_NEAR(w[1], -0.5, 5e-8);
  EXPECT_NEAR(w[2], -0.5, 5e-8);
  EXPECT_NEAR(w[3], 1.8660254, 5e-8);
}

}  // namespace

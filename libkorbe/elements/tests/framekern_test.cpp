// Kernels of the space-frame element against hand computations: the strain parts at a
// reduced point, the rotation terms of the strain-displacement matrix, the shape functions of
// the two Gauss tables with the Hermite twist functions, the section properties of a set
// without listing and the geometry of a fibre group.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "elements/framekern.h"
#include "framefix.h"

namespace {

using Vec3 = std::array<double, 3>;

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 scaled(const Vec3& a, double f) {
  return {a[0] * f, a[1] * f, a[2] * f};
}

// A right-handed frame along (1, 2, 2) / 3.
struct Frame {
  Vec3 e1{1.0 / 3, 2.0 / 3, 2.0 / 3}, e2{}, e3{};
  Frame() {
    const double r = std::sqrt(8.0);
    e2 = {0.0, 2.0 / r, -2.0 / r};
    e3 = cross(e1, e2);
  }
};

// A point of a straight element of length L along e1 (node xi = -1, +1, 0) at xi.
frame::Point pointAt(const Frame& f, int nnod, double L, double xi) {
  frame::Point p;
  for (int c = 0; c < 3; ++c) p.e1[c] = f.e1[c], p.e2[c] = f.e2[c], p.e3[c] = f.e3[c];
  const double ds = 2.0 / L;
  if (nnod == 2) {
    p.N[0] = (1 - xi) / 2, p.N[1] = (1 + xi) / 2;
    p.dN[0] = -0.5 * ds, p.dN[1] = 0.5 * ds;
  } else {
    p.N[0] = (xi * xi - xi) / 2, p.N[1] = (xi * xi + xi) / 2, p.N[2] = 1 - xi * xi;
    p.dN[0] = (xi - 0.5) * ds, p.dN[1] = (xi + 0.5) * ds, p.dN[2] = -2 * xi * ds;
  }
  return p;
}

// Reduced-point strains of simple motions of a straight element, with the pole off the axis:
// stretch, shear, twist and bending by their definitions; small rigid rotations about the
// section axes (u = alpha e x x, theta = alpha e) strain nothing.
TEST(Bmrstr, StrainPartsOfSimpleMotions) {
  const Frame f;
  const double L = 2.5, ps = 0.3, pt = -0.2, d = 1e-3;
  const double nodeXi[3] = {-1.0, 1.0, 0.0};
  struct Case {
    const char* name;
    int nnod;
    double xi;
    // u and theta of node j at natural coordinate x (position x L / 2 along e1)
    std::function<void(double, Vec3&, Vec3&)> motion;
    std::array<double, 6> want;
  };
  const auto rigid = [&](const Vec3& axis) {
    return [&, axis](double x, Vec3& u, Vec3& th) {
      u = scaled(cross(axis, scaled(f.e1, x * L / 2)), d);
      th = scaled(axis, d);
    };
  };
  const std::vector<Case> cases = {
      {"Stretch", 2, 0.0, [&](double x, Vec3& u, Vec3&) { u = scaled(f.e1, d * (x + 1) / 2); },
       {d / L, 0, 0, 0, 0, 0}},
      {"Shear", 2, 0.0, [&](double x, Vec3& u, Vec3&) { u = scaled(f.e2, d * (x + 1) / 2); },
       {0, d / L, 0, 0, 0, 0}},
      {"Twist", 2, 0.0, [&](double x, Vec3&, Vec3& th) { th = scaled(f.e1, d * (x + 1) / 2); },
       {0, -pt * d / L, ps * d / L, 0, 0, d / L}},
      {"Bending", 2, 0.0, [&](double x, Vec3&, Vec3& th) { th = scaled(f.e2, d * (x + 1) / 2); },
       {0, 0, d / 2, d / L, 0, 0}},
      {"RigidAboutE3", 2, 0.0, rigid(f.e3), {}},
      {"RigidAboutE2", 2, 0.0, rigid(f.e2), {}},
      {"RigidAboutE3ThreeNodes", 3, 0.3, rigid(f.e3), {}},
      {"RigidAboutE2ThreeNodes", 3, -0.57, rigid(f.e2), {}},
      {"CurvatureThreeNodes", 3, 0.4,
       [&](double x, Vec3&, Vec3& th) { th = scaled(f.e3, d * x * x); },
       // theta = d x^2 e3: kappa_t = 2 d x / (L / 2), gamma_s = -d x^2.
       {0, -d * 0.16, 0, 0, 2 * d * 0.4 * 2 / L, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame::Point p = pointAt(f, c.nnod, L, c.xi);
    double UL[21] = {};
    for (int j = 0; j < c.nnod; ++j) {
      Vec3 u{}, th{};
      c.motion(nodeXi[j], u, th);
      for (int k = 0; k < 3; ++k) UL[7 * j + k] = u[k], UL[7 * j + 3 + k] = th[k];
      UL[7 * j + 6] = 5.0;  // the warping freedom plays no part
    }
    std::fill(p.strain, p.strain + 6, 99.0);
    frame::BMRSTR(p, UL, c.nnod, ps, pt);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(p.strain[i], c.want[i], 1e-15) << i + 1;
  }
}

// Rotation terms: applied to a rotation theta of the node, the shear rows give the tilt of the
// tangent, -(theta x e1) . e2 BW and (theta x e1) . e3 BW, plus the pole terms of the twist;
// the curvature and twist rows the components of theta times A. Nothing else is touched, and
// a second call adds.
TEST(Bmrott, ShearRowsCarryTheTiltOfTheTangent) {
  const Frame f;
  const double A = 0.8, BW = 0.35, ps = 0.25, pt = -0.4;
  double B[7 * 14] = {};
  const int io = 7;
  frame::BMROTT(B, io, f.e1.data(), f.e2.data(), f.e3.data(), A, BW, ps, pt);
  auto at = [&](int r, int c) { return B[7 * (c - 1) + r - 1]; };
  for (int k = 0; k < 3; ++k) {
    Vec3 th{};
    th[k] = 1.0;
    const Vec3 tilt = cross(th, f.e1);
    const double want[7] = {0,
                            -dot(tilt, f.e2) * BW - pt * A * dot(f.e1, th),
                            -dot(tilt, f.e3) * BW + ps * A * dot(f.e1, th),
                            A * dot(f.e2, th),
                            A * dot(f.e3, th),
                            A * dot(f.e1, th),
                            0};
    for (int r = 1; r <= 7; ++r) EXPECT_NEAR(at(r, io + 4 + k), want[r - 1], 1e-15) << r << k;
  }
  for (int c = 1; c <= 14; ++c) {
    if (c >= io + 4 && c <= io + 6) continue;
    for (int r = 1; r <= 7; ++r) EXPECT_EQ(at(r, c), 0.0) << r << c;
  }
  const double once = at(4, io + 5);
  frame::BMROTT(B, io, f.e1.data(), f.e2.data(), f.e3.data(), A, BW, ps, pt);
  EXPECT_DOUBLE_EQ(at(4, io + 5), 2 * once);
}

// The Gauss-Legendre rules of orders 1 to 4 in closed form.
struct Rule {
  std::vector<double> x, w;
};
Rule exactRule(int n) {
  const double a = std::sqrt(3.0 / 7 - 2.0 / 7 * std::sqrt(6.0 / 5)),
               b = std::sqrt(3.0 / 7 + 2.0 / 7 * std::sqrt(6.0 / 5));
  const double wa = (18 + std::sqrt(30.0)) / 36, wb = (18 - std::sqrt(30.0)) / 36;
  switch (n) {
    case 1:
      return {{0.0}, {2.0}};
    case 2:
      return {{-1 / std::sqrt(3.0), 1 / std::sqrt(3.0)}, {1.0, 1.0}};
    case 3:
      return {{-std::sqrt(0.6), 0.0, std::sqrt(0.6)}, {5.0 / 9, 8.0 / 9, 5.0 / 9}};
    default:
      return {{-b, -a, a, b}, {wb, wa, wa, wb}};
  }
}

// The short table: the points and weights of orders 1 to 4 (single-precision values) and the
// line shape functions there, which reproduce 1, xi and xi^2 (three nodes) with their
// derivatives; a point outside the table is refused and nothing is written.
TEST(Bmshps, ShortTableAndLineShapeFunctions) {
  const double nodeXi[3] = {-1.0, 1.0, 0.0};
  for (int n = 1; n <= 4; ++n) {
    const Rule r = exactRule(n);
    for (int i = 1; i <= n; ++i)
      for (int nnod : {2, 3}) {
        SCOPED_TRACE(testing::Message() << n << " " << i << " " << nnod);
        double xi = 9, w = 9, H[3] = {}, DH[3] = {};
        ASSERT_TRUE(frame::BMSHPS(nnod, n, i, xi, w, H, DH));
        EXPECT_NEAR(xi, r.x[i - 1], 1e-7);
        EXPECT_NEAR(w, r.w[i - 1], 1e-7);
        for (int k = 0; k <= nnod - 1; ++k) {
          double v = 0, dv = 0;
          for (int j = 0; j < nnod; ++j) {
            v += H[j] * std::pow(nodeXi[j], k);
            dv += DH[j] * std::pow(nodeXi[j], k);
          }
          EXPECT_NEAR(v, std::pow(xi, k), 1e-15) << k;
          EXPECT_NEAR(dv, k == 0 ? 0.0 : k * std::pow(xi, k - 1), 1e-15) << k;
        }
      }
  }
  double xi = 9, w = 9, H[3] = {7, 7, 7}, DH[3] = {7, 7, 7};
  for (const auto& [n, i] : std::vector<std::pair<int, int>>{{5, 1}, {0, 1}, {4, 5}, {2, 0}}) {
    EXPECT_FALSE(frame::BMSHPS(2, n, i, xi, w, H, DH)) << n << " " << i;
    EXPECT_EQ(xi, 9.0);
    EXPECT_EQ(w, 9.0);
    EXPECT_EQ(H[0], 7.0);
    EXPECT_EQ(DH[1], 7.0);
  }
}

// The full station functions: the element's table up to order 10 and, with warping, Hermite
// functions that rebuild a cubic (two nodes) or a quintic (three nodes) from its nodal values
// and slopes, with its first and second derivatives; without warping they are not formed.
TEST(Bmshpf, HermiteTwistFunctionsRebuildAPolynomial) {
  const double nodeXi[3] = {-1.0, 1.0, 0.0};
  // f = 0.3 - 1.1 x + 0.7 x^2 + 0.5 x^3 (+ 0.9 x^4 - 0.4 x^5 for three nodes)
  const double c[6] = {0.3, -1.1, 0.7, 0.5, 0.9, -0.4};
  for (const int nnod : {2, 3}) {
    const int deg = nnod == 2 ? 3 : 5;
    auto f = [&](double x, int der) {
      double s = 0;
      for (int k = der; k <= deg; ++k) {
        double fac = 1;
        for (int m = 0; m < der; ++m) fac *= k - m;
        s += c[k] * fac * std::pow(x, k - der);
      }
      return s;
    };
    for (const int n : {5, 10}) {
      for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(testing::Message() << nnod << " " << n << " " << i);
        double xi = 0, w = 0, H[3] = {}, DH[3] = {};
        frame::Hermite her;
        const int warp = 1;
        frame::BMSHPF(nnod, n, i, warp, xi, w, H, DH, her);
        double sum = 0;
        for (int j = 0; j < nnod; ++j) sum += H[j];
        EXPECT_NEAR(sum, 1.0, 1e-15);
        double v[3] = {};
        for (int j = 0; j < nnod; ++j) {
          const double fj = f(nodeXi[j], 0), sj = f(nodeXi[j], 1);
          v[0] += her.HT[j] * fj + her.HP[j] * sj;
          v[1] += her.DHT[j] * fj + her.DHP[j] * sj;
          v[2] += her.DDHT[j] * fj + her.DDHP[j] * sj;
        }
        for (int der = 0; der <= 2; ++der) EXPECT_NEAR(v[der], f(xi, der), 1e-13) << der;
      }
    }
  }
  double xi = 0, w = 0, H[3] = {}, DH[3] = {};
  frame::Hermite her;
  her.HT[0] = 42.0;
  const int noWarp = 0;
  frame::BMSHPF(3, 7, 4, noWarp, xi, w, H, DH, her);
  EXPECT_EQ(xi, 0.0);
  EXPECT_NEAR(w, 0.4179591836734694, 1e-7);  // the middle weight of the 7-point rule
  EXPECT_EQ(her.HT[0], 42.0);
}

// Section properties without listing: an I-section of five walls off the origin against the
// thin-walled formulas (each wall's own thickness terms included); the pretwist stays as it
// is, and a direct set only yields its centroid.
TEST(Bmspro, ISectionOffTheOriginAndADirectSet) {
  const double b = 0.2, hw = 0.3, tf = 0.02, tw = 0.01, s0 = 0.05, t0 = -0.04;
  using framefix::Point;
  using framefix::Segment;
  const std::vector<Point> pts = {{s0 - b / 2, t0 + hw / 2}, {s0, t0 + hw / 2},
                                  {s0 + b / 2, t0 + hw / 2}, {s0 - b / 2, t0 - hw / 2},
                                  {s0, t0 - hw / 2},         {s0 + b / 2, t0 - hw / 2}};
  const std::vector<Segment> segs = {{2, 1, tf}, {2, 3, tf}, {2, 5, tw}, {5, 4, tf}, {5, 6, tf}};
  std::vector<double> g = framefix::medianSet(pts, segs);
  g[9] = 30.0, g[10] = -15.0;  // pretwist in degrees
  const int NGQ = static_cast<int>(g.size());
  double SC = 0, TC = 0;
  frame::BMSPRO(g.data(), NGQ, SC, TC);
  using framefix::computed;
  const double A = 2 * b * tf + hw * tw;
  const double issc = 2 * (b * tf * hw * hw / 4 + b * tf * tf * tf / 12) + tw * hw * hw * hw / 12;
  const double ittc = 2 * tf * b * b * b / 12 + hw * tw * tw * tw / 12;
  EXPECT_NEAR(SC, s0, 1e-15);
  EXPECT_NEAR(TC, t0, 1e-15);
  EXPECT_NEAR(computed(g, framefix::kA), A, 1e-15);
  EXPECT_NEAR(computed(g, framefix::kSS), A * t0, 1e-16);
  EXPECT_NEAR(computed(g, framefix::kST), A * s0, 1e-16);
  EXPECT_NEAR(computed(g, framefix::kISS), issc + A * t0 * t0, 1e-12 * issc);
  EXPECT_NEAR(computed(g, framefix::kITT), ittc + A * s0 * s0, 1e-12 * issc);
  EXPECT_NEAR(computed(g, framefix::kIST), A * s0 * t0, 1e-12 * issc);
  EXPECT_NEAR(computed(g, framefix::kKSV), (2 * b * tf * tf * tf + hw * tw * tw * tw) / 3, 1e-18);
  EXPECT_NEAR(computed(g, framefix::kSSC), s0, 1e-12);
  EXPECT_NEAR(computed(g, framefix::kTSC), t0, 1e-12);
  EXPECT_EQ(computed(g, framefix::kC5), 0.9128709182930073);
  EXPECT_EQ(computed(g, framefix::kSW), 0.0);
  // Wall 1 runs from (s0, top) to (s0 - b/2, top): L = b / 2, Q = 1, R = 0; the web 2 -> 5
  // runs down: Q = 0, R = -1.
  const int P = 3 * 6 + 5 * 5 + 12;
  auto word = [&](int k) { return g[k - 1]; };
  EXPECT_NEAR(word(P + 17), b / 2, 1e-16);
  EXPECT_NEAR(word(P + 18), 1.0, 1e-15);
  EXPECT_NEAR(word(P + 19), 0.0, 1e-15);
  EXPECT_NEAR(word(P + 17 + 10), hw, 1e-16);
  EXPECT_NEAR(word(P + 18 + 10), 0.0, 1e-15);
  EXPECT_NEAR(word(P + 19 + 10), -1.0, 1e-15);
  EXPECT_EQ(g[9], 30.0);
  EXPECT_EQ(g[10], -15.0);

  framefix::Direct d;
  d.A = 4.0, d.pt1 = 0.5;
  std::vector<double> direct = framefix::directSet(d);
  direct[19] = 2.0;   // SS
  direct[20] = -1.0;  // ST
  const std::vector<double> copy = direct;
  frame::BMSPRO(direct.data(), 31, SC, TC);
  EXPECT_EQ(SC, -0.25);
  EXPECT_EQ(TC, 0.5);
  EXPECT_EQ(std::memcmp(direct.data(), copy.data(), 31 * sizeof(double)), 0);
  direct[13] = 0.0;
  frame::BMSPRO(direct.data(), 31, SC, TC);
  EXPECT_EQ(SC, 0.0);
  EXPECT_EQ(TC, 0.0);
}

// Geometry of a fibre group: a wall of length 5 and thickness 0.2 with 5 stations and 3 layers
// (rigidity 2): layers 0.1 apart from -0.1, station weight 2 x 5 x 0.1 / 4 and steps of a
// quarter of the wall; one layer sits on the median line with the whole thickness.
TEST(Bmfgeo, LayersAndStationsOfAWall) {
  using framefix::Point;
  using framefix::Segment;
  for (const int nly : {3, 1}) {
    SCOPED_TRACE(nly);
    std::vector<double> g = framefix::medianSet({{1.0, 0.0}, {4.0, 4.0}}, {{1, 2, 0.2, 5, nly}});
    g[8] = 2.0;  // RMUL
    const int NGQ = static_cast<int>(g.size());
    const int P = 3 * 2 + 5 * 1 + 12;
    const double stored[5] = {5.0, -0.6, 0.8, 1.5, -2.5};  // L, Q, R, WPGA, WPGB
    for (int k = 0; k < 5; ++k) g[P + 16 + k] = stored[k];
    const frame::Section sec(g.data(), NGQ);
    frame::FibreGroup grp;
    const int one = 1;
    frame::BMFGEO(sec, one, grp);
    EXPECT_EQ(grp.wall.L, 5.0);
    EXPECT_EQ(grp.wall.h, 0.2);
    EXPECT_EQ(grp.wall.nst, 5);
    EXPECT_EQ(grp.wall.nly, nly);
    EXPECT_DOUBLE_EQ(grp.dl, nly == 3 ? 0.1 : 0.2);
    EXPECT_DOUBLE_EQ(grp.z0, nly == 3 ? -0.1 : 0.0);
    EXPECT_DOUBLE_EQ(grp.ws, 2.0 * 5.0 * grp.dl / 4);
    EXPECT_DOUBLE_EQ(grp.ds, 0.75);
    EXPECT_DOUBLE_EQ(grp.dt, 1.0);
    EXPECT_DOUBLE_EQ(grp.dw, -1.0);
  }
}

}  // namespace

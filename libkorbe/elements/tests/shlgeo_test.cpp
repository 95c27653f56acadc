// The curved-shell kernels against their definitions written out here: the surface frame and
// the derivatives of linear fields on flat, warped and curved patches, the strain and gradient
// matrices from interpolated fields, dense B'DB and G'SG products at every packed position,
// the point masses, the shear block, and the co-rotational split of rigid rotations.
#include "elements/shlgeo.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "control/geomops.h"

namespace {

using V3 = std::array<double, 3>;
using Mat = std::vector<std::vector<double>>;

double dot(const V3& a, const V3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Position of (i, j), i <= j, 1-based, in the packed upper triangle of an n x n matrix.
size_t packed(int i, int j, int n) {
  if (i > j) std::swap(i, j);
  return static_cast<size_t>((i - 1) * n - (i - 1) * (i - 2) / 2 + (j - i + 1) - 1);
}

// ---- shape functions written out: bilinear 4-node and biquadratic 9-node quadrilaterals ----

// Natural derivatives DN (2 x n) at (r, s) with the corners at (1, 1), (-1, 1), (-1, -1),
// (1, -1); the 9-node element adds the mid-sides 5..8 of sides 1-2, 2-3, 3-4, 4-1 and the centre.
std::vector<double> naturalDerivatives(int n, double r, double s,
                                       std::vector<double>* H = nullptr) {
  std::vector<double> dn(2 * static_cast<size_t>(n)), h(static_cast<size_t>(n));
  if (n == 4) {
    const double rc[4] = {1, -1, -1, 1}, sc[4] = {1, 1, -1, -1};
    for (int k = 0; k < 4; ++k) {
      h[k] = 0.25 * (1 + rc[k] * r) * (1 + sc[k] * s);
      dn[2 * k] = 0.25 * rc[k] * (1 + sc[k] * s);
      dn[2 * k + 1] = 0.25 * sc[k] * (1 + rc[k] * r);
    }
  } else {
    // 1-D quadratic Lagrange functions at -1, 0, 1 and their derivatives.
    auto l = [](int a, double x) {
      return a == 0 ? x * (x - 1) / 2 : a == 1 ? 1 - x * x : x * (x + 1) / 2;
    };
    auto dl = [](int a, double x) { return a == 0 ? x - 0.5 : a == 1 ? -2 * x : x + 0.5; };
    // (r index, s index) of each node: 0 for -1, 1 for 0, 2 for +1.
    const int ri[9] = {2, 0, 0, 2, 1, 0, 1, 2, 1}, si[9] = {2, 2, 0, 0, 2, 1, 0, 1, 1};
    for (int k = 0; k < 9; ++k) {
      h[k] = l(ri[k], r) * l(si[k], s);
      dn[2 * k] = dl(ri[k], r) * l(si[k], s);
      dn[2 * k + 1] = l(ri[k], r) * dl(si[k], s);
    }
  }
  if (H) *H = h;
  return dn;
}

struct Patch {
  const char* what;
  int n;
  std::vector<V3> x;
};

std::vector<double> flat(const Patch& p) {
  std::vector<double> X;
  for (const V3& v : p.x) X.insert(X.end(), v.begin(), v.end());
  return X;
}

std::vector<Patch> patches() {
  std::vector<Patch> out;
  // A flat quadrilateral in a tilted plane.
  const V3 u{0.8, 0.3, 0.52}, v{-0.2, 0.9, 0.38};
  auto plane = [&](double a, double b) {
    return V3{a * u[0] + b * v[0] + 0.1, a * u[1] + b * v[1] - 0.2, a * u[2] + b * v[2] + 0.3};
  };
  out.push_back({"tilted_flat_4",
                 4,
                 {plane(1.1, 0.9), plane(-1.0, 1.2), plane(-0.9, -1.1), plane(1.2, -0.8)}});
  // A warped quadrilateral: one corner lifted off the plane of the other three.
  out.push_back(
      {"warped_4", 4, {{1.0, 1.0, 0.25}, {-1.1, 0.9, -0.1}, {-1.0, -1.0, 0.2}, {0.9, -1.2, -0.3}}});
  // A curved 9-node patch on a sphere of radius 3 (nodes at angles of the (r, s) positions).
  const int ri[9] = {2, 0, 0, 2, 1, 0, 1, 2, 1}, si[9] = {2, 2, 0, 0, 2, 1, 0, 1, 1};
  Patch c{"curved_9", 9, {}};
  for (int k = 0; k < 9; ++k) {
    const double a = 0.25 * (ri[k] - 1) + 0.05 * (si[k] - 1), b = 0.3 * (si[k] - 1);
    c.x.push_back({3 * std::cos(b) * std::sin(a), 3 * std::sin(b), 3 * std::cos(b) * std::cos(a)});
  }
  out.push_back(c);
  return out;
}

struct Frame {
  V3 v1{}, v2{}, v3{};
  double aji[4] = {}, det = 0, g1 = 0, g2 = 0, sinv = 0;
};

Frame jac(const Patch& p, double r, double s, int isub, int iedge = 0, int ijac = 0) {
  const auto X = flat(p);
  const auto dn = naturalDerivatives(p.n, r, s);
  Frame f;
  SHLJAC(X.data(), dn.data(), f.v1.data(), f.v2.data(), f.v3.data(), f.aji, f.det, f.g1, f.g2,
         f.sinv, 2, isub, p.n, iedge, ijac);
  return f;
}

const double kPts[][2] = {{0.0, 0.0}, {0.57, -0.3}, {-0.77, 0.77}, {0.2, 0.9}};

TEST(Shljac, OrthonormalTriadAndExactDerivativesOfLinearFields) {
  const V3 c{0.7, -1.3, 2.1};
  for (const Patch& p : patches())
    for (int isub : {1, 2})
      for (const auto& pt : kPts) {
        SCOPED_TRACE(std::string(p.what) + " ISUB " + std::to_string(isub) + " at " +
                     std::to_string(pt[0]) + "," + std::to_string(pt[1]));
        const Frame f = jac(p, pt[0], pt[1], isub);
        EXPECT_NEAR(dot(f.v1, f.v1), 1, 1e-14);
        EXPECT_NEAR(dot(f.v2, f.v2), 1, 1e-14);
        EXPECT_NEAR(dot(f.v3, f.v3), 1, 1e-14);
        EXPECT_NEAR(dot(f.v1, f.v2), 0, 1e-14);
        EXPECT_NEAR(dot(f.v1, f.v3), 0, 1e-14);
        EXPECT_NEAR(dot(f.v2, f.v3), 0, 1e-14);
        const V3 w = cross(f.v1, f.v2);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[i], f.v3[i], 1e-14);
        // f = c.X: its derivatives along V1 and V2 are c.V1 and c.V2.
        const auto dn = naturalDerivatives(p.n, pt[0], pt[1]);
        double fx = 0, fy = 0;
        for (int k = 0; k < p.n; ++k) {
          const double fk = dot(c, p.x[k]);
          fx += (f.aji[0] * dn[2 * k] + f.aji[2] * dn[2 * k + 1]) * fk;
          fy += (f.aji[1] * dn[2 * k] + f.aji[3] * dn[2 * k + 1]) * fk;
        }
        EXPECT_NEAR(fx, dot(c, f.v1), 1e-12);
        EXPECT_NEAR(fy, dot(c, f.v2), 1e-12);
        // The normal of both subtypes is the tangents' normal; the triads share it.
        const Frame o = jac(p, pt[0], pt[1], 3 - isub);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(o.v3[i], f.v3[i]);
        // IJAC 2 gives the same frame without the inverse.
        const Frame q = jac(p, pt[0], pt[1], isub, 0, 2);
        EXPECT_EQ(q.det, f.det);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(q.v1[i], f.v1[i]);
        for (double a : q.aji) EXPECT_EQ(a, 0.0);
      }
}

// Subtype 2 takes its x axis from node 3 to node 4 of a quadrilateral (in the plane of a flat
// one); subtype 1 from the symmetrised tangents.
TEST(Shljac, SubtypeTwoTakesTheAxisFromNodeThreeToFour) {
  const Patch p = patches()[0];
  const Frame f = jac(p, 0.3, -0.2, 2);
  V3 d{};
  for (int i = 0; i < 3; ++i) d[i] = p.x[3][i] - p.x[2][i];
  const double l = std::sqrt(dot(d, d));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.v1[i], d[i] / l, 1e-14);
  // Subtype 1 at the centre of a parallelogram: the axes bisect the two tangent directions.
  const Patch q{"parallelogram", 4, {{1.5, 1, 0}, {-0.5, 1, 0}, {-1.5, -1, 0}, {0.5, -1, 0}}};
  const Frame g = jac(q, 0, 0, 1);
  const V3 t1{1, 0, 0}, t2{0.5 / std::sqrt(1.25), 1 / std::sqrt(1.25), 0};
  EXPECT_NEAR(dot(g.v1, t1), dot(g.v2, t2), 1e-14);
}

// Along each edge, the sum of weight times DET over the 2-point rule is the edge's length; the
// tangent runs from the edge's first corner to its second.
TEST(Shljac, EdgePointsMeasureTheEdge) {
  const Patch p = patches()[0];
  const double g = 1 / std::sqrt(3.0);
  // (first corner, second corner) of edges 1..4, and the parameter points of each.
  const int ends[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
  const double pts[4][2][2] = {
      {{g, 1}, {-g, 1}}, {{-1, g}, {-1, -g}}, {{-g, -1}, {g, -1}}, {{1, -g}, {1, g}}};
  for (int e = 1; e <= 4; ++e) {
    double sum = 0;
    V3 d{};
    for (int i = 0; i < 3; ++i) d[i] = p.x[ends[e - 1][1]][i] - p.x[ends[e - 1][0]][i];
    const double len = std::sqrt(dot(d, d));
    for (int j = 0; j < 2; ++j) {
      const Frame f = jac(p, pts[e - 1][j][0], pts[e - 1][j][1], 1, e);
      sum += 1.0 * f.det;
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.v1[i], d[i] / len, 1e-14) << e;
      const V3 w = cross(f.v3, f.v1);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.v2[i], w[i], 1e-15);
    }
    EXPECT_NEAR(sum, len, 1e-14) << "edge " << e;
  }
  // A 3-node triangle: one tangent per edge, the whole edge of parameter length 1.
  const double X[9] = {0.1, 0.2, 0.0, 2.0, 0.5, 0.3, 0.4, 1.7, -0.2};
  const double dn[6] = {-1, -1, 1, 0, 0, 1};
  for (int e = 1; e <= 3; ++e) {
    V3 v1, v2, v3;
    double aji[4], det = 0, g1 = 0, g2 = 0, sinv = 0;
    SHLJAC(X, dn, v1.data(), v2.data(), v3.data(), aji, det, g1, g2, sinv, 1, 1, 3, e, 2);
    const int a = e - 1, b = e % 3;
    const V3 d{X[3 * b] - X[3 * a], X[3 * b + 1] - X[3 * a + 1], X[3 * b + 2] - X[3 * a + 2]};
    EXPECT_NEAR(det, std::sqrt(dot(d, d)), 1e-14) << e;
  }
}

TEST(Shljac, CollinearTangentsGiveZeroDet) {
  const double X[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  const double dn[6] = {-1, -1, 1, 0, 0, 1};
  V3 v1, v2, v3{};
  double aji[4], det = 1, g1 = 0, g2 = 0, sinv = 0;
  SHLJAC(X, dn, v1.data(), v2.data(), v3.data(), aji, det, g1, g2, sinv, 1, 1, 3, 0, 2);
  EXPECT_EQ(det, 0.0);
}

// ---- SHLBMT and SHLGMT against interpolated fields ----

struct PointData {
  int n;
  std::vector<double> h, hx, hy;
  V3 e1{}, e2{}, en{};
};

PointData point(int n, std::mt19937& rng, bool partition) {
  std::uniform_real_distribution<double> u(-1, 1);
  PointData p{n, {}, {}, {}};
  double sh = 0, sx = 0, sy = 0;
  for (int i = 0; i < n; ++i) {
    p.h.push_back(u(rng));
    p.hx.push_back(u(rng));
    p.hy.push_back(u(rng));
    sh += p.h.back(), sx += p.hx.back(), sy += p.hy.back();
  }
  if (partition) {
    // A partition of unity: the functions sum to 1, their derivatives to 0.
    p.h.back() += 1 - sh;
    p.hx.back() -= sx;
    p.hy.back() -= sy;
  }
  const double a = u(rng), b = u(rng);
  p.e1 = {std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b)};
  V3 t{-std::sin(a), std::cos(a), 0};
  p.en = cross(p.e1, t);
  const double l = std::sqrt(dot(p.en, p.en));
  for (double& v : p.en) v /= l;
  p.e2 = cross(p.en, p.e1);
  return p;
}

std::array<double, 8> times(const std::vector<double>& B, const std::vector<double>& U) {
  std::array<double, 8> r{};
  for (size_t c = 0; c < U.size(); ++c)
    for (int i = 0; i < 8; ++i) r[i] += B[8 * c + i] * U[c];
  return r;
}

TEST(ShlbmtShlgmt, StrainsAndGradientsOfNodalFields) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n : {4, 8, 9})
    for (int ioff : {0, 1}) {
      SCOPED_TRACE(std::to_string(n) + " nodes, IOFF " + std::to_string(ioff));
      const PointData p = point(n, rng, false);
      const double off = 0.13;
      std::vector<double> U(6 * n);
      for (double& x : U) x = u(rng);
      // Interpolated u, theta and their local derivatives (global components).
      V3 ux{}, uy{}, th{}, tx{}, ty{};
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
          ux[k] += p.hx[i] * U[6 * i + k];
          uy[k] += p.hy[i] * U[6 * i + k];
          th[k] += p.h[i] * U[6 * i + 3 + k];
          tx[k] += p.hx[i] * U[6 * i + 3 + k];
          ty[k] += p.hy[i] * U[6 * i + 3 + k];
        }
      const double k11 = dot(p.e2, tx), k22 = -dot(p.e1, ty), k12 = dot(p.e2, ty) - dot(p.e1, tx);
      const double o = ioff ? off : 0.0;
      const double eps[8] = {dot(p.e1, ux) + o * k11,
                             dot(p.e2, uy) + o * k22,
                             dot(p.e1, uy) + dot(p.e2, ux) + o * k12,
                             k11,
                             k22,
                             k12,
                             dot(p.en, ux) + dot(p.e2, th),
                             dot(p.en, uy) - dot(p.e1, th)};
      const double grad[8] = {dot(p.e1, ux) + o * dot(p.e2, tx),
                              dot(p.e2, ux) - o * dot(p.e1, tx),
                              dot(p.en, ux),
                              dot(p.e1, uy) + o * dot(p.e2, ty),
                              dot(p.e2, uy) - o * dot(p.e1, ty),
                              dot(p.en, uy),
                              dot(p.e1, th),
                              dot(p.e2, th)};
      std::vector<double> B(48 * n, 0.0), G(48 * n, 0.0);
      SHLBMT(B.data(), p.h.data(), p.hx.data(), p.hy.data(), p.e1.data(), p.e2.data(), p.en.data(),
             off, ioff, n);
      SHLGMT(G.data(), p.h.data(), p.hx.data(), p.hy.data(), p.e1.data(), p.e2.data(), p.en.data(),
             off, ioff, n);
      const auto b = times(B, U), g = times(G, U);
      for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(b[i], eps[i], 1e-13) << "strain " << i + 1;
        EXPECT_NEAR(g[i], grad[i], 1e-13) << "gradient " << i + 1;
      }
    }
  // A rigid translation strains nothing.
  const PointData p = point(8, rng, true);
  std::vector<double> B(48 * 8, 0.0), U(48, 0.0);
  SHLBMT(B.data(), p.h.data(), p.hx.data(), p.hy.data(), p.e1.data(), p.e2.data(), p.en.data(), 0.2,
         1, 8);
  for (int i = 0; i < 8; ++i) U[6 * i] = 0.3, U[6 * i + 1] = -1.1, U[6 * i + 2] = 0.7;
  for (double e : times(B, U)) EXPECT_NEAR(e, 0.0, 1e-14);
}

// ---- SHLBDB and SHLGST against dense products ----

Mat dense(const std::vector<double>& Bm, const Mat& D, int ndof) {
  Mat K(ndof, std::vector<double>(ndof, 0.0));
  for (int a = 0; a < ndof; ++a)
    for (int b = 0; b < ndof; ++b)
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) K[a][b] += Bm[8 * a + r] * D[r][c] * Bm[8 * b + c];
  return K;
}

TEST(Shlbdb, EachPatternEqualsTheDenseProductAtEveryPackedPosition) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  // A symmetric D with every entry non-zero; each pattern must read only its own entries.
  Mat D(8, std::vector<double>(8));
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c <= r; ++c) D[r][c] = D[c][r] = u(rng) + (r == c ? 4 : 0);
  std::vector<double> Dc(64);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) Dc[r + 8 * c] = D[r][c];
  auto mask = [&](int which) {
    Mat m(8, std::vector<double>(8, 0.0));
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        const bool shear = r >= 6 && c >= 6;
        const bool mem = r < 3 && c < 3, ben = r >= 3 && r < 6 && c >= 3 && c < 6;
        bool on = shear;
        if (which == 2) on = on || (r < 6 && c < 6);
        if (which == 1) on = on || mem || ben;
        if (which == 0)
          on = on || (r < 2 && c < 2) || (r == 2 && c == 2) ||
               (r >= 3 && r < 5 && c >= 3 && c < 5) || (r == 5 && c == 5);
        m[r][c] = on ? D[r][c] : 0.0;
      }
    return m;
  };
  struct Case {
    const char* what;
    int istate, mtmod, ihyp, pattern;
  };
  const Case cases[] = {{"isotropic", 1, 1, 0, 0},     {"plastic_resultant", 1, 3, 0, 0},
                        {"orthotropic", 1, 2, 0, 1},   {"orthotropic_plastic", 2, 2, 1, 1},
                        {"plastic_state", 2, 1, 0, 2}, {"hyperelastic", 1, 5, 1, 2},
                        {"layered", 1, 7, 0, 2},       {"layered_matrix", 1, 8, 0, 2}};
  for (int n : {4, 9})
    for (int shape = 0; shape < 3; ++shape) {
      const int ndof = 6 * n;
      // Dense random B, and the structured B of SHLBMT without and with the offset.
      std::vector<double> Bm(8 * ndof, 0.0);
      if (shape == 0) {
        for (double& x : Bm) x = u(rng);
      } else {
        const PointData p = point(n, rng, false);
        SHLBMT(Bm.data(), p.h.data(), p.hx.data(), p.hy.data(), p.e1.data(), p.e2.data(),
               p.en.data(), 0.1, shape - 1, n);
      }
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " n " + std::to_string(n) + " B " +
                     std::to_string(shape));
        const Mat want = dense(Bm, mask(c.pattern), ndof);
        std::vector<double> K(static_cast<size_t>(ndof * (ndof + 1) / 2), 0.5);
        SHLBDB(K.data(), Dc.data(), Bm.data(), ndof, c.istate, c.mtmod, c.ihyp);
        for (int a = 1; a <= ndof; ++a)
          for (int b = a; b <= ndof; ++b)
            ASSERT_NEAR(K[packed(a, b, ndof)], 0.5 + want[a - 1][b - 1], 1e-12) << a << "," << b;
      }
    }
}

TEST(Shlgst, EqualsTheDenseProductWithTheResultantMatrix) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  double R[8];
  for (double& r : R) r = u(rng);
  Mat S(8, std::vector<double>(8, 0.0));
  auto set = [&](int a, int b, double v) { S[a - 1][b - 1] = S[b - 1][a - 1] = v; };
  set(2, 2, R[0]), set(3, 3, R[0]), set(4, 4, R[1]), set(6, 6, R[1]);
  set(1, 4, R[2]), set(2, 5, R[2]), set(3, 6, R[2]);
  set(1, 8, R[6]), set(2, 7, -0.75 * R[6]), set(2, 8, 0.25 * R[7]), set(4, 7, -0.25 * R[6]);
  set(4, 8, 0.75 * R[7]), set(5, 7, -R[7]);
  const int ndof = 24;
  std::vector<double> G(8 * ndof);
  for (double& g : G) g = u(rng);
  const Mat want = dense(G, S, ndof);
  std::vector<double> K(ndof * (ndof + 1) / 2, 0.0), K2 = K;
  SHLGST(K.data(), G.data(), R, ndof);
  SHLGS2(K2.data(), G.data(), R, ndof);
  for (int a = 1; a <= ndof; ++a)
    for (int b = a; b <= ndof; ++b) {
      EXPECT_NEAR(K[packed(a, b, ndof)], want[a - 1][b - 1], 1e-13) << a << "," << b;
      EXPECT_EQ(K2[packed(a, b, ndof)], K[packed(a, b, ndof)]);
    }
  // N11 (e1.du/dx)^2 and N22 (e2.du/dy)^2 are left out: gradients in rows 1 and 5 only, with
  // only N11 and N22, add nothing.
  std::vector<double> G15(8 * ndof, 0.0), K3(ndof * (ndof + 1) / 2, 0.0);
  for (int c = 0; c < ndof; ++c) G15[8 * c] = u(rng), G15[8 * c + 4] = u(rng);
  const double R12[8] = {3, 5, 0, 0, 0, 0, 0, 0};
  SHLGST(K3.data(), G15.data(), R12, ndof);
  for (double k : K3) EXPECT_EQ(k, 0.0);
}

// ---- SHLMAS ----

TEST(Shlmas, LumpedSharesAndTheDiagonalAndConsistentSums) {
  const V3 e1{0.6, 0.8, 0}, e2{0, 0, 1}, en = cross(e1, e2);
  const double rw = 0.7, rho = 2.5, t = 0.2, m = rw * rho * t;
  struct Lump {
    int n, corners;
    double corner, other;
  };
  const Lump lumps[] = {{3, 3, m / 3, 0},
                        {4, 4, m / 4, 0},
                        {8, 4, m / 12, m / 6},
                        {9, 4, m / 14, m / 7},
                        {6, 3, m / 9, 2 * m / 9}};
  for (const Lump& L : lumps) {
    SCOPED_TRACE(L.n);
    std::vector<double> h(L.n, 1.0 / L.n), M(6 * L.n, 0.0);
    SHLMAS(M.data(), h.data(), e1.data(), e2.data(), rw, rho, t, 1, L.n, 6 * L.n, L.corners);
    for (int i = 0; i < L.n; ++i)
      for (int d = 0; d < 6; ++d)
        EXPECT_NEAR(M[6 * i + d], d >= 3 ? 0.0 : i < L.corners ? L.corner : L.other, 1e-15);
  }
  // IMASS 2 and the consistent form at arbitrary function values summing to 1.
  const int n = 8, ndof = 48;
  std::vector<double> h = {0.1, 0.05, 0.2, 0.15, 0.12, 0.08, 0.18, 0.12};
  const double J = t * t / 12 * m;
  for (int imass : {2, 3}) {
    SCOPED_TRACE(imass);
    Mat full(ndof, std::vector<double>(ndof, 0.0));
    if (imass == 2) {
      std::vector<double> M(ndof, 0.0);
      SHLMAS(M.data(), h.data(), e1.data(), e2.data(), rw, rho, t, 2, n, ndof, 4);
      for (int a = 0; a < ndof; ++a) full[a][a] = M[a];
    } else {
      std::vector<double> M(ndof * (ndof + 1) / 2, 0.0);
      SHLMAS(M.data(), h.data(), e1.data(), e2.data(), rw, rho, t, 3, n, ndof, 4);
      for (int a = 1; a <= ndof; ++a)
        for (int b = 1; b <= ndof; ++b) full[a - 1][b - 1] = M[packed(a, b, ndof)];
    }
    // Translations of each direction sum to m, no coupling between directions.
    for (int d = 0; d < 3; ++d) {
      double s = 0;
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) s += full[6 * i + d][6 * k + d];
      EXPECT_NEAR(s, m, 1e-15);
    }
    // Rotary inertia: t^2 m / 12 about e1 and e2, nothing about the normal (global components
    // turned into the local axes: a' J_total a).
    auto inertia = [&](const V3& a) {
      double s = 0;
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k)
          for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y) s += a[x] * full[6 * i + 3 + x][6 * k + 3 + y] * a[y];
      return s;
    };
    if (imass == 3) {
      EXPECT_NEAR(inertia(e1), J, 1e-15);
      EXPECT_NEAR(inertia(e2), J, 1e-15);
      EXPECT_NEAR(inertia(en), 0.0, 1e-15);
    } else {
      // The diagonal form keeps the global diagonal of J: N_i J(a, a).
      for (int x = 0; x < 3; ++x) {
        double s = 0;
        for (int i = 0; i < n; ++i) s += full[6 * i + 3 + x][6 * i + 3 + x];
        EXPECT_NEAR(s, J * (e1[x] * e1[x] + e2[x] * e2[x]), 1e-15);
      }
    }
  }
}

// ---- SHLSHR ----

TEST(Shlshr, ShearBlockAtTheMaterialAngle) {
  const double g1 = 300, g2 = 120, k1 = 0.8, k2 = 0.6, w = 0.5, t = 0.1;
  const double f = w * t / static_cast<double>(1.2f);
  for (double deg : {0.0, 30.0, 90.0}) {
    SCOPED_TRACE(deg);
    const double th = deg * M_PI / 180, c = std::cos(th), s = std::sin(th);
    double D[64];
    for (double& d : D) d = 9.0;
    SHLSHR(D, g1, g2, th, w, k1, k2, t);
    EXPECT_NEAR(D[6 + 8 * 6], k1 * f * (g1 * c * c + g2 * s * s), 1e-12);
    EXPECT_NEAR(D[7 + 8 * 7], k2 * f * (g1 * s * s + g2 * c * c), 1e-12);
    EXPECT_NEAR(D[6 + 8 * 7], std::sqrt(k1 * k2) * f * (g1 - g2) * c * s, 1e-12);
    EXPECT_EQ(D[7 + 8 * 6], D[6 + 8 * 7]);
    for (int r = 0; r < 8; ++r)
      for (int cc = 0; cc < 8; ++cc)
        if (r < 6 || cc < 6) {
          EXPECT_EQ(D[r + 8 * cc], 0.0);
        }
    if (deg == 90.0) {
      EXPECT_NEAR(D[6 + 8 * 6], k1 * f * g2, 1e-12);
      EXPECT_NEAR(D[7 + 8 * 7], k2 * f * g1, 1e-12);
    }
  }
}

TEST(Shlxyz, ReferenceCoordinatesOfTheNonlinearGroups) {
  const double X[6] = {1, 2, 3, 4, 5, 6}, U[12] = {0.1, 0.2, 0.3, 9, 9, 9, 0.4, 0.5, 0.6, 9, 9, 9};
  double X0[6];
  SHLXYZ(X, X0, U, 2, 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(X0[i], X[i]);
  SHLXYZ(X, X0, U, 2, 2);
  const double want[6] = {0.9, 1.8, 2.7, 3.6, 4.5, 5.4};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(X0[i], want[i]);
}

// ---- SHLCRT ----

// The rotation matrix of the rotation vector r (Rodrigues), row-major.
std::array<double, 9> rotation(const V3& r) {
  const double a = std::sqrt(dot(r, r));
  std::array<double, 9> Q{1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (a == 0) return Q;
  const V3 k{r[0] / a, r[1] / a, r[2] / a};
  const double c = std::cos(a), s = std::sin(a);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) Q[3 * i + j] = c * (i == j) + (1 - c) * k[i] * k[j];
  Q[1] -= s * k[2], Q[2] += s * k[1], Q[3] += s * k[2], Q[5] -= s * k[0], Q[6] -= s * k[1],
      Q[7] += s * k[0];
  return Q;
}
V3 turn(const std::array<double, 9>& Q, const V3& v) {
  return {Q[0] * v[0] + Q[1] * v[1] + Q[2] * v[2], Q[3] * v[0] + Q[4] * v[1] + Q[5] * v[2],
          Q[6] * v[0] + Q[7] * v[1] + Q[8] * v[2]};
}

struct Rigid {
  std::vector<double> X0, XC, UT, UD;
  double W[4] = {0.3, 0.2, 0.1, 0.4};
  V3 A1{1, 0, 0}, A2{0, 1, 0}, A3{0, 0, 1}, C1{}, C2{}, C3{}, R1{}, R2{}, R3{};
  double cosn = -5;

  // Four nodes moved by the rotation r about the origin and the translation c; every nodal
  // rotation is r.
  Rigid(const V3& r, const V3& c) : UD(24, -9.0) {
    const auto Q = rotation(r);
    const V3 p[4] = {{1, 1, 0.1}, {-1, 1, 0}, {-1, -1, -0.1}, {1, -1, 0.05}};
    for (const V3& x : p) {
      const V3 y = turn(Q, x);
      X0.insert(X0.end(), x.begin(), x.end());
      for (int i = 0; i < 3; ++i) {
        XC.push_back(y[i] + c[i]);
        UT.push_back(y[i] + c[i] - x[i]);
      }
      UT.insert(UT.end(), r.begin(), r.end());
    }
    C1 = turn(Q, A1), C2 = turn(Q, A2), C3 = turn(Q, A3);
  }
  void split(const V3& psi) {
    SHLCRT(XC.data(), X0.data(), UT.data(), UD.data(), psi.data(), W, A1.data(), A2.data(),
           A3.data(), C1.data(), C2.data(), C3.data(), R1.data(), R2.data(), R3.data(), cosn, 4);
  }
};

TEST(Shlcrt, RigidRotationsLeaveNoDeformation) {
  const V3 rotations[] = {{0.3, -0.5, 0.8}, {0.0, 0.0, 2.9}, {1.2, 0.4, -0.2}};
  for (const V3& r : rotations) {
    Rigid g(r, {0.4, -0.3, 1.1});
    g.split(r);
    for (int i = 0; i < 24; ++i) EXPECT_NEAR(g.UD[i], 0.0, 1e-12) << i;
    // R1 and R2 are the reference axes turned by PSI, R3 their normal, COSN = R3.C3 = 1.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(g.R1[i], g.C1[i], 1e-14);
      EXPECT_NEAR(g.R2[i], g.C2[i], 1e-14);
      EXPECT_NEAR(g.R3[i], g.C3[i], 1e-14);
    }
    EXPECT_NEAR(g.cosn, 1.0, 1e-14);
  }
}

TEST(Shlcrt, SmallAndZeroRotationsAndTheTurnBeyondTwoPi) {
  // |PSI| below 1e-20: nothing is written.
  {
    Rigid g({0.2, 0, 0}, {0, 0, 0});
    g.split({0, 0, 1e-21});
    for (double v : g.UD) EXPECT_EQ(v, -9.0);
    EXPECT_EQ(g.cosn, -5.0);
  }
  // A rigid rotation below the threshold returns the total displacements.
  {
    Rigid g({0, 0, 5e-6}, {0.1, 0, 0});
    g.split({0, 0, 5e-6});
    for (int i = 0; i < 24; ++i) EXPECT_EQ(g.UD[i], g.UT[i]);
  }
  // 2 pi + 0.1 about a fixed axis: the angle is taken near |PSI|, so the nodal rotations of
  // 2 pi + 0.1 leave no deformational rotation (0.1 would leave 2 pi).
  {
    const V3 axis{0.0, 0.6, 0.8};
    const double a = 2 * M_PI + 0.1;
    const V3 r{a * axis[0], a * axis[1], a * axis[2]};
    Rigid g(r, {0, 0, 0});
    g.split(r);
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 6; ++k) EXPECT_NEAR(g.UD[6 * i + k], 0.0, 1e-6) << i << " " << k;
  }
}

// A deformation on top of a rigid rotation survives the split: nodal rotations r + small
// (about the same axis) leave the small part, translations off the rigid motion leave theirs
// turned back.
TEST(Shlcrt, DeformationOnTopOfARigidRotation) {
  const V3 r{0, 0, 0.9};
  Rigid g(r, {0.2, 0.1, 0});
  const double extra = 0.01;
  for (int i = 0; i < 4; ++i) g.UT[6 * i + 5] += extra;
  g.split(r);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(g.UD[6 * i + 5], extra, 1e-12);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(g.UD[6 * i + k], 0.0, 1e-12);
  }
}

// ---- drilling terms and the point rotation ----

TEST(DrillingHelpers, PenaltySpringAndPointRotationEqualTheirDenseForms) {
  std::mt19937 rng(3);
  const int n = 4, ndof = 24;
  const PointData p = point(n, rng, true);
  const double P = 2.5;
  std::vector<double> K(ndof * (ndof + 1) / 2, 0.0);
  SHLDPN(K.data(), p.h.data(), p.hx.data(), p.hy.data(), p.e1.data(), p.e2.data(), p.en.data(), P,
         n);
  std::vector<double> g(ndof);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      g[6 * i + k] = 0.5 * (p.hy[i] * p.e1[k] - p.hx[i] * p.e2[k]);
      g[6 * i + 3 + k] = p.h[i] * p.en[k];
    }
  for (int a = 1; a <= ndof; ++a)
    for (int b = a; b <= ndof; ++b)
      EXPECT_NEAR(K[packed(a, b, ndof)], P * g[a - 1] * g[b - 1], 1e-14);

  // The spring: min(D33, D44 / DET) in single-precision 1e-6 times H_i^2 n n'.
  double D[64] = {};
  D[2 + 8 * 2] = 40.0;
  D[3 + 8 * 3] = 6.0;
  const double det = 0.25, s = static_cast<double>(1e-6f) * std::min(40.0, 6.0 / det);
  std::vector<double> S(ndof * (ndof + 1) / 2, 0.0);
  SHLDSP(S.data(), p.h.data(), p.en.data(), D, det, n);
  for (int a = 1; a <= ndof; ++a)
    for (int b = a; b <= ndof; ++b) {
      const int i = (a - 1) / 6, ca = (a - 1) % 6, cb = (b - 1) % 6;
      const bool block = (b - 1) / 6 == i && ca >= 3 && cb >= 3;
      const double want = block ? s * p.h[i] * p.h[i] * p.en[ca - 3] * p.en[cb - 3] : 0.0;
      EXPECT_NEAR(S[packed(a, b, ndof)], want, 1e-18);
    }

  // A small rigid rotation field u = w x X, theta = w: the point rotation is w. Shape
  // derivatives of a real patch so that the nodal positions and the derivatives agree.
  const Patch q = patches()[0];
  std::vector<double> h;
  const auto dn = naturalDerivatives(4, 0.3, -0.4, &h);
  const Frame f = jac(q, 0.3, -0.4, 1);
  std::vector<double> hx(4), hy(4), U(24);
  const V3 w{0.01, -0.02, 0.015};
  for (int k = 0; k < 4; ++k) {
    hx[k] = f.aji[0] * dn[2 * k] + f.aji[2] * dn[2 * k + 1];
    hy[k] = f.aji[1] * dn[2 * k] + f.aji[3] * dn[2 * k + 1];
    const V3 u = cross(w, q.x[k]);
    for (int i = 0; i < 3; ++i) U[6 * k + i] = u[i], U[6 * k + 3 + i] = w[i];
  }
  V3 psi{};
  SHLPRV(psi.data(), h.data(), hx.data(), hy.data(), f.v1.data(), f.v2.data(), f.v3.data(),
         U.data(), 4);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(psi[i], w[i], 1e-14);
}

}  // namespace

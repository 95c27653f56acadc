// The flat triangle kernels against plane geometry written out here: the frame along each
// edge, the area-coordinate derivatives, rigid motions and constant strain fields through the
// membrane kernel with drilling rotations, the bending and shear rows of a rigid rotation, the
// gradient matrix of linear fields, the nodal-normal test and the plane-stress return that the
// plate section uses.
#include "elements/shltri.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "elements/rules2d.h"

namespace {

using V3 = std::array<double, 3>;

V3 sub(const V3& a, const V3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dot(const V3& a, const V3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const V3& a) {
  return std::sqrt(dot(a, a));
}
V3 unit(const V3& a) {
  const double l = norm(a);
  return {a[0] / l, a[1] / l, a[2] / l};
}

// A triangle, its corners point by point, and everything the kernels need of it.
struct Tri {
  std::array<double, 9> X{};
  V3 e1{}, e2{}, en{};
  double x2 = 0, x3 = 0, x23 = 0, y3 = 0, twoa = 0, l12 = 0, d = 0;
  double p15[15] = {}, h1[18] = {}, h2[18] = {}, h3[18] = {}, ra[54] = {}, rc[54] = {};

  Tri(const V3& a, const V3& b, const V3& c, double sc = 0.25, double alpha = 1.0) {
    for (int i = 0; i < 3; ++i) {
      X[i] = a[i];
      X[3 + i] = b[i];
      X[6 + i] = c[i];
    }
    LOCSYS(X.data(), e1.data(), e2.data(), en.data(), x2, x3, x23, y3, twoa, l12, 0, 1);
    PLSFLW(p15, h1, h2, h3, x2, x3, x23, y3, twoa, d, sc, alpha, 1);
    SHLROT(h1, h2, h3, ra, rc, e1.data(), e2.data(), en.data());
  }
  V3 node(int k) const { return {X[3 * k], X[3 * k + 1], X[3 * k + 2]}; }
  // Local in-plane coordinates of corner k (0-based), node 1 at the origin.
  std::array<double, 2> local(int k) const {
    const V3 r = sub(node(k), node(0));
    return {dot(r, e1), dot(r, e2)};
  }
};

// B (or G) times the nodal vector U (18 values).
std::array<double, 8> times(const double* B, const std::array<double, 18>& U) {
  std::array<double, 8> r{};
  for (int c = 0; c < 18; ++c)
    for (int i = 0; i < 8; ++i) r[i] += B[8 * c + i] * U[c];
  return r;
}

const V3 kO{0, 0, 0}, kX{1, 0, 0}, kY{0, 1, 0};

// ---- LOCSYS and TRIAXS ----

TEST(Locsys, FrameAlongEachEdgeAndCoordinatesOfEdgeOneTwo) {
  struct Case {
    const char* what;
    V3 a, b, c;
  };
  const Case cases[] = {{"unit_right", kO, kX, kY},
                        {"tilted", {0.2, -0.4, 1.0}, {1.7, 0.3, 0.1}, {-0.5, 1.2, 2.2}}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    const V3 p[3] = {t.a, t.b, t.c};
    const V3 n = cross(sub(t.b, t.a), sub(t.c, t.a));
    const V3 edge[4] = {sub(t.b, t.a), sub(t.b, t.a), sub(t.c, t.b), sub(t.a, t.c)};
    double x2r = 0, x3r = 0, y3r = 0;
    for (int opt = 0; opt <= 3; ++opt) {
      SCOPED_TRACE(opt);
      double X[9];
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) X[3 * k + i] = p[k][i];
      V3 e1, e2, en;
      double x2 = 0, x3 = 0, x23 = 0, y3 = 0, twoa = 0, l12 = 0;
      LOCSYS(X, e1.data(), e2.data(), en.data(), x2, x3, x23, y3, twoa, l12, opt, 1);
      EXPECT_NEAR(twoa, norm(n), 1e-14);
      EXPECT_NEAR(l12, norm(edge[opt]), 1e-14);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(en[i], n[i] / norm(n), 1e-14);
        EXPECT_NEAR(e1[i], edge[opt][i] / norm(edge[opt]), 1e-14);
      }
      // Orthonormal and right-handed.
      EXPECT_NEAR(dot(e1, e1), 1.0, 1e-14);
      EXPECT_NEAR(dot(e2, e2), 1.0, 1e-14);
      EXPECT_NEAR(dot(e1, e2), 0.0, 1e-14);
      EXPECT_NEAR(dot(e1, en), 0.0, 1e-14);
      const V3 c = cross(e1, e2);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], en[i], 1e-14);
      // The coordinates belong to the edge 1-2 frame whatever IOPT.
      if (opt == 0) {
        x2r = x2, x3r = x3, y3r = y3;
        const V3 f1 = unit(sub(t.b, t.a)), f2 = cross(unit(n), f1);
        EXPECT_NEAR(x2, norm(sub(t.b, t.a)), 1e-14);
        EXPECT_NEAR(x3, dot(sub(t.c, t.a), f1), 1e-14);
        EXPECT_NEAR(y3, dot(sub(t.c, t.a), f2), 1e-14);
      }
      EXPECT_EQ(x2, x2r);
      EXPECT_EQ(x3, x3r);
      EXPECT_EQ(y3, y3r);
      EXPECT_EQ(x23, x2 - x3);
    }
  }
  // The example of the unit right triangle along edge 2-3.
  double X[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  double e1[3], e2[3], en[3], x2, x3, x23, y3, twoa, l12;
  LOCSYS(X, e1, e2, en, x2, x3, x23, y3, twoa, l12, 2, 1);
  EXPECT_NEAR(e1[0], -1 / std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(e1[1], 1 / std::sqrt(2.0), 1e-15);
  EXPECT_EQ(e1[2], 0.0);
  EXPECT_NEAR(l12, std::sqrt(2.0), 1e-15);
  EXPECT_EQ(x2, 1.0);
  EXPECT_EQ(x3, 0.0);
  EXPECT_EQ(y3, 1.0);
}

TEST(Triaxs, TheEdgeOneTwoFrameAndTheEdgeVectors) {
  const Tri t({0.2, -0.4, 1.0}, {1.7, 0.3, 0.1}, {-0.5, 1.2, 2.2});
  double d1[3], d2[3], e1[3], e2[3], en[3], twoa = 0, l12 = 0;
  TRIAXS(t.X.data(), d1, d2, e1, e2, en, twoa, l12);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(e1[i], t.e1[i]);
    EXPECT_EQ(e2[i], t.e2[i]);
    EXPECT_EQ(en[i], t.en[i]);
    EXPECT_EQ(d1[i], t.X[3 + i] - t.X[i]);
    EXPECT_EQ(d2[i], t.X[6 + i] - t.X[i]);
  }
  EXPECT_EQ(twoa, t.twoa);
  EXPECT_EQ(l12, t.l12);
}

// ---- PLSFLW ----

struct Shape {
  const char* what;
  V3 a, b, c;
};
const Shape kShapes[] = {
    {"right", kO, kX, kY},
    {"obtuse", {0, 0, 0}, {2.0, 0, 0}, {2.6, 0.4, 0}},
    {"nearly_degenerate", {0, 0, 0}, {1.0, 0, 0}, {0.5, 1e-4, 0}},
    {"scaled", {0, 0, 0}, {1.3e3, 0.2e3, 0.1e3}, {0.4e3, 0.9e3, -0.3e3}},
};

TEST(Plsflw, AreaCoordinateDerivativesAndTheScale) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.what);
    const Tri t(s.a, s.b, s.c);
    const auto p1 = t.local(0), p2 = t.local(1), p3 = t.local(2);
    const double xs[3] = {p1[0], p2[0], p3[0]}, ys[3] = {p1[1], p2[1], p3[1]};
    const double A2 = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0]);
    const double scale = 1.0 / std::sqrt(t.twoa) / std::sqrt(t.twoa);
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3, k = (i + 2) % 3;
      EXPECT_NEAR(t.p15[i], (ys[j] - ys[k]) / A2, 1e-13 * std::fabs(1 / A2) * norm(s.b));
      EXPECT_NEAR(t.p15[3 + i], (xs[k] - xs[j]) / A2, 1e-13 * std::fabs(1 / A2) * norm(s.b));
    }
    EXPECT_NEAR(t.p15[0] + t.p15[1] + t.p15[2], 0.0, 1e-15 * scale * norm(s.b));
    EXPECT_NEAR(t.p15[3] + t.p15[4] + t.p15[5], 0.0, 1e-13 * scale * norm(s.b));
    EXPECT_EQ(t.p15[2], 0.0);
    EXPECT_EQ(t.p15[8], 0.0);
    EXPECT_NEAR(t.d * t.d * t.twoa / 2, 1.0, 1e-14);
  }
}

// ---- the membrane kernel ----

// The strains of TRIBMT in the X-Y plane, at area coordinates L, for the nodal vector U.
std::array<double, 8> strains(const Tri& t, const double* L, double dx, double dy,
                              const std::array<double, 18>& U, double offset = 0, int ioff = 0) {
  double B[8 * 18], s12[12];
  TRIBMT(B, L, t.p15, t.ra, t.rc, s12, t.e1.data(), t.e2.data(), t.en.data(), t.x2, t.x3, t.x23,
         t.y3, dx, dy, t.twoa, offset, ioff, 3);
  return times(B, U);
}

const double kPoints[][3] = {{1.0 / 3, 1.0 / 3, 1.0 / 3}, {0.6, 0.3, 0.1}, {0.05, 0.15, 0.8}};
const double kAmps[][2] = {{0, 0}, {1.0, 0}, {0, 1.0}, {0.7, -1.3}};

TEST(MembraneKernel, RigidMotionsAndConstantStrainInThePlane) {
  // A triangle in the X-Y plane with edge 1-2 along X: local and global components agree.
  const V3 a{0.3, -0.2, 0}, b{2.1, -0.2, 0}, c{0.9, 1.4, 0};
  const double alpha = std::sqrt(0.3 * (0.064 * 0.3 - 0.2) + 0.521);
  const Tri t(a, b, c, 0.25, alpha);
  const V3 p[3] = {a, b, c};
  const double ex = 0.3, ey = -0.7, gam = 0.45, w = 0.37;
  for (const auto& L : kPoints)
    for (const auto& amp : kAmps) {
      SCOPED_TRACE(std::to_string(L[1]) + " " + std::to_string(amp[0]) + "," +
                   std::to_string(amp[1]));
      std::array<double, 18> tr{}, rot{}, cst{};
      for (int k = 0; k < 3; ++k) {
        const double x = p[k][0], y = p[k][1];
        tr[6 * k] = 1.1, tr[6 * k + 1] = -0.4, tr[6 * k + 2] = 0.9;
        rot[6 * k] = -w * y, rot[6 * k + 1] = w * x, rot[6 * k + 5] = w;
        cst[6 * k] = ex * x + 0.5 * gam * y;
        cst[6 * k + 1] = 0.5 * gam * x + ey * y;
      }
      const auto s0 = strains(t, L, amp[0], amp[1], tr);
      const auto s1 = strains(t, L, amp[0], amp[1], rot);
      const auto s2 = strains(t, L, amp[0], amp[1], cst);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(s0[i], 0.0, 1e-14) << i;
        EXPECT_NEAR(s1[i], 0.0, 1e-14) << i;
      }
      EXPECT_NEAR(s2[0], ex, 1e-14);
      EXPECT_NEAR(s2[1], ey, 1e-14);
      EXPECT_NEAR(s2[2], gam, 1e-14);
    }
}

// A drilling rotation alone strains the membrane through c, d, f and the higher-order modes;
// the offset adds OFFSET times the curvature rows to the membrane rows.
TEST(MembraneKernel, DrillingColumnsAndTheOffset) {
  const Tri t({0, 0, 0}, {2.0, 0, 0}, {0.7, 1.5, 0});
  const double L[3] = {0.2, 0.5, 0.3};
  std::array<double, 18> U{};
  U[5] = 1.0;  // drilling rotation of node 1
  const auto s = strains(t, L, 0, 0, U);
  EXPECT_NEAR(s[0], t.p15[6], 1e-15);
  EXPECT_NEAR(s[1], t.p15[9], 1e-15);
  EXPECT_NEAR(s[2], t.p15[12], 1e-15);
  std::array<double, 18> V{};
  for (int c = 0; c < 18; ++c) V[c] = std::sin(1.0 + 0.7 * c);
  const auto plain = strains(t, L, 0.4, -0.3, V), off = strains(t, L, 0.4, -0.3, V, 0.05, 1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(off[i], plain[i] + 0.05 * plain[3 + i], 1e-14);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(off[i], plain[i]);
}

// ---- bending and shear rows ----

TEST(BendingAndShear, RigidRotationOfALinearDeflection) {
  const Tri t({0.1, 0.2, 0}, {1.9, 0.5, 0}, {0.6, 1.7, 0});
  const V3 p[3] = {t.node(0), t.node(1), t.node(2)};
  // w = w0 + gx x + gy y (global x, y); the matching rotations (w,y, -w,x).
  const double w0 = 0.2, gx = 0.35, gy = -0.6;
  std::array<double, 18> U{};
  for (int k = 0; k < 3; ++k) {
    U[6 * k + 2] = w0 + gx * p[k][0] + gy * p[k][1];
    U[6 * k + 3] = gy;
    U[6 * k + 4] = -gx;
  }
  for (const auto& L : kPoints) {
    const auto s = strains(t, L, 0.3, 0.2, U);
    for (int i = 3; i < 8; ++i) EXPECT_NEAR(s[i], 0.0, 1e-14) << "row " << i + 1;
  }
}

TEST(Trishr, TriplesSumToZeroAndTheFirstIsTheShearOfNodeThree) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.what);
    const Tri t(s.a, s.b, s.c);
    for (const auto& L : kPoints) {
      double u[12];
      TRISHR(u, L, t.x2, t.x3, t.x23, t.y3, t.twoa);
      const double p = t.y3 * L[2] / (2 * t.twoa);
      EXPECT_DOUBLE_EQ(u[0], -t.y3 * p);
      EXPECT_DOUBLE_EQ(u[1], t.y3 * p);
      EXPECT_EQ(u[2], 0.0);
      for (int q = 0; q < 4; ++q) {
        const double m = std::fabs(u[3 * q]) + std::fabs(u[3 * q + 1]) + 1.0;
        EXPECT_NEAR(u[3 * q] + u[3 * q + 1] + u[3 * q + 2], 0.0, 1e-15 * m) << q;
      }
    }
  }
}

// ---- TRIGMT ----

TEST(Trigmt, GradientsOfLinearFieldsAndTheInterpolatedRotation) {
  const Tri t({0.2, -0.4, 1.0}, {1.7, 0.3, 0.1}, {-0.5, 1.2, 2.2});
  const V3 p[3] = {t.node(0), t.node(1), t.node(2)};
  // u(X) = u0 + A X in global components, theta_k given per node.
  const double A[3][3] = {{0.3, -0.2, 0.5}, {0.1, 0.4, -0.6}, {-0.7, 0.25, 0.15}};
  const V3 th[3] = {{0.1, -0.3, 0.2}, {0.5, 0.05, -0.4}, {-0.2, 0.3, 0.6}};
  std::array<double, 18> U{};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) {
      U[6 * k + i] = 0.1 * (i + 1);
      for (int j = 0; j < 3; ++j) U[6 * k + i] += A[i][j] * p[k][j];
      U[6 * k + 3 + i] = th[k][i];
    }
  // du/dx and du/dy along the local axes: A e1 and A e2.
  V3 ux{}, uy{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      ux[i] += A[i][j] * t.e1[j];
      uy[i] += A[i][j] * t.e2[j];
    }
  for (const auto& L : kPoints) {
    double S12[12], B[8 * 18], G[8 * 18];
    TRIBMT(B, L, t.p15, t.ra, t.rc, S12, t.e1.data(), t.e2.data(), t.en.data(), t.x2, t.x3, t.x23,
           t.y3, 0, 0, t.twoa, 0, 0, 3);
    TRIGMT(G, L, t.p15, t.ra, t.rc, S12, t.e1.data(), t.e2.data(), t.en.data(), 0, 0, 0, 0, 3);
    // Translations only.
    std::array<double, 18> Ut = U;
    for (int k = 0; k < 3; ++k)
      for (int i = 3; i < 6; ++i) Ut[6 * k + i] = 0;
    const auto g = times(G, Ut);
    const double want[6] = {dot(ux, t.e1), dot(ux, t.e2), dot(ux, t.en),
                            dot(uy, t.e1), dot(uy, t.e2), dot(uy, t.en)};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(g[i], want[i], 1e-14) << "row " << i + 1;
    // Rotations only: rows 7 and 8 interpolate them.
    std::array<double, 18> Ur{};
    for (int k = 0; k < 3; ++k)
      for (int i = 3; i < 6; ++i) Ur[6 * k + i] = U[6 * k + i];
    const auto r = times(G, Ur);
    V3 thp{};
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) thp[i] += L[k] * th[k][i];
    EXPECT_NEAR(r[6], dot(thp, t.e1), 1e-15);
    EXPECT_NEAR(r[7], dot(thp, t.e2), 1e-15);
  }
}

TEST(Trigmt, OffsetTermsOfTheRotationColumns) {
  const Tri t({0.2, -0.4, 1.0}, {1.7, 0.3, 0.1}, {-0.5, 1.2, 2.2});
  const double L[3] = {0.2, 0.5, 0.3}, off = 0.08;
  double S12[12], G0[8 * 18], G1[8 * 18];
  TRISHR(S12, L, t.x2, t.x3, t.x23, t.y3, t.twoa);
  TRIGMT(G0, L, t.p15, t.ra, t.rc, S12, t.e1.data(), t.e2.data(), t.en.data(), 0.3, -0.2, off, 0,
         3);
  TRIGMT(G1, L, t.p15, t.ra, t.rc, S12, t.e1.data(), t.e2.data(), t.en.data(), 0.3, -0.2, off, 1,
         3);
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j) {
      const double a = t.p15[k], b = t.p15[3 + k];
      // (component, expected change) of the rotation column j of node k.
      const struct {
        int row;
        double change;
      } table[] = {{1, off * a * t.e2[j]},
                   {2, -off * a * t.e1[j]},
                   {4, off * b * t.e2[j]},
                   {5, -off * b * t.e1[j]},
                   {3, 0},
                   {6, 0},
                   {7, 0},
                   {8, 0}};
      const int cr = 6 * k + 3 + j, ct = 6 * k + j;
      for (const auto& e : table)
        EXPECT_NEAR(G1[8 * cr + e.row - 1] - G0[8 * cr + e.row - 1], e.change, 1e-15)
            << "node " << k + 1 << " component " << j + 1 << " row " << e.row;
      for (int i = 0; i < 8; ++i) EXPECT_EQ(G1[8 * ct + i], G0[8 * ct + i]);
    }
}

// ---- SHLNRM and TRIRMV ----

TEST(Shlnrm, NormalsAlongTheElementLeaveTheFlagAndTiltedOnesFormW) {
  const Tri t({0, 0, 0}, {2.0, 0, 0}, {0.7, 1.5, 0});
  // Geometric set: words 10 to 18 the three nodal normals.
  double pg[18] = {};
  for (int k = 0; k < 3; ++k) pg[9 + 3 * k + 2] = 1.0;
  double W = -7.0;
  int flag = 0;
  SHLNRM(t.X.data(), pg, t.p15, t.e1.data(), t.e2.data(), t.en.data(), 1.5, W, flag, 18, 3);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(W, -7.0);
  // Code 10 on a triangle in the plane y = 0 ... here the X-Y plane, nodes not on the normal:
  // codes 10 and 11 take the nodes' position vectors.
  const V3 d[3] = {unit({0.1, 0.2, 1.0}), unit({-0.1, 0.05, 1.0}), {0, 0, 1}};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) pg[9 + 3 * k + i] = d[k][i];
  const double fac = 1.5;
  SHLNRM(t.X.data(), pg, t.p15, t.e1.data(), t.e2.data(), t.en.data(), fac, W, flag, 18, 3);
  EXPECT_EQ(flag, 1);
  double sum = 0;
  for (int k = 0; k < 3; ++k) {
    const V3 c = cross(t.en, d[k]);
    sum += t.p15[k] * dot(t.e2, c) - t.p15[3 + k] * dot(t.e1, c);
  }
  EXPECT_NEAR(W, sum * fac * sum * fac, 1e-15);
  EXPECT_GT(W, 0.0);
  // Code 11: the directions of the nodes' positions, on a spherical cap.
  const Tri s({0.1, 0.0, 1.0}, {0.0, 0.1, 1.0}, {-0.1, -0.05, 1.0});
  double W2 = 0;
  int f2 = 0;
  SHLNRM(s.X.data(), pg, s.p15, s.e1.data(), s.e2.data(), s.en.data(), 1.0, W2, f2, 11, 3);
  EXPECT_EQ(f2, 1);
  sum = 0;
  for (int k = 0; k < 3; ++k) {
    const V3 c = cross(s.en, unit(s.node(k)));
    sum += s.p15[k] * dot(s.e2, c) - s.p15[3 + k] * dot(s.e1, c);
  }
  EXPECT_NEAR(W2, sum * sum, 1e-12 * sum * sum);
  // Codes without directions do nothing.
  int f3 = 0;
  double W3 = 4.0;
  SHLNRM(s.X.data(), pg, s.p15, s.e1.data(), s.e2.data(), s.en.data(), 1.0, W3, f3, 12, 3);
  EXPECT_EQ(f3, 0);
  EXPECT_EQ(W3, 4.0);
}

TEST(Trirmv, LowerHalfTimesTheVector) {
  double T[18], W[3];
  for (int i = 0; i < 18; ++i) T[i] = i + 1;
  const double V[3] = {1, -2, 0.5};
  TRIRMV(T, V, W);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(W[i], T[3 + i] - 2 * T[9 + i] + 0.5 * T[15 + i]);
}

// ---- PSPLAS in the plate section's call: three components, plane stress ----

constexpr double kE = 2.0e5, kNu = 0.3, kSy = 250.0, kH = 2.0e3;

struct PlatePoint {
  double sold[4] = {}, eold[4] = {}, sy = kSy, D[18] = {};
  int state = 0;
  double d11 = kE / (1 - kNu * kNu), d12 = kNu * kE / (1 - kNu * kNu), g = kE / (2 * (1 + kNu));

  std::array<double, 3> call(const std::array<double, 3>& e, int modex = 3, double H = kH) {
    const double enew[4] = {e[0], e[1], e[2], 0};
    double sig[4] = {};
    const double dp[6] = {};
    PSPLAS(sold, eold, sy, state, enew, sig, D, dp, modex, 1, 2, kE, kNu, H, 3, 3, 0, d11, d12, g,
           0.0);
    return {sig[0], sig[1], sig[2]};
  }
  double d(int i, int j) const { return D[6 * (j - 1) + (i - 1)]; }
};

// Uniaxial stress in steps: e22 solved by Newton on a copy of the point so that s22 = 0.
TEST(PsplasPlateSection, UniaxialStressFollowsTheHardeningLine) {
  PlatePoint p;
  double e22 = 0;
  for (int step = 1; step <= 20; ++step) {
    const double e11 = 0.0004 * step;
    std::array<double, 3> s{};
    for (int it = 0; it < 30; ++it) {
      PlatePoint trial = p;
      s = trial.call({e11, e22, 0});
      if (std::fabs(s[1]) < 1e-9) {
        p = trial;
        break;
      }
      e22 -= s[1] / trial.d(2, 2);
    }
    ASSERT_NEAR(s[1], 0.0, 1e-9) << step;
    const double ep = e11 - s[0] / kE;
    if (p.state == 2) {
      EXPECT_NEAR(s[0], kSy + kH * ep, 1e-9 * kSy) << step;
      EXPECT_NEAR(p.sy, s[0], 1e-9 * kSy);
      const double condensed = p.d(1, 1) - p.d(1, 2) * p.d(2, 1) / p.d(2, 2);
      EXPECT_NEAR(condensed, kE * kH / (kE + kH), 1e-6 * kH) << step;
    } else {
      EXPECT_NEAR(s[0], kE * e11, 1e-9 * kSy);
    }
  }
  EXPECT_EQ(p.state, 2);
}

TEST(PsplasPlateSection, EdgeCases) {
  // Pure shear yields at tau = sy / sqrt(3) (no hardening).
  {
    PlatePoint p;
    const double gy = kSy / std::sqrt(3.0) / p.g;
    p.call({0, 0, 0.99 * gy}, 3, 0.0);
    EXPECT_EQ(p.state, 1);
    PlatePoint q;
    const auto s = q.call({0, 0, 1.5 * gy}, 3, 0.0);
    EXPECT_EQ(q.state, 2);
    EXPECT_NEAR(s[2], kSy / std::sqrt(3.0), 1e-9 * kSy);
  }
  // A repeated call with the same strain changes nothing.
  {
    PlatePoint p;
    const auto s1 = p.call({0.004, -0.001, 0.002});
    ASSERT_EQ(p.state, 2);
    const double sy = p.sy;
    const auto s2 = p.call({0.004, -0.001, 0.002});
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(s2[i], s1[i], 1e-9 * kSy);
    EXPECT_NEAR(p.sy, sy, 1e-9 * kSy);
  }
  // MODEX below 3 stays elastic at any strain.
  {
    PlatePoint p;
    const auto s = p.call({0.05, 0.0, 0.0}, 2);
    EXPECT_EQ(p.state, 1);
    EXPECT_EQ(p.sy, kSy);
    EXPECT_DOUBLE_EQ(s[0], p.d11 * 0.05);
  }
  // No yield stress: zero strain, or no hardening, stays elastic with the elastic block.
  for (double H : {kH, 0.0}) {
    PlatePoint p;
    p.sy = 0.0;
    const auto s = p.call({0, 0, 0}, 3, H);
    EXPECT_EQ(p.state, 1) << H;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s[i], 0.0);
    EXPECT_EQ(p.d(1, 1), p.d11);
    EXPECT_EQ(p.d(1, 2), p.d12);
    EXPECT_EQ(p.d(3, 3), p.g);
    for (double v : p.D) EXPECT_TRUE(std::isfinite(v));
  }
  {
    PlatePoint p;
    p.sy = 0.0;
    const auto s = p.call({0.001, 0, 0}, 3, 0.0);
    EXPECT_EQ(p.state, 1);
    EXPECT_DOUBLE_EQ(s[0], p.d11 * 0.001);
  }
}

}  // namespace

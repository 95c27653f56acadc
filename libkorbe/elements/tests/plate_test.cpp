// The membrane-plate element against textbook plate formulas: rank and rigid modes of the
// stiffness, the mass totals and the consistent mass of the bilinear rectangle and the linear
// triangle, constant membrane strain on distorted elements, constant curvature on a skewed
// 8-node element (M = D (kx + nu ky)), the reduced shear factors of the thin-plate tables, the
// zero-strain forces, the two nonlinear strain forms and the geometric stiffness of the stored
// resultants.
#include "elements/plate.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "control/engstop.h"
#include "control/tests/consolefix.h"
#include "elements/tests/elemfix.h"
#include "elements/tests/solidfix.h"

namespace {

using solidfix::Mat;
using solidfix::unpack;
using Vec2 = std::array<double, 2>;

constexpr double kE = 200.0, kNu = 0.3, kT = 0.1, kRho = 3.0;
// The shear modulus of the transverse shear takes the correction 1.2 in single precision.
constexpr double kG = kE / (2 * (1 + kNu)), kGs = kG / double{1.2f};
constexpr double kDm = kE / (1 - kNu * kNu);  // plane-stress modulus
constexpr int kMaxWords = 8 * 5 + 9;          // NWG of MTMOD 4 with NGT 5

struct Plate : elemfix::CallArrays {
  // Nodes at x (corners first, then the mid-side nodes of codes `mids`), a quadrilateral
  // (kshape 2) or a triangle (1).
  Plate(const std::vector<Vec2>& x, const std::vector<int>& mids, int kshape, int mtmod = 1,
        int ngt = 0)
      : CallArrays(820, 8, 40, 9, 8, 49 * kMaxWords, 4) {
    std::fill(PROPG.begin(), PROPG.end(), kT);
    for (size_t k = 0; k < x.size(); ++k) {
      COORD[3 * k] = x[k][0];
      COORD[3 * k + 1] = x[k][1];
    }
    for (size_t i = 0; i < mids.size(); ++i) NODEX[i] = mids[i];
    E.ITYPE = 8;
    E.KSHAPE = kshape;
    E.NNOD = static_cast<int>(x.size());
    E.NNF = 5;
    E.NDOFE = 5 * E.NNOD;
    E.NWS = E.NDOFE * (E.NDOFE + 1) / 2;
    E.NMP = 9;
    E.NGQ = 8;
    E.NEX = 4;
    E.MTMOD = mtmod;
    E.NGT = ngt;
    E.NWG = mtmod == 4 ? 8 * ngt + 9 : 18;
    E.NWA = static_cast<int>(WA.size());
    E.NGR = E.NGS = 2;
    E.NPT = 3;
    E.MODEX = 2;
    E.KPASS = 1;
    E.IEL = 3;
    E.IELEXT = 33;
    E.IGRP = 2;
    E.IMASS = 3;
    PROPM[0] = kE;
    PROPM[1] = kNu;
    PROPM[2] = 1e6;
    PROPM[4] = kRho;
    bind();
  }
  void call() {
    clearOutputs();
    ELMPLT(E);
  }
  Mat matrix() const { return unpack(S.data(), E.NDOFE); }
  // Record word w of point p.
  double& wa(int p, int w) { return WA[static_cast<size_t>(E.NWG * (p - 1) + w - 1)]; }
  double x(int k, int d) const { return COORD[3 * (k - 1) + d]; }
  // Element displacements of the nodal field f(x, y) -> (u, v, w, theta_x, theta_y).
  template <class F>
  void field(F f) {
    for (int k = 1; k <= E.NNOD; ++k) {
      const std::array<double, 5> d = f(x(k, 0), x(k, 1));
      for (int c = 0; c < 5; ++c) EDIS[5 * (k - 1) + c] = d[c];
    }
  }
  int points() const { return E.KSHAPE == 2 ? E.NGR * E.NGS : E.NPT; }
};

// ---- shapes ----

const std::vector<Vec2> kDistorted = {{2.3, 1.9}, {0.1, 1.4}, {-0.2, 0.1}, {1.8, -0.3}};
// The straight-sided 8-node element of a distorted quadrilateral: mid-sides at the middles.
std::vector<Vec2> withMidsides(std::vector<Vec2> c, const std::vector<int>& mids) {
  for (int m : mids) {
    const int a = m - 5, b = (m - 4) % 4;
    c.push_back({0.5 * (c[a][0] + c[b][0]), 0.5 * (c[a][1] + c[b][1])});
  }
  return c;
}
std::vector<Vec2> triangleWithMidsides(std::vector<Vec2> c) {
  for (int a = 0; a < 3; ++a) {
    const int b = (a + 1) % 3;
    c.push_back({0.5 * (c[a][0] + c[b][0]), 0.5 * (c[a][1] + c[b][1])});
  }
  return c;
}
// Rectangle a x b centred at the origin, corner order of the element.
std::vector<Vec2> rectangle(double a, double b) {
  return {{a / 2, b / 2}, {-a / 2, b / 2}, {-a / 2, -b / 2}, {a / 2, -b / 2}};
}
const std::vector<Vec2> kTriangle = {{0.2, 0.1}, {2.1, 0.4}, {0.7, 1.6}};
double triangleArea(const std::vector<Vec2>& x) {
  return 0.5 *
         ((x[1][0] - x[0][0]) * (x[2][1] - x[0][1]) - (x[2][0] - x[0][0]) * (x[1][1] - x[0][1]));
}
double quadArea(const std::vector<Vec2>& x) {
  double a = 0.0;
  for (int k = 0; k < 4; ++k) {
    const int l = (k + 1) % 4;
    a += x[k][0] * x[l][1] - x[l][0] * x[k][1];
  }
  return 0.5 * a;
}

struct Config {
  const char* name;
  std::vector<Vec2> x;
  std::vector<int> mids;
  int kshape, order, npt;
  double area;
};
std::vector<Config> configs() {
  return {
      {"4-node 2x2", kDistorted, {}, 2, 2, 0, quadArea(kDistorted)},
      {"8-node 3x3",
       withMidsides(kDistorted, {5, 6, 7, 8}),
       {5, 6, 7, 8},
       2,
       3,
       0,
       quadArea(kDistorted)},
      {"3-node 3-point", kTriangle, {}, 1, 0, 3, triangleArea(kTriangle)},
      {"6-node 7-point",
       triangleWithMidsides(kTriangle),
       {4, 5, 6},
       1,
       0,
       7,
       triangleArea(kTriangle)},
  };
}
Plate make(const Config& c, int mtmod = 1, int ngt = 0) {
  Plate p(c.x, c.mids, c.kshape, mtmod, ngt);
  if (c.kshape == 2) p.E.NGR = p.E.NGS = c.order;
  p.E.NPT = c.npt;
  return p;
}

// ---- stiffness and mass ----

TEST(PlateElement, StiffnessHasTheSixRigidModes) {
  for (const Config& c : configs()) {
    Plate p = make(c);
    p.call();
    const Mat K = p.matrix();
    const int n = p.E.NDOFE;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) ASSERT_EQ(K[i][j], K[j][i]);
    const std::vector<double> ev = solidfix::eigenvalues(K);
    const double top = ev.back();
    int zeros = 0;
    for (double v : ev) {
      EXPECT_GT(v, -1e-11 * top) << c.name;
      if (std::fabs(v) < 1e-10 * top) ++zeros;
    }
    EXPECT_EQ(zeros, 6) << c.name << " smallest nonzero " << ev[6] / top;
    // The rigid motions themselves give no forces: translations, the in-plane rotation and
    // the two tilts (w = y, theta_x = 1; w = -x, theta_y = 1).
    auto mode = [&](int m, double x, double y) -> std::array<double, 5> {
      switch (m) {
        case 0:
          return {1, 0, 0, 0, 0};
        case 1:
          return {0, 1, 0, 0, 0};
        case 2:
          return {-y, x, 0, 0, 0};
        case 3:
          return {0, 0, 1, 0, 0};
        case 4:
          return {0, 0, y, 1, 0};
        default:
          return {0, 0, -x, 0, 1};
      }
    };
    for (int m = 0; m < 6; ++m) {
      p.field([&](double x, double y) { return mode(m, x, y); });
      for (int i = 0; i < n; ++i) {
        double f = 0.0;
        for (int j = 0; j < n; ++j) f += K[i][j] * p.EDIS[j];
        EXPECT_NEAR(f, 0.0, 1e-11 * top) << c.name << " mode " << m;
      }
    }
  }
}

TEST(PlateElement, TranslationalMassIsRhoTA) {
  for (const Config& c : configs())
    for (int imass = 1; imass <= 3; ++imass) {
      Plate p = make(c);
      p.E.KPASS = 5;
      p.E.IMASS = imass;
      p.call();
      const int n = p.E.NDOFE;
      for (int d = 0; d < 3; ++d) {
        double m = 0.0;
        if (imass < 3) {
          for (int k = d; k < n; k += 5) m += p.S[k];
        } else {
          const Mat M = p.matrix();
          for (int i = d; i < n; i += 5)
            for (int j = d; j < n; j += 5) m += M[i][j];
        }
        // The Gauss weights are single-precision values.
        EXPECT_NEAR(m / (kRho * kT * c.area), 1.0, 2e-7)
            << c.name << " IMASS " << imass << " dir " << d;
      }
    }
}

// The consistent mass of the bilinear rectangle, rho t A / 16 (1 + ri rj / 3)(1 + si sj / 3),
// and of the linear triangle, rho t A / 12 (1 + delta_ij), with J = m t^2 / 12 for the
// rotations; the mass pass takes 3 x 3 and 7 points whatever the group orders say.
TEST(PlateElement, MassPassUsesItsOwnRules) {
  const double a = 2.0, b = 1.2, A = a * b;
  const std::vector<Vec2> rect = rectangle(a, b);
  const double rn[4] = {1, -1, -1, 1}, sn[4] = {1, 1, -1, -1};
  for (int order : {1, 2, 4}) {
    Plate p(rect, {}, 2);
    p.E.NGR = p.E.NGS = order;
    p.E.KPASS = 5;
    p.call();
    const Mat M = p.matrix();
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        const double m = kRho * kT * A / 16 * (1 + rn[i] * rn[j] / 3) * (1 + sn[i] * sn[j] / 3);
        for (int d = 0; d < 5; ++d) {
          const double want = d < 3 ? m : m * kT * kT / 12;
          EXPECT_NEAR(M[5 * i + d][5 * j + d] / want, 1.0, 2e-7) << order;
        }
        EXPECT_EQ(M[5 * i][5 * j + 1], 0.0);
      }
  }
  const double At = triangleArea(kTriangle);
  for (int npt : {1, 3, 13}) {
    Plate p(kTriangle, {}, 1);
    p.E.NPT = npt;
    p.E.KPASS = 5;
    p.call();
    const Mat M = p.matrix();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(M[5 * i + 2][5 * j + 2] / (kRho * kT * At / 12 * (i == j ? 2 : 1)), 1.0, 2e-7)
            << npt;
  }
  // The 8-node element: order 1 gives the 3 x 3 mass.
  Plate p1(withMidsides(kDistorted, {5, 6, 7, 8}), {5, 6, 7, 8}, 2);
  Plate p3 = p1;
  p1.E.NGR = p1.E.NGS = 1;
  p3.E.NGR = p3.E.NGS = 3;
  p1.E.KPASS = p3.E.KPASS = 5;
  p1.bind();
  p3.bind();
  p1.call();
  p3.call();
  EXPECT_EQ(p1.S, p3.S);
}

// ---- patch tests ----

TEST(PlateElement, ConstantMembraneStrainIsExact) {
  const double ex = 1.3e-3, ey = -0.4e-3, gxy = 0.9e-3;
  for (const Config& c : configs()) {
    Plate p = make(c);
    p.field([&](double x, double y) -> std::array<double, 5> {
      return {0.01 + ex * x + 0.5 * gxy * y, -0.02 + 0.5 * gxy * x + ey * y, 0.0, 0.0, 0.0};
    });
    p.call();
    const double Nx = kT * kDm * (ex + kNu * ey), Ny = kT * kDm * (kNu * ex + ey),
                 Nxy = kT * kG * gxy;
    for (int q = 1; q <= p.points(); ++q) {
      EXPECT_NEAR(p.wa(q, 1), Nx, 1e-14) << c.name;
      EXPECT_NEAR(p.wa(q, 2), Ny, 1e-14) << c.name;
      EXPECT_NEAR(p.wa(q, 3), Nxy, 1e-14) << c.name;
      for (int w = 4; w <= 8; ++w) EXPECT_NEAR(p.wa(q, w), 0.0, 1e-16) << c.name << w;
      EXPECT_NEAR(p.wa(q, 9), ex, 1e-16);  // the stored strain
    }
    // Forces: the element is in equilibrium under the constant field.
    double fx = 0, fy = 0;
    for (int k = 0; k < p.E.NNOD; ++k) {
      fx += p.ELOD[5 * k];
      fy += p.ELOD[5 * k + 1];
    }
    EXPECT_NEAR(fx, 0.0, 1e-15);
    EXPECT_NEAR(fy, 0.0, 1e-15);
  }
}

// Kirchhoff field w = -(kx x^2 + ky y^2 + kxy x y) / 2 with theta_y = -w,x, theta_x = w,y:
// no transverse shear, constant curvatures, M = D (kx + nu ky).
TEST(PlateElement, ConstantCurvatureOnASkewedEightNodeElement) {
  const std::vector<Vec2> skew = {{2.6, 1.5}, {0.4, 1.1}, {-0.3, -0.2}, {1.9, 0.2}};
  const double kx = 2.1e-3, ky = -0.7e-3, kxy = 1.1e-3;
  const double D = kE * kT * kT * kT / (12 * (1 - kNu * kNu));
  for (int order : {2, 3}) {
    Plate p(withMidsides(skew, {5, 6, 7, 8}), {5, 6, 7, 8}, 2);
    p.E.NGR = p.E.NGS = order;
    p.field([&](double x, double y) -> std::array<double, 5> {
      const double w = -0.5 * (kx * x * x + ky * y * y + kxy * x * y);
      const double wx = -(kx * x + 0.5 * kxy * y), wy = -(ky * y + 0.5 * kxy * x);
      return {0.0, 0.0, w, wy, -wx};
    });
    p.call();
    for (int q = 1; q <= p.points(); ++q) {
      const double Mx = p.wa(q, 4), My = p.wa(q, 5), Mxy = p.wa(q, 6);
      EXPECT_NEAR(Mx / (D * (kx + kNu * ky)), 1.0, 1e-10);
      EXPECT_NEAR(My / (D * (ky + kNu * kx)), 1.0, 1e-10);
      EXPECT_NEAR(Mxy / (D * 0.5 * (1 - kNu) * kxy), 1.0, 1e-10);
      EXPECT_NEAR(p.wa(q, 7), 0.0, 1e-12 * D * kx);
      EXPECT_NEAR(p.wa(q, 8), 0.0, 1e-12 * D * kx);
      for (int w = 1; w <= 3; ++w) EXPECT_NEAR(p.wa(q, w), 0.0, 1e-17);
    }
  }
}

// ---- the shear factors ----

// alpha = Q C / (1 + Q C) of the thickness ratio Q and the factor C, from the transverse
// shear resultant of a constant shear strain.
double alphaOf(double Q, double C) {
  return Q * C / (1 + Q * C);
}

struct ShearCase {
  const char* what;
  int nodes;              // 4 to 8 (quadrilateral), 3 or 6 (triangle)
  std::vector<int> mids;  // mid-side codes
  int order;              // NGR = NGS, or NPT for triangles
  double tr, ts;          // the table values the factors of x and y are made of
};

TEST(PlateElement, ShearFactorTables) {
  const double a = 2.0, b = 1.2, g = 1e-3;
  const double Qq = kT * kT * (4 / (a * a) + 4 / (b * b));
  const float t1 = 0.0667f, t2 = 9.6f;
  const ShearCase cases[] = {
      {"8-node 2x2 uses T(2,2) on all sides", 8, {5, 6, 7, 8}, 2, t2, t2},
      {"4-node 1x1 uses 125000", 4, {}, 1, 125000.0f, 125000.0f},
      {"4-node 2x2", 4, {}, 2, t1, t1},
      {"a mid-side node at 6 changes Cs only", 5, {6}, 2, t1, 0.5 * (double{t2} + double{t1})},
      {"a mid-side node at 5", 5, {5}, 2, 0.5 * (double{t2} + double{t1}), t1},
      {"order 7 takes row 4", 8, {5, 6, 7, 8}, 7, 2.0f, 2.0f},
      {"8-node 3x3", 8, {5, 6, 7, 8}, 3, 2.0f, 2.0f},
  };
  for (const ShearCase& c : cases) {
    for (int dir = 0; dir < 2; ++dir) {
      Plate p(withMidsides(rectangle(a, b), c.mids), c.mids, 2);
      p.E.NGR = p.E.NGS = c.order;
      p.field([&](double x, double y) -> std::array<double, 5> {
        return {0, 0, dir == 0 ? g * x : g * y, 0, 0};
      });
      p.call();
      const double C = (dir == 0 ? c.tr : c.ts) / (1 - kNu);
      const double want = alphaOf(Qq, C) * kT * kGs * g;
      for (int q = 1; q <= p.points(); ++q) {
        EXPECT_NEAR(p.wa(q, 7 + dir) / want, 1.0, 1e-12) << c.what << " dir " << dir;
        EXPECT_NEAR(p.wa(q, 8 - dir), 0.0, 1e-18) << c.what;
      }
    }
  }
  // Triangles: Q = t^2 / detJ (twice the area), C = (Y + (n - 3) / 3 (Z - Y)) / (1 - nu).
  const double At = triangleArea(kTriangle), Qt = kT * kT / (2 * At);
  struct TriCase {
    const char* what;
    bool six;
    int npt;
    double y, z;
  };
  const TriCase tri[] = {
      {"n = 3 with NPT 1 uses 0.84", false, 1, 0.84f, 0},
      {"n = 3 with NPT 3", false, 3, 0.42f, 0},
      {"n = 6 with NPT 7 uses 4.0", true, 7, 0.42f, 4.0f},
      {"n = 6 with NPT 3 uses 8.0", true, 3, 0.42f, 8.0f},
  };
  for (const TriCase& c : tri) {
    Plate p(c.six ? triangleWithMidsides(kTriangle) : kTriangle,
            c.six ? std::vector<int>{4, 5, 6} : std::vector<int>{}, 1);
    p.E.NPT = c.npt;
    p.field([&](double x, double) -> std::array<double, 5> { return {0, 0, g * x, 0, 0}; });
    p.call();
    const double C = (c.six ? c.z : c.y) / (1 - kNu);
    const double want = alphaOf(Qt, C) * kT * kGs * g;
    for (int q = 1; q <= c.npt; ++q) EXPECT_NEAR(p.wa(q, 7) / want, 1.0, 1e-12) << c.what;
  }
}

// ---- the zero-strain forces and the nonlinear forms ----

// Integrals of the bilinear functions over the rectangle a x b: of dN/dx, dN/dy and N.
struct RectIntegrals {
  double ix[4], iy[4], i0[4];
  RectIntegrals(double a, double b) {
    const double rn[4] = {1, -1, -1, 1}, sn[4] = {1, 1, -1, -1};
    for (int k = 0; k < 4; ++k) {
      ix[k] = rn[k] * b / 2;
      iy[k] = sn[k] * a / 2;
      i0[k] = a * b / 4;
    }
  }
  // The forces of constant resultants S (8): the transpose of the plate's B, integrated.
  std::array<double, 20> forces(const std::array<double, 8>& S) const {
    std::array<double, 20> f{};
    for (int k = 0; k < 4; ++k) {
      f[5 * k] = ix[k] * S[0] + iy[k] * S[2];
      f[5 * k + 1] = iy[k] * S[1] + ix[k] * S[2];
      f[5 * k + 2] = ix[k] * S[6] + iy[k] * S[7];
      f[5 * k + 3] = -iy[k] * S[4] - ix[k] * S[5] - i0[k] * S[7];
      f[5 * k + 4] = ix[k] * S[3] + iy[k] * S[5] + i0[k] * S[6];
    }
    return f;
  }
};

TEST(PlateElement, ZeroStrainForcesAreTheInitialState) {
  const double a = 2.0, b = 1.2;
  Plate p(rectangle(a, b), {}, 2);
  p.E.KLIN = 1;
  p.field([](double x, double y) -> std::array<double, 5> {
    return {0.1 * x, 0.2 * y, 0.3 * x * y, 0.05, -0.07};
  });
  const std::array<double, 8> s0 = {0.3, -0.2, 0.15, 0.02, -0.01, 0.03, 0.04, -0.05};
  const std::array<double, 8> e0 = {1e-3, 2e-3, -1e-3, 3e-3, -2e-3, 1e-3, 4e-3, -3e-3};
  for (int q = 1; q <= 4; ++q)
    for (int w = 0; w < 8; ++w) {
      p.wa(q, 1 + w) = s0[w];
      p.wa(q, 9 + w) = e0[w];
    }
  p.call();
  // S = sigma0 - D eps0 with the section of the rectangle's shear factor.
  const double Q = kT * kT * (4 / (a * a) + 4 / (b * b)), al = alphaOf(Q, 0.0667f / (1 - kNu));
  const double m = kT * kDm, bb = kT * kT * kT / 12 * kDm;
  std::array<double, 8> S = {s0[0] - m * (e0[0] + kNu * e0[1]),
                             s0[1] - m * (kNu * e0[0] + e0[1]),
                             s0[2] - kT * kG * e0[2],
                             s0[3] - bb * (e0[3] + kNu * e0[4]),
                             s0[4] - bb * (kNu * e0[3] + e0[4]),
                             s0[5] - kT * kT * kT / 12 * kG * e0[5],
                             s0[6] - al * kT * kGs * e0[6],
                             s0[7] - al * kT * kGs * e0[7]};
  const std::array<double, 20> f = RectIntegrals(a, b).forces(S);
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(p.ELOD[i], f[i], 2e-7 * std::fabs(f[i])) << i;
}

// u = e x: Green strain e + e^2 / 2. NLOPT 3 keeps the linear B; NLOPT 2 takes (1 + u,x) in
// the u column of its first row.
TEST(PlateElement, NonlinearStrainForms) {
  const double a = 2.0, b = 1.2, e = 0.02;
  const double Nx = kT * kDm * (e + 0.5 * e * e), Ny = kNu * Nx;
  const RectIntegrals I(a, b);
  const std::array<double, 20> lin = I.forces({Nx, Ny, 0, 0, 0, 0, 0, 0});
  for (int nlopt : {2, 3}) {
    Plate p(rectangle(a, b), {}, 2);
    p.E.NLOPT = nlopt;
    p.field([&](double x, double) -> std::array<double, 5> { return {e * x, 0, 0, 0, 0}; });
    p.call();
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(p.ELOD[5 * k], (nlopt == 2 ? 1 + e : 1.0) * lin[5 * k], 1e-15) << nlopt;
      EXPECT_NEAR(p.ELOD[5 * k + 1], lin[5 * k + 1], 1e-15) << nlopt;
    }
    EXPECT_NEAR(p.wa(1, 1), Nx, 1e-15);
  }
}

// The geometric stiffness of the stored resultants (pass 4) is that of the current state
// (pass 3) once the state is stored; MTMOD 4 keeps its resultants after the layer blocks.
TEST(PlateElement, GeometricStiffnessOfStoredResultants) {
  for (int mtmod : {1, 4}) {
    Plate p(withMidsides(kDistorted, {5, 7}), {5, 7}, 2, mtmod, mtmod == 4 ? 5 : 0);
    p.field([](double x, double y) -> std::array<double, 5> {
      return {1e-3 * x - 2e-4 * y, 5e-4 * y, 1e-3 * x * y, 1e-3 * y, -2e-3 * x};
    });
    p.call();
    p.E.KPASS = 3;
    p.call();
    const std::vector<double> k3 = p.S;
    p.E.KPASS = 4;
    p.call();
    double top = 0.0;
    for (size_t i = 0; i < k3.size(); ++i) top = std::max(top, std::fabs(k3[i]));
    EXPECT_GT(top, 0.0);
    for (size_t i = 0; i < k3.size(); ++i) EXPECT_NEAR(p.S[i], k3[i], 1e-14 * top) << mtmod;
  }
}

// Von Mises layers in the elastic range integrate to the section: N = t Dm eps, M = t^3/12 Dm k.
TEST(PlateElement, ElasticLayersIntegrateToTheSection) {
  Plate p(kDistorted, {}, 2, 4, 5);
  p.E.MODEX = 3;
  const double ex = 1e-5, kx = 2e-4;
  p.field([&](double x, double) -> std::array<double, 5> {
    return {ex * x, 0.0, -0.5 * kx * x * x, 0.0, kx * x};
  });
  p.call();
  const int o = 8 * 5;
  for (int q = 1; q <= 4; ++q) {
    EXPECT_NEAR(p.wa(q, o + 1) / (kT * kDm * ex), 1.0, 1e-10);
    EXPECT_NEAR(p.wa(q, o + 2) / (kT * kDm * kNu * ex), 1.0, 1e-10);
    EXPECT_NEAR(p.wa(q, o + 4) / (kT * kT * kT / 12 * kDm * kx), 1.0, 1e-10);
  }
}

// Repeated passes on the same state add nothing; a second step adds only its increment.
TEST(PlateElement, ElasticUpdateIsIncremental) {
  Plate p(kDistorted, {}, 2);
  const double ex = 1e-3;
  p.field([&](double x, double) -> std::array<double, 5> { return {ex * x, 0, 0, 0, 0}; });
  p.call();
  p.call();
  EXPECT_NEAR(p.wa(1, 1), kT * kDm * ex, 1e-15);
  p.field([&](double x, double) -> std::array<double, 5> { return {2 * ex * x, 0, 0, 0, 0}; });
  p.call();
  EXPECT_NEAR(p.wa(1, 1), 2 * kT * kDm * ex, 1e-15);
}

// ---- stops ----

class PlateStops : public kortest::Console {};

TEST_F(PlateStops, BadElements) {
  struct Case {
    const char* what;
    void (*edit)(Plate&);
  };
  const Case cases[] = {
      {"nine nodes", [](Plate& e) { e.E.NNOD = 9, e.E.NDOFE = 45; }},
      {"freedoms", [](Plate& e) { e.E.NDOFE = 12; }},
      {"mid-side code repeated", [](Plate& e) { e.NODEX[1] = 5; }},
      {"mid-side code of a triangle", [](Plate& e) { e.NODEX[0] = 4; }},
      {"material code 5", [](Plate& e) { e.E.MTMOD = 5; }},
      {"thickness words short", [](Plate& e) { e.E.NGQ = 4; }},
      {"layer record short", [](Plate& e) { e.E.MTMOD = 4, e.E.NGT = 3; }},
      {"order 11", [](Plate& e) { e.E.NGR = 11; }},
      {"points beyond the column", [](Plate& e) { e.E.NWA = 50; }},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Plate e(withMidsides(kDistorted, {5, 7}), {5, 7}, 2);
    c.edit(e);
    EXPECT_THROW(e.call(), EngineStop) << c.what;
    EXPECT_NE(screen().find("ELEMENT 33 OF GROUP 2 (MEMBRANE-PLATE)"), std::string::npos)
        << c.what << "\n"
        << screen();
  }
  TearDown();
  SetUp();
  Plate cw({{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {}, 2);
  EXPECT_THROW(cw.call(), EngineStop);
  EXPECT_NE(screen().find("ZERO JACOBIAN DETERMINANT FOR ELEMENT NO.   33"), std::string::npos)
      << screen();
}

}  // namespace

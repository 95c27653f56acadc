// The 2-D solid element against textbook formulas: the bilinear stiffness, patch tests of
// quadrilaterals and triangles (with subsets of their mid-side nodes) in plane stress, plane
// strain and axisymmetry under prescribed displacements and under consistent boundary loads,
// the axisymmetric volume factor, the mass, the geometric stiffness, large rotations and the
// repeated stress update.
#include "elements/plane2d.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "control/engstop.h"
#include "control/tests/consolefix.h"
#include "control/workarr.h"
#include "elements/tests/elemfix.h"
#include "elements/tests/plane2dfix.h"
#include "elements/tests/solidfix.h"

namespace {

using solidfix::Mat;
using solidfix::maxAbs;
using solidfix::maxDiff;
using solidfix::unpack;
using solidfix::zeros;
using Vec2 = std::array<double, 2>;

constexpr double kE = 200.0, kNu = 0.3, kThick = 0.7, kDens = 3.0;
// The single-precision value of 180 / pi, the element's axisymmetric volume factor.
constexpr double kF = 57.295780181884766;

// ---- one element call ----

struct Plane : elemfix::CallArrays {
  // Nodes at x (corners first, then the mid-side nodes of the codes `mids`), a quadrilateral
  // (kshape 2) or a triangle (1), the state ISTYP.
  Plane(const std::vector<Vec2>& x, const std::vector<int>& mids, int kshape, int istyp)
      : CallArrays(137, 8, 16, 9, 8, 10 * 16, 4) {
    std::fill(PROPG.begin(), PROPG.end(), kThick);
    for (size_t k = 0; k < x.size(); ++k) {
      COORD[3 * k] = x[k][0];
      COORD[3 * k + 1] = x[k][1];
    }
    for (size_t i = 0; i < mids.size(); ++i) NODEX[i] = mids[i];
    E.ITYPE = 6;
    E.ISTYP = istyp;
    E.KSHAPE = kshape;
    E.NNOD = static_cast<int>(x.size());
    E.NNF = 2;
    E.NDOFE = 2 * E.NNOD;
    E.NWS = E.NDOFE * (E.NDOFE + 1) / 2;
    E.NMP = 9;
    E.NGQ = 8;
    E.NEX = 4;
    E.NWG = 10;
    E.NWA = static_cast<int>(WA.size());
    E.NGR = E.NGS = 3;
    E.NPT = 7;
    E.MTMOD = 1;
    E.MODEX = 2;
    E.KPASS = 1;
    E.IEL = 3;
    E.IELEXT = 33;
    E.IGRP = 2;
    E.IMASS = 1;
    PROPM[0] = kE;
    PROPM[1] = kNu;
    PROPM[3] = 20.0;
    PROPM[4] = kDens;
    bind();
  }
  void call() {
    clearOutputs();
    ELPLAN(E);
  }
  Mat matrix() const { return unpack(S.data(), E.NDOFE); }
  double x(int k, int d) const { return COORD[3 * (k - 1) + d]; }
  // Record word w of point p.
  double& wa(int p, int w) { return WA[10 * (p - 1) + w - 1]; }
};

// ---- textbook elasticity of the three states ----

// The stress (x, y, xy, fourth) of the strain (x, y, xy, fourth) by three-dimensional
// isotropic elasticity: plane strain with eps_z = 0, plane stress with sigma_z = 0 (the
// fourth strain ignored), axisymmetric with the hoop strain.
std::array<double, 4> stressOf(int istyp, const std::array<double, 4>& e) {
  const double lam = kE * kNu / ((1 + kNu) * (1 - 2 * kNu)), G = kE / (2 * (1 + kNu));
  if (istyp == 2) {
    const double c = kE / (1 - kNu * kNu);
    return {c * (e[0] + kNu * e[1]), c * (kNu * e[0] + e[1]), G * e[2], 0.0};
  }
  const double ez = istyp == 0 ? e[3] : 0.0, tr = e[0] + e[1] + ez;
  return {lam * tr + 2 * G * e[0], lam * tr + 2 * G * e[1], G * e[2], lam * tr + 2 * G * ez};
}

// ---- patches ----

struct Elem {
  int kshape;
  std::vector<int> nodes;  // corners then present mid-side nodes (global node indices)
  std::vector<int> mids;   // their codes
};

struct Patch {
  std::vector<Vec2> x;
  std::vector<Elem> elems;
  std::vector<bool> boundary;
  double lo = 0, hi = 0;  // the patch is [lo, hi] x [lo2, hi2]
  double ylo = 0, yhi = 0;
};

// A 2 x 2 patch of cells over [x0, x0 + 2] x [y0, y0 + 2] with a moved centre node: four
// quadrilaterals or eight triangles. Mid-side nodes on every edge (`all`), or on the interior
// edges only (subsets of the mid-side nodes); interior mid-side nodes lie off their chord.
Patch makePatch(bool quads, bool all, bool midsides, double x0, double y0) {
  Patch p;
  p.lo = x0;
  p.hi = x0 + 2;
  p.ylo = y0;
  p.yhi = y0 + 2;
  auto corner = [&](int i, int j) { return 3 * j + i; };
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      Vec2 v = {x0 + i, y0 + j};
      if (i == 1 && j == 1) v = {x0 + 1.17, y0 + 0.88};
      p.x.push_back(v);
    }
  std::map<std::pair<int, int>, int> midOf;
  auto onBoundary = [&](int a, int b) {
    auto on = [&](int n) {
      return p.x[n][0] == p.lo || p.x[n][0] == p.hi || p.x[n][1] == p.ylo || p.x[n][1] == p.yhi;
    };
    if (!on(a) || !on(b)) return false;
    return p.x[a][0] == p.x[b][0] || p.x[a][1] == p.x[b][1];
  };
  auto mid = [&](int a, int b) {
    const auto key = std::minmax(a, b);
    auto it = midOf.find(key);
    if (it != midOf.end()) return it->second;
    Vec2 m = {0.5 * (p.x[a][0] + p.x[b][0]), 0.5 * (p.x[a][1] + p.x[b][1])};
    if (!onBoundary(a, b)) {
      m[0] += 0.06 * (p.x[b][1] - p.x[a][1]);
      m[1] -= 0.06 * (p.x[b][0] - p.x[a][0]);
    }
    p.x.push_back(m);
    midOf[key] = static_cast<int>(p.x.size()) - 1;
    return midOf[key];
  };
  auto add = [&](int kshape, std::vector<int> c) {
    Elem e{kshape, c, {}};
    if (midsides) {
      const int n = static_cast<int>(c.size()), first = kshape == 2 ? 5 : 4;
      for (int k = 0; k < n; ++k) {
        const int a = c[k], b = c[(k + 1) % n];
        if (all || !onBoundary(a, b)) {
          e.nodes.push_back(mid(a, b));
          e.mids.push_back(first + k);
        }
      }
    }
    p.elems.push_back(e);
  };
  for (int cj = 0; cj < 2; ++cj)
    for (int ci = 0; ci < 2; ++ci) {
      const int bl = corner(ci, cj), br = corner(ci + 1, cj), tl = corner(ci, cj + 1),
                tr = corner(ci + 1, cj + 1);
      if (quads) {
        add(2, {tr, tl, bl, br});  // nodes 1 to 4 at (1,1), (-1,1), (-1,-1), (1,-1)
      } else {
        add(1, {bl, br, tr});
        add(1, {bl, tr, tl});
      }
    }
  for (const Vec2& v : p.x)
    p.boundary.push_back(v[0] == p.lo || v[0] == p.hi || v[1] == p.ylo || v[1] == p.yhi);
  return p;
}

// The element of the patch as an element call.
Plane element(const Patch& p, const Elem& e, int istyp) {
  std::vector<Vec2> x;
  for (int n : e.nodes) x.push_back(p.x[n]);
  Plane pl(x, e.mids, e.kshape, istyp);
  // 2 x 2 points for the bilinear quadrilateral, 3 x 3 with mid-side nodes (curved sides).
  pl.E.NGR = pl.E.NGS = e.mids.empty() ? 2 : 3;
  pl.E.NPT = e.mids.empty() ? 3 : 7;
  return pl;
}

Mat assemble(const Patch& p, int istyp) {
  const int n = 2 * static_cast<int>(p.x.size());
  Mat K = zeros(n, n);
  for (const Elem& e : p.elems) {
    Plane pl = element(p, e, istyp);
    pl.E.KLIN = 1;
    pl.call();
    const Mat k = pl.matrix();
    for (size_t a = 0; a < 2 * e.nodes.size(); ++a)
      for (size_t b = 0; b < 2 * e.nodes.size(); ++b)
        K[2 * e.nodes[a / 2] + a % 2][2 * e.nodes[b / 2] + b % 2] += k[a][b];
  }
  return K;
}

// Solves K u = f for the freedoms not in `fixed` (their u given).
std::vector<double> solveWith(const Mat& K, std::vector<double> u, const std::vector<double>& f,
                              const std::vector<bool>& fixed) {
  std::vector<int> free;
  for (size_t i = 0; i < u.size(); ++i)
    if (!fixed[i]) free.push_back(static_cast<int>(i));
  const int m = static_cast<int>(free.size());
  Mat A = zeros(m, m);
  std::vector<double> b(static_cast<size_t>(m), 0.0);
  for (int r = 0; r < m; ++r) {
    b[r] = f[free[r]];
    for (size_t c = 0; c < u.size(); ++c)
      if (fixed[c]) b[r] -= K[free[r]][c] * u[c];
    for (int c = 0; c < m; ++c) A[r][c] = K[free[r]][free[c]];
  }
  const Mat Ai = solidfix::inverse(A);
  for (int r = 0; r < m; ++r) {
    double v = 0.0;
    for (int c = 0; c < m; ++c) v += Ai[r][c] * b[c];
    u[free[r]] = v;
  }
  return u;
}

// The linear fields of the patch tests: u = a0 + a1 x + a2 y, v = b0 + b1 x + b2 y. In the
// axisymmetric state u = a1 x and v = b0 + b2 y: a constant or a y term in u strains the hoop
// direction unevenly, and a constant shear is no equilibrium state of a body of revolution.
struct Field {
  double a0, a1, a2, b0, b1, b2;
  Vec2 at(const Vec2& p) const { return {a0 + a1 * p[0] + a2 * p[1], b0 + b1 * p[0] + b2 * p[1]}; }
  std::array<double, 4> strain() const { return {a1, b2, a2 + b1, a1}; }
};
Field fieldFor(int istyp) {
  if (istyp == 0) return {0.0, 0.004, 0.0, -0.01, 0.0, -0.003};
  return {0.01, 0.004, -0.002, -0.01, 0.0025, -0.003};
}

// The consistent nodal loads of the field's uniform stress on the patch boundary: the
// tractions sigma n integrated along every boundary edge with the edge's own shape functions
// (3-point Gauss, exact here), times the thickness, or times the radius and 180 / pi in the
// axisymmetric state.
std::vector<double> boundaryLoads(const Patch& p, int istyp, const std::array<double, 4>& sig) {
  std::vector<double> f(2 * p.x.size(), 0.0);
  const double g[3] = {-std::sqrt(0.6), 0.0, std::sqrt(0.6)}, w[3] = {5.0 / 9, 8.0 / 9, 5.0 / 9};
  for (const Elem& e : p.elems) {
    const int nc = e.kshape == 2 ? 4 : 3, first = e.kshape == 2 ? 5 : 4;
    for (int k = 0; k < nc; ++k) {
      const int a = e.nodes[k], b = e.nodes[(k + 1) % nc];
      if (!p.boundary[a] || !p.boundary[b]) continue;
      if (p.x[a][0] != p.x[b][0] && p.x[a][1] != p.x[b][1]) continue;
      int m = -1;
      for (size_t i = 0; i < e.mids.size(); ++i)
        if (e.mids[i] == first + k) m = e.nodes[nc + i];
      for (int q = 0; q < 3; ++q) {
        const double t = g[q];
        std::vector<std::pair<int, double>> N, dN;
        if (m < 0) {
          N = {{a, 0.5 * (1 - t)}, {b, 0.5 * (1 + t)}};
          dN = {{a, -0.5}, {b, 0.5}};
        } else {
          N = {{a, 0.5 * t * (t - 1)}, {b, 0.5 * t * (t + 1)}, {m, 1 - t * t}};
          dN = {{a, t - 0.5}, {b, t + 0.5}, {m, -2 * t}};
        }
        Vec2 x = {0, 0}, dx = {0, 0};
        for (auto [n, v] : N) x = {x[0] + v * p.x[n][0], x[1] + v * p.x[n][1]};
        for (auto [n, v] : dN) dx = {dx[0] + v * p.x[n][0], dx[1] + v * p.x[n][1]};
        // Outward normal times the length element of a counter-clockwise boundary.
        const Vec2 nl = {dx[1], -dx[0]};
        const double tx = sig[0] * nl[0] + sig[2] * nl[1], ty = sig[2] * nl[0] + sig[1] * nl[1];
        const double scale = w[q] * (istyp == 0 ? x[0] * kF : kThick);
        for (auto [n, v] : N) {
          f[2 * n] += scale * v * tx;
          f[2 * n + 1] += scale * v * ty;
        }
      }
    }
  }
  return f;
}

struct PatchCase {
  const char* name;
  bool quads, all, midsides;
  int istyp;
};

class Plane2dPatch : public testing::TestWithParam<PatchCase> {};

// Boundary displacements of a linear field: the interior nodes take the field exactly, and
// every Gauss point the field's stress. Consistent loads of the field's stress with the
// structure held only against its rigid motions: every node takes the field.
TEST_P(Plane2dPatch, LinearFieldsAreExact) {
  const PatchCase& c = GetParam();
  const Patch p = makePatch(c.quads, c.all, c.midsides, c.istyp == 0 ? 1.0 : -0.6, 0.4);
  const Field fld = fieldFor(c.istyp);
  const std::array<double, 4> sig = stressOf(c.istyp, fld.strain());
  const Mat K = assemble(p, c.istyp);
  const int n = 2 * static_cast<int>(p.x.size());
  std::vector<double> exact(static_cast<size_t>(n));
  for (size_t i = 0; i < p.x.size(); ++i) {
    const Vec2 u = fld.at(p.x[i]);
    exact[2 * i] = u[0];
    exact[2 * i + 1] = u[1];
  }
  double scale = 0.0;
  for (double v : exact) scale = std::max(scale, std::fabs(v));

  // Displacements on the boundary.
  std::vector<bool> fixed(static_cast<size_t>(n), false);
  std::vector<double> u0(static_cast<size_t>(n), 0.0);
  for (size_t i = 0; i < p.x.size(); ++i)
    if (p.boundary[i]) {
      fixed[2 * i] = fixed[2 * i + 1] = true;
      u0[2 * i] = exact[2 * i];
      u0[2 * i + 1] = exact[2 * i + 1];
    }
  const std::vector<double> u =
      solveWith(K, u0, std::vector<double>(static_cast<size_t>(n), 0.0), fixed);
  // Exact up to the single-precision points of the rules (relative 1e-8 and below).
  for (int i = 0; i < n; ++i) EXPECT_NEAR(u[i], exact[i], 1e-7 * scale) << c.name << " dof " << i;

  // The stresses of the final pass.
  for (const Elem& e : p.elems) {
    Plane pl = element(p, e, c.istyp);
    for (size_t k = 0; k < e.nodes.size(); ++k) {
      pl.EDIS[2 * k] = u[2 * e.nodes[k]];
      pl.EDIS[2 * k + 1] = u[2 * e.nodes[k] + 1];
    }
    pl.E.KPASS = 3;
    pl.E.NOMAT3 = 1;
    pl.call();
    const int npt = e.kshape == 2 ? pl.E.NGR * pl.E.NGS : pl.E.NPT;
    for (int q = 1; q <= npt; ++q)
      for (int w = 1; w <= (c.istyp == 2 ? 3 : 4); ++w)
        EXPECT_NEAR(pl.wa(q, w), sig[w - 1], 1e-7 * std::fabs(sig[0])) << c.name << " point " << q;
  }

  // Loads: the field with only its rigid motions held (node 0 fully, the x of node 2 in the
  // plane states; the y of node 0 in the axisymmetric state).
  const std::vector<double> f = boundaryLoads(p, c.istyp, sig);
  std::vector<bool> held(static_cast<size_t>(n), false);
  if (c.istyp == 0) {
    held[1] = true;
  } else {
    held[0] = held[1] = true;
    held[2 * 2 + 1] = true;
  }
  // The rules' single-precision weights agree with the exact edge integrals to about 1e-7.
  const std::vector<double> v = solveWith(K, exact, f, held);
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(v[i], exact[i], 1e-6 * scale) << c.name << " loaded dof " << i;
}

const PatchCase kPatches[] = {
    {"Q4 plane stress", true, true, false, 2},
    {"Q4 plane strain", true, true, false, 1},
    {"Q4 axisymmetric", true, true, false, 0},
    {"Q8 plane stress", true, true, true, 2},
    {"Q8 plane strain", true, true, true, 1},
    {"Q8 axisymmetric", true, true, true, 0},
    {"Q6 subsets plane stress", true, false, true, 2},
    {"Q6 subsets axisymmetric", true, false, true, 0},
    {"T3 plane stress", false, true, false, 2},
    {"T3 plane strain", false, true, false, 1},
    {"T3 axisymmetric", false, true, false, 0},
    {"T6 plane stress", false, true, true, 2},
    {"T6 plane strain", false, true, true, 1},
    {"T6 axisymmetric", false, true, true, 0},
    {"T4 T5 subsets plane strain", false, false, true, 1},
};
INSTANTIATE_TEST_SUITE_P(Plane2d, Plane2dPatch, testing::ValuesIn(kPatches),
                         [](const testing::TestParamInfo<PatchCase>& i) {
                           std::string s = i.param.name;
                           for (char& ch : s)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return s;
                         });

// ---- single elements ----

const std::vector<Vec2> kSquare = {{4, 2}, {2, 2}, {2, 0}, {4, 0}};  // side 2

// The textbook stiffness of that square for the in-plane matrix D: the sum over the 2 x 2
// points of B^T D B t det with the bilinear functions (x = 3 + r, y = 1 + s: det 1, d/dx =
// d/dr, d/dy = d/ds).
Mat squareStiffness(const double D[3][3]) {
  Mat K = zeros(8, 8);
  const double g = 1 / std::sqrt(3.0), rn[4] = {1, -1, -1, 1}, sn[4] = {1, 1, -1, -1};
  for (double r : {-g, g})
    for (double s : {-g, g}) {
      double B[3][8] = {};
      for (int k = 0; k < 4; ++k) {
        const double dx = 0.25 * rn[k] * (1 + sn[k] * s), dy = 0.25 * sn[k] * (1 + rn[k] * r);
        B[0][2 * k] = B[2][2 * k + 1] = dx;
        B[1][2 * k + 1] = B[2][2 * k] = dy;
      }
      for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
          for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) K[i][j] += B[a][i] * D[a][b] * B[b][j] * kThick;
    }
  return K;
}

// The textbook bilinear square in plane stress.
TEST(Elplan, SquareIsTheTextbookBilinearStiffness) {
  Plane e(kSquare, {}, 2, 2);
  e.E.NGR = e.E.NGS = 2;
  e.call();
  const double c = kE / (1 - kNu * kNu);
  const double D[3][3] = {{c, c * kNu, 0}, {c * kNu, c, 0}, {0, 0, c * (1 - kNu) / 2}};
  const Mat K = squareStiffness(D);
  EXPECT_LT(maxDiff(e.matrix(), K), 1e-6 * maxAbs(K));
}

// The axisymmetric volume factor is w det radius 180/pi: the lumped mass of a ring section
// is the density times 180/pi times the first moment of its area; every freedom gets the
// mass divided by the node count. Nodes on the axis give finite matrices.
TEST(Elplan, AxisymmetricVolumeFactorAndAxisNodes) {
  const std::vector<Vec2> ring = {{3, 1.5}, {1, 1}, {1, 0}, {3, 0}};  // a trapezoid
  Plane e(ring, {}, 2, 0);
  e.E.KPASS = 5;
  e.E.NGR = e.E.NGS = 2;  // the mass pass integrates with 3 x 3 points all the same
  e.call();
  // The first moment about the axis: the integral of x h(x) for x from 1 to 3, the height
  // h(x) = 0.75 + 0.25 x.
  const double moment = 0.75 * (9.0 - 1.0) / 2 + 0.25 * (27.0 - 1.0) / 3;
  const double mass = kDens * kF * moment;
  for (int j = 0; j < 8; ++j) EXPECT_NEAR(e.S[j], mass / 4, 1e-6 * mass) << j;

  // On the axis: two nodes at x = 0, finite stiffness.
  Plane a({{1, 1}, {0, 1}, {0, 0}, {1, 0}}, {}, 2, 0);
  a.E.NGR = a.E.NGS = 2;
  a.call();
  for (int j = 0; j < 36; ++j) EXPECT_TRUE(std::isfinite(a.S[j])) << j;
  EXPECT_GT(a.matrix()[0][0], 0.0);
}

// The mass pass integrates with 3 x 3 points even when the group's orders are 2 x 2: the
// consistent mass of the 8-node square is the textbook integral of rho t N_i N_j (quartic in
// each direction, which 2 x 2 points would miss).
TEST(Elplan, ConsistentMassOfTheEightNodeSquare) {
  std::vector<Vec2> x = kSquare;
  for (const Vec2& m : std::vector<Vec2>{{3, 2}, {2, 1}, {3, 0}, {4, 1}}) x.push_back(m);
  Plane e(x, {5, 6, 7, 8}, 2, 2);
  e.E.KPASS = 5;
  e.E.IMASS = 3;
  e.E.NGR = e.E.NGS = 2;
  e.call();
  Mat M = zeros(16, 16);
  const double g[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563,
                       0.8611363115940526};
  const double w[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461,
                       0.3478548451374538};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double h[8], hr[8], hs[8];
      plane2dfix::serendipity(g[i], g[j], h, hr, hs);
      for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
          for (int d = 0; d < 2; ++d)
            M[2 * a + d][2 * b + d] += w[i] * w[j] * kDens * kThick * h[a] * h[b];
    }
  EXPECT_LT(maxDiff(e.matrix(), M), 1e-6 * maxAbs(M));
}

// The scaled diagonal mass (IMASS 2) of the 8-node square: the element mass rho t A shared
// over the nodes in proportion to the sums of the squares of their functions over the 3 x 3
// points (unweighted), the same value on u and v.
TEST(Elplan, ScaledDiagonalMassOfTheEightNodeSquare) {
  std::vector<Vec2> x = kSquare;
  for (const Vec2& m : std::vector<Vec2>{{3, 2}, {2, 1}, {3, 0}, {4, 1}}) x.push_back(m);
  Plane e(x, {5, 6, 7, 8}, 2, 2);
  e.E.KPASS = 5;
  e.E.IMASS = 2;
  e.call();
  const double g[3] = {-std::sqrt(0.6), 0.0, std::sqrt(0.6)};
  double q[8] = {}, sum = 0.0;
  for (double r : g)
    for (double s : g) {
      double h[8], hr[8], hs[8];
      plane2dfix::serendipity(r, s, h, hr, hs);
      for (int k = 0; k < 8; ++k) q[k] += h[k] * h[k];
    }
  for (double v : q) sum += v;
  const double mass = kDens * kThick * 4.0;  // the square has side 2
  for (int k = 0; k < 8; ++k)
    for (int d = 0; d < 2; ++d)
      EXPECT_NEAR(e.S[2 * k + d], mass * q[k] / sum, 1e-6 * mass) << "node " << k + 1 << " " << d;
}

// Pass 3 with NOMAT3 0 updates the records and adds the geometric stiffness of the stresses
// even for NLOPT 0, with no internal forces: for the square under a uniform stress the
// textbook integral of t (G_a^T sigma G_b) on both directions.
TEST(Elplan, StatePassGivesTheGeometricStiffness) {
  Plane e(kSquare, {}, 2, 1);
  e.E.NGR = e.E.NGS = 2;
  e.E.KPASS = 3;
  // u = 0.01 x + 0.004 y, v = -0.002 x + 0.003 y at the nodes.
  for (int k = 1; k <= 4; ++k) {
    e.EDIS[2 * k - 2] = 0.01 * e.x(k, 0) + 0.004 * e.x(k, 1);
    e.EDIS[2 * k - 1] = -0.002 * e.x(k, 0) + 0.003 * e.x(k, 1);
  }
  e.call();
  for (double f : e.ELOD) EXPECT_EQ(f, 0.0);
  const std::array<double, 4> sig = stressOf(1, {0.01, 0.003, 0.002, 0.0});
  for (int q = 1; q <= 4; ++q)
    for (int c = 1; c <= 4; ++c) EXPECT_NEAR(e.wa(q, c), sig[c - 1], 1e-12);
  Mat Kg = zeros(8, 8);
  const double g = 1 / std::sqrt(3.0), rn[4] = {1, -1, -1, 1}, sn[4] = {1, 1, -1, -1};
  for (double r : {-g, g})
    for (double s : {-g, g})
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
          const double ax = 0.25 * rn[a] * (1 + sn[a] * s), ay = 0.25 * sn[a] * (1 + rn[a] * r);
          const double bx = 0.25 * rn[b] * (1 + sn[b] * s), by = 0.25 * sn[b] * (1 + rn[b] * r);
          const double v =
              kThick * (ax * (sig[0] * bx + sig[2] * by) + ay * (sig[2] * bx + sig[1] * by));
          Kg[2 * a][2 * b] += v;
          Kg[2 * a + 1][2 * b + 1] += v;
        }
  EXPECT_LT(maxDiff(e.matrix(), Kg), 1e-6 * maxAbs(Kg));
}

// An orthotropic material at its angle (word NWG of the first record, degrees): the square's
// stiffness with the turned in-plane matrix.
TEST(Elplan, OrthotropicMaterialAtItsAngle) {
  for (double deg : {0.0, 30.0, 90.0}) {
    Plane e(kSquare, {}, 2, 2);
    e.E.NGR = e.E.NGS = 2;
    e.E.MTMOD = 2;
    e.PROPM = {100.0, 0.25, 0, 0, kDens, 40.0, 15.0, 0, 0};
    e.bind();
    e.WA[9] = deg;
    e.call();
    const double A = 1 - 0.25 * 0.25 * 40.0 / 100.0;
    double D[3][3];
    plane2dfix::rotated(100 / A, 0.25 * 40 / A, 40 / A, 15.0, deg / kF, D);
    const Mat K = squareStiffness(D);
    EXPECT_LT(maxDiff(e.matrix(), K), 1e-6 * maxAbs(K)) << deg;
  }
}

// Material 4 outside plane stress runs as material 3 (the von Mises update), and the caller's
// word reads 3 afterwards; in plane stress it is the hardening law.
TEST(Elplan, MaterialFourOutsidePlaneStress) {
  for (int istyp : {1, 2}) {
    Plane e(kSquare, {}, 2, istyp);
    e.E.NGR = e.E.NGS = 2;
    e.E.MTMOD = 4;
    e.E.MODEX = 3;
    e.E.KPASS = 2;
    for (int q = 1; q <= 4; ++q) e.wa(q, 9) = 1.0;  // yield stress
    e.EDIS[0] = e.EDIS[6] = 0.05;                   // nodes 1 and 4 pulled in x
    e.call();
    EXPECT_EQ(e.E.MTMOD, istyp == 2 ? 4 : 3);
    for (int q = 1; q <= 4; ++q) {
      EXPECT_EQ(intInReal(e.wa(q, 10)), 2) << istyp;
      const double sx = e.wa(q, 1), sy = e.wa(q, 2), t = e.wa(q, 3), sz = e.wa(q, 4);
      const double m = (sx + sy + sz) / 3;
      const double f =
          1.5 * ((sx - m) * (sx - m) + (sy - m) * (sy - m) + (sz - m) * (sz - m)) + 3 * t * t;
      // Perfect plasticity stays on the surface; the hardening law lies above it.
      if (istyp == 1) {
        EXPECT_NEAR(f, 1.0, 1e-9);
      } else {
        EXPECT_GT(f, 1.0);
      }
    }
  }
}

// ---- large displacements (NLOPT 2) ----

// A homogeneous deformation x = R U X of the square (stretches 1.02 and 0.99, turned by 0.8):
// the strains are the Almansi strains of the current axes, the stresses D times them, the
// internal forces the tractions of the current edges, and a pure rotation gives nothing. In
// plane stress the current thickness follows the thickness strain.
TEST(Elplan, LargeRotationsAndStretches) {
  for (int istyp : {1, 2})
    for (double l1 : {1.0, 1.02}) {
      const double l2 = l1 == 1.0 ? 1.0 : 0.99, th = 0.8, c = std::cos(th), s = std::sin(th);
      Plane e(kSquare, {}, 2, istyp);
      e.E.NGR = e.E.NGS = 2;
      e.E.NLOPT = 2;
      e.E.MODEX = 3;
      e.E.KPASS = 2;
      const Vec2 o = {3, 1};  // the centre
      std::vector<Vec2> cur;
      for (int k = 1; k <= 4; ++k) {
        const double X = e.x(k, 0) - o[0], Y = e.x(k, 1) - o[1];
        const Vec2 xk = {o[0] + c * l1 * X - s * l2 * Y, o[1] + s * l1 * X + c * l2 * Y};
        cur.push_back(xk);
        e.EDIS[2 * k - 2] = xk[0] - e.x(k, 0);
        e.EDIS[2 * k - 1] = xk[1] - e.x(k, 1);
      }
      e.call();
      // Almansi strain e = (I - F^-T F^-1) / 2 = R diag((1 - 1/l^2) / 2) R^T.
      const double a1 = 0.5 * (1 - 1 / (l1 * l1)), a2 = 0.5 * (1 - 1 / (l2 * l2));
      const double exx = c * c * a1 + s * s * a2, eyy = s * s * a1 + c * c * a2,
                   exy = c * s * (a1 - a2);
      const std::array<double, 4> sig = stressOf(istyp, {exx, eyy, 2 * exy, 0.0});
      for (int q = 1; q <= 4; ++q)
        for (int k = 1; k <= 3; ++k) EXPECT_NEAR(e.wa(q, k), sig[k - 1], 1e-9) << istyp << l1;
      // Nodal forces: half of each adjacent current edge's traction sigma n L t.
      double t = kThick;
      if (istyp == 2) {
        const double ez = -kNu / (1 - kNu) * (exx + eyy);
        t = kThick / std::sqrt(1 - 2 * ez);
      }
      std::vector<double> f(8, 0.0);
      for (int k = 0; k < 4; ++k) {
        const int k2 = (k + 1) % 4;
        const Vec2 d = {cur[k2][0] - cur[k][0], cur[k2][1] - cur[k][1]};
        const Vec2 nl = {d[1], -d[0]};  // outward normal times length (counter-clockwise)
        const double tx = sig[0] * nl[0] + sig[2] * nl[1], ty = sig[2] * nl[0] + sig[1] * nl[1];
        for (int n : {k, k2}) {
          f[2 * n] += 0.5 * t * tx;
          f[2 * n + 1] += 0.5 * t * ty;
        }
      }
      for (int j = 0; j < 8; ++j) EXPECT_NEAR(e.ELOD[j], f[j], 1e-9) << istyp << " " << l1;
    }
}

// ---- repeated updates ----

// The element runs several times on the same records (equilibrium iterations, the two calls
// of a difference pass, steps): the stress is always D times the current strain, never the
// sum of the updates; the stored thickness strain of plane stress is the current one.
TEST(Elplan, RepeatedCallsDoNotAddUp) {
  for (int istyp : {0, 1, 2}) {
    Plane e(istyp == 0 ? std::vector<Vec2>{{4, 2}, {2, 2}, {2, 0}, {4, 0}} : kSquare, {}, 2, istyp);
    e.E.NGR = e.E.NGS = 2;
    e.E.MODEX = 3;
    e.E.KPASS = 2;
    const std::array<double, 4> e1 = {0.002, -0.001, 0.0015, 0.002};
    for (int step = 1; step <= 3; ++step)
      for (int again = 0; again < 2; ++again) {
        for (int k = 1; k <= 4; ++k) {
          const double x = e.x(k, 0), y = e.x(k, 1);
          e.EDIS[2 * k - 2] = step * (istyp == 0 ? e1[0] * x : e1[0] * x + e1[2] * y);
          e.EDIS[2 * k - 1] = step * (e1[1] * y);
        }
        e.call();
        const std::array<double, 4> eps = {step * e1[0], step * e1[1],
                                           istyp == 0 ? 0.0 : step * e1[2], step * e1[0]};
        const std::array<double, 4> sig = stressOf(istyp, eps);
        for (int q = 1; q <= 4; ++q) {
          for (int c = 1; c <= 4; ++c)
            EXPECT_NEAR(e.wa(q, c), sig[c - 1], 1e-9) << istyp << " step " << step << " c" << c;
          if (istyp == 2) {
            EXPECT_NEAR(e.wa(q, 8), -kNu / (1 - kNu) * (eps[0] + eps[1]), 1e-15);
          }
        }
      }
  }
}

// ---- stops ----

class PlaneStops : public kortest::Console {};

TEST_F(PlaneStops, BadElements) {
  struct Case {
    const char* what;
    void (*edit)(Plane&);
  };
  const Case cases[] = {
      {"subtype 3", [](Plane& e) { e.E.ISTYP = 3; }},
      {"9 nodes", [](Plane& e) { e.E.NNOD = 9, e.E.NDOFE = 18; }},
      {"mid-side code 4 on a quadrilateral", [](Plane& e) { e.NODEX[0] = 4; }},
      {"mid-side codes out of order", [](Plane& e) { e.NODEX[0] = 7, e.NODEX[1] = 6; }},
      {"7 triangle points",
       [](Plane& e) { e.E.KSHAPE = 1, e.E.NNOD = 5, e.E.NDOFE = 10, e.E.NPT = 4; }},
      {"order 11", [](Plane& e) { e.E.NGR = 11; }},
      {"thickness words short", [](Plane& e) { e.E.NGQ = 5; }},
      {"plastic record short", [](Plane& e) { e.E.MTMOD = 3, e.E.NWG = 9; }},
      {"points beyond the column", [](Plane& e) { e.E.NWA = 50; }},
      {"orthotropic words short", [](Plane& e) { e.E.MTMOD = 2, e.E.NMP = 6; }},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    std::vector<Vec2> x = kSquare;
    x.push_back({3, 2});
    x.push_back({2, 1});
    Plane e(x, {5, 6}, 2, 1);
    c.edit(e);
    EXPECT_THROW(e.call(), EngineStop) << c.what;
    EXPECT_NE(screen().find("ELEMENT 33 OF GROUP 2 (PLANE MEMBRANE)"), std::string::npos)
        << c.what << "\n"
        << screen();
  }
  // A clockwise element: the Jacobian stop.
  TearDown();
  SetUp();
  Plane cw({{2, 2}, {4, 2}, {4, 0}, {2, 0}}, {}, 2, 1);
  EXPECT_THROW(cw.call(), EngineStop);
  EXPECT_NE(screen().find("ZERO JACOBIAN DETERMINANT FOR ELEMENT NO.    3"), std::string::npos);
}

}  // namespace

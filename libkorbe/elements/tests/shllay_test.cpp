// The layered-shell kernels against relations written out here: the lay-up's section against
// classical lamination theory, the discrete-shear relations of the triangle (rows of AW, the
// stiff-shear limit, a rigid rotation), their strain-displacement matrix against the triangle
// kernels, the strains of resultants, and the four routines without callers.
#include "elements/shllay.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "control/engstop.h"
#include "control/tests/consolefix.h"
#include "control/tests/rawmsg.h"
#include "elements/pltsec.h"
#include "elements/rules2d.h"
#include "elements/shltri.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- LAYINT against classical lamination theory ----

struct Layer {
  // Elastic constants in the layer's own axes, angle in degrees. h is not a length: a layer is h T
  // / 2 thick, so the h of a lay-up must add up to 2 for the layers to fill the section. Every
  // lay-up in these tests keeps to that, for example 0.4 + 0.6 + 1.0.
  double E1, nu, E2, G12, G13, G23, rho, angle, h;
};

// The plane-stress matrix of a layer turned by its angle (degrees), written as in the
// lamination texts: Qbar = T^-1 Q T^-T with the engineering shear.
std::array<std::array<double, 3>, 3> qbar(const Layer& L) {
  // One minus nu12 nu21, with nu21 = nu E2 / E1 from the symmetry of the compliance. For the
  // common ply below it is 1 - 0.09 * 10 / 140 = 0.99357.
  const double a = 1.0 - L.nu * L.nu * L.E2 / L.E1;
  const double Q11 = L.E1 / a, Q12 = L.nu * L.E2 / a, Q22 = L.E2 / a, Q66 = L.G12;
  const double t = L.angle * kPi / 180.0, c = std::cos(t), s = std::sin(t);
  const double c2 = c * c, s2 = s * s;
  std::array<std::array<double, 3>, 3> q{};
  q[0][0] = Q11 * c2 * c2 + 2 * (Q12 + 2 * Q66) * s2 * c2 + Q22 * s2 * s2;
  q[1][1] = Q11 * s2 * s2 + 2 * (Q12 + 2 * Q66) * s2 * c2 + Q22 * c2 * c2;
  q[0][1] = (Q11 + Q22 - 4 * Q66) * s2 * c2 + Q12 * (s2 * s2 + c2 * c2);
  q[2][2] = (Q11 + Q22 - 2 * Q12 - 2 * Q66) * s2 * c2 + Q66 * (s2 * s2 + c2 * c2);
  // The two shear-normal terms are odd in s, so they change sign with the angle, while the terms
  // above are even. The +45 / -45 lay-ups below rest on this.
  q[0][2] = (Q11 - Q12 - 2 * Q66) * s * c2 * c + (Q12 - Q22 + 2 * Q66) * s2 * s * c;
  q[1][2] = (Q11 - Q12 - 2 * Q66) * s2 * s * c + (Q12 - Q22 + 2 * Q66) * s * c2 * c;
  q[1][0] = q[0][1];
  q[2][0] = q[0][2];
  q[2][1] = q[1][2];
  return q;
}

// Receives the results of LAYINT. ds is an 8 x 8 matrix stored by columns: rows 1-3 membrane, 4-6
// bending, 7-8 transverse shear. at() takes 1-based indices, so at(1, 4), the first coupling term,
// reads ds[24].
struct Section {
  double ds[64] = {}, vnum = 0, vnue = 0, rhom = 0;
  double at(int i, int j) const { return ds[8 * (j - 1) + (i - 1)]; }
};

// Packs a lay-up into the flat arrays of LAYINT and returns its section. The arrays are sized from
// the number of layers, and NWA and NMP must agree with those sizes.
Section integrate(const std::vector<Layer>& lay, double T) {
  const int NGT = static_cast<int>(lay.size()), NWG = 2;
  std::vector<double> wa(3 * NWG + NGT, 0.0), propm(10 * NGT, 0.0);
  for (int k = 0; k < NGT; ++k) {
    const Layer& L = lay[k];
    // The record does not follow the order of Layer: slots 2 and 3 stay zero, and rho comes before
    // E2. A field added or moved in Layer must be matched here by hand.
    const double rec[10] = {L.E1, L.nu, 0.0, 0.0, L.rho, L.E2, L.G12, L.G13, L.G23, L.h};
    for (int i = 0; i < 10; ++i) propm[10 * k + i] = rec[i];
    // The angles start behind the first 3 NWG = 6 entries of wa, which are passed as zeros.
    wa[3 * NWG + k] = L.angle;
  }
  Section s;
  const int NWA = static_cast<int>(wa.size()), NMP = 10 * NGT, MTMOD = 8;
  LAYINT(NGT, NWG, NWA, NMP, MTMOD, T, wa.data(), propm.data(), s.ds, s.vnum, s.vnue, s.rhom);
  return s;
}

// A, B, D of the lamination theory for the lay-up, each layer spanning h T / 2 from -T / 2.
void expectLamination(const std::vector<Layer>& lay, double T, const Section& s) {
  double A[3][3] = {}, B[3][3] = {}, D[3][3] = {};
  double z0 = -T / 2.0;
  for (const Layer& L : lay) {
    // With T = 2 and four layers of h = 0.5 the interfaces lie at -1, -0.5, 0, 0.5 and 1. The
    // order of the vector is therefore the order through the thickness, starting at the negative
    // face.
    const double z1 = z0 + L.h * T / 2.0;
    const auto q = qbar(L);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // The stiffness is constant within a layer, so the integrals of 1, z and z^2 over it are
        // exact and no quadrature error enters the reference.
        A[i][j] += q[i][j] * (z1 - z0);
        B[i][j] += q[i][j] * (z1 * z1 - z0 * z0) / 2.0;
        D[i][j] += q[i][j] * (z1 * z1 * z1 - z0 * z0 * z0) / 3.0;
      }
    z0 = z1;
  }
  // One absolute tolerance, scaled by A11, serves all entries. A bound relative to each entry
  // would be useless for those that should vanish.
  const double scale = s.at(1, 1);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      EXPECT_NEAR(s.at(i, j), A[i - 1][j - 1], 1e-12 * scale) << "A " << i << j;
      EXPECT_NEAR(s.at(i, j + 3), B[i - 1][j - 1], 1e-12 * scale) << "B " << i << j;
      // The coupling block is checked on both sides of the diagonal, so a section filled in one
      // triangle only would fail.
      EXPECT_NEAR(s.at(i + 3, j), B[i - 1][j - 1], 1e-12 * scale) << "B' " << i << j;
      EXPECT_NEAR(s.at(i + 3, j + 3), D[i - 1][j - 1], 1e-12 * scale) << "D " << i << j;
    }
}

// A strongly orthotropic ply, E1 / E2 = 14, so that a wrong angle or a swapped direction shows
// clearly. G13 and G23 differ for the same reason.
Layer ply(double angle, double h) {
  return {140.0, 0.3, 10.0, 5.0, 5.0, 4.0, 1.6, angle, h};
}

TEST(Layint, CrossPlySymmetricHasNoCoupling) {
  const std::vector<Layer> lay = {ply(0, 0.5), ply(90, 0.5), ply(90, 0.5), ply(0, 0.5)};
  const Section s = integrate(lay, 2.0);
  expectLamination(lay, 2.0, s);
  for (int i = 1; i <= 3; ++i)
    for (int j = 4; j <= 6; ++j) EXPECT_NEAR(s.at(i, j), 0.0, 1e-12 * s.at(1, 1)) << i << j;
  // The membrane terms A11 and A22 are equal here, but z^2 favours the outer plies: D11 = 0.583
  // Q11 + 0.083 Q22, about 83, against about 17.6 for D22. A reversed or shuffled stacking order
  // would show in this comparison.
  EXPECT_GT(s.at(4, 4), s.at(5, 5));  // the outer plies along x
}

TEST(Layint, CrossPlyUnsymmetricCouples) {
  const std::vector<Layer> lay = {ply(0, 1.0), ply(90, 1.0)};
  const Section s = integrate(lay, 2.0);
  expectLamination(lay, 2.0, s);
  // The first ply spans z = -1 to 0 and the second 0 to 1, so their first moments are -0.5 and
  // +0.5. B11 = 0.5 (Q22 - Q11), about -65.4, and B22 is the same with the opposite sign.
  EXPECT_GT(std::abs(s.at(1, 4)), 1.0);
  EXPECT_NEAR(s.at(1, 4), -s.at(2, 5), 1e-12 * s.at(1, 1));
}

TEST(Layint, AngleplyHasBendingTwistTerms) {
  // [+45 / -45]s: no coupling, no A16, but D16 and D26.
  const std::vector<Layer> sym = {ply(45, 0.5), ply(-45, 0.5), ply(-45, 0.5), ply(45, 0.5)};
  const Section s = integrate(sym, 1.5);
  expectLamination(sym, 1.5, s);
  // The outer +45 plies carry more z^2 than the inner -45 plies, so their opposite twist terms do
  // not cancel in D. In A only the thickness counts, which is equal for both angles, and they do
  // cancel.
  EXPECT_GT(std::abs(s.at(4, 6)), 1e-2 * s.at(4, 4));
  EXPECT_GT(std::abs(s.at(5, 6)), 1e-2 * s.at(4, 4));
  EXPECT_NEAR(s.at(1, 3), 0.0, 1e-12 * s.at(1, 1));
  for (int i = 1; i <= 3; ++i)
    for (int j = 4; j <= 6; ++j) EXPECT_NEAR(s.at(i, j), 0.0, 1e-12 * s.at(1, 1)) << i << j;
  // [+45 / -45]: the twist terms move into the coupling, B16 and B26.
  const std::vector<Layer> anti = {ply(45, 1.0), ply(-45, 1.0)};
  const Section a = integrate(anti, 1.5);
  expectLamination(anti, 1.5, a);
  // Each ply now has the same integral of z^2, so D16 cancels. In B both the twist term and the
  // first moment change sign from one ply to the other, so the products add up.
  EXPECT_NEAR(a.at(4, 6), 0.0, 1e-12 * a.at(1, 1));
  EXPECT_GT(std::abs(a.at(1, 6)), 1e-2 * a.at(1, 1));
  EXPECT_GT(std::abs(a.at(2, 6)), 1e-2 * a.at(1, 1));
}

TEST(Layint, TheAveragesAndTheShearBlock) {
  std::vector<Layer> lay = {ply(0, 0.4), ply(30, 0.6), ply(-60, 1.0)};
  lay[1] = {100.0, 0.25, 20.0, 6.0, 7.0, 3.0, 2.0, 30.0, 0.6};
  lay[2] = {80.0, 0.35, 8.0, 4.0, 2.0, 5.0, 3.5, -60.0, 1.0};
  const double T = 0.8;
  const Section s = integrate(lay, T);
  expectLamination(lay, T, s);
  // The averages are plain means over the layers, not weighted by thickness. The unequal h make
  // the difference visible: weighting would give 0.31 for the Poisson ratio instead of 0.3.
  EXPECT_DOUBLE_EQ(s.vnum, (0.3 + 0.25 + 0.35) / 3.0);
  EXPECT_DOUBLE_EQ(s.rhom, (1.6 + 2.0 + 3.5) / 3.0);
  double s1 = 0.0, s2 = 0.0, d44 = 0.0, d45 = 0.0, d55 = 0.0, z0 = -T / 2.0;
  for (const Layer& L : lay) {
    // The equivalent Poisson ratio compares the sum of the transverse shear moduli with the sum of
    // the plane-stress moduli. For an isotropic layer 2 s2 / s1 = 1 - nu, so the formula returns
    // nu itself, as the next test expects.
    s1 += (L.E1 + L.E2) / (1.0 - L.nu * L.nu * L.E2 / L.E1);
    s2 += L.G13 + L.G23;
    const double dz = L.h * T / 2.0, t = L.angle * kPi / 180.0, c = std::cos(t),
                 sn = std::sin(t), g4 = L.G13 / 1.2, g5 = L.G23 / 1.2;
    // The shear moduli turn like a 2 x 2 tensor with G13 along the fibre, each divided by the
    // shear factor 1.2. The off-diagonal term vanishes at 0 and 90 degrees or when both moduli are
    // equal.
    d44 += dz * (c * c * g4 + sn * sn * g5);
    d45 += dz * (g4 - g5) * sn * c;
    d55 += dz * (sn * sn * g4 + c * c * g5);
    z0 += dz;
  }
  EXPECT_NEAR(s.vnue, 1.0 - 2.0 * s2 / s1, 1e-14);
  // The bound is looser than in the other blocks. A factor 1.2 held in single precision is
  // 1.2000000476837158, about 4e-8 off in relative terms, and this tolerance admits it.
  EXPECT_NEAR(s.at(7, 7), d44, 1e-6 * d44);
  EXPECT_NEAR(s.at(7, 8), d45, 1e-6 * d44);
  EXPECT_NEAR(s.at(8, 7), d45, 1e-6 * d44);
  EXPECT_NEAR(s.at(8, 8), d55, 1e-6 * d44);
  for (int i = 1; i <= 6; ++i)
    for (int j = 7; j <= 8; ++j) {
      // Compared exactly: shear is to be uncoupled from membrane and bending by plain zeros, not
      // by terms that cancel.
      EXPECT_EQ(s.at(i, j), 0.0);
      EXPECT_EQ(s.at(j, i), 0.0);
    }
}

TEST(Layint, OneIsotropicLayerIsThePlateSection) {
  const double E = 210.0, nu = 0.3, G = E / (2.0 * (1.0 + nu)), T = 0.3;
  // h = 2 lets the single layer fill the whole thickness. The angle of 20 degrees is deliberate
  // input: an isotropic layer must give the same section at any angle.
  const Section s = integrate({{E, nu, E, G, G, G, 7.8, 20.0, 2.0}}, T);
  double D9[9] = {}, ds[64] = {};
  const double D11 = E / (1.0 - nu * nu), D12 = nu * D11;
  PLTSEC(ds, D9, 1.0, 1.0, 1.0, D11, D12, G, G / 1.2000000476837158, T, 1);
  // Only the membrane and bending blocks are held against PLTSEC; the shear terms are checked
  // below against T G / 1.2.
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i)
      EXPECT_NEAR(s.at(i, j), ds[8 * (j - 1) + (i - 1)], 1e-12 * D11) << i << " " << j;
  EXPECT_NEAR(s.at(7, 7), T * G / 1.2, 1e-7 * T * G);
  EXPECT_NEAR(s.at(8, 8), T * G / 1.2, 1e-7 * T * G);
  EXPECT_NEAR(s.at(7, 8), 0.0, 1e-12 * G);
  EXPECT_NEAR(s.vnue, nu, 1e-14);
  EXPECT_DOUBLE_EQ(s.vnum, nu);
  EXPECT_DOUBLE_EQ(s.rhom, 7.8);
}

// ---- the discrete-shear triangle ----

struct Tri {
  // Holds everything DSHMAT and DSHBMT take for one triangle. The constructor fills it in order of
  // dependence: LOCSYS gives the frame and local coordinates, the c values follow from them, then
  // PLSFLW, SHLROT and last DSHMAT. iok starts at -1, a value distinct from the 1 and 0 the tests
  // look for.
  double X[9] = {}, e1[3] = {}, e2[3] = {}, en[3] = {};
  double x2 = 0, x3 = 0, x23 = 0, y3 = 0, twoa = 0, l12 = 0, d = 0, c2 = 0, c3 = 0, c4 = 0;
  double p15[15] = {}, h1[18] = {}, h2[18] = {}, h3[18] = {}, ra[54] = {}, rc[54] = {};
  double sh[18] = {}, aw[9] = {}, atx[9] = {}, aty[9] = {}, c23 = 0, c31 = 0, s23 = 0, s31 = 0;
  int iok = -1;

  Tri(std::array<double, 9> corners, double T, double E, double nu, double gsScale) {
    for (int i = 0; i < 9; ++i) X[i] = corners[i];
    LOCSYS(X, e1, e2, en, x2, x3, x23, y3, twoa, l12, 0, 1);
    c2 = x2 / twoa;
    c3 = x3 / twoa;
    c4 = y3 / twoa;
    PLSFLW(p15, h1, h2, h3, x2, x3, x23, y3, twoa, d, 0.25, 1.0, 1);
    SHLROT(h1, h2, h3, ra, rc, e1, e2, en);
    const double D11 = E / (1.0 - nu * nu), G = E / (2.0 * (1.0 + nu)), D9[9] = {};
    // gsScale multiplies only the transverse shear modulus. At 1 the element shears normally; at
    // 1e10 or 1e12 shear deformation is practically suppressed while bending stays as it was.
    DSHMAT(sh, aw, atx, aty, D9, T, D11, nu * D11, G, gsScale * G / 1.2, x2, x3, x23, y3, c2, c3,
           c4, c23, c31, s23, s31, 1, nullptr, iok);
  }
  // Local coordinates of corner k (0-based).
  std::array<double, 2> local(int k) const {
    double r[3];
    for (int i = 0; i < 3; ++i) r[i] = X[3 * k + i] - X[i];
    // Measured from corner 1, which is thus the local origin, and projected on the two in-plane
    // axes.
    return {r[0] * e1[0] + r[1] * e1[1] + r[2] * e1[2], r[0] * e2[0] + r[1] * e2[1] + r[2] * e2[2]};
  }
  double len(int k) const {  // edge k (1-based): 1-2, 2-3, 3-1
    // The modulo closes the ring: edge 3 gives a = 2 and b = 0, that is from corner 3 back to
    // corner 1.
    const int a = k - 1, b = k % 3;
    double s = 0.0;
    for (int i = 0; i < 3; ++i) s += (X[3 * b + i] - X[3 * a + i]) * (X[3 * b + i] - X[3 * a + i]);
    return std::sqrt(s);
  }
};

const std::vector<std::array<double, 9>>& triangles() {
  // The third and fourth triangles lie tilted in space, which exercises the local frame as well as
  // the formulas. The list is static, so references to its entries stay valid after the call.
  static const std::vector<std::array<double, 9>> t = {
      {0, 0, 0, 1, 0, 0, 0, 1, 0},
      {0, 0, 0, 2, 0.3, 0, 0.7, 1.4, 0},
      {0.2, -0.1, 0.3, 1.1, 0.4, -0.2, -0.3, 0.9, 0.6},
      {1, 1, 1, 3, 1.2, 0.5, 1.5, 2.8, 1.9},
      {0, 0, 0, 1, 0, 0, 0.95, 0.2, 0},  // a flat one
  };
  return t;
}

double at3(const double* A, int i, int j) {
  return A[3 * (j - 1) + (i - 1)];
}

TEST(Dshmat, RowsOfAwSumToZero) {
  for (const auto& c : triangles())
    for (double t : {0.01, 0.1, 0.5}) {
      const Tri tr(c, t, 100.0, 0.3, 1.0);
      ASSERT_EQ(tr.iok, 1);
      for (int k = 1; k <= 3; ++k) {
        // A row of AW gives the mid-edge rotation due to the three deflections. An equal
        // deflection of all corners is a translation and must cause no rotation, whatever the
        // thickness.
        const double sum = at3(tr.aw, k, 1) + at3(tr.aw, k, 2) + at3(tr.aw, k, 3);
        EXPECT_NEAR(sum, 0.0, 1e-10 * std::abs(at3(tr.aw, k, 1)) + 1e-12) << k << " t " << t;
      }
      for (int r = 0; r < 2; ++r) {
        // The same argument for the two shear rows, whose first three entries of nine belong to
        // the deflections.
        const double sum = tr.sh[9 * r] + tr.sh[9 * r + 1] + tr.sh[9 * r + 2];
        EXPECT_NEAR(sum, 0.0, 1e-10) << r;
      }
    }
}

TEST(Dshmat, StiffShearGivesTheEdgeDifferenceLimit) {
  for (const auto& c : triangles()) {
    // With the shear stiffness scaled by 1e12 the edge follows the cubic beam without shear: the
    // mid-edge rotation takes 1.5 (w_a - w_b) / length from the deflections of its two ends.
    const Tri tr(c, 0.1, 100.0, 0.3, 1e12);
    ASSERT_EQ(tr.iok, 1);
    for (int k = 1; k <= 3; ++k) {
      const int a = k, b = k % 3 + 1;
      // 2/3 is a single-precision constant of the edge system: 1.5 to 3e-8.
      EXPECT_NEAR(at3(tr.aw, k, a), 1.5 / tr.len(k), 1e-7 / tr.len(k)) << k;
      EXPECT_NEAR(at3(tr.aw, k, b), -1.5 / tr.len(k), 1e-7 / tr.len(k)) << k;
    }
    // The shear strain is the shear force over the stiffness, so all its coefficients must fade
    // out in this limit.
    for (double v : tr.sh) EXPECT_NEAR(v, 0.0, 1e-8);
  }
}

// The nodal values of a rigid rotation about the in-plane local axes: w = -wy x + wx y with
// theta_x = wx and theta_y = wy, as (w1..3, theta_x1..3, theta_y1..3).
std::array<double, 9> rigidRotation(const Tri& tr, double wx, double wy) {
  std::array<double, 9> u{};
  for (int n = 0; n < 3; ++n) {
    const auto p = tr.local(n);
    u[n] = -wy * p[0] + wx * p[1];
    u[3 + n] = wx;
    u[6 + n] = wy;
  }
  return u;
}

TEST(Dshmat, RigidRotationHasNoEdgeIncrement) {
  for (const auto& c : triangles()) {
    const Tri tr(c, 0.2, 100.0, 0.3, 1.0);
    const auto u = rigidRotation(tr, 0.7, -1.3);
    // beta_x = theta_y, beta_y = -theta_x; the tangential rotation beta_s = C beta_x + S beta_y.
    const double C[3] = {1.0, tr.c23, tr.c31}, S[3] = {0.0, tr.s23, tr.s31};
    for (int k = 1; k <= 3; ++k) {
      double mid = 0.0;
      // n is 1-based, so u[2 + n] is theta_x and u[5 + n] theta_y of the same corner.
      for (int n = 1; n <= 3; ++n)
        mid += at3(tr.aw, k, n) * u[n - 1] + at3(tr.atx, k, n) * u[2 + n] +
               at3(tr.aty, k, n) * u[5 + n];
      const int a = k - 1, b = k % 3;
      // The mean of the tangential rotation at the two ends. What the mid-edge value has beyond it
      // is the quadratic increment, which comes from bending and shear and must vanish in a rigid
      // rotation.
      const double ends = 0.5 * (C[k - 1] * (u[6 + a] + u[6 + b]) - S[k - 1] * (u[3 + a] + u[3 + b]));
      EXPECT_NEAR(mid - ends, 0.0, 1e-10) << k;
      EXPECT_NEAR(mid, C[k - 1] * u[6] - S[k - 1] * u[3], 1e-10) << k;  // the rigid rotation
    }
    for (int r = 0; r < 2; ++r) {
      double g = 0.0;
      // In this motion w,x = -wy and beta_x = wy, so the slope and the rotation cancel and no
      // shear strain remains.
      for (int i = 0; i < 9; ++i) g += tr.sh[9 * r + i] * u[i];
      EXPECT_NEAR(g, 0.0, 1e-10) << r;
    }
  }
}

TEST(Dshmat, SingularShearLawIsReported) {
  const auto& c = triangles()[1];
  Tri tr(c, 0.1, 100.0, 0.3, 1.0);
  const double c23 = tr.c23, s31 = tr.s31;
  // The cosines are cleared first, so that finding the old values again proves the failing call
  // wrote them itself.
  tr.c23 = tr.s31 = 0.0;
  double D9[9] = {};
  // The shear modulus is passed as 0, which leaves no shear law to invert; iok must then come back
  // as 0.
  DSHMAT(tr.sh, tr.aw, tr.atx, tr.aty, D9, 0.1, 100.0, 30.0, 40.0, 0.0, tr.x2, tr.x3, tr.x23,
         tr.y3, tr.c2, tr.c3, tr.c4, tr.c23, tr.c31, tr.s23, tr.s31, 1, nullptr, tr.iok);
  EXPECT_EQ(tr.iok, 0);
  EXPECT_EQ(tr.c23, c23);  // the edge cosines are still returned
  EXPECT_EQ(tr.s31, s31);
  // A code without bending and shear laws has neither.
  DSHMAT(tr.sh, tr.aw, tr.atx, tr.aty, D9, 0.1, 100.0, 30.0, 40.0, 10.0, tr.x2, tr.x3, tr.x23,
         tr.y3, tr.c2, tr.c3, tr.c4, tr.c23, tr.c31, tr.s23, tr.s31, 3, nullptr, tr.iok);
  EXPECT_EQ(tr.iok, 0);
}

// Global nodal freedoms (18) of the local plate values u (w, theta_x, theta_y per node).
std::array<double, 18> globalFreedoms(const Tri& tr, const std::array<double, 9>& u) {
  std::array<double, 18> U{};
  for (int n = 0; n < 3; ++n)
    for (int j = 0; j < 3; ++j) {
      // Turns the grouping by quantity into six freedoms per node. The deflection goes along the
      // normal and the rotations along e1 and e2, so in-plane displacement and rotation about the
      // normal are zero.
      U[6 * n + j] = u[n] * tr.en[j];
      U[6 * n + 3 + j] = u[3 + n] * tr.e1[j] + u[6 + n] * tr.e2[j];
    }
  return U;
}

TEST(Dshbmt, RigidRotationHasNoCurvatureOrShear) {
  const double points[3][3] = {{1.0 / 3, 1.0 / 3, 1.0 / 3}, {0.6, 0.2, 0.2}, {0.1, 0.3, 0.6}};
  for (const auto& c : triangles()) {
    const Tri tr(c, 0.2, 100.0, 0.3, 1.0);
    const auto U = globalFreedoms(tr, rigidRotation(tr, -0.4, 0.9));
    for (const auto& L : points) {
      double B[8 * 18];
      DSHBMT(B, tr.p15, tr.ra, tr.rc, tr.sh, tr.aw, tr.atx, tr.aty, L, tr.e1, tr.e2, tr.en, tr.c2,
             tr.c3, tr.c4, 0.3, -0.2, 0.2, tr.c23, tr.c31, tr.s23, tr.s31, 0.0, 0, 3);
      // Rows 4-6 are the curvatures and 7-8 the shear strains. B is stored by columns of 8, and
      // the sum over all 18 global freedoms tests the projection onto the frame together with the
      // local relations.
      for (int r = 4; r <= 8; ++r) {
        double v = 0.0;
        for (int col = 0; col < 18; ++col) v += B[8 * col + r - 1] * U[col];
        EXPECT_NEAR(v, 0.0, 1e-10) << "row " << r;
      }
    }
  }
}

TEST(Dshbmt, MembraneRowsAreTheTriangleKernels) {
  const double L[3] = {0.2, 0.5, 0.3};
  for (const auto& c : triangles()) {
    const Tri tr(c, 0.2, 100.0, 0.3, 1.0);
    double B[8 * 18], Bt[8 * 18], s12[12];
    DSHBMT(B, tr.p15, tr.ra, tr.rc, tr.sh, tr.aw, tr.atx, tr.aty, L, tr.e1, tr.e2, tr.en, tr.c2,
           tr.c3, tr.c4, 0.7, 0.4, 0.2, tr.c23, tr.c31, tr.s23, tr.s31, 0.0, 0, 3);
    TRIBMT(Bt, L, tr.p15, tr.ra, tr.rc, s12, tr.e1, tr.e2, tr.en, tr.x2, tr.x3, tr.x23, tr.y3, 0.7,
           0.4, tr.twoa, 0.0, 0, 3);
    // Equality is exact, not within a tolerance: the membrane rows have to come out bit for bit as
    // TRIBMT computes them, so a mere reordering of the arithmetic in one of them can fail here.
    for (int col = 0; col < 18; ++col)
      for (int r = 0; r < 3; ++r) EXPECT_EQ(B[8 * col + r], Bt[8 * col + r]) << r << " " << col;
  }
}

TEST(Dshbmt, ConstantCurvatureOfAQuadraticField) {
  // w = x^2 / 2 with theta_y = -w,x, theta_x = 0 at the nodes: kx = dbeta_x/dx = -1 in the
  // convention beta = -grad w ... the rows give kx = d(theta_y)/dx; check it is the same at
  // every point and that the offset adds it to the membrane rows.
  const Tri tr({0, 0, 0, 1.2, 0, 0, 0.3, 0.9, 0}, 0.05, 100.0, 0.3, 1e10);
  std::array<double, 9> u{};
  for (int n = 0; n < 3; ++n) {
    const auto p = tr.local(n);
    u[n] = 0.5 * p[0] * p[0];
    u[6 + n] = -p[0];
  }
  const auto U = globalFreedoms(tr, u);
  double first[8] = {};
  const double points[3][3] = {{1.0 / 3, 1.0 / 3, 1.0 / 3}, {0.6, 0.2, 0.2}, {0.1, 0.3, 0.6}};
  for (int p = 0; p < 3; ++p) {
    double B[8 * 18], Bo[8 * 18];
    DSHBMT(B, tr.p15, tr.ra, tr.rc, tr.sh, tr.aw, tr.atx, tr.aty, points[p], tr.e1, tr.e2, tr.en,
           tr.c2, tr.c3, tr.c4, 0.0, 0.0, 0.05, tr.c23, tr.c31, tr.s23, tr.s31, 0.0, 0, 3);
    // The same matrix with the offset switched on by the last 1 and set to 0.5; the call above has
    // both at zero.
    DSHBMT(Bo, tr.p15, tr.ra, tr.rc, tr.sh, tr.aw, tr.atx, tr.aty, points[p], tr.e1, tr.e2, tr.en,
           tr.c2, tr.c3, tr.c4, 0.0, 0.0, 0.05, tr.c23, tr.c31, tr.s23, tr.s31, 0.5, 1, 3);
    double e[8] = {}, eo[8] = {};
    for (int col = 0; col < 18; ++col)
      for (int r = 0; r < 8; ++r) {
        e[r] += B[8 * col + r] * U[col];
        eo[r] += Bo[8 * col + r] * U[col];
      }
    if (p == 0)
      for (int r = 0; r < 8; ++r) first[r] = e[r];
    // Taken as an absolute value, so the test fixes the size of the curvature but not its sign.
    EXPECT_NEAR(std::abs(e[3]), 1.0, 1e-6) << p;
    for (int r = 3; r < 6; ++r) EXPECT_NEAR(e[r], first[r], 1e-6) << p << " " << r;
    // A fibre at distance 0.5 from the reference surface strains by the membrane part plus 0.5
    // times the curvature, row by row.
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(eo[r], e[r] + 0.5 * e[r + 3], 1e-12) << r;
  }
}

// ---- RESEPS ----

TEST(Reseps, StrainsOfTheResultantsInvertTheSection) {
  // An unsymmetric lay-up on purpose: its coupling block is not zero, so only an inversion of the
  // full 6 x 6 matrix recovers the strains.
  const std::vector<Layer> lay = {ply(0, 1.0), ply(60, 1.0)};
  const Section s = integrate(lay, 1.0);
  const double eps[6] = {1e-3, -2e-3, 5e-4, 0.1, 0.03, -0.02};
  double sig[6] = {}, back[6] = {};
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) sig[i - 1] += s.at(i, j) * eps[j - 1];
  RESEPS(8, s.ds, sig, back);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(back[i], eps[i], 1e-12) << i;
  // Codes 1 and 2 invert the two blocks apart: on a section without coupling they agree.
  const Section sym = integrate({ply(0, 0.5), ply(90, 1.0), ply(0, 0.5)}, 1.0);
  double sig2[6] = {}, back1[6] = {}, back8[6] = {};
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) sig2[i - 1] += sym.at(i, j) * eps[j - 1];
  RESEPS(1, sym.ds, sig2, back1);
  RESEPS(8, sym.ds, sig2, back8);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(back1[i], eps[i], 1e-12) << i;
    EXPECT_NEAR(back8[i], eps[i], 1e-12) << i;
  }
  // The nines are a marker: for code 4 RESEPS must leave the output array untouched, so a caller
  // has to set it beforehand.
  double none[6] = {9, 9, 9, 9, 9, 9};
  RESEPS(4, sym.ds, sig2, none);
  for (double v : none) EXPECT_EQ(v, 9.0);
}

// ---- without callers ----

TEST(Prnstr, PureShear) {
  const double tau = 3.5, sig[3] = {0.0, 0.0, tau};
  double seq = 0, s1 = 0, s2 = 0, ang = -1;
  PRNSTR(sig, seq, s1, s2, ang);
  // In pure shear the principal stresses are +tau and -tau, and the equivalent stress is sqrt(3)
  // tau as in von Mises' formula.
  EXPECT_DOUBLE_EQ(s1, tau);
  EXPECT_DOUBLE_EQ(s2, -tau);
  EXPECT_NEAR(seq, std::sqrt(3.0) * tau, 1e-14);
  EXPECT_EQ(ang, 0.0);
  const double uni[3] = {2.0, 1.0, 0.5};
  PRNSTR(uni, seq, s1, s2, ang);
  // The sum and product of the principal stresses are the invariants: 2 + 1 = 3 and 2 * 1 - 0.5^2
  // = 1.75. The angle, in degrees, is half of atan(2 * 0.5 / (2 - 1)) = 45, that is 22.5.
  EXPECT_NEAR(s1 + s2, 3.0, 1e-14);
  EXPECT_NEAR(s1 * s2, 2.0 - 0.25, 1e-14);
  EXPECT_NEAR(ang, 22.5, 1e-9);
}

TEST(Tentrn, ModesAgainstTheRotationWrittenOut) {
  const double th = 0.37, c = std::cos(th), s = std::sin(th);
  const double V[3] = {1.5, -0.4, 0.8};
  double W[3];
  TENTRN(th, V, W, 0);  // strains: gamma = 2 eps_12
  EXPECT_NEAR(W[0], c * c * V[0] + s * s * V[1] + c * s * V[2], 1e-14);
  EXPECT_NEAR(W[1], s * s * V[0] + c * c * V[1] - c * s * V[2], 1e-14);
  EXPECT_NEAR(W[2], -2 * c * s * V[0] + 2 * c * s * V[1] + (c * c - s * s) * V[2], 1e-14);
  TENTRN(th, V, W, 1);  // stresses
  EXPECT_NEAR(W[0], c * c * V[0] + s * s * V[1] + 2 * c * s * V[2], 1e-14);
  EXPECT_NEAR(W[1], s * s * V[0] + c * c * V[1] - 2 * c * s * V[2], 1e-14);
  EXPECT_NEAR(W[2], -c * s * V[0] + c * s * V[1] + (c * c - s * s) * V[2], 1e-14);
  // Mode 2 keeps only the terms without the product c s, so normal and shear components do not
  // mix.
  TENTRN(th, V, W, 2);
  EXPECT_NEAR(W[0], c * c * V[0] + s * s * V[1], 1e-14);
  EXPECT_NEAR(W[1], s * s * V[0] + c * c * V[1], 1e-14);
  EXPECT_NEAR(W[2], (c * c - s * s) * V[2], 1e-14);
  // The stress and strain forms keep the work: sigma . eps with engineering shear.
  const double S[3] = {2.0, -1.0, 0.6};
  double Ws[3], We[3];
  TENTRN(th, S, Ws, 1);
  TENTRN(th, V, We, 0);
  // The factor 2 sits in different places for stresses and strains just so that this product is
  // invariant. Here it is 3 + 0.4 + 0.48 = 3.88 before and after turning.
  EXPECT_NEAR(Ws[0] * We[0] + Ws[1] * We[1] + Ws[2] * We[2],
              S[0] * V[0] + S[1] * V[1] + S[2] * V[2], 1e-13);
}

class Orthqm : public kortest::Console {};

TEST_F(Orthqm, ReturnsThePlaneStressMatrix) {
  double Q[9];
  ORTHQM(140.0, 10.0, 0.3, 5.0, Q);
  const double a = 1.0 - 0.09 * 10.0 / 140.0;
  EXPECT_DOUBLE_EQ(Q[0], 140.0 / a);
  // nu E2 = 0.3 * 10 = 3, the same on both sides of the diagonal.
  EXPECT_DOUBLE_EQ(Q[1], 3.0 / a);
  EXPECT_DOUBLE_EQ(Q[3], 3.0 / a);
  EXPECT_DOUBLE_EQ(Q[4], 10.0 / a);
  EXPECT_DOUBLE_EQ(Q[8], 5.0);
  EXPECT_EQ(Q[2], 0.0);
  EXPECT_EQ(Q[5], 0.0);
}

TEST_F(Orthqm, EachCheckStopsWithItsMessage) {
  const struct {
    // The first case makes 1 - nu^2 E2 / E1 = 1 - 0.09 * 14 = -0.26, which is negative. The second
    // has no shear modulus, and the last two show that a zero in either Young's modulus ends in
    // the same message.
    double e1, e2, nu, g;
    const char* id;
  } cases[] = {{10.0, 140.0, 0.3, 5.0, "200590"},
               {140.0, 10.0, 0.3, 0.0, "200600"},
               {140.0, 0.0, 0.3, 5.0, "200610"},
               {0.0, 10.0, 0.0, 5.0, "200610"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    double Q[9];
    testing::internal::CaptureStdout();
    {
      // The inner block ends the life of raw before the captured output is collected.
      kortest::RawMessages raw;
      EXPECT_THROW(ORTHQM(c.e1, c.e2, c.nu, c.g, Q), EngineStop);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.id), std::string::npos) << out;
    // Finding the number alone is not enough, as it could also stand in a text that reports
    // something missing.
    EXPECT_EQ(out.find("does not exist"), std::string::npos) << out;
  }
}

// A rotation matrix of the rotation vector r.
std::array<double, 9> rotation(const double r[3]) {
  // The rotation formula of Rodrigues. It divides by the length of r, so r must not be zero; the
  // caller passes only non-zero vectors.
  const double a = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  const double n[3] = {r[0] / a, r[1] / a, r[2] / a}, c = std::cos(a), s = std::sin(a);
  std::array<double, 9> R{};  // column-major
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = (i == j ? c : 0.0) + (1.0 - c) * n[i] * n[j];
      // The third axis for an off-diagonal entry: i = 0, j = 1 gives k = 2 and the sign -1, as in
      // the cross-product matrix. On the diagonal k may lie outside 0..2, so n[k] is read only
      // when i != j.
      const int k = 3 - i - j;
      if (i != j) v += ((i + 1) % 3 == j ? -1.0 : 1.0) * s * n[k];
      R[i + 3 * j] = v;
    }
  return R;
}

TEST(Tricrt, RigidMotionLeavesNoDeformation) {
  const double X0[9] = {0.1, 0.2, -0.3, 1.4, 0.1, 0.2, 0.5, 1.1, 0.4};
  const double W[3] = {0.2, 0.5, 0.3};
  // The largest angle is 2.5 rad. All stay below pi, where a rotation matrix determines its
  // rotation vector uniquely; beyond it the comparison of Rout with rv could not hold.
  for (const auto& rv : std::vector<std::array<double, 3>>{
           {0.3, -0.2, 0.5}, {1.2, 0.4, -0.9}, {0.0, 0.0, 2.5}, {-0.1, 0.05, 0.02}}) {
    SCOPED_TRACE(rv[0]);
    const auto R = rotation(rv.data());
    const double t[3] = {0.7, -1.1, 0.25};
    double XC[9], UT[18], UD[18], Rout[3];
    for (int n = 0; n < 3; ++n)
      for (int i = 0; i < 3; ++i) {
        double x = t[i];
        for (int j = 0; j < 3; ++j) x += R[i + 3 * j] * X0[3 * n + j];
        XC[3 * n + i] = x;
        // The total displacement contains the turn and the shift t, and each node gets the full
        // rotation vector. TRICRT has to remove all of it, so the 18 deformational values must
        // vanish.
        UT[6 * n + i] = x - X0[3 * n + i];
        UT[6 * n + 3 + i] = rv[i];
      }
    TRICRT(XC, X0, UT, UD, W, rv.data(), Rout);
    for (int i = 0; i < 18; ++i) EXPECT_NEAR(UD[i], 0.0, 1e-12) << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Rout[i], rv[i], 1e-12) << i;
  }
  // No rotation: the displacements are returned as they are.
  double UT[18], UD[18], R[3], XC[9];
  // Each freedom gets a different value, so an exchanged component would be noticed.
  for (int i = 0; i < 18; ++i) UT[i] = 0.01 * (i + 1);
  const double Xa[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};  // edge 1-2 frame exactly the axes
  for (int n = 0; n < 3; ++n)
    for (int i = 0; i < 3; ++i) XC[3 * n + i] = Xa[3 * n + i] + 0.5;
  const double ref[3] = {0, 0, 0};
  TRICRT(XC, Xa, UT, UD, W, ref, R);
  // Exact equality is possible because the edge frame coincides with the axes and the 0.5 shift
  // leaves it unchanged, so no rounding enters the rotation.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(UD[i], UT[i]);
  for (double v : R) EXPECT_EQ(v, 0.0);
}

}  // namespace

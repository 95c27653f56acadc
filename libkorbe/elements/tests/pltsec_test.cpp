// The plate section kernels against plate theory written out here: the section matrix of
// isotropic and rotated orthotropic laminae, the resultant patterns, Ivanov's yield function
// and its gradient by finite differences, the limit loads of stress-resultant and layered
// plasticity, the rule through the thickness, the geometric stiffness, the point masses, and
// the plate's strain-displacement matrix with its total-Lagrangian terms.
#include "elements/pltsec.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "control/workarr.h"
#include "elements/rules2d.h"

namespace {

using Vec8 = std::array<double, 8>;
using Mat = std::vector<std::vector<double>>;

constexpr double kE = 2.0e5, kNu = 0.3, kT = 0.02, kSy = 250.0;

size_t packed(int i, int j, int n) {
  if (i > j) std::swap(i, j);
  return static_cast<size_t>((i - 1) * n - (i - 1) * (i - 2) / 2 + (j - i + 1) - 1);
}
double& at(double* D, int r, int c) {
  return D[(r - 1) + 8 * (c - 1)];
}

// ELACON's plane-stress constants of an isotropic set.
struct Iso {
  double d9[9] = {}, d11 = 0, d12 = 0, g = 0, gs = 0, c1 = 0, c2 = 0, g2 = 0, fac = 0, bulk = 0;
  double propm[9] = {kE, kNu, kSy, 0, 7.8e-9, 0, 0, 0, 0};
  explicit Iso(double nu = kNu) {
    propm[1] = nu;
    double a15 = 0, a16 = 0;
    ELACON(0.0, propm, 2, 1, d9, d11, d12, g, gs, c1, c2, g2, fac, bulk, a15, a16);
  }
  void section(double* DS, double f, double t = kT) const {
    PLTSEC(DS, d9, f, 1.0, 1.0, d11, d12, g, gs, t, 1);
  }
  // DA = D a with the isotropic section diag(t Dm, t^3/12 Dm) of thickness kT; returns a' D a.
  double times(const double* a, double* DA) const {
    for (int b = 0; b < 2; ++b) {
      const double h = b == 0 ? kT : kT * kT * kT / 12;
      DA[3 * b] = h * (d11 * a[3 * b] + d12 * a[3 * b + 1]);
      DA[3 * b + 1] = h * (d12 * a[3 * b] + d11 * a[3 * b + 1]);
      DA[3 * b + 2] = h * g * a[3 * b + 2];
    }
    double ada = 0;
    for (int i = 0; i < 6; ++i) ada += a[i] * DA[i];
    return ada;
  }
};

// ---- PLTSEC ----

TEST(Pltsec, IsotropicBlocksFromTheElasticConstants) {
  Iso m;
  const double f = 0.37, a1 = 0.8, a2 = 0.6;
  double DS[64];
  PLTSEC(DS, m.d9, f, a1, a2, m.d11, m.d12, m.g, m.gs, kT, 1);
  const double d11 = f * kT * kE / (1 - kNu * kNu), G = kE / (2 * (1 + kNu));
  EXPECT_NEAR(at(DS, 1, 1), d11, 1e-9 * d11);
  EXPECT_NEAR(at(DS, 2, 2), d11, 1e-9 * d11);
  EXPECT_NEAR(at(DS, 1, 2), kNu * d11, 1e-9 * d11);
  EXPECT_NEAR(at(DS, 2, 1), kNu * d11, 1e-9 * d11);
  EXPECT_NEAR(at(DS, 3, 3), f * kT * G, 1e-9 * d11);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) {
      EXPECT_NEAR(at(DS, r + 3, c + 3), kT * kT / 12 * at(DS, r, c), 1e-12 * d11);
      EXPECT_EQ(at(DS, r, c + 3), 0.0);
    }
  EXPECT_NEAR(at(DS, 7, 7), a1 * f * kT * G / 1.2, 1e-6 * f * kT * G);
  EXPECT_NEAR(at(DS, 8, 8), a2 * f * kT * G / 1.2, 1e-6 * f * kT * G);
  EXPECT_EQ(at(DS, 7, 8), 0.0);
}

TEST(Pltsec, OrthotropicBlocksAreTheRotatedLamina) {
  const double Ea = 1.4e5, Eb = 1.0e4, nu = 0.3, Gab = 5.0e3, Ga3 = 5.0e3, Gb3 = 3.0e3;
  const double propm[9] = {Ea, nu, 0, 0, 0, Eb, Gab, Ga3, Gb3};
  for (double deg : {0.0, 30.0}) {
    SCOPED_TRACE(deg);
    const double th = deg * M_PI / 180, c = std::cos(th), s = std::sin(th);
    double d9[9], d11, d12, g, gs, a10, a11, a12, a13, a14, a15, a16;
    ELACON(th, propm, 2, 2, d9, d11, d12, g, gs, a10, a11, a12, a13, a14, a15, a16);
    const double f = 0.5, a1 = 0.9, a2 = 0.7;
    double DS[64];
    PLTSEC(DS, d9, f, a1, a2, d11, d12, g, gs, kT, 2);
    // The lamina in its axes and turned by theta: Qbar = T^-1 Q T^-T (engineering shear).
    const double A = 1 - nu * nu * Eb / Ea;
    const double Q11 = Ea / A, Q12 = nu * Eb / A, Q22 = Eb / A, Q66 = Gab;
    const double c2 = c * c, s2 = s * s;
    const double Qb[3][3] = {
        {Q11 * c2 * c2 + 2 * (Q12 + 2 * Q66) * s2 * c2 + Q22 * s2 * s2,
         (Q11 + Q22 - 4 * Q66) * s2 * c2 + Q12 * (s2 * s2 + c2 * c2),
         (Q11 - Q12 - 2 * Q66) * s * c2 * c + (Q12 - Q22 + 2 * Q66) * s2 * s * c},
        {0, Q11 * s2 * s2 + 2 * (Q12 + 2 * Q66) * s2 * c2 + Q22 * c2 * c2,
         (Q11 - Q12 - 2 * Q66) * s2 * s * c + (Q12 - Q22 + 2 * Q66) * s * c2 * c},
        {0, 0, (Q11 + Q22 - 2 * Q12 - 2 * Q66) * s2 * c2 + Q66 * (s2 * s2 + c2 * c2)}};
    for (int r = 0; r < 3; ++r)
      for (int k = r; k < 3; ++k) {
        const double want = f * kT * Qb[r][k];
        EXPECT_NEAR(at(DS, r + 1, k + 1), want, 1e-9 * Q11 * f * kT) << r << k;
        EXPECT_NEAR(at(DS, k + 1, r + 1), want, 1e-9 * Q11 * f * kT) << r << k;
        EXPECT_NEAR(at(DS, r + 4, k + 4), kT * kT / 12 * want, 1e-9 * Q11 * f * kT);
        EXPECT_NEAR(at(DS, k + 4, r + 4), kT * kT / 12 * want, 1e-9 * Q11 * f * kT);
      }
    EXPECT_DOUBLE_EQ(at(DS, 7, 7), a1 * f * kT * d9[6]);
    EXPECT_DOUBLE_EQ(at(DS, 7, 8), std::sqrt(a1 * a2) * f * kT * d9[7]);
    EXPECT_DOUBLE_EQ(at(DS, 8, 7), at(DS, 7, 8));
    EXPECT_DOUBLE_EQ(at(DS, 8, 8), a2 * f * kT * d9[8]);
  }
}

// ---- SECRES ----

TEST(Secres, PatternsByMaterialCode) {
  double DS[64];
  for (int c = 1; c <= 8; ++c)
    for (int r = 1; r <= 8; ++r) at(DS, r, c) = 1.0 + r + 10.0 * c;
  const double f = 0.5;
  const double eps[8] = {1, -2, 3, 0.5, -0.25, 2, 0.7, -1.1};
  auto want = [&](int mtmod) {
    Vec8 s{};
    auto on = [&](int r, int c) {
      const int br = (r - 1) / 3, bc = (c - 1) / 3;
      if (r >= 7 || c >= 7) return r >= 7 && c >= 7 && (mtmod != 1 || r == c);
      if (mtmod == 1) return br == bc && (r == c || ((r - 1) % 3 < 2 && (c - 1) % 3 < 2));
      return br == bc || mtmod >= 7;
    };
    for (int r = 1; r <= 8; ++r)
      for (int c = 1; c <= 8; ++c)
        if (on(r, c)) s[r - 1] += at(DS, r, c) * eps[c - 1] / f;
    return s;
  };
  for (int mtmod : {1, 2, 7}) {
    SCOPED_TRACE(mtmod);
    double out[8];
    SECRES(DS, eps, out, f, mtmod);
    const Vec8 w = want(mtmod);
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(out[i], w[i]) << i + 1;
  }
}

// ---- YLDGRD ----

// Ivanov's function written out.
double ivanov(const double* R, double sy, double t) {
  const double N0 = sy * t, M0 = sy * t * t / 4;
  auto q = [](double a, double b, double c) { return a * a + b * b - a * b + 3 * c * c; };
  const double Qt = q(R[0], R[1], R[2]) / (N0 * N0), Qm = q(R[3], R[4], R[5]) / (M0 * M0);
  const double Qtm =
      (R[0] * R[3] + R[1] * R[4] - 0.5 * R[0] * R[4] - 0.5 * R[1] * R[3] + 3 * R[2] * R[5]) /
      (N0 * M0);
  const double A = std::sqrt(Qm * Qm / 4 + Qtm * Qtm), E = Qt + static_cast<double>(0.48f) * Qm;
  const double D = Qm * Qt - Qtm * Qtm;
  return Qt + Qm / 2 + A - D / (4 * E) - 1;
}

struct Yield {
  double dl = 0, a[6] = {}, ada = 0, f = 0;
  Yield(const double* R, const double* de, double sy = kSy, double t = kT) {
    const Iso m;
    YLDGRD(R[0], R[1], R[2], R[3], R[4], R[5], de, sy, t, 1e-20, m.d11, m.d12, m.g, dl, a, ada, f);
  }
};

TEST(Yldgrd, LimitsOfPureBendingAndPureTension) {
  const double zero[6] = {};
  const double M0 = kSy * kT * kT / 4, N0 = kSy * kT;
  for (double mx : {0.3 * M0, M0, 1.7 * M0}) {
    const double R[8] = {0, 0, 0, mx, 0, 0, 0, 0};
    EXPECT_NEAR(Yield(R, zero).f, mx * mx / (M0 * M0) - 1, 1e-6) << mx;
  }
  const double R[8] = {N0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_NEAR(Yield(R, zero).f, 0.0, 1e-12);
  const double R2[8] = {0.5 * N0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_LT(Yield(R2, zero).f, 0.0);
  // Zero resultants and a section without yield stress: f = -1 and no multiplier.
  const double Z[8] = {};
  const Yield z(Z, zero);
  EXPECT_EQ(z.f, -1.0);
  EXPECT_EQ(z.dl, 0.0);
  const Yield n0(R, zero, 0.0);
  EXPECT_EQ(n0.f, -1.0);
  EXPECT_EQ(n0.dl, 0.0);
}

TEST(Yldgrd, GradientAndMultiplierAgreeWithFiniteDifferences) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-1, 1);
  const double N0 = kSy * kT, M0 = kSy * kT * kT / 4;
  Iso m;
  for (int trial = 0; trial < 10; ++trial) {
    double R[8] = {};
    for (int i = 0; i < 3; ++i) R[i] = 0.6 * N0 * u(rng), R[3 + i] = 0.6 * M0 * u(rng);
    double de[6];
    for (double& d : de) d = 1e-4 * u(rng);
    const Yield y(R, de);
    EXPECT_NEAR(y.f, ivanov(R, kSy, kT), 1e-12);
    double a[6];
    for (int i = 0; i < 6; ++i) {
      const double h = (i < 3 ? N0 : M0) * 1e-6;
      double p[8], q[8];
      std::copy(R, R + 8, p);
      std::copy(R, R + 8, q);
      p[i] += h, q[i] -= h;
      a[i] = (ivanov(p, kSy, kT) - ivanov(q, kSy, kT)) / (2 * h);
      EXPECT_NEAR(y.a[i], a[i], 1e-6 * std::fabs(a[i]) + 1e-9 / (i < 3 ? N0 : M0)) << i;
    }
    double da[6], num = 0;
    const double ada = m.times(a, da);
    for (int i = 0; i < 6; ++i) num += da[i] * de[i];
    EXPECT_NEAR(y.ada, ada, 1e-5 * ada);
    EXPECT_NEAR(y.dl, num / ada, 1e-5 * std::fabs(num / ada) + 1e-12);
  }
}

// ---- PLTRES ----

// One integration point of stress-resultant plasticity: its 18 WA words.
struct ResPoint {
  double w[18] = {};
  double DS[64] = {};
  Iso m;
  double dA = 1.0;
  int modex = 3;
  ResPoint() { w[16] = kSy; }
  Vec8 call(const Vec8& eps, int nostif = 1) {
    m.section(DS, dA);
    Vec8 sig{};
    PLTRES(w, w + 8, w[16], w[17], eps.data(), sig.data(), DS, modex, dA, m.d11, m.d12, m.g, m.gs,
           kT, 1e-20, nostif, 3);
    return sig;
  }
  int state() const { return intInReal(w[17]); }
};

TEST(Pltres, ElasticBelowModeThreeAndOnTheSurface) {
  ResPoint p;
  p.modex = 2;
  const Vec8 eps{0.05, 0.0, 0.0, 20.0, 0, 0, 0, 0};
  const Vec8 s = p.call(eps);
  EXPECT_EQ(p.state(), 1);
  double DS[64];
  p.m.section(DS, 1.0);
  EXPECT_NEAR(s[0], at(DS, 1, 1) * 0.05, 1e-9 * std::fabs(s[0]));
  EXPECT_NEAR(s[3], at(DS, 4, 4) * 20.0, 1e-9 * std::fabs(s[3]));
  // A stored state exactly on the surface and no increment: accepted elastically.
  ResPoint q;
  q.w[3] = kSy * kT * kT / 4;
  const Vec8 t = q.call({});
  EXPECT_EQ(q.state(), 1);
  EXPECT_EQ(t[3], kSy * kT * kT / 4);
}

// Drives strain component `drive` of a point in steps, with component `free` solved by Newton
// on a copy of the point so that its resultant stays zero; returns the final resultants.
template <class Point>
Vec8 driveUniaxial(Point& p, int drive, int free, double total, int steps) {
  Vec8 eps{}, s{};
  for (int k = 1; k <= steps; ++k) {
    eps[drive] = total * k / steps;
    for (int it = 0; it < 80; ++it) {
      Point trial = p;
      s = trial.call(eps);
      if (std::fabs(s[free]) < 1e-10 * (std::fabs(s[drive]) + 1e-30)) {
        p = trial;
        break;
      }
      eps[free] -= s[free] / at(trial.DS, free + 1, free + 1);
    }
  }
  return s;
}

TEST(Pltres, PureBendingAndUniaxialTensionSaturateAtTheLimits) {
  const double M0 = kSy * kT * kT / 4, N0 = kSy * kT;
  // Yield curvature of the section (My = 0): M0 / (D (1 - nu^2)) with D = E t^3 / 12 / (1-nu^2).
  const double ky = M0 / (kE * kT * kT * kT / 12);
  ResPoint b;
  const Vec8 m = driveUniaxial(b, 3, 4, 5 * ky, 50);
  EXPECT_EQ(b.state(), 2);
  EXPECT_NEAR(m[3], M0, 0.01 * M0);
  EXPECT_NEAR(m[4], 0.0, 1e-6 * M0);
  const double ey = N0 / (kE * kT);
  ResPoint n;
  const Vec8 t = driveUniaxial(n, 0, 1, 5 * ey, 50);
  EXPECT_EQ(n.state(), 2);
  EXPECT_NEAR(t[0], N0, 0.01 * N0);
  // The stored words are the final resultants and strains.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(n.w[i], t[i]);
  EXPECT_NE(n.w[8], 0.0);
}

TEST(Pltres, UnloadingIsElasticWithTheSectionStiffness) {
  ResPoint p;
  const double ky = kSy * kT * kT / 4 / (kE * kT * kT * kT / 12);
  Vec8 eps{0, 0, 0, 3 * ky, -0.3 * ky, 0, 0, 0};
  const Vec8 s1 = p.call(eps);
  ASSERT_EQ(p.state(), 2);
  Vec8 back = eps;
  back[3] -= 0.5 * ky;
  const Vec8 s2 = p.call(back, 0);
  EXPECT_EQ(p.state(), 1);
  double DS[64];
  p.m.section(DS, 1.0);
  for (int i = 0; i < 8; ++i) {
    const double want = s1[i] + at(DS, i + 1, 4) * (-0.5 * ky);
    EXPECT_NEAR(s2[i], want, 1e-9 * std::fabs(s1[3])) << i;
  }
  // An elastic point leaves the section matrix of PLTSEC untouched.
  for (int k = 0; k < 64; ++k) EXPECT_EQ(p.DS[k], DS[k]);
}

TEST(Pltres, PlasticTangentRemovesTheFlowDirection) {
  ResPoint p;
  const double ky = kSy * kT * kT / 4 / (kE * kT * kT * kT / 12);
  const Vec8 eps{1e-4, 0, 0, 2.0 * ky, 0.5 * ky, 0.3 * ky, 0, 0};
  const Vec8 s = p.call(eps, 0);
  ASSERT_EQ(p.state(), 2);
  // The gradient at the final resultants by finite differences of Ivanov's function written
  // out here (the correction needs only the final state).
  double DS0[64];
  p.m.section(DS0, 1.0);
  double a[6], da[6];
  const double N0 = kSy * kT, M0 = kSy * kT * kT / 4;
  for (int i = 0; i < 6; ++i) {
    const double h = (i < 3 ? N0 : M0) * 1e-6;
    Vec8 pp = s, qq = s;
    pp[i] += h, qq[i] -= h;
    a[i] = (ivanov(pp.data(), kSy, kT) - ivanov(qq.data(), kSy, kT)) / (2 * h);
  }
  Iso m;
  const double ada = m.times(a, da);
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 8; ++j) {
      const double want = at(DS0, i, j) - (i <= 6 && j <= 6 ? da[i - 1] * da[j - 1] / ada : 0.0);
      const double scale = std::sqrt(at(DS0, i, i) * at(DS0, j, j));
      EXPECT_NEAR(at(p.DS, i, j), want, 1e-6 * scale) << i << "," << j;
    }
  // The correction is singular along the flow: (DS - correction) D^-1... its product with a
  // leaves no component along D a, so a' DS_ep a is far below a' D a.
  double aKa = 0;
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) aKa += a[i - 1] * at(p.DS, i, j) * a[j - 1];
  EXPECT_LT(std::fabs(aKa), 1e-6 * ada);
}

// ---- PLTLAY ----

struct Layered {
  int ngt;
  std::vector<double> wb;
  double DS[64] = {};
  Iso m;
  double H = 0.0, dA = 1.0;
  int state = 0;
  explicit Layered(int n, double nu = kNu) : ngt(n), wb(8 * (n + 1), 0.0), m(nu) {
    for (int k = 0; k < std::max(n, 1); ++k) wb[8 * k + 6] = kSy;
  }
  Vec8 call(const Vec8& eps, int nostif = 0) {
    m.section(DS, dA);
    Vec8 sig{};
    const int ngt1 = ngt + 1;
    PLTLAY(wb.data(), eps.data(), sig.data(), DS, m.d9, 3, 4, state, ngt1, ngt, nostif, kT, dA, kE,
           m.propm[1], H, m.d11, m.d12, m.g, m.gs, m.c1, m.c2, m.g2, m.fac, m.bulk);
    return sig;
  }
};

TEST(Pltlay, ElasticSectionIsExactForEveryPointCount) {
  Iso m;
  const double Dm[3][3] = {{m.d11, m.d12, 0}, {m.d12, m.d11, 0}, {0, 0, m.g}};
  const Vec8 eps{2e-4, -1e-4, 5e-5, 0.01, -0.02, 0.005, 1e-4, -2e-4};
  for (int ngt : {2, 3, 5, 9}) {
    SCOPED_TRACE(ngt);
    Layered p(ngt);
    p.dA = 0.7;
    const Vec8 s = p.call(eps);
    EXPECT_EQ(p.state, 1);
    for (int r = 0; r < 3; ++r) {
      double n = 0, mm = 0;
      for (int c = 0; c < 3; ++c)
        n += kT * Dm[r][c] * eps[c], mm += kT * kT * kT / 12 * Dm[r][c] * eps[3 + c];
      EXPECT_NEAR(s[r], n, 1e-12 * kE * kT * 1e-4);
      EXPECT_NEAR(s[3 + r], mm, 1e-12 * kE * kT * kT * kT * 0.01);
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(at(p.DS, r + 1, c + 1), p.dA * kT * Dm[r][c], 1e-9 * kE * kT);
        EXPECT_NEAR(at(p.DS, r + 4, c + 4), p.dA * kT * kT * kT / 12 * Dm[r][c],
                    1e-9 * kE * kT * kT * kT);
        EXPECT_NEAR(at(p.DS, r + 1, c + 4), 0.0, 1e-12 * kE * kT * kT);
        EXPECT_NEAR(at(p.DS, r + 4, c + 1), 0.0, 1e-12 * kE * kT * kT);
      }
    }
    // Shear from the section's shear block; the resultants behind the thickness points.
    EXPECT_NEAR(s[6], m.gs * kT * eps[6], 1e-9 * m.gs * kT * 1e-4);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p.wb[8 * ngt + i], s[i]);
  }
}

TEST(Pltlay, PlasticLimitsWithoutHardening) {
  const double N0 = kSy * kT, My = kSy * kT * kT / 6;
  {
    Layered p(5);
    const Vec8 s = driveUniaxial(p, 0, 1, 5 * kSy / kE, 20);
    EXPECT_EQ(p.state, 2);
    EXPECT_NEAR(s[0], N0, 1e-6 * N0);
  }
  // Pure bending of a fibre section with free transverse fibres (nu = 0): the moment of the
  // elastic-plastic rectangle, 1.5 (1 - (ky / k)^2 / 3) My.
  const double ky = 2 * kSy / (kE * kT);
  for (double ratio : {2.0, 4.0}) {
    Layered p(21, 0.0);
    const Vec8 s = driveUniaxial(p, 3, 4, ratio * ky, 40);
    const double want = 1.5 * (1 - 1 / (3 * ratio * ratio)) * My;
    EXPECT_NEAR(s[3], want, 0.01 * want) << ratio;
  }
}

TEST(Pltlay, OneThicknessPointCarriesTheMembraneOnly) {
  Layered p(1);
  const Vec8 eps{2e-4, -1e-4, 5e-5, 0.01, -0.02, 0.005, 1e-4, -2e-4};
  const Vec8 s = p.call(eps);
  Iso m;
  EXPECT_NEAR(s[0], kT * (m.d11 * eps[0] + m.d12 * eps[1]), 1e-9 * kE * kT * 1e-4);
  EXPECT_NEAR(s[2], kT * m.g * eps[2], 1e-9 * kE * kT * 1e-4);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(s[i], 0.0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p.wb[8 + i], s[i]);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(p.wb[8 + i], 0.0);
  EXPECT_NEAR(at(p.DS, 4, 4), kT * kT * kT / 12 * m.d11, 1e-9 * kE * kT * kT * kT);
}

// ---- PLTGEO ----

TEST(Pltgeo, MembraneAndShearTermsOfTheDenseForm) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n : {4, 8}) {
    SCOPED_TRACE(n);
    const int ndof = 5 * n;
    std::vector<double> dt(3 * n);
    for (double& v : dt) v = u(rng);
    double S[8];
    for (double& v : S) v = u(rng);
    std::vector<double> K(ndof * (ndof + 1) / 2, 0.0);
    PLTGEO(K.data(), S, dt.data(), ndof);
    Mat W(ndof, std::vector<double>(ndof, 0.0));
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) {
        const double gx = dt[3 * i], gy = dt[3 * i + 1], hx = dt[3 * j], hy = dt[3 * j + 1];
        const double g = gx * (S[0] * hx + S[2] * hy) + gy * (S[2] * hx + S[1] * hy);
        for (int d = 0; d < 3; ++d) W[5 * i + d][5 * j + d] += g;
        const double c = (S[6] * gx + S[7] * gy) * dt[3 * j + 2];
        W[5 * i][5 * j + 3] += c;
        W[5 * i + 1][5 * j + 4] += c;
        if (i < j) W[5 * i + 3][5 * j] += c, W[5 * i + 4][5 * j + 1] += c;
      }
    for (int a = 0; a < ndof; ++a)
      for (int b = a; b < ndof; ++b)
        EXPECT_NEAR(K[packed(a + 1, b + 1, ndof)], W[a][b], 1e-14) << a << "," << b;
  }
}

// ---- PLTMAS ----

TEST(Pltmas, LumpedSharesAndTheSumsOfTheOtherForms) {
  const double dA = 0.3, rho = 7.8, t = 0.05, m = dA * rho * t, J = m * t * t / 12;
  struct Lump {
    int n, corners;
    double corner, other;
  };
  const Lump lumps[] = {
      {4, 4, m / 4, 0}, {8, 4, m / 12, m / 6}, {6, 3, m / 9, 2 * m / 9}, {3, 3, m / 3, 0}};
  for (const Lump& L : lumps) {
    std::vector<double> h(L.n, 1.0 / L.n), M(5 * L.n, 0.0);
    PLTMAS(M.data(), h.data(), dA, rho, t, 1, L.n, 5 * L.n, L.corners);
    for (int i = 0; i < L.n; ++i)
      for (int d = 0; d < 5; ++d)
        EXPECT_NEAR(M[5 * i + d], d >= 3 ? 0.0 : i < L.corners ? L.corner : L.other, 1e-15) << L.n;
  }
  const int n = 8, ndof = 40;
  const std::vector<double> h = {0.1, 0.05, 0.2, 0.15, 0.12, 0.08, 0.18, 0.12};
  for (int imass : {2, 3}) {
    SCOPED_TRACE(imass);
    Mat full(ndof, std::vector<double>(ndof, 0.0));
    if (imass == 2) {
      std::vector<double> M(ndof, 0.0);
      PLTMAS(M.data(), h.data(), dA, rho, t, 2, n, ndof, 4);
      for (int a = 0; a < ndof; ++a) full[a][a] = M[a];
    } else {
      std::vector<double> M(ndof * (ndof + 1) / 2, 0.0);
      PLTMAS(M.data(), h.data(), dA, rho, t, 3, n, ndof, 4);
      for (int a = 1; a <= ndof; ++a)
        for (int b = 1; b <= ndof; ++b) full[a - 1][b - 1] = M[packed(a, b, ndof)];
    }
    for (int d = 0; d < 5; ++d) {
      double s = 0;
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) s += full[5 * i + d][5 * k + d];
      EXPECT_NEAR(s, d < 3 ? m : J, 1e-15) << d;
    }
  }
}

// ---- PLTBMT, PLTDSG, PLTBNL ----

struct PlatePoint {
  int n = 8;
  std::vector<double> X, dt, B;
  PlatePoint() : X(24), dt(24), B(8 * 40) {
    const double xy[8][2] = {{2.1, 1.0}, {-0.1, 1.3}, {0.2, -0.2}, {1.9, 0.1},
                             {1.0, 1.2}, {0.0, 0.5},  {1.1, -0.1}, {2.0, 0.55}};
    for (int k = 0; k < 8; ++k) X[3 * k] = xy[k][0], X[3 * k + 1] = xy[k][1];
    const int mids[4] = {5, 6, 7, 8};
    double H[8], HD[16], r, s, w, xji[4], det;
    GAUSPT(mids, H, HD, r, s, w, n, 3, 3, 2, 3, 0);
    JACB2D(X.data(), HD, xji, det, 1, n);
    PLTBMT(B.data(), dt.data(), H, HD, xji, n);
  }
};

TEST(PlateKinematics, GradientsOfLinearFieldsAndTheStrainRows) {
  PlatePoint p;
  // Each of the five fields linear in x and y: f_c = a_c + b_c x + c_c y.
  const double c[5][3] = {{0.1, 0.3, -0.2},
                          {-0.2, 0.05, 0.4},
                          {0.3, -0.6, 0.25},
                          {0.0, 0.15, -0.35},
                          {0.2, -0.45, 0.1}};
  std::vector<double> U(40);
  for (int k = 0; k < 8; ++k)
    for (int d = 0; d < 5; ++d)
      U[5 * k + d] = c[d][0] + c[d][1] * p.X[3 * k] + c[d][2] * p.X[3 * k + 1];
  double GR[12];
  PLTDSG(GR, p.dt.data(), U.data(), p.n);
  // At the point: theta at (x, y) from the shape functions of the table's third row.
  double x = 0, y = 0;
  for (int k = 0; k < 8; ++k)
    x += p.dt[3 * k + 2] * p.X[3 * k], y += p.dt[3 * k + 2] * p.X[3 * k + 1];
  const double tx = c[3][0] + c[3][1] * x + c[3][2] * y, ty = c[4][0] + c[4][1] * x + c[4][2] * y;
  const double want[12] = {c[0][1], c[1][2],  c[0][2], c[1][1], c[4][1], -c[3][2],
                           c[4][2], -c[3][1], c[2][1], ty,      c[2][2], -tx};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(GR[i], want[i], 1e-13) << i + 1;
  // B U: the linear strains from the gradients.
  std::array<double, 8> e{};
  for (int col = 0; col < 40; ++col)
    for (int r = 0; r < 8; ++r) e[r] += p.B[8 * col + r] * U[col];
  const double strains[8] = {GR[0], GR[1],         GR[2] + GR[3], GR[4],
                             GR[5], GR[6] + GR[7], GR[8] + GR[9], GR[10] + GR[11]};
  for (int r = 0; r < 8; ++r) EXPECT_NEAR(e[r], strains[r], 1e-13) << r + 1;
}

TEST(PlateKinematics, TotalLagrangianRowsAreTheVariationOfTheGreenStrains) {
  PlatePoint p;
  std::vector<double> U(40), dU(40);
  for (int k = 0; k < 40; ++k) U[k] = 0.05 * std::sin(1.0 + k), dU[k] = std::cos(0.3 * k);
  // Green membrane strains at the displacements V.
  auto green = [&](const std::vector<double>& V) {
    double g[12];
    PLTDSG(g, p.dt.data(), V.data(), p.n);
    const double ux = g[0], vy = g[1], uy = g[2], vx = g[3], wx = g[8], wy = g[10];
    return std::array<double, 3>{ux + 0.5 * (ux * ux + vx * vx + wx * wx),
                                 vy + 0.5 * (uy * uy + vy * vy + wy * wy),
                                 uy + vx + ux * uy + vx * vy + wx * wy};
  };
  double GR[12];
  PLTDSG(GR, p.dt.data(), U.data(), p.n);
  std::vector<double> B = p.B;
  PLTBNL(B.data(), p.dt.data(), GR, p.n);
  const double h = 1e-4;
  std::vector<double> up(40), um(40);
  for (int k = 0; k < 40; ++k) up[k] = U[k] + h * dU[k], um[k] = U[k] - h * dU[k];
  const auto ep = green(up), em = green(um);
  for (int r = 0; r < 3; ++r) {
    double bd = 0;
    for (int col = 0; col < 40; ++col) bd += B[8 * col + r] * dU[col];
    // Central differences are exact for the quadratic Green strains.
    EXPECT_NEAR(bd, (ep[r] - em[r]) / (2 * h), 1e-9) << r + 1;
  }
  // Rows 4 to 8 are untouched.
  for (int col = 0; col < 40; ++col)
    for (int r = 3; r < 8; ++r) EXPECT_EQ(B[8 * col + r], p.B[8 * col + r]);
}

// ---- SECYLD, SECSTP, SECDMT ----

// The yield function at the limits of pure tension, pure bending and their combination
// (a N0, b M0: f = a^2 + b^2 / 2 + sqrt(b^4 / 4 + a^2 b^2) - 1), against the written-out
// function for general states, and -1 below the threshold or without a section.
TEST(Secyld, IvanovAtItsLimitsAndBelowTheThreshold) {
  const double N0 = kSy * kT, M0 = kSy * kT * kT / 4;
  struct Case {
    double a, b;
  };
  for (const Case c : {Case{1, 0}, Case{0, 1}, Case{2, 0}, Case{0.6, 0.7}, Case{-0.5, 1.2}}) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
    const double R[6] = {c.a * N0, 0, 0, c.b * M0, 0, 0};
    const double a2 = c.a * c.a, b2 = c.b * c.b;
    const double want = a2 + b2 / 2 + std::sqrt(b2 * b2 / 4 + a2 * b2) - 1;
    EXPECT_NEAR(SECYLD(R, N0, M0, 1e-20), want, 1e-12 * (1 + std::fabs(want)));
  }
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int k = 0; k < 5; ++k) {
    double R[8] = {};
    for (int i = 0; i < 3; ++i) R[i] = N0 * u(rng), R[3 + i] = M0 * u(rng);
    EXPECT_NEAR(SECYLD(R, N0, M0, 1e-20), ivanov(R, kSy, kT), 1e-12);
  }
  const double small[6] = {0.1 * N0, 0, 0, 0, 0, 0};  // E = Qt = 0.01
  EXPECT_EQ(SECYLD(small, N0, M0, 0.02), -1.0);
  EXPECT_NEAR(SECYLD(small, N0, M0, 0.005), -0.99, 1e-14);
  const double zero[6] = {};
  EXPECT_EQ(SECYLD(zero, N0, M0, 1e-20), -1.0);
  const double R[6] = {2 * N0, 0, 0, 0, 0, 0};
  EXPECT_EQ(SECYLD(R, 0.0, M0, 1e-20), -1.0);
  EXPECT_EQ(SECYLD(R, N0, -M0, 1e-20), -1.0);
}

// The fraction of an increment that reaches the surface: closed form for a force increment
// (0.5 N0 + r N0 = N0), interval halving for a force and moment increment from zero (to the
// tolerance 0.001 of f), and 0 from a state that is not inside.
TEST(Secstp, FractionThatReachesTheYieldSurface) {
  const double N0 = kSy * kT, M0 = kSy * kT * kT / 4;
  {
    const double old[6] = {0.5 * N0, 0, 0, 0, 0, 0}, inc[6] = {N0, 0, 0, 0, 0, 0};
    EXPECT_NEAR(SECSTP(old, inc, kSy, kT, 1e-20), 0.5, 1e-12);
  }
  {
    const double a = 1.5, b = 2.0;
    const double old[6] = {}, inc[6] = {a * N0, 0, 0, b * M0, 0, 0};
    const double r = SECSTP(old, inc, kSy, kT, 1e-20);
    const double g = a * a + b * b / 2 + std::sqrt(b * b * b * b / 4 + a * a * b * b);
    const double exact = 1 / std::sqrt(g);
    EXPECT_LE(std::fabs(r * r * g - 1), 0.001);
    EXPECT_NEAR(r, exact, 1e-3 * exact);
  }
  for (const double f : {1.0, 1.3}) {
    const double old[6] = {f * N0, 0, 0, 0, 0, 0}, inc[6] = {N0, 0, 0, 0, 0, 0};
    EXPECT_EQ(SECSTP(old, inc, kSy, kT, 1e-20), 0.0) << f;
  }
}

// The plastic correction of the isotropic section leaves a tangent that has no stiffness
// along the gradient, (DS - dA (D a)(D a)' / a'Da) a = 0, and touches nothing of the shear.
TEST(Secdmt, TangentHasNoStiffnessAlongTheGradient) {
  const Iso m;
  const double dA = 0.7;
  double DS[64];
  m.section(DS, dA);
  double before[64];
  std::copy(DS, DS + 64, before);
  const double a[6] = {0.3, -1.2, 0.8, 2.0, 0.5, -0.9};
  double da[6];
  const double ada = m.times(a, da);
  const int ld = 8;
  SECDMT(DS, ld, a, ada, dA, kT, m.d11, m.d12, m.g);
  double scale = 0;
  for (int i = 1; i <= 6; ++i) scale = std::max(scale, std::fabs(at(before, i, i)));
  for (int i = 1; i <= 6; ++i) {
    double s = 0;
    for (int j = 1; j <= 6; ++j) s += at(DS, i, j) * a[j - 1];
    EXPECT_NEAR(s, 0.0, 1e-12 * scale * 3) << i;
    for (int j = 1; j <= 6; ++j)
      EXPECT_NEAR(at(DS, i, j), at(before, i, j) - dA * da[i - 1] * da[j - 1] / ada,
                  1e-14 * scale);
  }
  for (int k = 0; k < 64; ++k) {
    if (k % 8 < 6 && k / 8 < 6) continue;
    EXPECT_EQ(DS[k], before[k]) << k;
  }
}

}  // namespace

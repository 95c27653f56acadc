// The 2-D constitutive matrix and the von Mises updates of one point (perfectly plastic
// PLAS2D, plane stress with hardening PSPLAS) against textbook plasticity: the consistency
// condition of the tangent, a finely stepped radial return as the reference path, the
// plastic incompressibility of plane stress and finite differences of the return.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "control/workarr.h"
#include "elements/plane2d.h"
#include "elements/rules2d.h"

namespace {

using Vec4 = std::array<double, 4>;

constexpr double kE = 1000.0, kNu = 0.3, kY = 3.0;

// The constants the element hands on, for the subtype.
struct Law {
  int istyp;
  double d11, d12, g, c1, c2, g2, fac, bulk;
  double dp[6] = {0, 0, 0, 0, 0, 0};
  explicit Law(int ISTYP) : istyp(ISTYP) {
    g2 = kE / (1 + kNu);
    g = g2 / 2;
    const double lam = kNu / (1 - 2 * kNu) * g2;
    if (ISTYP == 2) {
      d11 = kE / (1 - kNu * kNu);
      d12 = kNu * d11;
    } else {
      d11 = lam + g2;
      d12 = lam;
    }
    c1 = (1 - kNu) / (1 - 2 * kNu);
    c2 = kNu / (1 - 2 * kNu);
    fac = -kNu / (1 - kNu);
    bulk = kE / (3 - 6 * kNu);
  }
  int nstn() const { return istyp == 0 ? 4 : 3; }
  int nstr() const { return istyp == 2 ? 3 : 4; }
};

// D(i, j) of the 6 x 6 working matrix.
double at(const double* D, int i, int j) {
  return D[6 * (j - 1) + (i - 1)];
}

double mises2(const Vec4& s) {
  const double m = (s[0] + s[1] + s[3]) / 3;
  return 1.5 * ((s[0] - m) * (s[0] - m) + (s[1] - m) * (s[1] - m) + (s[3] - m) * (s[3] - m)) +
         3 * s[2] * s[2];
}

struct Point {
  Vec4 sig0{}, eps0{};
  double state = 0.0;
  double D[36];
};

// One PLAS2D call from the point's stored state to the strain eps.
Vec4 plas2d(const Law& L, Point& p, Vec4 eps, int modex = 3, int nomat1 = 0) {
  Vec4 sig{};
  PLAS2D(p.sig0.data(), p.eps0.data(), kY, p.state, eps.data(), sig.data(), p.D, L.dp, modex, 3,
         L.istyp, L.nstn(), L.nstr(), nomat1, L.d11, L.d12, L.g, 0.0, L.c1, L.c2, L.g2, L.fac,
         L.bulk);
  return sig;
}

// The textbook reference: isotropic elasticity in three dimensions and the radial return of a
// perfectly plastic von Mises material, over many equal steps of the strain path from e0 to
// e1 (components x, y, xy, z). Plane stress solves for the thickness strain in each step.
Vec4 reference(const Law& L, Vec4 sig, const Vec4& e0, const Vec4& e1, double* ez = nullptr) {
  const int n = 4000;
  const double G = L.g, lam = L.c2 * L.g2;
  double ezAcc = e0[3];
  for (int k = 0; k < n; ++k) {
    Vec4 d{};
    for (int c = 0; c < 4; ++c) d[c] = (e1[c] - e0[c]) / n;
    auto elastic = [&](const Vec4& de, const Vec4& s) {
      const double tr = de[0] + de[1] + de[3];
      return Vec4{s[0] + lam * tr + 2 * G * de[0], s[1] + lam * tr + 2 * G * de[1],
                  s[2] + G * de[2], s[3] + lam * tr + 2 * G * de[3]};
    };
    auto ret = [&](Vec4 s) {
      const double f = mises2(s);
      if (f <= kY * kY) return s;
      const double m = (s[0] + s[1] + s[3]) / 3, k = std::sqrt(kY * kY / f);
      return Vec4{m + k * (s[0] - m), m + k * (s[1] - m), k * s[2], m + k * (s[3] - m)};
    };
    if (L.istyp == 2) {
      // The thickness strain that leaves sigma_z zero after the return (bisection).
      double lo = -0.01, hi = 0.01;
      for (int it = 0; it < 60; ++it) {
        Vec4 dd = d;
        dd[3] = 0.5 * (lo + hi);
        (ret(elastic(dd, sig))[3] > 0 ? hi : lo) = dd[3];
      }
      d[3] = 0.5 * (lo + hi);
      ezAcc += d[3];
    } else if (L.istyp == 1) {
      d[3] = 0.0;
    }
    sig = ret(elastic(d, sig));
  }
  if (ez) *ez = ezAcc;
  return sig;
}

// ---- DMAT2D ----

TEST(Dmat2d, ElasticForms) {
  double none[4] = {0, 0, 0, 0}, D[36];
  const Law strain(1);
  DMAT2D(none, none, none, D, strain.dp, 1, 1, kY, 1, 3, strain.d11, strain.d12, strain.g, 0.0,
         strain.c1, strain.c2, strain.g2, strain.fac);
  static constexpr int idx[4] = {1, 2, 3, 6};
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      const double v =
          a == 2 || b == 2 ? (a == b ? strain.g : 0.0) : (a == b ? strain.d11 : strain.d12);
      EXPECT_EQ(at(D, idx[a], idx[b]), v) << a << b;
    }
  EXPECT_EQ(at(D, 4, 4), 0.0);
  const Law stress(2);
  DMAT2D(none, none, none, D, stress.dp, 1, 2, kY, 1, 3, stress.d11, stress.d12, stress.g, 0.0,
         stress.c1, stress.c2, stress.g2, stress.fac);
  EXPECT_EQ(at(D, 1, 1), stress.d11);
  EXPECT_EQ(at(D, 2, 1), stress.d12);
  EXPECT_EQ(at(D, 3, 3), stress.g);
  EXPECT_NEAR(at(D, 6, 1), kE * kNu / ((1 + kNu) * (1 - 2 * kNu)), 1e-9);
  EXPECT_NEAR(at(D, 6, 6), kE * (1 - kNu) / ((1 + kNu) * (1 - 2 * kNu)), 1e-9);
  Law ortho(2);
  const double dp[6] = {10, 2, 0.5, 8, -0.3, 3};
  DMAT2D(none, none, none, D, dp, 2, 2, kY, 1, 3, 0, 0, 0, 0.0, 0, 0, 0, 0);
  EXPECT_EQ(at(D, 1, 3), 0.5);
  EXPECT_EQ(at(D, 3, 1), 0.5);
  EXPECT_EQ(at(D, 3, 2), -0.3);
  EXPECT_EQ(at(D, 2, 2), 8.0);
  EXPECT_EQ(at(D, 6, 6), 1.0);
}

// The elastic-plastic tangent keeps a loading stress on the yield surface (the change of the
// von Mises function is zero to first order); an unloading increment gets the elastic matrix.
TEST(Dmat2d, TangentKeepsTheStressOnTheSurface) {
  const Vec4 sig = {2.0, -0.5, 0.8, 0.1};
  const double scale = kY / std::sqrt(mises2(sig));
  Vec4 s = sig;
  for (double& v : s) v *= scale;  // on the surface
  for (int istyp : {0, 1, 2}) {
    const Law L(istyp);
    Vec4 ss = s;
    if (istyp == 2) {
      ss = {1.9, -0.4, 0.9, 0.0};
      const double k = kY / std::sqrt(mises2(ss));
      for (double& v : ss) v *= k;
    }
    double eps[4] = {0, 0, 0, 0}, deps[4] = {0.002, -0.001, 0.0015, istyp == 0 ? 0.0005 : 0.0};
    double D[36];
    DMAT2D(ss.data(), eps, deps, D, L.dp, 1, istyp, kY, 2, L.nstn(), L.d11, L.d12, L.g, 0.0, L.c1,
           L.c2, L.g2, L.fac);
    static constexpr int idx[4] = {1, 2, 3, 6};
    const int n = istyp == 2 ? 3 : 4;
    Vec4 ds{};
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) ds[a] += at(D, idx[a], idx[b]) * deps[b];
    const double m = (ss[0] + ss[1] + ss[3]) / 3;
    const double df =
        (ss[0] - m) * ds[0] + (ss[1] - m) * ds[1] + (ss[3] - m) * ds[3] + 2 * ss[2] * ds[2];
    EXPECT_NEAR(df, 0.0, 1e-9) << istyp;
    if (istyp == 2) {
      // The condensed thickness strain went to the increment and the accumulator.
      EXPECT_EQ(eps[3], deps[3]);
      EXPECT_NE(deps[3], 0.0);
    }
    // Unloading: the elastic matrix.
    double un[4] = {-0.002, 0.001, -0.0015, 0.0};
    DMAT2D(ss.data(), eps, un, D, L.dp, 1, istyp, kY, 2, L.nstn(), L.d11, L.d12, L.g, 0.0, L.c1,
           L.c2, L.g2, L.fac);
    if (istyp != 2) {
      EXPECT_NEAR(at(D, 1, 1), L.c1 * L.g2, 1e-9);
      EXPECT_NEAR(at(D, 1, 2), L.c2 * L.g2, 1e-9);
      EXPECT_NEAR(at(D, 3, 3), L.g, 1e-12);
    } else {
      EXPECT_NEAR(at(D, 1, 1), kE / (1 - kNu * kNu), 1e-9);
      EXPECT_NEAR(at(D, 1, 2), kNu * kE / (1 - kNu * kNu), 1e-9);
      EXPECT_NEAR(un[3], L.fac * (un[0] + un[1]), 1e-15);
    }
  }
}

// ---- PLAS2D ----

// A trial stress exactly on the surface stays elastic; MODEX 2 never yields.
TEST(Plas2d, OnTheSurfaceAndLinearRuns) {
  const Law L(1);
  Point p;
  p.sig0 = {kY, 0, 0, 0};  // mean 1, deviator (2, -1, -1): f = 1.5 * 6 = 9 = Y^2 exactly
  const Vec4 s = plas2d(L, p, {0, 0, 0, 0});
  EXPECT_EQ(intInReal(p.state), 1);
  EXPECT_EQ(s, (Vec4{kY, 0, 0, 0}));
  Point q;
  const Vec4 big = plas2d(L, q, {0.5, 0.0, 0.0, 0.0}, 2);
  EXPECT_EQ(intInReal(q.state), 1);
  EXPECT_NEAR(big[0], L.d11 * 0.5, 1e-9);
}

// A stored elastic state of the point inside the surface (its strain e0 and stress s0) and
// the strain e1 of a turning increment from it whose elastic trial stress has OVER times the
// yield stress as its equivalent stress.
struct Overshoot {
  Vec4 e0, s0, e1;
};
Overshoot overshoot(const Law& L, Point& p, double over) {
  Overshoot o;
  o.e0 = {0.001, -0.0005, 0.0008, L.istyp == 0 ? 0.0004 : 0.0};
  o.s0 = plas2d(L, p, o.e0);
  EXPECT_EQ(intInReal(p.state), 1);
  const Vec4 dir = {-0.001, 0.0022, 0.0015, L.istyp == 0 ? -0.0006 : 0.0};
  auto trial = [&](double a) {
    Vec4 e = o.e0;
    for (int c = 0; c < 4; ++c) e[c] += a * dir[c];
    Point t = p;
    return std::sqrt(mises2(plas2d(L, t, e, 2)));
  };
  double a = 1.0;
  for (int it = 0; it < 60; ++it) a *= over * kY / trial(a);
  EXPECT_NEAR(trial(a), over * kY, 1e-9);
  o.e1 = o.e0;
  for (int c = 0; c < 4; ++c) o.e1[c] += a * dir[c];
  return o;
}

// Increments that overshoot the surface by factors 2, 3 and 10 in equivalent stress, along
// non-proportional paths, in plane strain and axisymmetry: the stored stress ends on the
// surface and close to the finely stepped reference.
TEST(Plas2d, YieldingIncrementsFollowTheReference) {
  for (int istyp : {1, 0}) {
    const Law L(istyp);
    for (double over : {2.0, 3.0, 10.0}) {
      Point p;
      const Overshoot o = overshoot(L, p, over);
      const Vec4 s1 = plas2d(L, p, o.e1);
      EXPECT_EQ(intInReal(p.state), 2);
      EXPECT_LE(mises2(s1), kY * kY * (1 + 1e-12)) << istyp << " " << over;
      EXPECT_EQ(p.sig0, s1);
      const Vec4 ref = reference(L, o.s0, o.e0, o.e1);
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(s1[c], ref[c], 0.01 * kY) << "ISTYP " << istyp << " x" << over << " c" << c;
    }
  }
}

// The textbook sub-stepped update of a yielding increment outside plane stress: the elastic
// fraction alpha where the elastic path from sig0 meets the surface (the root of the
// quadratic in alpha), then N equal forward steps of the rest with the Prandtl-Reuss tangent
// De - 3G / Y^2 s s^T (s the deviator, engineering shear entering once), each followed by the
// radial return of a stress outside the surface. All four components in 3-D form; in plane
// strain the strain across the plane stays zero.
Vec4 subStepped(const Law& L, const Vec4& sig0, const Vec4& de, int N) {
  const double G = L.g, lam = L.c2 * L.g2;
  auto elastic = [&](const Vec4& d) {
    const double tr = d[0] + d[1] + d[3];
    return Vec4{lam * tr + 2 * G * d[0], lam * tr + 2 * G * d[1], G * d[2],
                lam * tr + 2 * G * d[3]};
  };
  const Vec4 ds = elastic(de);
  // mises2(sig0 + alpha ds) = Y^2, by bisection on [0, 1].
  double lo = 0.0, hi = 1.0;
  for (int it = 0; it < 200; ++it) {
    const double a = 0.5 * (lo + hi);
    Vec4 t;
    for (int c = 0; c < 4; ++c) t[c] = sig0[c] + a * ds[c];
    (mises2(t) > kY * kY ? hi : lo) = a;
  }
  const double alpha = 0.5 * (lo + hi);
  Vec4 sig;
  for (int c = 0; c < 4; ++c) sig[c] = sig0[c] + alpha * ds[c];
  Vec4 d;
  for (int c = 0; c < 4; ++c) d[c] = de[c] * (1 - alpha) / N;
  const Vec4 dse = elastic(d);
  for (int k = 0; k < N; ++k) {
    const double m = (sig[0] + sig[1] + sig[3]) / 3;
    const Vec4 s = {sig[0] - m, sig[1] - m, sig[2], sig[3] - m};
    const double sd = s[0] * d[0] + s[1] * d[1] + s[2] * d[2] + s[3] * d[3];
    Vec4 next;
    for (int c = 0; c < 4; ++c)
      next[c] = sig[c] + dse[c] - (sd >= 0 ? 3 * G / (kY * kY) * s[c] * sd : 0.0);
    const double f = mises2(next);
    if (f > kY * kY) {
      const double mm = (next[0] + next[1] + next[3]) / 3, q = std::sqrt(kY * kY / f);
      next = {mm + q * (next[0] - mm), mm + q * (next[1] - mm), q * next[2],
              mm + q * (next[3] - mm)};
    }
    sig = next;
  }
  return sig;
}

// The number of sub-increments: truncate((sqrt f - Y) 20 / Y + 1), at most 40, f the trial
// value. The update equals the textbook sub-stepped one with that count, and not with one
// step more or less: overshoots of 2.02, 2.52, 3.02 and 10 times the yield stress take 21, 31,
// 40 and 40 steps.
TEST(Plas2d, SubIncrementCount) {
  struct Case {
    double over;
    int steps;
  };
  for (int istyp : {1, 0}) {
    const Law L(istyp);
    for (const Case& c : {Case{2.02, 21}, Case{2.52, 31}, Case{3.02, 40}, Case{10.0, 40}}) {
      SCOPED_TRACE(testing::Message() << "ISTYP " << istyp << " overshoot " << c.over);
      Point p;
      const Overshoot o = overshoot(L, p, c.over);
      Vec4 de;
      for (int k = 0; k < 4; ++k) de[k] = o.e1[k] - o.e0[k];
      const Vec4 got = plas2d(L, p, o.e1);
      ASSERT_EQ(intInReal(p.state), 2);
      auto gap = [&](int n) {
        const Vec4 want = subStepped(L, o.s0, de, n);
        double g = 0.0;
        for (int k = 0; k < 4; ++k) g = std::max(g, std::fabs(got[k] - want[k]));
        return g;
      };
      EXPECT_LT(gap(c.steps), 1e-10 * kY);
      EXPECT_GT(gap(c.steps + 1), 1e3 * gap(c.steps));
      EXPECT_GT(gap(c.steps - 1), 1e3 * gap(c.steps));
    }
  }
}

// Plane stress: the stress stays in the plane, ends on the surface, follows the reference, and
// the stored thickness strain is the elastic part plus the plastic part of an incompressible
// flow: ez = -(ex + ey) + (1 - 2 nu) (sx + sy) / E.
TEST(Plas2d, PlaneStressThicknessStrain) {
  const Law L(2);
  Point p;
  const Vec4 e1 = {0.012, -0.002, 0.004, 0.0};
  const Vec4 s1 = plas2d(L, p, e1);
  EXPECT_EQ(intInReal(p.state), 2);
  EXPECT_EQ(s1[3], 0.0);
  EXPECT_LE(mises2(s1), kY * kY * (1 + 1e-12));
  double ez = 0.0;
  const Vec4 ref = reference(L, {0, 0, 0, 0}, {0, 0, 0, 0}, e1, &ez);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(s1[c], ref[c], 0.01 * kY) << c;
  const double incompressible = -(e1[0] + e1[1]) + (1 - 2 * kNu) * (s1[0] + s1[1]) / kE;
  EXPECT_NEAR(p.eps0[3], incompressible, 0.01 * std::fabs(incompressible));
  EXPECT_NEAR(p.eps0[3], ez, 0.01 * std::fabs(ez));
}

// ---- PSPLAS ----

struct PsPoint {
  std::array<double, 4> sold{}, eold{};
  double sy = 10.0;
  int state = 0;
  double D[18];
};

constexpr double kH = 100.0;

std::array<double, 4> psplas(PsPoint& p, const std::array<double, 4>& enew, int modex = 3,
                             double H = kH) {
  const Law L(2);
  std::array<double, 4> sig{};
  PSPLAS(p.sold.data(), p.eold.data(), p.sy, p.state, enew.data(), sig.data(), p.D, L.dp, modex, 4,
         2, kE, kNu, H, 3, 3, 0, L.d11, L.d12, L.g, L.fac);
  return sig;
}

double q(const std::array<double, 4>& s) {
  return s[0] * s[0] + s[1] * s[1] - s[0] * s[1] + 3 * s[2] * s[2];
}

TEST(Psplas, ElasticAndOnTheSurface) {
  PsPoint a;
  const auto s = psplas(a, {0.5, 0.1, 0.2, 0.0}, 2);
  EXPECT_EQ(a.state, 1);
  EXPECT_EQ(a.sy, 10.0);
  const Law L(2);
  EXPECT_NEAR(s[0], L.d11 * 0.5 + L.d12 * 0.1, 1e-9);
  // A stored stress exactly on the surface and no increment: the plastic branch returns it.
  PsPoint b;
  b.sold = {10.0, 0.0, 0.0, 0.0};
  const auto t = psplas(b, {0, 0, 0, 0});
  EXPECT_EQ(b.state, 2);
  EXPECT_EQ(t[0], 10.0);
  EXPECT_EQ(t[1], 0.0);
  EXPECT_EQ(b.sy, 10.0);
}

// Uniaxial stress beyond yield without hardening ends on q = SY^2 with SY unchanged; with
// hardening the yield stress grows; a second call with the same strain changes nothing.
TEST(Psplas, ReturnAndRepeat) {
  PsPoint a;
  const auto s = psplas(a, {0.04, -0.012, 0.0, 0.0}, 3, 0.0);
  EXPECT_EQ(a.state, 2);
  EXPECT_NEAR(q(s), 100.0, 1e-9);
  EXPECT_EQ(a.sy, 10.0);
  PsPoint b;
  const auto t = psplas(b, {0.04, -0.012, 0.01, 0.0});
  EXPECT_GT(b.sy, 10.0);
  EXPECT_NEAR(q(t), b.sy * b.sy, 1e-8);
  const double sy = b.sy;
  const auto again = psplas(b, {0.04, -0.012, 0.01, 0.0});
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(again[c], t[c], 1e-9);
  EXPECT_NEAR(b.sy, sy, 1e-9);
}

// The tangent is the derivative of the returned stress with respect to the strain.
TEST(Psplas, ConsistentTangent) {
  const std::array<double, 4> e = {0.03, -0.004, 0.012, 0.0};
  PsPoint base;
  psplas(base, e);
  ASSERT_EQ(base.state, 2);
  const double h = 1e-7;
  for (int j = 0; j < 3; ++j) {
    std::array<double, 4> ep = e, em = e;
    ep[j] += h;
    em[j] -= h;
    PsPoint a, b;
    const auto sp = psplas(a, ep), sm = psplas(b, em);
    for (int i = 0; i < 3; ++i) {
      const double fd = (sp[i] - sm[i]) / (2 * h);
      EXPECT_NEAR(base.D[6 * j + i], fd, 1e-4 * kE) << "D(" << i + 1 << "," << j + 1 << ")";
    }
  }
}

}  // namespace

// The curve-based shell material against results worked out here: the yield coefficients on
// the four uniaxial yield points, equal work of the four curves by a Simpson integration of
// the fitted cubics, the rotation of a law against T Q T', and the section law at one point:
// elastic states, pure bending, a uniaxial plastic membrane state against its curve, the
// surface records, the tangent, and the pieces alone (curve evaluation, yield function and
// gradient by finite differences, the stress system).
#include "elements/shlmat.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "input/hypinp.h"

namespace {

struct CurveDef {
  int kind;
  std::vector<double> eps, sig;
};

constexpr double kE = 2000.0, kNu = 0.3, kEF = 0.05;

// A set of the four curves as the material input builds it: the curve blocks fitted by the
// input's own fit, the constants 9-17 given here, and 25-42 completed by the input.
std::vector<double> makeSet(const std::array<CurveDef, 4>& c, double nu = kNu, double G = 0.0,
                            double ef = kEF) {
  int pts = 0;
  for (const auto& k : c) pts += static_cast<int>(k.eps.size());
  const int nmp = 42 + 12 * pts;
  std::vector<double> P(static_cast<size_t>(nmp), 0.0);
  int b = 43;
  for (int k = 1; k <= 4; ++k) {
    const CurveDef& d = c[static_cast<size_t>(k - 1)];
    const int n = static_cast<int>(d.eps.size());
    P[static_cast<size_t>(2 * k - 2)] = n;
    P[static_cast<size_t>(2 * k - 1)] = d.kind;
    double* blk = &P[static_cast<size_t>(b - 1)];
    for (int i = 0; i < n; ++i) {
      blk[i] = d.sig[static_cast<size_t>(i)];
      blk[n + i] = d.eps[static_cast<size_t>(i)];
    }
    CRVFIT(blk, n, d.kind, k);
    b += 12 * n;
  }
  P[8] = nu;
  P[9] = G;
  P[12] = 7.8e-9;
  P[13] = ef;
  engineState().RUNOPT.IXTOUT = 0;
  CRVSUM(P.data(), nmp, 6, 1);
  return P;
}

// Four equal multilinear curves: von Mises with linear hardening to 0.05, flat beyond.
const CurveDef kBilinear{1, {0, 0.01, 0.05}, {0, 20, 28}};
std::vector<double> vonMises() {
  return makeSet({kBilinear, kBilinear, kBilinear, kBilinear});
}
// Four different curves; 1T and 2T curvilinear, 1C linear-curvilinear, 2C multilinear.
std::vector<double> mixed() {
  return makeSet({CurveDef{2, {0, 0.01, 0.02, 0.03, 0.05, 0.08}, {0, 20, 27, 31, 35, 38}},
                  CurveDef{3, {0, 0.011, 0.02, 0.035, 0.06}, {0, 22, 28, 33, 37}},
                  CurveDef{2, {0, 0.01, 0.015, 0.025, 0.04, 0.07}, {0, 14, 17, 20, 23, 26}},
                  CurveDef{1, {0, 0.012, 0.03, 0.06}, {0, 16.8, 21, 25}}},
                 0.25, 700.0);
}

// Curve c of a set: entry i of array m (1-based, as the input lays the block out).
struct Blk {
  const double* p;
  int n;
  double a(int m, int i) const { return p[(m - 1) * n + i - 1]; }
};
Blk blockOf(const std::vector<double>& P, int c) {
  int b = 43;
  for (int k = 1; k < c; ++k) b += 12 * static_cast<int>(P[static_cast<size_t>(2 * k - 2)]);
  return {&P[static_cast<size_t>(b - 1)], static_cast<int>(P[static_cast<size_t>(2 * c - 2)])};
}
// The stress of the fitted cubic and its slope at x (beyond the last point constant).
void cubic(const Blk& k, double x, double& s, double& ds) {
  int j = k.n;
  for (int i = 2; i <= k.n - 1; ++i)
    if (x <= k.a(2, i + 1)) {
      j = i;
      break;
    }
  if (j == k.n) {
    s = k.a(1, k.n);
    ds = 0.0;
    return;
  }
  const double d = x - k.a(2, j);
  s = k.a(1, j) + d * (k.a(3, j) + d * (k.a(4, j) + d * k.a(5, j)));
  ds = k.a(3, j) + d * (2 * k.a(4, j) + 3 * d * k.a(5, j));
}
// Inelastic work from point 2 to x: the integral of s (1 - s' / E0), Simpson on every
// segment.
double work(const Blk& k, double x) {
  const double E0 = k.a(3, 1);
  std::vector<double> knots = {k.a(2, 2)};
  for (int i = 3; i <= k.n; ++i)
    if (k.a(2, i) < x) knots.push_back(k.a(2, i));
  knots.push_back(x);
  double w = 0.0;
  for (size_t s = 0; s + 1 < knots.size(); ++s) {
    const double a = knots[s], b = knots[s + 1];
    const int n = 2000;
    const double h = (b - a) / n;
    for (int i = 0; i <= n; ++i) {
      double sg, ds;
      cubic(k, a + i * h + (i == n ? -1e-15 : i == 0 ? 1e-15 : 0.0), sg, ds);
      const double f = sg * (1 - ds / E0), wt = i == 0 || i == n ? 1 : i % 2 ? 4 : 2;
      w += wt * f * h / 3;
    }
  }
  return w;
}

// ---- HYPCOF ----

TEST(Hypcof, EqualCurvesGiveTheEquivalentStress) {
  const double Y4[4] = {25, 25, 25, 25};
  double H[6];
  HYPCOF(Y4, H, 1.0, 1.0);
  const double want[6] = {1, 1, -0.5, 3, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(H[i], want[i]) << i;
  const double s[3] = {3, -2, 1.5};
  EXPECT_DOUBLE_EQ(HYPFUN(H, s), 9 + 4 + 6 + 3 * 2.25);
}

TEST(Hypcof, TheFourUniaxialYieldPointsLieOnTheSurface) {
  const double Y4[4] = {20, 26, 13, 17};
  double H[6];
  HYPCOF(Y4, H, 0.7, 1.3);
  const double pts[4][3] = {{20, 0, 0}, {-26, 0, 0}, {0, 13, 0}, {0, -17, 0}};
  for (const auto& p : pts) EXPECT_NEAR(HYPFUN(H, p), 400.0, 1e-10) << p[0] << " " << p[1];
}

// ---- MATCRV ----

TEST(Matcrv, TheFourCurvesAtEqualWork) {
  const std::vector<double> P = mixed();
  const Blk t = blockOf(P, 1);
  // X in segment 2, a middle segment, the last one, and beyond the last point.
  for (double x : {0.013, 0.027, 0.07, 0.095}) {
    SCOPED_TRACE(x);
    int seg = 0;
    double y = 0;
    CRVEVL(P.data(), 1, x, seg, y);
    double eps4[4], sig4[4];
    MATCRV(P.data(), eps4, sig4, x, y, seg);
    EXPECT_EQ(eps4[0], x);
    EXPECT_EQ(sig4[0], y);
    const double w = work(t, x);
    ASSERT_GT(w, 0.0);
    for (int c = 2; c <= 4; ++c) {
      const Blk k = blockOf(P, c);
      EXPECT_NEAR(work(k, eps4[c - 1]), w, 1e-9 * w) << c;
      double s, ds;
      cubic(k, eps4[c - 1], s, ds);
      EXPECT_NEAR(sig4[c - 1], s, 1e-12 * s) << c;
    }
  }
}

TEST(Matcrv, TheLastPointOfOneTInEitherOfItsSegments) {
  const std::vector<double> P = mixed();
  const Blk t = blockOf(P, 1);
  double e1[4], s1[4], e2[4], s2[4];
  MATCRV(P.data(), e1, s1, t.a(2, t.n), t.a(1, t.n), t.n);
  MATCRV(P.data(), e2, s2, t.a(2, t.n), t.a(1, t.n), t.n - 1);
  for (int c = 1; c < 4; ++c) EXPECT_NEAR(e1[c], e2[c], 1e-12) << c;
}

// ---- ROTDMT ----

// T Q T' with T the stress transformation for the angle -theta, Q full and symmetric.
std::array<double, 6> rotated(const double* q, double th) {
  const double c = std::cos(-th), s = std::sin(-th);
  const double T[3][3] = {{c * c, s * s, 2 * s * c}, {s * s, c * c, -2 * s * c},
                          {-s * c, s * c, c * c - s * s}};
  const double Q[3][3] = {{q[0], q[1], q[2]}, {q[1], q[3], q[4]}, {q[2], q[4], q[5]}};
  double R[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) R[i][j] += T[i][k] * Q[k][l] * T[j][l];
  return {R[0][0], R[0][1], R[0][2], R[1][1], R[1][2], R[2][2]};
}

TEST(Rotdmt, EqualsTheTransformationOfTheLaw) {
  const double ortho[6] = {1500, 300, 77, 900, -55, 250};  // 13 and 23 not read
  const double full[6] = {1500, 300, 77, 900, -55, 250};
  const double orthoZero[6] = {1500, 300, 0, 900, 0, 250};
  for (double th : {0.0, 0.3, -0.9, 1.2, 2.5}) {
    SCOPED_TRACE(th);
    double out[6], c2, s2, cs;
    ROTDMT(out, ortho, c2, s2, cs, th, 2);
    std::array<double, 6> want = rotated(orthoZero, th);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i], want[i], 1e-10) << i;
    EXPECT_DOUBLE_EQ(c2, std::cos(th) * std::cos(th));
    EXPECT_DOUBLE_EQ(cs, std::cos(th) * std::sin(th));
    ROTDMT(out, full, c2, s2, cs, th, 5);
    want = rotated(full, th);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i], want[i], 1e-10) << "full " << i;
  }
}

// ---- HYPSHL ----

struct Point {
  std::vector<double> P;
  double WA[12] = {}, D[64] = {}, SIG[8] = {}, EPS[8] = {};
  double theta = 0.0, t = 0.1, w = 0.5, sc = 1.0;
  int iskip = 0, modex = 3, mtmod = 5, ngt = 6, isurf = 1, itan = 1;
  explicit Point(std::vector<double> p) : P(std::move(p)) {
    D[6 + 8 * 6] = 11.0;
    D[7 + 8 * 7] = 13.0;
    D[6 + 8 * 7] = D[7 + 8 * 6] = 2.0;
  }
  void run(const std::array<double, 8>& e) {
    std::copy(e.begin(), e.end(), EPS);
    const int nmp = static_cast<int>(P.size());
    HYPSHL(WA, P.data(), D, EPS, SIG, theta, t, w, sc, iskip, modex, mtmod, nmp, ngt, isurf,
           itan);
  }
  double d(int r, int c) const { return D[(r - 1) + 8 * (c - 1)]; }
  // The elastic law of the set in element axes.
  std::array<double, 6> elastic() const {
    const double q[6] = {P[26], P[27], 0, P[28], 0, P[29]};
    return rotated(q, theta);
  }
};

constexpr int kPk[6][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}};

// C e in element axes for the packed law c.
std::array<double, 3> times(const std::array<double, 6>& c, const double* e) {
  return {c[0] * e[0] + c[1] * e[1] + c[2] * e[2], c[1] * e[0] + c[3] * e[1] + c[4] * e[2],
          c[2] * e[0] + c[4] * e[1] + c[5] * e[2]};
}

TEST(Hypshl, BelowTheYieldSurfaceTheSectionIsElastic) {
  for (int ngt : {4, 6, 8, 10}) {
    for (double th : {0.0, 0.4}) {
      SCOPED_TRACE(std::to_string(ngt) + " " + std::to_string(th));
      Point p(mixed());
      p.ngt = ngt;
      p.theta = th;
      // Surface strains well below 0.01 in every direction.
      p.run({2e-3, -1e-3, 1.5e-3, 0.03, 0.02, -0.04, 1e-3, -2e-3});
      const std::array<double, 6> C = p.elastic();
      const std::array<double, 3> n = times(C, &p.EPS[0]), m = times(C, &p.EPS[3]);
      for (int i = 0; i < 3; ++i) {
        // The rule's single-precision points and weights: 1e-7 relative.
        EXPECT_NEAR(p.SIG[i], p.t * n[i], 1e-7 * std::abs(p.t * n[i])) << i;
        EXPECT_NEAR(p.SIG[3 + i], p.t * p.t * p.t / 12 * m[i],
                    1e-7 * std::abs(p.t * p.t * p.t / 12 * m[i])) << i;
      }
      for (int k = 0; k < 6; ++k) {
        const int r = kPk[k][0], c = kPk[k][1];
        const double cm = p.w * p.t * C[static_cast<size_t>(k)], cb = cm * p.t * p.t / 12;
        EXPECT_NEAR(p.d(r, c), cm, 1e-7 * std::abs(cm) + 1e-12);
        EXPECT_NEAR(p.d(r + 3, c + 3), cb, 1e-7 * std::abs(cb) + 1e-14);
        EXPECT_NEAR(p.d(r + 3, c), 0.0, 1e-12);
        EXPECT_EQ(p.d(c, r), p.d(r, c));
      }
      // Shear through D's shear block, per unit area.
      EXPECT_DOUBLE_EQ(p.SIG[6], (11.0 * 1e-3 + 2.0 * -2e-3) / p.w);
      EXPECT_DOUBLE_EQ(p.SIG[7], (2.0 * 1e-3 + 13.0 * -2e-3) / p.w);
      // The surface records: sigma = C e' of the top and bottom strains in material axes.
      for (int s = 0; s < 2; ++s) {
        const double z = (s == 0 ? 1 : -1) * p.t / 2;
        const double ez[3] = {p.EPS[0] + z * p.EPS[3], p.EPS[1] + z * p.EPS[4],
                              p.EPS[2] + z * p.EPS[5]};
        const double c = std::cos(th), sn = std::sin(th);
        const double em[3] = {ez[0] * c * c + ez[1] * sn * sn + ez[2] * c * sn,
                              ez[0] * sn * sn + ez[1] * c * c - ez[2] * c * sn,
                              2 * c * sn * (ez[1] - ez[0]) + ez[2] * (c * c - sn * sn)};
        const std::array<double, 6> Cm = {p.P[26], p.P[27], 0, p.P[28], 0, p.P[29]};
        const std::array<double, 3> sm = times(Cm, em);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.WA[5 * s + i], sm[static_cast<size_t>(i)], 1e-10);
        EXPECT_EQ(p.WA[5 * s + 4], 1.0);
      }
    }
  }
}

TEST(Hypshl, AnalysisTypesBelowThreeNeverYield) {
  Point p(vonMises());
  p.modex = 2;
  p.run({0.04, 0.0, 0.0, 0, 0, 0, 0, 0});
  EXPECT_NEAR(p.SIG[0], p.t * p.P[26] * 0.04, 1e-9);
  EXPECT_EQ(p.WA[4], 1.0);
  p.modex = 3;
  p.run({0.04, 0.0, 0.0, 0, 0, 0, 0, 0});
  EXPECT_LT(p.SIG[0], 0.5 * p.t * p.P[26] * 0.04);
}

TEST(Hypshl, PureBendingIsAntisymmetric) {
  for (double kappa : {0.05, 1.0}) {  // elastic, and plastic over most of the thickness
    SCOPED_TRACE(kappa);
    Point p(vonMises());
    p.run({0, 0, 0, kappa, -0.3 * kappa, 0.2 * kappa, 0, 0});
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.SIG[i], 0.0, 1e-12) << i;
    EXPECT_GT(std::abs(p.SIG[3]), 0.0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.WA[i], -p.WA[5 + i], 1e-9) << i;
    for (int r = 4; r <= 6; ++r)
      for (int c = 1; c <= 3; ++c) EXPECT_NEAR(p.d(r, c), 0.0, 1e-9) << r << c;
    if (kappa > 0.1) EXPECT_GE(p.WA[4], 2.0);
    else EXPECT_EQ(p.WA[4], 1.0);
  }
}

// With von Mises curves a uniaxial membrane state follows curve 1T.
TEST(Hypshl, UniaxialMembraneStateFollowsTheCurve) {
  const double sy = 20, et = (28.0 - 20.0) / 0.04;
  for (double e1 : {0.012, 0.02, 0.035, 0.048}) {
    SCOPED_TRACE(e1);
    Point p(vonMises());
    p.itan = 0;
    // e2 so that N2 = 0: secant steps.
    double a = -0.3 * e1, b = -0.5 * e1, fa, fb;
    p.run({e1, a, 0, 0, 0, 0, 0, 0});
    fa = p.SIG[1];
    p.run({e1, b, 0, 0, 0, 0, 0, 0});
    fb = p.SIG[1];
    for (int it = 0; it < 40 && std::abs(fb) > 1e-11; ++it) {
      const double c = b - fb * (b - a) / (fb - fa);
      a = b;
      fa = fb;
      b = c;
      p.run({e1, b, 0, 0, 0, 0, 0, 0});
      fb = p.SIG[1];
    }
    const double want = sy + et * (e1 - 0.01);
    EXPECT_NEAR(p.SIG[0] / p.t, want, 0.005 * want);
    EXPECT_NEAR(p.SIG[1], 0.0, 1e-9);
  }
}

TEST(Hypshl, NoHistoryLoadingUnloadingReloading) {
  Point p(mixed());
  const std::array<double, 8> e = {0.03, -0.01, 0.004, 0.2, -0.1, 0.05, 0, 0};
  p.run(e);
  double first[8], firstD[64];
  std::memcpy(first, p.SIG, sizeof first);
  std::memcpy(firstD, p.D, sizeof firstD);
  EXPECT_EQ(p.WA[4], 2.0);
  p.run({0.001, 0, 0, 0, 0, 0, 0, 0});
  p.run(e);
  EXPECT_EQ(std::memcmp(first, p.SIG, sizeof first), 0);
  EXPECT_EQ(std::memcmp(firstD, p.D, sizeof firstD), 0);
}

TEST(Hypshl, ZeroStrainAtTheTopKeepsItsRecord) {
  Point p(vonMises());
  for (double& v : p.WA) v = -7.0;
  const double em = 0.02;
  p.run({em, 0, 0, -2 * em / p.t, 0, 0, 0, 0});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.WA[i], -7.0) << i;
  EXPECT_EQ(p.WA[4], 1.0);
  EXPECT_GT(p.WA[5], 20.0);  // the bottom at 2 em is beyond yield
  EXPECT_EQ(p.WA[9], 2.0);
  EXPECT_EQ(p.WA[10], -7.0);
}

// The state words of the surface records: 1 elastic (with the strain ratio e1 (s / s0) / EF of
// the equivalent stress s), 2 beyond yield, 3 past the limit strain in tension, 4 in
// compression.
TEST(Hypshl, SurfaceStates) {
  struct Case {
    double e1, state;
  };
  for (const Case c : {Case{0.004, 1.0}, Case{0.03, 2.0}, Case{0.07, 3.0}, Case{-0.07, 4.0}}) {
    SCOPED_TRACE(c.e1);
    Point p(vonMises());
    p.run({c.e1, -kNu * c.e1, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(p.WA[4], c.state);
    EXPECT_EQ(p.WA[9], c.state);
    if (c.state == 1.0) {
      const double s1 = p.WA[0], s2 = p.WA[1];
      const double seq = std::sqrt(s1 * s1 + s2 * s2 - s1 * s2);
      EXPECT_NEAR(p.WA[3], 0.01 * seq / 20.0 / kEF, 1e-12);
    } else {
      EXPECT_EQ(p.WA[3] > 0.999999, c.state > 2.0) << p.WA[3];
    }
  }
}

// Cholesky test of a symmetric 3 x 3 (packed 11, 12, 13, 22, 23, 33).
bool positive(const std::array<double, 6>& a, double tol) {
  const double d1 = a[0];
  const double d2 = a[0] * a[3] - a[1] * a[1];
  const double d3 = a[0] * (a[3] * a[5] - a[4] * a[4]) - a[1] * (a[1] * a[5] - a[4] * a[2]) +
                    a[2] * (a[1] * a[4] - a[3] * a[2]);
  return d1 > -tol && d2 > -tol && d3 > -tol;
}

TEST(Hypshl, PlasticTangentIsSymmetricPositiveAndSofter) {
  for (double th : {0.0, 0.6}) {
    for (const std::array<double, 8>& e :
         {std::array<double, 8>{0.03, -0.012, 0, 0, 0, 0, 0, 0},
          std::array<double, 8>{0.02, 0.015, 0.01, 0, 0, 0, 0, 0},
          std::array<double, 8>{-0.025, 0.005, -0.02, 0.1, 0, 0, 0, 0}}) {
      SCOPED_TRACE(th);
      Point p(mixed());
      p.theta = th;
      p.run(e);
      ASSERT_EQ(p.WA[4], 2.0);
      std::array<double, 6> T, Cd;
      const std::array<double, 6> C = p.elastic();
      for (int k = 0; k < 6; ++k) {
        const int r = kPk[k][0], c = kPk[k][1];
        EXPECT_EQ(p.d(r, c), p.d(c, r));
        EXPECT_TRUE(std::isfinite(p.d(r, c)));
        T[static_cast<size_t>(k)] = p.d(r, c) / (p.w * p.t);
        Cd[static_cast<size_t>(k)] = C[static_cast<size_t>(k)] - T[static_cast<size_t>(k)];
      }
      const double scale = C[0];
      EXPECT_TRUE(positive(T, 0.0)) << T[0] << " " << T[3] << " " << T[5];
      std::array<double, 6> Cs = Cd;
      for (double& v : Cs) v /= scale;
      EXPECT_TRUE(positive(Cs, 1e-9)) << Cd[0] << " " << Cd[3] << " " << Cd[5];
    }
  }
}

TEST(Hypshl, TheIterationLimitsGiveFiniteResults) {
  // A limit strain so small that the difference steps are lost in rounding: neither iteration
  // converges.
  Point p(makeSet({kBilinear, kBilinear, kBilinear, kBilinear}, kNu, 0.0, 1e-40));
  p.run({0.03, -0.01, 0.005, 0.3, 0.1, 0, 0, 0});
  for (double v : p.SIG) EXPECT_TRUE(std::isfinite(v));
  for (double v : p.D) EXPECT_TRUE(std::isfinite(v));
  // Beyond the last point of the curves (constant stress).
  Point q(vonMises());
  q.run({0.2, -0.1, 0.0, 0, 0, 0, 0, 0});
  for (double v : q.SIG) EXPECT_TRUE(std::isfinite(v));
  for (double v : q.D) EXPECT_TRUE(std::isfinite(v));
}

// ---- the pieces ----

TEST(Hyptan, EqualPlasticMeasuresGiveTheElasticTangent) {
  HypEval a, b;
  a.Y = b.Y = 25;
  a.R = 1e-4;
  a.EPP = b.EPP = 0.003;
  const double H[6] = {1, 1, -0.5, 3, 0, 0};
  std::copy(H, H + 6, a.H);
  std::copy(H, H + 6, b.H);
  a.S[0] = 25;
  b.Y = 25.2;
  const double cmp[4] = {1 / kE, -kNu / kE, 1 / kE, 2 * (1 + kNu) / kE};
  const double C[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  double TP[9];
  int ok = -1;
  HYPTAN(a, b, cmp, C, TP, ok);
  EXPECT_EQ(ok, 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(TP[i], C[i]);
  b.EPP = 0.0031;
  HYPTAN(a, b, cmp, C, TP, ok);
  EXPECT_EQ(ok, 1);
  for (double v : TP) EXPECT_TRUE(std::isfinite(v));
}

TEST(Crvevl, KnotsAndExtrapolation) {
  const std::vector<double> P = mixed();
  for (int c = 1; c <= 4; ++c) {
    const Blk k = blockOf(P, c);
    for (int i = 2; i <= k.n; ++i) {
      int seg = 0;
      double s = 0;
      CRVEVL(P.data(), c, k.a(2, i), seg, s);
      EXPECT_NEAR(s, k.a(1, i), 1e-12 * k.a(1, i)) << c << " " << i;
    }
    // Below point 2: segment 2's cubic; beyond the last point: the last stress.
    int seg = 0;
    double s = 0;
    const double x = 0.5 * k.a(2, 2), d = x - k.a(2, 2);
    CRVEVL(P.data(), c, x, seg, s);
    EXPECT_EQ(seg, 2);
    EXPECT_NEAR(s, k.a(1, 2) + d * (k.a(3, 2) + d * (k.a(4, 2) + d * k.a(5, 2))), 1e-12);
    CRVEVL(P.data(), c, 2 * k.a(2, k.n), seg, s);
    EXPECT_EQ(seg, k.n);
    EXPECT_EQ(s, k.a(1, k.n));
  }
}

TEST(Hypfun, GradientByFiniteDifferences) {
  const double H[6] = {1.1, 0.8, -0.4, 2.7, 1.5, -2.0};
  const double s[3] = {12, -7, 5};
  double g[3];
  HYPGRD(H, s, g);
  for (int i = 0; i < 3; ++i) {
    double sp[3] = {s[0], s[1], s[2]}, sm[3] = {s[0], s[1], s[2]};
    sp[i] += 1e-4;
    sm[i] -= 1e-4;
    EXPECT_NEAR((HYPFUN(H, sp) - HYPFUN(H, sm)) / 2e-4, 2 * g[i], 1e-7) << i;
  }
}

TEST(Hypsig, SolvesItsSystem) {
  const double cmp[4] = {1 / kE, -kNu / kE, 1 / 1500.0, 1 / 700.0};
  const double H[6] = {1.1, 0.8, -0.4, 2.7, 1.5, -2.0};
  const double ep[3] = {0.02, -0.006, 0.011};
  const double r = 3e-4;
  double s[3];
  int ok = 0;
  HYPSIG(cmp, H, r, ep, s, ok);
  ASSERT_EQ(ok, 1);
  const double r1 = (cmp[0] + r * H[0]) * s[0] + (cmp[1] + r * H[2]) * s[1] + r * H[4] - ep[0];
  const double r2 = (cmp[1] + r * H[2]) * s[0] + (cmp[2] + r * H[1]) * s[1] + r * H[5] - ep[1];
  const double r3 = (cmp[3] + r * H[3]) * s[2] - ep[2];
  EXPECT_NEAR(r1, 0.0, 1e-12 * 0.02);
  EXPECT_NEAR(r2, 0.0, 1e-12 * 0.02);
  EXPECT_NEAR(r3, 0.0, 1e-12 * 0.02);
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  HYPSIG(zero, zero, r, ep, s, ok);
  EXPECT_EQ(ok, 0);
}

}  // namespace

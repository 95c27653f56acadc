// The elastic-perfectly plastic von Mises update of one point against closed forms, and the
// tangent it returns.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "elements/solid3d.h"
#include "solidfix.h"

using namespace solidfix;

namespace {

constexpr double kE = 2000.0, kNu = 0.3, kSy = 20.0;
const double kMu = kE / (2 * (1 + kNu)), kLam = kE * kNu / ((1 + kNu) * (1 - 2 * kNu));

// One stored point: stress, strain, yield stress.
struct Point {
  double sig[6] = {}, eps[6] = {};
  double sy = kSy;
  double out[6] = {}, dt[36] = {};
  int modex = 3;
  void update(const double* strain) {
    PLAS3D(sig, eps, sy, strain, out, dt, modex, kLam + 2 * kMu, kLam, kMu);
  }
};

double vonMises(const double* s) {
  const double p = (s[0] + s[1] + s[2]) / 3;
  const double a = s[0] - p, b = s[1] - p, c = s[2] - p;
  return std::sqrt(1.5 * (a * a + b * b + c * c) + 3 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]));
}

}  // namespace

TEST(Plas3d, ElasticIncrementsReturnTheTrialStressAndTheElasticMatrix) {
  const Mat De = isotropicD(kE, kNu);
  const double strain[6] = {1e-3, -2e-4, 3e-4, 1e-3, -5e-4, 2e-4};
  for (const int modex : {3, 2}) {
    Point pt;
    pt.modex = modex;
    // Inside the surface at MODEX 3; at MODEX 2 also far outside (no yield test).
    const double f = modex == 3 ? 1.0 : 100.0;
    double e[6];
    for (int i = 0; i < 6; ++i) e[i] = f * strain[i];
    pt.update(e);
    for (int i = 0; i < 6; ++i) {
      double ref = 0;
      for (int j = 0; j < 6; ++j) ref += De[i][j] * e[j];
      EXPECT_NEAR(pt.out[i], ref, 1e-12 * f * kE) << modex;
      EXPECT_EQ(pt.sig[i], pt.out[i]);
      EXPECT_EQ(pt.eps[i], e[i]);
      for (int j = 0; j < 6; ++j) EXPECT_NEAR(pt.dt[i + 6 * j], De[i][j], 1e-9) << modex;
    }
  }
}

TEST(Plas3d, LargeIncrementEndsOnTheYieldSurface) {
  Point pt;
  const double strain[6] = {0.2, -0.05, 0.01, 0.1, -0.03, 0.07};
  pt.update(strain);
  EXPECT_LE(vonMises(pt.out) * vonMises(pt.out) - kSy * kSy, 1e-6);
  EXPECT_NEAR(vonMises(pt.out), kSy, 1e-9);
  // The pressure stays elastic: K times the volumetric strain.
  const double K = kLam + 2.0 / 3.0 * kMu;
  EXPECT_NEAR((pt.out[0] + pt.out[1] + pt.out[2]) / 3, K * (0.2 - 0.05 + 0.01), 1e-9);
}

TEST(Plas3d, MixedNormalAndShearPathFollowsTheClosedForm) {
  // Deviatoric stretching e (1, -1/2, -1/2) beyond yield, then engineering shear gamma_xy with
  // the stretch held. Perfect plasticity under a fixed deviatoric strain-rate direction n2 turns
  // the stress deviator on the surface (radius R = sqrt(2/3) sigma_y) from n1 towards n2:
  // tan(alpha / 2) = exp(-2 mu q / R), q = gamma / sqrt(2), with sigma_xy = sigma_y cos(alpha) /
  // sqrt(3) and sigma_xx = 2/3 sigma_y sin(alpha).
  Point pt;
  const double ey = kSy / (3 * kMu);
  double strain[6] = {};
  const int n1 = 200;
  for (int i = 1; i <= n1; ++i) {
    const double e = 1.5 * ey * i / n1;
    strain[0] = e, strain[1] = strain[2] = -0.5 * e;
    pt.update(strain);
  }
  EXPECT_NEAR(pt.out[0], 2.0 / 3.0 * kSy, 1e-9);
  EXPECT_NEAR(pt.out[1], -kSy / 3.0, 1e-9);
  const double R = std::sqrt(2.0 / 3.0) * kSy;
  const double gmax = 2.0 * R / (2 * kMu) * std::sqrt(2.0);  // 2 mu q / R from 0 to 2
  const int n2 = 4000;
  double worst = 0;
  for (int i = 1; i <= n2; ++i) {
    strain[3] = gmax * i / n2;
    pt.update(strain);
    const double q = strain[3] / std::sqrt(2.0);
    const double alpha = 2.0 * std::atan(std::exp(-2 * kMu * q / R));
    worst = std::max({worst, std::fabs(pt.out[3] - kSy * std::cos(alpha) / std::sqrt(3.0)),
                      std::fabs(pt.out[0] - 2.0 / 3.0 * kSy * std::sin(alpha))});
  }
  EXPECT_LT(worst, 2e-3 * kSy);
  EXPECT_NEAR(vonMises(pt.out), kSy, 1e-9);
}

TEST(Plas3d, TangentPredictsASmallPlasticIncrement) {
  // After a plastic update the returned tangent times a further small loading increment is
  // the stress change of that increment (to first order), normal and shear components alike.
  Point pt;
  const double start[6] = {0.02, -0.004, 0.001, 0.012, -0.006, 0.008};
  pt.update(start);
  double dt[36];
  std::copy(pt.dt, pt.dt + 36, dt);
  const std::vector<double> before(pt.out, pt.out + 6);
  const double mix[6] = {1, -3, 2, -2, 3, 1};
  double d[6], strain[6];
  for (int i = 0; i < 6; ++i) {
    d[i] = 1e-5 * start[i] + 2e-7 * mix[i];
    strain[i] = start[i] + d[i];
  }
  pt.update(strain);
  for (int i = 0; i < 6; ++i) {
    double pred = 0;
    for (int j = 0; j < 6; ++j) pred += dt[i + 6 * j] * d[j];
    EXPECT_NEAR(pt.out[i] - before[i], pred, 1e-3 * kE * 1e-6) << i;
  }
}

TEST(Plas3d, StoredStressOutsideTheSurfaceGivesNoNaN) {
  // A stored stress just beyond the surface (within the return tolerance, or given as an
  // initial state) with a purely volumetric or a small deviatoric increment.
  const double cases[][6] = {{1e-4, 1e-4, 1e-4, 0, 0, 0}, {1e-5, -1e-5, 0, 2e-5, 0, 0}};
  for (const auto& de : cases) {
    Point pt;
    pt.sig[0] = kSy * 1.0000001;
    pt.update(de);
    for (double v : pt.out) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(vonMises(pt.out), kSy, 1e-6);
  }
}

// ---- the small routines of the kernels ----

namespace {

// D (6 x 6, column by column) of the Lame constants.
std::vector<double> isotropic(double lam2, double lam, double mu) {
  std::vector<double> d(36, 0.0);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) d[i + 6 * j] = lam;
    d[i + 6 * i] = lam2;
    d[i + 3 + 6 * (i + 3)] = mu;
  }
  return d;
}

std::vector<double> product(const std::vector<double>& d, const double* x) {
  std::vector<double> y(6, 0.0);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) y[i] += d[i + 6 * j] * x[j];
  return y;
}

}  // namespace

TEST(SolidHelpers, LameConstantsStressesAndDeviator) {
  const double E = 210000.0, nu = 0.3;
  double lam2 = 0.0, lam = 0.0, mu = 0.0;
  LAMECO(E, nu, lam2, lam, mu);
  EXPECT_DOUBLE_EQ(mu, E / (2.0 * (1.0 + nu)));
  EXPECT_DOUBLE_EQ(lam, E * nu / ((1.0 + nu) * (1.0 - 2.0 * nu)));
  EXPECT_DOUBLE_EQ(lam2, lam + 2.0 * mu);

  const double eps[6] = {1e-3, -2e-4, 5e-4, 3e-4, -1e-4, 7e-4};
  double sig[6];
  SIGISO(eps, sig, lam2, lam, mu);
  const std::vector<double> want = product(isotropic(lam2, lam, mu), eps);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(sig[i], want[i], 1e-9) << i;

  // A full symmetric D through its packed upper triangle.
  std::vector<double> d(36), packed;
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i <= j; ++i) d[i + 6 * j] = d[j + 6 * i] = 1.0 + i + 0.5 * j * j - 0.25 * i * j;
  for (int i = 0; i < 6; ++i)
    for (int j = i; j < 6; ++j) packed.push_back(d[i + 6 * j]);
  SIGANI(packed.data(), eps, sig);
  const std::vector<double> full = product(d, eps);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(sig[i], full[i], 1e-15) << i;

  double s[6];
  DEVST3(sig, s);
  EXPECT_NEAR(s[0] + s[1] + s[2], 0.0, 1e-15);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(s[i] - s[(i + 1) % 3], sig[i] - sig[(i + 1) % 3], 1e-15);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(s[i], sig[i]);
}

TEST(SolidHelpers, GlobalDerivativesClearTheWholeArray) {
  const double xji[9] = {2.0, 0.5, -1.0, 0.0, 3.0, 0.25, 1.5, -0.5, 4.0};
  const int nnod = 10;
  std::vector<double> hd(3 * nnod), g(63, 99.0);
  for (int k = 0; k < 3 * nnod; ++k) hd[k] = 0.1 * k - 1.0;
  GDER3D(xji, hd.data(), g.data(), nnod);
  for (int k = 0; k < nnod; ++k)
    for (int i = 0; i < 3; ++i) {
      double v = 0.0;
      for (int j = 0; j < 3; ++j) v += xji[i + 3 * j] * hd[j + 3 * k];
      EXPECT_NEAR(g[i + 3 * k], v, 1e-14) << i << " " << k;
    }
  for (int w = 3 * nnod; w < 63; ++w) EXPECT_EQ(g[w], 0.0) << w;
}

TEST(SolidHelpers, PlasticTangentByTheDirectionOfTheIncrement) {
  const double lam2 = 1346.0, lam = 577.0, mu = 384.5, sy = 25.0;
  const double sig[6] = {30.0, -5.0, 2.0, 4.0, -3.0, 1.5};
  double s[6];
  DEVST3(sig, s);
  const std::vector<double> De = isotropic(lam2, lam, mu);
  struct Case {
    const char* name;
    double sign;  // the increment along +s or -s
    int ielast;
    bool plastic;
  };
  const Case cases[] = {{"loading", 1.0, 0, true},
                        {"unloading", -1.0, 0, false},
                        {"elastic switch", 1.0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double de[6];
    for (int i = 0; i < 6; ++i) de[i] = c.sign * 1e-4 * s[i];
    std::vector<double> dt(36, -7.0);
    DPLA3D(sig, de, sy, lam2, lam, mu, dt.data(), c.ielast);
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 6; ++i) {
        const double want = De[i + 6 * j] - (c.plastic ? 3.0 * mu / (sy * sy) * s[i] * s[j] : 0.0);
        EXPECT_NEAR(dt[i + 6 * j], want, 1e-12) << i << " " << j;
      }
  }
}

// The orthotropic matrix of isotropic constants is the isotropic one, and its congruence by
// an orthogonal strain transformation leaves it so; a general congruence is Q^T D Q.
TEST(SolidHelpers, OrthotropicMatrixAndItsCongruence) {
  const double E = 1000.0, nu = 0.25, G = E / (2.0 * (1.0 + nu));
  const double c[9] = {E, E, E, nu, nu, nu, G, G, G};
  std::vector<double> d(36);
  ORTD66(c, d.data());
  double lam2 = 0.0, lam = 0.0, mu = 0.0;
  LAMECO(E, nu, lam2, lam, mu);
  const std::vector<double> iso = isotropic(lam2, lam, mu);
  for (int k = 0; k < 36; ++k) EXPECT_NEAR(d[k], iso[k], 1e-9) << k;

  std::vector<double> q(36);
  for (int k = 0; k < 36; ++k) q[k] = std::sin(1.0 + k) * 0.5;
  std::vector<double> r = d;
  ROTD66(r.data(), q.data());
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      double v = 0.0;
      for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b) v += q[a + 6 * i] * d[a + 6 * b] * q[b + 6 * j];
      EXPECT_NEAR(r[i + 6 * j], v, 1e-9 * std::max(1.0, std::fabs(v))) << i << " " << j;
    }
}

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

// Vector and tensor value helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/wpvec.h"
#include "model/zopvec.h"

namespace {

TEST(ZOpVec, BasicOperationsReturnTheirDestination) {
  const double a[3] = {1.0, -2.0, 0.0}, b[3] = {0.5, 4.0, -3.0};
  double d[3];
  EXPECT_EQ(ZOpVecNegate(d, a), d);
  EXPECT_EQ(d[0], -1.0);
  EXPECT_EQ(d[1], 2.0);
  EXPECT_TRUE(std::signbit(d[2]));  // 0 becomes -0
  EXPECT_EQ(ZOpVecDot(a, b), 0.5 - 8.0);
  EXPECT_EQ(ZOpVecScale(d, 2.0, a)[1], -4.0);
  EXPECT_EQ(ZOpVecAdd(d, a, b)[2], -3.0);
  EXPECT_EQ(ZOpVecSub(d, a, b)[1], -6.0);
  double c[3];
  ZOpVecCross(c, a, b);
  double ref[3];
  cross_product(a, b, ref);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c[i], ref[i]);
  double alias[3] = {1.0, -2.0, 0.0};
  ZOpVecCross(alias, alias, b);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(alias[i], ref[i]);
  EXPECT_DOUBLE_EQ(ZOpVecLength(b), std::sqrt(0.25 + 16.0 + 9.0));
}

TEST(ZOpVec, HalfCrossIsTheTriangleAreaVector) {
  // u, v, w: (w - v) x (u - v) / 2 for v = origin, w = (0, 2, 0), u = (3, 0, 0): (0, 0, -3).
  const double u[3] = {3, 0, 0}, v[3] = {0, 0, 0}, w[3] = {0, 2, 0};
  double d[3];
  EXPECT_EQ(ZOpHalfCross(d, u, v, w), d);
  EXPECT_EQ(d[0], 0.0);
  EXPECT_EQ(d[1], 0.0);
  EXPECT_EQ(d[2], -3.0);
}

TEST(ZOpVec, NormalizeSourceFirstAndZeroVectorKept) {
  const double a[3] = {0.0, 3.0, 4.0};
  double d[3];
  EXPECT_EQ(ZOpVecNormalize(a, d), d);
  EXPECT_DOUBLE_EQ(d[1], 0.6);
  EXPECT_DOUBLE_EQ(d[2], 0.8);
  const double z[3] = {0.0, 0.0, 0.0};
  double e[3] = {7, 7, 7};
  ZOpVecNormalize(z, e);
  EXPECT_EQ(e[0], 0.0);
  EXPECT_EQ(e[1], 0.0);
  EXPECT_EQ(e[2], 0.0);
}

TEST(ZOpVec, SixComponentHelpers) {
  double t[6];
  EXPECT_EQ(ZOpVec6Set(t, 1, 2, 3, 4, 5, 6), t);
  EXPECT_DOUBLE_EQ(ZOpTensorNorm(t), std::sqrt(1 + 4 + 9 + 2 * (16 + 25 + 36)));
  double s[6];
  ZOpVec6Copy(s, t);
  ZOpVec6Scale(s, -0.5, s);  // in place
  EXPECT_EQ(s[5], -3.0);
  ZOpVec6Clear(s);
  for (double x : s) EXPECT_EQ(x, 0.0);
  const float f[6] = {0.1f, 1, 2, 3, 4, 5};
  ZOpVec6Widen(s, f);
  EXPECT_EQ(s[0], static_cast<double>(0.1f));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ZOpZeroTensor[i], 0.0);
  EXPECT_EQ(ZOpUnitTensor[0], 1.0);
  EXPECT_EQ(ZOpUnitTensor[2], 1.0);
  EXPECT_EQ(ZOpUnitTensor[3], 0.0);
}

TEST(ZOpTensor, PrincipalDifferenceOfSections) {
  struct Case {
    float dir[3];
    float t[6];
    double expected;
  };
  const Case cases[] = {
      {{0, 0, 1}, {3, 1, 7, 0, 0, 0}, 2.0},
      {{0, 0, 1}, {1, 1, 0, 1, 0, 0}, 2.0},
      {{0, 0, 5}, {3, 1, 7, 0, 0, 0}, 2.0},  // the direction's length does not matter
      {{0, 0, 1}, {0, 0, 0, 0, 0, 0}, 0.0},  // zero tensor
      {{0, 0, 0}, {3, 1, 7, 0, 0, 0}, 0.0},  // zero direction
      // Along x the frame comes from (0, 1, 0): the yy, zz, yz section [[2, 1], [1, 6]],
      // eigenvalues 4 +- sqrt(5).
      {{1, 0, 0}, {100, 2, 6, 0, 0, 1}, 2.0 * std::sqrt(5.0)},
      {{-2, 0, 0}, {100, 2, 6, 0, 0, 1}, 2.0 * std::sqrt(5.0)},
      // Isotropic tensor: no difference in any plane.
      {{0.3f, -0.4f, 0.5f}, {2, 2, 2, 0, 0, 0}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dir[0] << "," << c.dir[1] << "," << c.dir[2]);
    EXPECT_NEAR(ZOpPrincipalDifference(c.dir, c.t), c.expected, 1e-12);
  }
}

TEST(ZOpTensor, PrincipalDifferenceAgainstEigenSolverOfTheSection) {
  // Oblique direction: project the tensor onto an independent in-plane basis and compare with
  // the eigenvalues of the 2 x 2 section from JACOBI.
  const float dir[3] = {1.0f, 2.0f, -2.0f};
  const float tf[6] = {4.0f, -1.0f, 2.5f, 0.75f, -1.25f, 3.0f};
  const double n[3] = {1.0 / 3, 2.0 / 3, -2.0 / 3};
  double e1[3] = {2.0 / 3, 1.0 / 3, 2.0 / 3};  // unit and perpendicular to n
  double e2[3];
  cross_product(n, e1, e2);
  double t[6];
  ZOpVec6Widen(t, tf);
  const double T[3][3] = {{t[0], t[3], t[4]}, {t[3], t[1], t[5]}, {t[4], t[5], t[2]}};
  auto quad = [&](const double* x, const double* y) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s += x[i] * T[i][j] * y[j];
    return s;
  };
  double m[4] = {quad(e1, e1), quad(e1, e2), quad(e2, e1), quad(e2, e2)};
  double d[2], v[4];
  JACOBI(2, m, d, v);
  EXPECT_NEAR(ZOpPrincipalDifference(dir, tf), d[0] - d[1], 1e-6);
}

TEST(ZOpTensor, DiagonalShift) {
  float a[6] = {-1, 2, 3, 0.5f, 0, 0};
  ZOpDiagonalShift(a);
  const float ea[6] = {1, 4, 5, 0.5f, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], ea[i]) << i;

  float z[6] = {0, 0, 0, 0, 0, 0};
  ZOpDiagonalShift(z);
  for (float x : z) EXPECT_EQ(x, 0.0f);

  // Positive diagonal, shear -3 dominates: m = 2 * 3.
  float b[6] = {1, 1, 1, 0, -3, 0};
  ZOpDiagonalShift(b);
  EXPECT_EQ(b[0], 7.0f);
  EXPECT_EQ(b[4], -3.0f);

  // A NaN component fails its comparison and leaves the running maximum.
  float c[6] = {std::numeric_limits<float>::quiet_NaN(), -2, 0, 0, 0, 0};
  ZOpDiagonalShift(c);
  EXPECT_TRUE(std::isnan(c[0]));
  EXPECT_EQ(c[1], 2.0f);

  // The shift does not change the principal difference of any section.
  const float dir[3] = {0.2f, 0.7f, -0.1f};
  float t[6] = {-5, 1, 2, 0.3f, -0.2f, 0.6f};
  const double before = ZOpPrincipalDifference(dir, t);
  ZOpDiagonalShift(t);
  EXPECT_NEAR(ZOpPrincipalDifference(dir, t), before, 1e-5);
}

TEST(ZOpTensor, Phase) {
  EXPECT_EQ(ZOpPhase(1.0, 1.0), 6.2831852);
  EXPECT_EQ(ZOpPhase(2.0, 4.0), 6.2831852 / 4.0 * 2.0);
}

}  // namespace

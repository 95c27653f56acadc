// Vector helpers and the Jacobi eigen solver: eigenpairs checked against the original matrix
// (residual, orthonormality, order) and against closed forms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "model/wpvec.h"

namespace {

TEST(WpVector, CopyDifferenceAndAliasing) {
  const double a[4] = {1.0, -2.0, 3.5, 0.0};
  double b[4] = {0.5, 0.5, 0.5, 0.5};
  double out[4];
  vector_difference(a, b, out, 4);
  EXPECT_EQ(out[0], 0.5);
  EXPECT_EQ(out[1], -2.5);
  EXPECT_EQ(out[2], 3.0);
  EXPECT_EQ(out[3], -0.5);
  vector_difference(a, b, b, 4);  // out == b
  EXPECT_EQ(b[1], -2.5);
  double c[4] = {9, 9, 9, 9};
  vector_copy(a, c, 3);
  EXPECT_EQ(c[2], 3.5);
  EXPECT_EQ(c[3], 9.0);  // only n entries
}

TEST(WpVector, NormalizeReturnsLengthAndKeepsTinyVectors) {
  double v[3] = {3.0, 0.0, -4.0};
  EXPECT_DOUBLE_EQ(normalize_vector(v, 3), 5.0);
  EXPECT_DOUBLE_EQ(v[0], 0.6);
  EXPECT_DOUBLE_EQ(v[2], -0.8);

  double zero[3] = {0.0, 0.0, 0.0};
  EXPECT_EQ(normalize_vector(zero, 3), 0.0);
  EXPECT_EQ(zero[0], 0.0);

  // Sum of squares 3e-52 is below the 1e-50 floor: unchanged.
  double tiny[3] = {1e-26, 1e-26, 1e-26};
  EXPECT_EQ(normalize_vector(tiny, 3), 0.0);
  EXPECT_EQ(tiny[1], 1e-26);
  // 1e-24 squared is 1e-48: above the floor, normalised.
  double small[2] = {1e-24, 0.0};
  EXPECT_DOUBLE_EQ(normalize_vector(small, 2), 1e-24);
  EXPECT_DOUBLE_EQ(small[0], 1.0);
}

TEST(WpVector, CrossProductMayOverwriteEitherInput) {
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  double out[3];
  cross_product(x, y, out);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 0.0);
  EXPECT_EQ(out[2], 1.0);

  double a[3] = {1.0, 2.0, 3.0};
  const double b[3] = {-2.0, 0.5, 4.0};
  // a x b = (2*4 - 3*0.5, 3*(-2) - 1*4, 1*0.5 - 2*(-2)) = (6.5, -10, 4.5)
  cross_product(a, b, a);
  EXPECT_EQ(a[0], 6.5);
  EXPECT_EQ(a[1], -10.0);
  EXPECT_EQ(a[2], 4.5);
  double c[3] = {-2.0, 0.5, 4.0};
  const double d[3] = {1.0, 2.0, 3.0};
  cross_product(d, c, c);
  EXPECT_EQ(c[0], 6.5);
  EXPECT_EQ(c[1], -10.0);
  EXPECT_EQ(c[2], 4.5);
}

// Runs JACOBI on a copy of m and checks: descending values, orthonormal columns, and
// |M v_k - d_k v_k| small for the original matrix.
void checkEigen(int n, const std::vector<double>& m, std::vector<double>* dOut = nullptr,
                std::vector<double>* vOut = nullptr) {
  std::vector<double> a = m, d(n), v(n * n);
  JACOBI(n, a.data(), d.data(), v.data());
  double scale = 0.0;
  for (double x : m) scale = std::max(scale, std::fabs(x));
  const double tol = 1e-12 * std::max(scale, 1.0) * n;
  for (int k = 0; k + 1 < n; ++k) EXPECT_GE(d[k], d[k + 1]) << "order at " << k;
  for (int k = 0; k < n; ++k) {
    for (int l = 0; l < n; ++l) {
      double dot = 0.0;
      for (int i = 0; i < n; ++i) dot += v[i * n + k] * v[i * n + l];
      EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-12) << "columns " << k << ", " << l;
    }
    for (int i = 0; i < n; ++i) {
      double mv = 0.0;
      for (int j = 0; j < n; ++j) mv += m[i * n + j] * v[j * n + k];
      EXPECT_NEAR(mv, d[k] * v[i * n + k], tol) << "pair " << k << " row " << i;
    }
  }
  // The diagonal and the part below it are left as they were.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) EXPECT_EQ(a[i * n + j], m[i * n + j]);
  if (dOut) *dOut = d;
  if (vOut) *vOut = v;
}

TEST(WpJacobi, KnownSpectra) {
  struct Case {
    int n;
    std::vector<double> m;
    std::vector<double> values;  // descending
  };
  const double r2 = std::sqrt(2.0);
  const Case cases[] = {
      {2, {2, 1, 1, 2}, {3, 1}},
      {2, {0, 1, 1, 0}, {1, -1}},
      {3, {2, -1, 0, -1, 2, -1, 0, -1, 2}, {2 + r2, 2, 2 - r2}},
      {3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {3, 0, 0}},  // repeated eigenvalue
      {3, {4, 0, 0, 0, 4, 0, 0, 0, 4}, {4, 4, 4}},
      {3, {1e6, 1, 0, 1, 1e-6, 0, 0, 0, -1e6}, {1e6 + 1e-6, 1e-6 - 1e-6, -1e6}},
      {1, {-7.5}, {-7.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.n << " first=" << c.m[0]);
    std::vector<double> d;
    checkEigen(c.n, c.m, &d);
    for (int k = 0; k < c.n; ++k) EXPECT_NEAR(d[k], c.values[k], 1e-9 * std::max(1.0, std::fabs(c.values[k])));
  }
}

TEST(WpJacobi, DiagonalMatrixIsOnlySorted) {
  std::vector<double> a = {1, 0, 0, 0, 5, 0, 0, 0, 3};
  std::vector<double> d(3), v(9);
  JACOBI(3, a.data(), d.data(), v.data());
  EXPECT_EQ(d, (std::vector<double>{5, 3, 1}));
  // v is the permutation taking the old positions 1, 2, 0 to 0, 1, 2.
  EXPECT_EQ(v, (std::vector<double>{0, 0, 1, 1, 0, 0, 0, 1, 0}));
}

TEST(WpJacobi, EqualValuesMoveTheLastForward) {
  // Diagonal (2, 2, 1): for position 0 the last of the equal largest values wins, so the
  // columns of positions 0 and 1 are exchanged.
  std::vector<double> a = {2, 0, 0, 0, 2, 0, 0, 0, 1};
  std::vector<double> d(3), v(9);
  JACOBI(3, a.data(), d.data(), v.data());
  EXPECT_EQ(d, (std::vector<double>{2, 2, 1}));
  EXPECT_EQ(v, (std::vector<double>{0, 1, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(WpJacobi, RandomSymmetricMatricesAgainstConstructedSpectra) {
  // M = Q diag(lambda) Q^T with Q a product of two Householder reflections: the spectrum is
  // known independently of the solver.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n : {2, 3, 4, 6, 9}) {
    for (int trial = 0; trial < 5; ++trial) {
      std::vector<double> q(n * n, 0.0);
      for (int i = 0; i < n; ++i) q[i * n + i] = 1.0;
      for (int h = 0; h < 2; ++h) {
        std::vector<double> w(n);
        double ww = 0.0;
        for (double& x : w) {
          x = u(rng);
          ww += x * x;
        }
        std::vector<double> nq(n * n);
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k)
              s += ((i == k ? 1.0 : 0.0) - 2.0 * w[i] * w[k] / ww) * q[k * n + j];
            nq[i * n + j] = s;
          }
        q = nq;
      }
      std::vector<double> lambda(n);
      for (double& l : lambda) l = 10.0 * u(rng);
      std::vector<double> m(n * n, 0.0);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          for (int k = 0; k < n; ++k) m[i * n + j] += q[i * n + k] * lambda[k] * q[j * n + k];
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) m[i * n + j] = m[j * n + i];  // exactly symmetric
      SCOPED_TRACE(testing::Message() << "n=" << n << " trial=" << trial);
      std::vector<double> d;
      checkEigen(n, m, &d);
      std::sort(lambda.begin(), lambda.end(), std::greater<>());
      for (int k = 0; k < n; ++k) EXPECT_NEAR(d[k], lambda[k], 1e-10);
    }
  }
}

// A matrix that never becomes diagonal (NaN entries) stops the run after 80 sweeps.
void jacobiOnNan() {
  std::fflush(stdout);
  dup2(2, 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> a = {1, nan, 0, nan, 2, 0, 0, 0, 3};
  std::vector<double> d(3), v(9);
  JACOBI(3, a.data(), d.data(), v.data());
}

TEST(WpJacobiDeathTest, NonConvergenceStopsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(jacobiOnNan(), testing::ExitedWithCode(1),
              "^ Convergence is not achieved in routine JACOBI !\n");
}

}  // namespace

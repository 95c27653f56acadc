// Orthotropic material preparation and the strain transformation, against the rotation of the
// fourth-order elasticity tensor.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "control/engstop.h"
#include "elements/solid3d.h"
#include "solidfix.h"

using namespace solidfix;

namespace {

struct Ortho {
  double e1, e2, e3, nu12, nu23, nu13, g12, g13, g23;
};
constexpr Ortho kOrtho{3000, 1500, 1200, 0.35, 0.42, 0.3, 800, 700, 500};

// Material-axis stiffness from the full 6 x 6 compliance.
Mat axisStiffness(const Ortho& m) {
  Mat c = zeros(6, 6);
  c[0][0] = 1 / m.e1, c[1][1] = 1 / m.e2, c[2][2] = 1 / m.e3;
  c[0][1] = c[1][0] = -m.nu12 / m.e1;
  c[0][2] = c[2][0] = -m.nu13 / m.e1;
  c[1][2] = c[2][1] = -m.nu23 / m.e2;
  c[3][3] = 1 / m.g12, c[4][4] = 1 / m.g13, c[5][5] = 1 / m.g23;
  return inverse(c);
}

// Voigt index of the tensor pair (i, j) in the order xx yy zz xy xz yz.
int voigt(int i, int j) {
  static constexpr int v[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
  return v[i][j];
}

// D in global axes: C_ijkl = Q_ai Q_bj Q_ck Q_dl C'_abcd, Q's rows the unit material axes.
Mat rotateTensor(const Mat& dm, const double q[3][3]) {
  Mat d = zeros(6, 6);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
          double sum = 0;
          for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
              for (int c = 0; c < 3; ++c)
                for (int e = 0; e < 3; ++e)
                  sum += q[a][i] * q[b][j] * q[c][k] * q[e][l] * dm[voigt(a, b)][voigt(c, e)];
          d[voigt(i, j)][voigt(k, l)] = sum;
        }
  return d;
}

// A material set as the input reads it: nine constants, the further value, two axes.
std::vector<double> inputSet(const Ortho& m, const double* a, const double* b, int nmp = 24) {
  std::vector<double> p(nmp, 0.0);
  const double v[10] = {m.e1, m.e2, m.e3, m.nu12, m.nu23, m.nu13, m.g12, m.g13, m.g23, 1.25e-9};
  std::copy(v, v + 10, p.begin());
  for (int i = 0; i < 3; ++i) p[10 + i] = a[i], p[13 + i] = b[i];
  for (int i = 16; i < nmp; ++i) p[i] = 99.0;  // must be cleared
  return p;
}

Mat packedD(const std::vector<double>& p) {
  Mat d = zeros(6, 6);
  int k = 0;
  for (int i = 0; i < 6; ++i)
    for (int j = i; j < 6; ++j) d[i][j] = d[j][i] = p[k++];
  return d;
}

Mat prepared(const Ortho& m, const double* a, const double* b) {
  std::vector<double> p = inputSet(m, a, b);
  MATPRE(p.data(), 24, 3);
  EXPECT_EQ(p[21], 1.25e-9);
  EXPECT_EQ(p[22], 0.0);
  EXPECT_EQ(p[23], 0.0);
  return packedD(p);
}

// A rotation matrix from three angles; its rows are orthonormal axes.
void rotation(double q[3][3], double a, double b, double c) {
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b),
               cc = std::cos(c), sc = std::sin(c);
  const double rz[3][3] = {{ca, sa, 0}, {-sa, ca, 0}, {0, 0, 1}};
  const double ry[3][3] = {{cb, 0, -sb}, {0, 1, 0}, {sb, 0, cb}};
  const double rx[3][3] = {{1, 0, 0}, {0, cc, sc}, {0, -sc, cc}};
  double t[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) t[i][j] += ry[i][k] * rz[k][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      q[i][j] = 0;
      for (int k = 0; k < 3; ++k) q[i][j] += rx[i][k] * t[k][j];
    }
}

}  // namespace

TEST(Matpre, AxesAlongXAndYKeepTheMaterialMatrix) {
  const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
  const Mat d = prepared(kOrtho, a, b);
  const Mat ref = axisStiffness(kOrtho);
  EXPECT_LT(maxDiff(d, ref), 1e-12 * maxAbs(ref));
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      if ((i < 3) != (j < 3) || (i >= 3 && i != j)) {
        EXPECT_EQ(d[i][j], 0.0) << i << j;
      }
}

TEST(Matpre, RotatedAxesRotateTheElasticityTensor) {
  double q[3][3];
  rotation(q, 0.4, -0.7, 1.1);
  const Mat d = prepared(kOrtho, q[0], q[1]);
  const Mat ref = rotateTensor(axisStiffness(kOrtho), q);
  EXPECT_LT(maxDiff(d, ref), 1e-11 * maxAbs(ref));
}

TEST(Matpre, AxesAreNormalisedAndMadeOrthogonal) {
  double q[3][3];
  rotation(q, -0.3, 0.5, 0.2);
  const Mat ref = prepared(kOrtho, q[0], q[1]);
  // Length 2 and 0.5, and a second axis tilted towards the first.
  double a[3], b[3];
  for (int i = 0; i < 3; ++i) a[i] = 2.0 * q[0][i], b[i] = 0.5 * q[1][i] + 0.3 * q[0][i];
  EXPECT_LT(maxDiff(prepared(kOrtho, a, b), ref), 1e-11 * maxAbs(ref));
}

TEST(Matpre, IsotropicConstantsGiveTheIsotropicMatrixForAnyAxes) {
  const double E = 2000, nu = 0.3, G = E / (2 * (1 + nu));
  const Ortho iso{E, E, E, nu, nu, nu, G, G, G};
  double q[3][3];
  rotation(q, 1.3, 0.9, -2.1);
  const Mat ref = isotropicD(E, nu);
  EXPECT_LT(maxDiff(prepared(iso, q[0], q[1]), ref), 1e-11 * maxAbs(ref));
}

TEST(Matpre, UnusableSetsStopTheRun) {
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, zero[3] = {0, 0, 0}, xx[3] = {-3, 0, 0};
  struct Case {
    const char* what;
    const double *a, *b;
    int nmp;
  };
  const Case cases[] = {{"zero first axis", zero, y, 24},
                        {"zero second axis", x, zero, 24},
                        {"parallel axes", x, xx, 24},
                        {"no word 22", x, y, 21}};
  for (const Case& c : cases) {
    std::vector<double> p = inputSet(kOrtho, c.a, c.b, std::max(c.nmp, 16));
    EXPECT_THROW(MATPRE(p.data(), c.nmp, 5), EngineStop) << c.what;
  }
}

TEST(Strtrn, MapsGlobalStrainsToTheAxes) {
  double q[3][3];
  rotation(q, 0.8, 0.1, -0.6);
  double t[36];
  STRTRN(q[0], q[1], q[2], t);
  // A strain tensor (engineering shears in the vector) rotated as Q eps Q^T.
  const double ev[6] = {1e-3, -4e-4, 2e-4, 6e-4, -3e-4, 5e-4};
  double eps[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) eps[i][j] = i == j ? ev[i] : 0.5 * ev[voigt(i, j)];
  for (int a = 0; a < 3; ++a)
    for (int b = a; b < 3; ++b) {
      double r = 0;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r += q[a][i] * q[b][j] * eps[i][j];
      if (a != b) r *= 2.0;
      double te = 0;
      for (int j = 0; j < 6; ++j) te += t[voigt(a, b) + 6 * j] * ev[j];
      EXPECT_NEAR(te, r, 1e-15) << a << b;
    }
  // The global axes give the identity.
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  STRTRN(x, y, z, t);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(t[i], i % 7 == 0 ? 1.0 : 0.0);
}

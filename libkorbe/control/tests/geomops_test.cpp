// Rotation and geometry routines against closed forms and rotation matrices written out
// here; the station table against its spot values and polynomial interpolation; the choice
// of the observed freedom.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "control/geomops.h"

namespace {

using V3 = std::array<double, 3>;
using M3 = std::array<std::array<double, 3>, 3>;  // m[row][col]

// Rotation matrix of a rotation vector (Rodrigues).
M3 rotation(const V3& r) {
  const double t = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  M3 m{};
  for (int i = 0; i < 3; ++i) m[i][i] = 1.0;
  if (t == 0.0) return m;
  const V3 k = {r[0] / t, r[1] / t, r[2] / t};
  const M3 kx = {{{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double kk = 0.0;
      for (int l = 0; l < 3; ++l) kk += kx[i][l] * kx[l][j];
      m[i][j] += std::sin(t) * kx[i][j] + (1.0 - std::cos(t)) * kk;
    }
  return m;
}
M3 mul(const M3& a, const M3& b) {
  M3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int l = 0; l < 3; ++l) c[i][j] += a[i][l] * b[l][j];
  return c;
}
void expectNear(const M3& a, const M3& b, double tol) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i][j], b[i][j], tol) << i << "," << j;
}
double norm(const V3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST(CrossAndNorm, ProductsNormsAndSharedStorage) {
  V3 a = {1, 2, 3}, b = {-4, 0.5, 2}, w{};
  CROSSP(a.data(), b.data(), w.data());
  EXPECT_EQ(w, (V3{2.5, -14.0, 8.5}));
  CROSSP(a.data(), b.data(), a.data());
  EXPECT_EQ(a, w);

  double x[2] = {3, 4}, y[2], r = -1;
  VNORML(x, y, r, 2);
  EXPECT_EQ(r, 5.0);
  EXPECT_DOUBLE_EQ(y[0], 0.6);
  EXPECT_DOUBLE_EQ(y[1], 0.8);
  VNORML(x, x, r, 2);
  EXPECT_DOUBLE_EQ(x[1], 0.8);
  double z[3] = {0, 0, 0}, zy[3] = {9, 9, 9};
  VNORML(z, zy, r, 3);
  EXPECT_EQ(r, 0.0);
  EXPECT_EQ(zy[0], 0.0);
  EXPECT_EQ(zy[2], 0.0);
}

TEST(Rotations, VectorAboutAxisAndInPlane) {
  const V3 axis = {2.0 / 3.0, -1.0 / 3.0, 2.0 / 3.0};
  const V3 x = {0.3, 1.7, -0.9};
  for (double ang : {0.0, 0.4, -2.1, 3.0}) {
    V3 y{};
    ROTMAT(x.data(), axis.data(), ang, y.data());
    const M3 m = rotation({axis[0] * ang, axis[1] * ang, axis[2] * ang});
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(y[i], m[i][0] * x[0] + m[i][1] * x[1] + m[i][2] * x[2], 1e-14) << ang;
  }

  const V3 ez = {0, 0, 1}, ex = {1, 0, 0};
  V3 y{}, z{};
  ROTAXS(ez.data(), ex.data(), y.data(), z.data(), M_PI / 2);
  EXPECT_NEAR(y[0], 0.0, 1e-16);
  EXPECT_NEAR(y[1], 1.0, 1e-16);
  EXPECT_NEAR(z[0], -1.0, 1e-16);  // ez x ey
  EXPECT_NEAR(z[1], 0.0, 1e-16);
}

TEST(RotationComposition, EdgeCasesOfThePart) {
  V3 r{};
  const V3 zero = {0, 0, 0}, r2 = {0.3, -0.2, 0.5};
  ROTCOM(zero.data(), r2.data(), r.data());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], r2[i], 1e-15);

  const V3 p1 = {0, 0, 0.1}, p2 = {0, 0, 0.2};
  ROTCOM(p1.data(), p2.data(), r.data());
  EXPECT_EQ(r, (V3{0.0, 0.0, 0.1 + 0.2}));

  const V3 tiny1 = {3e-7, 0, 0}, tiny2 = {0, 4e-7, 1e-7};
  ROTCOM(tiny1.data(), tiny2.data(), r.data());
  EXPECT_EQ(r, (V3{3e-7, 4e-7, 1e-7}));

  const V3 qx = {M_PI / 2, 0, 0}, qy = {0, M_PI / 2, 0};
  ROTCOM(qx.data(), qy.data(), r.data());
  const double f = 2.0 * M_PI / 3.0 / std::sqrt(3.0);
  EXPECT_NEAR(r[0], f, 1e-12);
  EXPECT_NEAR(r[1], f, 1e-12);
  EXPECT_NEAR(r[2], -f, 1e-12);
}

// The composed rotation is R2 after R1, and its angle lies within half a turn of |R1 + R2|.
TEST(RotationComposition, MatchesTheProductOfRotationMatrices) {
  const V3 cases[][2] = {{{0.1, 0.2, -0.3}, {-0.4, 0.05, 0.2}},
                         {{1.5, -0.7, 0.2}, {0.3, 2.0, -1.0}},
                         {{2.8, 0.1, 0.0}, {0.0, 0.9, 0.4}},
                         {{0.0, 0.0, 3.0}, {2.5, 0.0, 0.0}},
                         {{5.0, 1.0, 0.0}, {0.0, 0.2, 0.3}}};
  for (const auto& c : cases) {
    V3 r{};
    ROTCOM(c[0].data(), c[1].data(), r.data());
    expectNear(rotation(r), mul(rotation(c[1]), rotation(c[0])), 1e-12);
    const V3 sum = {c[0][0] + c[1][0], c[0][1] + c[1][1], c[0][2] + c[1][2]};
    EXPECT_LE(std::fabs(norm(r) - norm(sum)), 6.2831853071796 * 100.0 / 201.0 + 1e-12);
    V3 same = c[0];  // the result may overwrite the first rotation
    ROTCOM(same.data(), c[1].data(), same.data());
    EXPECT_EQ(same, r);
  }
}

// A rotation followed by nearly its inverse leaves a small rotation that keeps its digits.
TEST(RotationComposition, NearlyCancellingRotations) {
  const V3 r1 = {0.6, -0.9, 1.1}, r2 = {-0.6 + 1e-7, 0.9, -1.1 - 2e-7};
  V3 r{};
  ROTCOM(r1.data(), r2.data(), r.data());
  expectNear(rotation(r), mul(rotation(r2), rotation(r1)), 1e-14);
  EXPECT_LT(norm(r), 1e-6);
}

TEST(PlaneTensors, RotationAndItsInverse) {
  const V3 t = {3.0, -1.0, 0.75};
  for (int type : {1, 0}) {
    V3 out{}, back{};
    TENROT(t.data(), out.data(), 0.0, 1, type);
    EXPECT_EQ(out, t);
    const double ang = 0.6;
    TENROT(t.data(), out.data(), ang, 1, type);
    TENROT(out.data(), back.data(), ang, 2, type);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], t[i], 1e-14) << "type " << type;

    // Q T Q' with Q = [c s; -s c] and the shear as the tensor component (half the
    // engineering shear for strains).
    const double c = std::cos(ang), s = std::sin(ang);
    const double txy = type == 1 ? t[2] / 2 : t[2];
    const double xx = c * c * t[0] + 2 * c * s * txy + s * s * t[1];
    const double yy = s * s * t[0] - 2 * c * s * txy + c * c * t[1];
    const double xy = -c * s * t[0] + (c * c - s * s) * txy + c * s * t[1];
    EXPECT_NEAR(out[0], xx, 1e-14);
    EXPECT_NEAR(out[1], yy, 1e-14);
    EXPECT_NEAR(out[2], type == 1 ? 2 * xy : xy, 1e-14);
  }
}

TEST(PrincipalValues, CasesOfThePart) {
  struct Case { V3 s; double smax, smin, theta; };
  for (const Case& c : {Case{{1, 1, 0}, 1, 1, 0}, {{0, 0, 1}, 1, -1, M_PI / 4},
                        {{0, 0, -1}, 1, -1, -M_PI / 4}, {{3, 1, 0}, 3, 1, 0},
                        {{1, 3, 0}, 3, 1, M_PI / 2}, {{2, 2, 0}, 2, 2, 0}}) {
    double smax, smin, theta;
    ANGLE(c.s.data(), smax, smin, theta);
    EXPECT_DOUBLE_EQ(smax, c.smax);
    EXPECT_DOUBLE_EQ(smin, c.smin);
    EXPECT_DOUBLE_EQ(theta, c.theta) << c.s[0] << " " << c.s[1] << " " << c.s[2];
  }
  // The major direction is an eigenvector of the major value.
  const V3 s = {4.0, -2.0, 1.5};
  double smax, smin, theta;
  ANGLE(s.data(), smax, smin, theta);
  const double vx = std::cos(theta), vy = std::sin(theta);
  EXPECT_NEAR(s[0] * vx + s[2] * vy, smax * vx, 1e-14);
  EXPECT_NEAR(s[2] * vx + s[1] * vy, smax * vy, 1e-14);
  EXPECT_NEAR(smax + smin, s[0] + s[1], 1e-14);
  EXPECT_NEAR(smax * smin, s[0] * s[1] - s[2] * s[2], 1e-13);
}

// T(IOFF + j) read back through TABACC with V = identity.
double tableEntry(int k) {
  double v[1] = {1.0}, r[7];
  TABACC(v, r, 1, 1, k - 1, 1);
  return r[0];
}

TEST(StationTable, SpotValuesAndSums) {
  struct Spot { int k; double t; };
  for (const Spot& s : {Spot{1, 0.0}, {2, 1.0}, {3, 1.0}, {4, 0.0}, {5, 0.0}, {6, 1.0},
                        {7, 0.6504557728767395}, {8, 0.4444444477558136},
                        {9, -0.0949002206325531}, {13, 0.29053735733032227},
                        {14, 0.8798037171363831}, {15, -0.22765855491161346},
                        {16, 0.05731749162077904}, {31, -1.6077476739883423},
                        {32, 1.9245009422302246}, {33, -0.31675323843955994},
                        {54, 1.2361310720443726}}) {
    EXPECT_EQ(tableEntry(s.k), s.t) << "T(" << s.k << ")";
  }

  // One column of ones: the weights of every rule and target sum to 1, their derivatives to 0.
  const double ones[5] = {1, 1, 1, 1, 1};
  double r[7];
  TABACC(ones, r, 1, 3, 6, 1);
  EXPECT_NEAR(r[0], 1.0, 1e-7);
  TABACC(ones, r, 1, 3, 30, 1);
  EXPECT_NEAR(r[0], 0.0, 1e-6);
  const int first[5] = {1, 2, 6, 12, 20};
  for (int n = 1; n <= 5; ++n) {
    for (int t = 1; t <= 2; ++t) {
      const int ioff = first[n - 1] + (t - 1) * n;
      TABACC(ones, r, 1, n, ioff, 1);
      EXPECT_NEAR(r[0], 1.0, 3e-7) << n << "," << t;
      if (n >= 3) {
        TABACC(ones, r, 1, n, ioff + 24, 1);
        EXPECT_NEAR(r[0], 0.0, 3e-6) << n << "," << t;
      }
    }
  }
}

// The weights interpolate polynomials of degree n - 1 from the n Gauss stations exactly (to
// single precision): columns 1 and 2 of V hold x**(n-1) and x**(n-2) at the stations.
TEST(StationTable, InterpolatesPolynomialsFromGaussStations) {
  const std::vector<std::vector<double>> stations = {
      {0.0},
      {-0.5773502691896257, 0.5773502691896257},
      {-0.7745966692414834, 0.0, 0.7745966692414834},
      {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526},
      {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831, 0.9061798459386640}};
  const int first[5] = {1, 2, 6, 12, 20};
  for (int n = 1; n <= 5; ++n) {
    std::vector<double> v(2 * n);  // V(2, n)
    for (int i = 0; i < n; ++i) {
      v[2 * i] = std::pow(stations[n - 1][i], n - 1);
      v[2 * i + 1] = n >= 2 ? std::pow(stations[n - 1][i], n - 2) : 0.0;
    }
    for (int t = 1; t <= 2; ++t) {
      const double x = (t == 1 ? -1.0 : 1.0) / std::sqrt(3.0);
      double r[7] = {9, 9, 9, 9, 9, 9, 9};
      TABACC(v.data(), r, 2, n, first[n - 1] + (t - 1) * n, 2);
      EXPECT_NEAR(r[0], std::pow(x, n - 1), 2e-6) << n << "," << t;
      if (n >= 2) {
        EXPECT_NEAR(r[1], std::pow(x, n - 2), 2e-6) << n << "," << t;
      }
      for (int j = 2; j < 7; ++j) EXPECT_EQ(r[j], 0.0);
      if (n >= 3) {
        TABACC(v.data(), r, 2, n, first[n - 1] + 24 + (t - 1) * n, 2);
        EXPECT_NEAR(r[0], (n - 1) * std::pow(x, n - 2), 1e-5) << n << "," << t;
        EXPECT_NEAR(r[1], (n - 2) * std::pow(x, n - 3), 1e-5) << n << "," << t;
      }
    }
  }
}

// Three nodes of four freedoms: codes 1, 2, 3 translate, 4 rotates.
struct SmallModel {
  std::vector<int> label = {101, 205, 309};
  std::vector<int> idof = {1, 2, 3, 4};
  std::vector<int> id = {1, 2, 0, 3,    // node 1: freedom 3 fixed
                         4, -5, 6, 7,   // node 2: freedom 2 a slave (negative)
                         8, 9, 10, 11};
  // U by equation: large values on the rotations (3, 7, 11) and the slave (5) never count.
  std::vector<double> u = {0.0, 0.1, 9.0, 0.2, 5.0, 0.4, 8.0, 0.05, -0.4, 0.3, 7.0, 0.0};
};

TEST(LargestDisplacement, TiesRotationsAndEmptyModels) {
  SmallModel m;  // |U| = 0.4 at equations 6 and 9
  double vmax = 7;
  int node = -1, dir = -1, eq = -1;
  MAXDSP(m.id.data(), m.idof.data(), m.u.data(), vmax, node, dir, eq, 3, 4);
  EXPECT_EQ(vmax, -0.4);  // equation 9, the later of the two
  EXPECT_EQ(node, 3);
  EXPECT_EQ(dir, 2);
  EXPECT_EQ(eq, 9);

  // A zero displacement qualifies when nothing larger came before.
  std::vector<double> zeros(12, 0.0);
  MAXDSP(m.id.data(), m.idof.data(), zeros.data(), vmax, node, dir, eq, 3, 4);
  EXPECT_EQ(vmax, 0.0);
  EXPECT_EQ(node, 3);
  EXPECT_EQ(dir, 3);
  EXPECT_EQ(eq, 10);

  node = dir = eq = -1;
  vmax = 7;
  MAXDSP(m.id.data(), m.idof.data(), m.u.data(), vmax, node, dir, eq, 0, 4);
  EXPECT_EQ(vmax, 0.0);
  EXPECT_EQ(node, -1);
  EXPECT_EQ(dir, -1);
  EXPECT_EQ(eq, -1);
}

TEST(ObservedFreedom, RequestKeptOrReplacedByTheLargestTranslation) {
  SmallModel m;
  struct Case { int itopt, lim1, lim2; int itopt_out, lim1_out, lim2_out, ieq; };
  for (const Case& c : {
           Case{2, 205, 1, 2, 2, 1, 4},    // node 205, freedom 1: kept, internal index 2
           Case{2, 205, 2, 2, 2, 2, 5},    // a slave entry counts by its magnitude
           Case{2, 101, 3, 3, 3, 2, 9},   // fixed freedom: automatic control
           Case{2, 999, 1, 3, 3, 2, 9},   // unknown node
           Case{2, 205, 5, 3, 3, 2, 9},   // freedom beyond NDOF
           Case{2, 0, 1, 3, 3, 2, 9},     // no request
           Case{1, 101, 3, 1, 3, 2, 9},   // other options stay
       }) {
    int itopt = c.itopt, lim1 = c.lim1, lim2 = c.lim2, ieq = -7;
    const int neq = 11;
    OBSNOD(m.label.data(), m.id.data(), m.u.data(), 3, 4, m.idof.data(), neq, ieq, itopt, lim1,
           lim2);
    SCOPED_TRACE("request " + std::to_string(c.lim1) + "/" + std::to_string(c.lim2));
    EXPECT_EQ(itopt, c.itopt_out);
    EXPECT_EQ(lim1, c.lim1_out);
    EXPECT_EQ(lim2, c.lim2_out);
    EXPECT_EQ(ieq, c.ieq);
  }

  // Nothing to observe: no free translation at all.
  std::vector<int> fixed(12, 0);
  int itopt = 2, lim1 = 205, lim2 = 1, ieq = -7;
  OBSNOD(m.label.data(), fixed.data(), m.u.data(), 3, 4, m.idof.data(), 0, ieq, itopt, lim1,
         lim2);
  EXPECT_EQ(itopt, 3);
  EXPECT_EQ(lim1, 0);
  EXPECT_EQ(lim2, 0);
  EXPECT_EQ(ieq, 0);
}

}  // namespace

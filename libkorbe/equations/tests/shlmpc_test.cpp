// Shell constraint records: the frame of a triangle, the scaled-pivot LU, the membrane modes
// against their own definition of the drilling rotation, and the 6 x 18 coefficients against
// rigid motions, barycentric coordinates computed here, the frame rotation of a tilted
// triangle and the identity at a master node; then the records read by the constraint input.
#include "equations/shlmpc.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/tests/rawmsg.h"
#include "elements/shltri.h"
#include "equations/mpc.h"
#include "input/mpcinp.h"
#include "input/tests/inputfix.h"

namespace {

using V3 = std::array<double, 3>;

V3 add(const V3& a, const V3& b, double f = 1.0) {
  return {a[0] + f * b[0], a[1] + f * b[1], a[2] + f * b[2]};
}
V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// An orthonormal frame a, b, n = a x b, turned away from the global axes.
struct Frame {
  V3 a, b, n;
};
Frame tilted() {
  const double c1 = std::cos(0.7), s1 = std::sin(0.7), c2 = std::cos(-0.4), s2 = std::sin(-0.4);
  // Rotation about z by 0.7, then about x by -0.4.
  const V3 a = {c1, s1 * c2, s1 * s2}, b = {-s1, c1 * c2, c1 * s2};
  return {a, b, cross(a, b)};
}

// A triangle with corners (0, 0), (2, 0), (0.5, 1.5) in its own plane, placed at `origin` in
// the frame f, and the point of plane coordinates (u, v) lifted by h along the normal.
struct Triangle {
  Frame f;
  V3 origin;
  std::array<std::array<double, 2>, 3> uv = {{{0.0, 0.0}, {2.0, 0.0}, {0.5, 1.5}}};
  V3 at(double u, double v, double h = 0.0) const {
    return add(add(add(origin, f.a, u), f.b, v), f.n, h);
  }
  std::array<double, 9> corners() const {
    std::array<double, 9> x{};
    for (int k = 0; k < 3; ++k) {
      const V3 p = at(uv[k][0], uv[k][1]);
      for (int e = 0; e < 3; ++e) x[3 * k + e] = p[e];
    }
    return x;
  }
  // Barycentric coordinates of (u, v), signed, from the 2 x 2 system of the corners.
  std::array<double, 3> barycentric(double u, double v) const {
    const double a11 = uv[1][0] - uv[0][0], a12 = uv[2][0] - uv[0][0];
    const double a21 = uv[1][1] - uv[0][1], a22 = uv[2][1] - uv[0][1];
    const double det = a11 * a22 - a12 * a21;
    const double du = u - uv[0][0], dv = v - uv[0][1];
    const double l2 = (a22 * du - a12 * dv) / det, l3 = (-a21 * du + a11 * dv) / det;
    return {1.0 - l2 - l3, l2, l3};
  }
};
Triangle flat() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}}; }
Triangle tiltedTriangle() { return {tilted(), {1.0, -2.0, 0.5}}; }

struct Coefficients {
  std::array<double, 108> c{};
  std::array<double, 6> v{};
  int ierr = -1;
  double operator()(int i, int j) const { return c[(j - 1) * 6 + i - 1]; }
  // C times the 18 master freedoms.
  std::array<double, 6> apply(const std::array<double, 18>& q) const {
    std::array<double, 6> s{};
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 18; ++j) s[i - 1] += (*this)(i, j) * q[j - 1];
    return s;
  }
};
Coefficients coefficients(const Triangle& t, const V3& x, double fac, double off) {
  Coefficients r;
  const std::array<double, 9> xm = t.corners();
  SHLMPC(xm.data(), x.data(), fac, off, r.c.data(), r.v.data(), r.ierr);
  return r;
}

TEST(Locsys, FrameAndCornersOfATiltedTriangle) {
  const Triangle t = tiltedTriangle();
  const std::array<double, 9> xm = t.corners();
  double e1[3], e2[3], e3[3], x2 = 0, x3 = 0, x23 = 0, y3 = 0, area2 = 0, elen = 0;
  const int option = 0, local = 1;
  LOCSYS(xm.data(), e1, e2, e3, x2, x3, x23, y3, area2, elen, option, local);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(e1[i], t.f.a[i], 1e-15);
    EXPECT_NEAR(e2[i], t.f.b[i], 1e-15);
    EXPECT_NEAR(e3[i], t.f.n[i], 1e-15);
  }
  EXPECT_NEAR(x2, 2.0, 1e-14);
  EXPECT_NEAR(elen, 2.0, 1e-14);
  EXPECT_NEAR(x3, 0.5, 1e-14);
  EXPECT_NEAR(y3, 1.5, 1e-14);
  EXPECT_NEAR(x23, 1.5, 1e-14);
  EXPECT_NEAR(area2, 3.0, 1e-14);
}

// Solves of random systems, the row chosen by the scaled pivot, singular matrices.
TEST(Ludcsp, ScaledPivotingSolvesAndRefusesSingularMatrices) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 5; ++trial) {
    const int n = 9;
    std::vector<double> a(81), lu, b(9), x;
    for (double& v : a) v = u(gen);
    a[0] = 0.0;  // the first column needs an exchange
    for (double& v : b) v = u(gen);
    lu = a;
    x = b;
    std::array<int, 9> indx{};
    int ierr = -1;
    LUDCSP(lu.data(), n, n, indx.data(), ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_NE(indx[0], 1);
    LUSBST(lu.data(), n, n, indx.data(), x.data());
    for (int i = 0; i < n; ++i) {
      double r = -b[i];
      for (int j = 0; j < n; ++j) r += a[j * n + i] * x[j];
      EXPECT_NEAR(r, 0.0, 1e-12);
    }
  }
  {
    // Unscaled, row 2 (1000) would be the pivot; scaled by its norm (about 1e6) it is 1e-3
    // against row 1's 0.7.
    const int n = 2;
    std::array<double, 4> a = {1.0, 1000.0, 1.0, 1.0e6};  // by columns
    std::array<int, 2> indx{};
    int ierr = -1;
    LUDCSP(a.data(), n, n, indx.data(), ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(indx[0], 1);
    std::array<double, 2> x = {2.0, 1000.0 + 1.0e6};
    LUSBST(a.data(), n, n, indx.data(), x.data());
    EXPECT_NEAR(x[0], 1.0, 1e-12);
    EXPECT_NEAR(x[1], 1.0, 1e-12);
  }
  struct Case {
    const char* what;
    std::array<double, 9> a;
  };
  const Case singular[] = {
      {"a column twice another", {1, 2, 3, 2, 4, 6, 1, 1, 1}},
      {"a zero row", {1, 0, 3, 2, 0, 1, 3, 0, 1}},
      {"a column the sum of the others", {1, 0, 1, 0, 1, 1, 1, 1, 2}},
  };
  for (const Case& c : singular) {
    SCOPED_TRACE(c.what);
    std::array<double, 9> a = c.a;
    std::array<int, 3> indx{};
    int ierr = 0;
    const int n = 3;
    LUDCSP(a.data(), n, n, indx.data(), ierr);
    EXPECT_EQ(ierr, 1);
  }
}

// The drilling row of every mode is half the curl of its displacement rows,
// (s / 2) (dv/dx^ - du/dy^), with s the scale of the coordinates.
TEST(Memmod, DrillingRowIsHalfTheCurlOfTheModes) {
  const double s = 0.8;
  const double gam[3] = {0.6, -0.8, 0.28}, sig[3] = {0.8, 0.6, -0.96};
  const double h = 1e-5;
  for (const auto& p : {std::array<double, 2>{0.3, -0.2}, std::array<double, 2>{-1.1, 0.7}}) {
    double r[27], rxp[27], rxm[27], ryp[27], rym[27];
    MEMMOD(p[0], p[1], s, gam, sig, r);
    MEMMOD(p[0] + h, p[1], s, gam, sig, rxp);
    MEMMOD(p[0] - h, p[1], s, gam, sig, rxm);
    MEMMOD(p[0], p[1] + h, s, gam, sig, ryp);
    MEMMOD(p[0], p[1] - h, s, gam, sig, rym);
    for (int m = 0; m < 9; ++m) {
      const double dvdx = (rxp[3 * m + 1] - rxm[3 * m + 1]) / (2 * h);
      const double dudy = (ryp[3 * m] - rym[3 * m]) / (2 * h);
      EXPECT_NEAR(r[3 * m + 2], s / 2 * (dvdx - dudy), 1e-8) << "mode " << m + 1;
    }
  }
}

// Master freedoms of a rigid motion: translation `d` and rotation `w` about `centre`.
std::array<double, 18> rigid(const Triangle& t, const V3& d, const V3& w, const V3& centre) {
  std::array<double, 18> q{};
  for (int k = 0; k < 3; ++k) {
    const V3 u = add(d, cross(w, add(t.at(t.uv[k][0], t.uv[k][1]), centre, -1.0)));
    for (int e = 0; e < 3; ++e) {
      q[6 * k + e] = u[e];
      q[6 * k + 3 + e] = w[e];
    }
  }
  return q;
}

// Translations, for any offset, and rotations about the normal move the slave with the
// triangle, inside and outside it.
TEST(Shlmpc, RigidMotionsOfTheTriangleMoveTheSlaveWithIt) {
  const Triangle t = tiltedTriangle();
  const std::array<double, 2> points[] = {{0.7, 0.4}, {1.0, -0.6}, {-0.5, 0.8}, {0.5, 1.5}};
  for (const auto& p : points) {
    SCOPED_TRACE(std::to_string(p[0]) + ", " + std::to_string(p[1]));
    const V3 x = t.at(p[0], p[1]);
    for (double off : {0.0, 0.3}) {
      const Coefficients c = coefficients(t, x, 1.0, off);
      ASSERT_EQ(c.ierr, 0);
      const V3 d = {0.3, -0.2, 0.5};
      const auto s = c.apply(rigid(t, d, {0, 0, 0}, t.origin));
      for (int e = 0; e < 3; ++e) {
        EXPECT_NEAR(s[e], d[e], 1e-12);
        EXPECT_NEAR(s[3 + e], 0.0, 1e-12);
      }
    }
    const Coefficients c = coefficients(t, x, 1.0, 0.0);
    const V3 w = {0.01 * t.f.n[0], 0.01 * t.f.n[1], 0.01 * t.f.n[2]};
    const auto s = c.apply(rigid(t, {0, 0, 0}, w, t.origin));
    const V3 u = cross(w, add(x, t.origin, -1.0));
    for (int e = 0; e < 3; ++e) {
      EXPECT_NEAR(s[e], u[e], 1e-12);
      EXPECT_NEAR(s[3 + e], w[e], 1e-12);
    }
  }
}

// At master k without offset the slave takes master k's six freedoms: C is the identity in
// block k and zero elsewhere, in global axes.
TEST(Shlmpc, PointAtAMasterNodeGivesTheIdentity) {
  const Triangle t = tiltedTriangle();
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("master " + std::to_string(k + 1));
    const Coefficients c = coefficients(t, t.at(t.uv[k][0], t.uv[k][1]), 2.0, 0.0);
    ASSERT_EQ(c.ierr, 0);
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 18; ++j) {
        const double expected = (j == 6 * k + i) ? 1.0 : 0.0;
        EXPECT_NEAR(c(i, j), expected, 1e-12) << i << ", " << j;
      }
    for (double v : c.v) EXPECT_EQ(v, 0.0);
  }
}

// A triangle in the global x-y plane: C is the local matrix. The transverse row holds the
// signed barycentric coordinates (negative for L2 across side 1-3); at master k with an
// offset t, u = u_k - t theta y_k and v = v_k + t theta x_k, the drilling rotation takes up the
// bending freedoms, and v = f t e3 (0 for f = 0).
TEST(Shlmpc, SignedCoordinatesAndTheOffsetInTheTrianglePlane) {
  const Triangle t = flat();
  struct Case {
    const char* what;
    double u, v;
    bool negativeL2;
  };
  const Case cases[] = {
      {"inside", 0.8, 0.5, false},
      {"outside across side 1-3", -0.2, 0.9, true},
      {"outside across side 2-3", 1.6, 0.9, false},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    const Coefficients c = coefficients(t, t.at(cs.u, cs.v, 0.4), 1.0, 0.0);
    ASSERT_EQ(c.ierr, 0);
    const auto L = t.barycentric(cs.u, cs.v);
    EXPECT_EQ(L[1] < 0.0, cs.negativeL2);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(c(3, 6 * k + 3), L[k], 1e-13);
      EXPECT_EQ(c(3, 6 * k + 1), 0.0);
      EXPECT_EQ(c(3, 6 * k + 2), 0.0);
    }
  }
  struct Offset {
    const char* what;
    double fac, off;
  };
  const Offset offsets[] = {{"f and t", 2.0, 0.25}, {"f = 0", 0.0, 0.25}, {"t = 0", 2.0, 0.0}};
  for (const Offset& o : offsets) {
    SCOPED_TRACE(o.what);
    const Coefficients c = coefficients(t, t.at(2.0, 0.0), o.fac, o.off);
    ASSERT_EQ(c.ierr, 0);
    const int m = 6;  // master 2
    EXPECT_NEAR(c(1, m + 1), 1.0, 1e-12);
    EXPECT_NEAR(c(1, m + 5), -o.off, 1e-12);
    EXPECT_NEAR(c(2, m + 2), 1.0, 1e-12);
    EXPECT_NEAR(c(2, m + 4), o.off, 1e-12);
    for (int i = 3; i <= 5; ++i) EXPECT_NEAR(c(i, m + i), 1.0, 1e-12);
    double bending = 0.0;
    for (int k = 0; k < 3; ++k)
      for (int e = 3; e <= 5; ++e) bending += std::fabs(c(6, 6 * k + e));
    EXPECT_EQ(bending > 1e-6, o.off != 0.0);
    EXPECT_EQ(c.v[0], 0.0);
    EXPECT_EQ(c.v[1], 0.0);
    EXPECT_NEAR(c.v[2], o.fac * o.off, 1e-15);
    for (int e = 3; e < 6; ++e) EXPECT_EQ(c.v[e], 0.0);
  }
}

// The same record on a tilted triangle is the flat one seen in the turned frame: every 3 x 3
// block Q becomes R Q R' with R = [a b n].
TEST(Shlmpc, TiltedTriangleIsTheFlatOneTurned) {
  const Triangle f = flat(), t = tiltedTriangle();
  for (const auto& p : {std::array<double, 2>{0.7, 0.4}, std::array<double, 2>{-0.3, 1.1}}) {
    const Coefficients cf = coefficients(f, f.at(p[0], p[1], 0.2), 3.0, 0.15);
    const Coefficients ct = coefficients(t, t.at(p[0], p[1], 0.2), 3.0, 0.15);
    ASSERT_EQ(ct.ierr, 0);
    const V3 axes[3] = {t.f.a, t.f.b, t.f.n};
    const auto R = [&](int i, int j) { return axes[j][i]; };  // column j is axis j
    for (int rb = 0; rb < 2; ++rb)
      for (int cb = 0; cb < 6; ++cb)
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) {
            double e = 0.0;
            for (int k = 0; k < 3; ++k)
              for (int l = 0; l < 3; ++l)
                e += R(i, k) * cf(3 * rb + k + 1, 3 * cb + l + 1) * R(j, l);
            EXPECT_NEAR(ct(3 * rb + i + 1, 3 * cb + j + 1), e, 1e-12);
          }
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(ct.v[i], 3.0 * 0.15 * t.f.n[i], 1e-14);
  }
}

// A sliver whose membrane matrix has no pivot above the limit.
TEST(Shlmpc, SliverTriangleHasASingularMembraneMatrix) {
  Triangle t = flat();
  t.uv[2] = {0.5, 1e-12};
  const Coefficients c = coefficients(t, t.at(0.3, 1e-13), 1.0, 0.0);
  EXPECT_EQ(c.ierr, 2);
}

TEST(Shlmpc, TriangleWithoutAreaIsRefusedBeforeAnyDivision) {
  Triangle t = flat();
  t.uv[2] = {1.0, 0.0};  // on the side 1-2
  const Coefficients line = coefficients(t, {0.5, 0.5, 0.0}, 1.0, 0.1);
  EXPECT_EQ(line.ierr, 1);
  t.uv = {{{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}}};
  const Coefficients point = coefficients(t, {0.5, 0.5, 0.0}, 1.0, 0.1);
  EXPECT_EQ(point.ierr, 1);
  for (double v : point.c) EXPECT_EQ(v, 0.0);
  for (double v : point.v) EXPECT_EQ(v, 0.0);
}

// ---- the records read by the constraint input ----

// Three masters of a tilted triangle (labels 21, 22, 23) and a slave (24); six freedoms each.
class ShellRecords : public kortest::InputUnits {
 protected:
  static constexpr int kNsn = 4, kNsnmax = 30, kMpc = 6;
  struct Result {
    bool stopped = false;
    int nmpc = 0;
    std::vector<int> msl, msd, mnt, mmn, mmd, id;
    std::vector<double> coef, con;
    int term(int n, int t, const std::vector<int>& v) const { return v[(t - 1) * kMpc + n - 1]; }
    double a(int n, int t) const { return coef[(t - 1) * kMpc + n - 1]; }
  };
  static std::string cards(double fac, double off, const V3& x) {
    return kortest::fmt("%10d%10d%10d%10d%20.13E\n", 24, 21, 22, 23, fac) +
           kortest::fmt("%20.13E%20.13E%20.13E%20.13E\n", off, x[0], x[1], x[2]);
  }
  Result read(const Triangle& t, const std::string& text) {
    input(text);
    Result r;
    std::vector<int> nodext = {21, 22, 23, 24}, linv(kNsnmax, 0);
    r.id.assign(6 * kNsn, 2);
    r.msl.assign(kMpc, -1);
    r.msd = r.mnt = r.msl;
    r.mmn.assign(18 * kMpc, -1);
    r.mmd = r.mmn;
    r.coef.assign(18 * kMpc, -1.0);
    r.con.assign(2 * kMpc, -1.0);
    std::vector<double> xy(3 * kNsn);
    const std::array<double, 9> xm = t.corners();
    for (int n = 0; n < 3; ++n)
      for (int d = 0; d < 3; ++d) xy[d * kNsn + n] = xm[3 * n + d];
    std::vector<int> smnf(kMpc), smcf(kMpc), smmf(18 * kMpc), smnp(kMpc), smcp(kMpc),
        smmp(18 * kMpc), iredn(kNsn), islvx(kNsn), ids(kNsn, 0), rslv(1), rmst(3);
    std::vector<double> dircos(9), roff(1), rpnt(3), rfac(1);
    const int dummy = 0, nsf = 6, nla = 0, nrec = 1, kmodel = 1, mpc = kMpc;
    try {
      MPCINP(dummy, engineState().IOUNIT.IUINP, kNsn, nsf, nla, mpc, nrec, r.nmpc, kmodel,
             kNsnmax, nodext.data(), linv.data(), r.id.data(), r.msl.data(), r.msd.data(),
             r.con.data(), r.mnt.data(), r.mmn.data(), r.mmd.data(), r.coef.data(), smnf.data(),
             smcf.data(), smmf.data(), smnp.data(), smcp.data(), smmp.data(), iredn.data(),
             islvx.data(), xy.data(), ids.data(), dircos.data(), rslv.data(), rmst.data(),
             roff.data(), rpnt.data(), rfac.data());
    } catch (const EngineStop&) {
      r.stopped = true;
    }
    return r;
  }
};

// A record point at master 2 ties each slave freedom to the same freedom of master 2 alone,
// with the offset constant f t along the normal on the translations.
TEST_F(ShellRecords, PointAtAMasterTiesTheSlaveToIt) {
  const Triangle t = tiltedTriangle();
  const Result r = read(t, cards(2.0, 0.0, t.at(2.0, 0.0)));
  ASSERT_FALSE(r.stopped) << screen();
  ASSERT_EQ(r.nmpc, 6);
  for (int d = 1; d <= 6; ++d) {
    SCOPED_TRACE("freedom " + std::to_string(d));
    EXPECT_EQ(r.msl[d - 1], 4);
    EXPECT_EQ(r.msd[d - 1], d);
    ASSERT_EQ(r.mnt[d - 1], 1);
    EXPECT_EQ(r.term(d, 1, r.mmn), 2);
    EXPECT_EQ(r.term(d, 1, r.mmd), d);
    EXPECT_NEAR(r.a(d, 1), 1.0, 1e-12);
    EXPECT_EQ(r.con[d - 1], 0.0);
    EXPECT_EQ(r.id[6 * 3 + d - 1], -d);
  }
}

// Outside the triangle across side 1-3 the transverse equation carries the signed
// coordinates; the constants are f t e3.
TEST_F(ShellRecords, PointOutsideGetsSignedCoordinates) {
  const Triangle t = flat();
  const double u = -0.2, v = 0.9;
  const Result r = read(t, cards(2.0, 0.25, t.at(u, v, 0.25)));
  ASSERT_FALSE(r.stopped) << screen();
  const auto L = t.barycentric(u, v);
  ASSERT_LT(L[1], 0.0);
  int found = 0;
  for (int k = 1; k <= r.mnt[2]; ++k)
    if (r.term(3, k, r.mmd) == 3) {
      const int m = r.term(3, k, r.mmn);
      EXPECT_NEAR(r.a(3, k), L[m - 1], 1e-12) << "master " << m;
      ++found;
    }
  EXPECT_EQ(found, 3);
  EXPECT_EQ(r.con[0], 0.0);
  EXPECT_EQ(r.con[1], 0.0);
  EXPECT_NEAR(r.con[2], 0.5, 1e-15);
}

TEST_F(ShellRecords, TriangleWithoutAreaStopsNamingTheRecord) {
  Triangle t = flat();
  t.uv[2] = {3.0, 0.0};
  const Result r = read(t, cards(1.0, 0.0, {0.5, 0.5, 0.0}));
  EXPECT_TRUE(r.stopped);
  EXPECT_NE(screen().find("MASTER TRIANGLE 21 22 23 HAS NO AREA"), std::string::npos)
      << screen();
}

}  // namespace

namespace {

TEST_F(ShellRecords, SingularMembraneStopsNamingTheRecordAndMasters) {
  kortest::RawMessages raw;
  Triangle t = flat();
  t.uv[2] = {0.5, 1e-12};
  testing::internal::CaptureStdout();
  const Result r = read(t, cards(1.0, 0.0, t.at(0.3, 1e-13)));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(r.stopped);
  EXPECT_NE(out.find("200690\n0\n4\n1\n21\n22\n23\n"), std::string::npos) << out;
}

}  // namespace

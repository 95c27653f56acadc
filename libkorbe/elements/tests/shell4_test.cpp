// The layered flat triangular shells of subtypes 4 (assumed shear) and 5/6 (discrete shear)
// against relations worked out here: rank, rigid modes and frame invariance of the stiffness,
// the shear correction, the lumped mass of a lay-up, the section given as a matrix against the
// integrated one, the layer stresses against the rotated ply matrices, and the states the pass
// kinds and the element-load words leave behind.
#include "elements/shell4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "control/engstop.h"
#include "control/tests/consolefix.h"
#include "elements/shllay.h"
#include "elements/tests/elemfix.h"
#include "elements/tests/shellmodes.h"
#include "elements/tests/solidfix.h"

namespace {

using solidfix::eigenvalues;
using solidfix::Mat;
using solidfix::unpack;
using Vec3 = std::array<double, 3>;

constexpr double kE = 200.0, kNu = 0.3, kT = 0.1, kRho = 3.0;
constexpr int kNmp = 160;

// One ply: E1, nu12, density, E2, G12, G13, G23, the angle in degrees and its thickness factor
// (the factors of a lay-up sum to 2).
struct Ply {
  double E1, nu12, rho, E2, G12, G13, G23, angle, h;
};
const std::vector<Ply> kLayup = {{140, 0.3, 1.6, 10, 5, 5, 3.5, 0, 0.5},
                                 {140, 0.3, 1.6, 10, 5, 5, 3.5, 90, 0.5},
                                 {120, 0.28, 1.8, 9, 4.5, 4.5, 3.0, 30, 0.6},
                                 {140, 0.3, 1.6, 10, 5, 5, 3.5, -45, 0.4}};

struct Lay : elemfix::CallArrays {
  int routine;
  // ROUTINE 4 or 5, material code MTMOD (1, 7 or 8), element-load word NCO.
  Lay(int routine_, const std::vector<Vec3>& x, int mtmod, int nco = 0)
      : CallArrays(171, 3, 18, kNmp, 9, 3 * words(mtmod, nco) + layers(mtmod), 0),
        routine(routine_) {
    const int nwg = words(mtmod, nco);
    PROPG[0] = kT;
    for (size_t k = 0; k < 3; ++k)
      for (size_t d = 0; d < 3; ++d) COORD[3 * k + d] = x[k][d];
    E.ITYPE = 9;
    E.ISTYP = routine == 4 ? 4 : 5;
    E.KSHAPE = 1;
    E.NNOD = 3;
    E.NNF = 6;
    E.NDOFE = 18;
    E.NWS = 171;
    E.NMP = kNmp;
    E.NGQ = 9;
    E.MTMOD = mtmod;
    E.NGT = layers(mtmod);
    E.NCO = nco;
    E.NWG = nwg;
    E.NWA = static_cast<int>(WA.size());
    E.NPT = 3;
    E.MODEX = 2;
    E.NLOPT = 1;
    E.KPASS = 1;
    E.IEL = 3;
    E.IELEXT = 33;
    E.IGRP = 2;
    E.IMASS = 3;
    E.FACEPS = 1.0;
    if (mtmod == 1) {
      PROPM[0] = kE;
      PROPM[1] = kNu;
      PROPM[4] = kRho;
    } else if (mtmod == 7) {  // code 8 takes its section from sectionAsMatrix
      for (size_t k = 0; k < kLayup.size(); ++k) {
        const Ply& p = kLayup[k];
        double* r = &PROPM[10 * k];
        r[0] = p.E1, r[1] = p.nu12, r[4] = p.rho, r[5] = p.E2, r[6] = p.G12, r[7] = p.G13,
        r[8] = p.G23, r[9] = p.h;
        WA[static_cast<size_t>(3 * nwg) + k] = p.angle;
      }
    }
    bind();
  }
  static int layers(int mtmod) { return mtmod == 7 ? static_cast<int>(kLayup.size()) : 1; }
  static int words(int mtmod, int nco) {
    const int n = layers(mtmod);
    return mtmod == 7 ? (nco ? 10 * n + 16 : 5 * n + 8) : (nco ? 16 : 8);
  }
  void call() {
    clearOutputs();
    if (routine == 4) ELSHL4(E);
    else ELSHL5(E);
  }
  Mat matrix() const { return unpack(S.data(), 18); }
  double x(int k, int d) const { return COORD[3 * static_cast<size_t>(k - 1) + static_cast<size_t>(d)]; }
  // Word w (1-based) of point p's record.
  double& rec(int p, int w) { return WA[static_cast<size_t>((p - 1) * E.NWG + w - 1)]; }
};

const std::vector<Vec3> kFlat = {{0.2, 0.1, 0}, {2.1, 0.4, 0}, {0.7, 1.6, 0}};
const std::vector<Vec3> kSpace = {{0.3, -0.2, 0.5}, {1.9, 0.6, -0.3}, {0.4, 1.5, 0.9}};
// Edge 1-2 along x: the element's axes are the global ones.
const std::vector<Vec3> kAxes = {{0, 0, 0}, {2.0, 0, 0}, {0.5, 1.5, 0}};

using shellmodes::rigidModes;

double maxAbs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

std::vector<double> times(const Mat& K, const std::vector<double>& u) {
  std::vector<double> f(u.size(), 0.0);
  for (size_t i = 0; i < u.size(); ++i)
    for (size_t j = 0; j < u.size(); ++j) f[i] += K[i][j] * u[j];
  return f;
}

// ---- stiffness ----

struct Case {
  int routine, mtmod;
};
const Case kCases[] = {{4, 1}, {4, 7}, {4, 8}, {5, 1}, {5, 7}, {5, 8}};

// Code 8's section: the lay-up's, from the lamination integral, with the averages at the set's
// last three words.
void sectionAsMatrix(Lay& p) {
  Lay q(p.routine, kFlat, 7);
  double DS[64], vnum = 0, vnue = 0, rhom = 0;
  LAYINT(q.E.NGT, q.E.NWG, q.E.NWA, q.E.NMP, q.E.MTMOD, kT, q.WA.data(), q.PROPM.data(), DS, vnum,
         vnue, rhom);
  std::fill(p.PROPM.begin(), p.PROPM.end(), 0.0);
  std::copy(DS, DS + 64, p.PROPM.begin());
  p.PROPM[kNmp - 1] = vnum;
  p.PROPM[kNmp - 2] = rhom;
  p.PROPM[kNmp - 3] = vnue;
}

TEST(LayeredTriangle, StiffnessHasTheSixRigidModesOnlyAndIsFrameInvariant) {
  std::mt19937 gen(5);
  for (const Case c : kCases)
    for (const auto* x : {&kFlat, &kSpace}) {
      SCOPED_TRACE("routine " + std::to_string(c.routine) + " code " + std::to_string(c.mtmod));
      Lay p(c.routine, *x, c.mtmod);
      if (c.mtmod == 8) sectionAsMatrix(p);
      p.call();
      const Mat K = p.matrix();
      std::vector<double> ev = eigenvalues(K);
      std::sort(ev.begin(), ev.end());
      const double top = ev.back();
      for (double v : ev) EXPECT_GT(v, -1e-10 * top);
      for (int i = 0; i < 6; ++i) EXPECT_LT(std::abs(ev[static_cast<size_t>(i)]), 1e-10 * top) << i;
      EXPECT_GT(ev[6], 1e-8 * top);
      for (const auto& u : rigidModes(p)) EXPECT_LT(maxAbs(times(K, u)), 1e-10 * top);

      const shellmodes::Rotation R = shellmodes::randomRotation(gen);
      const auto& Q = R.m;
      std::vector<Vec3> xr;
      for (const Vec3& v : *x) {
        Vec3 w{};
        for (size_t i = 0; i < 3; ++i)
          for (size_t j = 0; j < 3; ++j) w[i] += Q[i][j] * v[j];
        xr.push_back(w);
      }
      Lay pr(c.routine, xr, c.mtmod);
      if (c.mtmod == 8) sectionAsMatrix(pr);
      pr.call();
      Mat T = solidfix::zeros(18, 18);
      for (int blk = 0; blk < 6; ++blk)
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j)
            T[static_cast<size_t>(3 * blk + i)][static_cast<size_t>(3 * blk + j)] = Q[i][j];
      const Mat want = solidfix::mul(solidfix::mul(T, K), solidfix::transpose(T));
      EXPECT_LT(solidfix::maxDiff(pr.matrix(), want), 1e-10 * solidfix::maxAbs(K));
    }
}

// The six rigid motions of a flat element at NLOPT 1, among them the rotations about the
// in-plane axes (w linear, theta = the gradient's rotation at every node): no strain is stored
// and no force formed.
TEST(LayeredTriangle, RigidMotionsStoreNoResultantsAndGiveNoForces) {
  for (const Case c : kCases) {
    SCOPED_TRACE("routine " + std::to_string(c.routine) + " code " + std::to_string(c.mtmod));
    Lay p(c.routine, kFlat, c.mtmod);
    if (c.mtmod == 8) sectionAsMatrix(p);
    p.call();
    const double scale = solidfix::maxAbs(p.matrix());
    for (const auto& u : rigidModes(p)) {
      std::copy(u.begin(), u.end(), p.EDIS.begin());
      p.call();
      EXPECT_LT(maxAbs(p.ELOD), 1e-10 * scale);
      for (int ip = 1; ip <= 3; ++ip)
        for (int w = 1; w <= 8; ++w) EXPECT_LT(std::abs(p.rec(ip, w)), 1e-10 * scale) << ip << " " << w;
    }
  }
}

// ---- section ----

// Code 8 with the lay-up's integrated section gives code 7's matrix and forces.
TEST(LayeredTriangle, SectionGivenAsMatrixEqualsTheLayUp) {
  for (int routine : {4, 5}) {
    Lay a(routine, kSpace, 7), b(routine, kSpace, 8);
    sectionAsMatrix(b);
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> ud(-1e-3, 1e-3);
    for (size_t d = 0; d < 18; ++d) a.EDIS[d] = b.EDIS[d] = ud(gen);
    a.call();
    b.call();
    const double scale = solidfix::maxAbs(a.matrix());
    EXPECT_LT(solidfix::maxDiff(a.matrix(), b.matrix()), 1e-12 * scale) << routine;
    for (size_t d = 0; d < 18; ++d) EXPECT_NEAR(a.ELOD[d], b.ELOD[d], 1e-12 * maxAbs(a.ELOD)) << d;
  }
}

// w = g x with no rotation is a constant transverse shear g: the assumed shear stores
// Qx = c t G / 1.2 g with c = 1 / (1 + 0.4814 (1 - nu) 2A / t^2) taken once, and a thick
// element keeps c near 1.
TEST(LayeredTriangle, ShearCorrectionIsTakenOnce) {
  for (double t : {0.1, 10.0}) {
    Lay p(4, kAxes, 1);
    p.PROPG[0] = t;
    const double g = 1e-3;
    for (int k = 1; k <= 3; ++k) p.EDIS[static_cast<size_t>(6 * (k - 1) + 2)] = g * p.x(k, 0);
    p.call();
    const double twoa = 2.0 * 1.5, c = 1.0 / (1.0 + 0.4814 * (1 - kNu) * twoa / (t * t));
    const double Qx = c * t * kE / (2 * (1 + kNu)) / 1.2 * g;
    for (int ip = 1; ip <= 3; ++ip) {
      EXPECT_NEAR(p.rec(ip, 7), Qx, 1e-6 * std::abs(Qx)) << t;
      EXPECT_NEAR(p.rec(ip, 8), 0.0, 1e-12) << t;
    }
    if (t > 1) {
      EXPECT_GT(c, 0.98);
    }
  }
}

// Under a membrane strain every layer stores Qbar_k eps, Qbar_k the ply's plane-stress matrix
// turned by its angle.
TEST(LayeredTriangle, LayerStressesAreThePlyMatricesTimesTheStrain) {
  const double a = 1.0e-3, b = 0.4e-3, cc = -0.6e-3, d = 0.7e-3;  // u = a x + b y, v = c x + d y
  const double ex = a, ey = d, gxy = b + cc;
  for (int routine : {4, 5}) {
    Lay p(routine, kAxes, 7);
    for (int k = 1; k <= 3; ++k) {
      const size_t o = 6 * static_cast<size_t>(k - 1);
      p.EDIS[o] = a * p.x(k, 0) + b * p.x(k, 1);
      p.EDIS[o + 1] = cc * p.x(k, 0) + d * p.x(k, 1);
      p.EDIS[o + 5] = 0.5 * (cc - b);
    }
    p.call();
    for (size_t k = 0; k < kLayup.size(); ++k) {
      const Ply& q = kLayup[k];
      const double nu21 = q.nu12 * q.E2 / q.E1, den = 1 - q.nu12 * nu21;
      const double Q11 = q.E1 / den, Q22 = q.E2 / den, Q12 = q.nu12 * q.E2 / den, Q66 = q.G12;
      const double th = q.angle * 3.141592653589793 / 180, m = std::cos(th), n = std::sin(th);
      const double m2 = m * m, n2 = n * n;
      const double B11 = Q11 * m2 * m2 + 2 * (Q12 + 2 * Q66) * m2 * n2 + Q22 * n2 * n2;
      const double B22 = Q11 * n2 * n2 + 2 * (Q12 + 2 * Q66) * m2 * n2 + Q22 * m2 * m2;
      const double B12 = (Q11 + Q22 - 4 * Q66) * m2 * n2 + Q12 * (m2 * m2 + n2 * n2);
      const double B66 = (Q11 + Q22 - 2 * Q12 - 2 * Q66) * m2 * n2 + Q66 * (m2 * m2 + n2 * n2);
      const double B16 = (Q11 - Q12 - 2 * Q66) * m2 * m * n + (Q12 - Q22 + 2 * Q66) * n2 * n * m;
      const double B26 = (Q11 - Q12 - 2 * Q66) * n2 * n * m + (Q12 - Q22 + 2 * Q66) * m2 * m * n;
      const double want[3] = {B11 * ex + B12 * ey + B16 * gxy, B12 * ex + B22 * ey + B26 * gxy,
                              B16 * ex + B26 * ey + B66 * gxy};
      for (int ip = 1; ip <= 3; ++ip) {
        const int w0 = 9 + 5 * static_cast<int>(k);
        for (int j = 0; j < 3; ++j)
          EXPECT_NEAR(p.rec(ip, w0 + j), want[j], 1e-9 * std::abs(B11 * ex)) << routine << " " << k << " " << j;
        EXPECT_NEAR(p.rec(ip, w0 + 3), 0.0, 1e-12);
        EXPECT_NEAR(p.rec(ip, w0 + 4), 0.0, 1e-12);
      }
    }
  }
}

// ---- mass ----

// IMASS 1 with a lay-up: every node takes a third of rho t A, rho the mean of the plies.
TEST(LayeredTriangle, LumpedMassOfALayUpTakesTheMeanDensity) {
  for (int routine : {4, 5}) {
    Lay p(routine, kSpace, 7);
    p.E.KPASS = 5;
    p.E.IMASS = 1;
    p.call();
    double rho = 0.0;
    for (const Ply& q : kLayup) rho += q.rho / static_cast<double>(kLayup.size());
    const std::vector<Vec3>& X = kSpace;
    const Vec3 u = {X[1][0] - X[0][0], X[1][1] - X[0][1], X[1][2] - X[0][2]},
               v = {X[2][0] - X[0][0], X[2][1] - X[0][1], X[2][2] - X[0][2]};
    const double A = 0.5 * std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                      u[0] * v[1] - u[1] * v[0]);
    for (int k = 0; k < 3; ++k)
      for (int d = 0; d < 3; ++d)
        EXPECT_NEAR(p.S[static_cast<size_t>(6 * k + d)], rho * kT * A / 3.0, 1e-6 * rho * kT * A) << routine;
  }
}

// ---- states by pass kind ----

// One element, displaced at random, through the pass kinds and words that decide what is kept.
TEST(LayeredTriangle, StatesByPassKindAndElementLoadWord) {
  std::mt19937 gen(9);
  std::uniform_real_distribution<double> ud(-1e-3, 1e-3);
  for (int routine : {4, 5}) {
    SCOPED_TRACE(routine);
    std::vector<double> u(18);
    for (double& v : u) v = ud(gen);
    const auto run = [&](int nco, int kpass, int ksub, int incis, const std::vector<double>& R, Lay& p) {
      std::copy(u.begin(), u.end(), p.EDIS.begin());
      p.E.KPASS = kpass;
      p.E.KSUB = ksub;
      p.E.INCIS = incis;
      if (nco != 0)
        for (int ip = 1; ip <= 3; ++ip)
          for (int w = 1; w <= 8; ++w) p.rec(ip, 8 + w) = R[static_cast<size_t>(w - 1)];
      p.call();
    };
    const std::vector<double> zero(8, 0.0), R = {0.3, -0.2, 0.1, 0.05, -0.04, 0.02, 0.01, -0.03};
    Lay base(routine, kFlat, 1);
    run(0, 1, 0, 0, zero, base);
    std::vector<double> S0(24);
    for (int ip = 1; ip <= 3; ++ip)
      for (int w = 1; w <= 8; ++w) S0[static_cast<size_t>(8 * (ip - 1) + w - 1)] = base.rec(ip, w);
    const double fscale = maxAbs(base.ELOD);
    ASSERT_GT(fscale, 0.0);

    // NCO 0 never reads R: a record of 16 words with not-a-number in words 9 to 16.
    {
      Lay p(routine, kFlat, 1, 1);
      p.E.NCO = 0;
      run(0, 1, 0, 0, zero, p);
      for (int ip = 1; ip <= 3; ++ip)
        for (int w = 9; w <= 16; ++w) p.rec(ip, w) = std::numeric_limits<double>::quiet_NaN();
      p.call();
      for (size_t d = 0; d < 18; ++d) EXPECT_DOUBLE_EQ(p.ELOD[d], base.ELOD[d]) << d;
    }
    // Call word 1 in pass kind 1: forces and stiffness formed, WA unchanged.
    {
      Lay p(routine, kFlat, 1);
      run(0, 1, 1, 0, zero, p);
      for (size_t d = 0; d < 18; ++d) EXPECT_DOUBLE_EQ(p.ELOD[d], base.ELOD[d]) << d;
      EXPECT_EQ(p.S, base.S);
      EXPECT_EQ(maxAbs(p.WA), 0.0);
    }
    // Pass kind 2 never writes WA.
    {
      Lay p(routine, kFlat, 1);
      run(0, 2, 0, 0, zero, p);
      EXPECT_EQ(maxAbs(p.WA), 0.0);
      for (size_t d = 0; d < 18; ++d) EXPECT_DOUBLE_EQ(p.ELOD[d], base.ELOD[d]) << d;
    }
    // The two-vector word with R = 0: F2 unchanged, F as in the ordinary call.
    {
      Lay p(routine, kFlat, 1, 1);
      run(1, 1, 0, 1, zero, p);
      EXPECT_EQ(maxAbs(p.ELODI), 0.0);
      for (size_t d = 0; d < 18; ++d) EXPECT_NEAR(p.ELOD[d], base.ELOD[d], 1e-15 * fscale) << d;
    }
    // NCO 1 in pass kind 1 stores S = sigma + f1 R; the forces take f1 R as well, and with the
    // two-vector word F2 takes -R alone.
    {
      const double f1 = 0.7;
      Lay p(routine, kFlat, 1, 1), q(routine, kFlat, 1, 1);
      p.E.FACEPS = q.E.FACEPS = f1;
      run(1, 1, 0, 0, R, p);
      run(1, 1, 0, 1, R, q);
      for (int ip = 1; ip <= 3; ++ip)
        for (int w = 1; w <= 8; ++w)
          EXPECT_NEAR(p.rec(ip, w), S0[static_cast<size_t>(8 * (ip - 1) + w - 1)] + f1 * R[static_cast<size_t>(w - 1)], 1e-14);
      // F - F(ordinary) is B' dA f1 R and F2 of the two-vector call is -B' dA R.
      for (size_t d = 0; d < 18; ++d) {
        EXPECT_NEAR(p.ELOD[d] - base.ELOD[d], -f1 * q.ELODI[d], 1e-14) << d;
        EXPECT_NEAR(q.ELOD[d], base.ELOD[d], 1e-15 * fscale) << d;
      }
      EXPECT_GT(maxAbs(q.ELODI), 0.0);
    }
  }
}

// ---- stops ----

class LayeredTriangleStops : public kortest::Console {};

TEST_F(LayeredTriangleStops, BadElementsArealessAndShearless) {
  struct Bad {
    const char* what;
    int routine, mtmod;
    std::function<void(Lay&)> spoil;
  };
  const std::vector<Bad> bad = {
      {"4 NODES FOR A FLAT TRIANGLE", 4, 1, [](Lay& p) { p.E.NNOD = 4; }},
      {"MATERIAL CODE 5 IS NOT 1, 2, 7 OR 8", 5, 1, [](Lay& p) { p.E.MTMOD = 5; }},
      {"7 POINTS, THE LAYERED TRIANGLE TAKES 1 TO 3", 4, 1, [](Lay& p) { p.E.NPT = 7; }},
      {"8 WORDS PER GAUSS POINT, 16 NEEDED", 4, 1, [](Lay& p) { p.E.NCO = 1; }},
      {"0 LAYERS", 5, 7, [](Lay& p) { p.E.NGT = 0; }},
      {"ZERO JACOBIAN DETERMINANT FOR ELEMENT NO.   33", 5, 1,
       [](Lay& p) {
         for (size_t k = 0; k < 3; ++k) p.COORD[3 * k] = p.COORD[3 * k + 1] = static_cast<double>(k);
       }},
      // A section without transverse shear: the discrete-shear relations are singular.
      {"TRANSVERSE SHEAR MATRIX", 5, 8,
       [](Lay& p) {
         sectionAsMatrix(p);
         for (size_t k : {54, 55, 62, 63}) p.PROPM[k] = 0.0;
       }},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    TearDown();
    SetUp();
    Lay p(b.routine, kFlat, b.mtmod);
    b.spoil(p);
    p.bind();
    EXPECT_THROW(p.call(), EngineStop);
    EXPECT_NE(screen().find(b.what), std::string::npos) << screen();
  }
}

}  // namespace

// The flat triangular shell of subtype 3 against relations worked out here: rank, rigid modes
// and frame invariance of the stiffness, the forces and drilling moments of a constant membrane
// stress, the point masses of the three mass forms, the
// one-point rule, the nodal-normal words of a flat triangle, the resultants of the geometric
// stiffness by pass kind, a membrane patch with free drilling rotations, and its stops.
#include "elements/shell3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "control/engstop.h"
#include "control/tests/consolefix.h"
#include "elements/tests/elemfix.h"
#include "elements/tests/shellmodes.h"
#include "elements/tests/solidfix.h"

namespace {

using solidfix::eigenvalues;
using solidfix::Mat;
using solidfix::unpack;
using Vec3 = std::array<double, 3>;

constexpr double kE = 200.0, kNu = 0.3, kT = 0.1, kRho = 3.0;
constexpr int kNwg = 25;

struct Tri : elemfix::CallArrays {
  explicit Tri(const std::vector<Vec3>& x, int npt = 3)
      : CallArrays(171, 3, 18, 9, 18, 7 * kNwg, 0) {
    std::fill(PROPG.begin(), PROPG.end(), 0.0);
    PROPG[0] = PROPG[1] = PROPG[2] = kT;
    for (size_t k = 0; k < 3; ++k)
      for (size_t d = 0; d < 3; ++d) COORD[3 * k + d] = x[k][d];
    E.ITYPE = 9;
    E.ISTYP = 3;
    E.KSHAPE = 1;
    E.NNOD = 3;
    E.NNF = 6;
    E.NDOFE = 18;
    E.NWS = 171;
    E.NMP = 9;
    E.NGQ = 9;
    E.MTMOD = 1;
    E.NGT = 1;
    E.NWG = kNwg;
    E.NWA = static_cast<int>(WA.size());
    E.NPT = npt;
    E.MODEX = 2;
    E.NLOPT = 1;
    E.KPASS = 1;
    E.IEL = 3;
    E.IELEXT = 33;
    E.IGRP = 2;
    E.IMASS = 3;
    E.RONE = 1.0;
    PROPM[0] = kE;
    PROPM[1] = kNu;
    PROPM[2] = 1e6;
    PROPM[4] = kRho;
    bind();
  }
  void call() {
    clearOutputs();
    ELSHL3(E);
  }
  Mat matrix() const { return unpack(S.data(), 18); }
  double x(int k, int d) const { return COORD[3 * static_cast<size_t>(k - 1) + static_cast<size_t>(d)]; }
};

const std::vector<Vec3> kFlat = {{0.2, 0.1, 0}, {2.1, 0.4, 0}, {0.7, 1.6, 0}};
const std::vector<Vec3> kSpace = {{0.3, -0.2, 0.5}, {1.9, 0.6, -0.3}, {0.4, 1.5, 0.9}};

double area(const std::vector<Vec3>& x) {
  const Vec3 a = {x[1][0] - x[0][0], x[1][1] - x[0][1], x[1][2] - x[0][2]};
  const Vec3 b = {x[2][0] - x[0][0], x[2][1] - x[0][1], x[2][2] - x[0][2]};
  const Vec3 c = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

using shellmodes::rigidModes;

// ---- stiffness ----

TEST(FlatTriangle, StiffnessHasTheSixRigidModesOnly) {
  for (const auto* x : {&kFlat, &kSpace})
    for (int npt : {1, 3, 7}) {
      SCOPED_TRACE("points " + std::to_string(npt));
      Tri p(*x, npt);
      p.call();
      const Mat K = p.matrix();
      std::vector<double> ev = eigenvalues(K);
      std::sort(ev.begin(), ev.end());
      const double top = ev.back();
      for (double v : ev) EXPECT_GT(v, -1e-10 * top);
      for (int i = 0; i < 6; ++i) EXPECT_LT(std::abs(ev[static_cast<size_t>(i)]), 1e-10 * top) << i;
      // The drilling rotations are held by the membrane: no seventh zero. One point at the
      // centroid gives at most 8 strains, so it has more zero modes.
      if (npt != 1) {
        EXPECT_GT(ev[6], 1e-8 * top) << npt;
      }
      for (const auto& u : rigidModes(p)) {
        double worst = 0.0;
        for (int i = 0; i < 18; ++i) {
          double f = 0.0;
          for (int j = 0; j < 18; ++j) f += K[static_cast<size_t>(i)][static_cast<size_t>(j)] * u[static_cast<size_t>(j)];
          worst = std::max(worst, std::abs(f));
        }
        EXPECT_LT(worst, 1e-10 * top);
      }
    }
}

// The triangle in the plane z = 0 and one already in space, each turned by random rotations Q:
// the stiffness of the turned triangle is T K T' with T = diag(Q, ..., Q).
TEST(FlatTriangle, StiffnessIsFrameInvariant) {
  std::mt19937 gen(11);
  for (int trial = 0; trial < 6; ++trial) {
    const std::vector<Vec3>& X = trial % 2 == 0 ? kFlat : kSpace;
    const shellmodes::Rotation R = shellmodes::randomRotation(gen);
    const auto& Q = R.m;
    Tri p(X, 7);
    p.call();
    const Mat K = p.matrix();
    std::vector<Vec3> xr;
    for (const Vec3& v : X) {
      Vec3 w{};
      for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) w[i] += Q[i][j] * v[j];
      xr.push_back(w);
    }
    Tri pr(xr, 7);
    pr.call();
    const Mat Kr = pr.matrix();
    Mat T = solidfix::zeros(18, 18);
    for (int blk = 0; blk < 6; ++blk)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) T[static_cast<size_t>(3 * blk + i)][static_cast<size_t>(3 * blk + j)] = Q[i][j];
    const Mat want = solidfix::mul(solidfix::mul(T, K), solidfix::transpose(T));
    EXPECT_LT(solidfix::maxDiff(Kr, want), 1e-10 * solidfix::maxAbs(K));
  }
}

// A constant membrane state in the plane of the triangle, u = eps (X - X1) + omega x (X - X1)
// with the rotations omega at every node, and resultants N = t E / (1 + nu) (eps + nu / (1 - nu)
// tr(eps) P) (P the projector on the plane): K u holds the forces of the edge tractions,
// f_i = N (X_j - X_k) x n / 2, and the drilling moments of the edges' quadratic normal
// displacement, m_i n with m_i = 1.5 / 12 (N_nn(k, i) L_ki^2 - N_nn(i, j) L_ij^2) for the edges k-i
// and i-j about node i (i, j, k counter-clockwise about n). Between coplanar elements these
// moments cancel; at a fold they do not.
TEST(FlatTriangle, ConstantMembraneStressGivesTheEdgeForcesAndDrillingMoments) {
  struct Strain {
    double a, b, c;  // eps = a g1 g1 + b g2 g2 + c (g1 g2 + g2 g1), g1 along X3 - X1
  };
  const Vec3 omega = {0.4e-3, -0.2e-3, 0.7e-3};
  for (const auto* x : {&kFlat, &kSpace})
    for (int npt : {1, 3, 7})
      for (const Strain st : {Strain{1e-3, 0, 0}, Strain{0, 0, 1e-3}, Strain{0.8e-3, -0.3e-3, 0.5e-3}}) {
        SCOPED_TRACE("points " + std::to_string(npt) + ", strain " + std::to_string(st.b));
        const std::vector<Vec3>& X = *x;
        const auto sub = [](const Vec3& p, const Vec3& q) { return Vec3{p[0] - q[0], p[1] - q[1], p[2] - q[2]}; };
        const auto cross = [](const Vec3& p, const Vec3& q) {
          return Vec3{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
        };
        const auto dot = [](const Vec3& p, const Vec3& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
        const auto unit = [&](const Vec3& p) {
          const double l = std::sqrt(dot(p, p));
          return Vec3{p[0] / l, p[1] / l, p[2] / l};
        };
        const Vec3 n = unit(cross(sub(X[1], X[0]), sub(X[2], X[0])));
        const Vec3 g1 = unit(sub(X[2], X[0])), g2 = cross(n, g1);
        double eps[3][3], N[3][3];
        const double tr = st.a + st.b, f = kT * kE / (1 + kNu);
        for (size_t i = 0; i < 3; ++i)
          for (size_t j = 0; j < 3; ++j) {
            eps[i][j] = st.a * g1[i] * g1[j] + st.b * g2[i] * g2[j] + st.c * (g1[i] * g2[j] + g2[i] * g1[j]);
            const double P = (i == j ? 1.0 : 0.0) - n[i] * n[j];
            N[i][j] = f * (eps[i][j] + kNu / (1 - kNu) * tr * P);
          }
        Tri p(X, npt);
        p.call();
        const Mat K = p.matrix();
        std::vector<double> u(18, 0.0);
        for (size_t k = 0; k < 3; ++k) {
          const Vec3 d = sub(X[k], X[0]), r = cross(omega, d);
          for (size_t i = 0; i < 3; ++i) {
            u[6 * k + i] = r[i];
            for (size_t j = 0; j < 3; ++j) u[6 * k + i] += eps[i][j] * d[j];
            u[6 * k + 3 + i] = omega[i];
          }
        }
        std::vector<double> want(18, 0.0);
        const auto Nnn = [&](const Vec3& from, const Vec3& to) {  // N_nn L^2 of an edge
          const Vec3 nu = cross(sub(to, from), n);
          double s = 0.0;
          for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j) s += nu[i] * N[i][j] * nu[j];
          return s;
        };
        for (size_t i = 0; i < 3; ++i) {
          const size_t j = (i + 1) % 3, k = (i + 2) % 3;
          const Vec3 side = cross(sub(X[j], X[k]), n);
          for (size_t a = 0; a < 3; ++a)
            for (size_t b = 0; b < 3; ++b) want[6 * i + a] += 0.5 * N[a][b] * side[b];
          const double m = 1.5 / 12.0 * (Nnn(X[k], X[i]) - Nnn(X[i], X[j]));
          for (size_t a = 0; a < 3; ++a) want[6 * i + 3 + a] = m * n[a];
        }
        double scale = 0.0, worst = 0.0;
        for (double v : want) scale = std::max(scale, std::abs(v));
        for (size_t r = 0; r < 18; ++r) {
          double fr = 0.0;
          for (size_t c = 0; c < 18; ++c) fr += K[r][c] * u[c];
          worst = std::max(worst, std::abs(fr - want[r]));
        }
        EXPECT_LT(worst, 1e-7 * scale);
      }
}

// ---- mass and the rule ----

TEST(FlatTriangle, MassFormsOfTheOnePointRule) {
  const double m = kRho * kT * area(kSpace), J = kT * kT / 12 * m;
  for (int imass : {1, 2, 3}) {
    SCOPED_TRACE("IMASS " + std::to_string(imass));
    Tri p(kSpace, 1);
    p.E.IMASS = imass;
    p.E.KPASS = 5;
    p.call();
    if (imass == 3) {
      const Mat M = p.matrix();
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
          for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(M[static_cast<size_t>(6 * a + d)][static_cast<size_t>(6 * b + d)], m / 9, 2e-7 * m);
    } else {
      for (int a = 0; a < 3; ++a)
        for (int d = 0; d < 3; ++d) EXPECT_NEAR(p.S[static_cast<size_t>(6 * a + d)], m / 3, 2e-7 * m);
      if (imass == 2) {
        // Rotary inertia: N_i J (e1 e1' + e2 e2'); its trace over the three axes is 2 J / 3.
        for (int a = 0; a < 3; ++a) {
          double tr = 0.0;
          for (int d = 3; d < 6; ++d) tr += p.S[static_cast<size_t>(6 * a + d)];
          EXPECT_NEAR(tr, 2 * J / 3, 2e-7 * J);
        }
      }
    }
  }
  // The one-point rule has wd = A: a uniform membrane strain of the seven-point rule gives the
  // same forces with one point.
  Tri one(kFlat, 1), seven(kFlat, 7);
  for (Tri* p : {&one, &seven}) {
    for (int k = 1; k <= 3; ++k) {
      p->EDIS[6 * static_cast<size_t>(k - 1)] = 1e-3 * p->x(k, 0);
      p->EDIS[6 * static_cast<size_t>(k - 1) + 1] = -0.4e-3 * p->x(k, 1);
    }
    p->call();
  }
  for (int i = 0; i < 18; ++i)
    EXPECT_NEAR(one.ELOD[static_cast<size_t>(i)], seven.ELOD[static_cast<size_t>(i)], 1e-6 * kE * kT * 1e-3) << i;
}

TEST(FlatTriangle, NodalNormalsAlongTheNormalChangeNothing) {
  for (int npt : {1, 3, 7}) {
    Tri plain(kSpace, npt), normals(kSpace, npt);
    normals.E.NGQ = 18;
    // The unit normal of the triangle at every node.
    const Vec3 a = {kSpace[1][0] - kSpace[0][0], kSpace[1][1] - kSpace[0][1], kSpace[1][2] - kSpace[0][2]};
    const Vec3 b = {kSpace[2][0] - kSpace[0][0], kSpace[2][1] - kSpace[0][1], kSpace[2][2] - kSpace[0][2]};
    Vec3 n = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k)
      for (size_t d = 0; d < 3; ++d) normals.PROPG[9 + 3 * static_cast<size_t>(k) + d] = n[d] / l;
    plain.call();
    normals.call();
    EXPECT_EQ(plain.S, normals.S) << npt;
    // A tilted direction at one node changes the higher-order modes.
    Tri tilted = normals;
    tilted.bind();
    // node 1's direction turned towards the first edge: n + 0.3 e, normalised
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    Vec3 dk{};
    for (size_t d = 0; d < 3; ++d) dk[d] = n[d] / l + 0.3 * a[d] / la;
    const double ld = std::sqrt(dk[0] * dk[0] + dk[1] * dk[1] + dk[2] * dk[2]);
    for (size_t d = 0; d < 3; ++d) tilted.PROPG[9 + d] = dk[d] / ld;
    tilted.call();
    // The higher-order modes vanish at the centroid: one point sees no change.
    if (npt == 1) {
      EXPECT_EQ(tilted.S, plain.S);
    } else {
      EXPECT_NE(tilted.S, plain.S) << npt;
    }
  }
}

// Pass kind 0 forms the geometric stiffness of sigma (the strain with fc EB), pass kind 1 that
// of sigma2 (with fb EB), and pass kind 2 that of sigma.
TEST(FlatTriangle, GeometricStiffnessResultantsByPassKind) {
  const auto run = [](int kpass) {
    Tri p(kFlat, 3);
    p.E.NLOPT = 2;
    p.E.MODEX = 3;
    p.E.KPASS = kpass;
    p.E.FACCUR = 1.0;
    p.E.FACPRV = 0.0;
    for (int ip = 0; ip < 3; ++ip)
      for (int k = 0; k < 8; ++k) p.WA[static_cast<size_t>(kNwg * ip + 8 + k)] = k < 3 ? 2e-3 : 0.0;  // EB
    p.call();
    return p.S;
  };
  const std::vector<double> k0 = run(0), k1 = run(1), k2 = run(2);
  EXPECT_EQ(k0, k2);
  double diff = 0.0;
  for (size_t i = 0; i < k0.size(); ++i) diff = std::max(diff, std::abs(k0[i] - k1[i]));
  EXPECT_GT(diff, 1e-6);
}

// ---- membrane patch ----

// A distorted patch of eight triangles around two inner nodes. The outer nodes take a linear
// membrane field with its rigid rotation as drilling rotation, the inner nodes' drilling
// rotations are free, and the bending freedoms are held: the inner nodes follow the field
// exactly and every element has the field's constant strain.
TEST(FlatTriangle, MembranePatchWithFreeDrillingRotations) {
  const std::vector<Vec3> X = {{0, 0, 0},   {1.1, 0, 0},   {2, 0, 0},      {2, 1, 0},
                               {0.9, 1, 0}, {0, 1, 0},     {0.6, 0.45, 0}, {1.4, 0.55, 0}};
  const int tris[8][3] = {{0, 1, 6}, {1, 7, 6}, {1, 2, 7}, {2, 3, 7},
                          {3, 4, 7}, {4, 6, 7}, {4, 5, 6}, {5, 0, 6}};
  const int nn = 8, nd = 6 * nn;
  Mat K = solidfix::zeros(nd, nd);
  for (const auto& t : tris) {
    Tri p({X[static_cast<size_t>(t[0])], X[static_cast<size_t>(t[1])], X[static_cast<size_t>(t[2])]}, 3);
    p.call();
    const Mat k = p.matrix();
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 6; ++i)
          for (int j = 0; j < 6; ++j)
            K[static_cast<size_t>(6 * t[a] + i)][static_cast<size_t>(6 * t[b] + j)] +=
                k[static_cast<size_t>(6 * a + i)][static_cast<size_t>(6 * b + j)];
  }
  const auto u = [](const Vec3& p) { return 1e-3 * (2.0 * p[0] + 0.5 * p[1]); };
  const auto v = [](const Vec3& p) { return 1e-3 * (-0.7 * p[0] + 1.2 * p[1]); };
  const double omega = 0.5 * 1e-3 * (-0.7 - 0.5);  // the rigid rotation, (v,x - u,y) / 2
  // Known values: outer u, v and theta_z; every w, theta_x, theta_y zero. Free: the inner u, v
  // and theta_z.
  std::vector<double> full(static_cast<size_t>(nd), 0.0);
  std::vector<int> freeDof;
  for (int k = 0; k < nn; ++k) {
    const bool inner = k >= 6;
    if (inner) {
      freeDof.push_back(6 * k);
      freeDof.push_back(6 * k + 1);
    } else {
      full[static_cast<size_t>(6 * k)] = u(X[static_cast<size_t>(k)]);
      full[static_cast<size_t>(6 * k + 1)] = v(X[static_cast<size_t>(k)]);
      full[static_cast<size_t>(6 * k + 5)] = omega;
    }
    if (inner) freeDof.push_back(6 * k + 5);
  }
  const int nf = static_cast<int>(freeDof.size());
  Mat A = solidfix::zeros(nf, nf);
  std::vector<double> rhs(static_cast<size_t>(nf), 0.0);
  for (int i = 0; i < nf; ++i) {
    const size_t gi = static_cast<size_t>(freeDof[static_cast<size_t>(i)]);
    for (int j = 0; j < nf; ++j) A[static_cast<size_t>(i)][static_cast<size_t>(j)] = K[gi][static_cast<size_t>(freeDof[static_cast<size_t>(j)])];
    for (int j = 0; j < nd; ++j) rhs[static_cast<size_t>(i)] -= K[gi][static_cast<size_t>(j)] * full[static_cast<size_t>(j)];
  }
  const Mat Ai = solidfix::inverse(A);
  for (int i = 0; i < nf; ++i) {
    double s = 0.0;
    for (int j = 0; j < nf; ++j) s += Ai[static_cast<size_t>(i)][static_cast<size_t>(j)] * rhs[static_cast<size_t>(j)];
    full[static_cast<size_t>(freeDof[static_cast<size_t>(i)])] = s;
  }
  for (int k = 6; k < 8; ++k) {
    EXPECT_NEAR(full[static_cast<size_t>(6 * k)], u(X[static_cast<size_t>(k)]), 1e-12) << k;
    EXPECT_NEAR(full[static_cast<size_t>(6 * k + 1)], v(X[static_cast<size_t>(k)]), 1e-12) << k;
  }
  for (int k = 6; k < 8; ++k) EXPECT_NEAR(full[static_cast<size_t>(6 * k + 5)], omega, 1e-12) << k;
  // Every element then has the constant strain of the field at its points.
  for (const auto& t : tris) {
    Tri p({X[static_cast<size_t>(t[0])], X[static_cast<size_t>(t[1])], X[static_cast<size_t>(t[2])]}, 3);
    for (int a = 0; a < 3; ++a)
      for (int i = 0; i < 6; ++i) p.EDIS[static_cast<size_t>(6 * a + i)] = full[static_cast<size_t>(6 * t[a] + i)];
    p.call();
    // The field's strain in the element's axes: e1 along the edge from node 1 to node 2.
    const Vec3& P1 = X[static_cast<size_t>(t[0])];
    const Vec3& P2 = X[static_cast<size_t>(t[1])];
    const double l = std::hypot(P2[0] - P1[0], P2[1] - P1[1]);
    const double c = (P2[0] - P1[0]) / l, sn = (P2[1] - P1[1]) / l;
    const double ex = 2e-3, ey = 1.2e-3, exy = 0.5 * (0.5e-3 - 0.7e-3);
    const double e11 = c * c * ex + sn * sn * ey + 2 * c * sn * exy;
    const double e22 = sn * sn * ex + c * c * ey - 2 * c * sn * exy;
    const double g12 = 2 * ((c * c - sn * sn) * exy + c * sn * (ey - ex));
    const double C = kE / (1 - kNu * kNu);
    for (int ip = 0; ip < 3; ++ip) {
      const double* S = &p.WA[static_cast<size_t>(kNwg * ip)];
      EXPECT_NEAR(S[0], kT * C * (e11 + kNu * e22), 1e-12);
      EXPECT_NEAR(S[1], kT * C * (e22 + kNu * e11), 1e-12);
      EXPECT_NEAR(S[2], kT * kE / (2 * (1 + kNu)) * g12, 1e-12);
      for (int m = 3; m < 8; ++m) EXPECT_NEAR(S[m], 0.0, 1e-12) << m;
    }
  }
}

// ---- thin limit ----

// A Kirchhoff field with varying curvature (w = x^3 / 6 + x y^2 / 2, nodal rotations from its
// gradient) keeps its energy over D as the thickness falls: the shear does not lock.
TEST(FlatTriangle, NoShearLockingInTheThinLimit) {
  std::vector<double> ratio;
  for (double t : {0.1, 0.01, 0.001}) {
    Tri p(kFlat, 3);
    p.PROPG[0] = p.PROPG[1] = p.PROPG[2] = t;
    p.call();
    const Mat K = p.matrix();
    std::vector<double> u(18, 0.0);
    for (int k = 1; k <= 3; ++k) {
      const double x = p.x(k, 0), y = p.x(k, 1);
      u[static_cast<size_t>(6 * (k - 1) + 2)] = x * x * x / 6 + x * y * y / 2;
      u[static_cast<size_t>(6 * (k - 1) + 3)] = x * y;                  // theta_x = w,y
      u[static_cast<size_t>(6 * (k - 1) + 4)] = -(x * x / 2 + y * y / 2);  // theta_y = -w,x
    }
    double e = 0.0;
    for (size_t i = 0; i < 18; ++i)
      for (size_t j = 0; j < 18; ++j) e += u[i] * K[i][j] * u[j];
    ratio.push_back(e / (kE * t * t * t / (12 * (1 - kNu * kNu))));
  }
  EXPECT_NEAR(ratio[1] / ratio[0], 1.0, 0.01);
  EXPECT_NEAR(ratio[2] / ratio[0], 1.0, 0.01);
  // A constant curvature field has exactly the plate's bending energy D k^2 A.
  Tri p(kFlat, 3);
  p.call();
  const Mat K = p.matrix();
  const double kap = 1e-3;
  std::vector<double> u(18, 0.0);
  for (int k = 1; k <= 3; ++k) {
    const double x = p.x(k, 0);
    u[static_cast<size_t>(6 * (k - 1) + 2)] = -0.5 * kap * x * x;
    u[static_cast<size_t>(6 * (k - 1) + 4)] = kap * x;
  }
  double e = 0.0;
  for (size_t i = 0; i < 18; ++i)
    for (size_t j = 0; j < 18; ++j) e += u[i] * K[i][j] * u[j];
  const double D = kE * kT * kT * kT / (12 * (1 - kNu * kNu));
  EXPECT_NEAR(e / (D * kap * kap * area(kFlat)), 1.0, 1e-7);  // the single-precision weights
}

// ---- stops ----

class FlatTriangleStops : public kortest::Console {};

TEST_F(FlatTriangleStops, BadElementsAndArealess) {
  struct Bad {
    const char* what;
    std::function<void(Tri&)> spoil;
  };
  const std::vector<Bad> bad = {
      {"4 NODES FOR A FLAT TRIANGLE", [](Tri& p) { p.E.NNOD = 4; }},
      {"13 POINTS, THE TRIANGLE TAKES 1 TO 7", [](Tri& p) { p.E.NPT = 13; }},
      {"MATERIAL CODE 7 IS NOT 1 TO 6", [](Tri& p) { p.E.MTMOD = 7; }},
      {"WORDS PER GAUSS POINT, 35 NEEDED", [](Tri& p) { p.E.MTMOD = 5; p.E.NMP = 43; }},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    TearDown();
    SetUp();
    Tri p(kFlat, 3);
    b.spoil(p);
    p.bind();
    EXPECT_THROW(p.call(), EngineStop);
    EXPECT_NE(screen().find(b.what), std::string::npos) << screen();
  }
  TearDown();
  SetUp();
  Tri p({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, 3);  // on one line
  EXPECT_THROW(p.call(), EngineStop);
  EXPECT_NE(screen().find("ZERO JACOBIAN DETERMINANT FOR ELEMENT NO.   33"), std::string::npos)
      << screen();
}

}  // namespace

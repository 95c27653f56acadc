// The curved shell element of subtypes 1 and 2 against plate and shell formulas worked out
// here: rank, rigid modes and frame invariance of the stiffness, the point masses, constant
// membrane strain and constant curvature, the drilling and transverse-shear factors of the
// rule tables, and what each pass kind forms.
#include "elements/shell1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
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
constexpr double kG = kE / (2 * (1 + kNu)), kGs = kG / double{1.2f};
constexpr double kDm = kE / (1 - kNu * kNu);
constexpr int kNwg = 25;

struct Shell : elemfix::CallArrays {
  Shell(const std::vector<Vec3>& x, const std::vector<int>& mids, int kshape, int istyp = 1)
      : CallArrays(1176, 8, 48, 9, 9, 49 * kNwg, 4) {
    std::fill(PROPG.begin(), PROPG.end(), kT);
    PROPG[8] = 0.0;
    for (size_t k = 0; k < x.size(); ++k)
      for (int d = 0; d < 3; ++d) COORD[3 * k + static_cast<size_t>(d)] = x[k][static_cast<size_t>(d)];
    for (size_t i = 0; i < mids.size(); ++i) NODEX[i] = mids[i];
    E.ITYPE = 9;
    E.ISTYP = istyp;
    E.KSHAPE = kshape;
    E.NNOD = static_cast<int>(x.size());
    E.NNF = 6;
    E.NDOFE = 6 * E.NNOD;
    E.NWS = E.NDOFE * (E.NDOFE + 1) / 2;
    E.NMP = 9;
    E.NGQ = 9;
    E.NEX = 4;
    E.MTMOD = 1;
    E.NGT = 1;
    E.NWG = kNwg;
    E.NWA = static_cast<int>(WA.size());
    E.NGR = E.NGS = 2;
    E.NPT = 3;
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
    ELSHL1(E);
  }
  Mat matrix() const { return unpack(S.data(), E.NDOFE); }
  double& wa(int p, int w) { return WA[static_cast<size_t>(E.NWG * (p - 1) + w - 1)]; }
  double x(int k, int d) const { return COORD[3 * static_cast<size_t>(k - 1) + static_cast<size_t>(d)]; }
  // Nodal displacements of the field f(x, y, z) -> (u, v, w, rx, ry, rz).
  template <class F>
  void field(F f) {
    for (int k = 1; k <= E.NNOD; ++k) {
      const std::array<double, 6> d = f(x(k, 0), x(k, 1), x(k, 2));
      for (int c = 0; c < 6; ++c) EDIS[6 * static_cast<size_t>(k - 1) + static_cast<size_t>(c)] = d[static_cast<size_t>(c)];
    }
  }
  int points() const { return E.KSHAPE == 2 ? E.NGR * E.NGS : E.NPT; }
};

const std::vector<Vec3> kSquare = {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
const std::vector<Vec3> kDistorted = {{2.3, 1.9, 0}, {0.1, 1.4, 0}, {-0.2, 0.1, 0}, {1.8, -0.3, 0}};
const std::vector<Vec3> kTriangle = {{0.2, 0.1, 0}, {2.1, 0.4, 0}, {0.7, 1.6, 0}};
std::vector<Vec3> withMidsides(std::vector<Vec3> c, int corners) {
  for (int a = 0; a < corners; ++a) {
    const int b = (a + 1) % corners;
    c.push_back({0.5 * (c[static_cast<size_t>(a)][0] + c[static_cast<size_t>(b)][0]),
                 0.5 * (c[static_cast<size_t>(a)][1] + c[static_cast<size_t>(b)][1]),
                 0.5 * (c[static_cast<size_t>(a)][2] + c[static_cast<size_t>(b)][2])});
  }
  return c;
}
double quadArea(const std::vector<Vec3>& x) {
  double a = 0.0;
  for (size_t k = 0; k < 4; ++k) {
    const size_t l = (k + 1) % 4;
    a += x[k][0] * x[l][1] - x[l][0] * x[k][1];
  }
  return 0.5 * a;
}
double triArea(const std::vector<Vec3>& x) {
  return 0.5 * ((x[1][0] - x[0][0]) * (x[2][1] - x[0][1]) - (x[2][0] - x[0][0]) * (x[1][1] - x[0][1]));
}

struct Config {
  const char* name;
  std::vector<Vec3> x;
  std::vector<int> mids;
  int kshape, order, npt;
  double area;
};
std::vector<Config> configs() {
  return {
      {"4-node 2x2", kDistorted, {}, 2, 2, 0, quadArea(kDistorted)},
      {"8-node 3x3", withMidsides(kDistorted, 4), {5, 6, 7, 8}, 2, 3, 0, quadArea(kDistorted)},
      {"3-node 3-point", kTriangle, {}, 1, 0, 3, triArea(kTriangle)},
      {"6-node 7-point", withMidsides(kTriangle, 3), {4, 5, 6}, 1, 0, 7, triArea(kTriangle)},
  };
}
Shell make(const Config& c, int istyp = 1) {
  Shell p(c.x, c.mids, c.kshape, istyp);
  if (c.kshape == 2) p.E.NGR = p.E.NGS = c.order;
  p.E.NPT = c.npt;
  return p;
}

using shellmodes::rigidModes;

// ---- stiffness ----

TEST(ShellElement, StiffnessHasTheSixRigidModes) {
  for (int istyp : {1, 2})
    for (const Config& c : configs()) {
      SCOPED_TRACE(std::string(c.name) + " subtype " + std::to_string(istyp));
      Shell p = make(c, istyp);
      p.call();
      const Mat K = p.matrix();
      std::vector<double> ev = eigenvalues(K);
      std::sort(ev.begin(), ev.end());
      const double top = ev.back();
      for (double v : ev) EXPECT_GT(v, -1e-10 * top);
      for (int i = 0; i < 6; ++i) EXPECT_LT(std::abs(ev[static_cast<size_t>(i)]), 1e-10 * top) << i;
      EXPECT_GT(ev[6], 1e-12 * top);
      for (const auto& u : rigidModes(p)) {
        double worst = 0.0;
        for (int i = 0; i < p.E.NDOFE; ++i) {
          double f = 0.0;
          for (int j = 0; j < p.E.NDOFE; ++j) f += K[static_cast<size_t>(i)][static_cast<size_t>(j)] * u[static_cast<size_t>(j)];
          worst = std::max(worst, std::abs(f));
        }
        EXPECT_LT(worst, 1e-10 * top);
      }
    }
}

// K of the element turned by Q equals T' K T (T = Q on every 3-vector).
TEST(ShellElement, StiffnessIsFrameInvariant) {
  std::mt19937 gen(7);
  for (const Config& c : configs()) {
    SCOPED_TRACE(c.name);
    const shellmodes::Rotation R = shellmodes::randomRotation(gen);
    const auto& Q = R.m;
    Shell p = make(c);
    p.call();
    const Mat K = p.matrix();
    std::vector<Vec3> xr;
    for (const Vec3& v : c.x) {
      Vec3 w{};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) w[static_cast<size_t>(i)] += Q[i][j] * v[static_cast<size_t>(j)];
      xr.push_back(w);
    }
    Config cr = c;
    cr.x = xr;
    Shell pr = make(cr);
    pr.call();
    const Mat Kr = pr.matrix();
    const int n = p.E.NDOFE;
    Mat T = solidfix::zeros(n, n);
    for (int blk = 0; blk < n / 3; ++blk)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) T[static_cast<size_t>(3 * blk + i)][static_cast<size_t>(3 * blk + j)] = Q[i][j];
    const Mat want = solidfix::mul(solidfix::mul(T, K), solidfix::transpose(T));
    EXPECT_LT(solidfix::maxDiff(Kr, want), 1e-10 * solidfix::maxAbs(K));
  }
}

// ---- mass ----

TEST(ShellElement, TranslationalMassAndRotaryInertia) {
  for (const Config& c : configs())
    for (int imass : {1, 2, 3}) {
      SCOPED_TRACE(std::string(c.name) + " IMASS " + std::to_string(imass));
      Shell p = make(c);
      p.E.IMASS = imass;
      p.E.KPASS = 5;
      p.call();
      const double m = kRho * kT * c.area, J = kT * kT / 12 * m;
      const int n = p.E.NDOFE;
      // Sum over node pairs of the x-x (translation) and rx-rx (rotation) entries.
      double mt = 0.0, mr = 0.0;
      if (imass == 3) {
        const Mat M = p.matrix();
        for (int a = 0; a < p.E.NNOD; ++a)
          for (int b = 0; b < p.E.NNOD; ++b) {
            mt += M[static_cast<size_t>(6 * a)][static_cast<size_t>(6 * b)];
            mr += M[static_cast<size_t>(6 * a + 3)][static_cast<size_t>(6 * b + 3)];
          }
      } else {
        for (int a = 0; a < p.E.NNOD; ++a) {
          mt += p.S[static_cast<size_t>(6 * a)];
          mr += p.S[static_cast<size_t>(6 * a + 3)];
        }
      }
      EXPECT_NEAR(mt, m, 2e-7 * m);
      if (imass != 1) {
        EXPECT_NEAR(mr, J, 2e-7 * J);
      }
      for (int i = 0; i < n; ++i) EXPECT_EQ(p.ELOD[static_cast<size_t>(i)], 0.0);
      for (double w : p.WA) EXPECT_EQ(w, 0.0);
    }
}

// ---- strain states ----

TEST(ShellElement, ConstantMembraneStrainIsExact) {
  const double ex = 1e-3, ey = -4e-4, gxy = 6e-4;
  for (const Config& c : configs()) {
    SCOPED_TRACE(c.name);
    Shell p = make(c);
    p.field([&](double x, double y, double) {
      return std::array<double, 6>{ex * x + 0.5 * gxy * y, ey * y + 0.5 * gxy * x, 0, 0, 0, 0};
    });
    p.call();
    // The resultants are in the point's own axes: compare the invariants of the tensor.
    const double nx = kT * kDm * (ex + kNu * ey), ny = kT * kDm * (ey + kNu * ex), nxy = kT * kG * gxy;
    for (int ip = 1; ip <= p.points(); ++ip) {
      EXPECT_NEAR(p.wa(ip, 1) + p.wa(ip, 2), nx + ny, 1e-12);
      EXPECT_NEAR(p.wa(ip, 1) * p.wa(ip, 2) - p.wa(ip, 3) * p.wa(ip, 3), nx * ny - nxy * nxy, 1e-14);
      for (int k = 4; k <= 8; ++k) EXPECT_NEAR(p.wa(ip, k), 0.0, 1e-12) << k;
    }
  }
}

TEST(ShellElement, ConstantCurvatureOfTheQuadraticElements) {
  const double kx = 0.02, ky = -0.01;
  // A skewed parallelogram (an affine map, so the quadratic w is exact) and the 6-node triangle.
  const std::vector<Vec3> skew = {{2.4, 1.5, 0}, {0.4, 1.1, 0}, {-0.3, -0.2, 0}, {1.7, 0.2, 0}};
  for (const Config& c : {Config{"8-node skewed", withMidsides(skew, 4), {5, 6, 7, 8}, 2, 3, 0, 0},
                          configs()[3]}) {
    SCOPED_TRACE(c.name);
    Shell p = make(c);
    p.field([&](double x, double y, double) {
      return std::array<double, 6>{0, 0, -0.5 * (kx * x * x + ky * y * y), -ky * y, kx * x, 0};
    });
    p.call();
    const double D = kDm * kT * kT * kT / 12, mx = D * (kx + kNu * ky), my = D * (ky + kNu * kx);
    for (int ip = 1; ip <= p.points(); ++ip) {
      EXPECT_NEAR(p.wa(ip, 4) + p.wa(ip, 5), mx + my, 1e-12);
      EXPECT_NEAR(p.wa(ip, 4) * p.wa(ip, 5) - p.wa(ip, 6) * p.wa(ip, 6), mx * my, 1e-15);
      EXPECT_NEAR(p.wa(ip, 7), 0.0, 1e-12);
      EXPECT_NEAR(p.wa(ip, 8), 0.0, 1e-12);
      for (int k = 1; k <= 3; ++k) EXPECT_NEAR(p.wa(ip, k), 0.0, 1e-12) << k;
    }
  }
}

// ---- the rule tables ----

// The drilling entry of a flat element: sum over points of N_i^2 (kappa D33 + 1e-6 min(D33,
// D44 / DET)), D33 = wd t G and D44 = wd t^3 / 12 Dm. The shear resultant of a constant
// shear strain: k GS t gamma with k = q a / (q a + 1).
TEST(ShellElement, DrillingAndShearFactors) {
  struct Case {
    const char* name;
    Config c;
    int order;
    double kappa, alpha;
  };
  const auto square = Config{"square", kSquare, {}, 2, 2, 0, 4.0};
  const auto t3 = Config{"t3", kTriangle, {}, 1, 0, 3, triArea(kTriangle)};
  const auto t6 = Config{"t6", withMidsides(kTriangle, 3), {4, 5, 6}, 1, 0, 7, triArea(kTriangle)};
  const auto t3one = Config{"t3 one point", kTriangle, {}, 1, 0, 1, triArea(kTriangle)};
  const std::vector<Case> cases = {
      {"order 2", square, 2, 10.0, double{0.0667f} / (1 - kNu)},
      {"order 1", square, 1, 10.0, 125000.0 / (1 - kNu)},
      {"3-node, 3 points", t3, 0, double{0.001f}, double{0.42f} / (1 - kNu)},
      {"3-node, 1 point", t3one, 0, double{0.001f}, double{0.84f} / (1 - kNu)},
      {"6-node, 7 points", t6, 0, 10.0, double{4.5f} / (1 - kNu)},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    Shell p = make(cs.c);
    if (cs.order) p.E.NGR = p.E.NGS = cs.order;
    const double gamma = 1e-3;
    p.field([&](double x, double, double) { return std::array<double, 6>{0, 0, gamma * x, 0, 0, 0}; });
    p.call();
    const bool quad = cs.c.kshape == 2;
    const double det = quad ? 1.0 : 2 * cs.c.area;
    const double q = quad ? kT * kT * 2.0 : kT * kT / det;
    const double k = q * cs.alpha / (q * cs.alpha + 1);
    for (int ip = 1; ip <= p.points(); ++ip)
      EXPECT_NEAR(std::hypot(p.wa(ip, 7), p.wa(ip, 8)), k * kGs * kT * gamma, 1e-9 * kGs * kT * gamma);
    // The drilling entry of node 1: rotation about z.
    const Mat K = p.matrix();
    // sum over points of N_1^2 wd: the consistent mass of node 1 over rho t.
    Shell m = make(cs.c);
    if (cs.order) m.E.NGR = m.E.NGS = cs.order;
    m.E.KPASS = 5;
    m.call();
    const Mat M = m.matrix();
    // The mass pass takes its own rule only where the element says so; here it is the
    // element's rule, and M(1,1) / (rho t) = sum N_1^2 wd.
    const double n2 = M[0][0] / (kRho * kT);
    const double d33 = kT * kG, d44 = kT * kT * kT / 12 * kDm / det;
    EXPECT_NEAR(K[5][5], n2 * (cs.kappa * d33 + double{1e-6f} * std::min(d33, d44)), 1e-9 * K[5][5]);
  }
}

// ---- the pass kinds ----

TEST(ShellElement, PassKinds) {
  const Config c = configs()[1];
  // A state with membrane forces: stored resultants give geometric stiffness.
  const auto stretched = [&](Shell& p) {
    p.field([](double x, double y, double) {
      return std::array<double, 6>{1e-3 * x, 2e-4 * y, 0, 0, 0, 0};
    });
  };
  // Pass kind 4: only the geometric stiffness of the stored S (S = 0 gives nothing), no
  // forces, the records untouched.
  {
    Shell p = make(c);
    p.E.KPASS = 4;
    p.E.NLOPT = 2;
    stretched(p);
    p.call();
    for (double v : p.S) EXPECT_EQ(v, 0.0);
    for (double v : p.ELOD) EXPECT_EQ(v, 0.0);
    for (int ip = 1; ip <= p.points(); ++ip) p.wa(ip, 1) = 5.0;
    p.call();
    EXPECT_GT(solidfix::maxAbs(p.matrix()), 0.0);
    for (double v : p.ELOD) EXPECT_EQ(v, 0.0);
    for (int ip = 1; ip <= p.points(); ++ip) EXPECT_EQ(p.wa(ip, 1), 5.0);
  }
  // Pass kind 3 below NLOPT 2 is the geometric stiffness of an eigenvalue analysis alone: no
  // drilling terms, no material stiffness; at zero stress nothing.
  {
    Shell p = make(c);
    p.E.KPASS = 3;
    p.call();
    for (double v : p.S) EXPECT_EQ(v, 0.0);
    stretched(p);
    p.call();
    EXPECT_GT(solidfix::maxAbs(p.matrix()), 0.0);
    p.E.NLOPT = 2;
    std::fill(p.EDIS.begin(), p.EDIS.end(), 0.0);
    p.call();
    EXPECT_GT(solidfix::maxAbs(p.matrix()), 0.0);  // the whole tangent
  }
  // NLOPT 1 adds no geometric stiffness in passes 0 to 2: the matrix does not depend on the
  // stored resultants. With NLOPT 2 it does.
  for (int nlopt : {1, 2})
    for (int kpass : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(nlopt) + " " + std::to_string(kpass));
      Mat K[2];
      for (int v = 0; v < 2; ++v) {
        Shell p = make(c);
        p.E.KPASS = kpass;
        p.E.NLOPT = nlopt;
        stretched(p);
        for (int ip = 1; ip <= p.points(); ++ip) p.wa(ip, 1) = v ? 10.0 : 5.0;
        p.call();
        K[v] = p.matrix();
      }
      const double d = solidfix::maxDiff(K[0], K[1]);
      if (nlopt == 1) {
        EXPECT_LT(d, 1e-12 * solidfix::maxAbs(K[0]));
      } else {
        EXPECT_GT(d, 1e-6 * solidfix::maxAbs(K[0]));
      }
    }
}


// ---- plasticity, driven through the element in load steps ----

// The strain driven up in steps on a square element (each step a load-step pass that keeps its
// state): stress-resultant plasticity (MTMOD 3) in bending saturates at the plastic moment
// sy t^2 / 4, von Mises layers (MTMOD 4) in tension at sy t. The lateral strain follows the
// plastic flow (-1/2 of the driven one), so that the lateral resultant vanishes at the limit.
TEST(ShellElement, PlasticLimitsOfTheSection) {
  constexpr double sy = 2.0;
  struct Drive {
    const char* name;
    int mtmod, ngt, comp;
    double limit;
  };
  for (const Drive d : {Drive{"MTMOD 3 bending", 3, 1, 4, sy * kT * kT / 4},
                        Drive{"MTMOD 4 tension", 4, 7, 1, sy * kT}}) {
    SCOPED_TRACE(d.name);
    Shell p(kSquare, {}, 2);
    p.E.MTMOD = d.mtmod;
    p.E.NGT = d.ngt;
    p.E.NWG = d.mtmod == 4 ? 8 * d.ngt + 17 : 26;
    p.E.MODEX = 3;
    p.E.NGR = p.E.NGS = 2;
    p.PROPM[2] = sy;
    p.PROPM[3] = 0.0;  // no hardening
    const double ey = sy / kE;
    double last = 0.0;
    for (int step = 1; step <= 40; ++step) {
      const double e = step * 1.5 * ey * (d.comp == 4 ? 2.0 / kT : 1.0);
      p.field([&](double x, double y, double) {
        if (d.comp == 4) return std::array<double, 6>{0, 0, 0, 0.5 * e * y, e * x, 0};
        return std::array<double, 6>{e * x, -0.5 * e * y, 0, 0, 0, 0};
      });
      p.call();
      const int o = d.mtmod == 4 ? 8 * d.ngt : 0;
      last = p.wa(1, o + d.comp);
      EXPECT_LT(last, d.limit * 1.02) << step;
    }
    std::printf("  %s: %.5f of the limit\n", d.name, last / d.limit);
    EXPECT_GT(last, 0.97 * d.limit);
  }
}

class ShellStops : public kortest::Console {};

TEST_F(ShellStops, BadElementsAndJacobian) {
  const Config c = configs()[0];
  struct Bad {
    const char* what;
    std::function<void(Shell&)> spoil;
  };
  const std::vector<Bad> bad = {
      {"9 NODES FOR A QUADRILATERAL", [](Shell& p) { p.E.NNOD = 9; p.E.NDOFE = 54; }},
      {"MATERIAL CODE 7 IS NOT 1 TO 6", [](Shell& p) { p.E.MTMOD = 7; }},
      {"INTEGRATION ORDERS NGR 11 NGS 2", [](Shell& p) { p.E.NGR = 11; }},
      {"WORDS PER GAUSS POINT, 35 NEEDED", [](Shell& p) { p.E.MTMOD = 5; p.E.NMP = 43; }},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    TearDown();
    SetUp();
    Shell p = make(c);
    b.spoil(p);
    EXPECT_THROW(p.call(), EngineStop);
    EXPECT_NE(screen().find(b.what), std::string::npos) << screen();
  }
  TearDown();
  SetUp();
  Config flat = c;
  for (Vec3& v : flat.x) v = {v[0], 0.0, 0.0};  // all nodes on one line
  Shell p = make(flat);
  EXPECT_THROW(p.call(), EngineStop);
  EXPECT_NE(screen().find("ZERO JACOBIAN DETERMINANT FOR ELEMENT NO.   33"), std::string::npos)
      << screen();
}

}  // namespace

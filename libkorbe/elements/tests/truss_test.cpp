// The space truss, the bar and their bilinear law against closed forms: textbook axial
// stiffness, geometric stiffness and mass matrices, the bilinear law followed by hand, rigid
// rotations and the element's stops.
#include "elements/truss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "control/engstop.h"
#include "control/tests/consolefix.h"
#include "control/workarr.h"
#include "elements/tests/elemfix.h"
#include "elements/tests/solidfix.h"
#include "solution/elloop.h"

namespace {

using solidfix::Mat;
using solidfix::maxDiff;
using solidfix::unpack;
using solidfix::zeros;
using Vec3 = std::array<double, 3>;

// One truss or bar element call with arrays of its own: nodes at `x`, material E (word 1),
// hardening modulus (word 4) and density (word 5), one area.
struct Line : elemfix::CallArrays {
  // A space truss (m = 3) or a bar with m components per node.
  Line(const std::vector<Vec3>& x, bool truss, int m = 3) : CallArrays(200, 3, 12, 5, 3, 60, 1) {
    for (size_t k = 0; k < x.size(); ++k)
      for (int i = 0; i < 3; ++i) COORD[3 * k + i] = x[k][i];
    E.ITYPE = truss ? 2 : 1;
    E.NNOD = static_cast<int>(x.size());
    E.NNF = m;
    E.NDOFE = m * E.NNOD;
    E.NWS = E.NDOFE * (E.NDOFE + 1) / 2;
    E.NMP = 5;
    E.NGQ = 1;
    E.NEX = 1;
    E.NWG = 6;
    E.NWA = static_cast<int>(WA.size());
    E.NGR = 2;
    E.MTMOD = 1;
    E.MODEX = 2;
    E.KPASS = 1;
    E.IEL = 4;
    E.IELEXT = 104;
    E.IGRP = 3;
    E.IMASS = 1;
    PROPM[0] = 2000.0;
    PROPM[3] = 200.0;
    PROPM[4] = 7.5;
    PROPG[0] = 0.5;
    bind();
  }

  // One call as the element loop makes it: S, ELOD and ELODI cleared first.
  void call() {
    clearOutputs();
    if (E.ITYPE == 2)
      ELTRUS(E);
    else
      ELBAR(E);
  }
  Mat matrix() const { return unpack(S.data(), E.NDOFE); }
  // Displacement u of node k (1-based), m components.
  void move(int k, const std::vector<double>& u) {
    for (size_t i = 0; i < u.size(); ++i) EDIS[E.NNF * (k - 1) + i] = u[i];
  }
  double wa(int p, int w) const { return WA[6 * (p - 1) + w - 1]; }
};

// The rules' points and weights are single-precision values: integrals that the rule holds
// exactly in real arithmetic agree with the closed form to about 1e-7, relative.
constexpr double kRule = 1e-6;

double norm(const Vec3& a) {
  return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// The textbook matrix of a two-node bar with m components per node: the axial stiffness k
// (t t^T blocks, +k on the diagonal blocks, -k off them) plus g times the identity blocks.
Mat twoNodeMatrix(const Vec3& t, int m, double k, double g) {
  Mat a = zeros(2 * m, 2 * m);
  for (int p = 0; p < 2; ++p)
    for (int q = 0; q < 2; ++q) {
      const double s = p == q ? 1.0 : -1.0;
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
          a[m * p + i][m * q + j] = s * (k * t[i] * t[j] + (i == j ? g : 0.0));
    }
  return a;
}

// ---- the space truss ----

// A two-node element along x of length 2: J = 1 and B = (-0.5, 0, 0, 0.5, 0, 0), so the
// stiffness holds EA/2 on the axial entries, with one Gauss point and with two.
TEST(Eltrus, TwoNodeElementAlongXWithOneAndTwoPoints) {
  for (int ngr : {1, 2, 5}) {
    Line e({{1, 0, 0}, {3, 0, 0}}, true);
    e.E.NGR = ngr;
    e.call();
    const Mat expect = twoNodeMatrix({1, 0, 0}, 3, 2000.0 * 0.5 / 2.0, 0.0);
    EXPECT_LT(maxDiff(e.matrix(), expect), kRule * 500.0) << "NGR " << ngr;
  }
}

// Oblique two-node elements in space: E A / L t t^T with the unit axis t.
TEST(Eltrus, ObliqueElementsGiveTheAxialStiffness) {
  const std::vector<std::array<Vec3, 2>> cases = {
      {{{0, 0, 0}, {3, 4, 0}}}, {{{1, -2, 0.5}, {-1, 2, 3}}}, {{{0, 0, 0}, {0, 0, -7}}}};
  for (const auto& c : cases) {
    Line e({c[0], c[1]}, true);
    e.call();
    const Vec3 d = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
    const double L = norm(d);
    const Vec3 t = {d[0] / L, d[1] / L, d[2] / L};
    EXPECT_LT(maxDiff(e.matrix(), twoNodeMatrix(t, 3, 2000.0 * 0.5 / L, 0.0)), 1e-9);
  }
}

// A three-node element with its middle node at the centre: J = L/2 at every point, so the
// stiffness is the textbook quadratic bar E A / (3 L) [7 1 -8; 1 7 -8; -8 -8 16] along its
// axis (exact with two points and more).
TEST(Eltrus, ThreeNodeElementWithCentredMiddleNode) {
  const Vec3 a = {1, 1, 1}, b = {4, 5, 1};
  const double L = 5.0;
  const Vec3 t = {0.6, 0.8, 0.0};
  const double c[3][3] = {{7, 1, -8}, {1, 7, -8}, {-8, -8, 16}};
  for (int ngr : {2, 3}) {
    Line e({a, b, {2.5, 3, 1}}, true);
    e.E.NGR = ngr;
    e.call();
    Mat expect = zeros(9, 9);
    const double k = 2000.0 * 0.5 / (3.0 * L);
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q)
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) expect[3 * p + i][3 * q + j] = k * c[p][q] * t[i] * t[j];
    EXPECT_LT(maxDiff(e.matrix(), expect), kRule * 16 * k) << "NGR " << ngr;
    // The uniform stretch of 1 % gives E times 1 % at every point.
    e.E.MODEX = 3;
    e.E.KPASS = 2;
    for (int k = 1; k <= 3; ++k) {
      const double s = 0.01 * ((k == 1   ? a[0]
                                : k == 2 ? b[0]
                                         : 2.5) *
                                   0.6 +
                               (k == 1   ? a[1]
                                : k == 2 ? b[1]
                                         : 3.0) *
                                   0.8);
      e.move(k, {s * 0.6, s * 0.8, 0.0});
    }
    e.call();
    for (int p = 1; p <= ngr; ++p) {
      EXPECT_NEAR(e.wa(p, 1), 20.0, 1e-9);
      EXPECT_NEAR(e.wa(p, 2), 0.01, 1e-12);
      EXPECT_NEAR(e.wa(p, 3), 10.0, 1e-9);
    }
    // The internal forces of a uniform stress: +-P t at the ends, nothing at the middle.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(e.ELOD[i], -10.0 * t[i], kRule * 10.0);
      EXPECT_NEAR(e.ELOD[3 + i], 10.0 * t[i], kRule * 10.0);
      EXPECT_NEAR(e.ELOD[6 + i], 0.0, kRule * 10.0);
    }
  }
}

// Nodal areas 1 and 3 (NGQ 2): the one-point rule at r = 0 takes the area 2.
TEST(Eltrus, NodalAreasAreInterpolated) {
  Line e({{0, 0, 0}, {4, 0, 0}}, true);
  e.E.NGQ = 2;
  e.PROPG[0] = 1.0;
  e.PROPG[1] = 3.0;
  e.E.NGR = 1;
  e.call();
  EXPECT_NEAR(e.matrix()[0][0], 2000.0 * 2.0 / 4.0, 1e-9);
}

// Mass: lumped halves for two nodes (IMASS 1 and 2), shares by the sums of N^2 for three
// nodes (IMASS 2), the consistent matrix rho A L / 6 [2 1; 1 2] (IMASS 3).
TEST(Eltrus, MassPass) {
  const double rho = 7.5, A = 0.5, L = 5.0, M = rho * A * L;
  for (int imass : {1, 2}) {
    Line e({{0, 0, 0}, {3, 0, 4}}, true);
    e.E.KPASS = 5;
    e.E.IMASS = imass;
    e.call();
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(e.S[j], M / 2, 1e-12) << "IMASS " << imass;
  }
  {
    // Three nodes, two points at r = -+1/sqrt(3): N1^2 + ... summed over both points.
    Line e({{0, 0, 0}, {3, 0, 4}, {1.5, 0, 2}}, true);
    e.E.KPASS = 5;
    e.E.IMASS = 2;
    e.call();
    const double r = 0.5773502588272095;
    double q[3] = {0, 0, 0};
    for (double x : {-r, r}) {
      const double h3 = 1 - x * x, h1 = (1 - x) / 2 - h3 / 2, h2 = (1 + x) / 2 - h3 / 2;
      q[0] += h1 * h1;
      q[1] += h2 * h2;
      q[2] += h3 * h3;
    }
    const double sum = q[0] + q[1] + q[2];
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(e.S[3 * k + i], M * q[k] / sum, kRule * M);
  }
  {
    Line e({{0, 0, 0}, {3, 0, 4}}, true);
    e.E.KPASS = 5;
    e.E.IMASS = 3;
    e.call();
    Mat expect = zeros(6, 6);
    for (int p = 0; p < 2; ++p)
      for (int q = 0; q < 2; ++q)
        for (int i = 0; i < 3; ++i) expect[3 * p + i][3 * q + i] = M / 6 * (p == q ? 2 : 1);
    EXPECT_LT(maxDiff(e.matrix(), expect), kRule * M);
  }
}

// Pass 3 updates the records and delivers no internal forces; with NOMAT3 0 the matrix is the
// geometric stiffness P / L alone. KLIN 1 gives the stiffness and leaves the records alone.
TEST(Eltrus, StatePassAndLinearStiffness) {
  Line e({{0, 0, 0}, {0, 4, 0}}, true);
  e.move(2, {0, 0.02, 0});
  e.E.KPASS = 3;
  e.call();
  const double P = 2000.0 * 0.005 * 0.5;
  EXPECT_NEAR(e.wa(1, 3), P, 1e-12);
  EXPECT_NEAR(e.wa(2, 3), P, 1e-12);
  for (double f : e.ELOD) EXPECT_EQ(f, 0.0);
  EXPECT_LT(maxDiff(e.matrix(), twoNodeMatrix({0, 1, 0}, 3, 0.0, P / 4.0)), 1e-12);
  e.E.NOMAT3 = 1;
  e.call();
  EXPECT_EQ(solidfix::maxAbs(e.matrix()), 0.0);

  Line k({{0, 0, 0}, {0, 4, 0}}, true);
  k.move(2, {0, 0.02, 0});
  k.E.KLIN = 1;
  k.call();
  EXPECT_EQ(k.wa(1, 1), 0.0);
  for (double f : k.ELOD) EXPECT_EQ(f, 0.0);
  EXPECT_LT(maxDiff(k.matrix(), twoNodeMatrix({0, 1, 0}, 3, 2000.0 * 0.5 / 4.0, 0.0)), 1e-12);
}

// Geometrically nonlinear (NLOPT 2): a rigid rotation of a prestressed element changes
// neither its strain nor its stress, and the forces turn with it; the matrix is the axial
// stiffness along the current axis plus P / L on every direction.
TEST(Eltrus, RigidRotationIsStrainFree) {
  for (bool truss : {true, false}) {
    const double th = 0.9, L = 4.0;
    Line e({{1, 1, 0}, {1 + L, 1, 0}}, truss);
    e.E.NLOPT = 2;
    e.E.MODEX = 3;
    e.E.KPASS = 2;
    // Stretched by 1 % along x, then turned by th about z around node 1.
    const double l = 1.01 * L;
    e.move(2, {l * std::cos(th) - L, l * std::sin(th), 0.0});
    e.call();
    // Almansi strain of the truss, engineering strain of the bar.
    const double strain = truss ? (l * l - L * L) / (2 * l * l) : 0.01;
    const double sigma = 2000.0 * strain, P = 0.5 * sigma;
    EXPECT_NEAR(e.wa(1, 2), strain, 1e-12) << truss;
    EXPECT_NEAR(e.wa(1, 1), sigma, 1e-9) << truss;
    const Vec3 t = {std::cos(th), std::sin(th), 0.0};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(e.ELOD[i], -P * t[i], 1e-9) << truss;
      EXPECT_NEAR(e.ELOD[3 + i], P * t[i], 1e-9) << truss;
    }
    EXPECT_LT(maxDiff(e.matrix(), twoNodeMatrix(t, 3, 2000.0 * 0.5 / l, P / l)), 1e-9) << truss;
  }
}

// Material code 3 through the element: beyond the yield strain the stress follows the
// hardening line and the state becomes 2; unloading is elastic from the moved centre strain.
TEST(Eltrus, ElastoPlasticPoints) {
  Line e({{0, 0, 0}, {2, 0, 0}}, true);
  e.E.MTMOD = 3;
  e.E.MODEX = 3;
  e.E.KPASS = 2;
  for (int p = 1; p <= 2; ++p) e.WA[6 * (p - 1) + 4] = 10.0;  // yield stress 10: strain 0.005
  e.move(2, {0.03, 0, 0});                                    // strain 0.015
  e.call();
  for (int p = 1; p <= 2; ++p) {
    EXPECT_NEAR(e.wa(p, 1), 10.0 + 200.0 * 0.01, 1e-9);
    EXPECT_NEAR(e.wa(p, 4), 0.015 - 12.0 / 2000.0, 1e-12);
    EXPECT_EQ(intInReal(e.WA[6 * (p - 1) + 5]), 2);
  }
  // The tangent modulus enters the matrix.
  EXPECT_NEAR(e.matrix()[0][0], 200.0 * 0.5 / 2.0, 1e-9);
  e.move(2, {0.02, 0, 0});  // back to 0.01: elastic, slope E from the centre 0.009
  e.call();
  EXPECT_NEAR(e.wa(1, 1), 2000.0 * (0.01 - 0.009), 1e-9);
  EXPECT_EQ(intInReal(e.WA[5]), 1);
  EXPECT_NEAR(e.ELOD[3], 0.5 * 2.0, 1e-9);
  EXPECT_NEAR(e.matrix()[0][0], 2000.0 * 0.5 / 2.0, 1e-9);
}

// ---- the bilinear law ----

struct LawState {
  double sigy, epsc;
};

// A strain path through the law with E 1000, ET 100, yield 10, each step checked against the
// values worked out by hand.
TEST(Trspls, StrainPathFollowsTheBilinearLaw) {
  struct Step {
    double eps;
    double sig, sigy, epsc, et;
    int state;
  };
  const Step path[] = {
      {0.005, 5.0, 10.0, 0.0, 1000.0, 1},       // elastic
      {0.02, 11.0, 11.0, 0.009, 100.0, 2},      // tensile yield: 10 + 100 (0.02 - 0.01)
      {0.015, 6.0, 11.0, 0.009, 1000.0, 1},     // elastic unloading from the moved centre
      {-0.01, -11.8, 11.8, 0.0018, 100.0, 2},   // compressive yield below 0.009 - 0.011
      {0.0, -1.8, 11.8, 0.0018, 1000.0, 1},     // elastic again
      {0.0135, 11.7, 11.8, 0.0018, 1000.0, 1},  // just below the upper limit 0.0136
  };
  LawState s{10.0, 0.0};
  for (const Step& p : path) {
    double sig = 0, force = 0, et = 0;
    int state = 0;
    TRSPLS(1000.0, 100.0, s.sigy, s.epsc, 3, 2.0, p.eps, 0.5, sig, force, et, 1, state);
    EXPECT_NEAR(sig, p.sig, 1e-9) << p.eps;
    EXPECT_NEAR(s.sigy, p.sigy, 1e-9) << p.eps;
    EXPECT_NEAR(s.epsc, p.epsc, 1e-12) << p.eps;
    EXPECT_EQ(et, p.et) << p.eps;
    EXPECT_EQ(state, p.state) << p.eps;
    EXPECT_NEAR(force, 2.0 * p.sig + 0.5, 1e-9) << p.eps;
  }
}

// In a linear run (MODEX 2) the law is elastic however large the strain.
TEST(Trspls, LinearRunIsElastic) {
  double sigy = 10.0, epsc = 0.002, sig = 0, force = 0, et = 0;
  int state = 0;
  TRSPLS(1000.0, 100.0, sigy, epsc, 2, 1.0, 0.5, 0.0, sig, force, et, 1, state);
  EXPECT_DOUBLE_EQ(sig, 1000.0 * (0.5 - 0.002));
  EXPECT_EQ(state, 1);
  EXPECT_EQ(et, 1000.0);
  EXPECT_EQ(sigy, 10.0);
  EXPECT_EQ(epsc, 0.002);
}

class TrussStops : public kortest::Console {};

// A centre strain reaching 0.999 stops the run with error 58 naming the element.
TEST_F(TrussStops, PlasticStrainTooHigh) {
  double sigy = 10.0, epsc = 0.0, sig = 0, force = 0, et = 0;
  int state = 0;
  EXPECT_THROW(TRSPLS(1000.0, 0.0, sigy, epsc, 3, 1.0, 1.01, 0.0, sig, force, et, 77, state),
               EngineStop);
  const std::string s = screen();
  EXPECT_NE(s.find("PLASTIC STRAIN IN ELEMENT      77 IS TOO HIGH"), std::string::npos) << s;
  EXPECT_NE(s.find("TRUSS PLASTICITY"), std::string::npos) << s;
  // Just below the limit the law goes on.
  epsc = 0.0;
  sigy = 10.0;
  EXPECT_NO_THROW(TRSPLS(1000.0, 0.0, sigy, epsc, 3, 1.0, 0.998, 0.0, sig, force, et, 77, state));
}

// Coincident truss nodes stop with error 56; a bar whose nodes coincide, and elements the
// routines do not serve, are input errors naming the element and its group.
TEST_F(TrussStops, BadElements) {
  {
    Line e({{1, 2, 3}, {1, 2, 3}}, true);
    EXPECT_THROW(e.call(), EngineStop);
    EXPECT_NE(screen().find("ZERO JACOBIAN DETERMINANT FOR ELEMENT NO.    4"), std::string::npos);
  }
  struct Case {
    const char* what;
    bool truss;
    void (*edit)(Line&);
  };
  const Case cases[] = {
      {"bar nodes at one place", false, [](Line& e) { e.COORD[3] = 0.0; }},
      {"truss NGR 0", true, [](Line& e) { e.E.NGR = 0; }},
      {"truss NGR 11", true, [](Line& e) { e.E.NGR = 11; }},
      {"truss with 4 nodes", true, [](Line& e) { e.E.NNOD = 4, e.E.NDOFE = 12; }},
      {"truss with 2 freedoms per node", true, [](Line& e) { e.E.NDOFE = 4; }},
      {"bar with 3 nodes", false, [](Line& e) { e.E.NNOD = 3, e.E.NDOFE = 9; }},
      {"bar with 4 freedoms per node", false, [](Line& e) { e.E.NDOFE = 8; }},
      {"nodal areas short of the nodes", true,
       [](Line& e) { e.E.NNOD = 3, e.E.NDOFE = 9, e.E.NGQ = 2; }},
      {"plastic record without its state", true, [](Line& e) { e.E.MTMOD = 3, e.E.NWG = 5; }},
      {"points beyond the column", true, [](Line& e) { e.E.NGR = 10, e.E.NWA = 54; }},
      {"no hardening word", false, [](Line& e) { e.E.MTMOD = 4, e.E.NMP = 3; }},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Line e({{0, 0, 0}, {3, 0, 0}, {1.5, 0, 0}}, c.truss);
    e.E.NNOD = 2;
    e.E.NDOFE = 6;
    c.edit(e);
    EXPECT_THROW(e.call(), EngineStop) << c.what;
    const std::string s = screen();
    EXPECT_NE(s.find("ELEMENT 104 OF GROUP 3"), std::string::npos) << c.what << "\n" << s;
  }
}

// ---- the bar ----

// The plane bar from (0,0) to (3,4) with E A = 5: L = 5, t = (0.6, 0.8); entry (1,1) is 0.36,
// entry (1,3) -0.36.
TEST(Elbar, PlaneBarStiffness) {
  Line e({{0, 0, 0}, {3, 4, 0}}, false, 2);
  e.PROPM[0] = 10.0;
  e.call();
  const Mat k = e.matrix();
  EXPECT_NEAR(k[0][0], 0.36, 1e-15);
  EXPECT_NEAR(k[0][2], -0.36, 1e-15);
  EXPECT_LT(maxDiff(k, twoNodeMatrix({0.6, 0.8, 0}, 2, 1.0, 0.0)), 1e-15);
  // The space bar (three components per node) in the same place.
  Line s({{0, 0, 0}, {3, 4, 0}}, false, 3);
  s.PROPM[0] = 10.0;
  s.call();
  EXPECT_LT(maxDiff(s.matrix(), twoNodeMatrix({0.6, 0.8, 0}, 3, 1.0, 0.0)), 1e-15);
}

// Stretching that bar by 0.05 along t in a linear analysis: strain 0.01, stress 0.01 E, end
// forces -+P t; a second call with the same displacements leaves the stress unchanged.
TEST(Elbar, StretchAndRepeat) {
  Line e({{0, 0, 0}, {3, 4, 0}}, false, 2);
  e.E.KPASS = 2;
  e.move(2, {0.03, 0.04});
  for (int call = 0; call < 2; ++call) {
    e.call();
    EXPECT_NEAR(e.WA[1], 0.01, 1e-15);
    EXPECT_NEAR(e.WA[0], 20.0, 1e-12);
    EXPECT_NEAR(e.WA[2], 10.0, 1e-12);
    EXPECT_NEAR(e.ELOD[0], -6.0, 1e-12);
    EXPECT_NEAR(e.ELOD[1], -8.0, 1e-12);
    EXPECT_NEAR(e.ELOD[2], 6.0, 1e-12);
    EXPECT_NEAR(e.ELOD[3], 8.0, 1e-12);
  }
}

// A transverse displacement: the small-displacement strain is the elongation along the
// undeformed axis, linear in the displacements; NLOPT 2 takes the change of length.
TEST(Elbar, SmallAndLargeDisplacementStrains) {
  for (int nlopt : {0, 1, 2}) {
    Line e({{0, 0, 0}, {3, 4, 0}}, false, 2);
    e.E.NLOPT = nlopt;
    e.E.KPASS = 2;
    e.move(2, {0.03 - 0.8, 0.04 + 0.6});  // 0.05 along t, 1 across
    e.call();
    const double L = std::hypot(3.03 - 0.8, 4.04 + 0.6);
    EXPECT_NEAR(e.WA[1], nlopt < 2 ? 0.01 : (L - 5.0) / 5.0, 1e-15) << nlopt;
  }
}

// The mass pass delivers nothing; pass 3 updates the record and, with NOMAT3 0, delivers the
// geometric stiffness P / L on matching components even for NLOPT 0, without forces.
TEST(Elbar, MassAndStatePasses) {
  Line e({{0, 0, 0}, {3, 4, 0}}, false, 2);
  e.E.KPASS = 5;
  e.E.IMASS = 1;
  e.call();
  for (double v : e.S) EXPECT_EQ(v, 0.0);
  e.E.KPASS = 3;
  e.move(2, {0.03, 0.04});
  e.call();
  EXPECT_NEAR(e.WA[2], 10.0, 1e-12);
  for (double f : e.ELOD) EXPECT_EQ(f, 0.0);
  // L is the current length 5.05.
  EXPECT_LT(maxDiff(e.matrix(), twoNodeMatrix({0, 0, 0}, 2, 0.0, 10.0 / 5.05)), 1e-12);
}

// Material code 4 through the bar: the record takes the law's stress, strain, force and state.
TEST(Elbar, ElastoPlasticRecord) {
  Line e({{0, 0, 0}, {0, 0, 2}}, false, 3);
  e.E.MTMOD = 4;
  e.E.MODEX = 3;
  e.E.KPASS = 1;
  e.WA[4] = 10.0;
  e.move(2, {0, 0, 0.02});  // strain 0.01, yield at 0.005
  e.call();
  EXPECT_NEAR(e.WA[0], 11.0, 1e-9);
  EXPECT_NEAR(e.WA[1], 0.01, 1e-15);
  EXPECT_NEAR(e.WA[2], 5.5, 1e-9);
  EXPECT_NEAR(e.WA[3], 0.01 - 11.0 / 2000.0, 1e-12);
  EXPECT_EQ(intInReal(e.WA[5]), 2);
  EXPECT_NEAR(e.ELOD[5], 5.5, 1e-9);
  EXPECT_NEAR(e.matrix()[2][2], 200.0 * 0.5 / 2.02, 1e-9);
}

// ---- the serial dispatch ----

// ELDISP calls the truss for type 2 and the bar for type 1 and for codes outside 1 to 10; a
// type without a routine (3) leaves the element's arrays as they are.
TEST(Eldisp, TrussAndBarByTheGroupType) {
  for (const int itype : {2, 1, 11, 3}) {
    Line e({{0, 0, 0}, {3, 4, 0}}, itype == 2);
    e.E.ITYPE = itype;
    e.move(2, {0.01, 0.0, 0.0});
    e.clearOutputs();
    ELDISP(e.E);
    const std::vector<double> byType = e.S;
    e.clearOutputs();
    if (itype == 2) {
      ELTRUS(e.E);
    } else if (itype != 3) {
      ELBAR(e.E);
    }
    EXPECT_EQ(byType, e.S) << itype;
    if (itype == 3) {
      EXPECT_EQ(byType, std::vector<double>(e.S.size(), 0.0));
    }
  }
}

// ---- the kernels of the element steps ----

// The truss kernels on a three-node element with its tangent (2, 1, 2), |g| = 3: B, the
// material, geometric and mass matrices against their formulas entry by entry.
TEST(TrussKernels, EachStepAgainstItsFormula) {
  const double g[3] = {2.0, 1.0, 2.0}, p[3] = {-0.5, 0.25, 0.75}, h[3] = {0.5, 0.125, 0.375};
  EXPECT_EQ(trussJacobian(g, 1), 3.0);
  double b[9];
  std::fill(b, b + 9, 7.0);
  trussStrainVector(b, p, g, 3.0, 2);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(b[3 * k + i], k < 2 ? p[k] * g[i] / 9.0 : 0.0) << k << " " << i;
  trussStrainVector(b, p, g, 3.0, 3);
  const int nd = 9, nws = nd * (nd + 1) / 2;
  std::vector<double> s(nws, 0.0);
  trussMaterialStiffness(s.data(), b, 0.5, 4.0, nd);
  Mat k = unpack(s.data(), nd);
  for (int i = 0; i < nd; ++i)
    for (int j = 0; j < nd; ++j) EXPECT_DOUBLE_EQ(k[i][j], 2.0 * b[i] * b[j]) << i << " " << j;
  std::fill(s.begin(), s.end(), 0.0);
  trussGeometricStiffness(s.data(), p, 3.0, 3);
  k = unpack(s.data(), nd);
  for (int i = 0; i < nd; ++i)
    for (int j = 0; j < nd; ++j)
      EXPECT_DOUBLE_EQ(k[i][j], i % 3 == j % 3 ? 3.0 * p[i / 3] * p[j / 3] : 0.0) << i << " " << j;
  // Consistent mass: H(a) H(b) dm in the same-direction entries; the mass total untouched.
  std::fill(s.begin(), s.end(), 0.0);
  double mass = 0.0;
  trussMassPoint(s.data(), mass, h, 2.0, 3, 3);
  EXPECT_EQ(mass, 0.0);
  k = unpack(s.data(), nd);
  for (int i = 0; i < nd; ++i)
    for (int j = 0; j < nd; ++j)
      EXPECT_DOUBLE_EQ(k[i][j], i % 3 == j % 3 ? 2.0 * h[i / 3] * h[j / 3] : 0.0) << i << " " << j;
}

// Lumped masses: IMASS 1 shares the total equally; IMASS 2 in proportion to the sums of
// H(k)^2 that the points leave in the first entry of each node.
TEST(TrussKernels, LumpedMasses) {
  const double h1[3] = {0.5, 0.25, 0.5}, h2[3] = {0.25, 0.5, 0.5};
  for (const int imass : {1, 2}) {
    std::vector<double> s(9, 0.0);
    double mass = 0.0;
    trussMassPoint(s.data(), mass, h1, 1.5, 3, imass);
    trussMassPoint(s.data(), mass, h2, 4.5, 3, imass);
    EXPECT_EQ(mass, 6.0);
    trussMassLumping(s.data(), mass, 3, imass);
    // IMASS 2: first entries 0.3125, 0.3125, 0.5 (sum 1.125).
    const double share[3] = {0.3125 / 1.125, 0.3125 / 1.125, 0.5 / 1.125};
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(s[3 * k + i], imass == 1 ? 2.0 : 6.0 * share[k], 1e-14) << imass << " " << k;
  }
  std::vector<double> none(9, 0.0);
  double mass = 0.0;
  trussMassPoint(none.data(), mass, h1, 1.5, 3, 4);
  trussMassLumping(none.data(), mass, 3, 4);
  EXPECT_EQ(mass, 0.0);
  EXPECT_EQ(none, std::vector<double>(9, 0.0));
}

// The bar kernels: the axial stiffness is the textbook E A / L matrix (a store over what S
// held), the geometric one adds +F within the nodes and -F between them.
TEST(BarKernels, AxialAndGeometricStiffness) {
  const Vec3 t = {0.6, 0.8, 0.0};
  for (const int m : {2, 3}) {
    const int nd = 2 * m;
    std::vector<double> s(nd * (nd + 1) / 2, 9.0);
    barAxialStiffness(s.data(), t.data(), 200.0, 0.5, 4.0, m);
    EXPECT_LT(maxDiff(unpack(s.data(), nd), twoNodeMatrix(t, m, 25.0, 0.0)), 1e-13) << m;
    barGeometricStiffness(s.data(), 1.5, m);
    EXPECT_LT(maxDiff(unpack(s.data(), nd), twoNodeMatrix(t, m, 25.0, 1.5)), 1e-13) << m;
  }
}

}  // namespace

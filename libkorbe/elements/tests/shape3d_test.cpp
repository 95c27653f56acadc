// Shape functions, integration points and Jacobian of the 3-D solids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "control/engstop.h"
#include "elements/solid3d.h"
#include "solidfix.h"

using solidfix::referenceNodes;

namespace {

struct Shape {
  int kshape, ncorner, firstCode, lastCode;
};
constexpr Shape kTet{3, 4, 5, 10}, kWdg{4, 6, 7, 15}, kHex{5, 8, 9, 21};

// Every integration point the routines offer, with NODEX and NNOD given: calls f(H, HD, W).
template <class Fn>
void forEachPoint(const Shape& sh, const std::vector<int>& nodex, Fn&& f) {
  const int nnod = sh.ncorner + static_cast<int>(nodex.size());
  std::vector<int> nx(nodex);
  nx.resize(17, 0);
  double H[21], HD[63], W;
  auto clear = [&] {
    std::fill(H, H + 21, 0.0);
    std::fill(HD, HD + 63, 0.0);
  };
  if (sh.kshape == 3) {
    const int count[4] = {0, 1, 4, 5};
    for (int rule = 1; rule <= 3; ++rule)
      for (int ip = 1; ip <= count[rule]; ++ip) {
        clear();
        SHPTET(nx.data(), H, HD, W, nnod, ip, rule);
        f(H, HD, W);
      }
  } else if (sh.kshape == 4) {
    const int count[4] = {0, 1, 3, 7};
    for (int rule = 1; rule <= 3; ++rule)
      for (int nt = 1; nt <= 3; ++nt)
        for (int it = 1; it <= nt; ++it)
          for (int ip = 1; ip <= count[rule]; ++ip) {
            clear();
            SHPWDG(nx.data(), H, HD, W, nnod, nt, it, ip, rule);
            f(H, HD, W);
          }
  } else {
    for (int n = 2; n <= 2; ++n)
      for (int ir = 1; ir <= n; ++ir)
        for (int is = 1; is <= n; ++is)
          for (int it = 1; it <= n; ++it) {
            clear();
            SHPHEX(nx.data(), H, HD, W, nnod, n, n, n, ir, is, it);
            f(H, HD, W);
          }
  }
}

// The further-node lists of every subset of the shape's codes (ascending, no empty slots).
std::vector<std::vector<int>> allSubsets(const Shape& sh, bool withCentre) {
  const int last = sh.kshape == 5 ? 20 : sh.lastCode;
  const int n = last - sh.firstCode + 1;
  std::vector<std::vector<int>> out;
  for (int mask = 0; mask < (1 << n); ++mask) {
    std::vector<int> v;
    for (int b = 0; b < n; ++b)
      if (mask & (1 << b)) v.push_back(sh.firstCode + b);
    if (withCentre) v.push_back(21);
    out.push_back(v);
  }
  return out;
}

// Node codes of the element's slots.
std::vector<int> slotCodes(const Shape& sh, const std::vector<int>& nodex) {
  std::vector<int> c;
  for (int k = 1; k <= sh.ncorner; ++k) c.push_back(k);
  c.insert(c.end(), nodex.begin(), nodex.end());
  return c;
}

// Sum of the functions 1 and of the derivatives 0; linear fields reproduced with their
// gradients, and complete quadratic fields too when every further node is present.
void checkSubset(const Shape& sh, const std::vector<int>& nodex) {
  const auto codes = slotCodes(sh, nodex);
  const int nnod = static_cast<int>(codes.size());
  const bool full = nnod == (sh.kshape == 3   ? 10
                             : sh.kshape == 4 ? 15
                                              : 21) ||
                    (sh.kshape == 5 && nnod == 20 && nodex.back() != 21);
  const auto ref = referenceNodes(sh.kshape);
  std::vector<std::array<double, 3>> pos;
  for (int c : codes) pos.push_back(ref[c - 1]);
  auto lin = [](double a, double b, double c) { return 0.5 + 1.5 * a - 2.0 * b + 0.75 * c; };
  auto quad = [](double a, double b, double c) {
    return 1 + a - b + 2 * a * a - 0.5 * b * b + 1.5 * c * c + 3 * a * b - a * c + 0.25 * b * c;
  };
  forEachPoint(sh, nodex, [&](const double* H, const double* HD, double) {
    double sum = 0, dsum[3] = {0, 0, 0}, x[3] = {0, 0, 0};
    double fl = 0, gl[3] = {0, 0, 0}, fq = 0, gq[3] = {0, 0, 0};
    for (int k = 0; k < nnod; ++k) {
      const auto& p = pos[k];
      const double vl = lin(p[0], p[1], p[2]), vq = quad(p[0], p[1], p[2]);
      sum += H[k];
      fl += H[k] * vl;
      fq += H[k] * vq;
      for (int i = 0; i < 3; ++i) {
        dsum[i] += HD[3 * k + i];
        x[i] += H[k] * p[i];
        gl[i] += HD[3 * k + i] * vl;
        gq[i] += HD[3 * k + i] * vq;
      }
    }
    ASSERT_NEAR(sum, 1.0, 1e-13);
    for (int i = 0; i < 3; ++i) ASSERT_NEAR(dsum[i], 0.0, 1e-12);
    // The point itself (r, s, t) from the linear fields.
    const double r = x[0], s = x[1], t = x[2];
    ASSERT_NEAR(fl, lin(r, s, t), 1e-12);
    ASSERT_NEAR(gl[0], 1.5, 1e-12);
    ASSERT_NEAR(gl[1], -2.0, 1e-12);
    ASSERT_NEAR(gl[2], 0.75, 1e-12);
    if (!full) return;
    ASSERT_NEAR(fq, quad(r, s, t), 1e-12);
    ASSERT_NEAR(gq[0], 1 + 4 * r + 3 * s - t, 1e-12);
    ASSERT_NEAR(gq[1], -1 - s + 3 * r + 0.25 * t, 1e-12);
    ASSERT_NEAR(gq[2], 3 * t - r + 0.25 * s, 1e-12);
  });
}

}  // namespace

TEST(Shape3d, PartitionOfUnityAndFieldsForEveryFurtherNodeSubset) {
  for (const auto& sub : allSubsets(kTet, false)) checkSubset(kTet, sub);
  for (const auto& sub : allSubsets(kWdg, false)) checkSubset(kWdg, sub);
  // Hexahedra: every edge-node subset, with and without the centre node.
  for (const bool centre : {false, true})
    for (const auto& sub : allSubsets(kHex, centre)) checkSubset(kHex, sub);
}

TEST(Shape3d, EmptySlotsHaveZeroFunctions) {
  // A 10-node tetrahedron missing node 8, a 15-node wedge missing 11 and 14, a 21-node
  // hexahedron with its centre and two empty slots: the empty slots carry nothing and the
  // functions of the nodes present still sum to one.
  struct Case {
    Shape sh;
    std::vector<int> nodex;
  };
  const Case cases[] = {{kTet, {5, 6, 7, 9, 10, 0}},
                        {kWdg, {7, 8, 9, 10, 12, 13, 15, 0, 0}},
                        {kHex, {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 21}}};
  for (const Case& c : cases) {
    const auto codes = slotCodes(c.sh, c.nodex);
    forEachPoint(c.sh, c.nodex, [&](const double* H, const double* HD, double) {
      double sum = 0;
      for (size_t k = 0; k < codes.size(); ++k) {
        if (codes[k] == 0) {
          ASSERT_EQ(H[k], 0.0);
          for (int i = 0; i < 3; ++i) ASSERT_EQ(HD[3 * k + i], 0.0);
        }
        sum += H[k];
      }
      ASSERT_NEAR(sum, 1.0, 1e-13);
    });
  }
}

TEST(Shape3d, FunctionsAreOneAtTheirOwnNodeAndZeroAtTheOthers) {
  // Node positions through the position tables (position 9 onwards holds the further nodes
  // of tetrahedra and wedges; the hexahedron's positions are its node numbers).
  auto position = [](int kshape, int code) {
    if (kshape == 5) return code;
    const int ncorner = kshape == 3 ? 4 : 6;
    return code <= ncorner ? code : code + (9 - (ncorner + 1));
  };
  struct Case {
    Shape sh;
    std::vector<int> nodex;
  };
  const Case cases[] = {{kTet, {5, 6, 7, 8, 9, 10}},
                        {kTet, {6, 9}},
                        {kWdg, {7, 8, 9, 10, 11, 12, 13, 14, 15}},
                        {kWdg, {8, 13}},
                        {kHex, {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
                        {kHex, {9, 12, 17, 21}}};
  for (const Case& c : cases) {
    const auto codes = slotCodes(c.sh, c.nodex);
    const int nnod = static_cast<int>(codes.size());
    std::vector<int> nx(c.nodex);
    nx.resize(17, 0);
    for (int at = 0; at < nnod; ++at) {
      double H[21] = {}, HD[63] = {}, W = -1;
      const int ip = position(c.sh.kshape, codes[at]);
      if (c.sh.kshape == 3)
        SHPTET(nx.data(), H, HD, W, nnod, ip, 0);
      else if (c.sh.kshape == 4)
        SHPWDG(nx.data(), H, HD, W, nnod, 1, 1, ip, 0);
      else
        SHPHEX(nx.data(), H, HD, W, nnod, 0, 0, 0, ip, ip, ip);
      EXPECT_EQ(W, 0.0);
      for (int k = 0; k < nnod; ++k)
        ASSERT_NEAR(H[k], k == at ? 1.0 : 0.0, 1e-14)
            << "shape " << c.sh.kshape << " node code " << codes[at] << " slot " << k + 1;
    }
  }
}

TEST(Shape3d, FiveNodeTetrahedronWithNodeSeven) {
  // The only further node is node 7 (edge 3-1): 4 s L in slot 5, half of it off H1 and H3.
  int nodex[17] = {7};
  double H[21] = {}, HD[63] = {}, W;
  SHPTET(nodex, H, HD, W, 5, 2, 2);  // point 2 of rule 2
  const double r = 0.5854101777076721, s = 0.13819660246372223, t = 0.13819660246372223;
  const double L = 1 - r - s - t;
  EXPECT_NEAR(H[4], 4 * s * L, 1e-15);
  EXPECT_NEAR(H[0], L - 2 * s * L, 1e-15);
  EXPECT_NEAR(H[2], s - 2 * s * L, 1e-15);
  EXPECT_NEAR(H[1], r, 1e-15);
  EXPECT_NEAR(H[3], t, 1e-15);
  EXPECT_NEAR(HD[3 * 4 + 1], 4 * (L - s), 1e-14);  // d(4sL)/ds
  EXPECT_DOUBLE_EQ(W, 0.25 / 6.0);
}

TEST(Shape3d, RuleWeights) {
  // Tetrahedron rules integrate the volume 1/6 (rule 3 up to single-precision rounding).
  const int count[4] = {0, 1, 4, 5};
  int nodex[17] = {};
  for (int rule = 1; rule <= 3; ++rule) {
    double sum = 0;
    for (int ip = 1; ip <= count[rule]; ++ip) {
      double H[21] = {}, HD[63] = {}, W;
      SHPTET(nodex, H, HD, W, 4, ip, rule);
      sum += W;
    }
    EXPECT_NEAR(sum, 1.0 / 6.0, rule == 3 ? 1e-7 : 1e-15) << "rule " << rule;
  }
  // Triangle rules times the line rules: the wedge volume 1 (area 1/2 times thickness 2).
  for (int rule = 1; rule <= 3; ++rule)
    for (int nt = 1; nt <= 10; ++nt) {
      double sum = 0;
      const int tri[4] = {0, 1, 3, 7};
      for (int it = 1; it <= nt; ++it)
        for (int ip = 1; ip <= tri[rule]; ++ip) {
          double H[21] = {}, HD[63] = {}, W;
          SHPWDG(nodex, H, HD, W, 6, nt, it, ip, rule);
          sum += W;
        }
      EXPECT_NEAR(sum, 1.0, 1e-6) << "rule " << rule << " order " << nt;
    }
}

TEST(Shape3d, LineRulesAreGaussLegendreInSinglePrecision) {
  // The n-point abscissae and weights from Newton's method on the Legendre polynomial,
  // rounded to single precision, against what SHPHEX integrates with.
  int nodex[17] = {};
  for (int n = 1; n <= 10; ++n) {
    for (int i = 1; i <= n; ++i) {
      double x = std::cos(M_PI * (n - i + 0.75) / (n + 0.5));
      double dp = 1.0;
      for (int it = 0; it < 100; ++it) {
        double p0 = 1.0, p1 = x;
        for (int k = 2; k <= n; ++k) {
          const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
          p0 = p1;
          p1 = p2;
        }
        if (n == 1) p0 = 1.0;
        dp = n * (x * p1 - p0) / (x * x - 1);
        const double dx = p1 / dp;
        x -= dx;
        if (std::fabs(dx) < 1e-16) break;
      }
      double w = 2.0 / ((1 - x * x) * dp * dp);
      if (n == 1) x = 0.0, w = 2.0;
      double H[21] = {}, HD[63] = {}, W;
      SHPHEX(nodex, H, HD, W, 8, n, 1, 1, i, 1, 1);
      // r of the point from the corner functions (1+r)/2 (1+s)/2 (1+t)/2 at s = t = 0.
      const double r = 2.0 * (H[0] + H[3] + H[4] + H[7]) - 1.0;
      EXPECT_NEAR(r, static_cast<double>(static_cast<float>(x)), 2e-16) << n << " " << i;
      EXPECT_DOUBLE_EQ(W, static_cast<double>(static_cast<float>(w)) * 4.0) << n << " " << i;
    }
  }
}

TEST(Shape3d, CentrePositionIsSinglePrecisionThird) {
  int nodex[17] = {};
  double H[21] = {}, HD[63] = {}, W;
  SHPTET(nodex, H, HD, W, 4, 21, 0);
  EXPECT_EQ(H[1], 0.3333333432674408);  // H2 = r
  EXPECT_EQ(H[2], 0.3333333432674408);
  EXPECT_EQ(W, 0.0);
}

TEST(Shape3d, JacobianOfAffineElements) {
  solidfix::Solid ref(3, {});
  const double corners[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(corners, corners + 12, ref.COORD.begin());
  int nodex[17] = {};
  double H[21] = {}, HD[63] = {}, W, XJI[9], DET;
  SHPTET(nodex, H, HD, W, 4, 1, 1);
  JACB3D(ref.COORD.data(), HD, XJI, DET, 1, 4);
  EXPECT_DOUBLE_EQ(DET, 1.0);
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(XJI[i], i % 4 == 0 ? 1.0 : 0.0);

  // x = A (r, s, t) + c: J(i, j) = A(j, i), det J = det A, XJI J = I.
  solidfix::Solid e(5, {});
  const double A[3][3] = {{2.0, 0.3, -0.2}, {0.1, 1.5, 0.25}, {-0.15, 0.2, 1.8}};
  const double detA = A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) -
                      A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
                      A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
  std::fill(H, H + 21, 0.0);
  std::fill(HD, HD + 63, 0.0);
  SHPHEX(nodex, H, HD, W, 8, 2, 2, 2, 1, 2, 1);
  JACB3D(e.COORD.data(), HD, XJI, DET, 1, 8);
  EXPECT_NEAR(DET, detA, 1e-13);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0;  // (XJI J)(i, j) = sum_k XJI(i, k) A(j, k)
      for (int k = 0; k < 3; ++k) v += XJI[i + 3 * k] * A[j][k];
      EXPECT_NEAR(v, i == j ? 1.0 : 0.0, 1e-14);
    }
}

TEST(Shape3d, BadDeterminantsStopWithCode56) {
  int nodex[17] = {};
  double H[21] = {}, HD[63] = {}, W, XJI[9], DET;
  SHPTET(nodex, H, HD, W, 4, 1, 1);
  struct Case {
    const char* what;
    double coord[12];
    bool stops;
  };
  const Case cases[] = {
      {"positive", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, false},
      {"flat but usable (height 1e-6)", {0, 0, 0, 1, 0, 0, 0, 1, 0, .3, .3, 1e-6}, false},
      {"inverted", {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1}, true},
      {"coincident nodes", {0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1}, true},
      {"flat (height 1e-12)", {0, 0, 0, 1, 0, 0, 0, 1, 0, .3, .3, 1e-12}, true},
      {"tiny but sound (edge 1e-5)", {0, 0, 0, 1e-5, 0, 0, 0, 1e-5, 0, 0, 0, 1e-5}, false},
  };
  for (const Case& c : cases) {
    if (c.stops)
      EXPECT_THROW(JACB3D(c.coord, HD, XJI, DET, 12, 4), EngineStop) << c.what;
    else
      EXPECT_NO_THROW(JACB3D(c.coord, HD, XJI, DET, 12, 4)) << c.what;
  }
}

// Extrapolation from the integration points to the node positions: values at the points of a
// field that the point set interpolates exactly give the field itself at every position.
TEST(Shape3d, ExtrapolationReproducesTheFieldsOfItsPoints) {
  const double g = static_cast<double>(static_cast<float>(1.0 / std::sqrt(3.0)));
  const double third = static_cast<double>(1.0f / 3.0f);
  struct Pos {
    int k;
    double r, s, t;
  };
  // Hexahedron: every position; a trilinear field at the 2 x 2 x 2 points (r outer, t inner).
  {
    std::vector<Pos> at;
    const double corner[8][3] = {{1, 1, 1},  {-1, 1, 1},  {-1, -1, 1},  {1, -1, 1},
                                 {1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}};
    for (int k = 0; k < 8; ++k) at.push_back({k + 1, corner[k][0], corner[k][1], corner[k][2]});
    for (int k = 0; k < 4; ++k) {
      const double* a = corner[k];
      const double* b = corner[(k + 1) % 4];
      at.push_back({9 + k, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, 1});
      at.push_back({13 + k, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, -1});
      at.push_back({17 + k, a[0], a[1], 0});
    }
    at.push_back({21, 0, 0, 0});
    auto f = [](double r, double s, double t) {
      return 1 + 2 * r - 3 * s + 0.5 * t + 0.7 * r * s - 1.1 * r * t + 0.3 * s * t +
             0.9 * r * s * t;
    };
    std::vector<double> v;
    for (double r : {-g, g})
      for (double s : {-g, g})
        for (double t : {-g, g}) v.push_back(f(r, s, t));
    for (const Pos& p : at) {
      double WX[8];
      EXTH8(WX, p.k);
      double x = 0.0;
      for (int i = 0; i < 8; ++i) x += WX[i] * v[i];
      EXPECT_NEAR(x, f(p.r, p.s, p.t), 1e-12) << "hexahedron position " << p.k;
    }
    double WX[8];
    EXTH8(WX, 1);
    EXPECT_NEAR(WX[7], 0.125 * std::pow(1 + 1 / g, 3), 1e-15);
    EXPECT_NEAR(WX[0], 0.125 * std::pow(1 - 1 / g, 3), 1e-15);
  }
  // Wedge: the corners, the further nodes and the centre; a field linear in r, s times
  // linear in t at the 3-point triangle rule's points times t = -g, +g.
  {
    const double corner[6][3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, -1}, {1, 0, -1}, {0, 1, -1}};
    std::vector<Pos> at;
    for (int k = 0; k < 6; ++k) at.push_back({k + 1, corner[k][0], corner[k][1], corner[k][2]});
    const double mids[9][3] = {{0.5, 0, 1},  {0.5, 0.5, 1},  {0, 0.5, 1}, {0.5, 0, -1}, {0.5, 0.5, -1},
                               {0, 0.5, -1}, {0, 0, 0},      {1, 0, 0},   {0, 1, 0}};
    for (int k = 0; k < 9; ++k) at.push_back({9 + k, mids[k][0], mids[k][1], mids[k][2]});
    at.push_back({21, third, third, third});
    auto f = [](double r, double s, double t) {
      return 1 + 2 * r - 3 * s + t * (0.5 - 0.4 * r + 0.8 * s);
    };
    const double a = static_cast<double>(1.0f / 6.0f), b = static_cast<double>(2.0f / 3.0f);
    const double tri[3][2] = {{a, a}, {b, a}, {a, b}};
    std::vector<double> v;
    for (const auto& q : tri)
      for (double t : {-g, g}) v.push_back(f(q[0], q[1], t));
    for (const Pos& p : at) {
      double WX[6];
      EXTW6(WX, p.k);
      double x = 0.0;
      for (int i = 0; i < 6; ++i) x += WX[i] * v[i];
      // The points are single-precision values: 2 (b - a) is 1 only to single precision.
      EXPECT_NEAR(x, f(p.r, p.s, p.t), 1e-6) << "wedge position " << p.k;
    }
  }
  // Tetrahedron: the four linear functions, which give a linear field from its corner values.
  {
    const Pos at[] = {{1, 0, 0, 0},     {2, 1, 0, 0},     {3, 0, 1, 0},     {4, 0, 0, 1},
                      {9, 0.5, 0, 0},   {10, 0.5, 0.5, 0}, {11, 0, 0.5, 0}, {12, 0, 0, 0.5},
                      {13, 0.5, 0, 0.5}, {14, 0, 0.5, 0.5}, {21, third, third, third}};
    auto f = [](double r, double s, double t) { return 2 - r + 4 * s - 3 * t; };
    const double v[4] = {f(0, 0, 0), f(1, 0, 0), f(0, 1, 0), f(0, 0, 1)};
    for (const Pos& p : at) {
      double WX[4];
      EXTT4(WX, p.k);
      double x = 0.0;
      for (int i = 0; i < 4; ++i) x += WX[i] * v[i];
      EXPECT_NEAR(x, f(p.r, p.s, p.t), 1e-15) << "tetrahedron position " << p.k;
    }
  }
}

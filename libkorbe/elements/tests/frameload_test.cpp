// The space-frame helpers of the load conversion: shape functions, weights and section frame at
// a Gauss point, the section area and centroid; the initial yield stresses and initial states
// that the input places in the station blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "control/engstop.h"
#include "framefix.h"

using namespace framefix;

namespace {

struct Shape {
  double H[3] = {}, e1[3] = {}, e2[3] = {}, e3[3] = {};
  double sc = -7, tc = -7, area = -7, w = 0, detj = 0;
};

Shape shape(const std::vector<double>& X, const std::vector<double>& set, int nnod, int i, int n,
            int mode) {
  Shape s;
  const int ngq = static_cast<int>(set.size());
  BMSHAP(X.data(), set.data(), s.H, s.e1, s.e2, s.e3, s.sc, s.tc, s.area, s.w, s.detj, nnod, ngq, i, n,
         mode);
  return s;
}

void expectVec(const double* v, double x, double y, double z) {
  EXPECT_NEAR(v[0], x, 1e-12);
  EXPECT_NEAR(v[1], y, 1e-12);
  EXPECT_NEAR(v[2], z, 1e-12);
}

// Calls BMGATH for a group of elements with the given sets, marks and records.
struct Gather {
  std::vector<double> PROPM = {2.1e5, 0.3, 240.0, 0.0, 0.0, 2.1e5, 0.3, 300.0, 0.0, 0.0};
  std::vector<double> PROPG;
  std::vector<int> MPS, GPS, LM, MARKS;
  std::vector<double> VALUES, WA;
  int NGQ = 0, NWG = 25, NGR = 2, NGT = 0, NVPN = 6, BLKLEN = 18, NDF = 21, NNM = 3;
  void run(int mtmod, int nsets, int kind) {
    const int nele = static_cast<int>(MPS.size()), nmps = 2, ngps = 1, nmp = 5, nwa = NWG * NGR;
    WA.resize(static_cast<size_t>(nele * nwa), 0.0);
    BMGATH(PROPM.data(), PROPG.data(), MPS.data(), GPS.data(), LM.data(), WA.data(), MARKS.data(),
           VALUES.data(), mtmod, nele, nmps, ngps, nmp, NGQ, NNM, NDF, NWG, nwa, NGR, NGT, NVPN, BLKLEN,
           nsets, kind);
  }
  double wa(int e, int ip, int k) const { return WA[static_cast<size_t>((e - 1) * NWG * NGR + (ip - 1) * NWG + k - 1)]; }
};

}  // namespace

TEST(Bmshap, PointsFrameAndPretwist) {
  // A 2-node beam of length 80 along x, attitude node on +y: S along z, T along -y. At the
  // first point of the 2-point rule.
  Direct d;
  d.A = 4.0;
  const std::vector<double> X = {10, 0, 0, 90, 0, 0};
  const Shape s = shape(X, directSet(d), 2, 1, 2, 2);
  const double xi = -0.5773502588272095;
  EXPECT_DOUBLE_EQ(s.H[0], (1 - xi) / 2);
  EXPECT_DOUBLE_EQ(s.H[1], (1 + xi) / 2);
  EXPECT_EQ(s.w, 1.0);
  EXPECT_DOUBLE_EQ(s.detj, 40.0);
  expectVec(s.e1, 1, 0, 0);
  expectVec(s.e2, 0, 0, 1);
  expectVec(s.e3, 0, -1, 0);
  // Other modes leave area and centroid as they were.
  EXPECT_EQ(s.area, -7.0);
  EXPECT_EQ(s.sc, -7.0);
  // A pretwist of a quarter turn at both nodes turns S to -y.
  d.pt1 = d.pt2 = M_PI / 2;
  const Shape t = shape(X, directSet(d), 2, 2, 3, 2);
  expectVec(t.e2, 0, -1, 0);
  expectVec(t.e3, 0, 0, -1);
  EXPECT_DOUBLE_EQ(t.w, 0.8888888955116272);
}

TEST(Bmshap, ThreeNodesOnTheChordAndCurved) {
  const std::vector<double> set = directSet({.A = 1.0});
  // Mid-node on the chord: the attitude node's frame, like two nodes; |dx/dxi| = L / 2.
  const std::vector<double> straight = {0, 0, 0, 60, 0, 0, 30, 0, 0};
  for (int i = 1; i <= 3; ++i) {
    const Shape s = shape(straight, set, 3, i, 3, 2);
    expectVec(s.e2, 0, 0, 1);
    EXPECT_NEAR(s.detj, 30.0, 1e-12);
    EXPECT_NEAR(s.H[0] + s.H[1] + s.H[2], 1.0, 1e-15);
  }
  // Mid-node off the chord in the x-y plane: S is the normal of that plane, signed like the
  // attitude vector; at the middle point the tangent is x.
  const std::vector<double> curved = {0, 0, 0, 60, 0, 0, 30, 10, 0};
  const Shape c = shape(curved, set, 3, 1, 1, 2);
  expectVec(c.e1, 1, 0, 0);
  expectVec(c.e2, 0, 0, 1);
  EXPECT_EQ(c.H[2], 1.0);
  EXPECT_EQ(c.w, 2.0);
}

TEST(Bmshap, AreaAndCentroidOfTheSection) {
  std::vector<double> d = directSet({.A = 100.0});
  d[19] = -200.0;  // SS
  d[20] = 300.0;   // ST
  const std::vector<double> X = {0, 0, 0, 10, 0, 0};
  const Shape s = shape(X, d, 2, 1, 1, 4);
  EXPECT_EQ(s.area, 100.0);
  EXPECT_EQ(s.sc, 3.0);
  EXPECT_EQ(s.tc, -2.0);
  // A median-line set: from its computed block.
  std::vector<double> m = medianSet({{4, 0}, {4, 10}}, {{1, 2, 2.0}});
  completeSet(m);
  const Shape t = shape(X, m, 2, 1, 1, 4);
  EXPECT_NEAR(t.area, 20.0, 1e-12);
  EXPECT_NEAR(t.sc, 4.0, 1e-12);
  EXPECT_NEAR(t.tc, 5.0, 1e-12);
  // Coincident nodes stop the run.
  EXPECT_THROW(shape({1, 2, 3, 1, 2, 3}, d, 2, 1, 1, 4), EngineStop);
}

TEST(Bmgath, YieldStressesOfEveryFibre) {
  // Two elements of material sets 2 and 1, three stations of two fibres.
  Gather g;
  g.PROPG = directSet({.A = 1.0});
  g.NGQ = 31;
  g.NGR = 3;
  g.NGT = 2;
  g.NWG = 3 * 2 + 25;
  g.MPS = {2, 1};
  g.GPS = {1, 1};
  g.LM.assign(2 * 21, 0);
  g.MARKS = {0, 0};
  g.run(4, 0, 5);
  for (int e = 1; e <= 2; ++e)
    for (int ip = 1; ip <= 3; ++ip)
      for (int k = 1; k <= g.NWG; ++k) {
        const double sy = e == 1 ? 300.0 : 240.0;
        EXPECT_EQ(g.wa(e, ip, k), k == 11 || k == 14 ? sy : 0.0) << e << ip << k;
      }
  // An elastic group without records is left as it is.
  Gather h = g;
  h.WA.assign(h.WA.size(), 0.5);
  h.run(1, 0, 5);
  for (double v : h.WA) EXPECT_EQ(v, 0.5);
}

TEST(Bmgath, NodeValuesInterpolatedToTheStations) {
  // Element 1 (record 2) is a 2-node element (last LM word -2), element 2 (record 1) has
  // three nodes; six values per node, added at word 1 (kind 7), NWG - 8 (kind 5) or NWG - 16.
  Gather g;
  g.PROPG = directSet({.A = 1.0});
  g.NGQ = 31;
  g.MPS = {1, 1};
  g.GPS = {1, 1};
  g.LM.assign(2 * 21, 0);
  g.LM[20] = -2;
  g.MARKS = {2, 1};
  g.VALUES.assign(2 * 18, 0.0);
  for (int m = 0; m < 6; ++m) {
    g.VALUES[m] = 1.0 + m, g.VALUES[6 + m] = 3.0 + m, g.VALUES[12 + m] = 2.0 + m;  // record 1
    g.VALUES[18 + m] = 10.0 * m, g.VALUES[24 + m] = 20.0 * m;                      // record 2
  }
  for (int kind : {7, 5, 6}) {
    SCOPED_TRACE(kind);
    g.WA.assign(g.WA.size(), 0.0);
    g.run(1, 2, kind);
    const int off = kind == 7 ? 0 : kind == 5 ? g.NWG - 9 : g.NWG - 17;
    for (int ip = 1; ip <= 2; ++ip) {
      const double xi = ip == 1 ? -0.5773502588272095 : 0.5773502588272095;
      const double n1 = (1 - xi) / 2, n2 = (1 + xi) / 2;
      const double q1 = (xi * xi - xi) / 2, q2 = (xi * xi + xi) / 2, q3 = 1 - xi * xi;
      for (int m = 1; m <= 6; ++m) {
        EXPECT_NEAR(g.wa(1, ip, off + m), n1 * 10.0 * (m - 1) + n2 * 20.0 * (m - 1), 1e-12);
        EXPECT_NEAR(g.wa(2, ip, off + m), q1 * m + q2 * (m + 2) + q3 * (m + 1), 1e-12);
      }
      EXPECT_EQ(g.wa(1, ip, off + 7), 0.0);
    }
  }
}

TEST(Bmgath, MedianLineStressesBecomeFibreStresses) {
  // Points 1..3; wall 1 (1 -> 2) of 3 stations and 2 layers, a wall without thickness, wall 3
  // (2 -> 3) of 2 stations and 1 layer: 8 fibres. The same stresses at both nodes.
  Gather g;
  g.PROPG = medianSet({{0, 0}, {0, 10}, {5, 10}}, {{1, 2, 1.0, 3, 2}, {1, 3, 0.0, 0, 0}, {2, 3, 1.0, 2, 1}});
  completeSet(g.PROPG);
  g.NGQ = static_cast<int>(g.PROPG.size());
  g.NGT = 8;
  g.NWG = 25 + 3 * 8;
  g.MPS = {1};
  g.GPS = {1};
  g.LM.assign(21, 0);
  g.MARKS = {1};
  g.VALUES.assign(18, 0.0);
  const double sig[3] = {100, 200, -50};
  for (int l = 0; l < 3; ++l)
    for (int k = 0; k < 3; ++k) g.VALUES[6 * l + k] = sig[k];
  g.run(4, 1, 5);
  const double expect[8] = {100, 100, 150, 150, 200, 200, 200, -50};
  for (int ip = 1; ip <= 2; ++ip)
    for (int f = 1; f <= 8; ++f) {
      EXPECT_NEAR(g.wa(1, ip, 9 + 3 * (f - 1)), expect[f - 1], 1e-9) << ip << " " << f;
      EXPECT_EQ(g.wa(1, ip, 10 + 3 * (f - 1)), 0.0);
      EXPECT_EQ(g.wa(1, ip, 11 + 3 * (f - 1)), 240.0);
    }
  // More fibres than the station blocks hold, or more points than values per node, stop.
  Gather few = g;
  few.NGT = 7;
  few.NWG = 25 + 3 * 7;
  few.WA.clear();
  EXPECT_THROW(few.run(4, 1, 5), EngineStop);
  Gather narrow = g;
  narrow.NVPN = 2;
  narrow.BLKLEN = 6;
  EXPECT_THROW(narrow.run(4, 1, 5), EngineStop);
}

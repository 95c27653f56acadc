// Triangle integration points and shape functions.
#include "elements/rules2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "elements/tests/plane2dfix.h"

namespace {

struct Point {
  double H[6], HD[12], r, s, t, w;
};

Point point(const std::vector<int>& mids, int rule, int ip, int side) {
  Point p{};
  const int nnod = 3 + static_cast<int>(mids.size());
  std::vector<int> m(mids);
  m.resize(3, 0);
  TRIPNT(m.data(), p.H, p.HD, p.r, p.s, p.t, p.w, nnod, rule, ip, side);
  return p;
}

// The textbook functions of the full 6-node triangle at (r, s).
void sixNode(double r, double s, double* h) {
  const double L = 1 - r - s;
  const double f[6] = {L * (2 * L - 1), r * (2 * r - 1), s * (2 * s - 1),
                       4 * r * L,       4 * r * s,       4 * s * L};
  for (int k = 0; k < 6; ++k) h[k] = f[k];
}

const std::vector<std::vector<int>> kSubsets = {{}, {4}, {5}, {6}, {4, 6}, {5, 6}, {4, 5, 6}};

// Partition of unity and zero derivative sums at every point of every rule and side, for every
// subset of mid-side nodes; the weights of each rule sum to the reference area 1/2.
TEST(Tripnt, UnitySumsAndWeights) {
  const int points[5] = {0, 1, 3, 7, 13};
  for (const auto& mids : kSubsets) {
    const int n = 3 + static_cast<int>(mids.size());
    for (int rule = 1; rule <= 4; ++rule) {
      double wsum = 0.0;
      for (int ip = 1; ip <= points[rule]; ++ip) {
        const Point p = point(mids, rule, ip, 0);
        plane2dfix::expectUnitySums(p.H, p.HD, n, 1e-13);
        wsum += p.w;
      }
      EXPECT_NEAR(wsum, 0.5, 1e-7) << "rule " << rule;
    }
  }
}

// The full 6-node element gives the textbook quadratic functions, and derivatives that match
// central differences of them.
TEST(Tripnt, SixNodeFunctionsAndDerivatives) {
  for (int ip = 1; ip <= 7; ++ip) {
    const Point p = point({4, 5, 6}, 3, ip, 0);
    double want[6], up[6], dn[6];
    sixNode(p.r, p.s, want);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(p.H[k], want[k], 1e-14) << k;
    const double e = 1e-6;
    sixNode(p.r + e, p.s, up);
    sixNode(p.r - e, p.s, dn);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(p.HD[2 * k], (up[k] - dn[k]) / (2 * e), 1e-8);
    sixNode(p.r, p.s + e, up);
    sixNode(p.r, p.s - e, dn);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(p.HD[2 * k + 1], (up[k] - dn[k]) / (2 * e), 1e-8);
  }
}

// Nodal mode: each present node's function is 1 at its own slot and 0 at the others; present
// mid-side nodes follow the corners in list order (node 6 alone sits in position 4).
TEST(Tripnt, NodalSlotsAndPositions) {
  const int slotOfMid[7] = {0, 0, 0, 0, 5, 6, 7};
  for (const auto& mids : kSubsets) {
    std::vector<int> slots = {1, 2, 3};
    for (int m : mids) slots.push_back(slotOfMid[m]);
    for (size_t a = 0; a < slots.size(); ++a) {
      const Point p = point(mids, 0, slots[a], 0);
      EXPECT_EQ(p.w, 0.0);
      for (size_t k = 0; k < slots.size(); ++k)
        EXPECT_NEAR(p.H[k], k == a ? 1.0 : 0.0, 1e-15) << a << " " << k;
    }
  }
  const Point p = point({6}, 0, 7, 0);  // mid-side of side 3-1 at (0, 1/2)
  EXPECT_EQ(p.r, 0.0);
  EXPECT_EQ(p.s, 0.5);
  EXPECT_EQ(p.H[3], 1.0);
}

// Side points run from the side's first corner to its second, weight 1/2, on the side itself;
// on side 2 the area coordinate L1 is exactly 0.
TEST(Tripnt, SidePoints) {
  const double lo = static_cast<double>(0.21132487058639526f);
  const double hi = static_cast<double>(0.7886751294136047f);
  struct Case {
    int side;
    double r1, s1, r2, s2;
  };
  const Case cases[] = {{1, lo, 0, hi, 0}, {2, hi, lo, lo, hi}, {3, 0, hi, 0, lo}};
  for (const Case& c : cases) {
    const Point p1 = point({}, 2, 1, c.side), p2 = point({}, 2, 2, c.side);
    EXPECT_EQ(p1.r, c.r1);
    EXPECT_EQ(p1.s, c.s1);
    EXPECT_EQ(p2.r, c.r2);
    EXPECT_EQ(p2.s, c.s2);
    EXPECT_EQ(p1.w, 0.5);
    EXPECT_EQ(p2.w, 0.5);
    if (c.side == 2) {
      EXPECT_EQ(p1.t, 0.0);
      EXPECT_EQ(p2.t, 0.0);
    }
  }
  // Rule 4, point 13: half of the tabulated negative weight.
  EXPECT_EQ(point({}, 4, 13, 0).w, static_cast<double>(-0.1495700478553772f) * 0.5);
}

// Exactness: rule 2 integrates quadratics, rule 3 quintics and rule 4 degree 7 over the
// reference triangle (integral of r^a s^b = a! b! / (a + b + 2)!).
TEST(Tripnt, RulesIntegratePolynomialsExactly) {
  auto fact = [](int n) {
    double f = 1;
    for (int i = 2; i <= n; ++i) f *= i;
    return f;
  };
  const int points[5] = {0, 1, 3, 7, 13};
  const int degree[5] = {0, 1, 2, 5, 7};
  for (int rule = 1; rule <= 4; ++rule)
    for (int a = 0; a <= degree[rule]; ++a)
      for (int b = 0; a + b <= degree[rule]; ++b) {
        double sum = 0;
        for (int ip = 1; ip <= points[rule]; ++ip) {
          const Point p = point({}, rule, ip, 0);
          sum += p.w * std::pow(p.r, a) * std::pow(p.s, b);
        }
        EXPECT_NEAR(sum, fact(a) * fact(b) / fact(a + b + 2), 1e-7)
            << "rule " << rule << " r^" << a << " s^" << b;
      }
}

// EXTT3 carries a linear field from the three points of rule 2 to the six nodal slots, and to
// (0, 0) for the empty slots 4 and 8, up to the rule's single-precision points.
TEST(Extt3, LinearFieldReachesEverySlot) {
  auto field = [](double r, double s) { return -2.0 + 3.5 * r - 1.25 * s; };
  double atPoint[3];
  for (int ip = 1; ip <= 3; ++ip) {
    const Point p = point({}, 2, ip, 0);
    atPoint[ip - 1] = field(p.r, p.s);
  }
  for (int k = 1; k <= 8; ++k) {
    const bool empty = k == 4 || k == 8;
    const Point slot = empty ? Point{} : point({4, 5, 6}, 0, k, 0);
    double w[3];
    EXTT3(w, k);
    EXPECT_NEAR(w[0] * atPoint[0] + w[1] * atPoint[1] + w[2] * atPoint[2],
                field(slot.r, slot.s), 1e-6)
        << "slot " << k;
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0, 1e-14) << "slot " << k;
  }
  double w[3];
  EXTT3(w, 1);  // the corner (0, 0): 5/3 of the point near it, less 1/3 of each other point
  EXPECT_NEAR(w[0], 5.0 / 3.0, 1e-13);
  EXPECT_NEAR(w[1], -1.0 / 3.0, 1e-13);
  EXPECT_NEAR(w[2], -1.0 / 3.0, 1e-13);
}

}  // namespace

/*
 * Checks the library's measures of single tetrahedra and triangles, and the mesh-wide quality
 * report and inversion check built on such shapes. Expected values come from closed formulas or
 * from double arithmetic done in the tests. The report and the inversion warning are read through
 * a Capture object, which has to be alive while the routine runs. Small meshes are indexed first,
 * since INVCHK takes the node-to-element lists along with the elements.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "meshops/tetrefine.h"
#include "tetrefine_capture.h"
#include "tetrefine_meshgen.h"

namespace {

using refinetest::Capture;
using P = std::array<float, 3>;

TEST(TetRefineGeometry, AspectRatioOfRegularRightCornerAndFlatTetrahedra) {
  // Regular tetrahedron of edge 2*sqrt(2) on alternate cube corners.
  const P a = {1, 1, 1}, b = {1, -1, -1}, c = {-1, 1, -1}, d = {-1, -1, 1};
  float ar = 0, vol = 0, lmax = 0, hmin = 0;
  TETASP(a.data(), b.data(), c.data(), d.data(), ar, vol, lmax, hmin);
  // The ratio is longest edge over lowest height, scaled so that a regular tetrahedron gives 1:
  // here 2.828 / 2.309 = 1.2247, which is then divided by 1.2247449.
  EXPECT_NEAR(ar, 1.0, 1e-6);
  EXPECT_NEAR(vol, 8.0 / 3.0, 1e-6);
  EXPECT_NEAR(lmax, 2.0 * std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(hmin, 4.0 / std::sqrt(3.0), 1e-6);

  // Right-corner tetrahedron: longest edge sqrt(2), lowest height 1/sqrt(3) over the slanted face.
  const P o = {0, 0, 0}, ex = {1, 0, 0}, ey = {0, 1, 0}, ez = {0, 0, 1};
  TETASP(o.data(), ex.data(), ey.data(), ez.data(), ar, vol, lmax, hmin);
  EXPECT_NEAR(vol, 1.0 / 6.0, 1e-7);
  EXPECT_NEAR(lmax, std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(hmin, 1.0 / std::sqrt(3.0), 1e-6);
  // sqrt(2) over 1 / sqrt(3) is sqrt(6) = 2.449, and dividing by 1.2247449 gives 2.0.
  EXPECT_NEAR(ar, std::sqrt(6.0) / 1.2247449, 1e-5);

  // Four points in one plane: AR 1e37, LMAX and HMIN left alone.
  const P f = {1, 1, 0};
  // Values that no real length can take, so that a write by TETASP in the flat case would show.
  lmax = -1;
  hmin = -2;
  TETASP(o.data(), ex.data(), ey.data(), f.data(), ar, vol, lmax, hmin);
  EXPECT_EQ(ar, 1.0e37f);
  EXPECT_EQ(vol, 0.0f);
  EXPECT_EQ(lmax, -1.0f);
  EXPECT_EQ(hmin, -2.0f);
}

TEST(TetRefineGeometry, SignedVolumeFollowsTheCornerOrder) {
  const P p1 = {0.5f, 0.25f, 0}, p2 = {3, 0, 0.5f}, p3 = {0, 2, 0}, p4 = {0.25f, 0.5f, 1.5f};
  const std::array<double, 3> d1 = {0.5, 0.25, 0}, d2 = {3, 0, 0.5}, d3 = {0, 2, 0},
                              d4 = {0.25, 0.5, 1.5};
  const double expected = refinetest::volume6(d1, d2, d3, d4) / 6.0;
  // With a volume near 0 the sign checks below would pass whatever sign came back. Here the
  // magnitude is about 6.53 / 6 = 1.09.
  ASSERT_GT(std::fabs(expected), 0.1);
  EXPECT_NEAR(TETVOL(p1.data(), p2.data(), p3.data(), p4.data()), expected, 1e-6);
  // Swapping two corners flips the sign, while the cyclic order p2, p3, p1 further down is an even
  // permutation and keeps it.
  EXPECT_NEAR(TETVOL(p2.data(), p1.data(), p3.data(), p4.data()), -expected, 1e-6);
  EXPECT_NEAR(TETVOL(p1.data(), p2.data(), p4.data(), p3.data()), -expected, 1e-6);
  EXPECT_NEAR(TETVOL(p2.data(), p3.data(), p1.data(), p4.data()), expected, 1e-6);
  EXPECT_NEAR(TETVLA(p2.data(), p1.data(), p3.data(), p4.data()), std::fabs(expected), 1e-6);
  // Three perpendicular edges of 1e-20 span a volume of about 1.7e-61, too small for a float, so
  // the comparison with 0 can be exact.
  const P q = {1e-20f, 0, 0}, r = {0, 1e-20f, 0}, s = {0, 0, 1e-20f}, o = {0, 0, 0};
  EXPECT_EQ(TETVOL(q.data(), r.data(), s.data(), o.data()), 0.0f) << "below 3e-38 is 0";
}

TEST(TetRefineGeometry, TriangleAreaIsHalfTheCrossProduct) {
  struct Case {
    std::string name;
    std::array<double, 3> a, b, c;
  };
  const std::vector<Case> cases = {
      {"facing z", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}},
      {"facing x", {1, 0, 0}, {1, 2, 0}, {1, 0, 5}},
      {"facing y, clockwise", {0, 4, 0}, {0, 4, 1}, {3, 4, 0}},
      {"tilted", {0.3, -1, 2}, {2.5, 0.5, -1}, {-1, 2, 0.75}},
      {"tilted, two equal components", {0, 0, 0}, {1, 1, 0}, {0, 1, 1}},
      {"degenerate", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    const double u[3] = {c.b[0] - c.a[0], c.b[1] - c.a[1], c.b[2] - c.a[2]};
    const double v[3] = {c.c[0] - c.a[0], c.c[1] - c.a[1], c.c[2] - c.a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    // The length of the normal drops its direction, so clockwise triangles have a positive area
    // too. The case "facing z" has the normal (0, 0, 6) and area 3; the degenerate one gives 0.
    const double half = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    EXPECT_NEAR(TRIARE(c.a.data(), c.b.data(), c.c.data()), half, 1e-12) << c.name;
  }
  const P a = {1, 2, 3}, b = {4, 6, 3};
  EXPECT_NEAR(PNTDST(a.data(), b.data()), 5.0, 1e-6);
}

TEST(TetRefineGeometry, QualityReportOnlyWithIprint1) {
  // One regular tetrahedron and one right-corner one: max 2.0, average 1.5.
  const std::vector<float> x = {1, 1, -1, -1, 0, 1, 0, 0}, y = {1, -1, 1, -1, 0, 0, 1, 0},
                           z = {1, -1, -1, 1, 0, 0, 0, 1};
  const std::vector<int> elem = {1, 2, 3, 4, 5, 6, 7, 8};
  const int nn = 8, ne = 2;
  // Values on both sides of 1 show that the report needs exactly 1 and not just a nonzero or
  // positive number.
  for (int iprint : {0, 2, -1}) {
    Capture cap;
    QUALRP(x.data(), y.data(), z.data(), elem.data(), nn, ne, iprint);
    EXPECT_TRUE(cap.messages.empty()) << iprint;
  }
  Capture cap;
  QUALRP(x.data(), y.data(), z.data(), elem.data(), nn, ne, 1);
  EXPECT_EQ(cap.texts('I'),
            (std::vector<std::string>{"Nodes/tets Max/avgAR:       8        2       2.0  1.50",
                                      std::string(50, '-')}));
}

struct Pair {
  // Both elements list the shared face as 1, 2, 3, so with apexes on opposite sides their signed
  // volumes have opposite signs. INVCHK is still expected to accept that mesh, so a negative
  // volume alone does not count as an inversion.
  std::vector<float> x, y, z;
  std::vector<int> elem = {1, 2, 3, 4, 1, 2, 3, 5};
};
// Two tetrahedra on the face 1-2-3; node 1 at (1.23456, -0.5, 1e-3); the second apex below the
// face, or mirrored above it.
Pair pair(bool mirrored) {
  const float o[3] = {1.23456f, -0.5f, 1e-3f};
  const float off[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3f, 0.3f, 1}, {0.2f, 0.3f, -0.8f}};
  Pair p;
  for (int n = 0; n < 5; ++n) {
    // Index 4 is node 5, the second apex. Mirroring moves it from 0.8 below the face to 0.8 above,
    // onto the same side as node 4, so the two elements overlap.
    const float dz = n == 4 && mirrored ? -off[n][2] : off[n][2];
    p.x.push_back(o[0] + off[n][0]);
    p.y.push_back(o[1] + off[n][1]);
    p.z.push_back(o[2] + dz);
  }
  return p;
}

TEST(TetRefineGeometry, InversionCheckFindsTheFirstInvertedPair) {
  for (bool mirrored : {false, true}) {
    const Pair p = pair(mirrored);
    const refinetest::Index ix = refinetest::buildIndex(p.elem, 5, 4);
    ASSERT_EQ(ix.ierr, 0);
    // Filled with 99 so that the check cannot rely on a work array that starts at zero.
    std::vector<int> work(2, 99);
    int ierr = -1;
    const int nn = 5, nlist = 8, ne = 2;
    Capture cap;
    INVCHK(ix.lmndad.data(), ix.lmnd.data(), p.elem.data(), work.data(), p.x.data(), p.y.data(),
           p.z.data(), nn, nlist, ne, ne, ierr);
    if (!mirrored) {
      EXPECT_EQ(ierr, 0);
      EXPECT_TRUE(cap.messages.empty());
    } else {
      EXPECT_EQ(ierr, 4);
      // The reported point is node 1, a corner of the shared face, printed with four significant
      // digits: 1.23456 appears as 0.1235E+01.
      EXPECT_EQ(cap.texts('W'), std::vector<std::string>{"Inverted element found near point: "
                                                         "[  0.1235E+01 -0.5000E+00  0.1000E-02]"});
      EXPECT_EQ(cap.messages.size(), 1u);
      // Emptying the slots while cap still exists shows that the error code does not depend on an
      // installed hook. ierr is reset so that the second 4 must come from the second call.
      refinetest::NoHooks quiet;
      ierr = 0;
      INVCHK(ix.lmndad.data(), ix.lmnd.data(), p.elem.data(), work.data(), p.x.data(), p.y.data(),
             p.z.data(), nn, nlist, ne, ne, ierr);
      EXPECT_EQ(ierr, 4);
    }
  }
}

TEST(TetRefineGeometry, InversionCheckPassesAGeneratedBox) {
  const refinetest::Mesh m = refinetest::box(3, 3, 2);
  const refinetest::Index ix = refinetest::buildIndex(m.elem, m.nn(), 4);
  std::vector<int> work(static_cast<size_t>(m.ne()));
  // Starting at -1 makes the test fail if INVCHK leaves ierr unset on a mesh without inversions.
  int ierr = -1;
  const int nlist = static_cast<int>(ix.lmnd.size());
  INVCHK(ix.lmndad.data(), ix.lmnd.data(), m.elem.data(), work.data(), m.x.data(), m.y.data(),
         m.z.data(), m.nn(), nlist, m.ne(), m.ne(), ierr);
  EXPECT_EQ(ierr, 0);
}

}  // namespace

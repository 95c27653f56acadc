/*
 * Checks the geometry functions on inputs whose answers can be worked out by hand: normals,
 * angles, volumes, aspect ratios, projections, intersections, a ray test and the constants of the
 * predicates. Some tests walk a table of named cases through one function and print the name on
 * failure; others call a series of functions on a few shared points. Vector results come back
 * through pointer arguments, so several outputs start from a value no case expects. Comparisons
 * are exact where the arithmetic or a snapped answer is exact, and take a tolerance where rounding
 * enters.
 */
#include "meshops/tetgeom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// Wraps three doubles so that a point can be a member of a table row and be filled from a braced
// list; the functions under test take the bare array v.
struct Vec {
  double v[3];
};

// The order of the corners sets the sign of the normal, and the returned length is that of the
// edge cross product: (2,0,0) x (0,3,0) = (0,0,6) gives 6 for a triangle of area 3.
TEST(TetGeom, TriangleNormalIsUnitAndReturnsTwiceTheArea) {
  struct Case {
    std::string name;
    Vec p0, p1, p2;
    Vec normal;
    double length;
  };
  // The slanted triangle has edges (-1,1,0) and (-1,0,1), whose cross product (1,1,1) has length
  // sqrt(3), so each component of the unit normal is sqrt(1/3).
  const double s = std::sqrt(1.0 / 3.0);
  const std::vector<Case> cases = {
      {"xy plane, counter-clockwise", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 1}, 6},
      {"xy plane, clockwise", {0, 0, 0}, {0, 3, 0}, {2, 0, 0}, {0, 0, -1}, 6},
      {"offset triangle in the xz plane", {1, 1, 1}, {1, 1, 2}, {2, 1, 1}, {0, 1, 0}, 1},
      {"slanted", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {s, s, s}, std::sqrt(3.0)},
      {"collinear corners leave the zero vector", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}, 0},
      {"coincident corners", {5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    // The 9s show that degenerate triangles really have zeros written to n, rather than n being
    // left as it was.
    double n[3] = {9, 9, 9};
    EXPECT_NEAR(TetGeomTriangleNormal(c.p0.v, c.p1.v, c.p2.v, n), c.length, 1e-14) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[i], c.normal.v[i], 1e-15) << c.name << " " << i;
  }
}

TEST(TetGeom, AngleClampsNearParallelAndAntiparallel) {
  struct Case {
    std::string name;
    Vec u, v;
    double angle;
  };
  // Cosine and sine of 45 degrees, which keeps the diagonal vectors at unit length.
  const double c45 = std::sqrt(0.5);
  // cos(4e-4) = 1 - 8e-8 lies above the 0.9999999 cut; cos(5e-4) = 1 - 1.25e-7 lies below it.
  const double inside = 4e-4, outside = 5e-4;
  const std::vector<Case> cases = {
      {"same", {1, 0, 0}, {1, 0, 0}, 0},
      {"opposite", {0, 0, 1}, {0, 0, -1}, kPi},
      {"right angle", {1, 0, 0}, {0, 1, 0}, kPi / 2},
      {"45 degrees", {1, 0, 0}, {c45, c45, 0}, kPi / 4},
      {"135 degrees", {1, 0, 0}, {-c45, c45, 0}, 3 * kPi / 4},
      {"within the parallel cut", {1, 0, 0}, {std::cos(inside), std::sin(inside), 0}, 0},
      {"beyond the parallel cut", {1, 0, 0}, {std::cos(outside), std::sin(outside), 0}, outside},
      {"within the antiparallel cut", {1, 0, 0}, {-std::cos(inside), std::sin(inside), 0}, kPi},
      {"beyond the antiparallel cut", {1, 0, 0}, {-std::cos(outside), std::sin(outside), 0},
       kPi - outside},
      {"zero vector", {0, 0, 0}, {1, 0, 0}, kPi / 2},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(TetGeomAngle(c.u.v, c.v.v), c.angle, 1e-9) << c.name;
  }
  // The table's tolerance would accept a tiny leftover angle; these two checks require exactly 0
  // and exactly pi inside the cuts.
  const Vec a{{1, 0, 0}}, b{{std::cos(inside), std::sin(inside), 0}};
  EXPECT_EQ(TetGeomAngle(a.v, b.v), 0.0);
  const Vec d{{-std::cos(inside), std::sin(inside), 0}};
  EXPECT_EQ(TetGeomAngle(a.v, d.v), kPi);
}

// The direction runs from the first point to the second, so (4,0,0) to (1,0,0) gives -x.
// Coincident points have no direction and must give zeros, not the NaN of a division by zero
// length.
TEST(TetGeom, UnitDirectionAndDot) {
  struct Case {
    std::string name;
    Vec p0, p1;
    Vec dir;
  };
  const std::vector<Case> cases = {
      {"along z", {1, 2, 3}, {1, 2, 7}, {0, 0, 1}},
      {"backwards along x", {4, 0, 0}, {1, 0, 0}, {-1, 0, 0}},
      {"3-4-5", {0, 0, 0}, {3, 0, 4}, {0.6, 0, 0.8}},
      {"coincident points give the zero vector", {2, 2, 2}, {2, 2, 2}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    double out[3] = {9, 9, 9};
    TetGeomUnitDirection(c.p0.v, c.p1.v, out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.dir.v[i], 1e-15) << c.name << " " << i;
  }
  // Small integers keep the products and their sum exact in doubles, here 4 - 10 - 18 = -24, so
  // the dot products are compared without a tolerance.
  const double u[3] = {1, -2, 3}, v[3] = {4, 5, -6};
  EXPECT_EQ(TetGeomDot(u, v), 4 - 10 - 18);
  EXPECT_EQ(TetGeomDot(u, u), 14);
}

// The kernel's measures against closed forms, one row per value.
TEST(TetGeom, MeasuresAgainstClosedForms) {
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1}, o[3] = {0, 0, 0};
  // Regular tetra of edge sqrt(8) on alternate cube corners.
  const double r0[3] = {1, 1, 1}, r1[3] = {1, -1, -1}, r2[3] = {-1, 1, -1}, r3[3] = {-1, -1, 1};
  // Lies in the plane z = 0 together with x, y and o, so those four points span no volume.
  const double flat[3] = {1, 1, 0};
  // Equilateral triangle of edge 1: the height of e2 over the edge e0-e1 is sqrt(0.75).
  const double e0[3] = {0, 0, 0}, e1[3] = {1, 0, 0}, e2[3] = {0.5, std::sqrt(0.75), 0};
  // On the line through o and r0, which makes those three corners collinear.
  const double c2[3] = {2, 2, 2};
  // A unit pair whose dot product is 0.99999995 (inside the 0.9999999 cut).
  const double k = 0.99999995;
  // The angle between u and w is acos(0.99999995), about 3.2e-4: TetGeomAngle snaps it to 0 while
  // TetGeomUnitAngle must return it.
  const double u[3] = {1, 0, 0}, w[3] = {k, std::sqrt(1 - k * k), 0};
  // b3 is -2 times a3, so the two are antiparallel without being of unit length.
  const double zero[3] = {0, 0, 0}, a3[3] = {1, 2, 3}, b3[3] = {-2, -4, -6};
  struct Row {
    const char* name;
    double value, expected, tol;
  };
  // The values are computed while the table is built, before the first check. The plane height
  // rows equal (third - first) . second: (1,2,3) . (0,0,1) = 3, and -3 with the points swapped,
  // whereas the plane distance drops the sign. Flat tetras and collinear triangles answer a fixed
  // large aspect instead of dividing by zero.
  const Row rows[] = {
      {"signed volume of the corner tetra", TetGeomTetSignedVolume(x, y, z, o), 1.0 / 6, 1e-16},
      {"after swapping the first two", TetGeomTetSignedVolume(y, x, z, o), -1.0 / 6, 1e-16},
      {"after swapping the first and third", TetGeomTetSignedVolume(z, y, x, o), -1.0 / 6, 1e-16},
      {"volume is unsigned", TetGeomTetVolume(y, x, z, o), 1.0 / 6, 1e-16},
      {"aspect of four coplanar points", TetGeomTetAspect(x, y, o, flat), 1000000, 0},
      // sqrt(1.5) / 1.2247449 for the regular tetra, 2 sqrt(1.5) / 1.2247449 for the corner one
      {"aspect of the regular tetra", TetGeomTetAspect(r0, r1, r2, r3),
       std::sqrt(1.5) / 1.2247449, 1e-14},
      {"regular tetra to eight digits", TetGeomTetAspect(r0, r1, r2, r3), 0.99999998, 5e-9},
      {"aspect of the corner tetra", TetGeomTetAspect(x, y, z, o), 1.99999995, 5e-9},
      {"triangle aspect, equilateral", TetGeomTriangleAspect(e0, e1, e2), 2 / std::sqrt(3.0),
       1e-15},
      {"triangle aspect, collinear", TetGeomTriangleAspect(o, r0, c2), 100000, 0},
      {"triangle area", TetGeomTriangleArea(o, x, y), 0.5, 0},
      {"angle snaps to 0 above 0.9999999", TetGeomAngle(u, w), 0, 0},
      {"unit angle does not snap", TetGeomUnitAngle(u, w), std::acos(k), 1e-12},
      {"vector angle with a zero vector", TetGeomVectorAngle(zero, a3), kPi / 2, 0},
      {"vector angle of antiparallel vectors", TetGeomVectorAngle(a3, b3), kPi, 0},
      {"vector angle of unnormalised vectors", TetGeomVectorAngle(a3, x), std::acos(1 / std::sqrt(14.0)),
       1e-15},
      {"cosine with a zero vector", TetGeomCosine(zero, a3), 0, 0},
      {"segment cosine of a zero segment", TetGeomSegmentCosine(x, x, o, y), 0, 0},
      {"plane height, opposite the normal", TetGeomPlaneHeight(o, z, a3), 3, 0},
      {"plane height, along the normal", TetGeomPlaneHeight(a3, z, o), -3, 0},
      {"plane distance", TetGeomPlaneDistance(a3, z, o), 3, 0},
      {"face height over a face seen from inside", TetCollapseFaceHeight(o, x, y, z),
       1 / std::sqrt(3.0), 1e-15},
      {"triple product", TetGeomTripleProduct(x, y, z), 1, 0},
      {"distance squared", TetGeomDistanceSquared(a3, b3), 9 + 36 + 81, 0},
  };
  // A tolerance of 0 demands the exact value, which is how the rows with fixed or integer answers
  // are held.
  for (const Row& r : rows) EXPECT_NEAR(r.value, r.expected, r.tol) << r.name;
}

TEST(TetGeom, VectorsInPlace) {
  double v[3] = {3, 0, 4};
  EXPECT_EQ(TetGeomNormalize(v), 5);
  EXPECT_NEAR(v[0], 0.6, 1e-16);
  EXPECT_NEAR(v[2], 0.8, 1e-16);
  // A zero vector has no direction: the length 0 is returned and the vector stays zero.
  double zero[3] = {0, 0, 0};
  EXPECT_EQ(TetGeomNormalize(zero), 0);
  EXPECT_EQ(zero[0], 0);
  // v was normalised above, so its z component goes from 0.8 to -0.8.
  TetGeomNegate(v);
  EXPECT_NEAR(v[2], -0.8, 1e-16);
  // b - a = (2,4,8), whose squared length 4 + 16 + 64 = 84 is the one used in the distance checks
  // below.
  const double a[3] = {1, 2, 3}, b[3] = {3, 6, 11};
  double d[3], m[3], c[3], g[3];
  TetGeomDifference(a, b, d);
  TetGeomMidpoint(a, b, m);
  TetGeomCopy(b, c, 3);
  EXPECT_EQ(TetGeomUnitDirectionLength(a, b, g), std::sqrt(4 + 16 + 64.0));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d[i], b[i] - a[i]);
    EXPECT_EQ(m[i], (a[i] + b[i]) / 2);
    EXPECT_EQ(c[i], b[i]);
    // Relies on d, checked just above to be b - a: dividing it by its length must give the same
    // unit direction.
    EXPECT_NEAR(g[i], d[i] / std::sqrt(84.0), 1e-16);
  }
  double dist = 0;
  EXPECT_EQ(TetGeomWithin(a, b, &dist, 10), 1);
  EXPECT_EQ(dist, std::sqrt(84.0));
  // The distance measured by the previous call serves as the limit, which puts the pair exactly on
  // the boundary.
  EXPECT_EQ(TetGeomWithin(a, b, &dist, dist), 0);  // strictly within
  double n1[3], n2[3];
  const double p[3] = {0.3, -1, 2}, q[3] = {1, 4, -2}, r[3] = {-3, 0.5, 1};
  // A triangle without symmetry or axis alignment, so that a swapped corner or component would
  // show up when the two normal functions are compared.
  EXPECT_DOUBLE_EQ(TetGeomPlaneNormal(p, q, r, n1), TetGeomTriangleNormal(p, q, r, n2));
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(n1[i], n2[i]);
  double proj[3];
  // Here x, y and z are three points of the plane z = 0, not axes, so projecting a = (1,2,3) only
  // drops its third coordinate.
  const double x[3] = {0, 0, 0}, y[3] = {1, 0, 0}, z[3] = {0, 1, 0};
  TetGeomProjectToPlane(a, x, y, z, proj);
  EXPECT_EQ(proj[0], 1);
  EXPECT_EQ(proj[1], 2);
  EXPECT_EQ(proj[2], 0);
}

TEST(TetGeom, LinesAndPredicates) {
  const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0};
  double out[3];
  // Within tol of both ends: b is tested first.
  const double near[3] = {2, 0.1, 0};
  // The point is about 2.002 from both ends, under the tolerance of 3. A point within tolerance of
  // an end answers 0 and that end itself, not its distance to the line.
  EXPECT_EQ(TetGeomProjectToLine(near, a, b, out, 3.0), 0);
  EXPECT_EQ(out[0], 4);
  const double nearA[3] = {0.1, 0.1, 0};
  EXPECT_EQ(TetGeomProjectToLine(nearA, a, b, out, 0.5), 0);
  EXPECT_EQ(out[0], 0);
  // The foot is not clamped to the segment.
  const double beyond[3] = {6, 3, 0};
  // The foot (6,0,0) lies past b at x = 4, and the returned value is the perpendicular distance 3.
  EXPECT_NEAR(TetGeomProjectToLine(beyond, a, b, out, 0.01), 3, 1e-14);
  EXPECT_NEAR(out[0], 6, 1e-14);
  EXPECT_NEAR(out[1], 0, 1e-14);

  double angle = -1;
  const double onLine[3] = {1, 0.001, 0};
  EXPECT_EQ(TetGeomPointOnLine(onLine, a, b, &angle, 0.01, 0.01), 1);
  // The angle reported is the one at a, atan(0.001 / 1), not the smaller one at b, atan(0.001 /
  // 3).
  EXPECT_NEAR(angle, std::atan(0.001), 1e-12);
  const double off[3] = {1, 0.5, 0};
  EXPECT_EQ(TetGeomPointOnLine(off, a, b, &angle, 0.01, 0.01), 0);
  // Seen from b only: a point near the line behind a makes a small angle at b.
  const double behind[3] = {-1, 0.001, 0};
  EXPECT_EQ(TetGeomPointOnLine(behind, a, b, &angle, 0.01, 0.01), 1);
  EXPECT_NEAR(angle, std::atan(0.001 / 5), 1e-12);
  EXPECT_EQ(TetGeomPointBetween(onLine, a, b, 0.01, 0.01), 1);
  // Unlike TetGeomPointOnLine, which accepted this point, the between test also rejects points
  // past the ends of the segment.
  EXPECT_EQ(TetGeomPointBetween(behind, a, b, 0.01, 0.01), 0);

  // The line from (0,1,0) towards (1,0,0) meets the x axis at (1,0,0).
  const double x0[3] = {0, 1, 0}, e[3] = {1, 0, 0}, xAxis[3] = {1, 0, 0};
  // The first two points give one line; the other starts at the fourth and runs towards the third.
  TetGeomLineIntersection(a, xAxis, e, x0, out, 1e-9);
  EXPECT_NEAR(out[0], 1, 1e-15);
  EXPECT_NEAR(out[1], 0, 1e-15);
  // Parallel lines and a zero direction answer x itself.
  const double par[3] = {5, 1, 0};
  TetGeomLineIntersection(a, b, par, x0, out, 1e-9);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 1);
  TetGeomLineIntersection(a, b, x0, x0, out, 1e-9);
  EXPECT_EQ(out[1], 1);

  // Skew edges along x at z = 0 and along y at z = 1, crossing over (1, 0).
  const double p[3] = {0, 0, 0}, q[3] = {2, 0, 0}, r[3] = {1, -1, 1}, s[3] = {1, 1, 1};
  double s1[3], s2[3], mid[3];
  // s1 is the closest point on edge p-q, s2 the one on edge r-s, and mid lies halfway between
  // them.
  TetGeomSkewEdgePoints(p, q, r, s, s1, s2, mid, 1e-6);
  const double want1[3] = {1, 0, 0}, want2[3] = {1, 0, 1}, wantMid[3] = {1, 0, 0.5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(s1[i], want1[i], 1e-14) << i;
    EXPECT_NEAR(s2[i], want2[i], 1e-14) << i;
    EXPECT_NEAR(mid[i], wantMid[i], 1e-14) << i;
  }

  const double c0[3] = {0, 0, 0}, c1[3] = {1, 0, 0}, c2[3] = {0, 1, 0};
  const double inPlane[3] = {3, 3, 0.0005}, above[3] = {3, 3, 0.1}, onEdge[3] = {7, 0, 1e-4};
  EXPECT_EQ(TetGeomCoplanar(c0, c1, c2, inPlane, 0.001, 0.001), 1);
  EXPECT_EQ(TetGeomCoplanar(c0, c1, c2, above, 0.001, 0.001), 0);
  // The point above was just rejected against c0, c1, c2. With the third point 1e-4 off the line
  // c0-c1 the three fix no plane, and the answer is 1 whatever the height of the fourth.
  EXPECT_EQ(TetGeomCoplanar(c0, c1, onEdge, above, 0.001, 0.001), 1);  // r on the line p-q
}

// u and v are the weights of the edges p0-p1 and p0-p2 at the hit, and t counts along d from o. A
// triangle behind the origin still answers 1, with t = -2, so a caller that wants only forward
// hits must check the sign of t. The point (0.75, 0.75) misses because u + v = 1.5 exceeds 1.
TEST(TetGeom, RayTriangleIsTwoSidedAndDoesNotTestT) {
  const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {0, 1, 0};
  struct Case {
    const char* name;
    Vec o, d;
    int hit;
    double u, v, t;
  };
  const Case cases[] = {
      {"hit from above", {{0.25, 0.5, 2}}, {{0, 0, -1}}, 1, 0.25, 0.5, 2},
      {"hit from below (other side)", {{0.25, 0.5, -2}}, {{0, 0, 1}}, 1, 0.25, 0.5, 2},
      {"triangle behind the origin", {{0.25, 0.5, 2}}, {{0, 0, 1}}, 1, 0.25, 0.5, -2},
      {"outside the triangle", {{0.75, 0.75, 2}}, {{0, 0, -1}}, 0, 0, 0, 0},
      {"direction parallel to the plane", {{0.25, 0.5, 0}}, {{1, 0, 0}}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    double u = -9, v = -9, t = -9;
    EXPECT_EQ(TetGeomRayTriangle(c.o.v, c.d.v, p0, p1, p2, &u, &v, &t, 1e-12), c.hit) << c.name;
    // On a miss only the return value is checked; nothing is asked of u, v and t.
    if (!c.hit) continue;
    EXPECT_NEAR(u, c.u, 1e-15) << c.name;
    EXPECT_NEAR(v, c.v, 1e-15) << c.name;
    EXPECT_NEAR(t, c.t, 1e-15) << c.name;
  }
}

// Each angle test on vectors at a chosen angle in the xy plane, just inside and just outside
// its thresholds.
TEST(TetGeom, AngleTests) {
  using Test = int (*)(const double*, const double*);
  struct Case {
    const char* name;
    Test test;
    double degrees;
    int expected;
  };
  const Case cases[] = {
      {"parallel", TetGeomParallel, 14.9, 1},
      {"parallel", TetGeomParallel, 15.1, 0},
      {"opposed", TetGeomOpposed, 165.1, 1},
      {"opposed", TetGeomOpposed, 164.9, 0},
      {"axis aligned", TetGeomAxisAligned, 14.9, 1},
      {"axis aligned", TetGeomAxisAligned, 165.1, 1},
      {"axis aligned", TetGeomAxisAligned, 90, 0},
      {"nearly aligned", TetGeomNearlyAligned, 2.9, 1},
      {"nearly aligned", TetGeomNearlyAligned, 3.1, 0},
      {"nearly aligned", TetGeomNearlyAligned, 177.1, 1},
      {"nearly aligned", TetGeomNearlyAligned, 176.9, 0},
      {"steep or shallow", TetGeomSteepOrShallow, 44.9, 1},
      {"steep or shallow", TetGeomSteepOrShallow, 135.1, 1},
      {"steep or shallow", TetGeomSteepOrShallow, 90, 0},
      {"nearly perpendicular", TetGeomNearlyPerpendicular, 45.1, 1},
      {"nearly perpendicular", TetGeomNearlyPerpendicular, 134.9, 1},
      {"nearly perpendicular", TetGeomNearlyPerpendicular, 44.9, 0},
      {"within 45", TetGeomWithin45, 44.9, 1},
      {"within 45", TetGeomWithin45, 45.1, 0},
  };
  for (const Case& c : cases) {
    const double a = c.degrees * kPi / 180;
    // Lengths 2 and 3 instead of 1 make the raw dot product 6 times the cosine, so a test that
    // forgot to divide by the lengths would fail.
    const double u[3] = {2, 0, 0}, v[3] = {3 * std::cos(a), 3 * std::sin(a), 0};
    EXPECT_EQ(c.test(u, v), c.expected) << c.name << " at " << c.degrees;
  }
}

TEST(TetGeom, PrecisionOfThePredicates) {
  // Must come before the values are read below.
  TetGeomInitPrecision();
  const TetGeomPrecision& p = TetGeomPrecisionValues();
  // 2^-53 is half the gap between 1 and the next double, the largest relative error of one rounded
  // operation.
  EXPECT_EQ(p.epsilon, std::ldexp(1.0, -53));
  // Multiplying by 2^27 + 1 is the usual way to split a 53-bit double into two halves whose
  // products are exact.
  EXPECT_EQ(p.splitter, std::ldexp(1.0, 27) + 1);
  // Exact comparison works because 3 + 8 * 2^-53 and 71 + 1408 * 2^-53 both fit in a double, and
  // scaling by a power of two adds no rounding.
  EXPECT_EQ(p.bounds[0], (3 + 8 * p.epsilon) * p.epsilon);
  EXPECT_EQ(p.bounds[12], (71 + 1408 * p.epsilon) * p.epsilon * p.epsilon);
}

}  // namespace

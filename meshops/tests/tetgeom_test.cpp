#include "meshops/tetgeom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

struct Vec {
  double v[3];
};

TEST(TetGeom, TriangleNormalIsUnitAndReturnsTwiceTheArea) {
  struct Case {
    std::string name;
    Vec p0, p1, p2;
    Vec normal;
    double length;
  };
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
  const Vec a{{1, 0, 0}}, b{{std::cos(inside), std::sin(inside), 0}};
  EXPECT_EQ(TetGeomAngle(a.v, b.v), 0.0);
  const Vec d{{-std::cos(inside), std::sin(inside), 0}};
  EXPECT_EQ(TetGeomAngle(a.v, d.v), kPi);
}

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
  const double u[3] = {1, -2, 3}, v[3] = {4, 5, -6};
  EXPECT_EQ(TetGeomDot(u, v), 4 - 10 - 18);
  EXPECT_EQ(TetGeomDot(u, u), 14);
}

}  // namespace

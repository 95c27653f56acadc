// Cross-section properties of the space frames against textbook values: a rectangle, an I, a
// channel (shear centre and warping constant) and a box; the pretwist conversion; the sets and
// groups that the input refuses; the listing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "control/engstop.h"
#include "framefix.h"
#include "listfix.h"

using namespace framefix;

namespace {

// Torsion constant of a solid b x h rectangle (b <= h) from the series of the elastic
// solution: J = h b^3 (1/3 - 64 b / (pi^5 h) sum over odd n of tanh(n pi h / 2b) / n^5).
double rectangleTorsion(double b, double h) {
  double sum = 0.0;
  for (int n = 1; n < 200; n += 2) sum += std::tanh(n * M_PI * h / (2.0 * b)) / std::pow(n, 5);
  return h * b * b * b * (1.0 / 3.0 - 64.0 * b / (std::pow(M_PI, 5) * h) * sum);
}

}  // namespace

TEST(Bmsect, RectangleOffTheOrigin) {
  // One wall of thickness b = 1 from (3, 1) to (3, 11): a 1 x 10 rectangle centred at (3, 6).
  const double b = 1.0, h = 10.0, A = b * h;
  std::vector<double> g = medianSet({{3.0, 1.0}, {3.0, 11.0}}, {{1, 2, b, 3, 1}});
  completeSet(g);
  EXPECT_NEAR(computed(g, kA), A, 1e-12);
  EXPECT_NEAR(computed(g, kSS), A * 6.0, 1e-10);
  EXPECT_NEAR(computed(g, kST), A * 3.0, 1e-10);
  // Inertias about the section origin: centroidal plus parallel axes.
  EXPECT_NEAR(computed(g, kISS), b * h * h * h / 12.0 + A * 36.0, 1e-9);
  EXPECT_NEAR(computed(g, kITT), h * b * b * b / 12.0 + A * 9.0, 1e-9);
  EXPECT_NEAR(computed(g, kIST), A * 18.0, 1e-9);
  // A single wall has its pole at its centroid and the shear areas 5/6 A.
  EXPECT_NEAR(computed(g, kSSC), 3.0, 1e-12);
  EXPECT_NEAR(computed(g, kTSC), 6.0, 1e-12);
  EXPECT_NEAR(computed(g, kAS), 5.0 / 6.0 * A, 1e-6);
  EXPECT_NEAR(computed(g, kAT), 5.0 / 6.0 * A, 1e-6);
  EXPECT_NEAR(computed(g, kC5) * computed(g, kC5), 5.0 / 6.0, 1e-7);
  // The reduced strip constant is within 1 % of the elastic solution.
  EXPECT_NEAR(computed(g, kKSV) / rectangleTorsion(b, h), 1.0, 0.01);
  // Segment values: length, directions.
  const int seg = 3 * 2 + 5 * 1 + 11 + 17;
  EXPECT_DOUBLE_EQ(g[seg], h);
  EXPECT_DOUBLE_EQ(g[seg + 1], 0.0);
  EXPECT_DOUBLE_EQ(g[seg + 2], 1.0);
}

TEST(Bmsect, SquareStripHasTheExactTorsionConstant) {
  const double a = 2.0;
  std::vector<double> g = medianSet({{0.0, -a / 2}, {0.0, a / 2}}, {{1, 2, a, 3, 1}});
  completeSet(g);
  EXPECT_DOUBLE_EQ(computed(g, kKSV), (4.0 - 2.3127999305725098) * a * a / 12.0 * a * a);
  EXPECT_NEAR(computed(g, kKSV) / rectangleTorsion(a, a), 1.0, 1e-3);
}

TEST(Bmsect, ISection) {
  // Flanges b x tf at t = +-h/2 (median lines), web tw x h; sectorial origin at the web top.
  const double b = 100, h = 200, tf = 10, tw = 6;
  const std::vector<Point> pts = {{0, h / 2}, {-b / 2, h / 2}, {b / 2, h / 2},
                                  {0, -h / 2}, {-b / 2, -h / 2}, {b / 2, -h / 2}};
  const std::vector<Segment> segs = {{1, 4, tw}, {1, 2, tf}, {1, 3, tf}, {4, 5, tf}, {4, 6, tf}};
  for (int iwrp : {0, 1}) {
    SCOPED_TRACE(iwrp);
    std::vector<double> g = medianSet(pts, segs, iwrp, 1);
    completeSet(g);
    EXPECT_NEAR(computed(g, kA), 2 * b * tf + h * tw, 1e-9);
    EXPECT_NEAR(computed(g, kISS), 2 * (b * tf * tf * tf / 12 + b * tf * h * h / 4) + tw * h * h * h / 12,
                1e-4);
    EXPECT_NEAR(computed(g, kITT), 2 * tf * b * b * b / 12 + h * tw * tw * tw / 12, 1e-6);
    EXPECT_NEAR(computed(g, kIST), 0.0, 1e-6);
    EXPECT_NEAR(computed(g, kKSV), (2 * b * tf * tf * tf + h * tw * tw * tw) / 3, 1e-7);
    // Doubly symmetric: the pole is the centre.
    EXPECT_NEAR(computed(g, kSSC), 0.0, 1e-9);
    EXPECT_NEAR(computed(g, kTSC), 0.0, 1e-9);
    if (iwrp == 0) {
      EXPECT_EQ(computed(g, kIWW), 0.0);
      continue;
    }
    // Warping constant: the flanges' t_f b^3 h^2 / 24 plus the warping through the wall
    // thickness, b^3 tf^3 / 72 for the flanges and h^3 tw^3 / 144 for the web.
    const double Iw = tf * b * b * b * h * h / 24 + b * b * b * tf * tf * tf / 72 +
                      h * h * h * tw * tw * tw / 144;
    EXPECT_NEAR(computed(g, kIWW) / Iw, 1.0, 1e-12);
    EXPECT_NEAR(computed(g, kSW), 0.0, 1e-3);
  }
}

TEST(Bmsect, ChannelShearCentreAndWarpingConstant) {
  // Web of height h at s = 0 (split at its middle, the sectorial origin), flanges of width b
  // towards +s; thin walls.
  const double b = 100, h = 200, tf = 1, tw = 1;
  const std::vector<Segment> segs = {{1, 2, tw}, {1, 3, tw}, {2, 4, tf}, {3, 5, tf}};
  const auto points = [&](double s0) {
    return std::vector<Point>{{s0, 0}, {s0, h / 2}, {s0, -h / 2}, {s0 + b, h / 2}, {s0 + b, -h / 2}};
  };
  // Textbook thin-walled values: shear centre e behind the web, warping constant about it.
  const double e = 3 * b * b * tf / (6 * b * tf + h * tw);
  const double Cw = tf * b * b * b * h * h / 12 * (3 * b * tf + 2 * h * tw) / (6 * b * tf + h * tw);

  std::vector<double> g = medianSet(points(0.0), segs);
  completeSet(g);
  EXPECT_NEAR(computed(g, kSSC) / -e, 1.0, 1e-3);
  EXPECT_NEAR(computed(g, kTSC), 0.0, 1e-9);
  EXPECT_NEAR(computed(g, kA), 2 * b * tf + h * tw, 1e-9);
  EXPECT_NEAR(computed(g, kST) / computed(g, kA), b * b * tf / (2 * b * tf + h * tw), 1e-9);

  // The same section with warping, its origin at the shear centre: the pole is the origin
  // (listed as 0) and the warping constant is the textbook one.
  std::vector<double> w = medianSet(points(e), segs, 1, 1);
  completeSet(w);
  EXPECT_EQ(computed(w, kSSC), 0.0);
  EXPECT_EQ(computed(w, kTSC), 0.0);
  EXPECT_NEAR(computed(w, kIWW) / Cw, 1.0, 1e-3);
  EXPECT_NEAR(computed(w, kSW), 0.0, 1e-6 * computed(w, kA) * b * h);
}

TEST(Bmsect, AngleHasItsShearCentreAtTheCorner) {
  // Unequal legs: the product of inertia couples both pole coordinates; the thin walls meet at
  // the corner, where the sectorial coordinate of every wall vanishes.
  const double a = 100, b = 60, t = 1;
  std::vector<double> g = medianSet({{10, 20}, {10 + a, 20}, {10, 20 + b}}, {{1, 2, t}, {1, 3, t}});
  completeSet(g);
  const double A = (a + b) * t, sc = 10 + a * a * t / 2 / A, tc = 20 + b * b * t / 2 / A;
  EXPECT_NEAR(computed(g, kST) / A, sc, 1e-9);
  EXPECT_NEAR(computed(g, kSS) / A, tc, 1e-9);
  // Product of inertia about the origin: centroidal (the legs' own terms vanish) plus A sc tc.
  const double Ist = a * t * (a / 2 + 10 - sc) * (20 - tc) + b * t * (10 - sc) * (b / 2 + 20 - tc);
  EXPECT_NEAR(computed(g, kIST), Ist + A * sc * tc, 1e-6);
  EXPECT_NEAR(computed(g, kSSC), 10.0, 5e-4 * a);
  EXPECT_NEAR(computed(g, kTSC), 20.0, 5e-4 * a);
}

TEST(Bmsect, BoxIntegratedWallByWall) {
  // A closed 100 x 200 box of wall thickness 2; the walls are integrated one after the other
  // as open walls, so the torsion constant is the sum of the strip constants.
  const double b = 100, h = 200, t = 2;
  std::vector<double> g = medianSet({{-b / 2, h / 2}, {b / 2, h / 2}, {b / 2, -h / 2}, {-b / 2, -h / 2}},
                                    {{1, 2, t}, {2, 3, t}, {3, 4, t}, {4, 1, t}});
  completeSet(g);
  EXPECT_NEAR(computed(g, kA), 2 * (b + h) * t, 1e-9);
  EXPECT_NEAR(computed(g, kISS), 2 * (b * t * t * t / 12 + b * t * h * h / 4) + 2 * t * h * h * h / 12,
              1e-5);
  EXPECT_NEAR(computed(g, kITT), 2 * (h * t * t * t / 12 + h * t * b * b / 4) + 2 * t * b * b * b / 12,
              1e-5);
  EXPECT_NEAR(computed(g, kIST), 0.0, 1e-6);
  EXPECT_NEAR(computed(g, kKSV), 2 * (b + h) * t * t * t / 3, 1e-9);
}

TEST(Bmsect, PretwistInRadiansOnceForEverySet) {
  std::vector<double> d = directSet({.A = 1.0});
  d[9] = 90.0, d[10] = -45.0;
  completeSet(d);
  EXPECT_DOUBLE_EQ(d[9], 90.0 / 57.295780181884766);
  EXPECT_DOUBLE_EQ(d[10], -45.0 / 57.295780181884766);
  // A direct set is otherwise left as it was.
  EXPECT_EQ(d[13], 1.0);
  EXPECT_EQ(d[16], 0.0);
}

TEST(Bmsect, RefusesWhatTheElementCannotUse) {
  const std::vector<Point> pts = {{0, 0}, {0, 10}, {5, 10}};
  const std::vector<Segment> segs = {{1, 2, 1.0, 3, 2}, {2, 3, 1.0, 3, 2}};
  struct Case {
    const char* what;
    std::function<void(std::vector<double>&)> edit;
    int mtmod = 0, nwg = 25, ngr = 2;
  };
  const int seg1 = 3 * 3 + 11;  // 0-based word of segment 1's IA
  const std::vector<Case> cases = {
      {"end point beyond the points", [&](auto& g) { g[seg1 + 1] = 4; }},
      {"end point 0", [&](auto& g) { g[seg1] = 0; }},
      {"coincident ends", [&](auto& g) { g[seg1 + 1] = 1; }},
      {"negative thickness", [&](auto& g) { g[seg1 + 2] = -1.0; }},
      {"no area", [&](auto& g) { g[seg1 + 2] = 0.0, g[seg1 + 7] = 0.0; }},
      {"one station", [&](auto& g) { g[seg1 + 3] = 1; }},
      {"no layer", [&](auto& g) { g[seg1 + 4] = 0; }},
      {"sectorial origin outside the points", [&](auto& g) { g[4] = 1, g[7] = 4; }},
      {"set too short", [&](auto& g) { g.resize(g.size() - 1); }},
      {"21 segments", [&](auto& g) { g[6] = 21, g.resize(static_cast<size_t>(medianWords(3, 21))); }},
      {"integration order 6", [](auto&) {}, 1, 25, 6},
      {"curve-based material", [](auto&) {}, 5},
      {"fibres beyond the station block", [](auto&) {}, 4, 25 + 3 * 11},
      {"fibre material on a direct set",
       [](auto& g) { g = directSet({.A = 1.0}); },
       4, 28},
  };
  for (const Case& c : cases) {
    std::vector<double> g = medianSet(pts, segs);
    c.edit(g);
    EXPECT_THROW(completeSet(g, c.mtmod, c.nwg, c.ngr), EngineStop) << c.what;
  }
  // The same set is accepted as it is, also for a fibre group whose blocks hold its 12 fibres.
  std::vector<double> ok = medianSet(pts, segs);
  EXPECT_NO_THROW(completeSet(ok, 4, 25 + 3 * 12, 5));
  // A segment without thickness needs no stations, and the sectorial origin is not read
  // without warping.
  std::vector<double> thin = medianSet(pts, {{1, 2, 1.0, 3, 2}, {2, 3, 0.0, 0, 0}}, 0, 9);
  EXPECT_NO_THROW(completeSet(thin));
}

TEST(Bmsect, ListingAtLevelTwo) {
  std::vector<double> g = medianSet({{0.0, -5.0}, {0.0, 5.0}}, {{1, 2, 1.0, 3, 1}}, 0, 1);
  g[9] = 30.0;
  resetEngineState();
  engineState().RUNOPT.IXTOUT = 2;
  const std::string text = listfix::captured([&](int unit) {
    const int one = 1, ngq = static_cast<int>(g.size());
    BMSECT(g.data(), one, ngq, unit);
  });
  const std::string expected =
      "\n\n\n"
      "                    GEOMETRIC PROPERTIES FOR SET NUMBER    1\n"
      "                    --------------------------------------\n"
      "\n"
      "               X-COORD OF ATTITUDE NODE  . . . . . XATT =  0.000000E+00\n"
      "               Y-COORD OF ATTITUDE NODE  . . . . . YATT =  0.100000E+01\n"
      "               Z-COORD OF ATTITUDE NODE  . . . . . ZATT =  0.000000E+00\n"
      "               WARPING CODE  . . . . . . . . . . . IWRP =  0\n"
      "               NUMBER OF MEDIAN LINE POINTS  . . . NMD  =  2\n"
      "               NUMBER OF SEGMENTS  . . . . . . . . NSG  =  1\n"
      "               SECTORIAL (WARPING) ORIGIN  . . . . IOR  =  1\n"
      "               RIGIDITY MULTIPLIER . . . . . . . . RMUL =  0.100000E+01\n"
      "               PRETWIST AT NODE 1 (DEG)  . . . . . PT1  =   30.000\n"
      "               PRETWIST AT NODE 2 (DEG)  . . . . . PT2  =    0.000\n"
      "\n"
      "               S-COORD OF CENTROID . . . . . . . . SC   =  0.000000D+00\n"
      "               T-COORD OF CENTROID . . . . . . . . TC   =  0.000000E+00\n"
      "               S-COORD OF POLE . . . . . . . . . . SSC  =  0.000000E+00\n"
      "               T-COORD OF POLE . . . . . . . . . . TSC  =  0.000000E+00\n"
      "               EFFECTIVE SHEAR AREA (S)  . . . . . AS   =  0.833333E+01\n"
      "               EFFECTIVE SHEAR AREA (T)  . . . . . AT   =  0.833333E+01\n"
      "               EFFECTIVE SHEAR AREA (ST) . . . . . AST  =  0.000000E+00\n"
      "               CROSS-SECTIONAL AREA  . . . . . . . A    =  0.100000E+02\n"
      "               STATIC MOMENT (S) . . . . . . . . . SS   =  0.000000E+00\n"
      "               STATIC MOMENT (T) . . . . . . . . . ST   =  0.000000E+00\n"
      "               STATIC MOMENT (W) . . . . . . . . . SW   =  0.000000E+00\n"
      "               MOMENT OF INERTIA (SS)  . . . . . . ISS  =  0.833333E+02\n"
      "               MOMENT OF INERTIA (TT)  . . . . . . ITT  =  0.833333E+00\n"
      "               MOMENT OF INERTIA (ST)  . . . . . . IST  =  0.000000E+00\n"
      "               MOMENT OF INERTIA (SW)  . . . . . . ISW  =  0.000000E+00\n"
      "               MOMENT OF INERTIA (TW)  . . . . . . ITW  =  0.000000E+00\n"
      "               MOMENT OF INERTIA (WW) . . . . . . .IWW  =  0.000000E+00\n"
      "               ST.VENANTS TORSION CONSTANT . . . . KSV  =  0.314060E+01\n"
      "\n"
      "\n"
      "\n"
      "\n"
      " MEDIAN PT       S-COORD          T-COORD\n"
      "\n"
      "   101        0.000000E+00    -0.500000E+01\n"
      "   102        0.000000E+00     0.500000E+01\n"
      "\n"
      "\n"
      " SEG  IA   IB  NSTAT NLAYR    ANGLE    THICKNESS     WPGA         WPGB\n"
      "\n"
      "  1    1    2    3     1       0.00  0.100000E+01  0.000000E+00  0.000000E+00\n";
  EXPECT_EQ(text, expected);
}

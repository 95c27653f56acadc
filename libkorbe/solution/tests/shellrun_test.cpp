// Curved-shell groups (type 9, subtypes 1 and 2), flat-triangle groups (subtype 3) and layered
// triangles (subtypes 4 to 6) read by the real input phase and solved by the real solution
// phase, against plate, lamination and membrane theory: the simply supported square plate under
// pressure against Navier's series, a cross-ply plate against classical lamination theory, the
// clamped circular plate, cylinders and a sphere under internal pressure against the membrane
// solution, and a cantilever strip rolled up by an end moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "solution/tests/shellfix.h"

namespace {

using shellfix::Case;
using shellfix::Group;
using shellfix::Mesh;
using shellfix::RunSettings;
using namespace shellfix;  // the freedom bits

constexpr double kPi = std::numbers::pi;
constexpr double kA = 1.0, kT = 0.01, kE = 1.0e4, kNu = 0.3, kQ = 1.0e-3;
const double kD = kE * kT * kT * kT / (12 * (1 - kNu * kNu));

bool on(double v, double at) {
  return std::fabs(v - at) < 1e-9;
}

// Navier's series of the uniformly loaded simply supported square: w at the centre.
double navierCentre(double q) {
  double s = 0.0;
  for (int m = 1; m <= 199; m += 2)
    for (int n = 1; n <= 199; n += 2) {
      const double al = m * kPi / kA, be = n * kPi / kA, k = al * al + be * be;
      s += 16 * q / (kPi * kPi * m * n) / (kD * k * k) * std::sin(al * kA / 2) * std::sin(be * kA / 2);
    }
  return s;
}

Group shell(int istyp, bool eight) {
  Group g;
  g.itype = 9;
  g.istyp = istyp;
  g.t = kT;
  g.E = kE;
  g.nu = kNu;
  g.ngr = g.ngs = eight ? 3 : 2;
  return g;
}

class ShellRunTest : public shellfix::ShellRun {
 protected:
  std::string again(const Mesh& m, const Group& g, const RunSettings& r, const std::vector<Case>& cases) {
    fresh();
    setInputPhaseCallsForTest(nullptr);
    return solve(m, g, r, cases);
  }
  double w(const Mesh& m, double x, double y) {
    const auto rows = shellfix::jointTable(listing());
    const int i = m.at(x, y);
    EXPECT_GE(i, 0);
    const auto it = rows.find(m.label(i));
    if (it == rows.end()) {
      ADD_FAILURE() << "node " << i << " not listed";
      return 0.0;
    }
    return it->second[2];
  }
};

// The square held as simply supported: w and the rotation along each edge, and every node's
// u, v and drilling rotation.
void simplySupported(Mesh& m) {
  m.fix([](double, double) { return true; }, U | V | RZ);
  m.fix([](double x, double) { return on(x, 0) || on(x, kA); }, W | RX);
  m.fix([](double, double y) { return on(y, 0) || on(y, kA); }, W | RY);
}

TEST_F(ShellRunTest, SimplySupportedPlateUnderPressure) {
  const double ref = navierCentre(kQ);
  for (int istyp : {1, 2})
    for (bool eight : {false, true}) {
      std::vector<double> err;
      for (int n : {4, 8, 16}) {
        SCOPED_TRACE(std::to_string(istyp) + (eight ? " 8-node " : " 4-node ") + std::to_string(n));
        Mesh m = shellfix::plateMesh(n, n, kA, kA, eight);
        simplySupported(m);
        Case load;
        load.traction = {0, 0, kQ};
        ASSERT_EQ(again(m, shell(istyp, eight), RunSettings{}, {load}), "done") << screen();
        err.push_back(std::fabs(w(m, kA / 2, kA / 2) / ref - 1.0));
        std::printf("  subtype %d %s %2dx%-2d error %.4f %%\n", istyp, eight ? "8-node" : "4-node", n, n,
                    100 * err.back());
      }
      EXPECT_LT(err.back(), eight ? 0.01 : 0.12);
    }
}

// The flat triangles on the same plate: subtype 3 with the rules of 3 and 7 points, and the
// layered triangles of an isotropic section, subtype 4 (assumed shear) and 5 (discrete shear).
TEST_F(ShellRunTest, SimplySupportedPlateOfFlatTriangles) {
  const double ref = navierCentre(kQ);
  struct Run {
    int istyp, order;
    double finest;
  };
  for (const Run r : {Run{3, 2, 0.002}, Run{3, 3, 0.002}, Run{4, 2, 0.002}, Run{5, 2, 0.01}}) {
    std::vector<double> err;
    for (int n : {4, 8, 16}) {
      SCOPED_TRACE("subtype " + std::to_string(r.istyp) + " order " + std::to_string(r.order) +
                   " mesh " + std::to_string(n));
      Mesh m = shellfix::triangulated(shellfix::plateMesh(n, n, kA, kA, false));
      simplySupported(m);
      Case load;
      load.traction = {0, 0, kQ};
      Group g = shell(r.istyp, false);
      g.ngr = g.ngs = r.order;
      ASSERT_EQ(again(m, g, RunSettings{}, {load}), "done") << screen();
      err.push_back(std::fabs(w(m, kA / 2, kA / 2) / ref - 1.0));
      std::printf("  subtype %d, %d points, %2dx%-2d x 2 triangles: error %.4f %%\n", r.istyp,
                  r.order == 2 ? 3 : 7, n, n, 100 * err.back());
    }
    EXPECT_LT(err[2], err[1]);
    EXPECT_LT(err[1], err[0]);
    EXPECT_LT(err.back(), r.finest);
  }
}

// A clamped circular plate of radius 1 under pressure, w at the centre q R^4 / (64 D): the plate
// mesh of [-1, 1]^2 mapped onto the disc (x sqrt(1 - y^2 / 2), y sqrt(1 - x^2 / 2)) and split
// into triangles.
TEST_F(ShellRunTest, ClampedCircularPlateOfFlatTriangles) {
  const double ref = kQ / (64 * kD);
  std::vector<double> err;
  for (int n : {4, 8, 16}) {
    SCOPED_TRACE("mesh " + std::to_string(n));
    Mesh m = shellfix::triangulated(shellfix::plateMesh(n, n, 2.0, 2.0, false));
    std::vector<bool> rim(m.x.size());
    for (size_t i = 0; i < m.x.size(); ++i) {
      const double x = m.x[i][0] - 1.0, y = m.x[i][1] - 1.0;
      rim[i] = on(std::fabs(x), 1.0) || on(std::fabs(y), 1.0);
      m.x[i] = {x * std::sqrt(1 - y * y / 2), y * std::sqrt(1 - x * x / 2), 0.0};
    }
    m.fix([](double, double) { return true; }, U | V | RZ);
    for (size_t i = 0; i < m.x.size(); ++i)
      if (rim[i]) m.fixed[i] |= W | RX | RY;
    Case load;
    load.traction = {0, 0, kQ};
    ASSERT_EQ(again(m, shell(3, false), RunSettings{}, {load}), "done") << screen();
    err.push_back(std::fabs(w(m, 0.0, 0.0) / ref - 1.0));
    std::printf("  clamped disc, %2dx%-2d x 2 triangles: error %.4f %%\n", n, n, 100 * err.back());
  }
  EXPECT_LT(err[2], err[1]);
  EXPECT_LT(err[1], err[0]);
  EXPECT_LT(err.back(), 0.01);
}

// A cylinder of radius R and length H over z in [0, H]: the plate mesh of n x m cells on the
// unit square mapped to the angle 2 pi s + skew z / H and the height H t, the seam merged.
Mesh cylinderMesh(int n, int m, double R, double H, bool eight, double skew) {
  const Mesh flat = shellfix::plateMesh(n, m, 1.0, 1.0, eight);
  Mesh c;
  std::vector<int> id(flat.x.size());
  for (size_t i = 0; i < flat.x.size(); ++i) {
    const double s = flat.x[i][0], t = flat.x[i][1];
    const double phi = 2 * kPi * s + skew * t;
    const std::array<double, 3> X = {R * std::cos(phi), R * std::sin(phi), H * t};
    int found = -1;
    for (int j = 0; j < c.nsn(); ++j)
      if (std::fabs(c.x[j][0] - X[0]) < 1e-9 && std::fabs(c.x[j][1] - X[1]) < 1e-9 &&
          std::fabs(c.x[j][2] - X[2]) < 1e-9)
        found = j;
    if (found < 0) {
      c.x.push_back(X);
      found = c.nsn() - 1;
    }
    id[i] = found;
  }
  for (auto e : flat.elems) {
    for (int& k : e)
      if (k >= 0) k = id[static_cast<size_t>(k)];
    c.elems.push_back(e);
  }
  c.fixed.assign(c.x.size(), 0);
  return c;
}

// One octant of a sphere of radius R: the three faces of the unit cube that bound the octant,
// n x n cells each, projected onto the sphere (each face's parameters in cyclic order, so
// that every element's normal points outwards), the shared edges merged.
Mesh sphereOctant(int n, double R, bool eight) {
  const Mesh flat = shellfix::plateMesh(n, n, 1.0, 1.0, eight);
  Mesh c;
  const auto merged = [&](const std::array<double, 3>& X) {
    for (int j = 0; j < c.nsn(); ++j)
      if (std::fabs(c.x[j][0] - X[0]) < 1e-9 && std::fabs(c.x[j][1] - X[1]) < 1e-9 &&
          std::fabs(c.x[j][2] - X[2]) < 1e-9)
        return j;
    c.x.push_back(X);
    return c.nsn() - 1;
  };
  for (int face = 0; face < 3; ++face) {
    std::vector<int> id(flat.x.size());
    for (size_t i = 0; i < flat.x.size(); ++i) {
      std::array<double, 3> q{};
      q[static_cast<size_t>(face)] = 1.0;
      q[static_cast<size_t>((face + 1) % 3)] = flat.x[i][0];
      q[static_cast<size_t>((face + 2) % 3)] = flat.x[i][1];
      const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
      id[i] = merged({R * q[0] / l, R * q[1] / l, R * q[2] / l});
    }
    for (auto e : flat.elems) {
      for (int& k : e)
        if (k >= 0) k = id[static_cast<size_t>(k)];
      c.elems.push_back(e);
    }
  }
  c.fixed.assign(c.x.size(), 0);
  return c;
}

// The sphere under internal pressure: N = p R / 2 in every direction and the radial
// displacement p R^2 (1 - nu) / (2 E t). The octant's three planes are planes of symmetry.
TEST_F(ShellRunTest, SphereUnderInternalPressure) {
  constexpr double R = 1.0, t = 0.02, p = 1.0e-2;
  for (bool eight : {true, false}) {
    SCOPED_TRACE(eight ? "8-node" : "4-node");
    Mesh c = sphereOctant(eight ? 6 : 24, R, eight);
    for (int i = 0; i < c.nsn(); ++i) {
      if (std::fabs(c.x[i][0]) < 1e-9) c.fixed[i] |= U | RY | RZ;
      if (std::fabs(c.x[i][1]) < 1e-9) c.fixed[i] |= V | RX | RZ;
      if (std::fabs(c.x[i][2]) < 1e-9) c.fixed[i] |= W | RX | RY;
    }
    Group g = shell(1, eight);
    g.t = t;
    Case load;
    load.local = {0, 0, p};
    ASSERT_EQ(again(c, g, RunSettings{}, {load}), "done") << screen();
    const auto rows = shellfix::jointTable(listing());
    ASSERT_EQ(static_cast<int>(rows.size()), c.nsn());
    const double wRef = p * R * R * (1 - kNu) / (2 * kE * t), nRef = p * R / 2;
    double worst = 0.0;
    for (int i = 0; i < c.nsn(); ++i) {
      const auto& d = rows.at(c.label(i));
      const double wr = (d[0] * c.x[i][0] + d[1] * c.x[i][1] + d[2] * c.x[i][2]) / R;
      worst = std::max(worst, std::fabs(wr / wRef - 1.0));
    }
    double worstN = 0.0;
    for (const auto& [el, pts] : shellfix::membraneTable(listing()))
      for (const auto& v : pts)
        worstN = std::max({worstN, std::fabs(v[0] / nRef - 1.0), std::fabs(v[1] / nRef - 1.0),
                           std::fabs(v[2] / nRef)});
    std::printf("  %s: radial displacement error %.4f %%, membrane force error %.4f %%\n",
                eight ? "8-node" : "4-node", 100 * worst, 100 * worstN);
    EXPECT_LT(worst, 0.01);
    EXPECT_LT(worstN, 0.01);
  }
}

// The long cylinder under internal pressure with free ends: the membrane state N_theta = p R,
// N_z = 0 and the radial displacement p R^2 / (E t). The ring z = 0 is a plane of symmetry; two
// of its nodes (at 0 and 180 degrees) hold v, one (at 90 degrees) u: no rigid motion is left.
// The cylinder held at its base z = 0 against w and the rotations of the edge, and against the
// rigid motions in the plane.
void holdCylinderBase(Mesh& c) {
  for (int i = 0; i < c.nsn(); ++i) {
    if (std::fabs(c.x[i][2]) < 1e-9) c.fixed[i] |= W | RX | RY;
    if (std::fabs(c.x[i][2]) < 1e-9 && std::fabs(c.x[i][1]) < 1e-9) c.fixed[i] |= V;
    if (std::fabs(c.x[i][2]) < 1e-9 && std::fabs(c.x[i][0]) < 1e-9 && c.x[i][1] > 0) c.fixed[i] |= U;
  }
}

// The worst relative errors of the radial displacement against wRef at the nodes and of the
// principal membrane forces against (nRef, 0) at the first `points` points of each element, from
// the listing (a triangle in a group of 2 x 2 orders lists a fourth point it never fills).
std::pair<double, double> cylinderErrors(const Mesh& c, const std::string& text, double wRef,
                                         double nRef, size_t points = 9) {
  const auto rows = shellfix::jointTable(text);
  EXPECT_EQ(static_cast<int>(rows.size()), c.nsn());
  double worst = 0.0;
  for (int i = 0; i < c.nsn(); ++i) {
    const auto it = rows.find(c.label(i));
    if (it == rows.end()) return {1.0, 1.0};
    const auto& d = it->second;
    const double phi = std::atan2(c.x[i][1], c.x[i][0]);
    worst = std::max(worst, std::fabs((d[0] * std::cos(phi) + d[1] * std::sin(phi)) / wRef - 1.0));
  }
  const auto table = shellfix::membraneTable(text);
  EXPECT_FALSE(table.empty());
  double worstN = 0.0;
  for (const auto& [el, pts] : table)
    for (size_t k = 0; k < std::min(points, pts.size()); ++k) {
      const auto& v = pts[k];
      const double m = 0.5 * (v[0] + v[1]), dd = 0.5 * (v[0] - v[1]);
      const double rr = std::sqrt(dd * dd + v[2] * v[2]);
      worstN = std::max({worstN, std::fabs((m + rr) / nRef - 1.0), std::fabs(m - rr) / nRef});
    }
  return {worst, worstN};
}

TEST_F(ShellRunTest, CylinderUnderInternalPressure) {
  constexpr double R = 1.0, H = 2.0, t = 0.02, p = 1.0e-2;
  struct Run {
    const char* name;
    int istyp;
    bool eight;
    double skew;
    int n, m;
  };
  for (const Run& r : {Run{"8-node, subtype 1", 1, true, 0.0, 16, 4},
                       Run{"4-node warped, subtype 2", 2, false, 0.6, 48, 12}}) {
    SCOPED_TRACE(r.name);
    Mesh c = cylinderMesh(r.n, r.m, R, H, r.eight, r.skew);
    holdCylinderBase(c);
    Group g = shell(r.istyp, r.eight);
    g.t = t;
    Case load;
    load.local = {0, 0, p};
    ASSERT_EQ(again(c, g, RunSettings{}, {load}), "done") << screen();
    const auto [worst, worstN] = cylinderErrors(c, listing(), p * R * R / (kE * t), p * R);
    std::printf("  %s: radial displacement error %.4f %%\n", r.name, 100 * worst);
    std::printf("  %s: membrane force error %.4f %%\n", r.name, 100 * worstN);
    EXPECT_LT(worst, 0.01);
    EXPECT_LT(worstN, 0.01);
    if (r.eight) {
      // The same run on four threads lists the same joint table, character for character.
      const std::string one = listing();
      const size_t a = one.find("JOINT     X-DISP");
      RunSettings four;
      four.threads = 4;
      ASSERT_EQ(again(c, g, four, {load}), "done") << screen();
      const std::string other = listing();
      const size_t b = other.find("JOINT     X-DISP");
      ASSERT_NE(a, std::string::npos);
      ASSERT_NE(b, std::string::npos);
      EXPECT_EQ(one.substr(a, one.find("\n1", a) - a), other.substr(b, other.find("\n1", b) - b));
    }
  }
}

// A cantilever strip (nu = 0) under an end moment applied in equal steps, large rotations: the
// tip follows the circle of the elastica, (L sin(theta) / theta, L (1 - cos(theta)) / theta)
// with theta = M L / (E I), within 0.5 % of L. The point-wise co-rotational split leaves an
// error that grows with the rotation across one element (6.5 % of the tip rotation at
// 0.16 rad per element, 0.5 % at 0.08, 0.03 % at 0.04): 24 elements for a quarter turn.
TEST_F(ShellRunTest, CantileverUnderAnEndMomentRollsUp) {
  constexpr double L = 1.0, b = 0.1, t = 0.01;
  const double EI = kE * b * t * t * t / 12;
  struct Load {
    double theta;
    int steps;
  };
  for (const Load ld : {Load{0.001, 1}, Load{kPi / 2, 10}}) {
    SCOPED_TRACE(ld.theta);
    Mesh m = shellfix::plateMesh(24, 1, L, b, true);
    m.fix([](double x, double) { return on(x, 0); }, U | V | W | RX | RY | RZ);
    Group g = shell(1, true);
    g.t = t;
    g.nu = 0.0;
    g.nlopt = 2;
    const double M = ld.theta * EI / L;
    Case c;
    // The end moment about -y, shared out as the edge's quadratic functions: 1/6, 2/3, 1/6.
    for (int i = 0; i < m.nsn(); ++i)
      if (on(m.x[i][0], L)) {
        const double share = on(m.x[i][1], b / 2) ? 2.0 / 3.0 : 1.0 / 6.0;
        c.nodal.push_back({i, {0, 0, 0, 0, -share * M, 0}});
      }
    RunSettings r;
    r.modex = 3;
    r.nstep = ld.steps;
    r.factors.assign(static_cast<size_t>(ld.steps), 1.0 / ld.steps);
    r.cards = [](kortest::Header& h) {
      h.e[0] = 1e-7;  // RTOL
      h.d[5] = 100;   // ITEMAX
    };
    ASSERT_EQ(again(m, g, r, {c}), "done") << screen();
    const std::string out = listing();
    int k = 0;
    for (size_t p = out.find("JOINT     X-DISP"); p != std::string::npos; p = out.find("JOINT     X-DISP", p + 1)) ++k;
    ASSERT_GE(k, ld.steps);
    const auto rows = shellfix::jointTable(out, k - 1);
    const int tip = m.at(L, b / 2);
    const auto& d = rows.at(m.label(tip));
    const double xt = L + d[0], zt = d[2];
    const double xw = L * std::sin(ld.theta) / ld.theta, zw = L * (1 - std::cos(ld.theta)) / ld.theta;
    std::printf("  theta %.4f: tip (%.5f, %.5f) rotation %.5f, elastica (%.5f, %.5f)\n", ld.theta, xt, zt, d[4], xw, zw);
    EXPECT_LT(std::hypot(xt - xw, zt - zw), 0.005 * L);
  }
}

// ---- cylinders of flat triangles ----
//
// A cylinder of n flat strips is a prism: under radial nodal forces its facets carry hoop
// tension alone, and the closed form of the polygon holds. One flat-triangle property of the
// drilling rotations shows at a free end: a constant membrane stress gives each element
// drilling moments (the edge-lumped ones, see the element test), which cancel at a node between
// coplanar elements but not at a fold, where the two facets' normals differ. Along a fold the
// moments of the cells above and below a node cancel, so only a free edge across the folds is
// left with a moment, about the hoop direction, of 1.5 N h^2 / (12 R) per length (h the
// height of the cells). It falls as h^2, but on a thin cylinder it bends the free end as an edge
// moment would (8 rows on H = 2 with R / t = 50 put the end 1.3 p R^2 / (E t) out). The runs
// below therefore hold the ends as planes of symmetry of a long cylinder, or use a ring only as
// high as the shell is thick.

// The n x m cells of the cylinder split into two triangles each.
Mesh facetCylinder(int n, int m, double R, double H) {
  return shellfix::triangulated(cylinderMesh(n, m, R, H, false, 0.0));
}

// A ring of n flat strips, one cell high, under a radial force F at every node: each strip
// carries the hoop force T = F / sin(pi / n), so the ring widens by u_r = F R / (sin(pi / n) E t h),
// shortens by nu u_r h / R, and does not twist. The bottom row holds w, and two of its
// nodes v and one u.
TEST_F(ShellRunTest, RingOfFlatTrianglesUnderRadialNodalForces) {
  constexpr double R = 1.0, t = 0.02, h = 0.02, F = 1.0e-5;
  for (int n : {16, 64}) {
    SCOPED_TRACE(n);
    Mesh c = facetCylinder(n, 1, R, h);
    for (int i = 0; i < c.nsn(); ++i) {
      if (!on(c.x[i][2], 0.0)) continue;
      c.fixed[i] |= W;
      if (on(c.x[i][1], 0.0)) c.fixed[i] |= V;
      if (on(c.x[i][0], 0.0) && c.x[i][1] > 0) c.fixed[i] |= U;
    }
    Case load;
    for (int i = 0; i < c.nsn(); ++i) {
      const double phi = std::atan2(c.x[i][1], c.x[i][0]);
      load.nodal.push_back({i, {F * std::cos(phi), F * std::sin(phi), 0, 0, 0, 0}});
    }
    Group g = shell(3, false);
    g.t = t;
    ASSERT_EQ(again(c, g, RunSettings{}, {load}), "done") << screen();
    const auto rows = shellfix::jointTable(listing());
    ASSERT_EQ(static_cast<int>(rows.size()), c.nsn());
    const double ur = F * R / (std::sin(kPi / n) * kE * t * h);
    double worst = 0.0, worstT = 0.0, worstW = 0.0, worstR = 0.0;
    for (int i = 0; i < c.nsn(); ++i) {
      const auto& d = rows.at(c.label(i));
      const double phi = std::atan2(c.x[i][1], c.x[i][0]);
      worst = std::max(worst, std::fabs((d[0] * std::cos(phi) + d[1] * std::sin(phi)) / ur - 1.0));
      worstT = std::max(worstT, std::fabs(-d[0] * std::sin(phi) + d[1] * std::cos(phi)) / ur);
      const double wz = on(c.x[i][2], 0.0) ? 0.0 : -kNu * ur * h / R;
      worstW = std::max(worstW, std::fabs(d[2] - wz) / ur);
      worstR = std::max({worstR, std::fabs(d[3]) * R / ur, std::fabs(d[4]) * R / ur,
                         std::fabs(d[5]) * R / ur});
    }
    std::printf("  ring of %d strips: radial %.2e, tangential %.2e, axial %.2e, rotations %.2e\n",
                n, worst, worstT, worstW, worstR);
    EXPECT_LT(worst, 2e-4);
    EXPECT_LT(worstT, 1e-6);
    EXPECT_LT(worstW, 1e-4);
    EXPECT_LT(worstR, 0.02);  // the free edges' fold moments turn them a little
  }
}

// A long cylinder under internal pressure: the slice 0 <= z <= H between two planes of
// symmetry, which hold the rotations about the axes of their planes (and the base plane w).
// The prism of n strips carries the pressure of its facets at the inscribed radius
// R cos(pi / n): N_theta = p R cos(pi / n) and u_r = p R^2 cos(pi / n) / (E t) at the corners,
// within (pi / n)^2 / 2 of the membrane solution of the cylinder. The pressure comes as the
// element load in the element's axes, or as the nodal forces p A n / 3 of each facet formed
// here; and with the nodal normals of the cylinder given per element (18 geometric values).
TEST_F(ShellRunTest, LongCylinderOfFlatTrianglesUnderInternalPressure) {
  constexpr double R = 1.0, H = 2.0, t = 0.02, p = 1.0e-2;
  constexpr int n = 64, m = 8;
  struct Run {
    const char* name;
    bool nodal, normals;
  };
  for (const Run& r : {Run{"element load", false, false}, Run{"nodal forces", true, false},
                       Run{"element load, nodal normals", false, true}}) {
    SCOPED_TRACE(r.name);
    Mesh c = facetCylinder(n, m, R, H);
    holdCylinderBase(c);
    for (int i = 0; i < c.nsn(); ++i)
      if (on(c.x[i][2], H)) c.fixed[i] |= RX | RY;
    Group g = shell(3, false);
    g.t = t;
    if (r.normals)
      for (const auto& e : c.elems) {
        std::array<double, 9> v{};
        for (size_t k = 0; k < 3; ++k) {
          const auto& x = c.x[static_cast<size_t>(e[k])];
          const double l = std::hypot(x[0], x[1]);
          v[3 * k] = x[0] / l;
          v[3 * k + 1] = x[1] / l;
        }
        g.normals.push_back(v);
      }
    Case load;
    if (r.nodal) {
      std::vector<std::array<double, 6>> f(c.x.size(), std::array<double, 6>{});
      for (const auto& e : c.elems) {
        const auto &x1 = c.x[static_cast<size_t>(e[0])], &x2 = c.x[static_cast<size_t>(e[1])],
                   &x3 = c.x[static_cast<size_t>(e[2])];
        const std::array<double, 3> a = {x2[0] - x1[0], x2[1] - x1[1], x2[2] - x1[2]},
                                    b = {x3[0] - x1[0], x3[1] - x1[1], x3[2] - x1[2]};
        const std::array<double, 3> an = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                          a[0] * b[1] - a[1] * b[0]};  // 2 A n
        for (size_t k = 0; k < 3; ++k)
          for (size_t d = 0; d < 3; ++d) f[static_cast<size_t>(e[k])][d] += p * an[d] / 6.0;
      }
      for (int i = 0; i < c.nsn(); ++i) load.nodal.push_back({i, f[static_cast<size_t>(i)]});
    } else {
      load.local = {0, 0, p};
    }
    ASSERT_EQ(again(c, g, RunSettings{}, {load}), "done") << screen();
    const double cosn = std::cos(kPi / n), wRef = p * R * R / (kE * t);
    const auto [polygon, polygonN] = cylinderErrors(c, listing(), wRef * cosn, p * R * cosn, 3);
    const auto [membrane, membraneN] = cylinderErrors(c, listing(), wRef, p * R, 3);
    std::printf("  %s: radial against the prism %.2e, against p R^2 / (E t) %.4f %%; N_theta "
                "against the prism %.2e, against p R %.4f %%\n",
                r.name, polygon, 100 * membrane, polygonN, 100 * membraneN);
    EXPECT_LT(polygon, 2e-4);
    EXPECT_LT(polygonN, 1e-3);
    EXPECT_LT(membrane, 0.002);
    EXPECT_LT(membraneN, 0.002);
  }
}

// ---- the layered triangles ----

// A cross-ply [0/90/90/0] square, simply supported, under q0 sin(pi x / a) sin(pi y / a), a/t 100:
// the centre deflection of classical lamination theory, w = q0 / (pi^4 (D11 + 2 (D12 + 2 D66) +
// D22) / a^4), with D = sum Qbar_k (z_k^3 - z_(k-1)^3) / 3 worked out here. Each ply is split in
// two: eight layers, given as the input's lower half [0/0/90/90] (code 8 needs seven or more).
// The loads are the nodal forces of the sine over each triangle's linear functions, by a
// 7-point rule here.
struct CrossPly {
  static constexpr double E1 = 2.5e5, E2 = 1.0e4, nu12 = 0.25, G12 = 5.0e3, G13 = 5.0e3,
                          G23 = 2.0e3, t = 0.01, q0 = 1.0e-3;
  static shellfix::Group group(int istyp, int mtmod) {
    Group g = shell(istyp, false);
    g.mtmod = mtmod;
    g.t = t;
    g.ngt = 8;
    const std::array<double, 10> ply = {E1, nu12, 0, 0, 0, E2, G12, G13, G23, 0.25};
    const int given = mtmod == 9 ? 8 : 4;
    g.plies.assign(static_cast<size_t>(given), ply);
    g.angles = mtmod == 9 ? std::vector<double>{0, 0, 90, 90, 90, 90, 0, 0}
                          : std::vector<double>{0, 0, 90, 90};
    return g;
  }
  static double centre() {
    const double nu21 = nu12 * E2 / E1, den = 1 - nu12 * nu21;
    const double Q11 = E1 / den, Q22 = E2 / den, Q12 = nu12 * E2 / den;
    double D11 = 0, D22 = 0, D12 = 0, D66 = 0;
    const double z[5] = {-t / 2, -t / 4, 0, t / 4, t / 2};
    for (int k = 0; k < 4; ++k) {
      const double d = (z[k + 1] * z[k + 1] * z[k + 1] - z[k] * z[k] * z[k]) / 3;
      const bool zero = k == 0 || k == 3;  // 0 degrees outside, 90 inside
      D11 += (zero ? Q11 : Q22) * d;
      D22 += (zero ? Q22 : Q11) * d;
      D12 += Q12 * d;
      D66 += G12 * d;
    }
    const double p4 = kPi * kPi * kPi * kPi;
    return q0 / (p4 * (D11 + 2 * (D12 + 2 * D66) + D22) / (kA * kA * kA * kA));
  }
  static Case load(const Mesh& m) {
    static constexpr double r[7][3] = {{0.1012865081, 0.1012865081, 0.1259391755},
                                       {0.7974269986, 0.1012865081, 0.1259391755},
                                       {0.1012865081, 0.7974269986, 0.1259391755},
                                       {0.4701420665, 0.0597158708, 0.1323941499},
                                       {0.4701420665, 0.4701420665, 0.1323941499},
                                       {0.0597158708, 0.4701420665, 0.1323941499},
                                       {1.0 / 3, 1.0 / 3, 0.225}};
    std::vector<double> f(m.x.size(), 0.0);
    for (const auto& e : m.elems) {
      const auto &a = m.x[static_cast<size_t>(e[0])], &b = m.x[static_cast<size_t>(e[1])],
                 &c = m.x[static_cast<size_t>(e[2])];
      const double A = 0.5 * std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
      for (const auto& p : r) {
        const double N[3] = {1 - p[0] - p[1], p[0], p[1]};
        const double x = N[0] * a[0] + N[1] * b[0] + N[2] * c[0], y = N[0] * a[1] + N[1] * b[1] + N[2] * c[1];
        const double q = q0 * std::sin(kPi * x / kA) * std::sin(kPi * y / kA);
        for (int k = 0; k < 3; ++k) f[static_cast<size_t>(e[static_cast<size_t>(k)])] += p[2] * A * N[k] * q;
      }
    }
    Case c;
    for (int i = 0; i < m.nsn(); ++i)
      if (f[static_cast<size_t>(i)] != 0.0) c.nodal.push_back({i, {0, 0, f[static_cast<size_t>(i)], 0, 0, 0}});
    return c;
  }
  // The ply angles are taken from each element's edge 1-2: both triangles of a cell start
  // that edge along x (corner slots 1, 2, 3 and 3, 4, 1 of the cell).
  static Mesh mesh(int n) {
    const Mesh quads = shellfix::plateMesh(n, n, kA, kA, false);
    Mesh m = quads;
    m.elems.clear();
    for (const auto& e : quads.elems) {
      m.elems.push_back({e[0], e[1], e[2], -1, -1, -1, -1, -1});
      m.elems.push_back({e[2], e[3], e[0], -1, -1, -1, -1, -1});
    }
    simplySupported(m);
    return m;
  }
};

TEST_F(ShellRunTest, CrossPlyPlateOfLayeredTrianglesAgainstLaminationTheory) {
  const double ref = CrossPly::centre();
  for (int istyp : {4, 5})
    for (int mtmod : {7, 8}) {
      std::vector<double> err;
      for (int n : {4, 8, 16}) {
        SCOPED_TRACE("subtype " + std::to_string(istyp) + " code " + std::to_string(mtmod) + " mesh " +
                     std::to_string(n));
        const Mesh m = CrossPly::mesh(n);
        ASSERT_EQ(again(m, CrossPly::group(istyp, mtmod), RunSettings{}, {CrossPly::load(m)}), "done") << screen();
        err.push_back(std::fabs(w(m, kA / 2, kA / 2) / ref - 1.0));
        std::printf("  cross-ply, subtype %d, code %d, %2dx%-2d x 2 triangles: error %.4f %%\n", istyp,
                    mtmod, n, n, 100 * err.back());
      }
      EXPECT_LT(err.back(), 0.02);
      EXPECT_LT(err[2], err[0]);
    }
}

// The joint table of one run, from its heading to the end of the table.
std::string jointText(const std::string& out) {
  const size_t a = out.find("JOINT     X-DISP");
  return a == std::string::npos ? std::string() : out.substr(a, out.find("\n1", a) - a);
}

// The same cross-ply model as subtype 5 and 6, as code 8 and as code 9 (the whole lay-up given,
// which the input runs as 8), and on 1 and 4 threads: the same joint table, character for
// character.
TEST_F(ShellRunTest, LayeredTrianglesRunAlikeAcrossSubtypeCodeAndThreads) {
  const Mesh m = CrossPly::mesh(6);
  const Case load = CrossPly::load(m);
  RunSettings four;
  four.threads = 4;
  struct Pair {
    const char* what;
    int istypA, mtmodA, istypB, mtmodB;
    bool threads;
  };
  for (const Pair& p : {Pair{"subtypes 5 and 6", 5, 7, 6, 7, false},
                        Pair{"codes 8 and 9", 4, 8, 4, 9, false},
                        Pair{"1 and 4 threads", 5, 8, 5, 8, true}}) {
    SCOPED_TRACE(p.what);
    ASSERT_EQ(again(m, CrossPly::group(p.istypA, p.mtmodA), RunSettings{}, {load}), "done") << screen();
    const std::string a = jointText(listing());
    ASSERT_EQ(again(m, CrossPly::group(p.istypB, p.mtmodB), p.threads ? four : RunSettings{}, {load}), "done")
        << screen();
    const std::string b = jointText(listing());
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
  }
}

}  // namespace

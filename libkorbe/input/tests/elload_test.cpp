// Element load sets and their nodal equivalents: the set reader's expansions, element lists and
// listing; volume loads and face loads of tetrahedra against hand-computed consistent forces;
// volume loads of wedges and hexahedra; volume and edge loads of 2-D solids (the axisymmetric
// ones over the element's angle); refusals; local axes; and the shell, plate and beam
// conversions with doubles of the element routines they need.
#include "input/elload.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "input/tests/elloadfix.h"

namespace {

using eltest::Element;
using eltest::Group;
using eltest::Set;
using eltest::Vec;

// The rules' points and weights are single-precision constants.
constexpr double kTol = 2e-7;

void expectVec(const Vec& got, const Vec& want, double tol, const std::string& what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " component " << i;
}

Group tetGroup(bool ten) {
  Group g;
  g.ISTYP = ten ? 3 : 4;
  g.NNM = ten ? 10 : 4;
  g.NEX = ten ? 6 : 1;
  Element el;
  el.label = 7;
  el.nodes = ten ? eltest::tet10() : eltest::tet4();
  if (ten) el.nodex = {5, 6, 7, 8, 9, 10};
  g.elements.push_back(el);
  g.build();
  return g;
}

class ElementLoads : public eltest::ElementLoads {};

// A plate-bending group (freedoms 3, 4, 5) of one element of shape code `shape`.
Group plate(int shape, const std::vector<Vec>& nodes) {
  Group g;
  g.ITYPE = 7;
  g.LINK = 345;
  g.NNF = 3;
  g.NNM = 8;
  g.NEX = 4;
  g.NGQ = 8;
  Element el;
  el.shape = shape;
  el.nodes = nodes;
  g.elements.push_back(el);
  g.build();
  return g;
}

// A shell group (freedoms 1 to 6) of `nele` elements of shape code `shape` on `nodes`.
Group shellGroup(int istyp, int shape, const std::vector<Vec>& nodes, int nele = 1, int ngq = 8) {
  Group g;
  g.ITYPE = 9;
  g.ISTYP = istyp;
  g.LINK = 123456;
  g.NNF = 6;
  g.NNM = 8;
  g.NEX = 4;
  g.NGQ = ngq;
  for (int e = 1; e <= nele; ++e) {
    Element el;
    el.label = e;
    el.shape = shape;
    el.nodes = nodes;
    g.elements.push_back(el);
  }
  g.build();
  return g;
}

// ---- tetrahedra ----

// A constant volume load b: V/4 b at each corner of a 4-node tetrahedron; -V/20 b at the
// corners and V/5 b at the mid-side nodes of a 10-node one. Both load vectors get it, and the
// sums the total V b.
TEST_F(ElementLoads, TetrahedronVolumeLoads) {
  const Vec b = {0.5, -2.0, 3.0};
  for (bool ten : {false, true}) {
    SCOPED_TRACE(ten ? "10-node" : "4-node");
    fresh();
    Group g = tetGroup(ten);
    sets({Set{{b[0], b[1], b[2]}, 1, 0, 0, 0, {7}}});
    g.convert(4, 1, 0);
    const double V = eltest::tetVolume(eltest::tet4());
    for (int k = 1; k <= g.NNM; ++k) {
      const double f = !ten ? V / 4 : k <= 4 ? -V / 20 : V / 5;
      expectVec(g.force(1, k), eltest::scale(b, f), kTol, "node " + std::to_string(k));
    }
    EXPECT_EQ(g.r, g.r2);
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(g.sums[d], V * b[static_cast<size_t>(d)], kTol);
  }
}

// A constant global traction t on face n (an edge set with edge number n): A/3 t at each corner
// of the face of a 4-node tetrahedron, 0 at the corners and A/3 t at the mid-side nodes of the
// face of a 10-node one, nothing elsewhere.
TEST_F(ElementLoads, ConstantTractionOnEachFace) {
  const Vec t = {1.5, -0.5, 2.0};
  for (bool ten : {false, true})
    for (int n = 1; n <= 4; ++n) {
      SCOPED_TRACE(std::string(ten ? "10-node" : "4-node") + " face " + std::to_string(n));
      fresh();
      Group g = tetGroup(ten);
      sets({Set{{t[0], t[1], t[2]}, 1, 0, 0, 0, {7}}});
      g.convert(2, 1, n);
      const std::vector<Vec> p = eltest::tet4();
      const auto c = eltest::faceCorners(n);
      const double A = 0.5 * eltest::norm(eltest::cross(eltest::sub(p[c[1]], p[c[0]]),
                                                        eltest::sub(p[c[2]], p[c[0]])));
      std::vector<double> share(static_cast<size_t>(g.NNM), 0.0);
      const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
      auto onFace = [&](int corner) { return corner != n - 1; };
      if (!ten) {
        for (int k : c) share[static_cast<size_t>(k)] = A / 3;
      } else {
        for (int m = 0; m < 6; ++m)
          if (onFace(edges[m][0]) && onFace(edges[m][1])) share[static_cast<size_t>(4 + m)] = A / 3;
      }
      for (int k = 1; k <= g.NNM; ++k)
        expectVec(g.force(1, k), eltest::scale(t, share[static_cast<size_t>(k - 1)]), kTol,
                  "node " + std::to_string(k));
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(g.sums[d], A * t[static_cast<size_t>(d)], kTol);
    }
}

// A pressure, the local triple (0, 0, p), pushes on the face: p A along the inward normal, a
// third at each corner.
TEST_F(ElementLoads, PressureActsAlongTheInwardNormal) {
  const double p = 0.25;
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    fresh();
    Group g = tetGroup(false);
    sets({Set{{0, 0, p}, 1, 0, 0, 0, {7}}});
    g.convert(3, 1, n);
    const std::vector<Vec> x = eltest::tet4();
    const auto c = eltest::faceCorners(n);
    Vec nrm = eltest::cross(eltest::sub(x[c[1]], x[c[0]]), eltest::sub(x[c[2]], x[c[0]]));
    const double A = 0.5 * eltest::norm(nrm);
    nrm = eltest::scale(nrm, 1.0 / eltest::norm(nrm));
    if (eltest::dot(nrm, eltest::sub(x[static_cast<size_t>(n - 1)], x[c[0]])) < 0)
      nrm = eltest::scale(nrm, -1.0);
    for (int k : c) expectVec(g.force(1, k + 1), eltest::scale(nrm, p * A / 3), kTol, "corner");
    expectVec(g.force(1, n), {0, 0, 0}, 0.0, "opposite corner");
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(g.sums[d], p * A * nrm[static_cast<size_t>(d)], kTol);
  }
}

// Local in-plane components: e1 along the face's first edge (first to second corner), e2 =
// e3 x e1 with e3 the inward normal.
TEST_F(ElementLoads, LocalTractionInTheFaceFrame) {
  const int n = 2;  // corners 1, 3, 4
  Group g = tetGroup(false);
  sets({Set{{2.0, -1.0, 0.0}, 1, 0, 0, 0, {7}}});
  g.convert(3, 1, n);
  const std::vector<Vec> x = eltest::tet4();
  Vec e1 = eltest::sub(x[2], x[0]);
  e1 = eltest::scale(e1, 1.0 / eltest::norm(e1));
  Vec e3 = eltest::cross(eltest::sub(x[2], x[0]), eltest::sub(x[3], x[0]));
  const double A = 0.5 * eltest::norm(e3);
  e3 = eltest::scale(e3, 1.0 / eltest::norm(e3));
  if (eltest::dot(e3, eltest::sub(x[1], x[0])) < 0) e3 = eltest::scale(e3, -1.0);
  const Vec e2 = eltest::cross(e3, e1);
  const Vec f = eltest::scale(eltest::sub(eltest::scale(e1, 2.0), e2), A / 3);
  for (int k : {1, 3, 4}) expectVec(g.force(1, k), f, kTol, "corner " + std::to_string(k));
}

// A face set of three points gives the face's corners their own values: the consistent forces
// of a linear load, A/12 (2 v_i + v_j + v_k) at corner i.
TEST_F(ElementLoads, LinearLoadOnAFace) {
  const int n = 4;  // corners 1, 2, 3
  Group g = tetGroup(false);
  Set s{{1, 0, 0, 0, 2, 0, 0, 0, 4}, 3, 0, 0, 0, {7}};
  sets({s});
  g.convert(2, 1, n);
  const std::vector<Vec> x = eltest::tet4();
  const double A =
      0.5 * eltest::norm(eltest::cross(eltest::sub(x[1], x[0]), eltest::sub(x[2], x[0])));
  const Vec v[3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 4}};
  for (int i = 0; i < 3; ++i) {
    Vec want{0, 0, 0};
    for (int j = 0; j < 3; ++j)
      want = {want[0] + v[j][0] * (i == j ? 2 : 1), want[1] + v[j][1] * (i == j ? 2 : 1),
              want[2] + v[j][2] * (i == j ? 2 : 1)};
    expectVec(g.force(1, i + 1), eltest::scale(want, A / 12), kTol, "corner");
  }
}

// The faces of one element each carry their own load; within one family and edge a later set
// replaces an earlier one for the element.
TEST_F(ElementLoads, FacesAddUpAndALaterSetReplaces) {
  Group g = tetGroup(false);
  sets({Set{{1, 0, 0}, 1, 0, 0, 0, {7}}, Set{{0, 0, 5}, 1, 0, 0, 0, {99, 7}}});
  g.convert(2, 2, 1);
  EXPECT_EQ(g.marks(), std::vector<int>{2});
  const Vec face1 = g.force(1, 2);
  EXPECT_EQ(face1[0], 0.0);
  EXPECT_GT(face1[2], 0.0);
  sets({Set{{0, 3, 0}, 1, 0, 0, 0, {7}}});
  g.convert(2, 1, 3, true);
  // Node 2 lies on faces 1 and 3: it carries both.
  const Vec both = g.force(1, 2);
  EXPECT_EQ(both[2], face1[2]);
  EXPECT_GT(both[1], 0.0);
  // Node 1 lies on face 3 only, node 3 on face 1 only.
  EXPECT_EQ(g.force(1, 1)[2], 0.0);
  EXPECT_GT(g.force(1, 1)[1], 0.0);
  EXPECT_EQ(g.force(1, 3)[1], 0.0);
}

// ---- wedges and hexahedra ----

// Volume loads on a right prism and a box: a sixth and an eighth of V b at every node.
TEST_F(ElementLoads, WedgeAndHexahedronVolumeLoads) {
  const Vec b = {0, 0, -2.0};
  const double a = 1.5, w = 0.8, h = 0.6;
  struct Case {
    int istyp, nnm, shape;
    std::vector<Vec> nodes;
    double volume;
  };
  std::vector<Vec> hex;
  const double hexPos[8][3] = {{1, 1, 1},  {-1, 1, 1},  {-1, -1, 1},  {1, -1, 1},
                               {1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}};
  for (const auto& q : hexPos)
    hex.push_back({a * (1 + q[0]) / 2, w * (1 + q[1]) / 2, h * (1 + q[2]) / 2});
  const Case cases[] = {
      {6, 6, 4, {{0, 0, h}, {a, 0, h}, {0, w, h}, {0, 0, 0}, {a, 0, 0}, {0, w, 0}}, a * w * h / 2},
      {2, 8, 5, hex, a * w * h},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    fresh();
    Group g;
    g.ISTYP = c.istyp;
    g.NNM = c.nnm;
    Element el;
    el.shape = c.shape;
    el.nodes = c.nodes;
    g.elements.push_back(el);
    g.build();
    sets({Set{{b[0], b[1], b[2]}, 1, 0, 0, 0, {1}}});
    g.convert(4, 1, 0);
    for (int k = 1; k <= c.nnm; ++k)
      expectVec(g.force(1, k), eltest::scale(b, c.volume / c.nnm), 1e-6, "node");
    EXPECT_NEAR(g.sums[2], c.volume * b[2], 1e-6);
  }
}

// ---- refusals ----

TEST_F(ElementLoads, SetsTheSolidsCannotTakeStopTheRun) {
  struct Case {
    const char* name;
    int shape, kind, edge, npts, nval, nsets;
  };
  const Case cases[] = {
      {"traction without a face on a tetrahedron", 3, 2, 0, 1, 0, 1},
      {"local traction without a face", 3, 3, 0, 1, 0, 1},
      {"edge set on a hexahedron", 5, 2, 1, 1, 0, 1},
      {"more points than node positions", 3, 4, 0, 5, 0, 1},
      {"more values per point than the family has", 3, 4, 0, 1, 4, 1},
      {"no points", 3, 4, 0, 0, 0, 1},
      {"more than 10000 sets", 3, 4, 0, 1, 0, 10001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    Group g;
    g.NNM = c.shape == 5 ? 8 : 4;
    g.ISTYP = c.shape == 5 ? 2 : 4;
    Element el;
    el.shape = c.shape;
    el.nodes = c.shape == 5 ? std::vector<Vec>(8, Vec{0, 0, 0}) : eltest::tet4();
    g.elements.push_back(el);
    g.build();
    Set s{
        std::vector<double>(static_cast<size_t>(std::max(c.npts, 0) * (c.nval ? c.nval : 3)), 1.0),
        c.npts,
        c.nval,
        0,
        0,
        {1}};
    sets({s});
    EXPECT_EQ(run([&] { g.convert(c.kind, c.nsets, c.edge); }), "stopped");
    EXPECT_NE(summary().find("LOAD"), std::string::npos) << summary();
  }
}

// A value of a set, or its ES or ET, that is not a finite number stops the run naming the set,
// the line and the value.
TEST_F(ElementLoads, ValuesThatAreNotNumbersStop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    Set set;
    const char* context;
  } cases[] = {
      {Set{{1.0, nan, 3.0}, 1, 0, 0, 0, {7}},
       "LOAD SET 2 OF VOLUME LOADS (LINE 5): VALUE 2 = NAN, NOT A FINITE NUMBER"},
      {Set{{1.0, 2.0, 3.0, 4.0, -inf, 6.0}, 2, 0, 0, 0, {7}},
       "LOAD SET 2 OF VOLUME LOADS (LINE 6): VALUE 5 = -INF, NOT A FINITE NUMBER"},
      {Set{{1.0, 2.0, 3.0}, 1, 0, 0, inf, {7}},
       "LOAD SET 2 OF VOLUME LOADS (LINE 4): ET = INF, NOT A FINITE NUMBER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.context);
    fresh();
    Group g = tetGroup(false);
    sets({Set{{1.0, 2.0, 3.0}, 1, 0, 0, 0, {7}}, c.set});
    EXPECT_EQ(run([&] { g.convert(4, 2, 0); }), "stopped");
    EXPECT_NE(summary().find(c.context), std::string::npos) << summary();
  }
}

TEST_F(ElementLoads, TrussGroupsTakeNoElementLoads) {
  Group g;
  g.ITYPE = 2;
  g.LINK = 123;
  g.NNM = 3;
  Element el;
  el.shape = 6;
  el.nodes = {Vec{0, 0, 0}, Vec{1, 0, 0}};
  g.elements.push_back(el);
  g.build();
  sets({Set{{1, 0, 0}, 1, 0, 0, 0, {1}}});
  EXPECT_EQ(run([&] { g.convert(2, 1, 0); }), "stopped");
  EXPECT_NE(summary().find("TAKES NO ELEMENT LOADS"), std::string::npos) << summary();
}

// ---- local axes ----

// A node with local axes takes its load in them: a quarter turn about z gives (fy, -fx, fz).
TEST_F(ElementLoads, NodesWithLocalAxesTakeLocalComponents) {
  Group g = tetGroup(false);
  g.elements[0].skew = 1;
  g.build();
  g.idset[1] = 1;  // node 2
  g.dircos = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  const Vec b = {1.0, 2.0, 3.0};
  sets({Set{{b[0], b[1], b[2]}, 1, 0, 0, 0, {7}}});
  g.convert(4, 1, 0);
  const double q = eltest::tetVolume(eltest::tet4()) / 4;
  expectVec(g.force(1, 1), eltest::scale(b, q), kTol, "global node");
  expectVec(g.force(1, 2), {2.0 * q, -1.0 * q, 3.0 * q}, kTol, "local node");
  // The sums stay global.
  EXPECT_NEAR(g.sums[0], 4 * q * b[0], kTol);
}

// ---- the set reader ----

TEST_F(ElementLoads, ReaderExpandsAndMarks) {
  const int nnm = 10, nv = 3, block = 3 * nnm;
  const int nums[4] = {11, 12, 13, 12};  // element 12 twice: the first one counts
  std::vector<double> values(static_cast<size_t>(block) * 3, 0.0), es(10000), et(10000);
  std::vector<int> marks(4, 0);
  // Set 1: NVAL 0 (the default of 3), constant, 15 elements listed: a record of 0 follows.
  // Set 2: linear edge set on edge 4: points at nodes 4 and 1, their mean at node 8.
  // Set 3: linear set of 4 points on a 10-node tetrahedron: the means on its six edges.
  Set s1{{1, 2, 3}, 1, 0, 0.5, -0.25, {}};
  for (int k = 0; k < 15; ++k) s1.elements.push_back(k == 3 ? 13 : 100 + k);
  Set s2{{1, 1, 1, 3, 5, 7}, 2, 3, 0, 0, {11}};
  Set s3{{1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}, 4, 0, 0, 0, {12}};
  sets({s1});
  const int iin = engineState().IOUNIT.IUINP, iout = engineState().IOUNIT.IUOUT;
  const int none = 0, four = 4, itype = 10, nele = 4, one = 1;
  PROLID(values.data(), es.data(), et.data(), nums, marks.data(), nnm, nv, block, one, nele, itype,
         iin, iout, none, four);
  for (int pos = 1; pos <= nnm; ++pos)
    for (int m = 1; m <= 3; ++m) EXPECT_EQ(values[static_cast<size_t>((pos - 1) * 3 + m - 1)], m);
  EXPECT_EQ(es[0], 0.5);
  EXPECT_EQ(et[0], -0.25);
  EXPECT_EQ(marks, (std::vector<int>{0, 0, 1, 0}));
  EXPECT_EQ(engineState().SOLOPT.LINECT, 4);  // set record, values, 15 elements, the 0

  fresh();
  sets({s2});
  std::vector<double> edge(static_cast<size_t>(3 * 8), 0.0);
  std::fill(marks.begin(), marks.end(), 0);
  const int edgeBlock = 24, eight = 8;
  PROLID(edge.data(), es.data(), et.data(), nums, marks.data(), eight, nv, edgeBlock, one, nele,
         itype, engineState().IOUNIT.IUINP, engineState().IOUNIT.IUOUT, four, four);
  auto at = [&](int pos) {
    return Vec{edge[3 * (pos - 1)], edge[3 * (pos - 1) + 1], edge[3 * (pos - 1) + 2]};
  };
  expectVec(at(4), {1, 1, 1}, 0.0, "node 4");
  expectVec(at(1), {3, 5, 7}, 0.0, "node 1");
  expectVec(at(8), {2, 3, 4}, 0.0, "node 8");
  expectVec(at(2), {0, 0, 0}, 0.0, "node 2");
  EXPECT_EQ(marks, (std::vector<int>{1, 0, 0, 0}));

  fresh();
  sets({s3});
  std::fill(values.begin(), values.end(), 0.0);
  PROLID(values.data(), es.data(), et.data(), nums, marks.data(), nnm, nv, block, one, nele, itype,
         engineState().IOUNIT.IUINP, engineState().IOUNIT.IUOUT, none, four);
  const double want[11] = {0, 1, 2, 3, 4, 1.5, 2.5, 2, 2.5, 3, 3.5};
  for (int pos = 1; pos <= 10; ++pos)
    EXPECT_EQ(values[static_cast<size_t>(3 * (pos - 1))], want[pos]) << pos;
  EXPECT_EQ(marks[1], 1);  // the first element 12
  EXPECT_EQ(marks[3], 0);
}

// At extra-output level 2 the family is listed (title, code letters, values, element
// records); at other levels nothing is.
TEST_F(ElementLoads, ListingOnlyAtLevelTwo) {
  for (int level : {2, 1, 0}) {
    SCOPED_TRACE(level);
    fresh();
    engineState().RUNOPT.IXTOUT = level;
    Group g = tetGroup(false);
    sets({Set{{0, 0, 1.5}, 1, 0, 0, 0, {7}}, Set{{1, 2, 3, 4, 5, 6}, 2, 0, 0, 0, {7}}});
    g.convert(3, 2, 2);
    const std::string l = listing();
    if (level == 2) {
      EXPECT_NE(l.find("* LOCAL TRACTIONS  *"), std::string::npos) << l;
      EXPECT_NE(l.find("    1   C2 "), std::string::npos) << l;
      EXPECT_NE(l.find("    2   L2 "), std::string::npos) << l;
      EXPECT_NE(l.find("                                    2 "), std::string::npos) << l;
      EXPECT_NE(l.find("              7         0"), std::string::npos) << l;
    } else {
      EXPECT_EQ(l, "");
    }
  }
}

// ---- shells, plates and beams, with doubles of their element routines ----

struct Doubles {
  static inline double area = 0.0;  // section area of the beam double
  static inline int locsysCalls = 0;
  // The 3-node shell frame as the element library forms it.
  static void locsys(const double* X, double* e1, double* e2, double* e3, double& x2, double& x3,
                     double& x23, double& y3, double& area2, double& elen, const int& opt,
                     const int&) {
    ++locsysCalls;
    const Vec p1{X[0], X[1], X[2]}, p2{X[3], X[4], X[5]}, p3{X[6], X[7], X[8]};
    const Vec d21 = eltest::sub(p2, p1), d31 = eltest::sub(p3, p1);
    Vec n = eltest::cross(d21, d31);
    area2 = eltest::norm(n);
    n = eltest::scale(n, 1.0 / area2);
    const Vec f1 = eltest::scale(d21, 1.0 / eltest::norm(d21));
    x2 = eltest::norm(d21);
    x3 = eltest::dot(d31, f1);
    y3 = eltest::dot(d31, eltest::cross(n, f1));
    x23 = x2 - x3;
    Vec edge = opt == 2 ? eltest::sub(p3, p2) : opt == 3 ? eltest::sub(p1, p3) : d21;
    elen = eltest::norm(edge);
    const Vec a = eltest::scale(edge, 1.0 / elen), b = eltest::cross(n, a);
    for (int i = 0; i < 3; ++i) {
      e1[i] = a[static_cast<size_t>(i)];
      e2[i] = b[static_cast<size_t>(i)];
      e3[i] = n[static_cast<size_t>(i)];
    }
  }
  static void plsflw(double*, double*, double*, double*, const double&, const double&,
                     const double&, const double&, const double&, double& h, const double&,
                     const double&, const int&) {
    h = 1.0;
  }
  static void shlrot(const double*, const double*, const double*, double* A, double* B,
                     const double*, const double*, const double*) {
    std::fill(A, A + 54, 0.0);
    std::fill(B, B + 54, 0.0);
  }
  // A straight 2-node beam: Gauss stations, e1 along it, e2 and e3 a fixed frame normal to it.
  static void bmshap(const double* X, const double*, double* H, double* e1, double* e2, double* e3,
                     double&, double&, double& fact, double& w, double& detj, const int&,
                     const int&, const int& j, const int&, const int& kind) {
    const double xi = (j == 1 ? -1.0 : 1.0) * static_cast<double>(0.5773502588272095f);
    H[0] = (1 - xi) / 2;
    H[1] = (1 + xi) / 2;
    const Vec d{X[3] - X[0], X[4] - X[1], X[5] - X[2]};
    detj = eltest::norm(d) / 2;
    w = 1.0;
    for (int i = 0; i < 3; ++i) e1[i] = d[static_cast<size_t>(i)] / (2 * detj);
    e2[0] = 0, e2[1] = 1, e2[2] = 0;
    e3[0] = 0, e3[1] = 0, e3[2] = 1;
    if (kind == 4) fact = area;
  }
  static void jacb2d(const double* X, const double* HD, double*, double& det, const int&,
                     const int& n) {
    double J[2][2] = {};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        for (int k = 0; k < n; ++k) J[i][j] += HD[2 * k + i] * X[3 * k + j];
    det = J[0][0] * J[1][1] - J[1][0] * J[0][1];
  }
};

class ShellsAndBeams : public ElementLoads {
 protected:
  void SetUp() override {
    ElementLoads::SetUp();
    calls_ = elementLoadCalls();
    calls_.locsys = Doubles::locsys;
    calls_.plsflw = Doubles::plsflw;
    calls_.shlrot = Doubles::shlrot;
    calls_.bmshap = Doubles::bmshap;
    calls_.jacb2d = Doubles::jacb2d;
    setElementLoadCallsForTest(&calls_);
    Doubles::locsysCalls = 0;
  }
  void TearDown() override {
    setElementLoadCallsForTest(nullptr);
    ElementLoads::TearDown();
  }
  static Group shell(int istyp, int nele = 1) {
    return shellGroup(istyp, 1, {Vec{0, 0, 0}, Vec{2.0, 0, 0}, Vec{0.3, 1.1, 0}}, nele);
  }
  ElementLoadCalls calls_{};
};

// A uniform out-of-plane edge load q on an edge of length L of a 3-node shell: q L / 2 on
// each end and the moments -q L^2 / 12 and +q L^2 / 12 about e2, for every 3-node subtype.
TEST_F(ShellsAndBeams, ShellEdgeMomentsOfAUniformLoad) {
  const double q = 3.0, L = 2.0;
  for (int istyp : {3, 4, 5, 6}) {
    SCOPED_TRACE(istyp);
    fresh();
    setElementLoadCallsForTest(&calls_);
    Group g = shell(istyp);
    sets({Set{{0, 0, q}, 1, 0, 0, 0, {1}}});
    g.convert(3, 1, 1);
    expectVec(g.force(1, 1), {0, 0, q * L / 2}, kTol, "force 1");
    expectVec(g.force(1, 2), {0, 0, q * L / 2}, kTol, "force 2");
    expectVec(g.moment(1, 1), {0, -q * L * L / 12, 0}, kTol, "moment 1");
    expectVec(g.moment(1, 2), {0, q * L * L / 12, 0}, kTol, "moment 2");
    expectVec(g.force(1, 3), {0, 0, 0}, 0.0, "node 3");
    EXPECT_EQ(Doubles::locsysCalls, 1);
  }
}

// A linearly varying one on subtype 5, and on 6, which takes 5's rules: -(3 q_i + 2 q_j) L^2 / 60
// and (2 q_i + 3 q_j) L^2 / 60.
TEST_F(ShellsAndBeams, ShellEdgeMomentsOfALinearLoad) {
  const double qi = 2.0, qj = 5.0, L = 2.0;
  for (int istyp : {5, 6}) {
    SCOPED_TRACE(istyp);
    fresh();
    setElementLoadCallsForTest(&calls_);
    Group g = shell(istyp);
    sets({Set{{0, 0, qi, 0, 0, qj}, 2, 0, 0, 0, {1}}});
    g.convert(3, 1, 1);
    EXPECT_NEAR(g.moment(1, 1)[1], -(3 * qi + 2 * qj) * L * L / 60, kTol);
    EXPECT_NEAR(g.moment(1, 2)[1], (2 * qi + 3 * qj) * L * L / 60, kTol);
    const double g3 = (qi - qj) * L / 60;
    EXPECT_NEAR(g.force(1, 1)[2], L * (2 * qi + qj) / 6 + g3, kTol);
    EXPECT_NEAR(g.force(1, 2)[2], L * (qi + 2 * qj) / 6 - g3, kTol);
  }
}

// Two 3-node shells with a Poisson's ratio of 0.7: one message per conversion, the loads formed
// all the same.
TEST_F(ShellsAndBeams, ShellPoissonRatioMessageOncePerCall) {
  Group g = shell(3, 2);
  g.propm[1] = 0.7;
  sets({Set{{0, 0, 1.0}, 1, 0, 0, 0, {1, 2}}});
  testing::internal::CaptureStdout();
  g.convert(2, 1, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  size_t count = 0;
  for (size_t p = out.find("200470\n"); p != std::string::npos; p = out.find("200470\n", p + 1))
    ++count;
  EXPECT_EQ(count, 1u) << out;
  // Twice the area (2.2) times the load on both elements.
  EXPECT_NEAR(g.sums[2], 2 * 1.1, kTol);
}

// Global tractions on a beam: no moments without offsets; with ES every station adds ES e2 x F.
// A volume load is scaled by the section area.
TEST_F(ShellsAndBeams, BeamOffsetsAndSectionArea) {
  const double q = 4.0, L = 3.0;
  auto beam = [] {
    Group g;
    g.ITYPE = 5;
    g.LINK = 1234567;
    g.NNF = 7;
    g.NNM = 3;
    g.NGQ = 20;
    Element el;
    el.shape = 6;
    el.nodes = {Vec{0, 0, 0}, Vec{3.0, 0, 0}};
    g.elements.push_back(el);
    g.build();
    return g;
  };
  Group g = beam();
  sets({Set{{0, 0, q}, 1, 0, 0, 0, {1}}});
  g.convert(2, 1, 0);
  for (int k = 1; k <= 2; ++k) {
    expectVec(g.force(1, k), {0, 0, q * L / 2}, kTol, "force");
    expectVec(g.moment(1, k), {0, 0, 0}, 0.0, "moment");
  }
  fresh();
  setElementLoadCallsForTest(&calls_);
  g = beam();
  sets({Set{{0, 0, q}, 1, 0, 0.5, 0, {1}}});
  g.convert(2, 1, 0);
  for (int k = 1; k <= 2; ++k) expectVec(g.moment(1, k), {0.5 * q * L / 2, 0, 0}, kTol, "moment");
  fresh();
  setElementLoadCallsForTest(&calls_);
  Doubles::area = 2.5;
  g = beam();
  sets({Set{{0, 0, q}, 1, 0, 0.5, 0, {1}}});
  g.convert(4, 1, 0);
  for (int k = 1; k <= 2; ++k) {
    expectVec(g.force(1, k), {0, 0, q * 2.5 * L / 2}, kTol, "volume force");
    expectVec(g.moment(1, k), {0, 0, 0}, 0.0, "volume moment");
  }
}

// A volume load on a plate is scaled by the thickness interpolated from the nodes' values of
// its geometric set: b A / 12 (2 t_k + the other two) at node k of a 3-node triangle.
TEST_F(ShellsAndBeams, PlateVolumeLoadFollowsTheThickness) {
  Group g = plate(1, {Vec{0, 0, 0}, Vec{2.0, 0, 0}, Vec{0.5, 1.5, 0}});
  const double t[3] = {1.0, 2.0, 3.0}, b = -0.5, A = 1.5;
  for (int l = 0; l < 3; ++l) g.propg[static_cast<size_t>(l)] = t[l];
  sets({Set{{0, 0, b}, 1, 0, 0, 0, {1}}});
  g.convert(4, 1, 0);
  for (int k = 0; k < 3; ++k) {
    const double want = b * A / 12 * (t[0] + t[1] + t[2] + t[k]);
    EXPECT_NEAR(g.at(1, k + 1, 3), want, kTol) << k;
  }
  EXPECT_NEAR(g.sums[2], b * A * (t[0] + t[1] + t[2]) / 3, kTol);
}

// ---- 2-D solids ----

// A group of 2-D solids (freedoms 1, 2) of one quadrilateral in state ISTYP.
Group planeSolid(int istyp, const std::vector<Vec>& nodes, const std::vector<int>& nodex) {
  Group g;
  g.ITYPE = 6;
  g.ISTYP = istyp;
  g.LINK = 12;
  g.NNF = 2;
  g.NNM = 8;
  g.NEX = 4;
  g.NGQ = 8;
  Element el;
  el.shape = 2;
  el.nodes = nodes;
  el.nodex = nodex;
  g.elements.push_back(el);
  g.build();
  return g;
}

// Plane stress: a volume load b on the rectangle [0, 2] x [0, 1] of thickness t gives
// b t A / 4 at each corner.
TEST_F(ElementLoads, PlaneVolumeLoadTakesTheThickness) {
  const double t = 0.3, A = 2.0;
  const Vec b = {0.5, -2.0, 0.0};
  Group g = planeSolid(2, {Vec{2, 1, 0}, Vec{0, 1, 0}, Vec{0, 0, 0}, Vec{2, 0, 0}}, {});
  for (int l = 0; l < 8; ++l) g.propg[static_cast<size_t>(l)] = t;
  sets({Set{{b[0], b[1], b[2]}, 1, 0, 0, 0, {1}}});
  g.convert(4, 1, 0);
  for (int k = 1; k <= 4; ++k)
    expectVec(g.force(1, k), eltest::scale(b, t * A / 4), kTol, "node " + std::to_string(k));
}

// Axisymmetric loads integrate over the element's angle of 180 / pi (single precision) of the
// circumference, as the element's own volume does: on a ring of radii 1 to 3 and height 1 a
// radial volume load b gives b 180/pi times the integrals of N_k r over the section, 5/6 at
// the inner and 7/6 at the outer corners; a pressure p on the inner side (side 2, radius a)
// of an 8-node ring of height h gives p a 180/pi h (1/6, 1/6, 2/3) at its corners and its
// mid-side node, and nothing elsewhere.
TEST_F(ElementLoads, AxisymmetricLoadsTakeTheRadiusAndTheElementAngle) {
  constexpr double kF = 57.295780181884766;
  Group q4 = planeSolid(0, {Vec{3, 1, 0}, Vec{1, 1, 0}, Vec{1, 0, 0}, Vec{3, 0, 0}}, {});
  const double b = 0.7;
  sets({Set{{b, 0, 0}, 1, 0, 0, 0, {1}}});
  q4.convert(4, 1, 0);
  const double want4[4] = {7.0 / 6, 5.0 / 6, 5.0 / 6, 7.0 / 6};
  for (int k = 1; k <= 4; ++k)
    expectVec(q4.force(1, k), {b * kF * want4[k - 1], 0, 0}, 1e-6 * b * kF,
              "Q4 node " + std::to_string(k));

  fresh();
  const double a = 1.0, c = 1.5, h = 0.5, p = 2.0;
  Group q8 =
      planeSolid(0,
                 {Vec{c, h, 0}, Vec{a, h, 0}, Vec{a, 0, 0}, Vec{c, 0, 0}, Vec{(a + c) / 2, h, 0},
                  Vec{a, h / 2, 0}, Vec{(a + c) / 2, 0, 0}, Vec{c, h / 2, 0}},
                 {5, 6, 7, 8});
  sets({Set{{p, 0, 0}, 1, 0, 0, 0, {1}}});
  q8.convert(2, 1, 2);
  const double P = p * a * kF * h;
  const double want8[8] = {0, P / 6, P / 6, 0, 0, 2 * P / 3, 0, 0};
  for (int k = 1; k <= 8; ++k)
    expectVec(q8.force(1, k), {want8[k - 1], 0, 0}, 1e-6 * P, "Q8 node " + std::to_string(k));
}

// A uniform pressure on a flat, tilted subtype-3 triangle through the element library's own
// frame and membrane kernels: the nodal forces add up to p A along the normal.
TEST_F(ElementLoads, PressureOnAFlatTriangleShellWithTheRealKernels) {
  const std::vector<Vec> nodes = {Vec{0.2, -0.1, 0.4}, Vec{2.1, 0.3, -0.2}, Vec{0.5, 1.6, 0.9}};
  Group g = shellGroup(3, 1, nodes, 1, 9);
  const double p = 3.5;
  sets({Set{{0, 0, p}, 1, 0, 0, 0, {1}}});
  g.convert(3, 1, 0);
  const Vec d1 = eltest::sub(nodes[1], nodes[0]), d2 = eltest::sub(nodes[2], nodes[0]);
  const Vec n = eltest::cross(d1, d2);
  const double A = eltest::norm(n) / 2;
  Vec total{0, 0, 0};
  for (int k = 1; k <= 3; ++k)
    for (size_t i = 0; i < 3; ++i) total[i] += g.force(1, k)[i];
  // The triangle rule's weights are single-precision constants.
  expectVec(total, eltest::scale(n, p * A / eltest::norm(n)), kTol * p * A, "resultant");
}

// A flat, tilted 4-node shell through the element library's surface Jacobian: a global
// traction adds up to q A, and the same traction on edge 1 to q L.
TEST_F(ElementLoads, QuadrilateralShellSurfaceAndEdgeLoadsWithTheRealKernels) {
  // Corners at (r, s) = (1, 1), (-1, 1), (-1, -1), (1, -1) of a plane through the origin.
  const Vec u{1, 0.2, 0.3}, v{-0.1, 1, 0.4};
  auto at = [&](double a, double b) {
    return Vec{a * u[0] + b * v[0], a * u[1] + b * v[1], a * u[2] + b * v[2]};
  };
  const std::vector<Vec> nodes = {at(2.0, 1.5), at(-0.5, 1.2), at(-0.8, -0.9), at(1.6, -1.1)};
  const Vec q{0.7, -1.2, 2.5};
  const double tol = kTol * eltest::norm(q) * 10;
  for (int edge : {0, 1}) {
    SCOPED_TRACE(edge);
    fresh();
    Group g = shellGroup(1, 2, nodes);
    sets({Set{{q[0], q[1], q[2]}, 1, 0, 0, 0, {1}}});
    g.convert(2, 1, edge);
    Vec total{0, 0, 0};
    for (int k = 1; k <= 4; ++k)
      for (size_t i = 0; i < 3; ++i) total[i] += g.force(1, k)[i];
    double size = 0;
    if (edge == 0) {
      const Vec n1 =
          eltest::cross(eltest::sub(nodes[1], nodes[0]), eltest::sub(nodes[2], nodes[0]));
      const Vec n2 =
          eltest::cross(eltest::sub(nodes[2], nodes[0]), eltest::sub(nodes[3], nodes[0]));
      size = (eltest::norm(n1) + eltest::norm(n2)) / 2;
    } else {
      size = eltest::norm(eltest::sub(nodes[1], nodes[0]));
      expectVec(g.force(1, 3), {0, 0, 0}, 0.0, "node 3 off the edge");
    }
    expectVec(total, eltest::scale(q, size), tol * size, "resultant");
  }
}

}  // namespace

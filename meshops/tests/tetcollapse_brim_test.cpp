// Brims: the node pairs across the end faces of thin walls, the nodes made on their edges, and
// the swaps and splits of the boundary edges around those nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tetcollapse_fixture.h"
#include "tetcollapse_steps.h"

namespace {

// ---- views measured by the test ----

using Face = std::array<int, 3>;

// The faces of the live tetras that no second tetra shares, as sorted label triples.
std::vector<Face> freeFaces(const TetCollapseMesh* mesh) {
  std::map<Face, int> uses;
  for (const TetCollapseTetra* t = mesh->tetras; t; t = t->next) {
    for (int skip = 0; skip < 4; ++skip) {
      Face f;
      int k = 0;
      for (int i = 0; i < 4; ++i)
        if (i != skip) f[k++] = t->nodes[i]->label;
      std::sort(f.begin(), f.end());
      ++uses[f];
    }
  }
  std::vector<Face> out;
  for (const auto& [f, n] : uses)
    if (n == 1) out.push_back(f);
  return out;
}

double distance(const Point3& p, const Point3& q) {
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                   (p[2] - q[2]) * (p[2] - q[2]));
}

double triangleArea(const Point3& p, const Point3& q, const Point3& r) {
  const Point3 u = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const Point3 v = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
  const Point3 c = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                    u[0] * v[1] - u[1] * v[0]};
  return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// Longest edge over sqrt(1.5) times the smallest height: 1 for the regular tetra.
double aspectOf(const std::array<Point3, 4>& p) {
  const double v = std::fabs(tetVolume(p[0], p[1], p[2], p[3]));
  double longest = 0, lowest = 1e300;
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) longest = std::max(longest, distance(p[i], p[j]));
    const double area = triangleArea(p[(i + 1) % 4], p[(i + 2) % 4], p[(i + 3) % 4]);
    lowest = std::min(lowest, 3 * v / area);
  }
  return longest / (1.2247449 * lowest);
}

std::set<int> cornerLabels(const TetCollapseTetra* t) {
  return {t->nodes[0]->label, t->nodes[1]->label, t->nodes[2]->label, t->nodes[3]->label};
}

// ---- plates one cell thick ----

struct PlateCase {
  const char* name;
  int nx, ny;
  double hx, hz;
  int labelStride;
};

BoxShape plateShape(const PlateCase& c) {
  BoxShape s;
  s.nx = c.nx;
  s.ny = c.ny;
  s.nz = 1;
  s.hx = s.hy = c.hx;
  s.hz = c.hz;
  s.labelStride = c.labelStride;
  return s;
}

// The grid columns (i, j) on the plate's rim, in order around it.
std::vector<std::pair<int, int>> rimColumns(const BoxShape& s) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < s.nx; ++i) out.push_back({i, 0});
  for (int j = 0; j < s.ny; ++j) out.push_back({s.nx, j});
  for (int i = s.nx; i > 0; --i) out.push_back({i, s.ny});
  for (int j = s.ny; j > 0; --j) out.push_back({0, j});
  return out;
}

// The rim column of a pair joining (i, j, 0) and (i, j, 1); (-1, -1) for any other pair.
std::pair<int, int> pairColumn(const BoxShape& s, const TetCollapseNodePair* p) {
  for (const auto& [i, j] : rimColumns(s)) {
    const int lo = boxNodeLabel(s, i, j, 0), hi = boxNodeLabel(s, i, j, 1);
    const int a = p->first->label, b = p->second->label;
    if ((a == lo && b == hi) || (a == hi && b == lo)) return {i, j};
  }
  return {-1, -1};
}

void expectSound(const TetCollapseMesh* mesh, double volume) {
  for (const std::string& f : meshFaults(mesh)) ADD_FAILURE() << f;
  EXPECT_EQ(mesh->fillMismatches, 0);
  for (const TetCollapseTetra* t = mesh->tetras; t; t = t->next)
    EXPECT_GT(recordVolume(t), 0) << "tetra " << t->label;
  EXPECT_NEAR(meshVolume(mesh), volume, 1e-12 * volume);
  // The boundary triangles are exactly the free faces of the tetras, each linked across its
  // three edges.
  EXPECT_EQ(boundaryTriangles(mesh), freeFaces(mesh));
  for (const TetCollapseTriangle* t = mesh->surface->triangles; t; t = t->next)
    for (int i = 0; i < 3; ++i) EXPECT_NE(t->neighbours[i], nullptr) << "triangle " << t->number;
  for (const TetCollapseNode* n = mesh->nodes; n; n = n->next)
    EXPECT_NE(n->tetras, nullptr) << "node " << n->label;
}

class TetCollapseBrimPlate : public testing::TestWithParam<PlateCase> {};

TEST_P(TetCollapseBrimPlate, EveryRimEdgeGetsOneNodeAtItsMiddle) {
  const BoxShape shape = plateShape(GetParam());
  ArrayHost host = makeBox(shape);
  LoadedMesh m(host);
  m.classify();
  TetCollapseMesh* mesh = m.mesh();
  const int hostLargest = mesh->maxNodeLabel;
  m.options()->interactive = 1;
  PrintCapture lines(m.options());
  TetCollapseTreatBrims(mesh);

  // Every column on the rim but the four corners is a terminal pair; the corners come from the
  // extension, each pair marks its two triangles and gets its node in the first sweep.
  const int terminal = 2 * (shape.nx - 1) + 2 * (shape.ny - 1);
  const int pairs = terminal + 4;
  EXPECT_EQ(lines.text, "Found terminal node pairs on edges: " + std::to_string(terminal) +
                            "\nExtended node pairs on brims: 4\nMarked triangles on brims: " +
                            std::to_string(2 * pairs) +
                            "\nCreated nodes on brims: " + std::to_string(pairs) + ".\n");
  EXPECT_EQ(mesh->pairCount, pairs);
  std::set<std::pair<int, int>> columns;
  for (const TetCollapseNodePair* p = mesh->pairs; p; p = p->next) {
    const auto [i, j] = pairColumn(shape, p);
    ASSERT_GE(i, 0) << p->first->label << " " << p->second->label;
    columns.insert({i, j});
    EXPECT_EQ(p->pairClass, 1);
    EXPECT_EQ(p->pairState, 1);
    const TetCollapseNode* mid = p->midNode;
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(mid->state, 16);
    EXPECT_EQ(mid->firstPair, p);
    EXPECT_EQ(mid->layer, 0);
    EXPECT_GT(mid->label, hostLargest);
    EXPECT_EQ(pointOf(mid), (Point3{i * shape.hx, j * shape.hy, shape.hz / 2}));
    // The node is on the boundary and the old edge is gone.
    EXPECT_TRUE(TetCollapseNodeOnSurface(mid));
    EXPECT_FALSE(TetCollapseNodeSurfaceAdjacent(p->first, p->second));
  }
  EXPECT_EQ(columns.size(), rimColumns(shape).size());
  int created = 0;
  for (const TetCollapseNode* n = mesh->nodes; n; n = n->next) created += n->state == 16;
  EXPECT_EQ(created, pairs);
  expectSound(mesh, hostVolume(host));
}

TEST_P(TetCollapseBrimPlate, QuietWhenNotInteractive) {
  ArrayHost host = makeBox(plateShape(GetParam()));
  LoadedMesh m(host);
  m.classify();
  PrintCapture lines(m.options());
  TetCollapseTreatBrims(m.mesh());
  EXPECT_GT(m.mesh()->pairCount, 0);
  EXPECT_EQ(lines.text, "");
}

TEST_P(TetCollapseBrimPlate, RunTwiceGivesTheSameMesh) {
  ArrayHost host = makeBox(plateShape(GetParam()));
  std::string dumps[2];
  std::vector<Face> surfaces[2];
  for (int run = 0; run < 2; ++run) {
    LoadedMesh m(host);
    m.classify();
    TetCollapseTreatBrims(m.mesh());
    dumps[run] = dumpMesh(m.mesh());
    surfaces[run] = boundaryTriangles(m.mesh());
  }
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_EQ(surfaces[0], surfaces[1]);
}

// The terminal search pairs across the end face even where the ridge neighbours along a
// feature edge are four times nearer.
TEST_P(TetCollapseBrimPlate, NearestCandidateIsNeverAFeatureNeighbour) {
  const BoxShape shape = plateShape(GetParam());
  ArrayHost host = makeBox(shape);
  LoadedMesh m(host);
  m.classify();
  TetCollapseMesh* mesh = m.mesh();
  for (const auto& [i, j] : rimColumns(shape)) {
    TetCollapseNode* top = nodeByLabel(mesh, boxNodeLabel(shape, i, j, 1));
    if (top->surfaceKind != 6) continue;
    const TetCollapseNode* q = TetCollapseNearestRidgeCandidate(mesh->surface, top);
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(TetCollapseListHas(top->featureNeighbours, q));
    EXPECT_EQ(q->label, boxNodeLabel(shape, i, j, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(Plates, TetCollapseBrimPlate,
                         testing::Values(PlateCase{"flat", 4, 3, 0.5, 0.25, 1},
                                         PlateCase{"tall", 4, 3, 0.25, 1.0, 1},
                                         PlateCase{"long", 5, 2, 0.5, 0.5, 3}),
                         [](const testing::TestParamInfo<PlateCase>& i) {
                           return std::string(i.param.name);
                         });

// A plate four cells thick with a flange one cell thick along one side: after the merging
// passes, the rim of the flange up to the plate's wall gets the pairs and their nodes; the two
// pairs at the foot of the wall, whose cavities meet the wall's unmarked triangles, are split in
// the second sweep.
TEST(TetCollapseBrims, FlangeOfAThickPlate) {
  BoxShape shape;
  shape.nx = 6;
  shape.ny = 4;
  shape.nz = 4;
  shape.hx = shape.hy = 0.5;
  shape.hz = 0.25;
  shape.keepCell = [](int i, int, int k) { return i < 4 || k == 0; };
  ArrayHost host = makeBox(shape);
  LoadedMesh m(host);
  m.classify();
  TetCollapseMesh* mesh = m.mesh();
  for (int pass = 0; pass < 10 && TetCollapseMergeInternalNodes(mesh, 0) > 0; ++pass) {
  }
  TetCollapseRemoveOrphanNodes(mesh);
  m.options()->interactive = 1;
  PrintCapture lines(m.options());
  TetCollapseTreatBrims(mesh);
  EXPECT_NE(lines.text.find("Created nodes on brims: 7.\nCreated nodes on brims: 2.\n"),
            std::string::npos)
      << lines.text;
  std::set<std::pair<int, int>> expected, found;
  for (const auto& [i, j] : rimColumns(shape))
    if (i >= 4) expected.insert({i, j});
  for (const TetCollapseNodePair* p = mesh->pairs; p; p = p->next) {
    const auto [i, j] = pairColumn(shape, p);
    found.insert({i, j});
    ASSERT_NE(p->midNode, nullptr);
    EXPECT_EQ(p->midNode->state, 16);
    EXPECT_EQ(p->midNode->firstPair, p);
    EXPECT_EQ(pointOf(p->midNode), (Point3{i * shape.hx, j * shape.hy, shape.hz / 2}));
    // Only an insertion by a cavity marks the pair handled.
    EXPECT_EQ(p->surfacePair, i == 4 ? 0 : 1) << i << "," << j;
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(mesh->pairCount, static_cast<int>(expected.size()));
  expectSound(mesh, hostVolume(host));
}

// ---- meshes without brims ----

TEST(TetCollapseBrims, BlockHasNoBrims) {
  BoxShape shape = boxCells(3, 3, 3);
  shape.jitter = 0.2;
  ArrayHost host = makeBox(shape);
  LoadedMesh m(host);
  m.classify();
  TetCollapseMesh* mesh = m.mesh();
  m.options()->interactive = 1;
  mesh->maxAspect = -7.0;  // not recomputed
  const std::string before = dumpMesh(mesh);
  PrintCapture lines(m.options());
  TetCollapseTreatBrims(mesh);
  EXPECT_EQ(mesh->pairs, nullptr);
  EXPECT_EQ(lines.text, "");
  EXPECT_EQ(mesh->maxAspect, -7.0);
  EXPECT_EQ(dumpMesh(mesh), before);
  for (const TetCollapseTriangle* t = mesh->surface->triangles; t; t = t->next)
    EXPECT_EQ(t->isNew, 0);
}

// ---- the pair rules on a plate of 5 x 3 cells, one thick ----

class BrimRules : public testing::Test {
 protected:
  void SetUp() override {
    shape_.nx = 5;
    shape_.ny = 3;
    shape_.nz = 1;
    shape_.hx = shape_.hy = 0.5;
    shape_.hz = 0.25;
    host_ = makeBox(shape_);
    loaded_ = std::make_unique<LoadedMesh>(host_);
    loaded_->classify();
    mesh_ = loaded_->mesh();
  }
  TetCollapseNode* at(int i, int j, int k) const {
    return nodeByLabel(mesh_, boxNodeLabel(shape_, i, j, k));
  }
  TetCollapseNodePair* handPair(TetCollapseNode* a, TetCollapseNode* b) const {
    TetCollapseNodePair* p = TetCollapseNodePairNew(mesh_, a, b);
    p->pairClass = 1;
    p->pairState = 1;
    return p;
  }
  int pairsHolding(const TetCollapseNode* n) const {
    int count = 0;
    for (const TetCollapseNodePair* p = mesh_->pairs; p; p = p->next)
      count += p->first == n || p->second == n;
    return count;
  }

  BoxShape shape_;
  ArrayHost host_;
  std::unique_ptr<LoadedMesh> loaded_;
  TetCollapseMesh* mesh_ = nullptr;
};

TEST_F(BrimRules, TerminalSearchSkipsANodeWithAPartner) {
  TetCollapseNode* p = at(2, 0, 1);
  handPair(p, at(2, 1, 1));
  TetCollapseFindTerminalPairs(mesh_);
  EXPECT_EQ(p->pairCount, 1);
  EXPECT_EQ(pairsHolding(p), 1);
  EXPECT_EQ(pairsHolding(at(2, 0, 0)), 0);
}

TEST_F(BrimRules, ExtensionPassNeverVisitsItsOwnPairs) {
  handPair(at(2, 0, 1), at(2, 0, 0));
  EXPECT_EQ(TetCollapseExtendBrimPairs(mesh_), 2);
  EXPECT_EQ(pairsHolding(at(1, 0, 1)), 1);
  EXPECT_EQ(pairsHolding(at(3, 0, 1)), 1);
  EXPECT_TRUE(TetCollapseNodeIsPartner(at(1, 0, 1), at(1, 0, 0)));
  EXPECT_TRUE(TetCollapseNodeIsPartner(at(3, 0, 1), at(3, 0, 0)));
  // The driver goes on until a pass makes nothing: the pairs run round the whole rim.
  const int rim = static_cast<int>(rimColumns(shape_).size());
  EXPECT_EQ(TetCollapseMatchPairs(mesh_, 0), rim - 3);
  EXPECT_EQ(mesh_->pairCount, rim);
  for (const TetCollapseNodePair* p = mesh_->pairs; p; p = p->next) {
    EXPECT_EQ(p->pairClass, 1);
    EXPECT_EQ(p->pairState, 1);
    EXPECT_EQ(p->surfacePair, p->number <= 3 ? 1 : 0);
  }
}

TEST_F(BrimRules, ExtensionSkipsARidgeNodeWithPartners) {
  handPair(at(1, 0, 1), at(1, 1, 1));
  handPair(at(2, 0, 1), at(2, 0, 0));
  EXPECT_EQ(TetCollapseExtendBrimPairs(mesh_), 1);
  EXPECT_TRUE(TetCollapseNodeIsPartner(at(3, 0, 1), at(3, 0, 0)));
  EXPECT_EQ(pairsHolding(at(1, 0, 0)), 0);
}

TEST_F(BrimRules, MarkingCountsTheTrianglesOnThePairEdge) {
  handPair(at(2, 0, 1), at(2, 0, 0));
  EXPECT_EQ(TetCollapseMarkBrimTriangles(mesh_), 2);
  TetCollapseTriangle* both[2];
  ASSERT_TRUE(TetCollapseEdgeTriangles(at(2, 0, 1), at(2, 0, 0), both));
  EXPECT_EQ(both[0]->isNew, 1);
  EXPECT_EQ(both[1]->isNew, 1);
  TetCollapseTriangleDelete(mesh_->surface, both[1]);
  EXPECT_EQ(TetCollapseMarkBrimTriangles(mesh_), 1);
}

TEST_F(BrimRules, PairInsertedInTheFirstSweepIsLeftByTheSecond) {
  const int pairs = TetCollapseFindBrimPairs(mesh_);
  ASSERT_GT(pairs, 0);
  EXPECT_EQ(TetCollapseCreateBrimNodes(mesh_, 1), pairs);
  const std::string before = dumpMesh(mesh_);
  const auto surface = boundaryTriangles(mesh_);
  mesh_->maxAspect = -7.0;
  EXPECT_EQ(TetCollapseCreateBrimNodes(mesh_, 2), 0);
  EXPECT_EQ(dumpMesh(mesh_), before);
  EXPECT_EQ(boundaryTriangles(mesh_), surface);
  EXPECT_EQ(mesh_->maxAspect, -7.0);
  for (const TetCollapseNode* n = mesh_->nodes; n; n = n->next) EXPECT_EQ(n->visited, 0);
}

// With the brim triangles unmarked, the flat tetras on the end faces refuse every cavity; the
// second sweep splits the edges at the nodes of the first attempts and then joins the nodes of
// neighbouring pairs along the brim.
TEST_F(BrimRules, RefusedInsertionIsSplitAtTheFirstAttemptsNode) {
  const int pairs = TetCollapseFindBrimPairs(mesh_);
  for (TetCollapseTriangle* t = mesh_->surface->triangles; t; t = t->next) t->isNew = 0;
  const int tetras = mesh_->tetraCount;
  const auto surface = boundaryTriangles(mesh_);
  EXPECT_EQ(TetCollapseCreateBrimNodes(mesh_, 1), 0);
  EXPECT_EQ(mesh_->tetraCount, tetras);
  EXPECT_EQ(boundaryTriangles(mesh_), surface);
  std::map<int, int> firstNode;  // pair number -> label of its node
  for (const TetCollapseNodePair* p = mesh_->pairs; p; p = p->next) {
    ASSERT_NE(p->midNode, nullptr);
    EXPECT_EQ(p->midNode->state, 15);
    EXPECT_EQ(p->midNode->tetras, nullptr);
    firstNode[p->number] = p->midNode->label;
  }
  EXPECT_EQ(TetCollapseCreateBrimNodes(mesh_, 2), pairs);
  for (const TetCollapseNodePair* p = mesh_->pairs; p; p = p->next) {
    const TetCollapseNode* mid = p->midNode;
    EXPECT_EQ(mid->label, firstNode[p->number]);
    EXPECT_EQ(mid->state, 16);
    EXPECT_EQ(mid->layer, 0);
    EXPECT_EQ(mid->firstPair, p);
    EXPECT_EQ(mid->visited, 1);
    EXPECT_NE(mid->tetras, nullptr);
  }
  const auto rim = rimColumns(shape_);
  std::map<std::pair<int, int>, const TetCollapseNode*> byColumn;
  for (const TetCollapseNodePair* p = mesh_->pairs; p; p = p->next)
    byColumn[pairColumn(shape_, p)] = p->midNode;
  for (size_t k = 0; k < rim.size(); ++k) {
    const auto& next = rim[(k + 1) % rim.size()];
    EXPECT_TRUE(TetCollapseNodeSurfaceAdjacent(byColumn[rim[k]], byColumn[next]))
        << rim[k].first << "," << rim[k].second;
  }
  expectSound(mesh_, hostVolume(host_));
}

TEST_F(BrimRules, FeatureEdgeOppositeABrimNodeStays) {
  TetCollapseFindBrimPairs(mesh_);
  TetCollapseCreateBrimNodes(mesh_, 1);
  int feature = 0;
  for (const TetCollapseNode* n = mesh_->nodes; n; n = n->next) {
    if (n->state != 16) continue;
    for (const TetCollapseLink* l = n->triangles; l; l = l->next) {
      const auto* t = TetCollapseItem<TetCollapseTriangle>(l);
      const int k = TetCollapseTriangleCornerIndex(t, n);
      TetCollapseNode* q = t->nodes[(k + 1) % 3];
      TetCollapseNode* r = t->nodes[(k + 2) % 3];
      if (!TetCollapseFeatureEdge(q, r)) continue;
      ++feature;
      EXPECT_EQ(TetCollapseSurfaceEdgeSwappable(t, k), 0);
      const std::string before = dumpMesh(mesh_);
      EXPECT_EQ(TetCollapseSwapOrSplitEdge(mesh_, q, r), 0);
      EXPECT_EQ(dumpMesh(mesh_), before);
    }
  }
  EXPECT_GT(feature, 0);
}

// ---- cavity growth on a bar of 24 cells ----

struct GrowthCase {
  const char* name;
  bool far;
  int passes;
};

class CavityGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(CavityGrowth, StopsAfterTwentyOnePasses) {
  ArrayHost host = makeBox(boxCells(24, 1, 1));
  LoadedMesh m(host);
  m.classify();
  TetCollapseMesh* mesh = m.mesh();
  TetCollapseTetra* seed = nullptr;  // the tetra nearest the origin
  for (TetCollapseTetra* t = mesh->tetras; t; t = t->next)
    if (cornerLabels(t).count(1)) seed = t;
  ASSERT_NE(seed, nullptr);
  double point[3] = {0, 0, 0};
  if (GetParam().far) {
    point[0] = 1000;
    point[1] = point[2] = 0.5;
  } else {
    for (const TetCollapseNode* n : seed->nodes)
      for (int i = 0; i < 3; ++i) point[i] += n->xyz[i] / 4;
  }
  TetCollapseNode* apex = TetCollapseNodeNew(mesh, point, mesh->maxNodeLabel + 1);
  TetCollapseCavityAdd(mesh, seed);
  EXPECT_EQ(TetCollapseCavityGrow(mesh, apex), GetParam().passes);
  const int size = TetCollapseListCount(mesh->cavityTetras);
  if (GetParam().far) {
    EXPECT_GE(size, 22);
    EXPECT_LT(size, mesh->tetraCount);
  } else {
    EXPECT_EQ(size, 1);
  }
  TetCollapseCavityRestore(mesh);
  TetCollapseCavityClear(mesh);
  for (const TetCollapseTetra* t = mesh->tetras; t; t = t->next) EXPECT_EQ(t->state, 0);
  EXPECT_EQ(mesh->cavityTetras, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Apex, CavityGrowth,
                         testing::Values(GrowthCase{"far", true, 21},
                                         GrowthCase{"inside", false, 1}),
                         [](const testing::TestParamInfo<GrowthCase>& i) {
                           return std::string(i.param.name);
                         });

// ---- swapping and splitting a boundary edge ----

// Three tetras round the edge a-b of a flat top: a = 1, b = 2 on the y axis, the top corners
// c1 = 3 and c2 = 4 on the x axis, two nodes 5 and 6 below. `flip` lists the tetras in the
// opposite order, which reverses the rim list of the edge's region.
ArrayHost wedgeHost(double c2x, bool flip) {
  ArrayHost host;
  host.nodes[1] = {0, -1, 0};
  host.nodes[2] = {0, 1, 0};
  host.nodes[3] = {-1, 0, 0};
  host.nodes[4] = {c2x, 0, 0};
  host.nodes[5] = {-0.5, 0, -1};
  host.nodes[6] = {0.5, 0, -1};
  std::vector<Corners> tets = {{1, 2, 3, 5}, {1, 2, 5, 6}, {1, 2, 6, 4}};
  if (flip) std::reverse(tets.begin(), tets.end());
  for (const Corners& c : tets) host.addTet(c);
  return host;
}

// The worst aspect, by the test's formula, of the tetras that joining the faces of the tetras
// on 1-2 (those opposite 1 or 2, without x) to x would make.
double swapWorst(const ArrayHost& host, int x) {
  double worst = 0;
  for (const Corners& c : host.tets) {
    for (int end : {1, 2}) {
      std::vector<int> face;
      for (int l : c)
        if (l != end) face.push_back(l);
      if (std::count(face.begin(), face.end(), x)) continue;
      worst = std::max(worst, aspectOf({host.nodes.at(face[0]), host.nodes.at(face[1]),
                                        host.nodes.at(face[2]), host.nodes.at(x)}));
    }
  }
  return worst;
}

// The worst aspect of the tetras that splitting 1-2 at the point makes: the faces opposite 1 and
// opposite 2 of each tetra on the edge, joined to the point.
double splitWorst(const ArrayHost& host, const Point3& point) {
  double worst = 0;
  for (const Corners& c : host.tets) {
    for (int end : {1, 2}) {
      std::vector<int> face;
      for (int l : c)
        if (l != end) face.push_back(l);
      worst = std::max(worst, aspectOf({host.nodes.at(face[0]), host.nodes.at(face[1]),
                                        host.nodes.at(face[2]), point}));
    }
  }
  return worst;
}

struct SwapCase {
  const char* name;
  double c2x;
  bool flip;
};

class EdgeSwap : public testing::TestWithParam<SwapCase> {};

TEST_P(EdgeSwap, SmallerWorstAspectWinsTheFirstOnEqualValues) {
  const SwapCase& c = GetParam();
  ArrayHost host = wedgeHost(c.c2x, c.flip);
  const double w3 = swapWorst(host, 3), w4 = swapWorst(host, 4);
  LoadedMesh m(host);
  m.classify();
  TetCollapseMesh* mesh = m.mesh();
  TetCollapseNode* a = nodeByLabel(mesh, 1);
  TetCollapseNode* b = nodeByLabel(mesh, 2);
  int first = 0;
  TetCollapseRegion* region = TetCollapseEdgeRegion(a, b, 0);
  for (const TetCollapseLink* l = region->rimNodes; l && !first; l = l->next) {
    const int label = TetCollapseItem<TetCollapseNode>(l)->label;
    if (label == 3 || label == 4) first = label;
  }
  TetCollapseRegionFree(region);
  const int expected = w3 == w4 ? first : (w3 < w4 ? 3 : 4);

  EXPECT_EQ(TetCollapseSurfaceEdgeFlat(a, b), 1);
  EXPECT_EQ(TetCollapseSwapOrSplitEdge(mesh, a, b), 1);
  EXPECT_EQ(mesh->nodeCount, 6);
  EXPECT_EQ(mesh->tetraCount, 4);
  for (const TetCollapseTetra* t = mesh->tetras; t; t = t->next)
    EXPECT_TRUE(cornerLabels(t).count(expected)) << "tetra " << t->label;
  EXPECT_FALSE(TetCollapseNodeSurfaceAdjacent(a, b));
  EXPECT_TRUE(TetCollapseNodeSurfaceAdjacent(nodeByLabel(mesh, 3), nodeByLabel(mesh, 4)));
  expectSound(mesh, hostVolume(host));
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, EdgeSwap,
    testing::Values(SwapCase{"equal", 1.0, false}, SwapCase{"equalFlipped", 1.0, true},
                    SwapCase{"wider", 1.5, false}, SwapCase{"widerFlipped", 1.5, true}),
    [](const testing::TestParamInfo<SwapCase>& i) { return std::string(i.param.name); });

// Below the worst aspect of both swaps the edge is split at the point facing c1-c2 instead.
TEST(EdgeSplit, RefusedSwapSplitsAtTheFacingPoint) {
  ArrayHost host = wedgeHost(1.0, false);
  LoadedMesh m(host);
  m.classify();
  TetCollapseMesh* mesh = m.mesh();
  const double swap = std::min(swapWorst(host, 3), swapWorst(host, 4));
  const double worst = splitWorst(host, {0, 0, 0});
  ASSERT_LT(worst, swap);
  m.options()->workingMaxAspect = 0.5 * (swap + worst);
  TetCollapseNode* a = nodeByLabel(mesh, 1);
  TetCollapseNode* b = nodeByLabel(mesh, 2);
  EXPECT_EQ(TetCollapseSwapOrSplitEdge(mesh, a, b), 1);
  const TetCollapseNode* split = mesh->nodes;
  EXPECT_EQ(split->label, 7);
  EXPECT_EQ(split->state, 16);
  EXPECT_EQ(pointOf(split), (Point3{0, 0, 0}));
  EXPECT_EQ(mesh->tetraCount, 6);
  EXPECT_EQ(TetCollapseListCount(split->triangles), 4);
  EXPECT_FALSE(TetCollapseNodeSurfaceAdjacent(a, b));
  expectSound(mesh, hostVolume(host));
}

// A fold of the flat top through the edge: up to 30 degrees the edge may be swapped, beyond it
// never. The fold nodes are made smooth by hand so that only the angle decides.
struct FoldCase {
  const char* name;
  double degrees;
  int flat;
};

class EdgeFold : public testing::TestWithParam<FoldCase> {};

TEST_P(EdgeFold, NoSwapOverThirtyDegrees) {
  const double t = std::tan(GetParam().degrees * std::acos(-1.0) / 360);
  ArrayHost host = wedgeHost(1.0, false);
  host.nodes[3][2] = -t;  // c1 and c2 down by half the fold each side
  host.nodes[4][2] = -t;
  LoadedMesh m(host);
  m.classify();
  TetCollapseMesh* mesh = m.mesh();
  TetCollapseNode* a = nodeByLabel(mesh, 1);
  TetCollapseNode* b = nodeByLabel(mesh, 2);
  a->surfaceKind = b->surfaceKind = 4;
  EXPECT_EQ(TetCollapseSurfaceEdgeFlat(a, b), GetParam().flat);
  if (!GetParam().flat) {
    const std::string before = dumpMesh(mesh);
    EXPECT_EQ(TetCollapseSwapOrSplitEdge(mesh, a, b), 0);
    EXPECT_EQ(dumpMesh(mesh), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Angles, EdgeFold,
                         testing::Values(FoldCase{"flat", 0, 1}, FoldCase{"ten", 10, 1},
                                         FoldCase{"thirtyFive", 35, 0}, FoldCase{"sixty", 60, 0}),
                         [](const testing::TestParamInfo<FoldCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace

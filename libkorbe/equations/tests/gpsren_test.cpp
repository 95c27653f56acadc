// Node renumbering by level structures: on scrambled grids, meshes, paths and graphs of
// several components, the new order's bandwidth or profile (measured here from the graph) is
// no worse than the given order's and much better on scrambled meshes; the measures reported
// in the renumbering words; nodes without neighbours; the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/tests/consolefix.h"
#include "equations/gpsren.h"
#include "unitio/units.h"

namespace {

constexpr int kOut = 8;

using Graph = std::vector<std::set<int>>;  // neighbours of node i at [i - 1]

void edge(Graph& g, int a, int b) {
  g[a - 1].insert(b);
  g[b - 1].insert(a);
}

// A k x m grid of nodes, with the diagonals of every cell when `diagonals`.
Graph grid(int k, int m, bool diagonals) {
  Graph g(static_cast<size_t>(k) * m);
  const auto id = [&](int i, int j) { return (j - 1) * k + i; };
  for (int j = 1; j <= m; ++j)
    for (int i = 1; i <= k; ++i) {
      if (i < k) edge(g, id(i, j), id(i + 1, j));
      if (j < m) edge(g, id(i, j), id(i, j + 1));
      if (diagonals && i < k && j < m) {
        edge(g, id(i, j), id(i + 1, j + 1));
        edge(g, id(i + 1, j), id(i, j + 1));
      }
    }
  return g;
}

// The graph with its nodes relabelled by a random permutation.
Graph scrambled(const Graph& g, unsigned seed) {
  std::vector<int> p(g.size());
  std::iota(p.begin(), p.end(), 1);
  std::mt19937 rng(seed);
  std::shuffle(p.begin(), p.end(), rng);
  Graph h(g.size());
  for (size_t i = 0; i < g.size(); ++i)
    for (const int j : g[i]) h[p[i] - 1].insert(p[j - 1]);
  return h;
}

// Disjoint union: the nodes of b follow those of a.
Graph join(const Graph& a, const Graph& b) {
  Graph g = a;
  const int off = static_cast<int>(a.size());
  for (const auto& row : b) {
    std::set<int> r;
    for (const int j : row) r.insert(j + off);
    g.push_back(r);
  }
  return g;
}

// Bandwidth and profile of the numbering num (node -> number), in nodes.
struct Measure {
  int64_t bw = 0, pf = 0;
};
Measure measure(const Graph& g, const std::vector<int>& num) {
  Measure m;
  for (size_t i = 0; i < g.size(); ++i) {
    int64_t h = 0;
    for (const int j : g[i]) h = std::max<int64_t>(h, num[i] - num[j - 1]);
    m.bw = std::max(m.bw, h);
    m.pf += h;
  }
  return m;
}

std::vector<int> identity(size_t n) {
  std::vector<int> v(n);
  std::iota(v.begin(), v.end(), 1);
  return v;
}

class Gpsren : public kortest::Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    unitio::OpenRequest req;
    req.file = file("job_k.out");
    req.status = unitio::FileStatus::New;
    ASSERT_EQ(unitio::unitOpen(kOut, req), 0);
    engineState().IOUNIT.IUOUT = kOut;
    engineState().MODSIZ.NSF = 3;
  }

  // Renumbers g with option iredu from the connection table the element input builds (rows
  // ascending, ended by 0, in the arrays laid out one after the other as the input phase does);
  // returns the new number of every node, checked to be a permutation.
  std::vector<int> renumber(const Graph& g, int iredu) {
    RenctlBlock& R = engineState().RENCTL;
    const int n = static_cast<int>(g.size());
    int mcon = 0;
    for (const auto& row : g) mcon = std::max(mcon, static_cast<int>(row.size()));
    R.MCON = mcon;
    R.IREDU = iredu;
    R.NREN = n;
    std::vector<int> table(static_cast<size_t>(n) * (mcon + 1), 0);
    for (int i = 0; i < n; ++i) {
      int k = 0;
      for (const int j : g[i]) table[static_cast<size_t>(k++) * n + i] = j;
    }
    // order, new number (one word more), degree, mark, start and end levels, list
    std::vector<int> w(7 * static_cast<size_t>(n) + 1, -5);
    int* order = w.data();
    int* newnum = order + n;
    int* ndeg = newnum + n + 1;
    int* mark = ndeg + n;
    int* lvls1 = mark + n;
    int* lvls2 = lvls1 + n;
    int* list = lvls2 + n;
    GPSREN(table.data(), order, newnum, ndeg, mark, lvls1, lvls2, list, n);
    std::vector<int> num(static_cast<size_t>(n), 0);
    for (int p = 1; p <= n; ++p) {
      const int node = order[p - 1];
      EXPECT_TRUE(node >= 1 && node <= n && num[node - 1] == 0) << "position " << p;
      if (node >= 1 && node <= n) num[node - 1] = p;
    }
    // Without the option the new numbers and degrees are not computed.
    if (iredu == 0) return num;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(newnum[i], num[i]);
      EXPECT_EQ(ndeg[i], static_cast<int>(g[i].size()));
    }
    return num;
  }

  std::string listing() {
    unitio::unitFlush(kOut);
    return kortest::slurp(file("job_k.out"));
  }
};

struct Family {
  const char* name;
  Graph graph;
  int64_t good;  // a bound the renumbered bandwidth must reach (0: no bound)
};

std::vector<Family> families() {
  Graph lone(3);  // three nodes without neighbours
  Graph path = grid(40, 1, false);
  return {
      {"ScrambledGrid", scrambled(grid(14, 9, false), 1), 2 * 9 + 1},
      {"ScrambledMesh", scrambled(grid(12, 10, true), 2), 2 * 10 + 2},
      {"ScrambledPath", scrambled(path, 3), 2},
      {"NaturalPath", path, 1},
      {"NaturalMesh", grid(9, 7, true), 0},
      {"Components", scrambled(join(join(grid(6, 5, true), lone), grid(7, 3, false)), 4), 0},
      {"Star", [] {
         Graph g(9);
         for (int i = 2; i <= 9; ++i) edge(g, 5, i);
         return g;
       }(), 0},
  };
}

class GpsrenFamily : public Gpsren, public testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(GpsrenFamily, NoWorseThanTheGivenOrder) {
  const auto [iredu, which] = GetParam();
  const Family f = families()[static_cast<size_t>(which)];
  SCOPED_TRACE(f.name);
  const Graph& g = f.graph;
  const std::vector<int> num = renumber(g, iredu);
  const Measure before = measure(g, identity(g.size()));
  const Measure after = measure(g, num);
  const RenctlBlock& R = engineState().RENCTL;
  if (iredu == 2) {
    EXPECT_LE(after.pf, before.pf);
  } else {
    EXPECT_LE(after.bw, before.bw);
    if (f.good > 0) {
      EXPECT_LE(after.bw, f.good);
    }
  }
  // The words after the renumbering describe the order taken, in nodes.
  EXPECT_EQ(R.IBW2, after.bw);
  EXPECT_EQ(R.IPF2, after.pf);
  // The given order's measures, in equations of 3 freedoms per node.
  const int64_t n = static_cast<int64_t>(g.size());
  EXPECT_EQ(R.IBW1, before.bw * 3);
  EXPECT_EQ(R.IPF1, before.pf * 9 - (n * 6) / 2);
  EXPECT_GE(R.IDPTH, 1);

  // In profile mode a new order is never beaten by its own reversal.
  if (iredu == 2 && num != identity(g.size())) {
    std::vector<int> rev(num.size());
    for (size_t i = 0; i < num.size(); ++i) rev[i] = static_cast<int>(num.size()) - num[i] + 1;
    EXPECT_LE(after.pf, measure(g, rev).pf);
  }
}

INSTANTIATE_TEST_SUITE_P(Graphs, GpsrenFamily,
                         testing::Combine(testing::Values(1, 2), testing::Range(0, 7)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == 2 ? "Profile"
                                                                           : "Bandwidth") +
                                  families()[static_cast<size_t>(std::get<1>(info.param))].name;
                         });

// Random graphs of short links in the given order: the given order is already good, so a new
// order is often rejected; whatever comes back is no worse.
TEST_F(Gpsren, BandGraphsKeepTheirQuality) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 12 + trial % 17;
    Graph g(static_cast<size_t>(n));
    std::uniform_int_distribution<int> reach(1, 3);
    for (int i = 1; i < n; ++i) {
      edge(g, i, i + 1);
      const int j = i + reach(rng);
      if (j <= n && rng() % 2) edge(g, i, j);
    }
    for (const int iredu : {1, 2}) {
      SCOPED_TRACE(std::to_string(trial) + " " + std::to_string(iredu));
      const std::vector<int> num = renumber(g, iredu);
      const Measure before = measure(g, identity(g.size())), after = measure(g, num);
      if (iredu == 2) {
        EXPECT_LE(after.pf, before.pf);
      } else {
        EXPECT_LE(after.bw, before.bw);
      }
    }
  }
}

TEST_F(Gpsren, NoRenumberingWithoutTheOption) {
  RenctlBlock& R = engineState().RENCTL;
  R.IBW1 = 77;
  R.IPF1 = 88;
  const Graph g = scrambled(grid(5, 5, false), 9);
  EXPECT_EQ(renumber(g, 0), identity(g.size()));
  EXPECT_EQ(R.IBW1, 77);
  EXPECT_EQ(R.IPF1, 88);
  EXPECT_EQ(R.IBW2, 0);
  EXPECT_EQ(R.IPF2, 0);
}

// Nodes 2 and 5 have no neighbours: they take the last numbers, 6 and 5, in ascending node
// order; the path 1 - 6 - 3 - 4 takes 1 to 4 in path order, from either end.
TEST_F(Gpsren, NodesWithoutNeighboursComeLast) {
  Graph g(6);
  edge(g, 1, 6);
  edge(g, 6, 3);
  edge(g, 3, 4);
  for (const int iredu : {1, 2}) {
    const std::vector<int> num = renumber(g, iredu);
    EXPECT_EQ(num[1], 6);
    EXPECT_EQ(num[4], 5);
    const std::vector<int> path = {num[0], num[5], num[2], num[3]};
    const bool up = path == std::vector<int>{1, 2, 3, 4}, down = path == std::vector<int>{4, 3, 2, 1};
    EXPECT_TRUE(up || down) << path[0] << path[1] << path[2] << path[3];
  }
  // Every node without neighbours: all numbers from the back.
  EXPECT_EQ(renumber(Graph(4), 1), (std::vector<int>{4, 3, 2, 1}));
}

// Each component takes a run of consecutive numbers.
TEST_F(Gpsren, ComponentsTakeConsecutiveNumbers) {
  const Graph a = grid(6, 4, true), b = grid(5, 3, false), c = grid(8, 1, false);
  const Graph g = scrambled(join(join(a, b), c), 21);
  // The component of every node, found here.
  std::vector<int> comp(g.size(), 0);
  int ncomp = 0;
  for (size_t s = 0; s < g.size(); ++s) {
    if (comp[s]) continue;
    ++ncomp;
    std::vector<int> stack{static_cast<int>(s) + 1};
    comp[s] = ncomp;
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      for (const int w : g[v - 1])
        if (!comp[w - 1]) {
          comp[w - 1] = ncomp;
          stack.push_back(w);
        }
    }
  }
  ASSERT_EQ(ncomp, 3);
  for (const int iredu : {1, 2}) {
    const std::vector<int> num = renumber(g, iredu);
    if (num == identity(g.size())) continue;  // kept: nothing to check
    for (int k = 1; k <= ncomp; ++k) {
      int lo = INT32_MAX, hi = 0, count = 0;
      for (size_t i = 0; i < g.size(); ++i)
        if (comp[i] == k) {
          lo = std::min(lo, num[i]);
          hi = std::max(hi, num[i]);
          ++count;
        }
      EXPECT_EQ(hi - lo + 1, count) << "component " << k << " mode " << iredu;
    }
  }
}

// Breadth-first levels (distance + 1) from node s, 0 for nodes not reached.
std::vector<int> bfsLevels(const Graph& g, int s) {
  std::vector<int> lvl(g.size(), 0), q{s};
  lvl[s - 1] = 1;
  for (size_t p = 0; p < q.size(); ++p)
    for (const int w : g[q[p] - 1])
      if (!lvl[w - 1]) {
        lvl[w - 1] = lvl[q[p] - 1] + 1;
        q.push_back(w);
      }
  return lvl;
}

// The pseudo-diameter: both structures complete and breadth-first from their roots, the end in
// the last level of the start structure, the level work array cleared. From node 16 of this
// graph a candidate deeper than the start structure is first abandoned for its width; it must
// still give the levels of every node.
TEST_F(Gpsren, PseudoDiameterStructures) {
  const int pairs[][2] = {{1, 2},   {1, 3},   {1, 14},  {1, 18},  {2, 4},   {2, 6},   {2, 7},
                          {2, 8},   {2, 18},  {2, 27},  {3, 4},   {3, 16},  {4, 5},   {4, 18},
                          {4, 19},  {5, 10},  {5, 12},  {5, 15},  {5, 17},  {5, 21},  {6, 9},
                          {6, 13},  {6, 21},  {7, 20},  {8, 11},  {9, 22},  {11, 18}, {11, 23},
                          {12, 20}, {13, 24}, {13, 28}, {14, 28}, {15, 24}, {17, 21}, {24, 25},
                          {25, 26}, {25, 29}};
  Graph g(29);
  for (const auto& p : pairs) edge(g, p[0], p[1]);
  const Graph extra = grid(7, 5, true);
  for (const auto& [graph, starts] : {std::pair{g, std::vector<int>{14, 1, 5}},
                                      std::pair{extra, std::vector<int>{18, 1}}}) {
    const int n = static_cast<int>(graph.size());
    int mcon = 0;
    for (const auto& row : graph) mcon = std::max(mcon, static_cast<int>(row.size()));
    engineState().RENCTL.MCON = mcon;
    std::vector<int> table(static_cast<size_t>(n) * mcon, 0), deg(n);
    for (int i = 0; i < n; ++i) {
      int k = 0;
      for (const int j : graph[i]) table[static_cast<size_t>(k++) * n + i] = j;
      deg[i] = static_cast<int>(graph[i].size());
    }
    for (const int s0 : starts) {
      SCOPED_TRACE(s0);
      std::vector<int> lvl(n, 0), l1(n, 0), l2(n, 0), queue(n);
      int start = s0, end = 0, choice = 0;
      GPSDIA(start, end, table.data(), n, deg.data(), lvl.data(), l1.data(), l2.data(),
             queue.data(), choice);
      const std::vector<int> fromStart = bfsLevels(graph, start), fromEnd = bfsLevels(graph, end);
      EXPECT_EQ(l1, fromStart);
      EXPECT_EQ(l2, fromEnd);
      const int depth = *std::max_element(fromStart.begin(), fromStart.end());
      EXPECT_EQ(engineState().RENCTL.IDPTH, depth);
      EXPECT_EQ(*std::max_element(fromEnd.begin(), fromEnd.end()), depth);
      EXPECT_EQ(fromStart[end - 1], depth);
      EXPECT_EQ(lvl, std::vector<int>(n, 0));
      EXPECT_TRUE(choice == 1 || choice == 2);
    }
  }
}

// The listing: heading, connection table, mapping rows, the measures in I5 (asterisks above
// 99999).
TEST_F(Gpsren, Listing) {
  engineState().IOUNIT.IDBG(1) = 1;
  const Graph g = scrambled(grid(40, 30, true), 6);
  renumber(g, 1);
  const std::string text = listing();
  EXPECT_NE(text.find("* BANDWIDTH OPTIMISATION (GIBBS ET AL) *"), std::string::npos);
  EXPECT_NE(text.find("CONNECTION   MATRIX1200 ROWS   8 COLUMNS"), std::string::npos);
  EXPECT_NE(text.find("   I   IOLD  RENUM  NDEG"), std::string::npos);
  EXPECT_NE(text.find("COEF.BELOW SKYLINE BEFORE RENUMBERING IPF1 = *****"), std::string::npos);
  const RenctlBlock& R = engineState().RENCTL;
  char line[80];
  std::snprintf(line, sizeof line, "MAX.SEMI-BANDWIDTH AFTER  RENUMBERING IBW2 = %5d", R.IBW2);
  EXPECT_NE(text.find(line), std::string::npos) << line;
}

// The measures of a scrambled numbering and of its reverse against the test's own measure.
TEST(Prfbnd, BandwidthAndProfileOfANumberingAndItsReverse) {
  const Graph g = scrambled(grid(4, 3, true), 11);
  const int n = static_cast<int>(g.size());
  int mcon = 0;
  for (const auto& row : g) mcon = std::max(mcon, static_cast<int>(row.size()));
  std::vector<int> table(static_cast<size_t>(n) * mcon, 0), deg(n);
  for (int i = 0; i < n; ++i) {
    int k = 0;
    for (const int j : g[i]) table[static_cast<size_t>(k++) * n + i] = j;
    deg[i] = static_cast<int>(g[i].size());
  }
  std::vector<int> num(n);
  std::mt19937 rng(5);
  std::iota(num.begin(), num.end(), 1);
  std::shuffle(num.begin(), num.end(), rng);
  std::vector<int> rev(n);
  RENREV(num.data(), rev.data(), n);
  for (int i = 0; i < n; ++i) EXPECT_EQ(rev[i], n - num[i] + 1);
  for (const auto* v : {&num, &rev}) {
    const Measure want = measure(g, *v);
    int bw = -1, pf = -1;
    PRFBND(table.data(), deg.data(), v->data(), n, bw, pf);
    EXPECT_EQ(bw, want.bw);
    EXPECT_EQ(pf, want.pf);
  }
  // In place, twice: the numbering itself again.
  std::vector<int> twice = num;
  RENREV(twice.data(), twice.data(), n);
  RENREV(twice.data(), twice.data(), n);
  EXPECT_EQ(twice, num);
}

}  // namespace

/*
 * Tests how edges are chosen for splitting and how elements are coded from them. LAYNUM numbers
 * the nodes by distance from the walls, LAYSPL or WALSPL then writes new node numbers into a mark
 * array that runs parallel to the adjacency columns, MIDCRD places those nodes, and EDGCOD turns
 * the marks into a six-bit code per element that DECBIT decodes. The calls depend on that order,
 * since each takes arrays filled by an earlier one. Expected results are worked out independently
 * here from plane numbers, element corners and edge sets, mostly on slabs between two walls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "meshops/tetrefine.h"
#include "tetrefine_capture.h"
#include "tetrefine_meshgen.h"

namespace {

using refinetest::buildIndex;
using refinetest::Capture;
using refinetest::Index;
using refinetest::Mesh;

// The layer value that LAYNUM leaves at a node it cannot reach from a wall.
constexpr int kUnset = -16384;
// Bit k of an edge code stands for the edge between the two corners in entry k, so the order of
// this table fixes the meaning of the codes. Code 33, for example, is bits 0 and 5: edges 1-2 and
// 3-4.
constexpr int kEdgeCorners[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};

// Split type and sub-element count of an edge code, classified here from the pattern of the
// marked edges.
struct Split {
  int nsub, type;
  bool operator==(const Split&) const = default;
};
// Sorts the six edges into marked and unmarked ones and counts the marked edges at each corner;
// the number of marked edges and how they touch then give the split. The node numbers matter in
// one case alone, a path of three edges, where they decide between four and five pieces.
Split classify(int code, const int* nodes) {
  std::vector<std::pair<int, int>> on, off;
  // Indexed by corner number 1 to 4; entry 0 stays unused, which is why the counts below run over
  // cnt + 1 to cnt + 5.
  int cnt[5] = {};
  for (int k = 0; k < 6; ++k) {
    const std::pair<int, int> e = {kEdgeCorners[k][0], kEdgeCorners[k][1]};
    if (code & (1 << k)) {
      on.push_back(e);
      ++cnt[e.first];
      ++cnt[e.second];
    } else {
      off.push_back(e);
    }
  }
  auto share = [](std::pair<int, int> a, std::pair<int, int> b) {
    return a.first == b.first || a.first == b.second || a.second == b.first || a.second == b.second;
  };
  switch (on.size()) {
    case 0:
      return {1, 0};
    case 1:
      return {2, 1};
    case 2:
      return share(on[0], on[1]) ? Split{3, 23} : Split{4, 24};
    case 3: {
      // Three edges around one face leave exactly one corner untouched, as code 11 does with
      // corner 4. Three edges meeting in a corner give that corner a count of 3, as code 7 does
      // with corner 1. What passes both tests is a path, with counts 1, 2, 2, 1.
      if (std::count(cnt + 1, cnt + 5, 0) == 1) return {4, 31};
      if (std::count(cnt + 1, cnt + 5, 3) == 1) return {4, 32};
      // A path: five pieces when a face with two marked edges is cut from a middle corner of
      // the path (its far corner with the lower number).
      for (int skip = 1; skip <= 4; ++skip) {
        // The marked edges lying in the face opposite corner skip. A path has two faces with two
        // marked edges; the other faces are passed over.
        std::vector<std::pair<int, int>> in;
        for (auto e : on) {
          if (e.first != skip && e.second != skip) in.push_back(e);
        }
        if (in.size() != 2) continue;
        int common = 0;
        for (int c : {in[0].first, in[0].second}) {
          // The corner where the two edges meet. The other two ends, p and q, are the candidates
          // from which the face's remaining quadrilateral is cut.
          if (c == in[1].first || c == in[1].second) common = c;
        }
        const int p = in[0].first == common ? in[0].second : in[0].first;
        const int q = in[1].first == common ? in[1].second : in[1].first;
        const int lower = nodes[p - 1] < nodes[q - 1] ? p : q;
        // A count of 2 means a middle corner of the path. One such face is enough for five pieces,
        // so the search stops at the first.
        if (cnt[lower] == 2) return {5, 33};
      }
      return {4, 34};
    }
    case 4:
      // With four marked edges the two unmarked ones either meet in a corner or lie opposite each
      // other. Both give six pieces, so the type is what tells them apart.
      return share(off[0], off[1]) ? Split{6, 41} : Split{6, 42};
    case 5:
      return {7, 5};
    default:
      return {8, 6};
  }
}

TEST(TetRefineDecbit, EveryCodeUnderEveryNumbering) {
  // All 24 orders of four node numbers.
  std::vector<int> nodes = {3, 8, 11, 20};
  int checked33 = 0, checked34 = 0;
  do {
    for (int code = 0; code < 64; ++code) {
      int flags[6] = {-1, -1, -1, -1, -1, -1}, nsub = -1, type = -1, ierr = -1;
      DECBIT(code, nodes.data(), flags, nsub, type, ierr);
      ASSERT_EQ(ierr, 0) << code;
      for (int k = 0; k < 6; ++k) EXPECT_EQ(flags[k], (code >> k) & 1) << code << " flag " << k;
      EXPECT_EQ((Split{nsub, type}), classify(code, nodes.data())) << "code " << code;
      checked33 += type == 33;
      checked34 += type == 34;
    }
  } while (std::next_permutation(nodes.begin(), nodes.end()));
  // Both outcomes for a path must have come up at least once, otherwise the comparison with
  // classify would say nothing about the choice between them.
  EXPECT_GT(checked33, 0);
  EXPECT_GT(checked34, 0);
}

TEST(TetRefineDecbit, NamedCodesAndTheDecodingLimit) {
  const int up[4] = {1, 2, 3, 4};
  struct Case {
    int code;
    Split expected;
  };
  for (const Case& c :
       std::vector<Case>{{0, {1, 0}}, {7, {4, 32}}, {11, {4, 31}}, {33, {4, 24}}, {63, {8, 6}}}) {
    int flags[6], nsub = 0, type = 0, ierr = 0;
    DECBIT(c.code, up, flags, nsub, type, ierr);
    EXPECT_EQ((Split{nsub, type}), c.expected) << c.code;
  }
  // Code 13: the path 4-1-2-3. With corner numbers 1..4 the diagonal 1-3 starts at the lower
  // middle corner (1 below 3): five pieces; numbered the other way round, four.
  int flags[6], nsub = 0, type = 0, ierr = 0;
  DECBIT(13, up, flags, nsub, type, ierr);
  EXPECT_EQ((Split{nsub, type}), (Split{5, 33}));
  // Corner 1 now carries number 4, corner 2 number 3, corner 3 number 1 and corner 4 number 2. In
  // face 1-2-3 the lower end is corner 3, in face 1-2-4 it is corner 4. Both are ends of the path,
  // so no face is cut from a middle corner and four pieces remain.
  const int down[4] = {4, 3, 1, 2};
  DECBIT(13, down, flags, nsub, type, ierr);
  EXPECT_EQ((Split{nsub, type}), (Split{4, 34}));
  // Six edges give codes 0 to 63, so 64 is the first value above the range and -1 the first below
  // it.
  for (int bad : {64, -1, 100}) {
    Capture cap;
    ierr = 0;
    DECBIT(bad, up, flags, nsub, type, ierr);
    EXPECT_EQ(ierr, 1) << bad;
    EXPECT_EQ(cap.texts('E'),
              std::vector<std::string>{"Programming Error: DECBIT, decoding limit exceeded"});
  }
}

// A slab of k element layers between two walls, with its adjacency.
struct Slab {
  int nx, ny, k;
  Mesh m;
  Index ix;
  Slab(int nx_, int ny_, int k_) : nx(nx_), ny(ny_), k(k_), m(refinetest::box(nx_, ny_, k_)) {
    ix = buildIndex(m.elem, m.nn(), 4);
  }
  int plane(int n) const { return refinetest::planeOf(n, nx, ny); }
  // Layers to the nearer wall. With k = 5 the planes 0 to 5 have depths 0, 1, 2, 2, 1, 0, so an
  // odd k has two middle planes of equal depth.
  int depth(int n) const { return std::min(plane(n), k - plane(n)); }
};

TEST(TetRefineLayers, SlabLayersFromBothWallsWithMidMarksInTheMiddle) {
  for (int k = 1; k <= 6; ++k) {
    Slab s(3, 2, k);
    const int nn = s.m.nn(), nnz = s.ix.nnz, lrow = nn + 1;
    // Filled with -9, which is no valid result, so that a node LAYNUM failed to write would show
    // up in both comparisons.
    std::vector<int> mid(nn, -9), layer(nn, -9);
    LAYNUM(mid.data(), layer.data(), s.ix.col.data(), s.ix.rowbeg.data(), s.m.ncls.data(), nnz,
           lrow, nn);
    for (int n = 1; n <= nn; ++n) {
      EXPECT_EQ(layer[n - 1], s.depth(n)) << "k " << k << " node " << n;
      // For odd k both middle planes carry the mark: k = 3 has depths 0, 1, 1, 0 and k / 2 = 1.
      // With k = 1 the two walls are themselves the middle, so each node has layer 0 and is
      // marked.
      EXPECT_EQ(mid[n - 1], s.depth(n) == k / 2 ? 1 : 0) << "k " << k << " node " << n;
    }
    EXPECT_EQ(*std::max_element(layer.begin(), layer.end()), k / 2);
  }
}

TEST(TetRefineLayers, UnreachableNodeKeepsTheUnsetLayer) {
  Slab s(2, 2, 2);
  // One more interior node that no element reaches.
  const int nn = s.m.nn() + 1;
  std::vector<int> elem = s.m.elem, ncls = s.m.ncls;
  ncls.push_back(0);
  // Built with one node more than the elements name. The extra node's row holds just itself, so no
  // path leads to it from a wall.
  const Index ix = buildIndex(elem, nn, 4);
  std::vector<int> mid(nn), layer(nn);
  LAYNUM(mid.data(), layer.data(), ix.col.data(), ix.rowbeg.data(), ncls.data(), ix.nnz, nn + 1,
         nn);
  EXPECT_EQ(layer[nn - 1], kUnset);
  EXPECT_EQ(mid[nn - 1], 0);
  EXPECT_EQ(layer[0], 0);
}

// The edges LAYSPL should mark: between adjacent planes whose ends lie in different layers, the
// nearer end less than the tag min(P, H - P) deep (P the mid-plane depth), when P >= LMIN and
// P < H.
std::set<std::pair<int, int>> expectedLayerEdges(const Slab& s, int nt, int lmin) {
  std::set<std::pair<int, int>> out;
  // The half count rounds up: NT = 3 gives H = 2. For k = 6 and NT = 8, H is 4, P is 3 and the tag
  // is min(3, 1) = 1, so just the edges between a wall and the plane next to it are split.
  const int h = (nt + 1) / 2, p = s.k / 2;
  if (p < lmin || p >= h) return out;
  const int tag = std::min(p, h - p);
  for (auto [a, b] : refinetest::edges(s.m)) {
    // The depth test drops edges across the middle of a slab with odd k. With k = 3, planes 1 and
    // 2 are neighbours but both have depth 1.
    if (std::abs(s.plane(a) - s.plane(b)) != 1 || s.depth(a) == s.depth(b)) continue;
    if (std::min(s.depth(a), s.depth(b)) < tag) out.insert({a, b});
  }
  return out;
}

TEST(TetRefineLayers, LayerSplitMarksTheThroughThicknessEdges) {
  struct Case {
    int k, nt, lmin;
    bool marksAll;  // every edge between adjacent planes
  };
  // The cases cover both sides of each limit. With k = 4 and NT = 8 the mid-plane depth is 2, so
  // LMIN = 2 still splits everything and LMIN = 3 splits nothing; with k = 4 and NT = 4, P equals
  // H and nothing is marked either.
  const std::vector<Case> cases = {
      {2, 4, 0, true}, {4, 8, 0, true},  {4, 8, 1, true},  {6, 12, 0, true},
      {2, 8, 0, true}, {6, 8, 0, false}, {3, 4, 0, false}, {4, 4, 0, false},
      {4, 8, 2, true}, {4, 8, 3, false}, {2, 3, 2, false},
  };
  for (const Case& c : cases) {
    Slab s(3, 2, c.k);
    const int nn = s.m.nn(), nnz = s.ix.nnz, lrow = nn + 1;
    std::vector<int> mid(nn), layer(nn), tag(nn), mark(nnz, 77);  // LAYSPL clears the marks
    LAYNUM(mid.data(), layer.data(), s.ix.col.data(), s.ix.rowbeg.data(), s.m.ncls.data(), nnz,
           lrow, nn);
    int nadd = -1;
    LAYSPL(c.nt, c.lmin, nadd, mid.data(), mark.data(), tag.data(), layer.data(), s.ix.col.data(),
           s.ix.rowbeg.data(), s.m.ncls.data(), nnz, lrow, nn);
    const auto expected = expectedLayerEdges(s, c.nt, c.lmin);
    std::set<std::pair<int, int>> marked;
    std::set<int> numbers;
    for (int i = 1; i <= nn; ++i) {
      for (int q = s.ix.rowbeg[i - 1]; q < s.ix.rowbeg[i]; ++q) {
        const int m = mark[q - 1];
        if (m == 0) continue;
        const int j = s.ix.col[q - 1];
        // An edge has an entry in the rows of both its ends, and the mark may stand in just one of
        // them. LAYSPL uses the row of the deeper end, not of the lower node number.
        EXPECT_GT(s.depth(i), s.depth(j)) << "marked in the deeper end's row";
        marked.insert({std::min(i, j), std::max(i, j)});
        numbers.insert(m);
      }
    }
    const std::string name = "k " + std::to_string(c.k) + " NT " + std::to_string(c.nt) + " LMIN " +
                             std::to_string(c.lmin);
    EXPECT_EQ(marked, expected) << name;
    EXPECT_EQ(nadd, static_cast<int>(expected.size())) << name;
    if (c.marksAll) {
      int between = 0;
      for (auto [a, b] : refinetest::edges(s.m)) between += std::abs(s.plane(a) - s.plane(b)) == 1;
      EXPECT_EQ(nadd, between) << name;
    } else if (c.lmin >= (c.nt + 1) / 2) {
      EXPECT_EQ(nadd, 0) << name;
    }
    // New numbers NN+1 .. NN+NADD, each once.
    EXPECT_EQ(static_cast<int>(numbers.size()), nadd) << name;
    // Without new nodes the set is empty and has no first or last element to read.
    if (nadd > 0) {
      EXPECT_EQ(*numbers.begin(), nn + 1) << name;
      EXPECT_EQ(*numbers.rbegin(), nn + nadd) << name;
    }
  }
}

// A slab with its wall-face graph.
struct WalledSlab : Slab {
  std::vector<int> faces;
  Index wall;
  std::set<std::pair<int, int>> wallEdges;
  WalledSlab(int nx_, int ny_, int k_) : Slab(nx_, ny_, k_) {
    faces = refinetest::wallFaces(m, nx, ny, k);
    // The wall graph is built with the node count of the whole mesh, so row n means the same node
    // here and in ix. A node on no wall face has a row holding just itself.
    wall = buildIndex(faces, m.nn(), 3);
    for (size_t f = 0; f < faces.size(); f += 3) {
      for (int a = 0; a < 3; ++a) {
        // The remainder leads from the third corner back to the first. The lower number goes first
        // so that an edge met from two faces is stored once and can be looked up from either end.
        const int u = faces[f + a], v = faces[f + (a + 1) % 3];
        wallEdges.insert({std::min(u, v), std::max(u, v)});
      }
    }
  }
};

TEST(TetRefineWalls, WallEdgeTestAsATable) {
  WalledSlab s(2, 2, 1);
  // Nodes 1, 2 share a wall face on the plane z = 0; 1 and 10 (above 1) share none.
  ASSERT_TRUE(s.wallEdges.count({1, 2}));
  ASSERT_FALSE(s.wallEdges.count({1, 10}));
  struct Case {
    int i, j, ci, cj, expected;
  };
  // A pair without a common wall face gives 0 whatever its classes, as 1-10 shows with two ends of
  // class 3. On a wall face the result is 1 when an end has class 1, and 2 for the pairs 3-3 and
  // 2-3. Case 2-1 asks with the higher number first.
  const std::vector<Case> cases = {
      {1, 10, 1, 1, 0}, {1, 2, 1, 1, 1}, {2, 1, 1, 3, 1},
      {1, 2, 3, 3, 2},  {1, 2, 2, 3, 2}, {1, 10, 3, 3, 0},
  };
  const int nnzw = s.wall.nnz, lroww = s.m.nn() + 1, nn = s.m.nn();
  for (const Case& c : cases) {
    std::vector<int> ncls = s.m.ncls;
    ncls[c.i - 1] = c.ci;
    ncls[c.j - 1] = c.cj;
    int result = -1;
    WALEDG(s.wall.col.data(), s.wall.rowbeg.data(), nnzw, lroww, ncls.data(), nn, c.i, c.j, result);
    EXPECT_EQ(result, c.expected) << c.i << "-" << c.j << " classes " << c.ci << "," << c.cj;
  }
}

TEST(TetRefineWalls, WallSplitMarksInteriorEdgesJoiningTwoWalls) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, int>> classes;  // node, class
  };
  // Nodes 1 and 10 join the two walls through the interior; node 5 is in the middle of the
  // bottom wall, node 14 in the middle of the top one.
  const std::vector<Case> cases = {
      {"two walls of class 1", {}},      {"both ends of class 3", {{1, 3}, {10, 3}}},
      {"one end of class 3", {{10, 3}}}, {"an interface node", {{14, 2}}},
      {"an interior node", {{5, 0}}},
  };
  for (const Case& c : cases) {
    WalledSlab s(2, 2, 1);
    std::vector<int> ncls = s.m.ncls;
    for (auto [n, cls] : c.classes) ncls[n - 1] = cls;
    const int nn = s.m.nn(), nnz = s.ix.nnz;
    auto wallClass = [&](int n) { return ncls[n - 1] == 1 || ncls[n - 1] == 3; };
    // Rows of nodes that are not wall nodes are cleared whole; the caller's 0 elsewhere.
    std::vector<int> mark(nnz, 0);
    for (int i = 1; i <= nn; ++i) {
      if (!wallClass(i)) {
        // 55 stands for leftover marks; the comparison below expects 0 in these rows, so WALSPL
        // has to have cleared them.
        for (int q = s.ix.rowbeg[i - 1]; q < s.ix.rowbeg[i]; ++q) mark[q - 1] = 55;
      }
    }
    int nadd = -1;
    WALSPL(nadd, mark.data(), s.wall.rowbeg.data(), s.wall.col.data(), s.ix.col.data(),
           s.ix.rowbeg.data(), ncls.data(), s.wall.nnz, nnz, nn);
    int expectedCount = 0, next = nn;
    for (int i = 1; i <= nn; ++i) {
      for (int q = s.ix.rowbeg[i - 1]; q < s.ix.rowbeg[i]; ++q) {
        const int j = s.ix.col[q - 1];
        // An edge is split when both ends are wall nodes, they are not both of class 3 and they
        // share no wall face. The condition j > i puts the mark in the row of the lower node
        // number, once per edge.
        const bool split = j > i && wallClass(i) && wallClass(j) &&
                           !(ncls[i - 1] == 3 && ncls[j - 1] == 3) && !s.wallEdges.count({i, j});
        if (split) ++expectedCount;
        // New nodes are numbered in the order in which the rows are walked, so next advances with
        // each split edge and starts from NN.
        EXPECT_EQ(mark[q - 1], split ? ++next : 0) << c.name << ": " << i << "-" << j;
      }
    }
    EXPECT_EQ(nadd, expectedCount) << c.name;
    EXPECT_GT(nadd, 0) << c.name;
  }
}

TEST(TetRefineWalls, MidPointNodesTheirClassesFlagsAndInterfaceWarnings) {
  WalledSlab s(2, 2, 2);
  const int nn = s.m.nn(), nnz = s.ix.nnz;
  std::vector<int> ncls = s.m.ncls;
  // Edges: 1-2 on the bottom wall, 1-10 from the wall inwards, 10-11 and 13-14 between nodes
  // of the middle plane made interface (2) and interface-and-wall (3) nodes.
  ncls[10 - 1] = 2;
  ncls[11 - 1] = 2;
  ncls[13 - 1] = 3;
  ncls[14 - 1] = 2;
  const std::vector<std::pair<int, int>> split = {{1, 2}, {1, 10}, {10, 11}, {13, 14}};
  std::vector<int> mark(nnz, 0);
  for (size_t e = 0; e < split.size(); ++e) {
    const int q = refinetest::entryOf(s.ix, split[e].first, split[e].second);
    ASSERT_GT(q, 0);
    // The mark is the number of the new node itself. This mesh has 27 nodes, so the four edges get
    // 28 to 31, and MIDCRD can place each node by its mark.
    mark[q - 1] = nn + 1 + static_cast<int>(e);
  }
  const int nmax = nn + 4;
  // The class and flag arrays need room for the new nodes, because MIDCRD writes their entries
  // behind those of the old ones.
  ncls.resize(nmax, 0);
  std::vector<int> flag(nmax, 0);
  flag[1 - 1] = flag[2 - 1] = 1;  // 1-2: both flagged
  flag[10 - 1] = 1;               // 1-10: both flagged, but not a wall edge
  std::vector<float> xo(nmax, -1), yo(nmax, -1), zo(nmax, -1);
  Capture cap;
  MIDCRD(s.wall.rowbeg.data(), s.wall.col.data(), s.m.x.data(), s.m.y.data(), s.m.z.data(),
         xo.data(), yo.data(), zo.data(), mark.data(), s.ix.rowbeg.data(), s.ix.col.data(),
         flag.data(), ncls.data(), s.wall.nnz, nnz, nmax, nn, nn);
  for (int n = 1; n <= nn; ++n) {
    EXPECT_EQ(xo[n - 1], s.m.x[n - 1]);
    EXPECT_EQ(zo[n - 1], s.m.z[n - 1]);
  }
  for (size_t e = 0; e < split.size(); ++e) {
    const int m = nn + 1 + static_cast<int>(e), a = split[e].first, b = split[e].second;
    EXPECT_FLOAT_EQ(xo[m - 1], 0.5f * (s.m.x[a - 1] + s.m.x[b - 1])) << m;
    EXPECT_FLOAT_EQ(yo[m - 1], 0.5f * (s.m.y[a - 1] + s.m.y[b - 1])) << m;
    EXPECT_FLOAT_EQ(zo[m - 1], 0.5f * (s.m.z[a - 1] + s.m.z[b - 1])) << m;
  }
  // Just the middle of 1-2 becomes a wall node, since that edge lies on a wall face. Edge 1-10
  // also starts at a wall node but leads inwards, so its middle has class 0.
  EXPECT_EQ(std::vector<int>(ncls.begin() + nn, ncls.end()), (std::vector<int>{1, 0, 0, 0}));
  // The flag passes on when both ends carry it, whether or not the edge is on a wall: 1-2 and 1-10
  // do, 10-11 has one flagged end and 13-14 none.
  EXPECT_EQ(std::vector<int>(flag.begin() + nn, flag.end()), (std::vector<int>{1, 1, 0, 0}));
  // One warning each for 10-11, with classes 2 and 2, and 13-14, with 3 and 2. Edge 1-10 gives
  // none because node 1 is a plain wall node.
  EXPECT_EQ(cap.texts('W'), (std::vector<std::string>(2, "WARNING: Interface being split.")));
  EXPECT_EQ(cap.messages.size(), 2u);
}

// The element codes that a set of marked edges gives, computed from the element corners.
std::vector<int> codesOf(const Mesh& m, const std::set<std::pair<int, int>>& marked) {
  std::vector<int> codes(m.ne(), 0);
  for (int e = 1; e <= m.ne(); ++e) {
    for (int k = 0; k < 6; ++k) {
      const int a = m.corner(e, kEdgeCorners[k][0]), b = m.corner(e, kEdgeCorners[k][1]);
      if (marked.count({std::min(a, b), std::max(a, b)})) codes[e - 1] |= 1 << k;
    }
  }
  return codes;
}

TEST(TetRefineCodes, CountingModeAddsTheSubElementsOfAMarkedSlab) {
  for (auto [k, nt] : std::vector<std::pair<int, int>>{{2, 4}, {4, 8}, {6, 8}}) {
    Slab s(3, 3, k);
    const int nn = s.m.nn(), ne = s.m.ne(), nnz = s.ix.nnz, lrow = nn + 1;
    const int nlist = static_cast<int>(s.ix.lmnd.size());
    std::vector<int> mid(nn), layer(nn), tag(nn), mark(nnz);
    LAYNUM(mid.data(), layer.data(), s.ix.col.data(), s.ix.rowbeg.data(), s.m.ncls.data(), nnz,
           lrow, nn);
    int nadd = 0;
    LAYSPL(nt, 0, nadd, mid.data(), mark.data(), tag.data(), layer.data(), s.ix.col.data(),
           s.ix.rowbeg.data(), s.m.ncls.data(), nnz, lrow, nn);
    ASSERT_GT(nadd, 0);
    std::set<std::pair<int, int>> marked;
    for (int i = 1; i <= nn; ++i) {
      // Starts one past the row's beginning to skip the node's own entry.
      for (int q = s.ix.rowbeg[i - 1] + 1; q < s.ix.rowbeg[i]; ++q) {
        const int j = s.ix.col[q - 1];
        if (mark[q - 1] != 0) marked.insert({std::min(i, j), std::max(i, j)});
      }
    }
    const std::vector<int> expectedCodes = codesOf(s.m, marked);
    int expectedAdded = 0;
    for (int e = 1; e <= ne; ++e) {
      const int nodes[4] = {s.m.corner(e, 1), s.m.corner(e, 2), s.m.corner(e, 3), s.m.corner(e, 4)};
      // An element is replaced by its pieces, so it adds one less than their number and an
      // unmarked one adds nothing. An element with one corner on one plane and three on the next
      // has three marked edges meeting in a corner: four pieces, three of them extra.
      expectedAdded += classify(expectedCodes[e - 1], nodes).nsub - 1;
    }
    for (int mode : {3, 4}) {
      std::vector<int> code(ne, -1);
      int naddel = -1, ierr = -1;
      EDGCOD(mode, naddel, mark.data(), s.ix.col.data(), s.ix.rowbeg.data(), s.m.elem.data(),
             code.data(), s.ix.lmnd.data(), s.ix.lmndad.data(), nnz, lrow, nn, ne, nlist, ne, ierr);
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(code, expectedCodes) << "k " << k;
      EXPECT_EQ(naddel, expectedAdded) << "k " << k << " mode " << mode;
    }
    // These modes are refused with status 2 as soon as an element has a marked edge. With no marks
    // at all the same modes succeed and give zero codes.
    for (int mode : {0, 1, 2, 5}) {
      std::vector<int> code(ne), none(nnz, 0);
      int naddel = 0, ierr = -1;
      EDGCOD(mode, naddel, mark.data(), s.ix.col.data(), s.ix.rowbeg.data(), s.m.elem.data(),
             code.data(), s.ix.lmnd.data(), s.ix.lmndad.data(), nnz, lrow, nn, ne, nlist, ne, ierr);
      EXPECT_EQ(ierr, 2) << mode;
      EDGCOD(mode, naddel, none.data(), s.ix.col.data(), s.ix.rowbeg.data(), s.m.elem.data(),
             code.data(), s.ix.lmnd.data(), s.ix.lmndad.data(), nnz, lrow, nn, ne, nlist, ne, ierr);
      EXPECT_EQ(ierr, 0) << mode;
      EXPECT_EQ(code, std::vector<int>(ne, 0));
    }
  }
}

TEST(TetRefineCodes, AnEdgeMarkedInBothRowsIsRefused) {
  Slab s(1, 1, 1);
  const int nn = s.m.nn(), ne = s.m.ne(), nnz = s.ix.nnz, lrow = nn + 1;
  const int nlist = static_cast<int>(s.ix.lmnd.size());
  std::vector<int> mark(nnz, 0), code(ne);
  // Edge 1-2 is marked in the row of node 1 and again in the row of node 2, against the rule that
  // one row holds the mark. EDGCOD has to report this with status 1.
  mark[refinetest::entryOf(s.ix, 1, 2) - 1] = nn + 1;
  mark[refinetest::entryOf(s.ix, 2, 1) - 1] = nn + 1;
  Capture cap;
  int naddel = 0, ierr = 0;
  EDGCOD(3, naddel, mark.data(), s.ix.col.data(), s.ix.rowbeg.data(), s.m.elem.data(), code.data(),
         s.ix.lmnd.data(), s.ix.lmndad.data(), nnz, lrow, nn, ne, nlist, ne, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(cap.texts('E'), std::vector<std::string>{"ERROR EDGCOD: Edge marked in both rows"});
}

}  // namespace

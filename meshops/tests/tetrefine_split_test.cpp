#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "meshops/tetrefine.h"
#include "tetrefine_capture.h"
#include "tetrefine_chain.h"
#include "tetrefine_meshgen.h"

namespace {

using namespace refinetest;

constexpr int kEdgeCorners[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};

double volumeOf(const std::vector<float>& x, const std::vector<float>& y,
                const std::vector<float>& z, const int* t) {
  std::array<double, 3> p[4];
  for (int k = 0; k < 4; ++k) p[k] = {x[t[k] - 1], y[t[k] - 1], z[t[k] - 1]};
  return refinetest::volume6(p[0], p[1], p[2], p[3]) / 6.0;
}

// A mesh whose marked edges carry mid nodes numbered from NN+1 in the order given, with the
// index, marks, codes and coordinates that SPLELM reads.
struct Marked {
  Mesh m;  // coordinates grown by the mid nodes
  int nn0 = 0;
  Index ix;
  std::vector<int> mark, code;
  std::map<std::pair<int, int>, int> mid;  // edge (lo, hi) -> mid node
  int naddel = 0;

  Marked(const Mesh& base, const std::vector<std::pair<int, int>>& edges, bool rowOfHigh = false)
      : m(base), nn0(base.nn()) {
    ix = buildIndex(m.elem, nn0, 4);
    mark.assign(static_cast<size_t>(ix.nnz), 0);
    int next = nn0;
    for (size_t i = 0; i < edges.size(); ++i) {
      const int lo = std::min(edges[i].first, edges[i].second);
      const int hi = std::max(edges[i].first, edges[i].second);
      const int n = ++next;
      mid[{lo, hi}] = n;
      // Marks sit in either row; EDGMID finds them in both.
      const bool high = rowOfHigh ? i % 2 == 0 : false;
      mark[refinetest::entryOf(ix, high ? hi : lo, high ? lo : hi) - 1] = n;
      m.x.push_back(0.5f * (m.x[lo - 1] + m.x[hi - 1]));
      m.y.push_back(0.5f * (m.y[lo - 1] + m.y[hi - 1]));
      m.z.push_back(0.5f * (m.z[lo - 1] + m.z[hi - 1]));
      m.ncls.push_back(0);
    }
    code.assign(static_cast<size_t>(m.ne()), 0);
    int ierr = 0;
    const int nlist = static_cast<int>(ix.lmnd.size()), ne = m.ne(), lrow = nn0 + 1;
    EDGCOD(3, naddel, mark.data(), ix.col.data(), ix.rowbeg.data(), m.elem.data(), code.data(),
           ix.lmnd.data(), ix.lmndad.data(), ix.nnz, lrow, nn0, ne, nlist, ne, ierr);
    EXPECT_EQ(ierr, 0);
  }

  // Writing mode; the output with its unwritten columns cut off.
  std::vector<int> write(int& ierr, int nold = -1, int nemax = -1) {
    const int ne = m.ne();
    if (nemax < 0) nemax = ne + naddel;
    if (nold < 0) nold = m.nn();
    std::vector<int> out(static_cast<size_t>(4 * std::max(nemax, 1)), 0);
    int nnew = m.nn() - nn0, one = 1, write = 1, noPrint = 0;
    const int lrow = nn0 + 1, total = m.nn();
    const float ar = 1e30f;
    SPLELM(write, nnew, m.elem.data(), out.data(), code.data(), mark.data(), ix.rowbeg.data(),
           ix.col.data(), m.x.data(), m.y.data(), m.z.data(), m.ncls.data(), &one, &one, one, one,
           lrow, ix.nnz, ne, nemax, total, nold, ar, ar, noPrint, ierr);
    size_t used = 0;
    while (used < out.size() && out[used] != 0) used += 4;
    out.resize(used);
    return out;
  }
};

// One tetrahedron of a fixed shape whose corners take the given global numbers.
Mesh oneTet(const std::array<int, 4>& numbers) {
  static constexpr float p[4][3] = {
      {0, 0, 0}, {0.2f, 1.3f, 0.1f}, {1.1f, 0.1f, 0}, {0.3f, 0.2f, 1.2f}};
  Mesh m = refinetest::labelled(p, numbers.data(), 4);
  m.elem.assign(numbers.begin(), numbers.end());
  return m;
}

// Every face of the pieces occurs twice inside the parent or once on a parent face; the
// parent's faces are covered by pieces of the same total area.
void expectTiling(const Mesh& m, const std::vector<int>& pieces, const int* parent,
                  const std::map<std::pair<int, int>, int>& mid, const std::string& name) {
  std::map<Triple, int> faces;
  for (size_t s = 0; s < pieces.size(); s += 4) {
    for (const auto& f : kFaceCorners) {
      ++faces[sorted(pieces[s + f[0] - 1], pieces[s + f[1] - 1], pieces[s + f[2] - 1])];
    }
  }
  // Nodes of each parent face: its corners and the mids of its edges.
  std::vector<std::set<int>> onFace(4);
  for (int k = 0; k < 4; ++k) {
    for (int s = 0; s < 3; ++s) onFace[k].insert(parent[kFaceCorners[k][s] - 1]);
    for (int s = 0; s < 3; ++s) {
      const int a = parent[kFaceCorners[k][s] - 1], b = parent[kFaceCorners[k][(s + 1) % 3] - 1];
      const auto it = mid.find({std::min(a, b), std::max(a, b)});
      if (it != mid.end()) onFace[k].insert(it->second);
    }
  }
  for (const auto& [t, count] : faces) {
    int home = -1;
    for (int k = 0; k < 4; ++k) {
      if (onFace[k].count(t[0]) && onFace[k].count(t[1]) && onFace[k].count(t[2])) home = k;
    }
    EXPECT_EQ(count, home >= 0 ? 1 : 2) << name << ": face " << t[0] << " " << t[1] << " " << t[2];
  }
  (void)m;
}

TEST(TetRefineSplit, EveryCodeUnderEveryNumberingTilesTheParent) {
  std::array<int, 4> numbers = {1, 2, 3, 4};
  int orders = 0;
  do {
    ++orders;
    for (int code = 1; code < 64; ++code) {
      std::vector<std::pair<int, int>> edges;
      for (int k = 0; k < 6; ++k) {
        if (code & (1 << k)) {
          edges.push_back({numbers[kEdgeCorners[k][0] - 1], numbers[kEdgeCorners[k][1] - 1]});
        }
      }
      // Mid numbers in local edge order, or reversed for every other numbering.
      if (orders % 2 == 0) std::reverse(edges.begin(), edges.end());
      Marked mk(oneTet(numbers), edges, orders % 3 == 0);
      ASSERT_EQ(mk.code[0], code);
      int flags[6], nsub = 0, type = 0, ierr = 0;
      DECBIT(code, numbers.data(), flags, nsub, type, ierr);
      const std::string name = "code " + std::to_string(code) + " type " + std::to_string(type) +
                               " numbers " + std::to_string(numbers[0]) +
                               std::to_string(numbers[1]) + std::to_string(numbers[2]) +
                               std::to_string(numbers[3]);
      const std::vector<int> pieces = mk.write(ierr);
      ASSERT_EQ(ierr, 0) << name;
      ASSERT_EQ(static_cast<int>(pieces.size() / 4), nsub) << name;
      const double parent = volumeOf(mk.m.x, mk.m.y, mk.m.z, numbers.data());
      ASSERT_GT(parent, 0.0);
      const bool keepsSign = type == 1 || type == 23 || type == 24 || type == 33 || type == 34;
      std::set<int> allowed(numbers.begin(), numbers.end());
      for (const auto& [edge, n] : mk.mid) allowed.insert(n);
      double sum = 0.0;
      for (size_t s = 0; s < pieces.size(); s += 4) {
        const double v = volumeOf(mk.m.x, mk.m.y, mk.m.z, &pieces[s]);
        sum += std::fabs(v);
        EXPECT_GT(std::fabs(v), 1e-3 * parent) << name << " piece " << s / 4 + 1;
        if (keepsSign) {
          EXPECT_GT(v, 0.0) << name << " piece " << s / 4 + 1;
        }
        for (size_t k = 0; k < 4; ++k) {
          EXPECT_TRUE(allowed.count(pieces[s + k])) << name;
        }
      }
      EXPECT_NEAR(sum, parent, 1e-6 * parent) << name;
      expectTiling(mk.m, pieces, numbers.data(), mk.mid, name);
    }
  } while (std::next_permutation(numbers.begin(), numbers.end()));
  EXPECT_EQ(orders, 24);
}

// Two tetrahedra on the face A B C, apexes D above and E below; the nine edges of the pair
// marked in every combination, under several numberings and corner orders.
TEST(TetRefineSplit, ElementsSharingAFaceCutItAlike) {
  static constexpr float p[5][3] = {
      {0, 0, 0}, {1, 0, 0}, {0.3f, 1, 0}, {0.4f, 0.3f, 1}, {0.35f, 0.4f, -0.9f}};
  enum { A, B, C, D, E };
  static constexpr int pairEdges[9][2] = {{A, B}, {B, C}, {C, A}, {A, D}, {B, D},
                                          {C, D}, {A, E}, {B, E}, {C, E}};
  const std::vector<std::array<int, 5>> numberings = {
      {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {3, 1, 2, 5, 4}, {2, 5, 1, 3, 4},
      {4, 3, 5, 1, 2}, {1, 4, 2, 5, 3}, {5, 1, 4, 2, 3}, {2, 3, 4, 1, 5},
  };
  int variant = 0;
  for (const auto& label : numberings) {
    ++variant;
    Mesh base = refinetest::labelled(p, label.data(), 5);
    // Corner orders rotate with the variant.
    std::array<int, 4> t1 = {label[A], label[B], label[C], label[D]};
    std::array<int, 4> t2 = {label[E], label[C], label[B], label[A]};
    std::rotate(t1.begin(), t1.begin() + variant % 4, t1.end());
    std::rotate(t2.begin(), t2.begin() + (variant / 2) % 4, t2.end());
    base.elem = {t1[0], t1[1], t1[2], t1[3], t2[0], t2[1], t2[2], t2[3]};
    const double v1 = std::fabs(volumeOf(base.x, base.y, base.z, t1.data()));
    const double v2 = std::fabs(volumeOf(base.x, base.y, base.z, t2.data()));
    const std::set<int> faceCorners = {label[A], label[B], label[C]};
    for (int marking = 0; marking < 512; ++marking) {
      std::vector<std::pair<int, int>> edges;
      for (int i = 0; i < 9; ++i) {
        if (marking & (1 << i)) edges.push_back({label[pairEdges[i][0]], label[pairEdges[i][1]]});
      }
      Marked mk(base, edges, variant % 2 == 1);
      int ierr = 0;
      const std::vector<int> pieces = mk.write(ierr);
      ASSERT_EQ(ierr, 0);
      int flags[6], nsub1 = 0, type = 0;
      DECBIT(mk.code[0], t1.data(), flags, nsub1, type, ierr);
      // Pieces of the first element: column 1 and the first nsub1 - 1 after the two.
      std::set<int> onShared = faceCorners;
      for (int i = 0; i < 3; ++i) {
        if (marking & (1 << i)) {
          const int a = label[pairEdges[i][0]], b = label[pairEdges[i][1]];
          onShared.insert(mk.mid.at({std::min(a, b), std::max(a, b)}));
        }
      }
      std::set<Triple> cut[2];
      double sum = 0.0;
      const int count = static_cast<int>(pieces.size() / 4);
      for (int s = 1; s <= count; ++s) {
        const int* t = &pieces[static_cast<size_t>(4 * (s - 1))];
        const int owner = s == 1 || (s >= 3 && s < 3 + nsub1 - 1) ? 0 : 1;
        sum += std::fabs(volumeOf(mk.m.x, mk.m.y, mk.m.z, t));
        for (const auto& f : kFaceCorners) {
          const int a = t[f[0] - 1], b = t[f[1] - 1], c = t[f[2] - 1];
          if (onShared.count(a) && onShared.count(b) && onShared.count(c)) {
            cut[owner].insert(sorted(a, b, c));
          }
        }
      }
      EXPECT_EQ(cut[0], cut[1]) << "variant " << variant << " marking " << marking;
      EXPECT_NEAR(sum, v1 + v2, 1e-6 * (v1 + v2))
          << "variant " << variant << " marking " << marking;
    }
  }
}

TEST(TetRefineSplit, WritingModeCopiesUncodedElementsAndTheirClasses) {
  const Mesh m = refinetest::box(2, 1, 1);
  Marked mk(m, {});
  const int ne = m.ne(), nemax = ne, lci = ne, lco = ne, lrow = m.nn() + 1, nn = m.nn();
  std::vector<int> ecin(ne), ecout(ne, -1), out(4 * ne, 0);
  for (int e = 0; e < ne; ++e) ecin[e] = e % 4;
  int nnew = 0, ierr = -1, write = 1, noPrint = 0;
  const float ar = 1.5f;
  SPLELM(write, nnew, m.elem.data(), out.data(), mk.code.data(), mk.mark.data(),
         mk.ix.rowbeg.data(), mk.ix.col.data(), mk.m.x.data(), mk.m.y.data(), mk.m.z.data(),
         mk.m.ncls.data(), ecin.data(), ecout.data(), lci, lco, lrow, mk.ix.nnz, ne, nemax, nn, nn,
         ar, ar, noPrint, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(out, m.elem);
  for (int e = 0; e < ne; ++e) EXPECT_EQ(ecout[e], ecin[e] == 1 ? 2 : ecin[e]) << e;
}

TEST(TetRefineSplit, WritingModeStopsAtItsCapacityAndKeepsWhatItWrote) {
  const std::array<int, 4> numbers = {1, 2, 3, 4};
  Marked mk(oneTet(numbers), {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}});
  Capture cap;
  int ierr = 0;
  const std::vector<int> pieces = mk.write(ierr, -1, 5);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(pieces.size(), 20u);
  EXPECT_EQ(cap.texts('E'), std::vector<std::string>{"SPLELM: Mesh refinement programming error"});
}

TEST(TetRefineSplit, CodesThatDoNotMatchTheMarksAreRefused) {
  const std::array<int, 4> numbers = {1, 2, 3, 4};
  struct Case {
    std::string name;
    int code;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"an edge coded but not marked", 3, "SPLELM: Mesh refinement programming error"},
      {"a code beyond six bits", 64, "Programming Error: DECBIT, decoding limit exceeded"},
  };
  for (const Case& c : cases) {
    Marked mk(oneTet(numbers), {{1, 2}});
    mk.code[0] = c.code;
    Capture cap;
    int ierr = 0;
    mk.write(ierr);
    EXPECT_EQ(ierr, 1) << c.name;
    EXPECT_EQ(cap.texts('E'), std::vector<std::string>{c.text}) << c.name;
  }
}

TEST(TetRefineSplit, WritingModeReportsTheNewNodeCount) {
  Marked mk(oneTet({1, 2, 3, 4}), {{1, 2}});
  const int ne = 1, nemax = 2, one = 1, lrow = 5, nn = 5, print = 1;
  std::vector<int> out(8);
  int nnew = 1234, ierr = 0, noClass = 0;
  const float ar = 10;
  Capture cap;
  SPLELM(one, nnew, mk.m.elem.data(), out.data(), mk.code.data(), mk.mark.data(),
         mk.ix.rowbeg.data(), mk.ix.col.data(), mk.m.x.data(), mk.m.y.data(), mk.m.z.data(),
         mk.m.ncls.data(), &noClass, &noClass, one, one, lrow, mk.ix.nnz, ne, nemax, nn, nn, ar, ar,
         print, ierr);
  EXPECT_EQ(cap.texts('I'), std::vector<std::string>{"Number of new nodes =     1234"});
}

// Checking mode on one marked tetrahedron with limits that every piece breaks or none does.
struct Check {
  int nnew = -1, ierr = -1;
  std::vector<int> mark;
};
Check check(Marked& mk, const std::vector<int>& ncls, float armax, int mode = 2) {
  const int ne = mk.m.ne(), lrow = mk.nn0 + 1, nn = mk.m.nn(), one = 1, noPrint = 0;
  std::vector<int> out(4);
  int noClass = 0;
  Check c;
  c.mark = mk.mark;
  c.nnew = 3;
  SPLELM(mode, c.nnew, mk.m.elem.data(), out.data(), mk.code.data(), c.mark.data(),
         mk.ix.rowbeg.data(), mk.ix.col.data(), mk.m.x.data(), mk.m.y.data(), mk.m.z.data(),
         ncls.data(), &noClass, &noClass, one, one, lrow, mk.ix.nnz, ne, one, nn, nn, armax, armax,
         noPrint, c.ierr);
  return c;
}

TEST(TetRefineSplit, CheckingModeMarksEveryEdgeOfABadElement) {
  Marked mk(oneTet({1, 2, 3, 4}), {{2, 3}});
  std::vector<int> ncls(mk.m.nn(), 0);
  // Within the limits: nothing changes.
  Check c = check(mk, ncls, 1e30f);
  EXPECT_EQ(c.ierr, 0);
  EXPECT_EQ(c.nnew, 0);
  EXPECT_EQ(c.mark, mk.mark);
  // Every piece bad: the five unmarked edges get new nodes 6..10 in the row of their lower end.
  c = check(mk, ncls, 0.5f);
  EXPECT_EQ(c.nnew, 5);
  const std::vector<std::pair<int, int>> added = {{1, 2}, {1, 3}, {1, 4}, {2, 4}, {3, 4}};
  for (size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(c.mark[refinetest::entryOf(mk.ix, added[i].first, added[i].second) - 1],
              6 + static_cast<int>(i));
    EXPECT_EQ(c.mark[refinetest::entryOf(mk.ix, added[i].second, added[i].first) - 1], 0);
  }
  // Mode 3 counts on from the caller's count.
  c = check(mk, ncls, 0.5f, 3);
  EXPECT_EQ(c.nnew, 8);
  // One corner on an interface still splits; two (of class 2 or 3) leave the element alone.
  ncls[0] = 2;
  EXPECT_EQ(check(mk, ncls, 0.5f).nnew, 5);
  for (int second : {2, 3}) {
    ncls[3] = second;
    c = check(mk, ncls, 0.5f);
    EXPECT_EQ(c.nnew, 0) << second;
    EXPECT_EQ(c.mark, mk.mark) << second;
  }
}

// Worst aspect ratio of the tetrahedron a b c d by the textbook definition: longest edge over
// the smallest height, scaled to 1 for the regular tetrahedron.
double aspectRatio(const std::array<double, 3>* p) {
  auto sub = [](const std::array<double, 3>& u, const std::array<double, 3>& v) {
    return std::array<double, 3>{u[0] - v[0], u[1] - v[1], u[2] - v[2]};
  };
  auto norm = [](const std::array<double, 3>& u) {
    return std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  };
  double lmax = 0;
  for (const auto& e : kEdgeCorners) lmax = std::max(lmax, norm(sub(p[e[0] - 1], p[e[1] - 1])));
  const double vol = std::fabs(refinetest::volume6(p[0], p[1], p[2], p[3])) / 6.0;
  double hmin = 1e300;
  for (const auto& f : kFaceCorners) {
    const auto u = sub(p[f[1] - 1], p[f[0] - 1]), v = sub(p[f[2] - 1], p[f[0] - 1]);
    const std::array<double, 3> n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                     u[0] * v[1] - u[1] * v[0]};
    hmin = std::min(hmin, 3.0 * vol / (0.5 * norm(n)));
  }
  return lmax / (hmin * std::sqrt(1.5));
}

// The inner diagonal of a six-edge split: the pair of mids that every inner piece holds.
std::pair<int, int> innerDiagonal(const std::vector<int>& pieces) {
  std::map<int, int> seen;
  for (size_t s = 16; s < pieces.size(); s += 4) {
    for (size_t k = 0; k < 4; ++k) ++seen[pieces[s + k]];
  }
  std::vector<int> all4;
  for (auto [n, count] : seen) {
    if (count == 4) all4.push_back(n);
  }
  return all4.size() == 2 ? std::pair<int, int>{all4[0], all4[1]} : std::pair<int, int>{0, 0};
}

TEST(TetRefineSplit, SixEdgeSplitTakesTheBestDiagonalAmongThoseItMayTry) {
  // Corners 1..4 with the mid of (1,4) right above the mid of (2,3): the third diagonal is the
  // short one.
  Mesh m;
  m.x = {0, 1, 0, 1};
  m.y = {0, 0, 1, 1};
  m.z = {0, 0, 0, 2};
  m.ncls.assign(4, 0);
  m.elem = {1, 2, 3, 4};
  // Mids of edges 1..6 numbered 5, 7, 8, 9, 10, 6: edges 1 and 6 (the first diagonal) lowest.
  Marked mk(m, {{1, 2}, {3, 4}, {1, 3}, {1, 4}, {2, 3}, {2, 4}});
  const int midOfEdge[7] = {0, 5, 7, 8, 9, 10, 6};
  // Measures computed here: the larger aspect ratio of the two probe pieces of each diagonal.
  static constexpr int probe[4][2][4] = {
      {}, {{1, 6, 2, 4}, {1, 6, 5, 4}}, {{2, 5, 1, 4}, {2, 5, 6, 4}}, {{3, 4, 1, 2}, {3, 4, 6, 2}}};
  auto at = [&](int n) {
    return std::array<double, 3>{mk.m.x[n - 1], mk.m.y[n - 1], mk.m.z[n - 1]};
  };
  int best = 0;
  double bestMeasure = 1e300;
  for (int d = 1; d <= 3; ++d) {
    double worst = 0;
    for (const auto& q : probe[d]) {
      const std::array<double, 3> pts[4] = {at(midOfEdge[q[0]]), at(midOfEdge[q[1]]),
                                            at(midOfEdge[q[2]]), at(midOfEdge[q[3]])};
      worst = std::max(worst, aspectRatio(pts));
    }
    if (worst < bestMeasure) {
      bestMeasure = worst;
      best = d;
    }
  }
  ASSERT_EQ(best, 3);
  struct Case {
    int nold;
    int d;
  };
  // All mids above NOLD: every diagonal is tried. Four mids up to NOLD (5..8): only the first
  // diagonal has both its mids there. All six up to NOLD: all are tried again.
  for (const Case& c : std::vector<Case>{{4, 3}, {8, 1}, {10, 3}}) {
    int ierr = 0;
    const std::vector<int> pieces = mk.write(ierr, c.nold);
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(pieces.size(), 32u);
    const int a = midOfEdge[c.d], b = midOfEdge[7 - c.d];
    EXPECT_EQ(innerDiagonal(pieces), (std::pair<int, int>{std::min(a, b), std::max(a, b)}))
        << "NOLD " << c.nold;
  }
}

TEST(TetRefineSplit, RefinementChainOnASlab) {
  const int nx = 3, ny = 3, k = 2, nt = 4;
  const float armax0 = 3.0f;
  const refinetest::Refined r = refinetest::refineSlab(nx, ny, k, nt, armax0);
  const Mesh& out = r.out;
  const int nn = out.nn(), ne = out.ne();
  ASSERT_GT(ne, 0);
  // Inversion check on the result.
  const Index ix = buildIndex(out.elem, nn, 4);
  std::vector<int> work(ne);
  int ierr = -1;
  const int nlist = static_cast<int>(ix.lmnd.size());
  INVCHK(ix.lmndad.data(), ix.lmnd.data(), out.elem.data(), work.data(), out.x.data(), out.y.data(),
         out.z.data(), nn, nlist, ne, ne, ierr);
  EXPECT_EQ(ierr, 0);
  // Volume kept, and every interior face shared by two elements.
  double sum = 0;
  for (int e = 1; e <= ne; ++e) sum += std::fabs(refinetest::elementVolume(out, e));
  const double box = double{nx} * ny * k;
  EXPECT_NEAR(sum, box, 1e-6 * box);
  std::map<Triple, int> faces;
  for (int e = 1; e <= ne; ++e) {
    for (const auto& f : kFaceCorners) {
      ++faces[sorted(out.corner(e, f[0]), out.corner(e, f[1]), out.corner(e, f[2]))];
    }
  }
  auto onBoundary = [&](const Triple& t) {
    for (auto coord : {&out.x, &out.y, &out.z}) {
      const double hi = coord == &out.x ? nx : coord == &out.y ? ny : k;
      for (double plane : {0.0, hi}) {
        bool all = true;
        for (int n : t) all = all && (*coord)[n - 1] == plane;
        if (all) return true;
      }
    }
    return false;
  };
  for (const auto& [t, count] : faces) EXPECT_EQ(count, onBoundary(t) ? 1 : 2);
  // NT layers through the thickness: node planes every k / NT, and every element within one
  // of the layers between them.
  std::set<float> planes(out.z.begin(), out.z.end());
  EXPECT_EQ(planes.size(), static_cast<size_t>(nt + 1));
  const double layer = double{k} / nt;
  for (int e = 1; e <= ne; ++e) {
    double lo = 1e9, hi = -1e9;
    for (int c = 1; c <= 4; ++c) {
      lo = std::min(lo, double{out.z[out.corner(e, c) - 1]});
      hi = std::max(hi, double{out.z[out.corner(e, c) - 1]});
    }
    EXPECT_LE(hi - lo, layer + 1e-6) << "element " << e;
  }
  // Quality: the closure acted (the plain layer split alone leaves pieces above the limit) and
  // every piece is now within it.
  EXPECT_GT(r.closureNodes, 0);
  const refinetest::Refined plain = refinetest::refineSlab(nx, ny, k, nt, armax0, 0);
  auto worst = [](const Mesh& mesh) {
    double w = 0;
    for (int e = 1; e <= mesh.ne(); ++e) {
      std::array<double, 3> p[4];
      for (int c = 1; c <= 4; ++c) {
        const int n = mesh.corner(e, c);
        p[c - 1] = {mesh.x[n - 1], mesh.y[n - 1], mesh.z[n - 1]};
      }
      w = std::max(w, aspectRatio(p));
    }
    return w;
  };
  EXPECT_GT(worst(plain.out), armax0);
  EXPECT_LT(worst(out), armax0);
  Capture cap;
  QUALRP(out.x.data(), out.y.data(), out.z.data(), out.elem.data(), nn, ne, 1);
  ASSERT_EQ(cap.texts('I').size(), 2u);
  float largest = 0;
  std::sscanf(cap.texts('I')[0].c_str() + 22, "%*d %*d %f", &largest);
  EXPECT_NEAR(largest, worst(out), 0.05);
  EXPECT_LT(largest, armax0);
}

}  // namespace

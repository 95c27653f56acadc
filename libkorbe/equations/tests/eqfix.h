// Fixtures of the equation-system tests: a work array, the numbering and sparse pattern of a
// tetrahedron box worked out by brute force from the connectivity, and small dense tools.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "control/randio.h"
#include "equations/tests/tetbox.h"
#include "unitio/fview.h"

namespace eqfix {

// An 8-byte aligned work array of `words` 4-byte words; word i is a[i - 1].
struct Work {
  std::vector<double> store;
  int32_t* a;
  int words;
  explicit Work(int w) : store(static_cast<size_t>(w) / 2 + 2, 0.0), words(w) {
    a = reinterpret_cast<int32_t*>(store.data());
  }
  int32_t* at(int64_t word) { return &F1<int32_t>(a)(word); }
};

// Element-group blocks of the elements of a box, one group after the other (group g takes the
// next nele[g] elements), written on the element-data file IUEL (opened here with index INDE
// of LINDEL words): the control words of a 3-freedom solid group, the array starts for a block
// read at LNU with its LM rows (ndf[g] words each) from word LMOFF, the element nodes (nnm[g]
// of them) in the first words of each row, every other word FILL. Returns the block lengths.
inline std::vector<int> writeGroupBlocks(const tetbox::Mesh& box, const std::vector<int>& nnm,
                                         const std::vector<int>& nele,
                                         const std::vector<int>& ndf, int LMOFF, int FILL,
                                         int LNU, int* A, int* INDE, int IUEL, int IOUT,
                                         int LINDEL) {
  std::vector<int> lest(nnm.size());
  int first = 0;
  for (size_t g = 0; g < nnm.size(); ++g) {
    lest[g] = LMOFF - 1 + ndf[g] * nele[g] + 8;
    std::vector<int> blk(static_cast<size_t>(lest[g]), FILL);
    F1<int> B(blk.data(), lest[g]);
    B(6) = 10, B(8) = 123, B(11) = nele[g], B(16) = nnm[g], B(19) = 3, B(20) = ndf[g];
    B(36) = LNU;
    B(43) = LNU + LMOFF - 1;
    for (int e = 1; e <= nele[g]; ++e)
      for (int k = 1; k <= nnm[g]; ++k) B(LMOFF - 1 + ndf[g] * (e - 1) + k) = box.node(first + e, k);
    if (g == 0) RANDIO(A, INDE, IUEL, IOUT, lest[0], LINDEL);
    const int krec = static_cast<int>(g) + 1, nw = lest[g];
    RANDWR(blk.data(), INDE, IUEL, IOUT, krec, nw, LINDEL);
    first += nele[g];
  }
  return lest;
}

// Equation numbers of a box with NSF = 3: freedom j of node n (1-based) is free when an
// element uses n and (n, j) is not held; free freedoms are numbered in the node order `order`
// (node order(p) numbered p-th), freedoms of a node in row order. 0 for fixed.
inline std::vector<int> bruteNumbering(const tetbox::Mesh& m,
                                       const std::set<std::pair<int, int>>& held,
                                       const std::vector<int>& order, int& neq) {
  std::vector<int> id(static_cast<size_t>(m.nsn) * 3, 0);
  F2<int> ID(id.data(), 3, m.nsn);
  F1<const char> unused(m.unused.data(), m.nsn);
  neq = 0;
  for (const int n : order)
    for (int j = 1; j <= 3; ++j)
      if (!unused(n) && !held.count({n, j})) ID(j, n) = ++neq;
  return id;
}

// The upper-triangle pattern from the connectivity: every pair of free freedoms of two nodes
// of one element (one node twice included).
inline std::vector<std::vector<int>> brutePattern(const tetbox::Mesh& m, const std::vector<int>& id,
                                                  int neq) {
  std::vector<std::set<int>> rows(neq + 1);
  F2<const int> ID(id.data(), 3, m.nsn);
  for (int e = 1; e <= m.nele; ++e)
    for (int a = 1; a <= m.nnm; ++a)
      for (int b = 1; b <= m.nnm; ++b)
        for (int j = 1; j <= 3; ++j)
          for (int l = 1; l <= 3; ++l) {
            if (m.node(e, a) == 0 || m.node(e, b) == 0) continue;
            const int r = ID(j, m.node(e, a));
            const int c = ID(l, m.node(e, b));
            if (r > 0 && c >= r) rows[r].insert(c);
          }
  std::vector<std::vector<int>> v(neq + 1);
  for (int r = 1; r <= neq; ++r) v[r].assign(rows[r].begin(), rows[r].end());
  return v;
}

// Compares IA/JA (1-based arrays held 0-based) with a pattern; returns "" or a description.
inline std::string comparePattern(const std::vector<std::vector<int>>& pat, const int* ia_,
                                  const int* ja_) {
  const int neq = static_cast<int>(pat.size()) - 1;
  F1<const int> IA(ia_), JA(ja_);
  int pos = 1;
  for (int r = 1; r <= neq; ++r) {
    if (IA(r) != pos)
      return "row " + std::to_string(r) + " starts at " + std::to_string(IA(r)) + ", expected " +
             std::to_string(pos);
    for (const int c : pat[r]) {
      if (JA(pos) != c)
        return "row " + std::to_string(r) + " position " + std::to_string(pos) + ": column " +
               std::to_string(JA(pos)) + ", expected " + std::to_string(c);
      ++pos;
    }
  }
  if (IA(neq + 1) != pos)
    return "IA(NEQ+1) = " + std::to_string(IA(neq + 1)) + ", expected " + std::to_string(pos);
  return "";
}

// A random symmetric matrix of order n, packed by rows (upper triangle).
inline std::vector<double> randomPacked(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> s(static_cast<size_t>(n) * (n + 1) / 2);
  for (double& v : s) v = u(rng);
  return s;
}

// Entry (i, j) (1-based, either order) of a packed symmetric matrix of order n.
inline double packedAt(const std::vector<double>& s, int n, int i, int j) {
  if (i > j) std::swap(i, j);
  return F1<const double>(s.data())((i - 1) * n - i * (i - 1) / 2 + j);
}

}  // namespace eqfix

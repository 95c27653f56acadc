// Generated systems of the benchmarks: the node graph of a tetrahedral box mesh (each cube cut
// into six tetrahedra along its main diagonal: every point couples to its neighbours along the
// grid lines, the three face diagonals (+1, +1) and the cube diagonal (+1, +1, +1), both ways,
// up to 14 neighbours), and a symmetric positive definite matrix with the pattern of linear
// elasticity on that mesh (three unknowns per node, numbered node by node). Compressed rows,
// 1-based, the diagonal first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace meshbench {

struct Pattern {
  int n = 0;
  std::vector<int> ia, ja;
  std::vector<double> a;  // empty for a graph
  std::vector<int> node;  // node of each row (systems)
};

inline int nodeId(int side, int x, int y, int z) { return 1 + x + side * (y + side * z); }

// The neighbours of point (x, y, z) in increasing node order, the point itself included.
inline std::vector<int> stencil(int side, int x, int y, int z) {
  static const int offs[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0},
                                 {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
  std::vector<int> s{nodeId(side, x, y, z)};
  for (int sgn : {-1, 1})
    for (const auto& o : offs) {
      const int a = x + sgn * o[0], b = y + sgn * o[1], c = z + sgn * o[2];
      if (a < 0 || b < 0 || c < 0 || a >= side || b >= side || c >= side) continue;
      s.push_back(nodeId(side, a, b, c));
    }
  return s;
}

// The node graph of a side^3 grid: full rows, or the upper half.
inline Pattern meshGraph(int side, bool upperOnly) {
  Pattern p;
  p.n = side * side * side;
  p.ia.reserve(p.n + 1);
  p.ja.reserve(static_cast<size_t>(p.n) * (upperOnly ? 8 : 15));
  p.ia.push_back(1);
  for (int z = 0; z < side; ++z)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const std::vector<int> s = stencil(side, x, y, z);
        p.ja.push_back(s[0]);
        for (size_t k = 1; k < s.size(); ++k)
          if (!upperOnly || s[k] > s[0]) p.ja.push_back(s[k]);
        p.ia.push_back(static_cast<int>(p.ja.size()) + 1);
      }
  return p;
}

// Three unknowns per node on the node graph: off-diagonal values -1 / (1 + (i + j) % 5) (a
// symmetric function of the pair), diagonal 1 + the sum of the row's magnitudes (diagonally
// dominant). Full rows (other entries by increasing column) or the upper half.
inline Pattern elasticityLike(int side, bool upperOnly) {
  const int nodes = side * side * side;
  Pattern p;
  p.n = 3 * nodes;
  p.ia.reserve(p.n + 1);
  p.ja.reserve(static_cast<size_t>(p.n) * (upperOnly ? 23 : 45));
  p.a.reserve(p.ja.capacity());
  p.ia.push_back(1);
  auto value = [](int i, int j) { return -1.0 / (1 + (i + j) % 5); };
  for (int z = 0; z < side; ++z)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        std::vector<int> s = stencil(side, x, y, z);
        std::vector<int> sorted(s.begin(), s.end());
        std::sort(sorted.begin(), sorted.end());
        for (int c = 0; c < 3; ++c) {
          const int i = 3 * (s[0] - 1) + c + 1;
          double sum = 0;
          for (int nb : sorted)
            for (int d = 0; d < 3; ++d) {
              const int j = 3 * (nb - 1) + d + 1;
              if (j != i) sum += -value(i, j);
            }
          p.ja.push_back(i);
          p.a.push_back(1.0 + sum);
          for (int nb : sorted)
            for (int d = 0; d < 3; ++d) {
              const int j = 3 * (nb - 1) + d + 1;
              if (j == i || (upperOnly && j < i)) continue;
              p.ja.push_back(j);
              p.a.push_back(value(i, j));
            }
          p.ia.push_back(static_cast<int>(p.ja.size()) + 1);
          p.node.push_back(s[0]);
        }
      }
  return p;
}

}  // namespace meshbench

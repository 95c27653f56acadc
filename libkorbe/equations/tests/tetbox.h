// Generated tetrahedron boxes for the equation-system tests and benchmarks, and the node
// connection tables that the element-group input builds from them.
//
// A box of nx x ny x nz cubes, each cut into six tetrahedra along its main diagonal (every
// tetrahedron runs from the cube's low corner to its high corner through two edges in the
// order of a permutation of x, y, z). With 10 nodes the mid-side nodes sit on the grid of half
// steps. Only the nodes that some tetrahedron uses are numbered, in lexicographic order of
// the half-step grid (x fastest); `spare` adds nodes that no element uses, spread through the
// numbering.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace tetbox {

struct Mesh {
  int nsn = 0;                             // nodes
  int nnm = 4;                             // nodes per element (4 or 10)
  int nele = 0;                            // elements
  std::vector<int> conn;                   // element e's nodes at conn[(e - 1) * nnm + k - 1]
  std::vector<std::array<double, 3>> xyz;  // coordinates of node n at xyz[n - 1]
  std::vector<char> unused;                // unused[n - 1]: no element uses node n
  int node(int e, int k) const { return conn[static_cast<size_t>(e - 1) * nnm + (k - 1)]; }
};

// Every `spare`-th numbered position (when spare > 0) becomes a node that no element uses.
inline Mesh box(int nx, int ny, int nz, int nnm, int spare = 0) {
  const int gx = 2 * nx + 1, gy = 2 * ny + 1, gz = 2 * nz + 1;
  auto g = [&](int i, int j, int k) { return (int64_t{k} * gy + j) * gx + i; };
  static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  // Tetrahedra on the half-step grid (corners at even indices).
  std::vector<std::array<int64_t, 10>> tets;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        for (const auto& p : perms) {
          int c[4][3];
          c[0][0] = 2 * i, c[0][1] = 2 * j, c[0][2] = 2 * k;
          for (int s = 1; s <= 3; ++s) {
            for (int d = 0; d < 3; ++d) c[s][d] = c[s - 1][d];
            c[s][p[s - 1]] += 2;
          }
          std::array<int64_t, 10> t{};
          for (int s = 0; s < 4; ++s) t[s] = g(c[s][0], c[s][1], c[s][2]);
          // Mid-side nodes of the edges 1-2, 2-3, 3-1, 1-4, 2-4, 3-4.
          static const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
          for (int m = 0; m < 6; ++m) {
            const int* a = c[edges[m][0]];
            const int* b = c[edges[m][1]];
            t[4 + m] = g((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
          }
          tets.push_back(t);
        }

  std::vector<int> number(static_cast<size_t>(gx) * gy * gz, 0);
  for (const auto& t : tets)
    for (int s = 0; s < nnm; ++s) number[t[s]] = 1;
  Mesh m;
  m.nnm = nnm;
  m.nele = static_cast<int>(tets.size());
  for (int k = 0; k < gz; ++k)
    for (int j = 0; j < gy; ++j)
      for (int i = 0; i < gx; ++i) {
        const int64_t q = g(i, j, k);
        if (!number[q]) continue;
        if (spare > 0 && (m.nsn + 1) % spare == 0) {
          ++m.nsn;  // a node outside every element, next to this one
          m.xyz.push_back({0.5 * i + 0.25, 0.5 * j, 0.5 * k});
          m.unused.push_back(1);
        }
        number[q] = ++m.nsn;
        m.xyz.push_back({0.5 * i, 0.5 * j, 0.5 * k});
        m.unused.push_back(0);
      }
  m.conn.reserve(tets.size() * nnm);
  for (const auto& t : tets)
    for (int s = 0; s < nnm; ++s) m.conn.push_back(number[t[s]]);
  return m;
}

// The same mesh with node n renamed perm[n - 1] (perm a permutation of 1..nsn).
inline Mesh relabel(const Mesh& m, const std::vector<int>& perm) {
  Mesh r = m;
  for (int n = 1; n <= m.nsn; ++n) {
    r.xyz[perm[n - 1] - 1] = m.xyz[n - 1];
    r.unused[perm[n - 1] - 1] = m.unused[n - 1];
  }
  for (int& n : r.conn) n = perm[n - 1];
  return r;
}

// Distinct neighbours of every node, ascending (neighbours[n - 1]).
inline std::vector<std::vector<int>> neighbours(const Mesh& m) {
  std::vector<std::set<int>> s(m.nsn);
  for (int e = 1; e <= m.nele; ++e)
    for (int a = 1; a <= m.nnm; ++a)
      for (int b = 1; b <= m.nnm; ++b)
        if (m.node(e, a) != m.node(e, b)) s[m.node(e, a) - 1].insert(m.node(e, b));
  std::vector<std::vector<int>> v(m.nsn);
  for (int n = 0; n < m.nsn; ++n) v[n].assign(s[n].begin(), s[n].end());
  return v;
}

// The number of distinct neighbours of every node (counts[n - 1]), through the elements of
// each node; fast enough for boxes of millions of nodes.
inline std::vector<int> connectionCounts(const Mesh& m) {
  std::vector<int64_t> start(static_cast<size_t>(m.nsn) + 1, 0);
  for (const int n : m.conn) ++start[n];
  for (int n = 1; n <= m.nsn; ++n) start[n] += start[n - 1];
  // The elements of node n are inc[start[n - 1] .. start[n] - 1].
  std::vector<int> inc(m.conn.size());
  {
    std::vector<int64_t> fill(start.begin(), start.end() - 1);
    for (int e = 1; e <= m.nele; ++e)
      for (int k = 1; k <= m.nnm; ++k) inc[fill[m.node(e, k) - 1]++] = e;
  }
  std::vector<int> counts(m.nsn, 0);
#pragma omp parallel
  {
    std::vector<int> mark(static_cast<size_t>(m.nsn) + 1, 0);
#pragma omp for schedule(static)
    for (int n = 1; n <= m.nsn; ++n) {
      int c = 0;
      for (int64_t q = start[n - 1]; q < start[n]; ++q)
        for (int k = 1; k <= m.nnm; ++k) {
          const int b = m.node(inc[q], k);
          if (b != n && mark[b] != n) mark[b] = n, ++c;
        }
      counts[n - 1] = c;
    }
  }
  return counts;
}

// The node connection table as the element-group input leaves it for models below class 4:
// nsn rows x mcon columns (column by column), each row its neighbours ascending, ended by 0.
inline std::vector<int> connectionTable(const Mesh& m, int& mcon) {
  const auto nb = neighbours(m);
  mcon = 1;
  for (const auto& r : nb) mcon = std::max(mcon, static_cast<int>(r.size()));
  std::vector<int> t(static_cast<size_t>(m.nsn) * mcon, 0);
  for (int n = 1; n <= m.nsn; ++n)
    for (size_t k = 0; k < nb[n - 1].size(); ++k)
      t[(n - 1) + k * static_cast<size_t>(m.nsn)] = nb[n - 1][k];
  return t;
}

}  // namespace tetbox

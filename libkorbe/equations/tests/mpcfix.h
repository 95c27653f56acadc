// Fixture of the constraint tests: two tetrahedron boxes whose meshes do not match, the lower
// one clamped at its bottom, the upper one overlapping it a little, with every node of the
// upper box's bottom tied to the lower tetrahedron that holds it. The engine input file of the
// model is written here (constraint cards included), and the test side works everything out
// again by itself: the volume coordinates of the ties, the numbering and the structure of the
// condensed system, and dense matrices of order 3 NSN for T^T K T.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "equations/tests/tetbox.h"
#include "input/tests/inputfix.h"
#include "unitio/fview.h"

namespace mpcfix {

using kortest::fmt;
using Vec3 = std::array<double, 3>;

// One tie: slave node, the four corners of its master tetrahedron, their volume coordinates.
struct Tie {
  int slave;
  int master[4];
  double L[4];
};

// Solves the 3 x 3 system M x = b (Cramer's rule).
inline Vec3 solve3(const double M[3][3], const Vec3& b) {
  const auto det = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(M);
  Vec3 x{};
  for (int c = 0; c < 3; ++c) {
    double T[3][3];
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) T[r][k] = k == c ? b[r] : M[r][k];
    x[c] = det(T) / d;
  }
  return x;
}

// Barycentric coordinates of p in the tetrahedron a, b, c, d: p = sum L_k corner_k.
inline std::array<double, 4> barycentric(const Vec3& p, const Vec3& a, const Vec3& b,
                                         const Vec3& c, const Vec3& d) {
  double M[3][3];
  for (int r = 0; r < 3; ++r) {
    M[r][0] = b[r] - a[r];
    M[r][1] = c[r] - a[r];
    M[r][2] = d[r] - a[r];
  }
  const Vec3 x = solve3(M, {p[0] - a[0], p[1] - a[1], p[2] - a[2]});
  return {1.0 - x[0] - x[1] - x[2], x[0], x[1], x[2]};
}

struct Model {
  int nsn = 0, nlow = 0;                     // nodes; the lower box's are 1..nlow
  std::vector<Vec3> xyz;                     // xyz[n - 1]
  std::vector<std::array<int, 4>> tets[2];   // the two element groups
  std::vector<char> clamped;                 // clamped[n - 1]: all freedoms fixed
  std::vector<Tie> ties;                     // in record order
  std::vector<int> counts;                   // distinct neighbours of every node

  int elements() const { return static_cast<int>(tets[0].size() + tets[1].size()); }
  int mpc() const { return 3 * static_cast<int>(ties.size()); }
  // The tie of node n, or null.
  const Tie* tieOf(int n) const {
    for (const Tie& t : ties)
      if (t.slave == n) return &t;
    return nullptr;
  }
};

// The lower box: lx x ly x 1 cubes of edge 1; the upper box: ux x uy x 1 cells over the same
// area, starting at height `z0` below the lower box's top.
inline Model tiedBoxes(int lx, int ly, int ux, int uy, double z0) {
  Model m;
  const tetbox::Mesh lo = tetbox::box(lx, ly, 1, 4), up = tetbox::box(ux, uy, 1, 4);
  m.nlow = lo.nsn;
  m.nsn = lo.nsn + up.nsn;
  for (int n = 1; n <= lo.nsn; ++n) m.xyz.push_back(lo.xyz[n - 1]);
  const double sx = double(lx) / ux, sy = double(ly) / uy;
  // Coordinates as the input file holds them (11 decimals), so that both sides of a test
  // work with the same nodes.
  const auto written = [](double v) { return std::strtod(fmt("%20.11e", v).c_str(), nullptr); };
  for (int n = 1; n <= up.nsn; ++n) {
    const auto& p = up.xyz[n - 1];
    m.xyz.push_back({written(p[0] * sx), written(p[1] * sy), written(p[2] + z0)});
  }
  for (int e = 1; e <= lo.nele; ++e)
    m.tets[0].push_back({lo.node(e, 1), lo.node(e, 2), lo.node(e, 3), lo.node(e, 4)});
  for (int e = 1; e <= up.nele; ++e)
    m.tets[1].push_back({up.node(e, 1) + lo.nsn, up.node(e, 2) + lo.nsn, up.node(e, 3) + lo.nsn,
                         up.node(e, 4) + lo.nsn});
  // Every tetrahedron positively oriented, as the element routines expect.
  for (auto& g : m.tets)
    for (auto& t : g) {
      const auto& a = m.xyz[t[0] - 1];
      const auto& b = m.xyz[t[1] - 1];
      const auto& c = m.xyz[t[2] - 1];
      const auto& d = m.xyz[t[3] - 1];
      const double M[3][3] = {{b[0] - a[0], c[0] - a[0], d[0] - a[0]},
                              {b[1] - a[1], c[1] - a[1], d[1] - a[1]},
                              {b[2] - a[2], c[2] - a[2], d[2] - a[2]}};
      const double det = M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
                         M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
                         M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
      if (det < 0.0) std::swap(t[1], t[2]);
    }
  m.clamped.assign(m.nsn, 0);
  for (int n = 1; n <= lo.nsn; ++n) m.clamped[n - 1] = m.xyz[n - 1][2] == 0.0;
  // Ties: the upper nodes at its bottom, each to the first lower tetrahedron that holds it.
  for (int n = lo.nsn + 1; n <= m.nsn; ++n) {
    if (m.xyz[n - 1][2] != m.xyz[lo.nsn][2]) continue;
    for (const auto& t : m.tets[0]) {
      const auto L = barycentric(m.xyz[n - 1], m.xyz[t[0] - 1], m.xyz[t[1] - 1],
                                 m.xyz[t[2] - 1], m.xyz[t[3] - 1]);
      if (*std::min_element(L.begin(), L.end()) < -1e-12) continue;
      m.ties.push_back({n, {t[0], t[1], t[2], t[3]}, {L[0], L[1], L[2], L[3]}});
      break;
    }
  }
  std::vector<std::set<int>> nb(m.nsn + 1);
  for (const auto& g : m.tets)
    for (const auto& t : g)
      for (int a : t)
        for (int b : t)
          if (a != b) nb[a].insert(b);
  for (int n = 1; n <= m.nsn; ++n) m.counts.push_back(static_cast<int>(nb[n].size()));
  return m;
}

// The engine input file of the model: version 6 control records (solver NSOLVE, class
// KMODEL, further card values by EDIT), the nodes with their neighbour counts, one support set
// that fixes all freedoms, the constraint cards, and the two element groups of 4-node
// tetrahedra (E 1000, nu 0.3).
inline std::string engineInput(const Model& m, int nsolve, int kmodel,
                               const std::function<void(kortest::Header&)>& edit = {}) {
  kortest::Header h;
  const int maxc = *std::max_element(m.counts.begin(), m.counts.end());
  const int a[9] = {2, nsolve, m.nsn, m.elements(), m.nsn, m.elements(), kmodel, maxc, maxc};
  const int b[9] = {2, 1, 0, 1, 0, m.mpc(), 0, 1, 0};
  std::copy(a, a + 9, h.a);
  std::copy(b, b + 9, h.b);
  if (edit) edit(h);
  std::string t = h.text();
  for (int n = 1; n <= m.nsn; ++n) {
    const Vec3& p = m.xyz[n - 1];
    t += fmt("%10d%20.11e%20.11e%20.11e%5d%5d%5d\n", n, p[0], p[1], p[2],
             m.clamped[n - 1] ? 1 : 0, 0, m.counts[n - 1]);
  }
  t += fmt("%20.10e%20.10e%20.10e\n%20.10e%20.10e%20.10e%20.10e\n", 1e55, 1e55, 1e55, 1e55, 1e55,
           1e55, 0.0);
  for (const Tie& c : m.ties)
    t += fmt("%10d%10d%10d%10d%10d\n", c.slave, c.master[0], c.master[1], c.master[2],
             c.master[3]);
  int label = 0;
  for (const auto& g : m.tets) {
    t += fmt("%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d\n", 10, 4, 0, 1,
             static_cast<int>(g.size()), 1, 1, 1, 5, 0, 1, 1, 4, 0);
    t += "                             0    0    0    0    0    0\n";
    t += fmt("%16.8e%16.8e%16.8e%16.8e%16.8e\n", 1000.0, 0.3, 0.0, 0.0, 1e-9);
    for (const auto& e : g)
      t += fmt("%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d\n", ++label, 1, 0, 0, 0, 1, e[0], e[1], e[2], e[3]);
  }
  return t;
}

// The coefficient of a tie that the engine keeps (volume coordinates of 0.001 or less, as a
// single-precision value, are no terms).
inline double kept(double L) { return std::abs(L) > static_cast<double>(0.001f) ? L : 0.0; }

// The numbering that the model must get: free equations 1..NMEQ node by node over the nodes
// that are not tied, in the numbering order `order` (node order when empty; clamped freedoms
// fixed), slave equations 1..NSEQ tie by tie. full(n, j) is the index 3 (n - 1) + j of a
// freedom in the uncondensed order; pos[n] the position of a node that is not tied.
struct Numbering {
  int nmeq = 0, nseq = 0;
  std::vector<int> eq;     // eq[full]: free equation, 0 fixed, -s slave equation s
  std::vector<int> pos;    // pos[n], 0 for a tied node
};
inline int full(int n, int j) { return 3 * (n - 1) + j; }
inline Numbering numbering(const Model& m, const std::vector<int>& order = {}) {
  Numbering r;
  r.eq.assign(3 * static_cast<size_t>(m.nsn) + 1, 0);
  r.pos.assign(static_cast<size_t>(m.nsn) + 1, 0);
  std::vector<int> nodes = order;
  if (nodes.empty())
    for (int n = 1; n <= m.nsn; ++n)
      if (!m.tieOf(n)) nodes.push_back(n);
  for (size_t p = 0; p < nodes.size(); ++p) {
    const int n = nodes[p];
    r.pos[n] = static_cast<int>(p) + 1;
    for (int j = 1; j <= 3; ++j)
      if (!m.clamped[n - 1]) r.eq[full(n, j)] = ++r.nmeq;
  }
  for (const Tie& t : m.ties)
    for (int j = 1; j <= 3; ++j) r.eq[full(t.slave, j)] = -(++r.nseq);
  return r;
}

// Dense column-major matrices.
struct Dense {
  int rows = 0, cols = 0;
  std::vector<double> v;
  Dense(int r, int c) : rows(r), cols(c), v(static_cast<size_t>(r) * c, 0.0) {}
  double& operator()(int i, int j) { return v[static_cast<size_t>(j - 1) * rows + (i - 1)]; }
  double operator()(int i, int j) const { return v[static_cast<size_t>(j - 1) * rows + (i - 1)]; }
};

// T (3 NSN x NMEQ): u = T x + c for the free equations x; the slave rows hold the kept volume
// coordinates of the tie.
inline Dense transformation(const Model& m, const Numbering& q) {
  Dense T(3 * m.nsn, q.nmeq);
  for (int f = 1; f <= 3 * m.nsn; ++f)
    if (q.eq[f] > 0) T(f, q.eq[f]) = 1.0;
  for (const Tie& t : m.ties)
    for (int j = 1; j <= 3; ++j)
      for (int k = 0; k < 4; ++k) {
        const int e = q.eq[full(t.master[k], j)];
        if (e > 0) T(full(t.slave, j), e) += kept(t.L[k]);
      }
  return T;
}

// A^T B C.
inline Dense triple(const Dense& A, const Dense& B, const Dense& C) {
  Dense BC(B.rows, C.cols);
  for (int j = 1; j <= C.cols; ++j)
    for (int k = 1; k <= B.cols; ++k) {
      const double c = C(k, j);
      if (c != 0.0)
        for (int i = 1; i <= B.rows; ++i) BC(i, j) += B(i, k) * c;
    }
  Dense R(A.cols, C.cols);
  for (int j = 1; j <= C.cols; ++j)
    for (int i = 1; i <= A.cols; ++i) {
      double s = 0.0;
      for (int k = 1; k <= A.rows; ++k) s += A(k, i) * BC(k, j);
      R(i, j) = s;
    }
  return R;
}

// Solves the symmetric positive definite system K x = b (dense Cholesky).
inline std::vector<double> cholesky(Dense K, std::vector<double> b) {
  const int n = K.rows;
  for (int j = 1; j <= n; ++j) {
    double d = K(j, j);
    for (int k = 1; k < j; ++k) d -= K(j, k) * K(j, k);
    K(j, j) = std::sqrt(d);
    for (int i = j + 1; i <= n; ++i) {
      double s = K(i, j);
      for (int k = 1; k < j; ++k) s -= K(i, k) * K(j, k);
      K(i, j) = s / K(j, j);
    }
  }
  for (int i = 1; i <= n; ++i) {
    double s = b[i - 1];
    for (int k = 1; k < i; ++k) s -= K(i, k) * b[k - 1];
    b[i - 1] = s / K(i, i);
  }
  for (int i = n; i >= 1; --i) {
    double s = b[i - 1];
    for (int k = i + 1; k <= n; ++k) s -= K(k, i) * b[k - 1];
    b[i - 1] = s / K(i, i);
  }
  return b;
}

// A random symmetric positive definite element matrix of order n (B^T B + I), as a dense
// matrix.
inline Dense randomSpd(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Dense B(n, n);
  for (double& x : B.v) x = u(rng);
  Dense I(n, n);
  for (int i = 1; i <= n; ++i) I(i, i) = 1.0;
  Dense S = triple(B, I, B);
  for (int i = 1; i <= n; ++i) S(i, i) += 1.0;
  return S;
}

// The upper triangle of a dense symmetric matrix packed by rows.
inline std::vector<double> packed(const Dense& S) {
  std::vector<double> p;
  for (int i = 1; i <= S.rows; ++i)
    for (int j = i; j <= S.cols; ++j) p.push_back(S(i, j));
  return p;
}

}  // namespace mpcfix

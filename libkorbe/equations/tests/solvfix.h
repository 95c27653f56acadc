// Fixtures of the solver tests: an assembled linear-elastic tetrahedron box with penalty
// supports, sparse matrices of chosen shape, and a dense Cholesky solve written from the
// textbook formulas (independent of the code under test).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <set>
#include <vector>

#include "control/blocks.h"
#include "equations/sparsk.h"
#include "equations/tests/tetbox.h"
#include "unitio/fview.h"

namespace solvfix {

// A sparse system: IA, JA, AK as the engine holds them (upper triangle by rows, diagonal
// first), and a right-hand side.
struct System {
  int n = 0;
  std::vector<int> ia, ja;
  std::vector<double> ak, b;
  int nnz() const { return static_cast<int>(ak.size()); }
};

// Dense symmetric matrix of a system.
inline std::vector<double> dense(const System& s) {
  std::vector<double> a(static_cast<size_t>(s.n) * s.n, 0.0);
  F2<double> A(a.data(), s.n);
  F1<const int> IA(s.ia.data()), JA(s.ja.data());
  F1<const double> AK(s.ak.data());
  for (int i = 1; i <= s.n; ++i)
    for (int p = IA(i); p < IA(i + 1); ++p) A(i, JA(p)) = A(JA(p), i) = AK(p);
  return a;
}

// Solves A x = b for a symmetric positive definite A by Cholesky in long double.
inline std::vector<double> choleskySolve(std::vector<double> a_, const std::vector<double>& b) {
  const int n = static_cast<int>(b.size());
  std::vector<long double> l(static_cast<size_t>(n) * n, 0.0L);
  F2<long double> L(l.data(), n);
  F2<const double> A(a_.data(), n);
  for (int j = 1; j <= n; ++j) {
    long double d = A(j, j);
    for (int k = 1; k < j; ++k) d -= L(j, k) * L(j, k);
    L(j, j) = std::sqrt(d);
    for (int i = j + 1; i <= n; ++i) {
      long double s = A(i, j);
      for (int k = 1; k < j; ++k) s -= L(i, k) * L(j, k);
      L(i, j) = s / L(j, j);
    }
  }
  std::vector<long double> y(n);
  F1<long double> Y(y.data());
  for (int i = 1; i <= n; ++i) {
    long double s = b[i - 1];
    for (int k = 1; k < i; ++k) s -= L(i, k) * Y(k);
    Y(i) = s / L(i, i);
  }
  std::vector<double> x(n);
  for (int i = n; i >= 1; --i) {
    long double s = Y(i);
    for (int k = i + 1; k <= n; ++k) s -= L(k, i) * Y(k);
    Y(i) = s / L(i, i);
  }
  for (int i = 0; i < n; ++i) x[i] = static_cast<double>(y[i]);
  return x;
}

// Stiffness of a linear-elastic tetrahedron with straight edges, packed by rows (upper
// triangle), freedoms x, y, z node by node: K = sum of w B' D B. 4 nodes: constant strain,
// K = V B' D B. 10 nodes (the corners, then the middle nodes of the edges 1-2, 2-3, 3-1, 1-4,
// 2-4, 3-4): quadratic shape functions in volume coordinates, L(2L - 1) at the corners and
// 4 Li Lj on the edges, and the 4-point rule, exact for their gradient products.
inline std::vector<double> tetStiffness(const std::array<std::array<double, 3>, 4>& x, int nnm,
                                        double E, double nu) {
  // Gradients of the volume coordinates: rows of the inverse of [1 x y z].
  double m[4][4], inv[4][4];
  for (int a = 0; a < 4; ++a) {
    m[a][0] = 1.0;
    for (int d = 0; d < 3; ++d) m[a][d + 1] = x[a][d];
  }
  // Gauss-Jordan on the 4 x 4 matrix.
  double w[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) w[r][c] = c < 4 ? m[r][c] : (c - 4 == r ? 1.0 : 0.0);
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(w[r][c]) > std::fabs(w[p][c])) p = r;
    for (int k = 0; k < 8; ++k) std::swap(w[c][k], w[p][k]);
    const double piv = w[c][c];
    for (int k = 0; k < 8; ++k) w[c][k] /= piv;
    for (int r = 0; r < 4; ++r)
      if (r != c) {
        const double f = w[r][c];
        for (int k = 0; k < 8; ++k) w[r][k] -= f * w[c][k];
      }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) inv[r][c] = w[r][c + 4];
  const double e1[3] = {x[1][0] - x[0][0], x[1][1] - x[0][1], x[1][2] - x[0][2]};
  const double e2[3] = {x[2][0] - x[0][0], x[2][1] - x[0][1], x[2][2] - x[0][2]};
  const double e3[3] = {x[3][0] - x[0][0], x[3][1] - x[0][1], x[3][2] - x[0][2]};
  const double det = e1[0] * (e2[1] * e3[2] - e2[2] * e3[1]) -
                     e1[1] * (e2[0] * e3[2] - e2[2] * e3[0]) +
                     e1[2] * (e2[0] * e3[1] - e2[1] * e3[0]);
  const double vol = std::fabs(det) / 6.0;
  double g[4][3];  // dL_a / dx_d = inv[d + 1][a]
  for (int a = 0; a < 4; ++a)
    for (int d = 0; d < 3; ++d) g[a][d] = inv[d + 1][a];
  const double c = E / ((1.0 + nu) * (1.0 - 2.0 * nu));
  double D[6][6] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) D[i][j] = c * (i == j ? 1.0 - nu : nu);
  for (int i = 3; i < 6; ++i) D[i][i] = c * (1.0 - 2.0 * nu) / 2.0;

  const int nd = 3 * nnm;
  static const int edge[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
  const double ra = 0.5854101966249685, rb = 0.1381966011250105;
  const int points = nnm == 4 ? 1 : 4;
  std::vector<double> full(static_cast<size_t>(nd) * nd, 0.0);
  for (int pt = 0; pt < points; ++pt) {
    double L[4] = {rb, rb, rb, rb};
    L[pt] = ra;
    double G[10][3];  // dN_a / dx_d at the point
    for (int a = 0; a < 4; ++a)
      for (int d = 0; d < 3; ++d) G[a][d] = nnm == 4 ? g[a][d] : (4.0 * L[a] - 1.0) * g[a][d];
    for (int k = 0; k < nnm - 4; ++k) {
      const int i = edge[k][0], j = edge[k][1];
      for (int d = 0; d < 3; ++d) G[4 + k][d] = 4.0 * (L[i] * g[j][d] + L[j] * g[i][d]);
    }
    std::vector<double> B(static_cast<size_t>(6) * nd, 0.0);
    auto b = [&](int r, int col) -> double& { return B[static_cast<size_t>(r) * nd + col]; };
    for (int a = 0; a < nnm; ++a) {
      b(0, 3 * a) = G[a][0];
      b(1, 3 * a + 1) = G[a][1];
      b(2, 3 * a + 2) = G[a][2];
      b(3, 3 * a) = G[a][1], b(3, 3 * a + 1) = G[a][0];
      b(4, 3 * a + 1) = G[a][2], b(4, 3 * a + 2) = G[a][1];
      b(5, 3 * a) = G[a][2], b(5, 3 * a + 2) = G[a][0];
    }
    const double weight = nnm == 4 ? vol : vol / 4.0;
    for (int i = 0; i < nd; ++i)
      for (int j = i; j < nd; ++j) {
        double s = 0.0;
        for (int p = 0; p < 6; ++p)
          for (int q = 0; q < 6; ++q) s += b(p, i) * D[p][q] * b(q, j);
        full[static_cast<size_t>(i) * nd + j] += weight * s;
      }
  }
  std::vector<double> k;
  for (int i = 0; i < nd; ++i)
    for (int j = i; j < nd; ++j) k.push_back(full[static_cast<size_t>(i) * nd + j]);
  return k;
}

inline std::vector<double> tet4Stiffness(const std::array<std::array<double, 3>, 4>& x, double E,
                                         double nu) {
  return tetStiffness(x, 4, E, nu);
}

// A linear-elastic box of 4- or 10-node tetrahedra (edge h = 0.5 mm per half step), face x = 0
// held by penalty supports (1e49 on the diagonal, through SCTVEC), the z freedom of the nodes
// on the face x = max prescribed to -0.01 by the 5e48 penalty and its load, and a y force on
// the top nodes. The structure comes from SPCNT1; `idOut` receives ID (3 x NSN).
inline System elasticBox(const tetbox::Mesh& m, double fixedValue = 1e49,
                         double prescribedValue = 5e48, std::vector<int>* idOut = nullptr) {
  resetEngineState();
  ModsizBlock& M = engineState().MODSIZ;
  M.NSN = m.nsn;
  M.NSF = 3;
  int mcon = 0;
  std::vector<int> table = tetbox::connectionTable(m, mcon);
  std::vector<int> id(static_cast<size_t>(m.nsn) * 3, 0), order(m.nsn);
  std::iota(order.begin(), order.end(), 1);
  const int neq = numberEquations(id.data(), table.data(), order.data(), m.nsn, 3);
  System s;
  s.n = neq;
  M.NAW = 1 << 22;
  s.ia.resize(neq + 1);
  s.ja.resize(M.NAW);
  const int neq1 = neq + 1;
  SPCNT1(table.data(), id.data(), s.ja.data(), s.ia.data(), mcon, neq1);
  s.ja.resize(M.NNZ);
  s.ak.assign(M.NNZ, 0.0);
  s.b.assign(neq, 0.0);

  // Supports: set 1 holds all three, set 2 holds z at the prescribed value.
  double xmax = 0.0, ymax = 0.0;
  for (const auto& p : m.xyz) xmax = std::max(xmax, p[0]), ymax = std::max(ymax, p[1]);
  std::vector<int> klt(m.nsn, 0);
  for (int n = 1; n <= m.nsn; ++n) {
    if (m.xyz[n - 1][0] == 0.0)
      klt[n - 1] = 1;
    else if (m.xyz[n - 1][0] == xmax)
      klt[n - 1] = 2;
  }
  const double spring[6] = {fixedValue, fixedValue, fixedValue, 0.0, 0.0, prescribedValue};
  const int idum = 0, nbs = 2, nsf = 3, nsn = m.nsn;
  SCTVEC(id.data(), klt.data(), spring, s.ak.data(), s.ia.data(), idum, idum, nsn, nbs, nsf);
  F2<const int> ID(id.data(), 3, m.nsn);
  for (int n = 1; n <= m.nsn; ++n) {
    if (klt[n - 1] == 2) s.b[ID(3, n) - 1] = prescribedValue * -0.01;
    if (m.xyz[n - 1][1] == ymax && klt[n - 1] == 0) s.b[ID(2, n) - 1] += 10.0;
  }

  const int nd = 3 * m.nnm;
  std::vector<int> lm(nd);
  for (int e = 1; e <= m.nele; ++e) {
    std::array<std::array<double, 3>, 4> x;
    for (int a = 1; a <= 4; ++a) x[a - 1] = m.xyz[m.node(e, a) - 1];
    for (int a = 1; a <= m.nnm; ++a)
      for (int j = 1; j <= 3; ++j) lm[3 * (a - 1) + j - 1] = ID(j, m.node(e, a));
    const std::vector<double> k = tetStiffness(x, m.nnm, 2000.0, 0.35);
    SPADDM(lm.data(), k.data(), s.ia.data(), s.ja.data(), s.ak.data(), nd);
  }
  if (idOut) *idOut = id;
  return s;
}

inline System elasticBox(int nx, int ny, int nz, double fixedValue = 1e49,
                         double prescribedValue = 5e48) {
  return elasticBox(tetbox::box(nx, ny, nz, 4), fixedValue, prescribedValue);
}

// A linear-elastic box of nx x ny x nz cubes of 4- or 10-node tetrahedra (E = 2000, nu = 0.35)
// for the benchmarks: equations in the mesh's node order, the structure from compressed
// connection rows (SPCNT2), the face x = 0 held by 1e49 penalties, a force of -1 in y on every
// top node, assembled by element blocks in colours. Every cube holds the same six tetrahedra,
// translated, so their six stiffness matrices are formed once.
inline System largeElasticBox(int nx, int ny, int nz, int nnm) {
  const tetbox::Mesh m = tetbox::box(nx, ny, nz, nnm);
  resetEngineState();
  ModsizBlock& M = engineState().MODSIZ;
  M.NSN = m.nsn;
  M.NSF = 3;
  // Compressed connection rows from the exact counts, the numbering, the rows.
  const std::vector<int> counts = tetbox::connectionCounts(m);
  int64_t words = 2 * int64_t{m.nsn}, pairs = 0;
  for (const int c : counts) words += c, pairs += c;
  std::vector<int> mht(words, 0);
  std::copy(counts.begin(), counts.end(), mht.begin());
  compressedRowStarts(mht.data(), m.nsn, words, nullptr);
  ConnectionGroups groups;
  groups.add(m.conn.data(), nnm, m.nele, nnm);
  insertCompressedConnections(mht.data(), m.nsn, groups, nullptr);
  std::vector<int> id(static_cast<size_t>(m.nsn) * 3, 0), klt(m.nsn, 0);
  F2<int> ID(id.data(), 3, m.nsn);
  double ymax = 0.0;
  for (const auto& p : m.xyz) ymax = std::max(ymax, p[1]);
  for (int n = 1; n <= m.nsn; ++n)
    if (m.xyz[n - 1][0] == 0.0) klt[n - 1] = 1;
  std::vector<int> order(m.nsn);
  std::iota(order.begin(), order.end(), 1);
  System s;
  s.n = numberEquations(id.data(), mht.data(), order.data(), m.nsn, 3);
  s.ia.resize(s.n + 1);
  // Upper triangle: 9 entries per pair of connected nodes, 6 per node.
  s.ja.resize(static_cast<size_t>(9 * (pairs / 2) + 6 * int64_t{m.nsn}));
  M.NAW = static_cast<int>(s.ja.size());
  const int neq1 = s.n + 1, idum = 0;
  SPCNT2(mht.data(), id.data(), s.ja.data(), s.ia.data(), idum, neq1);
  s.ja.resize(M.NNZ);
  s.ak.assign(M.NNZ, 0.0);
  s.b.assign(s.n, 0.0);
  const double spring[3] = {1e49, 1e49, 1e49};
  const int nbs = 1, nsf = 3, nsn = m.nsn;
  SCTVEC(id.data(), klt.data(), spring, s.ak.data(), s.ia.data(), idum, idum, nsn, nbs, nsf);
  for (int n = 1; n <= m.nsn; ++n)
    if (m.xyz[n - 1][1] == ymax && ID(2, n) > 0) F1<double>(s.b.data())(ID(2, n)) = -1.0;
  const int nd = 3 * nnm;
  std::vector<int> lm(static_cast<size_t>(m.nele) * nd);
  F2<int> LM(lm.data(), nd, m.nele);
  for (int e = 1; e <= m.nele; ++e)
    for (int a = 1; a <= nnm; ++a)
      for (int j = 1; j <= 3; ++j) LM(3 * (a - 1) + j, e) = ID(j, m.node(e, a));
  std::vector<std::vector<double>> k(6);
  for (int q = 0; q < 6; ++q) {
    std::array<std::array<double, 3>, 4> x;
    for (int a = 1; a <= 4; ++a) x[a - 1] = m.xyz[m.node(q + 1, a) - 1];
    k[q] = tetStiffness(x, nnm, 2000.0, 0.35);
  }
  BlockColours colours;
  colourElementBlocks(lm.data(), nd, m.nele, nd, s.n, 0, 512, colours);
  for (int c = 0; c < colours.count(); ++c) {
#pragma omp parallel for schedule(dynamic, 1)
    for (int q = colours.start[c]; q < colours.start[c + 1]; ++q) {
      const int b = colours.blocks[q];
      for (int e = colours.first(b); e <= colours.last(b); ++e)
        SPADDM(&LM(1, e), k[(e - 1) % 6].data(), s.ia.data(), s.ja.data(), s.ak.data(), nd);
    }
  }
  return s;
}

// Relative difference |x - y| / |y| (Euclidean).
inline double relDiff(const std::vector<double>& x, const std::vector<double>& y) {
  double d = 0.0, n = 0.0;
  for (size_t i = 0; i < y.size(); ++i) d += (x[i] - y[i]) * (x[i] - y[i]), n += y[i] * y[i];
  return std::sqrt(d / n);
}

}  // namespace solvfix

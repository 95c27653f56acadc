// An independent linear-elastic reference for tests of whole analyses: the textbook stiffness
// of the 4-node and the 10-node tetrahedron (quadratic shape functions, the 4-point rule; for
// the 4-node one the rule is exact and gives V B'DB), assembled over the free freedoms of a
// model and solved densely by Gaussian elimination. Nothing of the engine is used.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tetref {

using Matrix = std::vector<std::vector<double>>;
using Vec3 = std::array<double, 3>;

// Isotropic elasticity (engineering shear strains; order xx yy zz xy xz yz).
inline std::array<std::array<double, 6>, 6> elasticity(double E, double nu) {
  std::array<std::array<double, 6>, 6> D{};
  const double l = E * nu / ((1 + nu) * (1 - 2 * nu)), mu = E / (2 * (1 + nu));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) D[i][j] = l;
    D[i][i] = l + 2 * mu;
    D[3 + i][3 + i] = mu;
  }
  return D;
}

// Derivatives of the shape functions with respect to L1, L2, L3 (L4 = 1 - L1 - L2 - L3) at the
// barycentric coordinates L. Middle nodes 5 to 10 lie on the edges 1-2, 2-3, 3-1, 1-4, 2-4, 3-4.
inline void shapeDerivatives(bool ten, const double L[4], double dN[10][3]) {
  const int n = ten ? 10 : 4;
  for (int a = 0; a < n; ++a)
    for (int k = 0; k < 3; ++k) dN[a][k] = 0.0;
  auto dL = [](int i, int k) { return i == 3 ? -1.0 : (i == k ? 1.0 : 0.0); };
  if (!ten) {
    for (int a = 0; a < 4; ++a)
      for (int k = 0; k < 3; ++k) dN[a][k] = dL(a, k);
    return;
  }
  static constexpr int kEdge[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
  for (int a = 0; a < 4; ++a)
    for (int k = 0; k < 3; ++k) dN[a][k] = (4 * L[a] - 1) * dL(a, k);
  for (int q = 0; q < 6; ++q) {
    const int i = kEdge[q][0], j = kEdge[q][1];
    for (int k = 0; k < 3; ++k) dN[4 + q][k] = 4 * (dL(i, k) * L[j] + L[i] * dL(j, k));
  }
}

// The stiffness (3n x 3n, node by node) of the tetrahedron with the n = 4 or 10 nodes x.
inline Matrix elementStiffness(const std::vector<Vec3>& x, double E, double nu) {
  const int n = static_cast<int>(x.size()), nd = 3 * n;
  const auto D = elasticity(E, nu);
  Matrix K(nd, std::vector<double>(nd, 0.0));
  const double a = 0.5854101966249685, b = 0.1381966011250105;
  const double pts[4][4] = {{a, b, b, b}, {b, a, b, b}, {b, b, a, b}, {b, b, b, a}};
  for (const auto& L : pts) {
    double dN[10][3];
    shapeDerivatives(n == 10, L, dN);
    double J[3][3] = {};  // J(k, r) = dx_r / dxi_k
    for (int p = 0; p < n; ++p)
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) J[k][r] += dN[p][k] * x[p][r];
    const double det = J[0][0] * (J[1][1] * J[2][2] - J[1][2] * J[2][1]) -
                       J[0][1] * (J[1][0] * J[2][2] - J[1][2] * J[2][0]) +
                       J[0][2] * (J[1][0] * J[2][1] - J[1][1] * J[2][0]);
    double Ji[3][3];
    Ji[0][0] = (J[1][1] * J[2][2] - J[1][2] * J[2][1]) / det;
    Ji[0][1] = (J[0][2] * J[2][1] - J[0][1] * J[2][2]) / det;
    Ji[0][2] = (J[0][1] * J[1][2] - J[0][2] * J[1][1]) / det;
    Ji[1][0] = (J[1][2] * J[2][0] - J[1][0] * J[2][2]) / det;
    Ji[1][1] = (J[0][0] * J[2][2] - J[0][2] * J[2][0]) / det;
    Ji[1][2] = (J[0][2] * J[1][0] - J[0][0] * J[1][2]) / det;
    Ji[2][0] = (J[1][0] * J[2][1] - J[1][1] * J[2][0]) / det;
    Ji[2][1] = (J[0][1] * J[2][0] - J[0][0] * J[2][1]) / det;
    Ji[2][2] = (J[0][0] * J[1][1] - J[0][1] * J[1][0]) / det;
    std::vector<Vec3> g(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p)
      for (int r = 0; r < 3; ++r) {
        g[p][r] = 0.0;
        for (int k = 0; k < 3; ++k) g[p][r] += Ji[r][k] * dN[p][k];
      }
    Matrix B(6, std::vector<double>(nd, 0.0));
    for (int p = 0; p < n; ++p) {
      B[0][3 * p] = g[p][0];
      B[1][3 * p + 1] = g[p][1];
      B[2][3 * p + 2] = g[p][2];
      B[3][3 * p] = g[p][1];
      B[3][3 * p + 1] = g[p][0];
      B[4][3 * p] = g[p][2];
      B[4][3 * p + 2] = g[p][0];
      B[5][3 * p + 1] = g[p][2];
      B[5][3 * p + 2] = g[p][1];
    }
    const double w = std::fabs(det) / 6.0 / 4.0;
    for (int i = 0; i < nd; ++i)
      for (int j = 0; j < nd; ++j) {
        double s = 0.0;
        for (int k = 0; k < 6; ++k)
          for (int l = 0; l < 6; ++l) s += B[k][i] * D[k][l] * B[l][j];
        K[i][j] += w * s;
      }
  }
  return K;
}

// A model for the reference: nodes, elements (node indices), per element E and nu, the fixed
// directions per node (bits 1 x, 2 y, 4 z).
struct Model {
  std::vector<Vec3> xyz;
  std::vector<std::vector<int>> elems;
  std::vector<double> E, nu;
  std::vector<int> fixed;
};

// The consistent nodal forces (three per node) of a uniform traction t on the element faces
// whose corners all lie on the plane x_d = at: per face triangle of area A, A/3 t to each
// corner (4-node elements) or to each middle node (10-node elements; the corners get none).
inline std::vector<Vec3> faceTraction(const Model& m, int d, double at, const Vec3& t) {
  std::vector<Vec3> f(m.xyz.size(), {0.0, 0.0, 0.0});
  static constexpr int kFaces[4][3] = {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 2, 3}};
  static constexpr int kMid[4][3] = {{4, 5, 6}, {4, 8, 7}, {5, 9, 8}, {6, 9, 7}};
  for (const auto& e : m.elems)
    for (int q = 0; q < 4; ++q) {
      bool on = true;
      for (int k : kFaces[q])
        on = on && std::fabs(m.xyz[e[k]][d] - at) < 1e-9 * (1 + std::fabs(at));
      if (!on) continue;
      const Vec3 &a = m.xyz[e[kFaces[q][0]]], &b = m.xyz[e[kFaces[q][1]]],
                 &c = m.xyz[e[kFaces[q][2]]];
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                           u[0] * v[1] - u[1] * v[0]};
      const double area = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (int k = 0; k < 3; ++k) {
        const int node = e.size() == 10 ? e[kMid[q][k]] : e[kFaces[q][k]];
        for (int j = 0; j < 3; ++j) f[node][j] += area / 3.0 * t[j];
      }
    }
  return f;
}

// The displacements (three per node) of each load case (three forces per node): K over the
// free freedoms, solved by elimination with partial pivoting; fixed freedoms give 0.
inline std::vector<std::vector<Vec3>> solve(const Model& m,
                                           const std::vector<std::vector<Vec3>>& cases) {
  const int nsn = static_cast<int>(m.xyz.size());
  std::vector<int> eq(3 * static_cast<size_t>(nsn), -1);
  int n = 0;
  for (int i = 0; i < nsn; ++i)
    for (int d = 0; d < 3; ++d)
      if (!(m.fixed[i] & (1 << d))) eq[3 * i + d] = n++;
  Matrix K(n, std::vector<double>(n, 0.0));
  for (size_t e = 0; e < m.elems.size(); ++e) {
    std::vector<Vec3> x;
    for (int node : m.elems[e]) x.push_back(m.xyz[node]);
    const Matrix ke = elementStiffness(x, m.E[e], m.nu[e]);
    const int nd = static_cast<int>(ke.size());
    for (int a = 0; a < nd; ++a) {
      const int ra = eq[3 * m.elems[e][a / 3] + a % 3];
      if (ra < 0) continue;
      for (int b = 0; b < nd; ++b) {
        const int rb = eq[3 * m.elems[e][b / 3] + b % 3];
        if (rb >= 0) K[ra][rb] += ke[a][b];
      }
    }
  }
  const int nc = static_cast<int>(cases.size());
  Matrix F(n, std::vector<double>(nc, 0.0));
  for (int c = 0; c < nc; ++c)
    for (int i = 0; i < nsn; ++i)
      for (int d = 0; d < 3; ++d)
        if (eq[3 * i + d] >= 0) F[eq[3 * i + d]][c] = cases[c][i][d];
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(K[i][k]) > std::fabs(K[p][k])) p = i;
    std::swap(K[k], K[p]);
    std::swap(F[k], F[p]);
    for (int i = k + 1; i < n; ++i) {
      const double f = K[i][k] / K[k][k];
      if (f == 0.0) continue;
      for (int j = k; j < n; ++j) K[i][j] -= f * K[k][j];
      for (int c = 0; c < nc; ++c) F[i][c] -= f * F[k][c];
    }
  }
  for (int k = n - 1; k >= 0; --k)
    for (int c = 0; c < nc; ++c) {
      double s = F[k][c];
      for (int j = k + 1; j < n; ++j) s -= K[k][j] * F[j][c];
      F[k][c] = s / K[k][k];
    }
  std::vector<std::vector<Vec3>> u(nc, std::vector<Vec3>(static_cast<size_t>(nsn), {0, 0, 0}));
  for (int c = 0; c < nc; ++c)
    for (int i = 0; i < nsn; ++i)
      for (int d = 0; d < 3; ++d)
        if (eq[3 * i + d] >= 0) u[c][i][d] = F[eq[3 * i + d]][c];
  return u;
}

}  // namespace tetref

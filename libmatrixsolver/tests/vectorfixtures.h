// Systems with several unknowns per node, DOF = node * nc + component: node-interleaved vector
// Laplacians and linear elasticity of 4-node tetrahedra on a structured box, assembled here
// from the textbook element matrix.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "splitfixtures.h"

namespace fx {

// nc copies of the 7-point Laplacian on nx*ny*nz nodes, component c scaled by scale[c].
inline Rows VectorLaplacian(int32_t nx, int32_t ny, int32_t nz, int32_t nc,
                            const std::vector<double>& scale) {
  const Rows scalar = Poisson3D(nx, ny, nz);
  Rows m;
  m.n = scalar.n * nc;
  m.r.resize(m.n);
  for (int32_t node = 0; node < scalar.n; ++node)
    for (int32_t c = 0; c < nc; ++c)
      for (auto& [j, v] : scalar.r[node]) m.r[node * nc + c].push_back({j * nc + c, scale[c] * v});
  return m;
}

// Linear elasticity (E, nu) on the box [0,cx] x [0,cy] x [0,cz] of unit cubes, each cut into
// six tetrahedra along its main diagonal; 3 DOFs per node, node = x + (cx+1) (y + (cy+1) z).
struct Elasticity {
  Rows m;
  int32_t nx = 0, ny = 0, nz = 0;  // nodes per direction
  std::vector<std::array<double, 3>> xyz;
};

inline Elasticity ElasticityBox(int32_t cx, int32_t cy, int32_t cz, double E = 1.0,
                                double nu = 0.3) {
  Elasticity el;
  el.nx = cx + 1;
  el.ny = cy + 1;
  el.nz = cz + 1;
  const int32_t nodes = el.nx * el.ny * el.nz;
  auto id = [&](int32_t x, int32_t y, int32_t z) { return x + el.nx * (y + el.ny * z); };
  el.xyz.resize(nodes);
  for (int32_t z = 0; z < el.nz; ++z)
    for (int32_t y = 0; y < el.ny; ++y)
      for (int32_t x = 0; x < el.nx; ++x) el.xyz[id(x, y, z)] = {double(x), double(y), double(z)};

  const double lambda = E * nu / ((1 + nu) * (1 - 2 * nu)), mu = E / (2 * (1 + nu));
  double D[6][6] = {};
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) D[a][b] = lambda;
    D[a][a] += 2 * mu;
    D[a + 3][a + 3] = mu;
  }
  std::vector<std::map<int32_t, double>> rows(3 * nodes);
  auto addTet = [&](const std::array<int32_t, 4>& t) {
    const auto& p0 = el.xyz[t[0]];
    double J[3][3];  // columns: edges from node 0
    for (int e = 0; e < 3; ++e)
      for (int d = 0; d < 3; ++d) J[d][e] = el.xyz[t[e + 1]][d] - p0[d];
    const double det = J[0][0] * (J[1][1] * J[2][2] - J[1][2] * J[2][1]) -
                       J[0][1] * (J[1][0] * J[2][2] - J[1][2] * J[2][0]) +
                       J[0][2] * (J[1][0] * J[2][1] - J[1][1] * J[2][0]);
    double inv[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
        inv[i][j] = (J[i1][j1] * J[i2][j2] - J[i1][j2] * J[i2][j1]) / det;
      }
    // Gradient of the shape function of node a: row a-1 of J^-1; node 0 the negative sum.
    double g[4][3];
    for (int d = 0; d < 3; ++d) {
      g[0][d] = 0;
      for (int a = 1; a < 4; ++a) {
        g[a][d] = inv[a - 1][d];
        g[0][d] -= g[a][d];
      }
    }
    double B[6][12] = {};
    for (int a = 0; a < 4; ++a) {
      const double gx = g[a][0], gy = g[a][1], gz = g[a][2];
      B[0][3 * a] = gx;
      B[1][3 * a + 1] = gy;
      B[2][3 * a + 2] = gz;
      B[3][3 * a] = gy;
      B[3][3 * a + 1] = gx;
      B[4][3 * a + 1] = gz;
      B[4][3 * a + 2] = gy;
      B[5][3 * a] = gz;
      B[5][3 * a + 2] = gx;
    }
    const double vol = std::fabs(det) / 6;
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 12; ++j) {
        double s = 0;
        for (int a = 0; a < 6; ++a)
          for (int b = 0; b < 6; ++b) s += B[a][i] * D[a][b] * B[b][j];
        rows[3 * t[i / 3] + i % 3][3 * t[j / 3] + j % 3] += vol * s;
      }
  };
  const int perm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int32_t z = 0; z < cz; ++z)
    for (int32_t y = 0; y < cy; ++y)
      for (int32_t x = 0; x < cx; ++x)
        for (auto& pm : perm) {
          int32_t c[3] = {x, y, z};
          std::array<int32_t, 4> t;
          t[0] = id(c[0], c[1], c[2]);
          for (int s = 0; s < 3; ++s) {
            ++c[pm[s]];
            t[s + 1] = id(c[0], c[1], c[2]);
          }
          addTet(t);
        }
  el.m.n = 3 * nodes;
  el.m.r.resize(el.m.n);
  for (int32_t i = 0; i < el.m.n; ++i)
    for (auto& [j, v] : rows[i]) el.m.r[i].push_back({j, v});
  return el;
}

// The DOFs of an elasticity box held by its supports: every DOF of the bottom face z = 0,
// and the x DOF of the other nodes of the face x = 0 (rollers: a held DOF inside a node).
inline std::vector<int32_t> HeldDofs(const Elasticity& el) {
  std::vector<int32_t> held;
  for (int32_t node = 0; node < el.nx * el.ny * el.nz; ++node) {
    if (el.xyz[node][2] == 0.0) {
      for (int32_t c = 0; c < 3; ++c) held.push_back(3 * node + c);
    } else if (el.xyz[node][0] == 0.0) {
      held.push_back(3 * node);
    }
  }
  return held;
}

}  // namespace fx

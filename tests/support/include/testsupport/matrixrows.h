// Test matrices as rows of entries, shared by the tests and benchmarks of the solver family
// and of the multigrid library: generators of model problems (Poisson, anisotropic,
// convection-diffusion, random, vector Laplacians and linear elasticity of 4-node tetrahedra
// assembled from the textbook element matrix), the upper-half form, the conversion to the
// multigrid library's form, and products and dense solves computed from the rows alone.
// Header-only, in namespace fx.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace fx {

// Full rows: every entry (column, value), the diagonal included.
struct Rows {
  int32_t n = 0;
  std::vector<std::vector<std::pair<int32_t, double>>> r;
  double Diag(int32_t i) const {
    for (auto& [j, v] : r[i])
      if (j == i) return v;
    return 0.0;
  }
};

inline Rows Poisson2D(int32_t nx, int32_t ny) {
  Rows m;
  m.n = nx * ny;
  m.r.resize(m.n);
  for (int32_t y = 0; y < ny; ++y)
    for (int32_t x = 0; x < nx; ++x) {
      const int32_t i = x + nx * y;
      if (y > 0) m.r[i].push_back({i - nx, -1.0});
      if (x > 0) m.r[i].push_back({i - 1, -1.0});
      m.r[i].push_back({i, 4.0});
      if (x + 1 < nx) m.r[i].push_back({i + 1, -1.0});
      if (y + 1 < ny) m.r[i].push_back({i + nx, -1.0});
    }
  return m;
}

// 7-point operator with coupling ex, ey, ez per direction (Dirichlet boundary).
inline Rows Anisotropic3D(int32_t nx, int32_t ny, int32_t nz, double ex, double ey, double ez) {
  Rows m;
  m.n = nx * ny * nz;
  m.r.resize(m.n);
  for (int32_t z = 0; z < nz; ++z)
    for (int32_t y = 0; y < ny; ++y)
      for (int32_t x = 0; x < nx; ++x) {
        const int32_t i = x + nx * (y + ny * z);
        auto& r = m.r[i];
        if (z > 0) r.push_back({i - nx * ny, -ez});
        if (y > 0) r.push_back({i - nx, -ey});
        if (x > 0) r.push_back({i - 1, -ex});
        r.push_back({i, 2 * (ex + ey + ez)});
        if (x + 1 < nx) r.push_back({i + 1, -ex});
        if (y + 1 < ny) r.push_back({i + nx, -ey});
        if (z + 1 < nz) r.push_back({i + nx * ny, -ez});
      }
  return m;
}

inline Rows Poisson3D(int32_t nx, int32_t ny, int32_t nz) {
  return Anisotropic3D(nx, ny, nz, 1.0, 1.0, 1.0);
}

// -laplace(u) + c . grad(u) on the unit square, central differences, h = 1/(nx+1): a
// nonsymmetric M-matrix for mesh Peclet numbers below 2.
inline Rows ConvectionDiffusion2D(int32_t nx, int32_t ny, double cx, double cy) {
  Rows m;
  m.n = nx * ny;
  m.r.resize(m.n);
  const double h = 1.0 / (nx + 1);
  const double ax = cx * h / 2, ay = cy * h / 2;
  for (int32_t y = 0; y < ny; ++y)
    for (int32_t x = 0; x < nx; ++x) {
      const int32_t i = x + nx * y;
      if (y > 0) m.r[i].push_back({i - nx, -1.0 - ay});
      if (x > 0) m.r[i].push_back({i - 1, -1.0 - ax});
      m.r[i].push_back({i, 4.0});
      if (x + 1 < nx) m.r[i].push_back({i + 1, -1.0 + ax});
      if (y + 1 < ny) m.r[i].push_back({i + nx, -1.0 + ay});
    }
  return m;
}

// A nonsymmetric random matrix with a dominant diagonal and about `perRow` off-diagonal
// entries per row.
inline Rows RandomRows(int32_t n, int32_t perRow, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::uniform_int_distribution<int32_t> col(0, n - 1);
  Rows m;
  m.n = n;
  m.r.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    std::vector<char> used(n, 0);
    used[i] = 1;
    double sum = 0.0;
    for (int32_t k = 0; k < perRow; ++k) {
      const int32_t j = col(gen);
      if (used[j]) continue;
      used[j] = 1;
      const double v = val(gen);
      sum += std::fabs(v);
      m.r[i].push_back({j, v});
    }
    m.r[i].push_back({i, sum + 1.0 + (val(gen) + 1.0)});
  }
  return m;
}

// The engine's hand-over form of a symmetric matrix: upper-triangle rows, diagonal first.
struct UpperCsr {
  std::vector<int32_t> rowStart, cols;
  std::vector<double> vals;
};
inline UpperCsr ToUpper(const Rows& m) {
  UpperCsr u;
  u.rowStart.push_back(0);
  for (int32_t i = 0; i < m.n; ++i) {
    u.cols.push_back(i);
    u.vals.push_back(m.Diag(i));
    for (auto& [j, v] : m.r[i])
      if (j > i) {
        u.cols.push_back(j);
        u.vals.push_back(v);
      }
    u.rowStart.push_back(static_cast<int32_t>(u.cols.size()));
  }
  return u;
}

inline std::vector<double> Apply(const Rows& m, const std::vector<double>& x) {
  std::vector<double> y(m.n, 0.0);
  for (int32_t i = 0; i < m.n; ++i)
    for (auto& [j, v] : m.r[i]) y[i] += v * x[j];
  return y;
}

// Euclidean norm of b - A x over the rows of `rows` (all rows when empty).
inline double ResidualNorm(const Rows& m, const std::vector<double>& x,
                           const std::vector<double>& b, const std::vector<int32_t>& rows = {}) {
  const std::vector<double> ax = Apply(m, x);
  double s = 0.0;
  if (rows.empty())
    for (int32_t i = 0; i < m.n; ++i) s += (b[i] - ax[i]) * (b[i] - ax[i]);
  else
    for (int32_t i : rows) s += (b[i] - ax[i]) * (b[i] - ax[i]);
  return std::sqrt(s);
}

inline double Norm(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

inline std::vector<double> RandomVector(int32_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto& x : v) x = val(gen);
  return v;
}

inline std::vector<int32_t> Iota(int32_t n) {
  std::vector<int32_t> v(n);
  for (int32_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

// Dense n x n matrix, row-major, and Gaussian elimination with partial pivoting.
struct Dense {
  int32_t n = 0;
  std::vector<double> a;
  double& operator()(int32_t i, int32_t j) { return a[static_cast<size_t>(i) * n + j]; }
  double operator()(int32_t i, int32_t j) const { return a[static_cast<size_t>(i) * n + j]; }
};
inline Dense ToDense(const Rows& m) {
  Dense d{m.n, std::vector<double>(static_cast<size_t>(m.n) * m.n, 0.0)};
  for (int32_t i = 0; i < m.n; ++i)
    for (auto& [j, v] : m.r[i]) d(i, j) += v;
  return d;
}
inline std::vector<double> DenseSolve(Dense d, std::vector<double> b) {
  const int32_t n = d.n;
  for (int32_t k = 0; k < n; ++k) {
    int32_t p = k;
    for (int32_t i = k + 1; i < n; ++i)
      if (std::fabs(d(i, k)) > std::fabs(d(p, k))) p = i;
    if (p != k) {
      for (int32_t j = 0; j < n; ++j) std::swap(d(k, j), d(p, j));
      std::swap(b[k], b[p]);
    }
    for (int32_t i = k + 1; i < n; ++i) {
      const double f = d(i, k) / d(k, k);
      for (int32_t j = k; j < n; ++j) d(i, j) -= f * d(k, j);
      b[i] -= f * b[k];
    }
  }
  std::vector<double> x(n);
  for (int32_t i = n - 1; i >= 0; --i) {
    double s = b[i];
    for (int32_t j = i + 1; j < n; ++j) s -= d(i, j) * x[j];
    x[i] = s / d(i, i);
  }
  return x;
}
inline std::vector<double> DenseApply(const Dense& d, const std::vector<double>& x) {
  std::vector<double> y(d.n, 0.0);
  for (int32_t i = 0; i < d.n; ++i)
    for (int32_t j = 0; j < d.n; ++j) y[i] += d(i, j) * x[j];
  return y;
}

// The multigrid library's form of a matrix of rows: 1-based compressed rows, the diagonal
// first, the other entries by increasing column; all of them, or the upper half of a symmetric
// matrix. With nc unknowns per node (DOF = node * nc + component) iu holds the component
// 1 .. nc and node the node 1 .. of each equation.
struct AmgForm {
  int32_t n = 0;
  std::vector<int32_t> ia, ja, iu, node;
  std::vector<double> a;
  int32_t nnz() const { return static_cast<int32_t>(ja.size()); }
};
inline AmgForm ToAmg(const Rows& m, bool upperHalf, int32_t nc = 1) {
  AmgForm f;
  f.n = m.n;
  f.ia.push_back(1);
  for (int32_t i = 0; i < m.n; ++i) {
    std::vector<std::pair<int32_t, double>> r;
    for (auto& [j, v] : m.r[i])
      if (j != i && (!upperHalf || j > i)) r.push_back({j, v});
    std::sort(r.begin(), r.end());
    f.ja.push_back(i + 1);
    f.a.push_back(m.Diag(i));
    for (auto& [j, v] : r) {
      f.ja.push_back(j + 1);
      f.a.push_back(v);
    }
    f.ia.push_back(static_cast<int32_t>(f.ja.size()) + 1);
    f.iu.push_back(i % nc + 1);
    f.node.push_back(i / nc + 1);
  }
  return f;
}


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

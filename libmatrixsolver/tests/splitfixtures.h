// Test matrices and independent references for the solver family: rows with their entries,
// generators of model problems, conversion to split storage in several layouts and to the
// engine's upper-triangle form, and products and solves computed from the rows alone.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "zseqsolver.h"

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

// Where the two blocks of off-diagonal entries lie behind the diagonal block. Each part's
// ranges are contiguous in row order (row i ends where row i+1 begins).
enum class Layout {
  LowerFirst,    // lower block, then upper block
  UpperFirstGap  // upper block, one unused slot, then lower block
};

inline SplitCsrMatrix ToSplit(const Rows& m, Layout layout = Layout::LowerFirst) {
  SplitCsrMatrix s;
  const int32_t n = m.n;
  s.n = n;
  s.lowerRowStart.assign(n + 1, 0);
  s.upperRowStart.assign(n + 1, 0);
  s.values.assign(n, 0.0);
  s.colIndex.assign(n, -1);
  for (int32_t i = 0; i < n; ++i) s.values[i] = m.Diag(i);
  auto block = [&](std::vector<int32_t>& start, bool lower) {
    for (int32_t i = 0; i < n; ++i) {
      start[i] = static_cast<int32_t>(s.values.size());
      for (auto& [j, v] : m.r[i])
        if (lower ? j < i : j > i) {
          s.colIndex.push_back(j);
          s.values.push_back(v);
        }
    }
    start[n] = static_cast<int32_t>(s.values.size());
  };
  if (layout == Layout::LowerFirst) {
    block(s.lowerRowStart, true);
    block(s.upperRowStart, false);
  } else {
    block(s.upperRowStart, false);
    s.colIndex.push_back(0);
    s.values.push_back(1e300);  // never read
    block(s.lowerRowStart, true);
  }
  return s;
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

}  // namespace fx

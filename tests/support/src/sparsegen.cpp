#include "testsupport/sparsegen.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace testsupport {

namespace {

// 1-based reads of the three arrays.
struct Rows {
  const SparseRows& m;
  int ia(int i) const { return m.ia[static_cast<size_t>(i - 1)]; }
  int ja(int p) const { return m.ja[static_cast<size_t>(p - 1)]; }
  double a(int p) const { return m.a[static_cast<size_t>(p - 1)]; }
};

}  // namespace

double SparseRows::at(int i, int j) const {
  const Rows r{*this};
  for (int p = r.ia(i); p < r.ia(i + 1); ++p)
    if (r.ja(p) == j) return r.a(p);
  return 0.0;
}

GridSystem gridLaplacian(int nx, int ny, int nz, int ncomp, double coupling) {
  nx = std::max(nx, 1);
  ny = std::max(ny, 1);
  nz = std::max(nz, 1);
  ncomp = std::max(ncomp, 1);
  const int dims = std::max((nx > 1) + (ny > 1) + (nz > 1), 1);
  const int points = nx * ny * nz;
  GridSystem s;
  s.m.n = points * ncomp;
  s.m.ia.push_back(1);
  const auto point = [&](int x, int y, int z) { return x + nx * (y + ny * z); };  // 0-based
  std::vector<std::pair<int, double>> row;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const int p = point(x, y, z);
        std::vector<int> neighbours;
        if (x > 0) neighbours.push_back(point(x - 1, y, z));
        if (x + 1 < nx) neighbours.push_back(point(x + 1, y, z));
        if (y > 0) neighbours.push_back(point(x, y - 1, z));
        if (y + 1 < ny) neighbours.push_back(point(x, y + 1, z));
        if (z > 0) neighbours.push_back(point(x, y, z - 1));
        if (z + 1 < nz) neighbours.push_back(point(x, y, z + 1));
        for (int c = 0; c < ncomp; ++c) {
          const int eq = p * ncomp + c + 1;
          row.clear();
          for (int q : neighbours) row.emplace_back(q * ncomp + c + 1, -1.0);
          if (coupling != 0.0)
            for (int c2 = 0; c2 < ncomp; ++c2)
              if (c2 != c) row.emplace_back(p * ncomp + c2 + 1, coupling);
          std::sort(row.begin(), row.end());
          s.m.ja.push_back(eq);
          s.m.a.push_back(2.0 * dims);
          for (const auto& [col, v] : row) {
            s.m.ja.push_back(col);
            s.m.a.push_back(v);
          }
          s.m.ia.push_back(s.m.nnz() + 1);
          s.iu.push_back(c + 1);
          s.node.push_back(p + 1);
        }
      }
  return s;
}

SparseRows upperHalf(const SparseRows& m) {
  const Rows r{m};
  SparseRows u;
  u.n = m.n;
  u.ia.push_back(1);
  for (int i = 1; i <= m.n; ++i) {
    for (int p = r.ia(i); p < r.ia(i + 1); ++p) {
      if (r.ja(p) < i) continue;
      u.ja.push_back(r.ja(p));
      u.a.push_back(r.a(p));
    }
    u.ia.push_back(u.nnz() + 1);
  }
  return u;
}

std::vector<double> denseOf(const SparseRows& m, bool upperHalfStored) {
  const Rows r{m};
  const size_t n = static_cast<size_t>(m.n);
  std::vector<double> d(n * n, 0.0);
  for (int i = 1; i <= m.n; ++i)
    for (int p = r.ia(i); p < r.ia(i + 1); ++p) {
      const size_t row = static_cast<size_t>(i - 1), col = static_cast<size_t>(r.ja(p) - 1);
      d[row + col * n] = r.a(p);
      if (upperHalfStored && row != col) d[col + row * n] = r.a(p);
    }
  return d;
}

std::vector<double> multiply(const SparseRows& m, const std::vector<double>& x) {
  const Rows r{m};
  std::vector<double> y(static_cast<size_t>(m.n), 0.0);
  for (int i = 1; i <= m.n; ++i) {
    double s = 0.0;
    for (int p = r.ia(i); p < r.ia(i + 1); ++p) s += r.a(p) * x[static_cast<size_t>(r.ja(p) - 1)];
    y[static_cast<size_t>(i - 1)] = s;
  }
  return y;
}

}  // namespace testsupport

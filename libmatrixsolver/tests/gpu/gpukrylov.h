// What the tests of the device Krylov solvers share: a host back end that counts what crosses
// between host and device and can make one reduction fail, a loaded system, and the textbook
// computations the solvers are checked against (a band solve and BiCGStab on the rows).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gpu/hostbackend.h"
#include "splitfixtures.h"

namespace gputest {

// The host back end, counting copies, reductions and products; reduction number failAt
// (1-based) answers the failure value.
struct CountingBackend : HostBackend {
  int writes = 0, reads = 0, reductions = 0, products = 0, csrProducts = 0;
  size_t readBytes = 0;
  int failAt = 0;
  int allocations = 0, allocLimit = -1;  // allocations beyond allocLimit are refused
  bool AllocDoubles(int64_t n, HostArray& a) {
    return allocLimit < 0 || allocations++ < allocLimit ? HostBackend::AllocDoubles(n, a) : false;
  }
  void ResetCounts() { writes = reads = reductions = products = csrProducts = 0, readBytes = 0; }
  bool Write(HostArray& a, const void* host, size_t bytes) {
    ++writes;
    return HostBackend::Write(a, host, bytes);
  }
  bool Read(const HostArray& a, void* host, size_t bytes) {
    ++reads;
    readBytes += bytes;
    return HostBackend::Read(a, host, bytes);
  }
  bool PrescanMtxVect(int32_t e, int32_t rows, HostArray& y, const HostArray& x, HostArray& sums,
                      HostArray& values, const HostArray& columns, const HostArray& rowIndex) {
    ++products;
    return HostBackend::PrescanMtxVect(e, rows, y, x, sums, values, columns, rowIndex);
  }
  bool CsrMatVec(int32_t rows, HostArray& y, const HostArray& x, const HostArray& values,
                 const HostArray& columns, const HostArray& rowStart) {
    ++csrProducts;
    return HostBackend::CsrMatVec(rows, y, x, values, columns, rowStart);
  }
  double NormL2(int32_t n, const HostArray& x) { return reduced(HostBackend::NormL2(n, x)); }
  double Dot(int32_t n, const HostArray& x, const HostArray& y) {
    return reduced(HostBackend::Dot(n, x, y));
  }

 private:
  double reduced(double v) { return ++reductions == failAt ? kClFailure : v; }
};

// A system of rows with every equation active and no coupled set, handed to a solver as the
// driver does. b and x are the solver's right-hand side and solution.
struct Problem {
  fx::Rows rows;
  SplitCsrMatrix split;
  std::vector<double> b, x;
  std::vector<int32_t> active;
  Problem(fx::Rows m, std::vector<double> rhs, std::vector<double> x0)
      : rows(std::move(m)), split(fx::ToSplit(rows)), b(std::move(rhs)), x(std::move(x0)),
        active(fx::Iota(rows.n)) {}
  Problem(const Problem&) = delete;
  template <class S>
  void Load(S& s) {
    s.SetSize(rows.n);
    s.SetMatrix(split.lowerRowStart.data(), split.upperRowStart.data(), split.colIndex.data(),
                split.values.data(), b.data(), x.data());
    s.SetCoupledDofs(0, nullptr);
    s.SetActiveDofs(rows.n, active.data());
  }
};

// Rows of a diagonal matrix.
inline fx::Rows DiagonalRows(int32_t n, double d) {
  fx::Rows m;
  m.n = n;
  m.r.resize(n);
  for (int32_t i = 0; i < n; ++i) m.r[i].push_back({i, d});
  return m;
}

// Row i multiplied by scale[i].
inline fx::Rows ScaleRows(fx::Rows m, const std::vector<double>& scale) {
  for (int32_t i = 0; i < m.n; ++i)
    for (auto& e : m.r[i]) e.second *= scale[i];
  return m;
}

// Gaussian elimination without pivoting on the band |i - j| <= w of the rows (for the
// diagonally dominant M-matrices of the tests), then back substitution.
inline std::vector<double> BandSolve(const fx::Rows& m, int32_t w, std::vector<double> b) {
  const int32_t n = m.n, width = 2 * w + 1;
  std::vector<double> a(static_cast<size_t>(n) * width, 0.0);
  auto at = [&](int32_t i, int32_t j) -> double& {
    return a[static_cast<size_t>(i) * width + (j - i + w)];
  };
  for (int32_t i = 0; i < n; ++i)
    for (auto [j, v] : m.r[i]) at(i, j) += v;
  for (int32_t k = 0; k < n; ++k)
    for (int32_t i = k + 1; i <= std::min(n - 1, k + w); ++i) {
      const double f = at(i, k) / at(k, k);
      if (f == 0.0) continue;
      for (int32_t j = k; j <= std::min(n - 1, k + w); ++j) at(i, j) -= f * at(k, j);
      b[i] -= f * b[k];
    }
  std::vector<double> x(n);
  for (int32_t i = n - 1; i >= 0; --i) {
    double s = b[i];
    for (int32_t j = i + 1; j <= std::min(n - 1, i + w); ++j) s -= at(i, j) * x[j];
    x[i] = s / at(i, i);
  }
  return x;
}

inline double Dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// The preconditioned BiCGStab of the textbooks (van der Vorst), with M = I or M = diag(A)
// (applied as the product with 1 / a(i,i)):
//   rho = r~.r; beta = rho alpha / (omega rho'); p = r + beta (p - omega v); p^ = M^-1 p;
//   v = A p^; alpha = rho / r~.v; s = r - alpha v; s^ = M^-1 s; t = A s^;
//   omega = t.s / t.t; x += alpha p^ + omega s^; r = s - omega t.
// The updates are rounded one scaled vector at a time, as a device would (p = beta p + r, then
// p = p - (beta omega) v; x = x + alpha p^, then x = x + omega s^), so that the residuals of
// the first iterations can be compared closely.
// residuals[k] is ||r|| after k iterations, halfSteps[k - 1] ||s|| of iteration k.
struct TextbookBiCGStab {
  std::vector<double> residuals, halfSteps, x;
  TextbookBiCGStab(const fx::Rows& m, const std::vector<double>& b, std::vector<double> x0,
                   int iterations, bool jacobi) {
    const int32_t n = m.n;
    x = std::move(x0);
    std::vector<double> r(n), p(n, 0.0), v(n, 0.0), pHat(n), sHat(n), s(n);
    const std::vector<double> ax = fx::Apply(m, x);
    for (int32_t i = 0; i < n; ++i) r[i] = b[i] - ax[i];
    const std::vector<double> rTilde = r;
    auto precondition = [&](const std::vector<double>& in, std::vector<double>& out) {
      for (int32_t i = 0; i < n; ++i) out[i] = jacobi ? in[i] * (1.0 / m.Diag(i)) : in[i];
    };
    double rhoPrev = 1.0, alpha = 1.0, omega = 1.0;
    residuals.push_back(fx::Norm(r));
    for (int k = 1; k <= iterations; ++k) {
      const double rho = Dot(rTilde, r);
      if (k == 1) {
        p = r;
      } else {
        const double beta = rho * alpha / (omega * rhoPrev);
        for (int32_t i = 0; i < n; ++i) {
          p[i] = beta * p[i] + r[i];
          p[i] = -(beta * omega) * v[i] + p[i];
        }
      }
      precondition(p, pHat);
      v = fx::Apply(m, pHat);
      alpha = rho / Dot(rTilde, v);
      for (int32_t i = 0; i < n; ++i) s[i] = -alpha * v[i] + r[i];
      halfSteps.push_back(fx::Norm(s));
      precondition(s, sHat);
      const std::vector<double> t = fx::Apply(m, sHat);
      omega = Dot(t, s) / Dot(t, t);
      for (int32_t i = 0; i < n; ++i) {
        x[i] = alpha * pHat[i] + x[i];
        x[i] = omega * sHat[i] + x[i];
        r[i] = -omega * t[i] + s[i];
      }
      residuals.push_back(fx::Norm(r));
      rhoPrev = rho;
    }
  }
};

}  // namespace gputest

// Hierarchies made by the tests of the solution phase, and a V-cycle written densely from the
// textbook formulas to check the library's cycles against.
//
// buildHier(m, nlev) coarsens the level-1 matrix m nlev-1 times: C points by a greedy
// independent set (ascending rows: an undecided row becomes C and its undecided neighbours F),
// direct interpolation of every F point from its C neighbours (w_ij = -alpha a_ij / a_ii,
// alpha = the sum of the row's couplings over the sum of those to C points), and the Galerkin
// operator P^T A P computed densely. The levels are then packed as the library stores one
// component: rows of all levels in one numbering, every row diagonal first then ascending
// columns, each level's matrix followed by its weight rows (numbered from 1 over all levels),
// IWF holding the weight-row starts and, from IMAPOFF on, the fine-row map. The stored end of
// the last weight row holds a value that only the level's slot patch makes right.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "testsupport/sparsegen.h"

namespace amgtest {

// A dense column-major matrix.
struct Dense {
  int rows = 0, cols = 0;
  std::vector<double> v;
  Dense(int r = 0, int c = 0) : rows(r), cols(c), v(size_t(r) * c, 0.0) {}
  double& operator()(int i, int j) { return v[size_t(j - 1) * rows + (i - 1)]; }
  double operator()(int i, int j) const { return v[size_t(j - 1) * rows + (i - 1)]; }
};

template <class V>
struct TestHier {
  int nlev = 0;
  std::vector<Dense> A;  // A[l], P[l] for l = 1..; element 0 unused
  std::vector<Dense> P;
  std::vector<std::vector<int>> coarse;  // coarse[l][i]: coarse number of C point i of level l
  // Packed arrays, 1-based (element 0 unused): data() + 1 is what the routines receive.
  std::vector<int> ia, ja, iwf, lend, imna0, imxa0, imnaw, imxaw;
  std::vector<V> a, uval, rhs;
  int imapoff = 0;
  int rows() const { return imxa0[nlev]; }
  int n(int l) const { return imxa0[l] - imna0[l] + 1; }
};

// The value as the family stores it.
template <class V>
double stored(double v) {
  return double(V(v));
}

inline Dense denseOfRows(const testsupport::SparseRows& m) {
  Dense d(m.n, m.n);
  for (int i = 1; i <= m.n; ++i)
    for (int p = m.ia[i - 1]; p < m.ia[i]; ++p) d(i, m.ja[p - 1]) = m.a[p - 1];
  return d;
}

// Coarsens the dense level a once: the interpolation P (n × nc); coarse[i] is the coarse
// number of C point i, 0 for an F point.
inline Dense coarsen(const Dense& a, std::vector<int>& coarse) {
  const int n = a.rows;
  std::vector<int> mark(n + 1, 0);  // 1 C, -1 F
  for (int i = 1; i <= n; ++i) {
    if (mark[i] != 0) continue;
    mark[i] = 1;
    for (int j = 1; j <= n; ++j)
      if (j != i && a(i, j) != 0.0 && mark[j] == 0) mark[j] = -1;
  }
  coarse.assign(n + 1, 0);
  int nc = 0;
  for (int i = 1; i <= n; ++i)
    if (mark[i] == 1) coarse[i] = ++nc;
  Dense p(n, nc);
  for (int i = 1; i <= n; ++i) {
    if (mark[i] == 1) {
      p(i, coarse[i]) = 1.0;
      continue;
    }
    double all = 0, toC = 0;
    for (int j = 1; j <= n; ++j) {
      if (j == i) continue;
      all += a(i, j);
      if (mark[j] == 1) toC += a(i, j);
    }
    const double alpha = toC != 0.0 ? all / toC : 1.0;
    for (int j = 1; j <= n; ++j)
      if (j != i && mark[j] == 1 && a(i, j) != 0.0) p(i, coarse[j]) = -alpha * a(i, j) / a(i, i);
  }
  return p;
}

inline Dense galerkin(const Dense& a, const Dense& p) {
  const int n = a.rows, nc = p.cols;
  Dense ap(n, nc), c(nc, nc);
  for (int j = 1; j <= nc; ++j)
    for (int k = 1; k <= n; ++k)
      if (p(k, j) != 0.0)
        for (int i = 1; i <= n; ++i) ap(i, j) += a(i, k) * p(k, j);
  for (int j = 1; j <= nc; ++j)
    for (int i = 1; i <= nc; ++i) {
      double s = 0;
      for (int k = 1; k <= n; ++k) s += p(k, i) * ap(k, j);
      c(i, j) = s;
    }
  // Entries that cancel to rounding noise stay out of the pattern.
  double big = 0;
  for (double v : c.v) big = std::max(big, std::abs(v));
  for (double& v : c.v)
    if (std::abs(v) < 1e-14 * big) v = 0.0;
  return c;
}

// Rows of a sparse level or interpolation: rows[i-1] holds (column, value) by ascending
// column.
using SparseLevel = std::vector<std::vector<std::pair<int, double>>>;

inline SparseLevel rowsOf(const Dense& d) {
  SparseLevel r(d.rows);
  for (int i = 1; i <= d.rows; ++i)
    for (int j = 1; j <= d.cols; ++j)
      if (d(i, j) != 0.0) r[i - 1].emplace_back(j, d(i, j));
  return r;
}

// Packs levels A[1..L] with interpolations P[1..L-1] and C-point numbers coarse[1..L-1] as
// the library stores one component (the values as V).
template <class V>
TestHier<V> packHier(const std::vector<SparseLevel>& A, const std::vector<SparseLevel>& P,
                     const std::vector<std::vector<int>>& coarse) {
  TestHier<V> h;
  h.nlev = int(A.size()) - 1;
  const int L = h.nlev;
  h.imna0.assign(21, 0);
  h.imxa0.assign(21, 0);
  h.imnaw.assign(21, 0);
  h.imxaw.assign(21, 0);
  int off = 0;
  for (int l = 1; l <= L; ++l) {
    h.imna0[l] = off + 1;
    off += int(A[l].size());
    h.imxa0[l] = off;
  }
  const int total = off;
  h.ia.assign(total + 2, 0);
  h.lend.assign(total + 1, 0);
  h.ja = {0};
  h.a = {V(0)};
  std::vector<std::vector<int>> wstart(L + 1);  // weight-row starts per level
  std::vector<std::pair<int, int>> mapped;      // (map index, fine row)
  int wrow = 0;
  for (int l = 1; l <= L; ++l) {
    const int o = h.imna0[l] - 1;
    for (int i = 1; i <= int(A[l].size()); ++i) {
      const auto& row = A[l][i - 1];
      h.ia[o + i] = int(h.ja.size());
      h.ja.push_back(o + i);
      double d = 0.0;
      for (const auto& [j, v] : row)
        if (j == i) d = v;
      h.a.push_back(V(d));
      for (const auto& [j, v] : row) {
        if (j == i) continue;
        h.ja.push_back(o + j);
        h.a.push_back(V(v));
        if (j < i) h.lend[o + i] = int(h.ja.size()) - 1;
      }
      if (h.lend[o + i] == 0) h.lend[o + i] = h.ia[o + i];
    }
    if (l == L) break;
    const int oc = h.imna0[l + 1] - 1;
    h.imnaw[l] = wrow + 1;
    for (int i = 1; i <= int(P[l].size()); ++i) {
      if (coarse[l][i] > 0) {
        mapped.emplace_back(oc + coarse[l][i], o + i);  // C point: its coarse row
        continue;
      }
      ++wrow;
      wstart[l].push_back(int(h.ja.size()));
      mapped.emplace_back(wrow, o + i);
      for (const auto& [j, w] : P[l][i - 1]) {
        h.ja.push_back(oc + j);
        h.a.push_back(V(w));
      }
    }
    h.imxaw[l] = wrow;
  }
  h.ia[total + 1] = int(h.ja.size());
  const int nw = wrow;
  h.imapoff = nw + 2;
  h.iwf.assign(h.imapoff + total, 0);
  for (int l = 1; l < L; ++l)
    for (size_t r = 0; r < wstart[l].size(); ++r) h.iwf[h.imnaw[l] + int(r)] = wstart[l][r];
  // Every weight level ends where the next level's weight rows start; the last one's end is
  // left for the slot patch to set.
  h.iwf[nw + 1] = 1 << 30;
  for (const auto& [x, f] : mapped) h.iwf[h.imapoff + x - 1] = f;
  h.uval.assign(total + 1, V(0));
  h.rhs.assign(total + 1, V(0));
  return h;
}

// The hierarchy of m with nlev levels (fewer when a level reaches one row), with its dense
// matrices holding the values as the family V stores them.
template <class V>
TestHier<V> buildHier(const testsupport::SparseRows& m, int nlev) {
  std::vector<Dense> A(1), P(1);
  std::vector<std::vector<int>> coarse(1);
  A.push_back(denseOfRows(m));
  while (int(A.size()) - 1 < nlev && A.back().rows > 1) {
    coarse.emplace_back();
    Dense p = coarsen(A.back(), coarse.back());
    Dense c = galerkin(A.back(), p);
    P.push_back(p);
    A.push_back(c);
  }
  for (auto& d : A)
    for (double& v : d.v) v = stored<V>(v);
  for (auto& d : P)
    for (double& v : d.v) v = stored<V>(v);
  std::vector<SparseLevel> sa, sp;
  for (const Dense& d : A) sa.push_back(rowsOf(d));
  for (const Dense& d : P) sp.push_back(rowsOf(d));
  TestHier<V> h = packHier<V>(sa, sp, coarse);
  h.A = A;
  h.P = P;
  h.coarse = coarse;
  return h;
}

// n values drawn uniformly from [-1, 1].
inline std::vector<double> randomVector(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = val(gen);
  return v;
}

// ---- the dense reference cycle ----

// The injection levels of a transfer mode: 1 level 2, 2 the even levels.
inline bool injected(int itrmod, int l) {
  return (itrmod == 1 && l == 2) || (itrmod == 2 && l % 2 == 0);
}

inline std::vector<double> times(const Dense& a, const std::vector<double>& x) {
  std::vector<double> y(a.rows, 0.0);
  for (int j = 1; j <= a.cols; ++j)
    for (int i = 1; i <= a.rows; ++i) y[i - 1] += a(i, j) * x[j - 1];
  return y;
}

inline std::vector<double> timesT(const Dense& a, const std::vector<double>& x) {
  std::vector<double> y(a.cols, 0.0);
  for (int j = 1; j <= a.cols; ++j)
    for (int i = 1; i <= a.rows; ++i) y[j - 1] += a(i, j) * x[i - 1];
  return y;
}

// One Gauss-Seidel sweep in place, ascending or descending.
inline void gaussSeidel(const Dense& a, const std::vector<double>& f, std::vector<double>& u,
                        bool forward) {
  const int n = a.rows;
  for (int s = 1; s <= n; ++s) {
    const int i = forward ? s : n + 1 - s;
    double x = f[i - 1];
    for (int j = 1; j <= n; ++j)
      if (j != i) x -= a(i, j) * u[j - 1];
    u[i - 1] = x / a(i, i);
  }
}

// Gaussian elimination with partial pivoting.
inline std::vector<double> denseSolve(Dense a, std::vector<double> b) {
  const int n = a.rows;
  for (int k = 1; k <= n; ++k) {
    int p = k;
    for (int i = k + 1; i <= n; ++i)
      if (std::abs(a(i, k)) > std::abs(a(p, k))) p = i;
    for (int j = 1; j <= n; ++j) std::swap(a(k, j), a(p, j));
    std::swap(b[k - 1], b[p - 1]);
    for (int i = k + 1; i <= n; ++i) {
      const double l = a(i, k) / a(k, k);
      for (int j = k; j <= n; ++j) a(i, j) -= l * a(k, j);
      b[i - 1] -= l * b[k - 1];
    }
  }
  std::vector<double> x(n);
  for (int i = n; i >= 1; --i) {
    double s = b[i - 1];
    for (int j = i + 1; j <= n; ++j) s -= a(i, j) * x[j - 1];
    x[i - 1] = s / a(i, i);
  }
  return x;
}

// One V-cycle for A_1 u = f from u = 0: forward sweep, restriction P^T of the residual (of
// the right-hand side on an injection level), the coarsest level solved exactly (or by 100
// rounds of forward, backward, backward, forward sweeps from zero), interpolation added (or
// overwriting on an injection level) and a backward sweep.
// u1: the level-1 start (zero when empty). first: the level number of h's level 1 in the
// injection rule (2 for the float levels of a double-finest hierarchy).
template <class V>
std::vector<double> referenceCycle(const TestHier<V>& h, const std::vector<double>& f1, int itrmod,
                                   bool exactCoarsest, const std::vector<double>& u1 = {},
                                   int first = 1) {
  const int L = h.nlev;
  std::vector<std::vector<double>> f(L + 1), u(L + 1);
  f[1] = f1;

  const auto inject = [&](int l) { return injected(itrmod, l + first - 1); };
  for (int l = 1; l < L; ++l) {
    u[l].assign(h.A[l].rows, 0.0);
    if (l == 1 && !u1.empty()) u[1] = u1;
    if (inject(l)) {
      f[l + 1] = timesT(h.P[l], f[l]);
      continue;
    }
    gaussSeidel(h.A[l], f[l], u[l], true);
    std::vector<double> r = times(h.A[l], u[l]);
    for (size_t i = 0; i < r.size(); ++i) r[i] = f[l][i] - r[i];
    f[l + 1] = timesT(h.P[l], r);
  }
  if (exactCoarsest) {
    u[L] = denseSolve(h.A[L], f[L]);
  } else {
    u[L].assign(h.A[L].rows, 0.0);
    for (int it = 0; it < 100; ++it) {
      gaussSeidel(h.A[L], f[L], u[L], true);
      gaussSeidel(h.A[L], f[L], u[L], false);
      gaussSeidel(h.A[L], f[L], u[L], false);
      gaussSeidel(h.A[L], f[L], u[L], true);
    }
  }
  for (int l = L - 1; l >= 1; --l) {
    const std::vector<double> c = times(h.P[l], u[l + 1]);
    if (inject(l)) {
      u[l] = c;
      continue;
    }
    for (size_t i = 0; i < c.size(); ++i) u[l][i] += c[i];
    gaussSeidel(h.A[l], f[l], u[l], false);
  }
  return u[1];
}

}  // namespace amgtest

// Hierarchies of the benchmarks, made from sparse levels: greedy C points over all
// couplings, direct interpolation from the strong C neighbours (at least a quarter of the
// row's largest coupling; any C neighbour when none is strong), the Galerkin product, down to
// at most 400 rows. Packed as the library stores a component by amgtest::packHier.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "cycle/tests/hierbuild.h"
#include "testsupport/sparsegen.h"

namespace amgtest {

// The elasticity box of `cubes`³ cubes, made once.
inline const testsupport::GridSystem& elasticityBox(int cubes) {
  static std::map<int, std::unique_ptr<testsupport::GridSystem>> all;
  std::unique_ptr<testsupport::GridSystem>& s = all[cubes];
  if (!s)
    s = std::make_unique<testsupport::GridSystem>(testsupport::boxElasticity(cubes, cubes, cubes));
  return *s;
}

inline SparseLevel levelOf(const testsupport::SparseRows& m) {
  SparseLevel r(m.n);
  for (int i = 1; i <= m.n; ++i) {
    for (int p = m.ia[i - 1]; p < m.ia[i]; ++p) r[i - 1].emplace_back(m.ja[p - 1], m.a[p - 1]);
    std::sort(r[i - 1].begin(), r[i - 1].end());
  }
  return r;
}

// One coarsening step of the sparse level a: the interpolation rows and the C-point numbers.
inline SparseLevel coarsen(const SparseLevel& a, std::vector<int>& coarse) {
  const int n = int(a.size());
  const auto strong = [&](int i, int j, double v) {
    double big = 0;
    for (const auto& [k, w] : a[i - 1])
      if (k != i) big = std::max(big, std::abs(w));
    return j != i && std::abs(v) >= 0.25 * big && v != 0.0;
  };
  std::vector<int> mark(n + 1, 0);
  for (int i = 1; i <= n; ++i) {
    if (mark[i] != 0) continue;
    mark[i] = 1;
    for (const auto& [j, v] : a[i - 1])
      if (j != i && v != 0.0 && mark[j] == 0) mark[j] = -1;
  }
  coarse.assign(n + 1, 0);
  int nc = 0;
  for (int i = 1; i <= n; ++i)
    if (mark[i] == 1) coarse[i] = ++nc;
  SparseLevel p(n);
  for (int i = 1; i <= n; ++i) {
    if (mark[i] == 1) {
      p[i - 1].emplace_back(coarse[i], 1.0);
      continue;
    }
    double all = 0, toC = 0, d = 0;
    bool any = false;
    for (const auto& [j, v] : a[i - 1]) {
      if (j == i) d = v;
      if (j != i) all += v;
      if (mark[j] == 1 && strong(i, j, v)) any = true;
    }
    for (const auto& [j, v] : a[i - 1])
      if (mark[j] == 1 && (!any || strong(i, j, v))) toC += v;
    const double alpha = toC != 0.0 ? all / toC : 1.0;
    for (const auto& [j, v] : a[i - 1])
      if (mark[j] == 1 && (!any || strong(i, j, v)))
        p[i - 1].emplace_back(coarse[j], -alpha * v / d);
  }
  return p;
}

// P^T A P of sparse rows.
inline SparseLevel galerkin(const SparseLevel& a, const SparseLevel& p, int nc) {
  const int n = int(a.size());
  std::vector<double> acc(nc + 1, 0.0);
  std::vector<int> seen(nc + 1, 0), cols;
  int stamp = 0;
  const auto collect = [&](std::vector<std::pair<int, double>>& out) {
    std::sort(cols.begin(), cols.end());
    for (int c : cols) out.emplace_back(c, acc[c]);
    for (int c : cols) acc[c] = 0.0;
    cols.clear();
  };
  const auto add = [&](int c, double v) {
    if (seen[c] != stamp) {
      seen[c] = stamp;
      cols.push_back(c);
    }
    acc[c] += v;
  };
  SparseLevel ap(n);
  for (int i = 1; i <= n; ++i) {
    ++stamp;
    for (const auto& [k, v] : a[i - 1])
      for (const auto& [c, w] : p[k - 1]) add(c, v * w);
    collect(ap[i - 1]);
  }
  std::vector<std::vector<std::pair<int, double>>> pt(nc);
  for (int i = 1; i <= n; ++i)
    for (const auto& [c, w] : p[i - 1]) pt[c - 1].emplace_back(i, w);
  SparseLevel r(nc);
  for (int c = 1; c <= nc; ++c) {
    ++stamp;
    for (const auto& [i, w] : pt[c - 1])
      for (const auto& [j, v] : ap[i - 1]) add(j, w * v);
    collect(r[c - 1]);
  }
  return r;
}

struct MadeHier {
  std::vector<SparseLevel> A, P;
  std::vector<std::vector<int>> coarse;
};

// The hierarchy of level 1 m, down to at most 400 rows.
inline std::unique_ptr<MadeHier> makeHier(const testsupport::SparseRows& level1) {
  auto m = std::make_unique<MadeHier>();
  m->A = {SparseLevel(), levelOf(level1)};
  m->P = {SparseLevel()};
  m->coarse = {{}};
  while (m->A.back().size() > 400 && m->A.size() < 20) {
    m->coarse.emplace_back();
    m->P.push_back(coarsen(m->A.back(), m->coarse.back()));
    int nc = 0;
    for (int c : m->coarse.back()) nc += c > 0;
    m->A.push_back(galerkin(m->A.back(), m->P.back(), nc));
  }
  return m;
}

// The hierarchy of component k of the elasticity box of `cubes`³ cubes, made once.
inline const MadeHier& madeHier(int cubes, int k) {
  static std::map<std::pair<int, int>, std::unique_ptr<MadeHier>> all;
  std::unique_ptr<MadeHier>& m = all[{cubes, k}];
  if (!m) {
    const testsupport::GridSystem& s = elasticityBox(cubes);
    m = makeHier(testsupport::componentBlock(s.m, s.iu, k));
  }
  return *m;
}

}  // namespace amgtest

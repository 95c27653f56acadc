// The coarsening of one component: the driver's row-sum test and strategy table, whole
// hierarchies checked level by level against P^T A P formed in the test, the injection levels
// of the transfer modes, the last-level choice, resume and pause, the storage-growth
// bookkeeping and the closing checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "setup/tests/hierfix.h"

namespace {

using amgtest::Component;
using testsupport::SparseRows;

template <class T>
class AmgCoarsenDriver : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgCoarsenDriver, amgtest::Families);

// n rows, each its diagonal 1 and one coupling -(1 - r) (row sum r), r(i) = k(i)·2^-s exactly
// representable in float.
SparseRows ringRows(const std::vector<double>& r) {
  SparseRows m;
  m.n = static_cast<int>(r.size());
  m.ia.push_back(1);
  for (int i = 1; i <= m.n; ++i) {
    m.ja.push_back(i);
    m.a.push_back(1.0);
    if (m.n > 1) {
      m.ja.push_back(i % m.n + 1);
      m.a.push_back(-(1.0 - r[i - 1]));
    }
    m.ia.push_back(m.nnz() + 1);
  }
  return m;
}

TYPED_TEST(AmgCoarsenDriver, RowSumTestSetsTheLuFlagAndTheMinimumLevelSize) {
  using T = TypeParam;
  const bool single = amgtest::kSingle<T>;
  const double justAbove = single ? 185.0 / (1 << 24) : std::ldexp(1.0, -26);  // > 1e-5 / 1e-8
  const double justBelow = single ? 167.0 / (1 << 24) : std::ldexp(1.0, -27);  // < 1e-5 / 1e-8
  const double meanHigh = single ? 84.0 / (1 << 24) : std::ldexp(5.0, -30);    // 5e-6 / 4.7e-9
  struct Case {
    const char* what;
    std::vector<double> r;
    int flag;
  };
  const std::vector<Case> cases = {
      {"exactly zero sums", std::vector<double>(20, 0.0), 1},
      {"one row just above the row bound", {0, 0, 0, justAbove, 0, 0}, 2},
      {"every row just below the row bound", std::vector<double>(8, justBelow), single ? 2 : 1},
      {"mean 5e-6 (float) or 4.7e-9 (double)", std::vector<double>(8, meanHigh),
       single ? 2 : 1},
      {"one row of its diagonal only", {1.0}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    amg::amgContextReset();
    Component<T> h(ringRows(k.r), 400, 200);
    h.c.NMINCRS = 300;
    ASSERT_TRUE(amg::createWorkArrays(h.c));
    h.pass();
    EXPECT_EQ(h.c.LUFLAG, k.flag);
    EXPECT_EQ(h.c.NMINCRS, k.flag == 1 ? 30 : 300);
    EXPECT_EQ(h.c.NLEV, 1);
    EXPECT_EQ(h.c.ISTUP, 0);
  }
  // The double thresholds: a row of 2^-26 (1.5e-8) fails there, 2^-28 rows pass with their mean.
  int flag = 0;
  const SparseRows fails = ringRows({0, std::ldexp(1.0, -26)});
  const SparseRows passes = ringRows({std::ldexp(1.0, -28), std::ldexp(1.0, -28)});
  amg::DROWSUMCHK(fails.a.data(), fails.ia.data(), fails.ja.data(), fails.n, flag);
  EXPECT_EQ(flag, 2);
  amg::DROWSUMCHK(passes.a.data(), passes.ia.data(), passes.ja.data(), passes.n, flag);
  EXPECT_EQ(flag, 1);
  // N = 0 gives 2; the first failing row ends the test (row 2 points beyond the arrays).
  const std::vector<T> a = {T(1), T(-0.5)};
  const std::vector<int> ia = {1, 3, 1 << 20, (1 << 20) + 1};
  const std::vector<int> ja = {1, 2};
  if constexpr (single) {
    amg::SROWSUMCHK(a.data(), ia.data(), ja.data(), 0, flag);
    EXPECT_EQ(flag, 2);
    flag = 0;
    amg::SROWSUMCHK(a.data(), ia.data(), ja.data(), 3, flag);
  } else {
    amg::DROWSUMCHK(a.data(), ia.data(), ja.data(), 0, flag);
    EXPECT_EQ(flag, 2);
    flag = 0;
    amg::DROWSUMCHK(a.data(), ia.data(), ja.data(), 3, flag);
  }
  EXPECT_EQ(flag, 2);
}

TYPED_TEST(AmgCoarsenDriver, StrategyTableAndResumedCalls) {
  using T = TypeParam;
  const T q = T(0.25);
  const std::vector<std::vector<T>> rows = {
      {q, q, q},                         // 0
      {T(0.98), T(0.98), T(0.98)},       // 1
      {T(0.98), T(0.98), T(0.75)},       // 2
      {T(0.98), T(0.75), q},             // 3
      {T(0.98), T(0.4), q},              // 4
      {T(0.98), q, q},                   // 5
      {T(0.9), q, q},                    // 6
      {T(0.75), q, q},                   // 7
      {T(0.55), q, q},                   // 8
      {q, q, q},                         // 9
  };
  for (int s = 0; s <= 9; ++s) {
    SCOPED_TRACE(s);
    amg::amgContextReset();
    Component<T> h(ringRows(std::vector<double>(10, 0.5)), 100, 50);
    h.c.ISTRAT = s;
    ASSERT_TRUE(amg::createWorkArrays(h.c));
    h.pass();
    for (int l = 1; l <= 20; ++l) {
      EXPECT_EQ(h.estr[l - 1], l <= 3 ? rows[s][l - 1] : q) << "level " << l;
      EXPECT_EQ(h.esdp[l - 1], T(0.35)) << "level " << l;
    }
  }
  // A resumed call and a call that only finishes leave the tables, the flag and the size.
  for (const auto& [icrsflg, irestrt] : std::vector<std::pair<int, int>>{{1, 2}, {2, 0}}) {
    amg::amgContextReset();
    Component<T> h(ringRows(std::vector<double>(10, 0.0)), 100, 50);
    ASSERT_TRUE(amg::createWorkArrays(h.c));
    h.estr.assign(20, T(7));
    h.esdp.assign(20, T(8));
    h.c.LUFLAG = 2;
    h.c.NMINCRS = 300;
    h.c.ICRSFLG = icrsflg;
    h.c.IRESTRT = irestrt;
    h.c.CMPLX = T(1.75);
    h.pass();
    EXPECT_EQ(h.estr, std::vector<T>(20, T(7)));
    EXPECT_EQ(h.esdp, std::vector<T>(20, T(8)));
    EXPECT_EQ(h.c.LUFLAG, 2);
    EXPECT_EQ(h.c.NMINCRS, 300);
    if (icrsflg == 2) {
      EXPECT_EQ(h.c.CMPLXF, T(1.75));
    }
  }
}

// ---- whole hierarchies ----

template <class T>
class AmgCoarsenHierarchy : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgCoarsenHierarchy, amgtest::Families);

// Level l+1 equals P^T A_l P with the interpolation the hierarchy holds, entry by entry
// (every structurally non-zero product entry stored once, the diagonal first), within tol
// times the sum of the magnitudes of its terms.
// A storage factor of 1.05 over an entry ratio of 1.4: the value storage grows a little at a
// time, so large levels run out of positions and are repaired.
template <class T>
void shortStorage(Component<T>& h) {
  h.c.REVLOPT = 1.05f;
  h.c.CSCAL = T(1.4);
  h.c.CMPLXLM = T(1.05f) / h.c.CSCAL;
  h.c.FACIA = h.c.FACIAW = 1;
}

template <class T>
void expectGalerkin(const Component<T>& h, int l, double tol) {
  const int f0 = h.imna0(l), f1 = h.imxa0(l), c0 = h.imna0(l + 1), c1 = h.imxa0(l + 1);
  // P by fine rows and its transpose by coarse rows.
  std::vector<std::vector<std::pair<int, double>>> P(f1 - f0 + 1), PT(c1 - c0 + 1);
  for (const auto& [i, ws] : h.prolongation(l))
    for (const auto& [c, w] : ws) {
      P[i - f0].emplace_back(c, w);
      PT[c - c0].emplace_back(i, w);
    }
  std::vector<double> sum(c1 - c0 + 1, 0.0), mag(c1 - c0 + 1, -1.0);
  std::vector<int> touched;
  int failures = 0;
  for (int c = c0; c <= c1 && failures < 3; ++c) {
    touched.clear();
    for (const auto& [i, wi] : PT[c - c0])
      for (int p = h.ia(i); p < h.rowEnd(l, i); ++p) {
        const double a = static_cast<double>(h.a(p));
        for (const auto& [cj, wj] : P[h.ja(p) - f0]) {
          if (mag[cj - c0] < 0) {
            mag[cj - c0] = 0;
            touched.push_back(cj);
          }
          sum[cj - c0] += wi * a * wj;
          mag[cj - c0] += std::abs(wi * a * wj);
        }
      }
    EXPECT_EQ(h.ja(h.ia(c)), c) << "diagonal first in coarse row " << c;
    std::multiset<int> cols(touched.begin(), touched.end()), stored;
    for (int p = h.ia(c); p < h.rowEnd(l + 1, c); ++p) stored.insert(h.ja(p));
    if (stored != cols) {
      ++failures;
      ADD_FAILURE() << "coarse row " << c << " of level " << l + 1 << ": " << stored.size()
                    << " stored columns, " << cols.size() << " in the product";
    }
    for (const auto& [j, v] : h.row(l + 1, c)) {
      if (j < c0 || j > c1 || mag[j - c0] < 0) continue;
      if (std::abs(v - sum[j - c0]) > tol * mag[j - c0]) {
        ++failures;
        ADD_FAILURE() << "coarse entry (" << c << ", " << j << ") of level " << l + 1 << ": "
                      << v << " stored, " << sum[j - c0] << " in the product";
        break;
      }
    }
    for (int j : touched) {
      sum[j - c0] = 0;
      mag[j - c0] = -1;
    }
  }
}

struct Problem {
  const char* name;
  SparseRows m;
};

std::vector<Problem> problems() {
  std::vector<Problem> p;
  p.push_back({"Poisson 200x200", testsupport::gridLaplacian(200, 200, 1).m});
  const testsupport::GridSystem e = testsupport::boxElasticity(20, 20, 20);
  for (int k = 1; k <= 3; ++k)
    p.push_back({k == 1 ? "elasticity u" : k == 2 ? "elasticity v" : "elasticity w",
                 amgtest::lumped(testsupport::componentBlock(e.m, e.iu, k))});
  return p;
}

// Every level checked against P^T A P (transfer mode 0 keeps every matrix); the complexity
// of the matrices the solution phase keeps with the engine's transfer mode 2, whose injection
// levels give their matrices back, stays below 2.5.
TYPED_TEST(AmgCoarsenHierarchy, LevelsAreGalerkinProductsAndTheComplexityStaysBelow2p5) {
  using T = TypeParam;
  const double tol = amgtest::kSingle<T> ? 1e-5 : 1e-13;
  for (const Problem& pb : problems()) {
    SCOPED_TRACE(pb.name);
    std::vector<int> entries;
    for (int mode : {0, 2}) {
      amg::amgContextReset();
      Component<T> h(pb.m, 6 * pb.m.nnz(), 3 * pb.m.n);
      h.c.ITRMOD = mode;
      h.c.NTHREAD = 4;
      h.run();
      ASSERT_EQ(h.c.IDERROR, 0);
      ASSERT_EQ(h.c.ISTUP, 0);
      ASSERT_EQ(h.c.repairs, 0);
      EXPECT_EQ(h.c.LUFLAG, 2);
      ASSERT_GE(h.c.NLEV, 3);
      const int L = h.c.NLEV;
      if (mode == 0) {
        std::printf("%s (%c): level  rows  entries  weight rows\n", pb.name,
                    amg::AmgPrec<T>::kFamily);
        for (int l = 1; l <= L; ++l) {
          entries.push_back(h.entries(l));
          std::printf("  %2d %8d %9d %8d\n", l, h.rows(l), h.entries(l),
                      l < L ? h.imxaw(l) - h.imnaw(l) + 1 : 0);
          if (l < L) expectGalerkin(h, l, tol);
        }
        EXPECT_EQ(entries[0], pb.m.nnz());
        continue;
      }
      ASSERT_EQ(static_cast<size_t>(L), entries.size());
      double all = 0, kept = 0;
      for (int l = 1; l <= L; ++l) {
        all += entries[l - 1];
        if (!amg::injectionCompacted(h.X().IMNA0(1).data(), h.X().IMXA0(1).data(), 2, l, L,
                                     h.c.NMINCRS, h.c.NLEVMX))
          kept += entries[l - 1];
      }
      std::printf("  operator complexity %.3f of every level, %.3f of the matrices kept with "
                  "transfer mode 2; storage factor %.3f\n",
                  all / entries[0], kept / entries[0], static_cast<double>(h.c.CMPLXF));
      EXPECT_LT(kept / entries[0], 2.5);
    }
  }
}

TYPED_TEST(AmgCoarsenHierarchy, TransferModesCompactTheirInjectionLevels) {
  using T = TypeParam;
  const SparseRows m = testsupport::gridLaplacian(70, 70, 1).m;
  auto build = [&](int mode) {
    amg::amgContextReset();
    auto h = std::make_unique<Component<T>>(m, 4 * m.nnz(), 3 * m.n);
    h->c.ITRMOD = mode;
    h->c.NMINCRS = 30;
    h->run();
    return h;
  };
  // Mode 0 keeps every matrix; read it before the next build resets the context.
  std::vector<std::map<int, double>> rows0;
  std::vector<std::map<int, std::map<int, double>>> weights0;
  int nlev = 0, end0 = 0;
  std::vector<int> entries0;
  {
    auto h = build(0);
    nlev = h->c.NLEV;
    ASSERT_GE(nlev, 6);
    end0 = h->ia(h->imxa0(nlev) + 1);
    for (int l = 1; l <= nlev; ++l) {
      entries0.push_back(h->entries(l));
      for (int i = h->imna0(l); i <= h->imxa0(l); ++i) rows0.push_back(h->row(l, i));
      if (l < nlev) weights0.push_back(h->prolongation(l));
    }
  }
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    auto h = build(mode);
    ASSERT_EQ(h->c.NLEV, nlev);
    int removed = 0;
    size_t r = 0;
    for (int l = 1; l <= nlev; ++l) {
      const bool injection = l < nlev && (mode == 2 ? l % 2 == 0 : mode == 1 && l == 2);
      EXPECT_EQ(amg::injectionCompacted(h->X().IMNA0(1).data(), h->X().IMXA0(1).data(), mode,
                                        l, nlev, h->c.NMINCRS, h->c.NLEVMX),
                injection)
          << "level " << l;
      if (injection) {
        // Only the first entry of the matrix is left.
        EXPECT_EQ(h->ia(h->imxa0(l)), h->ia(h->imna0(l)));
        EXPECT_EQ(h->iwf(h->imnaw(l)), h->ia(h->imna0(l)) + 1);
        removed += entries0[l - 1] - 1;
        r += static_cast<size_t>(h->rows(l));
      } else {
        for (int i = h->imna0(l); i <= h->imxa0(l); ++i, ++r)
          EXPECT_EQ(h->row(l, i), rows0[r]) << "row " << i;
      }
      if (l < nlev) {
        EXPECT_EQ(h->prolongation(l), weights0[l - 1]) << "weights of level " << l;
      }
    }
    EXPECT_EQ(h->ia(h->imxa0(nlev) + 1), end0 - removed);
  }
}

TYPED_TEST(AmgCoarsenHierarchy, ResultsDoNotDependOnTheThreadCount) {
  using T = TypeParam;
  const testsupport::GridSystem e = testsupport::boxElasticity(10, 10, 10);
  const SparseRows m = amgtest::lumped(testsupport::componentBlock(e.m, e.iu, 2));
  std::vector<amgtest::Snapshot> s;
  for (int threads : {1, 2, 3, 8}) {
    amg::amgContextReset();
    Component<T> h(m, 4 * m.nnz(), 3 * m.n);
    h.c.NMINCRS = 30;
    h.c.NTHREAD = threads;
    h.run();
    ASSERT_EQ(h.c.ISTUP, 0);
    s.push_back(h.snapshot());
  }
  for (size_t i = 1; i < s.size(); ++i) EXPECT_TRUE(s[i] == s[0]) << i;
}

// Levels above the kernels' serial bound (10000 rows) take the parallel row builds: a 3-D
// Laplacian of 27,000 equations coarsened on 1, 2 and 8 threads leaves the same arrays bit for
// bit, with ample storage and with storage so short that large levels run out of positions
// (and rows) and are built again after their repairs.
TYPED_TEST(AmgCoarsenHierarchy, LargeLevelsDoNotDependOnTheThreadCount) {
  using T = TypeParam;
  const SparseRows m = testsupport::gridLaplacian(30, 30, 30).m;
  struct Case {
    const char* what;
    int capA, capR;
    bool shortStorage;
  };
  const Case cases[] = {{"ample storage", 6 * m.nnz(), 3 * m.n, false},
                        {"short storage", m.nnz() + 50, m.n + 1, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<amgtest::Snapshot> s;
    for (int threads : {1, 2, 8}) {
      SCOPED_TRACE(threads);
      amg::amgContextReset();
      Component<T> h(m, k.capA, k.capR);
      h.c.NMINCRS = 30;
      h.c.NTHREAD = threads;
      if (k.shortStorage) shortStorage(h);
      h.run();
      ASSERT_EQ(h.c.IDERROR, 0);
      ASSERT_EQ(h.c.ISTUP, 0);
      ASSERT_GE(h.c.NLEV, 4);
      EXPECT_GT(h.imxa0(2) - h.imna0(2) + 1, 10000);
      EXPECT_EQ(h.c.repairs > 0, k.shortStorage);
      s.push_back(h.snapshot());
    }
    for (size_t i = 1; i < s.size(); ++i) EXPECT_TRUE(s[i] == s[0]) << i;
  }
}

// ---- resume, pause and repairs ----

template <class T>
class AmgCoarsenResume : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgCoarsenResume, amgtest::Families);

// The regrowth routines, logged: (status repaired, resume level).
template <class T>
struct Logged {
  using S = typename amg::AmgPrec<T>::Sizing;
  static inline std::vector<std::pair<int, int>> log;
  static inline amg::ComponentCoarsening<T>* current = nullptr;
  static void values(const int& K, const int& N, const int& L, const int& LBA, int& LENA,
                     const int& NNZB, const int& NSMALL, S& FACA, const S& RATB,
                     const float& FACTA, const int& ITERINF, int& IDERROR) {
    log.emplace_back(1, L);
    amg::CHLJA<T>(K, N, L, LBA, LENA, NNZB, NSMALL, FACA, RATB, FACTA, ITERINF, IDERROR);
  }
  static void rows(const int& K, const int& N, int& LENR, const S& FACTR, const int& ITERINF,
                   int& IDERROR) {
    log.emplace_back(2, current->IRESTRT);
    amg::CHLIA<T>(K, N, LENR, FACTR, ITERINF, IDERROR);
  }
  static void work(const int& K, const int& N, const int& MULIWF, int& LENCLR,
                   const int& ITERINF, int& STATUS) {
    log.emplace_back(3, current->IRESTRT);
    amg::IWFREALLC(K, N, MULIWF, LENCLR, ITERINF, STATUS);
  }
};

TYPED_TEST(AmgCoarsenResume, RepairedHierarchyEqualsTheAmpleOne) {
  using T = TypeParam;
  const SparseRows m = testsupport::gridLaplacian(50, 50, 1).m;
  amgtest::Snapshot ample;
  int ampleLevels = 0;
  {
    Component<T> h(m, 5 * m.nnz(), 3 * m.n, 6);
    h.c.NMINCRS = 30;
    h.c.NTHREAD = 2;
    h.run();
    ASSERT_EQ(h.c.ISTUP, 0);
    ASSERT_EQ(h.c.repairs, 0);
    ample = h.snapshot();
    ampleLevels = h.c.NLEV;
  }
  ASSERT_GE(ampleLevels, 5);
  amg::amgContextReset();
  amg::RegrowthGuard<T> guard;
  guard.routines().values = &Logged<T>::values;
  guard.routines().rows = &Logged<T>::rows;
  guard.routines().work = &Logged<T>::work;
  Logged<T>::log.clear();
  Component<T> h(m, m.nnz() + 50, m.n + 1, 2);
  Logged<T>::current = &h.c;
  h.c.NMINCRS = 30;
  h.c.NTHREAD = 2;
  shortStorage(h);
  h.run();
  ASSERT_EQ(h.c.IDERROR, 0);
  ASSERT_EQ(h.c.ISTUP, 0);
  EXPECT_TRUE(h.snapshot() == ample);
  EXPECT_TRUE(h.c.regrown);
  std::set<int> levels1, levels2;
  int n3 = 0;
  for (const auto& [s, l] : Logged<T>::log) {
    if (s == 1) levels1.insert(l);
    if (s == 2) levels2.insert(l);
    if (s == 3) ++n3;
  }
  EXPECT_GE(levels1.size(), 2u);
  EXPECT_GE(levels2.size(), 2u);
  EXPECT_GE(n3, 1);
  EXPECT_EQ(static_cast<int>(Logged<T>::log.size()), h.c.repairs);
  EXPECT_EQ(h.c.attempts, h.c.repairs + 1);
  EXPECT_EQ(h.c.MULIWF, 4);
  EXPECT_LE(h.c.repairs, amg::kMaxRepairs);
}

TYPED_TEST(AmgCoarsenResume, PauseAtLevel2ThenResumeEqualsNoPause) {
  using T = TypeParam;
  const SparseRows m = testsupport::gridLaplacian(40, 40, 1).m;
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    amgtest::Snapshot once;
    {
      amg::amgContextReset();
      Component<T> h(m, 5 * m.nnz(), 3 * m.n);
      h.c.NMINCRS = 30;
      h.c.ITRMOD = mode;
      h.run();
      once = h.snapshot();
    }
    amg::amgContextReset();
    Component<T> h(m, 5 * m.nnz(), 3 * m.n);
    h.c.NMINCRS = 30;
    h.c.ITRMOD = mode;
    h.c.ISTOPLV = 2;
    ASSERT_TRUE(amg::createWorkArrays(h.c));
    h.pass();
    EXPECT_EQ(h.c.IRESTRT, 3);
    EXPECT_EQ(h.c.ICRSFLG, 1);
    EXPECT_EQ(h.c.NLEV, 20);
    EXPECT_EQ(h.c.CMPLXF, T(0));  // the closing steps did not run
    h.c.ISTOPLV = 0;
    h.pass();
    EXPECT_EQ(h.c.ICRSFLG, 2);
    EXPECT_TRUE(h.snapshot() == once);
  }
}

// ---- storage-growth bookkeeping ----

TYPED_TEST(AmgCoarsenResume, StorageGrowthBookkeeping) {
  using T = TypeParam;
  // Level 2 of 89 or 90 rows (k = 3 coarsens it), minimum 30, threshold 1.2, factor 0.98.
  for (int rows2 : {89, 90}) {
    std::vector<int> ia(400, -1), imna0 = {1, 101, 0}, imxa0 = {100, 100 + rows2, 0};
    int irestrt = 0, maxend = 900;
    T cmplx = T(1.3), h = T(0);
    const T prev = T(1);
    const T estr[2] = {T(0.98), T(0.35)};
    if constexpr (amgtest::kSingle<T>)
      amg::SCRSPARUPD(ia.data(), imna0.data(), imxa0.data(), irestrt, 3, 777, maxend, 500, estr,
                      30, cmplx, prev, h, 1.2f);
    else
      amg::DCRSPARUPD(ia.data(), imna0.data(), imxa0.data(), irestrt, 3, 777, maxend, 500,
                      estr[0], 30, cmplx, prev, h, 1.2);
    const T g = T(900) / T(500) + T(0.01);  // the high-water mark 900 stays
    const T hh = (g - prev) * T(2) + prev;
    EXPECT_EQ(irestrt, 3);
    EXPECT_EQ(maxend, 900);
    EXPECT_EQ(ia[imxa0[1]], 777);  // IA(IMXA0(2) + 1)
    EXPECT_EQ(h, hh);
    EXPECT_EQ(cmplx, rows2 == 90 ? hh : g) << rows2;
  }
  // A factor of 0.7 does not extrapolate; level 2 never ends below 1.5; the mark only rises.
  {
    std::vector<int> ia(400, -1), imna0 = {1, 101}, imxa0 = {100, 300};
    int irestrt = 0, maxend = 100;
    T cmplx = T(0), h = T(0);
    if constexpr (amgtest::kSingle<T>) {
      const float f[2] = {0.7f, 0.35f};
      amg::SCRSPARUPD(ia.data(), imna0.data(), imxa0.data(), irestrt, 3, 300, maxend, 500, f,
                      30, cmplx, 1.0f, h, 0.0f);
    } else {
      amg::DCRSPARUPD(ia.data(), imna0.data(), imxa0.data(), irestrt, 3, 300, maxend, 500, 0.7,
                      30, cmplx, 1.0, h, 0.0);
    }
    EXPECT_EQ(maxend, 300);
    EXPECT_EQ(cmplx, T(300) / T(500) + T(0.01));
    T c2 = T(0);
    if constexpr (amgtest::kSingle<T>) {
      const float f[2] = {0.98f, 0.35f};
      amg::SCRSPARUPD(ia.data(), imna0.data(), imxa0.data(), irestrt, 2, 50, maxend, 500, f, 30,
                      c2, 1.0f, h, 0.0f);
    } else {
      amg::DCRSPARUPD(ia.data(), imna0.data(), imxa0.data(), irestrt, 2, 50, maxend, 500, 0.98,
                      30, c2, 1.0, h, 0.0);
    }
    EXPECT_EQ(c2, T(1.5));
    EXPECT_EQ(irestrt, 2);
    EXPECT_EQ(maxend, 300);
    EXPECT_EQ(ia[imxa0[0]], 50);
  }
  // The hierarchy whose level 1 stays outside: IA element IMXA0(k-1) + 1 - offset.
  if constexpr (amgtest::kSingle<T>) {
    std::vector<int> ia(400, -1), imna0 = {1, 101}, imxa0 = {100, 300};
    int irestrt = 0, maxend = 0;
    float cmplx = 0, h = 0;
    const float f[2] = {0.98f, 0.35f};
    amg::SCRSPARUPD2(ia.data(), imna0.data(), imxa0.data(), irestrt, 3, 640, maxend, 500, f, 30,
                     cmplx, 1.0f, h, 9.0f, 100);
    EXPECT_EQ(ia[300 + 1 - 100 - 1], 640);
    EXPECT_EQ(ia[300], -1);
    EXPECT_EQ(irestrt, 3);
  }
}

// ---- last-level choice ----

template <class T>
class AmgLevelChoice : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgLevelChoice, amgtest::Families);

TYPED_TEST(AmgLevelChoice, CutRestoreAndNotSuitable) {
  using T = TypeParam;
  struct Case {
    std::vector<int> rows;
    int luflag, nlev, istup;
  };
  const std::vector<Case> cases = {
      {{2000, 700, 4}, 2, 2, 0},  {{2000, 700, 40}, 2, 3, 0}, {{5000}, 2, 1, -111},
      {{1500}, 2, 1, 0},          {{2000, 700, 4}, 1, 3, 0},  {{5000}, 1, 1, -111},
      {{2000, 250, 40}, 2, 2, 0}, {{2400, 200, 3}, 2, 2, 0},  {{2400, 4}, 2, 1, -111},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.rows.size() << " levels, first " << k.rows[0]
                                    << ", LU flag " << k.luflag);
    const int L = static_cast<int>(k.rows.size());
    std::vector<int> imna0(20, 0), imxa0(20, 0), imnaw(20, 0), imxaw(20, 0), iwf(200, 0);
    std::vector<int> ia(10000, -5), ja(1, 0), iclr(1, 0), istrfp(20, 0);
    std::vector<T> a(1, T(0)), estr(20, T(0)), esdp(20, T(0));
    int first = 1, w = 1;
    for (int l = 1; l <= L; ++l) {
      imna0[l - 1] = first;
      imxa0[l - 1] = first + k.rows[l - 1] - 1;
      first += k.rows[l - 1];
      imnaw[l - 1] = w;
      imxaw[l - 1] = w + 2;
      iwf[w - 1] = 1000 * l + 7;  // the kept end of level l's matrix
      w += 3;
    }
    int nminc = 300, istup = 9, luflag = k.luflag, nlev = L, icrsflg = 2, irestrt = 0,
        maxend = 0;
    T cmplx = T(1.25), cmplxf = T(0);
    if constexpr (amgtest::kSingle<T>)
      amg::SCRSNGBK(a.data(), ia.data(), ja.data(), iwf.data(), iclr.data(), 1, 2, 2, 1, 1,
                    k.rows[0], luflag, nlev, icrsflg, estr.data(), esdp.data(), istup, 1, nminc,
                    5, imna0.data(), imxa0.data(), imnaw.data(), imxaw.data(), istrfp.data(),
                    20, k.rows[0] + 2, cmplx, cmplxf, 1.0f, irestrt, 0, maxend, 1, 0, 1);
    else
      amg::DCRSNGBK(a.data(), estr.data(), esdp.data(), k.rows[0], ia.data(), ja.data(), 1, 1,
                    1, 1, 2, 2, iwf.data(), iclr.data(), imna0.data(), imxa0.data(),
                    imnaw.data(), imxaw.data(), istrfp.data(), nminc, 5, 20, cmplx, cmplxf, 1.0,
                    istup, luflag, nlev, k.rows[0] + 2, icrsflg, irestrt, 0, maxend, 1, 0, 1,
                    nullptr);
    EXPECT_EQ(nlev, k.nlev);
    EXPECT_EQ(istup, k.istup);
    EXPECT_EQ(cmplxf, T(1.25));
    // The row start after the new coarsest level's last row is its kept end again.
    for (int l = 1; l <= L; ++l)
      EXPECT_EQ(ia[imxa0[l - 1]], l == k.nlev && l < L ? 1000 * l + 7 : -5) << "level " << l;
    // CRSLEVSEL itself.
    int nl = L, st = 0;
    std::vector<int> ia2(10000, -5);
    amg::CRSLEVSEL(st, ia2.data(), imna0.data(), imxa0.data(), iwf.data(), imnaw.data(), nl,
                   nminc, 5, 0);
    if (k.luflag == 2) {
      EXPECT_EQ(nl, k.nlev);
      EXPECT_EQ(st, k.istup);
    }
  }
}

// ---- closing checks ----

template <class T>
class AmgCoarsenChecks : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgCoarsenChecks, amgtest::Families);

template <class T>
struct ZeroDiagonal {
  static inline int level = 0;
  static void hook(int L, T* A, const int* IA, const int* IMNA0, const int* /*IMXA0*/) {
    if (L == level) A[IA[IMNA0[L - 1] + 2 - 1] - 1] = T(0);  // the third row's diagonal
  }
};

TYPED_TEST(AmgCoarsenChecks, ACoarseLevelWithAZeroDiagonalIsCutOff) {
  using T = TypeParam;
  struct Case {
    int n, mode, level, nlev, istup;
  };
  // 40x40 (1600 rows) and 50x50 (2500 rows) Poisson, minimum size 30.
  const std::vector<Case> cases = {
      {40, 0, 3, 2, 0},      // level 3 goes, level 2 is the coarsest
      {40, 2, 3, 1, 0},      // level 2 is an injection level without a matrix: cut to 1
      {40, 0, 2, 1, 0},      // only level 1 left, below 2000 rows
      {50, 0, 2, 1, -111},   // only level 1 left, 2500 rows
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.n << " mode " << k.mode << " level " << k.level);
    amg::amgContextReset();
    const SparseRows m = testsupport::gridLaplacian(k.n, k.n, 1).m;
    Component<T> h(m, 5 * m.nnz(), 3 * m.n);
    h.c.NMINCRS = 30;
    h.c.ITRMOD = k.mode;
    ZeroDiagonal<T>::level = k.level;
    amg::coarseningHooks<T>().afterLevel = &ZeroDiagonal<T>::hook;
    h.run();
    amg::coarseningHooks<T>().afterLevel = nullptr;
    EXPECT_EQ(h.c.NLEV, k.nlev);
    EXPECT_EQ(h.c.ISTUP, k.istup);
    EXPECT_EQ(h.c.ICRSFLG, 2);
    EXPECT_EQ(h.ia(h.imxa0(k.nlev) + 1), h.iwf(h.imnaw(k.nlev)));
    if (k.nlev == 1) {
      EXPECT_EQ(h.ia(m.n + 1), m.nnz() + 1);
    }
  }
}

TYPED_TEST(AmgCoarsenChecks, SmallLevelOneAndLevelCapacity) {
  using T = TypeParam;
  // No more rows than the minimum size: one level, storage factor 1, no -111.
  {
    const SparseRows m = testsupport::gridLaplacian(10, 10, 1).m;
    Component<T> h(m, 5 * m.nnz(), 3 * m.n);
    h.c.NMINCRS = 100;
    h.run();
    EXPECT_EQ(h.c.NLEV, 1);
    EXPECT_EQ(h.c.CMPLXF, T(1));
    EXPECT_EQ(h.c.ISTUP, 0);
    EXPECT_EQ(h.c.ICRSFLG, 2);
  }
  // The level capacity ends the loop: NLEVMX 3.
  {
    amg::amgContextReset();
    const SparseRows m = testsupport::gridLaplacian(40, 40, 1).m;
    Component<T> h(m, 5 * m.nnz(), 3 * m.n);
    h.c.NMINCRS = 10;
    h.c.NLEVMX = 3;
    h.run();
    EXPECT_EQ(h.c.NLEV, 3);
    EXPECT_EQ(h.c.ISTUP, 0);
    EXPECT_GT(h.rows(3), 10);
  }
}

TYPED_TEST(AmgCoarsenChecks, EachAllocationFailureEndsWith2001) {
  using T = TypeParam;
  const SparseRows m = testsupport::gridLaplacian(30, 30, 1).m;
  long long total = 0;
  {
    Component<T> h(m, 5 * m.nnz(), 3 * m.n);
    h.c.NMINCRS = 30;
    ASSERT_TRUE(amg::createWorkArrays(h.c));
    const long long before = amg::allocCount();
    h.pass();
    total = amg::allocCount() - before;
    ASSERT_EQ(h.c.ISTUP, 0);
  }
  ASSERT_GT(total, 10);
  for (long long n = 1; n <= total; ++n) {
    SCOPED_TRACE(n);
    amg::amgContextReset();
    Component<T> h(m, 5 * m.nnz(), 3 * m.n);
    h.c.NMINCRS = 30;
    ASSERT_TRUE(amg::createWorkArrays(h.c));
    const size_t stops = this->stub.count();
    {
      amgtest::FailNext fail(n);
      h.pass();
    }
    EXPECT_EQ(h.c.ISTUP, 2001);
    EXPECT_EQ(h.c.NLEV, 20);
    EXPECT_EQ(this->stub.count(), stops + 1);
  }
}

// The single and the double family coarsen a 2D Poisson matrix alike: the same marks, levels
// and row lengths everywhere, the same columns in every row and weight row (the order within a
// row may differ where the sort meets equal keys), and the values within 1e-6 of the largest
// magnitude of the level's matrix or weights. (On the elasticity blocks the two part from level
// 3 on, where strength tests sit on near ties.)
class AmgPrecisionPair : public amgtest::AmgTest {};

// One row of a level's matrix (slot l) or of its weights (slot nlev + l) as column -> value.
struct Segment {
  int slot;
  std::map<int, double> entries;
};

TEST_F(AmgPrecisionPair, SingleAndDoubleGiveTheSameHierarchyOnPoisson) {
  const SparseRows m = testsupport::gridLaplacian(120, 120, 1).m;
  auto build = [&](auto tag) {
    using T = decltype(tag);
    amg::amgContextReset();
    Component<T> h(m, 6 * m.nnz(), 3 * m.n);
    h.c.ITRMOD = 0;
    h.c.NTHREAD = 4;
    h.run();
    EXPECT_EQ(h.c.IDERROR, 0);
    EXPECT_EQ(h.c.ISTUP, 0);
    std::vector<Segment> rows;
    const int L = h.c.NLEV;
    for (int l = 1; l <= L; ++l) {
      for (int i = h.imna0(l); i <= h.imxa0(l); ++i) rows.push_back({l, h.row(l, i)});
      if (l == L) continue;
      for (int w = h.imnaw(l); w <= h.imxaw(l); ++w) {
        Segment g{L + l, {}};
        const int end = w == h.imxaw(l) ? h.ia(h.imna0(l + 1)) : h.iwf(w + 1);
        for (int p = h.iwf(w); p < end; ++p) g.entries[h.ja(p)] += static_cast<double>(h.a(p));
        rows.push_back(g);
      }
    }
    return std::make_pair(h.snapshot(), rows);
  };
  const auto [s, rs] = build(float{});
  const auto [d, rd] = build(double{});
  ASSERT_GE(d.nlev, 4);
  EXPECT_EQ(s.nlev, d.nlev);
  EXPECT_EQ(s.ranges, d.ranges);
  EXPECT_EQ(s.marks, d.marks);
  EXPECT_EQ(s.ia, d.ia);
  EXPECT_EQ(s.iwf, d.iwf);
  EXPECT_EQ(s.rowSection, d.rowSection);
  ASSERT_EQ(rs.size(), rd.size());
  std::vector<double> scale(2 * d.nlev + 1, 0.0), worst(2 * d.nlev + 1, 0.0);
  for (const Segment& g : rd)
    for (const auto& [j, v] : g.entries) scale[g.slot] = std::max(scale[g.slot], std::abs(v));
  int columnRows = 0;
  for (size_t r = 0; r < rd.size(); ++r) {
    const Segment &a = rs[r], &b = rd[r];
    ASSERT_EQ(a.slot, b.slot);
    if (a.entries.size() != b.entries.size()) {
      ++columnRows;
      continue;
    }
    for (auto p = a.entries.begin(), q = b.entries.begin(); p != a.entries.end(); ++p, ++q) {
      if (p->first != q->first) {
        ++columnRows;
        break;
      }
      worst[b.slot] = std::max(worst[b.slot], std::abs(p->second - q->second) / scale[b.slot]);
    }
  }
  EXPECT_EQ(columnRows, 0) << "rows whose columns differ";
  for (int l = 1; l <= d.nlev; ++l) {
    std::printf("  level %d: largest single/double difference %.2e of the matrix's, %.2e of "
                "the weights' scale\n",
                l, worst[l], worst[d.nlev + l]);
    EXPECT_LE(worst[l], 1e-6) << "level " << l;
    EXPECT_LE(worst[d.nlev + l], 1e-6) << "weights of level " << l;
  }
}

}  // namespace

namespace {

// The fine-point map of a hand-made two-level hierarchy: rows 1..6, C points 1 and 4 (coarse
// rows 7 and 8), F points 2, 3, 5, 6 chained in order.
TEST(AmgFinePointMap, ChainsAndCoarseRows) {
  const std::vector<int> imna0 = {1, 7}, imxa0 = {6, 8}, istrfp = {2, 0};
  struct Case {
    const char* what;
    std::vector<int> iclr;
    int status;
  };
  const std::vector<Case> cases = {
      {"whole", {7, -3, -5, 8, -6, -7}, 0},
      {"a link backwards", {7, -3, -2, 8, -6, -7}, 3},
      {"a link to row 0", {7, -3, 0, 8, -6, -7}, 3},
  };
  for (const Case& k : cases) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << k.what << ", " << threads << " threads");
      std::vector<int> r(8, -1);
      int status = 0;
      amg::IDFPVEC01(imna0.data(), imxa0.data(), k.iclr.data(), r.data(), istrfp.data(), 2,
                     status, threads);
      EXPECT_EQ(status, k.status);
      if (k.status == 0) {
        EXPECT_EQ(r, (std::vector<int>{2, 3, 5, 6, -1, -1, 1, 4}));
      }
    }
  }
}

}  // namespace

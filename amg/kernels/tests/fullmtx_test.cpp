// Full rows from an upper half: the row order, the drop rule of the "0" forms, the precision
// twins, the pattern-only form and the failure rule.
#include "kernels/fullmtx.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "front/alloc.h"
#include "front/tests/amgfix.h"
#include "testsupport/matrixrows.h"

namespace {

using Entry = std::tuple<int, double>;  // column, value

// The full rows of an upper half by the definition: the diagonal, then for j = 1 .. i - 1 the
// entry (j, i) of row j when it is stored (and kept), then row i's own stored entries (kept).
std::vector<std::vector<Entry>> expectedRows(const fx::AmgForm& u, double dropAtMost) {
  auto kept = [&](double v) { return std::fabs(v) > dropAtMost; };
  std::vector<std::vector<Entry>> rows(u.n + 1);
  for (int i = 1; i <= u.n; ++i) {
    rows[i].push_back({u.ja[u.ia[i - 1] - 1], u.a[u.ia[i - 1] - 1]});
    for (int j = 1; j < i; ++j)
      for (int p = u.ia[j - 1] + 1; p < u.ia[j]; ++p)
        if (u.ja[p - 1] == i && kept(u.a[p - 1])) rows[i].push_back({j, u.a[p - 1]});
    for (int p = u.ia[i - 1] + 1; p < u.ia[i]; ++p)
      if (kept(u.a[p - 1])) rows[i].push_back({u.ja[p - 1], u.a[p - 1]});
  }
  return rows;
}

template <class T>
std::vector<std::vector<Entry>> rowsOf(int n, const std::vector<int>& iaf,
                                       const std::vector<int>& jaf, const std::vector<T>& af) {
  std::vector<std::vector<Entry>> rows(n + 1);
  for (int i = 1; i <= n; ++i)
    for (int p = iaf[i - 1]; p < iaf[i]; ++p) rows[i].push_back({jaf[p - 1], double(af[p - 1])});
  return rows;
}

class AmgFullMatrix : public amgtest::AmgTest {};

TEST_F(AmgFullMatrix, RowOrderOnGeneratedMatrices) {
  const fx::Elasticity el = fx::ElasticityBox(2, 2, 1);
  const fx::Rows mats[] = {fx::Poisson3D(4, 3, 2), el.m, fx::Poisson2D(1, 1)};
  for (const fx::Rows& m : mats) {
    const fx::AmgForm u = fx::ToAmg(m, true);
    const int n = u.n, nnzh = u.nnz(), size = 2 * nnzh - n;
    std::vector<double> af(size, -1.0);
    std::vector<int> jaf(size, -1), iaf(n + 1, -1);
    int nnzf = -1, iterinf = 0, ierr = -3;
    amg::DGENFULLMTX(u.a.data(), u.ja.data(), u.ia.data(), nnzh, af.data(), jaf.data(), iaf.data(),
                     n, nnzf, iterinf, ierr);
    EXPECT_EQ(ierr, -3);
    EXPECT_EQ(nnzf, size);
    EXPECT_EQ(iaf[0], 1);
    EXPECT_EQ(rowsOf(n, iaf, jaf, af), expectedRows(u, -1.0)) << n << " rows";
    // The same entries as the full rows of the generator.
    const fx::AmgForm full = fx::ToAmg(m, false);
    for (int i = 1; i <= n; ++i) {
      std::set<std::pair<int, double>> got, want;
      for (int p = iaf[i - 1]; p < iaf[i]; ++p) got.insert({jaf[p - 1], af[p - 1]});
      for (int p = full.ia[i - 1]; p < full.ia[i]; ++p)
        want.insert({full.ja[p - 1], full.a[p - 1]});
      ASSERT_EQ(got, want) << "row " << i;
    }
  }
}

TEST_F(AmgFullMatrix, TinyEntriesAndZeroDiagonals) {
  // Row 1: a zero diagonal and a tiny coupling to 3; row 2: an explicit zero coupling to 3 and
  // a kept one to 4; row 3: a coupling of exactly 1e-38 to 4.
  fx::AmgForm u;
  u.n = 4;
  u.ia = {1, 4, 7, 9, 10};
  u.ja = {1, 2, 3, 2, 3, 4, 3, 4, 4};
  u.a = {0.0, -1.0, 1e-39, 5.0, 0.0, -2.0, 6.0, 1e-38, 7.0};
  const int n = 4, nnzh = 9, size = 2 * nnzh - n;
  int iterinf = 0, ierr = 0;
  {
    std::vector<double> af(size);
    std::vector<int> jaf(size), iaf(n + 1);
    int nnzf = 0;
    amg::DGENFULLMTX0(u.a.data(), u.ja.data(), u.ia.data(), nnzh, af.data(), jaf.data(), iaf.data(),
                      n, nnzf, iterinf, ierr);
    EXPECT_EQ(nnzf, 2 * (nnzh - 3) - n);  // three couplings dropped, both ends
    EXPECT_EQ(rowsOf(n, iaf, jaf, af), expectedRows(u, 1e-38));
    EXPECT_EQ(af[0], 0.0) << "the zero diagonal is kept";
    // The plain form keeps every entry, the zeros too.
    amg::DGENFULLMTX(u.a.data(), u.ja.data(), u.ia.data(), nnzh, af.data(), jaf.data(), iaf.data(),
                     n, nnzf, iterinf, ierr);
    EXPECT_EQ(nnzf, size);
    EXPECT_EQ(rowsOf(n, iaf, jaf, af), expectedRows(u, -1.0));
  }
  // The single twins: rounded values, the same rows.
  {
    std::vector<float> af(size), us(u.a.begin(), u.a.end());
    std::vector<int> jaf(size), iaf(n + 1);
    int nnzf = 0;
    amg::SGENFULLMTX0(u.a.data(), u.ja.data(), u.ia.data(), nnzh, af.data(), jaf.data(), iaf.data(),
                      n, nnzf, iterinf, ierr);
    EXPECT_EQ(nnzf, 2 * (nnzh - 3) - n);
    std::vector<std::vector<Entry>> want = expectedRows(u, 1e-38);
    for (auto& r : want)
      for (auto& [c, v] : r) v = double(float(v));
    EXPECT_EQ(rowsOf(n, iaf, jaf, af), want);
    amg::SGENFULLMTX(us.data(), u.ja.data(), u.ia.data(), nnzh, af.data(), jaf.data(), iaf.data(),
                     n, nnzf, iterinf, ierr);
    EXPECT_EQ(nnzf, size);
  }
  EXPECT_EQ(ierr, 0);
}

TEST_F(AmgFullMatrix, PatternOnlyAndOneRow) {
  // The 3 x 3 upper pattern {1: 1, 2, 3}, {2: 2, 3}, {3: 3}.
  const std::vector<int> ia = {1, 4, 6, 7}, ja = {1, 2, 3, 2, 3, 3};
  std::vector<int> jaf(9), iaf(4);
  int iterinf = 0, ierr = 0;
  amg::fullPattern(ja.data(), ia.data(), 6, jaf.data(), iaf.data(), 3, {"T JRN JCN", "T ITMP"},
                   iterinf, ierr);
  EXPECT_EQ(iaf, (std::vector<int>{1, 4, 7, 10}));
  EXPECT_EQ(jaf, (std::vector<int>{1, 2, 3, 2, 1, 3, 3, 1, 2}));
  // One row: the diagonal alone.
  const std::vector<int> ia1 = {1, 2}, ja1 = {1};
  const std::vector<double> a1 = {2.5};
  std::vector<double> af(1);
  std::vector<int> jf(1), ifr(2);
  int nnzf = 0;
  amg::DGENFULLMTX(a1.data(), ja1.data(), ia1.data(), 1, af.data(), jf.data(), ifr.data(), 1, nnzf,
                   iterinf, ierr);
  EXPECT_EQ(nnzf, 1);
  EXPECT_EQ(af[0], 2.5);
  EXPECT_EQ(ifr, (std::vector<int>{1, 2}));
  EXPECT_EQ(ierr, 0);
}

TEST_F(AmgFullMatrix, FailedWorkArrays) {
  const fx::AmgForm u = fx::ToAmg(fx::Poisson2D(3, 3), true);
  const int n = u.n, nnzh = u.nnz(), size = 2 * nnzh - n;
  std::vector<double> af(size);
  std::vector<int> jaf(size), iaf(n + 1);
  int iterinf = 0, nnzf = 0;
  const int64_t before = amg::allocCount();
  int ierr = 0;
  amg::DGENFULLMTX0(u.a.data(), u.ja.data(), u.ia.data(), nnzh, af.data(), jaf.data(), iaf.data(),
                    n, nnzf, iterinf, ierr);
  const int64_t count = amg::allocCount() - before;
  ASSERT_EQ(count, 4);
  const char* labels[] = {"DGENFULLMTX0 JRN JCN ICLRWP", "DGENFULLMTX0 JRN JCN ICLRWP",
                          "DGENFULLMTX0 JRN JCN ICLRWP", "DGENFULLMTX0 ITMP"};
  for (int k = 1; k <= count; ++k) {
    amgtest::StopHookStub local;
    int e = 0;
    {
      amgtest::FailNext fail(k);
      amg::DGENFULLMTX0(u.a.data(), u.ja.data(), u.ia.data(), nnzh, af.data(), jaf.data(),
                        iaf.data(), n, nnzf, iterinf, e);
    }
    ASSERT_EQ(local.count(), 1u);
    EXPECT_EQ(local.stops()[0].label, labels[k - 1]);
    EXPECT_EQ(e, kApamgAllocFailed);
  }
}

// Above the team's row count: an upper half of 3-D Poisson couplings, every row also coupled
// to the last one (a group of n - 1 mirrored entries) and some couplings tiny. The rows equal
// the definition's, built here by a transpose in row order, on 1 and 8 threads.
TEST_F(AmgFullMatrix, TeamPassesGiveTheRowsOfTheDefinition) {
  const fx::AmgForm p = fx::ToAmg(fx::Poisson3D(20, 20, 15), true);
  fx::AmgForm u;
  u.n = p.n;
  u.ia.push_back(1);
  for (int i = 1; i <= p.n; ++i) {
    for (int q = p.ia[i - 1]; q < p.ia[i]; ++q) {
      u.ja.push_back(p.ja[q - 1]);
      u.a.push_back(q % 7 == 3 && q != p.ia[i - 1] ? 1e-39 : p.a[q - 1] + 0.001 * (q % 13));
    }
    if (i < p.n - 1) {
      u.ja.push_back(p.n);
      u.a.push_back(-0.5 / i);
    }
    u.ia.push_back(int(u.ja.size()) + 1);
  }
  const int n = u.n, nnzh = u.nnz(), size = 2 * nnzh - n;
  for (const double drop : {-1.0, 1e-38}) {
    // The definition in linear time: rows j ascending hand their entries to their columns.
    std::vector<std::vector<Entry>> mirrored(size_t(n) + 1), want(size_t(n) + 1);
    for (int j = 1; j <= n; ++j)
      for (int q = u.ia[j - 1] + 1; q < u.ia[j]; ++q)
        if (std::fabs(u.a[q - 1]) > drop) mirrored[size_t(u.ja[q - 1])].push_back({j, u.a[q - 1]});
    for (int i = 1; i <= n; ++i) {
      want[size_t(i)].push_back({u.ja[u.ia[i - 1] - 1], u.a[u.ia[i - 1] - 1]});
      for (const Entry& e : mirrored[size_t(i)]) want[size_t(i)].push_back(e);
      for (int q = u.ia[i - 1] + 1; q < u.ia[i]; ++q)
        if (std::fabs(u.a[q - 1]) > drop) want[size_t(i)].push_back({u.ja[q - 1], u.a[q - 1]});
    }
    ASSERT_GT(mirrored[size_t(n)].size(), 64u);
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, drop " + std::to_string(drop));
      const int saved = omp_get_max_threads();
      omp_set_num_threads(threads);
      std::vector<double> af(size_t(size), -1.0);
      std::vector<int> jaf(size_t(size), -1), iaf(size_t(n) + 1, -1);
      int nnzf = -1, iterinf = 0, ierr = 0;
      (drop < 0 ? amg::DGENFULLMTX : amg::DGENFULLMTX0)(u.a.data(), u.ja.data(), u.ia.data(),
                                                          nnzh, af.data(), jaf.data(), iaf.data(),
                                                          n, nnzf, iterinf, ierr);
      omp_set_num_threads(saved);
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(nnzf, iaf[size_t(n)] - 1);
      EXPECT_EQ(rowsOf(n, iaf, jaf, af), want);
    }
  }
}

}  // namespace

// Kernels of the solver base on small split matrices, against references computed from the
// matrix rows alone.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/parloop.h"
#include "splitfixtures.h"
#include "zseqsolver.h"

namespace {

using fx::Layout;

double LowerSum(const fx::Rows& m, int32_t i, const std::vector<double>& x) {
  double s = 0.0;
  for (auto& [j, v] : m.r[i])
    if (j < i) s += v * x[j];
  return s;
}
double UpperSum(const fx::Rows& m, int32_t i, const std::vector<double>& x) {
  double s = 0.0;
  for (auto& [j, v] : m.r[i])
    if (j > i) s += v * x[j];
  return s;
}

// One solver loaded with a matrix in split storage; b and x belong to the fixture.
struct Loaded {
  fx::Rows m;
  SplitCsrMatrix s;
  std::vector<double> b, x;
  std::vector<int32_t> coupled;
  std::unique_ptr<ZSEqSolver> z = std::make_unique<ZSEqSolver>();

  Loaded(fx::Rows rows, Layout layout, const std::vector<int32_t>& active,
         std::vector<int32_t> coupledDofs = {})
      : m(std::move(rows)), s(fx::ToSplit(m, layout)), coupled(std::move(coupledDofs)) {
    b = fx::RandomVector(m.n, 11);
    x = fx::RandomVector(m.n, 12);
    z->SetSize(m.n);
    z->SetMatrix(s.lowerRowStart.data(), s.upperRowStart.data(), s.colIndex.data(),
                 s.values.data(), b.data(), x.data());
    z->SetCoupledDofs(static_cast<int32_t>(coupled.size()), coupled.data());
    z->SetActiveDofs(static_cast<int32_t>(active.size()), active.data());
    z->BuildCoupledRow();
  }
};

class KernelsByLayout : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override { EqSolverStatusReset(); }
};

TEST_P(KernelsByLayout, ProductsAndResidualMatchTheRows) {
  Loaded t(fx::RandomRows(40, 6, 3), GetParam(), fx::Iota(40));
  const auto& m = t.m;
  const std::vector<double> ax = fx::Apply(m, t.x);
  std::vector<double> y(m.n, 7.0), r(m.n, 7.0), up(m.n), lo(m.n);
  const std::vector<double> d = fx::RandomVector(m.n, 5);
  t.z->MatVec(t.x.data(), y.data());
  t.z->Residual(t.b.data(), t.x.data(), r.data());
  t.z->UpperMatVec(d.data(), t.x.data(), up.data());
  t.z->LowerMatVec(d.data(), t.x.data(), lo.data());
  for (int32_t i = 0; i < m.n; ++i) {
    EXPECT_NEAR(y[i], ax[i], 1e-13) << i;
    EXPECT_NEAR(r[i], t.b[i] - ax[i], 1e-13) << i;
    EXPECT_NEAR(up[i], d[i] * t.x[i] + UpperSum(m, i, t.x), 1e-13) << i;
    EXPECT_NEAR(lo[i], d[i] * t.x[i] + LowerSum(m, i, t.x), 1e-13) << i;
  }
  t.z->ComputeResidual();
  for (int32_t i = 0; i < m.n; ++i) EXPECT_EQ(t.z->mWork[i], r[i]);
}

TEST_P(KernelsByLayout, TriangularSolvesInvertTheirTriangles) {
  Loaded t(fx::RandomRows(30, 5, 4), GetParam(), fx::Iota(30));
  const auto& m = t.m;
  const std::vector<double> d = fx::RandomVector(m.n, 8);
  std::vector<double> dd(m.n);
  for (int32_t i = 0; i < m.n; ++i) dd[i] = 2.0 + d[i];
  std::vector<double> f(m.n), g(m.n), h(m.n);
  t.z->ForwardSolve(dd.data(), t.b.data(), f.data());
  t.z->BackwardSolve(dd.data(), t.b.data(), g.data());
  t.z->BackwardSolveAdd(dd.data(), t.b.data(), h.data());
  for (int32_t i = 0; i < m.n; ++i) {
    // (D + L) f = b, (D + U) g = b, (I + D^-1 U) h = b
    EXPECT_NEAR(dd[i] * f[i] + LowerSum(m, i, f), t.b[i], 1e-12) << i;
    EXPECT_NEAR(dd[i] * g[i] + UpperSum(m, i, g), t.b[i], 1e-12) << i;
    EXPECT_NEAR(h[i] + UpperSum(m, i, h) / dd[i], t.b[i], 1e-12) << i;
  }
}

TEST_P(KernelsByLayout, SweepsFollowTheirTextbookLoops) {
  const fx::Rows rows = fx::RandomRows(30, 5, 6);
  const double w = 1.3;
  for (bool lowerOnly : {false, true}) {
    Loaded t(rows, GetParam(), fx::Iota(30));
    std::vector<double> ref = t.x;
    for (int32_t i = 0; i < t.m.n; ++i) {
      double e = t.b[i] - LowerSum(t.m, i, ref);
      if (!lowerOnly) e -= UpperSum(t.m, i, ref);
      ref[i] += w * (e / t.m.Diag(i) - ref[i]);
    }
    t.z->ForwardSorSweep(t.b.data(), t.x.data(), w, lowerOnly);
    for (int32_t i = 0; i < t.m.n; ++i) EXPECT_NEAR(t.x[i], ref[i], 1e-13) << i;
  }
  {
    // The backward sweep stops at mActiveStart.
    Loaded t(rows, GetParam(), fx::Iota(30));
    t.z->mActiveStart = 4;
    std::vector<double> ref = t.x;
    for (int32_t i = t.m.n - 1; i >= 4; --i) {
      const double e = t.b[i] - LowerSum(t.m, i, ref) - UpperSum(t.m, i, ref);
      ref[i] += w * (e / t.m.Diag(i) - ref[i]);
    }
    t.z->BackwardSorSweep(t.b.data(), t.x.data(), w);
    for (int32_t i = 0; i < t.m.n; ++i) EXPECT_NEAR(t.x[i], ref[i], 1e-13) << i;
  }
  {
    // Jacobi: every update from the old iterate.
    Loaded t(rows, GetParam(), fx::Iota(30));
    const std::vector<double> old = t.x;
    const std::vector<double> ax = fx::Apply(t.m, old);
    std::vector<double> scratch(t.m.n);
    t.z->JacobiSweep(t.b.data(), t.x.data(), scratch.data(), 0.7);
    for (int32_t i = 0; i < t.m.n; ++i)
      EXPECT_NEAR(t.x[i], old[i] + 0.7 * (t.b[i] - ax[i]) / t.m.Diag(i), 1e-13) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, KernelsByLayout,
                         ::testing::Values(Layout::LowerFirst, Layout::UpperFirstGap));

TEST(Kernels, ApplySsorEqualsItsDenseForm) {
  // out = (D/w + U)^-1 (D/w) (D/w + L)^-1 in, formed densely.
  const fx::Rows m = fx::RandomRows(12, 4, 9);
  Loaded t(m, Layout::LowerFirst, fx::Iota(12));
  const double w = 1.3;
  std::vector<double> diag(m.n);
  for (int32_t i = 0; i < m.n; ++i) diag[i] = m.Diag(i) / w;
  fx::Dense lower{m.n, std::vector<double>(m.n * m.n, 0.0)}, upper = lower;
  const fx::Dense a = fx::ToDense(m);
  for (int32_t i = 0; i < m.n; ++i)
    for (int32_t j = 0; j < m.n; ++j) {
      if (j < i) lower(i, j) = a(i, j);
      if (j > i) upper(i, j) = a(i, j);
    }
  for (int32_t i = 0; i < m.n; ++i) lower(i, i) = upper(i, i) = diag[i];
  const std::vector<double> in = fx::RandomVector(m.n, 21);
  std::vector<double> mid = fx::DenseSolve(lower, in);
  for (int32_t i = 0; i < m.n; ++i) mid[i] *= diag[i];
  const std::vector<double> ref = fx::DenseSolve(upper, mid);
  std::vector<double> out(m.n), scratch(m.n);
  t.z->ApplySsor(in.data(), out.data(), diag.data(), scratch.data());
  for (int32_t i = 0; i < m.n; ++i) EXPECT_NEAR(out[i], ref[i], 1e-12) << i;
}

TEST(Kernels, ActiveStartLimitsThePlainFormsExceptAddAndMatVec) {
  Loaded t(fx::Poisson2D(5, 4), Layout::LowerFirst, fx::Iota(20));
  t.z->mActiveStart = 3;
  std::vector<double> a(20, 1.0), y(20, 0.0), z(20, 0.0);
  t.z->Scale(a.data(), 2.0);
  t.z->Add(a.data(), a.data(), z.data());
  t.z->MatVec(a.data(), y.data());
  const std::vector<double> ay = fx::Apply(t.m, a);
  for (int32_t i = 0; i < 20; ++i) {
    EXPECT_EQ(a[i], i < 3 ? 1.0 : 2.0) << i;
    EXPECT_EQ(z[i], 2 * a[i]) << i;
    EXPECT_NEAR(y[i], ay[i], 1e-14) << i;
  }
}

TEST(Kernels, ElementWiseOperationsAndReductionsOnASubset) {
  // Active DOFs 1, 3, 4, 6 of 8: every other entry stays as it was.
  Loaded t(fx::Poisson2D(4, 2), Layout::LowerFirst, {6, 1, 4, 3, 4});
  ZSEqSolver& z = *t.z;
  ASSERT_EQ(z.mActiveCount, 4);
  const std::vector<double> a = {1, 2, 3, 4, 5, 6, 7, 8}, b = {2, 2, 2, 2, -2, -2, -2, -2};
  std::vector<double> v;
  auto fresh = [&] { v = std::vector<double>(8, -9.0); };
  fresh();
  z.Axpy(a.data(), b.data(), 0.5, v.data());
  EXPECT_EQ(v, (std::vector<double>{-9, 3, -9, 5, 4, -9, 6, -9}));
  fresh();
  z.Multiply(a.data(), b.data(), v.data());
  EXPECT_EQ(v, (std::vector<double>{-9, 4, -9, 8, -10, -9, -14, -9}));
  fresh();
  z.CopyDoubles(a.data(), v.data());
  z.DivideInPlace(v.data(), b.data());
  EXPECT_EQ(v, (std::vector<double>{-9, 1, -9, 2, -2.5, -9, -3.5, -9}));
  z.MultiplyInPlace(v.data(), b.data());
  EXPECT_EQ(v, (std::vector<double>{-9, 2, -9, 4, 5, -9, 7, -9}));
  z.FillDoubles(v.data(), 0.25);
  EXPECT_EQ(v, (std::vector<double>{-9, 0.25, -9, 0.25, 0.25, -9, 0.25, -9}));
  std::vector<int32_t> ints(8, -1), ints2(8, -1);
  const std::vector<int32_t> src = {10, 11, 12, 13, 14, 15, 16, 17};
  z.FillInts(ints.data(), 5);
  z.CopyInts(src.data(), ints2.data());
  EXPECT_EQ(ints, (std::vector<int32_t>{-1, 5, -1, 5, 5, -1, 5, -1}));
  EXPECT_EQ(ints2, (std::vector<int32_t>{-1, 11, -1, 13, 14, -1, 16, -1}));
  std::vector<uint8_t> bytes(8, 0);
  z.FillBytes(bytes.data(), 3);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 3, 0, 3, 3, 0, 3, 0}));

  EXPECT_EQ(z.Dot(a.data(), b.data()), 2 * 2 + 4 * 2 - 5 * 2 - 7 * 2);
  EXPECT_EQ(z.NormL1(b.data()), 8.0);
  EXPECT_DOUBLE_EQ(z.NormL2(a.data()), std::sqrt(4.0 + 16 + 25 + 49));
  // Mask 1 keeps the even DOFs 4 and 6; mask 0 is the plain norm.
  EXPECT_DOUBLE_EQ(z.NormL2Strided(a.data(), 1), std::sqrt(25.0 + 49));
  EXPECT_EQ(z.NormL2Strided(a.data(), 0), z.NormL2(a.data()));
  // Count 0 does nothing and sums to 0.
  z.ScaleOnList(0, nullptr, v.data(), 100.0);
  EXPECT_EQ(v[1], 0.25);
  EXPECT_EQ(z.DotOnList(0, nullptr, a.data(), b.data()), 0.0);
}

TEST(Kernels, EmptyActiveListAndEmptyCoupledSetDoNothing) {
  Loaded t(fx::Poisson2D(3, 3), Layout::LowerFirst, {});
  std::vector<double> a(9, 2.0), y(9, 5.0);
  t.z->Scale(a.data(), 3.0);
  t.z->MatVec(a.data(), y.data());
  t.z->ForwardSolve(a.data(), a.data(), y.data());
  EXPECT_EQ(a, std::vector<double>(9, 2.0));
  EXPECT_EQ(y, std::vector<double>(9, 5.0));
  EXPECT_EQ(t.z->NormL2(a.data()), 0.0);
  EXPECT_EQ(t.z->NormL1(a.data()), 0.0);
  EXPECT_EQ(t.z->Dot(a.data(), a.data()), 0.0);
}

// --- the coupled set

// Reference condensed row of a set of several DOFs: value at column j (outside the set) is the
// sum of the set's entries in column j; value 0 the set's diagonals and inner couplings.
struct Condensed {
  double diag = 0.0;
  std::vector<double> at;  // by column
};
Condensed CondensedOf(const fx::Rows& m, const std::vector<int32_t>& set) {
  Condensed c;
  c.at.assign(m.n, 0.0);
  std::vector<char> in(m.n, 0);
  for (int32_t s : set) in[s] = 1;
  for (int32_t s : set)
    for (auto& [j, v] : m.r[s]) (in[j] ? c.diag : c.at[j]) += v;
  return c;
}

TEST(CoupledSet, SeveralDofsCondenseTheirRows) {
  const fx::Rows m = fx::RandomRows(16, 4, 13);
  const std::vector<int32_t> set = {9, 2, 5};
  std::vector<int32_t> active;
  for (int32_t i = 0; i < 16; ++i)
    if (i != 9 && i != 2 && i != 5) active.push_back(i);
  Loaded t(m, Layout::UpperFirstGap, active, set);
  ZSEqSolver& z = *t.z;
  const Condensed ref = CondensedOf(m, set);
  EXPECT_NEAR(z.mCoupledDiag, ref.diag, 1e-14);
  EXPECT_EQ(z.mCoupledRowCols[0], 9);
  EXPECT_NEAR(z.mCoupledRhs, t.b[9] + t.b[2] + t.b[5], 1e-14);
  // Every column outside the set that the rows touch appears once, with its summed value.
  std::vector<int32_t> seen(16, 0);
  for (int32_t p = 1; p < z.mCoupledRowLength; ++p) {
    const int32_t j = z.mCoupledRowCols[p];
    ++seen[j];
    EXPECT_NEAR(z.mCoupledRowValues[p], ref.at[j], 1e-14) << j;
  }
  for (int32_t j = 0; j < 16; ++j) {
    if (j != 9 && j != 2 && j != 5) {
      EXPECT_EQ(seen[j], ref.at[j] != 0.0 ? 1 : 0) << j;
    }
  }

  // Products with u = x(9) in every coupled DOF.
  std::vector<double> x = t.x;
  for (int32_t s : set) x[s] = 0.75;
  const std::vector<double> ax = fx::Apply(m, x);
  const double rowC = ax[9] + ax[2] + ax[5];
  std::vector<double> y(16, 0.0), r(16, 0.0);
  z.MatVec(x.data(), y.data());
  z.Residual(t.b.data(), x.data(), r.data());
  for (int32_t s : set) {
    EXPECT_NEAR(y[s], rowC, 1e-13);
    EXPECT_NEAR(r[s], t.b[9] + t.b[2] + t.b[5] - rowC, 1e-13);
  }
  for (int32_t i : active) EXPECT_NEAR(y[i], ax[i], 1e-13);
  // The relaxation of u: u + w (condensed residual) / condensed diagonal.
  z.UpdateCoupledValue(t.b.data(), x.data(), 0.5);
  for (int32_t s : set) EXPECT_NEAR(x[s], 0.75 + 0.5 * r[9] / ref.diag, 1e-13);
  // Plain forms read u at the first coupled DOF and write it into all of them.
  std::vector<double> v(16, 1.0);
  v[9] = 3.0;
  z.Scale(v.data(), 2.0);
  for (int32_t s : set) EXPECT_EQ(v[s], 6.0);
  EXPECT_EQ(z.FirstCoupledValue(v.data()), 6.0);
  EXPECT_EQ(z.Dot(v.data(), v.data()), 36.0 + 4.0 * 13);
}

TEST(CoupledSet, OneDofUsesTheUpperPartOfItsRow) {
  const fx::Rows m = fx::RandomRows(10, 4, 17);
  std::vector<int32_t> active;
  for (int32_t i = 0; i < 10; ++i)
    if (i != 4) active.push_back(i);
  Loaded t(m, Layout::LowerFirst, active, {4});
  ZSEqSolver& z = *t.z;
  EXPECT_EQ(z.mCoupledDiag, m.Diag(4));
  EXPECT_EQ(z.mCoupledRhs, t.b[4]);
  EXPECT_EQ(z.mCoupledRowLength, 1 + static_cast<int32_t>(t.s.upperRowStart[5] - t.s.upperRowStart[4]));
  std::vector<double> y(10, 0.0);
  z.MatVec(t.x.data(), y.data());
  EXPECT_NEAR(y[4], m.Diag(4) * t.x[4] + UpperSum(m, 4, t.x), 1e-14);
  // Triangular solves treat u first (forward) and last (backward).
  std::vector<double> d(10, 3.0), f(10, 0.0), g(10, 0.0);
  z.ForwardSolve(d.data(), t.b.data(), f.data());
  EXPECT_EQ(f[4], t.b[4] / 3.0);
  z.BackwardSolve(d.data(), t.b.data(), g.data());
  EXPECT_NEAR(g[4], (t.b[4] - UpperSum(m, 4, g)) / 3.0, 1e-14);
}

TEST(CoupledSet, EmptySetKeepsACondensedRowOfOnePosition) {
  Loaded t(fx::Poisson2D(3, 3), Layout::LowerFirst, fx::Iota(9));
  EXPECT_EQ(t.z->mCoupledRowLength, 1);
  EXPECT_EQ(t.z->mCoupledDiag, 1.0);
  // 1 condensed position + 9 active DOFs + 24 off-diagonal entries of the 3x3 grid.
  EXPECT_EQ(t.z->mActiveNonZeros, 1 + 9 + 24);
  EXPECT_EQ(t.z->CoupledRowProduct(t.b.data(), t.x.data()), 0.0);
}

// --- transposition

TEST(Transpose, BaseFiveOnATwoByThreeBlock) {
  // Entries (0,1), (1,1), (1,2) at absolute positions 0..2.
  const std::vector<int32_t> rowStart = {0, 1, 3}, cols = {1, 1, 2};
  const std::vector<double> vals = {10, 11, 12};
  std::vector<int32_t> outStart(4), outRows(8, -1);
  std::vector<double> outVals(8, 0.0);
  TransposeCsr(2, 3, rowStart.data(), cols.data(), vals.data(), outStart.data(), outRows.data(),
               outVals.data(), 5);
  EXPECT_EQ(outStart, (std::vector<int32_t>{5, 5, 7, 8}));
  EXPECT_EQ(std::vector<int32_t>(outRows.begin() + 5, outRows.end()),
            (std::vector<int32_t>{0, 1, 1}));
  EXPECT_EQ(std::vector<double>(outVals.begin() + 5, outVals.end()),
            (std::vector<double>{10, 11, 12}));
}

// Long inputs run in blocks of rows with atomic fill positions; every output column still
// lists its rows in ascending order, with their values, on any thread count, from outside or
// from inside a parallel region. A row holding a column twice keeps both entries.
TEST(Transpose, LongInputsListTheRowsOfEachColumnInOrder) {
  const int32_t rows = 30000, cols = 7000;
  std::vector<int32_t> rowStart{0}, colIndex;
  std::vector<double> values;
  uint32_t seed = 12345;
  auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t len = static_cast<int32_t>(next() % 9);
    for (int32_t k = 0; k < len; ++k) {
      colIndex.push_back(static_cast<int32_t>(next() % cols));
      values.push_back(static_cast<double>(next() % 1000) - 500.0);
    }
    if (r % 997 == 0 && len > 0) {  // a duplicate column with another value
      colIndex.push_back(colIndex.back());
      values.push_back(values.back() + 1.0);
    }
    rowStart.push_back(static_cast<int32_t>(colIndex.size()));
  }
  const int32_t entries = rowStart.back(), base = 3;
  // Column by column: its (row, value) pairs, rows ascending.
  std::vector<std::vector<std::pair<int32_t, double>>> expect(cols);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t k = rowStart[r]; k < rowStart[r + 1]; ++k)
      expect[colIndex[k]].push_back({r, values[k]});
  for (auto& e : expect) std::sort(e.begin(), e.end());
  for (int32_t threads : {1, 8})
    for (bool inTeam : {false, true}) {
      SCOPED_TRACE(std::to_string(threads) + (inTeam ? " threads, in a team" : " threads"));
      std::vector<int32_t> outStart(cols + 1), outRows(entries + base, -1);
      std::vector<double> outVals(entries + base, 0.0);
      auto run = [&]() {
        TransposeCsr(rows, cols, rowStart.data(), colIndex.data(), values.data(),
                     outStart.data(), outRows.data(), outVals.data(), base);
      };
      omp_set_num_threads(threads);
      if (inTeam) {
#pragma omp parallel num_threads(threads)
#pragma omp single
        run();
      } else {
        run();
      }
      omp_set_num_threads(1);
      ASSERT_EQ(outStart[0], base);
      ASSERT_EQ(outStart[cols], base + entries);
      for (int32_t j = 0; j < cols; ++j) {
        std::vector<std::pair<int32_t, double>> got;
        for (int32_t p = outStart[j]; p < outStart[j + 1]; ++p) got.push_back({outRows[p], outVals[p]});
        ASSERT_EQ(got, expect[j]) << "column " << j;
      }
    }
}

TEST(Transpose, RowsOfAListGiveTheirDofNumbers) {
  Loaded t(fx::RandomRows(8, 3, 23), Layout::LowerFirst, fx::Iota(8));
  const std::vector<int32_t> list = {1, 4, 6};
  std::vector<int32_t> outStart(9), outRows(t.s.values.size(), -1);
  std::vector<double> outVals(t.s.values.size(), 0.0);
  t.z->TransposeRows(3, list.data(), t.s.upperRowStart.data(), t.s.colIndex.data(),
                     t.s.values.data(), outStart.data(), outRows.data(), outVals.data(), 0);
  // Column j of the output lists the listed rows holding an upper entry in column j.
  for (int32_t j = 0; j < 8; ++j) {
    std::vector<int32_t> expect;
    for (int32_t r : list)
      for (auto& [c, v] : t.m.r[r])
        if (c == j && c > r) expect.push_back(r);
    EXPECT_EQ(std::vector<int32_t>(outRows.begin() + outStart[j], outRows.begin() + outStart[j + 1]),
              expect)
        << j;
  }
}

TEST(Transpose, SplitFromUpperTriangleKeepsTheMatrix) {
  const fx::Rows m = fx::Poisson2D(4, 3);
  const fx::UpperCsr u = fx::ToUpper(m);
  SplitCsrMatrix s;
  std::string why;
  ASSERT_TRUE(SplitFromUpperTriangle(m.n, u.rowStart.data(), u.cols.data(), u.vals.data(), s, why))
      << why;
  ZSEqSolver z;
  std::vector<double> x = fx::RandomVector(m.n, 1), y(m.n), b(m.n);
  const std::vector<int32_t> all = fx::Iota(m.n);
  z.SetSize(m.n);
  z.SetMatrix(s.lowerRowStart.data(), s.upperRowStart.data(), s.colIndex.data(), s.values.data(),
              b.data(), x.data());
  z.SetActiveDofs(m.n, all.data());
  z.MatVec(x.data(), y.data());
  const std::vector<double> ref = fx::Apply(m, x);
  for (int32_t i = 0; i < m.n; ++i) EXPECT_NEAR(y[i], ref[i], 1e-14);
  // A row that does not begin with its diagonal is named.
  std::vector<int32_t> bad = u.cols;
  std::swap(bad[u.rowStart[2]], bad[u.rowStart[2] + 1]);
  EXPECT_FALSE(SplitFromUpperTriangle(m.n, u.rowStart.data(), bad.data(), u.vals.data(), s, why));
  EXPECT_NE(why.find("row 2"), std::string::npos) << why;
}

// Long systems are checked by the team in blocks of rows: the first faulty row is the one
// named, whichever block finds a fault first.
TEST(Transpose, UpperTriangleCheckNamesTheFirstFaultyRow) {
  constexpr int32_t n = 30000;
  // Each row: its diagonal, then its next row (the last row only its diagonal).
  std::vector<int32_t> start(n + 1), cols;
  for (int32_t i = 0; i < n; ++i) {
    start[i] = static_cast<int32_t>(cols.size());
    cols.push_back(i);
    if (i + 1 < n) cols.push_back(i + 1);
  }
  start[n] = static_cast<int32_t>(cols.size());
  std::string why;
  EXPECT_TRUE(CheckUpperTriangleRows(n, start.data(), cols.data(), why)) << why;
  struct Fault {
    int32_t row;
    bool diagonal;  // the row does not begin with its diagonal, else a column below it
  };
  const std::vector<std::vector<Fault>> cases = {
      {{25000, true}, {9000, false}},
      {{9000, true}, {25000, false}},
      {{29998, false}},
      {{4095, true}, {4096, false}, {3, true}},
  };
  for (const std::vector<Fault>& faults : cases) {
    std::vector<int32_t> bad = cols;
    int32_t first = n;
    for (const Fault& f : faults) {
      if (f.diagonal)
        bad[start[f.row]] = f.row + 1;
      else
        bad[start[f.row] + 1] = f.row - 1;
      first = std::min(first, f.row);
    }
    why.clear();
    EXPECT_FALSE(CheckUpperTriangleRows(n, start.data(), bad.data(), why));
    const std::string named = "row " + std::to_string(first) + " ";
    EXPECT_EQ(why.rfind(named, 0), 0u) << why;
  }
}

// --- thread independence

TEST(Kernels, BitIdenticalOnOneAndEightThreads) {
  const fx::Rows m = fx::Poisson3D(20, 18, 16);  // 5760 DOFs: the loops run in parallel
  auto run = [&](int threads) {
    std::vector<int32_t> active;
    for (int32_t i = 0; i < m.n; ++i)
      if (i != 17 && i != 300) active.push_back(i);
    Loaded t(m, Layout::LowerFirst, active, {17, 300});
    SetSolverThreads(t.z.get(), threads, false);
    ZSEqSolver& z = *t.z;
    std::vector<double> y(m.n), r(m.n), s(m.n), q(m.n), d(m.n, 5.0), out;
    z.MatVec(t.x.data(), y.data());
    z.Residual(t.b.data(), y.data(), r.data());
    z.Axpy(r.data(), y.data(), 0.3, q.data());
    z.JacobiSweep(t.b.data(), q.data(), s.data(), 0.8);
    z.UpperMatVec(d.data(), q.data(), s.data());
    z.LowerMatVec(d.data(), s.data(), y.data());
    z.ForwardSorSweep(t.b.data(), y.data(), 1.2, false);
    z.BackwardSorSweep(t.b.data(), y.data(), 1.2);
    z.ApplySsor(r.data(), s.data(), d.data(), q.data());
    out.insert(out.end(), y.begin(), y.end());
    out.insert(out.end(), r.begin(), r.end());
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(z.Dot(r.data(), s.data()));
    out.push_back(z.NormL2(y.data()));
    return out;
  };
  const std::vector<double> one = run(1), eight = run(8);
  ASSERT_EQ(one.size(), eight.size());
  EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(double)), 0);
}

// The reductions above one block: the same bits on one and eight threads, equal to the sum of
// the blocks' in-order partial sums added in block order, and close to a long-double sum; on a
// system of one block each is the plain sum in index order.
TEST(Kernels, ReductionsAddTheirBlocksInOrderOnEveryThreadCount) {
  for (int32_t side : {30, 12}) {
    SCOPED_TRACE(side);
    const fx::Rows m = fx::Poisson3D(side, side, side);
    std::vector<int32_t> active;
    for (int32_t i = 0; i < m.n; ++i)
      if (i != 17 && i != 300) active.push_back(i);
    const std::vector<double> a = fx::RandomVector(m.n, 21), b = fx::RandomVector(m.n, 22);
    auto run = [&](int threads) {
      Loaded t(m, Layout::LowerFirst, active, {17, 300});
      SetSolverThreads(t.z.get(), threads, false);
      ZSEqSolver& z = *t.z;
      const int32_t count = static_cast<int32_t>(active.size());
      return std::vector<double>{z.Dot(a.data(), b.data()),
                                 z.DotOnList(count, active.data(), a.data(), b.data()),
                                 z.NormL1(a.data()),
                                 z.NormL2(a.data()),
                                 z.NormL2Strided(a.data(), 1),
                                 z.NormL2OnList(count, active.data(), a.data())};
    };
    const std::vector<double> one = run(1), eight = run(8);
    ASSERT_EQ(one.size(), eight.size());
    EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(double)), 0);

    // The expected bits: the active DOFs' terms summed block by block, blocks added in order;
    // the plain forms start from the coupled DOF's term (the dot adds it after the sum).
    const int64_t count = static_cast<int64_t>(active.size());
    const int64_t len = parBlockLength(count);
    if (side == 30) {
      ASSERT_GT(parBlockCount(count), 2);
    } else {
      ASSERT_EQ(parBlockCount(count), 1);
    }
    auto blocked = [&](double seed, auto term) {
      double total = 0.0;
      for (int64_t lo = 0; lo < count; lo += len) {
        double s = lo == 0 ? seed : 0.0;
        for (int64_t k = lo; k < std::min(count, lo + len); ++k) s += term(active[k]);
        total = lo == 0 ? s : total + s;
      }
      return total;
    };
    const double c = a[17];
    const double dotList = blocked(0.0, [&](int32_t i) { return a[i] * b[i]; });
    const double sqList = blocked(0.0, [&](int32_t i) { return a[i] * a[i]; });
    const std::vector<double> expected = {
        a[17] * b[17] + dotList,
        dotList,
        std::fabs(c) + blocked(0.0, [&](int32_t i) { return std::fabs(a[i]); }),
        std::sqrt(blocked(c * c, [&](int32_t i) { return a[i] * a[i]; })),
        std::sqrt(blocked(c * c, [&](int32_t i) { return (i & 1) == 0 ? a[i] * a[i] : 0.0; })),
        std::sqrt(sqList)};
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(one[k], expected[k]) << k;

    // Close to the sums in long double.
    long double dot = 0.0L, sq = 0.0L;
    for (int32_t i : active) {
      dot += static_cast<long double>(a[i]) * b[i];
      sq += static_cast<long double>(a[i]) * a[i];
    }
    EXPECT_NEAR(one[1], static_cast<double>(dot), 1e-13 * std::fabs(static_cast<double>(sq)));
    EXPECT_NEAR(one[5], std::sqrt(static_cast<double>(sq)), 1e-14 * one[5]);
  }
}

}  // namespace

// The Gauss-Seidel measurement of both families against a plain sweep loop written here.
#include "krylov/nsymmgs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "amg/apamg.h"
#include "front/alloc.h"
#include "front/tests/amgfix.h"

namespace {

class AmgNsymGs : public amgtest::AmgTest {};

// Compressed rows, 0-based here: row j is ia[j] .. ia[j+1]-1, the diagonal first.
struct Rows {
  int n = 0;
  std::vector<int> ia, ja;  // ja: 1-based columns, as the routine reads them
  std::vector<double> a;
};

// Rows from (column, value) lists, the diagonal moved first, the others kept in list order.
Rows rowsOf(const std::vector<std::vector<std::pair<int, double>>>& r) {
  Rows m;
  m.n = static_cast<int>(r.size());
  m.ia.push_back(1);
  for (int j = 1; j <= m.n; ++j) {
    for (const auto& [c, v] : r[j - 1])
      if (c == j) m.ja.push_back(c), m.a.push_back(v);
    for (const auto& [c, v] : r[j - 1])
      if (c != j) m.ja.push_back(c), m.a.push_back(v);
    m.ia.push_back(static_cast<int>(m.ja.size()) + 1);
  }
  return m;
}

Rows denseRows(const std::vector<std::vector<double>>& d) {
  std::vector<std::vector<std::pair<int, double>>> r(d.size());
  for (size_t i = 0; i < d.size(); ++i)
    for (size_t j = 0; j < d.size(); ++j)
      if (d[i][j] != 0.0) r[i].emplace_back(static_cast<int>(j) + 1, d[i][j]);
  return rowsOf(r);
}

// Convection-diffusion on an nx × ny grid, central differences with mesh Péclet number 1 in x
// (west -1.5, east -0.5), diffusion in y; the off-diagonal entries stored in the order
// north, east, south, west, so position order is not column order.
Rows convectionDiffusion(int nx, int ny) {
  std::vector<std::vector<std::pair<int, double>>> r(static_cast<size_t>(nx) * ny);
  const auto id = [&](int i, int j) { return (j - 1) * nx + i; };
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      auto& row = r[id(i, j) - 1];
      row.emplace_back(id(i, j), 4.0);
      if (j < ny) row.emplace_back(id(i, j + 1), -1.0);
      if (i < nx) row.emplace_back(id(i + 1, j), -0.5);
      if (j > 1) row.emplace_back(id(i, j - 1), -1.0);
      if (i > 1) row.emplace_back(id(i - 1, j), -1.5);
    }
  return rowsOf(r);
}

// The measurement written out plainly in the precision T: the factor after each iteration
// and the iterate at the end of the run.
template <class T>
struct Plain {
  std::vector<T> factors;  // factors[i-2]: the factor of iteration i >= 2
  std::vector<T> x;
  int iterations = 0;
};

template <class T>
Plain<T> plainRun(const Rows& m, const std::vector<T>& a, const std::vector<T>& b) {
  Plain<T> p;
  p.x.assign(m.n, T(0));
  std::vector<T>& x = p.x;
  const auto update = [&](int j) {
    T s = 0;
    for (int k = m.ia[j] + 1; k < m.ia[j + 1]; ++k) s += a[k - 1] * x[m.ja[k - 1] - 1];
    x[j] = (b[j] - s) / a[m.ia[j] - 1];
  };
  T r1 = 0;
  for (int it = 1; it <= 10; ++it) {
    p.iterations = it;
    for (int j = 0; j < m.n; ++j) update(j);
    for (int j = m.n - 1; j >= 0; --j) update(j);
    T ss = 0;
    for (int j = 0; j < m.n; ++j) {
      T s = 0;
      for (int k = m.ia[j]; k < m.ia[j + 1]; ++k) s += a[k - 1] * x[m.ja[k - 1] - 1];
      const T rj = b[j] - s;
      ss += rj * rj;
    }
    const T r = std::sqrt(ss);
    if (it == 1) {
      r1 = r;
      continue;
    }
    const T f = std::exp(std::log(r / r1) / T(it - 1));
    p.factors.push_back(f);
    if (!(f < T(1e5))) break;
  }
  return p;
}

// One call of the family's routine; the work-vector allocations it made.
template <class T>
struct Call {
  T factor = T(-7);
  int iderror = 0;
  int64_t allocations = 0;
  std::vector<T> x;
};

template <class T>
Call<T> measure(const Rows& m, const std::vector<T>& a, const std::vector<T>& b) {
  Call<T> c;
  c.x.assign(m.n, T(123));  // overwritten: the routine starts from zero
  const int iterinf = 0;
  const int64_t before = amg::allocCount();
  if constexpr (std::is_same_v<T, float>)
    amg::SNSYMMGS(a.data(), c.x.data(), b.data(), m.ia.data(), m.ja.data(), m.n, iterinf, c.factor,
                  c.iderror);
  else
    amg::DNSYMMGS(a.data(), c.x.data(), b.data(), m.ia.data(), m.ja.data(), m.n, iterinf, c.factor,
                  c.iderror);
  c.allocations = amg::allocCount() - before;
  return c;
}

template <class T>
std::vector<T> valuesAs(const Rows& m) {
  return std::vector<T>(m.a.begin(), m.a.end());
}

TEST_F(AmgNsymGs, ConvectionDiffusionEqualsThePlainLoopBitForBit) {
  const Rows m = convectionDiffusion(9, 7);
  const std::vector<double> b(m.n, 1.0);
  const Plain<double> p = plainRun(m, m.a, b);
  const Call<double> c = measure(m, m.a, b);
  ASSERT_EQ(p.iterations, 10);
  EXPECT_EQ(c.iderror, 0);
  EXPECT_EQ(c.allocations, 10);
  EXPECT_EQ(c.factor, p.factors.back());
  EXPECT_EQ(c.x, p.x);
  EXPECT_GT(c.factor, 0.0);
  EXPECT_LT(c.factor, 1.0);
}

TEST_F(AmgNsymGs, SingleFamilyAgreesWithTheDouble) {
  const Rows m = convectionDiffusion(9, 7);
  const Call<double> d = measure(m, m.a, std::vector<double>(m.n, 1.0));
  const Call<float> s = measure(m, valuesAs<float>(m), std::vector<float>(m.n, 1.0f));
  EXPECT_EQ(s.iderror, 0);
  EXPECT_EQ(s.allocations, 10);
  EXPECT_NEAR(s.factor, d.factor, 1e-5 * d.factor);
  // The single run is its own plain loop in float, bit for bit.
  EXPECT_EQ(s.factor, plainRun(m, valuesAs<float>(m), std::vector<float>(m.n, 1.0f)).factors.back());
}

// Exact integer arithmetic: unit diagonals, small integer couplings, B of ones.
TEST_F(AmgNsymGs, ExactResiduals) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> a;
    int64_t iterations;   // work vectors allocated
    std::vector<double> x;  // the exact solution, reached in the first or second iteration
  };
  const Case cases[] = {
      // The first forward sweep solves a lower-triangular system: r(1) = 0 gives 0 at once.
      {"lower triangular", {{1, 0, 0}, {-1, 1, 0}, {0, -1, 1}}, 1, {1, 2, 3}},
      // r(1) = (0, 1, 0), then r(2) = 0: the factor is 0 from the second iteration on and the
      // run goes on to the tenth.
      {"solved in the second iteration", {{1, -1, -1}, {-1, 1, 0}, {0, 1, 1}}, 10, {2, 3, -2}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Rows m = denseRows(k.a);
    const Call<double> d = measure(m, m.a, std::vector<double>(m.n, 1.0));
    EXPECT_EQ(d.iderror, 0);
    EXPECT_EQ(d.factor, 0.0);
    EXPECT_EQ(d.allocations, k.iterations);
    EXPECT_EQ(d.x, k.x);
    const Call<float> s = measure(m, valuesAs<float>(m), std::vector<float>(m.n, 1.0f));
    EXPECT_EQ(s.factor, 0.0f);
    EXPECT_EQ(s.allocations, k.iterations);
  }
}

TEST_F(AmgNsymGs, DivergenceStopsAtTheFirstLargeFactor) {
  // Couplings far above the diagonals: each iteration multiplies the residual by about 1e8.
  const Rows m = denseRows({{1, 100, 0}, {100, 1, 100}, {0, 100, 1}});
  const std::vector<double> b(m.n, 1.0);
  const Plain<double> p = plainRun(m, m.a, b);
  const Call<double> c = measure(m, m.a, b);
  ASSERT_EQ(p.iterations, 2);
  EXPECT_EQ(c.allocations, 2);
  EXPECT_EQ(c.factor, p.factors.back());
  EXPECT_GE(c.factor, 1e5);

  // A moderate growth (about 20 per iteration) runs to the end and is returned as it is.
  const Rows g = denseRows({{1, 2.5, 0}, {2.5, 1, 0}, {0, 0, 1}});
  const Plain<double> q = plainRun(g, g.a, b);
  const Call<double> e = measure(g, g.a, b);
  ASSERT_EQ(q.iterations, 10);
  EXPECT_EQ(e.factor, q.factors.back());
  EXPECT_GT(e.factor, 1.0);
  EXPECT_LT(e.factor, 1e5);
}

TEST_F(AmgNsymGs, NotANumberStops) {
  // A right-hand side that is not a number makes every residual norm NaN.
  const Rows m = denseRows({{2, 1}, {1, 2}});
  const Call<double> c =
      measure(m, m.a, std::vector<double>{std::numeric_limits<double>::quiet_NaN(), 1.0});
  EXPECT_TRUE(std::isnan(c.factor));
  EXPECT_EQ(c.allocations, 2);
}

TEST_F(AmgNsymGs, FailedWorkVectorKeepsTheLastFactor) {
  const Rows m = convectionDiffusion(5, 4);
  const std::vector<double> b(m.n, 1.0);
  const Plain<double> p = plainRun(m, m.a, b);
  struct Case {
    int nth;
    double factor;
  };
  // Failures in the first two iterations leave the factor as it came in; one in the fourth
  // keeps that of the third.
  const Case cases[] = {{1, -7.0}, {2, -7.0}, {4, p.factors.at(1)}};
  size_t stops = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nth);
    Call<double> c;
    {
      amgtest::FailNext fail("DNSYMMGS RWRK", k.nth);
      c = measure(m, m.a, b);
    }
    EXPECT_EQ(c.iderror, kApamgAllocFailed);
    EXPECT_EQ(c.factor, k.factor);
    EXPECT_EQ(c.allocations, int64_t(k.nth));
    ASSERT_EQ(stub.count(), ++stops);
    EXPECT_EQ(stub.stops().back().label, "DNSYMMGS RWRK");
  }
}

}  // namespace

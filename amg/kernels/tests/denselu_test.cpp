// The dense LU and its packing: the small examples worked by hand, the 1e-100 bound of the
// packing, solves of random matrices through the packed factors against their known
// solutions, and the singular and near-singular pivots that must be refused.
#include "kernels/denselu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "front/tests/amgfix.h"

namespace {

class AmgDenseLu : public amgtest::AmgTest {};

// A column-major matrix from its rows.
std::vector<double> byColumns(const std::vector<std::vector<double>>& rows) {
  const size_t n = rows.size();
  std::vector<double> m(n * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) m[j * n + i] = rows[i][j];
  return m;
}

struct Packed {
  std::vector<double> au, al;
  std::vector<int> iau, jau, ial, jal;
};

// Packs a factorised matrix into arrays of room enough for a full triangle each.
Packed pack(const std::vector<double>& alu, int n) {
  const size_t tri = static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2;
  Packed p{std::vector<double>(tri),
           std::vector<double>(tri),
           std::vector<int>(static_cast<size_t>(n) + 1),
           std::vector<int>(tri),
           std::vector<int>(static_cast<size_t>(n)),
           std::vector<int>(tri)};
  amg::LUCRSPACK(alu.data(), p.au.data(), p.al.data(), p.iau.data(), p.jau.data(), p.ial.data(),
                 p.jal.data(), n);
  // Trim to what the starts say was written.
  p.au.resize(static_cast<size_t>(p.iau[static_cast<size_t>(n)] - 1));
  p.jau.resize(p.au.size());
  p.al.resize(static_cast<size_t>(p.ial[static_cast<size_t>(n - 1)] - 1));
  p.jal.resize(p.al.size());
  return p;
}

// The solve through packed factors: the exchanges and the stored multipliers column by
// column, then back substitution by rows.
std::vector<double> solvePacked(const Packed& p, const std::vector<int>& ipvt,
                                std::vector<double> b) {
  const int n = static_cast<int>(b.size());
  for (int k = 1; k <= n - 1; ++k) {
    std::swap(b[k - 1], b[ipvt[k - 1] - 1]);
    for (int q = p.ial[k - 1]; q < p.ial[k]; ++q) b[p.jal[q - 1] - 1] += p.al[q - 1] * b[k - 1];
  }
  std::vector<double> x(n);
  for (int i = n; i >= 1; --i) {
    const int first = p.iau[i - 1];
    double s = b[i - 1];
    for (int q = first + 1; q < p.iau[i]; ++q) s -= p.au[q - 1] * x[p.jau[q - 1] - 1];
    x[i - 1] = s / p.au[first - 1];
  }
  return x;
}

TEST_F(AmgDenseLu, TwoByTwoExamples) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> rows;
    int info, ipvt1, nnzu, nnzl;
    std::vector<std::vector<double>> u;  // the factors when INFO is 0
    double lower;
    Packed packed;
  };
  const Case cases[] = {
      {"(2,1),(4,3)",
       {{2, 1}, {4, 3}},
       0,
       2,
       3,
       1,
       {{4, 3}, {0, -0.5}},
       -0.5,
       {{4, 3, -0.5}, {-0.5}, {1, 3, 4}, {1, 2, 2}, {1, 2}, {2}}},
      {"(1,0),(-1,1): a tie goes to the last row",
       {{1, 0}, {-1, 1}},
       0,
       2,
       3,
       1,
       {{-1, 1}, {0, 1}},
       1,
       {{-1, 1, 1}, {1}, {1, 3, 4}, {1, 2, 2}, {1, 2}, {2}}},
      {"(0,1),(0,2): a zero column", {{0, 1}, {0, 2}}, 1, 2, -7, -7, {}, 0, {}},
      {"(1,1),(1,1): a zero last pivot", {{1, 1}, {1, 1}}, 2, 2, -7, -7, {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> alu = byColumns(c.rows);
    std::vector<int> ipvt = {-1, -1};
    int nnzu = -7, nnzl = -7, info = -1;
    amg::DENSELU(alu.data(), 2, ipvt.data(), nnzu, nnzl, info);
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(ipvt[0], c.ipvt1);
    EXPECT_EQ(ipvt[1], -1);  // IPVT(N) is not written
    EXPECT_EQ(nnzu, c.nnzu);
    EXPECT_EQ(nnzl, c.nnzl);
    if (c.info != 0) continue;
    EXPECT_EQ(alu[0], c.u[0][0]);
    EXPECT_EQ(alu[2], c.u[0][1]);
    EXPECT_EQ(alu[3], c.u[1][1]);
    EXPECT_EQ(alu[1], c.lower);
    const Packed p = pack(alu, 2);
    EXPECT_EQ(p.au, c.packed.au);
    EXPECT_EQ(p.al, c.packed.al);
    EXPECT_EQ(p.iau, c.packed.iau);
    EXPECT_EQ(p.jau, c.packed.jau);
    EXPECT_EQ(p.ial, c.packed.ial);
    EXPECT_EQ(p.jal, c.packed.jal);
    // b = A·(1, -1) solves back to (1, -1).
    const std::vector<double> b = {c.rows[0][0] - c.rows[0][1], c.rows[1][0] - c.rows[1][1]};
    EXPECT_EQ(solvePacked(p, ipvt, b), (std::vector<double>{1.0, -1.0}));
  }
}

// Entries of magnitude 1e-100 are counted and packed, smaller ones are not; a diagonal
// entry is packed whatever its size.
TEST_F(AmgDenseLu, PackingKeepsEntriesFromTheBoundUp) {
  // No exchanges: the multiplier of row 2 is 1e-100, that of row 3 is -9e-101; the upper
  // entries of row 1 are 1e-100 and 9e-101; the updates leave products near 1e-200.
  std::vector<double> alu = byColumns({{1, 1e-100, 9e-101}, {-1e-100, 1, 0}, {9e-101, 0, 1}});
  std::vector<int> ipvt(3, -1);
  int nnzu = 0, nnzl = 0, info = -1;
  amg::DENSELU(alu.data(), 3, ipvt.data(), nnzu, nnzl, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(ipvt, (std::vector<int>{1, 2, -1}));
  EXPECT_EQ(nnzu, 4);
  EXPECT_EQ(nnzl, 1);
  const Packed p = pack(alu, 3);
  EXPECT_EQ(p.iau, (std::vector<int>{1, 3, 4, 5}));
  EXPECT_EQ(p.jau, (std::vector<int>{1, 2, 2, 3}));
  EXPECT_EQ(p.au, (std::vector<double>{1, 1e-100, 1, 1}));
  EXPECT_EQ(p.ial, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(p.jal, (std::vector<int>{2}));
  EXPECT_EQ(p.al, (std::vector<double>{1e-100}));

  // One equation: no step, IPVT untouched; an entry below the bound is packed, not counted.
  for (const auto& [value, count] : {std::pair{3.0, 1}, std::pair{1e-101, 0}}) {
    std::vector<double> one = {value};
    int piv = -1;
    amg::DENSELU(one.data(), 1, &piv, nnzu, nnzl, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(piv, -1);
    EXPECT_EQ(nnzu, count);
    EXPECT_EQ(nnzl, 0);
    const Packed q = pack(one, 1);
    EXPECT_EQ(q.au, (std::vector<double>{value}));
    EXPECT_EQ(q.iau, (std::vector<int>{1, 2}));
    EXPECT_EQ(q.ial, (std::vector<int>{1}));
  }
}

TEST_F(AmgDenseLu, RandomMatricesSolveThroughThePackedFactors) {
  for (int n : {50, 200}) {
    SCOPED_TRACE(n);
    std::mt19937_64 gen(n);
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    // Random entries: pivoting exchanges rows.
    std::vector<double> a(static_cast<size_t>(n) * n), xt(n), b(n, 0.0);
    for (double& v : a) v = val(gen);
    for (double& v : xt) v = val(gen);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) b[i] += a[static_cast<size_t>(j) * n + i] * xt[j];
    std::vector<double> alu = a;
    std::vector<int> ipvt(n, 0);
    int nnzu = 0, nnzl = 0, info = -1;
    amg::DENSELU(alu.data(), n, ipvt.data(), nnzu, nnzl, info);
    ASSERT_EQ(info, 0);
    int exchanges = 0;
    for (int k = 0; k < n - 1; ++k) exchanges += ipvt[k] != k + 1;
    EXPECT_GT(exchanges, 0);
    EXPECT_EQ(nnzu, n * (n + 1) / 2);  // no entry of a random matrix falls below the bound
    EXPECT_EQ(nnzl, n * (n - 1) / 2);
    const Packed p = pack(alu, n);
    const std::vector<double> x = solvePacked(p, ipvt, b);
    double err = 0.0, ref = 0.0;
    for (int i = 0; i < n; ++i) {
      err += (x[i] - xt[i]) * (x[i] - xt[i]);
      ref += xt[i] * xt[i];
    }
    EXPECT_LE(std::sqrt(err / ref), 1e-12);
  }
}

// Every pivot is tested, the last included: one that is not finite, or of magnitude at most
// N·eps·max|a(i,j)|, ends the factorisation with its step. The bound is relative: a well
// conditioned matrix of tiny entries factorises.
TEST_F(AmgDenseLu, SingularAndNearSingularPivotsAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<std::vector<double>> rows;
    int info;
  };
  const Case cases[] = {
      {"rank 2, the last pivot", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 3},
      {"a zero last pivot", {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 3},
      {"a second pivot 1e-300 of the largest entry", {{1e200, 0, 0}, {0, 1e-100, 0}, {0, 0, 1}}, 2},
      {"a last pivot 1e-300 of the largest entry", {{1, 0}, {0, 1e-300}}, 2},
      {"a NaN reaching the last pivot", {{1, 0}, {nan, 1}}, 2},
      {"a NaN pivot", {{1, 0}, {0, nan}}, 2},
      {"an infinity", {{1, 0}, {0, inf}}, 1},
      {"tiny entries, well conditioned", {{4e-200, 1e-200}, {1e-200, 3e-200}}, 0},
      {"a pivot at the rounding level passes", {{1, 0}, {0, 1e-14}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.rows.size());
    std::vector<double> alu = byColumns(c.rows);
    std::vector<int> ipvt(n, 0);
    int nnzu = -7, nnzl = -7, info = -1;
    amg::DENSELU(alu.data(), n, ipvt.data(), nnzu, nnzl, info);
    EXPECT_EQ(info, c.info);
    if (info != 0) {
      EXPECT_EQ(nnzu, -7);
      EXPECT_EQ(nnzl, -7);
    }
  }
  std::vector<double> zero = {0.0};
  int piv = 0, nnzu = 0, nnzl = 0, info = -1;
  amg::DENSELU(zero.data(), 1, &piv, nnzu, nnzl, info);
  EXPECT_EQ(info, 1);
}

}  // namespace

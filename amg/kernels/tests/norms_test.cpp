// The norms' edge values, the single-precision residual against a double residual formed
// here, and the Gauss-Seidel step against a dense forward-then-backward sweep written here.
#include "kernels/norms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "front/tests/amgfix.h"

namespace {

class AmgNormKernels : public amgtest::AmgTest {};

TEST_F(AmgNormKernels, NormEdgeValues) {
  int e = 0;
  const std::vector<double> x = {3.0, 4.0};
  double rn = -1.0;
  amg::L2NORMV(rn, x.data(), 0, 8, 0, e);
  EXPECT_EQ(rn, 0.0);
  amg::L2NORMV(rn, x.data(), 2, 8, 0, e);
  EXPECT_EQ(rn, 5.0);
  // The single norm squares in single precision: 2e19 squared overflows.
  const std::vector<float> big = {1.0f, 2.0e19f};
  float rs = -1.0f;
  amg::SL2NORMV(rs, big.data(), 2, 1, 0, e);
  EXPECT_EQ(rs, std::numeric_limits<float>::infinity());
  amg::SL2NORMV(rs, big.data(), -3, 1, 0, e);
  EXPECT_EQ(rs, 0.0f);
  // In double precision the same vector has a finite norm.
  const std::vector<double> bigd = {1.0, 2.0e19};
  amg::L2NORMV(rn, bigd.data(), 2, 1, 0, e);
  EXPECT_EQ(rn, 2.0e19);
  EXPECT_EQ(e, 0);
}

// A small matrix with its rows in any order (the diagonal not first) and integer values: the
// residual of the exact solution is exactly zero. A random matrix: the single residual is
// within single rounding of the double one.
TEST_F(AmgNormKernels, SingleResidualOverFullRows) {
  // Rows (2 1 0), (1 3 1), (0 1 4), entries stored out of order; x = (1, -2, 3).
  const std::vector<int> ia = {1, 3, 6, 8};
  const std::vector<int> ja = {2, 1, 3, 1, 2, 3, 2};
  const std::vector<float> a = {1, 2, 1, 1, 3, 4, 1};
  const std::vector<float> x = {1, -2, 3};
  const std::vector<float> b = {0, -2, 10};
  std::vector<float> r(4, 99.0f);
  amg::SRESIDCRS(r.data(), a.data(), x.data(), b.data(), ia.data(), ja.data(), 3);
  EXPECT_EQ(r, (std::vector<float>{0.0f, 0.0f, 0.0f, 99.0f}));

  const int n = 300;
  std::mt19937 gen(31);
  std::uniform_real_distribution<float> val(-1.0f, 1.0f);
  std::uniform_int_distribution<int> col(1, n);
  std::vector<int> ia2 = {1}, ja2;
  std::vector<float> a2, x2(n), b2(n), r2(n);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 1 + i % 7; ++k) {
      ja2.push_back(col(gen));
      a2.push_back(val(gen));
    }
    ia2.push_back(static_cast<int>(ja2.size()) + 1);
    x2[i] = val(gen);
    b2[i] = val(gen);
  }
  amg::SRESIDCRS(r2.data(), a2.data(), x2.data(), b2.data(), ia2.data(), ja2.data(), n);
  for (int i = 0; i < n; ++i) {
    double s = 0.0, mag = std::abs(b2[i]);
    for (int k = ia2[i] - 1; k < ia2[i + 1] - 1; ++k) {
      s += double(a2[k]) * x2[ja2[k] - 1];
      mag += std::abs(double(a2[k]) * x2[ja2[k] - 1]);
    }
    EXPECT_NEAR(r2[i], b2[i] - s, 8 * 6e-8 * mag) << "row " << i + 1;
  }
}

// A dense matrix and its rows in the sweep's layout: diagonal first, then the columns below
// i, then those above, each part in a shuffled order; LEND(i) is the last entry of the lower
// part. IA holds N entries only, so reading IA(N+1) would leave the array.
struct SweepSystem {
  int n = 0;
  std::vector<double> dense;  // row-major n × n
  std::vector<int> ia, ja, lend;
  std::vector<double> a;
  int nnz() const { return static_cast<int>(a.size()); }
  double at(int i, int j) const { return dense[static_cast<size_t>(i * n + j)]; }
};

SweepSystem sweepSystem(int n, unsigned seed, bool diagonalOnly = false) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::bernoulli_distribution keep(0.3);
  SweepSystem s;
  s.n = n;
  s.dense.assign(static_cast<size_t>(n * n), 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j)
      if (i != j && !diagonalOnly && keep(gen)) s.dense[static_cast<size_t>(i * n + j)] = val(gen);
    s.dense[static_cast<size_t>(i * n + i)] = n * 0.4 + 1.0 + val(gen);
  }
  if (!diagonalOnly) s.dense[static_cast<size_t>(n - 1)] = 0.5;  // row 1 reaches right
  for (int i = 0; i < n; ++i) {
    std::vector<int> lower, upper;
    for (int j = 0; j < n; ++j)
      if (s.at(i, j) != 0.0 && j != i) (j < i ? lower : upper).push_back(j);
    std::shuffle(lower.begin(), lower.end(), gen);
    std::shuffle(upper.begin(), upper.end(), gen);
    s.ia.push_back(s.nnz() + 1);
    s.ja.push_back(i + 1);
    s.a.push_back(s.at(i, i));
    for (int j : lower) {
      s.ja.push_back(j + 1);
      s.a.push_back(s.at(i, j));
    }
    s.lend.push_back(s.nnz());
    for (int j : upper) {
      s.ja.push_back(j + 1);
      s.a.push_back(s.at(i, j));
    }
  }
  return s;
}

// One forward and one backward Gauss-Seidel sweep on the dense matrix. With lowerOnly the
// forward sweep takes the entries right of the diagonal as zero.
std::vector<double> denseSweep(const SweepSystem& s, std::vector<double> x,
                               const std::vector<double>& b, bool lowerOnly) {
  const auto row = [&](int i, bool lower) {
    double t = b[static_cast<size_t>(i)];
    for (int j = 0; j < s.n; ++j)
      if (j != i && !(lower && j > i)) t -= s.at(i, j) * x[static_cast<size_t>(j)];
    x[static_cast<size_t>(i)] = t / s.at(i, i);
  };
  for (int i = 0; i < s.n; ++i) row(i, lowerOnly);
  for (int i = s.n - 1; i >= 0; --i) row(i, false);
  return x;
}

void expectNear(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-13 * (1.0 + std::abs(want[i]))) << "entry " << i + 1;
}

TEST_F(AmgNormKernels, GaussSeidelStepEqualsADenseSweep) {
  for (int n : {2, 7, 40}) {
    SCOPED_TRACE(n);
    const SweepSystem s = sweepSystem(n, 40 + n);
    std::mt19937 gen(n);
    std::uniform_real_distribution<double> val(-2.0, 2.0);
    std::vector<double> b(n), x0(n);
    for (int i = 0; i < n; ++i) {
      b[i] = val(gen);
      x0[i] = val(gen);
    }
    const std::vector<double> zero(n, 0.0);
    // From zero both settings give the dense sweep.
    for (int iflag : {0, 1}) {
      std::vector<double> x = zero;
      amg::DGSSWEEP(s.a.data(), x.data(), b.data(), s.ia.data(), s.ja.data(), n, s.nnz(),
                    s.lend.data(), iflag);
      expectNear(x, denseSweep(s, zero, b, false));
    }
    // From a non-zero start IFLAG 1 uses the entry values, IFLAG 0 ignores them forward.
    std::vector<double> x1 = x0, x0flag = x0;
    amg::DGSSWEEP(s.a.data(), x1.data(), b.data(), s.ia.data(), s.ja.data(), n, s.nnz(),
                  s.lend.data(), 1);
    amg::DGSSWEEP(s.a.data(), x0flag.data(), b.data(), s.ia.data(), s.ja.data(), n, s.nnz(),
                  s.lend.data(), 0);
    expectNear(x1, denseSweep(s, x0, b, false));
    expectNear(x0flag, denseSweep(s, x0, b, true));
    // (With two rows the step forgets the start either way.)
    if (n > 2) {
      EXPECT_NE(x1, x0flag);
    }
  }
}

TEST_F(AmgNormKernels, GaussSeidelStepOnOneRowAndOnADiagonal) {
  // N = 1: row 1 ends at NNZ; X(1) = (B(1) - (1 + 2)·X(1)) / 4, twice, from X(1) = 1.
  const std::vector<int> ia = {1}, ja = {1, 1, 1}, lend = {1};
  const std::vector<double> a = {4.0, 1.0, 2.0}, b = {8.0};
  for (int iflag : {0, 1}) {
    std::vector<double> x = {1.0};
    amg::DGSSWEEP(a.data(), x.data(), b.data(), ia.data(), ja.data(), 1, 3, lend.data(), iflag);
    const double once = (8.0 - 3.0 * 1.0) / 4.0;
    EXPECT_EQ(x[0], (8.0 - 3.0 * once) / 4.0) << "IFLAG " << iflag;
  }
  // A diagonal matrix: X(i) = B(i) / A(IA(i)), whatever X held.
  const SweepSystem d = sweepSystem(6, 9, true);
  const std::vector<double> bd = {1, -2, 3, -4, 5, -6};
  for (int iflag : {0, 1}) {
    std::vector<double> x(6, 123.0);
    amg::DGSSWEEP(d.a.data(), x.data(), bd.data(), d.ia.data(), d.ja.data(), 6, d.nnz(),
                  d.lend.data(), iflag);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(x[i], bd[i] / d.at(i, i)) << "row " << i + 1;
  }
}

}  // namespace

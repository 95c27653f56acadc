// Scalar multigrid: hierarchies on generated Poisson and anisotropic matrices, interpolation
// weights and Galerkin operators against products formed densely here, the last level against
// a dense elimination, symmetry and convergence of the V-cycle, set-up failures, thread-count
// independence.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <string>

#include "amgfixtures.h"

namespace {

using Level = ZSEqSolverAmgScalarPreconditioner;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

using fx::Anisotropic3D;
using fx::Tridiagonal;

// Rows with the diagonal d only (no off-diagonal entries stored).
fx::Rows Diagonal(int32_t n, double d) {
  fx::Rows m;
  m.n = n;
  m.r.resize(n);
  for (int32_t i = 0; i < n; ++i) m.r[i].push_back({i, d});
  return m;
}

using Config = fx::LevelConfig;
using fx::Cycle;
using fx::LoadLevel;

double Dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// The coarse operator a level built, as dense nc x nc.
fx::Dense CoarseDense(const Level& l) {
  const int32_t nc = l.mCoarseCount;
  fx::Dense c{nc, std::vector<double>(static_cast<size_t>(nc) * nc, 0.0)};
  for (int32_t I = 0; I < nc; ++I) {
    c(I, I) += l.mCoarseValues[I];
    for (const int32_t* start : {l.mCoarseLowerRowStart.get(), l.mCoarseUpperRowStart.get()})
      for (int32_t q = start[I]; q < start[I + 1]; ++q) c(I, l.mCoarseColIndex[q]) += l.mCoarseValues[q];
  }
  return c;
}

// P as rows of (coarse number, weight), copied before the Galerkin step frees it.
using SparseRows = std::vector<std::vector<std::pair<int32_t, double>>>;
SparseRows CopyInterpolation(const Level& l) {
  SparseRows p(l.mActiveCount);
  for (int32_t i = 0; i < l.mActiveCount; ++i)
    for (int32_t e = l.mInterpRowStart[i]; e < l.mInterpRowStart[i + 1]; ++e)
      p[i].push_back({l.mInterpCols[e], l.mInterpWeights[e]});
  return p;
}

// P^T A P formed densely from the rows of A and the rows of P.
fx::Dense GalerkinReference(const fx::Rows& m, const SparseRows& p, int32_t nc) {
  const int32_t n = m.n;
  // AP, dense n x nc.
  std::vector<double> ap(static_cast<size_t>(n) * nc, 0.0);
  for (int32_t i = 0; i < n; ++i)
    for (auto& [j, a] : m.r[i])
      for (auto& [J, w] : p[j]) ap[static_cast<size_t>(i) * nc + J] += a * w;
  fx::Dense c{nc, std::vector<double>(static_cast<size_t>(nc) * nc, 0.0)};
  for (int32_t i = 0; i < n; ++i)
    for (auto& [I, w] : p[i])
      for (int32_t J = 0; J < nc; ++J) c(I, J) += w * ap[static_cast<size_t>(i) * nc + J];
  return c;
}

class Amg : public ::testing::Test {
 protected:
  void SetUp() override { EqSolverStatusReset(); }
  void TearDown() override { EqSolverStatusReset(); }
};

// --- hierarchy

TEST_F(Amg, PoissonAndAnisotropicMatricesBuildHierarchiesDownToAnLu) {
  struct Case {
    const char* name;
    fx::Rows m;
  } cases[] = {{"Poisson 20^3", fx::Poisson3D(20, 20, 20)},
               {"anisotropic 20^3, eps 0.01", Anisotropic3D(20, 20, 20, 1.0, 0.01, 0.01)}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EqSolverStatusReset();
    auto l = LoadLevel(c.m);
    CaptureStdout();
    l->mPrintFlags = 8;
    ASSERT_GE(l->BuildLevel(), 0);
    const std::string out = GetCapturedStdout();
    EXPECT_GE(l->LevelCount(), 2);
    EXPECT_NE(out.find("Level: 0\tNo Domain DOFs: 8000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("LU decomposition: number of non-zero terms:"), std::string::npos);
    int32_t size = c.m.n;
    const Level* last = l.get();
    for (const Level* k = l->mNextLevel.get(); k; k = k->mNextLevel.get()) {
      EXPECT_LT(k->mActiveCount, 0.8 * size);
      EXPECT_EQ(k->mLevel, last->mLevel + 1);
      size = k->mActiveCount;
      last = k;
    }
    EXPECT_LE(last->mActiveCount, kAmgDirectLimit);
    EXPECT_NE(last->mCoarsestLu, nullptr);
    // The entry count covers every level.
    int32_t own = 0;
    for (const Level* k = l.get(); k; k = k->mNextLevel.get()) own += k->mActiveNonZeros;
    EXPECT_EQ(l->GetNonZeroCount(), own);
  }
}

TEST_F(Amg, ThresholdsFollowTheLevel) {
  const struct {
    int32_t level;
    double theta, beta;
  } table[] = {{-1, 0.35, 0.35}, {0, 0.75, 0.35}, {1, 0.45, 0.35},
               {2, 0.45, 0.35},  {3, 0.35, 0.45}, {7, 0.35, 0.45}};
  for (auto& t : table) {
    Level l;
    l.SetLevel(t.level);
    EXPECT_EQ(l.mStrengthThreshold, t.theta) << t.level;
    EXPECT_EQ(l.mInterpThreshold, t.beta) << t.level;
  }
}

// --- interpolation and coarse operator

TEST_F(Amg, InterpolationWeightsSumToTheRowSumOverTheDiagonal) {
  const fx::Rows cases[] = {fx::Poisson3D(12, 12, 12), Anisotropic3D(12, 12, 12, 1.0, 0.01, 0.01),
                            fx::Poisson2D(30, 30)};
  for (const fx::Rows& m : cases) {
    EqSolverStatusReset();
    auto l = LoadLevel(m);
    l->SelectCoarsePoints();
    ASSERT_GE(EqSolverStatusGet(), 0);
    const SparseRows p = CopyInterpolation(*l);
    int32_t coarse = 0, interpolated = 0;
    for (int32_t i = 0; i < m.n; ++i) {
      const int32_t cn = l->mCoarseNumber[i];
      if (cn >= 0) {
        ++coarse;
        ASSERT_EQ(p[i].size(), 1u) << i;
        EXPECT_EQ(p[i][0].first, cn);
        EXPECT_EQ(p[i][0].second, 1.0);
        continue;
      }
      if (p[i].empty()) continue;
      ++interpolated;
      double offSum = 0.0, weights = 0.0;
      for (auto& [j, a] : m.r[i])
        if (j != i) offSum += a;
      for (auto& [J, w] : p[i]) {
        weights += w;
        // Direct interpolation: only coarse neighbours of i.
        const int32_t point = l->mCoarseList[J];
        bool neighbour = false;
        for (auto& [j, a] : m.r[i]) neighbour |= j == point && j != i;
        EXPECT_TRUE(neighbour) << "fine point " << i << " interpolates from " << point;
      }
      EXPECT_NEAR(weights, -offSum / m.Diag(i), 1e-12) << "fine point " << i;
    }
    EXPECT_EQ(coarse, l->mCoarseCount);
    EXPECT_GT(coarse, 0);
    EXPECT_LT(coarse, m.n);
    EXPECT_GT(interpolated, (m.n - coarse) / 2);
    // R = P^T: each restriction row lists its points ascending with P's weights.
    for (int32_t I = 0; I < l->mCoarseCount; ++I)
      for (int32_t q = l->mRestrictRowStart[I]; q < l->mRestrictRowStart[I + 1]; ++q) {
        const int32_t f = l->mRestrictCols[q];
        if (q > l->mRestrictRowStart[I]) {
          EXPECT_LT(l->mRestrictCols[q - 1], f);
        }
        bool found = false;
        for (auto& [J, w] : p[f]) found |= J == I && w == l->mRestrictWeights[q];
        EXPECT_TRUE(found);
      }
  }
}

TEST_F(Amg, GalerkinOperatorEqualsPTransposeAPFormedDensely) {
  const struct {
    const char* name;
    fx::Rows m;
  } cases[] = {{"Poisson 24x24", fx::Poisson2D(24, 24)},
               {"Poisson 9^3", fx::Poisson3D(9, 9, 9)},
               {"anisotropic 9^3", Anisotropic3D(9, 9, 9, 1.0, 0.01, 0.01)}};
  for (auto& c : cases)
    for (bool full : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (full ? ", full" : ", lower part and transpose"));
      EqSolverStatusReset();
      Config cfg;
      cfg.fullGalerkin = full;
      auto l = LoadLevel(c.m, cfg);
      l->SelectCoarsePoints();
      ASSERT_GE(EqSolverStatusGet(), 0);
      const int32_t nc = l->mCoarseCount;
      const SparseRows p = CopyInterpolation(*l);
      l->BuildGalerkinOperator();
      ASSERT_GE(EqSolverStatusGet(), 0);
      EXPECT_EQ(l->mInterpWeights, nullptr);  // P is freed once R A P exists
      const fx::Dense ref = GalerkinReference(c.m, p, nc);
      const fx::Dense got = CoarseDense(*l);
      double scale = 0.0;
      for (double v : ref.a) scale = std::max(scale, std::fabs(v));
      int32_t stored = 0, missing = 0;
      for (int32_t I = 0; I < nc; ++I) {
        for (const int32_t* start : {l->mCoarseLowerRowStart.get(), l->mCoarseUpperRowStart.get()})
          for (int32_t q = start[I]; q < start[I + 1]; ++q) {
            const int32_t J = l->mCoarseColIndex[q];
            ++stored;
            EXPECT_NEAR(got(I, J), ref(I, J), 1e-13 * scale) << I << "," << J;
            if (start == l->mCoarseLowerRowStart.get()) {
              EXPECT_LT(J, I);
            } else {
              EXPECT_GT(J, I);
            }
          }
        EXPECT_NEAR(got(I, I), ref(I, I), 1e-13 * scale) << I;
        for (int32_t J = 0; J < nc; ++J) {
          if (full) {
            EXPECT_NEAR(got(I, J), ref(I, J), 1e-13 * scale) << I << "," << J;
          } else {
            EXPECT_EQ(got(I, J), got(J, I));  // exactly symmetric
          }
          if (got(I, J) == 0.0 && std::fabs(ref(I, J)) > 1e-13 * scale) ++missing;
        }
      }
      EXPECT_GT(stored, nc);
      if (full) {
      EXPECT_EQ(missing, 0);
    }
    }
}

// --- last level

TEST_F(Amg, SmallLevelsAreSolvedExactlyByTheLu) {
  const struct {
    const char* name;
    fx::Rows m;
  } cases[] = {{"Poisson 16x16", fx::Poisson2D(16, 16)},
               {"anisotropic 6^3", Anisotropic3D(6, 6, 6, 1.0, 0.01, 0.01)},
               {"one point", Diagonal(1, 2.5)},
               {"500 points", Tridiagonal(500, 2.0, -1.0)}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EqSolverStatusReset();
    auto l = LoadLevel(c.m);
    ASSERT_GE(l->BuildLevel(), 0);
    EXPECT_EQ(l->LevelCount(), 1);
    ASSERT_NE(l->mCoarsestLu, nullptr);
    const std::vector<double> b = fx::RandomVector(c.m.n, 3);
    const std::vector<double> x = Cycle(*l, b);
    if (c.m.n < 300) {
      const std::vector<double> ref = fx::DenseSolve(fx::ToDense(c.m), b);
      double err = 0.0;
      for (int32_t i = 0; i < c.m.n; ++i) err = std::max(err, std::fabs(x[i] - ref[i]));
      EXPECT_LT(err, 1e-10 * std::max(1.0, fx::Norm(ref))) << err;
    }
    EXPECT_LT(fx::ResidualNorm(c.m, x, b), 1e-12 * fx::Norm(b));
  }
}

TEST_F(Amg, LuLumpsTinyEntriesAndReportsItsTerms) {
  // Entries below 1e-15 of the diagonal go into the diagonal: the LU solves the lumped system.
  fx::Rows m = Tridiagonal(6, 4.0, -1.0);
  m.r[2].push_back({5, 1e-16});
  m.r[5].push_back({2, 1e-16});
  auto l = LoadLevel(m);
  l->mPrintFlags = 8;
  CaptureStdout();
  ASSERT_GE(l->BuildLevel(), 0);
  EXPECT_NE(GetCapturedStdout().find("LU decomposition: number of non-zero terms:16\n"),
            std::string::npos);
  fx::Rows lumped = Tridiagonal(6, 4.0, -1.0);
  for (auto& [j, v] : lumped.r[2]) if (j == 2) v += 1e-16;
  for (auto& [j, v] : lumped.r[5]) if (j == 5) v += 1e-16;
  const std::vector<double> b = fx::RandomVector(6, 5);
  const std::vector<double> ref = fx::DenseSolve(fx::ToDense(lumped), b);
  const std::vector<double> x = Cycle(*l, b);
  for (int32_t i = 0; i < 6; ++i) EXPECT_NEAR(x[i], ref[i], 1e-14);

  // A diagonal matrix: n factor terms.
  EqSolverStatusReset();
  auto d = LoadLevel(Diagonal(7, 3.0));
  d->mPrintFlags = 8;
  CaptureStdout();
  ASSERT_GE(d->BuildLevel(), 0);
  EXPECT_NE(GetCapturedStdout().find("terms:7\n"), std::string::npos);
}

TEST_F(Amg, LuWithAHugePivotAgainstOrderOneCouplings) {
  // Row 0 is a penalty row: its multipliers fall below the drop limit, and the elimination
  // must then treat them as zero rather than keep the raw coupling as a multiplier.
  fx::Rows m = Tridiagonal(5, 2.0, -1.0);
  for (auto& [j, v] : m.r[0]) if (j == 0) v = 1e31;
  auto l = LoadLevel(m);
  ASSERT_GE(l->BuildLevel(), 0);
  std::vector<double> xs = {3.0, 1.0, -2.0, 0.5, 4.0};
  const std::vector<double> b = fx::Apply(m, xs);
  const std::vector<double> x = Cycle(*l, b);
  for (int32_t i = 0; i < 5; ++i) EXPECT_NEAR(x[i], xs[i], 1e-12 * std::fabs(xs[i]) + 1e-14) << i;
}

TEST_F(Amg, SingularOrNotFiniteLastLevelFails) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  fx::Rows neumann = Tridiagonal(40, 2.0, -1.0);
  for (int32_t i : {0, 39})
    for (auto& [j, v] : neumann.r[i]) if (j == i) v = 1.0;  // zero row sums: singular
  fx::Rows zeroRow = Tridiagonal(30, 2.0, -1.0);
  zeroRow.r[10] = {{10, 0.0}};
  zeroRow.r[9].pop_back();
  zeroRow.r[11].erase(zeroRow.r[11].begin());
  fx::Rows withNan = Tridiagonal(30, 2.0, -1.0);
  withNan.r[4][1].second = nan;
  fx::Rows offNan = Tridiagonal(30, 2.0, -1.0);
  offNan.r[7][0].second = nan;
  offNan.r[6][2].second = nan;
  const struct {
    const char* name;
    fx::Rows m;
  } cases[] = {{"zero row sums", neumann}, {"zero row", zeroRow}, {"not a number", withNan},
                {"not a number off the diagonal", offNan}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EqSolverStatusReset();
    auto l = LoadLevel(c.m);
    EXPECT_EQ(l->BuildLevel(), -103);
    EXPECT_EQ(EqSolverStatusGet(), -103);
  }
}

// --- set-up failures and stalled coarsening

TEST_F(Amg, LevelsThatCannotBeCoarsened) {
  // No off-diagonal entries at all: every point ends fine.
  {
    auto l = LoadLevel(Diagonal(600, 2.0));
    EXPECT_EQ(l->BuildLevel(), -102);
  }
  // Off-diagonal entries of the diagonal's sign make every point coarse: coarsening stalls.
  // Up to the dense limit the level is factorised and solved exactly ...
  {
    EqSolverStatusReset();
    const fx::Rows m = Tridiagonal(1000, 4.0, 1.0);
    auto l = LoadLevel(m);
    ASSERT_GE(l->BuildLevel(), 0);
    EXPECT_EQ(l->LevelCount(), 1);
    EXPECT_EQ(l->mNextActiveCount, 1000);
    const std::vector<double> b = fx::RandomVector(m.n, 9);
    const std::vector<double> x = Cycle(*l, b);
    EXPECT_LT(fx::ResidualNorm(m, x, b), 1e-12 * fx::Norm(b));
  }
  // ... above it the set-up fails instead of building a huge dense matrix.
  {
    EqSolverStatusReset();
    auto l = LoadLevel(Tridiagonal(kAmgDenseLuLimit + 500, 4.0, 1.0));
    EXPECT_EQ(l->BuildLevel(), -104);
    EXPECT_EQ(l->mCoarsestLu, nullptr);
  }
}

TEST_F(Amg, StalledLargeLevelCoarsensOnWhileItStillRemovesPoints) {
  // Most rows couple with the diagonal's sign (every such point is coarse at once), a stretch
  // couples as a Laplacian: each level keeps 80 % of the points or more, yet removes some,
  // until a level fits the dense LU.
  const int32_t n = 3000, stretch = 1500;
  fx::Rows m = Tridiagonal(n, 4.0, 1.0);
  for (int32_t i = 0; i < stretch; ++i)
    for (auto& [j, v] : m.r[i])
      if (j != i) v = -1.0;
  m.r[stretch][0].second = -1.0;  // keep the matrix symmetric across the seam
  auto l = LoadLevel(m);
  ASSERT_GE(l->BuildLevel(), 0);
  bool stalledAndWentOn = false;
  const Level* last = l.get();
  for (const Level* k = l.get(); k->mNextLevel; k = k->mNextLevel.get()) {
    stalledAndWentOn |= k->mNextLevel->mActiveCount >= 0.8 * k->mActiveCount;
    last = k->mNextLevel.get();
  }
  EXPECT_TRUE(stalledAndWentOn);
  EXPECT_LE(last->mActiveCount, kAmgDenseLuLimit);
  EXPECT_NE(last->mCoarsestLu, nullptr);
  const std::vector<double> b = fx::RandomVector(n, 4);
  std::vector<double> x(n, 0.0);
  for (int32_t it = 0; it < 30; ++it) {
    std::vector<double> r = b, ax = fx::Apply(m, x);
    for (int32_t i = 0; i < n; ++i) r[i] -= ax[i];
    const std::vector<double> e = Cycle(*l, r);
    for (int32_t i = 0; i < n; ++i) x[i] += e[i];
  }
  EXPECT_LT(fx::ResidualNorm(m, x, b), 1e-8 * fx::Norm(b));
}

// --- V-cycle

// The blocks of the smoother on a level of n points: runs of max(16384, ceil(n / 8)) points.
std::vector<std::pair<int32_t, int32_t>> SmootherBlocks(int32_t n) {
  const int32_t len = std::max<int32_t>(16384, (n + 7) / 8);
  std::vector<std::pair<int32_t, int32_t>> b;
  for (int32_t lo = 0; lo < n; lo += len) b.push_back({lo, std::min(n, lo + len)});
  return b;
}

// A level of more than one block sweeps each block in point order, reading the points of the
// other blocks at their values before the sweep: forward from zero with the residual after it,
// backward from a given start.
TEST_F(Amg, SorOnSeveralBlocksSweepsEachBlockWithTheOthersHeld) {
  const struct {
    const char* name;
    fx::Rows m;
    size_t blocks;
  } cases[] = {{"Poisson 60^3", fx::Poisson3D(60, 60, 60), 8},
               {"Poisson 40^3", fx::Poisson3D(40, 40, 40), 4},
               {"anisotropic 40x40x12", Anisotropic3D(40, 40, 12, 1.0, 0.2, 0.01), 2},
               {"Poisson 25^3", fx::Poisson3D(25, 25, 25), 1}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fx::Rows& m = c.m;
    const int32_t n = m.n;
    const auto blocks = SmootherBlocks(n);
    ASSERT_EQ(blocks.size(), c.blocks);
    const double w = 1.2;
    auto l = LoadLevel(m);
    EXPECT_EQ(l->SmoothsInBlocks(), c.blocks > 1);
    const std::vector<double> b = fx::RandomVector(n, 51), x0 = fx::RandomVector(n, 52);

    std::vector<double> fwd(n, 0.0), bwd = x0;
    for (auto [lo, hi] : blocks) {
      for (int32_t i = lo; i < hi; ++i) {
        double s = 0.0;
        for (auto& [j, a] : m.r[i])
          if (j >= lo && j < i) s += a * fwd[j];
        fwd[i] = w * (b[i] - s) / m.Diag(i);
      }
      for (int32_t i = hi - 1; i >= lo; --i) {
        double s = b[i];
        for (auto& [j, a] : m.r[i])
          if (j != i) s -= a * (j >= lo && j < hi ? bwd[j] : x0[j]);
        bwd[i] += w * (s / m.Diag(i) - bwd[i]);
      }
    }
    const std::vector<double> afwd = fx::Apply(m, fwd);

    std::vector<double> x(n, 0.0);
    l->ForwardSorWithResidual(b.data(), x.data(), w);
    for (int32_t i = 0; i < n; ++i) {
      ASSERT_NEAR(x[i], fwd[i], 1e-12 * (1 + std::fabs(fwd[i]))) << i;
      ASSERT_NEAR(l->mWorkA[i], b[i] - afwd[i], 1e-12 * (1 + std::fabs(b[i]))) << i;
    }
    x = x0;
    l->BackwardSorSweep(b.data(), x.data(), w);
    for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(x[i], bwd[i], 1e-12 * (1 + std::fabs(bwd[i]))) << i;
  }
}

TEST_F(Amg, SorVCycleIsSymmetric) {
  const fx::Rows poisson = fx::Poisson3D(20, 20, 20);
  const fx::Rows aniso = Anisotropic3D(20, 20, 20, 1.0, 0.01, 0.01);
  const fx::Rows blocks = Anisotropic3D(32, 32, 24, 1.0, 0.5, 0.1);  // 2 blocks on level 0
  const struct {
    const char* name;
    const fx::Rows* m;
    Config c;
  } cases[] = {
      {"Poisson", &poisson, {1, 1.0, false, 0, 1}},
      {"Poisson, weight 0.8, full Galerkin", &poisson, {1, 0.8, true, 0, 1}},
      {"Poisson, level 1 skipped", &poisson, {1, 1.0, false, 1, 1}},
      {"Poisson, odd levels skipped", &poisson, {1, 1.2, false, 2, 1}},
      {"anisotropic", &aniso, {1, 1.0, false, 0, 1}},
      {"anisotropic, level 1 skipped, full Galerkin", &aniso, {1, 1.0, true, 1, 1}},
      {"several blocks, full Galerkin, 4 threads", &blocks, {1, 1.0, true, 0, 4}},
      {"several blocks, level 1 skipped", &blocks, {1, 1.0, false, 1, 1}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EqSolverStatusReset();
    auto l = LoadLevel(*c.m, c.c);
    ASSERT_GE(l->BuildLevel(), 0);
    ASSERT_GE(l->LevelCount(), 2);
    const std::vector<double> u = fx::RandomVector(c.m->n, 21), v = fx::RandomVector(c.m->n, 22);
    const std::vector<double> mu = Cycle(*l, u), mv = Cycle(*l, v);
    const double a = Dot(u, mv), b = Dot(mu, v);
    EXPECT_NEAR(a, b, 1e-12 * fx::Norm(u) * fx::Norm(mv)) << a << " vs " << b;
    EXPECT_GT(Dot(u, mu), 0.0);  // and positive definite on this vector
  }
}

TEST_F(Amg, SkippedLevelsOnlyTransferAndGiveUpTheirMatrix) {
  const fx::Rows m = fx::Poisson3D(20, 20, 20);
  Config c;
  c.skip = 2;
  auto l = LoadLevel(m, c);
  ASSERT_GE(l->BuildLevel(), 0);
  ASSERT_GE(l->LevelCount(), 3);
  int32_t counted = 0;
  for (const Level* k = l.get(); k; k = k->mNextLevel.get()) {
    const bool skipped = k->mLevel % 2 == 1 && k->mNextLevel;
    EXPECT_EQ(k->IsSkippedLevel(), k->mLevel % 2 == 1);
    if (skipped) {
      EXPECT_EQ(k->mSysValues, nullptr) << "level " << k->mLevel;
    } else {
      EXPECT_NE(k->mSysValues, nullptr) << "level " << k->mLevel;
    }
    if (!k->IsSkippedLevel()) counted += k->mActiveNonZeros;
  }
  EXPECT_EQ(l->GetNonZeroCount(), counted);
  // Level 1 skipped: its coarse right-hand side is R b and its result P (coarse solution).
  Level& one = *l->mNextLevel;
  const std::vector<double> b1 = fx::RandomVector(one.mActiveCount, 2);
  std::copy(b1.begin(), b1.end(), one.mSysRhs);
  one.SolveSysEquations();
  for (int32_t I = 0; I < one.mCoarseCount; ++I) {
    double rb = 0.0;
    for (int32_t q = one.mRestrictRowStart[I]; q < one.mRestrictRowStart[I + 1]; ++q)
      rb += one.mRestrictWeights[q] * b1[one.mRestrictCols[q]];
    EXPECT_DOUBLE_EQ(one.mCoarseRhs[I], rb);
  }
  std::vector<double> px(one.mActiveCount, 0.0);
  for (int32_t I = 0; I < one.mCoarseCount; ++I)
    for (int32_t q = one.mRestrictRowStart[I]; q < one.mRestrictRowStart[I + 1]; ++q)
      px[one.mRestrictCols[q]] += one.mRestrictWeights[q] * one.mCoarseUnknowns[I];
  for (int32_t i = 0; i < one.mActiveCount; ++i) EXPECT_DOUBLE_EQ(one.mSysUnknowns[i], px[i]);
}

// x <- x + M (b - A x): the residual falls by a steady factor per cycle.
TEST_F(Amg, VCycleAsStationaryIterationReducesTheResidualSteadily) {
  const fx::Rows poisson = fx::Poisson3D(16, 16, 16);
  const fx::Rows aniso = Anisotropic3D(16, 16, 16, 1.0, 0.01, 0.01);
  const struct {
    const char* name;
    const fx::Rows* m;
    Config c;
    double bound;  // largest accepted factor
  } cases[] = {
      // The lower-part form drops the coarse couplings that run through fine points only,
      // which costs convergence; the full form keeps R A P whole.
      {"Poisson, SOR, full Galerkin", &poisson, {1, 1.0, true, 0, 1}, 0.25},
      {"Poisson, SOR", &poisson, {1, 1.0, false, 0, 1}, 0.7},
      {"Poisson, SOR, level 1 skipped", &poisson, {1, 1.0, false, 1, 1}, 0.75},
      {"Poisson, Jacobi 0.6, full Galerkin", &poisson, {3, 0.6, true, 0, 1}, 0.25},
      {"Poisson, Jacobi 0.6", &poisson, {3, 0.6, false, 0, 1}, 0.75},
      {"anisotropic, SOR", &aniso, {1, 1.0, false, 0, 1}, 0.3},
      {"anisotropic, SOR, level 1 skipped", &aniso, {1, 1.0, false, 1, 1}, 0.5},
      {"anisotropic, Jacobi 0.6, full Galerkin", &aniso, {3, 0.6, true, 0, 1}, 0.2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EqSolverStatusReset();
    auto l = LoadLevel(*c.m, c.c);
    ASSERT_GE(l->BuildLevel(), 0);
    const int32_t n = c.m->n;
    const std::vector<double> b = fx::RandomVector(n, 31);
    std::vector<double> x(n, 0.0);
    std::vector<double> factors;
    double last = fx::Norm(b);
    for (int32_t it = 0; it < 12; ++it) {
      std::vector<double> r = b;
      const std::vector<double> ax = fx::Apply(*c.m, x);
      for (int32_t i = 0; i < n; ++i) r[i] -= ax[i];
      const std::vector<double> e = Cycle(*l, r);
      for (int32_t i = 0; i < n; ++i) x[i] += e[i];
      const double now = fx::ResidualNorm(*c.m, x, b);
      factors.push_back(now / last);
      last = now;
    }
    std::string list;
    for (double f : factors) list += std::to_string(f) + " ";
    SCOPED_TRACE(list);
    for (size_t k = 2; k < factors.size(); ++k) EXPECT_LT(factors[k], c.bound) << k;
    // Steady: the factor settles (the last cycles agree within 30 %).
    const double f1 = factors[factors.size() - 4], f2 = factors.back();
    EXPECT_LT(std::fabs(f2 - f1), 0.3 * f1);
  }
}

// Several right-hand sides (vector count 3, vector v at v n): each one's cycle gives, bit for
// bit, what a hierarchy of one vector gives for it alone, through smoothing, transfer, skipped
// levels and the last level's LU.
TEST_F(Amg, SeveralRightHandSidesCycleEachAsIfAlone) {
  const fx::Rows poisson = fx::Poisson3D(12, 12, 12);
  const fx::Rows small = Tridiagonal(200, 2.0, -1.0);
  const struct {
    const char* name;
    const fx::Rows* m;
    Config c;
  } cases[] = {
      {"SOR", &poisson, {1, 1.0, false, 0, 1}},
      {"Jacobi 0.6, full Galerkin", &poisson, {3, 0.6, true, 0, 1}},
      {"SOR, odd levels skipped", &poisson, {1, 1.0, false, 2, 1}},
      {"LU only", &small, {1, 1.0, false, 0, 1}},
  };
  constexpr int32_t kVectors = 3;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EqSolverStatusReset();
    Config multi = c.c;
    multi.vectors = kVectors;
    auto one = LoadLevel(*c.m, c.c);
    auto many = LoadLevel(*c.m, multi);
    ASSERT_GE(one->BuildLevel(), 0);
    ASSERT_GE(many->BuildLevel(), 0);
    ASSERT_EQ(many->LevelCount(), one->LevelCount());
    const int32_t n = c.m->n;
    std::vector<std::vector<double>> b;
    for (int32_t v = 0; v < kVectors; ++v) {
      b.push_back(fx::RandomVector(n, 40 + v));
      std::copy(b[v].begin(), b[v].end(), many->mSysRhs + static_cast<int64_t>(v) * n);
      std::fill(many->mSysUnknowns + static_cast<int64_t>(v) * n,
                many->mSysUnknowns + static_cast<int64_t>(v + 1) * n, 99.0);
    }
    many->SolveSysEquations();
    for (int32_t v = 0; v < kVectors; ++v) {
      const std::vector<double> alone = Cycle(*one, b[v]);
      const double* x = many->mSysUnknowns + static_cast<int64_t>(v) * n;
      int32_t differ = 0;
      for (int32_t i = 0; i < n; ++i) differ += x[i] != alone[i];
      EXPECT_EQ(differ, 0) << "vector " << v;
      EXPECT_LT(fx::ResidualNorm(*c.m, std::vector<double>(x, x + n), b[v]), fx::Norm(b[v]));
    }
  }
}

// Every level of a hierarchy whose finer levels run in several blocks, bit for bit: the
// matrices, P, and cycles applied from outside and from inside a parallel region (where the
// blocks are tasks of its team, as the coupled solvers run them).
TEST_F(Amg, HierarchyAndCycleDoNotDependOnTheThreadCount) {
  const fx::Rows m = Anisotropic3D(40, 40, 14, 1.0, 0.3, 0.01);
  auto levelBits = [](const Level& top) {
    std::vector<double> bits;
    for (const Level* k = &top; k; k = k->mNextLevel.get()) {
      bits.push_back(k->mActiveCount);
      if (k->mSysValues) {
        const int32_t n = k->mActiveCount;
        const int32_t end = std::max(k->mLowerRowStart[n], k->mUpperRowStart[n]);
        bits.insert(bits.end(), k->mSysValues, k->mSysValues + end);
        bits.insert(bits.end(), k->mColIndex, k->mColIndex + end);
      }
      if (k->mProlongRowStart) {
        const int32_t e = k->mProlongRowStart[k->mActiveCount];
        bits.insert(bits.end(), k->mProlongWeights.get(), k->mProlongWeights.get() + e);
        bits.insert(bits.end(), k->mProlongCols.get(), k->mProlongCols.get() + e);
      }
    }
    return bits;
  };
  const struct {
    int32_t kind;
    bool full;
  } cases[] = {{1, false}, {1, true}, {3, true}};
  for (auto [kind, full] : cases) {
    SCOPED_TRACE(std::to_string(kind) + (full ? ", full Galerkin" : ""));
    std::vector<std::vector<double>> results, levels;
    for (int32_t threads : {1, 8}) {
      EqSolverStatusReset();
      Config c;
      c.kind = kind;
      c.weight = kind == 3 ? 0.6 : 1.0;
      c.threads = threads;
      c.fullGalerkin = full;
      auto l = LoadLevel(m, c);
      ASSERT_TRUE(l->SmoothsInBlocks());
      ASSERT_GE(l->BuildLevel(), 0);
      levels.push_back(levelBits(*l));
      std::vector<double> v = fx::RandomVector(m.n, 41);
      for (int32_t k = 0; k < 2; ++k) v = Cycle(*l, v);
      // Once more as a task of a team.
#pragma omp parallel num_threads(threads)
#pragma omp single
      {
#pragma omp task shared(v, l)
        v = Cycle(*l, v);
      }
      results.push_back(v);
    }
    ASSERT_EQ(levels[0].size(), levels[1].size());
    for (size_t i = 0; i < levels[0].size(); ++i) ASSERT_EQ(levels[0][i], levels[1][i]) << i;
    for (int32_t i = 0; i < m.n; ++i) ASSERT_EQ(results[0][i], results[1][i]) << i;
  }
}

TEST_F(Amg, EmptyLevelReturnsAtOnce) {
  auto l = LoadLevel(Diagonal(0, 1.0));
  EXPECT_GE(l->BuildLevel(), 0);
  EXPECT_EQ(l->SolveSysEquations(), 0.0);
}

// --- heap

// An undecided point weighs its dependants: 1 for each undecided, 2 for each fine one, nothing
// for coarse or isolated ones; a point that is not undecided weighs 0.
TEST_F(Amg, WeightedDependentCountWeighsUndecidedAndFineDependants) {
  Level l;
  const int32_t types[] = {kAmgUndecided, kAmgUndecided, kAmgFine, kAmgCoarse, kAmgIsolated,
                           kAmgUndecided};
  // Dependants: 0 <- {1, 2, 3, 4, 2}; 1 <- {0}; 2 <- {0, 1}; 5 <- none.
  const int32_t start[] = {0, 5, 6, 8, 8, 8, 8};
  const int32_t cols[] = {1, 2, 3, 4, 2, 0, 0, 1};
  l.mPointType = std::make_unique<int32_t[]>(6);
  l.mDependRowStart = std::make_unique<int32_t[]>(7);
  l.mDependCols = std::make_unique<int32_t[]>(8);
  std::copy(std::begin(types), std::end(types), l.mPointType.get());
  std::copy(std::begin(start), std::end(start), l.mDependRowStart.get());
  std::copy(std::begin(cols), std::end(cols), l.mDependCols.get());
  const int32_t want[] = {1 + 2 + 0 + 0 + 2, 1, 0, 0, 0, 0};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(l.WeightedDependentCount(i), want[i]) << i;
}

TEST_F(Amg, MeasureHeapTakesLargestFirstAndKeepsInsertionOrderAmongEquals) {
  int32_t keys[] = {3, 5, 5, 1, 5};
  AmgMeasureHeap h;
  ASSERT_TRUE(h.Init(5, keys));
  for (int32_t i = 0; i < 5; ++i) h.Push(i);
  EXPECT_EQ(h.items[0], 1);  // equal keys do not move above each other
  h.Remove(4);
  EXPECT_EQ(h.positions[4], -1);
  keys[3] = 9;
  h.SiftUp(h.positions[3]);
  std::vector<int32_t> order;
  while (h.size > 0) order.push_back(h.PopTop());
  EXPECT_EQ(order, (std::vector<int32_t>{3, 1, 2, 0}));
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(h.positions[i], -1);
}

}  // namespace

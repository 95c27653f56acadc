// The host set-up of the device multigrid hierarchy (levels on the host back end): hierarchy
// shapes, the coarsening limits, the splitting rules, interpolation rows recomputed here from
// the formulas, R = P^T and R A P formed densely here, the coarsest LU against Gaussian
// elimination, and builds of several components on 1 and 6 threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gpu/clfixture.h"
#include "gpu/hostamglevel.h"
#include "gpu/zseqamgopencl.h"

namespace {

using gputest::HostAmgLevel;
using gputest::HostLu;
using Level = gputest::HostAmgLevelBase;

// Several tests here provoke negative codes in the shared solver status on purpose; the reset at
// both ends keeps them from leaking into the neighbouring tests.
struct StatusGuard {
  StatusGuard() { EqSolverStatusReset(); }
  ~StatusGuard() { EqSolverStatusReset(); }
};

// The matrix is handed over with both parts in either case. The flag selects how the level works:
// from both triangles, or from the lower one with the upper mirrored.
std::unique_ptr<HostAmgLevel> Load(const fx::Rows& m, bool bothTriangles) {
  return gputest::LoadGpuLevel(fx::ToSplit(m), bothTriangles);
}

// The rows of component c of a matrix with nc unknowns per node (equation = node * nc + c).
fx::Rows Component(const fx::Rows& m, int32_t nc, int32_t c) {
  // Keeps the couplings inside one component. With nc = 3 and c = 1, equation 7 is node 2; its
  // entry in column 10 becomes column 3, and one in column 11 belongs to component 2 and is
  // dropped.
  fx::Rows r;
  // m.n is taken to be a multiple of nc; otherwise the loop could reach a node beyond the last
  // row.
  r.n = m.n / nc;
  r.r.resize(r.n);
  for (int32_t i = c; i < m.n; i += nc)
    for (auto& [j, v] : m.r[i])
      if (j % nc == c) r.r[i / nc].push_back({j / nc, v});
  return r;
}

// 1-D Laplacian of n rows.
fx::Rows Chain(int32_t n) { return fx::Tridiagonal(n, 2.0, -1.0); }

// `coarse` chained rows whose couplings have the diagonal's sign (every one a C point at
// once), then `isolated` rows with only a diagonal (F points without interpolation).
fx::Rows SameSignBlock(int32_t coarse, int32_t isolated) {
  // The two counts set the coarsening ratio directly: 800 and 200 give exactly 0.8 of the rows as
  // coarse points. With coarse = 0 a purely diagonal matrix is left.
  fx::Rows m = fx::Tridiagonal(coarse, 1.0, 0.1);
  m.n = coarse + isolated;
  for (int32_t i = coarse; i < m.n; ++i) m.r.push_back({{i, 3.0}});
  return m;
}

// The level's matrix as a dense array.
fx::Dense DenseOf(const ZSEqSolver& l) {
  // The diagonal occupies the first n values; the off-diagonal entries of both parts follow and
  // are reached through their row starts.
  const int32_t n = l.mSysSize;
  fx::Dense d{n, std::vector<double>(static_cast<size_t>(n) * n, 0.0)};
  for (int32_t i = 0; i < n; ++i) {
    d(i, i) = l.mSysValues[i];
    for (const int32_t* s : {l.mLowerRowStart, l.mUpperRowStart})
      for (int32_t q = s[i]; q < s[i + 1]; ++q) d(i, l.mColIndex[q]) += l.mSysValues[q];
  }
  return d;
}

// Rows x cols dense form of compressed rows.
std::vector<std::vector<double>> DenseRows(int32_t rows, int32_t cols, const int32_t* start,
                                           const int32_t* col, const double* val) {
  // Entries are added, so a column stored twice in a row would count with its sum.
  std::vector<std::vector<double>> d(rows, std::vector<double>(cols, 0.0));
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t q = start[i]; q < start[i + 1]; ++q) d[i][col[q]] += val[q];
  return d;
}

// Relative for references above 1 in size, absolute below: a difference of 2e-11 gives 1e-13
// against 200, while 1e-13 stays 1e-13 against 0.01. Tiny references therefore do not blow up the
// error.
double Rel(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

// --- hierarchies

struct HierarchyCase {
  std::string name;
  fx::Rows rows;
  bool both;
};

// The parameter is an index into HierarchyCases().
class Hierarchy : public ::testing::TestWithParam<int> {};

std::vector<HierarchyCase> HierarchyCases() {
  const fx::Rows vec = fx::VectorLaplacian(14, 14, 14, 3, {1.0, 2.0, 0.5});
  return {{"poisson 100x100, both triangles", fx::Poisson2D(100, 100), true},
          {"poisson 100x100, lower triangle", fx::Poisson2D(100, 100), false},
          {"vector laplacian component 1, both", Component(vec, 3, 1), true},
          {"vector laplacian component 2, lower", Component(vec, 3, 2), false}};
}

TEST_P(Hierarchy, ShrinksLevelByLevelToAnLuOfAtMost500Rows) {
  StatusGuard guard;
  const HierarchyCase c = HierarchyCases()[GetParam()];
  auto l = Load(c.rows, c.both);
  ASSERT_EQ(l->BuildLevel(), 0.0) << c.name;
  // Starting from INT32_MAX lets the top level pass the strict size comparison.
  int32_t previous = INT32_MAX, depth = 0;
  HostAmgLevel* last = nullptr;
  for (Level* k = l.get(); k;
       k = k->mNextLevel.get()) {
    EXPECT_LT(k->mSysSize, previous) << c.name << " level " << depth;
    EXPECT_EQ(k->mLevel, depth) << c.name;
    previous = k->mSysSize;
    ++depth;
    last = static_cast<HostAmgLevel*>(k);
  }
  EXPECT_GE(depth, 3) << c.name;
  ASSERT_NE(last->mCoarsestLu, nullptr) << c.name;
  EXPECT_LE(last->mSysSize, 500) << c.name;
  EXPECT_TRUE(last->mCoarsestLu->mFactored) << c.name;
  EXPECT_EQ(last->mCoarsestLu->mSysSize, last->mSysSize);
  // Only the coarsest level has an LU; the levels above it a lumped diagonal.
  int64_t entries = 0;
  for (Level* k = l.get(); k; k = k->mNextLevel.get()) {
    // Summed over the levels, because GetNonZeroCount of the top reports the whole hierarchy.
    entries += k->mActiveNonZeros;
    EXPECT_EQ(k->mCoarsestLu != nullptr, k->mNextLevel == nullptr);
    if (k->mNextLevel) {
      // The lumped diagonal has no storage of its own: it is the mStrengthRef array. Whoever
      // releases or refills that array changes the smoother's diagonal too, and the strength
      // references must not be read from it after the build.
      EXPECT_EQ(k->mLumpedDiagonal, k->mStrengthRef.get());
    }
  }
  EXPECT_EQ(l->GetNonZeroCount(), entries);
}
// The range must match the number of entries in HierarchyCases(); a new case is not run until the
// upper end is raised.
INSTANTIATE_TEST_SUITE_P(Gpu, Hierarchy, ::testing::Range(0, 4));

// --- coarsening limits

struct LimitCase {
  std::string name;
  fx::Rows rows;
  // Expected both as the return value of BuildLevel and as the shared status.
  double status;
  int32_t levels;  // when the status is 0
  // -1 leaves the size of the coarsest level unchecked.
  int32_t luRows;
};

TEST(GpuAmgSetUp, CoarseningLimitsAndFailures) {
  // The 799 case has 799 / 1000 < 0.8 and gets a second level. That level is again a chain of
  // same-sign couplings whose points are all coarse, so coarsening stalls there and its 799 rows
  // are factored.
  const std::vector<LimitCase> cases = {
      {"500 active rows are not coarsened", Chain(500), 0.0, 1, 500},
      {"501 active rows are coarsened", Chain(501), 0.0, 2, -1},
      {"coarse count 0.8 n stops at this level", SameSignBlock(800, 200), 0.0, 1, 1000},
      {"coarse count below 0.8 n goes on", SameSignBlock(799, 201), 0.0, 2, 799},
      {"more than 9000 coarse points of a stalled level", SameSignBlock(9001, 0), -104, 0, 0},
      {"a diagonal matrix has no coarse point", SameSignBlock(0, 600), -102, 0, 0},
  };
  for (const LimitCase& c : cases) {
    StatusGuard guard;
    auto l = Load(c.rows, true);
    const double status = l->BuildLevel();
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(EqSolverStatusGet(), c.status) << c.name;
    if (c.status < 0) {
      // The failing level released its storage.
      EXPECT_EQ(l->mPointType, nullptr) << c.name;
      EXPECT_EQ(l->mCoarsestLu, nullptr) << c.name;
      // After a failure there is no finished hierarchy to walk through.
      continue;
    }
    EXPECT_EQ(l->LevelCount(), c.levels) << c.name;
    Level* last = l.get();
    while (last->mNextLevel) last = last->mNextLevel.get();
    ASSERT_NE(last->mCoarsestLu, nullptr) << c.name;
    if (c.luRows >= 0) {
      EXPECT_EQ(last->mSysSize, c.luRows) << c.name;
    }
    // A level that stalls has at least 0.8 n coarse points and is factored with at most 9000 of
    // them, so n is at most 9000 / 0.8 = 11250.
    EXPECT_LE(last->mSysSize, 9000 / 0.8) << c.name;
  }
}

TEST(GpuAmgSetUp, RowsWithSameSignCouplingsAreCoarseAtOnceAndNearlyBalancedRowsFine) {
  StatusGuard guard;
  fx::Rows m = Chain(600);
  // Row 10: couplings of the diagonal's sign. Row 20: off-diagonal sum 0.5 % of the diagonal.
  m.r[10] = {{9, 0.5}, {10, 2.0}, {11, 0.5}};
  // The off-diagonal sum is -0.01 against a diagonal of 2, a ratio of 0.005. That is below the
  // 0.01 from which a row interpolates.
  m.r[20] = {{19, -1.0}, {20, 2.0}, {21, 0.99}};
  auto l = Load(m, true);
  l->RowStatistics();
  l->InitSplitting();
  // With no coupling of the opposite sign there is nothing to measure strength against, so the
  // reference is 0 and the point becomes coarse.
  EXPECT_EQ(l->mStrengthRef[10], 0.0);
  EXPECT_EQ(l->mPointType[10], kAmgCoarse);
  EXPECT_EQ(l->mPointType[20], kAmgFine);
  l.reset();
  EqSolverStatusReset();
  // A fresh level for the whole selection; the first one was stopped after InitSplitting to look
  // at the types fixed before it.
  l = Load(m, true);
  l->RowStatistics();
  l->SelectCoarsePoints();
  ASSERT_EQ(EqSolverStatusGet(), 0.0);
  EXPECT_GE(l->mCoarseIndex[10], 0);
  EXPECT_LT(l->mCoarseIndex[20], 0);
  // The fine point has an empty row in P, so the coarse correction does not change it.
  EXPECT_EQ(l->mPRowStart[21] - l->mPRowStart[20], 0);
}

// --- thresholds and small operations

TEST(GpuAmgLevel, ThresholdsByLevel) {
  struct Row {
    int32_t level;
    double theta, theta2;
  };
  for (const Row& r : std::vector<Row>{{-1, 0.35, 0.35}, {-7, 0.35, 0.35}, {0, 0.75, 0.35},
                                       {1, 0.45, 0.35}, {2, 0.45, 0.35}, {3, 0.35, 0.45},
                                       {9, 0.35, 0.45}}) {
    HostAmgLevel l;
    // The values before SetLevel are not those of level 0, so a level used without that call would
    // judge strength by 0.95.
    EXPECT_EQ(l.mTheta, 0.95);
    EXPECT_EQ(l.mTheta2, 0.35);
    l.SetLevel(r.level);
    EXPECT_EQ(l.mLevel, r.level);
    EXPECT_EQ(l.mTheta, r.theta) << r.level;
    EXPECT_EQ(l.mTheta2, r.theta2) << r.level;
  }
}

TEST(GpuAmgLevel, ConstructionNamesSkipAndWeights) {
  HostAmgLevel l;
  EXPECT_EQ(l.mVectorsPerEquation, 1);
  EXPECT_EQ(l.mSmootherWeight, 1.0);
  EXPECT_FALSE(l.mBothTriangles);
  EXPECT_FALSE(l.IsMatrixSkipped());
  l.mSkipScheme = 1;
  EXPECT_FALSE(l.IsMatrixSkipped());
  l.SetLevel(1);
  // Skip scheme 1 leaves level 0 alone and applies to level 1; scheme 2 does not skip level 1.
  EXPECT_TRUE(l.IsMatrixSkipped());
  l.mSkipScheme = 2;
  EXPECT_FALSE(l.IsMatrixSkipped());
  HostLu lu;
  EXPECT_STREQ(lu.GetName(), "ZSEqSolverLU");

  StatusGuard guard;
  auto top = Load(fx::Poisson2D(40, 40), true);
  // Set on the top before the build and taken over by the levels it creates. Once they exist, a
  // change needs PropagateSmootherWeight, which sets the top and the levels below it.
  top->mSmootherWeight = 0.8;
  ASSERT_EQ(top->BuildLevel(), 0.0);
  for (Level* k = top->mNextLevel.get(); k; k = k->mNextLevel.get())
    EXPECT_EQ(k->mSmootherWeight, 0.8);
  top->PropagateSmootherWeight(0.6);
  for (Level* k = top.get(); k; k = k->mNextLevel.get()) EXPECT_EQ(k->mSmootherWeight, 0.6);
}

// Strong entries computed here: a(i,j) / ref(i) >= theta with ref(i) the largest coupling of
// the sign opposite to the diagonal, capped by the diagonal.
double Reference(const fx::Rows& m, int32_t i) {
  // With diagonal 2 and couplings -1, -0.5 and 0.3 the products -d * v are 2, 1 and -0.6, so r = 2
  // / -2 = -1. The ratios v / r are then 1, 0.5 and -0.3: couplings of the diagonal's sign come
  // out negative.
  const double d = m.Diag(i);
  double best = 0.0;
  for (auto& [j, v] : m.r[i])
    if (j != i && -d * v > best) best = -d * v;
  double r = best / -d;
  // The cap: with diagonal 1 and a largest coupling of -3, r = -3 is cut to -1, so couplings from
  // -1 on reach a ratio of 1 or more.
  if (std::fabs(r) > std::fabs(d)) r = -d;
  return r;
}

TEST(GpuAmgLevel, DependentMeasureCountsUndecidedOnceAndFineTwice) {
  StatusGuard guard;
  const fx::Rows m = fx::RandomRows(40, 5, 11);
  auto l = Load(m, true);
  l->InitSplitting();
  ASSERT_EQ(EqSolverStatusGet(), 0.0);
  // A split of our own: every third point fine, every fifth coarse, the rest undecided.
  for (int32_t i = 0; i < m.n; ++i)
    l->mPointType[i] = i % 3 == 0 ? kAmgFine : i % 5 == 0 ? kAmgCoarse : kAmgUndecided;
  int32_t checked = 0;
  for (int32_t i = 0; i < m.n; ++i) {
    int32_t expected = 0;
    // Points already decided have measure 0. For the others, the rows j that depend strongly on i
    // are sought, so the test looks down column i and not along row i.
    if (l->mPointType[i] == kAmgUndecided)
      for (int32_t j = 0; j < m.n; ++j) {
        const double ref = Reference(m, j);
        bool strong = false;
        for (auto& [c, v] : m.r[j]) strong |= c == i && c != j && v / ref >= l->mTheta;
        // An undecided dependent adds 1, a fine one 2 and a coarse one nothing.
        if (strong) expected += l->mPointType[j] == kAmgUndecided ? 1 : l->mPointType[j] == kAmgFine ? 2 : 0;
      }
    EXPECT_EQ(l->DependentMeasure(i), expected) << i;
    checked += expected > 0;
  }
  // Guards against an empty comparison: more than five points must have a non-zero measure.
  EXPECT_GT(checked, 5);
}

// --- interpolation

// Row i of P from the formulas, over the level's row order (lower part, then upper part,
// strong entries first as the splitting left them) and its coarse points.
std::map<int32_t, double> ReferenceP(const HostAmgLevel& l, const fx::Rows& m, int32_t i) {
  std::map<int32_t, double> out;
  const int32_t* ci = l.mCoarseIndex.get();
  // A coarse point takes its own coarse value: one entry with weight 1.
  if (ci[i] >= 0) return {{ci[i], 1.0}};
  if (l.mStrongCount[i] == 0) return out;
  const double theta = l.mTheta, theta2 = l.mTheta2;
  auto entries = [&](int32_t row) {
    std::vector<std::pair<int32_t, double>> e;
    for (const int32_t* s : {l.mLowerRowStart, l.mUpperRowStart})
      for (int32_t q = s[row]; q < s[row + 1]; ++q) e.push_back({l.mColIndex[q], l.mSysValues[q]});
    return e;
  };
  // The two triangles are kept apart because strong entries come first within each part, not in
  // the row as a whole. The breaks below end one part and leave the other to run.
  auto part = [&](int32_t row, int32_t p) {
    const int32_t* s = p == 0 ? l.mLowerRowStart : l.mUpperRowStart;
    std::vector<std::pair<int32_t, double>> e;
    for (int32_t q = s[row]; q < s[row + 1]; ++q) e.push_back({l.mColIndex[q], l.mSysValues[q]});
    return e;
  };
  double sum = 0.0;
  std::vector<int32_t> set;  // points of the interpolatory set, in order
  std::map<int32_t, double> w;
  // The sum runs over all off-diagonal entries, while every coarse neighbour joins the
  // interpolatory set, whether its coupling is strong or weak.
  for (auto& [j, v] : entries(i)) {
    sum += v;
    if (ci[j] >= 0) {
      set.push_back(j);
      w[j] = v;
    }
  }
  // g is the value the row of P must sum to. A row with diagonal 2 and couplings -1 and -1 gives
  // 1; a nearly balanced one below 0.01 gets no interpolation.
  const double aii = m.Diag(i), g = -sum / aii, refI = Reference(m, i);
  if (!(g >= 0.01) || set.empty()) return out;
  // A single coarse neighbour takes the whole of g, with no distribution or rescaling and so no
  // extra rounding.
  if (set.size() == 1) return {{ci[set[0]], g}};
  auto inSet = [&](int32_t j) { return w.count(j) > 0; };
  for (int32_t p = 0; p < 2; ++p)
    for (auto& [k, aik] : part(i, p)) {
      if (inSet(k)) continue;
      // q is the strength of the coupling from i to its neighbour k, which is outside the set; it
      // decides how that coupling is passed on.
      const double q = aik / refI, refK = Reference(m, k);
      std::vector<std::pair<int32_t, double>> c;
      double s = 0.0;
      if (q >= theta) {
        // For a strong neighbour, k's couplings to the set count if they have the sign of refK,
        // however weak they are.
        for (auto& [j, akj] : entries(k))
          if (inSet(j) && akj / refK > 0) c.push_back({j, akj}), s += akj;
        // With refK = -1, q = 0.8 and theta2 = 0.35, |s| must exceed 0.28. If it does not, the
        // break drops the remaining entries of this triangle of row i as well, not just this
        // neighbour.
        if (std::fabs(s) <= std::fabs(refK * q) * theta2) break;
      } else if (q < 0) {
        for (int32_t pk = 0; pk < 2; ++pk)
          for (auto& [j, akj] : part(k, pk)) {
            // Relies on the strong-first order: the first weak entry ends this part of row k, so a
            // coupling of the diagonal's sign is spread over strong entries alone.
            if (theta > akj / refK) break;
            if (inSet(j)) c.push_back({j, akj}), s += akj;
          }
        // Without a strong link from k into the set there is nothing to divide by, and the
        // coupling is left out.
        if (s == 0) continue;
      } else {
        // Weak couplings with 0 <= q < theta are not distributed; the final scaling to g makes up
        // for them.
        continue;
      }
      // Splits aik in proportion to k's couplings: aik = -1 with two couplings of -1 gives s = -2
      // and adds -0.5 to each weight, so together they receive exactly aik.
      for (auto& [j, akj] : c) w[j] += aik * akj / s;
    }
  double largest = 0.0;
  for (int32_t j : set) largest = std::max(largest, w[j] / sum);
  // With shares 0.5, 0.4 and 0.05, g = 1 and theta = 0.75, the cut is min(0.25, 0.15) = 0.15 and
  // the last weight is dropped. The others become 0.5 / 0.9 = 0.556 and 0.444, which again sum to
  // g.
  const double cut = std::min(0.5 * largest, 0.2 * theta * g);
  double kept = 0.0;
  for (int32_t j : set) {
    // The cut is not negative, so weights whose sign is opposite to the sum are dropped here too.
    if (w[j] / sum < cut) w[j] = 0.0;
    kept += w[j];
  }
  // Weights that nearly cancel would make the division by kept meaningless, so such a row stays
  // empty.
  if (!(std::fabs(kept) > 1e-6 * std::fabs(sum))) return out;
  for (int32_t j : set)
    if (w[j] != 0) out[ci[j]] = g * w[j] / kept;
  return out;
}

struct InterpCase {
  std::string name;
  fx::Rows rows;
};

TEST(GpuAmgInterpolation, RowsFollowTheFormulaSumToGAndRIsPTransposed) {
  fx::Rows mixed = fx::Poisson2D(30, 30);
  // Some couplings of the diagonal's sign, so both branches of the distribution run.
  for (int32_t i = 0; i < mixed.n; i += 7)
    for (auto& [j, v] : mixed.r[i])
      if (j != i && (i + j) % 3 == 0) v = 0.4;
  const std::vector<InterpCase> cases = {
      {"poisson 30x30", fx::Poisson2D(30, 30)},
      {"poisson with positive couplings", mixed},
      {"convection-diffusion", fx::ConvectionDiffusion2D(28, 28, 30.0, -20.0)},
      {"random rows", fx::RandomRows(700, 6, 3)}};
  for (const InterpCase& c : cases) {
    StatusGuard guard;
    auto l = Load(c.rows, true);
    l->RowStatistics();
    l->SelectCoarsePoints();
    ASSERT_EQ(EqSolverStatusGet(), 0.0) << c.name;
    // This test stops after the splitting and interpolation, so the strength references that the
    // formulas rely on are not yet overwritten by the lumped diagonal.
    const int32_t n = c.rows.n, nc = l->mCoarseCount;
    int32_t withEntries = 0, single = 0;
    for (int32_t i = 0; i < n; ++i) {
      std::map<int32_t, double> got;
      for (int32_t q = l->mPRowStart[i]; q < l->mPRowStart[i + 1]; ++q)
        got[l->mPColumns[q]] += l->mPValues[q];
      const std::map<int32_t, double> want = ReferenceP(*l, c.rows, i);
      ASSERT_EQ(got.size(), want.size()) << c.name << " row " << i;
      // Looking up a column that is not in got inserts 0, so a row with the right length but a
      // wrong column shows up as a wrong value.
      for (auto& [J, v] : want) EXPECT_LE(Rel(got[J], v), 1e-13) << c.name << " row " << i;
      if (l->mCoarseIndex[i] >= 0 || got.empty()) continue;
      double sum = 0.0, total = 0.0;
      for (auto& [j, v] : c.rows.r[i])
        if (j != i) sum += v;
      for (auto& [J, v] : got) total += v;
      // Computed from the input rows and not from the level, which makes the sum check independent
      // of ReferenceP.
      const double g = -sum / c.rows.Diag(i);
      EXPECT_LE(Rel(total, g), 1e-12) << c.name << " row " << i;
      ++withEntries;
      if (got.size() == 1) {
        EXPECT_LE(Rel(got.begin()->second, g), 1e-15) << c.name << " row " << i;
        ++single;
      }
    }
    // At least a tenth of the rows must be fine and interpolated, or the sums above would have
    // proved little.
    EXPECT_GT(withEntries, n / 10) << c.name;
    const auto P = DenseRows(n, nc, l->mPRowStart.get(), l->mPColumns.get(), l->mPValues.get());
    const auto R = DenseRows(nc, n, l->mRRowStart.get(), l->mRColumns.get(), l->mRValues.get());
    // Compared exactly: the values of R are those of P in another order and involve no arithmetic.
    for (int32_t i = 0; i < n; ++i)
      for (int32_t J = 0; J < nc; ++J) ASSERT_EQ(R[J][i], P[i][J]) << c.name;
    // Equal counts rule out extra stored zeros in R, which the dense comparison cannot see.
    EXPECT_EQ(l->mRRowStart[nc], l->mPRowStart[n]) << c.name;
  }
}

// --- coarse operator

TEST(GpuAmgGalerkin, CoarseOperatorIsRAPInBothModes) {
  fx::Rows convection = fx::ConvectionDiffusion2D(26, 26, 25.0, 10.0);
  for (bool both : {true, false}) {
    for (const fx::Rows& rows : {fx::Poisson2D(25, 25), convection, fx::RandomRows(620, 5, 8)}) {
      StatusGuard guard;
      auto l = Load(rows, both);
      ASSERT_EQ(l->BuildLevel(), 0.0);
      ASSERT_NE(l->mNextLevel, nullptr);
      const int32_t n = rows.n, nc = l->mCoarseCount;
      const fx::Dense A = fx::ToDense(rows);
      const auto P = DenseRows(n, nc, l->mPRowStart.get(), l->mPColumns.get(), l->mPValues.get());
      const auto R = DenseRows(nc, n, l->mRRowStart.get(), l->mRColumns.get(), l->mRValues.get());
      std::vector<std::vector<double>> RA(nc, std::vector<double>(n, 0.0));
      // Records which positions of R A are reached, whatever their value: a sum that cancels to
      // zero still counts as reached, and the lower-triangle form stores by pattern.
      std::vector<std::vector<char>> reach(nc, std::vector<char>(n, 0));
      for (int32_t I = 0; I < nc; ++I)
        for (int32_t i = 0; i < n; ++i) {
          if (R[I][i] == 0) continue;
          for (auto& [k, v] : rows.r[i]) {
            RA[I][k] += R[I][i] * v;
            reach[I][k] = 1;
          }
        }
      std::vector<std::vector<double>> RAP(nc, std::vector<double>(nc, 0.0));
      for (int32_t I = 0; I < nc; ++I)
        for (int32_t k = 0; k < n; ++k)
          if (RA[I][k] != 0)
            for (int32_t J = 0; J < nc; ++J) RAP[I][J] += RA[I][k] * P[k][J];
      const ZSEqSolver& c = *l->mNextLevel;
      ASSERT_EQ(c.mSysSize, nc);
      double scale = 0.0;
      // The largest diagonal entry sets the scale for the rounding tolerance, as small entries may
      // come from cancelling larger terms.
      for (int32_t I = 0; I < nc; ++I) scale = std::max(scale, std::fabs(RAP[I][I]));
      const fx::Dense C = DenseOf(c);
      std::set<std::pair<int32_t, int32_t>> stored;
      for (int32_t I = 0; I < nc; ++I)
        for (const int32_t* s : {c.mLowerRowStart, c.mUpperRowStart})
          for (int32_t q = s[I]; q < s[I + 1]; ++q) {
            const int32_t J = c.mColIndex[q];
            EXPECT_TRUE(s == c.mLowerRowStart ? J < I : J > I);
            // insert reports false for a pair already there, so a column stored twice in a row is
            // caught even if its sum is right.
            EXPECT_TRUE(stored.insert({I, J}).second) << "repeated entry " << I << "," << J;
          }
      for (int32_t I = 0; I < nc; ++I)
        for (int32_t J = 0; J < nc; ++J) {
          const bool present = I == J || stored.count({I, J}) > 0;
          if (both) {
            // An absent entry is accepted if the dense product is zero up to rounding.
            if (!present) {
              EXPECT_LE(std::fabs(RAP[I][J]), 1e-13 * scale) << I << "," << J;
            }
          } else {
            // Lower triangle: the coarse points whose own point is in the R A row; the upper
            // triangle mirrors it.
            const int32_t lo = std::min(I, J), hi = std::max(I, J);
            // For the pair (5, 2), hi = 5 and lo = 2: the entry exists exactly if row 5 of R A
            // reaches the fine point behind coarse point 2. Links to coarse point 2 that run
            // solely through interpolated fine points are not stored.
            if (I != J) {
              EXPECT_EQ(present, reach[hi][l->mCoarseList[lo]] != 0) << I << "," << J;
            }
            // Mirroring copies the values, so symmetry holds exactly even for a nonsymmetric
            // input.
            EXPECT_EQ(C(I, J), C(J, I));
          }
          // The lower-triangle form holds R A P in its lower triangle (its upper one mirrors).
          if (present && (both || J <= I)) {
            EXPECT_LE(std::fabs(C(I, J) - RAP[I][J]), 1e-13 * scale) << I << "," << J;
          }
        }
      // Every position written holds an entry: the bound of the symbolic pass is exact here.
      EXPECT_EQ(c.mLowerRowStart[0], nc);
      // The last upper row start counts the nc diagonal values too; without them it must equal the
      // number of distinct off-diagonal entries.
      EXPECT_EQ(c.mUpperRowStart[nc] - nc, static_cast<int32_t>(stored.size()));
    }
  }
}

// --- coarsest LU

std::unique_ptr<HostLu> FactoredLu(const fx::Rows& m, int32_t flags = 0) {
  static std::vector<SplitCsrMatrix> keep;  // the LU borrows the level's matrix
  keep.push_back(fx::ToSplit(m));
  SplitCsrMatrix& s = keep.back();
  auto lu = std::make_unique<HostLu>();
  lu->mPrintFlags = flags;
  lu->SetSize(s.n);
  // No host right-hand side or solution is given; SolveOnDevice binds the vectors later.
  lu->SetMatrix(s.lowerRowStart.data(), s.upperRowStart.data(), s.colIndex.data(),
                s.values.data(), nullptr, nullptr);
  // A failed factorization is reported through the shared status and mFactored, so the object is
  // returned in either case.
  lu->FactorToSparseLu();
  return lu;
}

std::vector<double> SolveOnDevice(HostLu& lu, const std::vector<double>& b) {
  gputest::HostArray db = gputest::hostArray(b);
  // The marker -7 shows whether the solve has written the solution at all.
  gputest::HostArray dx = gputest::hostArray(std::vector<double>(b.size(), -7.0));
  lu.BindDeviceVectors(db, dx);
  lu.SolveSysEquations();
  return std::vector<double>(dx.d(), dx.d() + b.size());
}

TEST(GpuAmgLu, SolveEqualsGaussianElimination) {
  fx::Rows tiny = Chain(30);
  // Off-diagonals of at most 1e-15 of their row's diagonal are taken into the diagonal.
  tiny.r[7] = {{3, 1e-16}, {6, -1.0}, {7, 2.0}, {8, -1.0}, {20, -1.5e-15}};
  fx::Rows tinyLumped = tiny;
  tinyLumped.r[7] = {{6, -1.0}, {7, 2.0 + 1e-16 - 1.5e-15}, {8, -1.0}};
  struct Case {
    std::string name;
    // rows is factored and reference is solved by elimination; they differ in the last case alone.
    fx::Rows rows, reference;
  };
  fx::Rows one;
  one.n = 1;
  one.r = {{{0, 4.0}}};
  const std::vector<Case> cases = {
      {"n = 1", one, one},
      {"chain", Chain(40), Chain(40)},
      {"random nonsymmetric", fx::RandomRows(120, 6, 4), fx::RandomRows(120, 6, 4)},
      {"poisson", fx::Poisson2D(15, 15), fx::Poisson2D(15, 15)},
      {"tiny off-diagonals", tiny, tinyLumped}};
  for (const Case& c : cases) {
    StatusGuard guard;
    testing::internal::CaptureStdout();
    auto lu = FactoredLu(c.rows, 8);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(EqSolverStatusGet(), 0.0) << c.name;
    const int32_t n = c.rows.n;
    // The upper factor follows the lower one in the same arrays, so its last row start is the
    // total count of both.
    const int32_t total = lu->mFactors.upperStart[n];
    EXPECT_EQ(out, "LU decomposition: number of non-zero terms:" + std::to_string(total) + "\n");
    EXPECT_EQ(lu->mFactors.lowerStart[0], 0);
    EXPECT_EQ(lu->mFactors.upperStart[0], lu->mFactors.lowerStart[n]);
    for (int32_t i = 0; i < n; ++i)
      EXPECT_EQ(lu->mFactors.cols[lu->mFactors.upperStart[i]], i) << "diagonal first";
    const std::vector<double> b = fx::RandomVector(n, 5);
    const std::vector<double> x = SolveOnDevice(*lu, b);
    const std::vector<double> want = fx::DenseSolve(fx::ToDense(c.reference), b);
    for (int32_t i = 0; i < n; ++i) EXPECT_LE(Rel(x[i], want[i]), 1e-12) << c.name << " " << i;
    if (n == 1) {
      // One row needs a single division, so the result must match to the last bit.
      EXPECT_EQ(x[0], b[0] / 4.0);
    }
  }
}

TEST(GpuAmgLu, SingularMatricesGiveMinus104AndNoNumberIsFormed) {
  fx::Rows zeroPivot = Chain(6);
  zeroPivot.r[2] = {{2, 0.0}};  // a zero row
  fx::Rows dependent;  // rows 0 and 1 equal
  dependent.n = 3;
  // Eliminating row 1 with row 0 gives 2 - 2 = 0 as the second pivot, although no entry of the
  // matrix's diagonal is zero there.
  dependent.r = {{{0, 1.0}, {1, 2.0}}, {{0, 1.0}, {1, 2.0}}, {{2, 1.0}}};
  fx::Rows tinyPivot = Chain(5);  // a pivot of 1e-31 against a diagonal of 1
  // The explicit zero coupling leaves the last pivot unchanged by the elimination, so it stays at
  // 1e-31: not zero, yet too small to divide by.
  tinyPivot.r[4] = {{3, 0.0}, {4, 1e-31}};
  for (const fx::Rows& m : {zeroPivot, dependent, tinyPivot}) {
    StatusGuard guard;
    auto lu = FactoredLu(m);
    EXPECT_EQ(EqSolverStatusGet(), -104);
    EXPECT_FALSE(lu->mFactored);
    EXPECT_EQ(lu->mFactors.values, nullptr);
    // Clears the code of the factorization, so that what follows tests the solve on an LU without
    // factors and not a leftover status.
    EqSolverStatusReset();
    const std::vector<double> x = SolveOnDevice(*lu, std::vector<double>(m.n, 1.0));
    for (double v : x) EXPECT_EQ(v, -7.0);  // the device solution stays as it was
  }
}

// The OpenCL classes: the same set-up, and the coarsest solve through PoCL buffers.
class GpuAmgOpenCl : public gputest::ClDeviceTest {};

TEST_F(GpuAmgOpenCl, HierarchyAndCoarsestSolveThroughDeviceBuffers) {
  StatusGuard guard;
  const fx::Rows m = fx::Poisson2D(30, 30);
  auto owner = gputest::LoadGpuLevel<ZSEqSolverOpenCLAmgPreconditioner>(fx::ToSplit(m), true);
  ZSEqSolverOpenCLAmgPreconditioner& l = *owner;
  EXPECT_STREQ(l.GetName(), "ZSEqSolverOpenCLAmgPreconditioner");
  ASSERT_EQ(l.BuildLevel(), 0.0);
  // The same matrix built on the host back end serves as the reference for the number of levels.
  auto host = Load(m, true);
  ASSERT_EQ(host->BuildLevel(), 0.0);
  ASSERT_EQ(l.LevelCount(), host->LevelCount());
  auto* last = &l;
  while (last->mNextLevel) last = static_cast<ZSEqSolverOpenCLAmgPreconditioner*>(last->mNextLevel.get());
  ZSEqSolverOpenCLLU& lu = *last->mCoarsestLu;
  EXPECT_STREQ(lu.GetName(), "ZSEqSolverLU");
  const int32_t n = last->mSysSize;
  const std::vector<double> b = fx::RandomVector(n, 9);
  ClSolverBackend dev;
  ClBuffer db, dx;
  ASSERT_TRUE(dev.AllocDoubles(n, db) && dev.AllocDoubles(n, dx));
  ASSERT_TRUE(dev.Write(db, b.data(), n * sizeof(double)));
  lu.BindDeviceVectors(db, dx);
  // Binding adds a reference, so the caller's handle and the LU both hold the buffer and neither
  // can free it under the other.
  EXPECT_EQ(db.useCount, 2);
  EXPECT_EQ(dx.useCount, 2);
  EXPECT_EQ(lu.SolveSysEquations(), 0.0);
  std::vector<double> x(n);
  ASSERT_TRUE(dev.Read(dx, x.data(), n * sizeof(double)));
  const std::vector<double> want = fx::DenseSolve(DenseOf(*last), b);
  for (int32_t i = 0; i < n; ++i) EXPECT_LE(Rel(x[i], want[i]), 1e-12) << i;
  // Destroying the LU gives its references back; the buffers live on until the caller's Release.
  last->mCoarsestLu.reset();
  EXPECT_EQ(db.useCount, 1);
  EXPECT_EQ(dx.useCount, 1);
  db.Release();
  dx.Release();
}

// --- several components side by side


template <class T>
bool SameBits(const T* a, const T* b, int64_t n) {
  // Two null arrays are equal, a null and a filled one are not. The comparison is by bytes and so
  // stricter than ==: 0.0 and -0.0 differ.
  if (!a || !b) return a == b;
  return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(T)) == 0;
}

void ExpectSameHierarchy(const Level* a, const Level* b, int32_t component) {
  int32_t depth = 0;
  // Walks both hierarchies in step. The ASSERTs on the sizes return before arrays of different
  // length are compared.
  for (; a && b; a = a->mNextLevel.get(), b = b->mNextLevel.get(), ++depth) {
    const int32_t n = a->mSysSize;
    ASSERT_EQ(n, b->mSysSize) << component << " " << depth;
    // The last upper row start is the full length of the column and value arrays, diagonal
    // included.
    const int32_t e = a->mUpperRowStart[n];
    ASSERT_EQ(e, b->mUpperRowStart[n]);
    EXPECT_TRUE(SameBits(a->mLowerRowStart, b->mLowerRowStart, n + 1));
    EXPECT_TRUE(SameBits(a->mUpperRowStart, b->mUpperRowStart, n + 1));
    EXPECT_TRUE(SameBits(a->mColIndex, b->mColIndex, e));
    EXPECT_TRUE(SameBits(a->mSysValues, b->mSysValues, e)) << component << " " << depth;
    if (a->mNextLevel) {
      // P and R have the same number of entries, so this count serves the values of R as well.
      const int32_t p = a->mPRowStart[n];
      ASSERT_EQ(p, b->mPRowStart[n]);
      EXPECT_TRUE(SameBits(a->mPColumns.get(), b->mPColumns.get(), p));
      EXPECT_TRUE(SameBits(a->mPValues.get(), b->mPValues.get(), p));
      EXPECT_TRUE(SameBits(a->mRValues.get(), b->mRValues.get(), p));
      EXPECT_TRUE(SameBits(a->mLumpedDiagonal, b->mLumpedDiagonal, n));
    } else {
      ASSERT_TRUE(a->mCoarsestLu && b->mCoarsestLu);
      const ProfileLuFactors& fa = a->mCoarsestLu->mFactors;
      const ProfileLuFactors& fb = b->mCoarsestLu->mFactors;
      const int32_t t = fa.upperStart[n];
      ASSERT_EQ(t, fb.upperStart[n]);
      EXPECT_TRUE(SameBits(fa.values.get(), fb.values.get(), t));
      EXPECT_TRUE(SameBits(fa.cols.get(), fb.cols.get(), t));
    }
  }
  // After equal depths both pointers have run out; one left over means one hierarchy is deeper.
  EXPECT_EQ(a == nullptr, b == nullptr) << "level counts differ";
}

std::vector<std::unique_ptr<HostAmgLevel>> Components(const fx::Rows& m, int32_t nc) {
  std::vector<std::unique_ptr<HostAmgLevel>> c;
  // Component 0 works on both triangles and the others on the lower one, so a single parallel
  // build mixes the two modes.
  for (int32_t k = 0; k < nc; ++k) c.push_back(Load(Component(m, nc, k), k == 0));
  return c;
}

double BuildAll(std::vector<std::unique_ptr<HostAmgLevel>>& c, int32_t threads) {
  // Plain pointers without ownership; the levels stay with the caller's vector, which must outlive
  // the build.
  std::vector<Level*> levels;
  for (auto& l : c) levels.push_back(l.get());
  return BuildComponentHierarchies(levels.data(), static_cast<int32_t>(levels.size()), threads);
}

TEST(GpuAmgComponents, BuildsOn1And6ThreadsGiveTheSameHierarchies) {
  StatusGuard guard;
  const fx::Rows m = fx::VectorLaplacian(13, 12, 11, 3, {1.0, 3.0, 0.25});
  // Halves some couplings in every fifth equation. As 5 and 3 have no common factor, the changed
  // rows are spread over all three components.
  fx::Rows mixed = m;  // a nonsymmetric touch in every component
  for (int32_t i = 0; i < m.n; i += 5)
    for (auto& [j, v] : mixed.r[i])
      if (j != i && (j / 3) % 4 == 1) v *= 0.5;
  // The cast gives both list elements the same pointer type, without which the list could not be
  // deduced.
  for (const fx::Rows* rows : {&m, static_cast<const fx::Rows*>(&mixed)}) {
    auto one = Components(*rows, 3);
    auto six = Components(*rows, 3);
    ASSERT_EQ(BuildAll(one, 1), 0.0);
    ASSERT_EQ(BuildAll(six, 6), 0.0);
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_GE(one[k]->LevelCount(), 2);
      ExpectSameHierarchy(one[k].get(), six[k].get(), k);
      // Single builds agree with them too.
      auto alone = Load(Component(*rows, 3, k), k == 0);
      ASSERT_EQ(alone->BuildLevel(), 0.0);
      ExpectSameHierarchy(alone.get(), one[k].get(), k);
    }
  }
}

TEST(GpuAmgComponents, AFailingComponentReleasesOnlyItselfUntilTheMerge) {
  StatusGuard guard;
  std::vector<std::unique_ptr<HostAmgLevel>> c;
  c.push_back(Load(fx::Poisson2D(30, 30), true));
  // The middle component has no off-diagonal entries and so no coarse point, which makes its build
  // fail with -102 while its neighbours go on.
  c.push_back(Load(SameSignBlock(0, 600), false));
  c.push_back(Load(fx::Poisson2D(31, 29), false));
  EXPECT_EQ(BuildAll(c, 3), -102);
  EXPECT_EQ(EqSolverStatusGet(), -102);
  EXPECT_EQ(c[1]->mPointType, nullptr);
  for (int32_t k : {0, 2}) {
    EXPECT_GE(c[k]->LevelCount(), 2);
    const HostAmgLevel* last = c[k].get();
    while (last->mNextLevel) last = static_cast<const HostAmgLevel*>(last->mNextLevel.get());
    ASSERT_NE(last->mCoarsestLu, nullptr);
    EXPECT_TRUE(last->mCoarsestLu->mFactored);
    // After the merge the LU no longer points to a status word of its component's build.
    EXPECT_EQ(last->mCoarsestLu->mStatusWord, nullptr);
  }
}

// The rows fix the order -101, -102, -104, -502, -507, strongest first. The result depends neither
// on the component's position nor on the size of the code, and zeros count when no component
// failed.
TEST(GpuAmgComponents, StatusesMergeByPriority) {
  struct Row {
    std::vector<double> words;
    double merged;
  };
  for (const Row& r : std::vector<Row>{{{0, 0, 0}, 0},
                                       {{0, -104, 0}, -104},
                                       {{-104, -102, 0}, -102},
                                       {{-102, -104, -101}, -101},
                                       {{-502, -104}, -104},
                                       {{-502, -507}, -502}}) {
    StatusGuard guard;
    EXPECT_EQ(MergeComponentStatus(r.words.data(), static_cast<int32_t>(r.words.size())),
              r.merged);
  }
}

}  // namespace

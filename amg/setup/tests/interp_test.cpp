// The interpolation weights: the worked rows and the promotion, weak-coupling and exclusion
// rules as a table against both families, the capacity and row-limit failures, and the
// weight sums of zero-sum rows on generated levels.
#include "setup/interp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "setup/tests/families.h"
#include "setup/tests/stepfix.h"
#include "testsupport/sparsegen.h"

namespace {

using amgtest::HandRow;
using amgtest::Step;

constexpr int C = 1, F = -1, U = -9, Z = 0;

// One table row: the level, its marks and parameters, and what the step must give: the
// final marks (C points as 'C', F points with a weight row as 'F', others as their number)
// and the weights of the listed F points as (fine C point, weight).
struct Case {
  std::string what;
  std::vector<HandRow> rows;
  std::vector<int> marks;
  float estr = 0.25f;
  int fallback = 2, L = 1, estimate = 0;
  std::string kinds;  // per row: C, F (weight row) or 0
  std::vector<std::pair<int, std::vector<std::pair<int, double>>>> weights;
};

std::vector<Case> cases() {
  std::vector<Case> t;
  t.push_back({"two C neighbours",
               {{2, {}, {}}, {2, {}, {}}, {2, {{1, -1}, {2, -1}}, {}}},
               {C, C, F}, 0.25f, 2, 1, 0, "CCF",
               {{3, {{1, 0.5}, {2, 0.5}}}}});
  // Rows 1, 2 C; row 3 an F neighbour of row 4 (couplings -1 to c1, -0.5 to c2).
  const std::vector<HandRow> worked = {{4, {}, {}},
                                       {4, {}, {}},
                                       {4, {{1, -1}, {2, -0.5}}, {}},
                                       {4, {{1, -1}, {2, -1}, {3, -1}}, {}}};
  t.push_back({"strong F neighbour, direct rule", worked, {C, C, F, F}, 0.98f, 2, 1, 0, "CCFF",
               {{4, {{1, 0.375}, {2, 0.375}}}}});
  t.push_back({"strong F neighbour through its row", worked, {C, C, F, F}, 0.25f, 2, 1, 0,
               "CCFF", {{4, {{1, 5.0 / 12}, {2, 1.0 / 3}}}}});
  // Row 2 depends on F point 3, which shares no C point with it: 3 is promoted.
  t.push_back({"first failure promotes the neighbour",
               {{4, {}, {}}, {4, {{3, -2}, {1, -1}}, {}}, {4, {{4, -1}}, {}}, {4, {}, {}}},
               {C, F, F, C}, 0.25f, 2, 1, 0, "CFCC",
               {{2, {{3, 0.5}, {1, 0.25}}}}});
  // Without a fallback both F neighbours of row 2 fail: row 2 becomes a C point and row 3
  // returns to F (and gets its own weight row).
  t.push_back({"second failure promotes the F point",
               {{4, {}, {}},
                {4, {{3, -2}, {4, -2}, {1, -1}}, {}},
                {4, {{5, -1}}, {}},
                {4, {{5, -1}}, {}},
                {4, {}, {}}},
               {C, F, F, F, C}, 0.25f, 0, 1, 0, "CCFFC",
               {{3, {{5, 0.25}}}, {4, {{5, 0.25}}}}});
  // Row 2 is interpolated first, then promoted by row 3 (fallback 0: row 2's coupling to
  // C point 1 is not in row 3's set): row 2's first-pass row goes.
  t.push_back({"a neighbour promoted by a later row",
               {{4, {}, {}}, {4, {{1, -1}}, {}}, {4, {{2, -2}, {4, -1}}, {}}, {4, {}, {}}},
               {C, F, F, C}, 0.25f, 0, 1, 0, "CCFC",
               {{3, {{2, 0.5}, {4, 0.25}}}}});
  // Weak couplings of row 3 (diagonal 10, C points 1 and 2) to row 4.
  const HandRow c10{10, {}, {}};
  const HandRow m10{10, {{1, -2}, {2, -1}}, {}};
  t.push_back({"weak coupling of 0.1 x own diagonal lumped",
               {c10, c10, {10, {{1, -2}, {2, -2}}, {{4, 1.2}}}, m10}, {C, C, F, F}, 0.25f, 2,
               1, 0, "CCFF", {{3, {{1, 2 / 11.2}, {2, 2 / 11.2}}}}});
  t.push_back({"weak coupling of 0.1 x its diagonal lumped",
               {c10, c10, {10, {{1, -2}, {2, -2}}, {{4, 0.5}}}, {4, {{1, -2}, {2, -1}}, {}}},
               {C, C, F, F}, 0.25f, 2, 1, 0, "CCFF", {{3, {{1, 2 / 10.5}, {2, 2 / 10.5}}}}});
  t.push_back({"weak coupling to a mark-0 row dropped",
               {c10, c10, {10, {{1, -2}, {2, -2}}, {{4, 0.5}}}, {10, {}, {}}}, {C, C, F, Z},
               0.25f, 2, 1, 0, "CCF0", {{3, {{1, 0.2}, {2, 0.2}}}}});
  t.push_back({"negative weak coupling lumped",
               {c10, c10, {10, {{1, -2}, {2, -2}}, {{4, -0.5}}}, m10}, {C, C, F, F}, 0.25f, 2,
               1, 0, "CCFF", {{3, {{1, 2 / 9.5}, {2, 2 / 9.5}}}}});
  // w > 0.25 (row 1's ratio 3/10, measured with the estimate switch): every weak coupling
  // goes to the diagonal.
  t.push_back({"w above 0.25 lumps",
               {{10, {}, {{4, 3}}}, c10, {10, {{2, -4}, {1, -1.5}}, {{4, 0.1}}}, m10},
               {C, C, F, F}, 0.25f, 2, 1, 1, "CCFF", {{3, {{2, 4 / 10.1}, {1, 1.5 / 10.1}}}}});
  // A small positive weak coupling spread over the common C points. Row 5's ratio 0.2 is
  // the level's w where it is measured. Levels 1-2 without the estimate: c1 = c2 = 0.1, both
  // C points take a share (-2 and -1.2 of row 4).
  const std::vector<HandRow> spread = {c10,
                                       c10,
                                       {10, {{2, -4}, {1, -1.5}}, {{4, 0.1}}},
                                       {10, {{1, -2}, {2, -1.2}}, {}},
                                       {10, {}, {{1, 2}}}};
  const std::vector<int> spreadMarks = {C, C, F, F, C};
  for (int level : {1, 2})
    t.push_back({"spread, level " + std::to_string(level) + " without estimate", spread,
                 spreadMarks, 0.25f, 2, level, 0, "CCFFC",
                 {{3, {{2, (4 - 1.2 * (0.1 / 3.2)) / 10}, {1, (1.5 - 2 * (0.1 / 3.2)) / 10}}}}});
  // Level 3 measures w = 0.2: c1 = 0.2 rejects C point 1 (-1.5 > -2), only C point 2 shares.
  t.push_back({"spread, level 3 measures w", spread, spreadMarks, 0.25f, 2, 3, 0, "CCFFC",
               {{3, {{2, (4 - 0.1) / 10}, {1, 1.5 / 10}}}}});
  t.push_back({"strong coupling to a mark-0 row excludes",
               {c10, {10, {{1, -2}, {3, -2}}, {}}, {10, {}, {}}}, {C, F, Z}, 0.25f, 2, 1, 0,
               "C00", {}});
  // Row 3 is excluded (strong coupling to row 4); row 5, later, loses its row through row 3;
  // row 2, earlier, keeps the row it built through row 3.
  t.push_back({"exclusion passes on to later rows only",
               {{4, {}, {}},
                {4, {{1, -1}, {3, -1}}, {}},
                {4, {{4, -2}, {1, -1}}, {}},
                {4, {}, {}},
                {4, {{3, -1}, {1, -1}}, {}}},
               {C, F, F, Z, F}, 0.25f, 2, 1, 0, "CF000", {{2, {{1, 0.5}}}}});
  // Not produced by the splitting (it gives such rows mark 0): no weight row either.
  t.push_back({"an F point without strong couplings", {c10, {10, {}, {{1, -1}}}}, {C, U},
               0.25f, 2, 1, 0, "C0", {}});
  t.push_back({"no F point", {c10, {10, {{1, -1}}, {}}}, {C, C}, 0.25f, 2, 1, 0, "CC", {}});
  t.push_back({"every mark 0", {c10, c10, c10}, {Z, Z, Z}, 0.25f, 2, 1, 0, "000", {}});
  return t;
}

template <class T>
class AmgInterp : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgInterp, amgtest::Families);

TYPED_TEST(AmgInterp, WorkedRowsPromotionsWeakCouplingsAndExclusions) {
  using V = TypeParam;
  const double tol = amgtest::kSingle<V> ? 4e-7 : 1e-15;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const amgtest::Level<V> l = amgtest::handLevel<V>(c.rows);
    Step<V> s(l, c.marks);
    s.estr = V(c.estr);
    s.fallback = c.fallback;
    s.L = c.L;
    s.estimate = c.estimate;
    s.interp();
    ASSERT_EQ(s.status, 0);
    const int n = s.n;
    // Marks: C points numbered n+1.. in ascending order, F points -1, -2, ... in order.
    int nextC = n, nextW = s.imnaw[c.L];
    for (int i = 1; i <= n; ++i) {
      const char k = c.kinds[i - 1];
      const int want = k == 'C' ? ++nextC : k == 'F' ? -nextW++ : 0;
      EXPECT_EQ(s.iclr[i], want) << i;
      EXPECT_EQ(s.ja[s.ia[i]], i) << i;
    }
    EXPECT_EQ(s.imna0[c.L + 1], n + 1);
    EXPECT_EQ(s.imxa0[c.L + 1], nextC);
    EXPECT_EQ(s.imxaw[c.L], nextW - 1);
    EXPECT_EQ(s.iwf[s.imnaw[c.L]], s.nnz + 1);
    for (const auto& [j, want] : c.weights) {
      const auto got = s.weights(j);
      ASSERT_EQ(got.size(), want.size()) << j;
      for (size_t e = 0; e < want.size(); ++e) {
        EXPECT_EQ(got[e].first, s.iclr[want[e].first]) << j;
        EXPECT_NEAR(got[e].second, want[e].second, tol) << j << " entry " << e;
      }
    }
  }
}

TYPED_TEST(AmgInterp, CapacityAndRowLimits) {
  using V = TypeParam;
  const amgtest::Level<V> l =
      amgtest::handLevel<V>({{2, {}, {}}, {2, {}, {}}, {2, {{1, -1}, {2, -1}}, {}}});
  const std::vector<int> marks = {C, C, F};
  // The two entries of row 3 go to nnz+1, nnz+2: the second landing on the capacity fails.
  for (int room : {1, 2, 3}) {
    Step<V> s(l, marks, room);
    s.interp();
    EXPECT_EQ(s.status, room < 3 ? 1 : 0) << room;
    if (room == 3) {
      EXPECT_EQ(s.high, s.nnz + 2);
    }
  }
  // Coarse rows 4, 5: status 2 when the last reaches the first limit, else 3 for the second.
  for (auto [lim1, lim2, want] : {std::tuple{5, 9, 2}, std::tuple{6, 5, 3}, std::tuple{5, 5, 2},
                                  std::tuple{6, 6, 0}}) {
    Step<V> s(l, marks);
    s.lim1 = lim1;
    s.lim2 = lim2;
    s.interp();
    EXPECT_EQ(s.status, want) << lim1 << " " << lim2;
    EXPECT_EQ(s.imxa0[2], 5);
    if (want != 0) {
      EXPECT_EQ(s.imxaw[1], 0) << "weights not compacted";
    }
  }
}

TYPED_TEST(AmgInterp, FailedAllocationOfTheModifiedDiagonalStops) {
  using V = TypeParam;
  const amgtest::Level<V> l =
      amgtest::handLevel<V>({{2, {}, {}}, {2, {}, {}}, {2, {{1, -1}, {2, -1}}, {}}});
  Step<V> s(l, {C, C, F});
  const char* label = amgtest::kSingle<V> ? "SFCPIW01 AD" : "DFCPIW01 AD";
  {
    amgtest::FailNext fail(1);
    s.interp();
  }
  EXPECT_EQ(s.status, kApamgAllocFailed);
  ASSERT_EQ(this->stub.count(), 1u);
  EXPECT_EQ(this->stub.stops()[0].label, label);
}

// Generated levels after the row sort and the splitting: every F point of a zero-sum row
// without a coupling to a mark-0 row has weights summing to 1.
TYPED_TEST(AmgInterp, WeightsOfZeroSumRowsSumToOne) {
  using V = TypeParam;
  const double ulp = amgtest::kSingle<V> ? std::numeric_limits<float>::epsilon() : 0;
  const double tol = amgtest::kSingle<V> ? 4 * ulp : 1e-14;
  std::vector<std::pair<std::string, testsupport::SparseRows>> fx;
  fx.emplace_back("Poisson", testsupport::gridLaplacian(12, 10, 6).m);
  fx.emplace_back("anisotropic", testsupport::anisotropicLaplacian(12, 10, 6, 1, 0.001, 0.1).m);
  const testsupport::GridSystem el = testsupport::boxElasticity(5, 4, 4);
  fx.emplace_back("elasticity 1", testsupport::componentBlock(el.m, el.iu, 1));
  for (auto& [what, m] : fx)
    for (float estr : {0.25f, 0.98f}) {
      SCOPED_TRACE(what + " " + std::to_string(estr));
      // Rows of zero sum in double get the diagonal that makes them zero-sum in V (up to the
      // rounding of that one value).
      amgtest::Level<V> l = amgtest::levelOf<V>(m);
      std::vector<bool> zeroSum(l.last + 1, false);
      for (int j = 1; j <= l.last; ++j) {
        double sum = 0, off = 0, mag = 0;
        for (int p = m.ia[j - 1]; p < m.ia[j]; ++p) {
          sum += m.a[p - 1];
          mag += std::abs(m.a[p - 1]);
        }
        for (int p = l.ia[j] + 1; p < l.ia[j + 1]; ++p) off += double(l.a[p]);
        zeroSum[j] = std::abs(sum) <= 1e-12 * mag;
        if (zeroSum[j]) l.a[l.ia[j]] = V(-off);
      }
      const std::vector<int> marks = amgtest::sortAndSplit(l, estr);
      Step<V> s(l, std::vector<int>(marks.begin() + 1, marks.end()));
      s.estr = V(estr);
      s.interp();
      ASSERT_EQ(s.status, 0);
      int checked = 0;
      for (int j = 1; j <= s.n; ++j) {
        if (s.iclr[j] >= 0) continue;
        bool toZero = false;
        for (int p = l.ia[j] + 1; p < l.ia[j + 1]; ++p)
          toZero = toZero || s.iclr[l.ja[p]] == 0 || marks[l.ja[p]] == 0;
        if (toZero || !zeroSum[j]) continue;
        double sum = 0;
        for (const auto& [col, w] : s.weights(j)) sum += double(w);
        EXPECT_NEAR(sum, 1.0, tol) << "row " << j;
        ++checked;
      }
      EXPECT_GT(checked, 10);
    }
}

// The offset member of the double-finest hierarchy on the same arrays received from their
// elements NROW1+1 and NNZ1+1 is the block form bit for bit, limits and capacity included.
TEST(AmgInterpOffsets, OffsetMemberIsTheBlockForm) {
  amgtest::Level<float> l = amgtest::levelOf<float>(testsupport::gridLaplacian(8, 7, 5).m);
  const std::vector<int> mk = amgtest::sortAndSplit(l, 0.25f);
  const std::vector<int> marks(mk.begin() + 1, mk.end());
  for (const auto& [nrow1, nnz1, room] :
       {std::tuple{0, 0, 0}, std::tuple{5, 17, 0}, std::tuple{l.last, 3, 0}, std::tuple{5, 17, 40}})
    for (int L : {2, 3}) {
      SCOPED_TRACE(std::to_string(nrow1) + " " + std::to_string(nnz1) + " " +
                   std::to_string(room) + " L " + std::to_string(L));
      Step<float> ref(l, marks, room), off(l, marks, room);
      ref.L = off.L = L;
      ref.estimate = off.estimate = 1;
      ref.interp();
      off.imna0[L] = 1;
      off.imxa0[L] = off.n;
      off.imnaw[L] = 1;
      off.iwf[1] = off.ia[off.n + 1];
      const int unread = 0;
      amg::SFCPIW01C(L, off.estr, off.esdp, off.a.data() + 1 + nnz1, off.ia.data() + 1 + nrow1,
                     off.ja.data() + 1 + nnz1, off.iwf.data() + 1, off.imna0.data() + 1,
                     off.imxa0.data() + 1, off.imnaw.data() + 1, off.imxaw.data() + 1,
                     off.r.data() + 1, off.iclr.data() + 1, off.nclr.data() + 1, off.status,
                     unread, off.lim2, off.high, off.estimate, off.fallback, 1, off.n, nrow1,
                     off.lim1, nnz1, off.capacity, 0);
      EXPECT_EQ(off.status, ref.status);
      EXPECT_EQ(off.a, ref.a);
      EXPECT_EQ(off.ja, ref.ja);
      EXPECT_EQ(off.iwf, ref.iwf);
      EXPECT_EQ(off.iclr, ref.iclr);
      EXPECT_EQ(off.nclr, ref.nclr);
      EXPECT_EQ(off.imxa0, ref.imxa0);
      EXPECT_EQ(off.imxaw, ref.imxaw);
      EXPECT_EQ(off.high, ref.high);
    }
}

// The double-finest first step on generated level-1 systems kept in double (the sorted order
// of their float copies): the same marks, weight rows and positions as the block form on the
// float copy, the weights within float rounding of it.
TEST(AmgInterpOffsets, DoubleLevelOneMatchesTheFloatCopy) {
  std::vector<std::pair<std::string, testsupport::SparseRows>> fx;
  fx.emplace_back("Poisson", testsupport::gridLaplacian(9, 8, 6).m);
  fx.emplace_back("anisotropic", testsupport::anisotropicLaplacian(12, 8, 5, 1, 0.001, 0.1).m);
  const testsupport::GridSystem el = testsupport::boxElasticity(4, 3, 3);
  fx.emplace_back("elasticity 1", testsupport::componentBlock(el.m, el.iu, 1));
  for (auto& [what, m] : fx)
    for (float estr : {0.25f, 0.98f})
      for (int fallback : {2, 3}) {
        SCOPED_TRACE(what + " " + std::to_string(estr) + " " + std::to_string(fallback));
        amgtest::Level<float> l = amgtest::levelOf<float>(m);
        const std::vector<int> mk = amgtest::sortAndSplit(l, estr);
        const std::vector<int> marks(mk.begin() + 1, mk.end());
        std::vector<double> a1(l.a.size(), 0.0);
        std::vector<int> ia1 = l.ia, ja1 = l.ja;
        for (int i = 1; i <= l.last; ++i)
          for (int q = l.ia[i]; q < l.ia[i + 1]; ++q) a1[q] = m.at(i, q == l.ia[i] ? i : l.ja[q]);
        Step<float> blk(l, marks), dbl(l, marks);
        blk.estr = dbl.estr = estr;
        blk.fallback = dbl.fallback = fallback;
        blk.interp();
        dbl.imna0[1] = 1;
        dbl.imxa0[1] = dbl.n;
        const int unread = 0, nnz1 = dbl.nnz;
        amg::SFCPIW01D(1, dbl.estr, dbl.esdp, a1.data() + 1, ia1.data() + 1, ja1.data() + 1,
                       dbl.a.data() + 1 + nnz1, &unread, dbl.ja.data() + 1 + nnz1,
                       dbl.iwf.data() + 1, dbl.imna0.data() + 1, dbl.imxa0.data() + 1,
                       dbl.imnaw.data() + 1, dbl.imxaw.data() + 1, dbl.r.data() + 1,
                       dbl.iclr.data() + 1, dbl.nclr.data() + 1, dbl.status, unread, dbl.lim2,
                       dbl.high, dbl.estimate, dbl.fallback, 1, dbl.n, unread, dbl.lim1, nnz1,
                       dbl.capacity, 0);
        ASSERT_EQ(blk.status, 0);
        ASSERT_EQ(dbl.status, 0);
        EXPECT_EQ(dbl.iclr, blk.iclr);
        EXPECT_EQ(dbl.iwf, blk.iwf);
        EXPECT_EQ(dbl.imxa0, blk.imxa0);
        EXPECT_EQ(dbl.imxaw, blk.imxaw);
        EXPECT_EQ(dbl.high, blk.high);
        // JA(IA(j)) = j again on the double level.
        for (int i = 1; i <= l.last; ++i) EXPECT_EQ(ja1[ia1[i]], i);
        const int w0 = blk.iwf[blk.imnaw[1]], w1 = blk.iwf[blk.imxaw[1] + 1];
        ASSERT_GT(w1, w0);
        for (int p = w0; p < w1; ++p) {
          ASSERT_EQ(dbl.ja[p], blk.ja[p]) << p;
          EXPECT_NEAR(dbl.a[p], blk.a[p], 1e-6 * std::abs(blk.a[p]) + 1e-7) << p;
        }
      }
}

// A weak positive coupling a = 0.1 - 1e-12 of F point 2 (diagonal 1) to C point 3: in double
// a < 0.1 a22, so it is spread over the common C point 1 (s = a(3,1) = -1, factor a/s rounded
// to -0.1f): weight 1 - 0.1 = 0.9 with AD = 1. The float copy rounds a to 0.1f = 0.1f a22 and
// lumps it into AD = 1.1: weight 1/1.1.
TEST(AmgInterpOffsets, DoubleComparisonsOnAFloatRoundingBoundary) {
  const double a = 0.1 - 1e-12;
  const std::vector<HandRow> rows = {
      {4, {{2, -1}, {3, -1}}, {}}, {1, {{1, -1}}, {{3, a}}}, {4, {{1, -1}}, {{2, a}}}};
  const std::vector<int> marks = {C, F, C};
  Step<float> blk(amgtest::handLevel<float>(rows), marks), dbl = blk;
  blk.interp();
  amgtest::Level<double> d = amgtest::handLevel<double>(rows);
  dbl.imna0[1] = 1;
  dbl.imxa0[1] = dbl.n;
  const int unread = 0, nnz1 = dbl.nnz;
  amg::SFCPIW01D(1, dbl.estr, dbl.esdp, d.a.data() + 1, d.ia.data() + 1, d.ja.data() + 1,
                 dbl.a.data() + 1 + nnz1, &unread, dbl.ja.data() + 1 + nnz1, dbl.iwf.data() + 1,
                 dbl.imna0.data() + 1, dbl.imxa0.data() + 1, dbl.imnaw.data() + 1,
                 dbl.imxaw.data() + 1, dbl.r.data() + 1, dbl.iclr.data() + 1, dbl.nclr.data() + 1,
                 dbl.status, unread, dbl.lim2, dbl.high, dbl.estimate, dbl.fallback, 1, dbl.n,
                 unread, dbl.lim1, nnz1, dbl.capacity, 0);
  ASSERT_EQ(blk.status, 0);
  ASSERT_EQ(dbl.status, 0);
  const auto wb = blk.weights(2), wd = dbl.weights(2);
  ASSERT_EQ(wb.size(), 1u);
  ASSERT_EQ(wd.size(), 1u);
  EXPECT_EQ(wb[0].first, blk.iclr[1]);
  EXPECT_EQ(wd[0].first, dbl.iclr[1]);
  EXPECT_FLOAT_EQ(wd[0].second, float(1.0 - double(0.1f)));
  EXPECT_FLOAT_EQ(wb[0].second, 1.0f / 1.1f);
}

}  // namespace

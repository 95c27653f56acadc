// The reordering by component: the worked example, and on a random matrix every row holding
// its entries grouped lower/same/higher in their old order, the same on every thread count.
#include "kernels/reorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "amg/apamg.h"
#include "front/tests/amgfix.h"
#include "testsupport/sparsegen.h"

namespace {

using testsupport::SparseRows;

class AmgReorder : public amgtest::AmgTest {};

struct Reordered {
  SparseRows m;
  std::vector<int> iloend, iupstr;
  int iderror = 0;
};

Reordered reorder(SparseRows m, const std::vector<int>& iu, int nthrw) {
  Reordered r{std::move(m), std::vector<int>(iu.size(), -1), std::vector<int>(iu.size(), -1), 0};
  const int n = r.m.n;
  const int iopt[5] = {};
  amg::REARRMTX(r.m.a.data(), r.m.ia.data(), r.m.ja.data(), n, iu.data(), r.iloend.data(),
                r.iupstr.data(), nthrw, 0, r.iderror, iopt);
  return r;
}

TEST_F(AmgReorder, WorkedExample) {
  // Row 1 of component 2: (diagonal), (component 3), (component 1), (component 2),
  // (component 1); rows 2..5 hold their diagonals only; row 6 of component 1 is grouped.
  SparseRows m;
  m.n = 6;
  m.ia = {1, 6, 7, 8, 9, 10, 13};
  m.ja = {1, 2, 3, 4, 5, 2, 3, 4, 5, 6, 3, 2};
  m.a = {10, 11, 12, 13, 14, 20, 30, 40, 50, 60, 61, 62};
  const std::vector<int> iu = {2, 3, 1, 2, 1, 1};
  for (int nthrw : {1, 4}) {
    const Reordered r = reorder(m, iu, nthrw);
    EXPECT_EQ(r.iderror, 0);
    EXPECT_EQ(r.m.ja, (std::vector<int>{1, 3, 5, 4, 2, 2, 3, 4, 5, 6, 3, 2}));
    EXPECT_EQ(r.m.a, (std::vector<double>{10, 12, 14, 13, 11, 20, 30, 40, 50, 60, 61, 62}));
    // Row 1: lower group ends at q+2, higher starts at q+4; diagonal-only rows: IA(i) and
    // IA(i+1); row 6 (component 1, already grouped): no lower group, the higher one at 12.
    EXPECT_EQ(r.iloend, (std::vector<int>{3, 6, 7, 8, 9, 10}));
    EXPECT_EQ(r.iupstr, (std::vector<int>{5, 7, 8, 9, 10, 12}));
  }
}

TEST_F(AmgReorder, RowsKeepTheirEntriesGroupedInTheirOldOrder) {
  // Four components, random couplings in any column order, upper-half and full rows.
  testsupport::GridSystem g = testsupport::gridLaplacian(5, 4, 3, 4, 0.2);
  std::mt19937 gen(3);
  for (int i = 1; i <= g.m.n; ++i) {
    const int first = g.m.ia[i - 1];  // shuffle the off-diagonal entries of each row
    std::vector<std::pair<int, double>> row;
    for (int p = first + 1; p < g.m.ia[i]; ++p) row.push_back({g.m.ja[p - 1], g.m.a[p - 1]});
    std::shuffle(row.begin(), row.end(), gen);
    for (size_t q = 0; q < row.size(); ++q) {
      g.m.ja[first + q] = row[q].first;
      g.m.a[first + q] = static_cast<double>(first + q);  // the old position as the value
    }
  }
  for (bool half : {false, true}) {
    const SparseRows m = half ? testsupport::upperHalf(g.m) : g.m;
    const Reordered one = reorder(m, g.iu, 1);
    for (int i = 1; i <= m.n; ++i) {
      SCOPED_TRACE("row " + std::to_string(i));
      const int first = m.ia[i - 1], end = m.ia[i], k = g.iu[i - 1];
      // The expected row: the diagonal, then each group in the old order.
      std::vector<std::pair<int, double>> want = {{m.ja[first - 1], m.a[first - 1]}};
      int lower = 0, same = 0;
      for (int group = 0; group <= 2; ++group) {
        for (int p = first + 1; p < end; ++p) {
          const int c = g.iu[m.ja[p - 1] - 1];
          const int gp = c < k ? 0 : (c == k ? 1 : 2);
          if (gp != group) continue;
          want.push_back({m.ja[p - 1], m.a[p - 1]});
          lower += gp == 0;
          same += gp == 1;
        }
      }
      std::vector<std::pair<int, double>> got;
      for (int p = first; p < end; ++p) got.push_back({one.m.ja[p - 1], one.m.a[p - 1]});
      EXPECT_EQ(got, want);
      EXPECT_EQ(one.iloend[i - 1], first + lower);
      EXPECT_EQ(one.iupstr[i - 1], first + lower + same + 1);
    }
    for (int nthrw : {3, 8, 1000}) {
      const Reordered r = reorder(m, g.iu, nthrw);
      EXPECT_EQ(r.m.ja, one.m.ja) << nthrw;
      EXPECT_EQ(r.m.a, one.m.a) << nthrw;
      EXPECT_EQ(r.iloend, one.iloend) << nthrw;
      EXPECT_EQ(r.iupstr, one.iupstr) << nthrw;
    }
  }
}

TEST_F(AmgReorder, FailedScratchLeavesTheRowsAndGives2001) {
  const testsupport::GridSystem g = testsupport::gridLaplacian(4, 3, 1, 2, 0.3);
  const amgtest::FailNext fail("REARRMTX ASM1 ALW1 AUP1 SAME1 LOWER1 UPPER1");
  const Reordered r = reorder(g.m, g.iu, 1);
  EXPECT_EQ(r.iderror, kApamgAllocFailed);
  ASSERT_EQ(stub.count(), 1u);
  EXPECT_EQ(stub.stops()[0].label, "REARRMTX ASM1 ALW1 AUP1 SAME1 LOWER1 UPPER1");
  EXPECT_EQ(r.m.ja, g.m.ja);
  EXPECT_EQ(r.m.a, g.m.a);
}

}  // namespace

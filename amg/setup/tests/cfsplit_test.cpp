// The C/F splitting: hand-worked patterns, an independent O(n²) reference of the
// selection rule on random graphs, and the splitting of sorted generated levels (F points
// depend on C points; the members and every thread count give the same marks).
#include "setup/cfsplit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "setup/tests/families.h"
#include "setup/tests/levelfix.h"
#include "testsupport/sparsegen.h"

namespace {

using testsupport::SparseRows;

// A level pattern in the row sort's layout (rows 1..n, arrays indexed from 1): each row's
// diagonal, its strong couplings, then its weak ones; JA(d) the last strong position or i.
struct Pattern {
  // Slot 0 of both arrays is padding, so row i runs from ia[i] to ia[i + 1] - 1, and ia holds n +
  // 1 row starts behind the padding.
  int n = 0;
  std::vector<int> ia, ja;
};

// Strong {{2}, {1}} gives ia = {0, 1, 3, 5} and ja = {0, 2, 2, 4, 1}: row 1 starts at position 1,
// whose entry 2 is its last strong position, and row 2 starts at 3 and points to 4.
Pattern patternOf(const std::vector<std::vector<int>>& strong,
                  const std::vector<std::vector<int>>& weak = {}) {
  Pattern p;
  p.n = static_cast<int>(strong.size());
  p.ia = {0};
  p.ja = {0};
  for (int i = 1; i <= p.n; ++i) {
    p.ia.push_back(static_cast<int>(p.ja.size()));
    const int d = p.ia.back();
    const std::vector<int>& s = strong[i - 1];
    // The two meanings stay distinguishable: each row has at least its diagonal, so d >= i, while
    // a last strong position is greater than d.
    p.ja.push_back(s.empty() ? i : d + static_cast<int>(s.size()));
    for (int j : s) p.ja.push_back(j);
    if (!weak.empty())
      for (int j : weak[i - 1]) p.ja.push_back(j);
  }
  // The end of row n is read as the start of row n + 1, so one start more than there are rows is
  // needed.
  p.ia.push_back(static_cast<int>(p.ja.size()));
  return p;
}

// Marks are 1 for a C point, -1 for an F point, 0 for a row without strong couplings and -9 for a
// row left undecided. s is the number of strong couplings and m the largest number of rows
// depending on one row. marks is indexed from 0 once splitOf returns; iwf and r keep their padding
// slot.
struct Split {
  std::vector<int> marks, iwf, r;
  int s = 0, m = 0;
};

// The counts, then the splitting with the level loop's arguments; member 0 SPRCLR01, 1
// SPRCLR01D, 2 DPRCLR01.
Split splitOf(const Pattern& p, int threads, int member = 0) {
  Split out;
  const int first = 1, last = p.n, o = 0;
  out.iwf.assign(last + 2, 0);
  out.r.assign(last + 1, 0);
  // 77 is no valid mark, so a row the splitting fails to write shows up in the comparisons.
  out.marks.assign(last + 1, 77);
  int iderror = 0;
  // The counts must come first: they fill iwf and r and yield s and m, from which the threshold
  // and bucket numbers below are formed.
  amg::SNWKJSTRT(p.ia.data() + 1, p.ja.data() + 1, out.iwf.data() + 1, out.r.data() + 1, out.s,
                 out.m, o, first, last, threads, 0, iderror);
  // Integer division: the chain of five has s = 8 and m = 2, so threshold = 16 / 5 = 3, base = 6
  // and top = 18.
  const int threshold = 2 * out.s / p.n, base = last + 1, top = last + out.m + 11;
  const int unread = 0;
  const auto fn = member == 0 ? amg::SPRCLR01 : member == 1 ? amg::SPRCLR01D : amg::DPRCLR01;
  fn(p.ia.data() + 1, p.ja.data() + 1, out.iwf.data() + 1, &unread, &unread,
     out.marks.data() + 1, out.r.data() + 1, out.s, o, first, last, threshold, base, top,
     threads, 0, iderror);
  EXPECT_EQ(iderror, 0);
  // Dropping the padding puts row i at marks[i - 1], the form the expected lists have.
  out.marks.erase(out.marks.begin());
  return out;
}

// ---- the independent reference: plain arrays, the highest measure and the oldest filing ----

std::vector<int> referenceMarks(const std::vector<std::vector<int>>& strong) {
  // Repeats a full scan for the best undecided row, makes it a C point, turns its undecided
  // dependents into F points and adjusts the measures of the rows around them. In the chain of
  // five, row 2 is chosen first, rows 1 and 3 become F, row 4 rises by one and is chosen next, and
  // row 5 becomes F.
  const int n = static_cast<int>(strong.size());
  std::vector<std::vector<int>> deps(n + 1);
  int s = 0;
  for (int i = 1; i <= n; ++i)
    for (int j : strong[i - 1]) deps[j].push_back(i), ++s;
  int mx = 0;
  for (int j = 1; j <= n; ++j) mx = std::max(mx, static_cast<int>(deps[j].size()));
  const int threshold = 2 * s / n, base = n + 1, top = n + mx + 11;
  std::vector<int> mark(n + 1), bucket(n + 1, 0), filed(n + 1, 0);
  long clock = 0;
  for (int i = 1; i <= n; ++i) {
    mark[i] = strong[i - 1].empty() ? 0 : -9;
    const int count = static_cast<int>(deps[i].size());
    // Rows with more dependents than the threshold share one top bucket whatever their count. In
    // the star, threshold is 20 / 6 = 3, so row 1 with five dependents goes there.
    bucket[i] = count > threshold ? top : base + count;
    // Filing in row order makes the lower row win the first ties.
    if (mark[i] == -9) filed[i] = ++clock;
  }
  // A row whose bucket is down at base has no measure left and is not chosen; it keeps -9 unless a
  // later C point turns it into an F point.
  for (;;) {
    int c = 0;
    for (int i = 1; i <= n; ++i)
      if (mark[i] == -9 && bucket[i] > base &&
          (c == 0 || bucket[i] > bucket[c] || (bucket[i] == bucket[c] && filed[i] < filed[c])))
        c = i;
    if (c == 0) break;
    mark[c] = 1;
    std::vector<int> queue;
    // A row enters the queue at its first change only, even if it is raised several times or
    // raised and then lowered back.
    const auto changed = [&](int l) {
      if (std::find(queue.begin(), queue.end(), l) == queue.end()) queue.push_back(l);
    };
    // A C point taken from the top bucket leaves its dependents undecided, which is why rows 2 to
    // 6 of the star end at -9.
    if (bucket[c] < top)
      for (int j : deps[c])
        if (mark[j] == -9) {
          mark[j] = -1;
          for (int l : strong[j - 1])
            if (mark[l] == -9 && bucket[l] < top) ++bucket[l], changed(l);
        }
    // This also takes a row out of the top bucket: in the threshold 0 case, choosing row 9 moves
    // row 10 from 22 to 21, still above base 11, so it becomes a C point too.
    for (int l : strong[c - 1])
      if (mark[l] == -9) --bucket[l], changed(l);
    // Changed rows are refiled in reverse order of their first change, so among equal measures the
    // last one queued is the oldest. Rows that became F points after being queued are skipped.
    for (auto l = queue.rbegin(); l != queue.rend(); ++l)
      if (mark[*l] == -9) filed[*l] = ++clock;
  }
  mark.erase(mark.begin());
  return mark;
}

// ---- hand-worked cases ----

TEST(AmgCFSplit, ThePartsPatternsSplitAsWorkedOut) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> strong;
    std::vector<int> marks;
    int s, m;
  };
  const std::vector<Case> cases = {
      {"chain of five", {{2}, {1, 3}, {2, 4}, {3, 5}, {4}}, {-1, 1, -1, 1, -1}, 8, 2},
      {"star of six", {{2, 3, 4, 5, 6}, {1}, {1}, {1}, {1}, {1}}, {1, -9, -9, -9, -9, -9}, 10, 5},
      {"no strong coupling", {{}, {}, {}, {}}, {0, 0, 0, 0}, 0, 0},
      {"threshold 0: the top bucket first", {{}, {}, {}, {}, {}, {}, {}, {}, {10}, {9}},
       {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, 2, 1},
      {"rows depending only on mark-0 rows", {{}, {}, {1}, {2}}, {0, 0, -9, -9}, 2, 1},
      {"equal measures: the lower row", {{2}, {1}, {4}, {3}}, {1, -1, 1, -1}, 4, 1},
      {"depends on mark-0 rows, chosen through its dependents", {{}, {1, 3}, {2}},
       {0, 1, -1}, 3, 1},
      {"one row", {{}}, {0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Pattern p = patternOf(c.strong);
    // Sixteen threads exceed the rows of every pattern here, so some threads have no row of their
    // own.
    for (int threads : {1, 4, 16}) {
      const Split s = splitOf(p, threads);
      EXPECT_EQ(s.marks, c.marks) << threads;
      EXPECT_EQ(s.s, c.s);
      EXPECT_EQ(s.m, c.m);
    }
    // The reference has to pass the hand-worked cases as well, since the random graphs are judged
    // by it alone.
    EXPECT_EQ(referenceMarks(c.strong), c.marks);
  }
}

TEST(AmgCFSplit, TheSelectionMatchesTheReferenceOnRandomGraphs) {
  std::mt19937 rng(2024);
  int checked = 0, withC = 0;
  for (int graph = 0; graph < 300; ++graph) {
    // Sizes run from 2 to 41 rows and edge densities from 0.05 to 0.446.
    const int n = 2 + static_cast<int>(rng() % 40);
    const double density = 0.05 + (rng() % 100) / 250.0;
    std::bernoulli_distribution edge(density), strongSide(0.7);
    std::vector<std::vector<int>> strong(n), weak(n);
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j)
        if (edge(rng)) {
          // A symmetric graph; each side of a coupling is strong or weak on its own.
          (strongSide(rng) ? strong : weak)[i - 1].push_back(j);
          (strongSide(rng) ? strong : weak)[j - 1].push_back(i);
        }
    // The order of the couplings decides the refiling order and so the ties. Shuffling before the
    // pattern is built gives the reference and the splitting the same order.
    for (auto& s : strong) std::shuffle(s.begin(), s.end(), rng);
    const Pattern p = patternOf(strong, weak);
    const std::vector<int> expected = referenceMarks(strong);
    const Split one = splitOf(p, 1);
    ASSERT_EQ(one.marks, expected) << "graph " << graph;
    EXPECT_EQ(splitOf(p, 3).marks, expected);
    ++checked;
    withC += std::count(expected.begin(), expected.end(), 1) > 1;
  }
  EXPECT_EQ(checked, 300);
  // Guards against an empty comparison: more than 200 of the 300 graphs must have at least two C
  // points.
  EXPECT_GT(withC, 200);
}

// ---- sorted generated levels ----

using amgtest::Level;
using amgtest::levelOf;

// The level is taken by value because the sort rearranges its arrays in place; callers reuse the
// same level with another estr.
Pattern sorted(Level<float> l, float estr) {
  const float f[2] = {estr, 0.35f};
  int iderror = 0;
  amg::SRWSRTSNC01(f, l.a.data() + 1, l.ia.data() + 1, l.ja.data() + 1, 1, l.last, 2, 0,
                   iderror);
  return Pattern{l.last, l.ia, l.ja};
}

std::vector<std::pair<std::string, Level<float>>> levels() {
  std::vector<std::pair<std::string, Level<float>>> f;
  f.emplace_back("Poisson", levelOf<float>(testsupport::gridLaplacian(14, 11, 9).m));
  f.emplace_back("anisotropic",
                 levelOf<float>(testsupport::anisotropicLaplacian(16, 12, 8, 1, 0.001, 0.1).m));
  const testsupport::GridSystem el = testsupport::boxElasticity(6, 5, 4);
  for (int k = 1; k <= 3; ++k)
    f.emplace_back("elasticity component " + std::to_string(k),
                   levelOf<float>(testsupport::componentBlock(el.m, el.iu, k)));
  return f;
}

TEST(AmgCFSplitLevels, FPointsDependOnCPointsAndEveryThreadCountAndMemberAgrees) {
  for (auto& [what, level] : levels()) {
    for (float estr : {0.25f, 0.98f}) {
      SCOPED_TRACE(what + " " + std::to_string(estr));
      const Pattern p = sorted(level, estr);
      const Split one = splitOf(p, 1);
      int c = 0;
      for (int i = 1; i <= p.n; ++i) {
        const int mark = one.marks[i - 1];
        ASSERT_TRUE(mark == 1 || mark == -1 || mark == -9 || mark == 0) << i;
        c += mark == 1;
        if (mark != -1) continue;
        bool onC = false;
        // The strong couplings lie between the diagonal and the position stored there; a single C
        // point among them is enough.
        for (int q = p.ia[i] + 1; q <= p.ja[p.ia[i]]; ++q) onC = onC || one.marks[p.ja[q] - 1] == 1;
        EXPECT_TRUE(onC) << "F point " << i;
      }
      // Both bounds are strict, so a splitting that makes no row or every row a C point fails.
      EXPECT_GT(c, 0);
      EXPECT_LT(c, p.n);
      for (int threads : {2, 3, 8}) {
        const Split many = splitOf(p, threads);
        EXPECT_EQ(many.marks, one.marks) << threads;
        // The work arrays have to match too, so a dependence on the thread count shows even where
        // the marks agree.
        EXPECT_EQ(many.iwf, one.iwf) << threads;
        EXPECT_EQ(many.r, one.r) << threads;
      }
      EXPECT_EQ(splitOf(p, 3, 1).marks, one.marks);
      EXPECT_EQ(splitOf(p, 3, 2).marks, one.marks);
    }
  }
}

TEST(AmgCFSplitLevels, TheDoubleLevelOneSplitsAsTheSingleLevelOnFloatValues) {
  for (auto& [what, level] : levels()) {
    SCOPED_TRACE(what);
    const Pattern s = sorted(level, 0.25f);
    // The values are widened from float, so both sorts compare the same numbers and must produce
    // the same JA.
    Level<double> d{1, level.last, level.ia, level.ja,
                    std::vector<double>(level.a.begin(), level.a.end())};
    const float f[2] = {0.25f, 0.35f};
    int iderror = 0;
    amg::SRWSRTSNC01D(f, d.a.data() + 1, d.ia.data() + 1, d.ja.data() + 1, 1, d.last, 3, 0,
                      iderror);
    ASSERT_EQ(d.ja, s.ja);
    EXPECT_EQ(splitOf(Pattern{d.last, d.ia, d.ja}, 4, 1).marks, splitOf(s, 1).marks);
  }
}

TEST(AmgCFSplitLevels, TheShiftedMemberSplitsADeeperLevelAsTheBlockMemberDoes) {
  const Pattern p = sorted(levelOf<float>(testsupport::anisotropicLaplacian(10, 9, 3, 1, 0.01, 1).m),
                           0.25f);
  const Split ref = splitOf(p, 1);
  // Rows 301.. at positions 9001..; IA from row 201 on, JA from position 6001 on; o = 5.
  const int rowShift = 300, posShift = 9000, r0 = 200, p0 = 6000, o = 5;
  // Full-length arrays are built and only their tails from r0 and p0 are handed over, so the
  // member has to subtract these offsets itself.
  std::vector<int> ia(p.n + rowShift + 2, 0), ja(posShift + p.ja.size(), 0);
  for (int i = 1; i <= p.n + 1; ++i) ia[i + rowShift] = p.ia[i] + posShift;
  for (int i = 1; i <= p.n; ++i) {
    const int d = p.ia[i];
    // The diagonal slot moves by 9000 if it holds a position and by 300 if it holds the row
    // number: for row 1, a last strong position 4 becomes 9004, no strong coupling becomes 301.
    ja[d + posShift] = p.ja[d] > d ? p.ja[d] + posShift : i + rowShift;
    for (int q = d + 1; q < p.ia[i + 1]; ++q) ja[q + posShift] = p.ja[q] + rowShift;
  }
  const int first = 1 + rowShift, last = p.n + rowShift, r1 = last + 1;
  // shiftedO = 5 - 300 = -295 takes row 301 to 6, just behind the first five places; iwf is sized
  // for such local numbers.
  const int p1 = static_cast<int>(ja.size()) - 1, shiftedO = o - rowShift;
  std::vector<int> iwf(p.n + o + 3, 0), r(last + 1, 0), marks(last + 1, 77);
  int s = 0, m = 0, iderror = 0;
  amg::SNWKJSTRT01C(ia.data() + r0 + 1, ja.data() + p0 + 1, iwf.data() + 1, r.data() + 1, s, m,
                    shiftedO, first, last, r0, r1, p0, p1, 4, 0, iderror);
  // The threshold divides by the number of rows, while base and top build on the shifted last row
  // so that they stay above every row number.
  const int threshold = 2 * s / p.n, base = last + 1, top = last + m + 11, unread = 0;
  amg::SPRCLR01C(ia.data() + r0 + 1, ja.data() + p0 + 1, iwf.data() + 1, &unread, &unread,
                 marks.data() + 1, r.data() + 1, s, shiftedO, first, last, threshold, base, top,
                 r0, r1, p0, p1, 4, 0, iderror);
  EXPECT_EQ(iderror, 0);
  EXPECT_EQ(std::vector<int>(marks.begin() + first, marks.end()), ref.marks);
}

TEST(AmgCFSplit, EachFailedAllocationStopsWithItsLabel) {
  const Pattern p = patternOf({{2}, {1, 3}, {2, 4}, {3, 5}, {4}});
  // Entry k - 1 belongs to the k-th allocation; a label appears twice where two arrays allocated
  // in succession share it.
  const char* labels[] = {"SPRCLR01 JTRSPSI", "SPRCLR01 LNK1 LNK2", "SPRCLR01 LNK1 LNK2",
                          "SPRCLR01 MAXTMP",  "SPRCLR01 IBKS",      "SPRCLR01 IFSUC IDSUC",
                          "SPRCLR01 IFSUC IDSUC"};
  for (int k = 1; k <= 7; ++k) {
    std::vector<int> iwf(p.n + 2, 0), r(p.n + 1, 0), marks(p.n + 1, 0);
    int s = 0, m = 0, iderror = 0;
    // The counts run before the failure is armed, so k numbers the allocations of the splitting
    // alone.
    amg::SNWKJSTRT(p.ia.data() + 1, p.ja.data() + 1, iwf.data() + 1, r.data() + 1, s, m, 0, 1,
                   p.n, 1, 0, iderror);
    const int threshold = 2 * s / p.n, base = p.n + 1, top = p.n + m + 11, unread = 0;
    // A new stub for each k keeps the stops of earlier rounds out of the count.
    amgtest::StopHookStub stub;
    {
      amgtest::FailNext fail(k);
      amg::SPRCLR01(p.ia.data() + 1, p.ja.data() + 1, iwf.data() + 1, &unread, &unread,
                    marks.data() + 1, r.data() + 1, s, 0, 1, p.n, threshold, base, top, 2, 0,
                    iderror);
    }
    EXPECT_EQ(iderror, kApamgAllocFailed) << k;
    ASSERT_EQ(stub.count(), 1u) << k;
    EXPECT_EQ(stub.stops()[0].label, labels[k - 1]);
  }
}

}  // namespace

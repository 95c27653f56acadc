// Marking of the boundary rows of a partitioned level and its row lists.
#include "partitions/marking.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "front/tests/amgfix.h"
#include "testsupport/sparsegen.h"

namespace {

// Checks how rows of a partitioned matrix are marked as interior or boundary and how the marks are
// turned into row lists. An interior row carries its part number p, a boundary row p + 129; the
// counters hold interior rows per part in slots 1 to 128 and the boundary rows of all parts
// together in slot 129. The helpers run the marking on a level alone or inside concatenated arrays
// and pass its marks and counts on to the list builder. The tests compare small hand-worked cases,
// random partitions, empty input and failures.
constexpr int kSlots = 129;

// Both vectors start at -1 in the helpers, a value no expected result contains, so an entry left
// unwritten shows up in the comparisons.
struct Marked {
  std::vector<int> mark, count;
};

Marked mark(const std::vector<int>& ia, const std::vector<int>& ja, const std::vector<int>& part,
            int np) {
  const int n = static_cast<int>(part.size());
  Marked m{std::vector<int>(n, -1), std::vector<int>(kSlots, -1)};
  amg::MARKBNDPT(ia.data(), ja.data(), n, m.mark.data(), m.count.data(), part.data(), np, kSlots);
  return m;
}

// The same level inside concatenated arrays: 4 rows and 9 entries of an earlier level before it.
Marked markEmbedded(const std::vector<int>& ia, const std::vector<int>& ja,
                    const std::vector<int>& part, int np) {
  // Holds the row starts of this level alone, shifted by the 9 earlier entries: {1, 3, 6, 8}
  // becomes {10, 12, 15, 17}. Columns shift by the 4 earlier rows, so column 3 becomes 7.
  std::vector<int> cia, cja(9, 0);
  for (int v : ia) cia.push_back(v + 9);
  for (int v : ja) cja.push_back(v + 4);
  const int n = static_cast<int>(part.size());
  Marked m{std::vector<int>(n, -1), std::vector<int>(kSlots, -1)};
  // The column pointer is at the level's first entry, while 5 and 10 are the one-based numbers of
  // its first row and first entry in the concatenated arrays. Marks and parts stay indexed from
  // the level's own first row.
  amg::MARKBNDPTLV(cia.data(), &cja[9], 5, 10, n, m.mark.data(), m.count.data(), part.data(), np,
                   kSlots);
  return m;
}

// Interior rows per part, ascending, and the boundary rows of all parts in one list.
struct Lists {
  std::vector<std::vector<int>> columns;
  std::vector<int> boundary;
};
Lists lists(const Marked& m, int np) {
  const int n = static_cast<int>(m.mark.size());
  int ld = 0;
  // The interior lists share one array with a column of length ld per part, so ld must be the
  // largest interior count. The sizes below are at least 1, which keeps the arrays non-empty when
  // there is nothing to list.
  for (int p = 1; p <= np; ++p) ld = std::max(ld, m.count[p - 1]);
  std::vector<int> idlist(std::max(ld * np, 1), 0), idbnd(std::max(m.count[kSlots - 1], 1), 0);
  int iterinf = 0, ierr = 0;
  amg::APO8BKPARA(n, ld, kSlots, m.mark.data(), idlist.data(), idbnd.data(), iterinf, ierr);
  EXPECT_EQ(ierr, 0);
  Lists l;
  // Column p starts at (p - 1) * ld, and just its first count[p - 1] entries are list entries; the
  // rest is padding.
  for (int p = 1; p <= np; ++p)
    l.columns.emplace_back(idlist.begin() + (p - 1) * ld,
                           idlist.begin() + (p - 1) * ld + m.count[p - 1]);
  l.boundary.assign(idbnd.begin(), idbnd.begin() + m.count[kSlots - 1]);
  return l;
}

// Builds an expected counter vector from pairs of one-based slot and value, with zero in the other
// slots.
std::vector<int> slots(std::initializer_list<std::pair<int, int>> set) {
  std::vector<int> c(kSlots, 0);
  for (auto [s, v] : set) c[s - 1] = v;
  return c;
}

class AmgMarking : public amgtest::AmgTest {};

TEST_F(AmgMarking, ThreeRowExampleInBothForms) {
  const std::vector<int> part = {1, 2, 1};
  struct Case {
    const char* what;
    std::vector<int> ia, ja, mark;
    std::vector<int> boundary;
    // Expected interior rows of part 1; where it is 1, that row is row 3.
    int interior1;
  };
  const Case cases[] = {
      // Rows 1-2 and 2-3 coupled, stored in the upper rows only: row 2 is marked from row 1 and
      // not scanned, so row 3 stays interior.
      {"one-sided", {1, 3, 5, 6}, {1, 2, 2, 3, 3}, {130, 131, 1}, {1, 2}, 1},
      {"both rows", {1, 3, 6, 8}, {1, 2, 2, 1, 3, 3, 2}, {130, 131, 130}, {1, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    for (bool embedded : {false, true}) {
      const Marked m = embedded ? markEmbedded(c.ia, c.ja, part, 2) : mark(c.ia, c.ja, part, 2);
      EXPECT_EQ(m.mark, c.mark) << c.what << (embedded ? " embedded" : "");
      EXPECT_EQ(m.count, slots({{1, c.interior1}, {kSlots, static_cast<int>(c.boundary.size())}}))
          << c.what;
      const Lists l = lists(m, 2);
      EXPECT_EQ(l.columns[0], c.interior1 ? std::vector<int>{3} : std::vector<int>{}) << c.what;
      // Row 2 is the sole row of part 2 and a boundary row in both cases.
      EXPECT_TRUE(l.columns[1].empty());
      EXPECT_EQ(l.boundary, c.boundary) << c.what;
    }
  }
}

TEST_F(AmgMarking, OnePartNoRowsAndSmallCases) {
  const testsupport::GridSystem g = testsupport::gridLaplacian(4, 3, 1);
  const std::vector<int> one(g.m.n, 1);
  const Marked m = mark(g.m.ia, g.m.ja, one, 1);
  // With a single part no coupling crosses, so the marks equal the part numbers.
  EXPECT_EQ(m.mark, one);
  EXPECT_EQ(m.count, slots({{1, g.m.n}}));
  const Lists l = lists(m, 1);
  std::vector<int> all(g.m.n);
  for (int i = 0; i < g.m.n; ++i) all[i] = i + 1;
  EXPECT_EQ(l.columns[0], all);
  EXPECT_TRUE(l.boundary.empty());

  // No rows: the counts are zero, the lists untouched.
  std::vector<int> ia = {1}, ja, none, marks, counts(kSlots, 5);
  // The counters start at 5, so this passes only if they are cleared even without rows.
  amg::MARKBNDPT(ia.data(), ja.data(), 0, marks.data(), counts.data(), none.data(), 2, kSlots);
  EXPECT_EQ(counts, std::vector<int>(kSlots, 0));
  std::vector<int> idlist = {-7}, idbnd = {-7};
  int iterinf = 0, ierr = 0;
  amg::APO8BKPARA(0, 1, kSlots, marks.data(), idlist.data(), idbnd.data(), iterinf, ierr);
  EXPECT_EQ(idlist[0], -7);
  EXPECT_EQ(idbnd[0], -7);

  // A diagonal stored a second time, and a neighbour already marked in the same part.
  // Rows 1 (part 1) and 2 (part 2) coupled; row 3 (part 1) coupled to row 1 and to itself.
  const std::vector<int> sia = {1, 3, 5, 8}, sja = {1, 2, 2, 1, 3, 1, 3};
  const Marked s = mark(sia, sja, {1, 2, 1}, 2);
  // Row 3 stays interior although its neighbour row 1 carries 130: what counts is the neighbour's
  // part, not whether it is marked.
  EXPECT_EQ(s.mark, (std::vector<int>{130, 131, 1}));
}

// Every stored coupling between two parts has a marked end; the marks follow the convention;
// the counts add up; the lists hold every row once, ascending. For a symmetric pattern a row is
// marked exactly when it has a neighbour in another part.
void checkMarking(const testsupport::SparseRows& m, const std::vector<int>& part, int np,
                  bool symmetric) {
  const Marked r = mark(m.ia, m.ja, part, np);
  const int n = m.n;
  std::vector<int> byPart(kSlots, 0);
  for (int i = 1; i <= n; ++i) {
    const int v = r.mark[i - 1], p = part[i - 1];
    ASSERT_TRUE(v == p || v == p + kSlots) << "row " << i;
    // A mark up to 129 selects its own part's slot, a larger one the shared last slot.
    ++byPart[v <= kSlots ? v - 1 : kSlots - 1];
    bool foreign = false;
    // The + 1 skips the diagonal, which is stored first in each row.
    for (int k = m.ia[i - 1] + 1; k < m.ia[i]; ++k) {
      const int j = m.ja[k - 1];
      if (part[j - 1] == p) continue;
      foreign = true;
      // One marked end is enough, since a coupling stored in one row may leave the other row
      // interior.
      EXPECT_TRUE(r.mark[i - 1] > kSlots || r.mark[j - 1] > kSlots) << i << "-" << j;
    }
    // In an upper-half pattern a row's own entries do not show its lower-numbered neighbours, so
    // it can be marked from an earlier row while foreign is false.
    if (symmetric) {
      EXPECT_EQ(v > kSlots, foreign) << "row " << i;
    }
  }
  EXPECT_EQ(r.count, byPart);
  const Lists l = lists(r, np);
  std::vector<int> seen(n + 1, 0);
  for (int p = 1; p <= np; ++p) {
    EXPECT_TRUE(std::is_sorted(l.columns[p - 1].begin(), l.columns[p - 1].end()));
    for (int i : l.columns[p - 1]) {
      ++seen[i];
      EXPECT_EQ(r.mark[i - 1], p);
    }
  }
  EXPECT_TRUE(std::is_sorted(l.boundary.begin(), l.boundary.end()));
  for (int i : l.boundary) {
    ++seen[i];
    EXPECT_GT(r.mark[i - 1], kSlots);
  }
  // Exactly one hit per row means that no row is missing, repeated, or both interior and boundary.
  for (int i = 1; i <= n; ++i) EXPECT_EQ(seen[i], 1) << "row " << i;
}

TEST_F(AmgMarking, RandomPartitionsOfFullAndUpperHalfPatterns) {
  std::mt19937 gen(7);
  for (auto [nx, ny, nz, nc] : {std::array<int, 4>{9, 7, 1, 1}, std::array<int, 4>{5, 4, 3, 3}}) {
    const testsupport::GridSystem g = testsupport::gridLaplacian(nx, ny, nz, nc, 0.2);
    const testsupport::SparseRows upper = testsupport::upperHalf(g.m);
    // 128 is the largest part count that leaves slot 129 to the boundary rows.
    for (int np : {2, 5, 128}) {
      std::uniform_int_distribution<int> pick(1, np);
      for (int round = 0; round < 3; ++round) {
        std::vector<int> part(g.m.n);
        for (int& p : part) p = pick(gen);
        checkMarking(g.m, part, np, true);
        // The same parts are used on the upper half, where the exact rule for symmetric patterns
        // does not apply.
        checkMarking(upper, part, np, false);
      }
    }
  }
}

TEST_F(AmgMarking, EmbeddedLevelEqualsTheLevelCopiedOut) {
  const testsupport::GridSystem g = testsupport::gridLaplacian(6, 5, 2);
  std::mt19937 gen(3);
  std::uniform_int_distribution<int> pick(1, 4);
  std::vector<int> part(g.m.n);
  for (int& p : part) p = pick(gen);
  // The upper half is included because there the result depends on marks set from earlier rows,
  // which must also work with shifted numbers.
  for (const testsupport::SparseRows& m : {g.m, testsupport::upperHalf(g.m)}) {
    const Marked alone = mark(m.ia, m.ja, part, 4), inside = markEmbedded(m.ia, m.ja, part, 4);
    EXPECT_EQ(inside.mark, alone.mark);
    EXPECT_EQ(inside.count, alone.count);
  }
}

TEST_F(AmgMarking, ListCountersFailure) {
  // Row 1 is interior and row 2 boundary, both in part 1, so a successful run would have something
  // to write into each list.
  const std::vector<int> marks = {1, 130};
  std::vector<int> idlist = {-7}, idbnd = {-7};
  int iterinf = 0, ierr = 0;
  {
    // The inner block limits the forced failure to this one call.
    amgtest::FailNext fail("APO8BKPARA NGTMP");
    amg::APO8BKPARA(2, 1, kSlots, marks.data(), idlist.data(), idbnd.data(), iterinf, ierr);
  }
  EXPECT_EQ(ierr, kApamgAllocFailed);
  ASSERT_EQ(stub.count(), 1u);
  EXPECT_EQ(stub.stops()[0].label, "APO8BKPARA NGTMP");
  // The lists must keep their old contents when the counters cannot be allocated.
  EXPECT_EQ(idlist[0], -7);
  EXPECT_EQ(idbnd[0], -7);
}

TEST_F(AmgMarking, PartCountAboveTheSlotsIsRefusedInDebugBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "checked in debug builds";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<int> ia = {1, 2}, ja = {1}, part = {1};
  std::vector<int> marks(1), counts(kSlots);
  // A part numbered 129 would share its slot with the boundary count, so np must stay below
  // kSlots. The empty pattern accepts whatever message the process dies with.
  EXPECT_DEATH(amg::MARKBNDPT(ia.data(), ja.data(), 1, marks.data(), counts.data(), part.data(),
                              kSlots, kSlots),
               "");
#endif
}

}  // namespace

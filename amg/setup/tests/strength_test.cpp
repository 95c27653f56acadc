// The strong couplings of a level: the row sort (hand-worked rows, an independent check of
// the strength rule on generated levels, thread counts, the members on shifted views and on the
// double level 1) and the transposed counts (against counts taken here from the sorted rows).
#include "setup/strength.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "setup/tests/families.h"
#include "setup/tests/levelfix.h"
#include "testsupport/sparsegen.h"

namespace {

using amgtest::kSingle;
using testsupport::SparseRows;

using amgtest::Level;
using amgtest::levelOf;

// The value type and the type of the factor together choose the member: float with float, double
// values with float factors (the double level 1 of the single family), or double with double.
// Element 0 of the vectors is unused, so data() + 1 passes the element numbered 1 and the
// positions in IA count from there.
template <class V, class E>
void sortLevel(Level<V>& l, E estr, int threads) {
  int iderror = 0;
  if constexpr (std::is_same_v<V, float>) {
    const float f[2] = {estr, 0.35f};
    amg::SRWSRTSNC01(f, l.a.data() + 1, l.ia.data() + 1, l.ja.data() + 1, l.first, l.last,
                     threads, 0, iderror);
  } else if constexpr (std::is_same_v<E, float>) {
    const float f[2] = {estr, 0.35f};
    amg::SRWSRTSNC01D(f, l.a.data() + 1, l.ia.data() + 1, l.ja.data() + 1, l.first, l.last,
                      threads, 0, iderror);
  } else {
    const double f[2] = {estr, 0.35};
    // With both options 0 the double member applies the plain strength rule. The effect of the
    // second option has a test of its own.
    const int iopt[2] = {0, 0};
    amg::DRWSRTSNC01(f, l.a.data() + 1, l.ia.data() + 1, l.ja.data() + 1, l.first, l.last,
                     threads, 0, iderror, iopt);
  }
  EXPECT_EQ(iderror, 0);
}

// One row: diagonal `diag` and the off-diagonal values with columns 11, 12, ...; row number 1.
template <class V>
Level<V> oneRow(V diag, const std::vector<V>& off) {
  // The diagonal stands at position 1 and its JA slot holds the row number 1, as in an unsorted
  // level. The off-diagonals follow from position 2, so two of them give IA = 1, 4. The columns
  // need not exist as rows: the sort only carries them along, and they identify the entries
  // afterwards.
  Level<V> l;
  l.last = 1;
  l.ia = {0, 1, 2 + static_cast<int>(off.size())};
  l.ja = {0, 1};
  l.a = {0, diag};
  for (size_t c = 0; c < off.size(); ++c) {
    l.ja.push_back(11 + static_cast<int>(c));
    l.a.push_back(off[c]);
  }
  return l;
}

// ---- the row sort: worked rows ----

template <class T>
class AmgRowSort : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgRowSort, amgtest::Families);

// One row before and after the sort. Values and columns are both listed, because equal values can
// be told apart by their columns alone.
struct RowCase {
  const char* what;
  double diag, estr;
  std::vector<double> off;
  std::vector<double> sorted;  // values after the sort
  std::vector<int> columns;    // their columns
  int strongEnd;               // JA(d) - d (0: the row number is kept, JA(d) = 1)
};

// Last row traced: the threshold is 0.5·(-4) = -2. The entry -4 changes places with the first
// entry, giving -4, 1, 1, -3, 1, -2. Then each weak entry from the left changes places with the
// last strong one from the right: -2 moves to place 2 and -3 to place 3. Places 1 to 3 are strong.
// The order within the parts is a result of these exchanges and not an ordering by value.
const std::vector<RowCase>& rowCases() {
  static const std::vector<RowCase> cases = {
      {"worked row, factor 0.25", 5, 0.25, {-1, -4, 2, -3}, {-4, -1, -3, 2}, {12, 11, 14, 13}, 3},
      {"worked row, factor 0.98", 5, 0.98, {-1, -4, 2, -3}, {-4, -1, 2, -3}, {12, 11, 13, 14}, 1},
      {"positive couplings only", 5, 0.25, {1, 2, 0}, {1, 2, 0}, {11, 12, 13}, 0},
      {"negative diagonal", -5, 0.25, {-1, -4}, {-1, -4}, {11, 12}, 0},
      {"no off-diagonal entry", 5, 0.25, {}, {}, {}, 0},
      {"all equal and negative", 5, 0.25, {-2, -2, -2}, {-2, -2, -2}, {11, 12, 13}, 3},
      {"first of equal smallest", 5, 0.98, {-1, -3, -3}, {-3, -3, -1}, {12, 13, 11}, 2},
      {"zero diagonal is sorted", 0, 0.5, {-1, 3, -0.5}, {-1, -0.5, 3}, {11, 13, 12}, 2},
      {"all strong, largest <= t", 5, 0.5, {-2, -3}, {-3, -2}, {12, 11}, 2},
      {"weak ones collected at the end", 5, 0.5, {1, -4, 1, -3, 1, -2}, {-4, -2, -3, 1, 1, 1},
       {12, 16, 14, 13, 15, 11}, 3},
  };
  return cases;
}

TYPED_TEST(AmgRowSort, ThePartsRowsSortAsWorkedOut) {
  using T = TypeParam;
  for (const RowCase& c : rowCases()) {
    SCOPED_TRACE(c.what);
    std::vector<T> off(c.off.begin(), c.off.end());
    Level<T> l = oneRow<T>(static_cast<T>(c.diag), off);
    sortLevel(l, static_cast<T>(c.estr), 1);
    EXPECT_EQ(l.a[1], static_cast<T>(c.diag));
    // Row 1 starts at position 1, so the kept row number and a strong part of length 0 both read
    // as 1 here. The generated levels, whose later rows start further on, tell the two apart.
    EXPECT_EQ(l.ja[1], c.strongEnd == 0 ? 1 : 1 + c.strongEnd);
    for (size_t p = 0; p < c.off.size(); ++p) {
      EXPECT_EQ(l.a[2 + p], static_cast<T>(c.sorted[p])) << p;
      EXPECT_EQ(l.ja[2 + p], c.columns[p]) << p;
    }
    if constexpr (!kSingle<T>) {
      // The double level 1 of the single family: the same rows.
      Level<double> d = oneRow<double>(c.diag, c.off);
      sortLevel(d, static_cast<float>(c.estr), 1);
      EXPECT_EQ(d.a, l.a);
      EXPECT_EQ(d.ja, l.ja);
    }
  }
}

TEST(AmgRowSortOption, TheOptionRuleKeepsOnlyTheMostNegativeCouplingAboveFactor095) {
  // Option 2 = 1 with a factor above 0.95: only the entry moved to the front is strong.
  for (auto [estr, option, end] : {std::tuple{0.98, 1, 1}, std::tuple{0.98, 0, 3},
                                    std::tuple{0.9, 1, 3}, std::tuple{0.95, 1, 3}}) {
    // All three couplings equal the smallest, so they reach the threshold for any factor up to 1.
    // Only the option can bring the end down from 3 to 1. The factor 0.95 itself still counts as
    // not above the limit.
    Level<double> l = oneRow<double>(4.0, {-1.0, -1.0, -1.0});
    const double f[2] = {estr, 0.35};
    const int iopt[2] = {0, option};
    int iderror = 0;
    amg::DRWSRTSNC01(f, l.a.data() + 1, l.ia.data() + 1, l.ja.data() + 1, 1, 1, 1, 0, iderror,
                     iopt);
    EXPECT_EQ(l.ja[1], 1 + end) << estr << " " << option;
  }
}

// ---- the row sort: the strength rule on generated levels ----

// Generated levels: Poisson, anisotropic, one component of elasticity, and random symmetric
// rows with ties, zeros and negative diagonals.
template <class V>
std::vector<std::pair<const char*, Level<V>>> fixtures() {
  std::vector<std::pair<const char*, Level<V>>> f;
  f.emplace_back("Poisson", levelOf<V>(testsupport::gridLaplacian(9, 8, 7).m));
  f.emplace_back("anisotropic",
                 levelOf<V>(testsupport::anisotropicLaplacian(12, 10, 6, 1.0, 0.01, 0.3).m));
  const testsupport::GridSystem el = testsupport::boxElasticity(5, 4, 3);
  f.emplace_back("elasticity component 2", levelOf<V>(testsupport::componentBlock(el.m, el.iu, 2)));
  // The fixed seed makes the random levels the same on every run and for both value types. Their
  // sizes are 40, 70, 100 and 130 rows.
  std::mt19937 rng(17);
  for (int rep = 0; rep < 4; ++rep) {
    const int n = 40 + 30 * rep;
    SparseRows m;
    m.n = n;
    m.ia = {1};
    // The values are halves from -3.0 to 1.5, a coarse grid that makes ties and zeros common. Up
    // to seven columns are drawn, and a draw of 0 gives a row with just its diagonal.
    std::uniform_int_distribution<int> col(1, n), len(0, 7), val(-6, 3);
    for (int i = 1; i <= n; ++i) {
      m.ja.push_back(i);
      // Every eleventh row gets a negative diagonal, which the sort must leave as it is.
      m.a.push_back(i % 11 == 0 ? -2.0 : 8.0);
      std::vector<int> cols;
      for (int c = len(rng); c > 0; --c) {
        const int j = col(rng);
        // Drops the diagonal and repeated columns, so a row can be shorter than drawn. The
        // diagonal is already stored as the first entry, where the sort expects it.
        if (j != i && std::find(cols.begin(), cols.end(), j) == cols.end()) cols.push_back(j);
      }
      std::sort(cols.begin(), cols.end());
      for (int j : cols) {
        m.ja.push_back(j);
        m.a.push_back(0.5 * val(rng));
      }
      m.ia.push_back(static_cast<int>(m.ja.size()) + 1);
    }
    f.emplace_back("random rows", levelOf<V>(m));
  }
  return f;
}

// The rule, checked row by row against the unsorted level: the row's entries are the same;
// unsorted rows are unchanged with their number in JA(d); otherwise the first smallest entry
// stands at d+1, and d+1..JA(d) hold exactly the entries <= ESTR × smallest (in the family's
// precision H).
template <class V, class H>
void expectStrengthRule(const Level<V>& before, const Level<V>& after, H estr) {
  // Entries move only within their row, so the row starts must not change. The loops below rely on
  // this when they use one IA for both levels.
  ASSERT_EQ(before.ia, after.ia);
  for (int i = before.first; i <= before.last; ++i) {
    const int d = before.ia[i], e = before.ia[i + 1] - 1;
    std::vector<std::pair<V, int>> was, now;
    for (int p = d + 1; p <= e; ++p) {
      was.emplace_back(before.a[p], before.ja[p]);
      now.emplace_back(after.a[p], after.ja[p]);
    }
    ASSERT_EQ(after.a[d], before.a[d]) << i;
    V smallest = 0;
    int first = 0;
    for (int p = d + 1; p <= e; ++p)
      if (first == 0 || before.a[p] < smallest) smallest = before.a[p], first = p;
    // A row stays unsorted if its diagonal is negative, if it has no off-diagonal entry, or if
    // none of its couplings is negative. A zero diagonal does not exempt it.
    if (before.a[d] < 0 || e < d + 1 || !(smallest < 0)) {
      EXPECT_EQ(now, was) << i;
      EXPECT_EQ(after.ja[d], i) << i;
      continue;
    }
    // The product must be rounded in the same precision as in the sort. Otherwise an entry lying
    // exactly on the threshold could be strong on one side and weak on the other.
    const H t = static_cast<H>(smallest) * estr;
    EXPECT_EQ(after.a[d + 1], before.a[first]) << i;
    EXPECT_EQ(after.ja[d + 1], before.ja[first]) << i;
    int strong = 0;
    // Counted on the unsorted row, so the end stored in JA(d) is checked against the rule and not
    // against the order that the sort produced.
    for (auto [v, c] : was) strong += v <= t ? 1 : 0;
    ASSERT_EQ(after.ja[d], d + strong) << i;
    for (int p = d + 1; p <= e; ++p) EXPECT_EQ(after.a[p] <= t, p <= d + strong) << i << " " << p;
    // Sorting the pairs of value and column compares the rows without regard to order. It also
    // catches a value that was moved without its column.
    std::sort(was.begin(), was.end());
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, was) << i;
  }
}

TYPED_TEST(AmgRowSort, GeneratedLevelsFollowTheStrengthRuleOnEveryThreadCount) {
  using T = TypeParam;
  for (auto& [what, level] : fixtures<T>()) {
    for (T estr : {static_cast<T>(0.25), static_cast<T>(0.98)}) {
      SCOPED_TRACE(std::string(what) + " " + std::to_string(estr));
      Level<T> one = level;
      sortLevel(one, estr, 1);
      expectStrengthRule<T, T>(level, one, estr);
      // The result must match the run on one thread entry by entry, including the order inside the
      // strong and weak parts.
      for (int threads : {2, 3, 8}) {
        Level<T> many = level;
        sortLevel(many, estr, threads);
        EXPECT_EQ(many.a, one.a) << threads;
        EXPECT_EQ(many.ja, one.ja) << threads;
      }
    }
  }
}

TEST(AmgRowSortMembers, TheDoubleLevelOneGivesTheSingleSortOnFloatValues) {
  for (auto& [what, level] : fixtures<float>()) {
    SCOPED_TRACE(what);
    Level<float> s = level;
    sortLevel(s, 0.25f, 3);
    Level<double> d;
    d.first = level.first;
    d.last = level.last;
    d.ia = level.ia;
    d.ja = level.ja;
    // Widening float to double is exact, so both members see the same numbers and take the same
    // decisions. Narrowing back for the comparison loses nothing either.
    d.a.assign(level.a.begin(), level.a.end());
    sortLevel(d, 0.25f, 3);
    EXPECT_EQ(d.ja, s.ja);
    EXPECT_EQ(std::vector<float>(d.a.begin(), d.a.end()), s.a);
  }
}

TEST(AmgRowSortMembers, TheDoubleLevelOneHoldsItsThresholdInFloat) {
  // t = float(-1 - 2^-30) × 0.5f = -0.5f, compared with the double values: -0.5 - 2^-40 and
  // -0.5 are strong, -0.5 + 2^-40 is not. Values are moved unchanged.
  const double tiny = std::ldexp(1.0, -40), low = -1.0 - std::ldexp(1.0, -30);
  Level<double> l = oneRow<double>(4.0, {-0.5 + tiny, low, -0.5, -0.5 - tiny, 1.0});
  sortLevel(l, 0.5f, 1);
  EXPECT_EQ(l.ja[1], 1 + 3);
  // low, column 12, changes places with the first entry, column 11. That entry is weak and changes
  // places with the last strong one, column 14. This gives the columns 12, 14, 13, 11, 15 with the
  // strong part ending at position 4.
  EXPECT_EQ(l.a, (std::vector<double>{0, 4.0, low, -0.5 - tiny, -0.5, -0.5 + tiny, 1.0}));
  EXPECT_EQ(l.ja, (std::vector<int>{0, 4, 12, 14, 13, 11, 15}));
}

TEST(AmgRowSortMembers, TheShiftedMemberSortsADeeperLevelAsTheBlockMemberDoes) {
  // The level as rows 101.. at positions 5001.. of the hierarchy; the shifted member receives
  // IA from row 61 on and A, JA from position 3001 on.
  const Level<float> l = levelOf<float>(testsupport::anisotropicLaplacian(9, 7, 3, 1, 0.02, 1).m);
  // The offsets passed to the member, 60 and 3000, are smaller than the shifts of the level
  // itself. The arrays it receives thus begin before the level, and a mix-up of offset and shift
  // would show.
  const int rowShift = 100, posShift = 5000, nrow1 = 60, nnz1 = 3000;
  Level<float> whole;
  whole.first = l.first + rowShift;
  whole.last = l.last + rowShift;
  whole.ia.assign(whole.last + 2, 0);
  for (int i = l.first; i <= l.last + 1; ++i) whole.ia[i + rowShift] = l.ia[i] + posShift;
  whole.ja.assign(posShift + l.ja.size(), 0);
  whole.a.assign(posShift + l.a.size(), 0.0f);
  for (size_t p = 1; p < l.ja.size(); ++p) {
    // All of JA is shifted by rows here, the diagonal slots too, because before the sort they hold
    // row numbers. After the sort they can hold positions, which shift differently.
    whole.ja[p + posShift] = l.ja[p] + rowShift;
    whole.a[p + posShift] = l.a[p];
  }
  // Copied before the sort, which works in place.
  Level<float> shifted = whole;
  sortLevel(whole, 0.25f, 4);
  const float f[2] = {0.25f, 0.35f};
  int iderror = 0;
  const int rowLimit = whole.last + 1, positions = static_cast<int>(whole.ja.size()) - 1;
  // The pointers address row 61 and position 3001 while the rows and positions passed stay those
  // of the whole hierarchy. The member has to subtract the two offsets itself. The row limit is
  // one more than the last row because the end of that row is read from IA.
  amg::SRWSRTSNC01C(f, shifted.a.data() + nnz1 + 1, shifted.ia.data() + nrow1 + 1,
                    shifted.ja.data() + nnz1 + 1, shifted.first, shifted.last, nrow1, rowLimit,
                    nnz1, positions, 4, 0, iderror);
  EXPECT_EQ(iderror, 0);
  EXPECT_EQ(shifted.a, whole.a);
  EXPECT_EQ(shifted.ja, whole.ja);
  // The sort did something: rows with strong couplings point past their diagonal.
  int sorted = 0;
  for (int i = whole.first; i <= whole.last; ++i) sorted += whole.ja[whole.ia[i]] > whole.ia[i];
  // In this level every row has a strong coupling, so the number of rows pointing past their
  // diagonal must be the number of rows.
  EXPECT_EQ(sorted, l.last);
}

TEST(AmgRowSortMembers, AFailedBlockArrayStopsWithItsLabel) {
  Level<float> l = oneRow<float>(4.0f, {-1.0f});
  amgtest::StopHookStub stub;
  int iderror = 0;
  const float f[2] = {0.25f, 0.35f};
  {
    amgtest::FailNext fail(1);
    // Two threads are requested for a single row: the block array is allocated even then, and
    // before any row is touched.
    amg::SRWSRTSNC01(f, l.a.data() + 1, l.ia.data() + 1, l.ja.data() + 1, 1, 1, 2, 0, iderror);
  }
  EXPECT_EQ(iderror, kApamgAllocFailed);
  ASSERT_EQ(stub.count(), 1u);
  EXPECT_EQ(stub.stops()[0].label, "SRWSRTSNC01 IBKS");
  // A completed sort would have left 2 here, since -1 is below the threshold -0.25.
  EXPECT_EQ(l.ja[1], 1);  // nothing sorted
}

// ---- blocks (the library's row blocks, as the row sort, the counts and the splitting use them) ----

TEST(AmgRowBlocks, BlocksFollowTheThreadCountAndTheRows) {
  struct Case {
    int first, last, threads;
    std::vector<int> sizes;
  };
  // The last block takes the difference: it is larger for 9 rows on 4 threads (2, 2, 2, 3) and
  // smaller for 10 rows on 4 (3, 3, 3, 1). There are never more blocks than rows in these cases,
  // and 5..13 splits like 1..9, so the number of rows matters and not where they begin.
  for (const Case& c : std::vector<Case>{{1, 9, 4, {2, 2, 2, 3}},
                                         {5, 13, 4, {2, 2, 2, 3}},
                                         {1, 3, 8, {1, 1, 1}},
                                         {1, 10, 3, {4, 4, 2}},
                                         {1, 10, 4, {3, 3, 3, 1}},
                                         {1, 7, 1, {7}},
                                         {1, 1, 5, {1}}}) {
    const amg::BlockSplit b = amg::splitRange(c.first, c.last, c.threads);
    std::vector<int> sizes;
    // Blocks are numbered from 1 and both of their ends belong to them.
    for (int64_t m = 1; m <= b.nb; ++m) sizes.push_back(static_cast<int>(b.hi(m) - b.lo(m) + 1));
    EXPECT_EQ(sizes, c.sizes) << c.first << ".." << c.last << " on " << c.threads;
    EXPECT_EQ(b.lo(1), c.first);
    EXPECT_EQ(b.hi(b.nb), c.last);
  }
}

// ---- the transposed counts ----

struct Counts {
  // Both hold the running starts of the rows' lists of dependents: r by row, iwf by row plus
  // offset and with one more entry for the end of the last list.
  std::vector<int> iwf, r;
  // The number of strong couplings in the level, and the largest number of dependents of one row.
  int s = -1, m = -1;
};

// The counts member on a sorted level with offset o; IWF has room around the starts.
Counts countsOf(const Level<float>& l, int o, int threads, int member = 0) {
  Counts c;
  // The -7 can be no start, as starts begin at 1, so expectCounts can recognise which entries were
  // written.
  c.iwf.assign(l.last + o + 8, -7);
  c.r.assign(l.last + 2, -7);
  int iderror = 0;
  const int* ia = l.ia.data() + 1;
  const int* ja = l.ja.data() + 1;
  // The three members take the same arguments and differ here in name alone, so one set of
  // expected counts serves them all.
  if (member == 0)
    amg::SNWKJSTRT(ia, ja, c.iwf.data() + 1, c.r.data() + 1, c.s, c.m, o, l.first, l.last,
                   threads, 0, iderror);
  else if (member == 1)
    amg::DNWKJSTRT(ia, ja, c.iwf.data() + 1, c.r.data() + 1, c.s, c.m, o, l.first, l.last,
                   threads, 0, iderror);
  else
    amg::SNWKJSTRT01D(ia, ja, c.iwf.data() + 1, c.r.data() + 1, c.s, c.m, o, l.first, l.last,
                      threads, 0, iderror);
  EXPECT_EQ(iderror, 0);
  return c;
}

// Counts taken here from the sorted rows.
void expectCounts(const Level<float>& l, const Counts& c, int o) {
  std::vector<int> dependents(l.last + 1, 0);
  int strong = 0;
  for (int i = l.first; i <= l.last; ++i) {
    const int d = l.ia[i];
    // This walks the strong part of row i and counts it for the column j, whose dependent the row
    // is. In an unsorted row JA(d) is the row number. Each row before it fills at least one
    // position, so i is never larger than d and the loop is empty, with no test needed.
    for (int p = d + 1; p <= l.ja[d]; ++p) ++dependents[l.ja[p]], ++strong;
  }
  EXPECT_EQ(c.s, strong);
  EXPECT_EQ(c.m, *std::max_element(dependents.begin() + l.first, dependents.end()));
  // The starts are running sums from 1: dependents of 2, 0 and 3 give the starts 1, 3, 3 and the
  // end 6. A row without dependents has the same start as its successor.
  int start = 1;
  EXPECT_EQ(c.iwf[l.first + o], 1);
  for (int j = l.first; j <= l.last; ++j) {
    EXPECT_EQ(c.r[j], start) << j;
    EXPECT_EQ(c.iwf[j + o], start) << j;
    start += dependents[j];
    EXPECT_EQ(c.iwf[j + o + 1], start) << j;
  }
  // Nothing written outside first+o .. last+o+1.
  for (int p = 1; p < l.first + o; ++p) EXPECT_EQ(c.iwf[p], -7) << p;
  for (size_t p = l.last + o + 2; p < c.iwf.size(); ++p) EXPECT_EQ(c.iwf[p], -7) << p;
}

TEST(AmgStrongCounts, SortedLevelsGiveTheirDependentCountsOnEveryThreadCountAndOffset) {
  for (auto& [what, level] : fixtures<float>()) {
    SCOPED_TRACE(what);
    Level<float> l = level;
    sortLevel(l, 0.25f, 1);
    const Counts one = countsOf(l, 0, 1);
    expectCounts(l, one, 0);
    // The last count exceeds the number of rows, so some threads have nothing to do and the result
    // must still agree.
    for (int threads : {2, 3, 4, 8, l.last + 5}) {
      const Counts many = countsOf(l, 0, threads);
      EXPECT_EQ(many.iwf, one.iwf) << threads;
      EXPECT_EQ(many.r, one.r) << threads;
      EXPECT_EQ(many.s, one.s);
      EXPECT_EQ(many.m, one.m);
    }
    // The offset moves only where the starts stand.
    const Counts shifted = countsOf(l, 5, 4);
    expectCounts(l, shifted, 5);
    EXPECT_EQ(shifted.r, one.r);
    // With offset 5 the start of row 1 stands at index 6 instead of 1. Both ranges cover the rows
    // and the closing end.
    EXPECT_EQ(std::vector<int>(shifted.iwf.begin() + 6, shifted.iwf.begin() + 6 + l.last + 1),
              std::vector<int>(one.iwf.begin() + 1, one.iwf.begin() + 1 + l.last + 1));
    for (int member : {1, 2}) {
      const Counts other = countsOf(l, 0, 3, member);
      EXPECT_EQ(other.iwf, one.iwf);
      EXPECT_EQ(other.r, one.r);
    }
  }
}

TEST(AmgStrongCounts, ALevelWithoutStrongCouplingsAndALevelOfOneRowCountNothing) {
  // Positive couplings only: nothing is strong after the sort.
  SparseRows m = testsupport::gridLaplacian(4, 3, 1).m;
  // Taking absolute values leaves no negative coupling, so the sort skips every row and the
  // diagonal slots keep their row numbers.
  for (size_t p = 0; p < m.a.size(); ++p) m.a[p] = std::abs(m.a[p]);
  Level<float> none = levelOf<float>(m);
  sortLevel(none, 0.25f, 2);
  Level<float> one = oneRow<float>(3.0f, {});
  for (const Level<float>* l : {&none, &one})
    for (int threads : {1, 4}) {
      const Counts c = countsOf(*l, 2, threads);
      EXPECT_EQ(c.s, 0);
      EXPECT_EQ(c.m, 0);
      // With no dependents all lists are empty, and the starts, including the closing one, stay at
      // 1.
      for (int j = l->first; j <= l->last + 1; ++j) EXPECT_EQ(c.iwf[j + 2], 1) << j;
      for (int j = l->first; j <= l->last; ++j) EXPECT_EQ(c.r[j], 1) << j;
    }
}

TEST(AmgStrongCounts, TheShiftedMemberCountsADeeperLevel) {
  Level<float> l = levelOf<float>(testsupport::gridLaplacian(6, 5, 2).m);
  sortLevel(l, 0.25f, 1);
  // The counts of the unshifted level, taken with offset 3 on one thread, serve as the reference
  // for the shifted one.
  const Counts ref = countsOf(l, 3, 1);
  // Rows 201.. at positions 7001..; IA from row 151 on, JA from position 4001 on.
  const int rowShift = 200, posShift = 7000, r0 = 150, p0 = 4000;
  std::vector<int> ia(l.last + rowShift + 2, 0), ja(posShift + l.ja.size(), 0);
  for (int i = l.first; i <= l.last + 1; ++i) ia[i + rowShift] = l.ia[i] + posShift;
  // Columns of off-diagonals are rows, the diagonal slots positions: shift each accordingly.
  for (int i = l.first; i <= l.last; ++i) {
    const int d = l.ia[i];
    // A slot larger than d holds the end of the strong part and moves with the positions.
    // Otherwise it holds the row number and moves with the rows. Using one shift for both would
    // make the strong parts run to wrong ends.
    ja[d + posShift] = l.ja[d] > d ? l.ja[d] + posShift : i + rowShift;
    for (int p = d + 1; p < l.ia[i + 1]; ++p) ja[p + posShift] = l.ja[p] + rowShift;
  }
  std::vector<int> iwf(l.last + rowShift + 8, -7), r(l.last + rowShift + 2, -7);
  int s = -1, mx = -1, iderror = 0;
  // The offset is 3 - 200 = -197, so row 201 writes its start to IWF(4), just where row 1 writes
  // it with offset 3. An offset can therefore be negative, as long as row plus offset stays at
  // least 1.
  const int first = l.first + rowShift, last = l.last + rowShift, o = 3 - rowShift;
  const int r1 = last + 1, p1 = static_cast<int>(ja.size()) - 1;
  amg::SNWKJSTRT01C(ia.data() + r0 + 1, ja.data() + p0 + 1, iwf.data() + 1, r.data() + 1, s, mx,
                    o, first, last, r0, r1, p0, p1, 4, 0, iderror);
  EXPECT_EQ(iderror, 0);
  EXPECT_EQ(s, ref.s);
  EXPECT_EQ(mx, ref.m);
  // R is indexed by the shifted row number without the offset, whereas IWF has the offset applied.
  // The two comparisons use different indices for this reason.
  for (int j = l.first; j <= l.last; ++j) EXPECT_EQ(r[j + rowShift], ref.r[j]) << j;
  for (int j = l.first; j <= l.last + 1; ++j) EXPECT_EQ(iwf[j + 3], ref.iwf[j + 3]) << j;
}

TEST(AmgStrongCounts, EachFailedAllocationOfTheParallelCountStopsWithItsLabel) {
  Level<float> l = levelOf<float>(testsupport::gridLaplacian(3, 3, 1).m);
  sortLevel(l, 0.25f, 1);
  // In the order of the allocations: the row blocks first, then the temporary counts.
  const char* labels[] = {"SNWKJSTRT IBKS", "SNWKJSTRT INUTMP"};
  for (int k = 1; k <= 2; ++k) {
    amgtest::StopHookStub stub;
    std::vector<int> iwf(l.last + 3, 0), r(l.last + 2, 0);
    int s = 0, m = 0, iderror = 0;
    {
      amgtest::FailNext fail(k);
      amg::SNWKJSTRT(l.ia.data() + 1, l.ja.data() + 1, iwf.data() + 1, r.data() + 1, s, m, 0,
                     l.first, l.last, 4, 0, iderror);
    }
    EXPECT_EQ(iderror, kApamgAllocFailed);
    ASSERT_EQ(stub.count(), 1u);
    EXPECT_EQ(stub.stops()[0].label, labels[k - 1]);
  }
  // The serial count allocates nothing.
  const int64_t before = amg::allocCount();
  // The thread count 1 selects the serial path, which counts directly in the caller's arrays and
  // so cannot fail for lack of storage.
  countsOf(l, 0, 1);
  EXPECT_EQ(amg::allocCount(), before);
}

}  // namespace

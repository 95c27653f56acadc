// The partitions of the boundary points of the smoother levels and the extended boundary points.
#include "partitions/extbound.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "front/context.h"
#include "front/tests/amgfix.h"
#include "partitions/levelwork.h"
#include "partitions/storage.h"
#include "partitions/tests/coarsecheck.h"
#include "partitions/tests/hierfix.h"

namespace {

using amgtest::ix;
using amgtest::Lvcc;
using amgtest::SynthSystem;

using amgtest::BoundaryMatrix;
using amgtest::boundaryMatrix;

// A synthetic system with its row lists (COARSEGP by inheritance) and boundary matrices.
struct Prepared {
  SynthSystem s;
  Lvcc lvcc;
  // Entry k - 1 holds the matrix of component k. ExtRun hands out pointers into these vectors, so
  // bm must not be resized while a call uses them.
  std::vector<BoundaryMatrix> bm;
};

// The fifth LVCC entry is the coarsest level and serves as the level count for both the system and
// the boundary matrices.
Prepared prepare(const std::vector<std::array<int, 3>>& grids, const Lvcc& lvcc, int np) {
  Prepared p{amgtest::buildSystem(grids, lvcc[4], np), lvcc, {}};
  // A nonzero result is recorded without leaving the function: gtest's ASSERT macros return from a
  // void function only, and this one returns p.
  EXPECT_EQ(amgtest::listByInheritance(p.s, p.lvcc, np, 5), 0);
  for (int k = 1; k <= p.s.NSYS; ++k) p.bm.push_back(boundaryMatrix(p.s.comp[ix(k)], k, lvcc[4]));
  return p;
}

// One CRSGPGSLDB call on a prepared system.
struct ExtRun {
  // Held by reference, so the prepared system must outlive the run.
  Prepared& p;
  int NP, nbplim;
  int iopt2 = 0, team = 6;
  std::vector<int> status = std::vector<int>(6, 0);
  // One row per LVCC slot and one column per component. Zero-initialised, so a component that the
  // call skips still reads 0.
  std::array<std::array<int, 6>, 5> nslc{};
  std::array<int, 5> iopt{};
  std::array<int, 6> nthbk{};
  // The starting value doubles as a success mark: the tests expect it unchanged after a call that
  // did not fail.
  int IDERROR = -3;
  const int* ia1d = nullptr;
  const int* ja1d = nullptr;
  int ihalfmx = 1, ihier1d = 0;

  ExtRun(Prepared& pr, int np, int limit) : p(pr), NP(np), nbplim(limit) {}
  // The returned controls point into this object's own arrays and into p, so the ExtRun must stay
  // alive while they are used. IOPT and NTHBK are filled anew here, which is why tests set iopt2
  // rather than iopt.
  amg::BoundaryControls controls() {
    iopt = {0, iopt2, 0, 0, 0};
    nthbk.fill(2);
    amg::BoundaryControls C;
    C.NSYS = p.s.NSYS;
    C.LVCC = p.lvcc.data();
    C.LVMAX = p.lvcc[4];
    C.NTHMRK = team;
    C.NP = NP;
    C.NTHREAD = 8;
    C.NTHBK = nthbk.data();
    C.IA1D = ia1d;
    C.JA1D = ja1d;
    C.IHALFMX = ihalfmx;
    C.IHIER1D = ihier1d;
    C.NBPLIM = nbplim;
    C.IOPT = iopt.data();
    for (int k = 1; k <= 5; ++k) C.NSLC[ix(k)] = nslc[ix(k)].data();
    return C;
  }
  amg::BoundaryComponents components() {
    amg::BoundaryComponents B;
    for (int k = 1; k <= p.s.NSYS; ++k) {
      BoundaryMatrix& m = p.bm[ix(k)];
      // The views are bounded from 1 to the vector's size, so the routine indexes them with the
      // 1-based rows and positions that the matrix itself stores.
      B(k).IA = amg::BoundedView<const int>(m.IA.data(), 1, static_cast<int64_t>(m.IA.size()));
      B(k).JA = amg::BoundedView<const int>(m.JA.data(), 1, static_cast<int64_t>(m.JA.size()));
      B(k).NBPL = m.NBPL.data();
      B(k).status = status[ix(k)];
    }
    return B;
  }
  void run() { amg::CRSGPGSLDB(controls(), components(), IDERROR); }
};

// The extended lists of component k: every boundary position of every level above the
// threshold once, in a part's column or in the remainder, ascending, inside the level's range;
// no extended point couples to an extended point of another part; empty ranges elsewhere.
void checkExtended(const Prepared& p, int k, int NP, int nbplim) {
  SCOPED_TRACE("component " + std::to_string(k));
  const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
  const BoundaryMatrix& m = p.bm[ix(k)];
  const int LVMAX = p.lvcc[4];
  // The list of level L runs from row L up to, but not including, row L + 1, so LVMAX levels need
  // LVMAX + 1 pointer rows, with one column per part.
  ASSERT_EQ(P.NBPX(k).ld(), LVMAX + 1);
  ASSERT_EQ(P.NBPX(k).columns(), NP);
  // Only level 1 and the five LVCC levels can carry lists. Levels that LVCC steps over fall into
  // the unlisted branch below.
  std::vector<int> levels = {1};
  for (int L : p.lvcc) levels.push_back(L);
  for (int L = 1; L <= LVMAX; ++L) {
    // The comparison is strict: a level with exactly nbplim boundary points is not listed.
    const bool listed = std::find(levels.begin(), levels.end(), L) != levels.end() &&
                        m.NBPL[ix(L + 1)] - m.NBPL[ix(L)] > nbplim;
    SCOPED_TRACE("level " + std::to_string(L));
    if (!listed) {
      // Equal neighbouring pointers make the level's range empty in each column, so a reader
      // looping over it does nothing.
      for (int q = 1; q <= NP; ++q) EXPECT_EQ(P.NBPX(k)(L, q), P.NBPX(k)(L + 1, q));
      EXPECT_EQ(P.NBPXL(k)(L), P.NBPXL(k)(L + 1));
      continue;
    }
    // The level's boundary positions are the half-open range f .. e - 1.
    const int f = m.NBPL[ix(L)], e = m.NBPL[ix(L + 1)];
    std::map<int, int> owner;  // position -> part, 0 remainder
    for (int q = 1; q <= NP; ++q) {
      // Positions start at 1, so 0 lies below the first one. The value is reset for each part
      // because the order is required within a column only.
      int prev = 0;
      for (int t = P.NBPX(k)(L, q); t < P.NBPX(k)(L + 1, q); ++t) {
        const int pos = P.IDBPX(k)(t, q);
        EXPECT_TRUE(pos >= f && pos < e) << pos;
        EXPECT_GT(pos, prev);
        prev = pos;
        // emplace refuses a key that is already present, so this fails when a position occurs
        // twice, in one column or in two.
        EXPECT_TRUE(owner.emplace(pos, q).second) << pos;
      }
    }
    int prev = 0;
    for (int t = P.NBPXL(k)(L); t < P.NBPXL(k)(L + 1); ++t) {
      const int pos = P.IDBPXL(k)(t);
      EXPECT_TRUE(pos >= f && pos < e) << pos;
      EXPECT_GT(pos, prev);
      prev = pos;
      // The same map is used for the remainder, so a position that is also in some part's column
      // is caught here.
      EXPECT_TRUE(owner.emplace(pos, 0).second) << pos;
    }
    // The entries are distinct and were checked to lie in f .. e - 1, so a count of e - f means
    // that no position is left out.
    EXPECT_EQ(static_cast<int>(owner.size()), e - f);
    for (int r = f; r < e; ++r)
      for (int t = m.IA[ix(r)] + 1; t < m.IA[ix(r + 1)]; ++t) {
        // The inner loop starts one past the row pointer to step over the diagonal, which is
        // stored first. A position missing from the map reads as 0 and then counts as remainder.
        const int a = owner[r], b = owner[m.JA[ix(t)]];
        // Remainder points may couple to points of different parts; the separation is required
        // between two extended points only.
        if (a > 0 && b > 0) {
          EXPECT_EQ(a, b) << r << " " << m.JA[ix(t)];
        }
      }
  }
  // Pointer rows: row 1 is 1 for every part, and the column length covers every list.
  for (int q = 1; q <= NP; ++q) {
    EXPECT_EQ(P.NBPX(k)(1, q), 1);
    // Pointers start at 1, so the last one minus 1 is the number of entries in column q.
    EXPECT_LE(P.NBPX(k)(LVMAX + 1, q) - 1, P.NMAXL(k));
  }
}

class AmgExtBound : public amgtest::AmgTest {};

struct ExtCase {
  int nsys, np, pattern;
};
class AmgExtBoundSystems : public AmgExtBound, public ::testing::WithParamInterface<ExtCase> {};

std::vector<std::array<int, 3>> grids(int nsys) {
  std::vector<std::array<int, 3>> g;
  // The first extent grows with k, giving 42, 44 and 46 for three components, so that no two
  // components share a grid.
  for (int k = 1; k <= nsys; ++k) g.push_back({40 + 2 * k, 36, 1});
  return g;
}

TEST_P(AmgExtBoundSystems, EveryBoundaryPointListedOnceAndPartsSeparated) {
  const ExtCase ec = GetParam();
  Prepared p = prepare(grids(ec.nsys), amgtest::kLvccPatterns[static_cast<size_t>(ec.pattern)],
                       ec.np);
  ExtRun run(p, ec.np, 2);
  run.run();
  ASSERT_EQ(run.IDERROR, -3);
  for (int k = 1; k <= ec.nsys; ++k) {
    checkExtended(p, k, ec.np, 2);
    for (int m = 1; m <= 5; ++m) {
      const int L = p.lvcc[ix(m)];
      // NSLC holds the level's full count of boundary points, whether or not the level passes the
      // threshold.
      EXPECT_EQ(run.nslc[ix(m)][ix(k)], p.bm[ix(k)].NBPL[ix(L + 1)] - p.bm[ix(k)].NBPL[ix(L)]);
    }
  }
}

// Three component counts, three part counts and three LVCC layouts give 27 cases.
std::vector<ExtCase> extCases() {
  std::vector<ExtCase> out;
  for (int nsys : {1, 3, 6})
    for (int np : {2, 4, 8})
      for (int pattern = 0; pattern < 3; ++pattern) out.push_back({nsys, np, pattern});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Systems, AmgExtBoundSystems, ::testing::ValuesIn(extCases()),
                         [](const auto& info) {
                           const ExtCase& c = info.param;
                           // gtest requires unique names made of letters, digits and underscores;
                           // three components, four parts and layout 1 give S3P4L1.
                           return "S" + std::to_string(c.nsys) + "P" + std::to_string(c.np) +
                                  "L" + std::to_string(c.pattern);
                         });

TEST_F(AmgExtBound, PointerRowsFollowTheLayout) {
  // With every level listed: levels 2, 4, .., 10 empty for (3,5,7,9,11), level 2 only for
  // (3,4,5,6,7), none for (2,3,4,5,6).
  for (size_t pat = 0; pat < 3; ++pat) {
    Prepared p = prepare({{64, 48, 1}}, amgtest::kLvccPatterns[pat], 2);
    // With a limit of 0, one boundary point is enough for a level to be listed.
    ExtRun run(p, 2, 0);
    run.run();
    ASSERT_EQ(run.IDERROR, -3);
    const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
    std::vector<int> empty;
    for (int L = 1; L <= p.lvcc[4]; ++L) {
      // A level counts as empty only if its remainder and both part columns are empty.
      bool none = P.NBPXL(1)(L) == P.NBPXL(1)(L + 1);
      for (int q = 1; q <= 2; ++q) none = none && P.NBPX(1)(L, q) == P.NBPX(1)(L + 1, q);
      if (none) empty.push_back(L);
    }
    // The levels below LVMAX that each layout steps over, in the order of kLvccPatterns.
    const std::vector<std::vector<int>> stepped = {{}, {2}, {2, 4, 6, 8, 10}};
    std::vector<int> expect = stepped[pat];
    for (int L : p.lvcc)  // a listed level without boundary points has nothing to list
      if (p.bm[0].NBPL[ix(L + 1)] - p.bm[0].NBPL[ix(L)] <= 0) expect.push_back(L);
    // The levels added above come after the stepped ones, while empty was filled in ascending
    // order, and vector comparison depends on order.
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(empty, expect) << "layout " << pat;
    // Allows at most one listed level without boundary points per layout, so the comparison above
    // cannot pass on mostly empty levels.
    EXPECT_LT(expect.size(), stepped[pat].size() + 2);
  }
}

// A component given by its boundary points alone: level L has SIZES[L - 1] points, coupled as
// a chain.
Prepared handMade(const Lvcc& lvcc, const std::vector<int>& sizes) {
  // Only NSYS, the layout and the boundary matrix are filled in; the rest of the system stays
  // value-initialised. Sizes {2, 1} give NBPL 1, 3, 4, IA 1, 3, 5, 6 and JA 1, 2, 2, 1, 3.
  Prepared p{};
  p.s.NSYS = 1;
  p.lvcc = lvcc;
  BoundaryMatrix m;
  int pos = 1;
  for (int n : sizes) {
    m.NBPL.push_back(pos);
    for (int j = 0; j < n; ++j) {
      m.IA.push_back(static_cast<int>(m.JA.size()) + 1);
      // The diagonal goes first because readers of the row start one entry later. The two
      // conditions below keep the chain inside its level, so the first and last points have one
      // neighbour.
      m.JA.push_back(pos + j);
      if (j > 0) m.JA.push_back(pos + j - 1);
      if (j + 1 < n) m.JA.push_back(pos + j + 1);
    }
    pos += n;
  }
  // Closing pointers, one past the last point and one past the last entry, so that the last level
  // and the last row have an end.
  m.NBPL.push_back(pos);
  m.IA.push_back(static_cast<int>(m.JA.size()) + 1);
  p.bm.push_back(m);
  return p;
}

// Points listed on level L of component 1 (extended and remainder).
int listedOn(int L, int NP) {
  const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
  int n = P.NBPXL(1)(L + 1) - P.NBPXL(1)(L);
  for (int q = 1; q <= NP; ++q) n += P.NBPX(1)(L + 1, q) - P.NBPX(1)(L, q);
  return n;
}

TEST_F(AmgExtBound, EveryLevelAgainstTheThresholdOnItsOwn) {
  struct Row {
    const char* what;
    std::vector<int> sizes;  // boundary points of levels 1 .. 6 (LVCC 2,3,4,5,6)
    int nbplim;
    std::vector<int> listed;  // hierarchy levels with lists
  };
  const std::vector<Row> table = {
      {"exactly the threshold", {40, 20, 12, 8, 6, 5}, 20, {1}},
      {"one more", {40, 21, 12, 8, 6, 5}, 20, {1, 2}},
      {"fine level at it, a coarse level above", {10, 30, 12, 8, 6, 5}, 10, {2, 3}},
      {"coarse level 2 at it, coarse level 3 above", {40, 20, 6, 30, 10, 8}, 6, {1, 2, 4, 5, 6}},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.what);
    Prepared p = handMade(amgtest::kLvccPatterns[0], r.sizes);
    // handMade does not touch the context, so without a reset the lists of the previous table row
    // would still be there.
    amg::amgContextReset();
    int e = 0;
    amg::DMALLOCPARA(0, e);
    ExtRun run(p, 2, r.nbplim);
    run.run();
    ASSERT_EQ(run.IDERROR, -3);
    checkExtended(p, 1, 2, r.nbplim);
    for (int L = 1; L <= 6; ++L) {
      const bool on = std::find(r.listed.begin(), r.listed.end(), L) != r.listed.end();
      // A listed level must hold each of its points, split between the two parts and the
      // remainder; any other level holds none.
      EXPECT_EQ(listedOn(L, 2), on ? r.sizes[ix(L)] : 0) << "level " << L;
      if (L > 1) {
        // This layout starts at level 2, so level L sits in LVCC slot L - 1, and level 1 has no
        // slot. The count is expected below the threshold too: 12 for level 3 of the first row,
        // whose limit is 20.
        EXPECT_EQ(run.nslc[ix(L - 1)][0], r.sizes[ix(L)]);
      }
    }
  }
}

TEST_F(AmgExtBound, MarkingTableOnAnEmbeddedLevel) {
  // Rows 1 (part A) and 2 (part B) coupled, row 3 (A) coupled to row 1 only, as positions
  // 11 .. 13 of a boundary-point matrix whose first ten rows belong to another level.
  const int A = 1, B = 2;
  struct Row {
    const char* what;
    std::vector<std::vector<int>> cols;  // columns past the diagonal, local rows
    // A row coupled to another part has 129 added to its part number and is counted in slot 129;
    // other rows keep their part and are counted there. In the first row of the table, 1 and 2 are
    // coupled across parts and become 130 and 131, while 3 meets only row 1 of its own part and
    // stays 1.
    std::vector<int> part, mark, counts;  // counts: slot A, slot B, slot 129
  };
  const std::vector<Row> table = {
      {"table", {{2, 3}, {1}, {1}}, {A, B, A}, {A + 129, B + 129, A}, {1, 0, 2}},
      {"one part", {{2, 3}, {1}, {1}}, {A, A, A}, {A, A, A}, {3, 0, 0}},
      {"diagonal only", {{2}, {1}, {}}, {A, B, B}, {A + 129, B + 129, B}, {0, 1, 2}},
      {"no rows", {}, {}, {}, {0, 0, 0}},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.what);
    std::vector<int> ia(10, 1), ja(5, 0);  // ten rows of another level, five entries
    const int n = static_cast<int>(r.part.size());
    for (int i = 1; i <= n; ++i) {
      // The five leading entries shift the level, so its first row starts at entry 6. For the
      // first table row the pointers from index 10 on are 6, 9, 11 and 13.
      ia.push_back(static_cast<int>(ja.size()) + 1);
      ja.push_back(10 + i);
      for (int c : r.cols[ix(i)]) ja.push_back(10 + c);
    }
    ia.push_back(static_cast<int>(ja.size()) + 1);
    amg::Alloc1<int32_t> mark, part;
    ASSERT_EQ(part.allocate(n, "test"), 0);
    for (int i = 1; i <= n; ++i) part(i) = r.part[ix(i)];
    // Filled with -1 so that a slot the routine fails to clear does not pass for an expected 0.
    std::vector<int> counts(129, -1);
    int err = 0;
    const int e0 = ia[10];
    // The two pointers stand at the level's first row and first entry, while the stored values
    // keep the outer numbering; 11 and e0 give the row and entry numbers at which they stand.
    ASSERT_TRUE(amg::markLevel(&ia[10], &ja[ix(e0)], 11, e0, n, mark, counts.data(), part, 2,
                               "test", 0, err));
    // markLevel releases the part array, so a caller must take what it needs from it before the
    // call.
    EXPECT_FALSE(part.allocated());
    for (int i = 1; i <= n; ++i) EXPECT_EQ(mark(i), r.mark[ix(i)]) << i;
    EXPECT_EQ(counts[0], r.counts[0]);
    EXPECT_EQ(counts[1], r.counts[1]);
    EXPECT_EQ(counts[128], r.counts[2]);
  }
}

TEST_F(AmgExtBound, SkipsAndVariants) {
  Prepared p = prepare(grids(3), amgtest::kLvccPatterns[1], 4);
  for (int st : {-110, -111}) {
    SCOPED_TRACE(st);
    const amgtest::ListsCopy before = amgtest::listsOf(2);
    // A copy of the first twelve pointer values of component 2, compared after the run to show
    // that a component with this status keeps its lists.
    const std::vector<int> nbpx(amg::amgContext().AMGPARTN.NBPX(2).data(),
                                amg::amgContext().AMGPARTN.NBPX(2).data() + 12);
    ExtRun run(p, 4, 2);
    run.status = {0, st, 0, 0, 0, 0};
    run.run();
    ASSERT_EQ(run.IDERROR, -3);
    for (int m = 1; m <= 5; ++m) EXPECT_EQ(run.nslc[ix(m)][1], 0);
    EXPECT_EQ(std::vector<int>(amg::amgContext().AMGPARTN.NBPX(2).data(),
                               amg::amgContext().AMGPARTN.NBPX(2).data() + 12),
              nbpx);
    // The components on either side of the skipped one must still get complete lists.
    checkExtended(p, 1, 4, 2);
    checkExtended(p, 3, 4, 2);
  }
  {
    // No components: nothing happens.
    ExtRun run(p, 4, 2);
    amg::BoundaryControls C = run.controls();
    C.NSYS = 0;
    const std::vector<int> nbpx(amg::amgContext().AMGPARTN.NBPX(1).data(),
                                amg::amgContext().AMGPARTN.NBPX(1).data() + 1);
    int err = -3;
    amg::CRSGPGSLDB(C, run.components(), err);
    EXPECT_EQ(err, -3);
  }
  // The team changes nothing.
  std::vector<std::vector<int>> got[2];
  for (int pass = 0; pass < 2; ++pass) {
    ExtRun run(p, 4, 2);
    run.iopt2 = pass;
    // The second pass has both IOPT(2) = 1 and a team of one; the first has neither.
    run.team = pass == 0 ? 6 : 1;
    run.run();
    ASSERT_EQ(run.IDERROR, -3);
    const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
    for (int k = 1; k <= 3; ++k) {
      // Copied at once, because the next pass writes its lists into the same context.
      got[pass].push_back(amgtest::copyOf(P.NBPX(k)));
      got[pass].push_back(amgtest::copyOf(P.IDBPX(k)));
      got[pass].push_back(amgtest::copyOf(P.NBPXL(k)));
      got[pass].push_back(amgtest::copyOf(P.IDBPXL(k)));
    }
  }
  EXPECT_EQ(got[0], got[1]);
}

TEST_F(AmgExtBound, DoubleFineVariantReadsItsOwnFineMatrixOnly) {
  Prepared p = prepare(grids(1), amgtest::kLvccPatterns[1], 4);
  const BoundaryMatrix& m = p.bm[0];
  const int nf = m.NBPL[1] - m.NBPL[0];
  // The fine level's own matrix without couplings: no fine point is marked.
  std::vector<int> ia1d, ja1d;
  // Each row holds its diagonal alone: for nf = 3, IA is 1, 2, 3, 4 and JA is 1, 2, 3.
  for (int i = 1; i <= nf + 1; ++i) ia1d.push_back(i);
  for (int i = 1; i <= nf; ++i) ja1d.push_back(i);
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    ExtRun run(p, 4, 2);
    run.ia1d = ia1d.data();
    run.ja1d = ja1d.data();
    // Both variants pass the separate matrix and set IHIER1D; only with IHALFMX = 0 is it expected
    // to be read.
    run.ihalfmx = variant == 1 ? 0 : 1;
    run.ihier1d = 1;
    run.run();
    ASSERT_EQ(run.IDERROR, -3);
    const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
    const int fineRemainder = P.NBPXL(1)(2) - P.NBPXL(1)(1);
    if (variant == 1) {
      // A point without couplings has no neighbour in another part, so none moves to the
      // remainder.
      EXPECT_EQ(fineRemainder, 0);
    } else {
      EXPECT_GT(fineRemainder, 0);
      // Checked in this variant only: checkExtended tests separation against the component's own
      // couplings, which the other variant does not use on the fine level.
      checkExtended(p, 1, 4, 2);
    }
    // The coarse levels read the component's own matrix in both.
    EXPECT_GT(P.NBPXL(1)(4) - P.NBPXL(1)(3), 0);
  }
}

TEST_F(AmgExtBound, FailuresStopAndReportOnce) {
  Prepared p = prepare(grids(3), amgtest::kLvccPatterns[1], 4);
  const BoundaryMatrix& m1 = p.bm[0];
  int calls = 0;  // KMETBK calls before coarse level 3 of component 2
  // Each comparison adds 1 when the level exceeds the limit of 2 and so gets a partition, and 0
  // otherwise.
  for (int L : {1, 3, 4, 5, 6, 7}) calls += m1.NBPL[ix(L + 1)] - m1.NBPL[ix(L)] > 2;
  const BoundaryMatrix& m2 = p.bm[1];
  for (int L : {1, 3, 4}) calls += m2.NBPL[ix(L + 1)] - m2.NBPL[ix(L)] > 2;
  ASSERT_GT(m2.NBPL[5] - m2.NBPL[4], 2);  // coarse level 3 of component 2 is partitioned
  struct Row {
    const char* label;
    int nth;
  };
  for (const Row& r : {Row{"CRSGPGSLDB IDC2B1", 1}, Row{"CRSGPGSLDB NPC1-NPC5 NPF", 6},
                       Row{"CRSGPGSLDB IDFB1-6 IDC1B1-6 ... IDC5B1-6", 20},
                       Row{"KMETBK XADJ VWGT OPTIONS", 3 * calls + 1},
                       Row{"ANBPIDBPX IDBPX2", 1}}) {
    SCOPED_TRACE(r.label);
    const std::vector<int> before = amgtest::copyOf(amg::amgContext().AMGPARTN.NBPX(3));
    ExtRun run(p, 4, 2);
    amgtest::expectOneFailure(stub, r.label, r.nth, [&] { run.run(); }, run.IDERROR);
    // No later component was processed: component 3 keeps what it held.
    EXPECT_EQ(amgtest::copyOf(amg::amgContext().AMGPARTN.NBPX(3)), before);
    // Start the next row from lists built anew.
    amg::amgContextReset();
    // The same grids and layout keep the failure numbers valid. They are worked out before the
    // loop because this assignment replaces p.bm, after which m1 and m2 must not be read.
    p = prepare(grids(3), amgtest::kLvccPatterns[1], 4);
  }
}

}  // namespace

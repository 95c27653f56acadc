// The marking of the coarse levels and the interior and boundary row lists of every component.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "front/context.h"
#include "front/tests/amgfix.h"
#include "partitions/bplists.h"
#include "partitions/coarsegp.h"
#include "partitions/storage.h"
#include "partitions/tests/coarsecheck.h"
#include "partitions/tests/hierfix.h"

namespace {

using amgtest::SynthSystem;
using Lvcc = std::array<int, 5>;

using amgtest::ix;
using amgtest::checkLists;
using amgtest::copyOf;
using amgtest::listsOf;
using amgtest::ListsCopy;

// One marking run over a synthetic system, as the partition step leaves it: NSLC<k>(b) for the
// components that take part, a partition vector for every level above the threshold.
struct MarkRun {
  // Holds sys by reference, so the system has to outlive the run. The work starts in prepare(),
  // then mark(), and a listing takes its controls from lists().
  MarkRun(SynthSystem& sys, int np, Lvcc levels, int limit)
      : s(sys), NP(np), lvcc(levels), nrowlim(limit) {}
  SynthSystem& s;
  int NP;
  Lvcc lvcc;
  int nrowlim;
  // One entry per component slot, six in all. Left empty, it becomes six zeros in prepare(); a
  // test that wants a component skipped fills it beforehand.
  std::vector<int> status;
  // Passed to levelParts, so set it before prepare() builds the partition vectors.
  unsigned salt = 0;
  int team = 6;
  int iopt2 = 0;

  std::array<int, 5> iopt{};
  // Indexed [level k][component b], both from zero: nslc[1][1] is the row count of component 2 on
  // its second listed level. Entries of skipped components stay 0.
  std::array<std::array<int, 6>, 5> nslc{};
  amg::CoarseControls C;
  amg::HierComponents H;
  amg::CoarseLocals W;
  std::map<std::pair<int, int>, std::vector<int>> parts;  // (k, b) -> level parts
  int IDERROR = 0;

  // Fills C with pointers into this object (lvcc, iopt, nslc), so the run must not be copied or
  // moved afterwards. The ASSERT inside returns from prepare() alone: the caller carries on, with
  // the test marked as failed.
  void prepare() {
    if (status.empty()) status.assign(6, 0);
    H = s.views(status);
    iopt[1] = iopt2;
    C.GPGRAPH = s.GPGRAPH.data();
    C.GPGRAPH2 = s.GPGRAPH.data();
    C.NSYS = s.NSYS;
    C.LVCC = lvcc.data();
    // The last listed coarse level is also the deepest level of the hierarchy, so lvcc[4] doubles
    // as the level count.
    C.NLEV = lvcc[4];
    C.NTHMRK = team;
    C.NPGP = C.NP = NP;
    C.NTHREAD = 8;
    C.IOPT = iopt.data();
    C.NROWLIM = nrowlim;
    for (int k = 1; k <= 5; ++k) C.NSLC[ix(k)] = nslc[ix(k)].data();
    for (int b = 1; b <= s.NSYS; ++b) {
      // A component left out here gets neither a row count nor a partition vector.
      if (!amg::componentTakesPart(NP, status[ix(b)])) continue;
      for (int k = 1; k <= 5; ++k) {
        const int L = lvcc[ix(k)];
        const int rows = s.comp[ix(b)].rows(L);
        nslc[ix(k)][ix(b)] = rows;
        // The row count is recorded before this test, so a level at or below the threshold still
        // has its size in nslc but no partition vector. With nrowlim 3, a level of 3 rows stops
        // here and one of 4 goes on.
        if (rows <= nrowlim) continue;
        // A second copy is kept because marking releases BKPGRAC, while checkLists needs the parts
        // after that.
        parts[{k, b}] = amgtest::levelParts(s, b, L, NP, salt);
        ASSERT_EQ(W.BKPGRAC(k, b).allocate(rows, "test BKPGRAC"), 0);
        for (int i = 1; i <= rows; ++i) W.BKPGRAC(k, b)(i) = parts[{k, b}][ix(i)];
      }
    }
  }
  bool mark() { return amg::markCoarseLevels(C, H, W, IDERROR); }
  // Takes NSYS from the system and not from C, so a test that changes C.NSYS must change it here
  // as well. The result points into this run's lvcc and must not outlive the run.
  amg::ListControls lists() const {
    amg::ListControls L;
    L.NSYS = s.NSYS;
    L.NP = NP;
    L.LVCC = lvcc.data();
    L.NLEV = lvcc[4];
    L.NROWLIM = nrowlim;
    return L;
  }
};

class AmgCoarseLists : public amgtest::AmgTest {
 protected:
  // Makes the minimal allocation the tests start from. It uses EXPECT because gtest's fatal ASSERT
  // macros return from the function and cannot be used in a constructor.
  AmgCoarseLists() {
    int err = 0;
    amg::DMALLOCPARA(0, err);
    EXPECT_EQ(err, 0);
  }
};

// ---- worked layouts --------------------------------------------------------------------

// A hand-made component: fine rows with the given parts and couplings (pairs), coarse levels
// given as marked vectors; levels beyond those named are 7 rows each.
struct HandLayout {
  Lvcc lvcc;
  int fineRows;
  std::vector<int> fineParts;
  // Each pair is written once; HandBuilt enters it in both rows, which keeps the pattern
  // symmetric.
  std::vector<std::pair<int, int>> couplings;
  // A value up to 129 is an interior row of that part; 129 + p marks a boundary row of part p. {1,
  // 1, 2, 2, 130} gives two interior rows to parts 1 and 2 and one boundary row to part 1.
  std::vector<int> coarseMarks;  // the same marked vector for every coarse level
  // Start positions for levels 1 to NLEV + 1, so level L fills slots [L] up to but not including
  // [L + 1], and equal neighbours mean an empty level. Both parts are checked against this one
  // column, so a layout has to give them equal interior counts.
  std::vector<int> expectNbp;    // column 1 of NBP1
  // The same kind of start positions for the boundary list, which all parts share.
  std::vector<int> expectNbpl;
};

// Turns a HandLayout into the 1-based arrays the list routines read. M is handed pointers into npc
// and into the layout's marks, so keep both in place while M is in use.
struct HandBuilt {
  std::vector<int> IA, JA, IMXA0, IMNA0, IWF, IMNAW, ID;
  std::array<std::vector<int>, 5> npc;
  amg::ComponentMarks M;

  explicit HandBuilt(const HandLayout& h) : IMXA0(20, 0), IMNA0(20, 0), IWF(4, 0), IMNAW(20, 1) {
    std::vector<std::vector<int>> rows(ix(h.fineRows + 1));
    for (auto [a, b] : h.couplings) {
      rows[ix(a)].push_back(b);
      rows[ix(b)].push_back(a);
    }
    for (int i = 1; i <= h.fineRows; ++i) {
      IA.push_back(static_cast<int>(JA.size()) + 1);
      // The diagonal comes first in its row, ahead of the sorted neighbours. Row 10 of the first
      // layout becomes 10, 9, 11.
      JA.push_back(i);
      std::sort(rows[ix(i)].begin(), rows[ix(i)].end());
      for (int c : rows[ix(i)]) JA.push_back(c);
    }
    // The closing pointer, one past the last entry, lets row i end at IA(i + 1) - 1 for the last
    // row too.
    IA.push_back(static_cast<int>(JA.size()) + 1);
    IWF[0] = IA.back();
    for (int i = 1; i <= h.fineRows; ++i) ID.push_back(i);
    int first = 1;
    for (int L = 1; L <= h.lvcc[4]; ++L) {
      // A level absent from lvcc still takes up numbers. In the first layout level 1 holds rows 1
      // to 11, the unlisted level 2 holds 12 to 18, and level 3 therefore starts at 19.
      const bool listed = std::find(h.lvcc.begin(), h.lvcc.end(), L) != h.lvcc.end();
      const int n = L == 1 ? h.fineRows
                           : (listed ? static_cast<int>(h.coarseMarks.size()) : 7);
      IMNA0[ix(L)] = first;
      IMXA0[ix(L)] = first + n - 1;
      first += n;
    }
    for (int k = 1; k <= 5; ++k) {
      npc[ix(k)].assign(129, 0);
      // Marks above 129 share the last slot, whichever part they belong to. {1, 1, 2, 2, 130}
      // counts 2 in slot 1, 2 in slot 2 and 1 in slot 129.
      for (int v : h.coarseMarks) ++npc[ix(k)][ix(std::min(v, 129))];
      M.set(k, npc[ix(k)].data(), h.coarseMarks.data());
    }
  }
};

TEST_F(AmgCoarseLists, WorkedLayouts) {
  const int B = 129;
  // In the first layout rows 9, 10 and 11 couple across parts, leaving 1 to 4 and 5 to 8 as
  // interior. NBP starts 1, 5, then repeats 5 because level 2 is not listed, and grows by 2 for
  // each coarse level up to 15. NBPL goes 1, 4, 4 and then grows by 1 up to 9.
  const std::vector<HandLayout> table = {
      // 4 fine and 2 coarse interior rows per part, 3 fine and 1 coarse boundary rows.
      {{3, 4, 5, 6, 7}, 11, {1, 1, 1, 1, 2, 2, 2, 2, 1, 2, 1}, {{9, 10}, {10, 11}},
       {1, 1, 2, 2, 1 + B}, {1, 5, 5, 7, 9, 11, 13, 15}, {1, 4, 4, 5, 6, 7, 8, 9}},
      // 4 fine and 1 coarse interior rows per part, 2 fine boundary rows.
      {{3, 5, 7, 9, 11}, 10, {1, 1, 1, 1, 2, 2, 2, 2, 1, 2}, {{9, 10}},
       {1, 2}, {1, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10}, {1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
      // No slot copied: level L + 1 starts where level L ends.
      {{2, 3, 4, 5, 6}, 10, {1, 1, 1, 1, 2, 2, 2, 2, 1, 2}, {{9, 10}},
       {1, 2, 1 + B}, {1, 5, 6, 7, 8, 9, 10}, {1, 3, 4, 5, 6, 7, 8}},
  };
  for (const HandLayout& h : table) {
    // Both entry points must give the same layout: ANBPIDBP01 takes the pattern as plain arrays,
    // ANBPIDBP takes it through a HierComponent. The context is not reset in between, so each call
    // has to replace the lists of the one before.
    for (bool system : {true, false}) {
      SCOPED_TRACE(std::string(system ? "ANBPIDBP01 " : "ANBPIDBP ") +
                   std::to_string(h.lvcc[1]));
      HandBuilt hb(h);
      amg::ListControls C;
      C.NSYS = 1;
      C.NP = 2;
      C.LVCC = h.lvcc.data();
      C.NLEV = h.lvcc[4];
      // Low enough that even the two-row coarse levels of the second layout are listed.
      C.NROWLIM = 1;
      int err = 0;
      if (system) {
        amg::ANBPIDBP01(1, h.fineRows, hb.IA.data(), hb.JA.data(), hb.IMXA0.data(),
                        hb.IMNA0.data(), hb.M, h.fineParts.data(), C, err);
      } else {
        amg::HierComponent H;
        // IA is a writable view while JA is const. Other tests here check that IA holds its old
        // values once the call returns.
        H.IA = amg::BoundedView<int>(hb.IA.data());
        H.JA = amg::BoundedView<const int>(hb.JA.data());
        H.IMXA0 = hb.IMXA0.data();
        H.IMNA0 = hb.IMNA0.data();
        H.IWF = hb.IWF.data();
        H.IMNAW = hb.IMNAW.data();
        amg::ANBPIDBP(1, H, hb.M, h.fineParts.data(), C, err);
      }
      ASSERT_EQ(err, 0);
      const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
      for (int p = 1; p <= 2; ++p) {
        std::vector<int> col;
        for (int L = 1; L <= C.NLEV + 1; ++L) col.push_back(P.NBP(1)(L, p));
        EXPECT_EQ(col, h.expectNbp) << "part " << p;
      }
      std::vector<int> nbpl;
      for (int L = 1; L <= C.NLEV + 1; ++L) nbpl.push_back(P.NBPL(1)(L));
      EXPECT_EQ(nbpl, h.expectNbpl);
      // Fine rows as they are, coarse rows in the concatenated numbering.
      EXPECT_EQ(P.IDBP(1)(1, 1), 1);
      // Slot 5 follows the four fine interior rows and holds part 1's first coarse row. That row
      // is number 1 on its level, so its concatenated number is the start of the level: 19 in the
      // first layout, 11 in the third.
      EXPECT_EQ(P.IDBP(1)(5, 1), hb.IMNA0[ix(h.lvcc[0])]);
      // Row 9 is the lowest fine row with a neighbour in another part in all three layouts.
      EXPECT_EQ(P.IDBPL(1)(1), 9);
      EXPECT_EQ(P.NMAX(1), P.IDBP(1).ld());
      // Only component 1 was listed, so the other five must still report no size.
      for (int b = 2; b <= 6; ++b) EXPECT_EQ(P.NMAX(b), 0);
    }
  }
}

// ---- synthetic hierarchies -------------------------------------------------------------

struct HierCase {
  int nsys;
  int np;
  int pattern;  // index into kLvccPatterns
  bool threeD;
  unsigned salt;  // 0: inherited parts, else random parts
};

class AmgCoarseHier : public AmgCoarseLists, public ::testing::WithParamInterface<HierCase> {};

// Grid sizes differ from one component to the next, so lists that land in the wrong component show
// up as wrong. Component 1 is 13 x 10 x 8 in 3D or 43 x 36 x 1 in 2D.
std::vector<std::array<int, 3>> gridsFor(int nsys, bool threeD) {
  std::vector<std::array<int, 3>> g;
  for (int b = 1; b <= nsys; ++b)
    g.push_back(threeD ? std::array<int, 3>{12 + b, 10, 8} : std::array<int, 3>{40 + 3 * b, 36, 1});
  return g;
}

// Runs marking and listing on a whole system, checks the marks and counts in between, and leaves
// the row-by-row check of the lists to checkLists.
TEST_P(AmgCoarseHier, ListsHoldEveryRowOnceAndSeparateTheParts) {
  const HierCase hc = GetParam();
  const Lvcc lvcc = amgtest::kLvccPatterns[static_cast<size_t>(hc.pattern)];
  SynthSystem s = amgtest::buildSystem(gridsFor(hc.nsys, hc.threeD), lvcc[4], hc.np);
  MarkRun run(s, hc.np, lvcc, 3);
  run.salt = hc.salt;
  run.prepare();
  // Copies taken before marking; IA is compared with them after marking and again after listing,
  // since both steps must hand the pattern back unchanged.
  std::vector<std::vector<int>> iaBefore;
  for (auto& c : s.comp) iaBefore.push_back(c.IA);
  ASSERT_TRUE(run.mark());
  for (int b = 1; b <= hc.nsys; ++b) {
    EXPECT_EQ(s.comp[ix(b)].IA, iaBefore[ix(b)]);
    for (int k = 1; k <= 5; ++k) {
      const int n = run.nslc[ix(k)][ix(b)];
      // Marking uses up the partition vectors: after a successful run none is left, neither for
      // long levels nor for those that never had one.
      EXPECT_FALSE(run.W.BKPGRAC(k, b).allocated());
      if (n <= 3) {
        // A level at or below the threshold keeps its one-element placeholder instead of a full
        // mark vector.
        EXPECT_EQ(run.W.IDC(k, b).size(), 1);
        continue;
      }
      // The counts add up to the rows; slot 129 counts the marks above 129.
      int sum = 0, above = 0;
      for (int p = 1; p <= 129; ++p) sum += run.W.NPC(k)(p, b);
      for (int i = 1; i <= n; ++i) above += run.W.IDC(k, b)(i) > 129;
      EXPECT_EQ(sum, n);
      EXPECT_EQ(run.W.NPC(k)(129, b), above);
    }
  }
  int err = 0;
  // A single component goes straight to ANBPIDBP, several go through the driver, so the suite
  // covers both ways in.
  if (hc.nsys == 1) {
    amg::ANBPIDBP(1, run.H(1), amg::componentMarks(run.W, 1), s.GPGRAPH.data(), run.lists(),
                  err);
  } else {
    amg::ANBPIDBPDRV(run.H, run.W, s.GPGRAPH.data(), run.lists(), err);
  }
  ASSERT_EQ(err, 0);
  for (int b = 1; b <= hc.nsys; ++b) {
    EXPECT_EQ(s.comp[ix(b)].IA, iaBefore[ix(b)]);
    checkLists(s, b, hc.np, lvcc, 3, run.parts);
  }
}

// Builds 54 cases: 6 system sizes, 3 part counts and 3 level patterns. As np is even, grid type
// and salt depend on nsys + pattern alone. For nsys 1 and pattern 2 the sum is 3: odd, so 2D, and
// divisible by 3, so random parts.
std::vector<HierCase> hierCases() {
  std::vector<HierCase> out;
  for (int nsys = 1; nsys <= 6; ++nsys)
    for (int np : {2, 4, 8})
      for (int pattern = 0; pattern < 3; ++pattern)
        out.push_back({nsys, np, pattern, (nsys + np + pattern) % 2 == 0,
                       (nsys + pattern) % 3 == 0 ? 5u : 0u});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Systems, AmgCoarseHier, ::testing::ValuesIn(hierCases()),
                         [](const auto& info) {
                           // gtest needs unique names made of letters, digits and underscores. The
                           // first three numbers already tell the cases apart; one system with 2
                           // parts and pattern 2 becomes S1P2L2g2r.
                           const HierCase& c = info.param;
                           return "S" + std::to_string(c.nsys) + "P" + std::to_string(c.np) +
                                  "L" + std::to_string(c.pattern) + (c.threeD ? "g3" : "g2") +
                                  (c.salt ? "r" : "i");
                         });

}  // namespace

namespace {

// Marks and lists a synthetic system in one go.
int markAndList(MarkRun& run) {
  run.prepare();
  // Returns the marking error without listing, because the lists are built from the marks. Zero
  // means that both steps succeeded.
  if (!run.mark()) return run.IDERROR;
  int err = 0;
  if (run.s.NSYS == 1) {
    amg::ANBPIDBP(1, run.H(1), amg::componentMarks(run.W, 1), run.s.GPGRAPH.data(),
                  run.lists(), err);
  } else {
    amg::ANBPIDBPDRV(run.H, run.W, run.s.GPGRAPH.data(), run.lists(), err);
  }
  return err;
}

// Two limits leave nothing listed, the other two leave just the fine level. The arrays get their
// full size in all four cases, so the size must not depend on the threshold.
TEST_F(AmgCoarseLists, ThresholdsStopTheListing) {
  SynthSystem s = amgtest::buildSystem({{30, 20, 1}}, 7, 4);
  const Lvcc lvcc = amgtest::kLvccPatterns[1];
  const int nF = s.comp[0].nF, r1 = s.comp[0].rows(lvcc[0]);
  struct Row {
    const char* what;
    int limit;
  };
  for (const Row& row : {Row{"fine level at the threshold", nF}, Row{"above it", nF + 5},
                         Row{"first coarse level at the threshold", r1},
                         Row{"between the first coarse level and the fine level", nF - 1}}) {
    SCOPED_TRACE(row.what);
    // Reset first, then the minimal allocation again, so that no list from the previous limit can
    // satisfy the checks below.
    amg::amgContextReset();
    int e = 0;
    amg::DMALLOCPARA(0, e);
    MarkRun run(s, 4, lvcc, row.limit);
    ASSERT_EQ(markAndList(run), 0);
    const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
    // Full sizes from every level's counts, whatever is listed.
    EXPECT_EQ(P.NBP(1).ld(), 8);
    EXPECT_EQ(P.NBP(1).columns(), 4);
    EXPECT_EQ(P.NMAX(1), P.IDBP(1).ld());
    EXPECT_GT(P.NMAX(1), 0);
    // A level equal to the limit counts as not listed, so nF behaves like nF + 5 and all lists
    // stay zero.
    if (row.limit >= nF) {
      for (int v : copyOf(P.NBP(1))) EXPECT_EQ(v, 0);
      for (int v : copyOf(P.IDBP(1))) EXPECT_EQ(v, 0);
      for (int v : copyOf(P.NBPL(1))) EXPECT_EQ(v, 0);
      for (int v : copyOf(P.IDBPL(1))) EXPECT_EQ(v, 0);
    } else {
      checkLists(s, 1, 4, lvcc, row.limit, run.parts);
      // The walk ends after the fine level. Later start positions are left at zero, not filled
      // with the end of the fine rows.
      for (int L = 3; L <= 8; ++L) EXPECT_EQ(P.NBPL(1)(L), 0);
    }
  }
}

// With one part no coupling can cross, so the start positions of the boundary list stay at 1
// throughout and the interior list takes all rows: 6 fine plus 5 levels of 3, 21 in total. The
// expected vectors of the layout are not used here.
TEST_F(AmgCoarseLists, OnePartHasNoBoundary) {
  HandLayout h{{2, 3, 4, 5, 6}, 6, {1, 1, 1, 1, 1, 1}, {{1, 2}, {2, 3}, {5, 6}}, {1, 1, 1},
               {}, {}};
  HandBuilt hb(h);
  amg::ListControls C;
  C.NP = 1;
  C.LVCC = h.lvcc.data();
  C.NLEV = 6;
  C.NROWLIM = 2;
  int err = 0;
  amg::ANBPIDBP01(1, 6, hb.IA.data(), hb.JA.data(), hb.IMXA0.data(), hb.IMNA0.data(), hb.M,
                  h.fineParts.data(), C, err);
  ASSERT_EQ(err, 0);
  const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
  EXPECT_EQ(P.NBPL(1)(1), 1);
  EXPECT_EQ(P.NBPL(1)(2), 1);
  EXPECT_EQ(P.NBPL(1)(7), 1);
  EXPECT_EQ(P.NMAX(1), 6 + 5 * 3);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(P.IDBP(1)(i, 1), i);
  // The fine rows fill slots 1 to 6, so slot 7 opens level 2, whose first concatenated row is also
  // 7.
  EXPECT_EQ(P.IDBP(1)(7, 1), hb.IMNA0[1]);
}

TEST_F(AmgCoarseLists, SkippedComponentsKeepTheirArrays) {
  SynthSystem s = amgtest::buildSystem({{20, 20, 1}, {22, 20, 1}, {24, 20, 1}}, 6, 4);
  // With four parts, -110 and -111 take component 2 out, while its neighbour -109 leaves it in and
  // must give complete lists.
  for (int st : {-110, -111, -109}) {
    SCOPED_TRACE(st);
    amg::amgContextReset();
    int e = 0;
    amg::DMALLOCPARA(0, e);
    // Taken after the minimal allocation and before the run, as the state a skipped component has
    // to keep.
    const ListsCopy minimal = listsOf(2);
    MarkRun run(s, 4, amgtest::kLvccPatterns[0], 3);
    run.status = {0, st, 0, 0, 0, 0};
    ASSERT_EQ(markAndList(run), 0);
    if (st == -109) {
      checkLists(s, 2, 4, run.lvcc, 3, run.parts);
    } else {
      EXPECT_EQ(listsOf(2).nbp, minimal.nbp);
      EXPECT_EQ(listsOf(2).idbpl, minimal.idbpl);
      EXPECT_EQ(amg::amgContext().AMGPARTN.NMAX(2), 0);
      for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(run.W.IDC(k, 2).size(), 1);
        for (int p = 1; p <= 129; ++p) EXPECT_EQ(run.W.NPC(k)(p, 2), 0);
      }
    }
    // Components on either side of the skipped one must be listed in full, so a skip may not end
    // the walk.
    checkLists(s, 1, 4, run.lvcc, 3, run.parts);
    checkLists(s, 3, 4, run.lvcc, 3, run.parts);
  }
}

TEST_F(AmgCoarseLists, NoComponentsDoNothing) {
  SynthSystem s = amgtest::buildSystem({{20, 20, 1}}, 6, 2);
  MarkRun run(s, 2, amgtest::kLvccPatterns[0], 3);
  run.prepare();
  // Set after prepare(), which works from the system's own count; the partition vectors therefore
  // exist and marking must still leave the marks and counts alone.
  run.C.NSYS = 0;
  ASSERT_TRUE(run.mark());
  for (int k = 1; k <= 5; ++k)
    for (int b = 1; b <= 6; ++b) {
      EXPECT_EQ(run.W.IDC(k, b).size(), 1);
      for (int p = 1; p <= 129; ++p) EXPECT_EQ(run.W.NPC(k)(p, b), 0);
    }
  const ListsCopy before = listsOf(1);
  amg::ListControls C = run.lists();
  C.NSYS = 0;
  int err = 0;
  amg::ANBPIDBPDRV(run.H, run.W, s.GPGRAPH.data(), C, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(listsOf(1), before);
}

// Marks and lists the same system twice with different team sizes and a different iopt2, then
// compares marks, counts and lists. Random parts come from the same salt in both passes, so the
// input is identical.
TEST_F(AmgCoarseLists, TeamSizeChangesNothing) {
  SynthSystem s = amgtest::buildSystem({{30, 20, 1}, {28, 20, 1}, {26, 22, 1}, {9, 8, 7}}, 7, 8);
  std::vector<std::vector<int>> marks[2];
  std::vector<std::vector<int>> counts[2];
  std::vector<ListsCopy> lists[2];
  for (int pass = 0; pass < 2; ++pass) {
    amg::amgContextReset();
    int e = 0;
    amg::DMALLOCPARA(0, e);
    MarkRun run(s, 8, amgtest::kLvccPatterns[1], 3);
    run.salt = 3;
    run.team = pass == 0 ? 6 : 4;
    run.iopt2 = pass == 0 ? 1 : 0;
    run.prepare();
    ASSERT_TRUE(run.mark());
    for (int k = 1; k <= 5; ++k) {
      counts[pass].push_back(copyOf(run.W.NPC(k)));
      for (int b = 1; b <= 4; ++b) marks[pass].push_back(copyOf(run.W.IDC(k, b)));
    }
    int err = 0;
    amg::ANBPIDBPDRV(run.H, run.W, s.GPGRAPH.data(), run.lists(), err);
    ASSERT_EQ(err, 0);
    for (int b = 1; b <= 4; ++b) lists[pass].push_back(listsOf(b));
  }
  EXPECT_EQ(marks[0], marks[1]);
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_TRUE(lists[0] == lists[1]);
}

// With one component, the system pattern and the component's own pattern describe the same rows,
// so ANBPIDBP01 and ANBPIDBP must agree entry for entry on each level pattern.
TEST_F(AmgCoarseLists, SystemPatternAndLevelOnePatternGiveOneLayout) {
  for (const Lvcc& lvcc : amgtest::kLvccPatterns) {
    SynthSystem s = amgtest::buildSystem({{24, 20, 3}}, lvcc[4], 4);
    ListsCopy got[2];
    for (int pass = 0; pass < 2; ++pass) {
      amg::amgContextReset();
      int e = 0;
      amg::DMALLOCPARA(0, e);
      MarkRun run(s, 4, lvcc, 3);
      run.prepare();
      ASSERT_TRUE(run.mark());
      int err = 0;
      const amg::ComponentMarks M = amg::componentMarks(run.W, 1);
      if (pass == 0) {
        amg::ANBPIDBP01(1, s.comp[0].nF, s.IASYS.data(), s.JASYS.data(), s.comp[0].IMXA0.data(),
                        s.comp[0].IMNA0.data(), M, s.GPGRAPH.data(), run.lists(), err);
      } else {
        amg::ANBPIDBP(1, run.H(1), M, s.GPGRAPH.data(), run.lists(), err);
      }
      ASSERT_EQ(err, 0);
      got[pass] = listsOf(1);
      checkLists(s, 1, 4, lvcc, 3, run.parts);
    }
    EXPECT_TRUE(got[0] == got[1]);
  }
}

// The first two labels fail ahead of the per-component work; the third fails inside it, at level 3
// of component 2, where partial results are checked.
TEST_F(AmgCoarseLists, MarkingFailuresKeepThePatternAndReportOnce) {
  SynthSystem s = amgtest::buildSystem({{30, 20, 1}, {28, 20, 1}, {26, 22, 1}}, 7, 4);
  struct Row {
    const char* label;
    bool inLoop;
  };
  for (const Row& row : {Row{"COARSEGP IDC1B1-IDC1B6 ... IDC5B1-IDC5B6", false},
                         Row{"COARSEGP NPC1-INPC6", false}, Row{"COARSEGP IDC3B2", true}}) {
    SCOPED_TRACE(row.label);
    MarkRun run(s, 4, amgtest::kLvccPatterns[1], 3);
    run.prepare();
    std::vector<std::vector<int>> iaBefore;
    for (auto& c : s.comp) iaBefore.push_back(c.IA);
    amgtest::expectOneFailure(
        stub, row.label, row.inLoop ? 1 : 3, [&] { EXPECT_FALSE(run.mark()); }, run.IDERROR);
    for (int b = 1; b <= 3; ++b) EXPECT_EQ(s.comp[ix(b)].IA, iaBefore[ix(b)]);
    if (row.inLoop) {
      // Component 2 stops at its third level, keeping its vector; the others are marked.
      EXPECT_EQ(run.W.IDC(2, 2).size(), run.nslc[1][1]);
      EXPECT_FALSE(run.W.IDC(3, 2).allocated());
      EXPECT_TRUE(run.W.BKPGRAC(3, 2).allocated());
      EXPECT_EQ(run.W.IDC(4, 2).size(), 1);
      EXPECT_EQ(run.W.IDC(3, 3).size(), run.nslc[2][2]);
    }
    // A failed run still holds vectors such as BKPGRAC(3, 2), so they are released before the next
    // label starts.
    run.W.release();
  }
}

TEST_F(AmgCoarseLists, ListFailuresRestoreThePatternAndStopTheWalk) {
  SynthSystem s = amgtest::buildSystem({{30, 20, 1}, {28, 20, 1}, {26, 22, 1}}, 6, 4);
  MarkRun run(s, 4, amgtest::kLvccPatterns[0], 3);
  run.prepare();
  // Read before any listing, while component 3 still has its minimal arrays.
  ASSERT_TRUE(run.mark());
  // Count the allocations of the walk once, then fail each in turn.
  const ListsCopy minimal3 = listsOf(3);
  int64_t n = 0;
  {
    int err = 0;
    const int64_t c0 = amg::allocCount();
    amg::ANBPIDBPDRV(run.H, run.W, s.GPGRAPH.data(), run.lists(), err);
    ASSERT_EQ(err, 0);
    n = amg::allocCount() - c0;
  }
  // Guards the loop below, which would pass without testing much if the walk hardly allocated.
  ASSERT_GT(n, 20);
  int64_t first2 = 0;  // allocations of components 1 and 2
  // Lists the two components one at a time to find where the walk passes from component 2 to 3.
  // This relies on a component needing the same number of allocations alone as within the driver.
  for (int b = 1; b <= 2; ++b) {
    int err = 0;
    const int64_t c0 = amg::allocCount();
    amg::ANBPIDBP(b, run.H(b), amg::componentMarks(run.W, b), s.GPGRAPH.data(), run.lists(), err);
    first2 += amg::allocCount() - c0;
  }
  const std::vector<int> ia2 = s.comp[1].IA;
  for (int64_t k = 1; k <= n; ++k) {
    SCOPED_TRACE(k);
    amg::amgContextReset();
    int e = 0;
    amg::DMALLOCPARA(0, e);
    const size_t before = stub.count();
    int err = 0;
    {
      amgtest::FailNext f(k);
      amg::ANBPIDBPDRV(run.H, run.W, s.GPGRAPH.data(), run.lists(), err);
    }
    EXPECT_EQ(err, 2001);
    // One failed allocation must give exactly one report, however deep in the walk it happens.
    EXPECT_EQ(stub.count(), before + 1);
    EXPECT_EQ(s.comp[1].IA, ia2);
    // A failure in component 1 or 2 leaves component 3 as the minimal allocation made it.
    if (k <= first2) {
      EXPECT_EQ(listsOf(3).nbp, minimal3.nbp);
    }
  }
}

}  // namespace

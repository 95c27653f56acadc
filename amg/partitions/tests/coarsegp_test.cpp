// The coarse-level partition driver: both ways of partitioning, the skip rules, the failures.
#include "partitions/coarsegp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "front/context.h"
#include "front/tests/amgfix.h"
#include "partitions/graph.h"
#include "partitions/storage.h"
#include "partitions/tests/coarsecheck.h"
#include "partitions/tests/hierfix.h"

namespace {

using amgtest::ix;
using amgtest::Lvcc;
using amgtest::SynthSystem;

// One COARSEGP call around a synthetic system, with the set-up's settings for the fields.
struct DriverRun {
  DriverRun(SynthSystem& sys, int np, Lvcc levels, int limit)
      : s(sys), NP(np), lvcc(levels), nrowlim(limit) {}
  // Held by reference: the system must outlive the run, and changes a test makes to it between
  // construction and run() take effect.
  SynthSystem& s;
  int NP;
  Lvcc lvcc;
  int nrowlim;
  // iopt1 becomes IOPT(1). With several components, 1 makes the coarse levels inherit the parts of
  // the whole-system partition and 0 has METIS cut each level.
  int iopt1 = 0, iopt2 = 0;
  int nthread = 8;
  int nthbk = 2;
  std::vector<int> status = std::vector<int>(6, 0);
  const int* gpgraph2 = nullptr;  // with NPGP != NP
  int npgp = 0;                   // 0: NP
  int ihalfmx = 0, ifinedp = 0;

  // Indexed by coarse-level slot first and component second. The zeros matter: components that the
  // driver passes over are expected to read 0 afterwards.
  std::array<std::array<int, 6>, 5> nslc{};
  std::array<int, 5> iopt{};
  std::array<int, 6> NTHBK{};
  // A value that is neither 0 nor the failure code 2001. A successful run must leave it alone, so
  // the tests expect -7 and would notice even a written 0.
  int IDERROR = -7;

  // The controls hold pointers into this object and the system, so both must stay in place during
  // the call. IOPT and NTHBK are rebuilt from the plain settings each time.
  void run() {
    amg::HierComponents H = s.views(status);
    if (s.NSYS == 1) H(1).ID = nullptr;  // one component never reads ID1
    iopt = {iopt1, iopt2, 0, 0, 0};
    NTHBK.fill(nthbk);
    amg::CoarseControls C;
    C.GPGRAPH = s.GPGRAPH.data();
    C.GPGRAPH2 = gpgraph2;
    C.NSYS = s.NSYS;
    C.LVCC = lvcc.data();
    C.NLEV = lvcc[4];
    C.NTHMRK = std::min(s.NSYS, nthread);
    C.NP = NP;
    C.NPGP = npgp == 0 ? NP : npgp;
    C.NTHREAD = nthread;
    C.NTHBK = NTHBK.data();
    C.IASYS = s.IASYS.data();
    C.JASYS = s.JASYS.data();
    C.IHALFMX = ihalfmx;
    C.IFINEDP = ifinedp;
    C.NEQ1 = s.comp[0].nF;
    C.IA1UB = static_cast<int>(s.comp[0].IA.size());
    C.JA1UB = static_cast<int>(s.comp[0].JA.size());
    C.NROWLIM = nrowlim;
    C.IOPT = iopt.data();
    for (int k = 1; k <= 5; ++k) C.NSLC[ix(k)] = nslc[ix(k)].data();
    amg::COARSEGP(C, H, IDERROR);
  }
  // The inherited parts of every coarse level above the threshold, for checkLists.
  std::map<std::pair<int, int>, std::vector<int>> inherited() const {
    // Keys are {slot k, component b}, the order in which checkLists() looks them up with at().
    // Levels of at most nrowlim rows get no entry, since checkLists() does not list them. The
    // parts come from the system as it stands at this call.
    std::map<std::pair<int, int>, std::vector<int>> parts;
    for (int b = 1; b <= s.NSYS; ++b)
      for (int k = 1; k <= 5; ++k)
        if (s.comp[ix(b)].rows(lvcc[ix(k)]) > nrowlim)
          parts[{k, b}] = amgtest::levelParts(s, b, lvcc[ix(k)], NP);
    return parts;
  }
};

// The lists of component b hold every row of every listed level once, and no interior row
// couples to an interior row of another part (what the partition-parallel smoothers need,
// whatever the partitioner chose).
void checkSeparation(const SynthSystem& s, int b, int NP, const Lvcc& lvcc, int nrowlim) {
  SCOPED_TRACE("component " + std::to_string(b));
  const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
  const amgtest::SynthComponent& c = s.comp[ix(b)];
  // Level 1 is checked whatever its size, while checkLists() leaves it out at or below the
  // threshold. The coarse levels stop at the first one that is too small.
  std::vector<int> levels = {1};
  for (int k = 1; k <= 5 && c.rows(lvcc[ix(k)]) > nrowlim; ++k) levels.push_back(lvcc[ix(k)]);
  for (int L : levels) {
    const int r0 = c.IMNA0[ix(L)], n = c.rows(L);
    // Coarse rows are stored in the component's running numbering. If a level starts at row 101,
    // the shift is 100 and stored row 105 becomes row 5 of the level.
    const int shift = L == 1 ? 0 : r0 - 1;
    // ix(n + 1) is n, so there is one slot per row. The start value -1 means not yet listed, which
    // lets the loops below catch both duplicates and gaps.
    std::vector<int> owner(ix(n + 1), -1);  // part of an interior row, 0 for a boundary row
    for (int p = 1; p <= NP; ++p)
      for (int q = P.NBP(b)(L, p); q < P.NBP(b)(L + 1, p); ++q) {
        const int i = P.IDBP(b)(q, p) - shift;
        // A fatal assertion, because the next lines index owner with i.
        ASSERT_TRUE(i >= 1 && i <= n);
        EXPECT_EQ(owner[ix(i)], -1);
        owner[ix(i)] = p;
      }
    for (int q = P.NBPL(b)(L); q < P.NBPL(b)(L + 1); ++q) {
      const int i = P.IDBPL(b)(q) - shift;
      ASSERT_TRUE(i >= 1 && i <= n);
      EXPECT_EQ(owner[ix(i)], -1);
      owner[ix(i)] = 0;
    }
    for (int i = 1; i <= n; ++i) ASSERT_NE(owner[ix(i)], -1) << "level " << L << " row " << i;
    const int end = c.levelEnd(L);
    for (int i = 1; i <= n; ++i) {
      const int r = r0 + i - 1;
      // The first entry of each row is passed over. The cap at the level's end matters for the
      // last row, whose following IA pointer can lie beyond the level's own entries.
      for (int q = c.IA[ix(r)] + 1; q < std::min(c.IA[ix(r + 1)], end); ++q) {
        const int j = c.JA[ix(q)] - r0 + 1;
        // A coupling to a boundary row (owner 0) may cross parts. Owners 2 and 0 pass; owners 2
        // and 3 fail.
        if (owner[ix(i)] > 0 && owner[ix(j)] > 0) {
          EXPECT_EQ(owner[ix(i)], owner[ix(j)]);
        }
      }
    }
  }
}

class AmgCoarsegp : public amgtest::AmgTest {
 protected:
  AmgCoarsegp() { fresh(); }
  // Gives the minimal lists in a clean context: one part, pointers all 1, NMAX 0. It is called
  // again inside loops so that lists of one run cannot satisfy the checks of the next, and the
  // skip and failure tests compare against this state.
  static void fresh() {
    amg::amgContextReset();
    int err = 0;
    amg::DMALLOCPARA(0, err);
    EXPECT_EQ(err, 0);
  }
};

// The first extent grows with the component (36, 38, 40 and so on), so the components differ in
// size and lists taken from the wrong one do not fit.
std::vector<std::array<int, 3>> grids(int nsys) {
  std::vector<std::array<int, 3>> g;
  for (int b = 1; b <= nsys; ++b) g.push_back({34 + 2 * b, 30, 1});
  return g;
}

struct WayCase {
  int nsys, np, pattern;
  bool metis;
};

class AmgCoarsegpWays : public AmgCoarsegp, public ::testing::WithParamInterface<WayCase> {};

TEST_P(AmgCoarsegpWays, ListsOfEveryComponentAndNothingLeftChanged) {
  const WayCase wc = GetParam();
  const Lvcc lvcc = amgtest::kLvccPatterns[static_cast<size_t>(wc.pattern)];
  SynthSystem s = amgtest::buildSystem(grids(wc.nsys), lvcc[4], wc.np);
  // The driver reaches the matrices through views of the system, so copies taken beforehand are
  // needed to show that IA and JA end up as they began.
  std::vector<std::vector<int>> ia, ja;
  for (const auto& c : s.comp) {
    ia.push_back(c.IA);
    ja.push_back(c.JA);
  }
  DriverRun run(s, wc.np, lvcc, 5);
  // One component inherits whatever IOPT(1) holds.
  run.iopt1 = (wc.metis || wc.nsys == 1) ? 0 : 1;
  run.run();
  EXPECT_EQ(run.IDERROR, -7);
  for (int b = 1; b <= 6; ++b)
    for (int k = 1; k <= 5; ++k)
      EXPECT_EQ(run.nslc[ix(k)][ix(b)], b <= wc.nsys ? s.comp[ix(b)].rows(lvcc[ix(k)]) : 0);
  for (int b = 1; b <= wc.nsys; ++b) {
    EXPECT_EQ(s.comp[ix(b)].IA, ia[ix(b)]);
    EXPECT_EQ(s.comp[ix(b)].JA, ja[ix(b)]);
    // The parts METIS picks are not predicted here, so only the separation property is checked.
    // Inherited parts can be computed independently, which allows an exact comparison of the
    // lists.
    if (wc.metis) {
      checkSeparation(s, b, wc.np, lvcc, 5);
    } else {
      amgtest::checkLists(s, b, wc.np, lvcc, 5, run.inherited());
    }
  }
}

// One component inherits in either case, so its METIS variant would only repeat a run. That leaves
// 9 cases for one component and 18 each for three and six, 45 in all.
std::vector<WayCase> wayCases() {
  std::vector<WayCase> out;
  for (int nsys : {1, 3, 6})
    for (int np : {2, 4, 8})
      for (int pattern = 0; pattern < 3; ++pattern)
        for (bool metis : {false, true})
          if (!(metis && nsys == 1)) out.push_back({nsys, np, pattern, metis});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Systems, AmgCoarsegpWays, ::testing::ValuesIn(wayCases()),
                         [](const auto& info) {
                           const WayCase& c = info.param;
                           // Gives names such as S3P4L1metis. GoogleTest needs them unique and
                           // made of letters, digits or underscores, hence no separators such as a
                           // hyphen.
                           return "S" + std::to_string(c.nsys) + "P" + std::to_string(c.np) +
                                  "L" + std::to_string(c.pattern) + (c.metis ? "metis" : "inh");
                         });

TEST_F(AmgCoarsegp, SecondWholeSystemPartitionServesBothPhases) {
  SynthSystem s = amgtest::buildSystem(grids(3), 7, 4);
  // GPGRAPH into 2 parts; GPGRAPH2 (the fixture's 4 slabs) must be the only source.
  std::vector<int> gp2 = s.GPGRAPH;
  // Maps parts 1, 2, 3, 4 to 2, 2, 1, 1. Halves in reversed order cannot be mistaken for the four
  // slabs, so any use of GPGRAPH for the parts shows up in the lists.
  for (int& v : s.GPGRAPH) v = 3 - (v + 1) / 2;
  DriverRun run(s, 4, amgtest::kLvccPatterns[1], 5);
  run.iopt1 = 1;
  run.npgp = 2;
  run.gpgraph2 = gp2.data();
  run.run();
  ASSERT_EQ(run.IDERROR, -7);
  // The expected parts are derived from the system, so it must hold the four-part vector again
  // before the checks. The swap has to wait until after the run.
  std::swap(s.GPGRAPH, gp2);
  for (int b = 1; b <= 3; ++b) amgtest::checkLists(s, b, 4, run.lvcc, 5, run.inherited());
}

TEST_F(AmgCoarsegp, GrptnometSerialAndParallelAgree) {
  // Three levels of 25000, 10001 or 10000, and 5000 rows; the map takes every other row.
  for (int mid : {10000, 10001}) {
    SCOPED_TRACE(mid);
    const int n1 = 25000, n3 = 5000;
    // All levels share one running numbering: for mid = 10000 they are rows 1 .. 25000, 25001 ..
    // 35000 and 35001 .. 40000.
    std::vector<int> first = {1, n1 + 1, n1 + mid + 1};
    std::vector<int> last = {n1, n1 + mid, n1 + mid + n3};
    std::vector<int> map(ix(last[2] + 1), 0);  // map(j) for the coarse rows j
    // Row 25001 maps to fine row 1 and row 25002 to fine row 3. Level 3 maps in the same way to
    // level 2, not directly to level 1.
    for (int j = first[1]; j <= last[1]; ++j) map[ix(j)] = 2 * (j - first[1]) + 1;
    for (int j = first[2]; j <= last[2]; ++j) map[ix(j)] = first[1] + 2 * (j - first[2]);
    std::vector<int> in(ix(n1 + 1));
    // The parts cycle through 3, 5, 2, 4, 1, so neighbouring rows always differ and an index off
    // by one gives a wrong part.
    for (int i = 1; i <= n1; ++i) in[ix(i)] = 1 + (i * 7) % 5;
    for (int nthr : {1, 6}) {
      int err = 0;
      std::vector<int> out2(ix(mid + 1), 0), out3(ix(n3 + 1), 0);
      amg::GRPTNOMET(1, n1, first.data(), last.data(), map.data(), in.data(), out2.data(), 1, 2,
                     nthr, 0, err);
      amg::GRPTNOMET(1, n1, first.data(), last.data(), map.data(), in.data(), out3.data(), 1, 3,
                     nthr, 0, err);
      EXPECT_EQ(err, 0);
      // Follows from the map: coarse row 2 comes from fine row 3 and must have its part, 2.
      for (int i = 1; i <= mid; ++i) ASSERT_EQ(out2[ix(i)], in[ix(2 * i - 1)]) << i;
      // Two levels down is one level applied twice.
      for (int i = 1; i <= n3; ++i) ASSERT_EQ(out3[ix(i)], out2[ix(2 * i - 1)]) << i;
      // The middle level on its own, one level down.
      std::vector<int> out3b(ix(n3 + 1), 0);
      // The row range is given in the running numbering, but the part vectors start at the level's
      // own first row, so out2 can be passed as it is.
      amg::GRPTNOMET(first[1], last[1], first.data(), last.data(), map.data(), out2.data(),
                     out3b.data(), 2, 3, nthr, 0, err);
      EXPECT_EQ(out3b, out3);
    }
  }
}

TEST_F(AmgCoarsegp, MetisSeesEachLevelOnItsOwn) {
  SynthSystem s = amgtest::buildSystem(grids(3), 6, 4);
  std::mutex m;
  std::vector<amg::KmetbkGraph> graphs;
  amg::setKmetbkGraphSeam([&](const amg::KmetbkGraph& g) {
    // The hook can be called from several threads at once, and push_back on a shared vector needs
    // the lock.
    std::lock_guard<std::mutex> lock(m);
    graphs.push_back(g);
  });
  DriverRun run(s, 4, amgtest::kLvccPatterns[0], 5);
  run.run();
  // The hook refers to the local mutex and vector, so it must be removed before they go out of
  // scope, and ahead of the assertion below, which can leave the test early.
  amg::setKmetbkGraphSeam(nullptr);
  ASSERT_EQ(run.IDERROR, -7);
  // The levels are cut at once: the graphs arrive in any order.
  using Graph = std::pair<std::vector<int>, std::vector<int>>;
  std::vector<Graph> expected, got;
  for (const amg::KmetbkGraph& G : graphs) got.emplace_back(G.xadj, G.adjncy);
  for (int b = 1; b <= 3; ++b)
    for (int k = 1; k <= 5; ++k) {
      const amgtest::SynthComponent& c = s.comp[ix(b)];
      const int L = run.lvcc[ix(k)];
      if (c.rows(L) <= 5) continue;
      // The graph of the level's own entries: its rows, its couplings, nothing of the
      // interpolation entries after the last row.
      const int r0 = c.IMNA0[ix(L)];
      // The expected graph is 0-based, with a leading 0 in xadj. In a level starting at row 101, a
      // coupling to column 103 becomes neighbour 2.
      std::vector<int> xadj = {0}, adj;
      for (int r = r0; r <= c.IMXA0[ix(L)]; ++r) {
        for (int q = c.IA[ix(r)] + 1; q < std::min(c.IA[ix(r + 1)], c.levelEnd(L)); ++q)
          adj.push_back(c.JA[ix(q)] - r0);
        xadj.push_back(static_cast<int>(adj.size()));
      }
      expected.emplace_back(std::move(xadj), std::move(adj));
    }
  // Sorting both sides removes the arrival order but keeps the number of graphs, so a missing,
  // extra or repeated graph still fails the comparison.
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

TEST_F(AmgCoarsegp, LevelsBeyondTheHierarchyHaveOneRow) {
  SynthSystem s = amgtest::buildSystem(grids(3), 4, 2);  // levels 5 and 6 do not exist
  for (bool metis : {false, true}) {
    fresh();
    DriverRun run(s, 2, amgtest::kLvccPatterns[0], 5);
    run.iopt1 = metis ? 0 : 1;
    run.run();
    ASSERT_EQ(run.IDERROR, -7);
    for (int b = 1; b <= 3; ++b) {
      EXPECT_EQ(run.nslc[3][ix(b)], 1);
      EXPECT_EQ(run.nslc[4][ix(b)], 1);
      if (!metis) {
        amgtest::checkLists(s, b, 2, run.lvcc, 5, run.inherited());
      }
      // Level 4 is the last that can be listed and slot 5 holds its end, so slot 6 is the first
      // that must be 0 in both ways.
      EXPECT_EQ(amg::amgContext().AMGPARTN.NBPL(b)(6), 0);
    }
  }
}

TEST_F(AmgCoarsegp, SkipRules) {
  SynthSystem s = amgtest::buildSystem(grids(3), 7, 4);
  // Status -110 and -111 pass a component over in every phase; -109 does not.
  for (int st : {-110, -111, -109}) {
    SCOPED_TRACE(st);
    fresh();
    // Taken right after fresh(), so it holds the minimal lists that a component passed over must
    // still have after the run.
    const amgtest::ListsCopy before = amgtest::listsOf(2);
    DriverRun run(s, 4, amgtest::kLvccPatterns[1], 5);
    run.iopt1 = 1;
    run.status = {0, st, 0, 0, 0, 0};
    run.run();
    ASSERT_EQ(run.IDERROR, -7);
    for (int k = 1; k <= 5; ++k)
      EXPECT_EQ(run.nslc[ix(k)][1], st == -109 ? s.comp[1].rows(run.lvcc[ix(k)]) : 0);
    if (st == -109) {
      amgtest::checkLists(s, 2, 4, run.lvcc, 5, run.inherited());
    } else {
      EXPECT_TRUE(amgtest::listsOf(2).nbp == before.nbp);
      EXPECT_EQ(amg::amgContext().AMGPARTN.NMAX(2), 0);
    }
  }
  // The part count decides: one thread with NTHBK 1 gives the lists of eight threads.
  std::vector<amgtest::ListsCopy> lists[2];
  // The passes differ in thread count, NTHBK and IOPT(2). IOPT(1) stays 0, so METIS cuts the
  // coarse levels, and equal lists also need its partitions not to depend on the threads.
  for (int pass = 0; pass < 2; ++pass) {
    fresh();
    DriverRun run(s, 4, amgtest::kLvccPatterns[1], 5);
    run.nthread = pass == 0 ? 1 : 8;
    run.nthbk = pass == 0 ? 1 : 3;
    run.iopt2 = pass == 0 ? 1 : 0;
    run.run();
    ASSERT_EQ(run.IDERROR, -7);
    for (int b = 1; b <= 3; ++b) lists[pass].push_back(amgtest::listsOf(b));
  }
  EXPECT_TRUE(lists[0] == lists[1]);
}

TEST_F(AmgCoarsegp, OneComponentBuilderChoice) {
  SynthSystem s = amgtest::buildSystem(grids(1), 7, 4);
  // A system pattern of diagonals only: ANBPIDBP01 finds no fine boundary rows, ANBPIDBP (the
  // level-1 pattern) does.
  std::vector<int> ia, ja;
  // One entry per row: row 3 has only entry 3, in column 3. The component's own matrix keeps its
  // couplings, so the two builders see different fine patterns.
  for (int i = 1; i <= s.comp[0].nF + 1; ++i) ia.push_back(i);
  for (int i = 1; i <= s.comp[0].nF; ++i) ja.push_back(i);
  s.IASYS = ia;
  s.JASYS = ja;
  struct Row {
    int ihalfmx, ifinedp;
    bool systemPattern;
  };
  // Only IHALFMX 0 together with IFINEDP 1 is expected to read the system pattern; the other three
  // combinations use the level-1 pattern.
  for (const Row& r : {Row{1, 1, false}, Row{0, 1, true}, Row{0, 0, false}, Row{1, 0, false}}) {
    SCOPED_TRACE(std::to_string(r.ihalfmx) + std::to_string(r.ifinedp));
    fresh();
    DriverRun run(s, 4, amgtest::kLvccPatterns[2], 5);
    run.ihalfmx = r.ihalfmx;
    run.ifinedp = r.ifinedp;
    run.run();
    ASSERT_EQ(run.IDERROR, -7);
    // Level 1 starts at position 1, so the pointer of level 2 less one is the number of fine
    // boundary rows; a pointer of 1 means none.
    const int fineBoundary = amg::amgContext().AMGPARTN.NBPL(1)(2) - 1;
    if (r.systemPattern) {
      EXPECT_EQ(fineBoundary, 0);
    } else {
      EXPECT_GT(fineBoundary, 0);
    }
  }
}

TEST_F(AmgCoarsegp, FailuresReleaseRestoreAndStop) {
  SynthSystem s = amgtest::buildSystem(grids(3), 7, 4);
  std::vector<std::vector<int>> ia;
  for (const auto& c : s.comp) ia.push_back(c.IA);
  // The KMETBK call for coarse level 3 of component 2 (levels above the threshold counted).
  int kmetbkCall = 0;
  // Adds one for each level of component 1 that gets partitioned. If all five do, the wanted call
  // is 5 + 3 = 8.
  for (int k = 1; k <= 5; ++k) kmetbkCall += s.comp[0].rows(amgtest::kLvccPatterns[1][ix(k)]) > 5;
  kmetbkCall += 3;
  struct Row {
    const char* label;
    int nth;
    bool metis;
    int lvcc;
  };
  // nth counts allocations under the same label. The KMETBK label names three arrays, so three
  // times the call number picks the last of that call: the 24th for call 8.
  const std::vector<Row> table = {
      {"COARSEGP BKPGRAC2B1", 1, false, 1}, {"COARSEGP BKPGRACTMP", 4, false, 1},
      {"GRPTNOMET GRAPHTMP", 2, false, 2},  {"COARSEGP NPC1-INPC6", 2, false, 1},
      {"COARSEGP IDC1B1-IDC1B6 ... IDC5B1-IDC5B6", 7, true, 1},
      {"COARSEGP BKPGRAC4B3", 1, true, 1},  {"KMETBK XADJ VWGT OPTIONS", 3 * kmetbkCall, true, 1},
      {"ANBPIDBP IDBP2", 1, true, 1},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.label);
    fresh();
    const amgtest::ListsCopy before = amgtest::listsOf(3);
    DriverRun run(s, 4, amgtest::kLvccPatterns[static_cast<size_t>(r.lvcc)], 5);
    run.iopt1 = r.metis ? 0 : 1;
    amgtest::expectOneFailure(stub, r.label, r.nth, [&] { run.run(); }, run.IDERROR);
    // IA must be back to its old contents on the failure path too, for every component and not
    // just the one whose allocation failed.
    for (int b = 1; b <= 3; ++b) EXPECT_EQ(s.comp[ix(b)].IA, ia[ix(b)]);
    // No later phase ran: component 3's lists are those of the minimal allocation.
    EXPECT_TRUE(amgtest::listsOf(3).nbp == before.nbp);
  }
}

}  // namespace

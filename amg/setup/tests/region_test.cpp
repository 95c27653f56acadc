// The side-by-side coarsening of several components and the level split with the coarsest
// factors: thread-count independence, per-component words and their merge, absent, diagonal
// and unfit components, repairs in one component, the split rows and where the LU runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <type_traits>
#include <vector>

#include "setup/compregion.h"
#include "setup/levelsplit.h"
#include "setup/tests/hierfix.h"

namespace {

using testsupport::SparseRows;

template <class T>
class AmgComponentRegion : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgComponentRegion, amgtest::Families);

// The scalar blocks of components 1 to 3, cut from one elasticity system; lumping moves their
// positive couplings into the diagonals, so each block is a level-1 matrix as loadLevel1 expects
// it.
struct ThreeComponents {
  std::vector<SparseRows> m;
  explicit ThreeComponents(int cubes) {
    const testsupport::GridSystem e = testsupport::boxElasticity(cubes, cubes, cubes);
    for (int k = 1; k <= 3; ++k)
      m.push_back(amgtest::lumped(testsupport::componentBlock(e.m, e.iu, k)));
  }
};

// The region over the given level-1 matrices (an empty one: the component has no equations).
template <class T>
struct RegionRun {
  amg::ComponentRegion<T> r;
  int iderror = 0;
  T mx = T(0), smx = T(0);
  typename amg::AmgPrec<T>::Sizing faciaw = 2.5;

  // Fills the shared context as well as r, so a test that builds a second run resets the context
  // first. IPORD is the identity: position k of the region is component k, held at index k - 1 of
  // comp and NTHSTUP.
  RegionRun(const std::vector<SparseRows>& ms, int threads, int nthstup) {
    amg::AmgContext& C = amg::amgContext();
    EXPECT_EQ(C.AMGPARTN.IPORD.allocate(6, "test IPORD"), 0);
    EXPECT_EQ(C.AMGPARTN.NTHBK.allocate(6, "test NTHBK"), 0);
    r.NSYS = static_cast<int>(ms.size());
    r.NTHREAD = threads;
    for (int k = 1; k <= r.NSYS; ++k) {
      const SparseRows& m = ms[k - 1];
      C.AMGPARTN.IPORD(k) = k;
      r.NTHSTUP[k - 1] = nthstup;
      amg::ComponentCoarsening<T>& c = r.comp[k - 1];
      c.N = m.n;
      // An empty matrix keeps its place in the order but gets no arrays and no capacities, which
      // is how a component without equations looks to the region.
      if (m.n == 0) continue;
      c.NNZ = m.nnz();
      // All levels share the same arrays. Level 1 takes the first nnz positions and n rows; the
      // remaining four nnz and two n are room for the weights and the coarser levels.
      c.NNZT = 5 * m.nnz();
      c.NROWT = 3 * m.n;
      c.NMINCRS = 30;
      c.IPOSCPL = 0;
      EXPECT_TRUE(amgtest::loadLevel1<T>(m, c.NNZT, c.NROWT, k));
    }
  }
  void run() { amg::setupComponents(r, iderror, mx, smx, faciaw); }
};

TYPED_TEST(AmgComponentRegion, ThreeComponentsDoNotDependOnTheThreadCount) {
  using T = TypeParam;
  const ThreeComponents e(8);
  std::vector<std::vector<amgtest::Snapshot>> all;
  // Region threads and threads per component: 1 and 2 are fewer than the three components, 3 gives
  // one each, 8 is more than there are components.
  for (const auto& [threads, inner] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 2},
                                                                       {8, 3}}) {
    SCOPED_TRACE(threads);
    amg::amgContextReset();
    RegionRun<T> run(e.m, threads, inner);
    run.run();
    EXPECT_EQ(run.iderror, 0);
    std::vector<amgtest::Snapshot> s;
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(run.r.comp[k - 1].ISTUP, 0);
      // With at least three levels the snapshots compare computed coarse levels, not just the
      // loaded matrix.
      EXPECT_GE(run.r.comp[k - 1].NLEV, 3);
      // Taken before the next pass resets the context, because the arrays belong to the context
      // and not to the run.
      s.push_back(amgtest::snapshotOf(run.r.comp[k - 1]));
    }
    all.push_back(s);
    EXPECT_GT(run.smx, T(0));
  }
  // The run with one thread, all[0], is the reference for the others.
  for (size_t i = 1; i < all.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(all[i][k] == all[0][k]) << i << " component " << k + 1;
}

TYPED_TEST(AmgComponentRegion, AbsentDiagonalAndUnfitComponents) {
  using T = TypeParam;
  const ThreeComponents e(8);
  // Component 2 has no equations: none of its arrays is touched.
  {
    RegionRun<T> run({e.m[0], SparseRows{}, e.m[2]}, 8, 2);
    run.run();
    EXPECT_EQ(run.iderror, 0);
    EXPECT_EQ(run.r.comp[0].ISTUP, 0);
    EXPECT_EQ(run.r.comp[2].ISTUP, 0);
    // No attempt counted: the coarsening was never started for this component.
    EXPECT_EQ(run.r.comp[1].attempts, 0);
    EXPECT_FALSE(amg::amgContext().AMGHIERIDX.IWF(2).allocated());
    EXPECT_FALSE(amgtest::values<T>().A(2).allocated());
  }
  // Component 2 does not coarsen: -111, IDERROR 0, the others are set up.
  {
    amg::amgContextReset();
    // The order must be even: row i pairs with i + 1 or i - 1, so an odd last row would point to a
    // column beyond the matrix.
    RegionRun<T> run({e.m[0], amgtest::unfitPairs(2400), e.m[2]}, 3, 1);
    // A leftover value: the 0 expected below must then come from the region itself.
    run.iderror = 77;
    run.run();
    EXPECT_EQ(run.iderror, 0);
    EXPECT_EQ(run.r.comp[1].ISTUP, amg::kStatNotSuitable);
    EXPECT_EQ(run.r.comp[1].LUFLAG, 1);
    EXPECT_EQ(run.r.comp[1].NLEV, 1);
    EXPECT_EQ(run.r.comp[0].ISTUP, 0);
    EXPECT_EQ(run.r.comp[2].ISTUP, 0);
    EXPECT_GE(run.r.comp[0].NLEV, 3);
  }
}

TYPED_TEST(AmgComponentRegion, ARepairInOneComponentSetsTheRegrownFlag) {
  using T = TypeParam;
  const ThreeComponents e(6);
  // The reference from a run with ample storage; its error word of 0 is asserted before the
  // snapshots are used.
  std::vector<amgtest::Snapshot> ample;
  {
    RegionRun<T> run(e.m, 1, 1);
    run.run();
    ASSERT_EQ(run.iderror, 0);
    for (int k = 1; k <= 3; ++k) ample.push_back(amgtest::snapshotOf(run.r.comp[k - 1]));
  }
  // Repeated because the interleaving of the threads can differ from pass to pass, and one pass
  // could miss a wrong merge of the error words.
  for (int rep = 0; rep < 50; ++rep) {
    SCOPED_TRACE(rep);
    amg::amgContextReset();
    RegionRun<T> run(e.m, 8, 2);
    // Component 3 with little value storage and a tiny factor.
    amg::ComponentCoarsening<T>& c = run.r.comp[2];
    // Set after the constructor has allocated 5 * nnz positions and before run(): only the
    // capacity the coarsening is told shrinks, to 20 positions beyond level 1.
    c.NNZT = c.NNZ + 20;
    c.REVLOPT = 0.5f;
    c.CMPLXLM = T(0.5f);
    run.run();
    // The merged word is 1 although only component 3 was regrown; the flags below tell which one
    // it was.
    ASSERT_EQ(run.iderror, 1);
    EXPECT_TRUE(c.regrown);
    EXPECT_FALSE(run.r.comp[0].regrown);
    EXPECT_FALSE(run.r.comp[1].regrown);
    // A repair may cost attempts but must not change the result, neither in the repaired component
    // nor in its neighbours.
    for (int k = 1; k <= 3; ++k)
      EXPECT_TRUE(amgtest::snapshotOf(run.r.comp[k - 1]) == ample[k - 1]) << "component " << k;
  }
}

// ---- level split and coarsest factors ----

template <class T>
class AmgLevelSplit : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgLevelSplit, amgtest::Families);

// The step on component 1 alone (IPORD 1): its status, level count, LU flag and threads; the
// other components' words stay as set here.
struct OneComponent {
  int nthstup[6] = {1, 1, 1, 1, 1, 1}, istup[6] = {}, nlev[6] = {1, 1, 1, 1, 1, 1},
      luflag[6] = {1, 1, 1, 1, 1, 1}, iderror = 0;
  OneComponent(int status, int levels, int flag, int threads) {
    istup[0] = status;
    nlev[0] = levels;
    luflag[0] = flag;
    nthstup[0] = threads;
  }
  template <class T>
  void run(int team, int mode) {
    amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
    // The context outlives this object, so the order array may already be there.
    if (!P.IPORD.allocated()) P.IPORD.allocate(6, "test IPORD");
    P.IPORD(1) = 1;
    // The step reads and writes the words through Six, so a changed LU flag is seen in luflag[0]
    // after the call.
    amg::RCDAMG<T>(nthstup, 1, team, mode,
                   amg::Six<int>(istup[0], istup[1], istup[2], istup[3], istup[4], istup[5]),
                   amg::Six<int>(nlev[0], nlev[1], nlev[2], nlev[3], nlev[4], nlev[5]),
                   amg::Six<int>(luflag[0], luflag[1], luflag[2], luflag[3], luflag[4],
                                 luflag[5]),
                   0, iderror, nullptr);
  }
};

// Replaces the factorisation: it notes where it was called and reports a chosen pivot result, but
// computes no factors. The members are static because the routine is installed as a plain function
// pointer; tests clear calls and set result before each use.
template <class T>
struct LuLog {
  static inline std::vector<std::pair<int, int>> calls;  // (component, level)
  static inline int result = 0;
  static void factor(const T*, const int*, const int*, const int*, const int*, const int&,
                     const int& NLEV, const int& K, int& IZPIV, const int&, int&) {
    calls.emplace_back(K, NLEV);
    IZPIV = result;
  }
};

TYPED_TEST(AmgLevelSplit, SmoothedRowsSplitAndTheLuRunsWhereAllowed) {
  using T = TypeParam;
  const SparseRows m = testsupport::gridLaplacian(40, 40, 1).m;
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    amg::amgContextReset();
    amgtest::Component<T> h(m, 5 * m.nnz(), 3 * m.n);
    h.c.NMINCRS = 30;
    // Mode 3 is coarsened with ITRMOD 2; only the split and smoothedLevel below see the 3.
    h.c.ITRMOD = mode == 3 ? 2 : mode;
    h.run();
    ASSERT_EQ(h.c.ISTUP, 0);
    const int L = h.c.NLEV;
    ASSERT_GE(L, 5);
    // Every row of every level before the split, and the weights.
    std::vector<std::multiset<std::pair<int, uint64_t>>> before;
    // A row as an unordered set, since the split may move entries within it. Values are compared
    // by their bits, so even a rounding change or a changed sign of zero would show.
    const auto entriesOf = [&](int l, int i) {
      std::multiset<std::pair<int, uint64_t>> s;
      for (int p = h.ia(i); p < h.rowEnd(l, i); ++p)
        s.emplace(h.ja(p), std::bit_cast<amgtest::Bits<T>>(h.a(p)));
      return s;
    };
    for (int l = 1; l <= L; ++l)
      for (int i = h.imna0(l); i <= h.imxa0(l); ++i) before.push_back(entriesOf(l, i));
    std::vector<std::pair<int, T>> weights;
    // The weights of level 1 lie between its last row and the first row of level 2. They are kept
    // in order, because the split must not touch them.
    for (int p = h.iwf(1); p < h.ia(h.imna0(2)); ++p) weights.emplace_back(h.ja(p), h.a(p));
    const std::vector<int> ia(h.X().IA(1).data(), h.X().IA(1).data() + h.imxa0(L) + 1);
    const int coarsestStart = h.ia(h.imna0(L));
    std::vector<T> coarsest;
    for (int p = coarsestStart; p < h.ia(h.imxa0(L) + 1); ++p) coarsest.push_back(h.a(p));

    amg::CoarsestLuGuard<T> lu;
    lu.routines().factor = &LuLog<T>::factor;
    LuLog<T>::calls.clear();
    LuLog<T>::result = 0;
    OneComponent run(0, L, 2, 3);
    run.run<T>(2, mode);
    EXPECT_EQ(run.iderror, 0);
    EXPECT_EQ(LuLog<T>::calls, (std::vector<std::pair<int, int>>{{1, L}}));
    // LEND has an entry for each row of every level but the coarsest.
    EXPECT_EQ(h.X().LEND(1).size(), h.imxa0(L - 1));
    size_t r = 0;
    for (int l = 1; l <= L; ++l) {
      const bool smoothed = l < L && amg::smoothedLevel(mode, l);
      const bool compacted = amg::injectionCompacted(h.X().IMNA0(1).data(),
                                                     h.X().IMXA0(1).data(), h.c.ITRMOD, l, L,
                                                     h.c.NMINCRS, h.c.NLEVMX);
      // r steps in the loop header so that it stays in line with the flat list before, even where
      // a compacted level is skipped.
      for (int i = h.imna0(l); i <= h.imxa0(l); ++i, ++r) {
        if (compacted) continue;
        EXPECT_EQ(entriesOf(l, i), before[r]) << "row " << i;
        if (!smoothed) continue;
        // Layout after the split: diagonal at d, then the columns below i up to position LEND(i),
        // then those above. With i = 7, d = 20 and LEND = 22, positions 21 and 22 hold columns
        // below 7 and 23 onwards columns above. Without lower columns LEND does not exceed d.
        const int d = h.ia(i), lend = h.X().LEND(1)(i);
        EXPECT_EQ(h.ja(d), i);
        for (int p = d + 1; p < h.rowEnd(l, i); ++p)
          EXPECT_EQ(h.ja(p) < i, p <= lend) << "row " << i << " position " << p;
      }
    }
    for (size_t q = 0; q < weights.size(); ++q) {
      EXPECT_EQ(h.ja(h.iwf(1) + static_cast<int>(q)), weights[q].first);
      EXPECT_EQ(h.a(h.iwf(1) + static_cast<int>(q)), weights[q].second);
    }
    // Entries move only within their rows, so the row starts stay as they were.
    EXPECT_EQ(std::vector<int>(h.X().IA(1).data(), h.X().IA(1).data() + h.imxa0(L) + 1), ia);
    for (size_t q = 0; q < coarsest.size(); ++q)
      EXPECT_EQ(h.a(coarsestStart + static_cast<int>(q)), coarsest[q]);
  }
}

// With the library's factorisation: the flag stays, and the factors solve the coarsest level
// (its rows read from the hierarchy, the product formed densely here).
TYPED_TEST(AmgLevelSplit, TheLibraryFactorsSolveTheCoarsestLevel) {
  using T = TypeParam;
  const SparseRows m = testsupport::gridLaplacian(40, 40, 1).m;
  amg::amgContextReset();
  amgtest::Component<T> h(m, 5 * m.nnz(), 3 * m.n);
  h.c.NMINCRS = 30;
  h.c.ITRMOD = 2;
  h.run();
  ASSERT_EQ(h.c.ISTUP, 0);
  const int L = h.c.NLEV, first = h.imna0(L), n = h.rows(L);
  ASSERT_GE(n, 2);
  OneComponent run(0, L, 2, 2);
  run.run<T>(1, 2);
  EXPECT_EQ(run.iderror, 0);
  EXPECT_EQ(run.luflag[0], 2);
  // b = A_L x for x(i) = 1 + i/n, then the solve in place.
  std::vector<double> x(n), b(n, 0.0);
  // The entries differ, for n = 4 they are 1, 1.25, 1.5 and 1.75; a constant vector would hide a
  // solution returned in the wrong order.
  for (int i = 0; i < n; ++i) x[i] = 1.0 + static_cast<double>(i) / n;
  // Columns are row numbers of the whole hierarchy; subtracting first turns them into positions in
  // x.
  for (int i = first; i <= h.imxa0(L); ++i)
    for (const auto& [j, v] : h.row(L, i)) b[i - first] += v * x[j - first];
  std::vector<T> y(b.begin(), b.end());
  amg::AmgLuFacGroup& F = amg::amgContext().AMGLUFAC;
  const auto solve = [&](auto* v) {
    if constexpr (std::is_same_v<T, float>)
      amg::SCMLUSOLVE(F.AU(1).data(), F.AL(1).data(), F.IAU(1).data(), F.JAU(1).data(),
                      F.IAL(1).data(), F.JAL(1).data(), v, n, F.IPVT(1).data());
    else
      amg::DCMLUSOLVE(F.AU(1).data(), F.AL(1).data(), F.IAU(1).data(), F.JAU(1).data(),
                      F.IAL(1).data(), F.JAL(1).data(), v, n, F.IPVT(1).data());
  };
  solve(y.data());
  const double tol = amgtest::kSingle<T> ? 1e-4 : 1e-11;
  for (int i = 0; i < n; ++i) EXPECT_NEAR(static_cast<double>(y[i]), x[i], tol) << "row " << i;
}

TYPED_TEST(AmgLevelSplit, StatusAndLuFlagTable) {
  using T = TypeParam;
  // izpiv is what the recording factorisation reports; split and lu tell whether LEND is rebuilt
  // and the factorisation called.
  struct Case {
    const char* what;
    int istup, nlev, luflag, izpiv;
    bool split, lu;
    int luflagOut;
  };
  // An unsuitable component is still split on its single level but not factorised. A component
  // with one level is factorised without a split. Flag 1 rules the LU out, and a nonzero pivot
  // report turns flag 2 into 1.
  const std::vector<Case> cases = {
      {"diagonal", -110, 1, 2, 0, false, false, 2},
      {"not suitable", -111, 1, 1, 0, true, false, 1},
      {"one level", 0, 1, 2, 0, false, true, 2},
      {"smoothed coarsest", 0, 4, 1, 0, true, false, 1},
      {"zero pivot", 0, 4, 2, 3, true, true, 1},
  };
  const SparseRows m = testsupport::gridLaplacian(50, 50, 1).m;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    amg::amgContextReset();
    amgtest::Component<T> h(m, 5 * m.nnz(), 3 * m.n);
    h.c.NMINCRS = 30;
    h.run();
    ASSERT_EQ(h.c.ISTUP, 0);
    // A single entry as a marker: the size stays 1 unless the split allocates LEND anew.
    amg::amgContext().AMGHIERIDX.LEND(1).allocate(1, "test LEND");
    amg::CoarsestLuGuard<T> lu;
    lu.routines().factor = &LuLog<T>::factor;
    LuLog<T>::calls.clear();
    LuLog<T>::result = k.izpiv;
    // Status and level count come from the case, not from the hierarchy just built, so one matrix
    // serves all rows of the table.
    OneComponent run(k.istup, k.nlev, k.luflag, 2);
    run.run<T>(1, 0);
    EXPECT_EQ(h.X().LEND(1).size() > 1, k.split);
    if (k.split) {
      // The last split level is 1 for status -111, giving the 2500 rows of the grid, and level 3
      // for the cases with four levels.
      EXPECT_EQ(h.X().LEND(1).size(), h.imxa0(std::max(k.istup == -111 ? 1 : k.nlev - 1, 1)));
    }
    EXPECT_EQ(LuLog<T>::calls.size(), k.lu ? 1u : 0u);
    EXPECT_EQ(run.luflag[0], k.luflagOut);
  }
}

}  // namespace

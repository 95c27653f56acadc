// The partition steps of the set-up: the boundary rows regrouped by partition, the boundary
// blocks, the restriction tables by coarse row, and the steps in the drivers' order.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "front/context.h"
#include "partitions/storage.h"
#include "partitions/tests/coarsecheck.h"
#include "partitions/tests/hierfix.h"
#include "setup/bkblocks.h"
#include "setup/bkreorder.h"
#include "setup/partsteps.h"
#include "setup/pprestc.h"
#include "setup/tests/families.h"
#include "setup/tests/partfix.h"

namespace {

using amgtest::arrayOf;
using amgtest::ix;
using amgtest::Lvcc;
using amgtest::SynthComponent;
using amgtest::SynthSystem;

// The transfer modes' smoothed levels, written out.
bool smoothedInTest(int mode, int L) {
  if (mode == 0) return true;
  if (mode == 1) return L != 2;
  if (mode == 2) return L % 2 == 1;
  return false;
}

// Component k's hierarchy before the steps.
template <class T>
struct Before {
  std::vector<T> A;
  std::vector<int> JA, IA, IWF;
};
template <class T>
Before<T> before(int k) {
  const amg::AmgHierIdxGroup& H = amg::amgContext().AMGHIERIDX;
  return {arrayOf(amgtest::values<T>().A(k)), arrayOf(H.JA(k)), arrayOf(H.IA(k)),
          arrayOf(H.IWF(k))};
}

std::vector<int> boundaryOf(int k, int L) {
  const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
  std::vector<int> rows;
  for (int e = P.NBPL(k)(L); e < P.NBPL(k)(L + 1); ++e) rows.push_back(P.IDBPL(k)(e));
  return rows;
}

// The rule of the regrouped rows applied to the hierarchy before: for every boundary row of a
// level in LEVELS, the diagonal, the couplings to boundary rows of the level, the others, each
// group in its old order; IBKEND and LEND as the rule gives them; everything else unchanged.
template <class T>
void expectRegrouped(int k, const SynthComponent& c, const Before<T>& b0,
                     const std::vector<int>& levels) {
  const amg::AmgContext& X = amg::amgContext();
  std::vector<T> a = b0.A;
  std::vector<int> ja = b0.JA;
  std::vector<int> lend = std::vector<int>(arrayOf(X.AMGHIERIDX.LEND(k)).size(), -7);
  for (int L : levels) {
    SCOPED_TRACE("level " + std::to_string(L));
    const std::vector<int> rows = boundaryOf(k, L);
    const std::set<int> B(rows.begin(), rows.end());
    for (size_t t = 0; t < rows.size(); ++t) {
      const int e = X.AMGPARTN.NBPL(k)(L) + static_cast<int>(t);
      const int r = rows[t];
      const int d = c.IA[ix(r)];
      const int end = std::min(c.IA[ix(r + 1)], c.levelEnd(L)) - 1;
      std::vector<int> order;
      for (int j = d + 1; j <= end; ++j)
        if (B.count(b0.JA[ix(j)])) order.push_back(j);
      const int same = static_cast<int>(order.size());
      for (int j = d + 1; j <= end; ++j)
        if (!B.count(b0.JA[ix(j)])) order.push_back(j);
      for (size_t q = 0; q < order.size(); ++q) {
        a[ix(d + 1 + static_cast<int>(q))] = b0.A[ix(order[q])];
        ja[ix(d + 1 + static_cast<int>(q))] = b0.JA[ix(order[q])];
      }
      EXPECT_EQ(X.AMGPARTN.IBKEND(k)(e), d + same) << "row " << r;
      if (r <= static_cast<int>(lend.size())) lend[ix(r)] = end;
    }
  }
  EXPECT_EQ(arrayOf(amgtest::values<T>().A(k)), a);
  EXPECT_EQ(arrayOf(X.AMGHIERIDX.JA(k)), ja);
  EXPECT_EQ(arrayOf(X.AMGHIERIDX.IA(k)), b0.IA);
  EXPECT_EQ(arrayOf(X.AMGHIERIDX.IWF(k)), b0.IWF);
  EXPECT_EQ(arrayOf(X.AMGHIERIDX.LEND(k)), lend);
}

template <class T>
const amg::Alloc1<T>& blockValues(int k) {
  if constexpr (amgtest::kSingle<T>)
    return amg::amgContext().AMGBLKMTX.ADLBK(k);
  else
    return amg::amgContext().AMGBLKMTX.AADLBK(k);
}

// The blocks of component k on LEVELS against the hierarchy before the regrouping: row e is
// the diagonal, then the couplings to boundary rows of the level in their old order with
// columns as boundary entries; the block times a vector equals the dense boundary block of the
// level matrix times it.
template <class T>
void expectBlocks(int k, const SynthComponent& c, const Before<T>& b0,
                  const std::vector<int>& levels) {
  const amg::AmgContext& X = amg::amgContext();
  const amg::AmgBlkMtxGroup& B = X.AMGBLKMTX;
  const amg::Alloc1<T>& AD = blockValues<T>(k);
  const double tol = amgtest::kSingle<T> ? 1e-5 : 1e-13;
  int q = 0;
  for (int L : levels) {
    SCOPED_TRACE("level " + std::to_string(L));
    const std::vector<int> rows = boundaryOf(k, L);
    const int e0 = X.AMGPARTN.NBPL(k)(L);
    std::map<int, int> entry;
    for (size_t t = 0; t < rows.size(); ++t) entry[rows[t]] = e0 + static_cast<int>(t);
    std::vector<double> x(rows.size());
    for (size_t t = 0; t < x.size(); ++t) x[t] = std::sin(1.0 + static_cast<double>(t));
    for (size_t t = 0; t < rows.size(); ++t) {
      const int e = e0 + static_cast<int>(t), r = rows[t];
      const int d = c.IA[ix(r)];
      const int end = std::min(c.IA[ix(r + 1)], c.levelEnd(L)) - 1;
      ASSERT_EQ(B.IADLBK(k)(e), q + 1);
      ++q;
      EXPECT_EQ(AD(q), b0.A[ix(d)]);
      EXPECT_EQ(B.JADLBK(k)(q), e);
      double dense = static_cast<double>(b0.A[ix(d)]) * x[t], mag = std::fabs(dense);
      for (int j = d + 1; j <= end; ++j) {
        auto it = entry.find(b0.JA[ix(j)]);
        if (it == entry.end()) continue;
        ++q;
        EXPECT_EQ(AD(q), b0.A[ix(j)]);
        EXPECT_EQ(B.JADLBK(k)(q), it->second);
        const double term = static_cast<double>(b0.A[ix(j)]) * x[ix(it->second - e0 + 1)];
        dense += term;
        mag += std::fabs(term);
      }
      double prod = 0.0;
      const int stop = t + 1 < rows.size() ? B.IADLBK(k)(e + 1) : q + 1;
      for (int p = B.IADLBK(k)(e); p < stop; ++p)
        prod += static_cast<double>(AD(p)) * x[ix(B.JADLBK(k)(p) - e0 + 1)];
      EXPECT_NEAR(prod, dense, tol * mag) << "row " << r;
    }
    EXPECT_EQ(B.IADLBK(k)(X.AMGPARTN.NBPL(k)(L + 1)), q + 1);
  }
  EXPECT_EQ(static_cast<int>(AD.size()), q);
  EXPECT_EQ(static_cast<int>(B.JADLBK(k).size()), q);
}

// The levels of component k (partitioned, status 0) the steps regroup: smoothed, listed and
// with more than NBPLIM boundary rows, down to the deepest listed level.
std::vector<int> regroupedLevels(int k, int mode, int nbplim, int deepest) {
  const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
  std::vector<int> out;
  for (int L = 1; L <= deepest; ++L)
    if (smoothedInTest(mode, L) && P.NBPL(k)(L + 1) - P.NBPL(k)(L) > nbplim) out.push_back(L);
  return out;
}

int deepestListed(const SynthComponent& c, const Lvcc& lvcc, int nrowlim) {
  int X = 1;
  for (int L : lvcc)
    if (c.rows(L) > nrowlim) X = L;
  return X;
}

// The restriction tables of component k against the weight rows: for every covered level and
// every coarse row, the weight entries that name it (w ascending, then position), with weight,
// weight row and F point; the restriction of a vector equals the transpose of the interpolation
// applied densely.
template <class T>
void expectTables(int k, const SynthComponent& c, const Before<T>& b0, int ntrlim) {
  const amg::AmgContext& X = amg::amgContext();
  const amg::AmgTransfGroup& R = X.AMGTRANSF;
  const amg::Alloc1<T>& ARC = [&]() -> const amg::Alloc1<T>& {
    if constexpr (amgtest::kSingle<T>) return R.ARC(k); else return R.AARC(k);
  }();
  const int lo = c.IMNA0[1];
  EXPECT_EQ(R.IWTSTR(k), lo);
  EXPECT_EQ(R.IWTEND(k), c.IMXA0[ix(c.depth)] + 1);
  ASSERT_EQ(R.IWT(k).lbound(), lo);
  EXPECT_EQ(R.IWT(k)(lo), 1);
  int total = 0, lc = 0;
  for (int L = 1; L <= c.depth - 1; ++L) {
    if (c.rows(L + 1) - 1 <= ntrlim) continue;
    SCOPED_TRACE("level " + std::to_string(L));
    lc = L + 1;
    std::map<int, std::vector<std::pair<int, int>>> byRow;  // coarse row -> (w, p)
    int entries = 0;
    for (int w = c.IMNAW[ix(L)]; w <= c.IMXAW[ix(L)]; ++w) {
      const int end = w == c.IMXAW[ix(L)] ? c.IA[ix(c.IMXA0[ix(L)] + 1)] : b0.IWF[ix(w + 1)];
      for (int p = b0.IWF[ix(w)]; p < end; ++p) {
        byRow[b0.JA[ix(p)]].push_back({w, p});
        ++entries;
      }
    }
    int lengths = 0;
    for (int j = c.IMNA0[ix(L + 1)]; j <= c.IMXA0[ix(L + 1)]; ++j) {
      const std::vector<std::pair<int, int>>& want = byRow[j];
      ASSERT_EQ(R.IWT(k)(j + 1) - R.IWT(k)(j), static_cast<int>(want.size())) << "row " << j;
      lengths += static_cast<int>(want.size());
      double sum = 0.0, ref = 0.0;
      for (size_t t = 0; t < want.size(); ++t) {
        const int pos = R.IWT(k)(j) + static_cast<int>(t);
        EXPECT_EQ(R.JRC(k)(pos), want[t].first);
        EXPECT_EQ(ARC(pos), b0.A[ix(want[t].second)]);
        EXPECT_EQ(R.IKF(k)(pos), b0.IWF[ix(c.nF + 1 + want[t].first)]);
        sum += static_cast<double>(ARC(pos)) * std::cos(R.JRC(k)(pos));
        ref += static_cast<double>(b0.A[ix(want[t].second)]) * std::cos(want[t].first);
      }
      EXPECT_EQ(sum, ref);
    }
    EXPECT_EQ(lengths, entries);
    total += entries;
  }
  EXPECT_EQ(static_cast<int>(ARC.size()), total);
  if (lc > 0) {
    EXPECT_EQ(R.IWT(k).ubound(), c.IMXA0[ix(lc)] + 1);
    EXPECT_EQ(R.IWT(k)(c.IMXA0[ix(lc)] + 1) - 1, total);
  } else {
    EXPECT_EQ(R.IWT(k).size(), 2);
  }
  EXPECT_EQ(arrayOf(X.AMGHIERIDX.IWF(k)), b0.IWF);
}

template <class T>
class AmgBoundaryRows : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgBoundaryRows, amgtest::Families);

// A 2-D grid of 12 × 6 points cut into 2 or 4 strips along x: the boundary rows, listed in the
// test, are the points with a neighbour in another strip. Level 1 is regrouped on 1, 3 and 8
// threads; the weights behind the level stay where they are.
TYPED_TEST(AmgBoundaryRows, HandMadeStripsFollowTheRule) {
  using T = TypeParam;
  for (int strips : {2, 4}) {
    for (int nthr : {1, 3, 8}) {
      SCOPED_TRACE(std::to_string(strips) + " strips, " + std::to_string(nthr) + " threads");
      amg::amgContextReset();
      int err = 0;
      amg::DMALLOCPARA(0, err);
      const SynthComponent c = amgtest::buildComponent({12, 6, 1}, 2, 0);
      amgtest::loadComponent<T>(1, c, 11u + static_cast<unsigned>(strips));
      auto strip = [&](int r) { return 1 + ((r - 1) % 12) * strips / 12; };
      std::vector<int> rows;
      for (int r = 1; r <= c.nF; ++r) {
        bool cross = false;
        for (int j = c.IA[ix(r)] + 1; j < std::min(c.IA[ix(r + 1)], c.levelEnd(1)); ++j)
          cross = cross || strip(c.JA[ix(j)]) != strip(r);
        if (cross) rows.push_back(r);
      }
      amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
      amgtest::putArray(P.NBPL(1), {1, static_cast<int>(rows.size()) + 1, 0});
      amgtest::putArray(P.IDBPL(1), rows);
      amgtest::putArray(P.IBKEND(1), std::vector<int>(rows.size(), 0));
      const Before<T> b0 = before<T>(1);
      amg::AmgHierIdxGroup& H = amg::amgContext().AMGHIERIDX;
      const int X = 1, mode = 0, nbplim = 0;
      amg::REARRABKC<T>(amgtest::values<T>().A(1).data(), H.IA(1).data(), H.JA(1).data(),
                        H.IMNA0(1).data(), H.IMXA0(1).data(), H.IWF(1).data(),
                        H.IMNAW(1).data(), X, mode, P.IDBPL(1).data(), P.NBPL(1).data(), nbplim,
                        P.IBKEND(1).data(), nthr, H.LEND(1).data(),
                        static_cast<int>(H.LEND(1).size()), 0, err);
      EXPECT_EQ(err, 0);
      expectRegrouped<T>(1, c, b0, {1});
      // Some rows must have both groups, or the test shows nothing.
      int mixed = 0;
      for (size_t t = 0; t < rows.size(); ++t) {
        const int r = rows[t], e = static_cast<int>(t) + 1;
        const int end = std::min(c.IA[ix(r + 1)], c.levelEnd(1)) - 1;
        mixed += P.IBKEND(1)(e) > c.IA[ix(r)] && P.IBKEND(1)(e) < end;
      }
      EXPECT_GT(mixed, 4);
    }
  }
}

// Boundary lists of special shape: no two boundary rows coupled (a checkerboard: every row's
// same block is empty and the blocks are diagonals), every row a boundary row (the same block
// is the whole row), a scattered list (both groups of several entries, so their order shows),
// and a level at the threshold (not touched).
TYPED_TEST(AmgBoundaryRows, SpecialListsAndTheThreshold) {
  using T = TypeParam;
  struct Case {
    const char* name;
    int nbplim;
    int pick;  // 0 checkerboard, 1 every row, 2 scattered
  };
  for (const Case& cs : {Case{"checkerboard", 0, 0}, Case{"every row", 0, 1},
                         Case{"scattered", 3, 2}, Case{"at the threshold", 36, 0}}) {
    SCOPED_TRACE(cs.name);
    amg::amgContextReset();
    int err = 0;
    amg::DMALLOCPARA(0, err);
    const SynthComponent c = amgtest::buildComponent({8, 9, 1}, 2, 0);
    amgtest::loadComponent<T>(1, c, 5u);
    std::vector<int> rows;
    for (int r = 1; r <= c.nF; ++r) {
      const int x = (r - 1) % 8, y = (r - 1) / 8;
      if (cs.pick == 1 || (cs.pick == 0 && (x + y) % 2 == 0) || (cs.pick == 2 && (r * 7) % 5 < 2))
        rows.push_back(r);
    }
    amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
    const int n = static_cast<int>(rows.size());
    amgtest::putArray(P.NBPL(1), {1, n + 1, n + 1});
    amgtest::putArray(P.IDBPL(1), rows);
    amgtest::putArray(P.IBKEND(1), std::vector<int>(rows.size(), -5));
    const Before<T> b0 = before<T>(1);
    amg::AmgHierIdxGroup& H = amg::amgContext().AMGHIERIDX;
    const int X = 1, mode = 0, nthr = 4;
    amg::REARRABKC<T>(amgtest::values<T>().A(1).data(), H.IA(1).data(), H.JA(1).data(),
                      H.IMNA0(1).data(), H.IMXA0(1).data(), H.IWF(1).data(), H.IMNAW(1).data(),
                      X, mode, P.IDBPL(1).data(), P.NBPL(1).data(), cs.nbplim,
                      P.IBKEND(1).data(), nthr, H.LEND(1).data(),
                      static_cast<int>(H.LEND(1).size()), 0, err);
    EXPECT_EQ(err, 0);
    if (n <= cs.nbplim) {
      EXPECT_EQ(arrayOf(P.IBKEND(1)), std::vector<int>(rows.size(), -5));
      expectRegrouped<T>(1, c, b0, {});
      continue;
    }
    expectRegrouped<T>(1, c, b0, {1});
    for (int e = 1; e <= n; ++e) {
      const int r = rows[ix(e)];
      const int end = std::min(c.IA[ix(r + 1)], c.levelEnd(1)) - 1;
      if (cs.pick != 2) {
        EXPECT_EQ(P.IBKEND(1)(e), cs.pick == 1 ? end : c.IA[ix(r)]);
      }
    }
    // The blocks: one entry per row for the checkerboard.
    int T_ = 0, M = 0;
    const int levcnt = 1;
    amg::BKLEVCNT(H.IA(1).data(), P.IDBPL(1).data(), P.NBPL(1).data(), P.IBKEND(1).data(),
                  cs.nbplim, mode, levcnt, T_, M);
    EXPECT_EQ(M, 2);
    if (cs.pick == 0) {
      EXPECT_EQ(T_, n);
    }
    amg::AmgBlkMtxGroup& B = amg::amgContext().AMGBLKMTX;
    amg::Alloc1<T>& AD = const_cast<amg::Alloc1<T>&>(blockValues<T>(1));
    ASSERT_EQ(AD.allocate(T_, "test"), 0);
    ASSERT_EQ(B.JADLBK(1).allocate(T_, "test"), 0);
    ASSERT_EQ(B.IADLBK(1).allocate(n + 1, "test"), 0);
    amg::LASTDABK<T>(amgtest::values<T>().A(1).data(), H.IA(1).data(), H.JA(1).data(),
                     P.IDBPL(1).data(), P.NBPL(1).data(), P.IBKEND(1).data(), AD.data(),
                     B.IADLBK(1).data(), B.JADLBK(1).data(), cs.nbplim, mode, levcnt,
                     H.IMXA0(1).data(), H.IMNA0(1).data(), 0, err);
    expectBlocks<T>(1, c, b0, {1});
    if (cs.pick == 0) {
      for (int e = 1; e <= n; ++e) EXPECT_EQ(B.IADLBK(1)(e + 1) - B.IADLBK(1)(e), 1);
    }
  }
}

// The levels with coarse-level partitions and the deepest partitioned level, by transfer mode.
TEST(AmgPartitionSteps, CoarseLevelTables) {
  const std::vector<std::pair<std::array<int, 5>, int>> want = {
      {{2, 3, 4, 5, 6}, 6}, {{3, 4, 5, 6, 7}, 7}, {{3, 5, 7, 9, 11}, 11}};
  for (int mode = 0; mode <= 2; ++mode) {
    std::array<int, 5> lvcc{};
    int levpar = 20;
    EXPECT_TRUE(amg::coarseLevelTable(mode, lvcc.data(), levpar));
    EXPECT_EQ(lvcc, want[ix(mode + 1)].first);
    EXPECT_EQ(levpar, want[ix(mode + 1)].second);
  }
  for (int mode : {-1, 3, 7}) {
    std::array<int, 5> lvcc{};
    int levpar = 20;
    EXPECT_FALSE(amg::coarseLevelTable(mode, lvcc.data(), levpar));
    EXPECT_EQ(levpar, 20);
    EXPECT_EQ(lvcc, (std::array<int, 5>{}));
  }
}

// A synthetic system with its coarse-level partitions (COARSEGP by inheritance) and its
// hierarchy in the context.
struct StepCase {
  const char* name;
  std::vector<std::array<int, 3>> grids;
  int mode, NP, nbplim, nrowlim, ntrlim;
};

template <class T>
SynthSystem prepared(const StepCase& cs, Lvcc& lvcc, int& levpar) {
  amg::coarseLevelTable(cs.mode, lvcc.data(), levpar);
  SynthSystem s = amgtest::buildSystem(cs.grids, lvcc[4], cs.NP);
  EXPECT_EQ(amgtest::listByInheritance(s, lvcc, cs.NP, cs.nrowlim), 0);
  for (int k = 1; k <= s.NSYS; ++k)
    amgtest::loadComponent<T>(k, s.comp[ix(k)], 100u + static_cast<unsigned>(k));
  return s;
}

const std::vector<StepCase>& stepCases() {
  static const std::vector<StepCase> cases = {
      {"one component, mode 0, two parts", {{24, 16, 1}}, 0, 2, 0, 5, 3},
      {"three components, mode 1, four parts", {{20, 12, 1}, {16, 16, 1}, {12, 10, 1}}, 1, 4, 2, 5, 6},
      {"two components, mode 2, three parts", {{12, 8, 6}, {10, 10, 4}}, 2, 3, 0, 5, 0},
      {"threshold above the coarse levels", {{24, 16, 1}, {16, 8, 1}}, 0, 4, 12, 5, 1000},
  };
  return cases;
}

template <class T>
class AmgPartitionSteps : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgPartitionSteps, amgtest::Families);

// The regrouping, the blocks and the tables of every component, one step after the other, on
// 1 and 8 threads: each against the rule written in the test, and the two runs bit for bit.
TYPED_TEST(AmgPartitionSteps, EachStepFollowsItsRule) {
  using T = TypeParam;
  for (const StepCase& cs : stepCases()) {
    SCOPED_TRACE(cs.name);
    std::vector<std::vector<std::vector<int>>> ints;  // per run: the index arrays
    std::vector<std::vector<std::vector<T>>> reals;   // per run: the values
    for (int nthr : {1, 8}) {
      SCOPED_TRACE(std::to_string(nthr) + " threads");
      omp_set_num_threads(nthr);
      Lvcc lvcc{};
      int levpar = 0;
      SynthSystem s = prepared<T>(cs, lvcc, levpar);
      std::vector<Before<T>> b0;
      for (int k = 1; k <= s.NSYS; ++k) b0.push_back(before<T>(k));
      std::array<std::array<int, 6>, 5> nslc{};
      for (int c = 1; c <= 5; ++c)
        for (int k = 1; k <= s.NSYS; ++k) nslc[ix(c)][ix(k)] = s.comp[ix(k)].rows(lvcc[ix(c)]);
      amg::ReorderControls RC;
      RC.NP = cs.NP;
      RC.NSYS = s.NSYS;
      RC.ITRMODE = cs.mode;
      RC.LVCC = lvcc.data();
      RC.NTHREAD = nthr;
      RC.NROWLIM = cs.nrowlim;
      RC.NBPLIM = cs.nbplim;
      for (int k = 1; k <= s.NSYS; ++k) RC.N[ix(k)] = s.comp[ix(k)].nF;
      for (int c = 1; c <= 5; ++c) RC.NSLC[ix(c)] = nslc[ix(c)].data();
      int err = 0;
      amg::RPPGSSLDB<T>(RC, err);
      ASSERT_EQ(err, 0);
      amg::BlockControls BC;
      BC.NSYS = s.NSYS;
      BC.NBPLIM = cs.nbplim;
      BC.ITRMODE = cs.mode;
      BC.LEVPAR = levpar;
      BC.NP = cs.NP;
      for (int k = 1; k <= s.NSYS; ++k) BC.NLEV[ix(k)] = s.comp[ix(k)].depth;
      amg::GENABKC<T>(BC, err);
      ASSERT_EQ(err, 0);
      amg::RestrictControls TC;
      TC.NSYS = s.NSYS;
      TC.NP = cs.NP;
      TC.NTRLIM = cs.ntrlim;
      for (int k = 1; k <= s.NSYS; ++k) {
        TC.NLEV[ix(k)] = s.comp[ix(k)].depth;
        TC.OFF[ix(k)] = s.comp[ix(k)].nF + 2;
      }
      amg::PPRESTC<T>(TC, err);
      ASSERT_EQ(err, 0);
      const amg::AmgContext& X = amg::amgContext();
      ints.emplace_back();
      reals.emplace_back();
      for (int k = 1; k <= s.NSYS; ++k) {
        SCOPED_TRACE("component " + std::to_string(k));
        const SynthComponent& c = s.comp[ix(k)];
        const int deepest = deepestListed(c, lvcc, cs.nrowlim);
        const std::vector<int> levels = regroupedLevels(k, cs.mode, cs.nbplim, deepest);
        if (cs.nbplim < 12) {
          EXPECT_FALSE(levels.empty());
        }
        EXPECT_EQ(X.AMGPARTN.IBKEND(k).size(), X.AMGPARTN.NBPL(k)(deepest + 1) - 1);
        expectRegrouped<T>(k, c, b0[ix(k)], levels);
        if (levels.empty()) {
          EXPECT_EQ(blockValues<T>(k).size(), 1);  // the placeholder
        } else {
          expectBlocks<T>(k, c, b0[ix(k)], levels);
          EXPECT_EQ(X.AMGBLKMTX.IADLBK(k).size(), X.AMGPARTN.NBPL(k)(levels.back() + 1));
        }
        expectTables<T>(k, c, b0[ix(k)], cs.ntrlim);
        for (const amg::Alloc1<int32_t>* a :
             {&X.AMGHIERIDX.JA(k), &X.AMGPARTN.IBKEND(k), &X.AMGBLKMTX.IADLBK(k),
              &X.AMGBLKMTX.JADLBK(k), &X.AMGTRANSF.IWT(k), &X.AMGTRANSF.JRC(k),
              &X.AMGTRANSF.IKF(k)})
          ints.back().push_back(arrayOf(*a));
        reals.back().push_back(arrayOf(amgtest::values<T>().A(k)));
        reals.back().push_back(arrayOf(blockValues<T>(k)));
      }
      // The bound words describe component 1's block.
      const amg::AmgBlkMtxGroup& B = X.AMGBLKMTX;
      EXPECT_EQ(B.LBIADLBK, 1);
      EXPECT_EQ(B.LBADLBK, 1);
      if (!regroupedLevels(1, cs.mode, cs.nbplim, deepestListed(s.comp[0], lvcc, cs.nrowlim)).empty()) {
        EXPECT_EQ(B.UBIADLBK, static_cast<int>(B.IADLBK(1).size()));
        EXPECT_EQ(B.UBADLBK, static_cast<int>(blockValues<T>(1).size()));
      } else {
        EXPECT_EQ(B.UBIADLBK, 1);
        EXPECT_EQ(B.UBADLBK, 1);
      }
    }
    ASSERT_EQ(ints.size(), 2u);
    EXPECT_TRUE(ints[0] == ints[1]);
    EXPECT_TRUE(reals[0] == reals[1]);
  }
}

}  // namespace

namespace {

// The whole partition steps on a synthetic system: NSYS components, NP parts of the whole
// system (GPGRAPH) and of every coarse level.
struct WholeRun {
  std::vector<std::array<int, 3>> grids;
  int mode = 0, NP = 16, nbplim = 2, nrowlim = 20, ntrlim = 10, iopt1 = 1;
  std::vector<int> status = std::vector<int>(6, 0);
  SynthSystem s;
  std::array<int, 5> iopt{};
  int LEVPAR = 20, IDERROR = 0;

  template <class T>
  void load() {
    amg::amgContextReset();
    int err = 0;
    amg::DMALLOCPARA(0, err);
    amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
    for (int k = 1; k <= 6; ++k) P.NTHBK(k) = 2;
    Lvcc lvcc{};
    int levpar = 0;
    amg::coarseLevelTable(mode, lvcc.data(), levpar);
    s = amgtest::buildSystem(grids, lvcc[4], NP);
    for (int k = 1; k <= s.NSYS; ++k)
      amgtest::loadComponent<T>(k, s.comp[ix(k)], 300u + static_cast<unsigned>(k));
  }
  amg::PartitionStepsArgs args(int nthr) {
    iopt = {iopt1, 0, 0, 0, 0};
    amg::PartitionStepsArgs S;
    S.NSYS = s.NSYS;
    S.ITRMODE = mode;
    S.NPART = NP;
    S.NTHMAX = NP;
    S.NTHREAD = nthr;
    S.NTHCMP = std::min(nthr, s.NSYS);
    S.IHALFMX = 1;
    S.GPGRAPH = S.GPGRAPH2 = s.GPGRAPH.data();
    S.IASYS = s.IASYS.data();
    S.JASYS = s.JASYS.data();
    S.NROWLIM = nrowlim;
    S.NBPLIM = nbplim;
    S.NTRLIM = ntrlim;
    for (int k = 1; k <= s.NSYS; ++k) {
      S.N[ix(k)] = s.comp[ix(k)].nF;
      S.NLEV[ix(k)] = s.comp[ix(k)].depth;
      S.OFF[ix(k)] = s.comp[ix(k)].nF + 2;
      S.ISTAT[ix(k)] = status[ix(k)];
    }
    S.IOPT = iopt.data();
    S.ITERINF = 0;
    return S;
  }
  template <class T>
  void run(int nthr) {
    omp_set_num_threads(nthr);
    IDERROR = 0;
    LEVPAR = 20;
    amg::PARTITIONSTEPS<T>(args(nthr), LEVPAR, IDERROR);
  }
};

// Every array the steps write or reorder, component by component, as plain vectors.
template <class T>
struct Snapshot {
  std::vector<std::vector<int>> ints;
  std::vector<std::vector<T>> reals;
  bool operator==(const Snapshot&) const = default;
};
template <class A>
std::vector<int> intsOf(const A& a) {
  return a.allocated() ? std::vector<int>(a.data(), a.data() + a.size()) : std::vector<int>();
}
template <class T>
Snapshot<T> snapshot(int NSYS) {
  const amg::AmgContext& X = amg::amgContext();
  const amg::AmgPartnGroup& P = X.AMGPARTN;
  Snapshot<T> s;
  for (int k = 1; k <= NSYS; ++k) {
    for (std::vector<int> v :
         {intsOf(X.AMGHIERIDX.JA(k)), intsOf(X.AMGHIERIDX.IA(k)), intsOf(X.AMGHIERIDX.IWF(k)),
          intsOf(X.AMGHIERIDX.LEND(k)), intsOf(P.NBP(k)), intsOf(P.IDBP(k)), intsOf(P.NBPL(k)),
          intsOf(P.IDBPL(k)), intsOf(P.NBPX(k)), intsOf(P.IDBPX(k)), intsOf(P.NBPXL(k)),
          intsOf(P.IDBPXL(k)), intsOf(P.IBKEND(k)), intsOf(X.AMGBLKMTX.IADLBK(k)),
          intsOf(X.AMGBLKMTX.JADLBK(k)), intsOf(X.AMGTRANSF.IWT(k)), intsOf(X.AMGTRANSF.JRC(k)),
          intsOf(X.AMGTRANSF.IKF(k))})
      s.ints.push_back(v);
    s.reals.push_back(arrayOf(amgtest::values<T>().A(k)));
    s.reals.push_back(arrayOf(blockValues<T>(k)));
    if constexpr (amgtest::kSingle<T>)
      s.reals.push_back(arrayOf(X.AMGTRANSF.ARC(k)));
    else
      s.reals.push_back(arrayOf(X.AMGTRANSF.AARC(k)));
  }
  s.ints.push_back(intsOf(X.AMGTRANSF.IWTSTR));
  s.ints.push_back(intsOf(X.AMGTRANSF.IWTEND));
  s.ints.push_back({X.AMGBLKMTX.LBIADLBK, X.AMGBLKMTX.LBADLBK, X.AMGBLKMTX.UBIADLBK,
                    X.AMGBLKMTX.UBADLBK});
  return s;
}

// Three components in 16 parts, coarse partitions inherited or cut on their own graphs: the
// same partitions, blocks and tables on 1 and 8 threads, bit for bit, and the hierarchies
// differ from the ones before only in the regrouped rows.
TYPED_TEST(AmgPartitionSteps, SameResultOnOneAndEightThreads) {
  using T = TypeParam;
  for (int iopt1 : {1, 0}) {
    for (int mode : {0, 2}) {
      SCOPED_TRACE("inheritance " + std::to_string(iopt1) + ", mode " + std::to_string(mode));
      WholeRun w;
      w.grids = {{48, 24, 1}, {40, 20, 1}, {16, 12, 6}};
      w.mode = mode;
      w.iopt1 = iopt1;
      std::vector<Snapshot<T>> runs;
      for (int nthr : {1, 8}) {
        w.load<T>();
        std::vector<Before<T>> b0;
        for (int k = 1; k <= 3; ++k) b0.push_back(before<T>(k));
        w.run<T>(nthr);
        ASSERT_EQ(w.IDERROR, 0);
        EXPECT_EQ(w.LEVPAR, mode == 0 ? 6 : 11);
        Lvcc lvcc{};
        int levpar = 0;
        amg::coarseLevelTable(mode, lvcc.data(), levpar);
        for (int k = 1; k <= 3; ++k) {
          SCOPED_TRACE("component " + std::to_string(k));
          const SynthComponent& c = w.s.comp[ix(k)];
          const std::vector<int> levels =
              regroupedLevels(k, mode, w.nbplim, deepestListed(c, lvcc, w.nrowlim));
          EXPECT_GE(levels.size(), 2u);
          expectRegrouped<T>(k, c, b0[ix(k)], levels);
          expectBlocks<T>(k, c, b0[ix(k)], levels);
          expectTables<T>(k, c, b0[ix(k)], w.ntrlim);
          EXPECT_EQ(amg::amgContext().AMGPARTN.NBP(k).columns(), 16);
        }
        runs.push_back(snapshot<T>(3));
      }
      EXPECT_TRUE(runs[0] == runs[1]);
    }
  }
}

// What the steps leave alone: a component reported diagonal (-110) or not suitable (-111)
// keeps every placeholder; a part count of 1 runs no step; a transfer mode outside 0 .. 2 is
// rejected with everything as before.
TYPED_TEST(AmgPartitionSteps, SkippedComponentsAndRejectedModes) {
  using T = TypeParam;
  struct Case {
    const char* name;
    int NP, mode, status2;
  };
  for (const Case& cs : {Case{"status -110", 4, 0, -110}, Case{"status -111", 4, 1, -111},
                         Case{"one part", 1, 0, 0}, Case{"mode 3", 4, 3, 0},
                         Case{"mode -1", 4, -1, 0}}) {
    SCOPED_TRACE(cs.name);
    WholeRun w;
    w.grids = {{24, 16, 1}, {20, 12, 1}};
    w.mode = cs.mode;
    w.NP = cs.NP;
    w.status[1] = cs.status2;
    w.load<T>();
    const Snapshot<T> s0 = snapshot<T>(2);
    w.run<T>(4);
    EXPECT_EQ(w.IDERROR, 0);
    const Snapshot<T> s1 = snapshot<T>(2);
    const size_t perComponent = 18;
    const bool nothing = cs.NP < 2 || cs.mode < 0 || cs.mode > 2;
    if (nothing) {
      EXPECT_EQ(w.LEVPAR, 20);
      EXPECT_TRUE(s0 == s1);
      continue;
    }
    // Component 1 got its data; component 2 is as before.
    EXPECT_FALSE(s0.ints[4] == s1.ints[4]);
    for (size_t i = perComponent; i < 2 * perComponent; ++i)
      EXPECT_TRUE(s0.ints[i] == s1.ints[i]) << i;
    for (size_t i = 3; i < 6; ++i) EXPECT_TRUE(s0.reals[i] == s1.reals[i]) << i;
  }
}

// Every allocation of the steps failing once: 2001, the stop reached once, IA and IWF of every
// component as before, no local array left.
TYPED_TEST(AmgPartitionSteps, EachAllocationFailureStopsOnce) {
  using T = TypeParam;
  WholeRun w;
  w.grids = {{24, 16, 1}, {20, 12, 1}};
  w.NP = 4;
  w.load<T>();
  const long long before0 = amg::allocCount();
  w.run<T>(2);
  ASSERT_EQ(w.IDERROR, 0);
  const long long total = amg::allocCount() - before0;
  ASSERT_GT(total, 20);
  for (long long n = 1; n <= total; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    w.load<T>();
    const std::vector<int> ia1 = intsOf(amg::amgContext().AMGHIERIDX.IA(1));
    const std::vector<int> iwf2 = intsOf(amg::amgContext().AMGHIERIDX.IWF(2));
    const size_t stops = this->stub.count();
    {
      amgtest::FailNext f(n);
      w.run<T>(2);
    }
    EXPECT_EQ(w.IDERROR, 2001);
    EXPECT_EQ(this->stub.count(), stops + 1);
    EXPECT_EQ(intsOf(amg::amgContext().AMGHIERIDX.IA(1)), ia1);
    EXPECT_EQ(intsOf(amg::amgContext().AMGHIERIDX.IWF(2)), iwf2);
  }
}

}  // namespace

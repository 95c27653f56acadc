// The partition-parallel Gauss-Seidel sweeps against a plain sweep over the dense level matrix
// in the partition order, and across thread counts.
#include "cycle/p8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cycle/remorder.h"
#include "cycle/slots.h"
#include "cycle/solamgp.h"
#include "cycle/tests/cyclefix.h"
#include "front/context.h"
#include "front/tests/amgfix.h"
#include "partitions/storage.h"

namespace {

using cyctest::Hier;
using cyctest::HierRun;

// ordered: the record carries component 1's cycle work as the cycle makes it: the order of the
// remainder and the part interiors copied in their order, made from the run's lists and
// values (kept from an earlier sweep of the same run).
template <class T>
amg::P8Args<T> p8Args(HierRun<T>& r, int l, int nbndser, int nth, bool ordered = false) {
  amg::SolAmgpArgs<T> a = r.args(nth);
  a.NBNDSER = nbndser;
  if (ordered) {
    a.ORDERK = 1;
    const amg::RemainderPattern p{a.IDBPXL, a.NBPXL, a.NBPL, a.IADLBK, a.JADLBK};
    const int levels = std::min(a.NLVPT, a.NLEV - 1);
    amg::REMORDER(1, levels, p, p);
    const Hier& h = r.h;
    // As the cycle makes it: the rows listed on one thread, the copy filled on nth.
    std::vector<int32_t> sources;
    EXPECT_TRUE(amg::packSweepRows<T>(
        1, 1, levels, amg::levelSweepArgs(a, 1, nth),
        [&](int lv, const std::function<void()>& body) {
          const amg::LevelSlots slots(F1<int>(r.IA.data()), F1<int>(r.IWF.data()), lv,
                                      F1<const int>(h.IMXA0.data()), F1<const int>(h.IMNAW.data()),
                                      F1<const int>(h.IMXAW.data()));
          body();
        },
        sources));
    if (!sources.empty()) amg::copySweepRows<T>(1, amg::levelSweepArgs(a, 1, nth), sources);
  }
  return amg::levelSweepArgs(a, l, nth);
}

// One sweep of level l from the start u0 (level values, global rows of the level), with the
// level's last row delimited as the cycle does.
template <class T>
std::vector<T> sweep(HierRun<T>& r, int l, int nbndser, int nth, amg::P8Sweep s,
                     const std::vector<double>& u0, const std::vector<double>& f,
                     bool ordered = false) {
  const Hier& h = r.h;
  const int off = h.offset(l);
  for (int i = 1; i <= h.n[l]; ++i) {
    r.UVAL[off + i - 1] = static_cast<T>(u0[i - 1]);
    r.RHS[off + i - 1] = static_cast<T>(f[i - 1]);
  }
  {
    // The cycle work is made before the level's slots are patched, as the cycle makes it.
    const amg::P8Args<T> a = p8Args(r, l, nbndser, nth, ordered);
    const amg::LevelSlots slots(F1<int>(r.IA.data()), F1<int>(r.IWF.data()), l,
                                F1<const int>(h.IMXA0.data()), F1<const int>(h.IMNAW.data()),
                                F1<const int>(h.IMXAW.data()));
    amg::SMTHP8(a, s);
  }
  EXPECT_EQ(r.IA, h.IA);
  EXPECT_EQ(r.IWF, h.IWF);
  return std::vector<T>(r.UVAL.begin() + off, r.UVAL.begin() + off + h.n[l]);
}

std::vector<double> asDouble(const std::vector<float>& v) {
  return {v.begin(), v.end()};
}
std::vector<double> asDouble(const std::vector<double>& v) {
  return v;
}

struct Case {
  const char* name;
  bool grid;  // 2-D Laplacian strips, else one component of the elasticity system
  int nparts;
  int level;
  int nbndserShift;    // NBNDSER = NB + shift (0: serial boundary, -1: boundary parts)
  bool metis = false;  // parts and boundary parts from the partitioner adapter
};

const Case kCases[] = {
    {"ElasticityBoundaryAtThreshold", false, 4, 1, 0},
    {"ElasticityBoundaryOneAboveThreshold", false, 4, 1, -1},
    {"ElasticityCoarseLevelBoundaryParts", false, 4, 2, -1},
    {"GridTwoStripsSerialBoundary", true, 2, 1, 0},
    {"GridFourStripsBoundaryParts", true, 4, 1, -1},
    {"OnePartNoBoundary", false, 1, 1, 0},
    {"ElasticityPartitionerBoundaryAtThreshold", false, 8, 1, 0, true},
    {"ElasticityPartitionerBoundaryParts", false, 8, 1, -1, true},
    {"ElasticityPartitionerCoarseLevel", false, 4, 2, -1, true},
};

Hier makeHier(const Case& c) {
  cyctest::HierOptions o;
  o.nlev = 3;
  o.nparts = c.nparts;
  o.nlvpt = 2;
  o.metis = c.metis;
  if (c.grid) return cyctest::buildHier(testsupport::gridLaplacian(12, 10, 1).m, o);
  const testsupport::GridSystem g = testsupport::boxElasticity(5, 4, 3);
  return cyctest::buildHier(testsupport::componentBlock(g.m, g.iu, 1), o);
}

template <class T>
void checkCase(const Case& c, double tol) {
  const Hier h = makeHier(c);
  ASSERT_GE(h.NLVPT, c.level);
  const int l = c.level, n = h.n[l], NB = h.boundaryCount(l);
  if (c.nparts == 1) {
    EXPECT_EQ(NB, 0);
  } else {
    ASSERT_GT(NB, 1);
  }
  const int nbndser = NB + c.nbndserShift;
  const std::vector<double> u0 = cyctest::randomVector(n, 7), f = cyctest::randomVector(n, 8);
  std::vector<int> order;
  for (int g : h.p8Order(l, nbndser)) order.push_back(g - h.offset(l));
  ASSERT_EQ(static_cast<int>(order.size()), n);
  if (c.nbndserShift < 0) {
    ASSERT_FALSE(h.IDBPX.empty());
  }
  for (const amg::P8Sweep s : {amg::P8Sweep::kForward, amg::P8Sweep::kBackward}) {
    SCOPED_TRACE(s == amg::P8Sweep::kForward ? "forward" : "backward");
    std::vector<double> ref = u0;
    std::vector<int> o = order;
    if (s == amg::P8Sweep::kBackward) o.assign(order.rbegin(), order.rend());
    cyctest::gsSweep(h.Al[l], ref, f, o);
    std::vector<T> first;
    for (int nth : {1, 2, 4, 8}) {
      SCOPED_TRACE("threads " + std::to_string(nth));
      HierRun<T> r(h);
      const std::vector<T> u = sweep(r, l, nbndser, nth, s, u0, f);
      if (first.empty()) {
        first = u;
        EXPECT_LT(cyctest::relDiff(asDouble(u), ref), tol);
      } else {
        EXPECT_EQ(u, first);  // bit for bit
      }
    }
  }
}

class AmgP8Sweeps : public amgtest::AmgTest, public ::testing::WithParamInterface<Case> {};

TEST_P(AmgP8Sweeps, EqualAPlainSweepInPartitionOrderOnEveryThreadCount) {
  checkCase<double>(GetParam(), 1e-12);
  checkCase<float>(GetParam(), 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, AmgP8Sweeps, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

class AmgP8 : public amgtest::AmgTest {};

// From zero the lower-part interior update reads only zeros behind LEND: the same bits. From a
// non-zero start it leaves those entries out, as a sweep over the rows' lower parts does.
TEST_F(AmgP8, LowerPartVariantEqualsFullRowsFromZeroAndOmitsTheUpperEntriesOtherwise) {
  const Hier h = makeHier(kCases[1]);
  const int l = 1, n = h.n[l], nbndser = h.boundaryCount(l) - 1;
  const std::vector<double> zero(n, 0.0), f = cyctest::randomVector(n, 3);
  for (int nth : {1, 4}) {
    HierRun<double> a(h), b(h);
    EXPECT_EQ(sweep(a, l, nbndser, nth, amg::P8Sweep::kForwardLower, zero, f),
              sweep(b, l, nbndser, nth, amg::P8Sweep::kForward, zero, f));
  }
  // Non-zero start: interior rows over their entries up to LEND, boundary rows whole.
  const std::vector<double> u0 = cyctest::randomVector(n, 4);
  std::vector<double> ref = u0;
  std::vector<bool> interior(n + 1, true);
  for (int b = h.NBPL[l - 1]; b < h.NBPL[l]; ++b) interior[h.IDBPL[b - 1] - h.offset(l)] = false;
  for (int g : h.p8Order(l, nbndser)) {
    const int i = g - h.offset(l);
    double s = f[i - 1];
    // The level's last row ends where the level's weights begin.
    const int end = g == h.IMXA0[l - 1] ? std::min(h.IA[g], h.IWF[h.IMNAW[l - 1] - 1]) : h.IA[g];
    const int last = interior[i] ? h.LEND[g - 1] : end - 1;
    for (int e = h.IA[g - 1] + 1; e <= last; ++e)
      s -= h.A[e - 1] * ref[h.JA[e - 1] - h.offset(l) - 1];
    ref[i - 1] = s / h.Al[l](i, i);
  }
  HierRun<double> r(h);
  EXPECT_LT(cyctest::relDiff(sweep(r, l, nbndser, 2, amg::P8Sweep::kForwardLower, u0, f), ref),
            1e-12);
}

// On the boundary-part path a boundary row divides by the diagonal of its block row, on the
// serial path by the level matrix's.
TEST_F(AmgP8, SplitUpdateDividesByTheBlockRowDiagonal) {
  const Hier h = makeHier(kCases[1]);
  const int l = 1, n = h.n[l], NB = h.boundaryCount(l);
  const std::vector<double> u0 = cyctest::randomVector(n, 5), f = cyctest::randomVector(n, 6);
  cyctest::Dense doubled = h.Al[l];
  for (int b = h.NBPL[l - 1]; b < h.NBPL[l]; ++b) {
    const int i = h.IDBPL[b - 1] - h.offset(l);
    doubled(i, i) *= 2.0;
  }
  for (const int nbndser : {NB - 1, NB}) {
    SCOPED_TRACE(nbndser);
    HierRun<double> r(h);
    for (int b = h.NBPL[l - 1]; b < h.NBPL[l]; ++b) r.ADLBK[h.IADLBK[b - 1] - 1] *= 2.0;
    std::vector<int> order;
    for (int g : h.p8Order(l, nbndser)) order.push_back(g - h.offset(l));
    std::vector<double> ref = u0;
    cyctest::gsSweep(nbndser < NB ? doubled : h.Al[l], ref, f, order);
    EXPECT_LT(cyctest::relDiff(sweep(r, l, nbndser, 4, amg::P8Sweep::kForward, u0, f), ref), 1e-12);
  }
}

// The remainder relaxed on a team in its wavefront order, and the part rows and the remainder
// read from their packed copy, give what the sweep in place one after the other gives: the
// same bits on 1 (the copy alone), 2, 3 and 8 threads as in place on one, forward, lower and
// backward, on the fine level and a coarse one, over a run of sweeps that keeps flipping the
// parities.
template <class T>
void orderedRemainderCase(const Hier& h) {
  for (int l = 1; l <= 2; ++l) {
    SCOPED_TRACE("level " + std::to_string(l));
    const int n = h.n[l], nbndser = h.boundaryCount(l) - 1;
    ASSERT_GT(h.NBPXL[l] - h.NBPXL[l - 1], 20);  // remaining positions that couple
    int partBoundary = 0;  // boundary rows in the parts' own lists
    const F2<const int> NBPX(h.NBPX.data(), h.NLVPT + 1);
    for (int p = 1; p <= h.NPART; ++p) partBoundary += NBPX(l + 1, p) - NBPX(l, p);
    ASSERT_GT(partBoundary, 20);
    const std::vector<double> u0 = cyctest::randomVector(n, 11), f = cyctest::randomVector(n, 12);
    for (const amg::P8Sweep s :
         {amg::P8Sweep::kForward, amg::P8Sweep::kForwardLower, amg::P8Sweep::kBackward}) {
      HierRun<T> one(h);
      const std::vector<T> want = sweep(one, l, nbndser, 1, s, u0, f);
      for (int nth : {1, 2, 3, 8}) {
        SCOPED_TRACE(std::to_string(int(s)) + " on " + std::to_string(nth));
        HierRun<T> r(h);
        amg::amgContextReset();
        for (int repeat = 0; repeat < 3; ++repeat)
          EXPECT_EQ(sweep(r, l, nbndser, nth, s, u0, f, true), want);
        ASSERT_NE(p8Args(r, l, nbndser, nth, true).PKST, nullptr);  // the copy was read
        const amg::RemainderOrder o = amg::remainderOrder(1);
        ASSERT_TRUE(o.covers(h.NBPXL[l] - 1));
        // On a team every position of the level flipped three times (one thread takes them
        // in list order without the parities).
        if (nth == 1) continue;
        for (int p = h.NBPXL[l - 1]; p < h.NBPXL[l]; ++p) ASSERT_EQ(o.IRDONE[p - 1], 1) << p;
      }
    }
  }
}

// 3-D Poisson on 8 parts cut by the partitioner, two partitioned levels.
Hier remainderHier() {
  return cyctest::buildHier(testsupport::gridLaplacian(14, 14, 14).m,
                            cyctest::remainderHierOptions(3, 2));
}

TEST_F(AmgP8, OrderedRemainderOnATeamEqualsTheRemainderOnOneThread) {
  const Hier h = remainderHier();
  orderedRemainderCase<double>(h);
  orderedRemainderCase<float>(h);
}

// A new set-up's partition storage drops the order and the packed rows of the last one.
TEST_F(AmgP8, PartitionStorageDropsTheOrder) {
  const Hier h = remainderHier();
  HierRun<double> r(h);
  const amg::P8Args<double> a = p8Args(r, 1, h.boundaryCount(1) - 1, 2, true);
  ASSERT_TRUE(amg::remainderOrder(1).covers(1));
  ASSERT_NE(a.PKST, nullptr);
  int err = 0;
  amg::DMALLOCPARA(0, err);
  EXPECT_EQ(err, 0);
  EXPECT_FALSE(amg::remainderOrder(1).covers(1));
  amg::SolAmgpArgs<double> b = r.args(2);
  b.ORDERK = 1;
  EXPECT_EQ(amg::levelSweepArgs(b, 1, 2).PKST, nullptr);  // the packed rows went too
}

}  // namespace

namespace {

// The order of one level of remaining positions 1 .. n (all boundary positions of the level)
// from hand-made block rows: the lists without implied waits, and the wavefront order.
TEST(AmgRemainderOrder, ListsKeepOnlyTheWaitsNoOtherPositionImplies) {
  struct Case {
    const char* name;
    int n;
    std::vector<std::vector<int>> couples;  // the block columns of each row (diagonal apart)
    std::vector<std::vector<int>> lists;    // JRDEP of each position
    std::vector<int> order;                 // IRORD
  };
  const Case cases[] = {
      // 1-2-3 all coupled: 3 waits for 2, which waits for 1.
      {"Triangle", 3, {{2, 3}, {1, 3}, {1, 2}}, {{2}, {1, 3}, {2}}, {1, 2, 3}},
      // A coupling one way only still orders both positions.
      {"OneWay", 3, {{3}, {}, {}}, {{3}, {}, {1}}, {1, 2, 3}},
      // 1-4 over 2 and over 3 (a diamond) and 2-3 apart: 4 waits for both, not for 1.
      {"Diamond", 4, {{2, 3, 4}, {1, 4}, {1, 4}, {1, 2, 3}}, {{2, 3}, {1, 4}, {1, 4}, {2, 3}},
       {1, 2, 3, 4}},
      // 1-2 coupled, 3 apart: 3 is in the first wavefront with 1, before 2.
      {"WavefrontBeforeLaterPosition", 3, {{2}, {1}, {}}, {{2}, {1}, {}}, {1, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    amg::amgContextReset();
    std::vector<int> idbpxl(size_t(c.n)), nbpxl = {1, c.n + 1}, nbpl = {1, c.n + 1};
    std::vector<int> iadlbk = {1}, jadlbk;
    for (int b = 1; b <= c.n; ++b) {
      idbpxl[size_t(b - 1)] = b;
      jadlbk.push_back(b);  // the diagonal first
      for (int col : c.couples[size_t(b - 1)]) jadlbk.push_back(col);
      iadlbk.push_back(int(jadlbk.size()) + 1);
    }
    const amg::RemainderPattern p{idbpxl.data(), nbpxl.data(), nbpl.data(), iadlbk.data(),
                                  jadlbk.data()};
    amg::REMORDER(1, 1, p, p);
    const amg::RemainderOrder o = amg::remainderOrder(1);
    ASSERT_TRUE(o.covers(c.n));
    for (int r = 1; r <= c.n; ++r)
      EXPECT_EQ(std::vector<int>(o.JRDEP + o.IRDEP[r - 1] - 1, o.JRDEP + o.IRDEP[r] - 1),
                c.lists[size_t(r - 1)])
          << r;
    EXPECT_EQ(std::vector<int>(o.IRORD, o.IRORD + c.n), c.order);
  }
  amg::amgContextReset();
}

}  // namespace

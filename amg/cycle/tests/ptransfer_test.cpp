// Parallel restriction and interpolation against Pᵀ and P of the dense operator, gather against
// scatter, and across thread counts.
#include "cycle/ptransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cycle/slots.h"
#include "cycle/tests/cyclefix.h"
#include "front/tests/amgfix.h"

namespace {

using cyctest::Hier;
using cyctest::HierRun;

// Runs the restriction and interpolation between levels 1 and 2, compares them with products
// computed by the fixture, and then compares runs on several threads bit for bit with a run on
// one. restrictResidual and interpolate each build a fresh HierRun, fill it with random vectors,
// call one transfer while level 1 is delimited, and return the part of the vector it wrote. Their
// callers generate the same vectors again for the reference, so the seeds (11 and 12 for
// restriction, 21 and 22 for interpolation) must agree in both places. Cases written out by hand
// cover block splitting, absent weight rows and an empty coarse level.
Hier elasticityHier(int nlev = 3) {
  cyctest::HierOptions o;
  o.nlev = nlev;
  const testsupport::GridSystem g = testsupport::boxElasticity(5, 4, 3);
  return cyctest::buildHier(testsupport::componentBlock(g.m, g.iu, 1), o);
}

// Level l delimited for the length of one transfer.
template <class T>
amg::LevelSlots delimit(HierRun<T>& r, int l) {
  // The caller has to keep the result in a named variable: IA and IWF are passed writable, and the
  // level stays delimited only while the object lives.
  return amg::LevelSlots(F1<int>(r.IA.data()), F1<int>(r.IWF.data()), l,
                         F1<const int>(r.h.IMXA0.data()), F1<const int>(r.h.IMNAW.data()),
                         F1<const int>(r.h.IMXAW.data()));
}

template <class T>
void fillLevel(std::vector<T>& v, const Hier& h, int l, const std::vector<double>& x) {
  for (int i = 1; i <= h.n[l]; ++i) v[h.offset(l) + i - 1] = static_cast<T>(x[i - 1]);
}

template <class T>
std::vector<double> level(const std::vector<T>& v, const Hier& h, int l) {
  return std::vector<double>(v.begin() + h.offset(l), v.begin() + h.offset(l) + h.n[l]);
}

// The coarse right-hand side of level 2 from level 1's residual, with the restriction limit
// NRSTMIN and NTH threads.
template <class T>
std::vector<T> restrictResidual(const Hier& h, int nrstmin, int nth, bool injection) {
  HierRun<T> r(h);
  fillLevel(r.UVAL, h, 1, cyctest::randomVector(h.n[1], 11));
  fillLevel(r.RHS, h, 1, cyctest::randomVector(h.n[1], 12));
  // The weight rows' residuals, then (gather form) those of every row of level 1.
  std::vector<double> rsdf(h.IMXAW[0] - h.IMNAW[0] + 1 + h.n[1], std::nan(""));
  int ierr = 0;
  const int lc = 2, iterinf = 0;
  {
    const amg::LevelSlots s = delimit(r, 1);
    // MAPOFF is a position counted from 1, hence the minus 1. With Tiny's MAPOFF of 8, P[0] is
    // IWF[7], and coarse row 4 finds its fine row in P[3].
    const int* P = r.IWF.data() + (h.MAPOFF - 1);
    if (injection) {
      amg::RSTCINJ(lc, r.A.data(), r.RHS.data(), h.JA.data(), r.IWF.data(), h.IMNA0.data(),
                   h.IMXA0.data(), h.IMNAW.data(), h.IMXAW.data(), P, nth, r.ARC.data(),
                   h.IWT.data(), h.IKF.data(), h.IWTSTR, h.IWTEND, nrstmin);
    } else {
      // rsdf starts as NaN, so an entry used before a residual is stored there would spread into
      // RHS and fail the comparisons.
      amg::RSTCALLP(lc, r.A.data(), r.UVAL.data(), r.RHS.data(), r.IA.data(), h.JA.data(),
                    r.IWF.data(), h.IMNA0.data(), h.IMXA0.data(), h.IMNAW.data(), h.IMXAW.data(), P,
                    nth, r.ARC.data(), h.IWT.data(), h.JRC.data(), h.IWTSTR, h.IWTEND, nrstmin,
                    iterinf, ierr, rsdf.data());
    }
  }
  EXPECT_EQ(ierr, 0);
  // The block above has ended the life of s, so both index arrays must be back at their stored
  // values.
  EXPECT_EQ(r.IA, h.IA);
  EXPECT_EQ(r.IWF, h.IWF);
  return std::vector<T>(r.RHS.begin() + h.offset(2), r.RHS.begin() + h.offset(2) + h.n[2]);
}

class AmgTransfers : public amgtest::AmgTest {};

template <class T>
void gatherEqualsScatter(double tol) {
  const Hier h = elasticityHier();
  const int nc = h.n[2];
  const std::vector<double> u1 = cyctest::randomVector(h.n[1], 11),
                            f1 = cyctest::randomVector(h.n[1], 12);
  for (const bool inj : {false, true}) {
    SCOPED_TRACE(inj ? "right-hand side" : "residual");
    // The injecting form restricts f1 as it stands, the other form the residual of u1 and f1. Both
    // references are held in double, also when T is float.
    const std::vector<double> ref =
        cyctest::applyPT(h.Pl[1], inj ? f1 : cyctest::residual(h.Al[1], u1, f1));
    // Coarse level at NRSTMIN + 1 rows: scatter; one more row than that: gather.
    const int atLimit = nc - 1, belowLimit = nc - 2;
    EXPECT_FALSE(
        amg::restrictsByGather(2, h.IMNA0.data(), h.IMXA0.data(), 4, h.IWTSTR, h.IWTEND, atLimit));
    EXPECT_TRUE(amg::restrictsByGather(2, h.IMNA0.data(), h.IMXA0.data(), 4, h.IWTSTR, h.IWTEND,
                                       belowLimit));
    // On one thread the scatter stays, even at the limit that gathers on 4.
    EXPECT_FALSE(amg::restrictsByGather(2, h.IMNA0.data(), h.IMXA0.data(), 1, h.IWTSTR, h.IWTEND,
                                        belowLimit));
    const std::vector<T> scatter = restrictResidual<T>(h, atLimit, 1, inj);
    // Only the scatter on one thread is held against the reference, within a tolerance for
    // rounding; the runs below must repeat its bits.
    EXPECT_LT(cyctest::relDiff(std::vector<double>(scatter.begin(), scatter.end()), ref), tol);
    for (int nth : {2, 4, 8}) {
      SCOPED_TRACE(nth);
      EXPECT_EQ(restrictResidual<T>(h, atLimit, nth, inj), scatter);
      // Equal bits need the gather to add up the terms of a coarse row as the scatter does, since
      // floating-point sums depend on their order.
      EXPECT_EQ(restrictResidual<T>(h, belowLimit, nth, inj), scatter);
    }
  }
}

TEST_F(AmgTransfers, GatherEqualsScatterBitForBitAtAndAboveTheRowLimit) {
  gatherEqualsScatter<double>(1e-13);
  gatherEqualsScatter<float>(1e-5);
}

// Tables that do not cover the coarse level leave the scatter in place (same bits).
TEST_F(AmgTransfers, UncoveredCoarseLevelIsScattered) {
  cyctest::HierOptions o;
  o.coverTables = false;
  const testsupport::GridSystem g = testsupport::boxElasticity(5, 4, 3);
  const Hier bare = cyctest::buildHier(testsupport::componentBlock(g.m, g.iu, 1), o);
  // A limit of 0 with 4 threads would choose the gather by size, so the false answer comes from
  // the tables alone.
  EXPECT_FALSE(amg::restrictsByGather(2, bare.IMNA0.data(), bare.IMXA0.data(), 4, bare.IWTSTR,
                                      bare.IWTEND, 0));
  EXPECT_EQ(restrictResidual<double>(bare, 0, 4, false),
            restrictResidual<double>(elasticityHier(), 0, 4, false));
}

template <class T, bool ADD>
std::vector<T> interpolate(const Hier& h, int nth) {
  HierRun<T> r(h);
  // Level 1 is filled for the setting form too, so an old value that it failed to overwrite would
  // show.
  fillLevel(r.UVAL, h, 1, cyctest::randomVector(h.n[1], 21));
  fillLevel(r.UVAL, h, 2, cyctest::randomVector(h.n[2], 22));
  int ierr = 0;
  const int l = 1, iterinf = 0;
  {
    const amg::LevelSlots s = delimit(r, 1);
    amg::ITRP0P<T, ADD>(l, r.A.data(), r.UVAL.data(), h.JA.data(), r.IWF.data(), h.IMNA0.data(),
                        h.IMXA0.data(), h.IMNAW.data(), h.IMXAW.data(),
                        r.IWF.data() + (h.MAPOFF - 1), nth, iterinf, ierr);
  }
  EXPECT_EQ(ierr, 0);
  return std::vector<T>(r.UVAL.begin(), r.UVAL.begin() + h.n[1]);
}

template <class T>
void interpolationsMatchP(double tol) {
  const Hier h = elasticityHier();
  const std::vector<double> u1 = cyctest::randomVector(h.n[1], 21);
  const std::vector<double> pc = cyctest::applyP(h.Pl[1], cyctest::randomVector(h.n[2], 22));
  std::vector<double> added = u1;
  for (size_t i = 0; i < added.size(); ++i) added[i] += pc[i];
  const std::vector<T> add1 = interpolate<T, true>(h, 1), set1 = interpolate<T, false>(h, 1);
  EXPECT_LT(cyctest::relDiff(std::vector<double>(add1.begin(), add1.end()), added), tol);
  EXPECT_LT(cyctest::relDiff(std::vector<double>(set1.begin(), set1.end()), pc), tol);
  for (int nth : {2, 3, 4, 8}) {
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((interpolate<T, true>(h, nth)), add1);
    EXPECT_EQ((interpolate<T, false>(h, nth)), set1);
  }
}

TEST_F(AmgTransfers, InterpolationsAddOrSetPTimesTheCoarseValuesOnEveryThreadCount) {
  interpolationsMatchP<double>(1e-14);
  interpolationsMatchP<float>(1e-6);
}

TEST_F(AmgTransfers, CoarseRowBlocks) {
  struct Case {
    int rows, threads;
    std::vector<int> sizes;
  };
  // 10 rows on 4 threads: 10/4 = 2.5 becomes blocks of 3, which leaves 1 for the last. 9 rows on
  // 4: 2.25 becomes 2, and the last block takes the remaining 3. With 3 rows for 8 threads there
  // are 3 blocks of one row and no empty ones.
  const Case cases[] = {
      {10, 4, {3, 3, 3, 1}}, {9, 4, {2, 2, 2, 3}}, {3, 8, {1, 1, 1}}, {5, 1, {5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.threads) + " threads");
    // Level 2 begins at row 51, after the 50 rows of level 1, so the block bounds must come out as
    // row numbers of the whole hierarchy, not counted from 1.
    const int IMNA0[2] = {1, 51}, IMXA0[2] = {50, 50 + c.rows};
    const amg::BlockSplit s = amg::interpolationBlocks(1, IMNA0, IMXA0, c.threads);
    std::vector<int> sizes;
    for (int64_t k = 1; k <= s.nb; ++k) sizes.push_back(static_cast<int>(s.hi(k) - s.lo(k) + 1));
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(s.lo(1), 51);
    EXPECT_EQ(s.hi(s.nb), 50 + c.rows);
  }
}

// A two-level hierarchy written out: level 1 rows 1..3 (tridiagonal 2, -1), level 2 rows 4..6
// every row a C point (no weight rows), or an empty level 2.
struct Tiny {
  std::vector<double> A = {2, -1, 2, -1, -1, 2, -1, 5, 5, 5};
  // Row i holds positions IA(i) to IA(i+1) - 1, its diagonal first: row 2 has positions 3 to 5,
  // which are columns 2, 1, 3 with values 2, -1, -1.
  std::vector<int> IA = {1, 3, 6, 8, 9, 10, 11}, JA = {1, 2, 2, 1, 3, 3, 2, 4, 5, 6};
  // Weight rows 7 .. 6 (none); IWF(7) ends them; the map from position 8 on.
  std::vector<int> IWF = {0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 1, 2, 3};
  std::vector<int> IMNA0 = {1, 4}, IMXA0 = {3, 6}, IMNAW = {7, 7}, IMXAW = {6, 6};
  int MAPOFF = 8;
  std::vector<double> U = {1, 2, 3, 10, 20, 30}, F = {1, 1, 1, 0, 0, 0};
};

TEST_F(AmgTransfers, LevelWithoutFPointsAndEmptyCoarseLevel) {
  for (int nth : {1, 4}) {
    SCOPED_TRACE(nth);
    Tiny t;
    int ierr = 0;
    double rsdf = 0.0;
    // The table range 1 to 0 covers no coarse row, so the restriction scatters even with 4 threads
    // and a limit of 0; passing null tables depends on that.
    const int lc = 2, l = 1, nrst = 0, iterinf = 0, wtstr = 1, wtend = 0;
    const int* P = t.IWF.data() + (t.MAPOFF - 1);
    amg::DRSTCALLP(lc, t.A.data(), t.U.data(), t.F.data(), t.IA.data(), t.JA.data(), t.IWF.data(),
                   t.IMNA0.data(), t.IMXA0.data(), t.IMNAW.data(), t.IMXAW.data(), P, nth, nullptr,
                   nullptr, nullptr, wtstr, wtend, nrst, iterinf, ierr, &rsdf);
    // The C-point residuals alone: 1 - (2·1 - 2), 1 - (2·2 - 1 - 3), 1 - (2·3 - 2).
    EXPECT_EQ((std::vector<double>(t.F.begin() + 3, t.F.end())), (std::vector<double>{1, 1, -3}));
    // Coarse row 4 maps to fine row 1, so U(1) becomes 1 + 10 = 11, and likewise 2 + 20 and 3 +
    // 30.
    amg::DITRP0P(l, t.A.data(), t.U.data(), t.JA.data(), t.IWF.data(), t.IMNA0.data(),
                 t.IMXA0.data(), t.IMNAW.data(), t.IMXAW.data(), P, nth, iterinf, ierr);
    EXPECT_EQ((std::vector<double>(t.U.begin(), t.U.begin() + 3)),
              (std::vector<double>{11, 22, 33}));
    // This form sets: it starts from the 11, 22, 33 just left and gives 10, 20, 30, where adding
    // would give 21, 42, 63.
    amg::DITRP0P1(l, t.A.data(), t.U.data(), t.JA.data(), t.IWF.data(), t.IMNA0.data(),
                  t.IMXA0.data(), t.IMNAW.data(), t.IMXAW.data(), P, nth, iterinf, ierr);
    EXPECT_EQ((std::vector<double>(t.U.begin(), t.U.begin() + 3)),
              (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(ierr, 0);

    // An empty coarse level: nothing is read or written.
    Tiny e;
    e.IMNA0[1] = 4;
    e.IMXA0[1] = 3;
    const std::vector<double> u = e.U, f = e.F;
    amg::DRSTCALLP(lc, e.A.data(), e.U.data(), e.F.data(), e.IA.data(), e.JA.data(), e.IWF.data(),
                   e.IMNA0.data(), e.IMXA0.data(), e.IMNAW.data(), e.IMXAW.data(), P, nth, nullptr,
                   nullptr, nullptr, wtstr, wtend, nrst, iterinf, ierr, &rsdf);
    amg::DITRP0P(l, e.A.data(), e.U.data(), e.JA.data(), e.IWF.data(), e.IMNA0.data(),
                 e.IMXA0.data(), e.IMNAW.data(), e.IMXAW.data(), P, nth, iterinf, ierr);
    // Even the setting form must leave level 1 alone here; clearing it first would change the 1,
    // 2, 3 in U and fail the check below.
    amg::DITRP0P1(l, e.A.data(), e.U.data(), e.JA.data(), e.IWF.data(), e.IMNA0.data(),
                  e.IMXA0.data(), e.IMNAW.data(), e.IMXAW.data(), P, nth, iterinf, ierr);
    EXPECT_EQ(e.U, u);
    EXPECT_EQ(e.F, f);
    EXPECT_EQ(ierr, 0);
  }
}

}  // namespace

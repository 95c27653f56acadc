// The partition storage's first allocation, its failure rule and the smoothers' view of it.
#include "partitions/storage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/release.h"
#include "front/tests/amgfix.h"

namespace {

// Exercises DMALLOCPARA, which gives the partition, block-matrix and transfer arrays of six
// components their smallest valid form, and PartitionLevel, which reads those arrays as row ranges
// per level and part. The tests check the minimal contents, then make chosen allocations fail to
// see what is reported and what stays allocated, and finally fill one component by hand to follow
// the view's lookups. The arrays live in the shared context returned by amgContext(), so each test
// ends with DFREEALL to leave nothing behind for the next.
class AmgPartitionStorage : public amgtest::AmgTest {};

template <class A>
std::vector<int> entries(const A& a) {
  return std::vector<int>(a.data(), a.data() + a.size());
}

TEST_F(AmgPartitionStorage, MinimalFormsArrayByArray) {
  // The odd start value shows that success leaves ierr as it was: a routine that stored 0 would
  // fail the check below.
  int iterinf = 0, ierr = -7;
  amg::DMALLOCPARA(iterinf, ierr);
  EXPECT_EQ(ierr, -7);
  EXPECT_EQ(stub.count(), 0u);
  amg::AmgContext& C = amg::amgContext();
  const amg::AmgPartnGroup& P = C.AMGPARTN;
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE("component " + std::to_string(k));
    for (const amg::Alloc2<int32_t>* nb : {&P.NBP(k), &P.NBPX(k)}) {
      // Level l needs pointers l and l + 1, so 11 levels take 12 entries.
      EXPECT_EQ(nb->ld(), 12);
      EXPECT_EQ(nb->columns(), 1);
      EXPECT_EQ(entries(*nb), std::vector<int>(12, 1));
    }
    for (const amg::Alloc2<int32_t>* id : {&P.IDBP(k), &P.IDBPX(k)}) {
      EXPECT_EQ(id->ld(), 1);
      EXPECT_EQ(id->columns(), 1);
      EXPECT_EQ(entries(*id), std::vector<int>{1});
    }
    EXPECT_EQ(entries(P.NBPL(k)), std::vector<int>(12, 1));
    EXPECT_EQ(entries(P.NBPXL(k)), std::vector<int>(12, 1));
    EXPECT_EQ(entries(P.IDBPL(k)), std::vector<int>{1});
    EXPECT_EQ(entries(P.IDBPXL(k)), std::vector<int>{1});
    EXPECT_EQ(P.IBKEND(k).size(), 1);
    EXPECT_EQ(C.AMGBLKMTX.AADLBK(k).size(), 1);
    EXPECT_EQ(C.AMGBLKMTX.ADLBK(k).size(), 1);
    EXPECT_EQ(C.AMGBLKMTX.IADLBK(k).size(), 1);
    EXPECT_EQ(C.AMGBLKMTX.JADLBK(k).size(), 1);
    EXPECT_EQ(C.AMGTRANSF.IWT(k).size(), 1);
    EXPECT_EQ(C.AMGTRANSF.JRC(k).size(), 1);
    EXPECT_EQ(C.AMGTRANSF.IKF(k).size(), 1);
    EXPECT_EQ(C.AMGTRANSF.ARC(k).size(), 1);
    EXPECT_EQ(C.AMGTRANSF.AARC(k).size(), 1);
  }
  EXPECT_EQ(entries(P.NMAX), std::vector<int>(6, 0));
  EXPECT_EQ(entries(P.NMAXL), std::vector<int>(6, 0));
  EXPECT_EQ(P.NTHBK.size(), 6);
  EXPECT_EQ(P.IPORD.size(), 6);
  EXPECT_EQ(C.AMGBLKMTX.ADLBK1D.size(), 1);
  EXPECT_EQ(C.AMGBLKMTX.IADLBK1D.size(), 1);
  EXPECT_EQ(C.AMGBLKMTX.JADLBK1D.size(), 1);
  EXPECT_EQ(C.AMGTRANSF.IWTSTR.size(), 6);
  EXPECT_EQ(C.AMGTRANSF.IWTEND.size(), 6);
  // Nothing but these: the whole-matrix partition and the hierarchy stay unallocated.
  for (const std::string& a : amgtest::allocatedArrays()) {
    const std::string group = a.substr(0, a.find('.'));
    EXPECT_TRUE(group == "AMGPARTN" || group == "AMGBLKMTX" || group == "AMGTRANSF") << a;
  }
  // The partition group has 9 arrays for each of 6 components plus NMAX, NMAXL, NTHBK and IPORD,
  // 58 in all. The block group has 4 * 6 + 3 = 27 and the transfer group 5 * 6 + 2 = 32. A new
  // array in DMALLOCPARA changes these sums here and in the tests below.
  EXPECT_EQ(amgtest::allocatedArrays().size(), 58u + 27u + 32u);

  // Every level 1 .. 11 of every component: one part with empty ranges.
  for (int k = 1; k <= 6; ++k)
    for (int l = 1; l <= 11; ++l) {
      // A level runs from its pointer to the next pointer minus 1. With each pointer at 1 that is
      // 1 to 0, which counts as empty.
      const amg::PartitionLevel v(P, k, l);
      EXPECT_EQ(v.parts(), 1);
      EXPECT_TRUE(v.interior(1).empty()) << k << " " << l;
      EXPECT_TRUE(v.boundary().empty());
      EXPECT_TRUE(v.extended(1).empty());
      EXPECT_TRUE(v.remainder().empty());
    }
  amg::DFREEALL();
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

TEST_F(AmgPartitionStorage, AFailedStatementLeavesTheEarlierOnesDone) {
  int iterinf = 0, ierr = 0;
  {
    // NBPL1 .. NBPL3 succeed, NBPL4 fails.
    amgtest::FailNext fail("DMALLOCPARA NBPL1-6", 4);
    amg::DMALLOCPARA(iterinf, ierr);
  }
  EXPECT_EQ(ierr, kApamgAllocFailed);
  ASSERT_EQ(stub.count(), 1u);
  EXPECT_EQ(stub.stops()[0].label, "DMALLOCPARA NBPL1-6");
  const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(entries(P.NBP(k)), std::vector<int>(12, 1)) << k;
    EXPECT_EQ(entries(P.IDBP(k)), std::vector<int>{1}) << k;
  }
  for (int k = 1; k <= 3; ++k) {
    ASSERT_TRUE(P.NBPL(k).allocated()) << k;
    // The zeros show the order inside a statement: the values are set to 1 only after all six
    // allocations have succeeded, so a failure at the fourth leaves the first three as allocated.
    EXPECT_EQ(entries(P.NBPL(k)), std::vector<int>(12, 0)) << "nothing of step 2 set to 1";
  }
  for (int k = 4; k <= 6; ++k) EXPECT_FALSE(P.NBPL(k).allocated()) << k;
  for (int k = 1; k <= 6; ++k) {
    EXPECT_FALSE(P.IDBPL(k).allocated());
    EXPECT_FALSE(P.NBPX(k).allocated());
  }
  EXPECT_FALSE(P.NMAX.allocated());
  // NBP and IDBP of six components make 12, and NBPL1 to NBPL3 the other 3; nothing is rolled
  // back.
  EXPECT_EQ(amgtest::allocatedArrays().size(), 12u + 3u);

  // A second call over the partly filled storage, and one over a storage the set-up changed:
  // the minimal forms again.
  int again = 0;
  amg::DMALLOCPARA(iterinf, again);
  EXPECT_EQ(again, 0);
  amg::AmgPartnGroup& W = amg::amgContext().AMGPARTN;
  // The 5 by 4 shape and the 3s stand for a storage already in use, so the next call has to
  // restore both the shape and the contents.
  ASSERT_EQ(W.NBP(2).allocate(5, 4, "T NBP2"), 0);
  W.NBP(2).fill(3);
  W.NMAX.fill(9);
  amg::DMALLOCPARA(iterinf, again);
  EXPECT_EQ(again, 0);
  EXPECT_EQ(W.NBP(2).columns(), 1);
  EXPECT_EQ(entries(W.NBP(2)), std::vector<int>(12, 1));
  EXPECT_EQ(entries(W.NMAX), std::vector<int>(6, 0));
  EXPECT_EQ(amgtest::allocatedArrays().size(), 58u + 27u + 32u);
  amg::DFREEALL();
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

TEST_F(AmgPartitionStorage, EveryStatementReportsItsLabel) {
  int iterinf = 0, ierr = 0;
  // allocCount keeps running across tests, so only the difference belongs to this call.
  const int64_t before = amg::allocCount();
  amg::DMALLOCPARA(iterinf, ierr);
  const int64_t count = amg::allocCount() - before;
  EXPECT_EQ(count, 58 + 27 + 32);
  amg::DFREEALL();
  // The first allocation of each statement, and the last one of the routine.
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {1, "DMALLOCPARA NBP1"},
      {2, "DMALLOCPARA IDBP1"},
      {12, "DMALLOCPARA IDBP6"},
      {13, "DMALLOCPARA NBPL1-6"},
      {19, "DMALLOCPARA IDBPL1-6"},
      {25, "DMALLOCPARA NBPX1"},
      {37, "DMALLOCPARA NBPXL1-6"},
      {43, "DMALLOCPARA IDBPXL1-6"},
      {49, "DMALLOCPARA NMAX NMAXL"},
      {51, "DMALLOCPARA NTHBK IPORD"},
      {53, "DMALLOCPARA IBKEND1-6"},
      {59, "DMALLOCPARA AADLBK ADLBK IADLBK JADLBK"},
      {83, "DMALLOCPARA ADLBK1D IADLBK1D JADLBK1D"},
      {86, "DMALLOCPARA IWT JRC IKF IWTSTR IWTEND"},
      {104, "DMALLOCPARA IWT JRC IKF IWTSTR IWTEND"},
      {106, "DMALLOCPARA ARC AARC"},
      {count, "DMALLOCPARA ARC AARC"},
  };
  // k is the 1-based position of the allocation that fails. Number 86, for example, follows the 58
  // partition arrays and the 27 block arrays, and its label covers the 20 allocations up to 105.
  for (const auto& [k, label] : cases) {
    // A fresh stub for each case keeps the stop count at one per failure.
    amgtest::StopHookStub local;
    int e = 0;
    {
      amgtest::FailNext fail(k);
      amg::DMALLOCPARA(iterinf, e);
    }
    ASSERT_EQ(local.count(), 1u) << k;
    EXPECT_EQ(local.stops()[0].label, label) << "allocation " << k;
    EXPECT_EQ(e, kApamgAllocFailed);
    // The k - 1 allocations before the failing one survive, and none is made after it.
    EXPECT_EQ(amgtest::allocatedArrays().size(), static_cast<size_t>(k - 1));
    // Without this release the arrays kept from one case would spoil the count in the next.
    amg::DFREEALL();
  }
}

TEST_F(AmgPartitionStorage, ViewOfAFilledLevel) {
  // Component 2 with two parts on levels 1 and 3 (level 2 left out): part 1 owns rows 1, 2 on
  // level 1 and row 9 on level 3, part 2 row 4 on level 1; boundary rows 3 (level 1) and 8,
  // 10 (level 3); of those, 8 is in boundary part 2 and 3, 10 in the remainder.
  int iterinf = 0, ierr = 0;
  amg::DMALLOCPARA(iterinf, ierr);
  amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
  ASSERT_EQ(P.NBP(2).allocate(4, 2, "T"), 0);
  // Each column holds one part's level pointers. Part 1 has 1, 3, 3, 4: positions 1 to 2 on level
  // 1, none on level 2, position 3 on level 3. Part 2 has 1, 2, 2, 2, which is position 1 on level
  // 1 only.
  const int nbp[8] = {1, 3, 3, 4, 1, 2, 2, 2};
  for (int i = 0; i < 8; ++i) P.NBP(2).data()[i] = nbp[i];
  ASSERT_EQ(P.IDBP(2).allocate(3, 2, "T"), 0);
  // The column length fits the larger part, so part 2 ends in two zeros that no pointer range
  // reaches.
  const int idbp[6] = {1, 2, 9, 4, 0, 0};
  for (int i = 0; i < 6; ++i) P.IDBP(2).data()[i] = idbp[i];
  ASSERT_EQ(P.NBPL(2).allocate(4, "T"), 0);
  const int nbpl[4] = {1, 2, 2, 4};
  for (int i = 0; i < 4; ++i) P.NBPL(2)(i + 1) = nbpl[i];
  ASSERT_EQ(P.IDBPL(2).allocate(3, "T"), 0);
  P.IDBPL(2)(1) = 3;
  P.IDBPL(2)(2) = 8;
  P.IDBPL(2)(3) = 10;
  ASSERT_EQ(P.NBPX(2).allocate(4, 2, "T"), 0);
  const int nbpx[8] = {1, 1, 1, 1, 1, 1, 1, 2};
  for (int i = 0; i < 8; ++i) P.NBPX(2).data()[i] = nbpx[i];
  ASSERT_EQ(P.IDBPX(2).allocate(1, 2, "T"), 0);
  // The extended lists hold positions in IDBPL, not row numbers. Part 2 on level 3 stores 2, and
  // IDBPL(2) is row 8. Positions count through the whole list and do not restart at each level.
  P.IDBPX(2)(1, 2) = 2;
  ASSERT_EQ(P.NBPXL(2).allocate(4, "T"), 0);
  const int nbpxl[4] = {1, 2, 2, 3};
  for (int i = 0; i < 4; ++i) P.NBPXL(2)(i + 1) = nbpxl[i];
  ASSERT_EQ(P.IDBPXL(2).allocate(2, "T"), 0);
  P.IDBPXL(2)(1) = 1;
  // The remainder uses the same indirection: entry 3 leads to IDBPL(3), which is row 10.
  P.IDBPXL(2)(2) = 3;

  struct Expect {
    int level;
    std::vector<int> part1, part2, boundary, ext1, ext2, remainder;
  };
  const Expect cases[] = {
      {1, {1, 2}, {4}, {3}, {}, {}, {3}},
      {2, {}, {}, {}, {}, {}, {}},
      {3, {9}, {}, {8, 10}, {}, {8}, {10}},
  };
  for (const Expect& e : cases) {
    const amg::PartitionLevel v(P, 2, e.level);
    ASSERT_EQ(v.parts(), 2);
    // Both ends of a range are inclusive, so an empty one, with last below first, yields an empty
    // vector.
    auto rows = [](amg::PositionRange r, auto at) {
      std::vector<int> out;
      for (int q = r.first; q <= r.last; ++q) out.push_back(at(q));
      return out;
    };
    EXPECT_EQ(rows(v.interior(1), [&](int q) { return v.interiorRow(1, q); }), e.part1);
    EXPECT_EQ(rows(v.interior(2), [&](int q) { return v.interiorRow(2, q); }), e.part2);
    EXPECT_EQ(rows(v.boundary(), [&](int q) { return v.boundaryRow(q); }), e.boundary);
    EXPECT_EQ(rows(v.extended(1), [&](int q) { return v.extendedRow(1, q); }), e.ext1);
    EXPECT_EQ(rows(v.extended(2), [&](int q) { return v.extendedRow(2, q); }), e.ext2);
    EXPECT_EQ(rows(v.remainder(), [&](int q) { return v.remainderRow(q); }), e.remainder)
        << "level " << e.level;
  }
  // An untouched component keeps its minimal forms.
  EXPECT_TRUE(amg::PartitionLevel(P, 4, 3).interior(1).empty());
  amg::DFREEALL();
}

}  // namespace

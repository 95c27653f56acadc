// Thread shares of the solution components and the part counts.
#include "partitions/shares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Checks how a thread count is divided over up to six solution components, and how many matrix
// parts follow from it. Tables of worked inputs drive NPARTMIN, NTHSPLIT, NTHBKORD and NTHBKORD2,
// then a sweep over 1 to 6 components and 1 to 130 threads checks general rules. Component numbers
// in the orders are 1-based, while the C++ arrays of sizes and shares are 0-based. The real thread
// count decides the shares; the part count follows a nominal count that is passed separately.
constexpr int kMaxParts = 128;

std::vector<int> head(const int* a, int n) {
  return std::vector<int>(a, a + n);
}

TEST(AmgShares, NpartminAndTheNominalCount) {
  struct Case {
    int nreq, nthread, npart;
  };
  // A request of zero or less gives one part. A positive request gives the thread count capped at
  // kMaxParts, not the request itself: 6 with 8 threads gives 8, and 1 with 200 threads gives 128.
  const Case cases[] = {{0, 8, 1}, {-3, 8, 1}, {6, 8, 8}, {1, 200, 128}, {1, 1, 1}, {2, 16, 16}};
  for (const Case& c : cases) {
    int npart = -1;
    amg::NPARTMIN(c.nreq, c.nthread, npart, kMaxParts);
    EXPECT_EQ(npart, c.npart) << c.nreq << " " << c.nthread;
  }
  EXPECT_EQ(amg::NOMINALTHREADS(999), 1);
  EXPECT_EQ(amg::NOMINALTHREADS(1000), 16);
  EXPECT_EQ(amg::NOMINALTHREADS(3000000), 16);
}

TEST(AmgShares, NthsplitExamples) {
  struct Case {
    int ncomp, nthread, iamgpre, npart;
    std::vector<int> nthbk;
    int np;
  };
  // When threads run short, the leading components get one each and the last round divides the
  // full count again: 3 threads over 5 components give 1, 1, 1 and then 2, 1. The shares are zero
  // for a single component or a positive iamgpre.
  const Case cases[] = {
      {3, 8, 0, 8, {4, 2, 2}, 4},
      {5, 7, 0, 8, {2, 2, 1, 1, 1}, 2},
      {6, 11, 0, 8, {6, 1, 1, 1, 1, 1}, 6},
      {2, 9, 0, 8, {5, 4}, 9},
      {3, 6, 0, 8, {2, 2, 2}, 2},
      {6, 4, 0, 8, {1, 1, 1, 1, 2, 2}, 2},
      {5, 4, 0, 8, {1, 1, 1, 1, 4}, 4},
      {5, 3, 0, 8, {1, 1, 1, 2, 1}, 2},
      {6, 3, 0, 8, {1, 1, 1, 1, 1, 1}, 1},
      {1, 8, 0, 8, {0}, 8},
      {1, 8, 0, 200, {0}, 128},
      {3, 8, 2, 5, {0, 0, 0}, 5},
  };
  for (const Case& c : cases) {
    // No case expects a 9 among the shares, so the zeros in the last three cases show that
    // NTHSPLIT writes them instead of leaving the array alone.
    int nthbk[6] = {9, 9, 9, 9, 9, 9}, np = -1;
    amg::NTHSPLIT(c.ncomp, c.nthread, kMaxParts, nthbk, c.npart, np, c.iamgpre, c.nthread);
    EXPECT_EQ(head(nthbk, c.ncomp), c.nthbk) << c.nthread << "/" << c.ncomp;
    EXPECT_EQ(np, c.np) << c.nthread << "/" << c.ncomp;
  }
  // The part count follows the nominal count, the shares the real one.
  int nthbk[6] = {}, np = 0;
  amg::NTHSPLIT(3, 4, kMaxParts, nthbk, 16, np, 0, 16);
  EXPECT_EQ(head(nthbk, 3), (std::vector<int>{2, 1, 1}));
  EXPECT_EQ(np, 8);  // 16 threads over 3 components: shares (6, 5, 5), d = 5 + 6 div 2
}

TEST(AmgShares, NthbkordExamples) {
  struct Case {
    int nthread;
    std::vector<int> sizes, ipord, nthstup;
  };
  // Except with a single thread, the shares sum to one less than the thread count, and the largest
  // component takes the whole remainder: 16 threads leave 15 for 4 components, 3 each, and
  // component 1 gets 3 + 3 = 6. Equal sizes keep the lower component number first.
  const Case cases[] = {
      {8, {100, 300, 200}, {2, 3, 1}, {2, 3, 2}},
      {8, {50, 50}, {1, 2}, {4, 3}},
      {8, {2, 0, 5}, {3, 1, 2}, {2, 2, 3}},
      {4, {7, 8, 9}, {3, 2, 1}, {1, 1, 1}},
      {1, {7, 8}, {2, 1}, {1, 1}},
      {16, {5, -4, 3, 3}, {1, 3, 4, 2}, {6, 3, 3, 3}},  // a negative size ranks last
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.sizes.size());
    std::vector<int> s(6, 0);
    std::copy(c.sizes.begin(), c.sizes.end(), s.begin());
    int nthstup[6] = {}, ipord[6] = {};
    amg::NTHBKORD(n, c.nthread, nthstup, ipord, s[0], s[1], s[2], s[3], s[4], s[5]);
    EXPECT_EQ(head(ipord, n), c.ipord) << c.nthread;
    EXPECT_EQ(head(nthstup, n), c.nthstup) << c.nthread;
  }
}

TEST(AmgShares, Nthbkord2Examples) {
  struct Case {
    int nthread;
    std::vector<int> estimates, ipord, nthbk;
    int np, nclast, ncbase, nthbase, nthadd;
  };
  const Case cases[] = {
      {8, {100, 300, 200}, {2, 3, 1}, {2, 4, 2}, 4, 0, 2, 2, 2},
      {4, {10, 60, 50, 40, 30, 20}, {2, 3, 4, 5, 6, 1}, {2, 1, 1, 1, 1, 2}, 2, 2, 6, 1, 0},
      {7, {5, 5, 5, 5, 5}, {1, 2, 3, 4, 5}, {2, 2, 1, 1, 1}, 2, 0, 4, 1, 0},
      {6, {10, 20, 30}, {3, 2, 1}, {2, 2, 2}, 2, 0, 2, 2, 0},
      {2, {10, 20, 30}, {3, 2, 1}, {2, 1, 1}, 2, 1, 3, 1, 0},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.estimates.size());
    int ipord[6] = {}, nthbk[6] = {};
    // nthbk carries the estimates in and the shares out, both indexed by component and not by
    // rank. With 4 threads over 6 components, ranks 5 and 6 are components 6 and 1, so nthbk[5]
    // and nthbk[0] end up as 2.
    std::copy(c.estimates.begin(), c.estimates.end(), nthbk);
    int nclast = -1, ncbase = -1, nthbase = -1, nthadd = -1, np = 0;
    amg::NTHBKORD2(n, c.nthread, kMaxParts, ipord, nthbk, nclast, ncbase, nthbase, nthadd, 8, np, 0,
                   c.nthread);
    SCOPED_TRACE(c.nthread);
    EXPECT_EQ(head(ipord, n), c.ipord);
    EXPECT_EQ(head(nthbk, n), c.nthbk);
    EXPECT_EQ(np, c.np);
    EXPECT_EQ(nclast, c.nclast);
    EXPECT_EQ(ncbase, c.ncbase);
    EXPECT_EQ(nthbase, c.nthbase);
    EXPECT_EQ(nthadd, c.nthadd);
  }
  // One component (or IAMGPRE > 0): every component gets all threads, the order and the
  // grouping numbers stay.
  for (const auto& [n, iamgpre] : {std::pair{1, 0}, std::pair{3, 1}}) {
    int ipord[6] = {7, 7, 7, 7, 7, 7}, nthbk[6] = {40, 50, 60, 0, 0, 0};
    int nclast = -1, ncbase = -1, nthbase = -1, nthadd = -1, np = 0;
    amg::NTHBKORD2(n, 8, kMaxParts, ipord, nthbk, nclast, ncbase, nthbase, nthadd, 200, np, iamgpre,
                   16);
    // The shares use the real count of 8, not the nominal 16, while the 200 parts asked for are
    // cut to kMaxParts.
    EXPECT_EQ(head(nthbk, n), std::vector<int>(n, 8));
    EXPECT_EQ(np, 128);
    EXPECT_EQ(ipord[0], 7);
    EXPECT_EQ(nclast + ncbase + nthbase + nthadd, -4);
  }
}

TEST(AmgShares, NegativeSizesStillRankEveryComponent) {
  int nthstup[6] = {}, ipord[6] = {};
  amg::NTHBKORD(3, 8, nthstup, ipord, -1, 5, -1000000, 0, 0, 0);
  EXPECT_EQ(head(ipord, 3), (std::vector<int>{2, 1, 3}));
  int nthbk[6] = {-1, -1, 30, -5, 0, 0}, ip2[6] = {};
  int a, b, c, d, np = 0;
  amg::NTHBKORD2(4, 8, kMaxParts, ip2, nthbk, a, b, c, d, 8, np, 0, 8);
  std::vector<int> order = head(ip2, 4);
  EXPECT_EQ(order, (std::vector<int>{3, 1, 2, 4}));
  for (int k = 0; k < 4; ++k) EXPECT_GE(nthbk[k], 1);
}

TEST(AmgShares, PropertiesOverAllComponentAndThreadCounts) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> size(0, 1000000);
  for (int n = 1; n <= 6; ++n)
    for (int t = 1; t <= 130; ++t)
      for (int trial = 0; trial < 3; ++trial) {
        // A single component leaves the order untouched, so ipord has to start as the identity for
        // the permutation check to hold at n = 1.
        int est[6] = {}, nthbk[6] = {}, ipord[6] = {1, 2, 3, 4, 5, 6};
        // The third trial makes all estimates equal, so ties are covered for each pair of counts.
        for (int k = 0; k < n; ++k) est[k] = trial == 2 ? 100 : size(rng);
        std::copy(est, est + 6, nthbk);
        int nclast = 0, ncbase = 0, nthbase = 0, nthadd = 0, np = 0, npart = 0;
        amg::NPARTMIN(n, t, npart, kMaxParts);
        amg::NTHBKORD2(n, t, kMaxParts, ipord, nthbk, nclast, ncbase, nthbase, nthadd, npart, np, 0,
                       t);
        SCOPED_TRACE(testing::Message() << n << " components, " << t << " threads");
        std::vector<int> perm = head(ipord, n);
        std::sort(perm.begin(), perm.end());
        for (int k = 1; k <= n; ++k) ASSERT_EQ(perm[k - 1], k);
        for (int k = 0; k < n; ++k) ASSERT_GE(nthbk[k], 1);
        ASSERT_GE(np, 1);
        ASSERT_LE(np, kMaxParts);
        // The ranking: estimates decrease along IPORD.
        for (int i = 1; i < n; ++i) ASSERT_GE(est[ipord[i - 1] - 1], est[ipord[i] - 1]);

        // The part counts depend on the nominal count alone.
        int nthbk16[6] = {}, ipord16[6] = {}, np16 = 0, np16b = 0;
        std::copy(est, est + 6, nthbk16);
        amg::NTHBKORD2(n, t, kMaxParts, ipord16, nthbk16, nclast, ncbase, nthbase, nthadd, 16, np16,
                       0, 16);
        // The call above replaced the estimates by shares, so they are restored; only the real
        // thread count then differs between the two calls.
        std::copy(est, est + 6, nthbk16);
        amg::NTHBKORD2(n, 1, kMaxParts, ipord16, nthbk16, nclast, ncbase, nthbase, nthadd, 16,
                       np16b, 0, 16);
        ASSERT_EQ(np16, np16b);
        int s1[6] = {}, s2[6] = {}, p1 = 0, p2 = 0;
        amg::NTHSPLIT(n, t, kMaxParts, s1, 16, p1, 0, 16);
        amg::NTHSPLIT(n, 3, kMaxParts, s2, 16, p2, 0, 16);
        ASSERT_EQ(p1, p2);
        ASSERT_GE(p1, 1);
        ASSERT_LE(p1, kMaxParts);
      }
}

}  // namespace

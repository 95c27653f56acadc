// The size check per component against counts formed here, its edge cases and messages, and
// the per-component entry counts.
#include "kernels/sizecheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "amg/apamg.h"
#include "front/tests/amgfix.h"
#include "testsupport/sparsegen.h"

namespace {

using amgtest::Screen;
using Lines = std::vector<std::string>;
using testsupport::SparseRows;

// Compares the outputs of MSIZECHK with counts formed by a plain loop or worked out by hand, and
// those of BKNNZSIZE with fixed numbers. The MSIZECHK calls go through Sizes::run, which starts
// from sentinels and keeps the printed lines, so a test sees values, untouched outputs and
// messages together. The larger matrix of threeComponents serves the comparison across storage
// forms and thread counts and the failed allocations, while a four-row matrix written out by hand
// covers error codes and limits.
class AmgSizeCheck : public amgtest::AmgTest {};

// One call with its eighteen outputs (sentinels -5 before the call).
struct Sizes {
  // A count cannot be negative, so a -5 left after the call shows that the output was not stored.
  std::vector<int> neq = std::vector<int>(6, -5), nnz = std::vector<int>(6, -5),
                   npos = std::vector<int>(6, -5);
  int iderror = 0;
  Lines lines;
  void run(const SparseRows& m, const std::vector<int>& iu, int nsysw, int idfp2w, int ihierbk,
           int nthrw, int iterinf = 0) {
    // Must exist before the call, since lines() is read from it afterwards.
    Screen screen;
    amg::MSIZECHK(m.a.data(), m.ja.data(), m.ia.data(), iu.data(), m.nnz(), nsysw, m.n, neq[0],
                  neq[1], neq[2], neq[3], neq[4], neq[5], nnz[0], nnz[1], nnz[2], nnz[3], nnz[4],
                  nnz[5], idfp2w, npos[0], npos[1], npos[2], npos[3], npos[4], npos[5], ihierbk,
                  nthrw, iterinf, iderror);
    lines = screen.lines();
  }
};

// The counts by their definition, for components 1..nsysw.
Sizes plainCounts(const SparseRows& m, const std::vector<int>& iu, int nsysw, bool positives) {
  Sizes s;
  s.neq.assign(6, 1);
  s.nnz.assign(6, 1);
  s.npos.assign(6, 0);
  // Components beyond nsysw keep 1, 1 and 0; only the used ones start counting from zero. With
  // nsysw 3, neq starts as 0, 0, 0, 1, 1, 1.
  for (int k = 1; k <= nsysw; ++k) s.neq[k - 1] = s.nnz[k - 1] = 0;
  for (int i = 1; i <= m.n; ++i) {
    // Values of iu must lie in 1..nsysw here, because k indexes the count vectors without a test.
    const int k = iu[i - 1];
    ++s.neq[k - 1];
    for (int p = m.ia[i - 1]; p < m.ia[i]; ++p) {
      // Couplings between different components count for neither nnz nor npos.
      if (iu[m.ja[p - 1] - 1] != k) continue;
      const double v = m.a[p - 1];
      // The limit is strict: an entry of exactly 1e-40 is not counted.
      if (std::abs(v) > 1e-40) ++s.nnz[k - 1];
      // The first entry of a row is its diagonal and is left out; the signed comparison drops
      // negative couplings.
      if (positives && p != m.ia[i - 1] && v > 1e-40) ++s.npos[k - 1];
    }
  }
  return s;
}

// A three-component elasticity-like matrix with some positive couplings inside components.
testsupport::GridSystem threeComponents() {
  testsupport::GridSystem g = testsupport::gridLaplacian(6, 5, 4, 3, 0.3);
  // Starts one past each row's first entry, so diagonals keep their sign. Off-diagonals at the
  // one-based positions 7, 14, 21 and so on are negated.
  for (int i = 1; i <= g.m.n; ++i)
    for (int p = g.m.ia[i - 1] + 1; p < g.m.ia[i]; ++p)
      if (p % 7 == 0) g.m.a[p - 1] = -g.m.a[p - 1];
  return g;
}

TEST_F(AmgSizeCheck, CountsEqualAPlainCount) {
  const testsupport::GridSystem g = threeComponents();
  for (bool half : {false, true}) {
    const SparseRows m = half ? testsupport::upperHalf(g.m) : g.m;
    for (int idfp2w : {0, 1}) {
      // Positive couplings are expected only for IDFP2W 0; for 1 the expected npos stays zero
      // throughout.
      const Sizes want = plainCounts(m, g.iu, 3, idfp2w == 0);
      if (idfp2w == 0) {
        // Without this the npos comparison could pass with nothing but zeros on both sides.
        EXPECT_GT(want.npos[0], 0);
      }
      // Both thread counts are held to the same expected object, so a result that depends on the
      // split fails.
      for (int nthrw : {1, 8}) {
        SCOPED_TRACE(std::string(half ? "upper half" : "full rows") + ", IDFP2W " +
                     std::to_string(idfp2w) + ", " + std::to_string(nthrw) + " threads");
        Sizes got;
        got.run(m, g.iu, 3, idfp2w, 0, nthrw);
        EXPECT_EQ(got.iderror, 0);
        EXPECT_EQ(got.neq, want.neq);
        EXPECT_EQ(got.nnz, want.nnz);
        EXPECT_EQ(got.npos, want.npos);
        EXPECT_TRUE(got.lines.empty());
      }
    }
  }
}

TEST_F(AmgSizeCheck, EdgeCases) {
  // The pair is not printed per bad row: the case with IU 3, 3, 1, 9 has three bad rows and
  // expects it twice.
  const std::vector<std::string> iuLines = {" IU ERROR (IDERROR=605): IU IS NOT CORRECT.",
                                            " IU MUST BE 1..NSYS"};
  // Rows of components (1, 2, 1, 2): row 1 holds 1e-40 at a same-component column, row 3 a
  // -1.0 and a +0.5 coupling to row 1, row 2 a positive diagonal only.
  SparseRows m;
  // Row 3 stores column 1 twice, and both entries count separately.
  m.n = 4;
  m.ia = {1, 3, 4, 7, 9};
  m.ja = {1, 3, 2, 3, 1, 1, 4, 2};
  m.a = {2.0, 1e-40, 3.0, 4.0, -1.0, 0.5, 5.0, 0.25};
  const std::vector<int> iu = {1, 2, 1, 2};
  struct Case {
    const char* name;
    std::vector<int> iu;
    int nsysw, idfp2w, ihierbk, iterinf;
    int code;
    // In the 605 and 601 cases neq and nnz stay untouched while npos is still filled. For IU 1, 4,
    // 1, 0 the coupling 0.5 between rows 1 and 3 gives component 1 its count of 1.
    std::vector<int> neq, nnz, npos;
    Lines lines;
  };
  const std::vector<int> untouched(6, -5);
  // With one component IU is not checked: the value 9 gives 605 among two components but passes
  // here. Of the eight stored entries seven exceed 1e-40, and IHIERBK 1 counts all eight and
  // reports no positives.
  const Case cases[] = {
      // Component 1: rows 1, 3; entries 2.0, (1e-40 not), 4.0, -1.0, 0.5 -> 4, positive 0.5.
      // Component 2: rows 2, 4; entries 3.0, 5.0, 0.25 -> 3, positive 0.25.
      {"NSYSW 2",
       iu,
       2,
       0,
       0,
       0,
       0,
       {2, 2, 1, 1, 1, 1},
       {4, 3, 1, 1, 1, 1},
       {1, 1, 0, 0, 0, 0},
       {}},
      {"IDFP2W 1",
       iu,
       2,
       1,
       0,
       0,
       0,
       {2, 2, 1, 1, 1, 1},
       {4, 3, 1, 1, 1, 1},
       {0, 0, 0, 0, 0, 0},
       {}},
      {"IU 4 and IU 0: the lines twice",
       {1, 4, 1, 0},
       2,
       0,
       0,
       0,
       605,
       untouched,
       untouched,
       {1, 0, 0, 0, 0, 0},
       {iuLines[0], iuLines[1], iuLines[0], iuLines[1]}},
      {"IU 3 twice and IU 9: flags 3 and 7",
       {3, 3, 1, 9},
       2,
       0,
       0,
       0,
       605,
       untouched,
       untouched,
       {0, 0, 0, 0, 0, 0},
       {iuLines[0], iuLines[1], iuLines[0], iuLines[1]}},
      {"605 silently",
       {1, 4, 1, 2},
       2,
       0,
       0,
       -99,
       605,
       untouched,
       untouched,
       {1, 0, 0, 0, 0, 0},
       {}},
      {"NSYSW 3 with no equation of component 3",
       iu,
       3,
       0,
       0,
       0,
       601,
       untouched,
       untouched,
       {1, 1, 0, 0, 0, 0},
       {" NSYS ERROR (IDERROR=601): NSYS IS NOT CORRECT.", " NSYS MUST BE 2"}},
      {"one component: every entry above 1e-40",
       {9, 9, 9, 9},
       1,
       0,
       0,
       0,
       0,
       {4, 1, 1, 1, 1, 1},
       {7, 1, 1, 1, 1, 1},
       {2, 0, 0, 0, 0, 0},
       {}},
      {"one component, IHIERBK 1: every stored entry",
       {9, 9, 9, 9},
       1,
       0,
       1,
       0,
       0,
       {4, 1, 1, 1, 1, 1},
       {8, 1, 1, 1, 1, 1},
       {0, 0, 0, 0, 0, 0},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int nthrw : {1, 3}) {
      Sizes s;
      s.run(m, c.iu, c.nsysw, c.idfp2w, c.ihierbk, nthrw, c.iterinf);
      EXPECT_EQ(s.iderror, c.code) << nthrw;
      EXPECT_EQ(s.neq, c.neq) << nthrw;
      EXPECT_EQ(s.nnz, c.nnz) << nthrw;
      EXPECT_EQ(s.npos, c.npos) << nthrw;
      EXPECT_EQ(s.lines, c.lines) << nthrw;
    }
  }
}

TEST_F(AmgSizeCheck, FailedAllocationGivesTheStopAndIderror) {
  const testsupport::GridSystem g = threeComponents();
  for (const char* label : {"MSIZECHK KS KKS KPS NSYSM", "MSIZECHK KK1S KP1S"}) {
    SCOPED_TRACE(label);
    const size_t before = stub.count();
    const amgtest::FailNext fail(label);
    Sizes s;
    // The KK1S arrays belong to the path for one component, so that label needs NSYSW 1; the other
    // is reached with 3.
    s.run(g.m, g.iu, std::string(label).find("KK1S") != std::string::npos ? 1 : 3, 0, 0, 4);
    EXPECT_EQ(s.iderror, kApamgAllocFailed);
    // Stops pile up over the loop, hence the comparison with the earlier count. ASSERT keeps
    // back() from running on an empty list.
    ASSERT_EQ(stub.count(), before + 1);
    EXPECT_EQ(stub.stops().back().label, label);
    if (std::string(label).find("NSYSM") != std::string::npos) {
      EXPECT_EQ(s.neq, std::vector<int>(6, -5));  // nothing stored
    }
  }
}

TEST_F(AmgSizeCheck, BlockEntryCounts) {
  struct Case {
    int ihalfmx;
    // For IHALFMX 1 the expected 10 equals 2·7 - 4 and the 8 equals 7 + 1. The total nnzact adds 1
    // for each of the five other components.
    int nnzh, nnzf, nnza, nnzact;
  };
  // Component 1: N 4, Z 7, P 1; components 2..6 report 1, 1, 0.
  const Case cases[] = {{1, 7, 10, 8, 8 + 5}, {0, -3, 7, 6, 6 + 5}, {2, -3, 7, 6, 6 + 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ihalfmx);
    // The -3 shows whether the half counts were written; only IHALFMX 1 is expected to store them.
    int h[6] = {-3, -3, -3, -3, -3, -3}, f[6] = {}, a[6] = {}, act = 0;
    amg::BKNNZSIZE(c.ihalfmx, 4, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 7, 1, 1, 1, 1, 1, h[0], h[1],
                   h[2], h[3], h[4], h[5], f[0], f[1], f[2], f[3], f[4], f[5], a[0], a[1], a[2],
                   a[3], a[4], a[5], act);
    EXPECT_EQ(h[0], c.nnzh);
    EXPECT_EQ(f[0], c.nnzf);
    EXPECT_EQ(a[0], c.nnza);
    for (int k = 1; k < 6; ++k) {
      EXPECT_EQ(f[k], 1);
      EXPECT_EQ(a[k], 1);
      EXPECT_EQ(h[k], c.ihalfmx == 1 ? 1 : -3);
    }
    EXPECT_EQ(act, c.nnzact);
  }
}

}  // namespace

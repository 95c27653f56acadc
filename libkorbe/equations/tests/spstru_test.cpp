// SPSTRU through the scratch files: two element groups (10-node and 4-node tetrahedra of one
// box) written to the element-data file, numbered, their LM rows rewritten on the file and
// the equation table on the post-processing file; class 3 with the element input's
// connection table and class 4 with compressed rows from the node counts, then the rows of
// SPCNT1 and SPCNT2 against the brute-force pattern.
#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <vector>

#include "control/blocks.h"
#include "control/randio.h"
#include "control/tests/consolefix.h"
#include "control/vecops.h"
#include "equations/sparsk.h"
#include "equations/tests/eqfix.h"
#include "equations/tests/tetbox.h"
#include "unitio/fview.h"

namespace {

constexpr int kEl = 7, kPo = 9, kOut = 8;

class Spstru : public kortest::Console, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    Console::SetUp();
    IounitBlock& U = engineState().IOUNIT;
    U.IUOUT = kOut;
    U.IUEL = kEl;
    U.IUPO = kPo;
    engineState().ENGFIL.EL7NAM.set(file("job.el7"));
    engineState().ENGFIL.PO7NAM.set(file("job.po7"));
  }
};

TEST_P(Spstru, TwoGroupsThroughTheScratchFiles) {
  {
    const int kmodel = GetParam();
    EngineState& E = engineState();
    // The box of 10-node tetrahedra; its first half stays 10-node (group 1), the second half
    // keeps the four corners (group 2). Mid-side nodes of group 2 alone are used by nobody.
    const tetbox::Mesh box = tetbox::box(2, 2, 1, 10, 13);
    const int half = box.nele / 2;
    tetbox::Mesh all = box;  // the connectivity of both groups, 10 words per element
    for (int e = half + 1; e <= box.nele; ++e)
      for (int k = 5; k <= 10; ++k) all.conn[static_cast<size_t>(e - 1) * 10 + k - 1] = 0;
    std::vector<char> used(box.nsn, 0);
    for (const int n : all.conn)
      if (n > 0) used[n - 1] = 1;
    for (int n = 1; n <= box.nsn; ++n) all.unused[n - 1] = !used[n - 1];

    ModsizBlock& M = E.MODSIZ;
    const int nsn = box.nsn, neg = 2;
    M.NSN = nsn;
    M.NSF = 3;
    M.NEG = neg;
    M.KMODEL = kmodel;
    for (int j = 1; j <= 3; ++j) M.IDOF(j) = j;

    // Node connections: the element input's table (class 3) or the node counts (class 4).
    std::vector<std::vector<int>> nb(nsn);
    {
      std::vector<std::set<int>> s(nsn);
      for (int e = 1; e <= all.nele; ++e)
        for (int a = 1; a <= 10; ++a)
          for (int b = 1; b <= 10; ++b) {
            const int na = all.node(e, a), nb2 = all.node(e, b);
            if (na > 0 && nb2 > 0 && na != nb2) s[na - 1].insert(nb2);
          }
      for (int n = 0; n < nsn; ++n) nb[n].assign(s[n].begin(), s[n].end());
    }
    int mcon = 1;
    for (const auto& r : nb) mcon = std::max(mcon, static_cast<int>(r.size()));
    E.RENCTL.MAXCON = mcon + 4;
    std::vector<int> mht(static_cast<size_t>(nsn) * (mcon + 4), 0);
    F2<int> T(mht.data(), nsn, mcon + 4);
    for (int n = 1; n <= nsn; ++n) {
      if (kmodel == 4)
        T(n, 1) = static_cast<int>(nb[n - 1].size());
      else
        for (size_t k = 0; k < nb[n - 1].size(); ++k) T(n, static_cast<int>(k) + 1) = nb[n - 1][k];
    }

    // Supports: every freedom on x = 0.
    std::vector<int> id(static_cast<size_t>(nsn) * 3, 0);
    F2<int> ID(id.data(), 3, nsn);
    std::set<std::pair<int, int>> held;
    for (int n = 1; n <= nsn; ++n)
      if (box.xyz[n - 1][0] == 0.0)
        for (int j = 1; j <= 3; ++j) ID(j, n) = 1, held.insert({n, j});

    // Work array: NODEXT, then the group block area.
    eqfix::Work w(200000);
    PointrBlock& P = E.POINTR;
    P.MAMAX = w.words;
    P.LNN = 1;
    for (int n = 1; n <= nsn; ++n) *w.at(n) = 1000 + n;
    P.LNU = NXTADR(P.LNN, nsn);
    const std::vector<int> nnm = {10, 4}, nele = {half, box.nele - half}, ndf = {30, 12};
    const int lmOff = 101;  // LM starts this many words after the block start
    const int lindel = neg * 1502 + 5;
    std::vector<int> inde(lindel), indpp(3015);
    std::vector<int> lest = eqfix::writeGroupBlocks(box, nnm, nele, ndf, lmOff, 555, P.LNU, w.a,
                                                    inde.data(), kEl, kOut, lindel);
    const int lrspo = 3 * nsn, lindpo = 3015;
    RANDIO(w.a, indpp.data(), kPo, kOut, lrspo, lindpo);

    std::vector<int> order(nsn);
    std::iota(order.begin(), order.end(), 1);
    int neq = 0, neq1 = 0;
    const int idum = 0;
    SPSTRU(mht.data(), order.data(), id.data(), mcon, w.a, neq, neq1, idum, lindel, inde.data(),
           lest.data(), kOut, kEl, lindpo, indpp.data(), kPo);

    int bneq = 0;
    const std::vector<int> want = eqfix::bruteNumbering(all, held, order, bneq);
    ASSERT_EQ(neq, bneq);
    EXPECT_EQ(neq1, neq + 1);
    EXPECT_EQ(id, want);
    EXPECT_EQ(E.GRPCTL.IGRP, 2);
    EXPECT_EQ(E.GRPCTL.NNM, 4);
    EXPECT_EQ(P.LLM, P.LNU + lmOff - 1);

    // The equation table is record 5 of the post-processing file.
    std::vector<int> rec(3 * nsn, -1);
    const int krec5 = 5;
    RANDRD(rec.data(), indpp.data(), kPo, kOut, krec5, lrspo, lindpo);
    EXPECT_EQ(rec, want);

    // The LM rows on the element-data file; the words behind the lists are untouched.
    F2<const int> WID(want.data(), 3, nsn);
    for (int g = 1; g <= neg; ++g) {
      const int ndf = 3 * nnm[g - 1];
      std::vector<int> blk(lest[g - 1], 0);
      const int krec = g, nw = lest[g - 1];
      RANDRD(blk.data(), inde.data(), kEl, kOut, krec, nw, lindel);
      F1<const int> B(blk.data());
      for (int e = 1; e <= nele[g - 1]; ++e)
        for (int k = 1; k <= nnm[g - 1]; ++k)
          for (int j = 1; j <= 3; ++j)
            ASSERT_EQ(B(lmOff - 1 + ndf * (e - 1) + 3 * (k - 1) + j),
                      WID(j, box.node(e + (g - 1) * half, k)))
                << "group " << g << " element " << e;
      for (int k = lmOff + ndf * nele[g - 1]; k <= nw; ++k) ASSERT_EQ(B(k), 555);
    }

    // The rows from the connections SPSTRU left behind.
    M.NAW = 1 << 20;
    std::vector<int> ia(neq1), ja(M.NAW);
    if (kmodel == 4)
      SPCNT2(mht.data(), id.data(), ja.data(), ia.data(), idum, neq1);
    else
      SPCNT1(mht.data(), id.data(), ja.data(), ia.data(), mcon, neq1);
    EXPECT_EQ(eqfix::comparePattern(eqfix::brutePattern(all, want, neq), ia.data(), ja.data()), "");
  }
}

INSTANTIATE_TEST_SUITE_P(ModelClass, Spstru, ::testing::Values(3, 4));

}  // namespace

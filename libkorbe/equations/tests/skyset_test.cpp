// Skyline storage set-up: equation numbers in a given node order, LM rows and column heights
// of two element groups through the scratch files against a brute-force numbering of the box;
// diagonal addresses and sizes; the block division with its kilobyte rounding, the stop of a
// column higher than a block and the disk-space report; the first coupling blocks against a
// brute-force search and their records on the stiffness file; the listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/randio.h"
#include "control/tests/consolefix.h"
#include "control/vecops.h"
#include "equations/skyset.h"
#include "equations/tests/eqfix.h"
#include "equations/tests/tetbox.h"
#include "unitio/fview.h"
#include "unitio/units.h"

namespace {

constexpr int kOut = 8, kSum = 54, kEl = 7, kPo = 9, kKf = 56;

class Skyset : public kortest::Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    EngineState& E = engineState();
    IounitBlock& U = E.IOUNIT;
    U.IUOUT = kOut;
    U.IUSUM = kSum;
    U.IUEL = kEl;
    U.IUPO = kPo;
    U.IUKF = kKf;
    E.ENGFIL.EL7NAM.set(file("job.el7"));
    E.ENGFIL.PO7NAM.set(file("job.po7"));
    E.ENGFIL.KF7NAM.set(file("job.kf7"));
    for (const int unit : {kOut, kSum}) {
      unitio::OpenRequest req;
      req.file = file(unit == kOut ? "job_k.out" : "job_k.jsu");
      req.status = unitio::FileStatus::New;
      ASSERT_EQ(unitio::unitOpen(unit, req), 0);
    }
  }
  std::string text(int unit) {
    unitio::unitFlush(unit);
    return kortest::slurp(file(unit == kOut ? "job_k.out" : "job_k.jsu"));
  }
};

// ---- numbering, LM rows and column heights ----

// Two groups of one relabelled box (10-node tetrahedra, then 4-node ones), numbered in a
// shuffled node order; supports on x = 0; a few nodes used by no element.
TEST_F(Skyset, NumberingAndColumnHeights) {
  EngineState& E = engineState();
  const tetbox::Mesh plain = tetbox::box(2, 2, 1, 10, 11);
  std::vector<int> perm(static_cast<size_t>(plain.nsn));
  std::iota(perm.begin(), perm.end(), 1);
  std::mt19937 rng(3);
  std::shuffle(perm.begin(), perm.end(), rng);
  tetbox::Mesh box = tetbox::relabel(plain, perm);
  const int half = box.nele / 2;
  for (int e = half + 1; e <= box.nele; ++e)
    for (int k = 5; k <= 10; ++k) box.conn[static_cast<size_t>(e - 1) * 10 + k - 1] = 0;
  std::vector<char> used(static_cast<size_t>(box.nsn), 0);
  for (const int n : box.conn)
    if (n > 0) used[n - 1] = 1;
  for (int n = 1; n <= box.nsn; ++n) box.unused[n - 1] = !used[n - 1];

  ModsizBlock& M = E.MODSIZ;
  const int nsn = box.nsn, neg = 2, nsf = 3;
  M.NSN = nsn;
  M.NSF = nsf;
  M.NEG = neg;
  M.KMODEL = 2;
  for (int j = 1; j <= 3; ++j) M.IDOF(j) = j;

  // The connection words: the first word of each row, 0 for nodes no element uses.
  std::vector<int> mht(static_cast<size_t>(nsn) * nsf, 0);
  for (int n = 1; n <= nsn; ++n) mht[n - 1] = used[n - 1] ? 1 : 0;
  std::vector<int> id(static_cast<size_t>(nsn) * nsf, 0);
  F2<int> ID(id.data(), nsf, nsn);
  std::set<std::pair<int, int>> held;
  for (int n = 1; n <= nsn; ++n)
    if (box.xyz[n - 1][0] == 0.0)
      for (int j = 1; j <= 3; ++j) ID(j, n) = 1, held.insert({n, j});
  std::vector<int> order(static_cast<size_t>(nsn));
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), rng);

  // Work array: node labels, then the group area.
  eqfix::Work w(200000);
  PointrBlock& P = E.POINTR;
  P.MAMAX = w.words;
  P.LNN = 1;
  for (int n = 1; n <= nsn; ++n) *w.at(n) = 100000000 + 1000 + n;  // listed as 1000 + n
  P.LNU = NXTADR(P.LNN, nsn);
  // Both groups keep LM rows of 10 node positions.
  const std::vector<int> nnm = {10, 4}, nele = {half, box.nele - half}, ndf = {30, 30};
  const int lmOff = 101;
  const int lindel = neg * 1502 + 5, lindpo = 3015;
  std::vector<int> inde(lindel), indpp(lindpo);
  std::vector<int> lest =
      eqfix::writeGroupBlocks(box, nnm, nele, ndf, lmOff, 0, P.LNU, w.a, inde.data(), kEl, kOut,
                              lindel);
  const int lrspo = 3 * nsn;
  RANDIO(w.a, indpp.data(), kPo, kOut, lrspo, lindpo);

  int neq = 0, neq1 = 0;
  const int idum = 0, iprt2 = 11;
  EQNUM0(indpp.data(), w.at(P.LNN), id.data(), mht.data(), order.data(), nsn, nsf,
         M.IDOF.data(), kOut, kPo, iprt2, neq, neq1, idum, lindpo);
  M.NEQ = neq;
  int bneq = 0;
  const std::vector<int> want = eqfix::bruteNumbering(box, held, order, bneq);
  ASSERT_EQ(neq, bneq);
  EXPECT_EQ(neq1, neq + 1);
  EXPECT_EQ(id, want);
  std::vector<int> rec(static_cast<size_t>(lrspo), -1);
  const int krec5 = 5;
  RANDRD(rec.data(), indpp.data(), kPo, kOut, krec5, lrspo, lindpo);
  EXPECT_EQ(rec, want);

  // Column heights from the elements' equations, here by brute force.
  std::fill(mht.begin(), mht.end(), 0);
  F2<const int> WID(want.data(), 3, nsn);
  std::vector<int> height(static_cast<size_t>(neq) + 1, 0);
  for (int e = 1; e <= box.nele; ++e) {
    std::vector<int> eqs;
    for (int k = 1; k <= 10; ++k)
      if (box.node(e, k) > 0)
        for (int j = 1; j <= 3; ++j)
          if (WID(j, box.node(e, k)) > 0) eqs.push_back(WID(j, box.node(e, k)));
    if (eqs.empty()) continue;
    const int low = *std::min_element(eqs.begin(), eqs.end());
    for (const int q : eqs) height[q] = std::max(height[q], q - low);
  }
  GrpctlBlock& G = E.GRPCTL;
  LMSKYL(inde.data(), id.data(), lest.data(), mht.data(), w.a, nsn, neg, nsf, M.IDOF.data(),
         P.LNU, P.LLM, idum, G.ITYPE, G.LINK, G.NELE, G.NNM, G.NNF, G.NDF, kOut, kEl, iprt2, idum,
         lindel);
  for (int q = 1; q <= neq; ++q) ASSERT_EQ(mht[q - 1], height[q]) << "equation " << q;
  EXPECT_EQ(G.NNM, 4);
  EXPECT_EQ(P.LLM, P.LNU + lmOff - 1);

  // The LM rows on the file: the present nodes' entries packed from the row's first word.
  for (int g = 1; g <= neg; ++g) {
    std::vector<int> blk(lest[g - 1], 0);
    const int krec = g, nw = lest[g - 1];
    RANDRD(blk.data(), inde.data(), kEl, kOut, krec, nw, lindel);
    F1<const int> B(blk.data());
    for (int e = 1; e <= nele[g - 1]; ++e)
      for (int k = 1; k <= nnm[g - 1]; ++k)
        for (int j = 1; j <= 3; ++j)
          ASSERT_EQ(B(lmOff - 1 + 30 * (e - 1) + 3 * (k - 1) + j),
                    WID(j, box.node(e + (g - 1) * half, k)));
  }

  // The listings of both digits of the print option.
  const std::string out = text(kOut);
  EXPECT_NE(out.find("* EQUATION NUMBERS *"), std::string::npos);
  EXPECT_NE(out.find("DX   DY   DZ   RX   RY   RZ"), std::string::npos);
  const int n7 = 7;
  char line[80];
  std::snprintf(line, sizeof line, "%19s%5d%6s%5d%5d%5d%5d%5d%5d%5d\n", "", 1000 + n7, "",
                WID(1, n7), WID(2, n7), WID(3, n7), 0, 0, 0, 0);
  EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_NE(out.find("* COLUMN AND ROW NUMBERS (LM) *"), std::string::npos);
  EXPECT_NE(out.find("COLUMN NO LM MATRIX  30 ROWS"), std::string::npos);
}

// ---- addresses and sizes ----

TEST_F(Skyset, AddressesAndSizes) {
  const std::vector<int> mht = {0, 1, 2, 0, 3};
  std::vector<int> maxa(6, 0);
  int neq = 5, neq1 = 6, mk = 0, nwk = 0, nwm = 99, iprt3 = 10;
  double bm = 0.0;
  const int imass = 0, ieig = 0;
  MHTOUT(mht.data(), maxa.data(), kOut, iprt3, neq, neq1, mk, bm, nwk, nwm, imass, ieig);
  EXPECT_EQ(maxa, (std::vector<int>{1, 2, 4, 7, 8, 12}));
  EXPECT_EQ(mk, 4);
  EXPECT_EQ(nwk, 11);
  EXPECT_EQ(bm, static_cast<double>(11.0f / 5.0f));
  EXPECT_EQ(nwm, 99);  // a static analysis with a lumped mass keeps it
  const std::string out = text(kOut);
  EXPECT_NE(out.find("* COLUMN  HEIGHTS  AND  BANDWIDTH (MHT) *"), std::string::npos);
  EXPECT_NE(out.find(std::string(25, ' ') + "         5" + std::string(7, ' ') + "         3" +
                     std::string(5, ' ') + "         8\n" + std::string(47, ' ') + "        12\n"),
            std::string::npos)
      << out;

  // The mass-matrix size by analysis type and mass kind.
  struct Case {
    int ieig, imass, nwm;
  };
  for (const Case c : {Case{0, 1, 11}, Case{1, 3, 5}, Case{3, 2, 5}, Case{3, 3, 11},
                       Case{2, 0, 11}}) {
    int m = -1, none = 0;
    MHTOUT(mht.data(), maxa.data(), kOut, none, neq, neq1, mk, bm, nwk, m, c.imass, c.ieig);
    EXPECT_EQ(m, c.nwm) << c.ieig << " " << c.imass;
  }

  // No equation: nothing stored, no column.
  int zero = 0, one = 1, none = 0;
  MHTOUT(mht.data(), maxa.data(), kOut, none, zero, one, mk, bm, nwk, nwm, imass, ieig);
  EXPECT_EQ(nwk, 0);
  EXPECT_EQ(mk, 0);
  EXPECT_EQ(bm, 0.0);

  // A skyline beyond 32-bit addresses stops the run.
  const std::vector<int> huge = {1 << 30, 1 << 30};
  int two = 2, three = 3;
  EXPECT_THROW(MHTOUT(huge.data(), maxa.data(), kOut, none, two, three, mk, bm, nwk, nwm, imass,
                      ieig),
               EngineStop);
}

// ---- blocks ----

// MAXA of `n` columns of `len` coefficients each.
std::vector<int> uniformColumns(int n, int len) {
  std::vector<int> maxa(static_cast<size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) maxa[i] = 1 + i * len;
  return maxa;
}

TEST_F(Skyset, BlockDivision) {
  struct Case {
    const char* name;
    int istor, istorAfter;
    std::vector<int> ncol;
  };
  // 100 columns of 10 coefficients: NWK 1000, MK 10.
  const std::vector<int> maxa = uniformColumns(100, 10);
  const Case cases[] = {
      {"AllFit", 1000, 1000, {100}},
      {"MoreThanAll", 5000, 1000, {100}},
      {"Multiple", 500, 500, {50, 50}},
      {"Kilobytes", 700, 640, {64, 36}},  // 128 ((10 + 1000 / 2) / 128 + 2) = 640
      {"KilobytesTooLarge", 300, 300, {30, 30, 30, 10}},  // 512 would exceed 300
      {"OneColumnEach", 10, 10, std::vector<int>(100, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> ncol(100, -1);
    int neq = 100, idum = 0, nblock = 0, mk = 10, nwk = 1000, nwdbl = 2, istor = c.istor;
    int nlt = 0, ieig = 0;
    STOSIZ(maxa.data(), ncol.data(), neq, idum, nblock, mk, nwk, nwdbl, istor, idum, nlt, ieig);
    EXPECT_EQ(istor, c.istorAfter);
    ncol.resize(static_cast<size_t>(nblock));
    EXPECT_EQ(ncol, c.ncol);
  }

  // Random heights: every block within ISTOR, and the next column would not have fitted.
  std::mt19937 rng(4);
  std::vector<int> rmaxa(201, 1);
  int mk = 0;
  for (int i = 1; i <= 200; ++i) {
    const int h = std::min<int>(i - 1, static_cast<int>(rng() % 25));
    rmaxa[i] = rmaxa[i - 1] + h + 1;
    mk = std::max(mk, h + 1);
  }
  const int nwk = rmaxa[200] - 1;
  for (int istor = mk; istor < nwk; istor += 97) {
    std::vector<int> ncol(200, 0);
    int neq = 200, idum = 0, nblock = 0, nwdbl = 2, is = istor, nlt = 0, ieig = 0;
    STOSIZ(rmaxa.data(), ncol.data(), neq, idum, nblock, mk, nwk, nwdbl, is, idum, nlt, ieig);
    ASSERT_LE(is, istor);
    int f = 1;
    for (int j = 0; j < nblock; ++j) {
      const int l = f + ncol[j] - 1;
      ASSERT_GE(ncol[j], 1);
      ASSERT_LE(rmaxa[l] - rmaxa[f - 1], is) << "block " << j + 1;
      if (j + 1 < nblock) {
        ASSERT_GT(rmaxa[l + 1] - rmaxa[f - 1], is);
      }
      f = l + 1;
    }
    ASSERT_EQ(f, 201);
  }
}

TEST_F(Skyset, ColumnHigherThanABlockStops) {
  const std::vector<int> maxa = uniformColumns(10, 10);
  std::vector<int> ncol(10);
  int neq = 10, idum = 0, nblock = 0, mk = 10, nwk = 100, nwdbl = 2, istor = 9, nlt = 0, ieig = 0;
  EXPECT_THROW(
      STOSIZ(maxa.data(), ncol.data(), neq, idum, nblock, mk, nwk, nwdbl, istor, idum, nlt, ieig),
      EngineStop);
  EXPECT_NE(text(kOut).find(" MAXIMUM COLUMN HEIGHT         10 EXCEEDS MAXIMUM LENGTH OF "
                            "STIFFNESS BLOCK          9"),
            std::string::npos)
      << text(kOut);
}

// More than 100 MB in more than 5 blocks: reported for a linear static analysis only.
TEST_F(Skyset, DiskSpaceReport) {
  const std::vector<int> maxa = uniformColumns(2000, 6001);  // NWK 12002000, 103 MB
  for (const int nlt : {1, 0}) {
    std::vector<int> ncol(2000);
    int neq = 2000, idum = 0, nblock = 0, mk = 6001, nwk = 12002000, nwdbl = 2;
    int istor = 2000000, ieig = 0, n = nlt;
    STOSIZ(maxa.data(), ncol.data(), neq, idum, nblock, mk, nwk, nwdbl, istor, idum, n, ieig);
    EXPECT_EQ(nblock, 7);
    const bool listed = text(kSum).find("REQUIRED DISK SPACE  (MBYTE)  =    103") != std::string::npos;
    EXPECT_EQ(listed, nlt == 0);
  }
  EXPECT_NE(text(kSum).find(" SIZE IN GLOBAL STIFF. MATRIX  =     12002000"), std::string::npos);
  EXPECT_NE(text(kSum).find(" TOTAL BLOCK NUMBER OF   [K]   =      7"), std::string::npos);
}

// ---- coupling blocks ----

// The first coupling block by brute force: the block holding the highest row any column of the
// block must be reduced against (its top row + 1), or the block itself.
std::vector<int> bruteCoupling(const std::vector<int>& maxa, const std::vector<int>& ncol) {
  std::vector<int> blockOf(maxa.size(), 0), first;
  int c = 1;
  for (size_t j = 0; j < ncol.size(); ++j) {
    first.push_back(c);
    for (int k = 0; k < ncol[j]; ++k) blockOf[c++] = static_cast<int>(j) + 1;
  }
  std::vector<int> ncop;
  for (size_t j = 0; j < ncol.size(); ++j) {
    int need = first[j];
    for (int n = first[j]; n < first[j] + ncol[j]; ++n) {
      const int top = n - (maxa[n] - maxa[n - 1] - 1);
      need = std::min(need, top + 1);
    }
    ncop.push_back(need < first[j] ? blockOf[need] : static_cast<int>(j) + 1);
  }
  return ncop;
}

TEST_F(Skyset, CouplingBlocks) {
  // Four columns in two blocks of two: column 3 one row above its block (no coupling), then
  // two rows above (block 1).
  for (const auto& [h3, want] : {std::pair{1, 2}, std::pair{2, 1}}) {
    const std::vector<int> maxa = {1, 2, 4, 5 + h3, 6 + h3};
    std::vector<int> ncol = {2, 2}, ncop(2, 0);
    int lind = 17, idum = 0, none = 0, neq1 = 5, nblock = 2;
    std::vector<int> index(static_cast<size_t>(lind), 0);
    const int lrs = 16;
    RANDIO(index.data(), index.data(), kKf, kOut, lrs, lind);
    BLKOUT(index.data(), maxa.data(), ncol.data(), ncop.data(), idum, kOut, kKf, none, neq1,
           nblock);
    EXPECT_EQ(ncop, (std::vector<int>{1, want})) << h3;
    unitio::unitClose(kKf);
  }

  // Random skylines in many blocks, with the records on the stiffness file.
  std::mt19937 rng(6);
  for (int trial = 0; trial < 20; ++trial) {
    const int neq = 120;
    std::vector<int> maxa(static_cast<size_t>(neq) + 1, 1);
    int mk = 0;
    for (int i = 1; i <= neq; ++i) {
      const int h = std::min<int>(i - 1, static_cast<int>(rng() % (i % 17 == 0 ? 70 : 12)));
      maxa[i] = maxa[i - 1] + h + 1;
      mk = std::max(mk, h + 1);
    }
    std::vector<int> ncol(static_cast<size_t>(neq));
    int idum = 0, nblock = 0, nwk = maxa[neq] - 1, nwdbl = 2, istor = mk + static_cast<int>(rng() % 200);
    int nlt = 0, ieig = 0, neqv = neq;
    STOSIZ(maxa.data(), ncol.data(), neqv, idum, nblock, mk, nwk, nwdbl, istor, idum, nlt, ieig);
    ncol.resize(static_cast<size_t>(nblock));
    std::vector<int> ncop(static_cast<size_t>(nblock), 0);
    int lind = 4 * nblock + 9, iprt3 = trial == 0 ? 1 : 0, neq1 = neq + 1;
    std::vector<int> index(static_cast<size_t>(lind), 0);
    const int lrs = 64;
    RANDIO(index.data(), index.data(), kKf, kOut, lrs, lind);
    BLKOUT(index.data(), maxa.data(), ncol.data(), ncop.data(), idum, kOut, kKf, iprt3, neq1,
           nblock);
    ASSERT_EQ(ncop, bruteCoupling(maxa, ncol)) << "trial " << trial;

    std::vector<int> back(maxa.size()), bcol(ncol.size()), bcop(ncop.size());
    int r1 = 4 * nblock + 3, r2 = r1 + 1, r3 = r1 + 2;
    RANDRD(back.data(), index.data(), kKf, kOut, r1, neq1, lind);
    RANDRD(bcol.data(), index.data(), kKf, kOut, r2, nblock, lind);
    RANDRD(bcop.data(), index.data(), kKf, kOut, r3, nblock, lind);
    EXPECT_EQ(back, maxa);
    EXPECT_EQ(bcol, ncol);
    EXPECT_EQ(bcop, ncop);
    unitio::unitClose(kKf);
  }
  const std::string out = text(kOut);
  EXPECT_NE(out.find("* FIRST COUPLING BLOCK *"), std::string::npos);
  EXPECT_NE(out.find("NCOL  ICOP   MATRIX"), std::string::npos);
}

}  // namespace

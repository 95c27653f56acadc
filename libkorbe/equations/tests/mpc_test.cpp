// The constraint routines one by one: the workspace layout and its limits, the constraint
// records (volume coordinates, dropped terms, local axes, slave marks, grouping and input
// errors), the sorted insertion and the full-row stops of the connection tables, the zones and
// rows within their capacities and the fill of neighbouring slaves, the condensation of one
// master in closed form, and the local-axes blocks of shell records.
#include <gtest/gtest.h>
#include <omp.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/workarr.h"
#include "equations/mpc.h"
#include "input/mpcinp.h"
#include "equations/mpctab.h"
#include "equations/tests/eqfix.h"
#include "input/tests/inputfix.h"
#include "unitio/fview.h"

namespace {

// ---- workspace ----

class Workspace : public kortest::Console {
 protected:
  static constexpr int kWords = 200000;
  void SetUp() override {
    Console::SetUp();
    ModsizBlock& M = engineState().MODSIZ;
    M.MPC = 6;
    M.NSN = 40;
    M.NSNMAX = 50;
    M.KMODEL = 3;
    M.NSOLVE = 2;
    engineState().POINTR.LCH = 1001;
    engineState().POINTR.MAMAX = kWords;
    engineState().RENCTL.MAXCON = 20;
  }
  // Runs phase `kode` with `limit`; false when the run stopped.
  bool phase(int kode, int limit = kWords) {
    try {
      MPCMEM(kode, limit, work_.a);
    } catch (const EngineStop&) {
      return false;
    }
    return true;
  }
  eqfix::Work work_{kWords};
};

// Phase 1: every slice starts two or three words behind its predecessor; a solid model's
// shell record arrays take no room; the layout fits when its end equals the limit and stops
// one word short of it.
TEST_F(Workspace, PhaseOneLayoutAndLimit) {
  const MpcptrBlock& Q = engineState().MPCPTR;
  const PointrBlock& P = engineState().POINTR;
  for (const int kmodel : {3, 1}) {
    SCOPED_TRACE(kmodel);
    engineState().MODSIZ.KMODEL = kmodel;
    ASSERT_TRUE(phase(1));
    const int mpc = 6, nsn = 40, nrec = kmodel <= 2 ? 1 : 2;
    const std::vector<std::pair<int32_t, int64_t>> chain = {
        {P.LCH, 0},      {Q.LMSLN, mpc},    {Q.LMSLD, mpc},      {Q.LMPCC, 4 * mpc},
        {Q.LMNTR, mpc},  {Q.LMMND, 18 * mpc}, {Q.LMMDF, 18 * mpc}, {Q.LMCOF, 36 * mpc},
        {Q.LSMNF, mpc},  {Q.LSMCF, mpc},    {Q.LSMMF, 18 * mpc}, {Q.LSMNP, mpc},
        {Q.LSMCP, mpc},  {Q.LSMMP, 18 * mpc}, {Q.LIRED, nsn},    {Q.LISLX, nsn},
        {P.LINV, 50},    {Q.LRSLV, nrec}};
    EXPECT_EQ(Q.LMSLN, P.LCH);
    for (size_t k = 2; k < chain.size(); ++k)
      EXPECT_EQ(chain[k].first, nextStart(chain[k - 1].first, chain[k - 1].second)) << k;
    EXPECT_EQ(Q.LMPEND, P.LINV);
    const int64_t masters = nextStart(Q.LRMST, (kmodel <= 2 ? 3 : 4) * nrec);
    int64_t end = masters;
    if (kmodel <= 2) {
      EXPECT_EQ(Q.LROFF, masters);
      EXPECT_EQ(Q.LRPNT, nextStart(Q.LROFF, 2 * nrec));
      EXPECT_EQ(Q.LRFAC, nextStart(Q.LRPNT, 6 * nrec));
      end = nextStart(Q.LRFAC, 2 * nrec);
    } else {
      EXPECT_EQ(Q.LROFF, masters);
      EXPECT_EQ(Q.LRPNT, masters);
      EXPECT_EQ(Q.LRFAC, masters);
    }
    EXPECT_TRUE(phase(1, static_cast<int>(end)));
    testing::internal::CaptureStdout();
    bool ok = true;
    {
      kortest::RawMessages raw;
      ok = phase(1, static_cast<int>(end - 1));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("201430\n"), std::string::npos) << out;
  }
}

// Codes 8 to 10 change nothing, 0 and 12 lay out phase 1, 11 stops at once.
TEST_F(Workspace, PhaseCodes) {
  ASSERT_TRUE(phase(1));
  const MpcptrBlock before = engineState().MPCPTR;
  for (const int kode : {8, 9, 10}) {
    engineState().MPCPTR.LMSLN = 77;
    ASSERT_TRUE(phase(kode));
    EXPECT_EQ(engineState().MPCPTR.LMSLN, 77) << kode;
  }
  for (const int kode : {0, 12}) {
    engineState().MPCPTR.LMSLN = 77;
    ASSERT_TRUE(phase(kode));
    EXPECT_EQ(engineState().MPCPTR.LMSLN, before.LMSLN) << kode;
    EXPECT_EQ(engineState().MPCPTR.LMPEND, before.LMPEND) << kode;
  }
  testing::internal::CaptureStdout();
  EXPECT_FALSE(phase(11));
  testing::internal::GetCapturedStdout();
}

// Phases 2 to 7 for a sparse model: the tables compact, the zones take a quarter of what is
// left, and phase 7 moves the zones and the structure down to where SMN started, contents
// intact, with the zone values and work vectors behind them.
TEST_F(Workspace, ZonesAndStructureMoveDown) {
  MpcptrBlock& Q = engineState().MPCPTR;
  const PointrBlock& P = engineState().POINTR;
  ModsizBlock& M = engineState().MODSIZ;
  const WorkArray a(work_.a, kWords);
  ASSERT_TRUE(phase(1));
  Q.NSLF = 2;
  Q.NSLV = 2;
  Q.NRED = 38;
  ASSERT_TRUE(phase(2));
  EXPECT_EQ(Q.LNU0, Q.LMPEND);
  EXPECT_EQ(Q.LTSRD, nextStart(P.LCH, 38 * 20));
  // Widths reached by the element groups; the slave tables keep their first columns.
  engineState().RENCTL.MCON = 5;
  Q.MWSM = 3;
  Q.MWSS = 2;
  F2<int> srt(a.ints(Q.LTSRD, 40), 2, 20), sst(a.ints(Q.LTSSL, 40), 2, 20);
  for (int k = 1; k <= 3; ++k) srt(1, k) = 10 + k, srt(2, k) = 20 + k;
  for (int k = 1; k <= 2; ++k) sst(1, k) = k, sst(2, k) = 3 - k;
  ASSERT_TRUE(phase(3));
  EXPECT_EQ(Q.LTSRD, nextStart(P.LCH, 38 * 5));
  EXPECT_EQ(std::vector<int>(a.ints(Q.LTSRD, 6), a.ints(Q.LTSRD, 6) + 6),
            (std::vector<int>{11, 21, 12, 22, 13, 23}));
  EXPECT_EQ(std::vector<int>(a.ints(Q.LTSSL, 4), a.ints(Q.LTSSL, 4) + 4),
            (std::vector<int>{1, 2, 2, 1}));
  EXPECT_EQ(P.LADJ1, Q.LINVO);
  EXPECT_EQ(P.MAM, nextStart(Q.LRWRK, 7 * 38));

  Q.NSEQ = 6;
  Q.NMEQ = 50;
  ASSERT_TRUE(phase(4));
  EXPECT_EQ(Q.LSMZMX, static_cast<int>(0.25f * static_cast<float>(kWords - Q.LSMZC)));
  Q.LSMZ = 9;
  for (int k = 1; k <= 9; ++k) a.I(Q.LSMZC + k - 1) = 100 + k;
  for (int s = 1; s <= 6; ++s) a.I(Q.LISMP + s - 1) = s;
  ASSERT_TRUE(phase(5));
  EXPECT_EQ(Q.LISSP, nextStart(Q.LSMZC, 9));
  EXPECT_EQ(Q.LSSZMX, static_cast<int>(0.25f * static_cast<float>(kWords - Q.LSSZC)));
  Q.LSSZ = 4;
  for (int k = 1; k <= 4; ++k) a.I(Q.LSSZC + k - 1) = 200 + k;
  for (int s = 1; s <= 6; ++s) a.I(Q.LISSP + s - 1) = 10 * s;
  ASSERT_TRUE(phase(6));
  EXPECT_EQ(M.NAW, static_cast<int>(0.99f * static_cast<float>(kWords - P.LIAC)));
  M.NNZ = 7;
  for (int k = 1; k <= 51; ++k) a.I(P.LIA + k - 1) = 1000 + k;
  for (int k = 1; k <= 7; ++k) a.I(P.LIAC + k - 1) = 2000 + k;
  const int32_t smn = Q.LSMNF;
  ASSERT_TRUE(phase(7));
  EXPECT_EQ(Q.LISMP, smn);
  const auto words = [&](int64_t start, int n, int first, int step) {
    for (int k = 1; k <= n; ++k)
      if (a.I(start + k - 1) != first + step * (k - 1)) return false;
    return true;
  };
  EXPECT_TRUE(words(Q.LISMP, 6, 1, 1));
  EXPECT_EQ(Q.LSMZC, nextStart(Q.LISMP, 6));
  EXPECT_TRUE(words(Q.LSMZC, 9, 101, 1));
  EXPECT_TRUE(words(Q.LISSP, 6, 10, 10));
  EXPECT_TRUE(words(Q.LSSZC, 4, 201, 1));
  EXPECT_EQ(P.LIA, nextStart(Q.LSSZC, 4));
  EXPECT_TRUE(words(P.LIA, 51, 1001, 1));
  EXPECT_TRUE(words(P.LIAC, 7, 2001, 1));
  EXPECT_EQ(Q.LSMZV, nextStart(P.LIAC, 7));
  EXPECT_EQ(Q.LSSZV, nextStart(Q.LSMZV, 18));
  EXPECT_EQ(Q.LWVMQ, nextStart(Q.LSSZV, 8));
  EXPECT_EQ(P.MAM, nextStart(Q.LWVMP, 12));
  EXPECT_EQ(Q.LMSLN, 1001);  // the equation tables stay where phase 1 put them
}

// ---- sorted insertion ----

TEST(MpcTables, SortedInsertion) {
  std::vector<int> w = {3, 7, 0, 0};
  const PackedRow row{F1<int>(w.data(), 4)};
  EXPECT_EQ(insertSorted(row, 4, 5), 3);
  EXPECT_EQ(w, (std::vector<int>{3, 5, 7, 0}));
  EXPECT_EQ(insertSorted(row, 4, 7), 0);  // present: unchanged
  EXPECT_EQ(w, (std::vector<int>{3, 5, 7, 0}));
  EXPECT_EQ(insertSorted(row, 4, 1), 4);  // the last free word: the row is exactly full
  EXPECT_EQ(w, (std::vector<int>{1, 3, 5, 7}));
  EXPECT_EQ(insertSorted(row, 4, 9), -1);  // one more: full, nothing changes
  EXPECT_EQ(w, (std::vector<int>{1, 3, 5, 7}));
  EXPECT_EQ(insertSorted(row, 4, 5), 0);
}

// A row may fill up exactly; one connection more stops the run with error 57: a fixed-width
// row that would need a column beyond NCONKB, a compressed row beyond its node's count.
class FullRows : public kortest::InputUnits {};

TEST_F(FullRows, StopTheRun) {
  struct Case {
    bool compressed;
    int nconkb;
    std::vector<int> count;  // connection counts (compressed rows)
    bool stops;
  };
  // One tetrahedron whose node 4 is the only (fully constrained) slave: the slave's row of
  // reduced neighbours needs three entries, the node rows two each.
  const Case cases[] = {{false, 3, {}, false},
                        {false, 2, {}, true},
                        {true, 20, {2, 2, 2, 2}, false},
                        {true, 20, {2, 2, 1, 2}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.compressed ? "compressed " : "fixed ") + std::to_string(c.nconkb));
    fresh();
    const int nsn = 4, nred = 3, nslv = 1;
    std::vector<int> iredn = {1, 2, 3, 0}, islvx = {0, 0, 0, 1}, lm = {1, 2, 3, 4};
    std::vector<int> nct(64, 0), srt(64, 0), sst(64, 0), smnf = {4}, smnp = {0};
    int mcon = 1, mwss = 1, mwsm = 1;
    const int nele = 1, nnm = 4, ndf = 4, one = 1, none = 0;
    bool stopped = false;
    try {
      if (c.compressed)
        CONTB2(nsn, nele, nnm, ndf, none, one, none, none, one, none, nred, nslv, c.nconkb,
               c.count.data(), iredn.data(), islvx.data(), mcon, mwss, mwsm, nct.data(),
               srt.data(), sst.data(), lm.data(), smnf.data(), smnp.data());
      else
        CONTB1(nsn, nele, nnm, ndf, none, one, none, none, one, none, nred, nslv, c.nconkb,
               iredn.data(), islvx.data(), mcon, mwss, mwsm, nct.data(), srt.data(), sst.data(),
               lm.data());
    } catch (const EngineStop&) {
      stopped = true;
    }
    EXPECT_EQ(stopped, c.stops);
    if (c.stops) {
      EXPECT_NE(screen().find("NUMBER OF CONNECTED NODES"), std::string::npos);
    }
    if (!c.stops && !c.compressed) {
      EXPECT_EQ(mcon, 2);
      EXPECT_EQ(mwsm, 3);
      EXPECT_EQ(mwss, 1);
    }
  }
}

// ---- constraint records ----

// Five nodes: the unit tetrahedron (labels 11, 12, 13, 14) and a slave (label 15), two more
// slaves in reserve (16, 17). Freedoms free (code 2) unless a case fixes them.
class Records : public kortest::InputUnits {
 protected:
  static constexpr int kNsn = 7, kNsnmax = 20, kMpcMax = 9;
  // The tables have MPC rows (the declared equations).
  struct Result {
    bool stopped = false;
    int nmpc = 0, mpc = 0;
    std::vector<int> msl, msd, mnt, mmn, mmd, id, smnf, smcf, smmf, iredn, islvx;
    std::vector<double> coef;
    int term(int k, int t, const std::vector<int>& v) const { return v[(t - 1) * mpc + k - 1]; }
    double a(int k, int t) const { return coef[(t - 1) * mpc + k - 1]; }
    int master(int r, int t) const { return smmf[(t - 1) * mpc + r - 1]; }
  };

  void SetUp() override {
    InputUnits::SetUp();
    xyz_ = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.1, 0.2, 0.3}, {0.2, 0.2, 0.2},
            {0.3, 0.1, 0.1}};
    id_.assign(3 * kNsn, 2);
  }

  // Reads `cards` as MPC equations (records of KMODEL 3).
  Result read(const std::string& cards, int mpc, int nla = 0, const std::vector<int>& idset = {},
              const std::vector<double>& dircos = {}) {
    input(cards);
    Result r;
    r.mpc = mpc;
    const int nrec = mpc / 3;
    std::vector<int> nodext = {11, 12, 13, 14, 15, 16, 17}, linv(kNsnmax, 0);
    r.id = id_;
    r.msl.assign(kMpcMax, -1);
    r.msd = r.mnt = r.msl;
    r.mmn.assign(18 * kMpcMax, -1);
    r.mmd = r.mmn;
    r.coef.assign(18 * kMpcMax, -1.0);
    std::vector<double> con(2 * kMpcMax, 0.0), xy(3 * kNsn);
    for (int n = 0; n < kNsn; ++n)
      for (int d = 0; d < 3; ++d) xy[d * kNsn + n] = xyz_[n][d];
    r.smnf.assign(kMpcMax, -1);
    r.smcf = r.smnf;
    std::vector<int> smnp(kMpcMax), smcp(kMpcMax), smmp(18 * kMpcMax);
    r.smmf.assign(18 * kMpcMax, -1);
    r.iredn.assign(kNsn, -1);
    r.islvx = r.iredn;
    std::vector<int> ids = idset.empty() ? std::vector<int>(kNsn, 0) : idset;
    std::vector<int> rslv(kMpcMax), rmst(4 * kMpcMax);
    std::vector<double> none(1);
    const int dummy = 0, nsf = 3, kmodel = 3;
    try {
      MPCINP(dummy, engineState().IOUNIT.IUINP, kNsn, nsf, nla, mpc, nrec, r.nmpc, kmodel,
             kNsnmax, nodext.data(), linv.data(), r.id.data(), r.msl.data(), r.msd.data(),
             con.data(), r.mnt.data(), r.mmn.data(), r.mmd.data(), r.coef.data(), r.smnf.data(),
             r.smcf.data(), r.smmf.data(), smnp.data(), smcp.data(), smmp.data(), r.iredn.data(),
             r.islvx.data(), xy.data(), ids.data(), dircos.empty() ? none.data() : dircos.data(),
             rslv.data(), rmst.data(), none.data(), none.data(), none.data());
    } catch (const EngineStop&) {
      r.stopped = true;
    }
    return r;
  }
  static std::string card(std::initializer_list<int> labels) {
    std::string s;
    for (int l : labels) s += kortest::fmt("%10d", l);
    return s + "\n";
  }


 public:
  // Node coordinates and freedom codes; a case of a test may change them.
  std::vector<std::array<double, 3>> xyz_;
  std::vector<int> id_;
};

// The slave's equations: volume coordinates of its position, terms of magnitude 0.001 or less
// dropped, negative coordinates outside the tetrahedron kept.
TEST_F(Records, VolumeCoordinates) {
  const double limit = static_cast<double>(0.001f);
  struct Case {
    const char* what;
    std::array<double, 3> p;
    std::array<double, 4> L;  // 0 where no term is expected
  };
  const Case cases[] = {
      {"inside", {0.1, 0.2, 0.3}, {0.4, 0.1, 0.2, 0.3}},
      {"on the face opposite master 2", {0.0, 0.3, 0.3}, {0.4, 0.0, 0.3, 0.3}},
      {"at the drop limit", {limit, 0.3, 0.3}, {0.4 - limit, 0.0, 0.3, 0.3}},
      {"just above it", {std::nextafter(limit, 1.0), 0.3, 0.3},
       {0.4 - std::nextafter(limit, 1.0), std::nextafter(limit, 1.0), 0.3, 0.3}},
      {"outside", {-0.1, 0.2, 0.3}, {0.6, -0.1, 0.2, 0.3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    xyz_[4] = c.p;
    const Result r = read(card({15, 11, 12, 13, 14}), 3);
    ASSERT_FALSE(r.stopped) << screen();
    ASSERT_EQ(r.nmpc, 3);
    for (int d = 1; d <= 3; ++d) {
      EXPECT_EQ(r.msl[d - 1], 5);
      EXPECT_EQ(r.msd[d - 1], d);
      int t = 0;
      for (int k = 0; k < 4; ++k) {
        if (c.L[k] == 0.0) continue;
        ++t;
        EXPECT_EQ(r.term(d, t, r.mmn), k + 1);
        EXPECT_EQ(r.term(d, t, r.mmd), d);
        EXPECT_NEAR(r.a(d, t), c.L[k], 1e-15);
      }
      EXPECT_EQ(r.mnt[d - 1], t);
      EXPECT_EQ(r.id[3 * 4 + d - 1], -d);  // slave marks
    }
  }
}

// With local axes a slave's equation spreads over all three translations of each master:
// block k is L_k D_s^T D_k.
TEST_F(Records, LocalAxesSpreadTheTerms) {
  const auto rot = [](double ax, double ay, double az) {
    // Rotation about z, then y, then x (columns: the local axes in global terms).
    const double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay),
                 cz = std::cos(az), sz = std::sin(az);
    const double Rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const double Ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const double Rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    std::array<double, 9> D{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0.0;
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l) s += Rx[i][k] * Ry[k][l] * Rz[l][j];
        D[i + 3 * j] = s;
      }
    return D;
  };
  const std::array<double, 9> Ds = rot(0.3, -0.5, 0.7), Dm = rot(-0.2, 0.4, 1.1);
  std::vector<double> dircos(Ds.begin(), Ds.end());
  dircos.insert(dircos.end(), Dm.begin(), Dm.end());
  // The slave in set 1, masters 1 and 3 in set 2, masters 2 and 4 without a set.
  const std::vector<int> idset = {2, 0, 2, 0, 1, 0, 0};
  const Result r = read(card({15, 11, 12, 13, 14}), 3, 2, idset, dircos);
  ASSERT_FALSE(r.stopped) << screen();
  const double L[4] = {0.4, 0.1, 0.2, 0.3};
  for (int d = 1; d <= 3; ++d) {
    ASSERT_EQ(r.mnt[d - 1], 12);
    for (int k = 1; k <= 4; ++k)
      for (int e = 1; e <= 3; ++e) {
        const bool set = idset[k - 1] == 2;
        double b = 0.0;
        for (int q = 1; q <= 3; ++q)
          b += Ds[(q - 1) + 3 * (d - 1)] * (set ? Dm[(q - 1) + 3 * (e - 1)] : (q == e ? 1.0 : 0.0));
        const int t = 3 * (k - 1) + e;
        EXPECT_EQ(r.term(d, t, r.mmn), k);
        EXPECT_EQ(r.term(d, t, r.mmd), e);
        EXPECT_NEAR(r.a(d, t), L[k - 1] * b, 1e-15);
      }
  }
}

// Two slaves: their equations in record order, grouped into SMN with their distinct masters;
// the other nodes numbered as reduced nodes in node order. A record tying a node to an
// element of its own ties nothing.
TEST_F(Records, GroupingAndNodeMaps) {
  const Result r = read(card({16, 11, 12, 13, 14}) + card({14, 14, 12, 13, 11}) +
                         card({15, 12, 11, 14, 13}),
                     9);
  ASSERT_FALSE(r.stopped) << screen();
  EXPECT_EQ(r.nmpc, 6);
  EXPECT_EQ((std::vector<int>(r.smnf.begin(), r.smnf.begin() + 2)), (std::vector<int>{6, 5}));
  EXPECT_EQ(r.smcf[0], 4);
  EXPECT_EQ(r.smcf[1], 4);
  EXPECT_EQ(r.master(1, 1), 1);  // first master of slave 6
  EXPECT_EQ(r.master(2, 1), 2);  // first master of slave 5 (record order 12 11 14 13)
  EXPECT_EQ(r.master(2, 4), 3);  // its fourth
  const EngineState& E = engineState();
  EXPECT_EQ(E.MPCPTR.NSLF, 2);
  EXPECT_EQ(E.MPCPTR.NSLP, 0);
  EXPECT_EQ(E.MPCPTR.NRED, 5);
  EXPECT_EQ(r.iredn, (std::vector<int>{1, 2, 3, 4, 0, 0, 5}));
  EXPECT_EQ(r.islvx, (std::vector<int>{0, 0, 0, 0, 2, 1, 0}));
  for (int d = 1; d <= 3; ++d) {
    EXPECT_EQ(r.id[3 * 5 + d - 1], -d);
    EXPECT_EQ(r.id[3 * 4 + d - 1], -(3 + d));
    EXPECT_EQ(r.id[3 * 3 + d - 1], 2);  // node 14 is no slave
  }
}

// The two steps of the grouping on their own: the master-node set skips a repeat of the
// previous term and nodes already held; the node maps make full slaves slave rows 1.., every
// other node (partial slaves too) a reduced node, and partial slaves the rows after the full.
TEST(MpcGrouping, MasterSetAndNodeMaps) {
  const int mpc = 2;
  const int mnterm[2] = {4, 3};
  int mmnod[2 * 18] = {};
  const int eq1[4] = {7, 7, 3, 7}, eq2[3] = {3, 9, 9};
  for (int t = 0; t < 4; ++t) mmnod[mpc * t] = eq1[t];
  for (int t = 0; t < 3; ++t) mmnod[1 + mpc * t] = eq2[t];
  std::vector<int> set;
  addMasterNodes(set, mnterm, mmnod, mpc, 1);
  EXPECT_EQ(set, (std::vector<int>{7, 3}));
  addMasterNodes(set, mnterm, mmnod, mpc, 2);
  EXPECT_EQ(set, (std::vector<int>{7, 3, 9}));

  const int smnf[2] = {5, 2}, smnp[1] = {4};
  std::vector<int> iredn(6, -1), islvx(6, -1);
  slaveNodeMaps(6, 2, 1, smnf, smnp, iredn.data(), islvx.data());
  EXPECT_EQ(iredn, (std::vector<int>{1, 0, 2, 3, 0, 4}));
  EXPECT_EQ(islvx, (std::vector<int>{0, 2, 0, 3, 1, 0}));
}

// Input that cannot make constraint equations stops the run naming the record.
TEST_F(Records, InputErrorsNameTheRecord) {
  struct Case {
    const char* what;
    std::string cards;
    int mpc;
    std::function<void(Records&)> change;
    std::string says;  // on the screen, or a message id on standard output
  };
  const std::string tie = card({15, 11, 12, 13, 14});
  const Case cases[] = {
      {"equation count", tie, 4, {}, "MPC = 4 IS NOT A MULTIPLE OF THE 3 EQUATIONS"},
      {"label above NSNMAX", card({15, 11, 12, 21, 14}), 3, {},
       "CONSTRAINT RECORD 1 (LINE 1): MASTER NODE 3 21 OUTSIDE THE NODE NUMBERS 1 .. 20"},
      {"no such node", card({15, 11, 12, 13, 18}), 3, {},
       "CONSTRAINT RECORD 1 (LINE 1): MASTER NODE 4 18 IS NO NODE"},
      {"slave tied twice", tie + tie, 6, {},
       "CONSTRAINT RECORD 2 (LINE 2): SLAVE NODE 15 IS ALREADY TIED BY CONSTRAINT RECORD 1"},
      {"flat master", card({15, 11, 12, 13, 17}), 3,
       [](Records& t) { t.xyz_[6] = {0.5, 0.5, 0.0}; }, "HAS NO VOLUME"},
      {"chained ties", tie + card({16, 15, 12, 13, 14}), 6, {},
       "SLAVE-MASTER NODE PROBLEM: CHECK ARRAY SMN !"},
      {"fixed slave", tie, 3, [](Records& t) { t.id_[3 * 4 + 1] = 1; }, "200670\n"},
      {"unreadable card", "    15.5  \n", 3, {}, "Problem reading nodal information"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    engineState().SOLOPT.LINECT = 0;
    if (c.change) c.change(*this);
    testing::internal::CaptureStdout();
    const Result r = read(c.cards, c.mpc);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r.stopped);
    const std::string all = screen() + summary() + out;
    EXPECT_NE(all.find(c.says), std::string::npos) << all;
  }
}

// ---- numbering, zones and rows within their limits ----

// One tetrahedron whose corner 4 is a fully constrained slave tied to corners 1 to 3, in
// fixed-width or compressed tables: nine free equations, three slave equations, an SM zone of
// 27 words, an SS zone of 9, and 45 coefficients in the sparse rows.
class Limits : public kortest::InputUnits {
 protected:
  static constexpr int kNconkb = 16, kMpc = 3;
  // Tables of a few nodes: one thread (the fixture restores the count).
  void SetUp() override {
    InputUnits::SetUp();
    omp_set_num_threads(1);
  }
  struct Chain {
    int nsn = 4, nred = 3, nslv = 1, nslf = 1, nmeq = 0, nseq = 0, ntot = 0;
    int mcon = 0, mwss = 0, mwsm = 0, mwsx = 0;
    std::vector<int> id, iredn, islvx, nct, srt, sst, sxt, smnf, smcf, smmf, smnp, smcp, smmp,
        count, order, inv, map;
  };

  // The tables of the element `lm` (nsn nodes, node 4 the slave tied to `masters`), the
  // constraint fill and the numbering.
  static Chain number(bool compressed, int nsn, const std::vector<int>& lm,
                      const std::vector<int>& masters = {1, 2, 3}) {
    Chain c;
    c.nsn = nsn;
    c.nred = nsn - 1;
    c.id.assign(3 * nsn, 0);
    for (int d = 1; d <= 3; ++d) c.id[3 * 3 + d - 1] = -d;
    c.iredn.assign(nsn, 0);
    c.islvx.assign(nsn, 0);
    for (int n = 1, r = 0; n <= nsn; ++n)
      if (n != 4) c.iredn[n - 1] = ++r;
    c.islvx[3] = 1;
    for (auto* t : {&c.nct, &c.srt, &c.sst, &c.sxt}) t->assign(nsn * kNconkb, 0);
    c.smnf = {4, 0, 0};
    c.smcf = {static_cast<int>(masters.size()), 0, 0};
    c.smmf.assign(18 * kMpc, 0);
    for (size_t t = 0; t < masters.size(); ++t) c.smmf[t * kMpc] = masters[t];
    c.smnp.assign(kMpc, 0);
    c.smcp = c.smnp;
    c.smmp = c.smmf;
    std::fill(c.smmp.begin(), c.smmp.end(), 0);
    c.count.assign(nsn, 0);
    for (int a : lm)
      for (int b : lm)
        if (a != b) ++c.count[a - 1];
    c.order.resize(c.nred);
    for (int p = 1; p <= c.nred; ++p) c.order[p - 1] = p;
    c.inv.assign(c.nred, 0);
    c.map = c.inv;
    const int nele = 1, nnm = 4, ndf = 4, one = 1, none = 0, nslp = 0, nsf = 3;
    if (compressed) {
      CONTB2(nsn, nele, nnm, ndf, none, one, none, none, c.nslf, nslp, c.nred, c.nslv, kNconkb,
             c.count.data(), c.iredn.data(), c.islvx.data(), c.mcon, c.mwss, c.mwsm,
             c.nct.data(), c.srt.data(), c.sst.data(), lm.data(), c.smnf.data(), c.smnp.data());
      SMNCON(nsn, none, kMpc, c.nslf, nslp, c.nred, c.nslv, none, c.smcf.data(), c.smmf.data(),
             c.smcp.data(), c.smmp.data(), kNconkb, c.mcon, c.mwss, c.mwsm, c.mwsx,
             c.iredn.data(), c.nct.data(), c.srt.data(), c.sst.data(), c.sxt.data(),
             c.count.data());
      EQNUM1(none, nsn, nsf, c.nred, c.nslv, c.nslf, c.ntot, c.nseq, c.nmeq, c.order.data(),
             c.inv.data(), c.map.data(), c.iredn.data(), c.islvx.data(), c.id.data(), none, none,
             none, c.nct.data(), c.srt.data(), c.sst.data(), c.smnf.data(), c.smnp.data());
    } else {
      CONTB1(nsn, nele, nnm, ndf, none, one, none, none, c.nslf, nslp, c.nred, c.nslv, kNconkb,
             c.iredn.data(), c.islvx.data(), c.mcon, c.mwss, c.mwsm, c.nct.data(), c.srt.data(),
             c.sst.data(), lm.data());
      SMNTAB(nsn, none, kMpc, c.nslf, nslp, c.nred, c.nslv, none, c.smcf.data(), c.smmf.data(),
             c.smcp.data(), c.smmp.data(), kNconkb, c.mcon, c.mwss, c.mwsm, c.mwsx,
             c.iredn.data(), c.nct.data(), c.srt.data(), c.sst.data(), c.sxt.data());
      EQNUM2(none, nsn, nsf, c.nred, c.nslv, c.nslf, c.ntot, c.nseq, c.nmeq, c.order.data(),
             c.inv.data(), c.map.data(), c.iredn.data(), c.islvx.data(), c.id.data(), none, none,
             none, c.nct.data(), c.srt.data(), c.sst.data(), c.smnf.data(), c.smnp.data());
    }
    return c;
  }

  // Runs `f`: "done", or the first message it sent when it stopped the run.
  static std::string outcome(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    bool stopped = false;
    try {
      f();
    } catch (const EngineStop&) {
      stopped = true;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    return stopped ? out.substr(0, out.find('\n')) : "done";
  }
};

// Each zone and the sparse rows may fill their capacity exactly; one word less stops the run
// (201430 for a zone, 200620 for the rows) instead of writing past it.
TEST_F(Limits, ZonesAndRowsStopAtTheirCapacity) {
  enum What { kSm, kSs, kRows };
  struct Case {
    What what;
    int capacity;
    bool stops;
  };
  const Case cases[] = {{kSm, 27, false}, {kSm, 26, true},   {kSs, 9, false},
                        {kSs, 8, true},   {kRows, 45, false}, {kRows, 44, true}};
  bool stopped = false;  // a stopped run closed the units: the next case starts afresh
  for (const bool compressed : {false, true})
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(compressed ? "compressed " : "fixed ") +
                   std::to_string(k.what) + " " + std::to_string(k.capacity));
      if (stopped) fresh();
      stopped = k.stops;
      Chain c = number(compressed, 4, {1, 2, 3, 4});
      ASSERT_EQ(c.nmeq, 9);
      ASSERT_EQ(c.nseq, 3);
      MpcptrBlock& Q = engineState().MPCPTR;
      ModsizBlock& M = engineState().MODSIZ;
      M.NSN = c.nsn;
      M.NSF = 3;
      M.NAW = 100;
      Q.NSEQ = c.nseq;
      Q.LSMZMX = Q.LSSZMX = 100;
      if (k.what == kSm) Q.LSMZMX = k.capacity;
      if (k.what == kSs) Q.LSSZMX = k.capacity;
      if (k.what == kRows) M.NAW = k.capacity;
      std::vector<int> smz(100), ismzp(3), ssz(100), isszp(3), work(8), ia(10), ja(100), mht(9),
          maxa(10);
      int lsmz = 0, lssz = 0, nnz = 0, mk = 0, nwk = 0;
      const int none = 0, nsf = 3, nslp = 0, nmeq1 = c.nmeq + 1, nsolve = 2;
      const std::string out = outcome([&] {
        if (compressed) {
          SMZONE(none, none, nsf, none, c.nslv, c.nslf, nslp, none, none, lsmz, none,
                 c.map.data(), c.id.data(), c.srt.data(), c.smnf.data(), c.smnp.data(),
                 smz.data(), ismzp.data(), work.data(), none);
          SSZONE(none, none, nsf, c.nslv, c.nslf, none, none, lssz, c.id.data(), c.sst.data(),
                 c.smnf.data(), c.smnp.data(), isszp.data(), ssz.data());
          SPCNT3(c.nct.data(), c.id.data(), ja.data(), ia.data(), c.map.data(), none, nmeq1,
                 c.nred);
          nnz = M.NNZ;
        } else {
          SMZON2(none, none, nsf, none, c.nslv, c.nslf, nslp, none, c.mwsm, lsmz, c.inv.data(),
                 c.map.data(), c.id.data(), c.srt.data(), c.smnf.data(), c.smnp.data(),
                 smz.data(), ismzp.data(), work.data(), none);
          SSZON2(none, none, nsf, c.nslv, c.nslf, none, c.mwss, lssz, c.id.data(), c.sst.data(),
                 c.smnf.data(), c.smnp.data(), isszp.data(), ssz.data());
          SPFILL(nsolve, none, nsf, c.nred, c.nmeq, nmeq1, c.mcon, mk, c.order.data(),
                 c.inv.data(), c.map.data(), c.id.data(), c.nct.data(), mht.data(), maxa.data(),
                 nwk, M.NAW, nnz, ja.data(), ia.data());
        }
      });
      if (k.stops) {
        EXPECT_EQ(out, k.what == kRows ? "200620" : "201430");
        continue;
      }
      ASSERT_EQ(out, "done");
      EXPECT_EQ(lsmz, 27);
      EXPECT_EQ(lssz, 9);
      EXPECT_EQ(nnz, 45);
      EXPECT_EQ(ismzp, (std::vector<int>{9, 18, 27}));
      EXPECT_EQ(isszp, (std::vector<int>{3, 6, 9}));
      EXPECT_EQ(std::vector<int>(ssz.begin(), ssz.begin() + 3), (std::vector<int>{1, 2, 3}));
    }
}

// A slave node that belongs to no element cannot be numbered (message 200680); a master that
// is itself a fully constrained slave stops the constraint fill.
TEST_F(Limits, SlaveWithoutElementOrSlaveAsMasterStops) {
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    fresh();
    EXPECT_EQ(outcome([&] { number(compressed, 5, {1, 2, 3, 5}); }), "200680");
    fresh();
    EXPECT_EQ(outcome([&] { number(compressed, 4, {1, 2, 3, 4}, {1, 2, 4}); }), "");
    EXPECT_NE(screen().find("SLAVE-MASTER NODE PROBLEM: CHECK ARRAY SMN !"), std::string::npos)
        << screen();
  }
}

// Slaves 1, 2 and 3 in a row: 1 and 2 share an element with reduced nodes 4 and 5, 2 and 3
// one with 6 and 7; each slave is tied to four masters of its own (8-11, 12-15, 16-19) that
// share no element. The fill couples the masters of neighbouring slaves (those of 2 with those
// of 1 and 3, not those of 1 with those of 3): the masters of slave 2 reach 15 connections,
// its neighbour-master row 12 entries. A capacity of 15 fits; 12 fits that row but not the
// node rows (error 57); 11 stops at the neighbour-master row.
TEST_F(Limits, MastersOfNeighbouringSlaves) {
  struct Case {
    int nconkb;
    std::string says;  // on the screen; empty when the fill fits
  };
  const Case cases[] = {{15, ""},
                        {12, "NUMBER OF CONNECTED NODES"},
                        {11, "THE GIVEN MEMORY FOR NCONKB IS TOO SMALL"}};
  const int nsn = 19, nred = 16, nslv = 3, nslf = 3, nslp = 0, none = 0, one = 1;
  const int nele = 2, nnm = 4, ndf = 4;
  const std::vector<int> lm = {1, 2, 4, 5, 2, 3, 6, 7};
  std::vector<int> iredn(nsn, 0), islvx(nsn, 0);
  for (int n = 4; n <= nsn; ++n) iredn[n - 1] = n - 3;
  for (int s = 1; s <= 3; ++s) islvx[s - 1] = s;
  std::vector<int> smnf = {1, 2, 3}, smcf = {4, 4, 4}, smmf(18 * kMpc, 0), smcp(kMpc, 0),
                   smmp(18 * kMpc, 0);
  for (int s = 1; s <= 3; ++s)
    for (int t = 1; t <= 4; ++t) smmf[(s - 1) + (t - 1) * kMpc] = 4 + 4 * s + t - 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nconkb);
    fresh();
    const int nconkb = k.nconkb;
    std::vector<int> nct(nred * nconkb), srt(nslv * nconkb), sst(nslv * nconkb),
        sxt(nslv * nconkb);
    int mcon = 0, mwss = 0, mwsm = 0, mwsx = 0;
    const std::string out = outcome([&] {
      CONTB1(nsn, nele, nnm, ndf, none, one, none, none, nslf, nslp, nred, nslv, nconkb,
             iredn.data(), islvx.data(), mcon, mwss, mwsm, nct.data(), srt.data(), sst.data(),
             lm.data());
      SMNTAB(nsn, none, kMpc, nslf, nslp, nred, nslv, none, smcf.data(), smmf.data(),
             smcp.data(), smmp.data(), nconkb, mcon, mwss, mwsm, mwsx, iredn.data(), nct.data(),
             srt.data(), sst.data(), sxt.data());
    });
    if (!k.says.empty()) {
      EXPECT_NE(out, "done");
      EXPECT_NE(screen().find(k.says), std::string::npos) << screen();
      continue;
    }
    ASSERT_EQ(out, "done") << screen();
    EXPECT_EQ(mwsx, 12);
    EXPECT_EQ(mcon, 15);
    // The node rows by reduced number (node - 3).
    const auto row = [&](int node) {
      std::vector<int> r;
      for (int c = 1; c <= nconkb; ++c)
        if (const int v = nct[(iredn[node - 1] - 1) + (c - 1) * nred]; v != 0) r.push_back(v + 3);
      return r;
    };
    EXPECT_EQ(row(8), (std::vector<int>{4, 5, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(row(12), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(row(16), (std::vector<int>{6, 7, 12, 13, 14, 15, 17, 18, 19}));
    EXPECT_EQ(row(4), (std::vector<int>{5, 8, 9, 10, 11, 12, 13, 14, 15}));
  }
}

// ---- constraint application ----

// One retained equation (node 1) and one slave (node 2): u2 = a u1 + c. The condensed
// stiffness is k11 + 2 a k12 + a^2 k22 (the coupling reaches the diagonal from both sides),
// the load f1 + a f2 - (k12 + a k22) c, and the slave value a x + c; in sparse rows and in a
// skyline of one block alike. A slave of an SS run that its constraint does not carry stops
// the run with message 200675.
TEST(MpcApply, OneMasterClosedForm) {
  const double k11 = 4.0, k12 = -1.5, k22 = 3.0, f1 = 0.7, f2 = -0.2, a = 0.6, c = 0.05;
  const int nsn = 2, nsf = 1, nmeq = 1, nseq = 1, mpc = 1, nc = 1, none = 0, lsmz = 1, lssz = 1;
  const std::vector<int> id = {1, -2};  // slave equation 1 behind NMEQ
  const std::vector<int> slnod = {2}, sldof = {1}, nterm = {1};
  std::vector<int> mnod(18, 0), mdof(18, 0);
  std::vector<double> coef(18, 0.0), con = {c, 0.0};
  mnod[0] = 1;
  mdof[0] = 1;
  coef[0] = a;
  const std::vector<int> ismz = {1}, ismzp = {1}, isszp = {1}, ia = {1, 2}, ja = {1};
  const std::vector<double> smz = {k12}, ssz = {k22};
  for (const bool skyline : {false, true}) {
    SCOPED_TRACE(skyline ? "skyline" : "sparse");
    const std::vector<int> issz = {1};
    std::vector<double> ak = {k11}, w(1);
    if (skyline) {
      const std::vector<int> maxa = {1, 2}, ncol = {1};
      const int iout = 6, iukf = 0, nblock = 1, istor = 1, nwdbl = 2;
      MPCSKY(maxa.data(), ncol.data(), ak.data(), nsn, nsf, iout, iukf, nmeq, none, nseq,
             nblock, istor, mpc, nc, none, nwdbl, id.data(), lsmz, ismz.data(), ismzp.data(),
             smz.data(), lssz, issz.data(), isszp.data(), ssz.data(), slnod.data(),
             sldof.data(), nterm.data(), mnod.data(), mdof.data(), coef.data(), w.data(), none,
             nullptr);
    } else {
      const int nnz = 1;
      MPCSPA(nsn, nsf, nmeq, none, nseq, mpc, nc, id.data(), none, nnz, ia.data(), ja.data(),
             ak.data(), lsmz, ismz.data(), ismzp.data(), smz.data(), lssz, issz.data(),
             isszp.data(), ssz.data(), slnod.data(), sldof.data(), nterm.data(), mnod.data(),
             mdof.data(), coef.data(), w.data());
    }
    EXPECT_NEAR(ak[0], k11 + 2 * a * k12 + a * a * k22, 1e-15);
  }
  std::vector<double> r = {f1, f2}, w1(1), w2(1);
  const std::vector<int> issz = {1};
  MPCRHS(mpc, nc, nmeq, nseq, none, nsn, nsf, id.data(), slnod.data(), sldof.data(),
         con.data(), nterm.data(), mnod.data(), mdof.data(), coef.data(), lsmz, ismz.data(),
         ismzp.data(), smz.data(), lssz, issz.data(), isszp.data(), ssz.data(), r.data(),
         r.data() + 1, w1.data(), w2.data());
  EXPECT_NEAR(r[0], f1 + a * f2 - (k12 + a * k22) * c, 1e-15);
  std::vector<double> x = {0.3, 9.0};
  const int ntot = 2;
  MPCSLV(mpc, nc, nsn, nsf, nmeq, ntot, none, id.data(), x.data(), slnod.data(), sldof.data(),
         con.data(), nterm.data(), mnod.data(), mdof.data(), coef.data());
  EXPECT_NEAR(x[1], a * 0.3 + c, 1e-15);

  // Slave 2 in the SS run of a model of one constraint.
  const std::vector<int> wrong = {2};
  std::vector<double> ak = {k11}, w(1);
  testing::internal::CaptureStdout();
  bool stopped = false;
  {
    kortest::RawMessages raw;
    try {
      const int nnz = 1;
      MPCSPA(nsn, nsf, nmeq, none, nseq, mpc, nc, id.data(), none, nnz, ia.data(), ja.data(),
             ak.data(), lsmz, ismz.data(), ismzp.data(), smz.data(), lssz, wrong.data(),
             isszp.data(), ssz.data(), slnod.data(), sldof.data(), nterm.data(), mnod.data(),
             mdof.data(), coef.data(), w.data());
    } catch (const EngineStop&) {
      stopped = true;
    }
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(stopped);
  EXPECT_NE(out.find("200675\n"), std::string::npos) << out;
}

// ---- local axes of shell records ----

// DOFBLK pairs translations with translations and rotations with rotations; MPCSKW turns the
// slave's rows and each master's columns.
TEST(MpcShell, LocalAxesBlocks) {
  const double D[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // axes: y, -x, z
  const int codes[4] = {2, 5, 0, 3};
  double T[16];
  const int n = 4;
  DOFBLK(D, T, codes, n);
  F2<const double> t(T, 4, 4);
  // T(i, j) = D(c_j, c_i) for codes of one kind.
  EXPECT_EQ(t(1, 1), D[(2 - 1) + 3 * (2 - 1)]);
  EXPECT_EQ(t(1, 4), D[(3 - 1) + 3 * (2 - 1)]);
  EXPECT_EQ(t(4, 1), D[(2 - 1) + 3 * (3 - 1)]);
  EXPECT_EQ(t(2, 2), D[(2 - 1) + 3 * (2 - 1)]);
  EXPECT_EQ(t(1, 2), 0.0);  // translation with rotation
  EXPECT_EQ(t(3, 3), 0.0);  // code 0
  EXPECT_EQ(t(2, 4), 0.0);

  // C = identity blocks: slave follows master 1.
  std::vector<double> C(6 * 18, 0.0), v = {1, 2, 3, 0, 0, 0};
  for (int i = 1; i <= 6; ++i) C[(i - 1) + 6 * (i - 1)] = 1.0;
  const std::vector<int> idset = {1, 1, 0, 0};  // slave node 1 and master node 2 in set 1
  const int none = 0, slave = 1, m1 = 2, m2 = 3, m3 = 4;
  MPCSKW(C.data(), slave, m1, m2, m3, none, none, none, idset.data(), D, v.data());
  // Ts C Tm^T with Ts = Tm = the block of D for both kinds: Ts Tm^T = I.
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) EXPECT_NEAR(C[(i - 1) + 6 * (j - 1)], i == j ? 1.0 : 0.0, 1e-15);
  // v turned by Ts: Ts(i, j) = D(j, i).
  EXPECT_DOUBLE_EQ(v[0], D[0] * 1 + D[1] * 2 + D[2] * 3);
  EXPECT_DOUBLE_EQ(v[1], D[3] * 1 + D[4] * 2 + D[5] * 3);
}

}  // namespace

// The work-array partition: slice starts of every phase against hand-computed layouts, the
// block length rules, the overlays the solution phase relies on, the sparse compaction, the
// overflow stop with its storage listing, and sizes beyond 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/partition.h"
#include "control/tests/consolefix.h"
#include "control/workarr.h"
#include "unitio/units.h"

namespace {

constexpr int kOut = 8, kSum = 54;

// A reset engine with the screen, listing and summary units on files of a temporary folder,
// and a work array of a given size.
class Locati : public kortest::Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    units();
  }
  // Engine state back to its initial values, the units kept.
  void reset() {
    resetEngineState();
    units();
  }
  // The listing and summary units on fresh files (a stop closes them).
  void units() {
    for (int u : {kOut, kSum}) {
      unitio::OpenRequest s;
      s.file = file(u == kOut ? "out.txt" : "sum.txt");
      std::filesystem::remove(s.file);
      s.status = unitio::FileStatus::New;
      ASSERT_EQ(unitio::unitOpen(u, s), 0);
    }
    E.IOUNIT.IUOUT = kOut;
    E.IOUNIT.IUSUM = kSum;
  }
  // The error-50 report of the listing: context and required space.
  void expectReport(std::string_view context, int64_t need) {
    const std::string out = output(kOut);
    std::string ctx(context);
    ctx.resize(50, ' ');
    char req[16];
    std::snprintf(req, sizeof req, "%9lld", static_cast<long long>(need));
    EXPECT_NE(out.find("LOCATI: NOT ENOUGH STORAGE FOR " + ctx + "\n"), std::string::npos)
        << context << "\n" << out;
    EXPECT_NE(out.find("REQUIRED SPACE. . . . . . . . . . " + std::string(req) + "\n"),
              std::string::npos)
        << need << "\n" << out;
  }

  std::string output(int unit) {
    unitio::unitFlush(unit);
    return kortest::slurp(file(unit == kOut ? "out.txt" : "sum.txt"));
  }
  void words(int64_t n) { a_.assign(static_cast<size_t>((n + 1) / 2), 0.0); }
  int32_t* ia() { return wordsOf(a_.data()); }
  void call(int phase, int mtot = 0, int nmaxel = 10000) { LOCATI(phase, mtot, ia(), a_.data(), nmaxel); }
  // Runs the phase and returns the MAM that the overflow stop reported (-1 without a stop).
  int64_t stopMam(int phase, int mtot = 0, int nmaxel = 10000) {
    try {
      call(phase, mtot, nmaxel);
    } catch (const EngineStop&) {
      return E.POINTR.MAM;
    }
    return -1;
  }

  // A small structure: 10 nodes of 3 freedoms, 2 groups, 2 support sets, 1 local-axes set.
  void smallModel() {
    E.MODSIZ.MODEX = 2;
    E.MODSIZ.NSN = 10;
    E.MODSIZ.NSF = 3;
    E.MODSIZ.NBS = 2;
    E.MODSIZ.NLA = 1;
    E.MODSIZ.NEG = 2;
    E.MODSIZ.KMODEL = 3;
    E.MODSIZ.NSNMAX = 12;
    E.RENCTL.MAXCON = 20;
    E.IOUNIT.LINDEL = 1502 * 2 + 5;
  }
  // A group of 4 tetrahedra with 12 freedoms each.
  void smallGroup() {
    GrpctlBlock& G = E.GRPCTL;
    G.NELE = 4;
    G.NMP = 5;
    G.NMPS = 2;
    G.NGQ = 3;
    G.NGPS = 1;
    G.NNM = 4;
    G.NEX = 1;
    G.NDF = 12;
    G.NWA = 6;
    G.NWS = 78;
  }

  EngineState& E = engineState();
  PointrBlock& P = engineState().POINTR;
  std::vector<double> a_;
};

TEST_F(Locati, NodeSlicesOfPhase1) {
  smallModel();
  call(1, 100000);
  // Starts computed by hand: each is the smallest odd index at least two words behind the
  // previous slice.
  const struct { const char* name; int32_t got, want; } rows[] = {
      {"LPP", P.LPP, 1},     {"LNN", P.LNN, 3019},  {"LID", P.LID, 3031},  {"LST", P.LST, 3063},
      {"LSP", P.LSP, 3075},  {"LDS", P.LDS, 3089},  {"LDC", P.LDC, 3101},  {"LEB", P.LEB, 3121},
      {"LEL", P.LEL, 6133},  {"LDP", P.LDP, 6137},  {"LXY", P.LXY, 6199},  {"LCH", P.LCH, 6271},
      {"LINV", P.LINV, 6473}, {"LNU0", E.MPCPTR.LNU0, 6487}, {"MAM", P.MAM, 6473},
      {"MAMAX", P.MAMAX, 100000}, {"MAXEL", P.MAXEL, 0},   {"LBASE", P.LBASE, 1}};
  for (const auto& r : rows) EXPECT_EQ(r.got, r.want) << r.name;

  // Large solid models with constraints get one more node slice before MHT.
  reset();
  smallModel();
  E.MODSIZ.KMODEL = 4;
  E.MODSIZ.MPC = 2;
  call(1, 100000);
  EXPECT_EQ(E.MPCPTR.LMPN, 6271);
  EXPECT_EQ(P.LCH, 6283);  // 6271 + 10 words + 2
}

TEST_F(Locati, Phase1OfExecutionMode4LaysOutNothing) {
  smallModel();
  E.MODSIZ.MODEX = 4;
  P.MAXEL = 77;
  P.LPP = 5;
  call(1, 5000);
  EXPECT_EQ(P.LPP, 1);
  EXPECT_EQ(P.LBASE, 1);
  EXPECT_EQ(P.MAXEL, 0);
  EXPECT_EQ(P.MAMAX, 5000);
  EXPECT_EQ(P.LNN, 1);  // untouched
  EXPECT_EQ(P.LINV, 0);
}

TEST_F(Locati, Phase1StopsWhenASliceDoesNotFit) {
  // The running top after XY is 6271, after MHT 6473 (the node table's start); the node
  // table itself ends at word 6484, and the second check asks for that much.
  const struct { int mamax; int64_t mam; const char* context; } cases[] = {
      {6270, 6271, "COORDINATES"},   // XY does not fit
      {6472, 6484, "CONNECTIVITY"},  // MHT does not fit
      {6483, 6484, "CONNECTIVITY"},  // the node table does not fit, though the top would
      {6484, -1, ""},                // exactly enough
  };
  for (const auto& c : cases) {
    reset();
    smallModel();
    EXPECT_EQ(stopMam(1, c.mamax), c.mam) << c.mamax;
    if (c.mam > 0) expectReport(c.context, c.mam);
  }
}

TEST_F(Locati, OverflowListsTheLayoutFirst) {
  smallModel();
  E.IOUNIT.IDBG(4) = 1;
  ASSERT_EQ(stopMam(1, 6400), 6484);
  const std::string out = output(kOut);
  EXPECT_EQ(out.rfind("1\n\n\n", 0), 0u) << out.substr(0, 40);
  for (const char* line : {
           "                       * STORAGE LOCATIONS OF FLEXIBLE *\n",
           " ARRAY DIMENSION ADDRESS                      CONTENTS\n",
           "\n FOR ID-ARRAY AND ELEMENT INPUT PHASE\n"
           " INDPP (  3015      ) LPP=       1         INDEX FOR POST PROCESSING TAPE\n"
           " NODEXT(    10      ) LNN=    3019         EXTERNAL NODE NUMBERS\n"
           " ID    (     3    10) LID=    3031         BOUNDARY CODES AND EQN. NOS.\n",
           " MHT   (    20    10) LCH=    6271         NODAL CONNECTS./COLUMN HEIGHTS\n",
           "\n FOR ELEMENT GROUP INFORMATION\n NUME (  100      ) LNU=       1",
           "\n FOR EIGENVALUE ANALYSIS ONLY\n",
           " DD   (     0      ) LDD=       1         PREVIOUS EIGENV. APPROXIMATIONS\n"
           "                                          UPPER-BOUND OF EIGENV. CLUSTERS\n",
           "\n LAST ADDRESS USED IN COMMON BLOCK A      MAM =      6484\n"
           " LAST ADMISSIBLE ADDRESS IN A           MAMAX =      6400\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
}

class LocatiGroups : public Locati {
 protected:
  void SetUp() override {
    Locati::SetUp();
    smallModel();
    call(1, 100000);
    smallGroup();
  }
};

TEST_F(LocatiGroups, GroupBlockOfPhase2) {
  call(2);
  const struct { const char* name; int32_t got, want; } rows[] = {
      {"LNU", P.LNU, 6487}, {"LMS", P.LMS, 6589}, {"LMP", P.LMP, 6631}, {"LGP", P.LGP, 6653},
      {"LGP2", P.LGP2, 6653}, {"LCO", P.LCO, 6661}, {"LEX", P.LEX, 6759}, {"LLM", P.LLM, 6765},
      {"LWA", P.LWA, 6815}, {"LES", P.LES, 6865}, {"LEC", P.LEC, 7023}, {"LED", P.LED, 7049},
      {"LEI", P.LEI, 7075}, {"LEE", P.LEE, 7101}, {"MAM", P.MAM, 6865}, {"MAXEL", P.MAXEL, 641}};
  for (const auto& r : rows) EXPECT_EQ(r.got, r.want) << r.name;

  // A smaller second group overwrites the first one's block and keeps the largest length.
  E.GRPCTL.NELE = 1;
  call(2);
  EXPECT_EQ(P.LNU, 6487);
  EXPECT_EQ(P.MAXEL, 641);
  EXPECT_LT(P.LEE, 7101);
}

TEST_F(LocatiGroups, OneElementArraysMustFitToo) {
  // MAM is LES = 6865, but ELOD ends at word 7124.
  P.MAMAX = 7123;
  EXPECT_EQ(stopMam(2), 7124);
  expectReport("ELEMENT DATA", 7124);
  P.MAMAX = 7124;
  EXPECT_EQ(stopMam(2), -1);
  P.MAMAX = 6864;
  EXPECT_EQ(stopMam(2), 7124);
}

TEST_F(LocatiGroups, ListingAfterAGroupHasThreeSections) {
  E.IOUNIT.IDBG(4) = 1;
  call(2);
  const std::string out = output(kOut);
  EXPECT_NE(out.find(" NUME (  100      ) LNU=    6487         NUM/ADDRS. OF EL. GROUP DATA\n"
                     " INFEL(    40      ) LMS=    6589         MORE ELEMENT INFORMATION\n"
                     " PROPM(     5     2) LMP=    6631         MATERIAL PROPERTIES\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n FOR INTERFACE WITH ELEMENT MODULES\n"
                     " S    (    78      ) LES=    6865         ELEMENT STIFFNESS/MASS MATRIX\n"),
            std::string::npos);
  EXPECT_EQ(out.find("FOR STIF. BLOCK"), std::string::npos);
  EXPECT_EQ(out.find("LAST ADDRESS"), std::string::npos);
}

TEST_F(LocatiGroups, RenumberingWorkspace) {
  call(2);
  E.RENCTL.MCON = 30;
  E.RENCTL.IREDU = 1;
  call(3);
  EXPECT_EQ(P.MAM, 6865);  // (MCON + 7) * NSN words from LCH end below the group's top
  E.RENCTL.MCON = 93;
  call(3);
  EXPECT_EQ(P.MAM, 6271 + 1000 + 2);
  E.RENCTL.IREDU = 0;  // NSN * NSF words only
  call(3);
  EXPECT_EQ(P.MAM, 7273);  // never lower than before
  P.MAMAX = 7272;
  EXPECT_EQ(stopMam(3), 7273);
  expectReport("BANDWIDTH OPTIMISATION", 7273);
}

TEST_F(LocatiGroups, Phase4BySolver) {
  call(2);
  E.RENCTL.MCON = 5;
  E.MODSIZ.NMAXA = 31;
  E.MODSIZ.NEQ = 30;
  E.GRPCTL.NELTOT = 8;

  E.MODSIZ.NSOLVE = 0;
  call(4);
  EXPECT_EQ(P.LMA, P.LXY);
  EXPECT_EQ(P.MAM, 6199 + 31 + 3);

  E.MODSIZ.NSOLVE = 1;
  call(4);
  EXPECT_EQ(P.LADJ1, 6271 + 60 + 2);
  EXPECT_EQ(P.LADJ2, 6333 + 10 + 2);
  EXPECT_EQ(P.LIA, 6345 + 60 + 2);
  EXPECT_EQ(P.LIAC, 6407 + 31 + 3);
  EXPECT_EQ(E.MODSIZ.NAW, 100000 - 6441);

  E.MODSIZ.NSOLVE = 2;
  call(4);
  EXPECT_EQ(P.LIA, 6333);
  EXPECT_EQ(P.LIAC, 6333 + 31 + 3);
  EXPECT_EQ(E.MODSIZ.NAW, 100000 - 6367);

  const std::string sum = output(kSum);
  const std::string lines = std::string(" MAMAX,LIAC,NAW,Maxel") + "      100000" + " " +
                            "        6367" + " " + "       93633" + " " + "         641\n" +
                            "\n" + "     " + "Neltot  " + "   NEQ  " + "   NSN  " + "   " +
                            "       8" + "      30" + "      10\n";
  EXPECT_NE(sum.find(lines), std::string::npos) << sum;

  // The row starts must fit and leave no negative room for the column indices.
  P.MAMAX = 6366;
  EXPECT_EQ(stopMam(4), 6367);
  expectReport("DIAGONAL ADDRESSES IN STIFFNESS MATRIX", 6367);
}

TEST_F(Locati, BlockLengthRules) {
  // Phase 5 of the skyline solver with MAM 10001, NEQ 300, NSF 3, NSN 100, NELTOT 50 and
  // MAXEL 641: NCOL ends at 10303, the fixed need of the automatic rule is 15532 words, plus
  // 28 (7 time-curve points), 1800 + 600 + 30 (geometric nonlinearity, 5 rotation vectors)
  // and 4896 (4 iteration vectors) for the fourth case, and 1800 + 1500 (dynamics) for the
  // fifth.
  struct Case {
    int32_t istor, mk, nwk, nroot, imass, nlt, idyn, ieig, ntcp;
    int32_t mamax;
    int32_t want;  // ISTOR, or -1 for the stop
  };
  const Case cases[] = {
      {0, 3000, 0, 0, 0, 0, 0, 0, 0, 1000000, 256000},
      {0, 100, 0, 0, 0, 0, 0, 0, 0, 1000000, 10000},
      {7000, 100, 0, 0, 0, 0, 0, 0, 0, 1000000, 7000},
      {50000, 100, 0, 0, 0, 0, 0, 0, 0, 1000000, 10000},
      {5000, 6000, 0, 0, 0, 0, 0, 0, 0, 1000000, -1},
      {-1, 50, 20000, 0, 0, 0, 0, 0, 0, 1000000, 20000},         // one block
      {-1, 50, 20000, 1, 0, 0, 0, 0, 0, 1000000, 223488},        // eigenvalues: blocks
      {-1, 50, 600000, 0, 0, 0, 0, 0, 0, 1000000, 223616},       // too big for one block
      {-1, 50, 20000, 0, 0, 2, 0, 1, 7, 63529, 20000},           // the other needs: just
      {-1, 50, 20000, 0, 0, 2, 0, 1, 7, 63528, 9088},            // one block, or not
      {-1, 50, 20000, 0, 1, 0, 2, 0, 0, 1000000, 222720},        // dynamic with masses
      {-1, 50, 1000000000, 0, 0, 0, 0, 0, 0, 15532 + 443, 100},  // small, not rounded
      {-1, 50, 1000000000, 0, 0, 0, 0, 0, 0, 15532 + 10, -1},    // a column does not fit
  };
  for (const Case& c : cases) {
    reset();
    P.MAM = 10001;
    P.MAMAX = c.mamax;
    P.MAXEL = 641;
    E.MODSIZ.NEQ = 300;
    E.MODSIZ.NSF = 3;
    E.MODSIZ.NSN = 100;
    E.MODSIZ.NROTN = 5;
    E.GRPCTL.NELTOT = 50;
    E.MODSIZ.ISTOR = c.istor;
    E.MODSIZ.MK = c.mk;
    E.MODSIZ.NWK = c.nwk;
    E.EIGCTL.NROOT = c.nroot;
    E.DYNDAT.IMASS = c.imass;
    E.SOLCTL.NLT = c.nlt;
    E.DYNDAT.IDYN = c.idyn;
    E.EIGCTL.IEIG = c.ieig;
    E.EIGCTL.NC = 4;
    E.EIGCTL.NNC = 10;
    E.LODCTL.NTCP = c.ntcp;
    const int64_t stop = stopMam(5);
    SCOPED_TRACE(testing::Message() << "ISTOR " << c.istor << " MK " << c.mk << " NWK " << c.nwk);
    EXPECT_EQ(P.LNC, 10001);
    EXPECT_EQ(P.LIC, 10005);
    if (c.want < 0) {
      // Twice the shortfall behind the end of A.
      const int64_t istor = E.MODSIZ.ISTOR;
      EXPECT_EQ(stop, nextStart(c.mamax, 2 * (c.mk - istor)));
      expectReport("STIFFNESS BLOCKS", stop);
    } else {
      EXPECT_EQ(stop, -1);
      EXPECT_EQ(E.MODSIZ.ISTOR, c.want);
      EXPECT_EQ(P.MAM, 10303);
      if (c.istor < 0 && c.want != c.nwk && c.want > 128) {  // automatic blocks
        EXPECT_EQ(c.want % 128, 0);
      }
    }
  }
  // The given 5000 with MK 6000 stops with twice the shortfall: 1000000 + 2000 + 3.
  reset();
  P.MAM = 10001;
  P.MAMAX = 1000000;
  E.MODSIZ.ISTOR = 5000;
  E.MODSIZ.MK = 6000;
  EXPECT_EQ(stopMam(5), 1002003);
  EXPECT_EQ(E.MODSIZ.ISTOR, 5000);
}

TEST_F(Locati, SparseStructureMovesDown) {
  words(2000);
  P.MAMAX = 2000;
  P.LXY = 101;
  E.MODSIZ.NSOLVE = 2;
  E.MODSIZ.NMAXA = 11;
  E.MODSIZ.NNZ = 40;
  P.LIA = 121;   // IA overlaps its destination
  P.LIAC = 135;  // and JA its own source
  WorkArray a(ia(), 2000);
  for (int i = 1; i <= 11; ++i) a.I(120 + i) = 1000 + i;
  for (int i = 1; i <= 40; ++i) a.I(134 + i) = 5000 + i;
  call(5);
  EXPECT_EQ(P.LIA, 101);
  EXPECT_EQ(P.LIAC, 115);
  EXPECT_EQ(P.MAM, 157);
  for (int i = 1; i <= 11; ++i) EXPECT_EQ(a.I(100 + i), 1000 + i) << i;
  for (int i = 1; i <= 40; ++i) EXPECT_EQ(a.I(114 + i), 5000 + i) << i;

  // With constraints the structure stays where phase 4 put it.
  E.MODSIZ.MPC = 3;
  P.LIA = 121;
  P.LIAC = 135;
  P.MAM = 999;
  call(5);
  EXPECT_EQ(P.LIA, 121);
  EXPECT_EQ(P.LIAC, 135);
  EXPECT_EQ(P.MAM, 999);

  // A structure that claims more than A holds stops before anything moves.
  E.MODSIZ.MPC = 0;
  E.MODSIZ.NNZ = 1900;
  EXPECT_EQ(stopMam(5), 135 + 1900 - 1);
  expectReport("STIFFNESS BLOCK NUMBERS", 2034);
  EXPECT_EQ(P.LIA, 121);
}

TEST_F(Locati, BlockInformationOfPhase6) {
  P.LNC = 5001;
  P.MAMAX = 100000;
  E.MODSIZ.NBLOCK = 3;
  E.GRPCTL.NELTOT = 20;
  call(6);
  EXPECT_EQ(P.LIC, 5007);
  EXPECT_EQ(P.LIN, 5013);
  EXPECT_EQ(E.IOUNIT.LINDKF, 21);
  EXPECT_EQ(P.LKE, 5037);
  EXPECT_EQ(E.IOUNIT.LINDKE, 44);
  EXPECT_EQ(P.MAM, 5083);
  P.MAMAX = 5082;
  EXPECT_EQ(stopMam(6), 5083);
  expectReport("BLOCK INFORMATION", 5083);
}

// Phase 7 with MAM 1001, NEQ 100, NSF 3, NSN 40, no time curves, skyline with ISTOR 500.
class LocatiVectors : public Locati {
 protected:
  void SetUp() override {
    Locati::SetUp();
    model();
  }
  void model() {
    reset();
    P.MAM = 1001;
    P.MAMAX = 1000000;
    P.MAXEL = 641;
    E.MODSIZ.NEQ = 100;
    E.MODSIZ.NSF = 3;
    E.MODSIZ.NSN = 40;
    E.MODSIZ.NROTN = 4;
    E.MODSIZ.ISTOR = 500;
    E.MODSIZ.NBLOCK = 2;
    E.MODSIZ.MODEX = 2;
  }
};

TEST_F(LocatiVectors, LinearRunSharesTheLoadVector) {
  call(7, 0, 1);
  EXPECT_EQ(P.LLF, 1001);
  EXPECT_EQ(P.LRH, 3003);
  EXPECT_EQ(P.LTC, 4005);
  EXPECT_EQ(P.LLV, 4007);
  // R, RE, DISLI and DISP are one slice; the solution phase depends on it.
  EXPECT_EQ(P.LRE, P.LLV);
  EXPECT_EQ(P.LDL, P.LLV);
  EXPECT_EQ(P.LDT, P.LLV);
  EXPECT_EQ(P.LDI, 4209);
  EXPECT_EQ(P.LWK1, 4451);
  EXPECT_EQ(P.LWK2, 4653);
  EXPECT_EQ(P.LRO, 4855);
  EXPECT_EQ(P.LVL, 4855);
  EXPECT_EQ(P.LAC, 4855);
  EXPECT_EQ(P.LPD, 4855);
  EXPECT_EQ(P.LDK, 4855);
  EXPECT_EQ(P.LAA, 5057);
  EXPECT_EQ(P.LBB, 6059);
  // h = (147 + 200) * 2 + 40 + 9 = 743 words from R end before BB (ISTOR reals).
  EXPECT_EQ(P.LNU, 6059);
  EXPECT_EQ(P.MAM, 7061);
}

TEST_F(LocatiVectors, NonlinearAndDynamicVectors) {
  struct Case {
    int32_t nlt, ibuckl, idyn;
    bool ownRe, ownDisli;
    int32_t rotations;  // reals behind DISP
  };
  const Case cases[] = {
      {1, 0, 0, true, true, 0},      // material nonlinearity
      {2, 0, 0, true, true, 12},     // geometric: rotation vectors
      {0, -1, 0, true, true, 12},    // buckling with preload is laid out as geometric
      {0, 0, 2, true, false, 0},     // dynamic, linear: DISLI is DISPI
      {0, 0, 1, false, false, 0},    // dynamic scheme 1 keeps the linear overlay
  };
  for (const Case& c : cases) {
    model();
    E.SOLCTL.NLT = c.nlt;
    E.MODSIZ.IBUCKL = c.ibuckl;
    E.DYNDAT.IDYN = c.idyn;
    call(7, 0, 10);
    SCOPED_TRACE(testing::Message() << "NLT " << c.nlt << " IBUCKL " << c.ibuckl << " IDYN " << c.idyn);
    // Behind the two work vectors; a dynamic run's time curve takes at least six reals.
    const int32_t after = 4855 + (c.idyn != 0 ? 12 : 0);
    if (c.ownRe) {
      EXPECT_EQ(P.LRE, after);
      if (c.ownDisli) {
        EXPECT_EQ(P.LDL, after + 202);
        EXPECT_EQ(P.LDT, after + 404);
      } else {
        EXPECT_EQ(P.LDL, P.LDI);
        EXPECT_EQ(P.LDT, after + 202);
      }
      const int32_t lro = P.LDT + 202;
      EXPECT_EQ(P.LRO, lro);
      EXPECT_EQ(P.LVL, c.rotations ? lro + 2 * c.rotations + 2 : lro);
    } else {
      EXPECT_EQ(P.LRE, P.LLV);
      EXPECT_EQ(P.LDT, P.LLV);
      EXPECT_EQ(P.LVL, after);
    }
    if (c.idyn > 0) {
      EXPECT_EQ(P.LAC, P.LVL + 202);
      EXPECT_EQ(P.LPD, P.LAC + 202);
      EXPECT_EQ(P.LDK, P.LPD + 102);
    } else {
      EXPECT_EQ(P.LAC, P.LVL);
      EXPECT_EQ(P.LPD, P.LVL);
      EXPECT_EQ(P.LDK, P.LVL);
    }
  }
}

TEST_F(LocatiVectors, ElementAreaAndChecks) {
  // One block without masses: BB is empty and the element area starts at h behind R.
  E.MODSIZ.NBLOCK = 1;
  call(7, 0, 100);
  EXPECT_EQ(P.LBB, 6059);
  EXPECT_EQ(P.LNU, 4007 + 29909 + 3);  // h = (14700 + 200) * 2 + 100 + 9
  EXPECT_EQ(P.MAM, nextStart(P.LNU, 641));
  // With masses BB holds NWM reals.
  model();
  E.MODSIZ.NBLOCK = 1;
  E.DYNDAT.IMASS = 1;
  E.MODSIZ.NWM = 5000;
  call(7, 0, 1);
  EXPECT_EQ(P.LNU, 6059);
  EXPECT_EQ(P.MAM, 6059 + 10000 + 2);
  // A lumped mass gathers NEQ reals in AA, also with blocks shorter than NEQ and NWM at the
  // skyline size (a dynamic run).
  for (int32_t imass : {1, 2}) {
    model();
    E.MODSIZ.ISTOR = 40;
    E.MODSIZ.NBLOCK = 3;
    E.MODSIZ.NWM = 300;
    E.DYNDAT.IMASS = imass;
    call(7, 0, 1);
    EXPECT_GE(P.LBB - P.LAA, 2 * 100) << imass;
  }
  // Sparse solvers: the matrix values start at MAM.
  model();
  E.MODSIZ.NSOLVE = 2;
  call(7, 0, 10);
  EXPECT_EQ(P.LSPM, 4855);
  EXPECT_EQ(P.LNU, 4007 + 3389 + 3);
  // Overflow at each check: the load vectors (top 4855), the blocks (7061) and the element
  // area (h = 3389 words from R, then MAXEL: 8043).
  const struct { int32_t mamax, need; const char* context; } stops[] = {
      {4000, 4855, "LOAD VECTOR"},
      {4854, 4855, "LOAD VECTOR"},
      {7060, 7061, "STIFFNESS/MASS BLOCKS"},
      {8042, 8043, "ELEMENT INFORMATION"}};
  for (const auto& c : stops) {
    model();
    P.MAMAX = c.mamax;
    EXPECT_EQ(stopMam(7, 0, 10), c.need);
    expectReport(c.context, c.need);
  }
  // The same with the nonlinear and the dynamic vectors.
  model();
  E.SOLCTL.NLT = 1;
  P.MAMAX = 5000;
  EXPECT_EQ(stopMam(7, 0, 10), 4855 + 3 * 202);
  expectReport("NON-LINEAR VECTORS", 4855 + 3 * 202);
  model();
  E.DYNDAT.IDYN = 1;
  P.MAMAX = 5000;
  EXPECT_EQ(stopMam(7, 0, 10), 4867 + 2 * 202 + 102);
  expectReport("DYNAMIC ANALYSIS", 4867 + 2 * 202 + 102);
  model();
  P.MAMAX = 8043;
  EXPECT_EQ(stopMam(7, 0, 10), -1);
  // Data-check mode skips the block check but not the element area's.
  model();
  E.MODSIZ.MODEX = 1;
  P.MAMAX = 7060;
  EXPECT_EQ(stopMam(7, 0, 10), 8043);
}

TEST_F(LocatiVectors, EigenvalueSlicesBehindBB) {
  call(7, 0, 10);
  E.EIGCTL.NC = 4;
  E.EIGCTL.NNC = 10;
  call(8);
  EXPECT_EQ(P.LER, 6059 + 1000 + 2);
  EXPECT_EQ(P.LTT, P.LER + 800 + 2);
  EXPECT_EQ(P.LWV, P.LTT + 800 + 2);
  EXPECT_EQ(P.LAR, P.LWV + 8 + 2);
  EXPECT_EQ(P.LBR, P.LAR + 20 + 2);
  EXPECT_EQ(P.LVE, P.LBR + 20 + 2);
  EXPECT_EQ(P.LEV, P.LVE + 32 + 2);
  EXPECT_EQ(P.LDD, P.LEV + 8 + 2);
  EXPECT_EQ(P.LRT, P.LDD + 8 + 2);
  EXPECT_EQ(P.LRT2, P.LRT);
  EXPECT_EQ(P.LNL, P.LRT + 8 + 2);
  EXPECT_EQ(P.LNV, P.LNL + 4 + 2);
  EXPECT_EQ(P.MAM, P.LNV + 4 + 2);

  // One block: BB counts as max(ISTOR, NWM) reals.
  E.MODSIZ.NBLOCK = 1;
  E.MODSIZ.NWM = 700;
  call(8);
  EXPECT_EQ(P.LER, 6059 + 1400 + 2);

  // Data-check modes never stop here.
  for (int32_t modex : {0, 1}) {
    E.MODSIZ.MODEX = modex;
    P.MAMAX = 7000;
    EXPECT_EQ(stopMam(8), -1);
    EXPECT_GT(P.MAM, 7000);
  }
  E.MODSIZ.MODEX = 2;
  EXPECT_GT(stopMam(8), 7000);
  expectReport("EIGENVALUE ANALYSIS", P.MAM);
}

TEST_F(Locati, SolverWorkspaceOfPhase9) {
  P.LSPM = 20001;
  P.LBB = 15001;
  P.MAXEL = 641;
  P.MAMAX = 1000000;
  E.MODSIZ.NEQ = 1000;
  E.MODSIZ.NNZ = 30000;

  // Skyline: the element area goes back over BB.
  E.MODSIZ.NSOLVE = 0;
  call(9);
  EXPECT_EQ(P.LNU, 15001);

  // Preconditioned conjugate gradients.
  E.MODSIZ.NSOLVE = 1;
  call(9);
  EXPECT_EQ(E.MODSIZ.ISTOR, 30000);
  EXPECT_EQ(P.LAA, 20001);
  EXPECT_EQ(P.LNU, 80003);
  EXPECT_EQ(P.LSV1, 80003);
  EXPECT_EQ(P.LSV2, 82005);
  EXPECT_EQ(P.LSV3, 84007);
  EXPECT_EQ(P.LSV4, 86009);
  EXPECT_EQ(P.LSV5, 88011);
  EXPECT_EQ(P.LSV6, 89013);
  EXPECT_EQ(P.LSV7, 90015);
  EXPECT_EQ(P.LSV8, 91017);
  EXPECT_EQ(P.LSV9, 92021);
  // (1000000 - 92021) * 0.98 * 0.25 in single precision.
  const int32_t npfac = static_cast<int32_t>(static_cast<float>(907979) * 0.98f * 0.25f);
  EXPECT_EQ(E.MODSIZ.NPFAC, npfac);
  EXPECT_NEAR(npfac, 222455, 1);
  EXPECT_EQ(P.LSV10, nextStart(92021, npfac));
  EXPECT_EQ(P.LSV11, nextStart(P.LSV10, 2 * int64_t{npfac}));
  EXPECT_LE(P.LSV11, P.MAMAX);

  // A nonlinear run keeps room for one element-group block; large models hold the matrix
  // values outside A.
  E.SOLCTL.NLT = 1;
  E.MODSIZ.KMODEL = 4;
  call(9);
  EXPECT_EQ(P.LNU, 20001);
  EXPECT_EQ(P.LSV1, 20001 + 641 + 3);

  // Other iterative solvers: three more vectors and a line on the summary file.
  E.SOLCTL.NLT = 0;
  E.MODSIZ.KMODEL = 3;
  E.MODSIZ.NSOLVE = 2;
  E.MODSIZ.MPC = 1;
  E.MPCPTR.NEQMPC = 1200;
  call(9);
  EXPECT_EQ(P.LSV2, 80003 + 2400 + 2);
  EXPECT_EQ(P.LSV12, 80003 + 3 * 2402);
  EXPECT_EQ(P.LSV14, 80003 + 5 * 2402);
  EXPECT_EQ(P.MAM, 80003 + 6 * 2402);
  EXPECT_NE(output(kSum).find(" mam mamax =       94415     1000000\n"), std::string::npos)
      << output(kSum);

  P.MAMAX = 94414;
  EXPECT_EQ(stopMam(9), 94415);
  expectReport("SOLVER WORKSPACE", 94415);
  // No room for the preconditioner's vectors at all.
  E.MODSIZ.NSOLVE = 1;
  P.MAMAX = 92030;
  EXPECT_GT(stopMam(9), 92030);
}

TEST_F(Locati, SizesBeyond32Bits) {
  // 400 million nodes of 7 freedoms need more words than any work array has: the stop
  // reports the largest value a word holds instead of a wrapped one.
  E.MODSIZ.MODEX = 2;
  E.MODSIZ.NSN = 400000000;
  E.MODSIZ.NSF = 7;
  E.IOUNIT.IDBG(4) = 1;
  EXPECT_EQ(stopMam(1, INT32_MAX), INT32_MAX);
  EXPECT_NE(output(kOut).find("MAM = *********\n"), std::string::npos);
}

// Every phase of a small skyline run and a small sparse run, one after the other: all slices
// start at odd words inside A, and the complete listing follows phase 9.
TEST_F(Locati, WholeInputPhaseSequence) {
  for (int32_t nsolve : {0, 1, 2}) {
    reset();
    smallModel();
    E.IOUNIT.IDBG(4) = 1;
    words(400000);
    call(1, 400000);
    smallGroup();
    call(2);
    E.RENCTL.MCON = 9;
    E.RENCTL.IREDU = 1;
    E.MODSIZ.NSOLVE = nsolve;
    if (nsolve <= 1) call(3);
    E.MODSIZ.NEQ = 24;
    E.MODSIZ.NMAXA = 25;
    E.GRPCTL.NELTOT = 8;
    call(4);
    E.MODSIZ.MK = 20;
    E.MODSIZ.NWK = 200;
    E.MODSIZ.ISTOR = -1;
    E.MODSIZ.NNZ = 150;
    call(5);
    if (nsolve == 0) {
      E.MODSIZ.NBLOCK = 1;
      call(6);
    }
    call(7, 0, 10);
    call(9);
    for (int k = 1; k <= PointrBlock::kWords; ++k) {
      const int32_t w = P.at(k);
      if (k == 62 || k == 63 || k == 64) continue;  // MAM, MAXEL, MAMAX
      if (k == 61 && w == 0) continue;              // LINV
      EXPECT_EQ(w % 2, 1) << "word " << k << " = " << w << " NSOLVE " << nsolve;
      EXPECT_GE(w, 1);
      EXPECT_LE(w, P.MAMAX);
    }
    if (nsolve == 0) {
      EXPECT_EQ(E.MODSIZ.ISTOR, 200);  // the whole matrix in one block
      const std::string out = output(kOut);
      EXPECT_NE(out.find(" FOR GLOBAL COMPACTED STIFFNESS OR MASS MATRIX\n"
                         " DD   (    24      ) LDK="),
                std::string::npos);
      EXPECT_NE(out.find(" BB   (     0      ) LBB="), std::string::npos);
      EXPECT_NE(out.find(" LAST ADMISSIBLE ADDRESS IN A           MAMAX =    400000\n"),
                std::string::npos);
    }
  }
}

}  // namespace

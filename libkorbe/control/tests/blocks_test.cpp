// The engine state: initial values of every block after a reset, word access to POINTR,
// STDUNI and GRPCTL.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "control/blocks.h"

namespace {

// scribble() fills the state with memset, which is only defined for a trivially copyable type. A
// member such as std::string would fail the build here instead of being corrupted at run time.
static_assert(std::is_trivially_copyable_v<EngineState>);

// Every byte of the state overwritten, as a first engine run might leave it.
void scribble() {
  EngineState& E = engineState();
  // Each 32-bit word becomes 0x5A5A5A5A, a value no test expects, so a field that the reset leaves
  // out shows up. sizeof applied to the reference gives the size of the whole state.
  std::memset(static_cast<void*>(&E), 0x5A, sizeof E);
}

// Each test sees a state that was scribbled over and then reset, so a passing check shows that the
// reset itself wrote the field and not that static storage happened to hold it. The reset in
// TearDown keeps changes from reaching later tests of the same process.
class EngineStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scribble();
    resetEngineState();
  }
  void TearDown() override { resetEngineState(); }
  // Bound once, before SetUp runs. It stays usable because the reset rewrites the one shared
  // object in place.
  EngineState& E = engineState();
};

TEST_F(EngineStateTest, PointerBlockIsAllOnesButLinv) {
  const PointrBlock& P = E.POINTR;
  for (int k = 1; k <= PointrBlock::kWords; ++k) {
    SCOPED_TRACE("word " + std::to_string(k));
    // at() counts words from 1. Word 61 is LINV, as PointerWordsInStorageOrder checks by name.
    EXPECT_EQ(P.at(k), k == 61 ? 0 : 1);
  }
  EXPECT_EQ(P.LINV, 0);
  EXPECT_EQ(P.MAM, 1);
  EXPECT_EQ(P.MAXEL, 1);
  EXPECT_EQ(P.MAMAX, 1);
}

TEST_F(EngineStateTest, SolutionControlTable) {
  const SolctlBlock& S = E.SOLCTL;
  struct Real { const char* name; double value, initial; };
  // Exact comparison is right here because the values are assigned and not computed. 0.001 has no
  // exact binary form, so it matches only if the state holds it in double precision.
  for (const Real& r : {Real{"DLMAX", S.DLMAX, 1.0}, {"RTOL", S.RTOL, 0.001},
                        {"RLAST", S.RLAST, 0.0}, {"RPREV", S.RPREV, 0.0},
                        {"RHOMAX", S.RHOMAX, 1.0}}) {
    EXPECT_EQ(r.value, r.initial) << r.name;
  }
  struct Int { const char* name; int32_t value, initial; };
  for (const Int& i : {Int{"NSTEP", S.NSTEP, 1}, {"NPRIN", S.NPRIN, 1}, {"LIMEQN", S.LIMEQN, 0},
                       {"NIREF", S.NIREF, 1}, {"ITEMAX", S.ITEMAX, 15}, {"ITOPT", S.ITOPT, 1},
                       {"NITSUM", S.NITSUM, 0}, {"INCIS", S.INCIS, 0}, {"NLT", S.NLT, 0},
                       {"LIMEQ1", S.LIMEQ1, 0}, {"LIMEQ2", S.LIMEQ2, 0}, {"KSTEP", S.KSTEP, 0},
                       {"NSAVWA", S.NSAVWA, 0}, {"ITEMIN", S.ITEMIN, 0}, {"NPRV", S.NPRV, 0},
                       {"NPRA", S.NPRA, 0}, {"NFAC", S.NFAC, 0}}) {
    EXPECT_EQ(i.value, i.initial) << i.name;
  }
}

TEST_F(EngineStateTest, StandardUnitsAndUnitTable) {
  const StduniBlock& N = E.STDUNI;
  // The first thirteen words in storage order, so moving a field inside the block breaks this even
  // when its named value is still right. Word 29, checked below, is the last one: at(30) throws.
  const int32_t units[13] = {5, 6, 3, 53, 54, 56, 7, 8, 9, 50, 51, 52, 21};
  for (int k = 1; k <= 13; ++k) EXPECT_EQ(N.at(k), units[k - 1]) << "word " << k;
  EXPECT_EQ(N.at(17), kNone);
  EXPECT_EQ(N.at(18), kNone);
  EXPECT_EQ(N.at(19), 6);
  EXPECT_EQ(N.at(20), 5);
  EXPECT_EQ(N.at(29), 43);
  EXPECT_EQ(N.KEYUNI, 5);
  EXPECT_EQ(N.SCRUNI, 6);
  EXPECT_EQ(N.MSFUNI, 43);
  EXPECT_EQ(N.NBITRL, 32);
  EXPECT_EQ(N.NBITBY, 8);
  EXPECT_EQ(N.NBITWD, 32);

  // The unit table holds no units before they are filled.
  const IounitBlock& U = E.IOUNIT;
  for (int32_t w : {U.IUKEY, U.IUSCR, U.IUOUT, U.IUSUM, U.IUINP, U.IUKE, U.IUKF, U.IUEL,
                    U.IUPO, U.IURS, U.IULO, U.LRSKF, U.LRSEL, U.LRSPO, U.LRSLO, U.LRSKE,
                    U.IUPF, U.LINDKF, U.LINDKE, U.LINDEL, U.LINDPO, U.LINDLO})
    EXPECT_EQ(w, 0);
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(U.IDBG(k), 0);
}

TEST_F(EngineStateTest, ConstraintSolverAndRunOptions) {
  const MpcptrBlock& Q = E.MPCPTR;
  EXPECT_EQ(Q.NGR, 2);
  EXPECT_EQ(Q.NGS, 2);
  EXPECT_EQ(Q.NGT, 1);
  EXPECT_EQ(Q.NWDBL, 2);
  EXPECT_EQ(Q.ETOL, 1.0e-6);
  EXPECT_EQ(Q.CTOL, 1.0e-6);
  EXPECT_EQ(Q.RELAX, 1.0);
  EXPECT_EQ(Q.IOUTDR, 0);
  // view() returns the full fixed width, so the expected text must have the full length too.
  // TEXT36 starts filled with X, while the titles start blank.
  EXPECT_EQ(Q.TEXT36.view(), std::string(36, 'X'));
  EXPECT_EQ(Q.TITLE.view(), std::string(80, ' '));
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(Q.LCTITL(k).view(), std::string(80, ' '));

  EXPECT_EQ(E.SOLOPT.LINECT, 0);
  // -99 here and 2 for IXTOUT below are also what ENVSET leaves when their environment variables
  // are not set.
  EXPECT_EQ(E.SOLOPT.IAMGIN, -99);
  EXPECT_EQ(E.SOLOPT.ISOLID, 0);
  EXPECT_EQ(E.SOLOPT.IGPU, 0);
  EXPECT_EQ(E.RUNOPT.IXTOUT, 2);
  EXPECT_EQ(E.RUNOPT.ITMPFL, 0);
}

TEST_F(EngineStateTest, SizesGroupEigenAndFurtherWordsStartAtZero) {
  const ModsizBlock& M = E.MODSIZ;
  EXPECT_EQ(M.BM, 0.0);
  EXPECT_EQ(M.STOL, 0.0);
  // The list holds bare values, so a failure does not tell which field was wrong.
  for (int32_t w : {M.NEQ, M.NMAXA, M.NBLOCK, M.MK, M.NWK, M.NWM, M.ISTOR, M.NFACT, M.NREDS,
                    M.KPOSD, M.NSTPSW, M.MODEX, M.NRE, M.NSN, M.NROTN, M.MPC, M.NEG, M.NBS,
                    M.NLA, M.NSF, M.NSOLVE, M.NAW, M.NPFAC, M.NNZ, M.IMPRUN, M.NSNMAX,
                    M.NELMAX, M.IBUCKL, M.KMODEL, M.IRUNTH, M.NRTHRD, M.LSTSTP, M.NLTRST,
                    M.INPDON, M.RSTRT})
    EXPECT_EQ(w, 0);
  for (int j = 1; j <= 7; ++j) EXPECT_EQ(M.IDOF(j), 0);
  // The exception among these sizes: it starts at 1, and ENVSET turns it to 0 when
  // ZKKORBEDELETEFILES is ON or NONE.
  EXPECT_EQ(M.KEEPRS, 1);

  const GrpctlBlock& G = E.GRPCTL;
  int32_t words[GrpctlBlock::kWords];
  G.getWords(words, GrpctlBlock::kWords);
  EXPECT_EQ(G.MODNAM.view(), std::string(20, ' '));
  // The 20 characters of MODNAM fill words 1 to 5, four bytes each, so the numeric words begin at
  // 6.
  for (int k = 6; k <= 29; ++k) EXPECT_EQ(words[k - 1], 0) << "GRPCTL word " << k;

  const EigctlBlock& V = E.EIGCTL;
  EXPECT_EQ(V.SHIFT0, 0.0);
  EXPECT_EQ(V.EPS, 0.0);
  for (int32_t w : {V.NSEIG, V.NROOT, V.NC, V.NNC, V.NITEM, V.IFSS, V.IEIG, V.NEIGSO, V.INEIG})
    EXPECT_EQ(w, 0);

  for (int i = 1; i <= 20; ++i) EXPECT_EQ(E.TIMES(i), 0.0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(E.IMPSCL(i), 0.0);
  EXPECT_EQ(E.LODCTL.NLC, 0);
  EXPECT_EQ(E.LODCTL.NTCP, 0);
  EXPECT_EQ(E.RSTCTL.IFVERS, 0);
  EXPECT_EQ(E.DYNDAT.ADAMP, 0.0);
  EXPECT_EQ(E.DYNDAT.IDYN, 0);
  EXPECT_EQ(E.RENCTL.MCON, 0);
  EXPECT_EQ(E.RENCTL.IBW1, 0);
  EXPECT_EQ(E.ENGFIL.OUTNAM.view(), std::string(255, ' '));
  EXPECT_EQ(E.ENGFIL.TMPDIR.view(), std::string(255, ' '));
  EXPECT_EQ(E.RUNDAT.RDATE.view(), std::string(12, ' '));
}

// A second run in the same process sees what the first one changed only until the reset.
TEST(EngineStateRuns, ResetBetweenRunsRestoresWhatARunChanged) {
  // This test has no fixture, so it must reset the state itself before it starts.
  resetEngineState();
  EngineState& E = engineState();
  E.SOLCTL.ITOPT = 3;
  E.MODSIZ.NEQ = 1234;
  E.POINTR.LNU = 77;
  E.MPCPTR.TITLE.set("FIRST RUN");
  // Read through a new call to show that E and engineState() are the same object.
  EXPECT_EQ(engineState().SOLCTL.ITOPT, 3);
  resetEngineState();
  EXPECT_EQ(E.SOLCTL.ITOPT, 1);
  EXPECT_EQ(E.MODSIZ.NEQ, 0);
  EXPECT_EQ(E.POINTR.LNU, 1);
  EXPECT_EQ(E.MPCPTR.TITLE.view(), std::string(80, ' '));
}

TEST(EngineStateWords, PointerWordsInStorageOrder) {
  PointrBlock P;
  // The member pointer ties a word number to a field name: the value is written by number and read
  // by name. Word 12 gets 1012, which must appear in LNU. Since each value is different, two
  // swapped fields cannot pass.
  struct Case { int k; int32_t PointrBlock::* field; };
  for (const Case& c : {Case{1, &PointrBlock::LPP}, {12, &PointrBlock::LNU},
                        {25, &PointrBlock::LEE}, {61, &PointrBlock::LINV},
                        {62, &PointrBlock::MAM}, {63, &PointrBlock::MAXEL},
                        {64, &PointrBlock::MAMAX}, {65, &PointrBlock::LBASE},
                        {84, &PointrBlock::LSV7}}) {
    P.at(c.k) = 1000 + c.k;
    EXPECT_EQ(P.*c.field, 1000 + c.k) << "word " << c.k;
  }
  // The fourteen group-array starts follow LNU.
  for (int k = 12; k <= 25; ++k) P.at(k) = k;
  // LNU is word 12, so the next start, LMP, is word 13 and LWA is word 20.
  EXPECT_EQ(P.LMP, 13);
  EXPECT_EQ(P.LWA, 20);
  // Both ends of the range are tested: the block has words 1 to 84, and word 0 does not exist.
  EXPECT_THROW(P.at(0), std::out_of_range);
  EXPECT_THROW(P.at(85), std::out_of_range);
  EXPECT_THROW(StduniBlock().at(30), std::out_of_range);
}

TEST(EngineStateWords, GroupControlRoundTripKeepsTheNameBytes) {
  GrpctlBlock G;
  G.MODNAM.set("3-D SOLID ELEMENTS");
  G.ITYPE = 10;
  G.NWS = 78;
  G.IGRP = 3;
  G.NELTOT = 123456;
  int32_t w[GrpctlBlock::kWords];
  G.getWords(w, GrpctlBlock::kWords);
  EXPECT_EQ(w[5], 10);        // word 6
  EXPECT_EQ(w[23], 78);       // word 24
  EXPECT_EQ(w[24], 3);        // word 25
  EXPECT_EQ(w[28], 123456);   // word 29
  // The name has 18 characters, so set() adds two blanks. Comparing bytes shows that the text goes
  // into the words unconverted.
  EXPECT_EQ(std::memcmp(w, "3-D SOLID ELEMENTS  ", 20), 0);

  // A group block header restores the first 24 words only.
  GrpctlBlock H;
  // NELTOT is word 29, outside the 24 words restored below, so this 9 must survive. NWS is word
  // 24, the last one taken, and IGRP is word 25, the first one left at its initial 0.
  H.NELTOT = 9;
  H.setWords(w, 24);
  EXPECT_EQ(H.MODNAM.view(), G.MODNAM.view());
  EXPECT_EQ(H.ITYPE, 10);
  EXPECT_EQ(H.NWS, 78);
  EXPECT_EQ(H.IGRP, 0);
  EXPECT_EQ(H.NELTOT, 9);
  // The block has 29 words, and so has w. The range check must therefore come before any copying,
  // or the call would read past the end of w.
  EXPECT_THROW(H.setWords(w, 30), std::out_of_range);
}

TEST(EngineStateWords, LogicalWordsAndTexts) {
  EXPECT_TRUE(isTrue(kTrue));
  EXPECT_FALSE(isTrue(kFalse));
  EXPECT_TRUE(isTrue(1));
  // 2 is false and -3 is true, so the results follow the lowest bit. A test for nonzero would fail
  // on 2, and a test for equality with 1 would fail on -3.
  EXPECT_FALSE(isTrue(2));
  EXPECT_TRUE(isTrue(-3));
  FixedText<6> t;
  t.set("ABCDEFGH");
  EXPECT_EQ(t.view(), "ABCDEF");
  // The shorter text must also wipe out the characters C to F left by the first set.
  t.set("AB");
  EXPECT_EQ(t.view(), "AB    ");
}

}  // namespace

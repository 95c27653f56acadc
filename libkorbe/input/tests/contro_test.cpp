// The head of the engine input: files written by the program's pre-processing read back word
// by word, the version rule, every consistency rule of the control records, refused control
// words, the thread modes and the time-integration constants.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "control/blocks.h"
#include "control/engstop.h"
#include "input/contro.h"
#include "input/tests/inputfix.h"
#include "shell/ompadvice.h"
#include "testsupport/envguard.h"
#include "unitio/fio.h"

namespace {

using kortest::Header;

// Feeds input texts through CONTRO and KOVERS, and single values through DYNCTL, and checks the
// control words that come back, mostly in the global engine state. Contro::run turns an EngineStop
// into false, so a test can tell a refused input from an accepted one and then look at the
// summary, screen and listing. Parametrised suites cover the study files and a table of rules;
// other tests loop over local cases and call fresh() where a run must not see the words of the one
// before. Some rules depend on such earlier words, and their rows set them beforehand.
class Contro : public kortest::InputUnits {
 protected:
  // Runs CONTRO on `text`; false when the run stopped.
  bool run(const std::string& text) {
    input(text);
    EngineState& E = engineState();
    try {
      CONTRO(E.IOUNIT.IUOUT, E.IOUNIT.IUINP, E.RSTCTL.IFVERS, E.GRPCTL.NELTOT);
    } catch (const EngineStop&) {
      return false;
    }
    return true;
  }
  bool run(const Header& h) { return run(h.text()); }
};

// ---- files of the program's own pre-processing ----

// Integer fields of the given widths, read the plain way (a blank field is 0).
std::vector<long> intFields(const std::string& line, std::initializer_list<int> widths) {
  // Walks the columns by width instead of splitting at blanks, because neighbouring fields may
  // touch. A line that ends early yields 0 for the fields beyond its end, as a blank field does.
  std::vector<long> out;
  size_t p = 0;
  for (int w : widths) {
    const std::string f = p < line.size() ? line.substr(p, w) : "";
    out.push_back(f.find_first_not_of(' ') == std::string::npos ? 0 : std::stol(f));
    p += w;
  }
  return out;
}
// Same column walk for reals. The fields need an E exponent: stod stops in front of a D and would
// return the mantissa alone.
std::vector<double> realFields(const std::string& line, std::initializer_list<int> widths) {
  std::vector<double> out;
  size_t p = 0;
  for (int w : widths) {
    const std::string f = p < line.size() ? line.substr(p, w) : "";
    out.push_back(f.find_first_not_of(' ') == std::string::npos ? 0.0 : std::stod(f));
    p += w;
  }
  return out;
}

class ProgramHeader : public Contro, public testing::WithParamInterface<const char*> {};

TEST_P(ProgramHeader, EveryWordAsWritten) {
  const std::string text = kortest::goldenInput(GetParam());
  const std::vector<std::string> L = kortest::splitLines(text);
  ASSERT_GT(L.size(), 11u);
  // L[0] is the version line and L[1] the title, so card A is L[2] and each later card is one
  // index further, up to card H in L[9].
  const auto A = intFields(L[2], {10, 10, 10, 10, 10, 10, 10, 5, 5});
  const auto B = intFields(L[3], {10, 10, 10, 10, 10, 10, 10, 10, 10});
  const auto C = intFields(L[4], {10, 10, 10});
  // The three integers of card C fill 3 x 10 = 30 columns and the reals follow them. substr throws
  // when the line is shorter than that, which fails the test.
  const auto Cr = realFields(L[4].substr(30), {20, 11, 11, 8});
  const auto D = intFields(L[5], {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
  const auto Er = realFields(L[6], {20, 20, 20});
  const auto F = intFields(L[7], {5, 5, 5, 5, 5, 5});
  const auto Fr = realFields(L[7].substr(30), {20, 20});
  // Card F returns to an integer after its reals: 6 x 5 columns, then 2 x 20, put the last word at
  // offset 70.
  const auto Fi = intFields(L[7].substr(70), {5});
  const auto G = intFields(L[8], {5, 5, 5, 5, 5, 5, 5});
  const auto H = realFields(L[9], {15, 15, 10, 10});

  ASSERT_TRUE(run(text));
  const EngineState& E = engineState();
  const ModsizBlock& M = E.MODSIZ;
  const SolctlBlock& S = E.SOLCTL;
  const EigctlBlock& V = E.EIGCTL;
  const DyndatBlock& Y = E.DYNDAT;

  EXPECT_EQ(E.RSTCTL.IFVERS, 6);
  // Only the written length is compared, because the stored title is wider than the text and
  // filled up with blanks.
  EXPECT_EQ(std::string(E.MPCPTR.TITLE.view()).substr(0, L[1].size()), L[1]);
  // Card A. The writer's analysis codes are modes 2 and 3 already; model classes 3 and 4
  // keep 3 freedoms per node.
  EXPECT_EQ(M.MODEX, A[0]);
  EXPECT_EQ(M.NSOLVE, A[1]);
  EXPECT_EQ(M.NSN, A[2]);
  EXPECT_EQ(E.GRPCTL.NELTOT, A[3]);
  EXPECT_EQ(M.NSNMAX, A[4]);
  EXPECT_EQ(M.NELMAX, A[5]);
  EXPECT_EQ(M.KMODEL, A[6]);
  EXPECT_EQ(E.RENCTL.NCNODE, A[8]);
  EXPECT_EQ(M.NSF, 3);
  // The connection limit covers the writer's largest neighbour count.
  const long classLimit = A[6] == 3 ? 180 : A[8] + 4;
  // The sign of the written neighbour count does not matter, and the larger of the two numbers
  // wins. With NCNODE 13 the limit outside class 3 is 13 + 4 = 17, so a written -40 gives 40.
  EXPECT_EQ(E.RENCTL.MAXCON, std::max(classLimit, std::labs(A[7])));
  // Card B.
  EXPECT_EQ(M.NEG, B[0]);
  EXPECT_EQ(M.NBS, B[1]);
  EXPECT_EQ(M.NLA, B[2]);
  EXPECT_EQ(E.LODCTL.NLC, B[3]);
  EXPECT_EQ(E.LODCTL.NTCP, 1);  // static: one time-curve point whatever was written
  EXPECT_EQ(M.MPC, B[5]);
  EXPECT_EQ(M.IRUNTH, B[6]);
  EXPECT_EQ(M.NRTHRD, B[7]);
  EXPECT_EQ(E.SOLOPT.IGPU, B[8]);
  // ISOLID answers solver 5 with 33 when IGPU is 0. With IGPU 1 the rule table expects 44, so a
  // study file that uses solver 5 on the GPU would need another value here.
  EXPECT_EQ(E.SOLOPT.ISOLID, A[1] == 5 ? 33 : 0);
  // Card C.
  EXPECT_EQ(E.RENCTL.IREDU, C[0]);
  EXPECT_EQ(M.KPOSD, C[1]);
  EXPECT_EQ(M.ISTOR, C[2]);
  // The reals are compared exactly: both sides convert the same decimal text, so the reader has to
  // arrive at the same double as stod.
  EXPECT_EQ(M.STOL, Cr[0]);
  EXPECT_EQ(E.MPCPTR.ETOL, Cr[1]);
  EXPECT_EQ(E.MPCPTR.CTOL, Cr[2]);
  EXPECT_EQ(E.MPCPTR.RELAX, Cr[3]);
  // Card D.
  EXPECT_EQ(S.NSTEP, D[0]);
  EXPECT_EQ(S.NPRIN, D[1]);
  EXPECT_EQ(S.NIREF, D[2]);
  EXPECT_EQ(S.ITOPT, D[3]);
  EXPECT_EQ(S.INCIS, D[4]);
  EXPECT_EQ(S.ITEMAX, D[5]);
  EXPECT_EQ(S.LIMEQ1, D[6]);
  EXPECT_EQ(S.LIMEQ2, D[7]);
  EXPECT_EQ(S.KSTEP, D[8] - 1);  // counted from 0 after the echo
  EXPECT_EQ(M.NRE, D[9]);
  EXPECT_EQ(S.NSAVWA, D[10]);
  EXPECT_EQ(S.ITEMIN, D[11]);
  EXPECT_EQ(S.NPRV, D[12]);
  EXPECT_EQ(S.NPRA, D[13]);
  EXPECT_EQ(S.NFAC, D[14]);
  // Card E.
  EXPECT_EQ(S.RTOL, Er[0]);
  EXPECT_EQ(S.DLMAX, Er[1]);
  EXPECT_EQ(S.RHOMAX, Er[2]);
  // Card F.
  EXPECT_EQ(V.IEIG, F[0]);
  EXPECT_EQ(V.NSEIG, F[1]);
  EXPECT_EQ(V.NROOT, F[2]);
  EXPECT_EQ(V.NC, F[3]);
  EXPECT_EQ(V.NITEM, F[4]);
  EXPECT_EQ(V.IFSS, F[5]);
  EXPECT_EQ(V.EPS, Fr[0]);
  EXPECT_EQ(V.SHIFT0, Fr[1]);
  EXPECT_EQ(V.INEIG, Fi[0]);
  // Cards G and H.
  EXPECT_EQ(Y.IMASS, G[0]);
  EXPECT_EQ(Y.IDAMP, G[1]);
  EXPECT_EQ(Y.IDYN, G[2]);
  EXPECT_EQ(Y.IMASSN, G[3]);
  EXPECT_EQ(Y.IDAMPN, G[4]);
  EXPECT_EQ(Y.IVELN, G[5]);
  EXPECT_EQ(Y.IACCN, G[6]);
  EXPECT_EQ(Y.ADAMP, H[0]);
  EXPECT_EQ(Y.BDAMP, H[1]);
  EXPECT_EQ(Y.DELTA, H[2]);
  EXPECT_EQ(Y.ALPHA, H[3]);

  // The reader stands before the first node record, the line counter on the last control line.
  EXPECT_EQ(E.SOLOPT.LINECT, 10);
  // The next read on the unit has to deliver the label of L[10]. A control line too many or too
  // few taken by CONTRO would show up here as a wrong number.
  int label = -1;
  ASSERT_EQ(unitio::READ(E.IOUNIT.IUINP, "(I10)", label), 0);
  EXPECT_EQ(label, intFields(L[10], {10})[0]);
}

INSTANTIATE_TEST_SUITE_P(Studies, ProgramHeader,
                         testing::Values("plate4_k.inp", "cube10_k.inp", "thin_k.inp"),
                         [](const auto& info) {
                           // The name is cut at the underscore, plate4_k.inp becoming plate4,
                           // because a test name may not contain the point of the file extension.
                           // A new file needs an underscore and a part before it that no other
                           // file has.
                           std::string n = info.param;
                           return n.substr(0, n.find('_'));
                         });

// ---- the version line ----

TEST_F(Contro, VersionTable) {
  struct Case {
    const char* line1;
    int ifvers;  // 0: error 40
  };
  // The point after the V is required, and a major number of 7 is read as version 6. V.4.02 is
  // accepted while V.4.0.1 and V.10.0 are refused, so the major digit alone does not decide.
  const Case cases[] = {
      {"KORBE  V.6.0.0", 6},   {"KORBE  V.5.1", 5},       {"KORBE  V.4.02", 4},
      {"KORBE  V.4.0.1", 0},   {"KORBE  V.10.0", 0},      {"KORBE  V.6.0.0.1", 6},
      {"KORBE  V6.0.0", 0},    {"KORBE  without a vee", 0}, {"KORBE  V.7.2 extra words", 6},
      {"KORBE  V.5.1.0", 5},  {"KORBE  V.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    fresh();
    input(std::string(c.line1) + "\n Title line\n");
    EngineState& E = engineState();
    // No row expects -1, so a KOVERS that returned without setting the version would be noticed.
    int ifvers = -1;
    bool stopped = false;
    try {
      KOVERS(E.IOUNIT.IUINP, ifvers);
    } catch (const EngineStop&) {
      stopped = true;
    }
    EXPECT_EQ(stopped, c.ifvers == 0);
    if (c.ifvers == 0) {
      EXPECT_NE(summary().find("*    ERROR NO.  40    *"), std::string::npos);
      EXPECT_NE(summary().find("INPUT OF KORBE VERSION NUMBER"), std::string::npos);
      EXPECT_NE(summary().find("INCORRECT FORMAT OF THE HEADER IN INPUT KORBE FILE"),
                std::string::npos);
    } else {
      EXPECT_EQ(ifvers, c.ifvers);
      EXPECT_EQ(E.SOLOPT.LINECT, 3);
      // The title has 11 characters; the twelfth compared is the blank that fills up the stored
      // title.
      EXPECT_EQ(E.MPCPTR.TITLE.view().substr(0, 12), " Title line ");
    }
  }
}

// Without the engine's name line 1 is the title (also when it begins with STOP), the version
// is 6 and the structure records start on line 2.
TEST_F(Contro, FirstLineWithoutEngineName) {
  for (const char* title : {" A title of its own", "STOP is a word of this title"}) {
    SCOPED_TRACE(title);
    fresh();
    Header h;
    h.version = title;
    std::string text = h.text();
    text.erase(text.find(h.title), h.title.size() + 1);  // no title line
    ASSERT_TRUE(run(text));
    const EngineState& E = engineState();
    EXPECT_EQ(E.RSTCTL.IFVERS, 6);
    EXPECT_EQ(std::string(E.MPCPTR.TITLE.view()).substr(0, std::strlen(title)), title);
    EXPECT_EQ(E.MODSIZ.NSN, 18);
    // One less than the 10 of a file with both a version line and a title line.
    EXPECT_EQ(E.SOLOPT.LINECT, 9);
  }
}

// Versions 4 and 5 have their own structure records.
TEST_F(Contro, OlderVersions) {
  // Version 4: S1 with NRE second, the tenth field of N1 the version for the later readers.
  std::string v4 = "KORBE  V.4.02\n Old model\n";
  // The second word is NRE here, and the node count 40 follows it. There is no field for the
  // largest labels or the model class.
  v4 += kortest::fmt("%10d%10d%10d%10d%10d%10d%10d%10d%10d\n", 2, 1, 40, 3, 2, 1, 1, 0, 0);
  v4 += kortest::fmt("%10d%10d%10d%20.12e\n", 1, 0, 0, 1e-8);
  v4 += "    1    2    1    1    0   15    0    0    0    4    0    0    0    0    0\n";
  v4 += kortest::fmt("%20.12e%20.12e%20.12e\n", 1e-3, 1.0, 1.0);
  // The last record is blank and reads as zeros. It still has to be there, since it is the ninth
  // line that the check of LINECT counts.
  v4 += "    0    0    0    0    0    0\n    0    0    0    0    0    0    0\n\n";
  ASSERT_TRUE(run(v4));
  {
    const EngineState& E = engineState();
    EXPECT_EQ(E.RSTCTL.IFVERS, 4);
    EXPECT_EQ(E.MODSIZ.NRE, 1);
    EXPECT_EQ(E.RUNOPT.IXTOUT, 1);
    EXPECT_EQ(E.MODSIZ.NSN, 40);
    EXPECT_EQ(E.MODSIZ.NEG, 3);
    EXPECT_EQ(E.MODSIZ.NBS, 2);
    EXPECT_EQ(E.MODSIZ.NLA, 1);
    EXPECT_EQ(E.LODCTL.NLC, 1);
    EXPECT_EQ(E.MODSIZ.NSOLVE, 0);
    // 80, 10000 and, further down, the 7 freedoms stand in no field of this input; the reader
    // supplies them for version 4.
    EXPECT_EQ(E.MODSIZ.NSNMAX, 80);
    EXPECT_EQ(E.MODSIZ.NELMAX, 10000);
    EXPECT_EQ(E.MODSIZ.KMODEL, 0);
    EXPECT_EQ(E.MODSIZ.NSF, 7);
    EXPECT_EQ(E.RENCTL.MAXCON, 250);
    EXPECT_EQ(E.MODSIZ.STOL, 1e-8);
    EXPECT_EQ(E.MPCPTR.ETOL, 1e-6);  // not in a version-4 record
    // The input has 2; a positive stress-print word comes back negated, the reset that the warning
    // tests cover as error 41.
    EXPECT_EQ(E.SOLCTL.NPRIN, -2);
    EXPECT_EQ(E.SOLOPT.LINECT, 9);  // no second structure record
  }

  // A blank tenth field makes the version 0.
  fresh();
  // The replacement is as long as the text it replaces, 15 characters, so the tenth field turns
  // blank while the later fields keep their columns.
  std::string blank = v4;
  blank.replace(blank.find("    0    4    0"), 15, "    0         0");
  ASSERT_TRUE(run(blank));
  EXPECT_EQ(engineState().RSTCTL.IFVERS, 0);

  // Version 5: S1 of seven words and S2 of six; no thread words.
  fresh();
  std::string v5 = "KORBE  V.5.1\n Five\n";
  // The seven words are MODEX, NSOLVE, NSN, NELTOT, NSNMAX, NELMAX and KMODEL, so the label limits
  // 35 and 14 come from the input here.
  v5 += kortest::fmt("%10d%10d%10d%10d%10d%10d%10d\n", 3, 2, 30, 12, 35, 14, 3);
  v5 += kortest::fmt("%10d%10d%10d%10d%10d%10d\n", 2, 1, 0, 2, 0, 3);
  v5 += kortest::fmt("%10d%10d%10d%20.7e%11.3e%11.3e%8.4f\n", 1, 0, 0, 1e-40, 2e-6, 3e-8, 0.9);
  v5 += "    4    1    1    1    0   20    0    0    1    2    0    0    0    0    4\n";
  v5 += kortest::fmt("%20.8e%20.8e%20.8e\n", 1e-3, 1.0, 1.0);
  v5 += "    0    1    0    5   50    0\n    0    0    0    0    0    0    0\n\n";
  ASSERT_TRUE(run(v5));
  const EngineState& E = engineState();
  EXPECT_EQ(E.RSTCTL.IFVERS, 5);
  EXPECT_EQ(E.MODSIZ.MODEX, 3);
  EXPECT_EQ(E.MODSIZ.NSOLVE, 2);
  EXPECT_EQ(E.GRPCTL.NELTOT, 12);
  EXPECT_EQ(E.MODSIZ.NSNMAX, 35);
  EXPECT_EQ(E.MODSIZ.NELMAX, 14);
  EXPECT_EQ(E.MODSIZ.NEG, 2);
  EXPECT_EQ(E.LODCTL.NLC, 2);
  EXPECT_EQ(E.MODSIZ.MPC, 3);
  EXPECT_EQ(E.RENCTL.MAXCON, 220);  // class 3 with constraints
  EXPECT_EQ(E.MPCPTR.ETOL, 2e-6);
  EXPECT_EQ(E.MPCPTR.CTOL, 3e-8);
  EXPECT_EQ(E.MPCPTR.RELAX, 0.9);
  EXPECT_EQ(E.SOLCTL.NSTEP, 4);
  // In version 5 the tenth field of the step record is NRE; in version 4 the same field set the
  // version and NRE stood in the first structure record.
  EXPECT_EQ(E.MODSIZ.NRE, 2);
}

// ---- the consistency rules ----

struct Rule {
  const char* name;
  std::function<void(Header&)> change;
  std::function<void(const EngineState&)> check;
  // Puts words into the engine state that an earlier run would have left. The default does
  // nothing, so that only rules with a history need to give it.
  std::function<void()> before = [] {};
};

class Rules : public Contro, public testing::WithParamInterface<Rule> {};

TEST_P(Rules, Apply) {
  Header h;
  GetParam().change(h);
  // Must run before CONTRO, because the rules read these words while the records are processed;
  // set afterwards, they would overwrite the result under test.
  GetParam().before();
  ASSERT_TRUE(run(h)) << summary();
  GetParam().check(engineState());
}

// Each row alters a default header and names the words that must follow from it. The table has to
// stay above the instantiation that copies it, since objects of one source file are initialised in
// the order of their definitions.
const Rule kRules[] = {
    {"SolverFamilyOnGpu", [](Header& h) { h.b[8] = 1; },
     [](const EngineState& E) {
       // The solver family depends on where it runs: 44 with the GPU word at 1, and 33 in the next
       // row with the word at 0.
       EXPECT_EQ(E.SOLOPT.ISOLID, 44);
       EXPECT_EQ(E.SOLOPT.IGPU, 1);
     }},
    {"SolverFamilyOnCores", [](Header& h) { h.b[8] = 0; },
     [](const EngineState& E) { EXPECT_EQ(E.SOLOPT.ISOLID, 33); }},
    {"MultigridForcedByEnvironment", [](Header& h) { h.a[1] = 1; h.b[8] = 2; },
     [](const EngineState& E) {
       // The ISOLID of -1 set before the run overrides two written words: solver 1 becomes 3, and
       // the GPU request of 2 is dropped to 0. The -1 itself has to survive the run.
       EXPECT_EQ(E.MODSIZ.NSOLVE, 3);
       EXPECT_EQ(E.SOLOPT.IGPU, 0);
       EXPECT_EQ(E.SOLOPT.ISOLID, -1);
     },
     [] { engineState().SOLOPT.ISOLID = -1; }},
    {"LargeSolidClass", [](Header& h) { h.a[1] = 1; h.a[2] = 1200000; h.a[7] = 10; h.a[8] = 13; },
     [](const EngineState& E) {
       // With 1200000 nodes the model moves up to class 4, and solver 1 turns into 3. The
       // connection limit is 13 + 4 = 17, which beats the written neighbour count of 10.
       EXPECT_EQ(E.MODSIZ.KMODEL, 4);
       EXPECT_EQ(E.MODSIZ.NSF, 3);
       EXPECT_EQ(E.MODSIZ.NSOLVE, 3);
       EXPECT_EQ(E.RENCTL.MAXCON, 17);
     }},
    {"LargeSolidWithConstraints", [](Header& h) { h.a[6] = 4; h.a[8] = 13; h.b[5] = 6; },
     [](const EngineState& E) { EXPECT_EQ(E.RENCTL.MAXCON, 63); }},
    {"LargestNeighbourCountWins", [](Header& h) { h.a[6] = 4; h.a[7] = -40; h.a[8] = 13; },
     [](const EngineState& E) { EXPECT_EQ(E.RENCTL.MAXCON, 40); }},
    {"SolidClassLimit", [](Header& h) { h.a[7] = 200; },
     [](const EngineState& E) { EXPECT_EQ(E.RENCTL.MAXCON, 200); }},
    {"GeneralStructure", [](Header& h) { h.a[6] = 2; },
     [](const EngineState& E) {
       // A class 2 model has 7 freedoms per node, against the 3 of classes 3 and 4, and its
       // freedom map is the identity.
       EXPECT_EQ(E.MODSIZ.NSF, 7);
       EXPECT_EQ(E.RENCTL.MAXCON, 250);
       for (int k = 1; k <= 7; ++k) EXPECT_EQ(E.MODSIZ.IDOF(k), k);
     }},
    {"SkylineWithoutRenumbering", [](Header& h) { h.a[1] = 0; h.a[6] = 2; h.c[0] = 0; },
     [](const EngineState& E) { EXPECT_EQ(E.RENCTL.MAXCON, 1); }},
    {"NegativeConstraintCount", [](Header& h) {
       // The minus sign is a switch: the count becomes 12, and the first three values of card H
       // are taken as OUTDIR instead of ADAMP, BDAMP and DELTA, which stay 0. The fourth value is
       // ALPHA either way.
       h.b[5] = -12;
       h.h[0] = 0.25; h.h[1] = 0.5; h.h[2] = 0.75; h.h[3] = 1.5;
     },
     [](const EngineState& E) {
       EXPECT_EQ(E.MODSIZ.MPC, 12);
       EXPECT_EQ(E.MPCPTR.IOUTDR, 1);
       EXPECT_EQ(E.DYNDAT.OUTDIR(1), 0.25);
       EXPECT_EQ(E.DYNDAT.OUTDIR(2), 0.5);
       EXPECT_EQ(E.DYNDAT.OUTDIR(3), 0.75);
       EXPECT_EQ(E.DYNDAT.ALPHA, 1.5);
       EXPECT_EQ(E.DYNDAT.ADAMP, 0.0);
       EXPECT_EQ(E.DYNDAT.BDAMP, 0.0);
       EXPECT_EQ(E.DYNDAT.DELTA, 0.0);
     }},
    {"DampingRecord", [](Header& h) { h.h[0] = 0.25; h.h[1] = 0.5; h.h[2] = 0.75; },
     [](const EngineState& E) {
       EXPECT_EQ(E.MPCPTR.IOUTDR, 0);
       EXPECT_EQ(E.DYNDAT.ADAMP, 0.25);
       EXPECT_EQ(E.DYNDAT.BDAMP, 0.5);
       EXPECT_EQ(E.DYNDAT.DELTA, 0.75);
     }},
    {"RestartStepZero", [](Header& h) { h.d[8] = 0; },
     [](const EngineState& E) { EXPECT_EQ(E.SOLCTL.KSTEP, 0); }},
    {"RestartStepFive", [](Header& h) { h.d[8] = 5; },
     [](const EngineState& E) { EXPECT_EQ(E.SOLCTL.KSTEP, 4); }},
    {"TinyLoadFactorLimit", [](Header& h) { h.e[2] = 0.0; },
     [](const EngineState& E) { EXPECT_EQ(E.SOLCTL.RHOMAX, 1e37); }},
    {"ResultOutputChoiceTwo", [](Header& h) { h.d[9] = 2; },
     [](const EngineState& E) { EXPECT_EQ(E.RUNOPT.IXTOUT, 2); }},
    {"ResultOutputChoiceThree", [](Header& h) { h.d[9] = 3; },
     [](const EngineState& E) { EXPECT_EQ(E.RUNOPT.IXTOUT, 0); }},
    {"MassMatrixForModes", [](Header& h) { h.f[0] = 3; h.f[2] = 2; h.f[3] = 5; },
     [](const EngineState& E) { EXPECT_EQ(E.DYNDAT.IMASS, 3); }},
    {"TimeCurvePointsDynamic", [](Header& h) { h.g[2] = 2; h.b[4] = 20; h.h[2] = 0.5; h.h[3] = 0.25; },
     [](const EngineState& E) {
       // A dynamic run keeps one point more than written, 20 giving 21. The next row shows that a
       // written 0 gives 101.
       EXPECT_EQ(E.LODCTL.NTCP, 21);
       EXPECT_EQ(E.DYNDAT.IMASS, 3);
     }},
    {"TimeCurvePointsDefault", [](Header& h) { h.g[2] = 1; h.b[4] = 0; },
     [](const EngineState& E) { EXPECT_EQ(E.LODCTL.NTCP, 101); }},
    {"ModesWithEnoughVectors", [](Header& h) { h.f[0] = 1; h.f[2] = 3; h.f[3] = 7; },
     [](const EngineState& E) {
       // NNC is the size of a triangle of NC rows, NC * (NC + 1) / 2, so 7 vectors give 28.
       EXPECT_EQ(E.EIGCTL.NROOT, 3);
       EXPECT_EQ(E.EIGCTL.NC, 7);
       EXPECT_EQ(E.EIGCTL.NNC, 28);
     }},
    {"BucklingBeforeAnyNumbering", [](Header& h) { h.f[0] = 2; h.f[2] = 20; h.f[3] = 5; },
     [](const EngineState& E) {
       // No equations are numbered yet, so the 5 written vectors stand although 20 roots are asked
       // for; NNC is 5 * 6 / 2 = 15.
       EXPECT_EQ(E.EIGCTL.NC, 5);
       EXPECT_EQ(E.EIGCTL.NNC, 15);
     }},
    {"BucklingAfterNumbering", [](Header& h) { h.f[0] = 2; h.f[2] = 20; h.f[3] = 5; },
     [](const EngineState& E) {
       // With NEQ at 12 the vectors are raised towards the 20 roots but stop at the number of
       // equations, so NC is 12 and NNC 12 * 13 / 2 = 78.
       EXPECT_EQ(E.EIGCTL.NC, 12);
       EXPECT_EQ(E.EIGCTL.NNC, 78);
     },
     [] { engineState().MODSIZ.NEQ = 12; }},
    {"ExecutionModeOne", [](Header& h) { h.a[0] = 1; },
     [](const EngineState& E) { EXPECT_EQ(E.MODSIZ.MODEX, 2); }},
    {"ExecutionModeThree", [](Header& h) { h.a[0] = 3; },
     [](const EngineState& E) { EXPECT_EQ(E.MODSIZ.MODEX, 3); }},
    {"ImperfectionFirstRun", [](Header& h) { h.a[0] = -1; h.impscl[2] = 0.002; },
     [](const EngineState& E) {
       // A negative mode with a scale factor starts the first of two runs, in which NODEIN creates
       // the mode file. The position of the factor sets the modes needed: the third gives NROOT 3
       // and NC 2 * 3 + 1 = 7, while the second gives 2 and 5 in the next row.
       EXPECT_EQ(E.MODSIZ.IMPRUN, 1);
       EXPECT_EQ(E.MODSIZ.IBUCKL, 0);
       EXPECT_EQ(E.MODSIZ.MODEX, 2);
       EXPECT_EQ(E.EIGCTL.IEIG, 2);
       EXPECT_EQ(E.EIGCTL.NROOT, 3);
       EXPECT_EQ(E.EIGCTL.NC, 7);
       EXPECT_EQ(E.EIGCTL.EPS, 1e-6);
       EXPECT_EQ(E.EIGCTL.NITEM, 50);
       EXPECT_EQ(E.EIGCTL.IFSS, 0);
       EXPECT_EQ(E.EIGCTL.INEIG, -2);
       EXPECT_EQ(E.SOLCTL.NSTEP, 1);
       EXPECT_EQ(E.SOLCTL.ITOPT, 1);
       EXPECT_EQ(E.SOLCTL.INCIS, 0);
       EXPECT_EQ(E.RUNOPT.IXTOUT, 0);
       EXPECT_EQ(E.IMPSCL(3), 0.002);
     }},
    {"ImperfectionFirstRunIncrementalStrains", [](Header& h) {
       h.a[0] = -3; h.impscl[1] = 0.5; h.d[4] = 2;
     },
     [](const EngineState& E) {
       EXPECT_EQ(E.MODSIZ.MODEX, 2);  // not set by the first run with INCIS 2: the mode rule
       EXPECT_EQ(E.EIGCTL.NROOT, 2);
       EXPECT_EQ(E.EIGCTL.NC, 5);
     }},
    {"ImperfectionSecondRun", [](Header& h) { h.a[0] = -1; h.impscl[0] = 0.1; },
     [](const EngineState& E) {
       // The same kind of header is taken as the second run because IMPRUN is already 1. The
       // eigenvalue analysis is then switched off, and NODEIN adds the scaled modes to the
       // coordinates.
       EXPECT_EQ(E.MODSIZ.IMPRUN, 2);
       EXPECT_EQ(E.MODSIZ.MODEX, 3);
       EXPECT_EQ(E.EIGCTL.IEIG, 0);
     },
     [] { engineState().MODSIZ.IMPRUN = 1; }},
    {"BucklingWithPreload", [](Header& h) { h.a[0] = -1; h.f[0] = 2; h.f[2] = 1; h.f[3] = 3; },
     [](const EngineState& E) {
       // Without scale factors the negative mode is no imperfection run; together with the
       // buckling analysis asked for in card F it sets IBUCKL instead.
       EXPECT_EQ(E.MODSIZ.IBUCKL, -1);
       EXPECT_EQ(E.MODSIZ.IMPRUN, 0);
       EXPECT_EQ(E.MODSIZ.MODEX, 2);
     }},
    {"NegativeModeWithoutFactors", [](Header& h) { h.a[0] = -1; },
     [](const EngineState& E) {
       // Neither factors nor a buckling analysis are given, so the 2 left in IMPRUN has to be
       // cleared. The last row of the table shows that a positive mode leaves it alone.
       EXPECT_EQ(E.MODSIZ.IMPRUN, 0);
       EXPECT_EQ(E.MODSIZ.IBUCKL, 0);
     },
     [] { engineState().MODSIZ.IMPRUN = 2; }},
    // The eigenvalue analysis works on skyline blocks: an iterative solver and the large-solid
    // class give way to the skyline solver and the solid class.
    {"EigenvaluesTakeTheSkylineSolver",
     [](Header& h) {
       h.a[1] = 2;
       h.a[6] = 4;
       h.f[0] = 3;
       h.f[2] = 2;
     },
     [](const EngineState& E) {
       EXPECT_EQ(E.MODSIZ.NSOLVE, 0);
       EXPECT_EQ(E.MODSIZ.KMODEL, 3);
       EXPECT_EQ(E.MODSIZ.NSF, 3);
       EXPECT_EQ(E.DYNDAT.IMASS, 3);  // a vibration analysis takes the consistent mass
     }},
    {"StaticRunKeepsTheIterativeSolver", [](Header& h) { h.a[1] = 2; h.a[6] = 4; },
     [](const EngineState& E) {
       EXPECT_EQ(E.MODSIZ.NSOLVE, 2);
       EXPECT_EQ(E.MODSIZ.KMODEL, 4);
     }},
    {"ImperfectionStateKeptWithPositiveMode", [](Header&) {},
     [](const EngineState& E) { EXPECT_EQ(E.MODSIZ.IMPRUN, 2); },
     [] { engineState().MODSIZ.IMPRUN = 2; }},
};

INSTANTIATE_TEST_SUITE_P(ControlRecords, Rules, testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

// Rules that warn: the warning goes to the units its code names and the value is reset.
TEST_F(Contro, WarningsAndTheirResets) {
  struct Case {
    const char* name;
    std::function<void(Header&)> change;
    const char* box;        // the warning's box
    const char* text;       // a line of its text
    // Checked in both directions: a text that appears on the listing although this is false fails
    // the case too.
    bool onListing;         // written to the output listing as well
    std::function<void(const EngineState&)> check;
  };
  const Case cases[] = {
      {"PositiveStressPrint", [](Header& h) { h.d[1] = 5; }, "ERROR NO.  41",
       "NPRIN CONTROL TERM HAS BEEN RESET TO   -5", false,
       [](const EngineState& E) { EXPECT_EQ(E.SOLCTL.NPRIN, -5); }},
      {"ZeroStressPrint", [](Header& h) { h.d[1] = 0; }, "ERROR NO.  41",
       "NPRIN CONTROL TERM HAS BEEN RESET TO   -1", false,
       [](const EngineState& E) { EXPECT_EQ(E.SOLCTL.NPRIN, -1); }},
      {"NoRoots", [](Header& h) { h.f[0] = 1; h.f[2] = 0; h.f[3] = 0; }, "ERROR NO.  33",
       "NOT ENOUGH ROOTS (min = 1), NROOT RESET TO 1", true,
       [](const EngineState& E) {
         // Both words were written as 0. The root count is raised to 1 first and the vectors must
         // follow it, which leaves a triangle of one word.
         EXPECT_EQ(E.EIGCTL.NROOT, 1);
         EXPECT_EQ(E.EIGCTL.NC, 1);
         EXPECT_EQ(E.EIGCTL.NNC, 1);
       }},
      {"TooFewVectors", [](Header& h) { h.f[0] = 1; h.f[2] = 4; h.f[3] = 2; }, "ERROR NO.  34",
       "NOT ENOUGH ITERATION VECTORS (min =   4), NC RESET TO   4", true,
       [](const EngineState& E) { EXPECT_EQ(E.EIGCTL.NC, 4); }},
      {"WilsonThetaTooSmall", [](Header& h) { h.g[2] = 3; h.h[2] = 1.2; }, "ERROR NO.  25",
       "THETA = 1.200 IS INADMISSIBLE", true,
       [](const EngineState& E) {
         // The rejected 1.2 is replaced before the constants are formed, so C3 is 1 - 3 / 1.4,
         // about -1.143, and not the -1.5 that 1.2 would give.
         EXPECT_EQ(E.DYNDAT.THETA, 1.4);
         EXPECT_EQ(E.DYNDAT.C1, 2.0);
         EXPECT_EQ(E.DYNDAT.C2, 2.0);
         EXPECT_NEAR(E.DYNDAT.C3, 1.0 - 3.0 / 1.4, 1e-15);
       }},
      {"NewmarkDelta", [](Header& h) { h.g[2] = 2; h.h[2] = 0.6; h.h[3] = 0.0; },
       "ERROR NO.  26", "DELTA = 0.600 IS INADMISSIBLE", true,
       [](const EngineState& E) {
         // With both parameters reset, C1 is 0.5 / 0.25 - 1 = 1, C2 is DELTA / ALPHA - 1 = 1 and
         // C3 is 1 - 0.5 / 0.25 = -1.
         EXPECT_EQ(E.DYNDAT.DELTA, 0.5);
         EXPECT_EQ(E.DYNDAT.ALPHA, 0.25);  // reset silently: not read as positive
         EXPECT_EQ(E.DYNDAT.C1, 1.0);
         EXPECT_EQ(E.DYNDAT.C2, 1.0);
         EXPECT_EQ(E.DYNDAT.C3, -1.0);
       }},
      {"NewmarkAlpha", [](Header& h) { h.g[2] = 2; h.h[2] = 0.5; h.h[3] = 0.6; },
       "ERROR NO.  27", "ALPHA HAS BEEN RESET TO 0.250", true,
       [](const EngineState& E) { EXPECT_EQ(E.DYNDAT.ALPHA, 0.25); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    Header h;
    c.change(h);
    ASSERT_TRUE(run(h));
    const std::string sum = summary();
    EXPECT_NE(sum.find(c.box), std::string::npos) << sum;
    EXPECT_NE(sum.find(c.text), std::string::npos) << sum;
    EXPECT_NE(screen().find(c.text), std::string::npos);
    EXPECT_EQ(listing().find(c.text) != std::string::npos, c.onListing);
    c.check(engineState());
  }
}

// Integration parameters that need no warning.
TEST_F(Contro, IntegrationConstants) {
  struct Case { int idyn; double delta, alpha, theta, c1, c2, c3; };
  // The fourth row has DELTA different from 0.5, so it tells C2, formed with DELTA, from C1,
  // formed with 0.5. In the rows with 0.5 the two are equal and a mix-up would pass.
  const Case cases[] = {
      {3, 1.5, 0.0, 1.5, 2.0, 2.0, -1.0},     // Wilson theta within 1.37 .. 2.01
      {3, 0.0, 0.0, 1.4, 2.0, 2.0, 1.0 - 3.0 / 1.4},  // unset: reset without a warning
      {2, 0.5, 0.25, 0.0, 1.0, 1.0, -1.0},    // trapezoidal rule
      {2, 0.55, 0.3, 0.0, 0.5 / 0.3 - 1.0, 0.55 / 0.3 - 1.0, 1.0 - 0.5 / 0.3},
      {7, 0.5, 0.3, 0.0, 0.5 / 0.3 - 1.0, 0.5 / 0.3 - 1.0, 1.0 - 0.5 / 0.3},  // as Newmark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idyn);
    // For method 3 theta comes in through the delta argument. For the other methods theta has to
    // keep the 0 it starts with.
    double delta = c.delta, alpha = c.alpha, theta = 0.0, c1 = 0, c2 = 0, c3 = 0;
    DYNCTL(c.idyn, delta, alpha, theta, c1, c2, c3);
    EXPECT_DOUBLE_EQ(theta, c.theta);
    EXPECT_DOUBLE_EQ(c1, c.c1);
    EXPECT_DOUBLE_EQ(c2, c.c2);
    EXPECT_DOUBLE_EQ(c3, c.c3);
  }
  // Looks at the screen text of all the cases together, so it has to stand before the calls below,
  // where 1.37 is rejected.
  EXPECT_EQ(screen().find("ERROR NO."), std::string::npos);
  // The lower bound of theta is the single-precision 1.37: 1.37 itself is below it.
  double delta = 1.37, alpha = 0.0, theta = 0.0, c1, c2, c3;
  DYNCTL(3, delta, alpha, theta, c1, c2, c3);
  EXPECT_EQ(theta, 1.4);
  // This lies 1e-7 above 1.37, more than the rounding of 1.37 to single precision can add (about
  // 6e-8), so it passes the bound and is kept unchanged.
  delta = 1.3700001;
  DYNCTL(3, delta, alpha, theta, c1, c2, c3);
  EXPECT_EQ(theta, 1.3700001);
}

// Control words the engine cannot work with stop the run naming the word and its value.
TEST_F(Contro, RefusedControlWords) {
  struct Case {
    const char* name;
    std::function<void(Header&)> change;
    const char* box;
    const char* context;
  };
  // Solver codes 4 and 6 enclose the accepted 5, and the counts 11, 501 and 1001 are each one
  // above their limit, so a limit moved by one shows up here or in the run after the loop.
  const Case cases[] = {
      {"SolverFour", [](Header& h) { h.a[1] = 4; }, "ERROR NO.   1", "NSOLVE = 4"},
      {"SolverSix", [](Header& h) { h.a[1] = 6; }, "ERROR NO.   1", "NSOLVE = 6"},
      {"SolverNegative", [](Header& h) { h.a[1] = -1; }, "ERROR NO.   1", "NSOLVE = -1"},
      {"ElevenLoadCases", [](Header& h) { h.b[3] = 11; }, "ERROR NO.   1", "NLC = 11"},
      {"TooManySteps", [](Header& h) { h.d[0] = 501; }, "ERROR NO.   1", "NSTEP = 501"},
      {"TooManyFactors", [](Header& h) { h.d[14] = 1001; }, "ERROR NO.   1", "NFAC = 1001"},
      {"NegativeNodeCount", [](Header& h) { h.a[2] = -5; }, "ERROR NO.   1", "NSN = -5"},
      {"NegativeGroupCount", [](Header& h) { h.b[0] = -1; }, "ERROR NO.   1", "NEG = -1"},
      // Without a group the run would end normally with nothing analysed.
      {"NoElementGroup", [](Header& h) { h.b[0] = 0; }, "ERROR NO.   1",
       "INPUT OF STRUCTURE CONTROL DATA (LINE 4): NEG = 0, AT LEAST ONE ELEMENT GROUP IS NEEDED"},
      {"Houbolt", [](Header& h) { h.g[2] = 4; }, "ERROR NO.  28", "HOUBOLT INTEGRATION"},
      {"CentralDifference", [](Header& h) { h.g[2] = 5; }, "ERROR NO.  29",
       "CENTRAL-DIFFERENCE INTEGRATION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    Header h;
    c.change(h);
    EXPECT_FALSE(run(h));
    const std::string sum = summary();
    // The box number alone does not identify the word, as most rows share error 1; the context has
    // to name the word with its value.
    EXPECT_NE(sum.find(c.box), std::string::npos) << sum;
    EXPECT_NE(sum.find(c.context), std::string::npos) << sum;
  }
  // The limits themselves are accepted.
  fresh();
  Header h;
  h.b[3] = 10;
  h.d[0] = 500;
  h.d[14] = 1000;
  EXPECT_TRUE(run(h));
}

// ---- threads ----

class Threads : public Contro {
 protected:
  // Lives as long as the test, because the mode table sets and unsets this variable, and a changed
  // value would otherwise reach later tests in the same process.
  const testsupport::EnvGuard threads_{"OMP_NUM_THREADS"};
};

TEST_F(Threads, ModeTable) {
  // The limit belongs to the machine, so the expected counts below are taken against it instead of
  // being fixed numbers.
  int32_t limit = 1;
  ompThreadLimit(&limit);
  struct Case { int mode, requested; const char* env; int want; };
  // Mode 0 follows the environment, using the first number of a list and the processor count when
  // unset. Mode 2 takes the limit, and mode 3 the requested count held between 1 and the limit.
  // Modes 4 and 7 run on one thread whatever the two sources say.
  const Case cases[] = {
      {0, 1, "3", std::min(3, limit)},
      {0, 1, "2,1", std::min(2, limit)},
      {0, 1, "1", 1},
      {0, 1, nullptr, std::min(omp_get_num_procs(), limit)},
      {2, 1, "1", limit},
      {3, 2, "1", std::min(2, limit)},
      {3, 64, "1", limit},
      {3, 0, "3", 1},
      {4, 8, "3", 1},
      {7, 8, "3", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", requested " << c.requested
                                    << ", OMP_NUM_THREADS " << (c.env ? c.env : "unset"));
    // An unset variable has to be removed explicitly, because the value of the case before is
    // still in the environment.
    if (c.env)
      setenv("OMP_NUM_THREADS", c.env, 1);
    else
      unsetenv("OMP_NUM_THREADS");
    Header h;
    h.b[6] = c.mode;
    h.b[7] = c.requested;
    ASSERT_TRUE(run(h));
    EXPECT_EQ(engineState().SOLOPT.NPROCS, limit);
    EXPECT_EQ(engineState().SOLOPT.NTHRDS, c.want);
    // The count is in force for the engine's parallel regions.
    EXPECT_EQ(omp_get_max_threads(), c.want);
    // The team size has to be asked for inside a parallel region, since outside one the answer is
    // 1. One thread writes the variable, and it is read after the region has ended.
    int inRegion = 0;
#pragma omp parallel
    {
#pragma omp single
      inRegion = omp_get_num_threads();
    }
    EXPECT_EQ(inRegion, c.want);
  }
}

// Mode 1 takes the load-based advice of the platform (three samples half a second apart).
TEST_F(Threads, AdvisedCount) {
  Header h;
  h.b[6] = 1;
  ASSERT_TRUE(run(h));
  // The advice depends on the load of the machine at that moment, so only the range from 1 to
  // NPROCS can be checked.
  EXPECT_GE(engineState().SOLOPT.NTHRDS, 1);
  EXPECT_LE(engineState().SOLOPT.NTHRDS, engineState().SOLOPT.NPROCS);
}

}  // namespace

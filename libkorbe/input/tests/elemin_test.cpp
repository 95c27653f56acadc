// Element-group input on hand-written sections: the sizes derived for every element family,
// the override record, the nonlinear-option rules, the heading, variable solids with two-line
// records, the sets of the shell, plate and frame families, the failures (unreadable and
// truncated records, unknown nodes, set numbers, impossible control numbers, full connection
// lists, refused shell materials), and the routines ELCORD, ELSHAP, THKEXP and CONTB0 alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "control/engstop.h"
#include "control/tests/rawmsg.h"
#include "input/elemin.h"
#include "input/matsvc.h"
#include "input/tests/elemfix.h"

namespace {

using eltest::Block;
using eltest::D;
using eltest::I;
using eltest::Is;

// Twenty blank name columns, a LINK of ten columns and five fields of five columns. The LINK of 0
// leaves the derived values of the group in force.
const std::string kNoOverride = "                             0    0    0    0    0    0\n";

// Nodes 1 .. n on a line (x = label), free, without local axes.
eltest::Nodes line(int n) {
  eltest::Nodes v;
  for (int i = 1; i <= n; ++i) {
    v.labels.push_back(i);
    // The components differ by factors of ten, so a value shows both its node and its direction:
    // node 7 is at 7, 70, 700.
    v.xyz.push_back({double(i), 10.0 * i, 100.0 * i});
  }
  return v;
}

struct Ctl {
  // The order is that of the control record. The tables below fill these fields by position, so a
  // field moved here would shift their rows without a compiler error.
  int itype, istyp, nlopt, mtmod, nele, nmps, ngps, nmos, nmp, ngqrd, ngr, ngs, ngt, nco;
  std::string text() const {
    return Is({itype, istyp, nlopt, mtmod, nele, nmps, ngps, nmos, nmp, ngqrd, ngr, ngs, ngt,
               nco}) +
           "\n";
  }
};

class Groups : public eltest::ElementInput {
 protected:
  // The space-frame sections belong to the beam element; here the sets stay as read.
  void SetUp() override {
    ElementInput::SetUp();
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer for
    // the service table.
    materialServices().bmsect = +[](double*, const int&, const int&, const int&) {};
  }
  void TearDown() override {
    // Puts the service table back before the base clears up, so the empty section routine does not
    // stay for the tests that follow.
    resetMaterialServices();
    ElementInput::TearDown();
  }

  // One group of the given control record with nothing behind its records but `tail`.
  Block single(const Ctl& c, const std::string& tail = "", const std::string& over = kNoOverride) {
    // Solids have three freedoms per node, the other families need all seven.
    model(line(30), 30, 30, 1, c.itype == 10 ? 3 : 7);
    // With no elements and no sets the run needs no records behind the override record, apart from
    // the curve controls a case hands over in tail.
    input(c.text() + over + tail);
    run();
    return block(1);
  }
};

// ---- derived sizes ----

struct Sizes {
  const char* what;
  Ctl ctl;
  std::string extra;  // records after the override record (curve controls)
  // Expected values in the order the table rows give them; the words of the control block they are
  // compared with are numbered differently, so the test pairs them one by one.
  int link, nnm, nex, nnf, ndf, nws, nwg, npt, nwa, ngq, nmp, ngr, ngs, ngt;
};

class DerivedSizes : public Groups, public testing::WithParamInterface<Sizes> {};

TEST_P(DerivedSizes, AsTheFamilyRulesGiveThem) {
  const Sizes& s = GetParam();
  const Block b = single(s.ctl, s.extra);
  EXPECT_EQ(b.nume(6), s.ctl.itype);
  EXPECT_EQ(b.nume(7), s.ctl.istyp);
  EXPECT_EQ(b.nume(8), s.link);
  EXPECT_EQ(b.nume(16), s.nnm);
  EXPECT_EQ(b.nume(17), s.nex);
  // One freedom per digit of LINK: 123 gives 3 and 1234567 gives 7.
  EXPECT_EQ(b.nume(19), s.nnf);
  // Nodes times freedoms per node, such as 20 * 3 = 60 for hex20_plastic.
  EXPECT_EQ(b.nume(20), s.ndf);
  // One triangle of the element matrix with its diagonal, so 60 freedoms give 60 * 61 / 2 = 1830.
  // The shell subtypes 4 to 6 expect 171 = 18 * 19 / 2 instead, although NDF stays 48.
  EXPECT_EQ(b.nume(24), s.nws);
  EXPECT_EQ(b.nume(21), s.nwg);
  // Points of the whole element. Hexahedra multiply the three orders, 2 * 2 * 3 = 12 in
  // hex8_orders. A wedge counts NGR 2 as 3 points and NGR 3 as 7, then multiplies by NGT: 3 * 2 =
  // 6 for wedge15 and 7 * 1 = 7 for wedge6.
  EXPECT_EQ(b.nume(22), s.npt);
  // Words per point times points, 21 * 8 = 168 for hex20_plastic. Shell subtypes 4 to 6 add NGT
  // words behind the points: shell_layered_states has 76 * 3 + 6 = 234.
  EXPECT_EQ(b.nume(23), s.nwa);
  // Short codes in the record become set lengths: for the shells 13 becomes 18 and 4 becomes 9,
  // while a space frame's 10 becomes 20.
  EXPECT_EQ(b.nume(15), s.ngq);
  // The 5 of materials 1 and 4 stays, but MTMOD 10 expects 22 words whether the record says 16 or
  // 9.
  EXPECT_EQ(b.nume(14), s.nmp);
  // Orders that do not fit are replaced: hex8_orders gives 0 and 11 and expects 2 for both, and
  // the tetrahedra expect 1 and 1 whatever the record holds.
  EXPECT_EQ(b.nume(31), s.ngr);
  EXPECT_EQ(b.nume(32), s.ngs);
  EXPECT_EQ(b.nume(33), s.ngt);
  EXPECT_EQ(nwsmax, s.nws);
}

// NELE and NMPS are 0 in these rows, so no element or material records are needed. A ten-node
// tetrahedron expects 4 points even when NGT is 0 or 1, while an NGT of 5 is taken as it is.
const Sizes kSizes[] = {
    // ITYPE ISTYP NLOPT MTMOD NELE NMPS NGPS NMOS NMP NGQRD NGR NGS NGT NCO
    {"tet4_ngt0", {10, 4, 0, 1, 0, 0, 1, 0, 5, 0, 1, 1, 0, 0}, "",
     123, 4, 1, 3, 12, 78, 14, 1, 14, 1, 5, 1, 1, 0},
    {"tet4_ngt1", {10, 4, 0, 1, 0, 0, 1, 0, 5, 0, 3, 3, 1, 0}, "",
     123, 4, 1, 3, 12, 78, 14, 1, 14, 1, 5, 1, 1, 1},
    {"tet4_ngt4", {10, 4, 0, 1, 0, 0, 1, 0, 5, 0, 1, 1, 4, 0}, "",
     123, 4, 1, 3, 12, 78, 14, 4, 56, 1, 5, 1, 1, 4},
    {"tet10_ngt0", {10, 3, 0, 1, 0, 0, 1, 0, 5, 0, 1, 1, 0, 0}, "",
     123, 10, 6, 3, 30, 465, 14, 4, 56, 1, 5, 1, 1, 0},
    {"tet10_ngt1", {10, 3, 0, 1, 0, 0, 1, 0, 5, 0, 2, 2, 1, 0}, "",
     123, 10, 6, 3, 30, 465, 14, 4, 56, 1, 5, 1, 1, 1},
    {"tet10_ngt5", {10, 3, 0, 10, 0, 0, 1, 0, 16, 0, 1, 1, 5, 0}, "",
     123, 10, 6, 3, 30, 465, 14, 5, 70, 1, 22, 1, 1, 5},
    {"hex8_orders", {10, 2, 0, 1, 0, 0, 1, 0, 5, 0, 0, 11, 3, 0}, "",
     123, 8, 1, 3, 24, 300, 14, 12, 168, 1, 5, 2, 2, 3},
    {"hex20_plastic", {10, 1, 0, 4, 0, 0, 1, 0, 5, 0, 2, 2, 2, 0}, "",
     123, 20, 12, 3, 60, 1830, 21, 8, 168, 1, 5, 2, 2, 2},
    {"hex16", {10, 7, 0, 1, 0, 0, 1, 0, 5, 0, 3, 3, 2, 0}, "",
     123, 16, 8, 3, 48, 1176, 14, 18, 252, 1, 5, 3, 3, 2},
    {"wedge15", {10, 5, 0, 1, 0, 0, 1, 0, 5, 0, 2, 1, 2, 0}, "",
     123, 15, 9, 3, 45, 1035, 14, 6, 84, 1, 5, 2, 1, 2},
    {"wedge6", {10, 6, 0, 1, 0, 0, 1, 0, 5, 0, 3, 1, 1, 0}, "",
     123, 6, 1, 3, 18, 171, 14, 7, 98, 1, 5, 3, 1, 1},
    {"plane_truss", {1, 0, 0, 1, 0, 0, 0, 0, 5, 0, 0, 4, 4, 0}, "",
     12, 3, 1, 2, 6, 21, 6, 2, 12, 0, 5, 2, 1, 1},
    {"grid", {3, 0, 0, 1, 0, 0, 0, 0, 5, 2, 1, 0, 0, 0}, "",
     345, 3, 1, 3, 9, 45, 8, 1, 8, 2, 5, 1, 1, 1},
    {"space_frame", {5, 0, 0, 4, 0, 0, 0, 0, 5, 10, 3, 7, 3, 0}, "",
     1234567, 3, 1, 7, 21, 231, 34, 3, 102, 20, 5, 3, 7, 3},
    {"space_frame_ngt0", {5, 0, 0, 1, 0, 0, 0, 0, 5, 10, 2, 0, 0, 0}, "",
     1234567, 3, 1, 7, 21, 231, 25, 2, 50, 20, 5, 2, 0, 1},
    {"membrane_orthotropic", {6, 0, 0, 10, 0, 0, 1, 0, 9, 0, 0, 0, 4, 0}, "",
     12, 8, 4, 2, 16, 136, 10, 4, 40, 0, 22, 2, 2, 1},
    {"plate_plastic", {7, 0, 0, 4, 0, 0, 0, 0, 5, 1, 2, 2, 0, 0}, "",
     345, 8, 4, 3, 24, 300, 57, 4, 228, 8, 5, 2, 2, 6},
    {"membrane_plate", {8, 0, 0, 1, 0, 0, 0, 0, 5, 3, 3, 3, 0, 0}, "",
     12345, 8, 4, 5, 40, 820, 18, 9, 162, 8, 5, 3, 3, 1},
    {"shell_curves", {9, 2, 0, 5, 0, 0, 0, 0, 0, 8, 2, 2, 3, 0}, Is({2, 1, 0, 0, 0, 0, 0, 0}) + "\n",
     123456, 8, 4, 6, 48, 1176, 35, 4, 140, 8, 138, 2, 2, 4},
    // Code 6 keeps the 35 record words of code 5.
    {"shell_curves_code6", {9, 1, 0, 6, 0, 0, 0, 0, 0, 8, 2, 2, 6, 0},
     Is({2, 1, 0, 0, 0, 0, 0, 0}) + "\n", 123456, 8, 4, 6, 48, 1176, 35, 4, 140, 8, 138, 2, 2, 6},
    // The curve materials take 4, 6, 8 or 10 points through the thickness.
    {"shell_curves_ngt_above", {9, 2, 0, 5, 0, 0, 0, 0, 0, 8, 2, 2, 13, 0},
     Is({2, 1, 0, 0, 0, 0, 0, 0}) + "\n", 123456, 8, 4, 6, 48, 1176, 35, 4, 140, 8, 138, 2, 2, 10},
    {"shell_layered_states", {9, 4, 0, 7, 0, 0, 0, 0, 0, 6, 2, 2, 6, 1}, "",
     123456, 8, 4, 6, 48, 171, 76, 3, 234, 11, 160, 2, 2, 6},
    {"shell_layered", {9, 5, 0, 9, 0, 0, 0, 0, 0, 13, 2, 2, 8, 0}, "",
     123456, 8, 4, 6, 48, 171, 8, 3, 32, 18, 160, 2, 2, 8},
    // Subtype 6 is prepared as 5.
    {"shell_layered_subtype6", {9, 6, 0, 9, 0, 0, 0, 0, 0, 13, 2, 2, 8, 0}, "",
     123456, 8, 4, 6, 48, 171, 8, 3, 32, 18, 160, 2, 2, 8},
    {"shell_layered_states_subtype6", {9, 6, 0, 7, 0, 0, 0, 0, 0, 6, 2, 2, 6, 1}, "",
     123456, 8, 4, 6, 48, 171, 76, 3, 234, 11, 160, 2, 2, 6},
    {"shell_elastic_states", {9, 5, 0, 1, 0, 0, 0, 0, 5, 4, 1, 1, 1, 2}, "",
     123456, 8, 4, 6, 48, 171, 16, 3, 49, 9, 5, 1, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Families, DerivedSizes, testing::ValuesIn(kSizes),
                         [](const testing::TestParamInfo<Sizes>& info) {
                           // The text becomes part of the test name, so it must be unique in the
                           // table and made of letters, digits and underscores.
                           return std::string(info.param.what);
                         });

TEST_F(Groups, OverrideRecordReplacesTheDerivedValuesOnlyWithALink) {
  const Ctl tet4{10, 4, 0, 1, 0, 0, 1, 0, 5, 0, 1, 1, 0, 0};
  // LINK 0: the other fields are ignored.
  Block b = single(tet4, "", "OTHER NAME          " + I(0, 10) + Is({9, 9, 9, 9, 9}) + "\n");
  EXPECT_EQ(b.name(), "    CURVED 3-D SOLID");
  EXPECT_EQ(b.nume(8), 123);
  EXPECT_EQ(b.nume(16), 4);
  EXPECT_EQ(b.nume(21), 14);
  // Starts the fixture afresh within the test, so the second group does not meet the files and
  // state of the first. The framework's own TearDown() then closes this second SetUp().
  TearDown();
  SetUp();
  // After LINK the record holds NNM 4, NEX 1, NNF 2, NPT 2 and NWG 7. The other sizes must be
  // worked out again from these: NDF 4 * 2 = 8, NWS 8 * 9 / 2 = 36 and NWA 7 * 2 = 14.
  b = single(tet4, "", "OTHER NAME          " + I(12, 10) + Is({4, 1, 2, 2, 7}) + "\n");
  EXPECT_EQ(b.name(), "OTHER NAME          ");
  EXPECT_EQ(b.nume(8), 12);
  EXPECT_EQ(b.nume(16), 4);
  EXPECT_EQ(b.nume(17), 1);
  EXPECT_EQ(b.nume(19), 2);
  EXPECT_EQ(b.nume(20), 8);
  EXPECT_EQ(b.nume(24), 36);
  EXPECT_EQ(b.nume(22), 2);
  EXPECT_EQ(b.nume(21), 7);
  EXPECT_EQ(b.nume(23), 14);
}

// An override record may not give a 2-D solid group more nodes than its shape functions have,
// nor fewer words per Gauss point than its records need.
TEST_F(Groups, PlaneOverrideOutsideTheElementStops) {
  struct Case {
    int mtmod, nnm, nwg;
    const char* what;
  };
  // One value is out of bounds per case. The first has 10 words, enough for its material, so that
  // it fails on the node count; the 8 words of the last would do for MTMOD 1 but not for MTMOD 3.
  for (const Case& c : {Case{1, 9, 10, "NNM 9 OF A PLANE MEMBRANE GROUP IS ABOVE 8"},
                        Case{1, 8, 7, "NWG 7 OF A PLANE MEMBRANE GROUP IS BELOW 8"},
                        Case{3, 8, 8, "NWG 8 OF A PLANE MEMBRANE GROUP IS BELOW 10"}}) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    model(line(8), 8, 8, 1, 7);
    input(Ctl{6, 1, 0, c.mtmod, 0, 0, 0, 0, 5, 0, 2, 2, 0, 0}.text() + "OTHER NAME          " +
          I(12, 10) + Is({c.nnm, 4, 2, 4, c.nwg}) + "\n");
    // stops() takes the place of run(): it starts the input itself and reports whether the run was
    // ended.
    EXPECT_TRUE(stops());
    EXPECT_NE(text(eltest::kOut).find(c.what), std::string::npos) << text(eltest::kOut);
  }
}

// ---- nonlinear option and NLT ----

struct Nonlinear {
  const char* what;
  int itype, nlopt, mtmod, modex, ieig, nstep, imprun;
  // The option expected after the check; warned tells whether a message goes with it, and nlt is
  // the resulting value for the run.
  int want;
  bool warned;
  int nlt;
};

class NonlinearOption : public Groups, public testing::WithParamInterface<Nonlinear> {};

TEST_P(NonlinearOption, IsCorrectedWithAWarning) {
  const Nonlinear& c = GetParam();
  model(line(4), 4, 4, 1, c.itype == 10 ? 3 : 7);
  EngineState& E = engineState();
  E.MODSIZ.MODEX = c.modex;
  E.EIGCTL.IEIG = c.ieig;
  E.SOLCTL.NSTEP = c.nstep;
  E.MODSIZ.IMPRUN = c.imprun;
  // The solid gets subtype 4 and a geometric-set count of 1, the other families 0 for both. There
  // are no elements, so the check is reached with the control and override records alone.
  input(Ctl{c.itype, c.itype == 10 ? 4 : 0, c.nlopt, c.mtmod, 0, 0, c.itype == 10 ? 1 : 0, 0, 5,
            0, 2, 2, 2, 0}.text() +
        kNoOverride);
  run();
  EXPECT_EQ(block(1).nume(9), c.want);
  const std::string warning = "WARNING: NLOPT SET TO " + std::to_string(c.want) +
                              " FOR ELEMENT GROUP   1";
  // Comparing found with expected also fails when a warning appears for an option that was kept.
  // The listing and the summary must agree on it.
  EXPECT_EQ(text(eltest::kOut).find(warning) != std::string::npos, c.warned);
  EXPECT_EQ(text(eltest::kSum).find(warning) != std::string::npos, c.warned);
  EXPECT_EQ(E.SOLCTL.NLT, c.nlt);
}

// NLOPCK on its own: the frame's 2 becomes 3 with the warning naming the group; the bar's 3
// becomes 2; an option the rule keeps writes nothing.
TEST_F(Groups, NonlinearOptionCheckOnItsOwn) {
  model(line(4), 4, 4, 1, 7);
  int nlopt = 2;
  // The same values as in the frame_2_to_3 row below; the last argument is the group number the
  // message prints. The option is changed in place.
  NLOPCK(nlopt, 5, 2, 0, 1, 7);
  EXPECT_EQ(nlopt, 3);
  EXPECT_NE(text(eltest::kOut).find("WARNING: NLOPT SET TO 3 FOR ELEMENT GROUP   7"),
            std::string::npos)
      << text(eltest::kOut);
  nlopt = 3;
  NLOPCK(nlopt, 1, 2, 0, 1, 8);
  EXPECT_EQ(nlopt, 2);
  EXPECT_NE(text(eltest::kOut).find("WARNING: NLOPT SET TO 2 FOR ELEMENT GROUP   8"),
            std::string::npos);
  nlopt = 2;
  NLOPCK(nlopt, 10, 2, 0, 1, 9);
  EXPECT_EQ(nlopt, 2);
  EXPECT_EQ(text(eltest::kOut).find("ELEMENT GROUP   9"), std::string::npos);
}

// Where an option is corrected, the frame and the shell end at 3 and the solids at 2, also from 0
// in the buckling_preload rows; linear_buckling goes to 0 instead. NLT follows the corrected
// option: 1 gives 1, 2 and 3 give 2, and 2 together with MTMOD 4 gives 3. The imperfection row is
// set to 0 without a warning.
const Nonlinear kNonlinear[] = {
    {"frame_2_to_3", 5, 2, 1, 2, 0, 1, 0, 3, true, 2},
    {"solid_3_to_2", 10, 3, 1, 2, 0, 1, 0, 2, true, 2},
    {"solid_2_kept", 10, 2, 1, 2, 0, 1, 0, 2, false, 2},
    {"solid_plastic", 10, 2, 4, 2, 0, 1, 0, 2, false, 3},
    {"material_only", 10, 1, 3, 2, 0, 5, 0, 1, false, 1},
    {"buckling_preload_solid", 10, 0, 1, 3, 2, 5, 0, 2, true, 2},
    {"buckling_preload_shell", 9, 0, 1, 3, 2, 5, 0, 3, true, 2},
    {"linear_buckling", 10, 1, 1, 2, 2, 1, 0, 0, true, 0},
    {"first_imperfection_run", 10, 2, 1, 2, 0, 1, 1, 0, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Rules, NonlinearOption, testing::ValuesIn(kNonlinear),
                         [](const testing::TestParamInfo<Nonlinear>& info) {
                           return std::string(info.param.what);
                         });

TEST_F(Groups, NltCombinesTheGroups) {
  model(line(4), 4, 4, 3);
  // Options 1, 0 and 2 in that order: the expected 3 is neither the last value nor the largest,
  // and the 0 in the middle must not undo what the first group set.
  input(Ctl{10, 4, 1, 1, 0, 0, 1, 0, 5, 0, 1, 1, 0, 0}.text() + kNoOverride +
        Ctl{10, 4, 0, 1, 0, 0, 1, 0, 5, 0, 1, 1, 0, 0}.text() + kNoOverride +
        Ctl{10, 4, 2, 1, 0, 0, 1, 0, 5, 0, 1, 1, 0, 0}.text() + kNoOverride);
  run();
  EXPECT_EQ(engineState().SOLCTL.NLT, 3);
  EXPECT_EQ(storedLengths(), (std::vector<int32_t>{lest(1), lest(2), lest(3)}));
}

// ---- heading ----

TEST_F(Groups, HeadingInTheListing) {
  model(line(4), 4, 4, 1);
  engineState().RUNOPT.IXTOUT = 1;  // the heading alone, without the group listing
  // NGT 4 makes NPT 4 and NWA 14 * 4 = 56 in the expected text. The set counts of 1 need their
  // records behind the override record, here one material line and one element line.
  input(Ctl{10, 4, 0, 1, 1, 1, 1, 1, 5, 0, 1, 1, 4, 0}.text() + kNoOverride + D(2400.0) +
        D(0.38) + D(0.0) + D(0.0) + D(1e-9) + "\n" + Is({7, 1, 0, 0, 0, 1, 1, 2, 3, 4}) + "\n");
  run();
  const std::string s16(16, ' '), s28(28, ' ');
  // The text is compared as a whole, so a changed blank, column or line order fails. The 1 in the
  // first column is the Fortran carriage control for a new page.
  const std::string want =
      "1\n\n\n" + s28 + std::string(24, '*') + "\n" + s28 + "*" + std::string(22, ' ') + "*\n" +
      s28 + "* CONTROL  INFORMATION *\n" + s28 + "* FOR ELEMENT GROUP    1 *\n" + s28 +
      "*     CURVED 3-D SOLID *\n" + s28 + "*" + std::string(22, ' ') + "*\n" + s28 +
      std::string(24, '*') + "\n\n" +
      s16 + "CODE NUMBER OF ELEMENT MODULE . . .ITYPE =       10\n" +
      s16 + "ELEMENT SUBTYPE . . . . . . . . . .ISTYP =        4\n" +
      s16 + "GLOBAL LINK FOR NODAL DOF . . . . .LINK  =      123\n" +
      s16 + "NONLINEAR OPTION  . . . . . . . . .NLOPT =        0\n" +
      s16 + "CODE FOR MATERIAL MODULE  . . . . .MTMOD =        1\n" +
      s16 + "NUMBER OF ELEMENTS FOR THIS GROUP  NELE  =        1\n" +
      s16 + "NUMBER OF MATERIAL PROPERTY SETS . NMPS  =        1\n" +
      s16 + "NUMBER OF MATERIAL ORIENT'N SETS. NMOS  =        1\n" +
      s16 + "NUMBER OF GEOMETRIC PROPERTY SETS  NGPS  =        1\n" +
      s16 + "NUMBER OF MATERIAL PROPERTIES . . .NMP   =        5\n" +
      s16 + "NUMBER OF GEOMETRIC PROPERTIES. . .NGQ   =        1\n" +
      s16 + "MAXIMUM NUM.OF NODES FOR ANY ELEM. NNM   =        4\n" +
      s16 + "GAUSS NUMERICAL INT.ORDER IN R. . .NGR   =        1\n" +
      s16 + "GAUSS NUMERICAL INT.ORDER IN S. . .NGS   =        1\n" +
      s16 + "NUMERICAL INT.ORDER IN T DIRECTION NGT   =        4\n" +
      s16 + "NUMBER OF EXCESS NODES  . . . . .  NEX   =        1\n" +
      s16 + "ANALYSIS TYPE INDICATOR . . . . .  NCO   =        0\n" +
      s16 + "NUMBER OF NODAL DEGREES OF FREEDOM NNF   =        3\n" +
      s16 + "NUMBER OF ELEMENT D.O.F.  . . . . .NDF   =       12\n" +
      s16 + "STORAGE LOCATIONS AT GAUSS POINTS .NWG   =       14\n" +
      s16 + "NUMBER OF GAUSS POINTS FOR ELEMENT NPT   =        4\n" +
      s16 + "SIZE OF WORKING ARRAY . . . . . . .NWA   =       56\n" +
      s16 + "SIZE OF ELEMENT STIFFNESS MATRIX. .NWS   =       78\n\n";
  EXPECT_EQ(text(eltest::kOut), want);
  // The heading says nothing of the property values read, so some of them are checked in the block
  // itself.
  const Block b = block(1);
  EXPECT_EQ(b.propm(1, 1), 2400.0);
  EXPECT_EQ(b.propm(2, 1), 0.38);
  EXPECT_EQ(b.propm(5, 1), 1e-9);
}

// ---- variable solids: two-line records, shapes and excess nodes ----

TEST_F(Groups, VariableHexahedraTakeTheirShapeFromTheNodesPresent) {
  // ISTYP 0: a tetrahedron (node 5 absent), a wedge (node 8 absent) and a hexahedron, each
  // with some further nodes; 20 node numbers on two lines per element.
  const std::vector<int> tet = {1, 2, 3, 4, 0, 0, 0, 0, 9, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 20};
  const std::vector<int> wedge = {1, 2, 3, 4, 5, 6, 7, 0, 0, 10, 0, 0, 13, 0, 0, 0, 17, 0, 0, 0};
  const std::vector<int> hex = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19, 20};
  std::string recs;
  int label = 100;
  for (const auto* el : {&tet, &wedge, &hex}) {
    // Six leading fields: the label (100, 101, 102), material set 1, and a 3 in the fourth field
    // that must come back in word 4 of the element; the others are 0.
    recs += Is({label++, 1, 0, 3, 0, 0});
    for (int j = 0; j < 10; ++j) recs += I((*el)[static_cast<size_t>(j)], 5);
    // The second line leaves the 30 columns of the six leading fields blank and goes on with
    // positions 11 to 20.
    recs += "\n" + std::string(30, ' ');
    for (int j = 10; j < 20; ++j) recs += I((*el)[static_cast<size_t>(j)], 5);
    recs += "\n";
  }
  model(line(20), 20, 200, 1);
  input(Ctl{10, 0, 0, 1, 3, 1, 1, 0, 5, 0, 2, 2, 2, 0}.text() + kNoOverride + D(1.0) + "\n" + recs);
  run();
  const Block b = block(1);
  // Lines read: the control, override and material records, then two for each of the three
  // elements.
  EXPECT_EQ(engineState().SOLOPT.LINECT, 3 + 6);
  const int shapes[3] = {3, 4, 5};
  // Excess nodes are stored as their position less the number of corners the shape lacks against a
  // hexahedron. The tetrahedron lacks 4, so 9, 11 and 20 become 5, 7 and 16; the wedge lacks 2, so
  // 10, 13 and 17 become 8, 11 and 15. The hexahedron keeps its positions. The wedge's filled
  // position 7 gives no entry.
  const std::vector<std::vector<int>> nodex = {{5, 7, 16}, {8, 11, 15}, {9, 19, 20}};
  const std::vector<const std::vector<int>*> els = {&tet, &wedge, &hex};
  for (int e = 1; e <= 3; ++e) {
    SCOPED_TRACE(e);
    const std::vector<int>& el = *els[static_cast<size_t>(e - 1)];
    EXPECT_EQ(b.infel(e, 1), 99 + e);
    EXPECT_EQ(b.infel(e, 4), 3);
    EXPECT_EQ(b.infel(e, 5), 501);
    // Empty positions do not count: the three elements have 7, 10 and 11 nodes.
    EXPECT_EQ(b.infel(e, 8), static_cast<int>(std::count_if(el.begin(), el.end(),
                                                            [](int n) { return n != 0; })));
    EXPECT_EQ(b.infel(e, 9), shapes[e - 1]);
    for (int j = 1; j <= 12; ++j) {
      const auto& want = nodex[static_cast<size_t>(e - 1)];
      EXPECT_EQ(b.nodex(j, e), j <= static_cast<int>(want.size()) ? want[static_cast<size_t>(j - 1)] : 0);
    }
    // Coordinates of the present nodes, packed.
    int c = 0;
    // Node 9 of the tetrahedron is the fifth node present, so it lies in words 13 to 15 and not in
    // 25 to 27, where its position in the record would put it.
    for (int n : el)
      if (n != 0) {
        EXPECT_EQ(b.xyz(3 * c + 1, e), double(n));
        EXPECT_EQ(b.xyz(3 * c + 3, e), 100.0 * n);
        ++c;
      }
    // The rest of the 20 * 3 words must be 0, so an element with few nodes shows no leftovers.
    for (int q = 3 * c + 1; q <= 60; ++q) EXPECT_EQ(b.xyz(q, e), 0.0);
  }
}

// ---- sets of the shell, plate and frame families ----

// Layered shell (ISTYP 5, and 6 prepared as 5; MTMOD 9, NGT 8): thicknesses, eccentricity and
// normals; one orientation set of eight layer angles; one element using it.
class LayeredShellGroups : public Groups, public testing::WithParamInterface<int> {};

TEST_P(LayeredShellGroups, ShellNormalsAndLayerAnglesReachTheSetsAndTheWorkingArray) {
  // Three thicknesses and the eccentricity on one line, then one line for each of three normals.
  // The normal (0, 0.6, 0.8) has length 1, so it passes the component check.
  std::string sets = D(2.0, 16, 8) + D(3.0, 16, 8) + D(4.0, 16, 8) + D(0.5, 16, 8) + "\n";
  for (int node = 0; node < 3; ++node)
    sets += D(0.0, 16, 8) + D(0.6, 16, 8) + D(0.8, 16, 8) + "\n";
  std::string angles;
  // Five angles fit on a line, so the eight break after the fifth and after the last.
  for (int j = 1; j <= 8; ++j) angles += D(10.0 * j, 16, 8) + (j == 5 || j == 8 ? "\n" : "");
  model(line(8), 8, 8, 1, 7);
  input(Ctl{9, GetParam(), 0, 9, 1, 0, 1, 1, 0, 13, 2, 2, 8, 0}.text() + kNoOverride + sets + angles +
        Is({1, 0, 1, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8}) + "\n");
  run();
  const Block b = block(1);
  EXPECT_EQ(b.nume(15), 18);
  // The values are spread over a set of 18: thicknesses from word 1, eccentricity in word 9,
  // normals in words 10 to 18. Words 4 to 8 stay 0, since these subtypes do not carry corner
  // thicknesses to the mid-side nodes.
  const double want[18] = {2, 3, 4, 0, 0, 0, 0, 0, 0.5, 0, 0.6, 0.8, 0, 0.6, 0.8, 0, 0.6, 0.8};
  for (int k = 1; k <= 18; ++k) EXPECT_DOUBLE_EQ(b.propg(k, 1), want[k - 1]) << k;
  // The angles lie behind the words of the 3 points with 8 words each, so layer 1 is in word 25.
  for (int j = 1; j <= 8; ++j) EXPECT_DOUBLE_EQ(b.wa(3 * 8 + j, 1), 10.0 * j) << j;
  EXPECT_EQ(b.infel(1, 9), 2);
  // The control and override records, four lines for the geometric set, two for the angles and one
  // for the element.
  EXPECT_EQ(engineState().SOLOPT.LINECT, 2 + 4 + 2 + 1);
}

INSTANTIATE_TEST_SUITE_P(Subtypes, LayeredShellGroups, testing::Values(5, 6));

TEST_F(Groups, ShellNormalComponentAboveOneStops) {
  std::string sets = D(2.0) + D(3.0) + D(4.0) + D(0.5) + "\n";
  // The first normal has 1.5 as its second component; the other two are unit vectors, so they give
  // no cause to stop.
  sets += D(0.0) + D(1.5) + D(0.0) + "\n" + D(0.0) + D(0.0) + D(1.0) + "\n" + D(1.0) + D(0.0) +
          D(0.0) + "\n";
  model(line(8), 8, 8, 1, 7);
  input(Ctl{9, 5, 0, 1, 0, 0, 1, 0, 5, 13, 2, 2, 1, 0}.text() + kNoOverride + sets);
  EXPECT_TRUE(stops());
  EXPECT_NE(text(eltest::kOut).find("VECTOR COMPONENT < > 1 FOR SET NO:    1"), std::string::npos);
}

TEST_F(Groups, PlateThicknessesExpandAndSymmetricLayUpsMirror) {
  // Plate (ITYPE 7) of four corner thicknesses; MTMOD 8 with NGT 6: three angles given.
  model(line(8), 8, 8, 1, 7);
  input(Ctl{7, 0, 0, 8, 1, 0, 1, 1, 0, 4, 2, 2, 6, 0}.text() + kNoOverride +
        D(1.0) + D(2.0) + D(3.0) + D(4.0) + "\n" + D(15.0) + D(30.0) + D(45.0) + "\n" +
        Is({5, 0, 1, 0, 0, 1, 1, 2, 3, 0, 5, 6, 0, 0}) + "\n");
  run();
  const Block b = block(1);
  // Words 5 to 8 are the means of neighbouring corners, 1.5 between 1 and 2. The last one closes
  // the ring: (4 + 1) / 2 = 2.5.
  const double t[8] = {1, 2, 3, 4, 1.5, 2.5, 3.5, 2.5};
  for (int k = 1; k <= 8; ++k) EXPECT_DOUBLE_EQ(b.propg(k, 1), t[k - 1]);
  // Three angles serve six layers: layer 4 takes the angle of layer 3, and layer 6 that of layer
  // 1.
  const double lay[6] = {15, 30, 45, 45, 30, 15};
  for (int j = 1; j <= 6; ++j) EXPECT_DOUBLE_EQ(em.anglay_[static_cast<size_t>(j - 1)], lay[j - 1]);
  // A triangle (node 4 absent) with mid-side nodes 5 and 6: positions 5 - 1 and 6 - 1.
  EXPECT_EQ(b.infel(1, 9), 1);
  // Three corners and two mid-side nodes; the zeros of the record do not count.
  EXPECT_EQ(b.infel(1, 8), 5);
  EXPECT_EQ(b.nodex(1, 1), 4);
  EXPECT_EQ(b.nodex(2, 1), 5);
  EXPECT_EQ(b.nodex(3, 1), 0);
}

TEST_F(Groups, FrameSectionsOfPointsAndSegmentsOrGivenDirectly) {
  // Set 1: two median-line points and one segment; set 2: properties given directly with
  // warping asked for but no warping constant (switched off with a warning).
  std::string s1 = D(1.0) + D(2.0) + D(3.0) + Is({1, 2, 1, 0}) + "\n" + D(1.5) + D(0.0) +
                   D(90.0) + "\n" + I(7, 5) + D(0.0) + D(-1.0) + "\n" + I(8, 5) + D(0.0) +
                   D(1.0) + "\n" + Is({7, 8, 5, 2}) + D(0.25) + "\n";
  // In the four integers of this record the second and third are the numbers of points and
  // segments. They are 0 here, so twenty direct values follow instead; set 1 has 2 and 1 there and
  // lists its points and segment.
  std::string s2 = D(4.0) + D(5.0) + D(6.0) + Is({1, 0, 0, 0}) + "\n" + D(1.0) + D(0.0) +
                   D(0.0) + "\n";
  // Values equal to their index make a shift visible, five to a line. The thirteenth is 0, the
  // missing warping constant.
  for (int k = 1; k <= 20; ++k) s2 += D(k == 13 ? 0.0 : k) + (k % 5 == 0 ? "\n" : "");
  model(line(3), 3, 3, 1, 7);
  input(Ctl{5, 0, 0, 1, 1, 0, 2, 0, 5, 16, 2, 0, 1, 0}.text() + kNoOverride + s1 + s2 +
        Is({1, 0, 2, 0, 0, 0, 1, 2, 3}) + "\n");
  run();
  const Block b = block(1);
  ASSERT_EQ(b.nume(15), 32);
  // Word 1 is 0 and the record starts at word 2. The segment does not keep its record order: 0.25
  // stands in word 20, before the integers 5 and 2.
  const double set1[] = {0, 1, 2, 3, 1, 2, 1, 0, 1.5, 0, 90, 7, 0, -1, 8, 0, 1, 7, 8, 0.25, 5, 2};
  for (int k = 1; k <= 22; ++k) EXPECT_DOUBLE_EQ(b.propg(k, 1), set1[k - 1]) << k;
  EXPECT_DOUBLE_EQ(b.propg(5, 2), 0.0);  // warping switched off
  // The twenty direct values fill words 12 to 31, the first in 12 and the twentieth in 31.
  EXPECT_DOUBLE_EQ(b.propg(12, 2), 1.0);
  EXPECT_DOUBLE_EQ(b.propg(31, 2), 20.0);
  EXPECT_EQ(b.infel(1, 3), 2);
  EXPECT_EQ(b.infel(1, 9), 6);
  EXPECT_NE(text(eltest::kOut).find("WARPING WILL BE IGNORED FOR SET NO:    2"), std::string::npos);
}

// ---- failures ----

struct Failure {
  const char* what;
  std::string section;  // after a tetrahedron group line with its override and material
  // The element count for the control record; it may ask for more records than section holds,
  // which is how the end of the file is reached.
  int nele;
  std::vector<std::string> out;  // texts of the listing (or, for read errors, the summary)
  bool summary;
};

class Failures : public Groups, public testing::WithParamInterface<Failure> {};

TEST_P(Failures, StopTheRunNamingTheCause) {
  const Failure& c = GetParam();
  // Labels 1 to 10 exist while the label range goes to 20, so 15 is inside the range but unused
  // and 21 lies beyond it; both must be refused.
  model(line(10), 20, 50, 1);
  input(Ctl{10, 4, 0, 1, c.nele, 1, 1, 0, 5, 0, 1, 1, 0, 0}.text() + kNoOverride + D(1.0) +
        "\n" + c.section);
  EXPECT_TRUE(stops());
  const std::string t = text(c.summary ? eltest::kSum : eltest::kOut);
  for (const std::string& s : c.out) EXPECT_NE(t.find(s), std::string::npos) << s << "\n" << t;
}

const std::string kTet1 = Is({1, 1, 0, 0, 0, 0, 1, 2, 3, 4}) + "\n";

const Failure kFailures[] = {
    {"file_ends_inside_the_records", kTet1, 3,
     {"[ELEDEF- 21] Problem reading connectivities", "line #         5"}, true},
    {"unreadable_record", kTet1 + "    2    1    0    0    0    0    1    x    3    4\n", 2,
     {"[ELEDEF- 21] Problem reading connectivities", "line #         5"}, true},
    {"record_cut_short", kTet1 + "    2    1    0    0    0    0    1    2\n", 2,
     {"ERROR NO.   3", "INPUT OF ELEMENT 2 OF ELEMENT GROUP 1: NODE 3 IS MISSING"}, false},
    {"node_not_in_the_model", kTet1 + Is({2, 1, 0, 0, 0, 0, 1, 2, 3, 15}) + "\n", 2,
     {"ERROR NO.   3", "INPUT OF ELEMENT 2 OF ELEMENT GROUP 1: NODE 15 IS NOT A NODE OF THE MODEL"},
     false},
    {"node_beyond_the_largest", Is({9, 1, 0, 0, 0, 0, 1, 21, 3, 4}) + "\n", 1,
     {"ERROR NO.   3", "ELEMENT 9 OF ELEMENT GROUP 1: NODE 21 IS NOT A NODE OF THE MODEL"}, false},
    {"negative_node", Is({9, 1, 0, 0, 0, 0, 1, -2, 3, 4}) + "\n", 1,
     {"ELEMENT 9 OF ELEMENT GROUP 1: NODE -2 IS NOT A NODE OF THE MODEL"}, false},
    {"material_set_above_the_count", Is({4, 2, 0, 0, 0, 0, 1, 2, 3, 4}) + "\n", 1,
     {"ERROR NO.   4", "INPUT OF ELEMENT 4 OF ELEMENT GROUP 1: MATERIAL SET 2, THE GROUP HAS 1",
      "SECTION NO. BIGGER THAN MAX. SPECIFIED"},
     false},
    {"material_set_zero", Is({4, 0, 0, 0, 0, 0, 1, 2, 3, 4}) + "\n", 1,
     {"ELEMENT 4 OF ELEMENT GROUP 1: MATERIAL SET 0, THE GROUP HAS 1"}, false},
};

INSTANTIATE_TEST_SUITE_P(Records, Failures, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<Failure>& info) {
                           return std::string(info.param.what);
                         });

// A group large enough for the team: nodes labelled 2, 4, .., 40 (internal 1 .. 20), each
// tetrahedron on four of them chosen by its number; `bad` maps element labels to a node label
// that is not in the model.
class LargeGroup : public Groups {
 protected:
  static constexpr int kElements = 1500;
  // The terms 5 * j differ by 5, 10 or 15, so the four nodes of an element stay distinct modulo
  // 20: element 1 has 13, 18, 3 and 8.
  static int nodeOf(int e, int j) { return 1 + (7 * e + 5 * j) % 20; }
  bool read(const std::vector<std::pair<int, int>>& bad) {
    eltest::Nodes v;
    for (int i = 1; i <= 20; ++i) {
      // With even labels the internal number is half the label, so a mapping that mixed the two
      // would show, and an odd label is unknown to the model.
      v.labels.push_back(2 * i);
      v.xyz.push_back({double(i), 10.0 * i, 100.0 * i});
    }
    model(v, 40, kElements, 1);
    std::string records;
    for (int e = 1; e <= kElements; ++e) {
      // This is a label, twice the internal number. For a listed element the first node alone is
      // replaced.
      int first = 2 * nodeOf(e, 1);
      for (const auto& [label, node] : bad)
        if (label == e) first = node;
      records += Is({e, 1, 0, 0, 0, 0, first, 2 * nodeOf(e, 2), 2 * nodeOf(e, 3),
                     2 * nodeOf(e, 4)}) +
                 "\n";
    }
    input(Ctl{10, 4, 0, 1, kElements, 1, 1, 0, 5, 0, 1, 1, 0, 0}.text() + kNoOverride + D(1.0) +
          "\n" + records);
    // False means that the input went through to its end, so a test may go on to look at the
    // block.
    return stops();
  }
};

TEST_F(LargeGroup, MapsEveryElementsNodesAndCoordinates) {
  ASSERT_FALSE(read({}));
  const Block b = block(1);
  ASSERT_EQ(b.nele(), kElements);
  for (int e = 1; e <= kElements; ++e)
    for (int j = 1; j <= 4; ++j) {
      // ASSERT ends the test at the first mismatch; EXPECT could print thousands of failures from
      // this loop.
      ASSERT_EQ(b.lm(j, e), nodeOf(e, j)) << e << " " << j;
      // Word 3 * j - 1 is the y component of node j, ten times its internal number.
      ASSERT_DOUBLE_EQ(b.xyz(3 * j - 1, e), 10.0 * nodeOf(e, j)) << e << " " << j;
    }
}

TEST_F(LargeGroup, NamesTheFirstElementWithAnUnknownNode) {
  // Label 25 is odd and so unknown, as is the 3 of element 1450. The message must name the element
  // that comes first in the group, however the elements are shared out among threads.
  ASSERT_TRUE(read({{1400, 26}, {1100, 25}, {1450, 3}}));
  const std::string out = text(eltest::kOut);
  EXPECT_NE(out.find("ELEMENT 1100 OF ELEMENT GROUP 1: NODE 25 IS NOT A NODE OF THE MODEL"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("ELEMENT 1400"), std::string::npos) << out;
}

struct BadControl {
  const char* what;
  Ctl ctl;
  const char* context;
};

class BadControls : public Groups, public testing::WithParamInterface<BadControl> {};

TEST_P(BadControls, StopWithErrorOne) {
  const BadControl& c = GetParam();
  model(line(4), 4, 4, 1);
  // No records follow the override record, so the stop has to come from the control data and not
  // from a later read.
  input(c.ctl.text() + kNoOverride);
  EXPECT_TRUE(stops());
  const std::string out = text(eltest::kOut);
  EXPECT_NE(out.find("ERROR NO.   1"), std::string::npos);
  EXPECT_NE(out.find(std::string("INPUT OF ELEMENT GROUP 1 CONTROL DATA: ") + c.context),
            std::string::npos)
      << out;
}

// Limits are tried right at the edge where the rule has one, such as NMOS 10001 against 10000 and
// NGR 4 against 3. In the curve rows MTMOD 5 is not wrong in itself, as shell subtype 2 takes it
// in the table of sizes; it is the pairing with the family or subtype that is refused.
const BadControl kBadControls[] = {
    {"unknown_family", {12, 0, 0, 1, 0, 0, 0, 0, 5, 0, 2, 2, 2, 0}, "ITYPE 12 IS NOT 1 TO 10"},
    {"unknown_solid", {10, 8, 0, 1, 0, 0, 0, 0, 5, 0, 2, 2, 2, 0},
     "ISTYP 8 OF A SOLID GROUP IS NOT 0 TO 7"},
    {"too_many_layers", {9, 5, 0, 9, 0, 0, 0, 0, 0, 13, 2, 2, 24, 0},
     "NGT 24 OF A LAYERED MATERIAL IS ABOVE 20"},
    {"too_many_orientation_sets", {9, 5, 0, 1, 0, 0, 0, 10001, 5, 13, 2, 2, 1, 0},
     "NMOS 10001 IS ABOVE 10000"},
    {"negative_count", {10, 4, 0, 1, -1, 0, 0, 0, 5, 0, 2, 2, 2, 0}, "NELE -1 IS NEGATIVE"},
    {"wedge_order", {10, 6, 0, 1, 0, 0, 0, 0, 5, 0, 4, 2, 2, 0},
     "NGR 4 OF A WEDGE GROUP IS NOT 1 TO 3"},
    {"unknown_plane_state", {6, 3, 0, 1, 0, 0, 0, 0, 5, 0, 2, 2, 2, 0},
     "ISTYP 3 OF A PLANE MEMBRANE GROUP IS NOT 0 TO 2"},
    {"membrane_plate_curves", {8, 0, 0, 5, 0, 0, 0, 0, 0, 8, 2, 2, 3, 0},
     "MTMOD 5 OF A MEMBRANE-PLATE GROUP IS NOT 1 TO 4"},
    {"flat_triangle_normal_code", {9, 3, 0, 1, 0, 0, 0, 0, 5, 12, 1, 1, 1, 0},
     "NGQ 12 OF SUBTYPE 3 IS NOT A NODAL-NORMAL CODE 10, 11 OR 18"},
    {"flat_triangle_thirteen_points", {9, 3, 0, 1, 0, 0, 0, 0, 5, 9, 4, 5, 1, 0},
     "SUBTYPE 3 TAKES THE RULES OF 1, 3 OR 7 POINTS"},
    {"layered_triangle_curves", {9, 4, 0, 5, 0, 0, 0, 0, 5, 4, 2, 2, 1, 0},
     "MTMOD 5 HAS NO MEMBRANE AND BENDING LAW IN SUBTYPES 4 TO 6"},
    {"discrete_shear_triangle_curves", {9, 5, 0, 5, 0, 0, 0, 0, 5, 4, 2, 2, 1, 0},
     "MTMOD 5 HAS NO MEMBRANE AND BENDING LAW IN SUBTYPES 4 TO 6"},
    {"subtype_six_curves", {9, 6, 0, 5, 0, 0, 0, 0, 5, 4, 2, 2, 1, 0},
     "MTMOD 5 HAS NO MEMBRANE AND BENDING LAW IN SUBTYPES 4 TO 6"},
};

INSTANTIATE_TEST_SUITE_P(Records, BadControls, testing::ValuesIn(kBadControls),
                         [](const testing::TestParamInfo<BadControl>& info) {
                           return std::string(info.param.what);
                         });

// The flat triangle takes the nodal-normal codes 10, 11 and 18 (given or mapped from 5, 6 and
// 13) and the plain set of 9 words (from 4).
TEST_F(Groups, FlatTriangleNormalCodes) {
  const int table[][2] = {{4, 9}, {5, 10}, {6, 11}, {13, 18}, {10, 10}, {11, 11}, {18, 18}};
  for (const auto& c : table) {
    SCOPED_TRACE(c[0]);
    // single() reads its group as group 1, so each code needs a fresh fixture.
    TearDown();
    SetUp();
    const Block b = single({9, 3, 0, 1, 0, 0, 0, 0, 5, c[0], 1, 1, 1, 0});
    EXPECT_EQ(b.nume(15), c[1]);
  }
}

// A 2-D solid triangle (no fourth node) with a node at position 8 has no shape function for it.
TEST_F(Groups, TriangleWithANodeAtPositionEightStops) {
  model(line(8), 8, 8, 1, 7);
  // Position 4 is 0, which makes the element a triangle. Nodes 4 to 7 stand at positions 5 to 8,
  // so the last of them is the one without a shape function.
  input(Ctl{6, 1, 0, 1, 1, 1, 0, 0, 5, 0, 2, 2, 0, 0}.text() + kNoOverride + D(1.0) + "\n" +
        Is({5, 1, 0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6, 7}) + "\n");
  EXPECT_TRUE(stops());
  const std::string out = text(eltest::kOut);
  EXPECT_NE(out.find("INPUT OF ELEMENT 5 OF ELEMENT GROUP 1: A TRIANGLE HAS NO NODE 8"),
            std::string::npos)
      << out;
}

// The orientation angle of an orthotropic 2-D solid reaches the last word of every Gauss
// point, where the element reads its material angle; an isotropic group leaves the words
// alone.
TEST_F(Groups, PlaneOrthotropicAngleReachesTheGaussPoints) {
  // The records are the same in both passes and the material alone changes, so a difference in the
  // words comes from MTMOD.
  for (int mtmod : {2, 1}) {
    SCOPED_TRACE(mtmod);
    TearDown();
    SetUp();
    model(line(8), 8, 8, 1, 7);
    input(Ctl{6, 2, 0, mtmod, 1, 0, 1, 1, 9, 1, 2, 2, 0, 0}.text() + kNoOverride + D(0.5) +
          "\n" + D(30.0, 20, 14) + "\n" + Is({5, 0, 1, 0, 0, 1, 1, 2, 3, 4, 0, 0, 0, 0}) + "\n");
    run();
    const Block b = block(1);
    // Ten words per point at 2 * 2 points: the last word of each point is word 10, 20, 30 and 40.
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(b.wa(10 * k, 1), mtmod == 2 ? 30.0 : 0.0) << k;
  }
}

TEST_F(Groups, RefusedShellMaterialStops) {
  model(line(4), 4, 4, 1, 7);
  input(Ctl{9, 5, 0, 11, 0, 0, 0, 0, 21, 13, 2, 2, 2, 0}.text() + kNoOverride);
  EXPECT_TRUE(stops());
  // The refusal is written to the screen, so it is looked for there and not in the listing.
  EXPECT_NE(screen().find(" SORRY, WE DO NOT SUPPORT MTMOD=3,4,6,9,10\n"), std::string::npos);
  EXPECT_NE(screen().find("STOP STOP"), std::string::npos);
}

TEST_F(Groups, UnreadableControlRecordNamesItsItem) {
  model(line(4), 4, 4, 1);
  // The fifth field is a letter. The error must carry the item of the control record, ELEMIN- 14,
  // and not that of the element records, ELEDEF- 21.
  input("   10    4    0    1    a\n");
  EXPECT_TRUE(stops());
  EXPECT_NE(text(eltest::kSum).find("[ELEMIN- 14] Problem reading control parameters for element group"),
            std::string::npos);
}

TEST_F(Groups, FullConnectionListStopsWithError57NamingTheNode) {
  // Room for four neighbours per node. Element 11 gives node 3 the nodes 1, 2 and 4; element 12
  // brings 5, 6 and 7 when one place is left, so the overflow is met in the second element and the
  // message names 12.
  maxcon = 4;
  // Two tetrahedra sharing node 3, which then has five neighbours.
  model(line(7), 7, 7, 1);
  input(Ctl{10, 4, 0, 1, 2, 1, 1, 0, 5, 0, 1, 1, 0, 0}.text() + kNoOverride + D(1.0) + "\n" +
        Is({11, 1, 0, 0, 0, 0, 1, 2, 3, 4}) + "\n" + Is({12, 1, 0, 0, 0, 0, 3, 5, 6, 7}) + "\n");
  EXPECT_TRUE(stops());
  const std::string out = text(eltest::kOut);
  EXPECT_NE(out.find("ERROR NO.  57"), std::string::npos);
  EXPECT_NE(out.find("COMPUTATION OF CONNECTIVITIES OF NODE 3 IN ELEMENT 12 OF ELEMENT GROUP 1"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("NUMBER OF CONNECTED NODES >   4"), std::string::npos);
}

TEST_F(Groups, GeometricSetAboveTheCountStops) {
  // A space truss reads no geometric sets, but its elements may only name those it has.
  model(line(3), 3, 3, 1, 7);
  // The third field of the element asks for geometric set 2 while the control record counts 1. Its
  // material set 1 exists, so the geometric set is the cause of the stop.
  input(Ctl{2, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 0}.text() + kNoOverride + D(1.0) + "\n" +
        Is({6, 1, 2, 0, 0, 0, 1, 2, 0}) + "\n");
  EXPECT_TRUE(stops());
  EXPECT_NE(text(eltest::kOut).find("INPUT OF ELEMENT 6 OF ELEMENT GROUP 1: GEOMETRIC SET 2, THE "
                                    "GROUP HAS 1"),
            std::string::npos);
}

TEST_F(Groups, VersionFourCountsTheElementsOfAllGroups) {
  model(line(4), 4, 10, 2);
  engineState().RSTCTL.IFVERS = 4;
  // A value left from before: the count must start again from zero and give 2 + 2 = 4, not 103.
  engineState().GRPCTL.NELTOT = 99;
  const std::string group = Ctl{10, 4, 0, 1, 2, 1, 1, 0, 5, 0, 1, 1, 0, 0}.text() + kNoOverride +
                            D(1.0) + "\n" + Is({1, 1, 0, 0, 0, 0, 1, 2, 3, 4}) + "\n" +
                            Is({2, 1, 0, 0, 7, 0, 4, 3, 2, 1}) + "\n";
  input(group + group);
  run();
  EXPECT_EQ(engineState().GRPCTL.NELTOT, 4);
  // The second element carries 7 in its fifth field, which must be kept instead of the default
  // 501, and its nodes are in reverse order, so node 4 comes first.
  EXPECT_EQ(block(2).infel(2, 5), 7);
  EXPECT_EQ(block(2).lm(1, 2), 4);
}

TEST_F(Groups, FewLayersAreReportedAndTheInputGoesOn) {
  model(line(8), 8, 8, 1, 7);
  input(Ctl{9, 5, 0, 9, 0, 0, 0, 0, 0, 13, 2, 2, 4, 0}.text() + kNoOverride);
  // The notice is expected on standard output, so the capture must begin before run(). The inner
  // block ends the RawMessages object before the text is fetched.
  testing::internal::CaptureStdout();
  {
    kortest::RawMessages raw;
    run();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("200490"), std::string::npos) << out;
  EXPECT_EQ(out.find("does not exist"), std::string::npos) << out;
  EXPECT_EQ(block(1).nume(14), 160);
  // 28 words: 8 for each of 3 points, then one for each of the 4 layers.
  EXPECT_EQ(block(1).nume(23), 3 * 8 + 4);
}

TEST_F(Groups, NoGroupStillWritesTheBlockLengths) {
  model(line(4), 4, 4, 0);
  input("");
  run();
  // An empty list alone could also mean that nothing was written, so the existence of the file is
  // checked as well.
  EXPECT_TRUE(storedLengths().empty());
  EXPECT_TRUE(exists("job.el7"));
}

// ---- the routines alone ----

TEST(Elcord, ActivatesTheLinkFreedomsAndPacksTheCoordinates) {
  // Three nodes with seven freedoms; LINK 345 on rows 3 to 5; node 3 is in no element.
  const int nsn = 3, nsf = 7;
  // Seven codes per node. In rows 3 to 5 a 2 becomes 0, while the 1 and -4 of node 1 and the 0 of
  // node 2 are kept. Node 3 belongs to no element and keeps its 2s.
  std::vector<int> id = {2, 2, 2, 1, -4, 2, 2,   // node 1
                         2, 2, 0, 2, 2, 2, 2,    // node 2
                         2, 2, 2, 2, 2, 2, 2};   // node 3
  // Stored by component: three x, then three y, then three z.
  const std::vector<double> xy = {1, 2, 3, 10, 20, 30, 100, 200, 300};
  // Node 2, an empty position and node 1; the order and the gap both matter for the packed result.
  const std::vector<int> lm = {2, 0, 1, 0, 0, 0, 0, 0, 0};  // one element of NNM 3, NDF 9
  std::vector<double> xyz(9, -1.0);
  const int idof[7] = {1, 2, 3, 4, 5, 6, 7};
  ELCORD(id.data(), xy.data(), lm.data(), xyz.data(), nsn, nsf, idof, 345, 1, 3, 3, 9, 9);
  EXPECT_EQ(id, (std::vector<int>{2, 2, 0, 1, -4, 2, 2, 2, 2, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
  // Packed in element order without the gap, node 2 and then node 1. The last three words keep the
  // -1 they came with: ELCORD does not clear what it does not fill.
  EXPECT_EQ(xyz, (std::vector<double>{2, 20, 200, 1, 10, 100, -1, -1, -1}));
}

TEST(Elshap, ShapeCodesByFamily) {
  struct Case {
    int itype, istyp;
    std::vector<int> nodes;  // one element, NNM = size
    // Expected in words 8 and 9 of the element. The shape codes are 1 triangle, 2 quadrilateral, 3
    // tetrahedron, 4 wedge, 5 hexahedron and 6 line.
    int count, shape;
  };
  // For the solids of fixed subtype the count is NNM itself: the ten-node tetrahedron expects 10
  // though six of its numbers are 0. The 2-D solid counts the numbers given, so a triangle with
  // one mid-side node has 4.
  const Case cases[] = {
      {2, 0, {1, 2, 0}, 2, 6},
      {6, 1, {1, 2, 3, 0, 5, 0, 0, 0}, 4, 1},
      {6, 1, {1, 2, 3, 4, 0, 0, 0, 0}, 4, 2},
      {10, 4, {1, 2, 3, 4}, 4, 3},
      {10, 3, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0}, 10, 3},
      {10, 6, {1, 2, 3, 4, 5, 6}, 6, 4},
      {10, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 8, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.itype) + "/" + std::to_string(c.istyp));
    const int nnm = static_cast<int>(c.nodes.size());
    std::vector<int> infel(10, 0);
    ELSHAP(c.itype, c.istyp, c.nodes.data(), infel.data(), nnm, nnm, 1);
    EXPECT_EQ(infel[7], c.count);
    EXPECT_EQ(infel[8], c.shape);
    // The word came in as 0, so the default of 501 is set by ELSHAP and not by the reader of the
    // records.
    EXPECT_EQ(infel[4], 501);
  }
}

TEST(Thkexp, CornerThicknessesToTheMidSideNodes) {
  std::vector<double> t = {2, 0, 0, 0, 0, 0, 0, 0};
  // A single thickness stands for the whole element and fills the eight words.
  THKEXP(t.data(), 8, 1, 8);
  EXPECT_EQ(t, (std::vector<double>(8, 2.0)));
  t = {1, 2, 4, 0, 0, 0, 0, 0};
  // Three corners and six nodes: the means are 1.5, 3 and (4 + 1) / 2 = 2.5, which closes the
  // ring. Words 7 and 8 lie beyond the nodes and stay 0.
  THKEXP(t.data(), 8, 3, 6);
  EXPECT_EQ(t, (std::vector<double>{1, 2, 4, 1.5, 3, 2.5, 0, 0}));
  t = {1, 2, 4, 8, 0, 0, 0, 0};
  // With four corners the means start at word 5, and the last is (8 + 1) / 2 = 4.5.
  THKEXP(t.data(), 8, 4, 8);
  EXPECT_EQ(t, (std::vector<double>{1, 2, 4, 8, 1.5, 3, 6, 4.5}));
}

TEST(Contb0, AscendingListsOverGroupsAndTheLongest) {
  // Five nodes; group 1 element (1 2 3), group 2 elements (3 4 5) and (5 1 0).
  const int nsn = 5, maxcon = 4;
  std::vector<int> mht(static_cast<size_t>(nsn * maxcon), 99);  // group 1 clears
  int mcon = 1;
  const std::vector<int> g1 = {1, 2, 3};
  const std::vector<int> g2 = {3, 4, 5, 5, 1, 0};
  CONTB0(mht.data(), g1.data(), nsn, 1, 3, 3, mcon, maxcon, 250, 1, 2, 1, 0, 3);
  // The second group adds to the lists of the first. Node 3 gains 4 and 5, and the element (5 1 0)
  // joins 5 and 1; its 0 is an empty position and enters no list.
  CONTB0(mht.data(), g2.data(), nsn, 2, 3, 3, mcon, maxcon, 250, 1, 2, 2, 0, 3);
  const std::vector<std::vector<int>> want = {{2, 3, 5}, {1, 3}, {1, 2, 4, 5}, {3, 5}, {1, 3, 4}};
  for (int n = 1; n <= nsn; ++n) {
    std::vector<int> got;
    // Stored by rank and not by node: the k-th neighbour of node n is at n - 1 + (k - 1) * nsn, so
    // the second neighbour of node 1 is at index 5.
    for (int k = 1; k <= maxcon; ++k) got.push_back(mht[static_cast<size_t>(n - 1 + (k - 1) * nsn)]);
    std::vector<int> w = want[static_cast<size_t>(n - 1)];
    // Unused places must be 0, since that is what marks the end of a list shorter than maxcon.
    w.resize(maxcon, 0);
    EXPECT_EQ(got, w) << "node " << n;
  }
  // Node 3 has the longest list: 1, 2, 4 and 5 fill its four places exactly, which must not count
  // as an overflow.
  EXPECT_EQ(mcon, 4);

  // Skyline without renumbering: only the marks of the nodes in use.
  std::vector<int> marks(5, 7);
  const std::vector<int> one = {2, 4, 0};
  mcon = 1;
  // One word per node is enough in this mode, so the array holds 5 words and not nsn * maxcon.
  // Nodes 2 and 4 become 1, the old 7s of the others become 0, and MCON keeps its 1.
  CONTB0(marks.data(), one.data(), nsn, 1, 3, 3, mcon, maxcon, 250, 0, 0, 1, 0, 3);
  EXPECT_EQ(marks, (std::vector<int>{0, 1, 0, 1, 0}));
  EXPECT_EQ(mcon, 1);

  // Large solid models and wide sparse lists: MCON only.
  for (const auto& [kmodel, maxc] : {std::pair{4, 40}, std::pair{3, 300}}) {
    // The first pair is decided by model class 4, the second by a width of 300 above the 250
    // passed in. Both set MCON to the full width, and the 5s show that the array is left alone.
    std::vector<int> untouched(static_cast<size_t>(nsn * maxc), 5);
    mcon = 1;
    CONTB0(untouched.data(), g1.data(), nsn, 1, 3, 3, mcon, maxc, 250, 1, 2, 1, 0, kmodel);
    EXPECT_EQ(mcon, maxc);
    EXPECT_EQ(untouched, std::vector<int>(untouched.size(), 5));
  }
}

}  // namespace

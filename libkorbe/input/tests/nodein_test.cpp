// Node, local-axes and support input, run through the input phase up to the element groups:
// the node tables of program-written files word by word and on the post-processing file, the
// support codes from the spring values by solver, the local axes, the listings, damaged node
// sections, and the buckling modes of a two-run imperfection analysis.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/tests/rawmsg.h"
#include "input/nodein.h"
#include "unitio/units.h"
#include "input/tests/phasefix.h"
#include "unitio/fview.h"

namespace {

using kortest::fmt;
using kortest::Header;

// One node record of 85 columns: the label in 10, three coordinates in 20 each, then three
// integers of 5. `klt` is the support set and `idset` the local axes set, 0 standing for none, and
// `count` is the connection count. Tests cut fields by these columns, so a change of width here
// moves the damage they place.
std::string nodeLine(int label, double x, double y, double z, int klt, int idset, int count) {
  return fmt("%10d%20.11e%20.11e%20.11e%5d%5d%5d\n", label, x, y, z, klt, idset, count);
}
// Spring values are padded with zeros to seven, so a test gives just the ones it needs. A set
// takes two lines whatever the freedoms per node: three translations on the first, the rotations
// and the warping freedom on the second. The first line is 60 columns and its line end, which
// TruncatedSpringSet relies on when it cuts after 61 characters.
std::string springSet(std::vector<double> v) {
  v.resize(7, 0.0);
  return fmt("%20.10e%20.10e%20.10e\n", v[0], v[1], v[2]) +
         fmt("%20.10e%20.10e%20.10e%20.10e\n", v[3], v[4], v[5], v[6]);
}
// The file gives two vectors per set, local axis 1 and local axis 2, on a line each. The third
// axis is not in the input; LocalAxesSets checks that it is formed from these two.
std::string axesSet(double a, double b, double c, double d, double e, double f) {
  return fmt("      %14.6e      %14.6e      %14.6e\n", a, b, c) +
         fmt("      %14.6e      %14.6e      %14.6e\n", d, e, f);
}

// Base of the tests here that run the input phase. Start positions come from the POINTR block, so
// these helpers are to be called after a run has set it.
class NodeInput : public kortest::InputPhase {
 protected:
  // The node slices as the input phase left them.
  F1<int32_t> ints(int start, int n) { return work().intSlice(start, n); }
  // Returns a copy of `n` integers from position `start`, so a whole table can be compared with
  // one expectation and a difference prints both lists.
  std::vector<int32_t> intVec(int start, int n) {
    int32_t* p = work().ints(start, n);
    return std::vector<int32_t>(p, p + n);
  }
  // The same for doubles. Coordinates come back as all x, then all y, then all z, so node i of n
  // has its y at index n + i - 1.
  std::vector<double> realVec(int start, int n) {
    double* p = work().reals(start, n);
    return std::vector<double>(p, p + n);
  }
};

// ---- files of the program's own pre-processing ----

class ProgramNodes : public NodeInput, public testing::WithParamInterface<const char*> {};

// The expected tables are cut from the text by column, independently of the program's own reader.
// The node records are taken from the eleventh line on, which holds for files without local axes
// sets, as those would stand between the header and the nodes.
TEST_P(ProgramNodes, TablesAsWritten) {
  const std::string text = kortest::goldenInput(GetParam());
  const std::vector<std::string> L = kortest::splitLines(text);
  const int nsn = std::stoi(L[2].substr(20, 10));
  const int nbs = std::stoi(L[3].substr(10, 10));
  std::vector<int32_t> label, klt, idset, count;
  std::vector<double> x, y, z;
  for (int j = 0; j < nsn; ++j) {
    const std::string& l = L[10 + static_cast<size_t>(j)];
    label.push_back(std::stoi(l.substr(0, 10)));
    x.push_back(std::stod(l.substr(10, 20)));
    y.push_back(std::stod(l.substr(30, 20)));
    z.push_back(std::stod(l.substr(50, 20)));
    klt.push_back(std::stoi(l.substr(70, 5)));
    idset.push_back(std::stoi(l.substr(75, 5)));
    count.push_back(std::stoi(l.substr(80, 5)));
  }
  std::vector<double> springs;
  for (int s = 0; s < nbs; ++s) {
    // Each set takes two lines, so set s starts 2 s lines after the last node. Its second line is
    // left out because these models have three freedoms per node.
    const std::string& l = L[10 + static_cast<size_t>(nsn + 2 * s)];
    for (int k = 0; k < 3; ++k) springs.push_back(std::stod(l.substr(20 * k, 20)));
  }

  ASSERT_EQ(run(text, true), "halted") << summary();
  const EngineState& E = engineState();
  const PointrBlock& P = E.POINTR;
  // The status "halted" goes with the phase having got as far as the element groups: ELEMIN is the
  // one call recorded. A faulty input gives "stopped" instead, and no call.
  EXPECT_EQ(kortest::gPhase.calls, std::vector<std::string>{"ELEMIN"});
  EXPECT_EQ(kortest::gPhase.inpdonAtElemin, 0);
  EXPECT_EQ(intVec(P.LNN, nsn), label);
  EXPECT_EQ(intVec(P.LST, nsn), klt);
  EXPECT_EQ(intVec(P.LDS, nsn), idset);
  // Only large solid models keep the connection counts; the others start a cleared table.
  const bool large = std::stoi(L[2].substr(60, 10)) >= 4;
  // The seventh field of the third line decides this: from 4 on the counts of the file are
  // expected, below that zeros, even though the records carry counts.
  EXPECT_EQ(intVec(P.LCH, nsn), large ? count : std::vector<int32_t>(count.size(), 0));
  // The program keeps the coordinates by component, not by node, so the three columns are joined
  // end to end before the comparison.
  std::vector<double> xyz = x;
  xyz.insert(xyz.end(), y.begin(), y.end());
  xyz.insert(xyz.end(), z.begin(), z.end());
  EXPECT_EQ(realVec(P.LXY, 3 * nsn), xyz);
  EXPECT_EQ(realVec(P.LSP, 3 * nbs), springs);
  // Supports of the program's files are very stiff springs on free freedoms.
  EXPECT_EQ(intVec(P.LID, 3 * nsn), std::vector<int32_t>(3 * static_cast<size_t>(nsn), 2));
  int supported = 0;
  for (int s : klt) supported += s > 0;
  // NROTN counts the nodes that name a support set, not the sets and not the supported freedoms:
  // two nodes on the same set count twice.
  EXPECT_EQ(E.MODSIZ.NROTN, supported);
  // Ten header lines, one line per node and two per spring set. LINECT has to agree with the file,
  // since the error reports name lines by it.
  EXPECT_EQ(E.SOLOPT.LINECT, 10 + nsn + 2 * nbs);

  // The post-processing file holds the same tables.
  EXPECT_EQ(po7(2, nsn), label);
  // Record 3 holds the axes sets and record 4 the support sets, while the node line has them the
  // other way round. Swapping the two would go unnoticed in a model where both columns are equal.
  EXPECT_EQ(po7(3, nsn), idset);
  EXPECT_EQ(po7(4, nsn), klt);
  EXPECT_EQ(po7reals(6, 3 * nsn), xyz);
  EXPECT_EQ(po7reals(8, 3 * nbs), springs);
  EXPECT_NE(listing().find("* SPRING SUPPORT STIFFNESSES *"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Studies, ProgramNodes,
                         testing::Values("plate4_k.inp", "cube10_k.inp", "thin_k.inp"),
                         [](const auto& info) {
                           // A test name may hold letters, digits and underscores but no dot, so
                           // the file name is cut at its first underscore: "plate4_k.inp" gives
                           // "plate4". Two files with the same part before the underscore would
                           // give the same name twice, which the framework refuses.
                           std::string n = info.param;
                           return n.substr(0, n.find('_'));
                         });

// ---- support codes ----

// Three nodes: on a set of rigid values, on a set of soft ones, without a set.
std::string supportModel(int nsolve, int nre) {
  // The fields set are the solver, 3 nodes, 9 as the largest label, 2 support sets and the output
  // level. The labels 4, 9, 7 are out of order on purpose of the tables: these keep the order of
  // the records, as the node listing shows.
  Header h;
  h.a[1] = nsolve;
  h.a[2] = 3;
  h.a[4] = 9;
  h.b[1] = 2;
  h.d[9] = nre;
  return h.text() + nodeLine(4, 0, 0, 0, 1, 0, 2) + nodeLine(9, 1.5, 0, 0, 2, 0, 2) +
         nodeLine(7, 0, 2.25, -1e-3, 0, 0, 2) + springSet({1e50, 2e50, 1e54}) +
         springSet({0.0, 5e48, 1e49});
}

// The limit from which a spring makes a freedom rigid (code 1) depends on the solver. With 0, 2
// and 3 the value 1e50 is already rigid while 1e49 is not; with 5 the value 2e50 still keeps its
// freedom (code 2) and 1e54 does not. A spring of 0 leaves the freedom free, also code 2.
TEST_F(NodeInput, SupportCodesBySolver) {
  struct Case { int nsolve; std::vector<int32_t> id; };
  const Case cases[] = {
      {0, {1, 1, 1, 2, 2, 2, 2, 2, 2}},
      {2, {1, 1, 1, 2, 2, 2, 2, 2, 2}},
      {3, {1, 1, 1, 2, 2, 2, 2, 2, 2}},
      {5, {2, 2, 1, 2, 2, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nsolve);
    fresh();
    ASSERT_EQ(run(supportModel(c.nsolve, 0), true), "halted") << summary();
    EXPECT_EQ(intVec(engineState().POINTR.LID, 9), c.id);
    // Both nodes with a set are counted, also node 9, whose springs make no freedom rigid.
    EXPECT_EQ(engineState().MODSIZ.NROTN, 2);
    EXPECT_EQ(listing().find("NODAL COORDINATES"), std::string::npos);  // output level 0
  }
}

TEST_F(NodeInput, NodeAndSpringListings) {
  // The letters of the CODE column have a limit of their own: 1e50 is listed S and 2e50 R,
  // although for solver 5 both keep the code 2 in the table checked by SupportCodesBySolver. A
  // change to one limit must not be carried over to the other unthinkingly.
  ASSERT_EQ(run(supportModel(5, 2), true), "halted");
  const std::string springs =
      "1\n\n\n"
      "                         ******************************\n"
      "                         *                            *\n"
      "                         * SPRING SUPPORT STIFFNESSES *\n"
      "                         *                            *\n"
      "                         ******************************\n"
      "\n\n"
      " SET NO   TRANS-X     TRANS-Y     TRANS-Z      ROTA-X      ROTA-Y      ROTA-Z       WARP\n"
      " ------------------------------------------------------------------------------------------\n"
      "\n\n"
      "    1         0.1000E+051       0.2000E+051       0.1000E+055\n"
      "    2         0.0000E+000       0.5000E+049       0.1000E+050\n";
  const std::string nodes =
      "1\n\n\n"
      "                            ***********************\n"
      "                            *                     *\n"
      "                            *  NODAL COORDINATES  *\n"
      "                            * SUPPORT  CONDITIONS *\n"
      "                            *                     *\n"
      "                            ***********************\n"
      "\n"
      "                        R = RIGID, S = SPRING, F = FREE\n"
      "\n\n"
      " NODE  X-COORDINATE  Y-COORDINATE  Z-COORDINATE   AXES SET  SPRING SET   CODE\n"
      " ------------------------------------------------------------------------------\n"
      "\n\n"
      "    4  0.00000E+000  0.00000E+000  0.00000E+000       0          1      SRR    \n"
      "    9  0.15000E+001  0.00000E+000  0.00000E+000       0          2      FSS    \n"
      "    7  0.00000E+000  0.22500E+001 -0.10000E-002       0          0      FFF    \n";
  const std::string list = listing();
  EXPECT_NE(list.find(springs + nodes), std::string::npos) << list;
  // The node table also has to be the last thing listed, so nothing may be printed between it and
  // the element groups.
  EXPECT_EQ(list.compare(list.size() - nodes.size(), nodes.size(), nodes), 0);
}

// A general structure has seven freedoms per node: seven spring values on two lines.
TEST_F(NodeInput, SevenFreedomsPerNode) {
  Header h;
  h.a[2] = 1;
  h.a[4] = 1;
  // The value 2 in this field selects the general structure and with it seven freedoms per node;
  // the tests that leave it alone get three.
  h.a[6] = 2;
  h.b[1] = 1;
  h.d[9] = 2;
  ASSERT_EQ(run(h.text() + nodeLine(1, 0, 0, 0, 1, 0, 0) +
                    springSet({1e54, 0, 3.0, 1e50, 1e51, 0, 1e55}),
                true),
            "halted");
  // Only 1e54 and 1e55 give code 1. The springs 3.0, 1e50 and 1e51 and the two zeros leave the
  // freedom in the system, hence five codes of 2.
  EXPECT_EQ(intVec(engineState().POINTR.LID, 7), (std::vector<int32_t>{1, 2, 2, 2, 2, 2, 1}));
  // Read against the spring values: 1e54 R, 0 F, 3.0 S, 1e50 S, 1e51 R, 0 F, 1e55 R. The fifth
  // letter is R although its code above is 2.
  EXPECT_NE(listing().find("      0          1      RFSSRFR\n"), std::string::npos);
}

// With three freedoms the second line of a spring set is passed over unread.
TEST_F(NodeInput, SecondSpringLineUnread) {
  Header h;
  h.a[2] = 1;
  h.a[4] = 1;
  h.b[1] = 1;
  ASSERT_EQ(run(h.text() + nodeLine(1, 0, 0, 0, 1, 0, 0) + fmt("%20.10e%20.10e%20.10e\n", 1e55, 0.0, 1e55) +
                    "   this line is not read\n",
                true),
            "halted")
      << summary();
  EXPECT_EQ(intVec(engineState().POINTR.LID, 3), (std::vector<int32_t>{1, 2, 1}));
  // Ten header lines, one node and both lines of the set. The unread line is still counted;
  // otherwise each later error report would name a line one too low.
  EXPECT_EQ(engineState().SOLOPT.LINECT, 13);
}

// Without support sets every freedom is free, whatever the work array held.
TEST_F(NodeInput, NoSupportSets) {
  for (double& d : work_) d = 1.0e-300;  // words that are no support code
  Header h;
  h.a[2] = 2;
  h.a[4] = 2;
  h.b[1] = 0;
  ASSERT_EQ(run(h.text() + nodeLine(1, 0, 0, 0, 0, 0, 1) + nodeLine(2, 1, 0, 0, 0, 0, 1), true),
            "halted");
  const EngineState& E = engineState();
  // Code 2 has to be written for all six freedoms, because there is no spring set whose values
  // would lead to it.
  EXPECT_EQ(intVec(E.POINTR.LID, 6), std::vector<int32_t>(6, 2));
  EXPECT_EQ(E.MODSIZ.NROTN, 0);
  // Neither the spring sets nor the support set numbers go to the post-processing file.
  EXPECT_EQ(work().intSlice(E.POINTR.LPP, E.IOUNIT.LINDPO)(4), 0);
  // An entry of 0 in the index at LPP means that the record was not written. Records 4 and 8 are
  // the support set numbers and the spring values, as TablesAsWritten reads them.
  EXPECT_EQ(work().intSlice(E.POINTR.LPP, E.IOUNIT.LINDPO)(8), 0);
}

// Version 5 node records carry two integers: the connection counts stay 0.
TEST_F(NodeInput, VersionFiveRecords) {
  std::string v5 = "KORBE  V.5.1\n Five\n";
  // The seventh field is 4, the kind of model that keeps its connection counts. The zeros expected
  // below therefore come from the version of the file and not from the kind of model.
  v5 += fmt("%10d%10d%10d%10d%10d%10d%10d\n", 2, 2, 2, 1, 2, 1, 4);
  v5 += fmt("%10d%10d%10d%10d%10d%10d\n", 1, 0, 0, 1, 0, 0);
  v5 += fmt("%10d%10d%10d%20.7e%11.3e%11.3e%8.4f\n", 1, 0, 0, 1e-40, 1e-6, 1e-8, 1.0);
  v5 += "    1   -1    1    1    0   20    0    0    1    0    0    0    0    0    1\n";
  v5 += fmt("%20.8e%20.8e%20.8e\n", 1e-3, 1.0, 1.0);
  // Ends in an empty line, which is the tenth of the header; without it the first node record
  // would be taken for header text.
  v5 += "    0    1    0    5   50    0\n    0    0    0    0    0    0    0\n\n";
  ASSERT_EQ(run(v5 + nodeLine(1, 0, 0, 0, 0, 0, 13) + nodeLine(2, 1, 0, 0, 0, 0, 14), true),
            "halted")
      << summary();
  // The records do carry 13 and 14 in the columns of the count, so a reader that took them in
  // spite of the version would fail here.
  EXPECT_EQ(intVec(engineState().POINTR.LCH, 2), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(intVec(engineState().POINTR.LNN, 2), (std::vector<int32_t>{1, 2}));
}

// ---- local axes ----

TEST_F(NodeInput, LocalAxesSets) {
  // The sets stand before the node records, and a node may name them in any order: node 1 takes
  // set 2 and node 2 set 1.
  Header h;
  h.a[2] = 2;
  h.a[4] = 2;
  h.b[1] = 0;
  h.b[2] = 2;
  ASSERT_EQ(run(h.text() + axesSet(1, 0, 0, 0, 2, 0) + axesSet(0, 0, 3, 1, 0, 0) +
                    nodeLine(1, 0, 0, 0, 0, 2, 1) + nodeLine(2, 1, 0, 0, 0, 1, 1),
                true),
            "halted")
      << summary();
  // Nine cosines per set, axis after axis. The given axes are scaled to length 1, so (0, 2, 0)
  // becomes (0, 1, 0), and the third is the cross product of the first two: in set 2, (0, 0, 1) x
  // (1, 0, 0) = (0, 1, 0).
  const std::vector<double> want = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0};
  EXPECT_EQ(realVec(engineState().POINTR.LDC, 18), want);
  EXPECT_EQ(po7reals(7, 18), want);
  EXPECT_EQ(intVec(engineState().POINTR.LDS, 2), (std::vector<int32_t>{2, 1}));
  // Ten header lines, two sets of two lines and two nodes.
  EXPECT_EQ(engineState().SOLOPT.LINECT, 16);
  const std::string axes =
      "1\n\n\n"
      "                              *******************\n"
      "                              *                 *\n"
      "                              * LOCAL AXES SETS *\n"
      "                              *                 *\n"
      "                              *******************\n"
      "\n"
      "                                  LOCAL  1-2-3\n"
      "                                  GLOBAL X-Y-Z\n"
      "\n\n"
      " SET NO    1-X     1-Y     1-Z     2-X     2-Y     2-Z     3-X     3-Y     3-Z\n"
      " -------------------------------------------------------------------------------\n"
      "\n\n"
      "    1     1.0000  0.0000  0.0000  0.0000  1.0000  0.0000  0.0000  0.0000  1.0000\n"
      "    2     0.0000  0.0000  1.0000  1.0000  0.0000  0.0000  0.0000  1.0000  0.0000\n";
  EXPECT_NE(listing().find(axes), std::string::npos) << listing();
}

// Two axes must span a right angle and have a length. The first case encloses 45 degrees, the
// second has a good set 1 followed by nearly parallel axes, which shows that the set number is
// reported, and the third has an axis without direction.
TEST_F(NodeInput, AxesThatAreNoFrame) {
  struct Case { const char* name; std::string sets; const char* context; };
  const Case cases[] = {
      {"NotOrthogonal", axesSet(1, 0, 0, 1, 1, 0), "DIRECTION COSINE SET 1"},
      {"SecondSet", axesSet(1, 0, 0, 0, 1, 0) + axesSet(0, 1, 0, 0, 1, 1e-3),
       "DIRECTION COSINE SET 2"},
      {"ZeroAxis", axesSet(0, 0, 0, 1, 0, 0), "DIRECTION COSINE SET 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    Header h;
    h.a[2] = 1;
    h.a[4] = 1;
    h.b[1] = 0;
    h.b[2] = 2;
    // The header announces two sets, so a good set follows the faulty one to fill the count. The
    // run must end at the faulty set and not for want of lines.
    EXPECT_EQ(run(h.text() + c.sets + axesSet(1, 0, 0, 0, 1, 0) + nodeLine(1, 0, 0, 0, 0, 0, 0)),
              "stopped");
    EXPECT_NE(summary().find("*    ERROR NO.  11    *"), std::string::npos) << summary();
    EXPECT_NE(summary().find(std::string("INPUT OF ") + c.context), std::string::npos);
  }
  // Axes within the tolerance of a right angle are accepted.
  fresh();
  Header h;
  h.a[2] = 1;
  h.a[4] = 1;
  h.b[1] = 0;
  h.b[2] = 1;
  // The cosine between these axes is 5e-7, small enough to pass, unlike the slanted pairs above.
  EXPECT_EQ(run(h.text() + axesSet(1, 0, 0, 5e-7, 1, 0) + nodeLine(1, 0, 0, 0, 0, 1, 0), true),
            "halted");
}

// ---- damaged node sections ----

TEST_F(NodeInput, DamagedNodeSections) {
  // Both are printed by `nodeLine` as "nan" and "inf", which the reader takes as numbers. They are
  // refused by the check of the value, with an error box, and not as unreadable text.
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::string n1 = nodeLine(1, 0, 0, 0, 1, 0, 2);
  const std::string n2 = nodeLine(2, 1, 0, 0, 0, 0, 2);
  const std::string n3 = nodeLine(3, 2, 0, 0, 0, 0, 2);
  const std::string set = springSet({1e49, 1e49, 1e49});
  struct Case {
    const char* name;
    std::string nodes;  // the three node records and what follows them
    const char* box;    // the error box, or the bracket of the input-error report
    std::string named;  // what the report names
    int line;           // the line it names
  };
  const Case cases[] = {
      {"LabelZero", n1 + nodeLine(0, 1, 0, 0, 0, 0, 2) + n3 + set, "ERROR NO.   2",
       "LABEL 0 OUTSIDE 1 .. 3", 12},
      {"LabelAboveMaximum", n1 + n2 + nodeLine(4, 2, 0, 0, 0, 0, 2) + set, "ERROR NO.   2",
       "LABEL 4 OUTSIDE 1 .. 3", 13},
      {"NegativeLabel", nodeLine(-1, 0, 0, 0, 1, 0, 2) + n2 + n3 + set, "ERROR NO.   2",
       "LABEL -1 OUTSIDE 1 .. 3", 11},
      {"Duplicate", n1 + n2 + nodeLine(1, 2, 0, 0, 0, 0, 2) + set, "ERROR NO.   2",
       "LABEL 1 GIVEN TWICE, ALSO ON LINE 11", 13},
      {"SupportSetAboveCount", n1 + nodeLine(2, 1, 0, 0, 2, 0, 2) + n3 + set, "ERROR NO.   1",
       "SUPPORT SET 2 OF NODE 2 OUTSIDE 0 .. 1", 12},
      {"NegativeSupportSet", n1 + nodeLine(2, 1, 0, 0, -1, 0, 2) + n3 + set, "ERROR NO.   1",
       "SUPPORT SET -1 OF NODE 2 OUTSIDE 0 .. 1", 12},
      {"AxesSetAboveCount", n1 + n2 + nodeLine(3, 2, 0, 0, 0, 1, 2) + set, "ERROR NO.  10",
       "LOCAL AXES SET 1 OF NODE 3 OUTSIDE 0 .. 0", 13},
      {"NegativeCount", n1 + nodeLine(2, 1, 0, 0, 0, 0, -4) + n3 + set, "ERROR NO.   1",
       "CONNECTION COUNT -4 OF NODE 2 IS NEGATIVE", 12},
      {"CoordinateNotANumber", n1 + nodeLine(2, 1, kNan, 0, 0, 0, 2) + n3 + set, "ERROR NO.   1",
       "Y-COORDINATE OF NODE 2 = NAN, NOT A FINITE NUMBER", 12},
      {"InfiniteCoordinate", n1 + n2 + nodeLine(3, 2, 0, -kInf, 0, 0, 2) + set, "ERROR NO.   1",
       "Z-COORDINATE OF NODE 3 = -INF, NOT A FINITE NUMBER", 13},
      {"TruncatedSection", n1 + n2, "[NODEIN- 12]", " Problem reading nodal information", 13},
      {"UnreadableCoordinate", n1 + n2.substr(0, 25) + "x" + n2.substr(26) + n3 + set,
       "[NODEIN- 12]", " Problem reading nodal information", 12},
      {"TruncatedSpringSet", n1 + n2 + n3 + set.substr(0, 61), "[NODEIN- 13]",
       " Problem reading spring stiffnesses (2 lines)", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    Header h;
    // Three nodes and 3 as the largest label give the range 1 .. 3 in the messages, one support
    // set gives 0 .. 1, and no axes set gives 0 .. 0. The 4 selects a model that keeps connection
    // counts, so that a negative count matters.
    h.a[2] = 3;
    h.a[4] = 3;
    h.a[6] = 4;
    h.b[1] = 1;
    EXPECT_EQ(run(h.text() + c.nodes), "stopped");
    const std::string sum = summary();
    EXPECT_NE(sum.find(c.box), std::string::npos) << sum;
    EXPECT_NE(sum.find(c.named), std::string::npos) << sum;
    // Faults in reading are reported under a bracketed place and give the line as "line #"; values
    // that were read but refused come in an error box and name the node record. The first
    // character of `box` tells which wording to expect.
    const bool inputError = c.box[0] == '[';
    const std::string line = inputError ? fmt(" Problem in the input file at line #%10d", c.line)
                                        : fmt("NODE RECORD (LINE %d)", c.line);
    EXPECT_NE(sum.find(line), std::string::npos) << sum;
    // The element groups must not be reached with a faulty node section.
    EXPECT_TRUE(kortest::gPhase.calls.empty());
  }
}

// Sections long enough to be parsed by the team, in blocks: the records are still taken in
// order, so the first faulty record is the one named, whether its fault is a value that
// cannot be read or one that is refused, and a section that ends early is named at its end.
TEST_F(NodeInput, LongNodeSectionsNameTheFirstFault) {
  constexpr int kNodes = 19000;  // a block of 16384 records and part of a second
  auto section = [&](int unreadable, int refused, int count) {
    std::string t;
    for (int j = 1; j <= count; ++j) {
      std::string l = nodeLine(j, 0.5 * j, -0.25 * j, 1e-3 * j, 0, j == refused ? 3 : 0, 2);
      if (j == unreadable) l[25] = 'x';
      t += l;
    }
    return t;
  };
  struct Case {
    const char* name;
    int unreadable, refused, count;
    bool readError;  // the report is the read error (else the refused axes set)
    int line;
  };
  // The first two cases put one fault in each block and swap their kinds, so reporting a read
  // error before looking at earlier records would fail the first. In the last case 16500 records
  // are present, and the report names the line after them, 10 + 16501.
  const Case cases[] = {
      {"RefusedBeforeUnreadable", 17000, 3000, kNodes, false, 10 + 3000},
      {"UnreadableBeforeRefused", 3000, 17000, kNodes, true, 10 + 3000},
      {"UnreadableInLastBlock", 18999, 0, kNodes, true, 10 + 18999},
      {"SectionEndsInSecondBlock", 0, 0, 16500, true, 10 + 16501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    Header h;
    h.a[2] = kNodes;
    h.a[4] = kNodes;
    h.b[1] = 0;
    EXPECT_EQ(run(h.text() + section(c.unreadable, c.refused, c.count)), "stopped");
    const std::string sum = summary();
    const std::string line = c.readError ? fmt(" Problem in the input file at line #%10d", c.line)
                                         : fmt("NODE RECORD (LINE %d)", c.line);
    EXPECT_NE(sum.find(line), std::string::npos) << sum;
    // The other kind of report must be absent, so a second fault further down does not add a
    // message of its own.
    EXPECT_EQ(sum.find("Problem in the input file") != std::string::npos, c.readError) << sum;
  }
  // A whole section: every record where it belongs.
  fresh();
  Header h;
  h.a[2] = kNodes;
  h.a[4] = kNodes;
  h.b[1] = 0;
  ASSERT_EQ(run(h.text() + section(0, 0, kNodes), true), "halted") << summary();
  const PointrBlock& P = engineState().POINTR;
  const std::vector<int32_t> label = intVec(P.LNN, kNodes);
  const std::vector<double> xyz = realVec(P.LXY, 3 * kNodes);
  // The first and last record, and the two on either side of the block boundary, where a wrong
  // offset of the second block would show.
  for (int j : {1, 16384, 16385, kNodes}) {
    EXPECT_EQ(label[j - 1], j);
    EXPECT_EQ(xyz[j - 1], 0.5 * j);
    EXPECT_EQ(xyz[kNodes + j - 1], -0.25 * j);
    // Multiples of 0.5 and 0.25 survive the twelve printed digits exactly and are compared exactly
    // above; 1e-3 j may differ in its last bits after printing and reading.
    EXPECT_DOUBLE_EQ(xyz[2 * kNodes + j - 1], 1e-3 * j);
  }
  EXPECT_EQ(engineState().SOLOPT.LINECT, 10 + kNodes);
}

// ---- imperfection modes ----

class Imperfection : public NodeInput {
 protected:
  // Two nodes; the scale factors of the modes on the imperfection record.
  std::string model(double s1, double s2, double s3) {
    Header h;
    h.a[0] = -1;
    h.a[2] = 2;
    h.a[4] = 6;
    h.b[1] = 0;
    h.impscl[0] = s1;
    h.impscl[1] = s2;
    h.impscl[2] = s3;
    return h.text() + nodeLine(5, 1.0, 2.0, 3.0, 0, 0, 1) + nodeLine(6, -1.0, 0.5, 0.0, 0, 0, 1);
  }
  // A mode file of `modes` modes; mode k moves node i by (k, 10 i, -k i).
  void modeFile(int modes, int badIndexAt = 0) {
    // Nodes are named by their position 1 and 2, not by the labels 5 and 6 of the model. With
    // `badIndexAt` the record of that node carries the other node's number, so 2 gives the
    // sequence 1, 1.
    std::string t;
    for (int k = 1; k <= modes; ++k) {
      t += fmt("%20.10e\n", 1.0 / k);
      for (int i = 1; i <= 2; ++i)
        t += fmt("%10d%20.10e%20.10e%20.10e\n", i == badIndexAt ? 3 - i : i, 1.0 * k, 10.0 * i,
                 -1.0 * k * i);
    }
    kortest::spit(file("job.pfc"), t);
  }
};

TEST_F(Imperfection, FirstRunCreatesTheModeFile) {
  // The run goes from IMPRUN 0 to 1 and leaves the mode file open on unit 21. The scale factors do
  // not move any node yet, there being no modes to add.
  ASSERT_EQ(run(model(0.0, 0.0, 0.002), true), "halted") << summary();
  EXPECT_EQ(engineState().MODSIZ.IMPRUN, 1);
  EXPECT_TRUE(exists("job.pfc"));
  unitio::UnitInfo info;
  ASSERT_EQ(unitio::unitInquire(21, info), 0);
  EXPECT_TRUE(info.opened);
}

TEST_F(Imperfection, SecondRunAddsTheScaledModes) {
  modeFile(2);
  // Puts the state in which a first run leaves the program, so that this run is taken for the
  // second one.
  engineState().MODSIZ.IMPRUN = 1;
  ASSERT_EQ(run(model(0.0, 0.5, 0.0), true), "halted") << summary();
  EXPECT_EQ(engineState().MODSIZ.IMPRUN, 2);
  // Mode 1 counts 0 times, mode 2 half: node 1 moves (1, 5, -1), node 2 (1, 10, -2).
  const std::vector<double> want = {2.0, 0.0, 7.0, 10.5, 2.0, -2.0};
  // In component order: x = 1 + 1 and -1 + 1, y = 2 + 5 and 0.5 + 10, z = 3 - 1 and 0 - 2. The
  // number heading each mode, 1/k, is not a factor: with it mode 2 would move node 1 by 0.5 in x
  // and not by 1.
  EXPECT_EQ(realVec(engineState().POINTR.LXY, 6), want);
  EXPECT_EQ(po7reals(6, 6), want);
  // The mode file is no line of the input.
  EXPECT_EQ(engineState().SOLOPT.LINECT, 13);
}

TEST_F(Imperfection, DamagedOrMissingModeFile) {
  struct Case { const char* name; int modes, bad; const char* id; };
  // Code 200500 stands for a file that cannot be opened, 200510 for one that cannot be read as
  // expected. Negative `modes` write no modes: -1 leaves the file out and -2 makes a single line
  // of 100000 digits. Factors for two modes are given, so a file of one is too short.
  const Case cases[] = {
      {"Missing", -1, 0, "200500"},
      {"OutOfOrder", 2, 2, "200510"},
      {"TooFewModes", 1, 0, "200510"},
      {"NoLineEnds", -2, 0, "200510"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    if (c.modes >= 0) modeFile(c.modes, c.bad);
    if (c.modes == -2) kortest::spit(file("job.pfc"), std::string(100000, '1'));
    engineState().MODSIZ.IMPRUN = 1;
    testing::internal::CaptureStdout();
    const std::string how = run(model(0.1, 0.2, 0.0), true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(how, "stopped");
    EXPECT_NE(out.find(std::string(c.id) + "\n1\n" + file("job.pfc") + "\n0\n"), std::string::npos)
        << out;
    // A line longer than a read takes is named with its file and number.
    const std::string longLine = "line 1 of \"" + file("job.pfc") + "\" is longer than 65536";
    // This message belongs to the overlong line alone; the other cases must not show it.
    EXPECT_EQ(summary().find(longLine) != std::string::npos, c.modes == -2) << summary();
  }
}

// ---- nodal fields from a file ----

// Three nodes; field k gives node i the values (k i, -i, 0.25 k) under the factor fac[k].
std::string fieldFile(const std::vector<double>& fac, int badIndexAt = 0) {
  std::string t;
  for (size_t k = 1; k <= fac.size(); ++k) {
    // Unlike the number heading a buckling mode, this one multiplies the whole field when NDREAD
    // adds it.
    t += fmt("%20.10e\n", fac[k - 1]);
    for (int i = 1; i <= 3; ++i)
      t += fmt("%10d%20.10e%20.10e%20.10e\n", i == badIndexAt ? 3 : i, 1.0 * k * i, -1.0 * i,
               0.25 * k);
  }
  return t;
}

TEST_F(NodeInput, NdreadAddsTheScaledFields) {
  const std::vector<double> fac = {2.0, -0.5, 4.0};
  kortest::spit(file("fields.dat"), fieldFile(fac));
  // With 7 the result is that of 3 fields and the run goes on, so the count asked for is limited
  // to three. With 0 the vectors must stay as they are and the file must still end up closed.
  for (int nfld : {0, 1, 2, 3, 7}) {
    SCOPED_TRACE(nfld);
    double v1[3] = {1.0, 1.0, 1.0}, v2[3] = {0.0, 0.0, 0.0}, v3[3] = {-1.0, 0.0, 1.0};
    NDREAD(31, file("fields.dat"), nfld, 3, v1, v2, v3);
    for (int i = 1; i <= 3; ++i) {
      // The sums start from the values the vectors held, since NDREAD adds to them. For two fields
      // and node 1: w1 = 1 + 2 - 1 = 2, w2 = -2 + 0.5 = -1.5, w3 = -1 + 0.5 - 0.25 = -0.75.
      double w1 = 1.0, w2 = 0.0, w3 = i - 2.0;
      for (int k = 1; k <= std::min(nfld, 3); ++k) {
        w1 += fac[k - 1] * k * i;
        w2 += fac[k - 1] * -i;
        w3 += fac[k - 1] * 0.25 * k;
      }
      EXPECT_DOUBLE_EQ(v1[i - 1], w1) << "node " << i;
      EXPECT_DOUBLE_EQ(v2[i - 1], w2) << "node " << i;
      EXPECT_DOUBLE_EQ(v3[i - 1], w3) << "node " << i;
    }
    unitio::UnitInfo info;
    ASSERT_EQ(unitio::unitInquire(31, info), 0);
    EXPECT_FALSE(info.opened) << "the file is closed after reading";
  }
}

TEST_F(NodeInput, NodalFieldFilesThatStop) {
  struct Case { const char* name; std::string text; bool create; int nfld; const char* id; };
  // OutOfOrder gives the second record the number 3, so the sequence is 1, 3, 3. TooFewFields asks
  // for a second field after the file has ended.
  const Case cases[] = {
      {"Missing", "", false, 1, "200500"},
      {"OutOfOrder", fieldFile({1.0}, 2), true, 1, "200510"},
      {"TooFewFields", fieldFile({1.0}), true, 2, "200510"},
      {"NotANumber", "   factor\n", true, 1, "200510"},
  };
  const kortest::RawMessages raw;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = file(std::string(c.name) + ".dat");
    if (c.create) kortest::spit(name, c.text);
    double v[9] = {};
    testing::internal::CaptureStdout();
    // The one array serves as the three component vectors of three nodes each, at offsets 0, 3 and
    // 6.
    EXPECT_THROW(NDREAD(31, name, c.nfld, 3, v, v + 3, v + 6), EngineStop);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string(c.id) + "\n1\n" + name + "\n0\n"), std::string::npos) << out;
  }
}

TEST_F(NodeInput, NewuniOpensANewFile) {
  kortest::spit(file("out.dat"), "old contents\n");
  NEWUNI(32, file("out.dat"));
  unitio::UnitInfo info;
  ASSERT_EQ(unitio::unitInquire(32, info), 0);
  ASSERT_TRUE(info.opened);
  ASSERT_EQ(unitio::unitWriteLine(32, "new"), 0);
  // The unit is closed before the file is compared, so that the line is on disk. The old contents
  // must be gone entirely, not overwritten in part.
  unitio::unitClose(32);
  EXPECT_EQ(kortest::slurp(file("out.dat")), "new\n");

  const std::string bad = file("no/such/dir/out.dat");
  const kortest::RawMessages raw;
  testing::internal::CaptureStdout();
  // A directory that does not exist makes the opening fail, with the same code 200500 as a missing
  // input file.
  EXPECT_THROW(NEWUNI(32, bad), EngineStop);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("200500\n1\n" + bad + "\n0\n"), std::string::npos) << out;
}

}  // namespace

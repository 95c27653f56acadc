// The input-phase driver: the order of the readers and of the equation system's set-up by
// model case, the run-mode adjustment, the eigenvalue warnings and their resets, the times
// and the completion flag.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "input/inphas.h"
#include "input/tests/phasefix.h"

namespace {

using kortest::fmt;
using kortest::gPhase;
using kortest::Header;
using Calls = std::vector<std::string>;

// A model of `nsn` nodes without supports in `neg` element groups, after the header `h`.
std::string model(Header h, int nsn = 4, int neg = 1) {
  h.a[2] = nsn;
  h.a[4] = nsn;
  h.b[0] = neg;
  h.b[1] = 0;
  std::string t = h.text();
  for (int i = 1; i <= nsn; ++i)
    t += fmt("%10d%20.11e%20.11e%20.11e%5d%5d%5d\n", i, 1.0 * i, 0.0, 0.0, 0, 0, 3);
  return t;
}

class Phase : public kortest::InputPhase {};

struct Case {
  const char* name;
  std::function<void(Header&)> change;
  int mcon, lastType;
  Calls calls;
};

class SetUpOrder : public kortest::InputPhase, public testing::WithParamInterface<Case> {};

TEST_P(SetUpOrder, ByCase) {
  const Case& c = GetParam();
  Header h;
  c.change(h);
  gPhase.mcon = c.mcon;
  gPhase.lastType = c.lastType;
  ASSERT_EQ(run(model(h)), "done") << summary() << screen();
  EXPECT_EQ(gPhase.calls, c.calls);
  EXPECT_EQ(engineState().MODSIZ.INPDON, 1);
}

const Case kCases[] = {
    {"SkylineWithoutRenumbering",
     [](Header& h) { h.a[1] = 0; h.a[6] = 2; }, 2, 10,
     {"ELEMIN", "EQNUM0", "LMSKYL", "MHTOUT", "STOSIZ", "BLKOUT", "LOADIN"}},
    {"SkylineRenumbered",
     [](Header& h) { h.a[1] = 0; h.a[6] = 2; }, 3, 10,
     {"ELEMIN", "GPSREN", "EQNUM0", "LMSKYL", "MHTOUT", "STOSIZ", "BLKOUT", "LOADIN"}},
    {"SkylineSpaceFrame",
     [](Header& h) { h.a[1] = 0; h.a[6] = 2; }, 2, 5,
     {"ELEMIN", "GPSREN", "EQNUM0", "LMSKYL", "MHTOUT", "STOSIZ", "BLKOUT", "LOADIN"}},
    {"PreconditionedCg",
     [](Header& h) { h.a[1] = 1; h.a[6] = 2; }, 3, 10,
     {"ELEMIN", "GPSREN", "SPSTRU", "SPINDX", "LOADIN"}},
    {"JacobiCgNeverRenumbers",
     [](Header& h) { h.a[1] = 2; }, 20, 5, {"ELEMIN", "SPSTRU", "SPCNT1", "LOADIN"}},
    {"SolverFamilyLargeSolid",
     [](Header& h) { h.a[1] = 5; h.a[6] = 4; }, 20, 10, {"ELEMIN", "SPSTRU", "SPCNT2", "LOADIN"}},
    {"ConstraintsLargeSolid",
     [](Header& h) { h.a[1] = 5; h.a[6] = 4; h.b[5] = 6; }, 20, 10,
     {"MPCMEM 1", "MPCINP 2", "MPCMEM 2", "ELEMIN", "SMNCON", "MPCMEM 3", "EQNUM1", "LMBILD",
      "MPCMEM 4", "SMZONE", "MPCMEM 5", "SSZONE", "MPCMEM 6", "SPCNT3", "MPCMEM 7", "EQSHFT 12 1",
      "LOADIN"}},
    {"ConstraintsSolidRecordCount",
     [](Header& h) { h.a[1] = 2; h.b[5] = 7; }, 20, 10,
     {"MPCMEM 1", "MPCINP 2", "MPCMEM 2", "ELEMIN", "SMNTAB", "MPCMEM 3", "EQNUM2", "LMBILD",
      "MPCMEM 4", "SMZON2", "MPCMEM 5", "SSZON2", "MPCMEM 6", "SPFILL", "MPCMEM 7", "EQSHFT 12 1",
      "LOADIN"}},
    {"ConstraintsGeneralStructure",
     [](Header& h) { h.a[1] = 1; h.a[6] = 1; h.b[5] = 7; }, 20, 10,
     {"MPCMEM 1", "MPCINP 1", "MPCMEM 2", "ELEMIN", "SMNTAB", "MPCMEM 3", "GPSREN", "EQNUM2",
      "LMBILD", "MPCMEM 4", "SMZON2", "MPCMEM 5", "SSZON2", "MPCMEM 6", "SPFILL", "MPCMEM 7",
      "EQSHFT 28 1", "LOADIN"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SetUpOrder, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The order list of the sparse set-up is the identity; the skyline renumbering's result is
// what the numbering gets.
TEST_F(Phase, NodeOrderList) {
  Header h;
  h.a[1] = 2;
  gPhase.mcon = 5;
  ASSERT_EQ(run(model(h, 4)), "done");
  const EngineState& E = engineState();
  // The list lies behind the connection table of MCON columns.
  const F1<int32_t> order = work().intSlice(E.POINTR.LCH + 5 * 4, 4);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(order(i), i);
  EXPECT_NE(summary().find(" MCON 5\n"), std::string::npos) << summary();
}

// ---- run mode ----

TEST_F(Phase, RunModeAdjustment) {
  struct Mode {
    const char* name;
    std::function<void(Header&)> change;
    int nlt;
    int nstep, nltAfter, modex;
  };
  const Mode cases[] = {
      {"StaticLoadCasesAreLinear", [](Header& h) { h.a[0] = 3; h.b[3] = 3; h.d[0] = 4; }, 1, 1, 0, 2},
      {"LinearBucklingOneStep", [](Header& h) { h.d[0] = 0; h.f[0] = 2; h.f[2] = 1; h.f[3] = 3; }, 0, 1, 0, 2},
      {"LinearBucklingKeepsSteps", [](Header& h) { h.d[0] = 5; h.f[0] = 2; h.f[2] = 1; h.f[3] = 3; }, 0, 5, 0, 2},
      {"GeometricGroupNonlinear", [](Header& h) { h.a[0] = 2; }, 2, 1, 2, 3},
      {"LinearGroupsStatic", [](Header& h) { h.a[0] = 3; }, 0, 1, 0, 2},
      {"DynamicKeepsMode", [](Header& h) { h.a[0] = 3; h.g[2] = 2; h.h[2] = 0.5; h.h[3] = 0.25; }, 0, 1, 0, 3},
  };
  for (const Mode& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    Header h;
    h.a[1] = 2;
    c.change(h);
    gPhase.nlt = c.nlt;
    ASSERT_EQ(run(model(h)), "done") << summary();
    const EngineState& E = engineState();
    EXPECT_EQ(E.SOLCTL.NSTEP, c.nstep);
    EXPECT_EQ(E.SOLCTL.NLT, c.nltAfter);
    EXPECT_EQ(E.MODSIZ.MODEX, c.modex);
  }
}

// ---- eigenvalue warnings ----

TEST_F(Phase, MoreRootsThanEquations) {
  Header h;
  h.a[1] = 2;
  h.f[0] = 1;
  h.f[2] = 20;
  h.f[3] = 20;
  ASSERT_EQ(run(model(h)), "done") << summary();
  const EngineState& E = engineState();
  ASSERT_EQ(E.MODSIZ.NEQ, 12);
  const std::string sum = summary();
  EXPECT_NE(sum.find("WARNING: TOO MANY ROOTS (max =     12), NROOT RESET TO  12"),
            std::string::npos) << sum;
  EXPECT_NE(sum.find("WARNING: TOO MANY ITERATION VECTORS (max =     12), NC RESET TO  12"),
            std::string::npos);
  EXPECT_NE(sum.find("INPUT OF EIGENVALUE PARAMETERS"), std::string::npos);
  EXPECT_NE(listing().find("NC RESET TO  12"), std::string::npos);
  EXPECT_EQ(E.EIGCTL.NROOT, 12);
  EXPECT_EQ(E.EIGCTL.NC, 12);
  EXPECT_EQ(E.EIGCTL.NNC, 78);
}

// ---- times and the completion flag ----

TEST_F(Phase, TimesAccumulate) {
  Header h;
  h.a[1] = 2;
  ASSERT_EQ(run(model(h)), "done");
  EngineState& E = engineState();
  const double first = E.TIMES(6);
  double stages = 0.0;
  for (int k = 1; k <= 5; ++k) {
    EXPECT_GE(E.TIMES(k), 0.0);
    stages += E.TIMES(k);
  }
  EXPECT_GE(first, 0.0);
  EXPECT_LE(stages, first + 1e-9);
  EXPECT_EQ(gPhase.inpdonAtElemin, 0);
  EXPECT_EQ(E.MODSIZ.INPDON, 1);
  // A second phase adds to the times held, and runs with the flag cleared.
  gPhase.calls.clear();
  ASSERT_EQ(run(model(h)), "done");
  EXPECT_GE(E.TIMES(6), first);
  EXPECT_EQ(gPhase.inpdonAtElemin, 0);
  // The run heading's date and time were taken.
  EXPECT_NE(E.RUNDAT.RTIME.view().find(':'), std::string::npos);
}

}  // namespace

// ---- the program's own files, with the element groups and the equation system ----

class ProgramPhase : public Phase, public testing::WithParamInterface<const char*> {};

// Up to the load cases with the real element-group input and sparse set-up: every node is
// used by an element and every support of the program is a stiff spring, so each node has
// three equations, numbered node by node, and the equation table goes to the post-processing
// file.
TEST_P(ProgramPhase, ElementGroupsAndEquations) {
  setInputPhaseCallsForTest(nullptr);
  InputPhaseCalls calls = inputPhaseCalls();
  calls.loadin = kortest::phasedoubles::loadin;
  setInputPhaseCallsForTest(&calls);
  const std::string text = kortest::goldenInput(GetParam());
  ASSERT_EQ(run(text), "done") << summary() << screen();
  const EngineState& E = engineState();
  const int nsn = E.MODSIZ.NSN;
  ASSERT_EQ(E.MODSIZ.NEQ, 3 * nsn);
  std::vector<int32_t> id(3 * static_cast<size_t>(nsn));
  for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<int32_t>(i + 1);
  EXPECT_EQ(po7(5, 3 * nsn), id);
  EXPECT_EQ(gPhase.calls, Calls{"LOADIN"});
  EXPECT_GT(E.MODSIZ.NNZ, 3 * nsn);
  EXPECT_EQ(E.MODSIZ.INPDON, 1);
}

INSTANTIATE_TEST_SUITE_P(Studies, ProgramPhase,
                         testing::Values("plate4_k.inp", "cube10_k.inp", "thin_k.inp"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('_'));
                         });

// A file without element groups stops at its control records: no reader after them runs.
TEST_F(Phase, NoElementGroupsStop) {
  setInputPhaseCallsForTest(nullptr);
  InputPhaseCalls calls = inputPhaseCalls();
  calls.loadin = kortest::phasedoubles::loadin;
  setInputPhaseCallsForTest(&calls);
  ASSERT_EQ(run(model(Header{}, 4, 0)), "stopped") << summary() << screen();
  EXPECT_NE(summary().find("NEG = 0, AT LEAST ONE ELEMENT GROUP IS NEEDED"), std::string::npos)
      << summary();
  EXPECT_EQ(gPhase.calls, Calls{});
}

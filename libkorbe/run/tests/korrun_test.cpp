// The engine's top routine on a cube of the program's own kind: the listing and summary of a
// normal run with the run summary and the completion line, keeping or deleting the scratch
// files, the restart run up to its menu, the large-deflection switch after a buckling
// analysis, the second run of a two-run imperfection analysis; and the run summary itself.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/randio.h"
#include "run/rstfil.h"
#include "run/runseq.h"
#include "run/tests/runfix.h"
#include "control/workarr.h"
#include "solution/tests/soldoubles.h"
#include "testsupport/tempdir.h"

namespace {

using kortest::countOf;
using kortest::gLoad;

const std::regex kCompleted(
    R"(\n\n\n ?\*\* KORBE EXECUTION COMPLETED :  CPU TIME = *[0-9]+\.[0-9]{2} SECS \*\*\n\n\n)");

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The value lines of message `id` among raw message records: "id", the string count and
// strings, the value count and values.
std::vector<std::string> valuesOf(const std::string& records, int id) {
  std::vector<std::string> lines = kortest::splitLines(records);
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    if (lines[i] != std::to_string(id)) continue;
    size_t j = i + 1;
    const int nstr = std::stoi(lines[j]);
    j += 1 + static_cast<size_t>(nstr);
    if (j >= lines.size()) break;
    const int nval = std::stoi(lines[j]);
    return std::vector<std::string>(lines.begin() + static_cast<long>(j) + 1,
                                    lines.begin() + static_cast<long>(j) + 1 + nval);
  }
  return {};
}
bool hasMessage(const std::string& records, int id) {
  return has("\n" + records, "\n" + std::to_string(id) + "\n");
}

class Run : public kortest::EngineRun {
 protected:
  std::vector<std::string> scratchLeft() const {
    std::vector<std::string> left;
    for (const char* f : {"job.rs7", "job.po7", "job.el7", "job.lo7", "job.kf7", "job.ke7"})
      if (exists(f)) left.push_back(f);
    return left;
  }
};

TEST_F(Run, NormalRunListsTheInputTheSummaryAndTheCompletion) {
  line(6) = kortest::withField(line(6), 10, 5, 2);  // NRE 2: the node listing too
  ASSERT_EQ(run(), "done") << screen();
  const std::string out = listing();
  const std::string jsu = summary();

  // The heading, the control echo, the node and group listings, in this order.
  const size_t heading = out.find("K  O  R  B  E");
  const size_t control = out.find("* STRUCTURE CONTROL VARIABLES *");
  const size_t nodes = out.find("*  NODAL COORDINATES  *");
  const size_t groups = out.find("* CONTROL  INFORMATION *");
  const size_t total = out.find("* TOTAL SYSTEM DATA *");
  ASSERT_NE(heading, std::string::npos);
  ASSERT_NE(control, std::string::npos);
  ASSERT_NE(nodes, std::string::npos);
  ASSERT_NE(groups, std::string::npos);
  ASSERT_NE(total, std::string::npos);
  EXPECT_LT(heading, control);
  EXPECT_LT(control, nodes);
  EXPECT_LT(nodes, groups);
  EXPECT_LT(groups, total);
  EXPECT_EQ(countOf(out, "* CONTROL  INFORMATION *"), 24);
  EXPECT_TRUE(has(out, " LOAD INPUT OF THE RUN WITH IMPRUN 0"));

  // The run summary of a run with the solver family: one solver line, the eigenvalue and
  // plotting sections with zero counts.
  EXPECT_TRUE(has(out, "              NUMBER OF EQUATIONS . . . . . . . . . NEQ = "));
  EXPECT_TRUE(has(out, "                    STEP-BY-STEP SOLUTION (  1 load steps)\n"));
  EXPECT_EQ(countOf(out, "PRECONDITIONED CG EQUATION SOLVER"), 1);
  EXPECT_FALSE(has(out, "FACTORIZATIONS OF STIFF. BLOCKS"));
  EXPECT_TRUE(has(out, "                0 SOLUTIONS OF EIGENVALUE PROBLEM. . .  ="));
  EXPECT_TRUE(has(out, "TOTAL TIME FOR GRAPHICAL OUTPUT. . . . .  =      0.00\n"));
  EXPECT_TRUE(has(out, "* TOTAL SOLUTION TIME ="));

  // The completion line in the listing, after the summary, and in the summary file.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, kCompleted)) << out.substr(out.size() - 600);
  EXPECT_GT(static_cast<size_t>(m.position(0)), total);
  EXPECT_TRUE(std::regex_search(jsu, kCompleted));
  EXPECT_TRUE(has(jsu, "* STRUCTURE CONTROL VARIABLES *"));

  // Messages 200860 at the start and 200720 with the run's total time at the end.
  EXPECT_TRUE(hasMessage(messages(), 200860)) << messages();
  const std::vector<std::string> v = valuesOf(messages(), 200720);
  ASSERT_EQ(v.size(), 1u) << messages();
  EXPECT_NEAR(std::stod(v[0]), engineState().TIMES(20), 1e-3);

  // IKEEP 0: the restart file and the scratch files are gone; the listing and summary stay.
  EXPECT_TRUE(scratchLeft().empty());
  EXPECT_TRUE(exists("job.out") && exists("job.jsu"));
}

TEST_F(Run, KeepingTheFilesLeavesARestartableSet) {
  ASSERT_EQ(run(1), "done") << screen();
  EXPECT_EQ(scratchLeft(), (std::vector<std::string>{"job.rs7", "job.po7", "job.el7", "job.lo7"}));
  // One load case: 547 words in 14 records of 40 words, each framed by its length.
  EXPECT_EQ(std::filesystem::file_size(file("job.rs7")), 14u * (160 + 8));
}

TEST_F(Run, DamagedInputStopsAndLeavesNoScratchFiles) {
  line(12) = "         x   0.00000000000e+00";
  ASSERT_EQ(run(1), "stopped");
  EXPECT_TRUE(has(summary(), " Problem in the input file at line #        12"));
  EXPECT_TRUE(scratchLeft().empty());  // also job.rs7, and with IKEEP 1
}

// A restart run on the files a run kept: the load restores every saved block word for word,
// the arrays of the solution phase and the load-case titles; RSTRT stays true; the run then
// stops at the menu (STOP typed), keeping the files. The step set-up of the loaded state
// scatters the displacements of a step into DISP by the equation table.
TEST_F(Run, RestartRunLoadsWhatTheRunSaved) {
  ASSERT_EQ(run(1), "done") << screen();
  const EngineState saved = engineState();
  const PointrBlock& P = saved.POINTR;
  const ModsizBlock& M = saved.MODSIZ;
  WorkArray a = work();
  const std::vector<int32_t> nodext(a.ints(P.LNN, M.NSN), a.ints(P.LNN, M.NSN) + M.NSN);
  const int64_t nid = int64_t{M.NSF} * M.NSN;
  const std::vector<int32_t> id(a.ints(P.LID, nid), a.ints(P.LID, nid) + nid);
  const std::vector<int32_t> lest(a.ints(P.LEL, M.NEG), a.ints(P.LEL, M.NEG) + M.NEG);

  freshWork();
  keyboard("stop\n");
  ASSERT_EQ(run(0, true), "stopped");
  EXPECT_TRUE(has(screen(), "* RESTAR: NONLINEAR CONTROL PARAMETERS *")) << screen();
  EXPECT_TRUE(has(screen(), "STOP READ")) << screen();
  const EngineState& E = engineState();
  EXPECT_TRUE(isTrue(E.MODSIZ.RSTRT));
  const auto same = [](const auto& x, const auto& y, size_t bytes) {
    return std::memcmp(&x, &y, bytes) == 0;
  };
  EXPECT_TRUE(same(E.POINTR, saved.POINTR, sizeof(PointrBlock)));
  EXPECT_TRUE(same(E.SOLCTL, saved.SOLCTL, offsetof(SolctlBlock, SP6) + 4));
  EXPECT_TRUE(same(E.IOUNIT, saved.IOUNIT, sizeof(IounitBlock)));
  EXPECT_TRUE(same(E.EIGCTL, saved.EIGCTL, offsetof(EigctlBlock, INEIG) + 4));
  EXPECT_TRUE(same(E.GRPCTL, saved.GRPCTL, sizeof(GrpctlBlock)));
  EXPECT_TRUE(same(E.MODSIZ, saved.MODSIZ, offsetof(ModsizBlock, RSTRT)));
  EXPECT_TRUE(same(E.MPCPTR, saved.MPCPTR, sizeof(MpcptrBlock)));
  EXPECT_TRUE(same(E.TIMES, saved.TIMES, sizeof(E.TIMES)));
  EXPECT_TRUE(same(E.DYNDAT, saved.DYNDAT, offsetof(DyndatBlock, IACCN) + 4));
  EXPECT_TRUE(same(E.RENCTL, saved.RENCTL, sizeof(RenctlBlock)));
  EXPECT_TRUE(same(E.RUNDAT, saved.RUNDAT, sizeof(RundatBlock)));
  EXPECT_TRUE(same(E.RSTCTL, saved.RSTCTL, sizeof(RstctlBlock)));
  EXPECT_EQ(E.LODCTL.NLC, 1);
  EXPECT_EQ(E.MPCPTR.LCTITL(1).view().substr(0, 27), kortest::kCaseTitle);
  a = work();
  EXPECT_EQ(std::vector<int32_t>(a.ints(P.LNN, M.NSN), a.ints(P.LNN, M.NSN) + M.NSN), nodext);
  EXPECT_EQ(std::vector<int32_t>(a.ints(P.LID, nid), a.ints(P.LID, nid) + nid), id);
  EXPECT_EQ(std::vector<int32_t>(a.ints(P.LEL, M.NEG), a.ints(P.LEL, M.NEG) + M.NEG), lest);
  F1<double> R = a.realSlice(P.LLV, M.NEQ);
  for (int k = 1; k <= M.NEQ; ++k) EXPECT_EQ(R(k), k);
  EXPECT_EQ(scratchLeft(), (std::vector<std::string>{"job.rs7", "job.po7", "job.el7", "job.lo7"}));

  // The displacements of step 1 (node i, freedom j: 100 i + j) on ".PO7", set up as the state
  // to continue from.
  const int load = 1, setup = 3, keep = kTrue;
  RSTFIL(load, keep, kWords, work_.data(), A());
  EngineState& S = engineState();
  std::vector<double> step(static_cast<size_t>(nid));
  for (int i = 1; i <= M.NSN; ++i)
    for (int j = 1; j <= M.NSF; ++j) step[static_cast<size_t>((i - 1) * M.NSF + j - 1)] = 100 * i + j;
  RANDWR(step.data(), a.ints(P.LPP, S.IOUNIT.LINDPO), S.IOUNIT.IUPO, S.IOUNIT.IUOUT, 11,
         static_cast<int>(2 * nid), S.IOUNIT.LINDPO);
  S.SOLCTL.KSTEP = 1;
  RSTFIL(setup, keep, kWords, work_.data(), A());
  F1<double> DISP = a.realSlice(S.POINTR.LDT, M.NEQ);
  int free = 0;
  for (int i = 1; i <= M.NSN; ++i)
    for (int j = 1; j <= M.NSF; ++j) {
      const int e = id[static_cast<size_t>((i - 1) * M.NSF + j - 1)];
      if (e <= 0) continue;
      ++free;
      EXPECT_EQ(DISP(e), 100 * i + j) << i << " " << j;
    }
  EXPECT_EQ(free, M.NEQ);
}

TEST_F(Run, StepSetUpFromTheStartOutsideARestartDoesNothing) {
  EngineState& E = engineState();
  E.SOLCTL.KSTEP = 0;
  E.MODSIZ.RSTRT = kFalse;
  E.MODSIZ.NEG = 3;
  const std::vector<double> before = work_;
  const int setup = 3, keep = kTrue;
  RSTFIL(setup, keep, kWords, work_.data(), A());
  EXPECT_TRUE(work_ == before);
}

// After a buckling analysis with preload: a lowest factor up to 1.5 (or a negative one with
// the second up to 1.5) switches to a geometrically nonlinear incremental analysis whose
// first step is a fifth of the lowest factor; one step becomes 100, more steps stay.
TEST_F(Run, LargeDeflectionSwitchAfterABucklingAnalysis) {
  struct Case {
    double l1, l2;
    int nstep;
    bool switches;
    double first;  // RFAC(1, 1)
    int nstepAfter;
  };
  const Case cases[] = {
      {1.2, 3.0, 1, true, 0.24, 100},  {1.6, 3.0, 1, false, 0.0, 1},
      {-0.5, 0.8, 5, true, 0.1, 5},    {-0.5, 2.0, 1, false, 0.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.l1);
    SCOPED_TRACE(c.l2);
    fresh();
    buckling(c.nstep);
    gLoad.factors = {c.l1, c.l2};
    // The eigenvalue analysis leaves the factors of the script on ".PO7".
    soltest::PassThrough doubles;
    const std::string result = run();
    if (result == "stopped" && has(screen(), "NOT BUILT IN THIS ENGINE YET"))
      GTEST_SKIP() << "the engine stops at a part not built yet";
    ASSERT_EQ(result, "done") << screen() << summary();
    const EngineState& E = engineState();
    EXPECT_EQ(has(listing(), "\n\n\n Switching to large deflection solution ...\n\n"), c.switches);
    EXPECT_EQ(has(summary(), " Switching to large deflection solution ..."), c.switches);
    EXPECT_EQ(hasMessage(messages(), 200730), c.switches);
    EXPECT_EQ(E.SOLCTL.NSTEP, c.nstepAfter);
    if (!c.switches) continue;
    EXPECT_EQ(E.MODSIZ.MODEX, 3);
    EXPECT_EQ(E.EIGCTL.IEIG, 0);
    EXPECT_EQ(E.SOLCTL.NLT, 2);
    EXPECT_EQ(E.SOLCTL.INCIS, 1);
    EXPECT_EQ(E.SOLCTL.RHOMAX, 1.0);
    EXPECT_EQ(E.GRPCTL.NLOPT, 3);
    F2<double> RFAC = work().realMatrix(E.POINTR.LLF, 500, 2);
    EXPECT_NEAR(RFAC(1, 1), c.first, 1e-15);
    // The steps of the rerun set their own factors; the table beyond them stays clear.
    for (int k = c.nstepAfter + 1; k <= 500; ++k) ASSERT_EQ(RFAC(k, 1), 0.0) << k;
    // The listing goes on after the switch: the summary and the completion line follow.
    EXPECT_TRUE(std::regex_search(listing(), kCompleted));
  }
}

TEST(LargeDeflection, SwitchRule) {
  EXPECT_TRUE(switchesToLargeDeflection(0, 2, 0.0, 9.0));
  EXPECT_TRUE(switchesToLargeDeflection(0, 2, 1.5, 9.0));
  EXPECT_FALSE(switchesToLargeDeflection(0, 2, 1.5000001, 0.5));
  EXPECT_FALSE(switchesToLargeDeflection(0, 1, -0.5, 0.5));  // no second factor
  EXPECT_TRUE(switchesToLargeDeflection(1, 2, 9.0, 9.0));     // two-run analysis
  EXPECT_FALSE(switchesToLargeDeflection(1, 0, 0.5, 0.5));    // no factors at all
}

// A two-run imperfection analysis: the listing and summary of the first run are deleted, the
// second run adds the scaled mode to the coordinates and is the only one listed.
TEST_F(Run, SecondRunOfATwoRunImperfectionAnalysis) {
  buckling(1, 2.0);
  gLoad.mode = 0.5;
  // The eigenvalue analysis of the first run leaves the mode file of the script.
  soltest::PassThrough doubles;
  const std::string result = run(1);
  if (result == "stopped" && has(screen(), "NOT BUILT IN THIS ENGINE YET"))
    GTEST_SKIP() << "the engine stops at a part not built yet";
  ASSERT_EQ(result, "done") << screen() << summary();
  EXPECT_EQ(gLoad.imprun, (std::vector<int>{1, 2}));
  const std::string out = listing();
  EXPECT_FALSE(has(out, "IMPRUN 1"));
  EXPECT_TRUE(has(out, " LOAD INPUT OF THE RUN WITH IMPRUN 2"));
  EXPECT_EQ(countOf(out, "* STRUCTURE CONTROL VARIABLES *"), 1);
  EXPECT_EQ(countOf(summary(), "* STRUCTURE CONTROL VARIABLES *"), 1);
  EXPECT_TRUE(std::regex_search(out, kCompleted));
  EXPECT_TRUE(hasMessage(messages(), 200700));
  EXPECT_TRUE(exists("job.pfc"));

  // The coordinates of the second run on ".PO7" (record 6): x moved by 2.0 x 0.5.
  EngineState& E = engineState();
  const int nsn = E.MODSIZ.NSN;
  WorkArray a = work();
  int32_t* INDPP = a.ints(E.POINTR.LPP, E.IOUNIT.LINDPO);
  RANDIO(A(), INDPP, E.IOUNIT.IUPO, E.IOUNIT.IUOUT, E.IOUNIT.LRSPO, E.IOUNIT.LINDPO);
  std::vector<double> xy(3 * static_cast<size_t>(nsn));
  RANDRD(xy.data(), INDPP, E.IOUNIT.IUPO, E.IOUNIT.IUOUT, 6, 6 * nsn, E.IOUNIT.LINDPO);
  for (int i = 1; i <= nsn; ++i) {
    const double x = std::stod(line(11 + i).substr(10, 20));  // the node records from line 12
    EXPECT_NEAR(xy[static_cast<size_t>(i - 1)], x + 1.0, 1e-12) << i;
  }
}

// ---- the run summary ----

struct SummaryCase {
  int nsolve;
  std::vector<const char*> lines;  // the solver lines, in order
};

TEST(RunSummary, SolverLinesByNsolve) {
  const SummaryCase cases[] = {
      {-1, {}},
      {0,
       {"                  3 FACTORIZATIONS OF STIFF. BLOCKS. .  =      1.40",
        "                  4 REDUCTIONS AND BACKSUBSTITUTIONS .  =      1.50",
        "                  5 EQUILIBRIUM ITERATIONS . . . . . .  =      1.60"}},
      {1,
       {"              GENERATION OF PRECONDITIONER MATRIX. . .  =      1.40",
        "              PRECONDITIONED CG EQUATION SOLVER .  . .  =      1.50"}},
      {2, {"              PRECONDITIONED CG EQUATION SOLVER .  . .  =      1.50"}},
      {3, {"              PRECONDITIONED CG EQUATION SOLVER .  . .  =      1.50"}},
      {5, {"              PRECONDITIONED CG EQUATION SOLVER .  . .  =      1.50"}},
  };
  for (const SummaryCase& c : cases) {
    SCOPED_TRACE(c.nsolve);
    const testsupport::TempDir dir("runsum");
    const std::string path = dir.file("runsum.txt");
    unitio::OpenRequest req;
    req.file = path;
    req.status = unitio::FileStatus::Unknown;
    const int unit = 8;
    ASSERT_EQ(unitio::unitOpen(unit, req), 0);
    double T[20] = {};
    for (int i = 1; i <= 20; ++i) T[i - 1] = 0.1 * i;
    RUNSUM(1000, 200, 4000, unit, 12, 345, 54, c.nsolve, 1, 9, 6.25, 400, 0, 400, 3, 4, 0, 7, 5,
           T);
    unitio::unitClose(unit);
    const std::string text = kortest::slurp(path);

    // The run total: TIMES(20) + TIMES(19) + TIMES(6); the step-by-step time without the
    // eigenvalue solutions: TIMES(20) - TIMES(18).
    EXPECT_NEAR(T[19], 2.0 + 1.9 + 0.6, 1e-12);
    EXPECT_TRUE(has(text, "              TOTAL TIME FOR STEP-BY-STEP SOLUTION . .  =      0.20\n"));
    EXPECT_TRUE(has(text, "                   * TOTAL SOLUTION TIME =      4.50 SECS *\n"));
    EXPECT_TRUE(has(text, "              FINAL MEAN SEMI-BANDWIDTH . . . . . .  BM =      6.25\n"));
    EXPECT_TRUE(has(text, "              ORIGINAL NO. OF COEFS. IN MATRIX A. .IPF1 =       345\n"));
    EXPECT_TRUE(has(text, "              AVAILABLE SPACE IN COMMON BLOCK A . MAMAX =      4000\n"));
    EXPECT_TRUE(has(text, "                    STEP-BY-STEP SOLUTION (  7 load steps)\n"));
    EXPECT_TRUE(has(text, "              TOTAL TIME FOR INPUT PHASE . . . . . . .  =      0.60\n"));
    EXPECT_TRUE(has(text, "                0 SOLUTIONS OF EIGENVALUE PROBLEM. . .  =      1.80\n"));
    for (const char* l : c.lines) EXPECT_TRUE(has(text, std::string(l) + "\n")) << l;
    int solverLines = 0;
    for (const char* l : {"FACTORIZATIONS", "REDUCTIONS AND", "EQUILIBRIUM ITERATIONS",
                          "GENERATION OF PRECONDITIONER", "PRECONDITIONED CG"})
      solverLines += countOf(text, l);
    EXPECT_EQ(solverLines, static_cast<int>(c.lines.size()));
    // Two pages: the system data and the times.
    EXPECT_EQ(text.substr(0, 2), "1\n");
    EXPECT_EQ(countOf(text, "\n1\n"), 1);
  }
}

}  // namespace

// The solution phase on boxes of tetrahedra read by the real input phase: linear static runs
// against an independent dense solve, the patch test, load cases with superposition, the
// factorisation kept over load cases, the job-progress table and the end record, thread
// counts, and incremental steps through an iteration double.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "control/partition.h"
#include "solution/progrs.h"
#include "solution/solcalls.h"
#include "solution/solwords.h"
#include "solution/tests/soldoubles.h"
#include "solution/tests/solvefix.h"

namespace {

using solvefix::BoxShape;
using solvefix::Loads;
using solvefix::Model;
using solvefix::RunSettings;

class Solution : public solvefix::SolutionPhase {};

// A cantilever box clamped at x = 0 under a traction on x = max.
Model cantilever(bool ten, int nx = 3) {
  BoxShape s;
  s.nx = nx;
  s.ny = 2;
  s.nz = 2;
  s.ten = ten;
  s.perturb = 0.12;
  s.fix[solvefix::XMIN] = 7;
  s.firstLabel = 11;
  s.labelStep = 3;
  return solvefix::boxModel(s);
}

struct LinearCase {
  const char* name;
  bool ten;
  int nsolve;
};

class LinearBox : public Solution, public testing::WithParamInterface<LinearCase> {};

TEST_P(LinearBox, MatchesDenseSolve) {
  const LinearCase& c = GetParam();
  const Model m = cantilever(c.ten);
  const Loads load = solvefix::traction(m, solvefix::XMAX, {0.0, -2.0, 1.0});
  RunSettings r;
  r.nsolve = c.nsolve;
  ASSERT_EQ(solve(m, r, {load}), "done") << screen();
  const auto ref = solvefix::referenceSolve(m, {load});
  const std::string out = listing();
  EXPECT_LT(tableError(out, 0, m, ref[0]), 1e-6);
  // One step, its load factor, the end record last.
  EXPECT_EQ(solvefix::count(out, "LOAD STEP  . . . . . . . . . . . KSTEP =    1"), 1);
  EXPECT_NE(out.find("CURRENT LOAD FACTOR. . . . . . .  RFAC =  0.10000E+01"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 2), "@\n");
  EXPECT_NE(out.find("S O L U T I O N   O F   L I N E A R   S T A T I C   A N A L Y S I S"),
            std::string::npos);
  // The job-progress table: its heading and one accepted row with the print class.
  const std::string jsu = summary();
  EXPECT_EQ(solvefix::count(jsu, "* JOB PROGRESS *"), 1);
  EXPECT_NE(jsu.find(" KSTEP  KSTRA  NREF  NITE  NODE    IPOS  NEGPV"), std::string::npos);
  EXPECT_EQ(solvefix::count(jsu, " DS  "), 1);
  EXPECT_NE(jsu.find("* MIN/MAX DISPLACEMENTS *"), std::string::npos);
}

const LinearCase kLinearCases[] = {
    {"FourNodeJacobiCg", false, 2},
    {"TenNodeJacobiCg", true, 2},
    {"FourNodeSolverFamily", false, 5},
    {"TenNodeSolverFamily", true, 5},
};
INSTANTIATE_TEST_SUITE_P(Tetrahedra, LinearBox, testing::ValuesIn(kLinearCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A cube on three symmetry planes under a uniform traction: the displacements are the linear
// field of uniaxial stress and every Gauss point holds the traction as its only stress.
class PatchTest : public Solution, public testing::WithParamInterface<bool> {};

TEST_P(PatchTest, LinearFieldAndUniformStress) {
  BoxShape s;
  s.ten = GetParam();
  s.perturb = 0.15;
  s.fix[solvefix::XMIN] = 1;
  s.fix[solvefix::YMIN] = 2;
  s.fix[solvefix::ZMIN] = 4;
  const Model m = solvefix::boxModel(s);
  const double p = 3.5;
  RunSettings r;
  ASSERT_EQ(solve(m, r, {solvefix::traction(m, solvefix::XMAX, {p, 0.0, 0.0})}), "done")
      << screen();
  const std::string out = listing();
  const auto rows = solvefix::jointTable(out);
  ASSERT_EQ(static_cast<int>(rows.size()), m.nsn());
  const double e = p / s.E, t = -s.nu * p / s.E;
  for (int i = 0; i < m.nsn(); ++i) {
    const auto& v = rows.at(m.label[i]);
    const double want[3] = {e * m.xyz[i][0], t * m.xyz[i][1], t * m.xyz[i][2]};
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(v[d], want[d], 1e-7 * e * 2.0) << i << " " << d;
  }
  const auto stresses = solvefix::stressTable(out);
  ASSERT_EQ(stresses.size(), m.elems.size());
  for (const auto& [label, points] : stresses) {
    ASSERT_EQ(points.size(), 4u) << label;
    for (const auto& g : points) {
      EXPECT_NEAR(g[0], p, 1e-3) << label;  // E12.4 keeps four digits
      for (int k = 1; k < 6; ++k) EXPECT_NEAR(g[k], 0.0, 1e-3) << label;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tetrahedra, PatchTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "TenNode" : "FourNode"; });

// Three load cases, the third the sum of the first two: each matches its own dense solve, the
// third is the sum of the first two, and only the first gets the stress pass (a solid model
// lists stresses for its first step only).
TEST_F(Solution, LoadCasesSuperpose) {
  const Model m = cantilever(false);
  const Loads a = solvefix::traction(m, solvefix::XMAX, {0.0, -2.0, 0.0});
  const Loads b = solvefix::traction(m, solvefix::YMAX, {0.5, 0.0, 1.5});
  Loads ab = a;
  for (size_t i = 0; i < ab.size(); ++i)
    for (int d = 0; d < 3; ++d) ab[i][d] += b[i][d];
  RunSettings r;
  r.nlc = 3;
  ASSERT_EQ(solve(m, r, {a, b, ab}), "done") << screen();
  const auto ref = solvefix::referenceSolve(m, {a, b, ab});
  const std::string out = listing();
  for (int k = 0; k < 3; ++k) EXPECT_LT(tableError(out, k, m, ref[k]), 1e-6) << k;
  const auto ta = solvefix::jointTable(out, 0), tb = solvefix::jointTable(out, 1),
             tab = solvefix::jointTable(out, 2);
  double big = solvefix::largest(ref), worst = 0.0;
  for (const auto& [label, v] : tab)
    for (int d = 0; d < 3; ++d)
      worst = std::max(worst, std::fabs(v[d] - ta.at(label)[d] - tb.at(label)[d]));
  EXPECT_LT(worst / big, 1e-6);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NE(out.find("LOAD STEP  . . . . . . . . . . . KSTEP =    " + std::to_string(k)),
              std::string::npos);
    EXPECT_NE(out.find(" LOAD CASE:  Test load case " + std::to_string(k)), std::string::npos);
  }
  EXPECT_EQ(solvefix::count(out, "ELE. GPT.  SIGMA-X"), 1);
  EXPECT_EQ(solvefix::count(out, "\n@\n"), 1);
  EXPECT_EQ(solvefix::count(summary(), " DS  "), 3);
}

// The incomplete-factorisation solver keeps its factor over the load cases: one assembly and
// one factorisation, one solve per case, and each case still matches its own solve.
struct Counts {
  int precfa = 0, pcgsol = 0;
};
Counts gCounts;

void countingPrecfa(const int& N, const int& NNZ, const int* IA, const int* JA, const double* AK,
                    const int& NW, int* IFS, int* IFC, double* FV, int* IRP, double* WR,
                    int& NUSED, const double& ETOL, const double& RELAX, double& TIME) {
  ++gCounts.precfa;
  PRECFA(N, NNZ, IA, JA, AK, NW, IFS, IFC, FV, IRP, WR, NUSED, ETOL, RELAX, TIME);
}

void countingPcgsol(const int& N, const int& NNZ, const int* IA, const int* JA, const double* AK,
                    const int& NW, const int& NUSED, const int* IFS, const int* IFC,
                    const double* FV, double* B, double* X, double* Z, double* P, double* Q,
                    int* IRP, int* NEXT, int* LCOL, int* NCOL, const double& CTOL, double& TIME,
                    const int& ITMAX) {
  ++gCounts.pcgsol;
  PCGSOL(N, NNZ, IA, JA, AK, NW, NUSED, IFS, IFC, FV, B, X, Z, P, Q, IRP, NEXT, LCOL, NCOL, CTOL,
         TIME, ITMAX);
}

TEST_F(Solution, FactorisationKeptOverLoadCases) {
  const Model m = cantilever(false);
  const Loads a = solvefix::traction(m, solvefix::XMAX, {0.0, -2.0, 0.0});
  const Loads b = solvefix::traction(m, solvefix::ZMAX, {0.0, 0.0, -1.0});
  const Loads c = solvefix::traction(m, solvefix::YMAX, {1.0, 0.0, 0.0});
  solvefix::gLoads.model = &m;
  solvefix::gLoads.cases = {a, b, c};
  RunSettings r;
  r.nlc = 3;
  ASSERT_EQ(run(solvefix::engineInput(m, r)), "done") << screen();
  // The solid model's input takes the sparse structure of NSOLVE 2; the incomplete
  // factorisation needs only its own solver slices.
  engineState().MODSIZ.NSOLVE = 1;
  LOCATI(9, kWords, A(), work_.data(), 10000);
  SolutionCalls calls = solutionCalls();
  calls.precfa = countingPrecfa;
  calls.pcgsol = countingPcgsol;
  setSolutionCallsForTest(&calls);
  gCounts = Counts{};
  SOLUTN(kWords, A(), work_.data());
  setSolutionCallsForTest(nullptr);
  EXPECT_EQ(gCounts.precfa, 1);
  EXPECT_EQ(gCounts.pcgsol, 3);
  const auto ref = solvefix::referenceSolve(m, {a, b, c});
  const std::string out = listing();
  for (int k = 0; k < 3; ++k) EXPECT_LT(tableError(out, k, m, ref[k]), 1e-6) << k;
  // Only the first case assembles and factorises; the later steps reuse (strategy 0).
  EXPECT_NE(out.find("ITERATION STRATEGY . . . . . . . KSTRA =    0"), std::string::npos);
}

// The same model on one and on four threads lists the same text.
TEST_F(Solution, ThreadCountDoesNotChangeTheListing) {
  const Model m = cantilever(true, 2);
  const Loads load = solvefix::traction(m, solvefix::XMAX, {0.3, -2.0, 1.0});
  RunSettings r;
  std::string first;
  for (int threads : {1, 4}) {
    fresh();
    r.threads = threads;
    ASSERT_EQ(solve(m, r, {load}), "done") << screen();
    EXPECT_EQ(engineState().SOLOPT.NTHRDS, std::min(threads, omp_get_num_procs()));
    const std::string out = listing();
    const size_t from = out.find("S O L U T I O N");
    ASSERT_NE(from, std::string::npos);
    if (first.empty()) first = out.substr(from);
    else EXPECT_EQ(out.substr(from), first);
  }
}

// ---- incremental steps through doubles of the equilibrium iterations ----

// Raw message ids of standard output.
std::vector<int> messageIds(const std::string& out) {
  std::vector<int> ids;
  std::istringstream in(out);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  for (size_t i = 0; i + 1 < lines.size();) {
    int id = 0, n = 0;
    try {
      id = std::stoi(lines[i]);
      n = std::stoi(lines[i + 1]);
    } catch (const std::exception&) {
      ++i;
      continue;
    }
    size_t j = i + 2 + static_cast<size_t>(n);
    if (j >= lines.size()) break;
    const int nv = std::stoi(lines[j]);
    ids.push_back(id);
    i = j + 1 + static_cast<size_t>(nv);
  }
  return ids;
}

bool hasId(const std::vector<int>& ids, int id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// An elastic model in an incremental analysis whose iterations converge at once: the steps add
// up to the linear solution at the load factor reached.
TEST_F(Solution, IncrementalStepsAddUpToTheLinearSolution) {
  const Model m = cantilever(false);
  const Loads load = solvefix::traction(m, solvefix::XMAX, {0.0, -2.0, 1.0});
  const auto ref = solvefix::referenceSolve(m, {load});
  struct Case {
    int nstep;
    double reached;
  };
  for (const Case& c : {Case{4, 1.0}, Case{3, 0.75}}) {
    SCOPED_TRACE(c.nstep);
    fresh();
    const soltest::PassThrough doubles;
    RunSettings r;
    r.nlopt = 1;
    r.nstep = c.nstep;
    testing::internal::CaptureStdout();
    const std::string result = solve(m, r, {load}, std::vector<double>(c.nstep, 0.25));
    const std::vector<int> ids = messageIds(testing::internal::GetCapturedStdout());
    ASSERT_EQ(result, "done") << screen();
    const std::string out = listing(), jsu = summary();
    EXPECT_NE(out.find("M A T E R I A L L Y   N O N L I N E A R"), std::string::npos);
    Loads want = ref[0];
    for (auto& v : want)
      for (double& x : v) x *= c.reached;
    EXPECT_LT(tableError(out, c.nstep - 1, m, want), 1e-6);
    EXPECT_EQ(solvefix::count(jsu, " DS  ") + solvefix::count(jsu, " D   "), c.nstep);
    EXPECT_EQ(hasId(ids, 200735), c.reached < 1.0);
  }
}

// Iterations that never converge: after the stiffer strategies and the other control modes
// the step is reported as failed and the run stops; no step is listed as accepted.
void eqiterFails(double&, const int&, int&, int& NITE, const int&, int*, const int*, int&,
                 const int&, double&, const int&, int32_t*, double*, int&, double*, double*,
                 double*) {
  NITE = 50;
  SolutionWords().iconv = -1;
}

TEST_F(Solution, StepThatNeverConvergesStopsTheRun) {
  const Model m = cantilever(false, 2);
  soltest::PassThrough doubles;
  doubles.calls().eqiter = eqiterFails;
  RunSettings r;
  r.nlopt = 1;
  testing::internal::CaptureStdout();
  const std::string result = solve(m, r, {solvefix::traction(m, solvefix::XMAX, {0, -1, 0})});
  const std::vector<int> ids = messageIds(testing::internal::GetCapturedStdout());
  ASSERT_EQ(result, "stopped") << screen();
  const std::string jsu = summary();
  // Strategies 2, 3 and 4, then arc-length and displacement control at strategy 3 and 4.
  EXPECT_GE(solvefix::count(jsu, "* CONVERGENCE FAILURE *"), 4);
  EXPECT_EQ(solvefix::count(jsu, " DS  ") + solvefix::count(jsu, " D   "), 0);
  EXPECT_NE(jsu.find(" LOAD STEP    1 DID NOT CONVERGE WITH ANY ITERATION STRATEGY IN"),
            std::string::npos)
      << jsu;
  EXPECT_TRUE(hasId(ids, 200736));
  EXPECT_FALSE(hasId(ids, 200738));
  EXPECT_FALSE(hasId(ids, 201010));
}

// An arc-length step whose corrector never finds a root is retaken with a quarter of the arc
// length, ten times at the most; then the run stops.
void eqiterRetakes(double&, const int&, int&, int&, const int&, int*, const int*, int&,
                   const int&, double&, const int&, int32_t*, double*, int&, double*, double*,
                   double*) {
  SolutionWords().iconv = -3;
}

TEST_F(Solution, ArcLengthRetakesStopTheRun) {
  const Model m = cantilever(false, 2);
  soltest::PassThrough doubles;
  doubles.calls().eqiter = eqiterRetakes;
  RunSettings r;
  r.nlopt = 1;
  r.itopt = 4;
  EXPECT_EQ(solve(m, r, {solvefix::traction(m, solvefix::XMAX, {0, -1, 0})}), "stopped");
  const std::string jsu = summary();
  EXPECT_EQ(solvefix::count(jsu, "* DIVERGENCE OCCURRED *"), kMaxArcRetakes);
  EXPECT_NE(jsu.find("NO REAL ROOT IN ARC-LENGTH METHOD"), std::string::npos);
}

// NSOLVE 3: the multigrid library's AMG-CG solves the run (its lines on the screen at any print
// level but none).
TEST_F(Solution, MultigridSolverSolvesTheRun) {
  const Model m = cantilever(false, 1);
  for (const int level : {-99, 1}) {
    SCOPED_TRACE(level);
    fresh();
    engineState().SOLOPT.IAMGIN = level;
    RunSettings r;
    r.nsolve = 3;
    EXPECT_EQ(solve(m, r, {solvefix::traction(m, solvefix::XMAX, {0, -1, 0})}), "done")
        << screen();
    const std::string out = screen();
    EXPECT_EQ(out.find("SOLVER    : AMG-CG         \n") != std::string::npos, level != -99)
        << out;
    EXPECT_EQ(out.find("SOLVER NOT AVAILABLE"), std::string::npos) << out;
  }
}

}  // namespace

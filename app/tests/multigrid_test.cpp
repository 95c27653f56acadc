// Whole runs with the engine's multigrid solver (the multigrid library's AMG-preconditioned
// conjugate gradients), chosen through the environment or through the study's solver choice:
// the displacements against the default solver's run (type 33) and a dense solve written from
// textbook formulas, the solver the listing names, the library's report only when asked for,
// nonlinear steps, a system that the library's matrix check sends to double precision, and a
// system whose every equation is prescribed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fullrun.h"
#include "listing.h"
#include "program.h"

namespace {

using fullrun::Vec3;
using Env = std::map<std::string, std::string>;

// The part material of the generator (ABS).
constexpr double kE = 2.4e9, kNu = 0.38;

// A box of 30 x 20 x 20 mm clamped at x = 0 with a force on its end x = 30 mm.
const std::string kBox = "--box 0.03 0.02 0.02 --cells 3 2 2 --clamp xmin --force xmax 0 -5 2";

// Lines of the library's report: its settings, its summary of the system and of its
// iterations.
const std::string kParameters = "SOLVER CONTROL PARAMETERS";
const std::string kReport = "TOTAL NUMBER OF DFS : ";
const std::string kSweeps = " NO. OF SWEEPS                 = ";

// The solver the engine listing names (NSOLVE), or -1.
int listedSolver(const std::string& listing) {
  const std::string line = "EQUATION SOLVER CHOICE  . . . . . . NSOLVE = ";
  const size_t at = listing.find(line);
  return at == std::string::npos ? -1 : std::atoi(listing.c_str() + at + line.size());
}

// The environment of a run on one thread; `multigrid` forces the library, `info` asks for its
// report.
Env environment(bool multigrid, bool info = false, const char* threads = "1") {
  Env env{{"OMP_NUM_THREADS", threads}};
  if (multigrid) env["WARP_STRESS_AE_AMG"] = "1";
  if (info) env["WARP_STRESS_AMG_INFO"] = "1";
  return env;
}

// What one whole run left.
struct Done {
  int status = -1;
  std::map<int, Vec3> u;
  std::string listing, summary, database, screen;
  double denseError = -1.0;  // against the dense solve of kBox-like studies, when asked
};

// Runs the program on the study the generator writes from `generator`, with the tetrahedron
// order `order`, keeping the engine files.
Done run(const std::string& generator, const std::string& order, const Env& env,
         bool dense = false) {
  Done d;
  TempDir dir;
  EXPECT_TRUE(generateStudy(dir, "box.udm", generator));
  const ProgramRun r = runProgram(dir, {"box.udm", "-output", "job", "-keep", order}, env);
  d.status = r.status;
  EXPECT_EQ(r.status, 4) << r.out << r.err;
  d.screen = r.out;
  d.listing = dir.read("job_k.out");
  d.summary = dir.read("job_k.jsu");
  d.database = dir.read("job.ow4");
  d.u = fullrun::resultDisplacements(dir.file("job.ow4"));
  if (dense) {
    double big = 0.0;
    d.denseError =
        fullrun::denseTipLoadError(dir, "box.udm", order, d.u, kE, kNu, {0.0, -5.0, 2.0}, big);
  }
  return d;
}

using fullrun::relativeDifference;

// ---- linear boxes ----

struct BoxCase {
  const char* name;
  const char* order;
};

class MultigridBox : public testing::TestWithParam<BoxCase> {};

// Forced through the environment, the library solves the box to the displacements of the
// default solver and of the dense solve, within the solvers' tolerance; the listing names it.
TEST_P(MultigridBox, MatchesTypeThirtyThreeAndTheDenseSolve) {
  const BoxCase& c = GetParam();
  const Done t33 = run(kBox, c.order, environment(false));
  const Done amg = run(kBox, c.order, environment(true), true);
  ASSERT_EQ(amg.status, 4);
  EXPECT_EQ(listedSolver(t33.listing), 5);
  EXPECT_EQ(listedSolver(amg.listing), 3);
  ASSERT_FALSE(t33.u.empty());
  EXPECT_LT(relativeDifference(amg.u, t33.u), 1e-5);
  EXPECT_GE(amg.denseError, 0.0);
  EXPECT_LT(amg.denseError, 1e-5);
  RecordProperty("dense_error", std::to_string(amg.denseError));
  // Without WARP_STRESS_AMG_INFO the library says nothing.
  EXPECT_EQ(amg.screen.find(kParameters), std::string::npos) << amg.screen;
  EXPECT_EQ(amg.screen.find(kReport), std::string::npos) << amg.screen;
}

const BoxCase kBoxes[] = {{"FourNode", "-tet4"}, {"TenNode", "-tet10"}};
INSTANTIATE_TEST_SUITE_P(Linear, MultigridBox, testing::ValuesIn(kBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

// The study's solver choice 3 gives the 10-node model the library: the listing names it, and
// the results are those of the run forced through the environment, bit for bit. A small 4-node
// model keeps the skyline solver and never calls the library, whose report it would print.
TEST(MultigridChoice, TenNodeModelsTakeTheLibrarySmallFourNodeModelsDoNot) {
  const Done forced = run(kBox, "-tet10", environment(true));
  const Done chosen = run(kBox + " --solver 3", "-tet10", environment(false));
  EXPECT_EQ(listedSolver(chosen.listing), 3);
  ASSERT_FALSE(forced.u.empty());
  EXPECT_TRUE(chosen.u == forced.u);
  EXPECT_FALSE(chosen.database.empty());
  EXPECT_TRUE(chosen.database == forced.database);

  const Done small = run(kBox + " --solver 3", "-tet4", environment(false, true));
  EXPECT_EQ(listedSolver(small.listing), 0);
  EXPECT_EQ(small.screen.find(kParameters), std::string::npos) << small.screen;
  EXPECT_FALSE(small.u.empty());
}

// WARP_STRESS_AMG_INFO 1 makes the library report its system and its iterations on the screen;
// the results stay the same.
TEST(MultigridInfo, TheLibraryReportsWhenAsked) {
  const Done quiet = run(kBox, "-tet10", environment(true));
  const Done told = run(kBox, "-tet10", environment(true, true));
  EXPECT_EQ(quiet.screen.find(kParameters), std::string::npos);
  EXPECT_EQ(quiet.screen.find(kReport), std::string::npos);
  EXPECT_EQ(countOf(told.screen, kParameters), 1) << told.screen;
  EXPECT_EQ(countOf(told.screen, kReport), 1) << told.screen;
  EXPECT_EQ(countOf(told.screen, kSweeps), 1) << told.screen;
  EXPECT_TRUE(told.u == quiet.u);
}

// ---- nonlinear steps ----

// The equilibrium iterations of each load step in the summary file: its residual rows
// (" RF: kite,rho,...") counted by load factor rho, in the order of the steps.
std::vector<std::pair<std::string, int>> iterationsPerStep(const std::string& summary) {
  std::vector<std::pair<std::string, int>> out;
  std::istringstream in(summary);
  const std::string row = " RF: kite,rho,iconv,rtio,rtol";
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, row.size(), row) != 0) continue;
    std::istringstream fields(line.substr(row.size()));
    int kite = 0;
    std::string rho;
    fields >> kite >> rho;
    if (out.empty() || out.back().first != rho) out.push_back({rho, 0});
    ++out.back().second;
  }
  return out;
}

// A geometrically nonlinear 10-node box under a load that takes two equilibrium iterations a
// step, through the library: the steps of the type-33 run at the same load factors, each
// with its equilibrium iterations within one, and the final displacements within 1e-4. Every
// solve is a new set-up: the library reports each call, none of which keeps or reuses one.
TEST(MultigridNonlinear, FollowsTheStepsOfTheDefaultSolver) {
  const std::string study =
      "--box 0.03 0.02 0.02 --cells 3 2 2 --clamp xmin --force xmax 0 -20000 5000 --analysis 2";
  const Done t33 = run(study, "-tet10", environment(false));
  const Done amg = run(study, "-tet10", environment(true, true));
  ASSERT_EQ(amg.status, 4);
  const std::string step = " LOAD STEP  . . . . . . . . . . . KSTEP =";
  const int steps = countOf(t33.listing, step);
  EXPECT_GE(steps, 3);
  EXPECT_EQ(countOf(amg.listing, step), steps);
  EXPECT_EQ(countOf(amg.summary, "* CONVERGENCE FAILURE *"), 0);
  const auto a = iterationsPerStep(amg.summary), b = iterationsPerStep(t33.summary);
  ASSERT_EQ(a.size(), static_cast<size_t>(steps)) << amg.summary;
  ASSERT_EQ(b.size(), a.size()) << t33.summary;
  int iterations = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    EXPECT_EQ(a[k].first, b[k].first) << "step " << k + 1;
    EXPECT_LE(std::abs(a[k].second - b[k].second), 1) << "step " << k + 1;
    iterations += a[k].second;
  }
  EXPECT_GT(iterations, steps);  // the load is beyond the linear range
  EXPECT_LT(relativeDifference(amg.u, t33.u), 1e-4);
  const int calls = countOf(amg.screen, kReport);
  EXPECT_GE(calls, iterations);
  EXPECT_EQ(countOf(amg.screen, kSweeps), calls);
  EXPECT_EQ(countOf(amg.screen, "IPSETUP:           0"), calls);
}

// ---- the double family and the prescribed system ----

// The smallest diagonal of the textbook stiffness of the study's free freedoms, in the
// engine's units (N/mm; the reference works in N/m).
double smallestFreeDiagonal(const std::string& study, bool ten, double E) {
  const fullrun::StudyMesh mesh = fullrun::readStudyMesh(study);
  const fullrun::Reference ref = fullrun::referenceModel(mesh, ten, E, kNu);
  std::vector<double> diag(3 * ref.model.xyz.size(), 0.0);
  for (const std::vector<int>& e : ref.model.elems) {
    std::vector<Vec3> x;
    for (int n : e) x.push_back(ref.model.xyz[static_cast<size_t>(n)]);
    const tetref::Matrix k = tetref::elementStiffness(x, E, kNu);
    for (size_t a = 0; a < e.size(); ++a)
      for (int d = 0; d < 3; ++d) diag[3 * static_cast<size_t>(e[a]) + d] += k[3 * a + d][3 * a + d];
  }
  double least = INFINITY;
  for (size_t i = 0; i < ref.model.xyz.size(); ++i)
    if (ref.model.xyz[i][0] > 1e-9)  // not on the clamped face
      for (int d = 0; d < 3; ++d) least = std::min(least, diag[3 * i + d]);
  return least / 1000.0;
}

// A box so stiff that every free diagonal exceeds what the library's matrix check leaves to
// single precision (1e10 with couplings): the library takes its double family and solves it
// to the displacements of type 33.
TEST(MultigridDouble, StiffBoxGoesToTheDoubleFamily) {
  const double stiff = 2.4e18;
  const std::string study = kBox + " --E 2.4e18";
  {
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "box.udm", study));
    EXPECT_GT(smallestFreeDiagonal(dir.read("box.udm"), true, stiff), 1e11);
  }
  const Done t33 = run(study, "-tet10", environment(false));
  const Done amg = run(study, "-tet10", environment(true, true));
  ASSERT_EQ(amg.status, 4);
  EXPECT_EQ(listedSolver(amg.listing), 3);
  EXPECT_EQ(countOf(amg.screen, kSweeps), 1) << amg.screen;
  EXPECT_LT(relativeDifference(amg.u, t33.u), 1e-5);
}

// Every node held at a prescribed displacement: nothing is left for the library, which is not
// called (no report), and every node gets the prescribed values.
TEST(MultigridFixed, EveryEquationPrescribedGivesTheFixedValues) {
  const Vec3 u0 = {2e-6, -1e-6, 3e-6};
  char values[96];
  std::snprintf(values, sizeof values, " %.9f %.9f %.9f", u0[0], u0[1], u0[2]);
  std::string study = "--cells 1 1 1 --force xmax 0 -5 2";
  for (const char* face : {"xmin", "xmax", "ymin", "ymax", "zmin", "zmax"})
    study += std::string(" --displacement ") + face + values;
  for (const char* order : {"-tet4", "-tet10"}) {
    SCOPED_TRACE(order);
    const Done amg = run(study, order, environment(true, true));
    ASSERT_EQ(amg.status, 4);
    EXPECT_EQ(listedSolver(amg.listing), 3);
    EXPECT_EQ(amg.screen.find(kParameters), std::string::npos) << amg.screen;
    ASSERT_EQ(amg.u.size(), 8u);
    for (const auto& [label, x] : amg.u)
      for (int d = 0; d < 3; ++d)
        EXPECT_NEAR(x[d], u0[d], 1e-6 * std::fabs(u0[d])) << label << " " << d;
  }
}

}  // namespace

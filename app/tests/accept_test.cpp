// Acceptance of whole runs: the real program on generated studies, its results database checked
// against closed forms (patch tests, a cantilever, a bar under a pressure and under a prescribed
// end displacement) and against a dense solve written from textbook formulas (tetref.h), and the
// same run on one and on eight threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fullrun.h"
#include "listing.h"
#include "program.h"
#include "testsupport/files.h"

namespace {

using fullrun::Vec3;

using fullrun::fieldError;
using fullrun::fullRun;
using fullrun::kOneThread;

std::string sci(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3e", v);
  return text;
}

// The part material of the generator (ABS).
constexpr double kE = 2.4e9, kNu = 0.38;

// Generator options of the consistent nodal forces of a uniform traction (t, 0, 0) on the face
// x = lx of a box of a x b x c cells: each cell side of the face is cut into the triangles
// (j, k)-(j+1, k)-(j+1, k+1) and (j, k)-(j, k+1)-(j+1, k+1), and every triangle gives a third of
// its load to each corner.
std::string endTractionForces(int a, int b, int c, double ly, double lz, double t) {
  std::vector<double> f(static_cast<size_t>((b + 1) * (c + 1)), 0.0);
  auto at = [&](int j, int k) -> double& { return f[static_cast<size_t>(j + (b + 1) * k)]; };
  const double third = t * (ly / b) * (lz / c) / 6.0;
  for (int j = 0; j < b; ++j)
    for (int k = 0; k < c; ++k) {
      at(j, k) += 2 * third;
      at(j + 1, k + 1) += 2 * third;
      at(j + 1, k) += third;
      at(j, k + 1) += third;
    }
  std::string options;
  char one[160];
  for (int k = 0; k <= c; ++k)
    for (int j = 0; j <= b; ++j) {
      std::snprintf(one, sizeof one, " --point-force %d %d %d %.17g 0 0", a, j, k, at(j, k));
      options += one;
    }
  return options;
}

// Patch tests on a 1 cm cube of 2 x 2 x 2 cells whose one interior node (label 14) is moved off
// the grid, on rollers on its three faces through the origin: a uniform stress state must give
// the linear displacement field at every node, with the default solver and with the engine's
// multigrid solver.
struct PatchCase {
  const char* name;
  const char* order;
  bool hydrostatic;  // pressure on all six faces; else a tension on the face x = 1 cm
  bool multigrid;    // the engine's multigrid solver forced through the environment
};

class PatchTest : public testing::TestWithParam<PatchCase> {};

TEST_P(PatchTest, UniformStressGivesTheLinearField) {
  const PatchCase& c = GetParam();
  const double t = 1.0e6;  // Pa
  // Rollers on the three faces through the origin; a node on two of them is held by both.
  std::string args = "--cells 2 2 2 --support ymin 2,1,2 --support zmin 2,2,1 --support xmin 1,2,2";
  if (c.hydrostatic) {
    // Edge tetrahedra with two free faces take the pressure on both, which is right here.
    for (const char* face : {"xmin", "xmax", "ymin", "ymax", "zmin", "zmax"})
      args += std::string(" --pressure ") + face + " 1e6";
  } else {
    args += endTractionForces(2, 2, 2, 0.01, 0.01, t);
  }
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "grid.udm", args));
  dir.write("cube.udm", fullrun::moveNode(dir.read("grid.udm"), 14, {0.0052, 0.0046, 0.0054}));
  const fullrun::StudyMesh mesh = fullrun::readStudyMesh(dir.read("cube.udm"));
  ASSERT_EQ(mesh.nodes.size(), 27u);
  ASSERT_EQ(mesh.nodes.at(14)[0], 0.0052);  // off the grid point (5, 5, 5) mm
  std::map<std::string, std::string> env = kOneThread;
  if (c.multigrid) env["WARP_STRESS_AE_AMG"] = "1";
  const auto u = fullRun(dir, "cube.udm", {c.order}, env);
  if (c.multigrid) {
    EXPECT_NE(dir.read("job_k.out").find("EQUATION SOLVER CHOICE  . . . . . . NSOLVE =          3"),
              std::string::npos);
  }
  const double error = fieldError(mesh, u, [&](const Vec3& x) -> Vec3 {
    if (c.hydrostatic) {
      const double s = -t * (1 - 2 * kNu) / kE;
      return {s * x[0], s * x[1], s * x[2]};
    }
    return {t / kE * x[0], -kNu * t / kE * x[1], -kNu * t / kE * x[2]};
  });
  // The multigrid solver stops at its relative residual of 2.5e-8.
  EXPECT_LT(error, c.multigrid ? 1e-5 : 1e-6);
  RecordProperty("relative_error", sci(error));
}

const PatchCase kPatches[] = {{"FourNodeEndTraction", "-tet4", false, false},
                              {"FourNodeHydrostatic", "-tet4", true, false},
                              {"TenNodeHydrostatic", "-tet10", true, false},
                              {"FourNodeEndTractionMultigrid", "-tet4", false, true},
                              {"TenNodeHydrostaticMultigrid", "-tet10", true, true}};
INSTANTIATE_TEST_SUITE_P(Cube, PatchTest, testing::ValuesIn(kPatches),
                         [](const auto& info) { return std::string(info.param.name); });

// The mean vertical displacement of the nodes of the face x = lx.
double tipDeflection(const fullrun::StudyMesh& mesh, const std::map<int, Vec3>& u, double lx) {
  double sum = 0.0;
  int n = 0;
  for (const auto& [label, x] : mesh.nodes)
    if (std::fabs(x[0] - lx) < 1e-9 && u.count(label)) {
      sum += u.at(label)[2];
      ++n;
    }
  return n ? sum / n : 0.0;
}

// A cantilever of 100 x 10 x 10 mm clamped at x = 0 with a tip load of 10 N shared by the
// nodes of the free end: Timoshenko beam theory gives P L^3 / (3 E I) + P L / (k G A), with the
// shear coefficient k = 10 (1 + nu) / (12 + 11 nu) of a rectangle.
double timoshenkoTip() {
  const double L = 0.1, b = 0.01, h = 0.01, P = 10.0;
  const double I = b * h * h * h / 12, A = b * h, G = kE / (2 * (1 + kNu));
  const double k = 10 * (1 + kNu) / (12 + 11 * kNu);
  return P * L * L * L / (3 * kE * I) + P * L / (k * G * A);
}

double cantileverTip(const char* cells, const char* order) {
  TempDir dir;
  EXPECT_TRUE(generateStudy(dir, "beam.udm",
                            std::string("--box 0.1 0.01 0.01 --cells ") + cells +
                                " --clamp xmin --force xmax 0 0 -10"));
  const auto u = fullRun(dir, "beam.udm", {order});
  return -tipDeflection(fullrun::readStudyMesh(dir.read("beam.udm")), u, 0.1);
}

// A slender 10-node cantilever against beam theory with shear. Its clamp holds the mid-side
// nodes of the clamped face too: held at its corners only, the tip moved about 10 % too far.
TEST(Cantilever, TenNodeTipWithinTwoPercentOfBeamTheory) {
  const double theory = timoshenkoTip();
  const double tip = cantileverTip("20 2 2", "-tet10");
  EXPECT_NEAR(tip / theory, 1.0, 0.02) << "tip " << tip << " m, theory " << theory << " m";
  RecordProperty("tip_over_theory", sci(tip / theory));
}

// Linear tetrahedra are too stiff in bending: the tip deflection grows towards the theory with
// every refinement and stays below it.
TEST(Cantilever, FourNodeTipConvergesFromBelow) {
  const double theory = timoshenkoTip();
  double last = 0.0;
  for (const char* cells : {"10 1 1", "20 2 2", "30 3 3"}) {
    SCOPED_TRACE(cells);
    const double tip = cantileverTip(cells, "-tet4");
    EXPECT_GT(tip, last);
    EXPECT_LT(tip, theory);
    RecordProperty(std::string("tip_over_theory_") + cells, sci(tip / theory));
    last = tip;
  }
  EXPECT_GT(last / theory, 0.5);
}

// The same boxes solved again densely from the study: the textbook stiffness of each
// tetrahedron (mid-side nodes at the edge midpoints for 10-node runs), the supports the engine
// input gives each node, the face load shared equally by the nodes of the face. The results
// database stores single precision and the default solver stops at its tolerance.
struct DenseCase {
  const char* name;
  const char* order;
  const char* cells;
};

class DenseReference : public testing::TestWithParam<DenseCase> {};

TEST_P(DenseReference, ResultsMatchNodeByNode) {
  const DenseCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "box.udm",
                            std::string("--box 0.03 0.02 0.02 --cells ") + c.cells +
                                " --clamp xmin --force xmax 0 -5 2"));
  const auto u = fullRun(dir, "box.udm", {c.order});
  double big = 0.0;
  const double err = fullrun::denseTipLoadError(dir, "box.udm", c.order, u, kE, kNu, {0.0, -5.0, 2.0}, big);
  EXPECT_LT(err, 1e-6) << "largest displacement " << big << " m";
  RecordProperty("relative_error", sci(err));
}

const DenseCase kDense[] = {{"FourNode", "-tet4", "3 2 2"}, {"TenNode", "-tet10", "3 2 2"}};
INSTANTIATE_TEST_SUITE_P(Boxes, DenseReference, testing::ValuesIn(kDense),
                         [](const auto& info) { return std::string(info.param.name); });

// A bar of 20 x 10 x 10 mm with nu = 0 on rollers at x = 0 and on its faces y = 0 and z = 0
// (held in y and z, and the rollers of x = 0 given last, so that its edge nodes hold x):
// a pressure on its end x = 20 mm and a prescribed end displacement give a uniform strain along
// it, u = (e x, 0, 0); the support reactions, K u of the textbook stiffness at the held
// freedoms of the face x = 0, add up to the force on the end.
struct BarCase {
  const char* name;
  const char* order;
  const char* load;
  double strain;  // e
};

class Bar : public testing::TestWithParam<BarCase> {};

TEST_P(Bar, UniformStrainAndItsEndForce) {
  const BarCase& c = GetParam();
  TempDir dir;
  // The pressure also acts on the free faces y = 0 and z = 0 of the tetrahedra at the end's
  // edges; the rollers there hold both y and z, so it goes into the supports.
  ASSERT_TRUE(generateStudy(dir, "bar.udm",
                            std::string("--box 0.02 0.01 0.01 --cells 4 2 2 --nu 0 ") +
                                "--support ymin 2,1,1 --support zmin 2,1,1 --support xmin 1,2,2 " +
                                c.load));
  const auto u = fullRun(dir, "bar.udm", {c.order});
  const fullrun::StudyMesh mesh = fullrun::readStudyMesh(dir.read("bar.udm"));
  const double error =
      fieldError(mesh, u, [&](const Vec3& x) -> Vec3 { return {c.strain * x[0], 0.0, 0.0}; });
  EXPECT_LT(error, 1e-6);
  RecordProperty("relative_error", sci(error));

  fullrun::Reference ref =
      fullrun::referenceModel(mesh, std::string(c.order) == "-tet10", kE, 0.0);
  ASSERT_TRUE(fullrun::takeSupports(ref, dir.read("job_k.inp")));
  const std::vector<Vec3> f = fullrun::internalForces(ref.model, fullrun::allNodes(ref, u));
  double reaction = 0.0;
  for (size_t i = 0; i < f.size(); ++i)
    if (ref.model.xyz[i][0] < 1e-9 && (ref.model.fixed[i] & 1)) reaction += f[i][0];
  const double endForce = kE * c.strain * 0.01 * 0.01;  // the force on the end, in x
  EXPECT_NEAR(reaction / endForce, -1.0, 1e-4) << reaction << " N";
}

const BarCase kBars[] = {
    {"PressureFourNode", "-tet4", "--pressure xmax 1e6", -1.0e6 / kE},
    {"DisplacementFourNode", "-tet4", "--displacement xmax 2e-6 0 0", 2e-6 / 0.02},
};
INSTANTIATE_TEST_SUITE_P(EndLoads, Bar, testing::ValuesIn(kBars),
                         [](const auto& info) { return std::string(info.param.name); });

// The thread count changes nothing: the same study on one and on eight threads gives the same
// engine listing (apart from its times) and the same results database, byte for byte.
TEST(Threads, OneAndEightGiveTheSameResults) {
  std::string listing[2], database[2];
  for (int k = 0; k < 2; ++k) {
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "box.udm", "--cells 3 2 2 --clamp xmin --force xmax 0 -5 2"));
    fullRun(dir, "box.udm", {"-tet10"}, {{"OMP_NUM_THREADS", k == 0 ? "1" : "8"}});
    listing[k] = withoutTimes(dir.read("job_k.out"));
    database[k] = dir.read("job.ow4");
  }
  EXPECT_FALSE(listing[0].empty());
  EXPECT_TRUE(listing[0] == listing[1]);
  EXPECT_FALSE(database[0].empty());
  EXPECT_TRUE(database[0] == database[1]);
}

}  // namespace

namespace {

// The README's example: the bundled study runs the whole job to its normal end, and the results
// database holds every node, the clamped end at rest and the loaded end moved down.
TEST(Example, BundledStudyRunsTheWholeJob) {
  TempDir dir;
  const std::string study = testsupport::readFile(TETSOLVE_SOURCE_DIR "/data/examples/plate.udm");
  dir.write("plate.udm", study);
  const ProgramRun run = runProgram(dir, {"plate.udm", "-output", "plate"}, kOneThread);
  ASSERT_EQ(run.status, 4) << run.out << run.err;
  EXPECT_FALSE(dir.exists("plate_k.inp"));
  const auto u = fullrun::resultDisplacements(dir.file("plate.ow4"));
  const fullrun::StudyMesh mesh = fullrun::readStudyMesh(study);
  ASSERT_FALSE(mesh.nodes.empty());
  ASSERT_EQ(u.size(), mesh.nodes.size());
  double lx = 0.0;
  for (const auto& [label, x] : mesh.nodes) lx = std::max(lx, x[0]);
  for (const auto& [label, x] : mesh.nodes) {
    if (x[0] == 0.0) {
      EXPECT_EQ(u.at(label)[2], 0.0) << label;
    }
  }
  EXPECT_LT(tipDeflection(mesh, u, lx), 0.0);
}

}  // namespace

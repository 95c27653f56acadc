// Incremental nonlinear statics through the real input phase, solution phase and equilibrium
// iterations, against closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/grpblk.h"
#include "solution/tests/solvefix.h"
#include "solution/tests/trussfix.h"

namespace {

using kortest::fmt;
using solvefix::BoxShape;
using solvefix::Loads;
using solvefix::Model;
using solvefix::RunSettings;

// Control values of the engine input that RunSettings leaves at the program's defaults.
struct Controls {
  double rtol = 1e-4, rhomax = 1.0, dlmax = 1.0;
  int limeq1 = 0, limeq2 = 0, itemin = 1;
};

// The engine input of the box with the cards D and E changed to `c`.
std::string withControls(std::string text, const Controls& c) {
  std::vector<std::string> lines = kortest::splitLines(text);
  std::string& d = lines.at(5);
  auto field = [&](int k, int v) { d.replace(5 * static_cast<size_t>(k), 5, fmt("%5d", v)); };
  field(6, c.limeq1);
  field(7, c.limeq2);
  field(11, c.itemin);
  lines.at(6) = fmt("%20.8e%20.8e%20.8e", c.rtol, c.dlmax, c.rhomax);
  return kortest::joinLines(lines);
}

// The group line of the box's engine input (4-node tetrahedra) with material model MTMOD and
// analysis type indicator NCO.
std::string withGroup(std::string text, int NLOPT, int MTMOD, int NCO) {
  const std::string from = fmt("%5d%5d%5d%5d", 10, 4, NLOPT, 1);
  const size_t p = text.find("\n" + from);
  if (p == std::string::npos) return text;
  text.replace(p + 1, from.size(), fmt("%5d%5d%5d%5d", 10, 4, NLOPT, MTMOD));
  text.replace(p + 1 + 65, 5, fmt("%5d", NCO));
  return text;
}

// One line of the summary file: " RF:" or " RD:", the iteration, the load level, the
// convergence code and the ratio.
struct TestLine {
  char kind = 0;  // 'F' residual, 'D' correction
  int kite = 0, iconv = 0;
  double rho = 0.0, rtio = 0.0, rtol = 0.0;
  size_t length = 0;
};

std::vector<TestLine> testLines(const std::string& jsu) {
  std::vector<TestLine> out;
  std::istringstream in(jsu);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(" RF: kite,rho,iconv,rtio,rtol", 0) != 0 &&
        line.rfind(" RD: kite,rho,iconv,rtio,rtol", 0) != 0)
      continue;
    TestLine t;
    t.kind = line[2];
    t.length = line.size();
    if (std::sscanf(line.c_str() + 29, "%5d%8lf%5d%lf%lf", &t.kite, &t.rho, &t.iconv, &t.rtio,
                    &t.rtol) == 5)
      out.push_back(t);
  }
  return out;
}

// A row of the job-progress table (static analysis).
struct Row {
  std::string mark, label, kind;
  int kstep = 0, kstra = 0, nref = 0, nite = 0, node = 0, negpv = 0;
  double detk = 0.0, rho = 0.0, delta = 0.0;
};

std::vector<Row> progressRows(const std::string& jsu) {
  std::vector<Row> out;
  std::istringstream in(jsu);
  std::string line;
  // (1X,A2,I3,I5,I7,I6,I6,1X,2A4,I6,1P,E10.1,1P,E12.3,1P,E12.3,A5): 84 columns.
  while (std::getline(in, line)) {
    if (line.size() != 84 || line.compare(0, 1, " ") != 0) continue;
    Row r;
    r.mark = line.substr(1, 2);
    r.label = line.substr(31, 8);
    r.kind = line.substr(79, 5);
    const std::string nums = line.substr(3, 27) + " " + line.substr(39, 40);
    if (std::sscanf(nums.c_str(), "%d %d %d %d %d %d %lf %lf %lf", &r.kstep, &r.kstra, &r.nref,
                    &r.nite, &r.node, &r.negpv, &r.detk, &r.rho, &r.delta) == 9)
      out.push_back(r);
  }
  return out;
}

class Nonlinear : public solvefix::SolutionPhase {
 protected:
  std::string solveWith(const Model& m, const RunSettings& r, const Controls& c, const Loads& load,
                        const std::vector<double>& factors) {
    solvefix::gLoads.model = &m;
    solvefix::gLoads.cases = {load};
    solvefix::gLoads.factors = factors;
    std::string text = withControls(solvefix::engineInput(m, r), c);
    if (mtmod_ != 1 || nco_ != 0) text = withGroup(text, r.nlopt, mtmod_, nco_);
    return solveInput(text);
  }

  // The load level of every accepted step.
  std::vector<double> levels() {
    const EngineState& E = engineState();
    std::vector<double> out;
    F1<const double> RHOL(work().reals(E.POINTR.LRH, 500), 500);
    for (int k = 1; k <= E.SOLCTL.KSTEP; ++k) out.push_back(RHOL(k));
    return out;
  }
  // The displacements of step k (three per node, node by node) from the post-processing file.
  std::vector<double> displacements(int k) {
    const ModsizBlock& M = engineState().MODSIZ;
    return po7reals(6 * k + 5, M.NSN * M.NSF);
  }

  // The elastic-perfectly plastic material (model 3) with this yield stress at every Gauss
  // point, put in place once the load input has written the group block.
  void plastic(double sigy) {
    mtmod_ = 3;
    gYield = sigy;
    calls_.loadin = yieldStresses;
    setInputPhaseCallsForTest(&calls_);
  }
  static void yieldStresses(const int& MAMAX, int32_t* IA, double* A, double* W1, double* W2) {
    static constexpr int kYieldWord = 13;
    solvefix::loadCaseDouble(MAMAX, IA, A, W1, W2);
    everyGaussPoint(MAMAX, IA, [](double* words) { words[kYieldWord - 1] = gYield; });
  }
  // After the load input: F on the words of every Gauss point of group 1 (word 1 at index 0).
  template <class F>
  static void everyGaussPoint(const int& MAMAX, int32_t* IA, F f) {
    const int64_t mamax = MAMAX;
    const int32_t* LEST = IA + (engineState().POINTR.LEL - 1);
    static constexpr int kGroup = 1;
    readGroupBlock(kGroup, LEST, IA, mamax);
    const GrpctlBlock& G = engineState().GRPCTL;
    F2<double> WA(groupArrays(IA, mamax).WA, G.NWA, G.NELE);
    for (int e = 1; e <= G.NELE; ++e)
      for (int p = 0; p < G.NWA / G.NWG; ++p) f(&WA(p * G.NWG + 1, e));
    writeGroupBlock(kGroup, LEST, IA, mamax);
  }
  static inline double gYield = 0.0;

  // Initial strains e0 at every Gauss point (words 7 to 12 of the point records) of a group
  // with this analysis type indicator.
  void initialStrains(int NCO, const std::array<double, 6>& e0) {
    nco_ = NCO;
    gStrain = e0;
    calls_.loadin = strains;
    setInputPhaseCallsForTest(&calls_);
  }
  static void strains(const int& MAMAX, int32_t* IA, double* A, double* W1, double* W2) {
    solvefix::loadCaseDouble(MAMAX, IA, A, W1, W2);
    everyGaussPoint(MAMAX, IA, [](double* words) {
      for (int i = 0; i < 6; ++i) words[6 + i] = gStrain[static_cast<size_t>(i)];
    });
  }
  static inline std::array<double, 6> gStrain{};

  int mtmod_ = 1, nco_ = 0;
};

// ---- a St Venant-Kirchhoff bar ----

// One tetrahedron (0,0,0) (1,0,0) (0,1,0) (0,0,1) whose corner 2 is pulled along x; the
// supports on x = 0 leave the homogeneous uniaxial stretch x = (l1 X, l2 Y, l2 Z) free.
Model oneTetrahedron(double E, double nu) {
  Model m;
  m.shape.E = E;
  m.shape.nu = nu;
  m.nnod = 4;
  m.label = {1, 2, 3, 4};
  m.xyz = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  m.fixed = {7, 0, 5, 1};
  m.elems = {{0, 1, 2, 3}};
  return m;
}

class StVenantKirchhoff : public Nonlinear {
 protected:
  static constexpr double kE = 1000.0, kNu = 0.3, kStretch = 1.5;
  // Green-Lagrange strain and second Piola-Kirchhoff stress of the stretch, the lateral
  // stretch of the free contraction, and the nodal force V l1 S11 that holds it.
  static constexpr double kE11 = 0.5 * (kStretch * kStretch - 1.0), kS11 = kE * kE11;
  static double lateral() { return std::sqrt(1.0 - 2.0 * kNu * kE11); }
  static constexpr double kForce = kStretch * kS11 / 6.0;

  // The load factor that holds corner 2 displaced by u along the bar.
  static double factorAt(double u) {
    const double l = 1.0 + u;
    return l * kE * 0.5 * (l * l - 1.0) / 6.0 / kForce;
  }

  // The stretch under displacement control of corner 2 in the steps of `factors` (one step by
  // default), with the force of the closed form as the reference load: the load factor of the
  // whole stretch is 1.
  std::string stretch(int niref = 3, int itemax = 30,
                      const std::vector<double>& factors = {kStretch - 1.0}) {
    const Model m = oneTetrahedron(kE, kNu);
    Loads load(4, {0.0, 0.0, 0.0});
    load[1][0] = kForce;
    RunSettings r;
    r.nsolve = 0;
    r.modex = 3;
    r.nlopt = 2;
    r.nstep = static_cast<int>(factors.size());
    r.itopt = 2;
    r.niref = niref;
    r.itemax = itemax;
    Controls c;
    c.rtol = 1e-6;
    c.rhomax = 2.0;
    c.limeq1 = 2;
    c.limeq2 = 1;
    return solveWith(m, r, c, load, factors);
  }
};

TEST_F(StVenantKirchhoff, StressIsModulusTimesGreenLagrangeStrain) {
  ASSERT_EQ(stretch(), "done") << screen();
  const std::vector<double> rho = levels();
  ASSERT_EQ(rho.size(), 1u);
  EXPECT_NEAR(rho[0], 1.0, 1e-6);
  const std::vector<double> u = displacements(1);
  const double want[4][3] = {{0, 0, 0},
                             {kStretch - 1.0, 0, 0},
                             {0, lateral() - 1.0, 0},
                             {0, 0, lateral() - 1.0}};
  for (int i = 0; i < 4; ++i)
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(u[3 * i + d], want[i][d], 1e-7) << i << " " << d;
  // The Gauss-point stresses of the final pass: S = E E_GL along the bar, nothing across.
  const auto stresses = solvefix::stressTable(listing());
  ASSERT_EQ(stresses.size(), 1u);
  for (const auto& p : stresses.begin()->second) {
    EXPECT_NEAR(p[0], kS11, 1e-3 * kS11);
    for (int k = 1; k < 6; ++k) EXPECT_NEAR(p[k], 0.0, 1e-3);
  }
}

// The summary file of the step: one " RF:" line per iteration before the solve and one " RD:"
// line after it, in the summary's layout; the step converges on one of them; then the heading of
// the job-progress table and the step's row with the control freedom and its displacement.
TEST_F(StVenantKirchhoff, ConvergenceLinesAndProgressRow) {
  ASSERT_EQ(stretch(), "done") << screen();
  const std::string jsu = summary();
  const std::vector<TestLine> lines = testLines(jsu);
  ASSERT_GE(lines.size(), 3u) << jsu;
  int kite = 0, corrections = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TestLine& t = lines[i];
    EXPECT_EQ(t.length, 77u);
    EXPECT_DOUBLE_EQ(t.rtol, 1e-6);
    if (t.kind == 'F') {
      EXPECT_EQ(t.kite, ++kite);
    } else {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(lines[i - 1].kind, 'F');
      EXPECT_EQ(t.kite, kite);
      ++corrections;
    }
    const bool last = i + 1 == lines.size();
    EXPECT_EQ(t.iconv, last ? 1 : 0) << i;
    if (last) {
      EXPECT_LT(t.rtio, 1e-6);
      EXPECT_NEAR(t.rho, 1.0, 1e-5);
    }
  }
  const size_t heading = jsu.find("* JOB PROGRESS *");
  ASSERT_NE(heading, std::string::npos);
  EXPECT_GT(heading, jsu.rfind(" RD: kite"));
  const std::vector<Row> rows = progressRows(jsu);
  ASSERT_EQ(rows.size(), 1u) << jsu;
  const Row& row = rows[0];
  EXPECT_EQ(row.mark, "  ");
  EXPECT_EQ(row.kstep, 1);
  EXPECT_EQ(row.kstra, 3);
  EXPECT_EQ(row.nite, kite);
  EXPECT_EQ(row.nref, corrections + 1);  // the predictor's and those of the solved iterations
  EXPECT_EQ(row.node, 2);
  EXPECT_EQ(row.label, "  X-DISP");
  EXPECT_EQ(row.negpv, 0);
  EXPECT_NEAR(row.rho, 1.0, 1e-3);
  EXPECT_NEAR(row.delta, kStretch - 1.0, 1e-3);
  EXPECT_EQ(row.kind, " DS  ");
}

// A step that reaches the iteration limit with the predictor's matrix (strategy 1) is listed as
// failed and retaken with a stiffer strategy; the retaken step is marked, and every accepted
// step lies on the closed-form path.
TEST_F(StVenantKirchhoff, IterationLimitRetakesTheStepWithAStifferStrategy) {
  ASSERT_EQ(stretch(1, 3, {0.25, 0.25}), "done") << screen();
  const std::string jsu = summary();
  std::vector<int> failed;  // KSTRA of the failed rows
  std::istringstream in(jsu);
  for (std::string line; std::getline(in, line);) {
    if (line.find(" * CONVERGENCE FAILURE *") == std::string::npos) continue;
    EXPECT_EQ(line.size(), 80u) << line;
    int kstep = 0, kstra = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &kstep, &kstra), 2) << line;
    EXPECT_EQ(kstep, 1);
    failed.push_back(kstra);
  }
  ASSERT_FALSE(failed.empty()) << jsu;
  EXPECT_EQ(failed[0], 1);
  for (size_t i = 1; i < failed.size(); ++i) EXPECT_EQ(failed[i], failed[i - 1] + 1);
  // The failure rows come before the first accepted row, which is marked as a retake.
  EXPECT_LT(jsu.find(" * CONVERGENCE FAILURE *"), jsu.find(" DS  "));
  const std::vector<Row> rows = progressRows(jsu);
  ASSERT_EQ(rows.size(), 2u) << jsu;
  EXPECT_EQ(rows[0].mark, "> ");
  EXPECT_EQ(rows[0].kstra, failed.back() + 1);
  EXPECT_EQ(rows[1].mark, "  ");
  const std::vector<double> rho = levels();
  ASSERT_EQ(rho.size(), 2u);
  for (int k = 1; k <= 2; ++k) {
    const double u = displacements(k)[3];  // x of corner 2
    EXPECT_GT(u, 0.0);
    EXPECT_NEAR(rho[k - 1], factorAt(u), 1e-5) << "step " << k;
    EXPECT_NEAR(rows[k - 1].delta, u, 1e-3 * u);
  }
}

// The tests of an iteration on an elastic box in a materially nonlinear analysis, whose
// predictor already balances the load: the residual test converges at once unless ITEMIN
// asks for more iterations, each of which solves and writes its correction line.
TEST_F(Nonlinear, MinimumIterationsOnAnExactPredictor) {
  struct Case {
    int itemin;
    const char* lines;  // F and D per line, with the convergence code
  };
  const Case cases[] = {{1, "F1"}, {0, "F1"}, {2, "F0D0F1"}, {3, "F0D0F0D0F1"}};
  BoxShape s;
  s.nx = 2;
  s.fix[solvefix::XMIN] = 7;
  const Model m = solvefix::boxModel(s);
  const Loads load = solvefix::traction(m, solvefix::XMAX, {0.0, -1.0, 0.5});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.itemin);
    fresh();
    RunSettings r;
    r.nsolve = 0;
    r.modex = 3;
    r.nlopt = 1;
    r.nstep = 1;
    Controls k;
    k.itemin = c.itemin;
    ASSERT_EQ(solveWith(m, r, k, load, {1.0}), "done") << screen();
    std::string got;
    for (const TestLine& t : testLines(summary())) got += fmt("%c%d", t.kind, t.iconv);
    EXPECT_EQ(got, c.lines);
    const std::vector<Row> rows = progressRows(summary());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].nite, std::max(c.itemin, 1));
  }
}

// ---- boxes on rollers under displacement control ----

// A box of nx cells along x (one across) on rollers on x = 0, y = 0 and z = 0, and the label
// of its corner (nx, 1, 1).
struct RollerBox {
  Model model;
  int corner = 0;
};
RollerBox rollerBox(int nx) {
  BoxShape s;
  s.nx = nx;
  s.ny = s.nz = 1;
  s.E = 1000.0;
  s.nu = 0.3;
  s.fix[solvefix::XMIN] = 1;
  s.fix[solvefix::YMIN] = 2;
  s.fix[solvefix::ZMIN] = 4;
  RollerBox b{solvefix::boxModel(s)};
  for (int i = 0; i < b.model.nsn(); ++i) {
    const auto& x = b.model.xyz[i];
    if (x[0] == nx && x[1] == 1.0 && x[2] == 1.0) b.corner = b.model.label[i];
  }
  return b;
}

// NSTEP steps with the skyline solver and full Newton iterations, the x displacement of node
// CORNER controlled.
RunSettings displacementControl(int NLOPT, int NSTEP) {
  RunSettings r;
  r.nsolve = 0;
  r.modex = 3;
  r.nlopt = NLOPT;
  r.nstep = NSTEP;
  r.itopt = 2;
  r.niref = 3;
  r.itemax = 30;
  return r;
}
Controls controlledFreedom(int corner, double rtol) {
  Controls c;
  c.rtol = rtol;
  c.rhomax = 100.0;
  c.limeq1 = corner;
  c.limeq2 = 1;
  return c;
}

// ---- an elastic-perfectly plastic cube ----

// A cube of six tetrahedra on rollers (x = 0, y = 0, z = 0) pulled along x under displacement
// control: the stress of the uniaxial state rises with E until the yield stress and stays
// there.
TEST_F(Nonlinear, PlasticCubePlateausAtTheYieldStress) {
  const RollerBox box = rollerBox(1);
  const Model& m = box.model;
  const double E = m.shape.E, sigy = 2.0, du = 0.0015;
  plastic(sigy);
  // The unit traction on x = 1: the load factor is the stress.
  const Loads load = solvefix::traction(m, solvefix::XMAX, {1.0, 0.0, 0.0});
  const RunSettings r = displacementControl(1, 6);
  const Controls c = controlledFreedom(box.corner, 1e-6);
  ASSERT_EQ(solveWith(m, r, c, load, std::vector<double>(6, du)), "done") << screen();
  const std::vector<double> rho = levels();
  ASSERT_EQ(rho.size(), 6u);
  for (int k = 1; k <= 6; ++k) {
    const double strain = k * du;
    EXPECT_NEAR(rho[k - 1], std::min(E * strain, sigy), 1e-5) << "step " << k;
  }
}


// ---- initial strains as the load ----

// A box on rollers (x = 0, y = 0, z = 0) whose only load is a uniform initial strain e0 along
// x, scaled by the load factor (INCIS 1, a geometrically nonlinear group with NCO 5), under
// displacement control of a corner on x = 2. The stress-free state has the Green-Lagrange
// strain rho e0: the stretch l = 1 + u / 2 of the controlled displacement u gives
// rho = (l^2 - 1) / (2 e0). Each step needs several iterations.
TEST_F(Nonlinear, InitialStrainLoadUnderDisplacementControl) {
  const RollerBox box = rollerBox(2);
  const Model& m = box.model;
  const double e0 = 0.1, du = 0.1;
  initialStrains(5, {e0, 0.0, 0.0, 0.0, 0.0, 0.0});
  const Loads none(static_cast<size_t>(m.nsn()), {0.0, 0.0, 0.0});
  RunSettings r = displacementControl(2, 3);
  r.incis = 1;
  const Controls c = controlledFreedom(box.corner, 1e-8);
  ASSERT_EQ(solveWith(m, r, c, none, std::vector<double>(3, du)), "done") << screen();
  const std::vector<double> rho = levels();
  ASSERT_EQ(rho.size(), 3u) << summary();
  for (int k = 1; k <= 3; ++k) {
    const double l = 1.0 + k * du / 2.0;
    EXPECT_NEAR(rho[k - 1], (l * l - 1.0) / (2.0 * e0), 1e-6) << "step " << k;
  }
  // More than one iteration per step.
  const std::vector<Row> rows = progressRows(summary());
  ASSERT_EQ(rows.size(), 3u);
  for (const Row& row : rows) EXPECT_GE(row.nite, 2);
  // The state is stress-free.
  for (const auto& [element, points] : solvefix::stressTable(listing()))
    for (const auto& p : points)
      for (double v : p) EXPECT_NEAR(v, 0.0, 1e-8) << "element " << element;
}

// ---- a shallow arch through its limit points ----

// The two-bar arch: supports at (-a, 0, 0) and (a, 0, 0), the apex at (0, h, 0) under a load
// P downwards. A bar of the current length l carries the axial force EA (l^2 - L^2) / (2 l^2)
// (the truss's Almansi strain of the current geometry), so the apex lowered by v is in
// equilibrium under P(v) = EA (L^2 - l^2) (h - v) / l^3, l^2 = a^2 + (h - v)^2. P has a
// maximum, falls below zero after v = h and rises again: a snap-through that load control
// cannot pass.
struct TwoBarArch {
  double a = 1.0, h = 0.2, EA = 1000.0;
  double L2() const { return a * a + h * h; }
  double load(double v) const {
    const double c = h - v, l2 = a * a + c * c;
    return EA * (L2() - l2) * c / (l2 * std::sqrt(l2));
  }
  // The limit point: dP/dv = 0 at the smaller root, by bisection on the slope.
  double limit() const {
    double lo = 0.0, hi = h;
    auto slope = [&](double v) { return load(v + 1e-9) - load(v - 1e-9); };
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (lo + hi);
      (slope(mid) > 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
  }
};

class Arch : public Nonlinear {
 protected:
  void SetUp() override {
    Nonlinear::SetUp();
    calls_.loadin = trussfix::loadsAndAreas;
    setInputPhaseCallsForTest(&calls_);
  }
  void TearDown() override {
    trussfix::gTruss = nullptr;
    Nonlinear::TearDown();
  }

  // The arch under arc-length control with the skyline solver (its pivot count turns the
  // predictor back after the limit point), the first arc given and the later ones automatic.
  std::string solveArch(const TwoBarArch& arch, int nstep, double first) {
    truss_.xyz = {{-arch.a, 0, 0}, {arch.a, 0, 0}, {0, arch.h, 0}};
    truss_.fixed = {7, 7, 4};
    truss_.members = {{0, 2, 1}, {1, 2, 1}};
    truss_.loads = {{0, 0, 0}, {0, 0, 0}, {0, -1.0, 0}};
    truss_.E = arch.EA / truss_.area[0];
    truss_.nlopt = 2;
    trussfix::gTruss = &truss_;
    solvefix::gLoads.cases = {solvefix::Loads(truss_.loads.begin(), truss_.loads.end())};
    std::vector<double> factors(static_cast<size_t>(nstep), 0.0);
    factors[0] = first;
    solvefix::gLoads.factors = factors;
    return solveInput(trussfix::engineInput(truss_, [&](kortest::Header& h) {
      h.a[0] = 3;
      h.a[1] = 0;
      h.d[0] = nstep;
      h.d[2] = 3;   // NIREF: full Newton
      h.d[3] = 4;   // arc length
      h.d[5] = 30;  // ITEMAX
      h.d[6] = truss_.label(2);
      h.d[7] = 2;
      h.d[14] = nstep;
      h.e[0] = 1e-8;
      h.e[1] = 1.0;   // DLMAX
      h.e[2] = 1e3;   // RHOMAX
    }));
  }
  trussfix::Truss truss_;
};

TEST_F(Arch, ArcLengthPassesTheSnapThrough) {
  const TwoBarArch arch;
  const int nstep = 25;
  ASSERT_EQ(solveArch(arch, nstep, 0.4), "done") << screen();
  const std::vector<double> rho = levels();
  ASSERT_EQ(rho.size(), static_cast<size_t>(nstep)) << summary();
  const std::vector<Row> rows = progressRows(summary());
  ASSERT_EQ(rows.size(), rho.size());
  const double vlim = arch.limit(), pmax = arch.load(vlim), vlim2 = 2.0 * arch.h - vlim;
  // Every accepted step lies on the equilibrium path, the apex on the axis. The factorisation
  // of the step, at its start or during its iterations, has one negative pivot on the unstable
  // branch between the limit points and none on the stable ones.
  auto unstable = [&](double v) { return v > vlim && v < vlim2 ? 1 : 0; };
  double top = 0.0, bottom = 0.0, before = 0.0;
  int falling = 0, rising = 0;
  for (size_t k = 1; k <= rho.size(); ++k) {
    SCOPED_TRACE(k);
    const std::vector<double> u = displacements(static_cast<int>(k));
    const double v = -u[3 * 2 + 1], r = rho[k - 1];
    EXPECT_NEAR(u[3 * 2], 0.0, 1e-9);
    EXPECT_NEAR(r, arch.load(v), 1e-6 * pmax) << "v " << v;
    const int negpv = rows[k - 1].negpv;
    EXPECT_TRUE(negpv == unstable(before) || negpv == unstable(v)) << negpv << " v " << v;
    if (v < vlim) top = std::max(top, r);
    bottom = std::min(bottom, r);
    if (k >= 2 && unstable(v) && r < rho[k - 2]) ++falling;
    if (k >= 2 && v > vlim2 && r > rho[k - 2]) ++rising;
    before = v;
  }
  // Up to the limit load, down the unstable branch through zero to the lowest load, and up
  // again behind the second limit point.
  EXPECT_GT(top, 0.95 * pmax);
  EXPECT_LT(top, pmax * (1.0 + 1e-9));
  EXPECT_GE(falling, 10);
  EXPECT_LT(bottom, -0.95 * pmax);
  EXPECT_GT(bottom, -pmax * (1.0 + 1e-9));
  EXPECT_GE(rising, 1);
}

// ---- the elastica ----

TEST_F(Nonlinear, CantileverFollowsTheElastica) {
  BoxShape s;
  s.nx = 10;
  s.ny = 1;
  s.nz = 1;
  s.ten = true;
  s.E = 12000.0;  // E I = 1000 for the unit square section
  s.nu = 0.0;
  s.fix[solvefix::XMIN] = 7;
  const Model m = solvefix::boxModel(s);
  const double L = 10.0, EI = 1000.0;
  // P L^2 / EI = 1 per unit of the load factor.
  const Loads load = solvefix::traction(m, solvefix::XMAX, {0.0, EI / (L * L), 0.0});
  RunSettings r;
  r.nsolve = 5;
  r.modex = 3;
  r.nlopt = 2;
  r.nstep = 2;
  r.niref = 3;
  r.itemax = 30;
  Controls c;
  c.rhomax = 2.0;
  c.rtol = 1e-3;
  ASSERT_EQ(solveWith(m, r, c, load, std::vector<double>(2, 1.0)), "done") << screen();
  const std::vector<double> rho = levels();
  ASSERT_EQ(rho.size(), 2u);
  // The tip corners: their mean follows the axis.
  std::vector<int> tip;
  for (int i = 0; i < m.nsn(); ++i) {
    const auto& x = m.xyz[i];
    const bool corner = (x[1] == 0.0 || x[1] == 1.0) && (x[2] == 0.0 || x[2] == 1.0);
    if (std::fabs(x[0] - L) < 1e-9 && corner) tip.push_back(i);
  }
  ASSERT_EQ(tip.size(), 4u);
  struct Point {
    int step;
    double deflection, shortening;  // parts of L
  };
  for (const Point& p : {Point{1, 0.3017, 0.0564}, Point{2, 0.4935, 0.1606}}) {
    EXPECT_NEAR(rho[p.step - 1], p.step * 1.0, 1e-12);
    const std::vector<double> u = displacements(p.step);
    double v = 0.0, w = 0.0;
    for (int i : tip) {
      w += u[3 * i] / 4.0;
      v += u[3 * i + 1] / 4.0;
    }
    EXPECT_NEAR(v / L, p.deflection, 0.03 * p.deflection);
    EXPECT_NEAR(-w / L, p.shortening, 0.03 * p.shortening);
  }
}

}  // namespace

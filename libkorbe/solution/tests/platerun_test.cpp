// Membrane-plate groups read by the real input phase (with the real load-case input) and
// solved by the real solution phase, against Kirchhoff plate theory at a / t = 100: the
// simply supported and the clamped square plate under a uniform pressure and a central point
// load, the cylindrical bending of a strip, the natural frequencies of the simply supported
// plate with the consistent mass and its buckling loads under uniaxial and biaxial
// compression, each on 4-node (2 x 2) and 8-node (3 x 3) meshes refined twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "equations/solamg.h"
#include "solution/tests/shellfix.h"

namespace {

using shellfix::Case;
using shellfix::Group;
using shellfix::Mesh;
using shellfix::RunSettings;
using namespace shellfix;  // the freedom bits

constexpr double kPi = std::numbers::pi;
constexpr double kA = 1.0, kT = 0.01, kE = 1.0e4, kNu = 0.3, kQ = 1.0e-3;
const double kD = kE * kT * kT * kT / (12 * (1 - kNu * kNu));
// The 4-node element with 2 x 2 points keeps a part of its shear locking at any mesh: its
// shear factor alpha = Q C / (1 + Q C), Q = 8 t^2 / h^2 on squares of side h, makes the
// parasitic shear energy of a bending field a fixed share of the bending energy once Q C is
// small, so that the error stops falling near 10 % at a / t = 100 (5 to 10 % on 16 x 16).
constexpr double k4NodeLimit = 0.12;

// ---- Kirchhoff plate theory ----

// Navier's series of the simply supported a x b plate under the load coefficients q_mn:
// w and Mx at (x, y), summed over m, n < `terms`.
struct Navier {
  double a, b;
  std::function<double(int, int)> qmn;
  bool oddOnly;
  int terms = 199;
  double w(double x, double y) const { return sum(x, y, false); }
  double mx(double x, double y) const { return sum(x, y, true); }
  double sum(double x, double y, bool moment) const {
    double s = 0.0;
    const int step = oddOnly ? 2 : 1;
    for (int m = 1; m <= terms; m += step)
      for (int n = 1; n <= terms; n += step) {
        const double al = m * kPi / a, be = n * kPi / b, k = al * al + be * be;
        const double W = qmn(m, n) / (kD * k * k);
        s += (moment ? kD * (al * al + kNu * be * be) : 1.0) * W * std::sin(al * x) *
             std::sin(be * y);
      }
    return s;
  }
};
Navier uniformLoad(double q) {
  return {kA, kA, [q](int m, int n) { return 16 * q / (kPi * kPi * m * n); }, true};
}
Navier pointLoad(double P) {
  return {kA, kA,
          [P](int m, int n) {
            return 4 * P / (kA * kA) * std::sin(m * kPi / 2) * std::sin(n * kPi / 2);
          },
          true, 1999};
}

// ---- models ----

bool on(double v, double at) {
  return std::fabs(v - at) < 1e-9;
}
// In-plane freedoms held everywhere (pure bending); theta_z takes no part.
void bendingOnly(Mesh& m) {
  m.fix([](double, double) { return true; }, U | V | RZ);
}
// Simply supported edges of [0, a] x [0, b]: w and the rotation along the edge held.
void simplySupported(Mesh& m, double a, double b) {
  m.fix([a](double x, double) { return on(x, 0) || on(x, a); }, W | RX);
  m.fix([b](double, double y) { return on(y, 0) || on(y, b); }, W | RY);
}
void clamped(Mesh& m, double a, double b) {
  m.fix([a, b](double x, double y) { return on(x, 0) || on(x, a) || on(y, 0) || on(y, b); },
        W | RX | RY);
}

// The membrane plate (type 8), or the curved shell of subtype 1 (type 9) on the same mesh.
Group plate(bool eight, int itype = 8) {
  Group g;
  g.itype = itype;
  g.istyp = itype == 9 ? 1 : 0;
  g.t = kT;
  g.E = kE;
  g.nu = kNu;
  g.ngr = g.ngs = eight ? 3 : 2;
  return g;
}

struct MeshCase {
  bool eight;
  int n;
};
std::string name(const MeshCase& c) {
  return std::string(c.eight ? "8-node " : "4-node ") + std::to_string(c.n) + "x" +
         std::to_string(c.n);
}
const std::vector<MeshCase> kMeshes = {{false, 4}, {false, 8}, {false, 16},
                                       {true, 4},  {true, 8},  {true, 16}};

class PlateRun : public shellfix::ShellRun {
 protected:
  // A run on a fresh set of files.
  std::string again(const Mesh& m, const Group& g, const RunSettings& r,
                    const std::vector<Case>& cases) {
    fresh();
    setInputPhaseCallsForTest(nullptr);
    return solve(m, g, r, cases);
  }
  // The deflection of the node at (x, y) in the first joint table.
  double w(const Mesh& m, double x, double y) {
    const auto rows = shellfix::jointTable(listing());
    const int i = m.at(x, y);
    EXPECT_GE(i, 0);
    const auto it = rows.find(m.label(i));
    if (it == rows.end()) {
      ADD_FAILURE() << "node " << i << " not listed";
      return 0.0;
    }
    return it->second[2];
  }
  // Relative errors of the centre deflection on the meshes, against `ref`; on the finest the
  // limits of the two element kinds; the error falls from the coarsest to the finest.
  void expectConvergence(const std::function<Mesh(const MeshCase&)>& model, const Case& load,
                         double ref, double limit8, double limit4, double x, double y) {
    std::map<bool, std::vector<double>> errors;
    for (const MeshCase& c : kMeshes) {
      SCOPED_TRACE(name(c));
      ASSERT_EQ(again(model(c), plate(c.eight), RunSettings{}, {load}), "done") << screen();
      const double e = std::fabs(w(model(c), x, y) / ref - 1.0);
      errors[c.eight].push_back(e);
      std::printf("  %-14s error %.4f %%\n", name(c).c_str(), 100 * e);
    }
    expectFalling(errors[true], limit8);
    expectFalling(errors[false], limit4);
  }
  // The error on the finest mesh within the limit and below the coarsest one's, unless both
  // lie within the thick-plate difference of a / t = 100 (0.2 %).
  static void expectFalling(const std::vector<double>& e, double limit) {
    EXPECT_LT(e.back(), limit);
    if (e.front() > 0.002) {
      EXPECT_LT(e.back(), e.front());
    }
  }
};

// The uniformly loaded simply supported plate: the centre deflection against Navier's series
// (0.00406235 q a^4 / D) and, on the finest 8-node mesh, Mx at the Gauss points next to the
// centre against the series at those points (0.0479 q a^2 at the centre).
TEST_F(PlateRun, SimplySupportedUnderPressure) {
  const Navier nav = uniformLoad(kQ);
  const double ref = nav.w(kA / 2, kA / 2);
  EXPECT_NEAR(ref / (kQ * std::pow(kA, 4) / kD), 0.00406235, 1e-8);
  EXPECT_NEAR(nav.mx(kA / 2, kA / 2) / (kQ * kA * kA), 0.0479, 1e-4);
  auto model = [](const MeshCase& c) {
    Mesh m = shellfix::plateMesh(c.n, c.n, kA, kA, c.eight);
    bendingOnly(m);
    simplySupported(m, kA, kA);
    return m;
  };
  Case load;
  load.traction = {0, 0, kQ};
  expectConvergence(model, load, ref, 0.01, k4NodeLimit, kA / 2, kA / 2);

  // Moments of the last run (8-node, 16 x 16, 3 x 3 points) at the points next to the centre.
  const int n = 16;
  const double h = kA / n;
  const auto table = shellfix::momentTable(listing());
  ASSERT_EQ(static_cast<int>(table.size()), n * n);
  const double g3[3] = {-0.7745966911315918, 0.0, 0.7745966911315918};
  double worst = 0.0;
  for (int e : {(n / 2 - 1) * n + n / 2 - 1, (n / 2 - 1) * n + n / 2, (n / 2) * n + n / 2 - 1,
                (n / 2) * n + n / 2}) {
    const double xc = (e % n + 0.5) * h, yc = (e / n + 0.5) * h;
    const auto& pts = table.at(e + 1);
    ASSERT_EQ(pts.size(), 9u);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const double x = xc + g3[i] * h / 2, y = yc + g3[j] * h / 2;
        const double ref = nav.mx(x, y);
        worst = std::max(worst, std::fabs(pts[3 * i + j][0] / ref - 1.0));
      }
  }
  std::printf("  Mx next to the centre: error %.4f %%\n", 100 * worst);
  EXPECT_LT(worst, 0.02);
}

// The clamped plate: 0.00126532 q a^4 / D at the centre.
TEST_F(PlateRun, ClampedUnderPressure) {
  auto model = [](const MeshCase& c) {
    Mesh m = shellfix::plateMesh(c.n, c.n, kA, kA, c.eight);
    bendingOnly(m);
    clamped(m, kA, kA);
    return m;
  };
  Case load;
  load.traction = {0, 0, kQ};
  expectConvergence(model, load, 0.00126532 * kQ * std::pow(kA, 4) / kD, 0.01, k4NodeLimit, kA / 2,
                    kA / 2);
}

// A central point load on the simply supported plate: Navier's series (0.0116 P a^2 / D).
TEST_F(PlateRun, SimplySupportedUnderAPointLoad) {
  const double P = 1e-3;
  const double ref = pointLoad(P).w(kA / 2, kA / 2);
  EXPECT_NEAR(ref / (P * kA * kA / kD), 0.0116, 1e-4);
  auto model = [](const MeshCase& c) {
    Mesh m = shellfix::plateMesh(c.n, c.n, kA, kA, c.eight);
    bendingOnly(m);
    simplySupported(m, kA, kA);
    return m;
  };
  // The load goes to the node at the centre of each mesh.
  std::map<bool, std::vector<double>> errors;
  for (const MeshCase& c : kMeshes) {
    SCOPED_TRACE(name(c));
    const Mesh m = model(c);
    Case pc;
    pc.nodal = {{m.at(kA / 2, kA / 2), {0, 0, P, 0, 0, 0}}};
    ASSERT_EQ(again(m, plate(c.eight), RunSettings{}, {pc}), "done") << screen();
    const double e = std::fabs(w(m, kA / 2, kA / 2) / ref - 1.0);
    errors[c.eight].push_back(e);
    std::printf("  %-14s error %.4f %%\n", name(c).c_str(), 100 * e);
  }
  expectFalling(errors[true], 0.02);
  expectFalling(errors[false], k4NodeLimit);
}

// A strip of length L simply supported at x = 0 and L, its long edges symmetry lines (theta_x
// held everywhere): cylindrical bending, 5 q L^4 / (384 D) at mid-span.
TEST_F(PlateRun, CylindricalBendingOfAStrip) {
  const double L = kA, b = kA / 4;
  auto model = [&](const MeshCase& c) {
    Mesh m = shellfix::plateMesh(c.n, 2, L, b, c.eight);
    bendingOnly(m);
    m.fix([](double, double) { return true; }, RX);
    m.fix([L](double x, double) { return on(x, 0) || on(x, L); }, W);
    return m;
  };
  Case load;
  load.traction = {0, 0, kQ};
  expectConvergence(model, load, 5 * kQ * std::pow(L, 4) / (384 * kD), 0.01, k4NodeLimit, L / 2,
                    b / 2);
}

// The simply supported plate with 1 and 4 threads: the same joint table, character for
// character.
TEST_F(PlateRun, ThreadCountLeavesTheResultsAlone) {
  Mesh m = shellfix::plateMesh(8, 8, kA, kA, true);
  bendingOnly(m);
  simplySupported(m, kA, kA);
  Case load;
  load.traction = {0, 0, kQ};
  std::string tables[2];
  for (int k = 0; k < 2; ++k) {
    RunSettings r;
    r.threads = k == 0 ? 1 : 4;
    ASSERT_EQ(again(m, plate(true), r, {load}), "done") << screen();
    const std::string out = listing();
    const size_t p = out.find("JOINT     X-DISP");
    ASSERT_NE(p, std::string::npos);
    tables[k] = out.substr(p, out.find("GAUSS POINT STRESSES", p) - p);
  }
  EXPECT_EQ(tables[0], tables[1]);
  EXPECT_GT(tables[0].size(), 1000u);
}

// What the multigrid library was handed: NSYS, and per equation its component and node.
struct Handed {
  int nsys = 0;
  std::vector<int> iu, node;
} gHanded;
void recordingApamg(double* A, double* X, double* B, const int* IA, int* JA, const int& N,
                    const int& NNZ, int* IU, const int* NODENO, int& MAXITER, double& TOLRRSD,
                    double& TOLRCHG, const int& ISOLVER, const int& ITERINF, const int& IDIFFP1,
                    const int& IDIFFP2, double& REVLOPT, const int& NSYS, const int& IAMGPRE,
                    int& IHALFMX, const int& NTHREAD, const int& IPSETUP, const int& ICNVTST,
                    const int& ICNVCRT, int& IDERROR) {
  gHanded.nsys = NSYS;
  gHanded.iu.assign(IU, IU + N);
  gHanded.node.assign(NODENO, NODENO + N);
  APAMG(A, X, B, IA, JA, N, NNZ, IU, NODENO, MAXITER, TOLRRSD, TOLRCHG, ISOLVER, ITERINF,
        IDIFFP1, IDIFFP2, REVLOPT, NSYS, IAMGPRE, IHALFMX, NTHREAD, IPSETUP, ICNVTST, ICNVCRT,
        IDERROR);
}

// The engine's multigrid solver on a model with rotational freedoms: the simply supported
// 8-node plate under a pressure solved by the multigrid library (NSOLVE 3) gives the
// deflections and rotations of the conjugate gradients (NSOLVE 2) and of the skyline solver
// within the library's tolerance. The library sees the free freedoms (the deflection and the
// two rotations) as three components, each node's equations together under one node number.
TEST_F(PlateRun, MultigridSolverMatchesTheOtherSolvers) {
  Mesh m = shellfix::plateMesh(8, 8, kA, kA, true);
  bendingOnly(m);
  simplySupported(m, kA, kA);
  Case load;
  load.traction = {0, 0, kQ};
  std::map<int, std::array<double, 6>> rows[3];
  const int solvers[3] = {0, 2, 3};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(solvers[k]);
    RunSettings r;
    r.nsolve = solvers[k];
    const ApamgEntry before = solamgSetEntry(recordingApamg);
    const std::string done = again(m, plate(true), r, {load});
    solamgSetEntry(before);
    ASSERT_EQ(done, "done") << screen();
    EXPECT_NE(listing().find("EQUATION SOLVER CHOICE  . . . . . . NSOLVE =          " +
                             std::to_string(solvers[k])),
              std::string::npos);
    rows[k] = shellfix::jointTable(listing());
    ASSERT_EQ(rows[k].size(), static_cast<size_t>(m.nsn()));
  }
  // Deflection and the two rotations, each against its largest value.
  for (int d : {2, 3, 4}) {
    double big = 0.0;
    for (const auto& [label, v] : rows[0]) big = std::max(big, std::fabs(v[d]));
    ASSERT_GT(big, 0.0) << d;
    for (int k : {1, 2})
      for (const auto& [label, v] : rows[0])
        EXPECT_NEAR(rows[k].at(label)[d], v[d], 1e-5 * big)
            << "solver " << solvers[k] << " node " << label << " freedom " << d + 1;
  }
  EXPECT_NEAR(w(m, kA / 2, kA / 2) / uniformLoad(kQ).w(kA / 2, kA / 2), 1.0, 0.01);

  // The last hand-over: three components, all in use; a node's free equations in a row under
  // one number, in freedom order, and the node numbers rising.
  EXPECT_EQ(gHanded.nsys, 3);
  const size_t n = gHanded.iu.size();
  ASSERT_GT(n, 0u);
  int count[4] = {};
  for (int c : gHanded.iu) {
    ASSERT_GE(c, 1);
    ASSERT_LE(c, 3);
    ++count[c];
  }
  for (int c = 1; c <= 3; ++c) EXPECT_GT(count[c], 0) << c;
  for (size_t i = 1; i < n; ++i) {
    if (gHanded.node[i] == gHanded.node[i - 1])
      EXPECT_GT(gHanded.iu[i], gHanded.iu[i - 1]) << i;
    else
      EXPECT_GT(gHanded.node[i], gHanded.node[i - 1]) << i;
  }
}

// ---- eigenvalue analyses ----

RunSettings eigenRun(int ieig, int nroot) {
  RunSettings r;
  r.ieig = ieig;
  r.nroot = nroot;
  r.nre = 0;
  r.imass = ieig == 2 ? 0 : 3;  // the consistent mass
  r.cards = [](kortest::Header& h) {
    h.f[5] = 1;  // the Sturm-sequence check
    h.fr[0] = 1e-10;
    h.c[2] = -1;
  };
  return r;
}

// The free vibrations of the simply supported plate with the consistent mass: omega_mn =
// pi^2 (m^2 + n^2) / a^2 sqrt(D / (rho t)), the first four 2, 5, 5, 8 times pi^2 / a^2
// sqrt(D / (rho t)): ratios 1 : 2.5 : 2.5 : 4.
TEST_F(PlateRun, FrequenciesOfTheSimplySupportedPlate) {
  const double rho = 7.5e-3;
  const double base = kPi * kPi / (kA * kA) * std::sqrt(kD / (rho * kT));
  const double ref[4] = {2 * base, 5 * base, 5 * base, 8 * base};
  for (const int itype : {8, 9})
  for (const MeshCase& c :
       {MeshCase{false, 8}, MeshCase{false, 16}, MeshCase{true, 8}, MeshCase{true, 16}}) {
    SCOPED_TRACE(name(c) + " type " + std::to_string(itype));
    Mesh m = shellfix::plateMesh(c.n, c.n, kA, kA, c.eight);
    bendingOnly(m);
    simplySupported(m, kA, kA);
    Group g = plate(c.eight, itype);
    g.rho = rho;
    ASSERT_EQ(again(m, g, eigenRun(3, 4), {Case{}}), "done") << screen();
    const std::vector<double> lambda = po7reals(9, 4);
    double worst = 0.0;
    for (int i = 0; i < 4; ++i)
      worst = std::max(worst, std::fabs(std::sqrt(lambda[i]) / ref[i] - 1));
    std::printf("  type %d %-14s omega11 %.6e (%.6e), ratios %.4f %.4f %.4f, error %.3f %%\n",
                itype, name(c).c_str(), std::sqrt(lambda[0]), ref[0], std::sqrt(lambda[1] / lambda[0]),
                std::sqrt(lambda[2] / lambda[0]), std::sqrt(lambda[3] / lambda[0]), 100 * worst);
    if (c.n == 16) {
      EXPECT_LT(worst, c.eight ? 0.01 : k4NodeLimit);
    }
  }
}

// Buckling of the simply supported plate under a uniform compression N (per unit length)
// on the edges x = a (uniaxial: 4 pi^2 D / b^2) or x = a and y = b (biaxial: 2 pi^2 D / b^2),
// the opposite edges on rollers: the membrane state is uniform and the first load factor is
// N_cr / N.
TEST_F(PlateRun, BucklingLoadsOfTheSimplySupportedPlate) {
  const double N = 1e-4;
  for (const int itype : {8, 9})
  for (const bool biaxial : {false, true})
    for (const MeshCase& c : {MeshCase{false, 16}, MeshCase{true, 8}, MeshCase{true, 16}}) {
      SCOPED_TRACE(name(c) + (biaxial ? " biaxial" : " uniaxial") + " type " + std::to_string(itype));
      Mesh m = shellfix::plateMesh(c.n, c.n, kA, kA, c.eight);
      m.fix([](double, double) { return true; }, RZ);
      simplySupported(m, kA, kA);
      m.fix([](double x, double) { return on(x, 0); }, U);
      m.fix([](double, double y) { return on(y, 0); }, V);
      // Consistent edge forces of the compression: h/2 at the ends of the linear sides; h/6,
      // 2h/3, h/6 along the quadratic ones.
      Case load;
      const double h = kA / c.n;
      std::map<int, std::array<double, 6>> f;
      for (int i = 0; i < m.nsn(); ++i) {
        const double x = m.x[i][0], y = m.x[i][1];
        auto share = [&](double along) {
          const double k = along / (h / 2);
          const bool end = on(along, 0) || on(along, kA);
          if (!c.eight) return (end ? 0.5 : 1.0) * h;
          const bool corner = std::fabs(k - std::round(k)) < 1e-9 && std::lround(k) % 2 == 0;
          return corner ? (end ? 1.0 : 2.0) * h / 6 : 2.0 * h / 3;
        };
        if (on(x, kA)) f[i][0] -= N * share(y);
        if (biaxial && on(y, kA)) f[i][1] -= N * share(x);
      }
      for (const auto& [i, v] : f) load.nodal.push_back({i, v});
      ASSERT_EQ(again(m, plate(c.eight, itype), eigenRun(2, 1), {load}), "done") << screen();
      const double ref = (biaxial ? 2 : 4) * kPi * kPi * kD / (kA * kA);
      const double got = po7reals(9, 1)[0] * N;
      const double e = std::fabs(got / ref - 1.0);
      std::printf("  type %d %-14s %s N_cr %.6e (%.6e) error %.3f %%\n", itype, name(c).c_str(),
                  biaxial ? "biaxial " : "uniaxial", got, ref, 100 * e);
      if (c.n == 16) {
        EXPECT_LT(e, c.eight ? 0.01 : k4NodeLimit);
      }
    }
}

}  // namespace

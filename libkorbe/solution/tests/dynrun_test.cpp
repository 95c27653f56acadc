// Dynamic runs of small trusses read by the real input phase (nodal masses, dampers and
// initial accelerations, the load case, the time steps and the load-time curve) and solved by
// the real solution phase, against closed forms and textbook recurrences written here:
// - one mass on a bar under a suddenly applied load with Newmark's 1/2, 1/4: the trapezoidal
//   rule turns the state (u - u_st, v / w) by 2 atan(w dt / 2) per step, so that
//   u_n = u_st (1 - cos(n theta)) exactly, which peaks at twice the static displacement and
//   oscillates at the analytic period up to the rule's period elongation; the same in an
//   incremental run and with initial deflections;
// - two masses with Rayleigh damping (lumped with a nodal damper, or consistent), against the
//   Newmark recurrence in its textbook form, with the time step changed between steps;
// - a stiff two-mass chain with a time step of several periods of its stiff mode, Wilson theta
//   1.4, against the textbook Wilson recurrence, and bounded;
// - two load cases with periodic curves, with the support reaction at the end, and the
//   velocity listing every few steps.
// The displacements, velocities and accelerations of every step come from the post-processing
// tape (global axes, one slot of three values per node).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "control/blocks.h"
#include "input/loadin.h"
#include "solution/tests/solvefix.h"
#include "solution/tests/trussfix.h"

namespace {

using kortest::fmt;
using trussfix::Truss;

constexpr double kPi = 3.14159265358979323846;

// Nodal values of one direction (x) by node index.
using NodalX = std::vector<std::pair<int, double>>;

struct DynamicRun {
  int idyn = 2;        // 2 Newmark, 3 Wilson theta
  double delta = 0.5;  // Newmark delta, or theta
  double alpha = 0.25;
  int imass = 1;  // 1 lumped, 3 consistent
  double adamp = 0.0, bdamp = 0.0;
  std::vector<double> dt;  // time step of each step (one value: every step)
  int nstep = 1;
  int nprv = 1, npra = 1;
  int istor = 128;           // coefficients per block of the stiffness file
  bool incremental = false;  // an incremental run with equilibrium iterations
  int nsolve = 0;            // the equation solver
  NodalX masses, dampers, accelerations, forces;
  // Further load cases after the one of FORCES, and the periodic load-time curve of each case
  // (period, amplitude, phase time, mean, start time, a sixth value; one point per curve), or
  // none: the factor 1 from the start on.
  std::vector<NodalX> moreCases;
  NodalX deflections;  // initial deflections along x
  std::vector<std::array<double, 6>> periodic;
};

// The engine input of the truss with the dynamic controls and the load section.
std::string dynamicInput(const Truss& t, const DynamicRun& d) {
  const int idamp = d.adamp != 0.0 || d.bdamp != 0.0 ? 1 : 0;
  std::vector<NodalX> cases = {d.forces};
  cases.insert(cases.end(), d.moreCases.begin(), d.moreCases.end());
  // At least one time step per load case is read.
  std::vector<double> factors = d.dt;
  factors.resize(std::max(factors.size(), cases.size()), d.dt.back());
  std::string s = trussfix::engineInput(t, [&](kortest::Header& h) {
    h.a[1] = d.nsolve;
    h.c[2] = d.istor;
    if (d.incremental) {
      h.a[0] = 3;
      h.d[2] = 2;      // NIREF: re-form at the first iteration
      h.e[0] = 1e-12;  // RTOL
    }
    h.b[3] = static_cast<int>(cases.size());
    h.b[4] = d.periodic.empty() ? 2 : 1;  // points per load-time curve
    h.b[6] = 3;                           // one thread
    h.b[7] = 1;
    h.d[0] = d.nstep;
    h.d[9] = 0;
    h.d[12] = d.nprv;
    h.d[13] = d.npra;
    h.d[14] = static_cast<int>(factors.size());
    const int g[7] = {d.imass,
                      idamp,
                      d.idyn,
                      static_cast<int>(d.masses.size()),
                      static_cast<int>(d.dampers.size()),
                      0,
                      static_cast<int>(d.accelerations.size())};
    std::copy(g, g + 7, h.g);
    const double c[4] = {d.adamp, d.bdamp, d.delta, d.alpha};
    std::copy(c, c + 4, h.h);
  });
  // One record per node: the three values, then the node list ended by its blank rest.
  auto nodal = [&](const NodalX& v) {
    std::string r;
    for (const auto& [node, x] : v)
      r += fmt("%20.12e%20.12e%20.12e\n%10d\n", x, 0.0, 0.0, t.label(node));
    return r;
  };
  s += nodal(d.masses) + nodal(d.dampers) + nodal(d.accelerations);
  for (const NodalX& forces : cases) {
    // The initial deflections with the first case: a second control record, then six values
    // for every node.
    const bool deflected = &forces == &cases.front() && !d.deflections.empty();
    s += " Suddenly applied load\n";
    s += fmt("%7d%5d", static_cast<int>(forces.size()), 0);
    for (int k = 0; k < 13; ++k) s += fmt("%5d", 0);
    s += fmt("%2d\n", deflected ? 1 : 0);
    if (deflected) {
      s += fmt("%7d%5d%5d\n", 1, 0, 0);
      for (int n = 0; n < static_cast<int>(t.xyz.size()); ++n) {
        double x = 0.0;
        for (const auto& [node, v] : d.deflections)
          if (node == n) x = v;
        s += fmt("%16.8e%16.8e%16.8e\n%16.8e%16.8e%16.8e\n", x, 0.0, 0.0, 0.0, 0.0, 0.0);
      }
    }
    s += nodal(forces);
  }
  double end = 0.0;
  for (size_t k = 0; k < factors.size(); ++k) {
    s += fmt("%20.14e", factors[k]);
    if (k % 4 == 3 || k + 1 == factors.size()) s += "\n";
  }
  for (int k = 0; k < d.nstep; ++k) end += d.dt[std::min<size_t>(k, d.dt.size() - 1)];
  for (size_t c = 0; c < cases.size(); ++c) {
    if (d.periodic.empty()) {
      s += fmt("%20.12e%20.12e\n%20.12e%20.12e\n", 0.0, 1.0, 2.0 * end + 1.0, 1.0);
    } else {
      const std::array<double, 6>& p = d.periodic[c];
      s += fmt("%20.12e%20.12e\n%20.12e%20.12e\n%20.12e%20.12e\n", p[0], p[1], p[2], p[3], p[4],
               p[5]);
    }
  }
  return s;
}

// The real load-case input, then the member areas.
void loadCasesAndAreas(const int& MAMAX, int32_t* IA, double* A, double* W1, double* W2) {
  LOADIN(MAMAX, IA, A, W1, W2);
  trussfix::putAreas(MAMAX, IA);
}

// Displacements, velocities and accelerations of the free x freedoms at the end of each step.
struct History {
  std::vector<std::vector<double>> u, v, a;  // [step][freedom]
};

class DynamicTruss : public solvefix::SolutionPhase {
 protected:
  void SetUp() override {
    SolutionPhase::SetUp();
    calls_.loadin = loadCasesAndAreas;
    setInputPhaseCallsForTest(&calls_);
  }
  void TearDown() override {
    trussfix::gTruss = nullptr;
    SolutionPhase::TearDown();
  }

  // The input and the solution phase: "done" or why not.
  std::string solveDynamic(const Truss& t, const DynamicRun& d) {
    trussfix::gTruss = &t;
    return solveInput(dynamicInput(t, d));
  }

  // The x values of NODES at every step from the post-processing tape.
  History history(const std::vector<int>& nodes, int nstep) {
    const int nsn = engineState().MODSIZ.NSN, nsf = engineState().MODSIZ.NSF;
    History h;
    for (int k = 1; k <= nstep; ++k) {
      std::vector<double> rec[3];
      for (int r = 0; r < 3; ++r) rec[r] = po7reals(6 * k + 5 + r, nsn * nsf);
      auto pick = [&](const std::vector<double>& w) {
        std::vector<double> x;
        for (int n : nodes) x.push_back(w[static_cast<size_t>(n * nsf)]);
        return x;
      };
      h.u.push_back(pick(rec[0]));
      h.v.push_back(pick(rec[1]));
      h.a.push_back(pick(rec[2]));
    }
    return h;
  }
};

// ---- textbook recurrences on two freedoms ----

using M2 = std::array<std::array<double, 2>, 2>;
using V2 = std::array<double, 2>;

V2 mul(const M2& m, const V2& x) {
  return {m[0][0] * x[0] + m[0][1] * x[1], m[1][0] * x[0] + m[1][1] * x[1]};
}
V2 solve2(const M2& m, const V2& b) {
  const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  return {(m[1][1] * b[0] - m[0][1] * b[1]) / det, (m[0][0] * b[1] - m[1][0] * b[0]) / det};
}
M2 comb(double a, const M2& x, double b, const M2& y) {
  M2 r{};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) r[i][j] = a * x[i][j] + b * y[i][j];
  return r;
}

struct System2 {
  M2 K{}, M{}, C{};
  V2 F{};
};

// Newmark (total form): K^ U' = F + M (a0 U + a2 V + a3 A) + C (a1 U + a4 V + a5 A).
// LOAD, when given, is the load at a time; otherwise the load is F throughout.
History newmark2(const System2& s, const std::vector<double>& dts, double delta, double alpha, V2 u,
                 V2 v, V2 a, const std::function<V2(double)>& load = {}) {
  History h;
  double time = 0.0;
  for (double dt : dts) {
    time += dt;
    const V2 F = load ? load(time) : s.F;
    const double a0 = 1.0 / (alpha * dt * dt), a1 = delta / (alpha * dt), a2 = 1.0 / (alpha * dt);
    const double a3 = 0.5 / alpha - 1.0, a4 = delta / alpha - 1.0;
    const double a5 = 0.5 * dt * (delta / alpha - 2.0);
    const M2 Kh = comb(1.0, comb(1.0, s.K, a0, s.M), a1, s.C);
    const V2 m = mul(s.M, {a0 * u[0] + a2 * v[0] + a3 * a[0], a0 * u[1] + a2 * v[1] + a3 * a[1]});
    const V2 c = mul(s.C, {a1 * u[0] + a4 * v[0] + a5 * a[0], a1 * u[1] + a4 * v[1] + a5 * a[1]});
    const V2 un = solve2(Kh, {F[0] + m[0] + c[0], F[1] + m[1] + c[1]});
    for (int i = 0; i < 2; ++i) {
      const double an = a0 * (un[i] - u[i]) - a2 * v[i] - a3 * a[i];
      v[i] += dt * ((1.0 - delta) * a[i] + delta * an);
      a[i] = an;
      u[i] = un[i];
    }
    h.u.push_back({u[0], u[1]});
    h.v.push_back({v[0], v[1]});
    h.a.push_back({a[0], a[1]});
  }
  return h;
}

// Wilson theta under a constant load: the displacements at t + theta dt from K^ = K + a0 M + a1 C,
// then the linear acceleration over dt.
History wilson2(const System2& s, double dt, int nstep, double theta, V2 u, V2 v, V2 a) {
  const double td = theta * dt;
  const double a0 = 6.0 / (td * td), a1 = 3.0 / td, a2 = 2.0 * a1, a3 = td / 2.0;
  const M2 Kh = comb(1.0, comb(1.0, s.K, a0, s.M), a1, s.C);
  History h;
  for (int k = 0; k < nstep; ++k) {
    const V2 m = mul(s.M, {a0 * u[0] + a2 * v[0] + 2.0 * a[0], a0 * u[1] + a2 * v[1] + 2.0 * a[1]});
    const V2 c = mul(s.C, {a1 * u[0] + 2.0 * v[0] + a3 * a[0], a1 * u[1] + 2.0 * v[1] + a3 * a[1]});
    const V2 ut = solve2(Kh, {s.F[0] + m[0] + c[0], s.F[1] + m[1] + c[1]});
    for (int i = 0; i < 2; ++i) {
      const double an =
          a0 / theta * (ut[i] - u[i]) - a2 / theta * v[i] + (1.0 - 3.0 / theta) * a[i];
      u[i] += dt * v[i] + dt * dt / 6.0 * (an + 2.0 * a[i]);
      v[i] += dt / 2.0 * (an + a[i]);
      a[i] = an;
    }
    h.u.push_back({u[0], u[1]});
    h.v.push_back({v[0], v[1]});
    h.a.push_back({a[0], a[1]});
  }
  return h;
}

// The largest difference between two histories relative to the largest value of REF.
double historyError(const std::vector<std::vector<double>>& got,
                    const std::vector<std::vector<double>>& ref) {
  EXPECT_EQ(got.size(), ref.size());
  double big = 0.0, err = 0.0;
  for (size_t k = 0; k < std::min(got.size(), ref.size()); ++k)
    for (size_t i = 0; i < ref[k].size(); ++i) {
      big = std::max(big, std::fabs(ref[k][i]));
      err = std::max(err, std::fabs(got[k][i] - ref[k][i]));
    }
  return big > 0.0 ? err / big : err;
}

// The values of freedom I alone.
std::vector<std::vector<double>> column(const std::vector<std::vector<double>>& x, size_t i) {
  std::vector<std::vector<double>> c;
  for (const auto& row : x) c.push_back({row[i]});
  return c;
}

// ---- the models ----

// A bar of length L from a fixed node to a node free along x.
Truss bar(double L) {
  Truss t;
  t.xyz = {{0.0, 0.0, 0.0}, {L, 0.0, 0.0}};
  t.fixed = {7, 6};
  t.members = {{0, 1, 1}};
  return t;
}

// Two bars in a row along x: fixed, node 1 at L1, node 2 at L1 + L2.
Truss chain(double L1, double L2) {
  Truss t;
  t.xyz = {{0.0, 0.0, 0.0}, {L1, 0.0, 0.0}, {L1 + L2, 0.0, 0.0}};
  t.fixed = {7, 6, 6};
  t.members = {{0, 1, 1}, {1, 2, 2}};
  return t;
}

// Stiffness and mass of the chain (lumped: half of each bar's mass at its ends; consistent:
// rho A L / 6 [2 1; 1 2] per bar), with the nodal masses and dampers of the run.
System2 chainSystem(const Truss& t, const DynamicRun& d) {
  const double L1 = t.xyz[1][0], L2 = t.xyz[2][0] - L1;
  const double k1 = t.E * t.area[0] / L1, k2 = t.E * t.area[1] / L2;
  const double m1 = t.density * t.area[0] * L1, m2 = t.density * t.area[1] * L2;
  System2 s;
  s.K = {{{k1 + k2, -k2}, {-k2, k2}}};
  if (d.imass == 3)
    s.M = {{{(m1 + m2) / 3.0, m2 / 6.0}, {m2 / 6.0, m2 / 3.0}}};
  else
    s.M = {{{(m1 + m2) / 2.0, 0.0}, {0.0, m2 / 2.0}}};
  for (const auto& [node, m] : d.masses) s.M[node - 1][node - 1] += m;
  s.C = comb(d.adamp, s.M, d.bdamp, s.K);
  for (const auto& [node, c] : d.dampers) s.C[node - 1][node - 1] += c;
  for (const auto& [node, f] : d.forces) s.F[node - 1] += f;
  return s;
}

// ---- the tests ----

// A mass on a bar under a suddenly applied load, with the consistent initial acceleration
// F / m and half of the bar's mass lumped at the tip, in steps of a 40th of its period.
struct SuddenBar {
  Truss t = bar(10.0);
  DynamicRun d;
  double k = 0.0, m = 5.0, F = 2.0, w = 0.0, period = 0.0, ust = 0.0, theta = 0.0;
  explicit SuddenBar(int nstep) {
    t.density = 0.4;  // rho A L = 2: 1 at the tip
    k = t.E * t.area[0] / 10.0;
    w = std::sqrt(k / m);
    period = 2.0 * kPi / w;
    ust = F / k;
    d.dt = {period / 40.0};
    d.nstep = nstep;
    d.masses = {{1, m - 1.0}};
    d.accelerations = {{1, F / m}};
    d.forces = {{1, F}};
    theta = 2.0 * std::atan(w * d.dt[0] / 2.0);
  }
  // The tip as a system of two freedoms, the second unloaded beside it, for the recurrences.
  System2 system() const {
    System2 s;
    s.K = {{{k, 0.0}, {0.0, 1.0}}};
    s.M = {{{m, 0.0}, {0.0, 1.0}}};
    s.F = {F, 0.0};
    return s;
  }
  // Every step on the trapezoidal closed form, displacements within TOL u_st, velocities and
  // accelerations within TOLVA of their scale.
  void expectClosedForm(const History& h, double tol, double tolva) const {
    for (int n = 1; n <= d.nstep; ++n) {
      EXPECT_NEAR(h.u[n - 1][0], ust * (1.0 - std::cos(n * theta)), tol * ust) << n;
      EXPECT_NEAR(h.v[n - 1][0], ust * w * std::sin(n * theta), tolva * ust * w) << n;
      EXPECT_NEAR(h.a[n - 1][0], ust * w * w * std::cos(n * theta), tolva * ust * w * w) << n;
    }
  }
};

// The loaded bar on its closed form at every step, with the peak twice the static
// displacement and the period 2 pi / w, both within 1 %.
TEST_F(DynamicTruss, SuddenLoadPeaksAtTwiceTheStaticDisplacement) {
  const SuddenBar b(100);
  ASSERT_EQ(solveDynamic(b.t, b.d), "done") << screen() << summary();
  const History h = history({1}, b.d.nstep);
  b.expectClosedForm(h, 1e-9, 1e-9);
  double peak = 0.0;
  for (const auto& u : h.u) peak = std::max(peak, u[0]);
  EXPECT_NEAR(peak / b.ust, 2.0, 0.02);
  // The period from the upward crossings of the static displacement.
  std::vector<double> crossings;
  for (int n = 1; n < b.d.nstep; ++n) {
    const double z0 = h.u[n - 1][0] - b.ust, z1 = h.u[n][0] - b.ust;
    if (z0 < 0.0 && z1 >= 0.0) crossings.push_back((n + z0 / (z0 - z1)) * b.d.dt[0]);
  }
  ASSERT_GE(crossings.size(), 2u);
  const double measured = (crossings.back() - crossings.front()) / (crossings.size() - 1);
  EXPECT_NEAR(measured / b.period, 1.0, 0.01);
}

// Initial deflections do not disturb the motion of a dynamic run: with a deflected tip the
// bar still follows its closed form.
TEST_F(DynamicTruss, InitialDeflectionsLeaveTheMotionAlone) {
  SuddenBar b(20);
  b.d.deflections = {{1, 0.5 * b.ust}};
  ASSERT_EQ(solveDynamic(b.t, b.d), "done") << screen() << summary();
  ASSERT_NE(listing().find("* INIT. DISPLACEMENTS *"), std::string::npos);
  b.expectClosedForm(history({1}, b.d.nstep), 1e-9, 1e-9);
}

// The same bar in an incremental run: the step start solves for the increment, the equilibrium
// iterations add the inertia forces of each iterate, and the converged steps follow the same
// closed form. The step start's solve is already the answer of the linear bar, so every step
// converges at its first iteration.
TEST_F(DynamicTruss, IncrementalRunFollowsTheSameClosedForm) {
  SuddenBar b(20);
  b.t.nlopt = 1;
  b.d.incremental = true;
  ASSERT_EQ(solveDynamic(b.t, b.d), "done") << screen() << summary();
  EXPECT_EQ(engineState().MODSIZ.MODEX, 3);
  EXPECT_EQ(solvefix::count(listing(), "NUMBER OF ITERATIONS . . . . . .  NITE =    1"), b.d.nstep);
  b.expectClosedForm(history({1}, b.d.nstep), 1e-8, 1e-6);
}

// Two masses with Rayleigh damping and a time step that changes twice: against the textbook
// Newmark recurrence, for a lumped mass with a nodal damper and for a consistent mass. The
// factorised effective stiffness serves only the steps whose time step is that of the step
// before, and, with stiffness-proportional damping, none.
TEST_F(DynamicTruss, DampedTwoMassesFollowTheNewmarkRecurrence) {
  struct Case {
    int imass;
    double adamp, bdamp;
    NodalX dampers;
    int reformations;  // steps that re-form the effective stiffness
    int istor;
  };
  const Case cases[] = {
      {1, 0.3, 0.0, {{2, 0.5}}, 3, 128}, {3, 0.2, 0.01, {}, 10, 12}, {1, 0.0, 0.0, {}, 3, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.imass * 100 + c.reformations);
    fresh();
    setInputPhaseCallsForTest(&calls_);
    Truss t = chain(4.0, 6.0);
    t.area[1] = 0.3;
    t.density = 0.05;
    t.ngr = 2;  // the consistent mass integrated exactly
    DynamicRun d;
    d.imass = c.imass;
    d.adamp = c.adamp;
    d.bdamp = c.bdamp;
    d.dampers = c.dampers;
    d.istor = c.istor;
    d.masses = {{1, 1.0}, {2, 2.0}};
    d.forces = {{2, 3.0}, {1, -1.0}};
    d.dt = {0.05, 0.05, 0.05, 0.1, 0.1, 0.1, 0.1, 0.02};
    d.nstep = 10;  // the last time step repeats
    ASSERT_EQ(solveDynamic(t, d), "done") << screen() << summary();
    EXPECT_EQ(engineState().MODSIZ.NBLOCK > 1, c.istor < 20) << engineState().MODSIZ.NWK;
    const History h = history({1, 2}, d.nstep);
    std::vector<double> dts = d.dt;
    dts.resize(static_cast<size_t>(d.nstep), d.dt.back());
    const History ref = newmark2(chainSystem(t, d), dts, 0.5, 0.25, {0, 0}, {0, 0}, {0, 0});
    EXPECT_LT(historyError(h.u, ref.u), 1e-10);
    EXPECT_LT(historyError(h.v, ref.v), 1e-9);
    EXPECT_LT(historyError(h.a, ref.a), 1e-8);
    EXPECT_EQ(solvefix::count(listing(), "NUMBER OF REFORMATIONS . . . . .  NREF =    1"),
              c.reformations);
    EXPECT_DOUBLE_EQ(engineState().TINTEG.DTPREV, 0.02);
  }
}

// A lumped mass is a vector of NEQ values even when the stiffness blocks are shorter: a chain of
// twenty free masses moves the same in one block and in blocks of twelve coefficients.
TEST_F(DynamicTruss, LumpedMassInBlocksShorterThanTheEquationCount) {
  History runs[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    fresh();
    setInputPhaseCallsForTest(&calls_);
    Truss t;
    for (int k = 0; k <= 20; ++k) {
      t.xyz.push_back({1.0 * k, 0.0, 0.0});
      t.fixed.push_back(k == 0 ? 7 : 6);
      if (k > 0) t.members.push_back({k - 1, k, 1});
    }
    t.density = 0.05;
    DynamicRun d;
    d.imass = 1;
    d.istor = i == 0 ? 128 : 12;
    d.forces = {{20, 1.0}};
    d.dt = {0.05};
    d.nstep = 6;
    ASSERT_EQ(solveDynamic(t, d), "done") << screen() << summary();
    const ModsizBlock& M = engineState().MODSIZ;
    if (i == 1) {
      EXPECT_LT(M.ISTOR, M.NEQ);
    }
    runs[i] = history({1, 5, 10, 15, 19, 20}, d.nstep);
  }
  ASSERT_FALSE(runs[0].u.empty());
  EXPECT_GT(std::fabs(runs[0].u.back().back()), 0.0);
  EXPECT_LT(historyError(runs[1].u, runs[0].u), 1e-12);
  EXPECT_LT(historyError(runs[1].a, runs[0].a), 1e-10);
}

// A stiff mass next to a soft one, with a time step of about eight periods of the stiff mode:
// Wilson theta 1.4 follows its textbook recurrence, stays bounded and damps the stiff mode,
// while the soft mass still swings to about twice its static displacement.
TEST_F(DynamicTruss, WilsonThetaIsStableWithALargeStep) {
  Truss t = chain(1.0, 10.0);
  t.area[0] = 0.5;   // k1 = 1000
  t.area[1] = 0.01;  // k2 = 2
  t.density = 1e-6;
  DynamicRun d;
  d.idyn = 3;
  d.delta = 1.4;
  d.alpha = 0.0;
  d.masses = {{1, 0.1}, {2, 2.0}};
  d.forces = {{2, 1.0}, {1, 5.0}};
  d.dt = {0.5};
  d.nstep = 120;
  d.nprv = 0;
  d.npra = 0;
  const System2 s = chainSystem(t, d);
  const double stiffPeriod = 2.0 * kPi * std::sqrt(s.M[0][0] / s.K[0][0]);
  ASSERT_GT(d.dt[0], 7.0 * stiffPeriod);
  ASSERT_EQ(solveDynamic(t, d), "done") << screen() << summary();
  EXPECT_DOUBLE_EQ(engineState().DYNDAT.THETA, 1.4);
  const History h = history({1, 2}, d.nstep);
  const History ref = wilson2(s, d.dt[0], d.nstep, 1.4, {0, 0}, {0, 0}, {0, 0});
  EXPECT_LT(historyError(h.u, ref.u), 1e-10);
  EXPECT_LT(historyError(h.a, ref.a), 1e-8);

  // The stiff mode: the stiff mass's departure from its balance with the load and the soft
  // mass, (F1 + k2 u2) / (k1 + k2).
  const V2 ust = solve2(s.K, s.F);
  double first = 0.0, last = 0.0, peak = 0.0;
  for (int n = 0; n < d.nstep; ++n) {
    for (int i = 0; i < 2; ++i) ASSERT_LT(std::fabs(h.u[n][i]), 2.5 * ust[i]) << n << " " << i;
    const double dev = std::fabs(h.u[n][0] - (s.F[0] - s.K[0][1] * h.u[n][1]) / s.K[0][0]);
    if (n < 20) first = std::max(first, dev);
    if (n >= d.nstep - 20) last = std::max(last, dev);
    peak = std::max(peak, h.u[n][1]);
  }
  EXPECT_GT(first, 1e-3 * ust[0]);
  EXPECT_LT(last, 1e-3 * first);  // the stiff mode dies out
  EXPECT_NEAR(peak / ust[1], 2.0, 0.1);
}

// The sparse storage of the iterative solvers carries the mass and the effective stiffness:
// a chain of ten masses, lumped with a nodal damper or consistent with stiffness-proportional
// damping, Newmark or Wilson theta, linear or incremental, moves at every step as the skyline
// run of the same model does, within the tolerance of the iterative solve.
TEST_F(DynamicTruss, IterativeSolversFollowTheSkylineRun) {
  struct Case {
    const char* name;
    int imass, idyn;
    double adamp, bdamp;
    NodalX dampers;
    bool incremental;
  };
  const Case cases[] = {{"LumpedDamper", 1, 2, 0.3, 0.0, {{10, 0.5}}, false},
                        {"ConsistentRayleigh", 3, 2, 0.2, 0.01, {}, false},
                        {"WilsonConsistent", 3, 3, 0.0, 0.0, {}, false},
                        {"IncrementalLumped", 1, 2, 0.1, 0.002, {}, true}};
  for (const Case& c : cases) {
    History runs[3];
    const int solvers[3] = {0, 2, 5};
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(std::string(c.name) + " NSOLVE " + std::to_string(solvers[k]));
      fresh();
      setInputPhaseCallsForTest(&calls_);
      Truss t;
      for (int n = 0; n <= 10; ++n) {
        t.xyz.push_back({1.0 * n, 0.0, 0.0});
        t.fixed.push_back(n == 0 ? 7 : 6);
        if (n > 0) t.members.push_back({n - 1, n, 1});
      }
      t.density = 0.05;
      t.ngr = 2;
      if (c.incremental) t.nlopt = 1;
      DynamicRun d;
      d.nsolve = solvers[k];
      d.imass = c.imass;
      d.idyn = c.idyn;
      if (c.idyn == 3) {
        d.delta = 1.4;
        d.alpha = 0.0;
      }
      d.adamp = c.adamp;
      d.bdamp = c.bdamp;
      d.dampers = c.dampers;
      d.incremental = c.incremental;
      d.masses = {{5, 1.0}, {10, 2.0}};
      d.forces = {{10, 3.0}, {4, -1.0}};
      d.dt = {0.05, 0.05, 0.1, 0.1, 0.02};
      d.nstep = 8;
      ASSERT_EQ(solveDynamic(t, d), "done") << screen() << summary();
      runs[k] = history({1, 3, 5, 7, 9, 10}, d.nstep);
    }
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(runs[0].u.empty());
    EXPECT_GT(std::fabs(runs[0].u.back().back()), 0.0);
    for (int k = 1; k < 3; ++k) {
      EXPECT_LT(historyError(runs[k].u, runs[0].u), 1e-6) << solvers[k];
      EXPECT_LT(historyError(runs[k].v, runs[0].v), 1e-5) << solvers[k];
    }
  }
}

// Two load cases, each with a periodic load-time curve of one point (a curve record of six
// values): every step's load combines the curves at its time, and the support reaction at the
// end is the internal force of the fixed end less the current load of each case on it.
TEST_F(DynamicTruss, LoadCasesWithPeriodicCurves) {
  SuddenBar b(40);
  DynamicRun& d = b.d;
  d.dt = {0.05};
  d.accelerations.clear();
  d.moreCases = {{{1, -0.5}, {0, 30.0}}};  // the second case loads the fixed end as well
  d.periodic = {{{0.8, 1.5, 0.1, 0.5, 0.3, 0.0}}, {{1.3, 0.7, -0.2, 1.0, 0.0, 0.0}}};
  ASSERT_EQ(solveDynamic(b.t, d), "done") << screen() << summary();
  auto curve = [](const std::array<double, 6>& p, double time) {
    return p[1] * std::sin((std::max(time, p[4]) - p[2]) * 2.0 * kPi / p[0]) + p[3];
  };
  const History ref = newmark2(
      b.system(), std::vector<double>(static_cast<size_t>(d.nstep), d.dt[0]), 0.5, 0.25, {0, 0},
      {0, 0}, {0, 0}, [&](double time) {
        return V2{2.0 * curve(d.periodic[0], time) - 0.5 * curve(d.periodic[1], time), 0.0};
      });
  const History h = history({1}, d.nstep);
  EXPECT_LT(historyError(h.u, column(ref.u, 0)), 1e-10);
  // The reaction of the fixed end at the last step: its internal force -k u less the load of
  // the second case at the end time.
  const std::string l = listing();
  const size_t row = l.rfind("\n        10   G");
  ASSERT_NE(row, std::string::npos);
  const double end = d.nstep * d.dt[0];
  const double want = -b.k * ref.u.back()[0] - 30.0 * curve(d.periodic[1], end);
  EXPECT_NEAR(std::strtod(l.c_str() + row + 18, nullptr), want, 1e-3 * std::fabs(want));
}

// Velocity rows every NPRV steps from step 1 on in the narrow form and at the last step in
// the wide one; NPRA 0 lists no acceleration rows. Both are on the tape at every step, and
// the run's linear steps put their extremes on the summary file each time.
TEST_F(DynamicTruss, MotionListingsEveryFewSteps) {
  SuddenBar b(8);
  DynamicRun& d = b.d;
  d.dt = {0.05};
  d.accelerations.clear();
  d.nprv = 3;
  d.npra = 0;
  ASSERT_EQ(solveDynamic(b.t, d), "done") << screen() << summary();
  const std::string l = listing();
  const std::string narrow = "JOINT     X-VELO      Y-VELO",
                    wide = "JOINT     X-VELO          Y-VELO";
  EXPECT_EQ(solvefix::count(l, narrow), 3);
  EXPECT_EQ(solvefix::count(l, wide), 1);
  EXPECT_EQ(solvefix::count(l, "JOINT ACCELERATIONS"), 0);
  // The narrow tables at steps 1, 4 and 7: each after that step's data block.
  size_t p = 0;
  for (int step : {1, 4, 7, 8}) {
    p = l.find(fmt("KSTEP = %4d", step), p);
    ASSERT_NE(p, std::string::npos) << step;
    const size_t next = l.find("LOAD STEP  . .", p);
    const size_t table = l.find("JOINT VELOCITIES", p);
    EXPECT_LT(table, next) << step;
  }
  // The rows of node 20 against the tape: four digits in the narrow tables, eight in the
  // wide one.
  const History h = history({1}, d.nstep);
  auto rowValue = [&](size_t table) {
    const size_t r = l.find("\n        20  ", table);
    return r == std::string::npos ? 0.0 : std::strtod(l.c_str() + r + 13, nullptr);
  };
  size_t at = 0;
  for (int step : {1, 4, 7}) {
    at = l.find(narrow, at + 1);
    const double v = h.v[step - 1][0];
    EXPECT_NEAR(rowValue(at), v, 1e-4 * std::fabs(v)) << step;
  }
  EXPECT_NEAR(rowValue(l.find(wide)), h.v[7][0], 1e-8 * std::fabs(h.v[7][0]));
  // Every step's velocities and accelerations on the tape, listed or not, on the recurrence.
  const History ref =
      newmark2(b.system(), std::vector<double>(8, d.dt[0]), 0.5, 0.25, {0, 0}, {0, 0}, {0, 0});
  EXPECT_LT(historyError(h.v, column(ref.v, 0)), 1e-9);
  EXPECT_LT(historyError(h.a, column(ref.a, 0)), 1e-9);
  EXPECT_EQ(solvefix::count(summary(), "MIN/MAX VELOCITIES"), d.nstep);
  EXPECT_EQ(solvefix::count(summary(), "MIN/MAX ACCELERATIONS"), d.nstep);
}

}  // namespace

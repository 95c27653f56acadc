// Statically determinate trusses read by the real input phase and solved by the real
// solution phase, against their hand solution: member forces by the equilibrium of the joints,
// joint displacements by virtual forces (u_i = sum N n_i L / (E A), n_i the member forces of a
// unit load at freedom i). The solution listing gives the displacements and the member forces.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "elements/tests/solidfix.h"
#include "control/grpblk.h"
#include "solution/solutn.h"
#include "solution/tests/solvefix.h"
#include "solution/tests/trussfix.h"

namespace {

using kortest::fmt;
using trussfix::Member;
using trussfix::Truss;
using trussfix::Vec3;

// ---- the hand solution ----

struct HandSolution {
  std::vector<double> N;  // member forces, tension positive
  std::vector<Vec3> u;    // joint displacements
};

// The free freedoms (node, direction) of the truss.
std::vector<std::array<int, 2>> freeFreedoms(const Truss& t) {
  std::vector<std::array<int, 2>> f;
  for (int i = 0; i < static_cast<int>(t.xyz.size()); ++i)
    for (int d = 0; d < t.dims(); ++d)
      if (!(t.fixed[i] & (1 << d))) f.push_back({i, d});
  return f;
}

HandSolution handSolution(const Truss& t) {
  const auto dof = freeFreedoms(t);
  const int n = static_cast<int>(dof.size());
  EXPECT_EQ(n, static_cast<int>(t.members.size())) << "not statically determinate";
  // Joint equilibrium: sum over the members at a joint of N e (e the unit vector from the joint
  // to the member's other end) plus the load is zero.
  solidfix::Mat A = solidfix::zeros(n, n);
  for (int r = 0; r < n; ++r) {
    const auto [node, d] = dof[r];
    for (int b = 0; b < n; ++b) {
      const Member& m = t.members[b];
      if (m.a != node && m.b != node) continue;
      const int other = m.a == node ? m.b : m.a;
      A[r][b] = (t.xyz[other][d] - t.xyz[node][d]) / t.length(m);
    }
  }
  const solidfix::Mat Ainv = solidfix::inverse(A);
  auto forces = [&](const std::vector<double>& load) {
    std::vector<double> N(static_cast<size_t>(n), 0.0);
    for (int b = 0; b < n; ++b)
      for (int r = 0; r < n; ++r) N[b] -= Ainv[b][r] * load[r];
    return N;
  };
  std::vector<double> F(n);
  for (int r = 0; r < n; ++r) F[r] = t.loads[dof[r][0]][dof[r][1]];
  HandSolution h;
  h.N = forces(F);
  h.u.assign(t.xyz.size(), {0.0, 0.0, 0.0});
  for (int r = 0; r < n; ++r) {
    std::vector<double> unit(n, 0.0);
    unit[r] = 1.0;
    const std::vector<double> nr = forces(unit);
    double u = 0.0;
    for (int b = 0; b < n; ++b) {
      const Member& m = t.members[b];
      u += h.N[b] * nr[b] * t.length(m) / (t.E * t.area[m.set - 1]);
    }
    h.u[dof[r][0]][dof[r][1]] = u;
  }
  return h;
}

// The member forces listed under "LOCAL STRESS RESULTANTS": element label -> force (the one
// Gauss point of a truss, the record of a bar).
std::map<int, double> listedForces(const std::string& text, bool truss) {
  std::map<int, double> out;
  size_t p = text.find("LOCAL STRESS RESULTANTS");
  if (p == std::string::npos) return out;
  p = text.find("-----", p);
  std::istringstream in(text.substr(p));
  std::string line;
  std::getline(in, line);
  int current = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    int a = 0;
    double v[3];
    const int got = std::sscanf(line.c_str(), "%d %lf %lf %lf", &a, &v[0], &v[1], &v[2]);
    if (truss && got == 1) {
      current = a;
    } else if (got == 4) {
      out[truss ? current : a] = v[2];
    } else {
      break;
    }
  }
  return out;
}

class TrussRun : public solvefix::SolutionPhase {
 protected:
  void SetUp() override {
    SolutionPhase::SetUp();
    calls_.loadin = trussfix::loadsAndAreas;
    setInputPhaseCallsForTest(&calls_);
  }
  void TearDown() override {
    trussfix::gTruss = nullptr;
    SolutionPhase::TearDown();
  }

  // The input and the solution phase on the truss: "done" or why not.
  std::string solveTruss(const Truss& t) {
    trussfix::gTruss = &t;
    solvefix::Loads loads;
    for (const Vec3& f : t.loads) loads.push_back(f);
    solvefix::gLoads.cases = {loads};
    return solveInput(trussfix::engineInput(t));
  }

  void check(const Truss& t) {
    ASSERT_EQ(solveTruss(t), "done") << screen();
    const HandSolution h = handSolution(t);
    const std::string out = listing();
    const auto rows = solvefix::jointTable(out);
    ASSERT_EQ(rows.size(), t.xyz.size()) << out;
    double big = 0.0;
    for (const Vec3& u : h.u)
      for (double v : u) big = std::max(big, std::fabs(v));
    for (size_t i = 0; i < t.xyz.size(); ++i)
      for (int d = 0; d < 3; ++d)
        EXPECT_NEAR(rows.at(t.label(static_cast<int>(i)))[d], h.u[i][d], 1e-6 * big)
            << "node " << i << " direction " << d;
    // Forces listed with four digits.
    const auto forces = listedForces(out, t.itype == 2);
    ASSERT_EQ(forces.size(), t.members.size()) << out;
    for (size_t b = 0; b < t.members.size(); ++b)
      EXPECT_NEAR(forces.at(100 + static_cast<int>(b)), h.N[b], 1e-3 * std::fabs(h.N[b]) + 1e-9)
          << "member " << b;
  }
};

// A space truss of six members: joint P on three supports, joint Q on P and two supports.
TEST_F(TrussRun, SpaceTrussMatchesTheHandSolution) {
  Truss t;
  t.xyz = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {4, 3, 0}, {1.5, 1.0, 3.0}, {2.5, 2.5, 2.0}};
  t.fixed = {7, 7, 7, 7, 0, 0};
  t.members = {{4, 0, 1}, {4, 1, 2}, {4, 2, 1}, {5, 4, 2}, {2, 5, 1}, {5, 3, 2}};
  t.loads = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 8, -4}, {10, -5, -20}};
  check(t);
  EXPECT_NE(listing().find("    SPACE TRUSS     "), std::string::npos);
}

// A plane truss of two triangles on a pin and a roller; each member is a bar.
TEST_F(TrussRun, PlaneTrussMatchesTheHandSolution) {
  Truss t;
  t.itype = 1;
  t.xyz = {{0, 0, 0}, {4, 0, 0}, {2, 2.5, 0}, {6, 2.5, 0}};
  t.fixed = {3, 2, 0, 0};
  t.members = {{0, 1, 1}, {0, 2, 2}, {1, 2, 1}, {1, 3, 2}, {2, 3, 1}};
  t.loads = {{0, 0, 0}, {0, 0, 0}, {5, 0, 0}, {0, -10, 0}};
  check(t);
}

}  // namespace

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
#include "solution/grpblk.h"
#include "solution/solutn.h"
#include "solution/tests/solvefix.h"

namespace {

using kortest::fmt;
using Vec3 = std::array<double, 3>;

struct Member {
  int a, b;  // node indices
  int set;   // geometric set (area) 1 or 2
};

struct Truss {
  int itype = 2;           // 2 space truss, 1 plane truss
  std::vector<Vec3> xyz;   // node coordinates; node labels are 10 (index + 1)
  std::vector<int> fixed;  // fixed directions per node, bits 1 x, 2 y, 4 z
  std::vector<Member> members;
  std::vector<Vec3> loads;  // nodal forces
  double E = 2000.0;        // strains near 1 %: the forces of a linear run stay linear all the same
  double area[2] = {0.5, 0.8};

  int dims() const { return itype == 1 ? 2 : 3; }
  int label(int i) const { return 10 * (i + 1); }
  double length(const Member& m) const {
    double s = 0.0;
    for (int d = 0; d < 3; ++d) s += std::pow(xyz[m.b][d] - xyz[m.a][d], 2);
    return std::sqrt(s);
  }
};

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

// ---- the engine input ----

std::string engineInput(const Truss& t) {
  const int nsn = static_cast<int>(t.xyz.size()), nel = static_cast<int>(t.members.size());
  std::vector<int> masks;
  for (int f : t.fixed)
    if (f != 0 && std::find(masks.begin(), masks.end(), f) == masks.end()) masks.push_back(f);
  std::vector<int> near(static_cast<size_t>(nsn), 0);
  for (const Member& m : t.members) {
    ++near[m.a];
    ++near[m.b];
  }
  const int most = *std::max_element(near.begin(), near.end());
  kortest::Header h;
  h.a[0] = 2;  // linear
  h.a[1] = 2;  // Jacobi-preconditioned conjugate gradients
  h.a[2] = nsn;
  h.a[3] = nel;
  h.a[4] = t.label(nsn - 1);
  h.a[5] = nel;
  h.a[6] = 3;
  h.a[7] = most;
  h.a[8] = most;
  h.b[0] = 1;
  h.b[1] = static_cast<int>(masks.size());
  h.b[3] = 1;
  h.cr[2] = 1e-13;
  h.d[9] = 2;  // list the element results
  std::string s = h.text();
  for (int i = 0; i < nsn; ++i) {
    const auto pos = std::find(masks.begin(), masks.end(), t.fixed[i]);
    const int set = t.fixed[i] == 0 ? 0 : static_cast<int>(pos - masks.begin()) + 1;
    s += fmt("%10d%20.11e%20.11e%20.11e%5d%5d%5d\n", t.label(i), t.xyz[i][0], t.xyz[i][1],
             t.xyz[i][2], set, 0, near[i]);
  }
  for (int mask : masks) {
    for (int d = 0; d < 3; ++d) s += fmt("%20.10e", mask & (1 << d) ? 1.0e49 : 0.0);
    s += "\n";
    s += fmt("%20.10e%20.10e%20.10e%20.10e\n", 0.0, 0.0, 0.0, 0.0);
  }
  // One group of two-node elements, two geometric sets, the elastic material.
  s += fmt("%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d\n", t.itype, 0, 0, 1, nel, 1, 2, 0, 5, 1, 1,
           1, 1, 0);
  s += fmt("%20s%10d%5d%5d%5d%5d%5d\n", "", 0, 0, 0, 0, 0, 0);
  s += fmt("%16.9e%16.9e%16.9e%16.9e%16.9e\n", t.E, 0.0, 0.0, 0.0, 0.0);
  for (int e = 0; e < nel; ++e) {
    const Member& m = t.members[e];
    s += fmt("%5d%5d%5d%5d%5d%5d%5d%5d%5d\n", 100 + e, 1, m.set, 0, 0, 0, t.label(m.a),
             t.label(m.b), 0);
  }
  return s;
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

// The truss areas, which the engine input has no record for, go into the group's geometric
// sets once the input has written the group block.
const Truss* gTruss = nullptr;
void loadsAndAreas(const int& MAMAX, int32_t* IA, double* A, double* W1, double* W2) {
  solvefix::loadCaseDouble(MAMAX, IA, A, W1, W2);
  const int64_t mamax = MAMAX;
  const int32_t* LEST = IA + (engineState().POINTR.LEL - 1);
  static constexpr int kGroup = 1;
  readGroupBlock(kGroup, LEST, IA, mamax);
  const GrpctlBlock& G = engineState().GRPCTL;
  F2<double> PROPG(groupArrays(IA, mamax).PROPG, G.NGQ, G.NGPS);
  for (int s = 1; s <= G.NGPS; ++s) PROPG(1, s) = gTruss->area[s - 1];
  writeGroupBlock(kGroup, LEST, IA, mamax);
}

class TrussRun : public solvefix::SolutionPhase {
 protected:
  void SetUp() override {
    SolutionPhase::SetUp();
    calls_.loadin = loadsAndAreas;
    setInputPhaseCallsForTest(&calls_);
  }
  void TearDown() override {
    gTruss = nullptr;
    SolutionPhase::TearDown();
  }

  // The input and the solution phase on the truss: "done" or why not.
  std::string solveTruss(const Truss& t) {
    gTruss = &t;
    solvefix::Loads loads;
    for (const Vec3& f : t.loads) loads.push_back(f);
    solvefix::gLoads.cases = {loads};
    const std::string input = run(engineInput(t));
    if (input != "done") return "input " + input;
    try {
      SOLUTN(kWords, A(), work_.data());
    } catch (const EngineStop&) {
      return "stopped";
    }
    return "done";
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

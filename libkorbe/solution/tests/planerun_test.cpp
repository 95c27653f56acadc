// A thick-walled cylinder under internal pressure, as an axisymmetric group of 8-node
// quadrilaterals read by the real input phase and solved by the real solution phase, against
// Lame's solution: the radial displacements of the joint table and the hoop stresses of the
// Gauss-point listing within 1 %; and an incremental analysis in several steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "solution/solutn.h"
#include "solution/tests/solvefix.h"

namespace {

using kortest::fmt;

constexpr double kA = 1.0, kB = 2.0, kH = 0.25, kP = 3.0, kE = 2000.0, kNu = 0.3;
constexpr int kRings = 8;
// The element's volume factor: the single-precision value of 180 / pi.
constexpr double kF = 57.295780181884766;

// Lame's solution with the axial strain held at zero.
double lameU(double r) {
  const double A = kP * kA * kA / (kB * kB - kA * kA), B = A * kB * kB;
  return (1 + kNu) / kE * ((1 - 2 * kNu) * A * r + B / r);
}
double lameHoop(double r) {
  const double A = kP * kA * kA / (kB * kB - kA * kA), B = A * kB * kB;
  return A + B / (r * r);
}

struct Mesh {
  std::vector<std::array<double, 2>> x;  // node coordinates (radius, axial)
  std::vector<std::array<int, 8>> elems;
  double dr = (kB - kA) / kRings;
};

// One row of kRings 8-node rings over r = a .. b, z = 0 .. h. Nodes by columns of constant
// radius: corner columns hold 2 nodes (z = 0, h), middle columns 3 (z = 0, h/2, h), and the
// corner columns' middle node (z = h/2) is the element's side node.
Mesh cylinder() {
  Mesh m;
  std::map<std::pair<int, int>, int> id;  // (half-step radius index, z index 0..2) -> node
  auto node = [&](int i, int k) {
    const auto key = std::make_pair(i, k);
    auto it = id.find(key);
    if (it != id.end()) return it->second;
    m.x.push_back({kA + 0.5 * i * m.dr, 0.5 * k * kH});
    return id[key] = static_cast<int>(m.x.size()) - 1;
  };
  for (int e = 0; e < kRings; ++e) {
    const int in = 2 * e, mid = 2 * e + 1, out = 2 * e + 2;
    // 1 (r, s) = (1, 1): outer top; 2 inner top; 3 inner bottom; 4 outer bottom; 5 top
    // middle; 6 inner middle; 7 bottom middle; 8 outer middle.
    m.elems.push_back({node(out, 2), node(in, 2), node(in, 0), node(out, 0), node(mid, 2),
                       node(in, 1), node(mid, 0), node(out, 1)});
  }
  return m;
}

// NLOPT 1 makes the run incremental; NSTEP steps.
std::string engineInput(const Mesh& m, int nlopt = 0, int nstep = 1) {
  const int nsn = static_cast<int>(m.x.size()), nel = static_cast<int>(m.elems.size());
  // The other nodes each node shares an element with.
  std::vector<std::set<int>> others(static_cast<size_t>(nsn));
  for (const auto& e : m.elems)
    for (int a : e)
      for (int b : e)
        if (a != b) others[a].insert(b);
  std::vector<int> near;
  for (const auto& o : others) near.push_back(static_cast<int>(o.size()));
  const int most = *std::max_element(near.begin(), near.end());
  kortest::Header h;
  h.a[0] = nlopt == 0 ? 2 : 3;
  h.a[1] = 2;
  h.a[2] = nsn;
  h.a[3] = nel;
  h.a[4] = nsn;
  h.a[5] = nel;
  h.a[6] = 3;
  h.a[7] = most;
  h.a[8] = most;
  h.b[0] = 1;
  h.b[1] = 1;
  h.b[3] = 1;
  h.cr[2] = 1e-13;
  h.d[0] = nstep;
  h.d[9] = 2;  // list the Gauss-point stresses
  h.d[14] = nstep;
  std::string s = h.text();
  // Every node held axially (support set 1 on y): no axial strain.
  for (int i = 0; i < nsn; ++i)
    s += fmt("%10d%20.11e%20.11e%20.11e%5d%5d%5d\n", i + 1, m.x[i][0], m.x[i][1], 0.0, 1, 0,
             near[i]);
  s += fmt("%20.10e%20.10e%20.10e\n", 0.0, 1.0e49, 0.0);
  s += fmt("%20.10e%20.10e%20.10e%20.10e\n", 0.0, 0.0, 0.0, 0.0);
  // One axisymmetric group of 8-node elements, 3 x 3 points, the elastic material.
  s += fmt("%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d\n", 6, 0, nlopt, 1, nel, 1, 1, 0, 5, 0, 3, 3,
           0, 0);
  s += fmt("%20s%10d%5d%5d%5d%5d%5d\n", "", 0, 0, 0, 0, 0, 0);
  s += fmt("%16.9e%16.9e%16.9e%16.9e%16.9e\n", kE, kNu, 0.0, 0.0, 1.0);
  for (int e = 0; e < nel; ++e) {
    s += fmt("%5d%5d%5d%5d%5d%5d", 300 + e, 1, 1, 0, 0, 0);
    for (int n : m.elems[e]) s += fmt("%5d", n + 1);
    s += "\n";
  }
  return s;
}

// The pressure on the inner side (nodes 2, 6, 3 of the first ring): p a 180/pi times the
// integrals of the side's quadratic functions over its height, h/6, 2h/3, h/6.
solvefix::Loads pressure(const Mesh& m) {
  solvefix::Loads f(m.x.size(), {0.0, 0.0, 0.0});
  const auto& e = m.elems[0];
  const double q = kP * kA * kF * kH;
  f[e[1]][0] += q / 6;
  f[e[5]][0] += 2 * q / 3;
  f[e[2]][0] += q / 6;
  return f;
}

// Gauss-point rows of stress listing k (from 0) of the elastic layout: element label -> points
// of six values (the first written with D editing).
std::map<int, std::vector<std::array<double, 6>>> stressRows(const std::string& text, int k = 0) {
  std::map<int, std::vector<std::array<double, 6>>> out;
  size_t p = 0;
  for (int i = 0; i <= k; ++i) {
    p = text.find("SIGMA-P3", p);
    if (p == std::string::npos) return out;
    ++p;
  }
  std::istringstream in(text.substr(p));
  std::string line;
  for (int i = 0; i < 4; ++i) std::getline(in, line);
  int current = 0;
  while (std::getline(in, line)) {
    std::replace(line.begin(), line.end(), 'D', 'E');
    int a = 0;
    std::array<double, 6> v{};
    const int got = std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %lf %lf", &a, &v[0], &v[1], &v[2],
                                &v[3], &v[4], &v[5]);
    if (got == 1) {
      current = a;
    } else if (got == 7 && current != 0) {
      out[current].push_back(v);
    } else {
      break;
    }
  }
  return out;
}

class PlaneRun : public solvefix::SolutionPhase {
 protected:
  // Joint table and stress listing k of the run against Lame's solution at the load factor.
  void expectLame(const Mesh& m, const std::string& out, int k, double factor, bool listed = true) {
    SCOPED_TRACE("listing " + std::to_string(k));
    const auto rows = solvefix::jointTable(out, k);
    ASSERT_EQ(rows.size(), m.x.size()) << out;
    const double umax = factor * lameU(kA);
    for (size_t i = 0; i < m.x.size(); ++i) {
      const auto& v = rows.at(static_cast<int>(i) + 1);
      EXPECT_NEAR(v[0], factor * lameU(m.x[i][0]), 0.01 * umax) << "node " << i + 1;
      EXPECT_NEAR(v[1], 0.0, 1e-9 * umax);
    }

    if (!listed) return;
    // Hoop stresses at the 3 x 3 points: radius a + (e + (1 + xi) / 2) dr, xi the Gauss point
    // of the outer loop.
    const auto stresses = stressRows(out, k);
    ASSERT_EQ(stresses.size(), m.elems.size()) << out;
    const double xi[3] = {-0.7745966911315918, 0.0, 0.7745966911315918};
    const double smax = factor * lameHoop(kA);
    for (int e = 0; e < kRings; ++e) {
      const auto& pts = stresses.at(300 + e);
      ASSERT_EQ(pts.size(), 9u);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          const double r = kA + (e + 0.5 * (1 + xi[i])) * m.dr;
          EXPECT_NEAR(pts[3 * i + j][5], factor * lameHoop(r), 0.01 * smax)
              << "element " << e << " point " << 3 * i + j + 1;
        }
    }
  }
};

TEST_F(PlaneRun, ThickCylinderMatchesLame) {
  const Mesh m = cylinder();
  solvefix::gLoads.cases = {pressure(m)};
  ASSERT_EQ(run(engineInput(m)), "done") << screen();
  ASSERT_NO_THROW(SOLUTN(kWords, A(), work_.data())) << screen();
  expectLame(m, listing(), 0, 1.0);
}

// An incremental analysis (a nonlinear execution) of the elastic cylinder in three steps of
// load factor 0.5, 0.25 and 0.25: every step ends at Lame's solution of its own load factor,
// and its first equilibrium iteration finds the internal forces of the stresses in balance
// with the load (one iteration per step).
TEST_F(PlaneRun, IncrementalStepsMatchLameAtEachLoadFactor) {
  const Mesh m = cylinder();
  solvefix::gLoads.cases = {pressure(m)};
  solvefix::gLoads.factors = {0.5, 0.25, 0.25};
  ASSERT_EQ(run(engineInput(m, 1, 3)), "done") << screen();
  ASSERT_NO_THROW(SOLUTN(kWords, A(), work_.data())) << screen();
  const std::string out = listing();
  EXPECT_NE(out.find("M A T E R I A L L Y   N O N L I N E A R"), std::string::npos);
  const double reached[3] = {0.5, 0.75, 1.0};
  for (int k = 0; k < 3; ++k) expectLame(m, out, k, reached[k], false);

  // Progress rows of the summary file: KSTEP KSTRA NREF NITE ... RFAC DELTA, print class DS.
  const std::string jsu = summary();
  std::istringstream in(jsu);
  std::string line;
  std::vector<int> nite;
  while (std::getline(in, line)) {
    int kstep = 0, kstra = 0, nref = 0, n = 0;
    if (line.size() > 4 && line.compare(line.size() - 4, 4, "DS  ") == 0 &&
        std::sscanf(line.c_str(), "%d %d %d %d", &kstep, &kstra, &nref, &n) == 4)
      nite.push_back(n);
  }
  EXPECT_EQ(nite, (std::vector<int>{1, 1, 1})) << jsu;
}

}  // namespace

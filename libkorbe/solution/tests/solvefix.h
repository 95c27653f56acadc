// Fixture of the solution-phase tests: a box of 4-node or 10-node tetrahedra written as engine
// input, read by the real input phase (with a load-case double that puts the test's loads in
// place until the load-case input is built into this fixture), solved by the real solution
// phase, and an independent reference: the textbook linear-elastic tetrahedron stiffness (the
// 10-node one with quadratic shape functions and the 4-point rule), assembled and solved
// densely in the test. The listings are read back by a small reader of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/randio.h"
#include "control/workarr.h"
#include "input/inphas.h"
#include "input/tests/phasefix.h"
#include "control/grpblk.h"
#include "solution/skyasm.h"
#include "solution/solutn.h"
#include "solution/tests/passfix.h"
#include "solution/tests/tetref.h"

namespace solvefix {

using kortest::fmt;

// ---- the model ----

enum Face { XMIN, XMAX, YMIN, YMAX, ZMIN, ZMAX };

struct BoxShape {
  int nx = 2, ny = 2, nz = 2;
  bool ten = false;         // 10-node tetrahedra
  double cell = 1.0;        // edge of a cube cell (mm)
  double perturb = 0.0;     // interior corner nodes moved by up to this part of a cell
  double E = 2400.0, nu = 0.38;
  int fix[6] = {};          // per face: fixed directions, bits 1 x, 2 y, 4 z
  int firstLabel = 1, labelStep = 1;
};

struct Model {
  BoxShape shape;
  int nnod = 4;
  std::vector<int> label;                      // engine label of node i (0-based)
  std::vector<std::array<double, 3>> xyz;      // coordinates of node i
  std::vector<int> fixed;                      // fixed directions of node i (bits)
  std::vector<std::array<int, 10>> elems;      // node indices, engine order
  int nsn() const { return static_cast<int>(label.size()); }
};

inline Model boxModel(const BoxShape& s) {
  const passfix::Mesh mesh = passfix::boxMesh(s.nx, s.ny, s.nz);
  Model m;
  m.shape = s;
  m.nnod = s.ten ? 10 : 4;
  std::map<int, int> index;  // mesh node -> model node
  for (const auto& t : mesh.tets)
    for (int k = 0; k < m.nnod; ++k) index.emplace(t[k], 0);
  for (auto& [node, i] : index) {
    i = m.nsn();
    m.label.push_back(s.firstLabel + s.labelStep * i);
    std::array<double, 3> x{};
    for (int d = 0; d < 3; ++d) x[d] = s.cell * mesh.x(node, d);
    m.xyz.push_back(x);
  }
  for (const auto& t : mesh.tets) {
    std::array<int, 10> e{};
    for (int k = 0; k < m.nnod; ++k) e[k] = index.at(t[k]);
    m.elems.push_back(e);
  }
  const double hi[3] = {s.cell * s.nx, s.cell * s.ny, s.cell * s.nz};
  auto onFace = [&](const std::array<double, 3>& x, int f) {
    const int d = f / 2;
    return std::fabs(x[d] - (f % 2 ? hi[d] : 0.0)) < 1e-9 * s.cell;
  };
  // Interior corner nodes moved (mid nodes stay at the middle of their straight edges).
  if (s.perturb != 0.0) {
    std::set<int> corners;
    for (const auto& e : m.elems)
      for (int k = 0; k < 4; ++k) corners.insert(e[k]);
    for (int i : corners) {
      bool boundary = false;
      for (int f = 0; f < 6; ++f) boundary = boundary || onFace(m.xyz[i], f);
      if (boundary) continue;
      for (int d = 0; d < 3; ++d)
        m.xyz[i][d] += s.perturb * s.cell * std::sin(1.7 * i + 2.3 * d + 0.4);
    }
    static constexpr int kEdge[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
    if (s.ten)
      for (const auto& e : m.elems)
        for (int k = 0; k < 6; ++k)
          for (int d = 0; d < 3; ++d)
            m.xyz[e[4 + k]][d] = 0.5 * (m.xyz[e[kEdge[k][0]]][d] + m.xyz[e[kEdge[k][1]]][d]);
  }
  m.fixed.assign(static_cast<size_t>(m.nsn()), 0);
  for (int i = 0; i < m.nsn(); ++i)
    for (int f = 0; f < 6; ++f)
      if (onFace(m.xyz[i], f)) m.fixed[i] |= s.fix[f];
  return m;
}

// Nodal forces of load case: three per node.
using Loads = std::vector<std::array<double, 3>>;

// The model as the reference of tetref.h sees it.
inline tetref::Model referenceModel(const Model& m) {
  tetref::Model t;
  t.xyz = m.xyz;
  for (const auto& e : m.elems) {
    t.elems.emplace_back(e.begin(), e.begin() + m.nnod);
    t.E.push_back(m.shape.E);
    t.nu.push_back(m.shape.nu);
  }
  t.fixed = m.fixed;
  return t;
}

// The consistent nodal forces of a uniform traction t on face f (tetref.h).
inline Loads traction(const Model& m, int f, const std::array<double, 3>& t) {
  const BoxShape& s = m.shape;
  const int d = f / 2;
  const double at = f % 2 ? s.cell * (d == 0 ? s.nx : d == 1 ? s.ny : s.nz) : 0.0;
  return tetref::faceTraction(referenceModel(m), d, at, t);
}

// The box of the end-to-end solver runs: 5 x 2 x 2 cells of 10-node tetrahedra, the interior
// corners moved, face x = 0 clamped; and its load, a uniform traction on face x = max.
inline Model solverRunBox() {
  BoxShape s;
  s.nx = 5;
  s.ny = 2;
  s.nz = 2;
  s.ten = true;
  s.perturb = 0.12;
  s.fix[XMIN] = 7;
  return boxModel(s);
}
inline Loads solverRunLoad(const Model& m) { return traction(m, XMAX, {0.4, -2.0, 1.0}); }

// ---- the engine input ----

// Card values the tests change.
struct RunSettings {
  int nsolve = 2;
  int nlc = 1;
  double ctol = 1e-12;
  int nre = 2;           // result output choice: 2 lists the Gauss-point stresses
  int modex = 2;
  int nstep = 1;
  int itopt = 1;
  int niref = 2;
  int itemax = 50;
  int incis = 0;
  int nlopt = 0;         // the group's nonlinear option (1: an incremental analysis)
  int nsavwa = 1;
  int ieig = 0;
  int threads = 1;       // thread mode 3 with this count
  double density = 0.0;  // word 5 of the material set
  // Further card changes (the eigenvalue and mass cards, for example).
  std::function<void(kortest::Header&)> cards;
};

// The support sets: one per fixed-direction mask in use, springs 1e49 on its directions.
inline std::vector<int> supportMasks(const Model& m) {
  std::set<int> masks(m.fixed.begin(), m.fixed.end());
  masks.erase(0);
  return {masks.begin(), masks.end()};
}

inline std::string engineInput(const Model& m, const RunSettings& r) {
  kortest::Header h;
  const int nsn = m.nsn(), nel = static_cast<int>(m.elems.size());
  const int nsnmax = *std::max_element(m.label.begin(), m.label.end());
  const std::vector<int> masks = supportMasks(m);
  // Connections of every node (other nodes sharing an element).
  std::vector<std::set<int>> near(static_cast<size_t>(nsn));
  for (const auto& e : m.elems)
    for (int a = 0; a < m.nnod; ++a)
      for (int b = 0; b < m.nnod; ++b)
        if (a != b) near[e[a]].insert(e[b]);
  int most = 0;
  for (const auto& s : near) most = std::max(most, static_cast<int>(s.size()));
  const int kmodel = m.nnod == 10 ? 4 : 3;
  h.a[0] = r.modex;
  h.a[1] = r.nsolve;
  h.a[2] = nsn;
  h.a[3] = nel;
  h.a[4] = nsnmax;
  h.a[5] = nel;
  h.a[6] = kmodel;
  h.a[7] = most;
  h.a[8] = most;
  h.b[0] = 1;
  h.b[1] = static_cast<int>(masks.size());
  h.b[3] = r.nlc;
  h.b[6] = 3;
  h.b[7] = r.threads;
  h.cr[2] = r.ctol;
  h.d[0] = r.nstep;
  h.d[2] = r.niref;
  h.d[3] = r.itopt;
  h.d[4] = r.incis;
  h.d[5] = r.itemax;
  h.d[9] = r.nre;
  h.d[10] = r.nsavwa;
  h.f[0] = r.ieig;
  h.d[14] = std::max(r.nlc, r.nstep);
  if (r.cards) r.cards(h);
  std::string t = h.text();
  for (int i = 0; i < nsn; ++i) {
    const auto pos = std::find(masks.begin(), masks.end(), m.fixed[i]);
    const int set = m.fixed[i] == 0 ? 0 : static_cast<int>(pos - masks.begin()) + 1;
    t += fmt("%10d%20.11e%20.11e%20.11e%5d%5d%5d\n", m.label[i], m.xyz[i][0], m.xyz[i][1],
             m.xyz[i][2], set, 0, static_cast<int>(near[i].size()));
  }
  for (int mask : masks) {
    for (int d = 0; d < 3; ++d) t += fmt("%20.10e", mask & (1 << d) ? 1.0e49 : 0.0);
    t += "\n";
    t += fmt("%20.10e%20.10e%20.10e%20.10e\n", 0.0, 0.0, 0.0, 0.0);
  }
  // One group: control record, the elastic material, the elements.
  const int istyp = m.nnod == 10 ? 3 : 4;
  t += fmt("%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d\n", 10, istyp, r.nlopt, 1, nel, 1, 1, 1,
           5, 0, 1, 1, 4, 0);
  t += fmt("%20s%10d%5d%5d%5d%5d%5d\n", "", 0, 0, 0, 0, 0, 0);  // no override record
  t += fmt("%16.9e%16.9e%16.9e%16.9e%16.9e\n", m.shape.E, m.shape.nu, 0.0, 0.0, r.density);
  for (int e = 0; e < nel; ++e) {
    t += fmt("%5d%5d%5d%5d%5d%5d", e + 1, 1, 0, 0, 0, 1);
    for (int k = 0; k < m.nnod; ++k) t += fmt("%5d", m.label[m.elems[e][k]]);
    t += "\n";
  }
  return t;
}

// ---- the independent reference ----

// The displacements (three per node) of each load case by the reference of tetref.h.
inline std::vector<Loads> referenceSolve(const Model& m, const std::vector<Loads>& cases) {
  return tetref::solve(referenceModel(m), cases);
}

// ---- the listing, read back ----

// The rows of the k-th joint displacement table (0-based): label -> six values.
inline std::map<int, std::array<double, 6>> jointTable(const std::string& text, int k = 0) {
  std::map<int, std::array<double, 6>> rows;
  size_t p = 0;
  for (int i = 0; i <= k; ++i) {
    p = text.find("JOINT     X-DISP", p);
    if (p == std::string::npos) return rows;
    ++p;
  }
  std::istringstream in(text.substr(p));
  std::string line;
  for (int i = 0; i < 4; ++i) std::getline(in, line);  // the header's rest and the rule
  while (std::getline(in, line)) {
    int label = 0;
    std::array<double, 6> v{};
    if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %lf %lf", &label, &v[0], &v[1], &v[2],
                    &v[3], &v[4], &v[5]) != 7)
      break;
    rows[label] = v;
  }
  return rows;
}

// Gauss-point stresses of the first stress table: element label -> four points of six values.
inline std::map<int, std::vector<std::array<double, 6>>> stressTable(const std::string& text) {
  std::map<int, std::vector<std::array<double, 6>>> out;
  size_t p = text.find("ELE. GPT.  SIGMA-X");
  if (p == std::string::npos) return out;
  std::istringstream in(text.substr(p));
  std::string line;
  for (int i = 0; i < 4; ++i) std::getline(in, line);
  int current = 0;
  while (std::getline(in, line)) {
    int a = 0;
    std::array<double, 6> v{};
    const int got = std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %lf %lf", &a, &v[0], &v[1],
                                &v[2], &v[3], &v[4], &v[5]);
    if (got == 1) {
      current = a;
      out[current];
    } else if (got == 7 && current != 0) {
      out[current].push_back(v);
    } else {
      break;
    }
  }
  return out;
}

// The largest |u| of the cases, for relative comparisons.
inline double largest(const std::vector<Loads>& u) {
  double m = 0.0;
  for (const auto& c : u)
    for (const auto& v : c)
      for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// Largest difference of the first joint tables of two listings, relative to the largest
// value of the second (1e300 when a node is missing from either).
inline double listedDifference(const std::string& a, const std::string& b, const Model& m) {
  const auto ra = jointTable(a), rb = jointTable(b);
  double big = 0.0, err = 0.0;
  for (int i = 0; i < m.nsn(); ++i) {
    const auto x = ra.find(m.label[i]), y = rb.find(m.label[i]);
    if (x == ra.end() || y == rb.end()) return 1e300;
    for (int d = 0; d < 3; ++d) {
      big = std::max(big, std::fabs(y->second[d]));
      err = std::max(err, std::fabs(x->second[d] - y->second[d]));
    }
  }
  return err / big;
}

inline int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// ---- the run ----

// The load cases the load-case double puts in place (nodal forces by node index).
struct LoadScript {
  const Model* model = nullptr;
  std::vector<Loads> cases;
  std::vector<double> factors;  // RFAC(k); 1 when empty
};
inline LoadScript gLoads;

// What the load-case input leaves: the load vectors (records k and NLC + 2 + k of ".LO7", R
// holding the last), the step factors (record NLC + 1), no initial deflections (NLC + 2), the
// titles, and every group's Gauss-point record of every load case on ".EL7".
inline void loadCaseDouble(const int& MAMAX, int32_t* IA, double* /*A*/, double*, double*) {
  EngineState& E = engineState();
  const PointrBlock& P = E.POINTR;
  IounitBlock& U = E.IOUNIT;
  const ModsizBlock& M = E.MODSIZ;
  LodctlBlock& L = E.LODCTL;
  WorkArray w(IA, MAMAX);
  const int NEQ = M.NEQ, NLC = L.NLC, NSN = M.NSN, NSF = M.NSF;
  U.LINDLO = 3 * NLC + 7;
  const int nw = 2 * std::max(NEQ, 1000);
  RANDIO(IA, L.INDLO.data(), U.IULO, U.IUOUT, nw, U.LINDLO);
  F2<int32_t> ID = w.intMatrix(P.LID, NSF, NSN);
  F1<double> R = w.realSlice(P.LLV, NEQ);
  for (int k = 1; k <= NLC; ++k) {
    for (int e = 1; e <= NEQ; ++e) R(e) = 0.0;
    const Loads& f = gLoads.cases.at(static_cast<size_t>(k - 1));
    for (int i = 1; i <= NSN; ++i)
      for (int d = 1; d <= NSF; ++d) {
        const int e = std::abs(ID(d, i));
        if (e > 0) R(e) += f[static_cast<size_t>(i - 1)][static_cast<size_t>(d - 1)];
      }
    RANDWR(R.data(), L.INDLO.data(), U.IULO, U.IUOUT, k, 2 * NEQ, U.LINDLO);
    RANDWR(R.data(), L.INDLO.data(), U.IULO, U.IUOUT, NLC + 2 + k, 2 * NEQ, U.LINDLO);
    E.MPCPTR.LCTITL(k).set(fmt(" Test load case %d", k));
  }
  F1<double> RFAC = w.realSlice(P.LLF, 1000);
  for (int k = 1; k <= 1000; ++k) RFAC(k) = 0.0;
  const int nf = std::max(NLC, E.SOLCTL.NSTEP);
  for (int k = 1; k <= nf; ++k)
    RFAC(k) = static_cast<size_t>(k) <= gLoads.factors.size() ? gLoads.factors[k - 1] : 1.0;
  RANDWR(RFAC.data(), L.INDLO.data(), U.IULO, U.IUOUT, NLC + 1, 2000, U.LINDLO);
  double* PREDEF = w.reals(P.LDP, NEQ);
  for (int e = 0; e < NEQ; ++e) PREDEF[e] = 0.0;
  RANDWR(PREDEF, L.INDLO.data(), U.IULO, U.IUOUT, NLC + 2, 2 * NEQ, U.LINDLO);
  // The Gauss-point records of every group for every load case.
  int32_t* LEST = w.ints(P.LEL, M.NEG);
  for (int g = 1; g <= M.NEG; ++g) {
    readGroupBlock(g, LEST, IA, MAMAX);
    const GrpctlBlock& G = E.GRPCTL;
    std::vector<double> zeros(static_cast<size_t>(G.NELE) * G.NWA + 1, 0.0);
    for (int k = 1; k <= std::max(NLC, E.SOLCTL.NSTEP); ++k) {
      int record = 0;
      LOCIDX(k, M.NEG, g, E.SOLCTL.NPRIN, record);
      RANDWR(zeros.data(), w.ints(P.LEB, U.LINDEL), U.IUEL, U.IUOUT, record,
             2 * G.NELE * G.NWA, U.LINDEL);
    }
  }
}

class SolutionPhase : public kortest::InputPhase {
 protected:
  void SetUp() override {
    InputPhase::SetUp();
    setInputPhaseCallsForTest(nullptr);
    calls_ = inputPhaseCalls();
    calls_.loadin = loadCaseDouble;
    setInputPhaseCallsForTest(&calls_);
  }
  void TearDown() override {
    gLoads = LoadScript{};
    InputPhase::TearDown();
  }

  // The input phase and the solution phase on the model with these load cases: "done" or
  // "stopped" (the screen then names why).
  std::string solve(const Model& m, const RunSettings& r, const std::vector<Loads>& cases,
                    const std::vector<double>& factors = {}) {
    gLoads.model = &m;
    gLoads.cases = cases;
    gLoads.factors = factors;
    return solveInput(engineInput(m, r));
  }

  // The input phase on the engine input TEXT and the solution phase: "done", "stopped" or
  // "input " and why the input phase did not end.
  std::string solveInput(const std::string& text) {
    const std::string input = run(text);
    if (input != "done") return "input " + input;
    try {
      SOLUTN(kWords, A(), work_.data());
    } catch (const EngineStop&) {
      return "stopped";
    }
    return "done";
  }

  // Listed displacements of table k against the reference of the nodes: the largest
  // difference relative to the largest reference value.
  double tableError(const std::string& text, int k, const Model& m, const Loads& ref) {
    const auto rows = jointTable(text, k);
    EXPECT_EQ(static_cast<int>(rows.size()), m.nsn());
    double big = 0.0, err = 0.0;
    for (int i = 0; i < m.nsn(); ++i) {
      const auto it = rows.find(m.label[i]);
      if (it == rows.end()) return 1e300;
      for (int d = 0; d < 3; ++d) {
        big = std::max(big, std::fabs(ref[i][d]));
        err = std::max(err, std::fabs(it->second[d] - ref[i][d]));
      }
    }
    return big > 0.0 ? err / big : err;
  }

  InputPhaseCalls calls_{};
};

}  // namespace solvefix

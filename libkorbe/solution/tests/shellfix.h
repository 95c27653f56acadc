// Fixture of the plate and shell runs: the program's own writer produces tetrahedron groups
// only, so a plate or shell model reaches the engine here as hand-written engine input: nodes
// with their support sets (the model class of seven freedoms per node), one group of type 8 or
// 9, its material and geometric sets and its quadrilaterals or triangles (with mid-side
// nodes), and load cases read by the real load-case input: nodal forces and moments (six
// values per node) and global surface tractions as element load sets. The eigenvalue and
// buckling cards are the header's. Readers bring back the joint table and the Gauss-point
// tables of the plate and shell listing.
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

#include "control/engstop.h"
#include "input/inphas.h"
#include "input/tests/phasefix.h"
#include "solution/solutn.h"

namespace shellfix {

using kortest::fmt;

// Bits of a support mask: the freedoms u, v, w, theta_x, theta_y, theta_z of a node.
enum Freedom { U = 1, V = 2, W = 4, RX = 8, RY = 16, RZ = 32 };

struct Mesh {
  std::vector<std::array<double, 3>> x;  // node coordinates
  std::vector<int> fixed;                // support mask of each node
  // Node indices of each element in the slots of the element record (corners 1-4, then the
  // mid-side slots 5-8; -1 for an empty slot). Triangles: corners 1-3, mid-sides in 5-7.
  std::vector<std::array<int, 8>> elems;
  int label(int i) const { return i + 1; }
  int nsn() const { return static_cast<int>(x.size()); }
  // The node at (x, y), or -1.
  int at(double px, double py) const {
    for (int i = 0; i < nsn(); ++i)
      if (std::fabs(x[i][0] - px) < 1e-9 && std::fabs(x[i][1] - py) < 1e-9) return i;
    return -1;
  }
  // Adds `mask` to the supports of every node where `where(x, y)` holds.
  void fix(const std::function<bool(double, double)>& where, int mask) {
    for (int i = 0; i < nsn(); ++i)
      if (where(x[i][0], x[i][1])) fixed[i] |= mask;
  }
};

// nx x ny rectangles over [0, a] x [0, b]: 4-node, or 8-node with the mid-side nodes at the
// middles of the sides. Slots (r, s): 1 (1, 1), 2 (-1, 1), 3 (-1, -1), 4 (1, -1), 5 (0, 1),
// 6 (-1, 0), 7 (0, -1), 8 (1, 0), with r along x and s along y.
inline Mesh plateMesh(int nx, int ny, double a, double b, bool eight) {
  Mesh m;
  std::map<std::pair<int, int>, int> id;  // half-cell grid position -> node
  auto node = [&](int I, int J) {
    const auto key = std::make_pair(J, I);
    if (auto it = id.find(key); it != id.end()) return it->second;
    m.x.push_back({0.5 * a * I / nx, 0.5 * b * J / ny, 0.0});
    return id[key] = m.nsn() - 1;
  };
  // Nodes row by row (the bandwidth of the skyline follows the shorter rows).
  for (int J = 0; J <= 2 * ny; ++J)
    for (int I = 0; I <= 2 * nx; ++I) {
      const bool corner = I % 2 == 0 && J % 2 == 0;
      const bool side = (I % 2) != (J % 2);
      if (corner || (eight && side)) node(I, J);
    }
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int l = 2 * i, r = 2 * i + 2, d = 2 * j, u = 2 * j + 2;
      std::array<int, 8> e = {node(r, u), node(l, u), node(l, d), node(r, d), -1, -1, -1, -1};
      if (eight) {
        e[4] = node(l + 1, u);
        e[5] = node(l, d + 1);
        e[6] = node(l + 1, d);
        e[7] = node(r, d + 1);
      }
      m.elems.push_back(e);
    }
  m.fixed.assign(static_cast<size_t>(m.nsn()), 0);
  return m;
}

// Each rectangle of a plate mesh split into two triangles along its diagonal from corner slot 1
// to corner slot 3.
inline Mesh triangulated(const Mesh& quads) {
  Mesh m = quads;
  m.elems.clear();
  for (const auto& e : quads.elems) {
    m.elems.push_back({e[0], e[1], e[2], -1, -1, -1, -1, -1});
    m.elems.push_back({e[0], e[2], e[3], -1, -1, -1, -1, -1});
  }
  return m;
}

// The group of the model.
struct Group {
  int itype = 8, istyp = 0, nlopt = 0, mtmod = 1, ngr = 2, ngs = 2, ngt = 0, nco = 0;
  double E = 1.0e4, nu = 0.3, sy = 0.0, hard = 0.0, rho = 0.0;
  double t = 0.01;  // uniform thickness
  // The nodal normals of the flat triangles, three values per corner: one geometric set per
  // element (18 geometric values) when given, else one set for the group.
  std::vector<std::array<double, 9>> normals;
  // The layered codes 7 to 9: the plies (E1, nu12, -, -, density, E2, G12, G13, G23, h) and
  // their angles in degrees as the input takes them (codes 7 and 8: the lower half of a
  // symmetric lay-up of ngt layers), one material set and one orientation set.
  std::vector<std::array<double, 10>> plies;
  std::vector<double> angles;
};

// A load case: nodal forces and moments (u, v, w, theta_x, theta_y, theta_z) and a global
// surface traction on every element.
struct Case {
  std::string title = "Plate case";
  std::vector<std::pair<int, std::array<double, 6>>> nodal;  // node index, values
  std::array<double, 3> traction = {0.0, 0.0, 0.0};
  std::array<double, 3> local = {0.0, 0.0, 0.0};  // a traction in the element's own axes
};

// Card values the runs change.
struct RunSettings {
  int modex = 2;
  int nsolve = 0;  // the skyline solver
  int threads = 1;
  int nre = 2;  // 2 lists the Gauss-point results
  double ctol = 1e-12;
  int nstep = 1;
  int ieig = 0, nroot = 0, imass = 0;
  double eigTol = 1e-8;
  std::vector<double> factors;  // the load factor of each step (1.0 when not given)
  std::function<void(kortest::Header&)> cards;
};

// The support sets: one per mask in use, springs 1e49 on its directions.
inline std::vector<int> supportMasks(const Mesh& m) {
  std::set<int> masks(m.fixed.begin(), m.fixed.end());
  masks.erase(0);
  return {masks.begin(), masks.end()};
}

inline std::string elementList(int nele) {
  std::string t;
  for (int e = 1; e <= nele; ++e) {
    t += fmt("%10d", e);
    if (e % 15 == 0) t += "\n";
  }
  return t + fmt("%10d\n", 0);
}

inline std::string engineInput(const Mesh& m, const Group& g, const RunSettings& r,
                               const std::vector<Case>& cases) {
  const int nsn = m.nsn(), nel = static_cast<int>(m.elems.size());
  const std::vector<int> masks = supportMasks(m);
  std::vector<std::set<int>> near(static_cast<size_t>(nsn));
  for (const auto& e : m.elems)
    for (int a : e)
      for (int b : e)
        if (a >= 0 && b >= 0 && a != b) near[a].insert(b);
  int most = 0;
  for (const auto& s : near) most = std::max(most, static_cast<int>(s.size()));
  kortest::Header h;
  h.a[0] = r.modex;
  h.a[1] = r.nsolve;
  h.a[2] = nsn;
  h.a[3] = nel;
  h.a[4] = nsn;
  h.a[5] = nel;
  h.a[6] = 2;  // the general model class: seven freedoms per node
  h.a[7] = most;
  h.a[8] = most;
  h.b[0] = 1;
  h.b[1] = static_cast<int>(masks.size());
  h.b[3] = static_cast<int>(cases.size());
  h.b[6] = 3;
  h.b[7] = r.threads;
  h.cr[2] = r.ctol;
  h.d[0] = r.nstep;
  h.d[9] = r.nre;
  h.d[14] = std::max(static_cast<int>(cases.size()), r.nstep);
  if (r.ieig > 0) {
    h.f[0] = r.ieig;
    h.f[2] = r.nroot;
    h.f[3] = std::min(2 * r.nroot, r.nroot + 8);
    h.f[4] = 60;
    h.f[5] = 0;
    h.fr[0] = r.eigTol;
    h.g[0] = r.imass;
  }
  if (r.cards) r.cards(h);
  std::string t = h.text();
  for (int i = 0; i < nsn; ++i) {
    const auto pos = std::find(masks.begin(), masks.end(), m.fixed[i]);
    const int set = m.fixed[i] == 0 ? 0 : static_cast<int>(pos - masks.begin()) + 1;
    t += fmt("%10d%20.11e%20.11e%20.11e%5d%5d%5d\n", m.label(i), m.x[i][0], m.x[i][1], m.x[i][2],
             set, 0, static_cast<int>(near[i].size()));
  }
  for (int mask : masks) {
    for (int d = 0; d < 3; ++d) t += fmt("%20.10e", mask & (1 << d) ? 1.0e49 : 0.0);
    t += "\n";
    for (int d = 3; d < 7; ++d) t += fmt("%20.10e", d < 6 && (mask & (1 << d)) ? 1.0e49 : 0.0);
    t += "\n";
  }
  // The group: control record, no override, one material set, one geometric set of corner
  // thicknesses, the elements.
  const bool perElement = !g.normals.empty();
  const int ngps = perElement ? nel : 1;
  const bool layered = !g.plies.empty();
  t += fmt("%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d\n", g.itype, g.istyp, g.nlopt, g.mtmod, nel,
           1, ngps, layered ? 1 : 0, 5, perElement ? 13 : 4, g.ngr, g.ngs, g.ngt, g.nco);
  t += fmt("%20s%10d%5d%5d%5d%5d%5d\n", "", 0, 0, 0, 0, 0, 0);
  // Values in lines of five.
  const auto lines = [&t](const double* v, size_t n) {
    for (size_t k = 0; k < n; ++k) t += fmt("%16.9e%s", v[k], k % 5 == 4 || k + 1 == n ? "\n" : "");
  };
  if (layered) {
    std::vector<double> v;
    for (const auto& ply : g.plies) v.insert(v.end(), ply.begin(), ply.end());
    lines(v.data(), v.size());
  } else {
    t += fmt("%16.9e%16.9e%16.9e%16.9e%16.9e\n", g.E, g.nu, g.sy, g.hard, g.rho);
  }
  // The flat triangles (type 9 from subtype 3) read three corner thicknesses and the offset,
  // then with 18 values the nodal normals, one corner a line.
  const bool flatTriangle = g.itype == 9 && g.istyp >= 3 && g.istyp <= 6;
  for (int s = 0; s < ngps; ++s) {
    t += fmt("%16.9e%16.9e%16.9e%16.9e\n", g.t, g.t, g.t, flatTriangle ? 0.0 : g.t);
    if (perElement)
      for (int k = 0; k < 3; ++k) {
        const auto& n = g.normals[static_cast<size_t>(s)];
        t += fmt("%16.9e%16.9e%16.9e\n", n[3 * k], n[3 * k + 1], n[3 * k + 2]);
      }
  }
  if (layered) lines(g.angles.data(), g.angles.size());
  for (int e = 0; e < nel; ++e) {
    t += fmt("%5d%5d%5d%5d%5d%5d", e + 1, 1, perElement ? e + 1 : 1, 0, 0, layered ? 1 : 0);
    for (int k : m.elems[e]) t += fmt("%5d", k >= 0 ? m.label(k) : 0);
    t += "\n";
  }
  // The load cases.
  for (const Case& c : cases) {
    t += " " + c.title + "\n";
    const bool traction = c.traction != std::array<double, 3>{0.0, 0.0, 0.0};
    const bool local = c.local != std::array<double, 3>{0.0, 0.0, 0.0};
    t += fmt("%7d%5d%5d%5d%5d%5d%5d", static_cast<int>(c.nodal.size()), 0, traction ? 1 : 0,
             local ? 1 : 0, 0, 0, 0);
    t += fmt("%5d%5d%5d%5d%5d%5d%5d%5d%2d\n", 0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const auto& [node, v] : c.nodal) {
      t +=
          fmt("%20.12e%20.12e%20.12e\n%20.12e%20.12e%20.12e\n", v[0], v[1], v[2], v[3], v[4], v[5]);
      t += fmt("%10d%10d\n", m.label(node), 0);
    }
    for (const auto& [given, v] : {std::pair{traction, c.traction}, std::pair{local, c.local}})
      if (given) {
        t += fmt("%5d%5d%20.12e%20.12e\n", 1, 0, 0.0, 0.0);
        t += fmt("%20.12e%20.12e%20.12e\n", v[0], v[1], v[2]);
        t += elementList(nel);
      }
  }
  const int nfac = std::max(static_cast<int>(cases.size()), r.nstep);
  for (int k = 1; k <= nfac; ++k) {
    const double f = k <= static_cast<int>(r.factors.size()) ? r.factors[k - 1] : 1.0;
    t += fmt("  %18.8e%s", f, k % 4 == 0 || k == nfac ? "\n" : "");
  }
  return t;
}

// ---- the listing, read back ----

// The rows of the k-th joint displacement table (0-based): label -> the six values.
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
  for (int i = 0; i < 4; ++i) std::getline(in, line);
  while (std::getline(in, line)) {
    int label = 0;
    std::array<double, 6> v{};
    if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %lf %lf", &label, &v[0], &v[1], &v[2], &v[3],
                    &v[4], &v[5]) != 7)
      break;
    rows[label] = v;
  }
  return rows;
}

// The rows of the k-th plate table (0-based) after the heading `head`: element label -> its
// points of `n` values.
inline std::map<int, std::vector<std::vector<double>>> pointTable(const std::string& text,
                                                                  const std::string& head, int n,
                                                                  int k = 0) {
  std::map<int, std::vector<std::vector<double>>> out;
  size_t p = 0;
  for (int i = 0; i <= k; ++i) {
    p = text.find(head, p);
    if (p == std::string::npos) return out;
    ++p;
  }
  std::istringstream in(text.substr(p));
  std::string line;
  for (int i = 0; i < 4; ++i) std::getline(in, line);
  int current = 0;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::vector<double> v;
    for (double x = 0.0; row >> x;) v.push_back(x);
    if (v.size() == 1) {
      current = static_cast<int>(v[0]);
      out[current];
    } else if (static_cast<int>(v.size()) == n + 1 && current != 0) {
      out[current].push_back(std::vector<double>(v.begin() + 1, v.end()));
    } else {
      break;
    }
  }
  return out;
}
// Mx, My, Mxy, Qx, Qy of every point.
inline auto momentTable(const std::string& text, int k = 0) {
  return pointTable(text, "EL.  GPT.    MOMENT-X", 5, k);
}
// Nx, Ny, Nxy of every point (the default table).
inline auto membraneTable(const std::string& text, int k = 0) {
  return pointTable(text, "EL.  GPT.    NORMAL-X", 3, k);
}

// The values after "EIGENVALUE LAMBDA i =" (the first of each line).
inline std::vector<double> listedEigenvalues(const std::string& text) {
  std::vector<double> out;
  const std::string key = "EIGENVALUE LAMBDA";
  for (size_t p = text.find(key); p != std::string::npos; p = text.find(key, p + 1)) {
    const size_t eq = text.find('=', p);
    if (eq == std::string::npos) break;
    out.push_back(std::strtod(text.c_str() + eq + 1, nullptr));
  }
  return out;
}

// ---- the run ----

class ShellRun : public kortest::InputPhase {
 protected:
  void SetUp() override {
    InputPhase::SetUp();
    setInputPhaseCallsForTest(nullptr);  // the real load-case input
    // The restart file, which the steps of a nonlinear shell run write and read back, and the
    // names the engine reopens its listing and summary by after reading it.
    EngfilBlock& F = engineState().ENGFIL;
    F.INPNAM.set(file("job_k.inp"));
    F.OUTNAM.set(file("job.out"));
    F.JSUNAM.set(file("job.jsu"));
    F.RS7NAM.set(file("job.RS7"));
    unitio::OpenRequest req;
    req.file = file("job.RS7");
    req.status = unitio::FileStatus::Unknown;
    req.form = unitio::FileForm::Unformatted;
    ASSERT_EQ(unitio::unitOpen(engineState().IOUNIT.IURS, req), 0);
  }
  // The input phase and the solution phase: "done", "stopped" or "input " and why.
  std::string solve(const Mesh& m, const Group& g, const RunSettings& r,
                    const std::vector<Case>& cases) {
    const std::string in = run(engineInput(m, g, r, cases));
    if (in != "done") return "input " + in;
    try {
      SOLUTN(kWords, A(), work_.data());
    } catch (const EngineStop&) {
      return "stopped";
    }
    return "done";
  }
};

}  // namespace shellfix

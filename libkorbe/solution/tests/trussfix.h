// Trusses as engine input for the solution-phase tests: joints, members with their geometric
// set, supports and loads written in the layout of the engine input, and the load-case double
// that also puts the member areas (for which the engine input has no record) into the group's
// geometric sets.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/grpblk.h"
#include "solution/tests/solvefix.h"

namespace trussfix {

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
  double density = 0.0;    // mass per volume (material word 5)
  int nlopt = 0;  // the group's nonlinear option (2: large displacements)
  int ngr = 1;    // Gauss points along a member

  int dims() const { return itype == 1 ? 2 : 3; }
  int label(int i) const { return 10 * (i + 1); }
  double length(const Member& m) const {
    double s = 0.0;
    for (int d = 0; d < 3; ++d) s += std::pow(xyz[m.b][d] - xyz[m.a][d], 2);
    return std::sqrt(s);
  }
};

// ---- the engine input ----

// CARDS may change the control cards before they are written.
inline std::string engineInput(const Truss& t,
                               const std::function<void(kortest::Header&)>& cards = {}) {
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
  if (cards) cards(h);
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
  s += fmt("%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d\n", t.itype, 0, t.nlopt, 1, nel, 1, 2, 0, 5,
           1, t.ngr, 1, 1, 0);
  s += fmt("%20s%10d%5d%5d%5d%5d%5d\n", "", 0, 0, 0, 0, 0, 0);
  s += fmt("%16.9e%16.9e%16.9e%16.9e%16.9e\n", t.E, 0.0, 0.0, 0.0, t.density);
  for (int e = 0; e < nel; ++e) {
    const Member& m = t.members[e];
    s += fmt("%5d%5d%5d%5d%5d%5d%5d%5d%5d\n", 100 + e, 1, m.set, 0, 0, 0, t.label(m.a),
             t.label(m.b), 0);
  }
  return s;
}

// The truss areas, which the engine input has no record for, go into the group's geometric
// sets once the input has written the group block.
inline const Truss* gTruss = nullptr;
inline void putAreas(const int& MAMAX, int32_t* IA) {
  const int64_t mamax = MAMAX;
  const int32_t* LEST = IA + (engineState().POINTR.LEL - 1);
  static constexpr int kGroup = 1;
  readGroupBlock(kGroup, LEST, IA, mamax);
  const GrpctlBlock& G = engineState().GRPCTL;
  F2<double> PROPG(groupArrays(IA, mamax).PROPG, G.NGQ, G.NGPS);
  for (int s = 1; s <= G.NGPS; ++s) PROPG(1, s) = gTruss->area[s - 1];
  writeGroupBlock(kGroup, LEST, IA, mamax);
}
inline void loadsAndAreas(const int& MAMAX, int32_t* IA, double* A, double* W1, double* W2) {
  solvefix::loadCaseDouble(MAMAX, IA, A, W1, W2);
  putAreas(MAMAX, IA);
}

}  // namespace trussfix

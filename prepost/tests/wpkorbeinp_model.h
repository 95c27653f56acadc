// Small analysis models built in memory for the engine-input tests: nodes and tetrahedra by
// label, the tetrahedra at every node, and on request one side per distinct edge (mid-side
// labels from the largest node label + 1 up, in tetrahedron and slot order).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "model/wpmesh.h"

struct WpTestNode {
  int32_t label;
  double x, y, z;  // m
};
struct WpTestTet {
  int32_t label;
  std::array<int32_t, 4> corners;
};

// A box of a x b x c cells of dx x dy x dz from (x0, 0, 0), six positively oriented tetrahedra
// per cell around its main diagonal (labels 1, 2, ... cell by cell, i fastest); id(i, j, k) is
// the label of the node at grid point (i, j, k).
template <class Id>
void wpTestBox(int a, int b, int c, Id id, double x0, double dx, double dy, double dz,
               std::vector<WpTestNode>& nodes, std::vector<WpTestTet>& tets) {
  for (int k = 0; k <= c; ++k)
    for (int j = 0; j <= b; ++j)
      for (int i = 0; i <= a; ++i) nodes.push_back({id(i, j, k), x0 + dx * i, dy * j, dz * k});
  for (int k = 0; k < c; ++k)
    for (int j = 0; j < b; ++j)
      for (int i = 0; i < a; ++i) {
        const int32_t v0 = id(i, j, k), v1 = id(i + 1, j, k), v3 = id(i + 1, j + 1, k),
                      v2 = id(i, j + 1, k), v4 = id(i, j, k + 1), v5 = id(i + 1, j, k + 1),
                      v7 = id(i + 1, j + 1, k + 1), v6 = id(i, j + 1, k + 1);
        const int32_t path[6][2] = {{v1, v3}, {v3, v2}, {v2, v6}, {v6, v4}, {v4, v5}, {v5, v1}};
        for (const auto& e : path)
          tets.push_back({static_cast<int32_t>(tets.size() + 1), {v0, e[0], e[1], v7}});
      }
}

// Side slot k of a tetrahedron joins these corners.
inline constexpr int kWpSideCorners[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};

inline wpMesh* wpBuildTestModel(const std::vector<WpTestNode>& nodes,
                                const std::vector<WpTestTet>& tets, bool sides,
                                int32_t maxNode = 0, int32_t maxTet = 0) {
  for (const WpTestNode& n : nodes) maxNode = std::max(maxNode, n.label);
  for (const WpTestTet& t : tets) maxTet = std::max(maxTet, t.label);
  wpMesh* m = new_model("test.udm", static_cast<int32_t>(nodes.size()), 0, 0,
                        static_cast<int32_t>(tets.size()), 0, maxNode, maxTet, 0, 0, maxTet, 0);
  for (const WpTestNode& n : nodes) {
    iNodeP* p = new_node(n.label, n.x, n.y, n.z);
    p->state = WP_ACTIVE;
    m->nodes[n.label - 1] = p;
  }
  for (const WpTestTet& t : tets) {
    iNodeP* c[4];
    for (int k = 0; k < 4; ++k) c[k] = m->nodes[t.corners[k] - 1];
    iTetEP* e = new_tet(c[0], c[1], c[2], c[3], t.label);
    e->state = WP_ACTIVE;
    e->order = sides ? 2 : 1;
    m->tets[t.label - 1] = e;
    for (iNodeP* n : e->corner) {
      n->tets = static_cast<iTetEP**>(std::realloc(n->tets, sizeof(iTetEP*) * (n->tetCount + 1)));
      n->tets[n->tetCount++] = e;
    }
  }
  if (sides) {
    m->sideAddress = static_cast<iSideP**>(std::calloc(6 * tets.size() + 1, sizeof(iSideP*)));
    std::map<std::pair<int32_t, int32_t>, iSideP*> made;
    for (int32_t i = 0; i < m->maxTetENumber; ++i) {
      iTetEP* e = m->tets[i];
      if (!e) continue;
      if (!e->side) e->side = static_cast<iSideP**>(std::calloc(6, sizeof(iSideP*)));
      for (int k = 0; k < 6; ++k) {
        iNodeP* a = e->corner[kWpSideCorners[k][0]];
        iNodeP* b = e->corner[kWpSideCorners[k][1]];
        const auto key = std::minmax(a->label, b->label);
        iSideP*& s = made[key];
        if (!s) {
          s = new_side(m, a, b);
          s->state = WP_ACTIVE;
          m->sideAddress[m->sideCount++] = s;
        }
        e->side[k] = s;
      }
    }
  }
  return m;
}

// Same elastic constants on every tetrahedron.
inline void wpSetIsotropic(wpMesh* m, double E, double nu, double density) {
  for (int32_t i = 0; i < m->maxTetENumber; ++i) {
    iTetEP* t = m->tets[i];
    if (!t) continue;
    wpTetMaterial& mat = wpEditMaterial(t);
    for (int k = 0; k < 3; ++k) {
      mat.E[k] = E;
      mat.nu[k] = nu;
      mat.G[k] = E / (2 * (1 + nu));
    }
    mat.density = density;
  }
}

inline void wpSetNodalLoad(wpMesh* m, int32_t label, double fx, double fy, double fz) {
  iNodeP* n = m->nodes[label - 1];
  if (!n->load) n->load = static_cast<double*>(std::calloc(6, sizeof(double)));
  n->load[0] = fx;
  n->load[1] = fy;
  n->load[2] = fz;
}

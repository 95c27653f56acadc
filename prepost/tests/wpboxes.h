// Analysis models of tetrahedral boxes for the tests of the constraint, load and body steps, and
// the face neighbours and node-to-tetrahedron lists those steps read (filled here by a plain
// face match, independent of the mesh check).
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "model/wpmesh.h"

// Face neighbours (face k opposite corner k) by matching sorted corner labels, and every node's
// tetrahedron list in label order. Lists are allocated from the C heap, as free_model expects.
inline void wpTestConnect(wpMesh* model) {
  std::map<std::array<int, 3>, std::pair<iTetEP*, int>> open;
  for (int32_t i = 0; i < model->maxTetENumber; ++i) {
    iTetEP* t = model->tets[i];
    if (!t) continue;
    for (int k = 0; k < 4; ++k) {
      std::array<int, 3> key;
      int m = 0;
      for (int c = 0; c < 4; ++c)
        if (c != k) key[static_cast<size_t>(m++)] = t->corner[c]->label;
      std::sort(key.begin(), key.end());
      auto it = open.find(key);
      if (it == open.end()) {
        open.emplace(key, std::make_pair(t, k));
      } else {
        t->neighbour[k] = it->second.first;
        it->second.first->neighbour[it->second.second] = t;
        open.erase(it);
      }
    }
  }
  for (int32_t i = 0; i < model->maxNodeNumber; ++i) {
    if (iNodeP* n = model->nodes[i]) {
      std::free(n->tets);
      n->tets = nullptr;
      n->tetCount = 0;
    }
  }
  std::vector<std::vector<iTetEP*>> lists(static_cast<size_t>(model->maxNodeNumber));
  for (int32_t i = 0; i < model->maxTetENumber; ++i)
    if (iTetEP* t = model->tets[i])
      for (iNodeP* n : t->corner) lists[static_cast<size_t>(n->label - 1)].push_back(t);
  for (int32_t i = 0; i < model->maxNodeNumber; ++i) {
    iNodeP* n = model->nodes[i];
    const std::vector<iTetEP*>& l = lists[static_cast<size_t>(i)];
    if (!n || l.empty()) continue;
    n->tets = static_cast<iTetEP**>(std::calloc(l.size(), sizeof(iTetEP*)));
    std::copy(l.begin(), l.end(), n->tets);
    n->tetCount = static_cast<int32_t>(l.size());
  }
}

// Every node and tetrahedron whose state is unset becomes active.
inline void wpTestActivate(wpMesh* model) {
  for (int32_t i = 0; i < model->maxNodeNumber; ++i)
    if (iNodeP* n = model->nodes[i]; n && n->state == WP_UNSET) n->state = WP_ACTIVE;
  for (int32_t i = 0; i < model->maxTetENumber; ++i)
    if (iTetEP* t = model->tets[i]; t && t->state == WP_UNSET) t->state = WP_ACTIVE;
}

// Boxes of a x b x c cubic cells of edge h, six tetrahedra per cell around the cell's main
// diagonal (as the study generator cuts them). Every box has nodes of its own; nodes and
// tetrahedra are numbered 1, 2, ... in the order the boxes are added.
class WpBoxModel {
 public:
  struct Box {
    int firstNode;
    int firstTet;
    int tetCount;
    int a, b, c;
    // Node label of grid point (i, j, k) of the box.
    int node(int i, int j, int k) const { return firstNode + i + (a + 1) * (j + (b + 1) * k); }
  };

  Box add(int a, int b, int c, double h, double x0, double y0, double z0, int32_t state) {
    Box box{static_cast<int>(nodes_.size()) + 1, static_cast<int>(tets_.size()) + 1, 0, a, b, c};
    for (int k = 0; k <= c; ++k)
      for (int j = 0; j <= b; ++j)
        for (int i = 0; i <= a; ++i) nodes_.push_back({x0 + h * i, y0 + h * j, z0 + h * k});
    for (int k = 0; k < c; ++k)
      for (int j = 0; j < b; ++j)
        for (int i = 0; i < a; ++i) {
          int perm[3] = {0, 1, 2};
          do {
            int p[3] = {i, j, k};
            std::array<int, 4> corners{};
            corners[0] = box.node(p[0], p[1], p[2]);
            for (int s = 0; s < 3; ++s) {
              ++p[perm[s]];
              corners[static_cast<size_t>(s) + 1] = box.node(p[0], p[1], p[2]);
            }
            tets_.push_back({corners, state});
            ++box.tetCount;
          } while (std::next_permutation(perm, perm + 3));
        }
    return box;
  }

  // The model: states as given (nodes take the state of their box), neighbours and lists.
  wpMesh* build() {
    const int32_t nn = static_cast<int32_t>(nodes_.size()), nt = static_cast<int32_t>(tets_.size());
    wpMesh* m = new_model("boxes", nn, 0, 0, nt, 0, nn, nt, 0, 0, nt, 0);
    for (int32_t i = 0; i < nn; ++i) {
      const auto& p = nodes_[static_cast<size_t>(i)];
      m->nodes[i] = new_node(i + 1, p[0], p[1], p[2]);
    }
    for (int32_t i = 0; i < nt; ++i) {
      const Tet& t = tets_[static_cast<size_t>(i)];
      iTetEP* e = new_tet(m->nodes[t.c[0] - 1], m->nodes[t.c[1] - 1], m->nodes[t.c[2] - 1],
                          m->nodes[t.c[3] - 1], i + 1);
      e->state = t.state;
      for (iNodeP* n : e->corner) n->state = t.state;
      m->tets[i] = e;
    }
    wpTestConnect(m);
    return m;
  }

 private:
  struct Tet {
    std::array<int, 4> c;
    int32_t state;
  };
  std::vector<std::array<double, 3>> nodes_;
  std::vector<Tet> tets_;
};

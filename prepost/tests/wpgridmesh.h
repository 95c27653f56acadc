// Analysis models for the topology and face-matching tests: grids of cells, each cut into six
// tetrahedra around its main diagonal (conforming across cells), with a choice of the cells
// that are filled, node jitter, and several bodies with their own nodes in one model.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "model/wpmesh.h"

struct GridBody {
  double origin[3] = {0, 0, 0};
  double cell[3] = {1e-3, 1e-3, 1e-3};
  int cells[3] = {1, 1, 1};
  int state = WP_ACTIVE;
  // Filled cells (all when empty).
  std::function<bool(int, int, int)> filled;
  double jitter = 0.0;  // largest random displacement of a node, in cell fractions
  uint32_t seed = 1;
};

class GridModel {
 public:
  // Adds a body with nodes of its own.
  void add(const GridBody& b) {
    std::mt19937 rng(b.seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::map<std::tuple<int, int, int>, int32_t> label;
    auto node = [&](int i, int j, int k) {
      auto key = std::make_tuple(i, j, k);
      auto it = label.find(key);
      if (it != label.end()) return it->second;
      std::array<double, 3> p = {b.origin[0] + i * b.cell[0], b.origin[1] + j * b.cell[1],
                                 b.origin[2] + k * b.cell[2]};
      if (b.jitter > 0.0)
        for (int c = 0; c < 3; ++c) p[c] += b.jitter * b.cell[c] * u(rng);
      nodes_.push_back(p);
      nodeState_.push_back(b.state);
      const int32_t l = static_cast<int32_t>(nodes_.size());
      label[key] = l;
      return l;
    };
    static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                    {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int k = 0; k < b.cells[2]; ++k)
      for (int j = 0; j < b.cells[1]; ++j)
        for (int i = 0; i < b.cells[0]; ++i) {
          if (b.filled && !b.filled(i, j, k)) continue;
          for (const auto& p : perms) {
            int at[3] = {i, j, k};
            std::array<int32_t, 4> t;
            t[0] = node(at[0], at[1], at[2]);
            for (int s = 0; s < 3; ++s) {
              ++at[p[s]];
              t[s + 1] = node(at[0], at[1], at[2]);
            }
            tets_.push_back(t);
            tetState_.push_back(b.state);
          }
        }
  }

  // A new analysis model with node and tetrahedron states set and the connectivity built by
  // the caller.
  wpMesh* build() const {
    const int32_t nn = static_cast<int32_t>(nodes_.size());
    const int32_t nt = static_cast<int32_t>(tets_.size());
    wpMesh* m = new_model("grid", nn, 0, 0, nt, 0, nn, nt, 0, 0, nt, 0);
    for (int32_t i = 0; i < nn; ++i) {
      m->nodes[i] = new_node(i + 1, nodes_[i][0], nodes_[i][1], nodes_[i][2]);
      m->nodes[i]->state = nodeState_[i];
    }
    for (int32_t i = 0; i < nt; ++i) {
      const auto& t = tets_[i];
      m->tets[i] = new_tet(m->nodes[t[0] - 1], m->nodes[t[1] - 1], m->nodes[t[2] - 1],
                           m->nodes[t[3] - 1], i + 1);
      m->tets[i]->state = tetState_[i];
    }
    return m;
  }

  std::vector<std::array<double, 3>> nodes_;
  std::vector<int> nodeState_;
  std::vector<std::array<int32_t, 4>> tets_;
  std::vector<int> tetState_;
};

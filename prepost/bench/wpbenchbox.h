// The analysis model of a box of n x n x n cells of six tetrahedra, read from a study model in
// memory: in grid order, as a structured mesher writes it, or scrambled like the output of an
// unstructured mesher (the labels of nodes and tetrahedra unrelated to their places, the
// corners in random order of the same orientation). Shared by the benchmarks of the passes.
#pragma once

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "model/wptopo.h"
#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "udm/udmentity.h"
#include "udm/udmmodel.h"

namespace wpbench {

// The study of the box, created in label order.
inline void buildStudy(int n, bool scrambled) {
  const int p = n + 1;
  const int32_t nodeCount = p * p * p;
  std::mt19937 rng(7);
  std::vector<int32_t> label(nodeCount);  // grid point -> label - 1
  std::iota(label.begin(), label.end(), 0);
  if (scrambled) std::shuffle(label.begin(), label.end(), rng);
  std::vector<int32_t> point(nodeCount);  // label - 1 -> grid point
  for (int32_t g = 0; g < nodeCount; ++g) point[label[g]] = g;
  for (int32_t l = 0; l < nodeCount; ++l) {
    const int32_t g = point[l];
    const int i = g % p, j = g / p % p, k = g / (p * p);
    udmNodeCreate(l + 1, 0, 1, 0, 0.0, 0.001 * i, 0.001 * j, 0.001 * k, nullptr);
  }
  auto volume6 = [&](const std::array<int32_t, 4>& c) {
    int64_t x[4][3];
    for (int v = 0; v < 4; ++v) {
      const int32_t g = point[c[v] - 1];
      x[v][0] = g % p;
      x[v][1] = g / p % p;
      x[v][2] = g / (p * p);
    }
    int64_t a[3], b[3], d[3];
    for (int r = 0; r < 3; ++r) {
      a[r] = x[1][r] - x[0][r];
      b[r] = x[2][r] - x[0][r];
      d[r] = x[3][r] - x[0][r];
    }
    return a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0]) +
           a[2] * (b[0] * d[1] - b[1] * d[0]);
  };
  // Six tetrahedra around the main diagonal of each cell, positively oriented.
  static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  std::vector<std::array<int32_t, 4>> tets;
  tets.reserve(6 * static_cast<size_t>(n) * n * n);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& perm : perms) {
          int g[3] = {i, j, k};
          std::array<int32_t, 4> c;
          c[0] = label[g[0] + p * (g[1] + p * g[2])] + 1;
          for (int s = 0; s < 3; ++s) {
            ++g[perm[s]];
            c[s + 1] = label[g[0] + p * (g[1] + p * g[2])] + 1;
          }
          if (volume6(c) < 0) std::swap(c[1], c[2]);
          tets.push_back(c);
        }
  if (scrambled) {
    std::shuffle(tets.begin(), tets.end(), rng);
    // Even corner permutations keep the orientation: rotate three corners, or swap two pairs.
    for (auto& c : tets) {
      for (int r = static_cast<int>(rng() % 3); r > 0; --r) c = {c[0], c[2], c[3], c[1]};
      if (rng() % 2) c = {c[1], c[0], c[3], c[2]};
      if (rng() % 2) c = {c[2], c[3], c[0], c[1]};
    }
  }
  int32_t t = 1;
  for (const auto& c : tets)
    udmTet4Create(t++, 0, 1, 0, 0, nullptr, 50400, 1, c[0], c[1], c[2], c[3], nullptr);
}

// The study of the box as the current study model, with the globals reset; closed by the caller
// (udmCloseModel).
inline _UdmModel* newStudy(int n, bool scrambled) {
  _UdmModel* study = nullptr;
  wpGlobalsReset();
  udmNewModel(&study);
  udmSetCurrentModel(study);
  udmInitModel();
  buildStudy(n, scrambled);
  return study;
}

// The analysis model of the last size and kind asked for, with its node lists, all active; made
// anew when `fresh` (a pass that needs the model as read).
inline wpMesh* boxModel(int n, bool scrambled, bool fresh = false) {
  static wpMesh* m = nullptr;
  static _UdmModel* study = nullptr;
  static int madeN = 0;
  static bool madeScrambled = false;
  if (m && !fresh && madeN == n && madeScrambled == scrambled) return m;
  if (m) {
    free_model(m);
    udmCloseModel(&study);
  }
  study = newStudy(n, scrambled);
  m = wpReadCurrentModel();
  build_node_connectivity(m);
  activate_all(m);  // as the run has it before the order and the counts
  madeN = n;
  madeScrambled = scrambled;
  return m;
}

// The box of a benchmark whose arguments begin with cells per edge, scrambled (0 or 1) and
// threads: the threads set and the kind as its label.
inline wpMesh* boxFor(benchmark::State& state, bool fresh = false) {
  wpMesh* m = boxModel(static_cast<int>(state.range(0)), state.range(1) != 0, fresh);
  omp_set_num_threads(static_cast<int>(state.range(2)));
  state.SetLabel(state.range(1) ? "scrambled" : "grid order");
  return m;
}

}  // namespace wpbench

// Writing the engine input file of a large model: n x n x n cells of six tetrahedra (n = 55
// gives about a million), 4-node and 10-node, with a load on every top-face node.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "korbeinp/wpgroup.h"
#include "korbeinp/wpkorbeinp.h"
#include "model/wpmesh.h"
#include "model/wptopo.h"
#include "prepost/wpglobals.h"
#include "testsupport/tempdir.h"

namespace {

// Makes the grid nodes first, then the tetrahedra that point to them, then the node connectivity,
// and for 10-node elements the shared sides. Nodes with i = 0 get constraint set 1 and those with
// k = n a load; nodes on the common edge get both. The caller releases the mesh with free_model.
wpMesh* buildBox(int n, bool tenNode, bool orthotropic = false) {
  const int p = n + 1;
  // Labels start at 1 with i running fastest, and a node is stored at label - 1. With n = 20, p is
  // 21 and point (1, 2, 0) has label 1 + 1 + 21 * 2 = 44.
  auto label = [p](int i, int j, int k) { return 1 + i + p * (j + p * k); };
  const int nodes = p * p * p, tets = 6 * n * n * n;
  wpMesh* m = new_model("bench.udm", nodes, 0, 0, tets, 0, nodes, tets, 0, 0, tets, 0);
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        iNodeP* node = new_node(label(i, j, k), 0.001 * i, 0.001 * j, 0.001 * k);
        node->state = WP_ACTIVE;
        if (i == 0) node->constraintSet = 1;
        if (k == n) {
          node->load = static_cast<double*>(std::calloc(6, sizeof(double)));
          node->load[2] = -1.0;
        }
        m->nodes[node->label - 1] = node;
      }
  // Each row is an order of axis steps from a cell's low corner to the opposite one; the four
  // points passed become the corners. Row {0, 1, 2} passes (0,0,0), (1,0,0), (1,1,0) and (1,1,1).
  // Neighbouring cells thus cut their common face along the same diagonal.
  static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  wpTetMaterial material = kWpNewTetMaterial;
  material.E[0] = 2.3e9;
  material.nu[0] = 0.37;
  material.density = 1040;
  if (orthotropic) {
    const double E[3] = {2.3e9, 2.0e9, 1.8e9}, nu[3] = {0.37, 0.35, 0.36}, G[3] = {8e8, 7e8, 7.5e8};
    for (int k = 0; k < 3; ++k) {
      material.E[k] = E[k];
      material.nu[k] = nu[k];
      material.G[k] = G[k];
    }
  }
  int t = 0;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& perm : perms) {
          int g[3] = {i, j, k};
          iNodeP* c[4];
          c[0] = m->nodes[label(g[0], g[1], g[2]) - 1];
          for (int s = 0; s < 3; ++s) {
            ++g[perm[s]];
            c[s + 1] = m->nodes[label(g[0], g[1], g[2]) - 1];
          }
          iTetEP* e = new_tet(c[0], c[1], c[2], c[3], t + 1);
          e->state = WP_ACTIVE;
          e->order = tenNode ? 2 : 1;
          wpShareMaterial(m, e, material);
          m->tets[t++] = e;
        }
  build_node_connectivity(m);
  if (tenNode) {
    static const int ends[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};
    // Six sides per tetrahedron is an upper bound, since neighbours share sides; sideCount tells
    // how many entries are filled.
    m->sideAddress = static_cast<iSideP**>(std::calloc(static_cast<size_t>(tets) * 6, sizeof(iSideP*)));
    std::unordered_map<int64_t, iSideP*> made;
    made.reserve(static_cast<size_t>(tets) * 2);
    for (int i = 0; i < tets; ++i) {
      iTetEP* e = m->tets[i];
      if (!e->side) e->side = static_cast<iSideP**>(std::calloc(6, sizeof(iSideP*)));
      for (int s = 0; s < 6; ++s) {
        iNodeP* a = e->corner[ends[s][0]];
        iNodeP* b = e->corner[ends[s][1]];
        // The smaller label goes first, so both directions of an edge give one key. With 8 nodes,
        // labels 5 and 3 give 3 * 8 + 5 = 29. For n = 55 there are 175616 nodes and the product
        // exceeds 32 bits, hence int64_t.
        const int64_t key = static_cast<int64_t>(std::min(a->label, b->label)) * nodes +
                            std::max(a->label, b->label);
        // A new key yields a null pointer; assigning through the reference stores the side in the
        // map for the next tetrahedron on this edge.
        iSideP*& side = made[key];
        if (!side) {
          side = new_side(m, a, b);
          side->state = WP_ACTIVE;
          m->sideAddress[m->sideCount++] = side;
        }
        e->side[s] = side;
      }
    }
  }
  return m;
}

// Arguments: cells per side, 10-node, residual-stress model (orthotropic material cards for
// every member, with their repair).
void BM_WriteKorbeInput(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool tenNode = state.range(1) != 0;
  const bool orthotropic = state.range(2) != 0;
  wpGlobalsReset();
  // Set after wpGlobalsReset so that the reset cannot overwrite it, and in step with the element
  // order given to buildBox.
  wpGlobals.elementOrder = tenNode ? 2 : 1;
  wpGlobals.residualStressModel = orthotropic ? 1 : 0;
  const testsupport::TempDir dir("wpkorbe_bench_");
  const std::string path = dir.file("bench_k.inp");
  wpSetName(wpGlobals.engineInputFile, path.c_str());
  wpMesh* m = buildBox(n, tenNode, orthotropic);
  const double sets[6] = {1e49, 1e49, 1e49, 0, 0, 0};
  int32_t activeNodes = 0, neighbours = 0;
  for (auto _ : state) {
    write_korbe_input(m, 0, 0, 1, &activeNodes, &neighbours, sets, nullptr);
    benchmark::DoNotOptimize(activeNodes);
  }
  // The size must be read before the function returns, because dir then removes its folder.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  state.counters["nodes"] = activeNodes;
  state.SetItemsProcessed(state.iterations() * 6 * n * n * n);
  free_model(m);
}
BENCHMARK(BM_WriteKorbeInput)
    ->Args({20, 0, 0})
    ->Args({55, 0, 0})
    ->Args({55, 1, 0})
    ->Args({55, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_GroupElements(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  wpGlobalsReset();
  wpMesh* m = buildBox(n, false);
  for (auto _ : state) {
    int32_t *rows4 = nullptr, *rows10 = nullptr, count4 = 0, count10 = 0;
    group_elements(m, &rows4, &rows10, &count4, &count10);
    benchmark::DoNotOptimize(count4);
    state.counters["groups"] = count4;
    // The row arrays belong to the caller and are requested anew in each iteration, so they are
    // freed inside the loop.
    std::free(rows4);
    std::free(rows10);
  }
  state.SetItemsProcessed(state.iterations() * 6 * n * n * n);
  free_model(m);
}
BENCHMARK(BM_GroupElements)->Arg(20)->Arg(55)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

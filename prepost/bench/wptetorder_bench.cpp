// Tetrahedron order of large meshes: sides of every edge, the 10-node choice and the neighbour
// counts of the engine input, on n^3 cells of 6 tetrahedra each (n = 55: one million).
#include <benchmark/benchmark.h>

#include "prepost/wpglobals.h"
#include "prepost/wpmesh.h"
#include "prepost/wptetorder.h"
#include "prepost/wptopo.h"

namespace {

// The unit cube cut into n^3 cells, each into 6 tetrahedra around its main diagonal.
wpMesh* grid(int n) {
  const int p = n + 1;
  const int32_t nodes = p * p * p, tets = 6 * n * n * n;
  wpMesh* m = new_model("bench", nodes, 0, 0, tets, 0, nodes, tets, 0, 0, tets, 0);
  const auto label = [p](int i, int j, int k) { return 1 + i + p * (j + p * k); };
  for (int k = 0; k < p; ++k)
    for (int j = 0; j < p; ++j)
      for (int i = 0; i < p; ++i) {
        iNodeP* node = new_node(label(i, j, k), i * 1e-3, j * 1e-3, k * 1e-3);
        node->state = WP_ACTIVE;
        m->nodes[label(i, j, k) - 1] = node;
      }
  // The six paths from corner (0,0,0) to (1,1,1) through the cell.
  static const int paths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  int32_t t = 0;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& path : paths) {
          int c[3] = {i, j, k};
          iNodeP* corner[4];
          corner[0] = m->nodes[label(c[0], c[1], c[2]) - 1];
          for (int s = 0; s < 3; ++s) {
            ++c[path[s]];
            corner[s + 1] = m->nodes[label(c[0], c[1], c[2]) - 1];
          }
          iTetEP* tet = new_tet(corner[0], corner[1], corner[2], corner[3], t + 1);
          tet->state = WP_ACTIVE;
          m->tets[t++] = tet;
        }
  build_node_connectivity(m);
  return m;
}

void BM_TenNodeOrder(benchmark::State& state) {
  wpGlobalsReset();
  wpMesh* m = grid(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    wpGlobals.elementOrder = 2;
    choose_tet_order(m, nullptr, 0, nullptr);
    int largest = 0, mean = 0;
    count_node_neighbours(m, &largest, &mean);
    benchmark::DoNotOptimize(largest);
  }
  state.counters["tets"] = m->tetCount;
  state.counters["sides"] = m->sideCount;
  free_model(m);
}
BENCHMARK(BM_TenNodeOrder)->Arg(20)->Arg(55)->Unit(benchmark::kMillisecond)->Iterations(1);

// The sides alone, and the neighbour counts of a 10-node model alone.
void BM_TetSides(benchmark::State& state) {
  wpGlobalsReset();
  wpMesh* m = grid(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    build_tet_sides(m);
    benchmark::DoNotOptimize(m->sideCount);
  }
  state.counters["sides"] = m->sideCount;
  state.SetItemsProcessed(state.iterations() * m->tetCount);
  free_model(m);
}
BENCHMARK(BM_TetSides)->Arg(20)->Arg(55)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TenNodeNeighbours(benchmark::State& state) {
  wpGlobalsReset();
  wpGlobals.elementOrder = 2;
  wpMesh* m = grid(static_cast<int>(state.range(0)));
  int active = 0;
  build_tet_sides(m);
  count_active_sides(m, &active);
  for (auto _ : state) {
    int largest = 0, mean = 0;
    count_node_neighbours(m, &largest, &mean);
    benchmark::DoNotOptimize(mean);
  }
  free_model(m);
}
BENCHMARK(BM_TenNodeNeighbours)->Arg(55)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FourNodeNeighbours(benchmark::State& state) {
  wpGlobalsReset();
  wpGlobals.elementOrder = 1;
  wpMesh* m = grid(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int largest = 0, mean = 0;
    count_node_neighbours(m, &largest, &mean);
    benchmark::DoNotOptimize(mean);
  }
  free_model(m);
}
BENCHMARK(BM_FourNodeNeighbours)->Arg(55)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Tetrahedron order of large meshes: sides of every edge, the 10-node choice and the neighbour
// counts of the engine input, on the box of wpbenchbox.h (n = 55: one million tetrahedra) in
// grid order and scrambled.
#include <benchmark/benchmark.h>

#include "model/wpmesh.h"
#include "model/wptopo.h"
#include "prepost/wpglobals.h"
#include "prepost/wptetorder.h"
#include "wpbenchbox.h"

namespace {

// Arguments of every benchmark: cells per edge, scrambled (0 or 1), threads.
using wpbench::boxFor;

void BM_TenNodeOrder(benchmark::State& state) {
  wpMesh* m = boxFor(state);
  for (auto _ : state) {
    wpGlobals.elementOrder = 2;
    choose_tet_order(m, nullptr, 0, nullptr);
    int largest = 0, mean = 0;
    count_node_neighbours(m, &largest, &mean);
    benchmark::DoNotOptimize(largest);
  }
  state.counters["tets"] = m->tetCount;
  state.counters["sides"] = m->sideCount;
}
BENCHMARK(BM_TenNodeOrder)
    ->ArgsProduct({{20, 55}, {0, 1}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The sides alone, and the neighbour counts of a 10-node and of a 4-node model alone.
void BM_TetSides(benchmark::State& state) {
  wpMesh* m = boxFor(state);
  for (auto _ : state) {
    build_tet_sides(m);
    benchmark::DoNotOptimize(m->sideCount);
  }
  state.counters["sides"] = m->sideCount;
  state.SetItemsProcessed(state.iterations() * m->tetCount);
}
BENCHMARK(BM_TetSides)
    ->ArgsProduct({{55}, {0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_TenNodeNeighbours(benchmark::State& state) {
  wpMesh* m = boxFor(state);
  wpGlobals.elementOrder = 2;
  int active = 0;
  build_tet_sides(m);
  count_active_sides(m, &active);
  for (auto _ : state) {
    int largest = 0, mean = 0;
    count_node_neighbours(m, &largest, &mean);
    benchmark::DoNotOptimize(mean);
  }
}
BENCHMARK(BM_TenNodeNeighbours)
    ->ArgsProduct({{55}, {0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_FourNodeNeighbours(benchmark::State& state) {
  // As read: a 4-node model has no sides.
  wpMesh* m = boxFor(state, true);
  wpGlobals.elementOrder = 1;
  for (auto _ : state) {
    int largest = 0, mean = 0;
    count_node_neighbours(m, &largest, &mean);
    benchmark::DoNotOptimize(mean);
  }
}
BENCHMARK(BM_FourNodeNeighbours)
    ->ArgsProduct({{55}, {0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

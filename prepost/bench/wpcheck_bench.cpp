// The mesh check (shapes and face neighbours) on the box of wpbenchbox.h, in grid order and
// scrambled, on 1 and 8 threads.
#include <benchmark/benchmark.h>

#include "model/wptopo.h"
#include "prepost/wpboundary.h"
#include "wpbenchbox.h"

namespace {

// Arguments: cells per edge, scrambled (0 or 1), threads.
void BM_CheckBoxMesh(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  wpMesh* m = wpbench::boxFor(state);
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t i = 0; i < m->maxTetENumber; ++i)
      if (iTetEP* t = m->tets[i])
        for (iTetEP*& y : t->neighbour) y = nullptr;
    state.ResumeTiming();
    check_tet_mesh(m);
  }
  state.SetItemsProcessed(state.iterations() * 6 * n * n * n);
}
BENCHMARK(BM_CheckBoxMesh)
    ->ArgsProduct({{55}, {0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// Building the analysis model from a study model in memory (the box of wpbenchbox.h), its node
// lists and its release.
#include <benchmark/benchmark.h>

#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "model/wptopo.h"
#include "prepost/wpglobals.h"
#include "udm/udmentity.h"
#include "udm/udmmodel.h"
#include "wpbenchbox.h"

namespace {

// The study of n^3 cells as the current study model, for the lifetime of the object.
struct Study {
  _UdmModel* study = nullptr;
  explicit Study(int n) : study(wpbench::newStudy(n, false)) {}
  ~Study() { udmCloseModel(&study); }
};

void BM_ReadCurrentModel(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Study study(n);
  for (auto _ : state) {
    wpMesh* model = wpReadCurrentModel();
    benchmark::DoNotOptimize(model);
    state.PauseTiming();
    free_model(model);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 6 * n * n * n);
}
BENCHMARK(BM_ReadCurrentModel)->Arg(10)->Arg(20)->Arg(40)->Arg(55)->Unit(benchmark::kMillisecond);

// The node-to-element lists of the box of wpbenchbox.h in grid order and scrambled; arguments:
// cells per edge, scrambled (0 or 1), threads.
void BM_NodeConnectivity(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  wpMesh* model = wpbench::boxFor(state);
  for (auto _ : state) build_node_connectivity(model);
  state.SetItemsProcessed(state.iterations() * 6 * n * n * n);
}
BENCHMARK(BM_NodeConnectivity)
    ->ArgsProduct({{20, 55}, {0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The release of a model with its node lists, as at the end of the pre-processing.
void BM_FreeModel(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Study study(n);
  for (auto _ : state) {
    state.PauseTiming();
    wpMesh* model = wpReadCurrentModel();
    build_node_connectivity(model);
    state.ResumeTiming();
    free_model(model);
  }
  state.SetItemsProcessed(state.iterations() * 6 * n * n * n);
}
BENCHMARK(BM_FreeModel)->Arg(20)->Arg(55)->Unit(benchmark::kMillisecond);

}  // namespace

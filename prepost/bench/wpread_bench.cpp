// Building the analysis model from a study model in memory (n x n x n cells of six
// tetrahedra), its node lists and its release.
#include <benchmark/benchmark.h>

#include "prepost/wpglobals.h"
#include "prepost/wpmesh.h"
#include "prepost/wpreadudm.h"
#include "prepost/wptopo.h"
#include "udm/udmentity.h"
#include "udm/udmmodel.h"

namespace {

void buildStudy(int n) {
  const int p = n + 1;
  auto label = [p](int i, int j, int k) { return 1 + i + p * (j + p * k); };
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i)
        udmNodeCreate(label(i, j, k), 0, 1, 0, 0.0, 0.001 * i, 0.001 * j, 0.001 * k, nullptr);
  // Six tetrahedra around the main diagonal of each cell.
  static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  int t = 1;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& perm : perms) {
          int g[3] = {i, j, k};
          int c[4];
          c[0] = label(g[0], g[1], g[2]);
          for (int s = 0; s < 3; ++s) {
            ++g[perm[s]];
            c[s + 1] = label(g[0], g[1], g[2]);
          }
          udmTet4Create(t++, 0, 1, 0, 0, nullptr, 50400, 1, c[0], c[1], c[2], c[3], nullptr);
        }
}

// The study of n^3 cells as the current study model, for the lifetime of the object.
struct Study {
  _UdmModel* study = nullptr;
  explicit Study(int n) {
    wpGlobalsReset();
    udmNewModel(&study);
    udmSetCurrentModel(study);
    udmInitModel();
    buildStudy(n);
  }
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

// The node-to-element lists of the model read from the study.
void BM_NodeConnectivity(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Study study(n);
  wpMesh* model = wpReadCurrentModel();
  for (auto _ : state) build_node_connectivity(model);
  free_model(model);
  state.SetItemsProcessed(state.iterations() * 6 * n * n * n);
}
BENCHMARK(BM_NodeConnectivity)->Arg(20)->Arg(55)->Unit(benchmark::kMillisecond);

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

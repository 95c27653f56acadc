// Creating and finding one million nodes and tetrahedra in a study model.
#include <benchmark/benchmark.h>

#include "udm/udmentity.h"
#include "udm/udmmodel.h"

namespace {

// Passed to each benchmark as range(0). A model is filled with this many nodes and as many
// tetrahedra, so it holds two million entities.
constexpr int32_t kCount = 1000000;

struct ScopedModel {
  _UdmModel* model = nullptr;
  ScopedModel() {
    // udmInitModel takes no argument and works on the calling thread's current model, so the new
    // model has to be made current before it.
    udmNewModel(&model);
    udmSetCurrentModel(model);
    udmInitModel();
  }
  ~ScopedModel() { udmCloseModel(&model); }
};

void fill(int32_t n) {
  for (int32_t i = 1; i <= n; ++i)
    udmNodeCreate(i, 0, 1, 0, 0.001, i * 0.5, i * 0.25, 1.0, nullptr);
  // Tetrahedron i takes the nodes i to i + 3: number 1 uses 1, 2, 3 and 4, number 2 uses 2, 3, 4
  // and 5.
  for (int32_t i = 1; i <= n; ++i)
    udmTet4Create(i, 0, 1, 0, 0, nullptr, 40800, 1, i, i + 1, i + 2, i + 3, nullptr);
}

void BM_CreateNodesAndTets(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    // Built inside the timed part, so each iteration also pays for making the model and starts
    // from one without nodes.
    auto* m = new ScopedModel;
    fill(n);
    benchmark::DoNotOptimize(udmEntityCount(UDM_TET4, 0));
    state.PauseTiming();  // closing the model is not what is measured
    delete m;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 2 * n);
}

void BM_FindNodesAndTets(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  ScopedModel m;
  fill(n);
  for (auto _ : state) {
    double sum = 0;
    for (int32_t i = 1; i <= n; ++i) {
      sum += udmNodeX(udmFindEntity(UDM_NODE, i, 0));
      sum += udmRecordInt8(udmFindEntity(UDM_TET4, i, 0));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 2 * n);
}

void BM_WalkElementsAndNextFreeLabel(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  ScopedModel m;
  fill(n);
  for (auto _ : state) {
    int64_t walked = 0;
    for (void* r = udmFirstEntity(UDM_ANY_ELEMENT, 0); r;
         r = udmNextEntity(UDM_ANY_ELEMENT, udmEntityLabel(r), 0))
      ++walked;
    benchmark::DoNotOptimize(walked);
    benchmark::DoNotOptimize(udmNextFreeLabel(UDM_TRI3, 0));
  }
  // Counts n and not 2 * n, because UDM_ANY_ELEMENT passes over the nodes and the model's only
  // elements are the n tetrahedra.
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_CreateNodesAndTets)->Arg(kCount)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FindNodesAndTets)->Arg(kCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkElementsAndNextFreeLabel)->Arg(kCount)->Unit(benchmark::kMillisecond);

}  // namespace

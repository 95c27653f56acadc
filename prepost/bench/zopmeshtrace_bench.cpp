// Direction tracing over a study model in memory: a plate of n x n x 4 cells of six tetrahedra,
// traced along its normal and along a skew direction.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "post/zopmeshtrace.h"
#include "udm/udmentity.h"
#include "udm/udmmodel.h"

namespace {

// The tetra count of the plate.
int buildPlate(int n, int layers) {
  const int px = n + 1;
  // Labels start at 1 with i running fastest; for n = 20, px is 21 and node (0, 1, 0) gets label
  // 22.
  auto label = [&](int i, int j, int k) { return 1 + i + px * (j + px * k); };
  for (int k = 0; k <= layers; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i)
        udmNodeCreate(label(i, j, k), 0, 1, 0, 0.0, 0.001 * i, 0.001 * j, 0.0005 * k, nullptr);
  // Each row is an order of the three axes. The six orders split a cell into six tetrahedra around
  // one shared diagonal, and faces match between neighbouring cells.
  static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  int t = 1;
  for (int k = 0; k < layers; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& perm : perms) {
          int g[3] = {i, j, k};
          int c[4];
          c[0] = label(g[0], g[1], g[2]);
          // Steps one axis at a time to the opposite corner: {1, 0, 2} from (0, 0, 0) visits (0,
          // 1, 0), (1, 1, 0), (1, 1, 1).
          for (int s = 0; s < 3; ++s) {
            ++g[perm[s]];
            c[s + 1] = label(g[0], g[1], g[2]);
          }
          udmTet4Create(t++, 0, 1, 0, 0, nullptr, 50400, 1, c[0], c[1], c[2], c[3], nullptr);
        }
  // t is already one past the last label; n = 20 with 4 layers gives 9600.
  return t - 1;
}

void BM_MeshTrace(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool skew = state.range(1) != 0;
  _UdmModel* study = nullptr;
  udmNewModel(&study);
  // The create calls in buildPlate take no model argument, so the study must be current first.
  udmSetCurrentModel(study);
  udmInitModel();
  const int tets = buildPlate(n, 4);
  std::vector<int> labels(tets);
  std::vector<float> tensors(6 * static_cast<size_t>(tets));
  for (int i = 0; i < tets; ++i) {
    // Matches the labels buildPlate gave, 1 to tets without gaps.
    labels[i] = i + 1;
    for (int c = 0; c < 6; ++c) tensors[6 * i + c] = c < 3 ? 1.0f + 0.001f * (i % 7) : 0.1f;
  }
  const float dir[3] = {skew ? 0.3f : 0.0f, skew ? 0.2f : 0.0f, 1.0f};
  for (auto _ : state) {
    int count = 0;
    int* outLabels = nullptr;
    float* outRecords = nullptr;
    benchmark::DoNotOptimize(ZOpMeshTrace(dir, tets, labels.data(), tensors.data(), &count,
                                          &outLabels, &outRecords));
    // Each pass frees its own output, inside the timed loop, so the release counts towards the
    // result.
    std::free(outLabels);
    std::free(outRecords);
  }
  state.SetItemsProcessed(state.iterations() * tets);
  udmCloseModel(&study);
}
BENCHMARK(BM_MeshTrace)->Args({20, 0})->Args({80, 0})->Args({80, 1})->Unit(benchmark::kMillisecond);

}  // namespace

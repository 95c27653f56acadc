// The group completion of a million 4-node tetrahedra in one group, as the element-group input
// calls it after the connection lists: without the group listing (output level 0, what the
// program's runs ask for) and with it (level 2: the material set and one connectivity row per
// element on the listing, a file in the temporary folder); and the fit of a curvilinear curve
// of 50 points.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "input/hypinp.h"
#include "input/matinp.h"
#include "input/tests/matgroup.h"
#include "testsupport/tempdir.h"
#include "unitio/units.h"

namespace {

namespace fs = std::filesystem;

constexpr int kElements = 1000000;
constexpr int kNodes = 200000;
constexpr int kListing = 8;

// One group of 4-node tetrahedra of material set 1 over kNodes nodes.
struct Group : mattest::GroupArrays {
  Group() {
    nsnmax = 3 * kNodes;
    nelmax = kElements;
    nodext.resize(kNodes);
    for (int i = 0; i < kNodes; ++i) nodext[static_cast<size_t>(i)] = 3 * i + 1;
    inf.assign(10 * static_cast<size_t>(kElements), 0);
    lm.assign(12 * static_cast<size_t>(kElements), 0);
    for (int e = 0; e < kElements; ++e) {
      inf[static_cast<size_t>(e)] = e + 1;                // label
      inf[static_cast<size_t>(kElements + e)] = 1;        // MPS
      inf[static_cast<size_t>(2 * kElements + e)] = 1;    // GPS
      inf[static_cast<size_t>(4 * kElements + e)] = 501;  // DEA
      for (int j = 0; j < 4; ++j)
        lm[static_cast<size_t>(12 * e + j)] = (e * 7 + j * 13) % kNodes + 1;
    }
    propm = {2400.0, 0.38, 0.0, 0.0, 1.05e-9};
    propg = {1.0};
    wa.assign(14 * static_cast<size_t>(kElements), 1.0);
    angmos.assign(10000, 0.0);
    anglay.assign(200000, 0.0);
  }
};

void BM_GroupCompletion(benchmark::State& state) {
  static Group g;
  const int level = static_cast<int>(state.range(0));
  const testsupport::TempDir dir("matinp_bench_");
  const fs::path file = dir.file("listing");
  for (auto _ : state) {
    state.PauseTiming();
    resetEngineState();
    engineState().RUNOPT.IXTOUT = level;
    unitio::OpenRequest req;
    req.file = file.string();
    req.status = unitio::FileStatus::Unknown;
    if (unitio::unitOpen(kListing, req) != 0) state.SkipWithError("listing not opened");
    state.ResumeTiming();
    g.completeArrays(kListing);
    unitio::unitClose(kListing);
  }
  std::error_code ec;
  state.counters["listing_MB"] = static_cast<double>(fs::file_size(file, ec)) / 1e6;
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_GroupCompletion)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_CurvilinearFit(benchmark::State& state) {
  constexpr int n = 50;
  std::vector<double> block(12 * n);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      const double eps = 0.001 * i;
      block[static_cast<size_t>(i)] = 1000.0 * eps / (1.0 + 20.0 * eps);  // stress
      block[static_cast<size_t>(n + i)] = eps;                            // strain
    }
    const int points = n, kind = 2, curve = 1;
    CRVFIT(block.data(), points, kind, curve);
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_CurvilinearFit);

}  // namespace

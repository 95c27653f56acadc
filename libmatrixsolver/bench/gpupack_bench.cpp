// The host part of a device upload (numbering, segmented packing, staging) of a tetrahedron
// elasticity box, on the host back end with nothing stored on its side: no device. Cells per
// edge 31 and 68 give about 10^5 and 10^6 equations; "entry" is the time per packed position.
#include <benchmark/benchmark.h>

#include <map>

#include "gpu/hostbackend.h"
#include "vectorfixtures.h"

namespace {

struct Box {
  fx::Rows m;
  SplitCsrMatrix s;
  std::vector<double> b, x;
  std::vector<int32_t> active;
};

const Box& ElasticBox(int32_t cells) {
  static std::map<int32_t, Box> cache;
  auto it = cache.find(cells);
  if (it != cache.end()) return it->second;
  fx::Elasticity el = fx::ElasticityBox(cells, cells, cells);
  Box box;
  box.m = std::move(el.m);
  box.s = fx::ToSplit(box.m);
  box.b = fx::RandomVector(box.m.n, 1);
  box.x = fx::RandomVector(box.m.n, 2);
  for (int32_t node = 0; node < el.nx * el.ny * el.nz; ++node)
    for (int32_t c = 0; c < 3; ++c)
      if (el.xyz[node][2] != 0.0) box.active.push_back(3 * node + c);
  return cache.emplace(cells, std::move(box)).first->second;
}

void BM_UploadHostPart(benchmark::State& state) {
  const Box& box = ElasticBox(static_cast<int32_t>(state.range(0)));
  Box work = box;  // the solver reads the arrays through pointers
  int64_t entries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    gputest::HostGpuSolver s;
    s.mDev.store = false;
    s.SetSize(work.m.n);
    s.SetMatrix(work.s.lowerRowStart.data(), work.s.upperRowStart.data(), work.s.colIndex.data(),
                work.s.values.data(), work.b.data(), work.x.data());
    s.SetActiveDofs(static_cast<int32_t>(work.active.size()), work.active.data());
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.UploadSystem(1));
    entries = s.mEntryCount;
    state.PauseTiming();
    s.Release();
    state.ResumeTiming();
  }
  state.counters["equations"] = static_cast<double>(box.m.n);
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["entry"] = benchmark::Counter(static_cast<double>(entries),
                                               benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}

BENCHMARK(BM_UploadHostPart)->Arg(31)->Arg(68)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

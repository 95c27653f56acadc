// The host part of a device upload (numbering, segmented packing, staging) of a tetrahedron
// elasticity box, on the host back end with nothing stored on its side: no device. Cells per
// edge 31 and 68 give about 10^5 and 10^6 equations; "entry" is the time per packed position.
#include <benchmark/benchmark.h>

#include "elasticbox.h"
#include "gpu/hostbackend.h"

namespace {

using benchbox::Box;
using benchbox::ElasticBox;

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

// The host set-up of the device multigrid hierarchy (BuildLevel of one component, both
// triangles and lower triangle) beside the processor multigrid set-up on the same 7-point 3-D
// Poisson matrices; the processor set-up on 1 thread and on the runtime's default.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <map>

#include "gpu/hostamglevel.h"

namespace {

const SplitCsrMatrix& Poisson(int32_t n) {
  static std::map<int32_t, SplitCsrMatrix> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, fx::ToSplit(fx::Poisson3D(n, n, n))).first;
  return it->second;
}

void BM_DeviceAmgBuildLevel(benchmark::State& state) {
  const SplitCsrMatrix& s = Poisson(static_cast<int32_t>(state.range(0)));
  std::unique_ptr<gputest::HostAmgLevel> l;
  for (auto _ : state) {
    state.PauseTiming();
    l.reset();
    EqSolverStatusReset();
    l = gputest::LoadGpuLevel(s, state.range(1) != 0);
    state.ResumeTiming();
    if (l->BuildLevel() < 0) state.SkipWithError("set-up failed");
  }
  state.counters["unknowns"] = s.n;
  state.counters["levels"] = l->LevelCount();
}

void BM_ProcessorAmgSetUp(benchmark::State& state) {
  const SplitCsrMatrix& s = Poisson(static_cast<int32_t>(state.range(0)));
  const int saved = omp_get_max_threads();
  if (state.range(2) > 0) omp_set_num_threads(static_cast<int>(state.range(2)));
  fx::LevelConfig c;
  c.fullGalerkin = state.range(1) != 0;
  c.threads = omp_get_max_threads();
  std::unique_ptr<ZSEqSolverAmgScalarPreconditioner> l;
  for (auto _ : state) {
    state.PauseTiming();
    l.reset();
    EqSolverStatusReset();
    l = fx::LoadLevel(s, c);
    state.ResumeTiming();
    if (l->BuildLevel() < 0) state.SkipWithError("set-up failed");
  }
  l.reset();
  omp_set_num_threads(saved);
  state.counters["unknowns"] = s.n;
}

// 46^3 = 97 336 and 100^3 = 10^6 unknowns; second argument: both triangles.
BENCHMARK(BM_DeviceAmgBuildLevel)
    ->ArgsProduct({{46, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
// Third argument: threads (0: the runtime's default).
BENCHMARK(BM_ProcessorAmgSetUp)
    ->ArgsProduct({{46, 100}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

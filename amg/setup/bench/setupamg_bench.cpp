// The whole multigrid set-up (size check, storage, DSETUPAMG / SSETUPAMG) of elasticity boxes
// of about 125k and 517k equations, three components, upper-half storage as the engine hands
// it, the solvers' settings (strategy 5, transfer mode 2, minimum level size 300, REVLOPT 2.2)
// and the partition switch on (16 parts) or off; 1 and 8 threads.
// Counters: time per equation of the driver (flat when the cost is linear), and the seconds of
// its stages (level-1 matrices, the component region, level split with the coarsest factors,
// the tail with the partitions).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "setup/tests/setupcall.h"

namespace {

const amgtest::ComponentSystem& box(int cubes) {
  static std::map<int, std::unique_ptr<amgtest::ComponentSystem>> cache;
  auto& s = cache[cubes];
  if (!s) s = std::make_unique<amgtest::ComponentSystem>(amgtest::elasticity(cubes, cubes, cubes, true));
  return *s;
}

template <class T>
void BM_SetupAmg(benchmark::State& st) {
  const amgtest::ComponentSystem& s = box(static_cast<int>(st.range(0)));
  const int threads = static_cast<int>(st.range(1));
  const int npreq = static_cast<int>(st.range(2));
  amg::SetupTimes sum;
  double driver = 0;
  int iderror = 0;
  for (auto _ : st) {
    st.PauseTiming();
    amg::amgContextReset();
    amgtest::SetupCall<T> call(s, threads, npreq);
    call.X.REVLOPT = 2.2f;
    call.X.ITERINF = -99;
    iderror = call.prepare();
    st.ResumeTiming();
    amg::SETUPAMG<T>(call.X);
    st.PauseTiming();
    iderror = iderror != 0 ? iderror : call.X.IDERROR;
    const amg::SetupTimes& t = amg::lastSetupTimes();
    sum.level1 += t.level1;
    sum.region += t.region;
    sum.split += t.split;
    sum.tail += t.tail;
    driver += t.level1 + t.region + t.split + t.tail;
    amg::amgContextReset();
    st.ResumeTiming();
  }
  if (iderror != 0 && iderror != 1) st.SkipWithError("the set-up failed");
  const double runs = static_cast<double>(st.iterations());
  st.counters["us_per_eq"] = 1e6 * driver / runs / s.m.n;
  st.counters["level1_s"] = sum.level1 / runs;
  st.counters["region_s"] = sum.region / runs;
  st.counters["split_s"] = sum.split / runs;
  st.counters["tail_s"] = sum.tail / runs;
  st.counters["equations"] = s.m.n;
}

BENCHMARK(BM_SetupAmg<double>)
    ->ArgsProduct({{34, 55}, {1, 8}, {0, 3}})
    ->ArgNames({"cubes", "threads", "npreq"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SetupAmg<float>)
    ->ArgsProduct({{34, 55}, {1, 8}, {0, 3}})
    ->ArgNames({"cubes", "threads", "npreq"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

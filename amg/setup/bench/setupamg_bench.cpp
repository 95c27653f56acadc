// The whole multigrid set-up (size check, storage, DSETUPAMG / SSETUPAMG) of elasticity boxes
// of about 125k and 517k equations, three components, upper-half storage as the engine hands
// it, the solvers' settings (strategy 5, transfer mode 2, minimum level size 300, REVLOPT 2.2)
// and the partition switch on (16 parts) or off; 1 and 8 threads.
// Counters: time per equation of the driver (flat when the cost is linear), and the seconds of
// its stages (level-1 matrices, the component region, level split with the coarsest factors,
// the tail with the partitions).
//
// BM_SetupOneComponent: one component, a 3-D Laplacian of 80 x 80 x 81 = 518,400 equations in
// upper-half storage, 16 parts, 2 and 8 threads, the fine-level partition beside the first
// levels (overlap 1) or before the coarsening (overlap 0). Counters: the partition's seconds
// (section 1, or the step before the region), the paused coarsening beside it (section 2),
// the region (with the overlap: both sections and the rest of the coarsening; without: the
// coarsening only) and the driver's total. The part of the partition hidden behind the first
// levels is (partition_s + region_s without - region_s with) / partition_s without.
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

// The driver once per iteration (the preparation and the release untimed) with the solvers'
// settings and REVLOPT 2.2; the stages summed into `sum`, the driver's seconds into `driver`
// (a partition made before the region counted in). False when a set-up failed.
template <class T>
bool timedSetups(benchmark::State& st, const amgtest::ComponentSystem& s, int threads, int npreq,
                 int iposcpl, int overlap, amg::SetupTimes& sum, double& driver) {
  int iderror = 0;
  for (auto _ : st) {
    st.PauseTiming();
    amg::amgContextReset();
    amgtest::SetupCall<T> call(s, threads, npreq, iposcpl);
    call.X.REVLOPT = 2.2f;
    call.X.ITERINF = -99;
    call.X.IOVERLAP = overlap;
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
    sum.partition += t.partition;
    sum.paused += t.paused;
    driver += t.level1 + t.region + t.split + t.tail + (overlap == 1 ? 0 : t.partition);
    amg::amgContextReset();
    st.ResumeTiming();
  }
  return iderror == 0 || iderror == 1;
}

template <class T>
void BM_SetupAmg(benchmark::State& st) {
  const amgtest::ComponentSystem& s = box(static_cast<int>(st.range(0)));
  amg::SetupTimes sum;
  double driver = 0;
  const bool ok = timedSetups<T>(st, s, static_cast<int>(st.range(1)),
                                 static_cast<int>(st.range(2)), 0, 1, sum, driver);
  if (!ok) st.SkipWithError("the set-up failed");
  const double runs = static_cast<double>(st.iterations());
  st.counters["us_per_eq"] = 1e6 * driver / runs / s.m.n;
  st.counters["level1_s"] = sum.level1 / runs;
  st.counters["region_s"] = sum.region / runs;
  st.counters["split_s"] = sum.split / runs;
  st.counters["tail_s"] = sum.tail / runs;
  st.counters["equations"] = s.m.n;
}

const amgtest::ComponentSystem& poisson() {
  static const amgtest::ComponentSystem s = [] {
    const testsupport::SparseRows full = testsupport::gridLaplacian(80, 80, 81).m;
    amgtest::ComponentSystem c;
    c.m = testsupport::upperHalf(full);
    c.ihalfmx = 1;
    c.iu.assign(static_cast<size_t>(full.n), 1);
    for (int i = 1; i <= full.n; ++i) c.node.push_back(i);
    return c;
  }();
  return s;
}

template <class T>
void BM_SetupOneComponent(benchmark::State& st) {
  const amgtest::ComponentSystem& s = poisson();
  amg::SetupTimes sum;
  double driver = 0;
  if (!timedSetups<T>(st, s, static_cast<int>(st.range(0)), 1, 1, static_cast<int>(st.range(1)),
                      sum, driver))
    st.SkipWithError("the set-up failed");
  const double runs = static_cast<double>(st.iterations());
  st.counters["partition_s"] = sum.partition / runs;
  st.counters["paused_s"] = sum.paused / runs;
  st.counters["region_s"] = sum.region / runs;
  st.counters["driver_s"] = driver / runs;
  st.counters["equations"] = s.m.n;
}

BENCHMARK(BM_SetupOneComponent<double>)
    ->ArgsProduct({{2, 8}, {0, 1}})
    ->ArgNames({"threads", "overlap"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SetupOneComponent<float>)
    ->ArgsProduct({{2, 8}, {0, 1}})
    ->ArgNames({"threads", "overlap"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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

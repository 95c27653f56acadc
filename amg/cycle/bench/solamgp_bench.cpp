// One partition-parallel V-cycle (SSOL_AMGP, DSOL_AMGP) on component 1 of elasticity boxes of
// about 125k and 517k equations (34 and 55 cubes a side; 41k and 172k rows in the component),
// 16 parts cut by the library's partitioner adapter on every partitioned level and on each
// level's boundary rows, the engine's thresholds for three components (NPARMIN
// 3000, NBNDSER 3000, NRSTMIN 1000), at 1, 2, 4 and 8 threads: time per level-1 entry. The
// boundary remainders alone (the serial step of the P8 sweeps) are timed by the same sweeps with
// no parts: only the serial boundary steps run (the remaining positions, or all boundary rows of
// a level with at most NBNDSER of them).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "cycle/p8.h"
#include "cycle/slots.h"
#include "cycle/solamgp.h"
#include "front/context.h"
// The hierarchy builder of the tests (strip partitions, boundary blocks, transposed tables).
#include "cycle/tests/cyclefix.cpp"  // NOLINT(bugprone-suspicious-include)

namespace {

const cyctest::Hier& hier(int cubes) {
  static std::map<int, std::unique_ptr<cyctest::Hier>> cache;
  auto& h = cache[cubes];
  if (!h) {
    const testsupport::GridSystem g = testsupport::boxElasticity(cubes, cubes, cubes);
    const cyctest::HierOptions o = cyctest::benchHierOptions();
    h = std::make_unique<cyctest::Hier>(
        cyctest::buildHier(testsupport::componentBlock(g.m, g.iu, 1), o));
  }
  return *h;
}

template <class T>
amg::SolAmgpArgs<T> engineArgs(cyctest::HierRun<T>& r, int threads) {
  amg::SolAmgpArgs<T> a = r.args(threads, 1);
  a.NPARMIN = 3000;
  a.NBNDSER = 3000;
  a.NRSTMIN = 1000;
  return a;
}

template <class T>
void BM_SOL_AMGP(benchmark::State& st) {
  const cyctest::Hier& h = hier(static_cast<int>(st.range(0)));
  const int threads = static_cast<int>(st.range(1));
  amg::amgContextReset();
  cyctest::HierRun<T> r(h);
  r.setRhs(cyctest::randomVector(h.n[1], 1));
  const amg::SolAmgpArgs<T> a = engineArgs(r, threads);
  for (auto _ : st) {
    r.JRESUME = 0;
    amg::SOL_AMGP(a);
    benchmark::DoNotOptimize(r.UVAL.data());
  }
  const double entries = h.IA[h.n[1]] - h.IA[0];
  st.counters["rows"] = h.n[1];
  st.counters["levels"] = h.NLEV;
  st.counters["KPAR"] = amg::PARLEVEL(h.IMNA0.data(), h.IMXA0.data(), h.NLEV, h.NLVPT, 3000);
  st.counters["ns_per_entry"] =
      benchmark::Counter(entries * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                             benchmark::Counter::kInvert);
  amg::amgContextReset();
}

// The serial remainders of the partition-smoothed levels: a forward and a backward sweep each.
template <class T>
void BM_Remainders(benchmark::State& st) {
  const cyctest::Hier& h = hier(static_cast<int>(st.range(0)));
  cyctest::HierRun<T> r(h);
  r.setRhs(cyctest::randomVector(h.n[1], 2));
  const int kpar = amg::PARLEVEL(h.IMNA0.data(), h.IMXA0.data(), h.NLEV, h.NLVPT, 3000);
  int remainder = 0;
  for (int l = 1; l <= kpar; ++l)
    remainder += h.boundaryCount(l) <= 3000 ? h.boundaryCount(l) : h.NBPXL[l] - h.NBPXL[l - 1];
  for (auto _ : st) {
    for (int l = 1; l <= kpar; ++l) {
      const amg::LevelSlots s(F1<int>(r.IA.data()), F1<int>(r.IWF.data()), l,
                              F1<const int>(h.IMXA0.data()), F1<const int>(h.IMNAW.data()),
                              F1<const int>(h.IMXAW.data()));
      amg::P8Args<T> p = amg::levelSweepArgs(engineArgs(r, 1), l, 1);
      p.NPART = 0;  // no parts: the serial boundary steps alone
      amg::SMTHP8(p, amg::P8Sweep::kForward);
      amg::SMTHP8(p, amg::P8Sweep::kBackward);
    }
    benchmark::DoNotOptimize(r.UVAL.data());
  }
  st.counters["serial_boundary_rows"] = remainder;
  st.counters["boundary_rows_l1"] = h.boundaryCount(1);
  st.counters["rows_l1"] = h.n[1];
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int cubes : {34, 55})
    for (int threads : {1, 2, 4, 8}) b->Args({cubes, threads});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_SOL_AMGP<float>)->Apply(sizes);
BENCHMARK(BM_SOL_AMGP<double>)->Apply(sizes);
BENCHMARK(BM_Remainders<float>)->Arg(34)->Arg(55)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Remainders<double>)->Arg(34)->Arg(55)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

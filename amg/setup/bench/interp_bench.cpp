// The last two parts of a coarsening step, the interpolation weights and the Galerkin coarse
// operator, on level 1 of component 1 of elasticity boxes of about 125k and 517k equations
// (after the row sort at the engine's level-1 factor 0.98 and the splitting), each timed
// alone. Counter: time per coarse entry (flat when the cost is linear in the coarse matrix).
#include <benchmark/benchmark.h>

#include <vector>

#include "setup/tests/stepfix.h"
#include "testsupport/sparsegen.h"

namespace {

struct Prepared {
  explicit Prepared(int cubes) {
    const testsupport::GridSystem s = testsupport::boxElasticity(cubes, cubes, cubes);
    level = amgtest::levelOf<float>(testsupport::componentBlock(s.m, s.iu, 1));
    std::vector<int> m = amgtest::sortAndSplit(level, 0.98f);
    marks.assign(m.begin() + 1, m.end());
    amgtest::Step<float> st(level, marks);
    st.estr = 0.98f;
    st.interp();
    afterInterp.push_back(st);
    st.galerkin();
    coarseEntries = st.ia[st.imxa0[2] + 1] - st.ia[st.imna0[2]];
  }
  amgtest::Level<float> level;
  std::vector<int> marks;
  std::vector<amgtest::Step<float>> afterInterp;  // one element
  double coarseEntries = 0;
};

const Prepared& prepared(int cubes) {
  static const Prepared small(34), large(55);
  return cubes == 34 ? small : large;
}

void perEntry(benchmark::State& st, const Prepared& p) {
  st.counters["coarse_entries"] = p.coarseEntries;
  st.counters["per_entry"] =
      benchmark::Counter(p.coarseEntries * static_cast<double>(st.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Interpolation(benchmark::State& st) {
  const Prepared& p = prepared(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    st.PauseTiming();
    amgtest::Step<float> s(p.level, p.marks);
    s.estr = 0.98f;
    st.ResumeTiming();
    s.interp();
    benchmark::DoNotOptimize(s.status);
  }
  perEntry(st, p);
}

void BM_Galerkin(benchmark::State& st) {
  const Prepared& p = prepared(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    st.PauseTiming();
    amgtest::Step<float> s = p.afterInterp.front();
    st.ResumeTiming();
    s.galerkin();
    benchmark::DoNotOptimize(s.status);
  }
  perEntry(st, p);
}

BENCHMARK(BM_Interpolation)->Arg(34)->Arg(55)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Galerkin)->Arg(34)->Arg(55)->Unit(benchmark::kMillisecond);

}  // namespace

// One component's whole coarsening (every level, with the complexity check and any storage
// repair) on component 1 of elasticity boxes of about 125k and 517k equations, single
// precision, the engine's settings (strategy 5, transfer mode 2, minimum level size 300) and
// storage sized as the set-up sizes it (REVLOPT 2.2 times the entries of the component's rows,
// couplings to the other components included; the row factor 2.5; the multiplier 4); 1 and 8
// threads.
// Counters: time per level-1 entry (flat when the cost is linear), passes and repairs.
// The shares of the step kernels come from a profile of this benchmark.
#include <benchmark/benchmark.h>

#include <vector>

#include "setup/recovery.h"
#include "setup/tests/level1load.h"

namespace {

struct Prepared {
  explicit Prepared(int cubes) {
    const testsupport::GridSystem s = testsupport::boxElasticity(cubes, cubes, cubes);
    level = amgtest::lumped(testsupport::componentBlock(s.m, s.iu, 1));
    rowEntries = testsupport::countByComponent(s.m, s.iu, 3).rows[0];
  }
  testsupport::SparseRows level;
  int rowEntries = 0;
};

const Prepared& prepared(int cubes) {
  static const Prepared small(34), large(55);
  return cubes == 34 ? small : large;
}

// The component's words as the set-up sets them: storage REVLOPT 2.2 over the entry ratio,
// the row factor 2.5.
void configure(amg::ComponentCoarsening<float>& c, const testsupport::SparseRows& m,
               float ratio, int threads, std::vector<float>& estr, std::vector<float>& esdp) {
  c.N = m.n;
  c.NNZ = m.nnz();
  c.CSCAL = ratio;
  c.REVLOPT = 2.2f;
  c.CMPLXLM = c.REVLOPT / c.CSCAL;
  c.NNZT = static_cast<int>(c.CMPLXLM * static_cast<float>(m.nnz()));
  c.NROWT = static_cast<int>(2.5f * static_cast<float>(m.n));
  c.NTHREAD = threads;
  c.ESTR = estr.data();
  c.ESDP = esdp.data();
}

void BM_CoarsenComponent(benchmark::State& st) {
  const Prepared& p = prepared(static_cast<int>(st.range(0)));
  const int threads = static_cast<int>(st.range(1));
  const testsupport::SparseRows& m = p.level;
  int attempts = 0, repairs = 0, levels = 0;
  std::vector<float> estr(20), esdp(20);
  for (auto _ : st) {
    st.PauseTiming();
    amg::amgContextReset();
    amg::ComponentCoarsening<float> c;
    // The entry ratio of the block and the storage factor over the block's entries.
    configure(c, m, static_cast<float>(m.nnz()) / static_cast<float>(p.rowEntries), threads,
              estr, esdp);
    if (!amgtest::loadLevel1<float>(m, c.NNZT, c.NROWT, 1)) st.SkipWithError("no memory");
    st.ResumeTiming();
    if (amg::createWorkArrays(c)) amg::coarsenComponent(c);
    st.PauseTiming();
    if (c.ISTUP != 0 || c.IDERROR == 2001) st.SkipWithError("the coarsening failed");
    attempts = c.attempts;
    repairs = c.repairs;
    levels = c.NLEV;
    st.ResumeTiming();
  }
  st.counters["entries"] = m.nnz();
  st.counters["passes"] = attempts;
  st.counters["repairs"] = repairs;
  st.counters["levels"] = levels;
  st.counters["per_entry"] =
      benchmark::Counter(static_cast<double>(m.nnz()) * static_cast<double>(st.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CoarsenComponent)
    ->ArgsProduct({{34, 55}, {1, 8}})
    ->ArgNames({"cubes", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole coarsening of a one-component 3-D Poisson system of 512k equations in its two
// forms, side by side: form 0 the block hierarchy (level 1 a float copy), form 1 the
// double-finest one (level 1 the double matrix, levels 2 and below float behind it). Storage
// as above with an entry ratio of 1.
void BM_CoarsenPoissonForms(benchmark::State& st) {
  static const testsupport::SparseRows m = testsupport::gridLaplacian(80, 80, 80).m;
  const bool outside = st.range(0) == 1;
  const int threads = static_cast<int>(st.range(1));
  int levels = 0;
  std::vector<float> estr(20), esdp(20);
  testsupport::SparseRows level1;
  for (auto _ : st) {
    st.PauseTiming();
    amg::amgContextReset();
    amg::ComponentCoarsening<float> c;
    configure(c, m, 1.0f, threads, estr, esdp);
    bool loaded = false;
    if (outside) {
      level1 = m;
      c.LBA = m.nnz() + 1;
      c.fine = {level1.a.data(), level1.ia.data(), level1.ja.data()};
      loaded = amgtest::loadBehindLevel1(m, c.NNZT, c.NROWT, 1);
    } else {
      loaded = amgtest::loadLevel1<float>(m, c.NNZT, c.NROWT, 1);
    }
    if (!loaded) st.SkipWithError("no memory");
    st.ResumeTiming();
    if (amg::createWorkArrays(c)) amg::coarsenComponent(c);
    st.PauseTiming();
    if (c.ISTUP != 0 || c.IDERROR == 2001) st.SkipWithError("the coarsening failed");
    levels = c.NLEV;
    st.ResumeTiming();
  }
  st.counters["levels"] = levels;
}

BENCHMARK(BM_CoarsenPoissonForms)
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->ArgNames({"double_finest", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

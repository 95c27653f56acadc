// The entry's AMG-CG solve (single-precision hierarchy, ISOLVER 3, IAMGPRE 0) of elasticity
// boxes of 4-node tetrahedra (three components, upper-half storage as the engine hands it) with
// the convergence test before it (ICNVTST 1) and without (0), on 1 and 8 threads; boxes of
// about 10^5 and 10^6 nodes.
// Counters of the ICNVTST 1 runs: the test's set-up, its component loop (from the save to the
// last component measured: the V-cycles of the largest component bound it), the rest of the
// call (the solve and the entry's work); compare the wall time with the ICNVTST 0 run of the
// same size and thread count: the test should add its loop and little more (the solve restores
// its set-up instead of building one).
//
//   amg_bench --benchmark_filter=ApamgTest
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "amg/apamg.h"
#include "krylov/amgstd.h"
#include "krylov/stdalone.h"
#include "testsupport/sparsegen.h"

namespace {

struct Box {
  testsupport::SparseRows m;
  std::vector<int> iu, node;
};

const Box& box(int cubes) {
  static std::map<int, std::unique_ptr<Box>> cache;
  auto& b = cache[cubes];
  if (!b) {
    const testsupport::GridSystem g = testsupport::boxElasticity(cubes, cubes, cubes);
    b = std::make_unique<Box>();
    b->m = testsupport::upperHalf(g.m);
    b->iu = g.iu;
    b->node = g.node;
  }
  return *b;
}

// Wall-clock stamps of the test's steps, from the set-up's start.
struct Stamps {
  double setupStart = 0, setupEnd = 0, saveEnd = 0, lastMeasured = 0;
};

void ApamgTest(benchmark::State& st) {
  const Box& b = box(static_cast<int>(st.range(0)));
  const int threads = static_cast<int>(st.range(1));
  const int icnvtst = static_cast<int>(st.range(2));
  const int n = b.m.n, nnz = b.m.nnz();
  Stamps s;
  amg::StdChainGuard<float> guard;
  amg::StdChain<float>& chain = guard.chain();
  chain.setup = [&s, inner = chain.setup](const amg::StdAloneArgs& a,
                                          amg::StdSetupWords<float>& w, float& saved,
                                          float& work, int& status) {
    s.setupStart = omp_get_wtime();
    inner(a, w, saved, work, status);
    s.setupEnd = omp_get_wtime();
  };
  chain.save = [&s, inner = chain.save](const amg::StdAloneArgs& a,
                                        const amg::StdSetupWords<float>& w, int& status) {
    inner(a, w, status);
    s.saveEnd = omp_get_wtime();
  };
  amg::StdSeamsGuard seams;
  amg::stdTestSeams().factor = [&s](int, double&) {
#pragma omp critical(amgstd_bench_stamp)
    s.lastMeasured = std::max(s.lastMeasured, omp_get_wtime());
  };
  double setup = 0, loop = 0, rest = 0;
  int iderror = 0, iterations = 0;
  for (auto _ : st) {
    st.PauseTiming();
    std::vector<double> a = b.m.a, x(size_t(n), 0.0), rhs(size_t(n), 1.0);
    std::vector<int> ja = b.m.ja, iu = b.iu;
    int maxiter = 1000000, ihalfmx = 1;
    double tolrrsd = 2.5000000292152436e-08, tolrchg = 0.0, revlopt = 2.200000047683716;
    s = Stamps{};
    st.ResumeTiming();
    const double t0 = omp_get_wtime();
    APAMG(a.data(), x.data(), rhs.data(), b.m.ia.data(), ja.data(), n, nnz, iu.data(),
          b.node.data(), maxiter, tolrrsd, tolrchg, 3, -99, 35, 1, revlopt, 3, 0, ihalfmx,
          threads, 0, icnvtst, 0, iderror);
    const double t1 = omp_get_wtime();
    st.PauseTiming();
    if (icnvtst == 1) {
      setup += s.setupEnd - s.setupStart;
      loop += s.lastMeasured - s.saveEnd;
      rest += (t1 - t0) - (s.lastMeasured - s.setupStart);
    }
    iterations = maxiter;
    st.ResumeTiming();
    if (iderror > 0) break;
  }
  if (iderror > 0) st.SkipWithError("the solve failed");
  const double runs = static_cast<double>(st.iterations());
  st.counters["equations"] = n;
  st.counters["iterations"] = iterations;
  if (icnvtst == 1) {
    st.counters["test_setup_s"] = setup / runs;
    st.counters["test_loop_s"] = loop / runs;
    st.counters["rest_s"] = rest / runs;
  }
}

BENCHMARK(ApamgTest)
    ->ArgsProduct({{45, 99}, {1, 8}, {0, 1}})
    ->ArgNames({"cubes", "threads", "icnvtst"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

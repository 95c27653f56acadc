// The default solve of the engine (NSOLVE 5, solver type 33) on linear-elastic boxes of 10-node
// tetrahedra with about 100 thousand, 300 thousand and a million nodes (the face x = 0 held by
// penalty supports, a force on the top face): the whole SOLEXT call, that is the penalty
// split, the breadth-first renumbering, the component hierarchies and the iterations to the
// tolerance, on 1 to 8 threads (the million nodes on 1 and 8 only). The counters give the
// iterations and the time per unknown, which a multigrid solve keeps flat as the model grows.
#include <benchmark/benchmark.h>

#include <vector>

#include "control/blocks.h"
#include "equations/solext.h"
#include "equations/bench/tetboxes.h"
#include "matrixsolver/eqsolverentry.h"

namespace {

using tetboxes::model;
using tetboxes::nodesOf;

void BM_SolextTet10(benchmark::State& st) {
  const int cubes = static_cast<int>(st.range(0));
  const solvfix::System& m = model(cubes);
  int threads = static_cast<int>(st.range(1));
  EqSolverReport r{};
  for (auto _ : st) {
    st.PauseTiming();
    solvfix::System s = m;
    std::vector<double> x(s.n);
    EngineState& E = engineState();
    E.SOLOPT.ISOLID = 33;
    E.SOLOPT.IAMGIN = -99;
    const int nsolve = 5, modex = 2, itopt = 1, kmodel = 3, nlc = 1, nnz = s.nnz();
    st.ResumeTiming();
    SOLEXT(nsolve, modex, itopt, kmodel, nlc, s.n, nnz, s.ia.data(), s.ja.data(), s.ak.data(),
           s.b.data(), x.data(), threads);
    st.PauseTiming();
    EqSolverLastReport(&r);
    benchmark::DoNotOptimize(x.data());
    s = solvfix::System();
    st.ResumeTiming();
  }
  st.counters["nodes"] = nodesOf(cubes);
  st.counters["equations"] = m.n;
  st.counters["nnz"] = m.nnz();
  st.counters["iterations"] = r.iterations;
  // Microseconds per equation and solve.
  st.counters["us/equation"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * m.n / 1e6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SolextTet10)
    ->ArgsProduct({{23, 33}, {1, 2, 4, 8}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
// About 125 and 546 thousand equations on one thread, beside the multigrid solve of
// solamg_bench.cpp on the same boxes.
BENCHMARK(BM_SolextTet10)
    ->ArgsProduct({{17, 28}, {1}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
// About a million nodes: once per thread count.
BENCHMARK(BM_SolextTet10)
    ->ArgsProduct({{50}, {1, 8}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

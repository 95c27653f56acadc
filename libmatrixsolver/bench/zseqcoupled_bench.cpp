// Whole solves through the driver of a tetrahedron elasticity box (bottom face held), by
// solver type, box size and thread count; tolerance 1e-8 of the right-hand side norm.
#include <benchmark/benchmark.h>

#include "elasticbox.h"
#include "zseqfactory.h"

namespace {

using benchbox::Box;
using benchbox::ElasticBox;

void BM_ElasticitySolve(benchmark::State& state) {
  const int32_t type = static_cast<int32_t>(state.range(0));
  const Box& box = ElasticBox(static_cast<int32_t>(state.range(1)));
  const int32_t threads = static_cast<int32_t>(state.range(2));
  SplitCsrMatrix s = box.s;
  std::vector<int32_t> active = box.active;
  const double tol = 1e-8 * fx::Norm(box.b);
  int32_t code = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> b = box.b, x(box.m.n, 0.0);
    EqSolverStatusReset();
    state.ResumeTiming();
    code = RunEqSolver(type, 0, threads, 0, 3, box.m.n, x.data(), b.data(), 0, nullptr,
                       static_cast<int32_t>(active.size()), active.data(), s.values.data(),
                       s.lowerRowStart.data(), s.upperRowStart.data(), s.colIndex.data(), tol,
                       1e-6);
  }
  state.counters["unknowns"] = box.m.n;
  if (code != 0) state.SkipWithError("solve failed");
}

BENCHMARK(BM_ElasticitySolve)
    ->ArgsProduct({{24, 31, 32}, {16, 24}, {1, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

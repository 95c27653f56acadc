// Whole solves through the driver on a 7-point 3-D Poisson matrix of 60^3 DOFs (split form),
// by solver type and thread count; tolerance 1e-8 of the right-hand side norm.
#include <benchmark/benchmark.h>

#include "splitfixtures.h"
#include "zseqfactory.h"

namespace {

void BM_Solve(benchmark::State& state) {
  static const fx::Rows m = fx::Poisson3D(60, 60, 60);
  static SplitCsrMatrix s = fx::ToSplit(m);
  static const std::vector<double> b0 = fx::Apply(m, fx::RandomVector(m.n, 1));
  static std::vector<int32_t> active = fx::Iota(m.n);
  const int32_t type = static_cast<int32_t>(state.range(0));
  const int32_t threads = static_cast<int32_t>(state.range(1));
  const double tol = 1e-8 * fx::Norm(b0);
  int32_t code = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> b = b0, x(m.n, 0.0);
    state.ResumeTiming();
    code = RunEqSolver(type, 0, threads, 0, 1, m.n, x.data(), b.data(), 0, nullptr, m.n,
                       active.data(), s.values.data(), s.lowerRowStart.data(),
                       s.upperRowStart.data(), s.colIndex.data(), tol, 1e-6);
  }
  if (code != 0) state.SkipWithError("solve failed");
}

BENCHMARK(BM_Solve)
    ->ArgsProduct({{1, 11, 12, 22, 23}, {1, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

// Preconditioned conjugate gradients with the inverse-diagonal preconditioner on the 7-point
// 3-D Poisson matrix of 100^3 DOFs (split form), a fixed number of iterations per solve, by
// thread count: the time per solve over its iterations is the PCG iteration time. Besides the
// product each iteration runs three dot products or norms and four element-wise loops.
#include <benchmark/benchmark.h>

#include "splitfixtures.h"
#include "zseqwrappers.h"

namespace {

constexpr int32_t kIterations = 50;

void BM_PcgPoisson1e6(benchmark::State& state) {
  static const fx::Rows m = fx::Poisson3D(100, 100, 100);
  static SplitCsrMatrix s = fx::ToSplit(m);
  static const std::vector<double> b0 = fx::Apply(m, fx::RandomVector(m.n, 1));
  static std::vector<int32_t> active = fx::Iota(m.n);
  std::vector<double> b = b0, x(m.n, 0.0);
  ZSEqSolverJacobi<ZSEqSolverPCG> z;
  SetSolverThreads(&z, static_cast<int32_t>(state.range(0)), true);
  z.mMaxIterations = kIterations;
  z.SetSize(m.n);
  z.SetMatrix(s.lowerRowStart.data(), s.upperRowStart.data(), s.colIndex.data(),
              s.values.data(), b.data(), x.data());
  z.SetCoupledDofs(0, nullptr);
  z.SetActiveDofs(m.n, active.data());
  SetTolerances(&z, 0.0, 1e-6);  // never met: every solve runs kIterations iterations
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(x.begin(), x.end(), 0.0);
    z.mNewSystem = 1;
    state.ResumeTiming();
    benchmark::DoNotOptimize(z.SolveSysEquations());
  }
  state.counters["iterations"] = z.mIterations;
  if (z.mIterations != kIterations) state.SkipWithError("the solve did not run its iterations");
}

BENCHMARK(BM_PcgPoisson1e6)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

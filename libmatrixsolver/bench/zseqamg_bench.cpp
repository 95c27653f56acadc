// Scalar multigrid on 7-point 3-D Poisson matrices of n^3 points: the set-up of the whole
// hierarchy (BuildLevel) and one V-cycle with SOR smoothing, with the lower-part and the full
// Galerkin operator.
#include <benchmark/benchmark.h>

#include <map>

#include "amgfixtures.h"

namespace {

// The caller gets a reference into the map, which stays valid when other sizes are added because
// std::map does not move its nodes. Building a matrix happens at the first request for its n,
// before the timed loops begin.
const SplitCsrMatrix& PoissonSplit(int32_t n) {
  static std::map<int32_t, SplitCsrMatrix> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, fx::ToSplit(fx::Poisson3D(n, n, n))).first;
  return it->second;
}

fx::LevelConfig Config(int64_t full) {
  fx::LevelConfig c;
  c.fullGalerkin = full != 0;
  return c;
}

// Both nonzero counts are cast before the division so that complexity keeps its fraction.
void Counters(benchmark::State& state, ZSEqSolverAmgScalarPreconditioner& l) {
  state.counters["unknowns"] = l.mSysSize;
  state.counters["levels"] = l.LevelCount();
  state.counters["complexity"] =
      static_cast<double>(l.GetNonZeroCount()) / static_cast<double>(l.mActiveNonZeros);
}

void BM_AmgSetUp(benchmark::State& state) {
  const SplitCsrMatrix& s = PoissonSplit(static_cast<int32_t>(state.range(0)));
  std::unique_ptr<ZSEqSolverAmgScalarPreconditioner> l;
  for (auto _ : state) {
    // Freeing the previous hierarchy and loading the matrix stay outside the measured time, so
    // BuildLevel alone is timed. The pointer is declared before the loop because Counters reads
    // the last hierarchy after it.
    state.PauseTiming();
    l.reset();
    EqSolverStatusReset();
    l = fx::LoadLevel(s, Config(state.range(1)));
    state.ResumeTiming();
    if (l->BuildLevel() < 0) state.SkipWithError("set-up failed");
  }
  Counters(state, *l);
}

void BM_AmgVCycle(benchmark::State& state) {
  const SplitCsrMatrix& s = PoissonSplit(static_cast<int32_t>(state.range(0)));
  EqSolverStatusReset();
  auto l = fx::LoadLevel(s, Config(state.range(1)));
  if (l->BuildLevel() < 0) state.SkipWithError("set-up failed");
  const std::vector<double> b = fx::RandomVector(s.n, 1);
  // The right-hand side is filled once, after the set-up; the timed cycles all run on this one
  // copy.
  std::copy(b.begin(), b.end(), l->mSysRhs);
  for (auto _ : state) l->SolveSysEquations();
  Counters(state, *l);
}

// Three sizes times two operator choices give six runs: 40^3 = 64 000, 64^3 = 262 144 and 100^3 =
// 10^6 unknowns.
BENCHMARK(BM_AmgSetUp)
    ->ArgsProduct({{40, 64, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_AmgVCycle)
    ->ArgsProduct({{40, 64, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

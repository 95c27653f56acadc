// Kernels of the solver base on a 7-point 3-D Poisson matrix of 100^3 DOFs, by thread count.
#include <benchmark/benchmark.h>

#include <memory>

#include "splitfixtures.h"
#include "zseqsolver.h"

namespace {

// Members are initialised in the order of declaration: m comes first because the others are sized
// or built from it, and z last because the constructor hands it pointers into the arrays. The
// vectors must not be resized afterwards, and a copied Setup would hold a solver that was given
// the arrays of the source object.
struct Setup {
  fx::Rows m = fx::Poisson3D(100, 100, 100);
  SplitCsrMatrix s = fx::ToSplit(m);
  std::vector<double> b = fx::RandomVector(m.n, 1), x = fx::RandomVector(m.n, 2), y =
      std::vector<double>(m.n), d = std::vector<double>(m.n, 6.0 / 1.3);
  std::vector<int32_t> all = fx::Iota(m.n);
  ZSEqSolver z;
  // Every DOF is active and none is coupled, so the kernels run over the whole matrix.
  Setup() {
    z.SetSize(m.n);
    z.SetMatrix(s.lowerRowStart.data(), s.upperRowStart.data(), s.colIndex.data(),
                s.values.data(), b.data(), x.data());
    z.SetCoupledDofs(0, nullptr);
    z.SetActiveDofs(m.n, all.data());
    z.BuildCoupledRow();
  }
};

// Built on the first call and shared by all benchmarks here. The output y and the solver's thread
// setting therefore carry over from one benchmark to the next, which is why each sets its thread
// count before its loop.
Setup& Shared() {
  static Setup s;
  return s;
}

void BM_MatVec(benchmark::State& state) {
  Setup& s = Shared();
  SetSolverThreads(&s.z, static_cast<int32_t>(state.range(0)), true);
  for (auto _ : state) {
    s.z.MatVec(s.x.data(), s.y.data());
    benchmark::DoNotOptimize(s.y.data());
  }
  // Items are the stored matrix values, so the reported rate is in entries per second; the vector
  // kernels count n items per call instead.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.s.values.size()));
}
void BM_Residual(benchmark::State& state) {
  Setup& s = Shared();
  SetSolverThreads(&s.z, static_cast<int32_t>(state.range(0)), true);
  for (auto _ : state) {
    s.z.Residual(s.b.data(), s.x.data(), s.y.data());
    benchmark::DoNotOptimize(s.y.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.s.values.size()));
}
void BM_Axpy(benchmark::State& state) {
  Setup& s = Shared();
  SetSolverThreads(&s.z, static_cast<int32_t>(state.range(0)), true);
  for (auto _ : state) {
    s.z.Axpy(s.b.data(), s.x.data(), 0.5, s.y.data());
    benchmark::DoNotOptimize(s.y.data());
  }
  state.SetItemsProcessed(state.iterations() * s.m.n);
}
void BM_Dot(benchmark::State& state) {
  Setup& s = Shared();
  SetSolverThreads(&s.z, static_cast<int32_t>(state.range(0)), true);
  // The scalar result goes straight to DoNotOptimize; an unused result could let the compiler drop
  // the call.
  for (auto _ : state) benchmark::DoNotOptimize(s.z.Dot(s.b.data(), s.x.data()));
  state.SetItemsProcessed(state.iterations() * s.m.n);
}
void BM_NormL2(benchmark::State& state) {
  Setup& s = Shared();
  SetSolverThreads(&s.z, static_cast<int32_t>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(s.z.NormL2(s.b.data()));
  state.SetItemsProcessed(state.iterations() * s.m.n);
}
// The thread count is set to 1 explicitly, since the shared solver may still have the 8 threads of
// an earlier run. The scratch vector is allocated before the loop to keep its cost out of the
// time.
void BM_ApplySsor(benchmark::State& state) {
  Setup& s = Shared();
  SetSolverThreads(&s.z, 1, true);
  std::vector<double> scratch(s.m.n);
  for (auto _ : state) {
    s.z.ApplySsor(s.b.data(), s.y.data(), s.d.data(), scratch.data());
    benchmark::DoNotOptimize(s.y.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.s.values.size()));
}

// Wall-clock time is reported because the processor time of the calling thread alone would not
// show what the run gains or loses with more threads.
BENCHMARK(BM_MatVec)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Residual)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Axpy)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dot)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormL2)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplySsor)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

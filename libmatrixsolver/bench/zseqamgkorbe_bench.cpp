// The engine adapter's symmetric product (types 33 and 34) on the 7-point 3-D Poisson matrix
// of 100^3 DOFs handed over as upper-triangle rows and renumbered as the solve does it, by
// thread count.
#include <benchmark/benchmark.h>

#include "splitfixtures.h"
#include "zseqamgkorbe.h"

namespace {

void BM_KorbeProduct(benchmark::State& state) {
  static const fx::Rows m = fx::Poisson3D(100, 100, 100);
  static const fx::UpperCsr u = fx::ToUpper(m);
  static const std::vector<int32_t> all = fx::Iota(m.n);
  std::vector<int32_t> rows = u.rowStart, cols = u.cols, active = all;
  std::vector<double> vals = u.vals, b(m.n, 1.0), x(m.n, 0.0), y(m.n);
  ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverPCG>> z(1);
  SetSolverThreads(&z, static_cast<int32_t>(state.range(0)), true);
  z.SetSize(m.n);
  z.SetMatrix(nullptr, rows.data(), cols.data(), vals.data(), b.data(), x.data());
  z.SetCoupledDofs(0, nullptr);
  z.SetActiveDofs(m.n, active.data());
  z.RenumberAndExpand();
  const std::vector<double> v = fx::RandomVector(m.n, 4);
  for (auto _ : state) {
    z.MatVec(v.data(), y.data());
    benchmark::DoNotOptimize(y.data());
  }
  state.counters["blocks"] = z.ProductBlocks();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(u.vals.size()));
}

BENCHMARK(BM_KorbeProduct)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The engine adapter (types 33 and 34) by thread count: its symmetric product on the 7-point
// 3-D Poisson matrix of 100^3 DOFs handed over as upper-triangle rows and renumbered as the
// solve does it, and the renumbering itself (breadth-first search and rewrite) of the
// tetrahedron elasticity box of 48^3 cells (353k DOFs, bottom face held).
#include <benchmark/benchmark.h>

#include "elasticbox.h"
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

void BM_KorbeRenumber(benchmark::State& state) {
  const benchbox::Box& box = benchbox::ElasticBox(48);
  static const fx::UpperCsr u = fx::ToUpper(box.m);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int32_t> rows = u.rowStart, cols = u.cols, active = box.active;
    std::vector<double> vals = u.vals, b = box.b, x(box.m.n, 0.0);
    ZSEqSolverAmgKorbe<ZSEqSolverAmgCoupled<ZSEqSolverPCG>> z(3);
    SetSolverThreads(&z, static_cast<int32_t>(state.range(0)), true);
    z.SetSize(box.m.n);
    z.SetMatrix(nullptr, rows.data(), cols.data(), vals.data(), b.data(), x.data());
    z.SetCoupledDofs(0, nullptr);
    z.SetActiveDofs(static_cast<int32_t>(active.size()), active.data());
    state.ResumeTiming();
    z.RenumberAndExpand();
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(u.vals.size()));
}

BENCHMARK(BM_KorbeRenumber)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

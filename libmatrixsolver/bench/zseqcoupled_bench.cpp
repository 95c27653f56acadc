// Whole solves through the driver of a tetrahedron elasticity box (bottom face held), by
// solver type, box size and thread count; tolerance 1e-8 of the right-hand side norm.
#include <benchmark/benchmark.h>

#include <map>

#include "splitfixtures.h"
#include "zseqfactory.h"

namespace {

struct Box {
  fx::Rows m;
  SplitCsrMatrix s;
  std::vector<double> b;
  std::vector<int32_t> active;
};

const Box& ElasticBox(int32_t cells) {
  static std::map<int32_t, Box> cache;
  auto it = cache.find(cells);
  if (it != cache.end()) return it->second;
  fx::Elasticity el = fx::ElasticityBox(cells, cells, cells);
  Box box;
  box.m = std::move(el.m);
  box.s = fx::ToSplit(box.m);
  std::vector<double> x = fx::RandomVector(box.m.n, 3);
  for (int32_t node = 0; node < el.nx * el.ny * el.nz; ++node)
    for (int32_t c = 0; c < 3; ++c) {
      if (el.xyz[node][2] == 0.0)
        x[3 * node + c] = 0.0;
      else
        box.active.push_back(3 * node + c);
    }
  box.b = fx::Apply(box.m, x);
  return cache.emplace(cells, std::move(box)).first->second;
}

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

// The Gauss-Seidel measurement of both families on the 2-D convection-diffusion matrix (mesh
// Peclet number 1) of 100^2, 316^2 and 1000^2 unknowns: the time of one call (10 iterations of
// two sweeps, a residual and a norm) and the time per iteration and stored entry, which should
// stay flat over the sizes.
//
//   amg_bench --benchmark_filter=NsymGs
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "krylov/nsymmgs.h"
#include "testsupport/matrixrows.h"

namespace {

struct System {
  int side = 0;
  fx::AmgForm f;
  std::vector<float> af;
};

System& systemOf(int side) {
  static std::unique_ptr<System> s;
  if (s && s->side == side) return *s;
  s = std::make_unique<System>();
  s->side = side;
  s->f = fx::ToAmg(fx::ConvectionDiffusion2D(side, side, side + 1.0, side + 1.0), false);
  s->af.assign(s->f.a.begin(), s->f.a.end());
  return *s;
}

template <class T>
void NsymGs(benchmark::State& state) {
  System& s = systemOf(static_cast<int>(state.range(0)));
  const fx::AmgForm& f = s.f;
  std::vector<T> x(f.n), b(f.n, T(1));
  const int iterinf = -99;
  T factor = 0;
  int iderror = 0;
  for (auto _ : state) {
    if constexpr (std::is_same_v<T, float>)
      amg::SNSYMMGS(s.af.data(), x.data(), b.data(), f.ia.data(), f.ja.data(), f.n, iterinf,
                    factor, iderror);
    else
      amg::DNSYMMGS(f.a.data(), x.data(), b.data(), f.ia.data(), f.ja.data(), f.n, iterinf,
                    factor, iderror);
    benchmark::DoNotOptimize(factor);
  }
  state.counters["factor"] = static_cast<double>(factor);
  state.counters["ns/entry/iter"] = benchmark::Counter(
      10.0 * f.nnz() * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                   benchmark::Counter::kInvert);
}

BENCHMARK(NsymGs<double>)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(NsymGs<float>)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

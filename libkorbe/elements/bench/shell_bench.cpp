// The shells' per-point B'DB product: the isotropic pattern against the full coupled block,
// for 4-node (24 freedoms) and 9-node (54 freedoms) elements, with the B of a real point.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "elements/shlgeo.h"

namespace {

struct Point {
  int n, ndof;
  std::vector<double> B, D, K;
  explicit Point(int nodes) : n(nodes), ndof(6 * nodes), B(48 * nodes, 0.0), D(64, 0.0) {
    std::vector<double> h(n), hx(n), hy(n);
    for (int i = 0; i < n; ++i) {
      h[i] = 1.0 / n + 0.01 * std::sin(i);
      hx[i] = std::cos(1.3 * i);
      hy[i] = std::sin(0.7 * i + 0.2);
    }
    const double e1[3] = {0.8, 0.6, 0}, e2[3] = {-0.6, 0.8, 0}, en[3] = {0, 0, 1};
    SHLBMT(B.data(), h.data(), hx.data(), hy.data(), e1, e2, en, 0.0, 0, n);
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) D[r + 8 * c] = r == c ? 10.0 : 1.0 / (1 + r + c);
    K.assign(static_cast<size_t>(ndof * (ndof + 1) / 2), 0.0);
  }
};

void BM_Shlbdb(benchmark::State& state) {
  Point p(static_cast<int>(state.range(0)));
  const int istate = state.range(1) ? 2 : 1, mtmod = 1, ihyp = 0;
  for (auto _ : state) {
    SHLBDB(p.K.data(), p.D.data(), p.B.data(), p.ndof, istate, mtmod, ihyp);
    benchmark::DoNotOptimize(p.K.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(state.range(1) ? "full block" : "pattern");
}
BENCHMARK(BM_Shlbdb)->Args({4, 0})->Args({4, 1})->Args({9, 0})->Args({9, 1});

}  // namespace

// The membrane-plate element's stiffness pass: one call for the 4-node (2 x 2 points) and the
// 8-node (3 x 3) quadrilateral, elastic and with von Mises layers (MTMOD 4, 5 thickness
// points); and the element calls of a 100 x 100 plate group shared out over 1 and 4 threads
// (each thread with its own call arrays, as the element loop gives them), elements per second.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "elements/plate.h"

namespace {

constexpr int kNgt = 5, kMaxNwg = 8 * kNgt + 9;

// The call arrays of one element.
struct Call {
  std::vector<double> S, COORD, EDIS, ELOD, ELODI, PROPM, PROPG, WA;
  std::vector<int> NODEX;
  ElementContext E;
  Call(bool eight, int mtmod)
      : S(820, 0.0),
        COORD(24, 0.0),
        EDIS(40, 0.0),
        ELOD(40, 0.0),
        ELODI(40, 0.0),
        PROPM(9, 0.0),
        PROPG(8, 0.01),
        WA(9 * kMaxNwg, 0.0),
        NODEX(4, 0) {
    E.ITYPE = 8;
    E.KSHAPE = 2;
    E.NNOD = eight ? 8 : 4;
    E.NNF = 5;
    E.NDOFE = 5 * E.NNOD;
    E.NMP = 9;
    E.NGQ = 8;
    E.NEX = 4;
    E.MTMOD = mtmod;
    E.NGT = mtmod == 4 ? kNgt : 1;
    E.NWG = mtmod == 4 ? kMaxNwg : 18;
    E.NWA = static_cast<int>(WA.size());
    E.NGR = E.NGS = eight ? 3 : 2;
    E.MODEX = 3;
    E.KPASS = 1;
    E.IEL = E.IELEXT = 1;
    E.IGRP = 1;
    PROPM[0] = 1e4;
    PROPM[1] = 0.3;
    PROPM[2] = 1e6;  // far above the stresses: the layers stay elastic
    PROPM[4] = 1.0;
    for (int k = 0; k < 4; ++k) NODEX[k] = 5 + k;
    E.PROPM = PROPM.data();
    E.PROPG = PROPG.data();
    E.NODEX = NODEX.data();
    E.WA = WA.data();
    E.S = S.data();
    E.COORD = COORD.data();
    E.EDIS = EDIS.data();
    E.ELOD = ELOD.data();
    E.ELODI = ELODI.data();
  }
  // The square cell (i, j) of side h, and a small bending field on it.
  void place(int i, int j, double h) {
    const double r[8] = {1, -1, -1, 1, 0, -1, 0, 1}, s[8] = {1, 1, -1, -1, 1, 0, -1, 0};
    for (int k = 0; k < E.NNOD; ++k) {
      const double x = (i + 0.5 + 0.5 * r[k]) * h, y = (j + 0.5 + 0.5 * s[k]) * h;
      COORD[3 * k] = x;
      COORD[3 * k + 1] = y;
      EDIS[5 * k + 2] = 1e-4 * std::sin(x) * std::sin(y);
      EDIS[5 * k + 3] = 1e-4 * std::sin(x) * std::cos(y);
      EDIS[5 * k + 4] = -1e-4 * std::cos(x) * std::sin(y);
    }
  }
  void call() {
    std::fill(S.begin(), S.end(), 0.0);
    std::fill(ELOD.begin(), ELOD.end(), 0.0);
    ELMPLT(E);
  }
};

void BM_ElmpltStiffness(benchmark::State& state) {
  const bool eight = state.range(0) == 8;
  const int mtmod = static_cast<int>(state.range(1));
  Call c(eight, mtmod);
  c.place(3, 4, 0.01);
  for (auto _ : state) {
    c.call();
    benchmark::DoNotOptimize(c.S.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ElmpltStiffness)
    ->ArgNames({"nodes", "mtmod"})
    ->Args({4, 1})
    ->Args({8, 1})
    ->Args({4, 4})
    ->Args({8, 4});

// 100 x 100 elements with their own Gauss-point records; the element matrices summed into
// a checksum per element, as a stand-in for the assembly.
void BM_PlateGroupLoop(benchmark::State& state) {
  const bool eight = state.range(0) == 8;
  const int threads = static_cast<int>(state.range(1));
  constexpr int n = 100;
  const int nwa = 9 * kMaxNwg;
  std::vector<double> WA(static_cast<size_t>(n) * n * nwa, 0.0), sums(static_cast<size_t>(n) * n);
  for (auto _ : state) {
#pragma omp parallel num_threads(threads)
    {
      Call c(eight, 1);
#pragma omp for schedule(dynamic, 64)
      for (int e = 0; e < n * n; ++e) {
        c.E.WA = &WA[static_cast<size_t>(e) * nwa];
        c.place(e % n, e / n, 1.0 / n);
        c.call();
        double s = 0.0;
        for (int k = 0; k < c.E.NDOFE; ++k) s += c.S[static_cast<size_t>(k)];
        sums[static_cast<size_t>(e)] = s;
      }
    }
    benchmark::DoNotOptimize(sums.data());
  }
  state.counters["elements/s"] =
      benchmark::Counter(static_cast<double>(n) * n * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlateGroupLoop)
    ->ArgNames({"nodes", "threads"})
    ->Args({4, 1})
    ->Args({4, 4})
    ->Args({8, 1})
    ->Args({8, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// The curved shell's stiffness pass: one call for the 4-node (2 x 2 points) and the 8-node
// (3 x 3) quadrilateral, elastic and with the curve-based law (MTMOD 5, 6 thickness points);
// and the element calls of a cylinder of 100 x 100 elements shared out over 1 and 4 threads
// (each thread with its own call arrays, as the element loop gives them), elements per second.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "elements/bench/curveset.h"
#include "elements/shell1.h"

namespace {

constexpr int kNwg = 35;

// The call arrays of one element.
struct Call {
  std::vector<double> S, COORD, EDIS, EDINC, ELOD, ELODI, PROPM, PROPG, WA;
  std::vector<int> NODEX;
  ElementContext E;
  Call(bool eight, int mtmod, const std::vector<double>& curves)
      : S(1176, 0.0),
        COORD(24, 0.0),
        EDIS(48, 0.0),
        EDINC(48, 0.0),
        ELOD(48, 0.0),
        ELODI(48, 0.0),
        PROPM(mtmod == 5 ? curves : std::vector<double>(9, 0.0)),
        PROPG(9, 0.01),
        WA(9 * kNwg, 0.0),
        NODEX(4, 0) {
    E.ITYPE = 9;
    E.ISTYP = 1;
    E.KSHAPE = 2;
    E.NNOD = eight ? 8 : 4;
    E.NNF = 6;
    E.NDOFE = 6 * E.NNOD;
    E.NMP = static_cast<int>(PROPM.size());
    E.NGQ = 9;
    PROPG[8] = 0.0;
    E.NEX = 4;
    E.MTMOD = mtmod;
    E.NGT = mtmod == 5 ? 6 : 1;
    E.NWG = kNwg;
    E.NWA = static_cast<int>(WA.size());
    E.NGR = E.NGS = eight ? 3 : 2;
    E.MODEX = 3;
    E.KPASS = 1;
    E.IEL = E.IELEXT = 1;
    E.IGRP = 1;
    E.RONE = 1.0;
    if (mtmod != 5) {
      PROPM[0] = 1e4;
      PROPM[1] = 0.3;
      PROPM[4] = 1.0;
    }
    for (int k = 0; k < 4; ++k) NODEX[k] = 5 + k;
    E.PROPM = PROPM.data();
    E.PROPG = PROPG.data();
    E.NODEX = NODEX.data();
    E.WA = WA.data();
    E.S = S.data();
    E.COORD = COORD.data();
    E.EDIS = EDIS.data();
    E.EDINC = EDINC.data();
    E.ELOD = ELOD.data();
    E.ELODI = ELODI.data();
  }
  // Cell (i, j) of an n x m cylinder of radius 1 and height 1, with a small radial field.
  void place(int i, int j, int n, int m) {
    const double r[8] = {1, -1, -1, 1, 0, -1, 0, 1}, s[8] = {1, 1, -1, -1, 1, 0, -1, 0};
    for (int k = 0; k < E.NNOD; ++k) {
      const double phi = 2 * std::numbers::pi * (i + 0.5 + 0.5 * r[k]) / n;
      const double z = (j + 0.5 + 0.5 * s[k]) / m;
      COORD[3 * k] = std::cos(phi);
      COORD[3 * k + 1] = std::sin(phi);
      COORD[3 * k + 2] = z;
      const double a = 1e-3 * (1 + 0.1 * std::sin(3 * phi) * z);
      EDIS[6 * k] = a * std::cos(phi);
      EDIS[6 * k + 1] = a * std::sin(phi);
    }
  }
  void call() {
    std::fill(S.begin(), S.end(), 0.0);
    std::fill(ELOD.begin(), ELOD.end(), 0.0);
    ELSHL1(E);
  }
};

void BM_Elshl1Stiffness(benchmark::State& state) {
  const bool eight = state.range(0) == 8;
  const int mtmod = static_cast<int>(state.range(1));
  const std::vector<double> curves = benchsets::curveSet();
  Call c(eight, mtmod, curves);
  c.place(3, 4, 100, 100);
  for (auto _ : state) {
    c.call();
    benchmark::DoNotOptimize(c.S.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Elshl1Stiffness)
    ->ArgNames({"nodes", "mtmod"})
    ->Args({4, 1})
    ->Args({8, 1})
    ->Args({4, 5})
    ->Args({8, 5});

// 100 x 100 elements with their own Gauss-point records; the element matrices summed into
// a checksum per element, as a stand-in for the assembly.
void BM_CylinderGroupLoop(benchmark::State& state) {
  const bool eight = state.range(0) == 8;
  const int threads = static_cast<int>(state.range(1));
  constexpr int n = 100;
  const int nwa = 9 * kNwg;
  const std::vector<double> curves = benchsets::curveSet();
  std::vector<double> WA(static_cast<size_t>(n) * n * nwa, 0.0), sums(static_cast<size_t>(n) * n);
  for (auto _ : state) {
#pragma omp parallel num_threads(threads)
    {
      Call c(eight, 1, curves);
#pragma omp for schedule(dynamic, 64)
      for (int e = 0; e < n * n; ++e) {
        c.E.WA = &WA[static_cast<size_t>(e) * nwa];
        c.place(e % n, e / n, n, n);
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
BENCHMARK(BM_CylinderGroupLoop)
    ->ArgNames({"nodes", "threads"})
    ->Args({4, 1})
    ->Args({4, 4})
    ->Args({8, 1})
    ->Args({8, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

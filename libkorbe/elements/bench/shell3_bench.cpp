// The flat triangular shell's stiffness pass: one call with the rules of 3 and 7 points,
// elastic and with von Mises plasticity through 5 thickness points (MTMOD 4), the strain
// beyond yield.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "elements/shell3.h"

namespace {

struct Call {
  std::vector<double> S, COORD, EDIS, EDINC, ELOD, ELODI, PROPM, PROPG, WA;
  ElementContext E;
  Call(int mtmod, int npt)
      : S(171, 0.0),
        COORD{0.0, 0.0, 0.0, 0.11, 0.01, 0.005, 0.03, 0.09, -0.004},
        EDIS(18, 0.0),
        EDINC(18, 0.0),
        ELOD(18, 0.0),
        ELODI(18, 0.0),
        PROPM(9, 0.0),
        PROPG(9, 0.0),
        WA(0) {
    E.ITYPE = 9;
    E.ISTYP = 3;
    E.KSHAPE = 1;
    E.NNOD = 3;
    E.NNF = 6;
    E.NDOFE = 18;
    E.NMP = 9;
    E.NGQ = 9;
    E.MTMOD = mtmod;
    E.NGT = mtmod == 4 ? 5 : 1;
    E.NWG = mtmod == 4 ? 8 * 5 + 17 : 25;
    E.NPT = npt;
    WA.assign(static_cast<size_t>(7 * E.NWG), 0.0);
    E.NWA = static_cast<int>(WA.size());
    E.MODEX = 3;
    E.NLOPT = 1;
    E.KPASS = 1;
    E.IEL = E.IELEXT = 1;
    E.IGRP = 1;
    E.RONE = 1.0;
    PROPM[0] = 1e4;
    PROPM[1] = 0.3;
    PROPM[2] = 5.0;  // the yield stress
    PROPM[3] = 100.0;
    PROPM[4] = 1.0;
    PROPG[0] = PROPG[1] = PROPG[2] = 0.01;
    // A membrane and bending strain of a few times the yield strain.
    for (int k = 0; k < 3; ++k) {
      EDIS[static_cast<size_t>(6 * k)] = 2e-3 * COORD[static_cast<size_t>(3 * k)];
      EDIS[static_cast<size_t>(6 * k + 1)] = -1e-3 * COORD[static_cast<size_t>(3 * k + 1)];
      EDIS[static_cast<size_t>(6 * k + 4)] = 0.5 * COORD[static_cast<size_t>(3 * k)];
    }
    E.PROPM = PROPM.data();
    E.PROPG = PROPG.data();
    E.WA = WA.data();
    E.S = S.data();
    E.COORD = COORD.data();
    E.EDIS = EDIS.data();
    E.EDINC = EDINC.data();
    E.ELOD = ELOD.data();
    E.ELODI = ELODI.data();
  }
  // The records start empty at every call, so that each call takes the same path.
  void call() {
    std::fill(WA.begin(), WA.end(), 0.0);
    std::fill(S.begin(), S.end(), 0.0);
    std::fill(ELOD.begin(), ELOD.end(), 0.0);
    ELSHL3(E);
  }
};

void BM_Elshl3Stiffness(benchmark::State& state) {
  Call c(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    c.call();
    benchmark::DoNotOptimize(c.S.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Elshl3Stiffness)
    ->ArgNames({"mtmod", "points"})
    ->Args({1, 3})
    ->Args({1, 7})
    ->Args({4, 3})
    ->Args({4, 7});

}  // namespace

// The layered flat triangles' stiffness pass: one call of the assumed-shear element (subtype 4)
// and of the discrete-shear one (subtypes 5 and 6), with an isotropic section (code 1) and a
// lay-up of eight orthotropic layers (code 7), which forms its section and the layer stresses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "elements/shell4.h"

namespace {

// Times a layered triangle's stiffness pass on one fixed, slightly tilted element. The constructor
// of the call struct sizes the arrays, fills in properties and displacements and then hands their
// addresses to the element context. The benchmark builds it once per argument pair and repeats
// only the element call, with the matrix and load cleared before each.
constexpr int kLayers = 8;

struct Call {
  std::vector<double> S, COORD, EDIS, EDINC, ELOD, ELODI, PROPM, PROPG, WA;
  ElementContext E;
  bool discrete;
  Call(bool discrete_, int mtmod)
      : S(171, 0.0),
        COORD{0.0, 0.0, 0.0, 0.11, 0.01, 0.005, 0.03, 0.09, -0.004},
        EDIS(18, 0.0),
        EDINC(18, 0.0),
        ELOD(18, 0.0),
        ELODI(18, 0.0),
        PROPM(160, 0.0),
        PROPG(9, 0.0),
        WA(0),
        discrete(discrete_) {
    E.ITYPE = 9;
    E.ISTYP = discrete ? 5 : 4;
    E.KSHAPE = 1;
    E.NNOD = 3;
    E.NNF = 6;
    E.NDOFE = 18;
    E.NMP = 160;
    E.NGQ = 9;
    E.MTMOD = mtmod;
    E.NGT = mtmod == 7 ? kLayers : 1;
    E.NWG = mtmod == 7 ? 5 * kLayers + 8 : 8;
    E.NPT = 3;
    // The tail after the three point records holds one word per layer: code 7 gives 3 * 48 + 8 =
    // 152 words, the angles starting at index 144.
    WA.assign(static_cast<size_t>(3 * E.NWG + E.NGT), 0.0);
    E.NWA = static_cast<int>(WA.size());
    E.MODEX = 2;
    E.NLOPT = 1;
    E.KPASS = 1;
    E.IEL = E.IELEXT = 1;
    E.IGRP = 1;
    E.FACEPS = 1.0;
    if (mtmod == 1) {
      PROPM[0] = 1e4;
      PROPM[1] = 0.3;
      PROPM[4] = 1.0;
    } else {
      for (int k = 0; k < kLayers; ++k) {
        double* r = &PROPM[static_cast<size_t>(10 * k)];
        r[0] = 2.5e5, r[1] = 0.25, r[4] = 1.6, r[5] = 1e4, r[6] = 5e3, r[7] = 5e3, r[8] = 2e3;
        r[9] = 2.0 / kLayers;
        // The angles run 0, 45, 90, 135 and repeat, while the eight thickness words of 2.0 / 8 =
        // 0.25 add up to 2.
        WA[static_cast<size_t>(3 * E.NWG + k)] = (k % 4) * 45.0;
      }
    }
    PROPG[0] = 0.01;
    for (int k = 0; k < 3; ++k) {
      EDIS[static_cast<size_t>(6 * k)] = 2e-3 * COORD[static_cast<size_t>(3 * k)];
      EDIS[static_cast<size_t>(6 * k + 1)] = -1e-3 * COORD[static_cast<size_t>(3 * k + 1)];
      EDIS[static_cast<size_t>(6 * k + 4)] = 0.5 * COORD[static_cast<size_t>(3 * k)];
    }
    // The addresses are taken last because the assign above reallocates WA; a copied Call would
    // still point into the original's arrays.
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
  // WA is not cleared here, since that would also wipe the layer angles in its tail.
  void call() {
    std::fill(S.begin(), S.end(), 0.0);
    std::fill(ELOD.begin(), ELOD.end(), 0.0);
    if (discrete) ELSHL5(E);
    else ELSHL4(E);
  }
};

void BM_LayeredTriangleStiffness(benchmark::State& state) {
  Call c(state.range(0) == 5, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    c.call();
    benchmark::DoNotOptimize(c.S.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LayeredTriangleStiffness)
    ->ArgNames({"subtype", "mtmod"})
    ->Args({4, 1})
    ->Args({4, 7})
    ->Args({5, 1})
    ->Args({5, 7});

}  // namespace

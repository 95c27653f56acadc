// One call of the 3-D solid element routine per iteration, by element kind and pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "elements/solid3d.h"
#include "elements/tests/solidfix.h"

namespace {

enum Kind { kTet4, kTet10, kWedge15, kHex20 };
enum Pass { kStiffness, kStress, kGreenLagrange, kPlastic, kMass };

// The test fixture's element (curved further nodes) set up for one pass.
solidfix::Solid element(Kind kind, Pass pass) {
  static const std::vector<int> none, tet10 = {5, 6, 7, 8, 9, 10},
                                      wedge15 = {7, 8, 9, 10, 11, 12, 13, 14, 15},
                                      hex20 = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  const int kshape = kind == kWedge15 ? 4 : kind == kHex20 ? 5 : 3;
  const std::vector<int>& further = kind == kTet10     ? tet10
                                    : kind == kWedge15 ? wedge15
                                    : kind == kHex20   ? hex20
                                                       : none;
  solidfix::Solid e(kshape, further, 0.05);
  for (int j = 0; j < e.E.NDOFE; ++j) e.EDIS[j] = 1e-3 * std::sin(0.7 * j);
  switch (pass) {
    case kStiffness:
      break;
    case kStress:
      e.E.KPASS = 3, e.E.NOMAT3 = 1;
      break;
    case kGreenLagrange:
      e.E.NLOPT = 2, e.E.MODEX = 3;
      break;
    case kPlastic:
      e.E.MTMOD = 3, e.E.MODEX = 3, e.E.NLOPT = 1, e.E.KPASS = 2;
      for (int p = 0; p < 27; ++p) e.WA[p * e.E.NWG + 12] = 0.5;  // yields at every point
      break;
    case kMass:
      e.E.KPASS = 5;
      break;
  }
  return e;
}

void BM_Elsold(benchmark::State& state) {
  solidfix::Solid el =
      element(static_cast<Kind>(state.range(0)), static_cast<Pass>(state.range(1)));
  el.bind();
  const std::vector<double> wa0 = el.WA;
  for (auto _ : state) {
    std::fill(el.S.begin(), el.S.begin() + el.E.NWS, 0.0);
    std::fill(el.ELOD.begin(), el.ELOD.begin() + el.E.NDOFE, 0.0);
    if (el.E.MTMOD == 3) std::copy(wa0.begin(), wa0.end(), el.WA.begin());  // plastic every time
    ELSOLD(el.E);
    benchmark::DoNotOptimize(el.S.data());
    benchmark::DoNotOptimize(el.ELOD.data());
  }
}

void kinds(benchmark::internal::Benchmark* b) {
  for (int k : {kTet4, kTet10, kWedge15, kHex20})
    for (int p : {kStiffness, kStress, kGreenLagrange, kPlastic, kMass}) b->Args({k, p});
  b->ArgNames({"kind", "pass"});
}

}  // namespace

// kind: 0 tet4, 1 tet10, 2 wedge15, 3 hex20; pass: 0 linear stiffness (KPASS 1), 1 stresses
// (KPASS 3), 2 Green-Lagrange stiffness and forces, 3 plastic iteration (KPASS 2), 4 mass.
BENCHMARK(BM_Elsold)->Apply(kinds);

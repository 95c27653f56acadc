// The curve-based shell law at one integration point: NGT 10 with the two surface records and
// the tangent, for a strain state below the yield surface and one beyond it.
#include <benchmark/benchmark.h>

#include <vector>

#include "elements/bench/curveset.h"
#include "elements/shlmat.h"

namespace {

void BM_Hypshl(benchmark::State& state) {
  const std::vector<double> P = benchsets::curveSet();
  const bool plastic = state.range(0) != 0;
  double WA[10] = {}, D[64] = {}, SIG[8];
  D[6 + 8 * 6] = D[7 + 8 * 7] = 1.0;
  const double EPS[8] = {plastic ? 0.03 : 0.002, -0.004, 0.003, plastic ? 0.2 : 0.01, 0.05, 0.0,
                         0, 0};
  const double theta = 0.3, t = 0.1, w = 0.5, sc = 1.0;
  const int iskip = 0, modex = 3, mtmod = 5, nmp = static_cast<int>(P.size()), ngt = 10,
            isurf = 1, itan = 1;
  for (auto _ : state) {
    HYPSHL(WA, P.data(), D, EPS, SIG, theta, t, w, sc, iskip, modex, mtmod, nmp, ngt, isurf,
           itan);
    benchmark::DoNotOptimize(SIG);
    benchmark::DoNotOptimize(D);
    benchmark::ClobberMemory();
  }
  state.SetLabel(plastic ? "beyond yield" : "elastic");
}
BENCHMARK(BM_Hypshl)->Arg(0)->Arg(1);

}  // namespace

// The curve-based shell law at one integration point: NGT 10 with the two surface records and
// the tangent, for a strain state below the yield surface and one beyond it.
#include <benchmark/benchmark.h>

#include <vector>

#include "control/blocks.h"
#include "elements/shlmat.h"
#include "input/hypinp.h"

namespace {

// Four curvilinear curves of six points, fitted and completed by the material input.
std::vector<double> curveSet() {
  const double eps[6] = {0, 0.01, 0.02, 0.03, 0.05, 0.08};
  const double sig[4][6] = {{0, 20, 27, 31, 35, 38},
                            {0, 20, 28, 32, 36, 39},
                            {0, 14, 18, 21, 24, 26},
                            {0, 14, 18.5, 21.5, 24.5, 26.5}};
  std::vector<double> P(42 + 12 * 24, 0.0);
  for (int k = 0; k < 4; ++k) {
    P[2 * k] = 6;
    P[2 * k + 1] = 2;
    double* blk = &P[42 + 72 * k];
    for (int i = 0; i < 6; ++i) {
      blk[i] = sig[k][i];
      blk[6 + i] = eps[i];
    }
    CRVFIT(blk, 6, 2, k + 1);
  }
  P[8] = 0.25;
  P[13] = 0.05;
  engineState().RUNOPT.IXTOUT = 0;
  CRVSUM(P.data(), static_cast<int>(P.size()), 6, 1);
  return P;
}

void BM_Hypshl(benchmark::State& state) {
  const std::vector<double> P = curveSet();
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

// A curve-based material set for the benchmarks: four curvilinear curves of six points, fitted
// and completed by the material input.
#pragma once

#include <vector>

#include "control/blocks.h"
#include "input/hypinp.h"

namespace benchsets {

inline std::vector<double> curveSet() {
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

}  // namespace benchsets

// Shared pieces of the device coupled multigrid tests: an elasticity box held by a penalty, the
// half bandwidth of a matrix and the relative error of a solution.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "testsupport/matrixrows.h"

namespace gputest {

// An elasticity box of (c+1)^3 nodes whose bottom face is held by a penalty on the diagonal.
inline fx::Rows PenaltyBox(int32_t c) {
  fx::Elasticity el = fx::ElasticityBox(c, c, c);
  for (int32_t node = 0; node < el.nx * el.ny; ++node)
    for (int32_t a = 0; a < 3; ++a)
      for (auto& [j, v] : el.m.r[3 * node + a])
        if (j == 3 * node + a) v *= 1e6;
  return el.m;
}

// Half bandwidth of the rows.
inline int32_t Bandwidth(const fx::Rows& m) {
  int32_t w = 0;
  for (int32_t i = 0; i < m.n; ++i)
    for (auto& [j, v] : m.r[i]) w = std::max(w, std::abs(j - i));
  return w;
}

// |x - want| / |want| in the Euclidean norm.
inline double RelativeError(const std::vector<double>& x, const std::vector<double>& want) {
  double d = 0.0, m = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    d += (x[i] - want[i]) * (x[i] - want[i]);
    m += want[i] * want[i];
  }
  return std::sqrt(d / m);
}

}  // namespace gputest

// The solver family's split storage of the shared test matrices (testsupport/matrixrows.h) in
// several layouts.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "testsupport/matrixrows.h"
#include "zseqsolver.h"

namespace fx {

// Where the two blocks of off-diagonal entries lie behind the diagonal block. Each part's
// ranges are contiguous in row order (row i ends where row i+1 begins).
enum class Layout {
  LowerFirst,    // lower block, then upper block
  UpperFirstGap  // upper block, one unused slot, then lower block
};

inline SplitCsrMatrix ToSplit(const Rows& m, Layout layout = Layout::LowerFirst) {
  SplitCsrMatrix s;
  const int32_t n = m.n;
  s.n = n;
  s.lowerRowStart.assign(n + 1, 0);
  s.upperRowStart.assign(n + 1, 0);
  s.values.assign(n, 0.0);
  s.colIndex.assign(n, -1);
  for (int32_t i = 0; i < n; ++i) s.values[i] = m.Diag(i);
  auto block = [&](std::vector<int32_t>& start, bool lower) {
    for (int32_t i = 0; i < n; ++i) {
      start[i] = static_cast<int32_t>(s.values.size());
      for (auto& [j, v] : m.r[i])
        if (lower ? j < i : j > i) {
          s.colIndex.push_back(j);
          s.values.push_back(v);
        }
    }
    start[n] = static_cast<int32_t>(s.values.size());
  };
  if (layout == Layout::LowerFirst) {
    block(s.lowerRowStart, true);
    block(s.upperRowStart, false);
  } else {
    block(s.upperRowStart, false);
    s.colIndex.push_back(0);
    s.values.push_back(1e300);  // never read
    block(s.lowerRowStart, true);
  }
  return s;
}

}  // namespace fx

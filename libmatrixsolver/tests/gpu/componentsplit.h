// The component split of a coupled system computed from its full rows: per component the
// dense matrix in local numbering, the dense coupling rows over the device numbering and the
// index map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/matrixrows.h"

namespace gputest {

using DenseRows = std::vector<std::vector<double>>;

// A system as the coupled solver receives it.
struct SplitCase {
  std::string name;
  fx::Rows rows;
  int32_t nc;
  std::vector<int32_t> active, coupled;
  // Local row of `markerOnlyEquation` in its component holds no coupling entry (-1: none).
  int32_t markerOnlyEquation = -1;
};

// What the split must give, computed from the full rows: per component the dense matrix in
// local numbering, the dense coupling rows over the device numbering and the index map.
struct Expected {
  std::vector<int32_t> device, component, local;  // per equation, -1 when none
  std::vector<DenseRows> matrix, coupling;
  std::vector<std::vector<int32_t>> map;
  int32_t deviceSize = 0;
};

inline Expected Extract(const SplitCase& c) {
  const int32_t n = c.rows.n, nc = c.nc;
  Expected e;
  e.device.assign(n, -1);
  e.local.assign(n, -1);
  e.component.assign(n, -1);
  std::vector<char> coupled(n, 0), active(n, 0);
  for (int32_t j : c.coupled) coupled[j] = 1;
  for (int32_t j : c.active) active[j] = 1;
  std::vector<int32_t> size(nc, 0);
  e.map.resize(nc);
  if (!c.coupled.empty()) {
    for (int32_t j : c.coupled) e.device[j] = 0, e.local[j] = 0, e.component[j] = 0;
    e.deviceSize = 1;
    size[0] = 1;
    e.map[0].push_back(0);
  }
  for (int32_t i = 0; i < n; ++i)
    if (active[i]) {
      const int32_t k = i % nc;
      e.device[i] = e.deviceSize++;
      e.component[i] = k;
      e.local[i] = size[k]++;
      e.map[k].push_back(e.device[i]);
    }
  for (int32_t k = 0; k < nc; ++k) {
    e.matrix.emplace_back(size[k], std::vector<double>(size[k], 0.0));
    e.coupling.emplace_back(size[k], std::vector<double>(e.deviceSize, 0.0));
  }
  for (int32_t i = 0; i < n; ++i) {
    if (!active[i] && !coupled[i]) continue;
    const int32_t k = e.component[i], li = e.local[i];
    for (auto& [j, v] : c.rows.r[i]) {
      if (e.device[j] < 0) continue;
      const int32_t kj = e.component[j];
      if (kj == k)
        e.matrix[k][li][e.local[j]] += v;
      else if (kj < k && active[i])
        e.coupling[k][li][e.device[j]] += v;
    }
  }
  return e;
}

}  // namespace gputest

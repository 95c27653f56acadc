// The tetrahedron elasticity box of the benchmarks: bottom face held (its unknowns inactive),
// a random solution elsewhere and its right-hand side, built once per size.
#pragma once

#include <map>
#include <vector>

#include "splitfixtures.h"

namespace benchbox {

struct Box {
  fx::Rows m;
  SplitCsrMatrix s;
  std::vector<double> b, x;  // b = A x, x zero on the held face
  std::vector<int32_t> active;
};

inline const Box& ElasticBox(int32_t cells) {
  static std::map<int32_t, Box> cache;
  auto it = cache.find(cells);
  if (it != cache.end()) return it->second;
  fx::Elasticity el = fx::ElasticityBox(cells, cells, cells);
  Box box;
  box.m = std::move(el.m);
  box.s = fx::ToSplit(box.m);
  box.x = fx::RandomVector(box.m.n, 3);
  for (int32_t node = 0; node < el.nx * el.ny * el.nz; ++node)
    for (int32_t c = 0; c < 3; ++c) {
      if (el.xyz[node][2] == 0.0)
        box.x[3 * node + c] = 0.0;
      else
        box.active.push_back(3 * node + c);
    }
  box.b = fx::Apply(box.m, box.x);
  return cache.emplace(cells, std::move(box)).first->second;
}

}  // namespace benchbox

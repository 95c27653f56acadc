// The linear-elastic boxes of 10-node tetrahedra of the whole-solve benchmarks (the face x = 0
// held by penalty supports, a force on the top face), built once per size: the largest needs
// several gigabytes, so one is held at a time.
#pragma once

#include <memory>

#include "equations/tests/solvfix.h"

namespace tetboxes {

// Cubes per edge: (2c + 1)^3 nodes.
inline int nodesOf(int cubes) {
  return (2 * cubes + 1) * (2 * cubes + 1) * (2 * cubes + 1);
}

inline const solvfix::System& model(int cubes) {
  static int held = 0;
  static std::unique_ptr<solvfix::System> s;
  if (held != cubes) {
    s.reset();
    s = std::make_unique<solvfix::System>(solvfix::largeElasticBox(cubes, cubes, cubes, 10));
    held = cubes;
  }
  return *s;
}

}  // namespace tetboxes

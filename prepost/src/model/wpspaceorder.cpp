// The nodes of an analysis model in the order of a Morton curve through its bounding box.
#include "model/wpspaceorder.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "model/wpstop.h"

namespace {

// Bits of each coordinate in the key: 2^16 steps along each edge of the box are far finer than
// the mesh of any model, so that the order inside a step does not matter.
constexpr int kAxisBits = 16;
constexpr int kKeyBits = 3 * kAxisBits;

// The bits of v spread to every third place.
uint64_t spread(uint64_t v) {
  v &= 0xFFFF;
  v = (v | v << 32) & 0x0000FFFF0000FFFFull;
  v = (v | v << 16) & 0x00FF0000FF0000FFull;
  v = (v | v << 8) & 0xF00F00F00F00F00Full;
  v = (v | v << 4) & 0x30C30C30C30C30C3ull;
  v = (v | v << 2) & 0x9249249249249249ull;
  return v;
}

// The step of v along an edge from lo of length span (a coordinate that is not a number at 0).
uint64_t step(double v, double lo, double span) {
  constexpr double kSteps = (1 << kAxisBits) - 1;
  const double s = span > 0.0 ? (v - lo) / span * kSteps : 0.0;
  if (!(s > 0.0)) return 0;
  return s >= kSteps ? static_cast<uint64_t>(kSteps) : static_cast<uint64_t>(s);
}

struct Keyed {
  uint64_t key;
  int32_t slot;
};

}  // namespace

WpWorkArray<int32_t> wpNodesInSpaceOrder(const wpMesh* model) {
  WpWorkArray<int32_t> order;
  const int32_t slots = model && model->nodes ? model->maxNodeNumber : 0;
  try {
    // The box of the nodes.
    double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
    double hi[3] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                    -std::numeric_limits<double>::max()};
    int32_t count = 0;
#pragma omp parallel for reduction(min : lo[:3]) reduction(max : hi[:3]) reduction(+ : count) \
    schedule(static, 4096)
    for (int32_t i = 0; i < slots; ++i) {
      const iNodeP* n = model->nodes[i];
      if (!n) continue;
      ++count;
      const double p[3] = {n->x, n->y, n->z};
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::fmin(lo[a], p[a]);
        hi[a] = std::fmax(hi[a], p[a]);
      }
    }
    WpWorkArray<Keyed> keyed(static_cast<size_t>(count));
    for (int32_t i = 0, k = 0; i < slots; ++i)
      if (model->nodes[i]) keyed[static_cast<size_t>(k++)].slot = i;
#pragma omp parallel for schedule(static, 4096)
    for (int32_t k = 0; k < count; ++k) {
      Keyed& e = keyed[static_cast<size_t>(k)];
      const iNodeP* n = model->nodes[e.slot];
      e.key = spread(step(n->x, lo[0], hi[0] - lo[0])) |
              spread(step(n->y, lo[1], hi[1] - lo[1])) << 1 |
              spread(step(n->z, lo[2], hi[2] - lo[2])) << 2;
    }
    // Least significant byte first, each pass stable: equal keys stay in slot order.
    WpWorkArray<Keyed> other(static_cast<size_t>(count));
    Keyed* from = keyed.data();
    Keyed* to = other.data();
    for (int shift = 0; count > 0 && shift < kKeyBits; shift += 8) {
      size_t start[257] = {};
      for (int32_t k = 0; k < count; ++k) ++start[(from[k].key >> shift & 0xFF) + 1];
      if (start[(from[0].key >> shift & 0xFF) + 1] == static_cast<size_t>(count)) continue;
      for (int d = 0; d < 256; ++d) start[d + 1] += start[d];
      for (int32_t k = 0; k < count; ++k) to[start[from[k].key >> shift & 0xFF]++] = from[k];
      std::swap(from, to);
    }
    order = WpWorkArray<int32_t>(static_cast<size_t>(count));
#pragma omp parallel for schedule(static, 4096)
    for (int32_t k = 0; k < count; ++k) order[static_cast<size_t>(k)] = from[k].slot;
  } catch (const std::bad_alloc&) {
    wpAllocationFailed("the order of the nodes");
  }
  return order;
}

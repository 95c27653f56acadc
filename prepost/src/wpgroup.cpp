// Element groups of the engine input: greedy node-disjoint colouring of the active tetrahedra.
#include "prepost/wpgroup.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "prepost/wpmesh.h"
#include "prepost/wpstop.h"

namespace {

struct Group {
  size_t start;  // first position in the colouring list
  size_t size;
};

constexpr const char* kGroupsText = "element groups";

// Greedy colouring of `list` in place: each pass opens a group and takes, in list order, every
// remaining tetrahedron none of whose corners is already in the group, swapping it to the
// front of the remaining part. `taken` (one bit per node label, small enough to stay in the
// nearest cache) marks the nodes of the group, cleared when a new pass begins. The corner labels
// travel with the list entries in one compact array, so a pass reads memory in order.
void colour(const wpMesh* model, std::vector<int32_t>& list, std::vector<uint64_t>& taken,
            std::vector<Group>& groups) {
  const size_t n = list.size();
  std::vector<std::array<int32_t, 4>> corners(n);
#pragma omp parallel for schedule(static)
  for (size_t i = 0; i < n; ++i) {
    const iTetEP* t = model->tets[list[i]];
    for (int k = 0; k < 4; ++k) corners[i][k] = t->corner[k]->label;
  }
  uint64_t* const bits = taken.data();
  const auto isTaken = [bits](int32_t l) { return (bits[l >> 6] >> (l & 63)) & 1; };
  size_t s = 0;
  while (s < n) {
    std::fill(taken.begin(), taken.end(), 0);
    const size_t first = s;
    for (size_t i = s; i < n; ++i) {
      const std::array<int32_t, 4> c = corners[i];
      if (isTaken(c[0]) | isTaken(c[1]) | isTaken(c[2]) | isTaken(c[3])) continue;
      for (int k = 0; k < 4; ++k) bits[c[k] >> 6] |= uint64_t{1} << (c[k] & 63);
      std::swap(list[i], list[s]);
      std::swap(corners[i], corners[s]);
      ++s;
    }
    groups.push_back({first, s - first});
  }
}

// Rows of kWpGroupRow ints for the groups in sorted order; a group longer than a row goes on
// over as many rows as it needs, the last one holding the rest (never an empty row).
int32_t* pack(const std::vector<int32_t>& list, const std::vector<Group>& groups,
              int32_t* filled) {
  size_t rows = 0;
  for (const Group& g : groups) rows += (g.size + kWpGroupCapacity - 1) / kWpGroupCapacity;
  auto* out = wpAllocateArray<int32_t>(std::max<size_t>(rows, 1) * kWpGroupRow, kGroupsText);
  size_t row = 0;
  for (const Group& g : groups) {
    for (size_t done = 0; done < g.size; ++row) {
      const size_t take = std::min<size_t>(g.size - done, kWpGroupCapacity);
      int32_t* r = out + row * kWpGroupRow;
      for (size_t j = 0; j < take; ++j) r[j] = list[g.start + done + j];
      r[kWpGroupCapacity] = static_cast<int32_t>(take);
      done += take;
    }
  }
  if (rows > 0) *filled = static_cast<int32_t>(rows);
  return out;
}

}  // namespace

void group_elements(wpMesh* model, int32_t** rows4, int32_t** rows10, int32_t* count4,
                    int32_t* count10) {
  try {
    // The kind of every slot on all threads (0 none, 1 four-node, 2 ten-node), then the lists
    // in slot order.
    const int32_t slots = model->maxTetENumber;
    std::vector<unsigned char> kind(static_cast<size_t>(std::max(slots, 0)));
#pragma omp parallel for schedule(static, 4096)
    for (int32_t i = 0; i < slots; ++i) {
      const iTetEP* t = model->tets[i];
      kind[static_cast<size_t>(i)] =
          !t || t->state < WP_ACTIVE || t->order <= 0 ? 0 : t->order == 1 ? 1 : 2;
    }
    std::vector<int32_t> list4, list10;
    for (int32_t i = 0; i < slots; ++i)
      if (kind[static_cast<size_t>(i)]) (kind[static_cast<size_t>(i)] == 1 ? list4 : list10).push_back(i);
    std::vector<uint64_t> taken(static_cast<size_t>(model->maxNodeNumber) / 64 + 1, 0);
    std::vector<Group> groups4, groups10;
    colour(model, list4, taken, groups4);
    colour(model, list10, taken, groups10);
    const auto bySize = [](const Group& a, const Group& b) { return a.size > b.size; };
    std::stable_sort(groups4.begin(), groups4.end(), bySize);
    std::stable_sort(groups10.begin(), groups10.end(), bySize);
    *rows4 = pack(list4, groups4, count4);
    *rows10 = pack(list10, groups10, count10);
  } catch (const std::bad_alloc&) {
    wpAllocationFailed(kGroupsText);
  }
}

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
// front of the remaining part. `stamp` (by node label) holds the pass that last took the node,
// which clears all marks at once when a new pass begins. The corner labels travel with the
// list entries in one compact array, so a pass reads memory in order.
void colour(const wpMesh* model, std::vector<int32_t>& list, std::vector<uint32_t>& stamp,
            uint32_t& pass, std::vector<Group>& groups) {
  const size_t n = list.size();
  std::vector<std::array<int32_t, 4>> corners(n);
#pragma omp parallel for schedule(static)
  for (size_t i = 0; i < n; ++i) {
    const iTetEP* t = model->tets[list[i]];
    for (int k = 0; k < 4; ++k) corners[i][k] = t->corner[k]->label;
  }
  uint32_t* const marks = stamp.data();
  size_t s = 0;
  while (s < n) {
    const uint32_t mark = ++pass;
    const size_t first = s;
    for (size_t i = s; i < n; ++i) {
      const std::array<int32_t, 4> c = corners[i];
      if (marks[c[0]] == mark || marks[c[1]] == mark || marks[c[2]] == mark ||
          marks[c[3]] == mark)
        continue;
      for (int k = 0; k < 4; ++k) marks[c[k]] = mark;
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
    std::vector<int32_t> list4, list10;
    for (int32_t i = 0; i < model->maxTetENumber; ++i) {
      const iTetEP* t = model->tets[i];
      if (!t || t->state < WP_ACTIVE || t->order <= 0) continue;
      (t->order == 1 ? list4 : list10).push_back(i);
    }
    std::vector<uint32_t> stamp(static_cast<size_t>(model->maxNodeNumber) + 1, 0);
    uint32_t pass = 0;
    std::vector<Group> groups4, groups10;
    colour(model, list4, stamp, pass, groups4);
    colour(model, list10, stamp, pass, groups10);
    const auto bySize = [](const Group& a, const Group& b) { return a.size > b.size; };
    std::stable_sort(groups4.begin(), groups4.end(), bySize);
    std::stable_sort(groups10.begin(), groups10.end(), bySize);
    *rows4 = pack(list4, groups4, count4);
    *rows10 = pack(list10, groups10, count10);
  } catch (const std::bad_alloc&) {
    wpAllocationFailed(kGroupsText);
  }
}

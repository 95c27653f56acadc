// Element groups of the engine input: greedy node-disjoint colouring of the active tetrahedra.
#include "korbeinp/wpgroup.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpstop.h"
#include "model/wpworkarray.h"
#include "shell/vekmem.h"

namespace {

struct Group {
  size_t start;  // first position in the colouring list
  size_t size;
};

using Corners = std::array<int32_t, 4>;

constexpr const char* kGroupsText = "the element groups of the engine input";

// One greedy pass over list[s..n): it opens a group and takes, in list order, every remaining
// tetrahedron none of whose corners is already in the group, swapping it to the front of the
// remaining part. `taken` (one byte per node label, small enough to stay in a near cache;
// cleared here) marks the nodes of the group. Returns the end of the group.
size_t serialPass(int32_t* list, Corners* corners, size_t s, size_t n,
                  std::vector<uint8_t>& taken) {
  std::fill(taken.begin(), taken.end(), 0);
  uint8_t* const t = taken.data();
  for (size_t i = s; i < n; ++i) {
    const Corners c = corners[i];
    if (t[c[0]] | t[c[1]] | t[c[2]] | t[c[3]]) continue;
    t[c[0]] = t[c[1]] = t[c[2]] = t[c[3]] = 1;
    std::swap(list[i], list[s]);
    std::swap(corners[i], corners[s]);
    ++s;
  }
  return s;
}

// Greedy colouring of `list` in place, pass after pass until every tetrahedron has its group.
// The corner labels travel with the list entries in one compact array, so a pass reads memory
// in order.
void colour(WpWorkArray<int32_t>& list, WpWorkArray<Corners>& corners,
            std::vector<uint8_t>& taken, std::vector<Group>& groups) {
  const size_t n = list.size();
  size_t s = 0;
  while (s < n) {
    const size_t first = s;
    s = serialPass(list.data(), corners.data(), s, n, taken);
    groups.push_back({first, s - first});
  }
}

// A block for std::free of `bytes` (not filled), whose pages the system may back with huge
// pages when it is large; null when it cannot be had.
void* hugeBlock(size_t bytes) {
  constexpr size_t kHuge = size_t{2} << 20;
  if (bytes < kHuge) return std::malloc(bytes ? bytes : 1);
  void* p = nullptr;
  if (posix_memalign(&p, kHuge, bytes) != 0) return nullptr;
  vekHugePageHint(p, bytes);
  return p;
}

// Rows of kWpGroupRow ints for the groups in sorted order; a group longer than a row goes on
// over as many rows as it needs, the last one holding the rest (never an empty row).
int32_t* pack(const WpWorkArray<int32_t>& list, const std::vector<Group>& groups,
              int32_t* filled) {
  struct Row {
    size_t start, size;
  };
  std::vector<Row> rows;
  for (const Group& g : groups)
    for (size_t done = 0; done < g.size; done += kWpGroupCapacity)
      rows.push_back({g.start + done, std::min<size_t>(g.size - done, kWpGroupCapacity)});
  // Filled on all threads, the ends of the rows with zeros, in pages that may be huge.
  const size_t ints = std::max<size_t>(rows.size(), 1) * kWpGroupRow;
  auto* out = static_cast<int32_t*>(hugeBlock(ints * sizeof(int32_t)));
  if (!out) wpAllocationFailed(kGroupsText);
  if (rows.empty()) std::fill_n(out, ints, 0);
  const int64_t count = static_cast<int64_t>(rows.size());
#pragma omp parallel for schedule(static)
  for (int64_t row = 0; row < count; ++row) {
    const Row& from = rows[static_cast<size_t>(row)];
    int32_t* r = out + static_cast<size_t>(row) * kWpGroupRow;
    std::copy_n(list.begin() + from.start, from.size, r);
    std::fill(r + from.size, r + kWpGroupCapacity, 0);
    r[kWpGroupCapacity] = static_cast<int32_t>(from.size);
  }
  if (!rows.empty()) *filled = static_cast<int32_t>(rows.size());
  return out;
}

}  // namespace

// The lists of the colouring and its results.
struct WpGroupWork {
  WpWorkArray<int32_t> list4, list10;
  WpWorkArray<Corners> corners4, corners10;
  std::vector<uint8_t> taken;
  std::vector<Group> groups4, groups10;
};

namespace {

// The lists in slot order: the kind of every slot (0 none, 1 four-node, 2 ten-node) and the
// count of each kind per part of the slots on all threads, then each part fills its place in
// both lists and their corner labels.
void makeLists(const wpMesh* model, WpGroupWork& w) {
  const int32_t slots = std::max(model->maxTetENumber, 0);
  const int parts = omp_get_max_threads();
  std::vector<size_t> at4(static_cast<size_t>(parts) + 1, 0), at10(static_cast<size_t>(parts) + 1, 0);
  WpWorkArray<uint8_t> kind(static_cast<size_t>(slots));
  const auto partFrom = [slots, parts](int part) {
    return static_cast<int32_t>(static_cast<int64_t>(slots) * part / parts);
  };
#pragma omp parallel for schedule(static, 1)
  for (int part = 0; part < parts; ++part) {
    size_t four = 0, ten = 0;
    for (int32_t i = partFrom(part); i < partFrom(part + 1); ++i) {
      const iTetEP* t = model->tets[i];
      const uint8_t k = !t || t->state < WP_ACTIVE || t->order <= 0 ? 0 : t->order == 1 ? 1 : 2;
      kind[static_cast<size_t>(i)] = k;
      four += k == 1;
      ten += k == 2;
    }
    at4[static_cast<size_t>(part) + 1] = four;
    at10[static_cast<size_t>(part) + 1] = ten;
  }
  for (size_t part = 0; part < static_cast<size_t>(parts); ++part) {
    at4[part + 1] += at4[part];
    at10[part + 1] += at10[part];
  }
  w.list4 = WpWorkArray<int32_t>(at4.back());
  w.list10 = WpWorkArray<int32_t>(at10.back());
  w.corners4 = WpWorkArray<Corners>(at4.back());
  w.corners10 = WpWorkArray<Corners>(at10.back());
#pragma omp parallel for schedule(static, 1)
  for (int part = 0; part < parts; ++part) {
    size_t p4 = at4[static_cast<size_t>(part)], p10 = at10[static_cast<size_t>(part)];
    for (int32_t i = partFrom(part); i < partFrom(part + 1); ++i) {
      const uint8_t k = kind[static_cast<size_t>(i)];
      if (!k) continue;
      const iTetEP* t = model->tets[i];
      const Corners c = {t->corner[0]->label, t->corner[1]->label, t->corner[2]->label,
                         t->corner[3]->label};
      const size_t at = k == 1 ? p4++ : p10++;
      (k == 1 ? w.list4 : w.list10)[at] = i;
      (k == 1 ? w.corners4 : w.corners10)[at] = c;
    }
  }
  w.taken.assign((static_cast<size_t>(std::max(model->maxNodeNumber, 0)) / 64 + 1) * 64, 0);
}

// The groups of both lists; the corner labels and marks are given back after.
void colourAll(WpGroupWork& w) {
  colour(w.list4, w.corners4, w.taken, w.groups4);
  colour(w.list10, w.corners10, w.taken, w.groups10);
  w.corners4 = WpWorkArray<Corners>();
  w.corners10 = WpWorkArray<Corners>();
  std::vector<uint8_t>().swap(w.taken);
}

void packAll(WpGroupWork& w, int32_t** rows4, int32_t** rows10, int32_t* count4,
             int32_t* count10) {
  const auto bySize = [](const Group& a, const Group& b) { return a.size > b.size; };
  std::stable_sort(w.groups4.begin(), w.groups4.end(), bySize);
  std::stable_sort(w.groups10.begin(), w.groups10.end(), bySize);
  *rows4 = pack(w.list4, w.groups4, count4);
  *rows10 = pack(w.list10, w.groups10, count10);
}

}  // namespace

void group_elements(wpMesh* model, int32_t** rows4, int32_t** rows10, int32_t* count4,
                    int32_t* count10) {
  try {
    WpGroupWork w;
    makeLists(model, w);
    colourAll(w);
    packAll(w, rows4, rows10, count4, count10);
  } catch (const std::bad_alloc&) {
    wpAllocationFailed(kGroupsText);
  }
}

WpGroupsAhead::WpGroupsAhead(const wpMesh* model) {
  try {
    work_ = std::make_unique<WpGroupWork>();
    makeLists(model, *work_);
    if (const int threads = omp_get_max_threads(); threads > 1) {
      try {
        // The caller's parallel work goes on one thread fewer meanwhile, so that the two do
        // not take turns on the same cores.
        omp_set_num_threads(threads - 1);
        restoreThreads_ = threads;
        colouring_ = std::thread([this] {
          try {
            colourAll(*work_);
          } catch (...) {
            failure_ = std::current_exception();
          }
        });
        return;
      } catch (const std::system_error&) {
        // No thread to be had: colour here.
        omp_set_num_threads(threads);
        restoreThreads_ = 0;
      }
    }
    // On one thread, all of group_elements here: the memory is as it was without the thread.
    colourAll(*work_);
    packWork();
  } catch (const std::bad_alloc&) {
    wpAllocationFailed(kGroupsText);
  }
}

void WpGroupsAhead::packWork() {
  packAll(*work_, &rows4_, &rows10_, &count4_, &count10_);
  work_.reset();
}

WpGroupsAhead::~WpGroupsAhead() {
  if (colouring_.joinable()) colouring_.join();
  if (restoreThreads_ > 0) omp_set_num_threads(restoreThreads_);
  std::free(rows4_);
  std::free(rows10_);
}

void WpGroupsAhead::take(int32_t** rows4, int32_t** rows10, int32_t* count4, int32_t* count10) {
  if (colouring_.joinable()) colouring_.join();
  if (restoreThreads_ > 0) omp_set_num_threads(restoreThreads_);
  restoreThreads_ = 0;
  if (work_) {
    try {
      if (failure_) std::rethrow_exception(failure_);
      packWork();
    } catch (const std::bad_alloc&) {
      wpAllocationFailed(kGroupsText);
    }
  }
  *rows4 = rows4_;
  *rows10 = rows10_;
  // A kind without tetrahedra leaves the caller's count as it is.
  if (count4_ > 0) *count4 = count4_;
  if (count10_ > 0) *count10 = count10_;
  rows4_ = rows10_ = nullptr;
  count4_ = count10_ = 0;
}

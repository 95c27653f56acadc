// Supports of the mid-side nodes from those of their end nodes.
#include "korbeinp/wpmidside.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "model/wpmesh.h"
#include "prerun/wpconstraint.h"
#include "shell/parloop.h"

// Maps the two constraint sets at the ends of a side to the set and penalty load of its mid-side
// node. The constructor classifies the freedoms of each user set, gathers the set pairs of active
// sides in parallel and gives each pair a number: 0, one of its own two sets or an appended one.
// set() and load() then only read these tables; set() applies the same planned() test as the
// constructor, so its lookup matches the stored pairs.
WpMidSideSupports::WpMidSideSupports(const wpMesh* model, int setCount, const double* sets)
    : setCount_(std::max(setCount, 0)) {
  holds_.resize(static_cast<size_t>(setCount_));
  springs_.assign(static_cast<size_t>(setCount_), 0);
  for (int m = 0; m < setCount_; ++m)
    for (int k = 0; k < 6; ++k) {
      const double v = sets[6 * m + k];
      Hold& h = holds_[static_cast<size_t>(m)][static_cast<size_t>(k)];
      h = v == 0.0             ? Hold::Free
          : v == kWpFixedDof   ? Hold::Fixed
          : v == kWpPrescribedDof ? Hold::Prescribed
                                  : Hold::Spring;
      if (h == Hold::Spring) springs_[static_cast<size_t>(m)] = 1;
    }
  if (setCount_ == 0 || !model->sideAddress || model->sideCount <= 0) return;

  // The pairs of end sets that need a set of their own, block by block, then in one sorted
  // list: the appended sets follow the order of their pairs, whatever the thread count.
  const int64_t sides = model->sideCount;
  const int64_t length = parBlockLength(sides);
  std::vector<std::vector<uint64_t>> found(static_cast<size_t>(parBlockCount(sides)));
  parFor(sides, [&](int64_t lo, int64_t hi) {
    // Each block fills its own list, so no lock is needed; the index relies on parFor starting its
    // blocks at multiples of length.
    std::vector<uint64_t>& mine = found[static_cast<size_t>(lo / length)];
    for (int64_t i = lo; i < hi; ++i) {
      const iSideP* s = model->sideAddress[i];
      if (!s || s->midLabel == 0 || s->state < WP_ACTIVE) continue;
      int32_t a = 0, b = 0;
      if (ends(s, &a, &b) && planned(a, b)) mine.push_back(key(a, b));
    }
    std::sort(mine.begin(), mine.end());
    mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
  });
  std::vector<uint64_t> pairs;
  for (const std::vector<uint64_t>& f : found) pairs.insert(pairs.end(), f.begin(), f.end());
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

  std::map<std::array<double, 6>, int32_t> appended;
  for (uint64_t pair : pairs) {
    const int32_t a = static_cast<int32_t>(pair >> 32), b = static_cast<int32_t>(pair);
    const Holds& ha = holds_[static_cast<size_t>(a - 1)];
    const Holds& hb = holds_[static_cast<size_t>(b - 1)];
    std::array<double, 6> v{};
    bool any = false;
    for (size_t k = 0; k < 6; ++k) {
      const bool heldA = ha[k] == Hold::Fixed || ha[k] == Hold::Prescribed;
      const bool heldB = hb[k] == Hold::Fixed || hb[k] == Hold::Prescribed;
      if (!heldA || !heldB) continue;
      // Fixed against Prescribed becomes Prescribed, since the mean of zero and a given value
      // still needs a load.
      v[k] = ha[k] == Hold::Fixed && hb[k] == Hold::Fixed ? kWpFixedDof : kWpPrescribedDof;
      any = true;
    }
    int32_t set = 0;
    if (any) {
      // Freedoms not held by both ends are 0.0 in v, so an end's set is reused only if it holds
      // nothing more, springs included.
      if (std::equal(v.begin(), v.end(), sets + 6 * (a - 1))) {
        set = a;
      } else if (std::equal(v.begin(), v.end(), sets + 6 * (b - 1))) {
        set = b;
      } else {
        // The number is worked out before extra_ grows: with 5 user sets and 2 appended ones the
        // next is 8.
        auto [it, added] = appended.emplace(v, setCount_ + extraCount() + 1);
        if (added) extra_.insert(extra_.end(), v.begin(), v.end());
        set = it->second;
      }
    }
    pairSet_.emplace(pair, set);
  }
}

// Swapping makes the key independent of the side's direction: (7, 3) and (3, 7) both put 3 in the
// upper half.
uint64_t WpMidSideSupports::key(int32_t a, int32_t b) {
  if (a > b) std::swap(a, b);
  return static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32 | static_cast<uint32_t>(b);
}

// Drops the sign of the set numbers. True means both lie in 1 to setCount_, which callers need
// before indexing with a - 1.
bool WpMidSideSupports::ends(const iSideP* s, int32_t* a, int32_t* b) const {
  const iNodeP* n1 = s->node1;
  const iNodeP* n2 = s->node2;
  *a = std::abs(n1->constraintSet);
  *b = std::abs(n2->constraintSet);
  return *a != 0 && *b != 0 && *a <= setCount_ && *b <= setCount_ &&
         n1->localSystem == n2->localSystem;
}

bool WpMidSideSupports::planned(int32_t a, int32_t b) const {
  return a != b || springs_[static_cast<size_t>(a - 1)];
}

int32_t WpMidSideSupports::set(const iSideP* s, int32_t* axes) const {
  *axes = 0;
  int32_t a = 0, b = 0;
  if (!ends(s, &a, &b)) return 0;
  int32_t set = a;
  if (planned(a, b)) {
    const auto it = pairSet_.find(key(a, b));
    set = it == pairSet_.end() ? 0 : it->second;
  }
  if (set != 0) *axes = s->node1->localSystem;
  return set;
}

// Works from the end sets alone, without pairSet_; when ends() refuses the side, force is left
// unwritten.
bool WpMidSideSupports::load(const iSideP* s, double force[3]) const {
  int32_t a = 0, b = 0;
  if (!ends(s, &a, &b)) return false;
  const Holds& ha = holds_[static_cast<size_t>(a - 1)];
  const Holds& hb = holds_[static_cast<size_t>(b - 1)];
  const double* l1 = s->node1->load;
  const double* l2 = s->node2->load;
  bool any = false;
  for (size_t k = 0; k < 3; ++k) {
    force[k] = 0.0;
    const bool presA = ha[k] == Hold::Prescribed, presB = hb[k] == Hold::Prescribed;
    const bool heldA = presA || ha[k] == Hold::Fixed, heldB = presB || hb[k] == Hold::Fixed;
    if (!heldA || !heldB) continue;
    // The mean of the end loads, halved first so that it cannot overflow.
    if (presA && l1) force[k] += 0.5 * l1[k];
    if (presB && l2) force[k] += 0.5 * l2[k];
    // End loads of 4 and -4 cancel to 0, so such a freedom alone yields false.
    any = any || force[k] != 0.0;
  }
  return any;
}

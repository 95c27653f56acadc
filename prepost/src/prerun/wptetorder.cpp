// Order of the tetrahedra and the mid-side nodes of the analysis model.
#include "prepost/wptetorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <omp.h>

#include "model/wpmesh.h"
#include "model/wpspaceorder.h"
#include "model/wpstop.h"
#include "model/wptopo.h"
#include "model/wpworkarray.h"
#include "prepost/wpglobals.h"
#include "prerun/wpdiag.h"
#include "shell/msgvw.h"

int wpOrderTrace = 0;

namespace {

// Element-order marks of nodes and boundary triangles.
constexpr int32_t kLinear = 1;
constexpr int32_t kQuadratic = 2;

// Passes of the mixed-order wave: the first one and at most four more.
constexpr int kWavePasses = 5;

// The automatic order. The wall thickness v (m) is the area-weighted thickness of the matched
// boundary triangles when they cover more than kMeasuredShare of the boundary, else
// kUnmeasuredWall; the slenderness t is the largest body extent over v.
constexpr double kMeasuredShare = 0.4;
constexpr double kUnmeasuredWall = 1.0;
// 10-node: a thin wall, a slender part, or a slender and mostly matched one.
constexpr double kThinWall = 0.0008;
constexpr double kSlender = 100.0;
constexpr double kMostlyMatched = 0.8;
constexpr double kSlenderMatched = 50.0;
// 4-node: a thick wall or a stocky part. Between the two: mixed order.
constexpr double kThickWall = 0.08;
constexpr double kStocky = 8.0;
// A mixed model starts quadratic below this slenderness (linear at and above it), and the
// wall of a triangle counts as thin against the part beyond the marking ratios.
constexpr double kQuadraticBase = 19.5;
constexpr double kLinearBaseMark = 29.25;

// The engine's memory estimate (MB per node or mid-side node), in steps of kEstimateStep MB and
// at least kEstimateFloor MB.
constexpr double kMbPerNode4 = 0.00016;
constexpr double kMbPerNode4Bodies = 0.0002;  // with inserts or a second shot
constexpr double kMbPerNode10 = 0.0002;
constexpr double kMbPerNode10Bodies = 0.00025;
constexpr double kEstimateStep = 20.0;
constexpr double kEstimateFloor = 10.0;

bool isActive(const iNodeP* n) { return n && n->state >= WP_ACTIVE; }
bool isActive(const iTetEP* t) { return t && t->state >= WP_ACTIVE; }

int32_t activeNodeCount(const wpMesh* m) {
  int32_t d = 0;
  const int32_t nodes = m->maxNodeNumber;
#pragma omp parallel for reduction(+ : d) schedule(static, 4096)
  for (int32_t i = 0; i < nodes; ++i)
    if (isActive(m->nodes[i])) ++d;
  return d;
}

// Labels seen in the current neighbour set: a generation stamp per label, so that a set is
// cleared by starting a new generation.
struct LabelSet {
  // The stamps in pages of their own (huge ones when large): a thread's set of a large model
  // is megabytes read at random, whose first touch would otherwise cost a fault per 4 KiB.
  explicit LabelSet(int64_t labels) {
    try {
      pages = WpWorkArray<uint32_t>(static_cast<size_t>(labels) + 1);
    } catch (const std::bad_alloc&) {
      wpAllocationFailed("the node marks of the side search");
    }
    stamp = pages.data();
    size = labels + 1;
  }
  LabelSet(const LabelSet&) = delete;
  LabelSet& operator=(const LabelSet&) = delete;

  void clear() {
    ++generation;
    count = 0;
  }
  void add(int32_t label) {
    if (label <= 0 || label >= size) return;
    if (stamp[label] == generation) return;
    stamp[label] = generation;
    ++count;
  }

  WpWorkArray<uint32_t> pages;
  uint32_t* stamp = nullptr;
  int64_t size = 0;
  uint32_t generation = 0;
  int32_t count = 0;
};

// The mixed choice: order marks on the boundary, the wave over the sides from the marked
// triangles, then the order of every tetrahedron. Counts: [0] 4-node, [1] transitional,
// [2] 10-node.
struct MixedOrder {
  wpMesh* m;
  bdMesh* mesh;
  int32_t target;  // the mark whose region gets the order opposite to the base order

  bool markedHit(const iNodeP* n, const double* p) const {
    for (int32_t i = 0; i < n->bdTriCount; ++i) {
      const bdTriEP* t = n->bdTris[i];
      if (t && t->orderMark == target && point_in_triangle(p, t)) return true;
    }
    return false;
  }
  // Flipping a side gives it the order of the marked region.
  void flip(iSideP* s) const {
    if (target == kQuadratic) {
      if (s->midLabel > 0) s->midLabel = -s->midLabel;
    } else if (s->midLabel < 0) {
      s->midLabel = -s->midLabel;
    }
  }

  void markBoundary(double L) {
    const bool quadraticBase = target == kLinear;
    const int32_t base = 3 - target;
    if (quadraticBase)
      for (int32_t i = 0; i < m->sideCount; ++i) {
        iSideP* s = m->sideAddress[i];
        if (s->midLabel > 0) s->midLabel = -s->midLabel;
      }
    for (int32_t i = 0; i < m->maxNodeNumber; ++i)
      if (iNodeP* n = m->nodes[i]) n->mark = base;
    // Wall thin (linear base) or thick (quadratic base) against the part's size.
    const auto inRegion = [&](const bdTriEP* tri) {
      if (!tri || tri->matchKind != 1 || !(tri->thickness > 0.0)) return false;
      const double ratio = L / tri->thickness;
      return quadraticBase ? ratio < kQuadraticBase : ratio > kLinearBaseMark;
    };
    for (int32_t i = 0; i < mesh->triCount; ++i) {
      bdTriEP* tri = mesh->tris[i];
      tri->orderMark = base;
      if (inRegion(tri) && inRegion(tri->facing)) {
        tri->orderMark = target;
        for (iNodeP* c : tri->corner) c->mark = target;
      }
    }
    // A marked triangle with no marked edge neighbour goes back to the base order.
    for (int32_t i = 0; i < mesh->triCount; ++i) {
      bdTriEP* tri = mesh->tris[i];
      if (tri->orderMark != target) continue;
      bool alone = true;
      for (const bdTriEP* nb : tri->edgeNeighbour)
        if (nb && nb->orderMark == target) alone = false;
      if (!alone) continue;
      tri->orderMark = base;
      for (iNodeP* c : tri->corner) c->mark = base;
    }
  }

  void wave() {
    // Every side is stamped once and pushed at most once: the frontiers never hold more
    // pairs than there are sides.
    const size_t room = static_cast<size_t>(m->sideCount > 0 ? m->sideCount : 1);
    iNodeP** lists[4];
    for (iNodeP**& l : lists) l = static_cast<iNodeP**>(std::malloc(room * sizeof(iNodeP*)));
    if (!lists[0] || !lists[1] || !lists[2] || !lists[3]) {
      for (iNodeP** l : lists) std::free(l);
      msgPutSimple(kMsgWpOrderNoMemory, nullptr, 0, nullptr);
      wpStopRun();
    }
    iNodeP** curOrigin = lists[0];
    iNodeP** curFar = lists[1];
    iNodeP** nextOrigin = lists[2];
    iNodeP** nextFar = lists[3];
    int64_t cur = 0;
    int64_t next = 0;

    // Sides of `from` not yet visited: their midpoint on a marked triangle at `origin` or at
    // one of its boundary neighbours flips the side and extends the frontier.
    const auto visit = [&](iNodeP* origin, iNodeP* from, int32_t stamp) {
      for (int32_t k = 0; k < from->sideCount; ++k) {
        iSideP* s = from->sides[k];
        if (s->stamp != 0) continue;
        s->stamp = stamp;
        iNodeP* far = s->node1 == from ? s->node2 : s->node1;
        const double p[3] = {(from->x + far->x) / 2, (from->y + far->y) / 2,
                             (from->z + far->z) / 2};
        iNodeP* hit = nullptr;
        if (markedHit(origin, p)) {
          hit = origin;
        } else {
          for (int32_t j = 0; j < origin->bdNeighbourCount && !hit; ++j)
            if (markedHit(origin->bdNeighbours[j], p)) hit = origin->bdNeighbours[j];
        }
        if (!hit) continue;
        flip(s);
        nextOrigin[next] = hit;
        nextFar[next] = far;
        ++next;
      }
    };

    for (int32_t i = 0; i < mesh->nodeCount; ++i) {
      iNodeP* n = mesh->nodes[i];
      if (n->mark == target) visit(n, n, 1);
    }
    for (int pass = 2; pass <= kWavePasses && next > 0; ++pass) {
      std::swap(curOrigin, nextOrigin);
      std::swap(curFar, nextFar);
      cur = next;
      next = 0;
      for (int64_t i = 0; i < cur; ++i) visit(curOrigin[i], curFar[i], pass);
    }
    for (iNodeP** l : lists) std::free(l);
    for (int32_t i = 0; i < mesh->triCount; ++i) mesh->tris[i]->orderMark = 0;
  }

  void orderTets(int32_t* counts) {
    const size_t n = static_cast<size_t>(m->maxTetENumber > 0 ? m->maxTetENumber : 1);
    unsigned char* q = static_cast<unsigned char*>(std::calloc(n, 1));
    if (!q) {
      msgPutSimple(kMsgWpOrderNoMemory, nullptr, 0, nullptr);
      wpStopRun();
    }
    const auto sides = [](const iTetEP* t, int k) { return t->side ? t->side[k] : nullptr; };
    for (int32_t i = 0; i < m->maxTetENumber; ++i) {
      const iTetEP* t = m->tets[i];
      if (!isActive(t)) continue;
      for (int k = 0; k < 6; ++k)
        if (const iSideP* s = sides(t, k); s && s->midLabel < 0) ++q[i];
    }
    for (int32_t i = 0; i < m->maxTetENumber; ++i) {
      iTetEP* t = m->tets[i];
      if (!isActive(t)) continue;
      for (int k = 0; k < 6; ++k) {
        iSideP* s = sides(t, k);
        if (!s) continue;
        if (target == kQuadratic && q[i] > 4 && s->midLabel > 0) s->midLabel = -s->midLabel;
        if (target == kLinear && q[i] < 4 && s->midLabel < 0) s->midLabel = 0;
      }
    }
    std::free(q);
    for (int32_t i = 0; i < m->maxTetENumber; ++i) {
      iTetEP* t = m->tets[i];
      if (!isActive(t)) continue;
      int quadratic = 0;
      for (int k = 0; k < 6; ++k)
        if (const iSideP* s = sides(t, k); s && s->midLabel < 0) ++quadratic;
      t->order = quadratic > 0 ? 2 : 1;
      ++counts[quadratic == 0 ? 0 : quadratic == 6 ? 2 : 1];
    }
    // A side that stayed linear has no mid-side node.
    for (int32_t i = 0; i < m->sideCount; ++i)
      if (m->sideAddress[i]->midLabel > 0) m->sideAddress[i]->midLabel = 0;
  }
};

}  // namespace

void count_active_sides(wpMesh* m, int* activeCount) {
  int active = 0;
  const int32_t sides = m->sideCount;
#pragma omp parallel for reduction(+ : active) schedule(static, 4096)
  for (int32_t i = 0; i < sides; ++i) {
    iSideP* s = m->sideAddress[i];
    if (!s || s->midLabel == 0) continue;
    const bool on = isActive(s->node1) && isActive(s->node2);
    s->state = on ? WP_ACTIVE : WP_NO_ELEMENT;
    if (on) ++active;
  }
  *activeCount = active;
}

namespace {

// Records ahead of the gathering of the rows whose corners and sides are fetched early.
constexpr int64_t kRowsAhead = 8;

// A side still to be counted by the walk of its first end (no count is negative).
constexpr int32_t kSidePending = std::numeric_limits<int32_t>::min();

// The neighbour count of side s from the tetrahedra of its first end that hold it in a slot:
// the walk for a side whose first end is not the node of its label's slot.
int32_t sideNeighboursByItsEnd(const iSideP* s, LabelSet& set) {
  set.clear();
  const iNodeP* end = s->node1;
  const iNodeP* other = s->node2;
  for (int32_t j = 0; j < end->tetCount; ++j) {
    const iTetEP* t = end->tets[j];
    // Only a tetrahedron with both ends among its corners holds the side in a slot.
    if (!t || (t->corner[0] != other && t->corner[1] != other && t->corner[2] != other &&
        t->corner[3] != other))
      continue;
    if (!isActive(t) || !t->side) continue;
    int own = -1;
    for (int k = 0; k < 6 && own < 0; ++k)
      if (t->side[k] == s) own = k;
    if (own < 0) continue;
    for (int k = 0; k < 6; ++k)
      if (k != own && t->side[k] && t->side[k]->midLabel != 0)
        set.add(std::abs(t->side[k]->midLabel));
    for (const iNodeP* c : t->corner)
      if (c) set.add(c->label);
  }
  return set.count;
}

}  // namespace

void count_node_neighbours(wpMesh* m, int* largest, int* mean) {
  // Each node and each side counts into its own field: on all threads, each with its own set.
  // A side is counted in the walk of the tetrahedra of its first end, together with that node,
  // so that the tetrahedra of a node are visited once for the node and all its sides. The
  // labels of each tetrahedron are first gathered into a row of its own, in one pass over the
  // tetrahedra, so that the walks read one row instead of the corners and sides.
  const int32_t nodes = m->maxNodeNumber, sides = m->sideCount, tetSlots = m->maxTetENumber;
  const auto ownSlot = [m, nodes](const iNodeP* n) {
    return n && n->label >= 1 && n->label <= nodes && m->nodes[n->label - 1] == n;
  };
  // The row of a tetrahedron: its corner labels, the mid-side labels of its slots (0: none),
  // for each slot the index of the pending side it holds first with both ends among the
  // corners (-1: none), and for each slot the corner that is that side's first end.
  struct Row {
    int32_t corner[4];
    int32_t mid[6];
    int32_t held[6];
    int8_t firstEnd[6];
    int8_t kind;  // 0 inactive, 1 active without slots, 2 active with slots, -1 walk the pointers
  };
  const WpWorkArray<int32_t> space = wpNodesInSpaceOrder(m);
  const int32_t walked = static_cast<int32_t>(space.size());
  // The rows are those of the records of the model's tetrahedron block, in block order: the row
  // of a record is found from its address, and the rows are gathered in memory order. Records
  // elsewhere are read through their pointers. Without sides (a 4-node model) the rows would
  // save little: the walks read the corners.
  const iTetEP* const block = m->tetBlock;
  const int64_t rowCount = sides > 0 && block ? m->tetBlockCount : 0;
  // In pages of their own (huge ones when large), first touched by the threads that fill them.
  WpWorkArray<Row> rows(static_cast<size_t>(rowCount));
  // The row of t, or -1 when the walks read it through the record.
  const auto rowAt = [block, rowCount](const iTetEP* t) -> int64_t {
    const uintptr_t d = reinterpret_cast<uintptr_t>(t) - reinterpret_cast<uintptr_t>(block);
    return d / sizeof(iTetEP) < static_cast<uint64_t>(rowCount) ? static_cast<int64_t>(t - block)
                                                                 : -1;
  };
  // A pending side holds kSidePending + its index; the index is checked against the side array
  // (against the side block when there is one: the array holds it in order).
  const auto pendingIndex = [m, sides](const iSideP* s) -> int32_t {
    if (s->stamp >= 0) return -1;
    const int64_t i = static_cast<int64_t>(s->stamp) - kSidePending;
    if (i >= sides) return -1;
    return (m->sideBlock ? s == m->sideBlock + i : m->sideAddress[i] == s) ? static_cast<int32_t>(i)
                                                                            : -1;
  };
#pragma omp parallel
  {
    LabelSet set(static_cast<int64_t>(m->maxNodeNumber) + m->sideCounter);
#pragma omp for schedule(static, 4096)
    for (int32_t i = 0; i < sides; ++i) {
      iSideP* s = m->sideAddress[i];
      s->stamp = 0;
      if (s->midLabel == 0 || s->state < WP_ACTIVE) continue;
      if (ownSlot(s->node1))
        s->stamp = kSidePending + i;
      else
        s->stamp = sideNeighboursByItsEnd(s, set);
    }
#pragma omp for schedule(static, 4096)
    for (int64_t i = 0; i < rowCount; ++i) {
      // The corners and sides of a later record on their way: an unstructured mesh has them
      // anywhere.
      if (i + kRowsAhead < rowCount) {
        const iTetEP* later = block + i + kRowsAhead;
        for (const iNodeP* c : later->corner) __builtin_prefetch(c);
        if (later->side)
          for (int k = 0; k < 6; ++k) __builtin_prefetch(later->side[k]);
      }
      const iTetEP* t = block + i;
      Row& r = rows[static_cast<size_t>(i)];
      r.kind = -1;
      // A record of the block in the slot of its label (a released one holds no label).
      if (t->tetraNumber < 1 || t->tetraNumber > tetSlots || m->tets[t->tetraNumber - 1] != t)
        continue;
      if (!isActive(t)) {
        r.kind = 0;
        continue;
      }
      bool regular = true;
      for (int c = 0; c < 4; ++c) {
        regular = regular && ownSlot(t->corner[c]);
        r.corner[c] = regular ? t->corner[c]->label : 0;
      }
      if (!regular) continue;
      r.kind = t->side ? 2 : 1;
      for (int k = 0; k < 6; ++k) {
        r.mid[k] = 0;
        r.held[k] = -1;
        r.firstEnd[k] = -1;
        if (!t->side) continue;
        const iSideP* sd = t->side[k];
        if (!sd) continue;
        if (sd->midLabel != 0) r.mid[k] = std::abs(sd->midLabel);
        const int32_t index = pendingIndex(sd);
        if (index < 0) continue;
        bool earlier = false;
        for (int e = 0; e < k && !earlier; ++e) earlier = t->side[e] == sd;
        int first = -1, second = -1;
        for (int c = 0; c < 4; ++c) {
          if (t->corner[c] == sd->node1 && first < 0) first = c;
          if (t->corner[c] == sd->node2) second = c;
        }
        if (earlier || second < 0) continue;
        // A pending side whose first end is no corner is left to the walk of the pointers.
        if (first < 0) {
          r.kind = -1;
          break;
        }
        r.held[k] = index;
        r.firstEnd[k] = static_cast<int8_t>(first);
      }
    }
    // A counted side of the node: its index, the tetrahedron (in the node's list), its slot
    // there and the tetrahedron's row (-1: read through the pointers).
    struct Held {
      int32_t side;
      int32_t tet;
      int32_t own;
      int64_t row;
    };
    std::vector<Held> held;
    // Ahead of the walk: the rows (or the records) of the tetrahedra and, where the walk reads
    // the records, their corners.
    const auto fetchAhead = [&](int32_t p) {
      wpFetchAlongOrder(
          m, space, p,
          [&](const iTetEP* t) {
            if (const int64_t ri = rowAt(t); ri >= 0) {
              const char* row = reinterpret_cast<const char*>(&rows[static_cast<size_t>(ri)]);
              __builtin_prefetch(row);
              __builtin_prefetch(row + sizeof(Row) - 1);
            } else {
              __builtin_prefetch(t->corner);
            }
          },
          rowCount == 0,
          [](const iTetEP* t) {
            for (const iNodeP* c : t->corner) __builtin_prefetch(c);
          });
    };
    // The nodes in their order through space: the tetrahedra, rows and labels of a node are
    // mostly those of the nodes just walked, wherever the labels put them.
#pragma omp for schedule(dynamic, 1024)
    for (int32_t p = 0; p < walked; ++p) {
      fetchAhead(p);
      const int32_t i = space[static_cast<size_t>(p)];
      iNodeP* n = m->nodes[i];
      // Only in the slot of its label does a node count its sides (each side once).
      const bool inSlot = n->label == i + 1;
      set.clear();
      held.clear();
      for (int32_t j = 0; j < n->tetCount; ++j) {
        const iTetEP* t = n->tets[j];
        if (!t) continue;
        const int64_t ri = inSlot ? rowAt(t) : -1;
        const Row* r = ri >= 0 && rows[static_cast<size_t>(ri)].kind >= 0
                           ? &rows[static_cast<size_t>(ri)]
                           : nullptr;
        if (r) {
          if (r->kind == 0) continue;
          // Corners in their slots: a corner is the node exactly when its label is the node's.
          for (int c = 0; c < 4; ++c)
            if (r->corner[c] != n->label) set.add(r->corner[c]);
          if (r->kind == 1) continue;
          for (int k = 0; k < 6; ++k) {
            set.add(r->mid[k]);
            if (r->held[k] >= 0 && r->corner[r->firstEnd[k]] == n->label)
              held.push_back({r->held[k], j, k, ri});
          }
          continue;
        }
        if (!isActive(t)) continue;
        for (const iNodeP* c : t->corner)
          if (c && c != n) set.add(c->label);
        if (!t->side) continue;
        for (int k = 0; k < 6; ++k) {
          const iSideP* s = t->side[k];
          if (!s) continue;
          if (s->midLabel != 0) set.add(std::abs(s->midLabel));
          if (!inSlot || s->node1 != n) continue;
          const int32_t index = pendingIndex(s);
          if (index < 0) continue;
          bool earlier = false;
          for (int e = 0; e < k && !earlier; ++e) earlier = t->side[e] == s;
          const iNodeP* other = s->node2;
          if (earlier || (t->corner[0] != other && t->corner[1] != other &&
                          t->corner[2] != other && t->corner[3] != other))
            continue;
          held.push_back({index, j, k, -1});
        }
      }
      n->sideCount = set.count;
      if (held.empty()) continue;
      std::sort(held.begin(), held.end(), [](const Held& a, const Held& b) {
        return a.side < b.side || (a.side == b.side && a.tet < b.tet);
      });
      for (size_t h = 0; h < held.size();) {
        const int32_t side = held[h].side;
        set.clear();
        for (; h < held.size() && held[h].side == side; ++h) {
          const int own = held[h].own;
          if (held[h].row >= 0) {
            const Row& r = rows[static_cast<size_t>(held[h].row)];
            for (int k = 0; k < 6; ++k)
              if (k != own) set.add(r.mid[k]);
            for (int c = 0; c < 4; ++c) set.add(r.corner[c]);
            continue;
          }
          const iTetEP* t = n->tets[held[h].tet];
          for (int k = 0; k < 6; ++k)
            if (k != own && t->side[k] && t->side[k]->midLabel != 0)
              set.add(std::abs(t->side[k]->midLabel));
          for (const iNodeP* c : t->corner)
            if (c) set.add(c->label);
        }
        m->sideAddress[side]->stamp = set.count;
      }
    }
  }
  // Pending sides no tetrahedron of their first end holds: none of their neighbours is seen.
#pragma omp parallel for schedule(static, 4096)
  for (int32_t i = 0; i < sides; ++i)
    if (m->sideAddress[i]->stamp < 0) m->sideAddress[i]->stamp = 0;

  int32_t most = 0;
  int64_t sum = 0;
  int64_t counted = 0;
#pragma omp parallel for reduction(max : most) reduction(+ : sum, counted) schedule(static, 4096)
  for (int32_t i = 0; i < nodes; ++i) {
    iNodeP* n = m->nodes[i];
    if (!isActive(n)) continue;
    if (n->sideCount == 0) {
      n->state = WP_NO_ELEMENT;
      continue;
    }
    if (n->sideCount > most) most = n->sideCount;
    sum += n->sideCount;
    ++counted;
  }
  if (wpGlobals.elementOrder != 1) {
#pragma omp parallel for reduction(max : most) reduction(+ : sum, counted) schedule(static, 4096)
    for (int32_t i = 0; i < sides; ++i) {
      const iSideP* s = m->sideAddress[i];
      if (s->midLabel == 0 || s->state < WP_ACTIVE) continue;
      if (s->stamp > most) most = s->stamp;
      sum += s->stamp;
      ++counted;
    }
  }
  m->maxNodeConnected = most;
  *largest = most;
  *mean = counted > 0 ? static_cast<int>(sum / counted) : 0;
}

namespace {

// Match ratio r and wall thickness v of the part's matched boundary mesh.
struct Wall {
  double ratio = 0.0;
  double thickness = kUnmeasuredWall;
};

Wall measureWall(const bdMesh* mesh) {
  double area = 0.0, matched = 0.0, weighted = 0.0;
  if (mesh)
    for (int32_t i = 0; i < mesh->triCount; ++i) {
      const bdTriEP* t = mesh->tris[i];
      area += t->area;
      if (t->matchKind == 1) {
        matched += t->area;
        weighted += t->area * t->thickness;
      }
    }
  Wall w;
  w.ratio = area > 0.0 ? matched / area : 0.0;
  if (w.ratio > kMeasuredShare) w.thickness = weighted / matched;
  return w;
}

// The largest extent over the bodies 1..bodyCount of their active boundary nodes; -1e20
// without bodies. `extent` receives the extents of the last body.
double largestBodyExtent(const wpMesh* m, const bdMesh* mesh, int bodyCount,
                         const int32_t* bodyOfNode, double extent[3]) {
  double L = -1e20;
  extent[0] = extent[1] = extent[2] = 0.0;
  for (int b = 1; b <= bodyCount; ++b) {
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::numeric_limits<double>::max();
      hi[a] = -std::numeric_limits<double>::max();
    }
    bool any = false;
    for (int32_t i = 0; mesh && bodyOfNode && i < mesh->nodeCount; ++i) {
      const iNodeP* n = mesh->nodes[i];
      if (!isActive(n) || n->label < 1 || n->label > m->maxNodeNumber) continue;
      if (bodyOfNode[n->label] != b) continue;
      const double p[3] = {n->x, n->y, n->z};
      for (int a = 0; a < 3; ++a) {
        if (p[a] < lo[a]) lo[a] = p[a];
        if (p[a] > hi[a]) hi[a] = p[a];
      }
      any = true;
    }
    for (int a = 0; a < 3; ++a) {
      extent[a] = any ? hi[a] - lo[a] : 0.0;
      if (any && extent[a] > L) L = extent[a];
    }
  }
  return L;
}

// The automatic decision: 2 (10-node), 1 (4-node) or 0 (mixed).
int32_t automaticOrder(const Wall& w, double slenderness) {
  const double v = w.thickness, t = slenderness;
  if (v < kThinWall || t > kSlender || (w.ratio > kMostlyMatched && t > kSlenderMatched)) return 2;
  if (v > kThickWall || t < kStocky) return 1;
  return 0;
}

// Mixed order: the boundary marks, the wave and the tetrahedra's orders; the setting becomes 2
// or 1 when the model turns out all 10-node or all 4-node. The sides are built here.
void chooseMixedOrder(wpMesh* m, bdMesh* mesh, double L, double slenderness,
                      int32_t counts[3]) {
  WpGlobals& g = wpGlobals;
  build_tet_sides(m);
  MixedOrder mixed{m, mesh, slenderness < kQuadraticBase ? kQuadratic : kLinear};
  mixed.markBoundary(L);
  if (g.debug) {
    write_zq_pdx_files(m, mesh);
    write_nodal_marks(m, mesh);
  }
  mixed.wave();
  mixed.orderTets(counts);
  if (counts[2] > 0 && counts[0] == 0 && counts[1] == 0)
    g.elementOrder = 2;
  else if (counts[2] == 0 && counts[1] == 0)
    g.elementOrder = 1;
  if (wpOrderTrace)
    std::printf(" nTet4,nTetmix,nTet10 %10d %10d %10d\n", counts[0], counts[1], counts[2]);
}

// Message 201280 (4-node) or 201290 with the node counts and the memory estimate.
void reportOrder(int32_t activeNodes, int midSideNodes) {
  const WpGlobals& g = wpGlobals;
  const bool moreBodies = g.inserts || g.secondShot;
  const double d = activeNodes;
  double x;
  if (g.elementOrder == 1)
    x = d * (moreBodies ? kMbPerNode4Bodies : kMbPerNode4);
  else
    x = (d + midSideNodes) * (moreBodies ? kMbPerNode10Bodies : kMbPerNode10);
  double estimate = kEstimateStep * std::floor(x);
  if (estimate < kEstimateFloor) estimate = kEstimateFloor;
  if (g.elementOrder == 1) {
    const float values[2] = {static_cast<float>(activeNodes), static_cast<float>(estimate)};
    msgPutSimple(kMsgWpOrderTet4, nullptr, 2, values);
  } else {
    const float values[4] = {static_cast<float>(activeNodes), static_cast<float>(midSideNodes),
                             static_cast<float>(d + midSideNodes),
                             static_cast<float>(estimate)};
    msgPutSimple(kMsgWpOrderTet10, nullptr, 4, values);
  }
}

}  // namespace

void choose_tet_order(wpMesh* m, bdMesh* mesh, int bodyCount, const int32_t* bodyOfNode) {
  WpGlobals& g = wpGlobals;
  int32_t counts[3] = {0, 0, 0};  // 4-node, transitional, 10-node
  bool sidesBuilt = false;

  if (g.elementOrder == 0) {
    const Wall wall = measureWall(mesh);
    double extent[3];
    const double L = largestBodyExtent(m, mesh, bodyCount, bodyOfNode, extent);
    if (wpOrderTrace)
      std::printf(" match_ratio th (x,y,z)Len  %8.4f %8.4f %8.4f %8.4f %8.4f\n", wall.ratio,
                  wall.thickness, extent[0], extent[1], extent[2]);
    const double slenderness = L / wall.thickness;
    g.elementOrder = automaticOrder(wall, slenderness);
    if (g.elementOrder == 0) {
      chooseMixedOrder(m, mesh, L, slenderness, counts);
      sidesBuilt = true;
    }
  }

  // Completion: sides for a 10-node model, their activity, and the orders.
  if (g.elementOrder == 2 && !sidesBuilt) build_tet_sides(m);
  int e = 0;
  if (g.elementOrder != 1) count_active_sides(m, &e);
  const int32_t d = activeNodeCount(m);
  if (g.elementOrder == 1 || g.elementOrder == 2) {
    counts[0] = counts[1] = counts[2] = 0;
    const int32_t tets = m->maxTetENumber, order = g.elementOrder;
    int32_t active = 0;
#pragma omp parallel for reduction(+ : active) schedule(static, 4096)
    for (int32_t i = 0; i < tets; ++i) {
      iTetEP* t = m->tets[i];
      if (!isActive(t)) continue;
      t->order = order;
      ++active;
    }
    counts[order == 1 ? 0 : 2] = active;
  }
  reportOrder(d, e);

  if (g.debug) {
    if (counts[0]) std::printf("Total number of 4-node  tetrahedral elements: %7d\n", counts[0]);
    if (counts[2]) std::printf("Total number of 10-node tetrahedral elements: %7d\n", counts[2]);
    if (counts[1])
      std::printf("Total number of transitional tetrahedral elements:%7d\n", counts[1]);
  }
}

void convert_all_tet10(wpMesh* m, int /*mode*/) {
  build_tet_sides(m);
  int e = 0;
  count_active_sides(m, &e);
  const int32_t tets = m->maxTetENumber;
#pragma omp parallel for schedule(static, 4096)
  for (int32_t i = 0; i < tets; ++i)
    if (iTetEP* t = m->tets[i]; isActive(t)) t->order = 2;
  wpGlobals.elementOrder = 2;
  const int32_t d = activeNodeCount(m);
  const float values[3] = {static_cast<float>(d), static_cast<float>(e),
                           static_cast<float>(static_cast<double>(d) + e)};
  msgPutSimple(kMsgWpAllTet10, nullptr, 3, values);
}

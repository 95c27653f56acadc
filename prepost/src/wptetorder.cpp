// Order of the tetrahedra and the mid-side nodes of the analysis model.
#include "prepost/wptetorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <omp.h>

#include "prepost/wpdiag.h"
#include "prepost/wpglobals.h"
#include "prepost/wpmesh.h"
#include "prepost/wpstop.h"
#include "prepost/wptopo.h"
#include "shell/msgvw.h"
#include "wpspaceorder.h"
#include "wpworkarray.h"

int wpOrderTrace = 0;

namespace {

// Corners joined by the six sides of a tetrahedron, in slot order.
constexpr int kSideCorners[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};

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

// A list of pointers that grows as needed; the failure text names the list.
template <class T>
struct GrowList {
  explicit GrowList(const char* what_, int32_t capacity) : what(what_) { reserve(capacity); }
  ~GrowList() { std::free(data); }
  GrowList(const GrowList&) = delete;
  GrowList& operator=(const GrowList&) = delete;

  void reserve(int64_t want) {
    if (want <= cap) return;
    int64_t next = cap > 0 ? cap : 16;
    while (next < want) next *= 2;
    T* grown = static_cast<T*>(std::realloc(data, static_cast<size_t>(next) * sizeof(T)));
    if (!grown) wpAllocationFailed(what);
    data = grown;
    cap = next;
  }
  void push(T value) {
    if (size == cap) reserve(static_cast<int64_t>(cap) + 1);
    data[size++] = value;
  }

  const char* what;
  T* data = nullptr;
  int64_t size = 0;
  int64_t cap = 0;
};

// Releases the sides of an earlier build: the side records, the side array, the node lists
// and the tetrahedron slots. Mid-side labels start again from the largest node label + 1.
void releaseSides(wpMesh* m) {
  if (m->sideAddress) {
    const int32_t sides = m->sideCount;
#pragma omp parallel for schedule(static, 4096)
    for (int32_t i = 0; i < sides; ++i) free_side(m->sideAddress[i]);
    std::free(m->sideAddress);
    m->sideAddress = nullptr;
  }
  wpReleaseSideBlock(m);
  m->sideCount = 0;
  m->sideCounter = 0;
  const int32_t nodes = m->maxNodeNumber, tets = m->maxTetENumber;
#pragma omp parallel for schedule(static, 4096)
  for (int32_t i = 0; i < nodes; ++i) {
    iNodeP* n = m->nodes[i];
    if (!n) continue;
    std::free(n->sides);
    n->sides = nullptr;
    n->sideCount = 0;
  }
#pragma omp parallel for schedule(static, 4096)
  for (int32_t i = 0; i < tets; ++i) {
    iTetEP* t = m->tets[i];
    if (t && t->side) std::memset(t->side, 0, 6 * sizeof(iSideP*));
  }
}

bool sameSide(const iSideP* s, const iNodeP* a, const iNodeP* b) {
  return (s->node1 == a && s->node2 == b) || (s->node1 == b && s->node2 == a);
}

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

namespace {

// The side builder on all threads, for a model whose node lists are those of
// build_node_connectivity (every tetrahedron, all four corners set, listed at each corner, each
// node at the slot of its label); false, with nothing changed, for any other model.
//
// It numbers and links exactly as the node-by-node walk below: the neighbours of a node in the
// order its tetrahedra and their slots first name them are its side list; a side is created by
// its end of smaller label (by the other end where the smaller one does not list it), in the
// order of the creating nodes and of their lists.
bool buildTetSidesInParallel(wpMesh* m) {
  const int32_t nodeSlots = m->maxNodeNumber, tetSlots = m->maxTetENumber;
  // Every walk over the nodes goes in their order through space (the results are the same in
  // any order): the tetrahedra and lists a node reads are mostly those of the nodes just walked.
  const WpWorkArray<int32_t> space = wpNodesInSpaceOrder(m);
  const int32_t walked = static_cast<int32_t>(space.size());
  const auto slotAt = [&space](int32_t p) { return space[static_cast<size_t>(p)]; };
  // The tetrahedron records ahead of the walk and, in the last walk, their side slots.
  const auto fetchAhead = [&](int32_t p, bool sideSlots) {
    wpFetchAlongOrder(
        m, space, p, [](const iTetEP* t) { __builtin_prefetch(t->corner); }, sideSlots,
        [](const iTetEP* t) { __builtin_prefetch(t->side); });
  };
  // The model's shape first, in one parallel pass each over the nodes and the tetrahedra.
  int64_t listed = 0, cornered = 0;
  int bad = 0;
#pragma omp parallel for reduction(+ : listed) reduction(| : bad) schedule(static, 4096)
  for (int32_t p = 0; p < walked; ++p) {
    fetchAhead(p, false);
    const int32_t i = slotAt(p);
    const iNodeP* n = m->nodes[i];
    if (n->label != i + 1 || n->tetCount < 0) bad |= 1;
    for (int32_t j = 0; j < n->tetCount && !bad; ++j) {
      const iTetEP* t = n->tets[j];
      if (!t || (t->corner[0] != n && t->corner[1] != n && t->corner[2] != n &&
                 t->corner[3] != n))
        bad |= 1;
    }
    listed += n->tetCount;
  }
#pragma omp parallel for reduction(+ : cornered) reduction(| : bad) schedule(static, 4096)
  for (int32_t i = 0; i < tetSlots; ++i) {
    const iTetEP* t = m->tets[i];
    if (!t) continue;
    for (const iNodeP* c : t->corner)
      if (!c || c->label < 1 || c->label > nodeSlots || m->nodes[c->label - 1] != c) bad |= 1;
    cornered += 4;
  }
  if (bad || listed != cornered) return false;

  // Neighbour lists (CSR over the node slots), each thread a run of nodes.
  std::vector<int64_t> offset(static_cast<size_t>(nodeSlots) + 1, 0);
  std::vector<iNodeP*> nbr;
  // The other corners of corner c in the order of the slots that join them to it.
  static constexpr int kOthers[4][3] = {{1, 2, 3}, {0, 2, 3}, {1, 0, 3}, {0, 1, 2}};
  // `seen` (by label) holds the node whose list last took a neighbour.
  const auto listOf = [](const iNodeP* n, std::vector<iNodeP*>& out, int32_t* seen) {
    const size_t first = out.size();
    const auto add = [&out, seen, n](iNodeP* q) {
      if (seen[q->label] == n->label) return;
      seen[q->label] = n->label;
      out.push_back(q);
    };
    for (int32_t j = 0; j < n->tetCount; ++j) {
      iNodeP* const* c = n->tets[j]->corner;
      const bool distinct = c[0] != c[1] && c[0] != c[2] && c[0] != c[3] && c[1] != c[2] &&
                            c[1] != c[3] && c[2] != c[3];
      if (distinct) {
        const int at = c[0] == n ? 0 : c[1] == n ? 1 : c[2] == n ? 2 : 3;
        for (int o : kOthers[at]) add(c[o]);
        continue;
      }
      for (int k = 0; k < 6; ++k) {
        iNodeP* a = c[kSideCorners[k][0]];
        iNodeP* b = c[kSideCorners[k][1]];
        if (a == b || (a != n && b != n)) continue;
        add(a == n ? b : a);
      }
    }
    return static_cast<int64_t>(out.size() - first);
  };
  // Each thread lists a run of the walk into its own buffer, then copies each list to its
  // node's place.
#pragma omp parallel
  {
    const int tid = omp_get_thread_num(), nt = omp_get_num_threads();
    const int32_t lo = static_cast<int32_t>(int64_t{walked} * tid / nt);
    const int32_t hi = static_cast<int32_t>(int64_t{walked} * (tid + 1) / nt);
    std::vector<iNodeP*> mine;
    std::vector<int32_t> seen(static_cast<size_t>(nodeSlots) + 1, 0);
    for (int32_t p = lo; p < hi; ++p) {
      fetchAhead(p, false);
      if (const iNodeP* n = m->nodes[slotAt(p)]; n->tetCount > 0)
        offset[static_cast<size_t>(slotAt(p)) + 1] = listOf(n, mine, seen.data());
    }
#pragma omp barrier
#pragma omp single
    {
      for (int32_t i = 0; i < nodeSlots; ++i)
        offset[static_cast<size_t>(i) + 1] += offset[static_cast<size_t>(i)];
      nbr.resize(static_cast<size_t>(offset[static_cast<size_t>(nodeSlots)]));
    }
    auto from = mine.begin();
    for (int32_t p = lo; p < hi; ++p) {
      const size_t i = static_cast<size_t>(slotAt(p));
      const int64_t length = offset[i + 1] - offset[i];
      std::copy(from, from + length, nbr.begin() + offset[i]);
      from += length;
    }
  }
  const auto position = [&](const iNodeP* n, const iNodeP* q) -> int64_t {
    const size_t i = static_cast<size_t>(n->label - 1);
    for (int64_t e = offset[i]; e < offset[i + 1]; ++e)
      if (nbr[static_cast<size_t>(e)] == q) return e;
    return -1;
  };

  // Which end creates each side, and the creation numbers.
  const int64_t entries = offset[static_cast<size_t>(nodeSlots)];
  std::vector<int32_t> sideOf(static_cast<size_t>(entries), -1);
  std::vector<int64_t> created(static_cast<size_t>(nodeSlots) + 1, 0);
#pragma omp parallel for schedule(static, 1024)
  for (int32_t p = 0; p < walked; ++p) {
    const int32_t i = slotAt(p);
    const iNodeP* n = m->nodes[i];
    int64_t count = 0;
    for (int64_t e = offset[static_cast<size_t>(i)]; e < offset[static_cast<size_t>(i) + 1]; ++e) {
      const iNodeP* q = nbr[static_cast<size_t>(e)];
      if (q->label > n->label || position(q, n) < 0) {
        sideOf[static_cast<size_t>(e)] = 0;  // created here; numbered below
        ++count;
      }
    }
    created[static_cast<size_t>(i) + 1] = count;
  }
  for (int32_t i = 0; i < nodeSlots; ++i)
    created[static_cast<size_t>(i) + 1] += created[static_cast<size_t>(i)];
  const int64_t total = created[static_cast<size_t>(nodeSlots)];
  // Labels beyond 32 bits: the walk below ends the run as it reaches them.
  if (total + nodeSlots > INT32_MAX) return false;

  // The side array as the walk grows it: from 16 doubled past 4 per tetrahedron, then doubled
  // while the sides do not fit.
  int64_t room = 4 * static_cast<int64_t>(m->tetCount);
  if (room < 16) room = 16;
  int64_t capacity = 16;
  while (capacity < room) capacity *= 2;
  while (capacity < total) capacity *= 2;
  auto** all = static_cast<iSideP**>(std::calloc(static_cast<size_t>(capacity), sizeof(iSideP*)));
  if (!all) wpAllocationFailed("the list of the sides of the mesh");

  // The side records, in creation order in one block; the side slots of the tetrahedra and the
  // node lists.
  iSideP* const block = total > 0 ? wpSideBlock(m, static_cast<size_t>(total)) : nullptr;
  if (total > 0 && !block) {
    std::free(all);
    wpAllocationFailed("the sides of the mesh");
  }
  int failed = 0;
#pragma omp parallel reduction(| : failed)
  {
#pragma omp for schedule(static, 1024)
    for (int32_t p = 0; p < walked; ++p) {
      const int32_t i = slotAt(p);
      iNodeP* n = m->nodes[i];
      int64_t number = created[static_cast<size_t>(i)];
      for (int64_t e = offset[static_cast<size_t>(i)]; e < offset[static_cast<size_t>(i) + 1]; ++e) {
        if (sideOf[static_cast<size_t>(e)] != 0) continue;
        // As new_side makes it.
        iSideP* const side = block + number;
        side->inBlock = 1;
        side->node1 = n;
        side->node2 = nbr[static_cast<size_t>(e)];
        side->midLabel = static_cast<int32_t>(number + nodeSlots + 1);
        all[number] = side;
        sideOf[static_cast<size_t>(e)] = static_cast<int32_t>(number++);
      }
    }
#pragma omp for schedule(static, 4096)
    for (int32_t i = 0; i < tetSlots; ++i) {
      iTetEP* t = m->tets[i];
      if (!t || t->side) continue;
      t->side = static_cast<iSideP**>(std::calloc(6, sizeof(iSideP*)));
      if (!t->side) failed |= 2;
    }
  }
  if (failed) {
    std::free(all);
    wpReleaseSideBlock(m);
    wpAllocationFailed("the sides of the tetrahedra");
  }
  int32_t maxConnected = 0;
#pragma omp parallel reduction(| : failed) reduction(max : maxConnected)
  {
#pragma omp for schedule(static, 1024)
    for (int32_t p = 0; p < walked; ++p) {
      const int32_t i = slotAt(p);
      iNodeP* n = m->nodes[i];
      if (n->tetCount <= 0) continue;
      const int64_t from = offset[static_cast<size_t>(i)], to = offset[static_cast<size_t>(i) + 1];
      for (int64_t e = from; e < to; ++e)
        if (sideOf[static_cast<size_t>(e)] < 0)  // made by the other end, which lists this one
          sideOf[static_cast<size_t>(e)] =
              sideOf[static_cast<size_t>(position(nbr[static_cast<size_t>(e)], n))];
    }
#pragma omp for schedule(static, 1024)
    for (int32_t p = 0; p < walked; ++p) {
      fetchAhead(p, true);
      const int32_t i = slotAt(p);
      iNodeP* n = m->nodes[i];
      if (n->tetCount <= 0) continue;
      const int64_t from = offset[static_cast<size_t>(i)], to = offset[static_cast<size_t>(i) + 1];
      n->sideCount = static_cast<int32_t>(to - from);
      maxConnected = std::max(maxConnected, n->sideCount);
      if (to == from) continue;
      n->sides = static_cast<iSideP**>(std::malloc(static_cast<size_t>(to - from) * sizeof(iSideP*)));
      if (!n->sides) {
        failed |= 1;
        continue;
      }
      for (int64_t e = from; e < to; ++e)
        n->sides[e - from] = all[sideOf[static_cast<size_t>(e)]];
      // The slots of the node's tetrahedra that start at it: each slot has one first end.
      for (int32_t j = 0; j < n->tetCount; ++j) {
        iTetEP* t = n->tets[j];
        for (int k = 0; k < 6; ++k) {
          const iNodeP* b = t->corner[kSideCorners[k][1]];
          if (t->corner[kSideCorners[k][0]] != n || b == n || t->side[k]) continue;
          const int64_t e = position(n, b);
          if (e >= 0) t->side[k] = all[sideOf[static_cast<size_t>(e)]];
        }
      }
    }
  }
  m->sideAddress = all;
  m->sideCount = static_cast<int32_t>(total);
  m->sideCounter = static_cast<int32_t>(total);
  if (failed) wpAllocationFailed("the sides at the nodes");
  m->maxNodeConnected = maxConnected;
  if (wpGlobals.debug) std::printf(" mesh->maxNodeConnected %5d\n", maxConnected);
  return true;
}

}  // namespace

void build_tet_sides(wpMesh* m) {
  releaseSides(m);
  if (buildTetSidesInParallel(m)) return;
  int64_t room = 4 * static_cast<int64_t>(m->tetCount);
  if (room < 16) room = 16;
  GrowList<iSideP*> all("the list of the sides of the mesh", 0);
  all.reserve(room);
  GrowList<iSideP*> work("the sides at a node", 2000);

  int32_t maxConnected = 0;
  for (int32_t i = 0; i < m->maxNodeNumber; ++i) {
    iNodeP* n = m->nodes[i];
    if (!n || n->tetCount <= 0) continue;
    work.size = 0;
    for (int32_t j = 0; j < n->tetCount; ++j) {
      iTetEP* t = n->tets[j];
      if (!t) continue;
      if (!t->side) t->side = wpAllocateArray<iSideP*>(6, "the sides of the tetrahedra");
      for (int k = 0; k < 6; ++k) {
        iNodeP* a = t->corner[kSideCorners[k][0]];
        iNodeP* b = t->corner[kSideCorners[k][1]];
        if (a == b || (a != n && b != n)) continue;
        iNodeP* q = a == n ? b : a;
        iSideP* side = nullptr;
        bool inWork = false;
        for (int64_t w = 0; w < work.size && !side; ++w)
          if (sameSide(work.data[w], n, q)) {
            side = work.data[w];
            inWork = true;
          }
        // Nodes of smaller labels have their side lists finished.
        if (!side && q->label < n->label)
          for (int32_t w = 0; w < q->sideCount && !side; ++w)
            if (sameSide(q->sides[w], n, q)) side = q->sides[w];
        if (!side) {
          side = wpMust(new_side(m, n, q), "the sides of the mesh");
          all.push(side);
        }
        if (!t->side[k]) t->side[k] = side;
        if (!inWork) work.push(side);
      }
    }
    n->sideCount = static_cast<int32_t>(work.size);
    if (work.size > 0) {
      n->sides = wpAllocateArray<iSideP*>(static_cast<size_t>(work.size), "the sides at the nodes");
      std::memcpy(n->sides, work.data, static_cast<size_t>(work.size) * sizeof(iSideP*));
    }
    if (n->sideCount > maxConnected) maxConnected = n->sideCount;
  }
  // The model owns the side array from here on.
  m->sideAddress = all.data;
  m->sideCount = static_cast<int32_t>(all.size);
  all.data = nullptr;
  m->maxNodeConnected = maxConnected;
  if (wpGlobals.debug) std::printf(" mesh->maxNodeConnected %5d\n", maxConnected);
}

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

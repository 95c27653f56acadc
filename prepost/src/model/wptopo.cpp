// Mesh topology helpers: node connectivity, the sides of the tetrahedra, boundary-triangle
// geometry and adjacency, edge links, point tests and the nodal order-mark file.
#include "model/wptopo.h"

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpspaceorder.h"
#include "model/wpstop.h"
#include "model/wpvec.h"
#include "model/wpworkarray.h"
#include "prepost/wpglobals.h"
#include "shell/vekerror.h"

namespace {

// Elements from which the lists are made on all threads.
constexpr int32_t kParallelElements = 20000;

// Elements ahead of a pass whose corner nodes are fetched early: the nodes of an unstructured
// mesh lie anywhere.
constexpr int32_t kCornersAhead = 8;

template <class E, class CornerFn>
void fetchCorners(E** elements, int32_t e, int32_t end, int corners, CornerFn corner) {
  if (e >= end || !elements[e]) return;
  for (int c = 0; c < corners; ++c)
    if (const iNodeP* n = corner(elements[e], c)) __builtin_prefetch(n);
}

// The lists of connect() on all threads: each thread counts and fills the entries of one
// contiguous range of the elements, and a node's list holds the entries of the first range,
// then those of the second, ..., so in element order as on one thread. False (nothing done)
// when a corner is not the model's node of its label.
template <class E, class CornerFn, class ListFn>
bool connectInRanges(wpMesh* model, E** elements, int32_t size, int corners, CornerFn corner,
                     ListFn list, const char* what) {
  const int threads = omp_get_max_threads();
  const int32_t nodes = model->maxNodeNumber;
  if (threads < 2 || size < kParallelElements || !model->nodes || nodes < 1) return false;
  bool indexed = true;
#pragma omp parallel for schedule(static) reduction(&& : indexed)
  for (int32_t e = 0; e < size; ++e) {
    fetchCorners(elements, e + kCornersAhead, size, corners, corner);
    if (!elements[e]) continue;
    for (int c = 0; c < corners; ++c)
      if (const iNodeP* n = corner(elements[e], c))
        indexed = indexed && n->label >= 1 && n->label <= nodes && model->nodes[n->label - 1] == n;
  }
  if (!indexed) return false;

  // counts[r * nodes + l]: entries of range r at node l; later the place of its first one.
  // Pages of its own (zero-filled), which the heap does not keep after the call.
  WpWorkArray<int32_t> counts(static_cast<size_t>(threads) * static_cast<size_t>(nodes));
  // visit(n, e, at) for every corner n of the elements e of range r in order, `at` being
  // range r's row of `counts`; one range per thread (a team smaller than asked for takes
  // several each).
  const auto eachRange = [&](auto visit) {
#pragma omp parallel for schedule(static, 1) num_threads(threads)
    for (int r = 0; r < threads; ++r) {
      const int32_t first = static_cast<int32_t>(int64_t{size} * r / threads);
      const int32_t last = static_cast<int32_t>(int64_t{size} * (r + 1) / threads);
      int32_t* at = counts.data() + static_cast<size_t>(r) * static_cast<size_t>(nodes);
      for (int32_t e = first; e < last; ++e) {
        fetchCorners(elements, e + kCornersAhead, last, corners, corner);
        if (!elements[e]) continue;
        for (int c = 0; c < corners; ++c)
          if (iNodeP* n = corner(elements[e], c)) visit(n, elements[e], at);
      }
    }
  };
  eachRange([](const iNodeP* n, E*, int32_t* at) { ++at[n->label - 1]; });
  bool made = true;
#pragma omp parallel for schedule(static) reduction(&& : made)
  for (int32_t l = 0; l < nodes; ++l) {
    iNodeP* n = model->nodes[l];
    if (!n) continue;
    int32_t total = 0;
    for (int r = 0; r < threads; ++r) {
      int32_t& k = counts[static_cast<size_t>(r) * static_cast<size_t>(nodes) + l];
      const int32_t here = k;
      k = total;
      total += here;
    }
    auto [count, items] = list(n);
    *count = total;
    if (total > 0) {
      *items = static_cast<E**>(std::calloc(static_cast<size_t>(total), sizeof(E*)));
      made = made && *items;
    }
  }
  if (!made) wpAllocationFailed(what);
  eachRange([&](iNodeP* n, E* e, int32_t* at) { (*list(n).second)[at[n->label - 1]++] = e; });
  return true;
}

// One element kind's lists at the nodes, which start empty: count pass, list creation, fill
// pass.
template <class E, class CornerFn, class ListFn>
void connect(wpMesh* model, E** elements, int32_t size, int corners, CornerFn corner,
             ListFn list, const char* what) {
  if (!elements) return;
  if (connectInRanges(model, elements, size, corners, corner, list, what)) return;
  for (int32_t e = 0; e < size; ++e) {
    fetchCorners(elements, e + kCornersAhead, size, corners, corner);
    if (!elements[e]) continue;
    for (int c = 0; c < corners; ++c)
      if (iNodeP* n = corner(elements[e], c)) ++*list(n).first;
  }
  for (int32_t l = 0; l < model->maxNodeNumber; ++l) {
    iNodeP* n = model->nodes ? model->nodes[l] : nullptr;
    if (!n) continue;
    auto [count, items] = list(n);
    if (*count == 0) continue;
    *items = wpAllocateArray<E*>(static_cast<size_t>(*count), what);
    *count = 0;
  }
  for (int32_t e = 0; e < size; ++e) {
    fetchCorners(elements, e + kCornersAhead, size, corners, corner);
    if (!elements[e]) continue;
    for (int c = 0; c < corners; ++c)
      if (iNodeP* n = corner(elements[e], c)) {
        auto [count, items] = list(n);
        (*items)[(*count)++] = elements[e];
      }
  }
}

void nodeCoords(const iNodeP* n, double* p) {
  p[0] = n->x;
  p[1] = n->y;
  p[2] = n->z;
}

bool hasCorner(const bdTriEP* t, const iNodeP* n) {
  return t->corner[0] == n || t->corner[1] == n || t->corner[2] == n;
}

}  // namespace

void build_node_connectivity(wpMesh* model) {
  if (!model) return;
  // The lists of an earlier call go first, in one pass over the nodes. Wedges are refused when
  // the model is read: their lists stay empty.
  const int32_t nodes = model->nodes ? model->maxNodeNumber : 0;
#pragma omp parallel for schedule(static) if (nodes >= kParallelElements)
  for (int32_t l = 0; l < nodes; ++l) {
    iNodeP* n = model->nodes[l];
    if (!n) continue;
    std::free(n->tets);
    std::free(n->tris);
    std::free(n->beams);
    std::free(n->wedges);
    n->tets = nullptr;
    n->tris = nullptr;
    n->beams = nullptr;
    n->wedges = nullptr;
    n->tetCount = n->triCount = n->beamCount = n->wedgeCount = 0;
  }
  connect(
      model, model->tets, model->maxTetENumber, 4,
      [](iTetEP* t, int c) { return t->corner[c]; },
      [](iNodeP* n) { return std::pair<int32_t*, iTetEP***>(&n->tetCount, &n->tets); },
      "the tetrahedra at the nodes");
  connect(
      model, model->tris, model->maxTriNumber, 3,
      [](iTriEP* t, int c) { return t->corner[c]; },
      [](iNodeP* n) { return std::pair<int32_t*, iTriEP***>(&n->triCount, &n->tris); },
      "the triangles at the nodes");
  connect(
      model, model->beams, model->maxBeamNumber, 2,
      [](iBeamEP* b, int c) { return b->node[c]; },
      [](iNodeP* n) { return std::pair<int32_t*, iBeamEP***>(&n->beamCount, &n->beams); },
      "the beams at the nodes");
}

void boundary_triangle_geometry(bdTriEP* t) {
  if (!t) return;
  double c0[3], c1[3], c2[3];
  nodeCoords(t->corner[0], c0);
  nodeCoords(t->corner[1], c1);
  nodeCoords(t->corner[2], c2);
  for (int i = 0; i < 3; ++i) t->centroid[i] = (c0[i] + c1[i] + c2[i]) / 3.0;

  double e0[3], e1[3], e2[3];
  vector_difference(c1, c0, e0, 3);
  vector_difference(c2, c0, e1, 3);
  vector_difference(c1, c2, e2, 3);
  cross_product(e0, e1, t->normal);
  t->area = 0.5 * normalize_vector(t->normal, 3);

  t->edgeLength[0] = normalize_vector(e0, 3);
  t->edgeLength[1] = normalize_vector(e2, 3);
  t->edgeLength[2] = normalize_vector(e1, 3);
  vector_copy(e0, t->edgeDir, 3);
  cross_product(t->normal, t->edgeDir, t->inPlane);
  normalize_vector(t->inPlane, 3);

  double m = t->edgeLength[0];
  if (t->edgeLength[1] > m) m = t->edgeLength[1];
  if (t->edgeLength[2] > m) m = t->edgeLength[2];
  t->maxEdge = m;
  // A triangle collapsed to a point has no shape: ratio 0 instead of 0/0.
  t->shapeRatio = m > 0.0 ? t->area / (m * m) : 0.0;
}

void build_boundary_adjacency(bdMesh* mesh) {
  if (!mesh) return;
  // Drop the lists of an earlier boundary mesh at the nodes of this one.
  auto reset = [](iNodeP* n) {
    if (!n) return;
    std::free(n->bdTris);
    n->bdTris = nullptr;
    n->bdTriCount = 0;
    std::free(n->bdNeighbours);
    n->bdNeighbours = nullptr;
    n->bdNeighbourCount = 0;
  };
  for (int32_t i = 0; i < mesh->nodeCount; ++i) reset(mesh->nodes[i]);
  for (int32_t i = 0; i < mesh->triCount; ++i)
    for (iNodeP* c : mesh->tris[i]->corner) reset(c);

  for (int32_t i = 0; i < mesh->triCount; ++i)
    for (iNodeP* c : mesh->tris[i]->corner) ++c->bdTriCount;
  for (int32_t i = 0; i < mesh->triCount; ++i)
    for (iNodeP* c : mesh->tris[i]->corner)
      if (!c->bdTris) {
        c->bdTris = wpAllocateArray<bdTriEP*>(static_cast<size_t>(c->bdTriCount), "the boundary triangles at the nodes");
        c->bdTriCount = 0;
      }
  for (int32_t i = 0; i < mesh->triCount; ++i)
    for (iNodeP* c : mesh->tris[i]->corner) c->bdTris[c->bdTriCount++] = mesh->tris[i];

  // Distinct neighbours in the order met; the work list grows as needed.
  std::vector<iNodeP*> work;
  for (int32_t i = 0; i < mesh->nodeCount; ++i) {
    iNodeP* n = mesh->nodes[i];
    if (!n) continue;
    work.clear();
    for (int32_t k = 0; k < n->bdTriCount; ++k)
      for (iNodeP* c : n->bdTris[k]->corner) {
        if (c == n) continue;
        bool seen = false;
        for (iNodeP* w : work)
          if (w == c) {
            seen = true;
            break;
          }
        if (!seen) work.push_back(c);
      }
    std::free(n->bdNeighbours);
    n->bdNeighbours = nullptr;
    n->bdNeighbourCount = static_cast<int32_t>(work.size());
    if (!work.empty()) {
      n->bdNeighbours =
          wpAllocateArray<iNodeP*>(static_cast<size_t>(n->bdNeighbourCount), "the boundary neighbours of the nodes");
      for (size_t k = 0; k < work.size(); ++k) n->bdNeighbours[k] = work[k];
    }
  }
}

bdMesh* link_boundary_edges(bdMesh* mesh) {
  if (!mesh) return mesh;
  const bool debug = wpGlobals.debug != 0;
  for (int32_t i = 0; i < mesh->triCount; ++i) {
    bdTriEP* t = mesh->tris[i];
    for (int j = 0; j < 3; ++j) {
      iNodeP* a = t->corner[j];
      iNodeP* b = t->corner[(j + 1) % 3];
      for (int32_t k = 0; k < a->bdTriCount; ++k) {
        bdTriEP* u = a->bdTris[k];
        if (u == t || !hasCorner(u, b)) continue;
        if (debug && t->edgeNeighbour[j] && t->edgeNeighbour[j] != u) {
          std::printf(" Error: overlaping element on boundary mesh! \n");
          std::printf(" boundary elements (%7d,%7d,%7d) shared one side (%7d,%7d) !\n", t->label,
                      t->edgeNeighbour[j]->label, u->label, a->label, b->label);
          std::fflush(stdout);
          vekExit(1);
        }
        t->edgeNeighbour[j] = u;
      }
      if (debug && !t->edgeNeighbour[j]) {
        std::printf(" Error: free edge on boundary mesh (%7d,%7d) ! \n", a->label, b->label);
        std::fflush(stdout);
        vekExit(1);
      }
    }
  }
  return mesh;
}

int point_in_triangle(const double* p, const bdTriEP* t) {
  if (!t || !(t->area > 0.0)) return 0;
  double c0[3], c1[3], c2[3];
  nodeCoords(t->corner[0], c0);
  nodeCoords(t->corner[1], c1);
  nodeCoords(t->corner[2], c2);
  double d0[3], d1[3], d2[3], x[3];
  vector_difference(p, c0, d0, 3);
  vector_difference(p, c1, d1, 3);
  vector_difference(p, c2, d2, 3);
  const double bound = 1.005 * t->area;
  cross_product(d0, d1, x);
  const double a0 = normalize_vector(x, 3);
  if (a0 / 2.0 > bound) return 0;
  cross_product(d0, d2, x);
  const double a1 = normalize_vector(x, 3);
  if ((a0 + a1) / 2.0 > bound) return 0;
  cross_product(d1, d2, x);
  const double a2 = normalize_vector(x, 3);
  if ((a0 + a1 + a2) / 2.0 > bound) return 0;
  return 1;
}

double plane_distance(const double* p, const bdTriEP* t) {
  if (!t) return -100000.0;
  return (t->centroid[0] - p[0]) * t->normal[0] + (t->centroid[1] - p[1]) * t->normal[1] +
         (t->centroid[2] - p[2]) * t->normal[2];
}

double point_distance(const double* a, const double* b) {
  double d[3];
  vector_difference(a, b, d, 3);
  return normalize_vector(d, 3);
}

int tet_corner_position(const iNodeP* node, const iTetEP* tet) {
  for (int c = 0; c < 4; ++c)
    if (tet->corner[c] == node) return c + 1;
  return 0;
}

void add_unique_pointer(int* count, void** list, void* pointer) {
  for (int i = 0; i < *count; ++i)
    if (list[i] == pointer) return;
  list[(*count)++] = pointer;
}

void write_nodal_marks(wpMesh*, bdMesh* mesh) {
  FILE* f = std::fopen("zq.nrd", "w");
  if (!f) {
    std::printf(" fail to open *.nrd file. \n");
    std::fflush(stdout);
    vekExit(1);
  }
  const int32_t n = mesh ? mesh->nodeCount : 0;
  std::fprintf(f, "STRAIN RESULT (NODAL) April 28, 2002 \n");
  std::fprintf(f, " %8d%9d%15.6e%9d%9d\n", n, n, 0.0, 0, 3);
  std::fprintf(f, "        DISPLACE.Y    DISPLACE.Y   DISPLACE.Y \n");
  std::fprintf(f, "         DEFX,M       DEFY,M       DEFZ,M    \n");
  // The position of a boundary node is its 1-based place in the mesh's node list.
  for (int32_t i = 0; i < n; ++i) {
    const double mark = mesh->nodes[i] ? static_cast<double>(mesh->nodes[i]->mark) : 0.0;
    std::fprintf(f, "%8d", i + 1);
    std::fprintf(f, " %12.4e %12.4e %12.4e \n", mark, mark, mark);
  }
  std::fclose(f);
}

namespace {

// Corners joined by the six sides of a tetrahedron, in slot order.
constexpr int kSideCorners[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};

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

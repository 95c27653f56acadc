// Mesh topology helpers: node connectivity, boundary-triangle geometry and adjacency, edge links,
// point tests and the nodal order-mark file.
#include "prepost/wptopo.h"

#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "prepost/wpglobals.h"
#include "prepost/wpmesh.h"
#include "prepost/wpstop.h"
#include "prepost/wpvec.h"
#include "shell/vekerror.h"
#include "wpworkarray.h"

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
      model, model->tets, model->maxTetENumber, 4, [](iTetEP* t, int c) { return t->corner[c]; },
      [](iNodeP* n) { return std::pair<int32_t*, iTetEP***>(&n->tetCount, &n->tets); },
      "the tetrahedra at the nodes");
  connect(
      model, model->tris, model->maxTriNumber, 3, [](iTriEP* t, int c) { return t->corner[c]; },
      [](iNodeP* n) { return std::pair<int32_t*, iTriEP***>(&n->triCount, &n->tris); },
      "the triangles at the nodes");
  connect(
      model, model->beams, model->maxBeamNumber, 2, [](iBeamEP* b, int c) { return b->node[c]; },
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
        c->bdTris = wpAllocateArray<bdTriEP*>(static_cast<size_t>(c->bdTriCount),
                                              "the boundary triangles at the nodes");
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
      n->bdNeighbours = wpAllocateArray<iNodeP*>(static_cast<size_t>(n->bdNeighbourCount),
                                                 "the boundary neighbours of the nodes");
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

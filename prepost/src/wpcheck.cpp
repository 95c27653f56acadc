// The tetrahedral mesh check: the shape and the face neighbours of every tetrahedron.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "prepost/wpboundary.h"
#include "prepost/wpmesh.h"
#include "prepost/wpstop.h"
#include "prepost/wptopo.h"

namespace {

// Corners (p, r, q) of face k, the face opposite corner k.
constexpr int kFaceCorners[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

[[noreturn]] void invalidMesh(const iTetEP* x, const iTetEP* held, const iTetEP* y,
                              const iNodeP* p, const iNodeP* r, const iNodeP* q, const char* end) {
  std::printf(" Error: Invalid Tetrahedral mesh ! \n");
  std::printf(" elements (%7d,%7d,%7d) shared one surface (%7d,%7d,%7d)%s\n", x->tetraNumber,
              held->tetraNumber, y->tetraNumber, p->label, r->label, q->label, end);
  // The run fails: the host hears of it and the message files are closed.
  wpStopAllocation();
}

// A volume counts as none below this share of the cube of the longest edge: rounding leaves
// that much on four corners in one plane.
constexpr double kFlatShare = 1e-12;

[[noreturn]] void degenerate(const iTetEP* t, const std::string& what) {
  const std::string label = std::to_string(t->tetraNumber);
  const char* strings[] = {label.c_str(), what.c_str()};
  wpFail(kMsgWpDegenerateTet, 2, strings);
}

// Four distinct corners and a volume: the engine divides by the volume.
bool shapeSound(const iTetEP* t) {
  const iNodeP* const* c = t->corner;
  if (!c[0] || !c[1] || !c[2] || !c[3]) return true;
  double longest2 = 0.0;  // squared longest edge
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) {
      if (c[a] == c[b]) return false;
      const double dx = c[b]->x - c[a]->x, dy = c[b]->y - c[a]->y, dz = c[b]->z - c[a]->z;
      longest2 = std::fmax(longest2, dx * dx + dy * dy + dz * dz);
    }
  const double volume6 = tet_orientation(c[0], c[1], c[2], c[3]);
  return std::fabs(volume6) > kFlatShare * longest2 * std::sqrt(longest2);
}

// The same check, ending the run with the message of what is wrong.
void checkShape(const iTetEP* t) {
  const iNodeP* const* c = t->corner;
  if (!c[0] || !c[1] || !c[2] || !c[3]) return;
  double longest2 = 0.0;  // squared longest edge
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) {
      if (c[a] == c[b]) degenerate(t, "the corner node " + std::to_string(c[a]->label) + " twice");
      const double dx = c[b]->x - c[a]->x, dy = c[b]->y - c[a]->y, dz = c[b]->z - c[a]->z;
      longest2 = std::fmax(longest2, dx * dx + dy * dy + dz * dz);
    }
  const double volume6 = tet_orientation(c[0], c[1], c[2], c[3]);
  if (!(std::fabs(volume6) > kFlatShare * longest2 * std::sqrt(longest2)))
    degenerate(t, "no volume (its four corners lie in one plane)");
}

// The face neighbours as the check defines them: for each tetrahedron X in label order and each
// face k, every Y != X in the list of the face's first corner that has the other two corners
// too; a slot already holding another tetrahedron ends the run.
void pairFacesByLists(wpMesh* model) {
  for (int32_t i = 0; i < model->maxTetENumber; ++i) {
    iTetEP* x = model->tets[i];
    if (!x) continue;
    for (int k = 0; k < 4; ++k) {
      iNodeP* p = x->corner[kFaceCorners[k][0]];
      iNodeP* r = x->corner[kFaceCorners[k][1]];
      iNodeP* q = x->corner[kFaceCorners[k][2]];
      if (!p || !r || !q) continue;
      for (int32_t m = 0; m < p->tetCount; ++m) {
        iTetEP* y = p->tets[m];
        if (y == x) continue;
        const int pr = tet_corner_position(r, y);
        const int pq = tet_corner_position(q, y);
        if (!pr || !pq) continue;
        const int sum = tet_corner_position(p, y) + pr + pq;
        const int face = 9 - sum;  // sums 6, 7, 8, 9 are faces 3, 2, 1, 0
        if (face < 0 || face > 3) continue;
        if (x->neighbour[k] && x->neighbour[k] != y) invalidMesh(x, x->neighbour[k], y, p, r, q, " !");
        if (y->neighbour[face] && y->neighbour[face] != x)
          invalidMesh(x, y->neighbour[face], y, p, r, q, ".");
        x->neighbour[k] = y;
        y->neighbour[face] = x;
      }
    }
  }
}

// One face of a tetrahedron seen from the face's smallest corner: the other two corners in
// increasing order, the tetrahedron and the face number.
struct FaceKey {
  const iNodeP* b;
  const iNodeP* c;
  iTetEP* tet;
  int face;
};

// The same neighbours found by sorting face keys: each face belongs to its smallest corner
// (by address), whose tetrahedra give all keys of that face, so the nodes are independent and
// each slot is written by one of them only. This holds when the slots start empty and the node
// lists hold every tetrahedron at each of its corners; a face of three or more tetrahedra gives
// false, with the slots written so far to be cleared by the caller.
bool pairFacesBySorting(wpMesh* model) {
  const int32_t nodes = model->maxNodeNumber;
  bool sound = true;
#pragma omp parallel reduction(&& : sound)
  {
    std::vector<FaceKey> keys;
#pragma omp for schedule(dynamic, 256)
    for (int32_t l = 0; l < nodes; ++l) {
      const iNodeP* a = model->nodes[l];
      if (!a || a->tetCount < 2) continue;
      keys.clear();
      for (int32_t m = 0; m < a->tetCount; ++m) {
        iTetEP* t = a->tets[m];
        for (int k = 0; k < 4; ++k) {
          const iNodeP* u = t->corner[kFaceCorners[k][0]];
          const iNodeP* v = t->corner[kFaceCorners[k][1]];
          const iNodeP* w = t->corner[kFaceCorners[k][2]];
          if (!u || !v || !w) continue;
          // Faces of `a` of which it is the smallest corner.
          const std::less<const iNodeP*> before;
          const iNodeP* lo = std::min({u, v, w}, before);
          if (lo != a) continue;
          const iNodeP* hi = std::max({u, v, w}, before);
          const iNodeP* mid = u != lo && u != hi ? u : v != lo && v != hi ? v : w;
          keys.push_back({mid, hi, t, k});
        }
      }
      std::sort(keys.begin(), keys.end(), [](const FaceKey& x, const FaceKey& y) {
        const std::less<const iNodeP*> before;
        return x.b != y.b ? before(x.b, y.b) : before(x.c, y.c);
      });
      for (size_t i = 0; i < keys.size();) {
        size_t j = i + 1;
        while (j < keys.size() && keys[j].b == keys[i].b && keys[j].c == keys[i].c) ++j;
        if (j - i == 2) {
          keys[i].tet->neighbour[keys[i].face] = keys[i + 1].tet;
          keys[i + 1].tet->neighbour[keys[i + 1].face] = keys[i].tet;
        } else if (j - i > 2) {
          sound = false;
        }
        i = j;
      }
    }
  }
  return sound;
}

// Whether the sorted pairing gives the neighbours of the list walk: empty slots, and node lists
// that hold each tetrahedron once at each of its corners.
bool sortingApplies(const wpMesh* model) {
  const int32_t tets = model->maxTetENumber;
  int64_t corners = 0;
  bool empty = true;
#pragma omp parallel for reduction(+ : corners) reduction(&& : empty) schedule(static)
  for (int32_t i = 0; i < tets; ++i) {
    const iTetEP* t = model->tets[i];
    if (!t) continue;
    for (int k = 0; k < 4; ++k) {
      if (t->neighbour[k]) empty = false;
      if (const iNodeP* n = t->corner[k]) {
        ++corners;
        for (int m = 0; m < k; ++m)
          if (t->corner[m] == n) empty = false;  // a repeated corner: leave it to the walk
      }
    }
  }
  if (!empty || !model->nodes) return false;
  int64_t listed = 0;
  bool own = true;
  const int32_t nodes = model->maxNodeNumber;
#pragma omp parallel for reduction(+ : listed) reduction(&& : own) schedule(static)
  for (int32_t l = 0; l < nodes; ++l) {
    const iNodeP* n = model->nodes[l];
    if (!n) continue;
    listed += n->tetCount;
    for (int32_t m = 0; m < n->tetCount; ++m) {
      const iTetEP* t = n->tets[m];
      if (!t || (t->corner[0] != n && t->corner[1] != n && t->corner[2] != n && t->corner[3] != n))
        own = false;
    }
  }
  return own && listed == corners;
}

}  // namespace

void check_tet_mesh(wpMesh* model) {
  if (!model || !model->tets) return;
  // The shapes first, in label order: the first bad one ends the run.
  const int32_t tets = model->maxTetENumber;
  int32_t firstBad = tets;
#pragma omp parallel for reduction(min : firstBad) schedule(static)
  for (int32_t i = 0; i < tets; ++i)
    if (const iTetEP* t = model->tets[i]; t && !shapeSound(t)) firstBad = std::min(firstBad, i);
  if (firstBad < tets) checkShape(model->tets[firstBad]);

  if (sortingApplies(model)) {
    if (pairFacesBySorting(model)) return;
    // A face of three tetrahedra: the walk finds it and names the tetrahedra as it meets them.
#pragma omp parallel for schedule(static)
    for (int32_t i = 0; i < tets; ++i)
      if (iTetEP* t = model->tets[i])
        for (iTetEP*& n : t->neighbour) n = nullptr;
  }
  pairFacesByLists(model);
}

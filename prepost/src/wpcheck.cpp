// The tetrahedral mesh check: the shape and the face neighbours of every tetrahedron.
#include <cmath>
#include <cstdio>
#include <string>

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

}  // namespace

void check_tet_mesh(wpMesh* model) {
  if (!model || !model->tets) return;
  for (int32_t i = 0; i < model->maxTetENumber; ++i)
    if (const iTetEP* t = model->tets[i]) checkShape(t);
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

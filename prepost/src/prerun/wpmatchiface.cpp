// Interface links: the active nodes of one body's boundary linked to the tetrahedra of another
// body whose boundary triangles they lie on.
//
// A triangle T can take part in the search of node V only when one of its corners lies within
// max(T's largest edge, 2e-6) of V (the corner tests come first and the distance test passes
// over T otherwise). A uniform grid holds every triangle in the cells its corners' spheres of
// that radius overlap, so the cell of V lists, in label order, every triangle that can take
// part; the exact tests then run on them in that order, giving the all-pairs result.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpstop.h"
#include "model/wptopo.h"
#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"
#include "prerun/wpmatch_internal.h"

namespace {

// Grids over the triangles of one boundary mesh, one per size class: a triangle sits in the
// level whose cells are at least as large as its box grown by its search radius, so it
// occupies at most 2 x 2 x 2 cells there.
class TriangleGrid {
 public:
  explicit TriangleGrid(const bdMesh* mesh) {
    const int32_t n = mesh ? mesh->triCount : 0;
    std::vector<double> edges;
    double scale = 1.0;
    for (int32_t i = 0; i < n; ++i) {
      const bdTriEP* t = mesh->tris[i];
      if (std::isfinite(t->maxEdge)) edges.push_back(std::max(t->maxEdge, 2e-6));
      for (const iNodeP* c : t->corner)
        for (double x : {c->x, c->y, c->z})
          if (std::isfinite(x)) scale = std::max(scale, std::fabs(x));
    }
    const double slack = 1e-9 * scale;
    if (!edges.empty()) {
      std::nth_element(edges.begin(), edges.begin() + edges.size() / 2, edges.end());
      base_ = 3.0 * edges[edges.size() / 2];
    }
    std::vector<std::pair<uint64_t, int32_t>> entries;
    for (int32_t i = 0; i < n; ++i) {
      const bdTriEP* t = mesh->tris[i];
      double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
      for (const iNodeP* c : t->corner) {
        const double p[3] = {c->x, c->y, c->z};
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], p[k]);
          hi[k] = std::max(hi[k], p[k]);
        }
      }
      // A triangle with a largest edge of 10000 or more (or NaN) is never passed over by the
      // corner distance: it is searched for every node, as is one with non-finite corners.
      const double r = std::max(t->maxEdge, 2e-6) * (1.0 + 1e-9) + slack;
      bool ok = t->maxEdge < 10000.0 && std::isfinite(r);
      double extent = 0.0;
      for (int k = 0; k < 3 && ok; ++k) {
        ok = std::isfinite(lo[k]) && std::isfinite(hi[k]) && std::fabs(lo[k]) < 1e12 &&
             std::fabs(hi[k]) < 1e12;
        extent = std::max(extent, hi[k] - lo[k] + 2.0 * r);
      }
      if (!ok) {
        always_.push_back(i);
        continue;
      }
      int level = 0;
      double cell = base_;
      while (cell < extent && level < kLevels - 1) {
        cell *= 2.0;
        ++level;
      }
      if (cell < extent) {
        always_.push_back(i);
        continue;
      }
      used_[level] = true;
      int64_t a[3], b[3];
      for (int k = 0; k < 3; ++k) {
        a[k] = static_cast<int64_t>(std::floor((lo[k] - r) / cell));
        b[k] = static_cast<int64_t>(std::floor((hi[k] + r) / cell));
      }
      for (int64_t x = a[0]; x <= b[0]; ++x)
        for (int64_t y = a[1]; y <= b[1]; ++y)
          for (int64_t z = a[2]; z <= b[2]; ++z) entries.emplace_back(key(level, x, y, z), i);
    }
    std::sort(entries.begin(), entries.end());
    tris_.resize(entries.size());
    for (size_t j = 0; j < entries.size(); ++j) {
      tris_[j] = entries[j].second;
      auto& range = cells_[entries[j].first];
      if (j == 0 || entries[j].first != entries[j - 1].first) range.first = static_cast<uint32_t>(j);
      range.second = static_cast<uint32_t>(j + 1);
    }
  }

  // Triangles that can take part in the search of the point, in label order.
  void candidates(const double* p, std::vector<int32_t>& out) const {
    out.assign(always_.begin(), always_.end());
    bool finite = true;
    for (int k = 0; k < 3; ++k) finite = finite && std::isfinite(p[k]) && std::fabs(p[k]) < 1e12;
    if (finite) {
      double cell = base_;
      for (int level = 0; level < kLevels; ++level, cell *= 2.0) {
        if (!used_[level]) continue;
        const auto it = cells_.find(key(level, static_cast<int64_t>(std::floor(p[0] / cell)),
                                        static_cast<int64_t>(std::floor(p[1] / cell)),
                                        static_cast<int64_t>(std::floor(p[2] / cell))));
        if (it == cells_.end()) continue;
        out.insert(out.end(), tris_.begin() + it->second.first, tris_.begin() + it->second.second);
      }
    }
    // Cells that share a folded key can list a triangle twice.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

 private:
  static constexpr int kLevels = 40;
  static uint64_t key(int level, int64_t x, int64_t y, int64_t z) {
    // Cell coordinates folded to 19 bits each; cells sharing a key only add candidates.
    auto f = [](int64_t v) { return static_cast<uint64_t>(v) & 0x7FFFF; };
    return f(x) | f(y) << 19 | f(z) << 38 | static_cast<uint64_t>(level) << 57;
  }

  double base_ = 1.0;
  bool used_[kLevels] = {};
  std::vector<int32_t> tris_;
  std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>> cells_;
  std::vector<int32_t> always_;
};

bool hasCorner(const iTetEP* t, const iNodeP* n) {
  return t->corner[0] == n || t->corner[1] == n || t->corner[2] == n || t->corner[3] == n;
}

}  // namespace

bool wpIfaceVisit(const iNodeP* v, const bdTriEP* t, WpIfaceSearch& s) {
  const double me = t->maxEdge;
  double d = 10000.0;
  for (const iNodeP* c : t->corner) {
    const double dx = c->x - v->x, dy = c->y - v->y, dz = c->z - v->z;
    if (std::fabs(dx) > 2.0 * me || std::fabs(dy) > 2.0 * me || std::fabs(dz) > 2.0 * me) continue;
    const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (dist < 2e-6) {
      s.taken = t;
      return true;
    }
    if (dist < d) d = dist;
  }
  if (d > me) return false;
  const double p[3] = {v->x, v->y, v->z};
  const double e = (t->centroid[0] - p[0]) * t->normal[0] + (t->centroid[1] - p[1]) * t->normal[1] +
                   (t->centroid[2] - p[2]) * t->normal[2];
  const double f = std::fabs(e);
  if (f > 0.25 * me) return false;
  if (f > 0.25 * t->thickness && t->thickness > 1e-5) return false;
  const double q[3] = {p[0] + e * t->normal[0], p[1] + e * t->normal[1], p[2] + e * t->normal[2]};
  if (!point_in_triangle(q, t)) return false;
  if (f < s.best) {
    s.best = f;
    s.bestTri = t;
    if (f < 1e-5) return true;
  }
  return false;
}

iTetEP* wpIfaceLinkTet(const iNodeP* v, const WpIfaceSearch& s) {
  const bdTriEP* t = s.taken ? s.taken : s.bestTri;
  if (!t) return nullptr;
  if (!s.taken && s.best > 1e-5) {
    for (int32_t k = 0; k < v->bdTriCount; ++k) {
      const bdTriEP* own = v->bdTris[k];
      if ((own->maxEdge > 1e-5 && s.best > 0.25 * own->maxEdge) ||
          (own->thickness > 0.0001 && s.best > 0.25 * own->thickness))
        return nullptr;
    }
  }
  const iNodeP* c0 = t->corner[0];
  for (int32_t k = 0; k < c0->tetCount; ++k) {
    iTetEP* x = c0->tets[k];
    if (x && x->state >= WP_ACTIVE && hasCorner(x, t->corner[1]) && hasCorner(x, t->corner[2]))
      return x;
  }
  return nullptr;
}

void wpIfaceTargets(const bdMesh* nodesSide, const bdMesh* elementsSide,
                    std::vector<iTetEP*>& out) {
  const int32_t n = nodesSide->nodeCount;
  out.assign(static_cast<size_t>(n), nullptr);
  if (elementsSide->triCount == 0) return;
  const TriangleGrid grid(elementsSide);
  // The searches only read the meshes: one node per iteration, in any order.
#pragma omp parallel
  {
    std::vector<int32_t> cand;
#pragma omp for schedule(dynamic, 64)
    for (int32_t i = 0; i < n; ++i) {
      const iNodeP* v = nodesSide->nodes[i];
      if (!v || v->state < WP_ACTIVE) continue;
      const double p[3] = {v->x, v->y, v->z};
      grid.candidates(p, cand);
      WpIfaceSearch s;
      for (int32_t j : cand)
        if (wpIfaceVisit(v, elementsSide->tris[j], s)) break;
      out[i] = wpIfaceLinkTet(v, s);
    }
  }
}

void wpIfaceAppend(wpMesh* model, const bdMesh* nodesSide, const std::vector<iTetEP*>& targets) {
  size_t linked = 0;
  for (iTetEP* x : targets)
    if (x) ++linked;
  if (linked == 0) return;
  // The link arrays grow to hold every link this call can add.
  const size_t room = static_cast<size_t>(model->linkCount) + linked;
  auto* nodes = static_cast<iNodeP**>(std::realloc(model->linkNodes, room * sizeof(iNodeP*)));
  if (nodes) model->linkNodes = nodes;
  auto* tets = static_cast<iTetEP**>(std::realloc(model->linkTets, room * sizeof(iTetEP*)));
  if (tets) model->linkTets = tets;
  if (!nodes || !tets)
    wpAllocationFailed("the links between the part and its inserts or second shot");
  const bool bothBodies = wpGlobals.inserts && wpGlobals.secondShot;
  for (int32_t i = 0; i < nodesSide->nodeCount; ++i) {
    iNodeP* v = nodesSide->nodes[i];
    iTetEP* x = targets[i];
    if (!v || !x || v->state < WP_ACTIVE) continue;
    if (bothBodies) {
      if (v->state == WP_IFACE_PARTNER || v->state == WP_IFACE_NODE) continue;
      bool cornerIsNode = false;
      for (const iNodeP* c : x->corner) cornerIsNode = cornerIsNode || c->state == WP_IFACE_NODE;
      if (cornerIsNode) continue;
    }
    model->linkNodes[model->linkCount] = v;
    model->linkTets[model->linkCount] = x;
    ++model->linkCount;
    v->state = WP_IFACE_NODE;
    for (iNodeP* c : x->corner) c->state = WP_IFACE_PARTNER;
  }
}

void match_interfaces(wpMesh* model, bdMesh* nodesSide, bdMesh* elementsSide) {
  if (!model || !nodesSide || !elementsSide) return;
  std::vector<iTetEP*> targets;
  wpIfaceTargets(nodesSide, elementsSide, targets);
  wpIfaceAppend(model, nodesSide, targets);
}

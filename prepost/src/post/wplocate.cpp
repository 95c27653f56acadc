// Point location in the coarse mesh and the transfer of activity states to it.
#include "post/wplocate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpmeshwalk.h"
#include "model/wpstop.h"
#include "model/wpvec.h"
#include "prepost/wpglobals.h"
#include "prepost/wptetorder.h"
#include "shell/msgvw.h"

namespace {

constexpr int kRecordSize = 7;

// Corners of face k, the face opposite corner k.
constexpr int kFaceCorners[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

// Mark word of a coarse tetrahedron: listed in a ring, and visited by the region walk.
constexpr int32_t kInRing = -1;
constexpr int32_t kVisited = 1;

[[noreturn]] void outOfMemory() {
  msgPutSimple(kMsgWpOrderNoMemory, nullptr, 0, nullptr);
  wpStopRun();
}

const double* xyz(const iNodeP* n) {
  return &n->x;
}

bool complete(const iTetEP* t) {
  return t->corner[0] && t->corner[1] && t->corner[2] && t->corner[3];
}

// Buckets of a regular grid over the coarse tetrahedra: each cell lists, in label order, every
// tetrahedron whose bounding box widened by the last-resort tolerance meets it. A point can lie
// in a tetrahedron (within either tolerance) only if that tetrahedron is listed in the point's
// cell, so testing the cell's list in order finds the same first tetrahedron as testing all of
// them in label order.
class CoarseGrid {
 public:
  explicit CoarseGrid(const wpMesh* coarse) : coarse_(coarse) {
    const int32_t n = coarse->tets ? coarse->maxTetENumber : 0;
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    double meanExtent[3] = {0, 0, 0};
    int64_t boxes = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double* r = record(i);
      if (!r) continue;
      ++boxes;
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], r[1 + 2 * a] - kMargin);
        hi[a] = std::max(hi[a], r[2 + 2 * a] + kMargin);
        meanExtent[a] += r[2 + 2 * a] - r[1 + 2 * a] + 2 * kMargin;
      }
    }
    if (boxes == 0) return;
    // Cells about the size of a mean tetrahedron box, at most a few per tetrahedron.
    double cell[3];
    double cells = 1.0;
    for (int a = 0; a < 3; ++a) {
      cell[a] = meanExtent[a] / static_cast<double>(boxes);
      cells *= std::max(1.0, std::ceil((hi[a] - lo[a]) / cell[a]));
    }
    const double limit = 4.0 * static_cast<double>(boxes) + 64.0;
    if (cells > limit) {
      const double grow = std::cbrt(cells / limit);
      for (double& c : cell) c *= grow;
    }
    for (int a = 0; a < 3; ++a) {
      lo_[a] = lo[a];
      hi_[a] = hi[a];
      cell_[a] = cell[a];
      dims_[a] = static_cast<int32_t>(
          std::clamp(std::ceil((hi[a] - lo[a]) / cell[a]), 1.0, static_cast<double>(1 << 20)));
    }
    // Tetrahedra far larger than the cells would be listed in very many of them: one cell
    // holding every tetrahedron (the plain scan in label order) is then the better index.
    if (entries() > 32 * boxes + 1024) {
      for (int a = 0; a < 3; ++a) {
        cell_[a] = hi[a] - lo[a];
        dims_[a] = 1;
      }
    }
    const int64_t total = static_cast<int64_t>(dims_[0]) * dims_[1] * dims_[2];
    start_.assign(static_cast<size_t>(total) + 1, 0);
    // Counts, then the lists in label order.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<int64_t> fill;
      if (pass == 1) {
        for (size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        items_.resize(static_cast<size_t>(start_.back()));
        fill.assign(start_.begin(), start_.end() - 1);
      }
      for (int32_t i = 0; i < n; ++i) {
        const double* r = record(i);
        if (!r) continue;
        int32_t c0[3], c1[3];
        cellRange(r, c0, c1);
        for (int32_t z = c0[2]; z <= c1[2]; ++z)
          for (int32_t y = c0[1]; y <= c1[1]; ++y)
            for (int32_t x = c0[0]; x <= c1[0]; ++x) {
              const int64_t c = index(x, y, z);
              if (pass == 0)
                ++start_[static_cast<size_t>(c) + 1];
              else
                items_[static_cast<size_t>(fill[static_cast<size_t>(c)]++)] = i;
            }
      }
    }
  }

  // The first listed tetrahedron, in label order, that contains p within tolerance t.
  iTetEP* find(const double* p, double t) const {
    if (start_.empty()) return nullptr;
    int32_t c[3];
    for (int a = 0; a < 3; ++a) {
      if (!(p[a] >= lo_[a] && p[a] <= hi_[a])) return nullptr;
      c[a] = cellOf(a, p[a]);
    }
    const int64_t cell = index(c[0], c[1], c[2]);
    for (int64_t k = start_[static_cast<size_t>(cell)]; k < start_[static_cast<size_t>(cell) + 1];
         ++k) {
      iTetEP* tet = coarse_->tets[items_[static_cast<size_t>(k)]];
      if (point_in_tet(p, t, tet)) return tet;
    }
    return nullptr;
  }

 private:
  static constexpr double kMargin = kWpLastResortTolerance;

  // The cells that the widened box of a volume-and-box record meets, per axis.
  void cellRange(const double* r, int32_t* c0, int32_t* c1) const {
    for (int a = 0; a < 3; ++a) {
      c0[a] = cellOf(a, r[1 + 2 * a] - kMargin);
      c1[a] = cellOf(a, r[2 + 2 * a] + kMargin);
    }
  }
  // Entries the lists would hold with the current cells.
  int64_t entries() const {
    int64_t sum = 0;
    for (int32_t i = 0; i < coarse_->maxTetENumber; ++i) {
      const double* r = record(i);
      if (!r) continue;
      int32_t c0[3], c1[3];
      cellRange(r, c0, c1);
      sum += static_cast<int64_t>(c1[0] - c0[0] + 1) * (c1[1] - c0[1] + 1) * (c1[2] - c0[2] + 1);
    }
    return sum;
  }
  const double* record(int32_t i) const {
    const iTetEP* t = coarse_->tets[i];
    return t ? t->result : nullptr;
  }
  int32_t cellOf(int a, double v) const {
    const double c = std::floor((v - lo_[a]) / cell_[a]);
    return static_cast<int32_t>(std::clamp(c, 0.0, static_cast<double>(dims_[a] - 1)));
  }
  int64_t index(int32_t x, int32_t y, int32_t z) const {
    return (static_cast<int64_t>(z) * dims_[1] + y) * dims_[0] + x;
  }

  const wpMesh* coarse_;
  double lo_[3] = {}, hi_[3] = {}, cell_[3] = {1, 1, 1};
  int32_t dims_[3] = {1, 1, 1};
  std::vector<int64_t> start_;
  std::vector<int32_t> items_;
};

// The coarse tetrahedra around a candidate, in the order the rings list them.
class Rings {
 public:
  // Ring 1: every tetrahedron at a corner of the candidate. Ring 2: every tetrahedron at a
  // corner of a ring-1 tetrahedron that is not in ring 1.
  iTetEP* find(const double* p, const iTetEP* candidate) {
    iTetEP* hit = nullptr;
    for (const iNodeP* c : candidate->corner) collect(c, ring1_);
    hit = test(p, ring1_);
    if (!hit) {
      for (const iTetEP* t : ring1_)
        for (const iNodeP* c : t->corner) collect(c, ring2_);
      hit = test(p, ring2_);
    }
    for (auto* list : {&ring1_, &ring2_}) {
      for (iTetEP* t : *list) t->locatedCount = 0;
      list->clear();
    }
    return hit;
  }

 private:
  static void collect(const iNodeP* node, std::vector<iTetEP*>& list) {
    if (!node) return;
    for (int32_t k = 0; k < node->tetCount; ++k) {
      iTetEP* t = node->tets[k];
      if (!t || t->locatedCount == kInRing) continue;
      t->locatedCount = kInRing;
      list.push_back(t);
    }
  }
  static iTetEP* test(const double* p, const std::vector<iTetEP*>& list) {
    for (iTetEP* t : list)
      if (t->result && point_in_tet(p, kWpLocateTolerance, t)) return t;
    return nullptr;
  }

  std::vector<iTetEP*> ring1_, ring2_;
};

// Locates a node reached with a candidate: the candidate, its two rings, then the grid with
// the last-resort tolerance. Without a hit the node keeps the candidate and the flag -1.
void locateReached(iNodeP* n, const CoarseGrid& grid, Rings& rings) {
  const double* p = xyz(n);
  const iTetEP* candidate = n->enclosingTet;
  iTetEP* hit = nullptr;
  if (candidate && candidate->result && point_in_tet(p, kWpLocateTolerance, candidate))
    hit = const_cast<iTetEP*>(candidate);
  if (!hit && candidate) hit = rings.find(p, candidate);
  if (!hit) hit = grid.find(p, kWpLastResortTolerance);
  if (hit) {
    n->enclosingTet = hit;
    n->mark = 1;
  }
}

void locate(wpMesh* model, wpMesh* coarse) {
  wpForEachNode(model, [](iNodeP* n) {
    n->mark = 0;
    n->enclosingTet = nullptr;
    if (n->tetCount <= 0) n->state = WP_NO_ELEMENT;
    if (n->state == WP_INACTIVE || n->state == WP_NO_ELEMENT) n->mark = 1;
  });
  wpForEachTet(coarse, [](iTetEP* t) {
    t->locatedCount = 0;
    tet_volume_and_box(t);
  });
  const CoarseGrid grid(coarse);
  Rings rings;
  std::vector<iNodeP*> front, next;
  const auto spread = [&](iNodeP* seed) {
    iTetEP* hit = grid.find(xyz(seed), kWpLocateTolerance);
    if (!hit) return;
    seed->enclosingTet = hit;
    seed->mark = 1;
    front.assign(1, seed);
    while (!front.empty()) {
      next.clear();
      for (const iNodeP* f : front)
        for (int32_t k = 0; k < f->tetCount; ++k) {
          const iTetEP* t = f->tets[k];
          if (!t) continue;
          for (iNodeP* c : t->corner) {
            if (!c || c->mark != 0) continue;
            c->mark = -1;
            c->enclosingTet = f->enclosingTet;
            next.push_back(c);
          }
        }
      for (iNodeP* n : next) locateReached(n, grid, rings);
      front.swap(next);
    }
  };
  // Seeds inside the model first: a node on its surface may lie just outside the coarse mesh.
  wpForEachNode(model, [&](iNodeP* seed) {
    if (seed->mark != 1 && !node_on_free_face(seed)) spread(seed);
  });
  // A body without an inner node (one layer of tetrahedra) is reached from its surface nodes,
  // else it would have no displacements at all.
  wpForEachNode(model, [&](iNodeP* seed) {
    if (seed->mark == 0) spread(seed);
  });
}

// Region by region: the majority state of the located nodes' tetrahedra, else of the corner
// nodes.
void transferByRegions(wpMesh* coarse) {
  std::vector<iTetEP*> region;
  wpForEachTet(coarse, [&](iTetEP* start) {
    if (start->locatedCount == kVisited) return;
    region.assign(1, start);
    start->locatedCount = kVisited;
    for (size_t k = 0; k < region.size(); ++k)
      for (iTetEP* nb : region[k]->neighbour)
        if (nb && nb->locatedCount != kVisited) {
          nb->locatedCount = kVisited;
          region.push_back(nb);
        }
    int64_t m[6] = {};
    auto count = [&m](int32_t state) {
      if (state >= WP_ACTIVE && state <= WP_SECOND_SHOT) ++m[state];
    };
    for (const iTetEP* t : region) count(t->state);
    if (m[WP_ACTIVE] == 0 && m[WP_INSERT] == 0 && m[WP_SECOND_SHOT] == 0) {
      std::printf(" I am in 0 0 0. \n");
      for (const iTetEP* t : region)
        for (const iNodeP* c : t->corner)
          if (c) count(c->state);
    }
    const int64_t m3 = m[WP_ACTIVE], m4 = m[WP_INSERT], m5 = m[WP_SECOND_SHOT];
    const int32_t state = m3 >= m4 && m3 >= m5 ? WP_ACTIVE : m4 >= m5 ? WP_INSERT : WP_SECOND_SHOT;
    for (iTetEP* t : region) {
      t->state = state;
      for (iNodeP* c : t->corner)
        if (c) c->state = state;
    }
  });
}

}  // namespace

double tet_signed_volume(const double* a, const double* b, const double* c, const double* d) {
  double u[3], v[3], w[3], x[3];
  vector_difference(d, a, u, 3);
  vector_difference(d, b, v, 3);
  vector_difference(d, c, w, 3);
  cross_product(v, w, x);
  return (u[0] * x[0] + u[1] * x[1] + u[2] * x[2]) / 6.0;
}

void tet_volume_and_box(iTetEP* t) {
  if (!complete(t)) return;
  if (!t->result) {
    t->result = static_cast<double*>(std::calloc(kRecordSize, sizeof(double)));
    if (!t->result) outOfMemory();
  }
  double* r = t->result;
  const iNodeP* const* c = t->corner;
  r[WP_TET_VOLUME] = tet_signed_volume(xyz(c[0]), xyz(c[1]), xyz(c[2]), xyz(c[3]));
  for (int a = 0; a < 3; ++a) {
    double lo = xyz(c[0])[a], hi = lo;
    for (int k = 1; k < 4; ++k) {
      lo = std::min(lo, xyz(c[k])[a]);
      hi = std::max(hi, xyz(c[k])[a]);
    }
    r[1 + 2 * a] = lo;
    r[2 + 2 * a] = hi;
  }
  if (r[WP_TET_VOLUME] < 0.0) std::printf(" tetEP->tetraNumber %d \n", t->tetraNumber);
}

void tet_barycentric(const double* p, double* out, const iTetEP* t) {
  const double* c0 = xyz(t->corner[0]);
  const double* c1 = xyz(t->corner[1]);
  const double* c2 = xyz(t->corner[2]);
  const double* c3 = xyz(t->corner[3]);
  const double V = tet_signed_volume(c0, c1, c2, c3);
  out[0] = tet_signed_volume(c1, c3, c2, p) / V;
  out[1] = tet_signed_volume(c0, c2, c3, p) / V;
  out[2] = tet_signed_volume(c0, c3, c1, p) / V;
  out[3] = tet_signed_volume(c0, c1, c2, p) / V;
}

int point_in_tet(const double* p, double t, const iTetEP* tet) {
  const double* r = tet->result;
  // Written so that a coordinate that is not a number fails every test.
  for (int a = 0; a < 3; ++a)
    if (!(p[a] >= r[1 + 2 * a] - t && p[a] <= r[2 + 2 * a] + t)) return 0;
  const double V = r[WP_TET_VOLUME];
  // A flat tetrahedron would pass a point of its plane whose coordinates in it are not
  // numbers; an inverted one holds no point either.
  if (!(V > 0.0)) return 0;
  const double lo = -V * t;
  const double hi = V + V * t;
  const double* c0 = xyz(tet->corner[0]);
  const double* c1 = xyz(tet->corner[1]);
  const double* c2 = xyz(tet->corner[2]);
  const double* c3 = xyz(tet->corner[3]);
  const double parts[4] = {tet_signed_volume(c1, c3, c2, p), tet_signed_volume(c0, c2, c3, p),
                           tet_signed_volume(c0, c3, c1, p), tet_signed_volume(c0, c1, c2, p)};
  for (double v : parts)
    if (!(v >= lo && v <= hi)) return 0;
  return 1;
}

int node_on_free_face(const iNodeP* node) {
  for (int32_t k = 0; k < node->tetCount; ++k) {
    const iTetEP* t = node->tets ? node->tets[k] : nullptr;
    if (!t) continue;
    for (int face = 0; face < 4; ++face) {
      if (t->neighbour[face]) continue;
      for (int j : kFaceCorners[face])
        if (t->corner[j] == node) return 1;
    }
  }
  return 0;
}

void locate_nodes_in_coarse_tets(wpMesh* model, wpMesh* coarse) {
  try {
    locate(model, coarse);
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
}

void transfer_activity_states(wpMesh* model, wpMesh* coarse) {
  if (!wpGlobals.inserts && !wpGlobals.secondShot) {
    wpForEachTet(coarse, [](iTetEP* t) { t->state = WP_ACTIVE; });
    wpForEachNode(coarse,
                  [](iNodeP* n) { n->state = n->tetCount > 0 ? WP_ACTIVE : WP_NO_ELEMENT; });
    return;
  }
  wpForEachTet(coarse, [](iTetEP* t) {
    t->state = WP_UNSET;
    t->locatedCount = 0;
  });
  wpForEachNode(coarse, [](iNodeP* n) { n->state = n->tetCount > 0 ? WP_UNSET : WP_NO_ELEMENT; });
  wpForEachNode(model, [](const iNodeP* n) {
    iTetEP* t = n->enclosingTet;
    if (!t || n->state < WP_ACTIVE || n->state > WP_SECOND_SHOT) return;
    t->state = n->state;
    for (iNodeP* c : t->corner)
      if (c) c->state = n->state;
  });
  try {
    transferByRegions(coarse);
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
}

// The tetrahedral mesh check: the shape and the face neighbours of every tetrahedron; and the
// check of the values that the engine input takes from the study.
#include "prerun/wpcheck.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpstop.h"
#include "model/wptopo.h"
#include "model/wpworkarray.h"
#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"
#include "prerun/wpcheck_internal.h"
#include "prerun/wploads.h"

namespace {

// Corners (p, r, q) of face k, the face opposite corner k.
constexpr int kFaceCorners[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

[[noreturn]] void invalidMesh(const iTetEP* x, const iTetEP* held, const iTetEP* y, const iNodeP* p,
                              const iNodeP* r, const iNodeP* q, const char* end) {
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
        if (x->neighbour[k] && x->neighbour[k] != y)
          invalidMesh(x, x->neighbour[k], y, p, r, q, " !");
        if (y->neighbour[face] && y->neighbour[face] != x)
          invalidMesh(x, y->neighbour[face], y, p, r, q, ".");
        x->neighbour[k] = y;
        y->neighbour[face] = x;
      }
    }
  }
}

// A pair (node, tetrahedron) as a 64-bit value whose sum over many pairs stands for their set.
uint64_t pairHash(const void* node, const void* tet) {
  uint64_t h =
      reinterpret_cast<uintptr_t>(node) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(tet);
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

// The tetrahedra of a model (indices into its array, in order) with their corners as node
// indices (label - 1) in increasing order, taken in one pass over the tetrahedra together with
// the shape check.
struct CornerTable {
  int32_t rows = 0;
  WpWorkArray<int32_t> tet;     // the model's tetrahedron of each row; empty where row = index
  WpWorkArray<int32_t> node;    // 4 per row in increasing order; -1 for a missing corner
  WpWorkArray<uint8_t> slot;    // per row: the corner slot of the 4 values, 2 bits each
  int32_t firstBadShape = 0;  // model index of the first unsound shape, or the array size
  bool indexed = true;        // every corner is the model's node of its label
  bool empty = true;          // no neighbour slot filled, no corner repeated
  int64_t corners = 0;        // corners present
  uint64_t pairs = 0;         // sum of pairHash(corner, tetrahedron)

  int32_t index(int32_t row) const { return tet.empty() ? row : tet[static_cast<size_t>(row)]; }
};

// Rows ahead whose corner nodes are fetched early.
constexpr int32_t kAhead = 8;

CornerTable cornerTable(const wpMesh* model) {
  const int32_t tets = model->maxTetENumber;
  CornerTable c;
  int32_t rows = 0;
  for (int32_t i = 0; i < tets; ++i) rows += model->tets[i] != nullptr;
  if (rows < tets) {
    c.tet = WpWorkArray<int32_t>(static_cast<size_t>(rows));
    for (int32_t i = 0, r = 0; i < tets; ++i)
      if (model->tets[i]) c.tet[static_cast<size_t>(r++)] = i;
  }
  c.rows = rows;
  c.node = WpWorkArray<int32_t>(4 * static_cast<size_t>(rows));
  c.slot = WpWorkArray<uint8_t>(static_cast<size_t>(rows));
  int32_t firstBad = tets;
  int64_t corners = 0;
  uint64_t pairs = 0;
  bool indexed = true, empty = true;
#pragma omp parallel for reduction(min : firstBad) reduction(+ : corners, pairs) \
    reduction(&& : indexed, empty) schedule(static)
  for (int32_t r = 0; r < rows; ++r) {
    // The corners of a later row on their way: the nodes of an unstructured mesh lie anywhere.
    if (r + kAhead < rows) {
      const iTetEP* later = model->tets[c.index(r + kAhead)];
      for (const iNodeP* n : later->corner) __builtin_prefetch(n);
    }
    const iTetEP* t = model->tets[c.index(r)];
    if (!shapeSound(t)) firstBad = std::min(firstBad, c.index(r));
    int32_t s[4] = {-1, -1, -1, -1};
    for (int k = 0; k < 4; ++k) {
      if (t->neighbour[k]) empty = false;
      const iNodeP* n = t->corner[k];
      if (!n) continue;
      for (int m = 0; m < k; ++m)
        if (t->corner[m] == n) empty = false;  // a repeated corner: leave it to the walk
      ++corners;
      pairs += pairHash(n, t);
      if (wpNodeOf(model, n->label) == n)
        s[k] = n->label - 1;
      else
        indexed = false;
    }
    // Sorted, with the slots they come from.
    int at[4] = {0, 1, 2, 3};
    auto order = [&s, &at](int i, int j) {
      if (s[i] > s[j]) {
        std::swap(s[i], s[j]);
        std::swap(at[i], at[j]);
      }
    };
    order(0, 1);
    order(2, 3);
    order(0, 2);
    order(1, 3);
    order(1, 2);
    std::copy(s, s + 4, &c.node[4 * static_cast<size_t>(r)]);
    c.slot[static_cast<size_t>(r)] =
        static_cast<uint8_t>(at[0] | at[1] << 2 | at[2] << 4 | at[3] << 6);
  }
  c.firstBadShape = firstBad;
  c.indexed = indexed;
  c.empty = empty;
  c.corners = corners;
  c.pairs = pairs;
  return c;
}

// Whether the node lists hold each tetrahedron once at each of its corners and nothing else:
// the same count and the same sum of pair values as the corners of the table.
bool listsMatch(const wpMesh* model, const CornerTable& c) {
  int64_t listed = 0;
  uint64_t pairs = 0;
  const int32_t nodes = model->maxNodeNumber;
#pragma omp parallel for reduction(+ : listed, pairs) schedule(static)
  for (int32_t l = 0; l < nodes; ++l) {
    const iNodeP* n = model->nodes[l];
    if (!n) continue;
    listed += n->tetCount;
    for (int32_t m = 0; m < n->tetCount; ++m) pairs += pairHash(n, n->tets[m]);
  }
  return listed == c.corners && pairs == c.pairs;
}

// Calls face(half, a, b, c) for each face of the table's rows whose smallest corner a lies in
// [from, to), half = 4 * row + face, with its other corners b < c. Of the faces of a row, the
// one opposite the smallest corner belongs to the second smallest, the other three to the
// smallest; faces with a missing corner are left out.
template <class Face>
void forEachFace(const CornerTable& c, int32_t from, int32_t to, Face face) {
  for (int32_t r = 0; r < c.rows; ++r) {
    const int32_t* s = &c.node[4 * static_cast<size_t>(r)];
    const bool first = s[0] >= from && s[0] < to, second = s[1] >= from && s[1] < to;
    if (!first && !second) continue;
    const unsigned slot = c.slot[static_cast<size_t>(r)];
    auto half = [r, slot](int i) { return 4 * r + static_cast<int32_t>(slot >> (2 * i) & 3); };
    if (s[0] >= 0) {
      if (first) {
        face(half(1), s[0], s[2], s[3]);
        face(half(2), s[0], s[1], s[3]);
        face(half(3), s[0], s[1], s[2]);
      }
      if (second) face(half(0), s[1], s[2], s[3]);
    } else if (s[1] >= 0 && second) {
      face(half(0), s[1], s[2], s[3]);  // the only face with all its corners
    }
  }
}

// One face of a tetrahedron in the bucket of its smallest corner: the other two corners in
// increasing order, and 4 * row + face.
struct FaceKey {
  int32_t b, c, half;
};

// Faces sorted at a time (12 MB): the buckets are made and paired in parts of about this many.
constexpr int32_t kPartFaces = 1 << 20;
// Buckets paired by a thread at a time, and the stages of fetching ahead of the pairing.
constexpr int32_t kPairChunk = 1024;
constexpr int32_t kPairStages = 3;

// The face neighbours of the list walk found by sorting: each face (three corners) belongs to
// its smallest corner index, the faces of a node are put in one bucket, and in each bucket the
// faces with the same other two corners are one face. Works on the table's indices: no record
// is read, and the two slots of a pair are written when the pair is found. The buckets are made
// for a part of the nodes at a time (to bound the memory), each thread filling those of its own
// range of the part. The slots start empty and a free face leaves its slot so; a face of three
// or more tetrahedra gives false, with every slot empty again.
bool pairFacesBySorting(wpMesh* model, const CornerTable& c, int32_t partFaces) {
  const int32_t rows = c.rows;
  const int32_t nodes = model->maxNodeNumber;

  // The start of each node's bucket among all faces: counts by smallest corner, then sums.
  WpWorkArray<int32_t> start(static_cast<size_t>(nodes) + 1);
#pragma omp parallel
  {
    const int threads = omp_get_num_threads(), me = omp_get_thread_num();
    const int32_t from = static_cast<int32_t>(int64_t{nodes} * me / threads);
    const int32_t to = static_cast<int32_t>(int64_t{nodes} * (me + 1) / threads);
    forEachFace(c, from, to, [&](int32_t, int32_t a, int32_t, int32_t) { ++start[a + 1]; });
  }
  int32_t largest = 0;
  for (int32_t l = 0; l < nodes; ++l) {
    largest = std::max(largest, start[l + 1]);
    start[l + 1] += start[l];
  }

  const int32_t room = std::max(partFaces, largest);
  WpWorkArray<FaceKey> keys(static_cast<size_t>(std::min(room, start[static_cast<size_t>(nodes)])));
  WpWorkArray<int32_t> next(static_cast<size_t>(nodes));  // fill position in a bucket
  // The slots start empty (the caller saw to it): a pair fills the two of its half faces, each
  // half face being in one bucket only.
  const auto slotOf = [&](int32_t half) -> iTetEP*& {
    return model->tets[c.index(half / 4)]->neighbour[half % 4];
  };
  bool sound = true;
  for (int32_t first = 0; first < nodes && sound;) {
    // The part: the nodes from `first` on whose buckets fit together.
    const int32_t base = start[first];
    int32_t last = static_cast<int32_t>(
        std::upper_bound(start.begin() + first + 1, start.end(), int64_t{base} + room) -
        start.begin() - 1);
    last = std::max(last, first + 1);
#pragma omp parallel
    {
      const int threads = omp_get_num_threads(), me = omp_get_thread_num();
      const int32_t from = first + static_cast<int32_t>(int64_t{last - first} * me / threads);
      const int32_t to = first + static_cast<int32_t>(int64_t{last - first} * (me + 1) / threads);
      for (int32_t l = from; l < to; ++l) next[l] = start[l] - base;
      forEachFace(c, from, to, [&](int32_t half, int32_t a, int32_t b, int32_t d) {
        keys[next[a]++] = {b, d, half};
      });
    }
    // In each bucket, equal other corners pair two half faces. The records whose slots a
    // bucket fills lie anywhere in an unstructured mesh: their slots are fetched in stages
    // over the buckets that follow it (the row's tetrahedron index, its slot in the model,
    // the record), so that a bucket is paired with its records at hand.
    const auto bucket = [&](int32_t l) {
      return std::pair<FaceKey*, FaceKey*>(keys.begin() + (start[l] - base),
                                           keys.begin() + (start[l + 1] - base));
    };
    const int32_t chunks = (last - first + kPairChunk - 1) / kPairChunk;
#pragma omp parallel for reduction(&& : sound) schedule(dynamic, 1)
    for (int32_t k = 0; k < chunks; ++k) {
      const int32_t from = first + k * kPairChunk, to = std::min(last, from + kPairChunk);
      for (int32_t l = from; l < to + kPairStages; ++l) {
        if (l < to) {
          const auto [begin, end] = bucket(l);
          if (end - begin >= 2)
            std::sort(begin, end, [](const FaceKey& x, const FaceKey& y) {
              return x.b != y.b ? x.b < y.b : x.c != y.c ? x.c < y.c : x.half < y.half;
            });
          if (!c.tet.empty())
            for (const FaceKey* f = begin; f < end; ++f)
              __builtin_prefetch(&c.tet[static_cast<size_t>(f->half / 4)]);
        }
        if (const int32_t m = l - 1; m >= from && m < to) {
          const auto [begin, end] = bucket(m);
          for (const FaceKey* f = begin; f < end; ++f)
            __builtin_prefetch(&model->tets[c.index(f->half / 4)]);
        }
        if (const int32_t m = l - 2; m >= from && m < to) {
          const auto [begin, end] = bucket(m);
          for (const FaceKey* f = begin; f < end; ++f)
            __builtin_prefetch(&slotOf(f->half), 1);
        }
        const int32_t m = l - kPairStages;
        if (m < from || m >= to) continue;
        const auto [begin, end] = bucket(m);
        if (end - begin < 2) continue;
        for (FaceKey* i = begin; i < end;) {
          FaceKey* j = i + 1;
          while (j < end && j->b == i->b && j->c == i->c) ++j;
          if (j - i == 2) {
            slotOf(i[0].half) = model->tets[c.index(i[1].half / 4)];
            slotOf(i[1].half) = model->tets[c.index(i[0].half / 4)];
          } else if (j - i > 2) {
            sound = false;
          }
          i = j;
        }
      }
    }
    first = last;
  }
  if (sound) return true;
  // Back to the empty slots the caller had.
#pragma omp parallel for schedule(static)
  for (int32_t r = 0; r < rows; ++r)
    for (iTetEP*& y : model->tets[c.index(r)]->neighbour) y = nullptr;
  return false;
}

}  // namespace

void check_tet_mesh(wpMesh* model) {
  wpCheckTetMeshInParts(model, kPartFaces);
}

void wpCheckTetMeshInParts(wpMesh* model, int32_t partFaces) {
  if (!model || !model->tets) return;
  const int32_t tets = model->maxTetENumber;
  if (tets <= std::numeric_limits<int32_t>::max() / 4) {
    // The shapes first, in index order: the first bad one ends the run.
    const CornerTable corners = cornerTable(model);
    if (corners.firstBadShape < tets) checkShape(model->tets[corners.firstBadShape]);
    // A face of three tetrahedra: the walk finds it and names the tetrahedra as it meets them.
    if (corners.indexed && corners.empty && model->nodes && listsMatch(model, corners) &&
        pairFacesBySorting(model, corners, partFaces))
      return;
  } else {
    int32_t firstBad = tets;
#pragma omp parallel for reduction(min : firstBad) schedule(static)
    for (int32_t i = 0; i < tets; ++i)
      if (const iTetEP* t = model->tets[i]; t && !shapeSound(t)) firstBad = std::min(firstBad, i);
    if (firstBad < tets) checkShape(model->tets[firstBad]);
  }
  pairFacesByLists(model);
}

namespace {

bool isActive(const iNodeP* n) { return n && n->state >= WP_ACTIVE; }

// The values of the engine input that come from the study, checked before the file is opened:
// each must be a finite number in the engine's units, and the material constants must be in
// their range (the engine divides by them).
class ValueCheck {
 public:
  // A trial check only notes a failure (failed()) instead of ending the run.
  explicit ValueCheck(bool trial = false) : trial_(trial) {}
  bool failed() const { return failed_; }

  // `scale` converts to the engine's units.
  void finite(const std::string& entity, const char* what, double value, const char* unit,
              double scale = 1.0) {
    if (std::isfinite(value * scale)) return;
    if (trial_) {
      failed_ = true;
      return;
    }
    const std::string v = number(value);
    const char* strings[] = {entity.c_str(), what, v.c_str(), unit};
    wpFail(kMsgWpNotFinite, 4, strings);
  }
  void range(const std::string& entity, const char* what, double value, const char* unit,
             bool ok, const char* wanted) {
    if (ok) return;
    if (trial_) {
      failed_ = true;
      return;
    }
    const std::string v = number(value) + (unit[0] ? std::string(" ") + unit : "");
    const char* strings[] = {entity.c_str(), what, v.c_str(), wanted};
    wpFail(kMsgWpBadMaterial, 4, strings);
  }

 private:
  static std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }
  bool trial_;
  bool failed_ = false;
};

std::string labelled(const char* kind, int64_t label) { return kind + std::to_string(label); }

void checkMaterial(ValueCheck& c, const iTetEP* t, bool orthotropic) {
  const std::string tet = labelled("Tetrahedron ", t->tetraNumber);
  const int n = orthotropic ? 3 : 1;  // the isotropic card carries E1 and nu12 only
  for (int k = 0; k < n; ++k) {
    c.finite(tet, "the Young's modulus of its material", t->mat->E[k], "Pa", 1e-6);
    c.range(tet, "the Young's modulus of its material", t->mat->E[k], "Pa",
            t->mat->E[k] > 0.0,
            "above 0");
    c.finite(tet, "the Poisson's ratio of its material", t->mat->nu[k], "");
  }
  // Orthotropic constants have their own admissibility repair.
  if (!orthotropic)
    c.range(tet, "the Poisson's ratio of its material", t->mat->nu[0], "",
            t->mat->nu[0] > -1.0 && t->mat->nu[0] < 0.5, "above -1 and below 0.5");
  for (int k = 0; orthotropic && k < 3; ++k) {
    c.finite(tet, "the shear modulus of its material", t->mat->G[k], "Pa", 1e-6);
    for (int a = 0; a < 3; ++a) c.finite(tet, "its material axes", t->mat->orient[k][a], "");
  }
  c.finite(tet, "the density of its material", t->mat->density, "kg/m3", 1e-12);
}

void checkTet(ValueCheck& c, const iTetEP* t, bool orthotropic) {
  checkMaterial(c, t, orthotropic);
  const std::string tet = labelled("Tetrahedron ", t->tetraNumber);
  for (int k = 0; k < 4; ++k)
    for (int triple : {kWpTractionTriple, kWpPressureTriple})
      if (const double* v = wpFaceLoad(t, k, triple))
        for (int a = 0; a < 3; ++a) c.finite(tet, "a load on one of its faces", v[a], "Pa");
  if (const double* v = wpElementTraction(t))
    for (int a = 0; a < 3; ++a) c.finite(tet, "its volume load", v[a], "N/m3");
}

// Whether every value of a tetrahedron passes, without words.
bool tetValuesSound(const iTetEP* t, bool orthotropic) {
  const auto fin = [](double v, double scale) { return std::isfinite(v * scale); };
  const int n = orthotropic ? 3 : 1;
  for (int k = 0; k < n; ++k)
    if (!fin(t->mat->E[k], 1e-6) || !(t->mat->E[k] > 0.0) || !fin(t->mat->nu[k], 1.0))
      return false;
  if (!orthotropic && !(t->mat->nu[0] > -1.0 && t->mat->nu[0] < 0.5)) return false;
  for (int k = 0; orthotropic && k < 3; ++k) {
    if (!fin(t->mat->G[k], 1e-6)) return false;
    for (int a = 0; a < 3; ++a)
      if (!fin(t->mat->orient[k][a], 1.0)) return false;
  }
  if (!fin(t->mat->density, 1e-12)) return false;
  for (int k = 0; k < 4; ++k)
    for (int triple : {kWpTractionTriple, kWpPressureTriple})
      if (const double* v = wpFaceLoad(t, k, triple))
        for (int a = 0; a < 3; ++a)
          if (!fin(v[a], 1.0)) return false;
  if (const double* v = wpElementTraction(t))
    for (int a = 0; a < 3; ++a)
      if (!fin(v[a], 1.0)) return false;
  return true;
}

}  // namespace

void wpCheckEngineValues(const wpMesh* model, int axesCount, const double* axes, int setCount,
                         const double* sets) {
  ValueCheck c;
  const bool orthotropic = wpGlobals.residualStressModel || wpGlobals.secondShotData;
  // The tetrahedra in parallel; the first one in label order that fails is reported as the
  // walk in order would report it.
  const int32_t tets = model->maxTetENumber;
  int32_t firstBad = tets;
#pragma omp parallel for reduction(min : firstBad) schedule(static)
  for (int32_t i = 0; i < tets; ++i) {
    const iTetEP* t = model->tets[i];
    if (!t || t->state < WP_ACTIVE || t->order <= 0) continue;
    if (!tetValuesSound(t, orthotropic)) firstBad = std::min(firstBad, i);
  }
  if (firstBad < tets) checkTet(c, model->tets[firstBad], orthotropic);
  // The node loads likewise.
  const int32_t nodes = model->maxNodeNumber;
  int32_t firstBadNode = nodes;
#pragma omp parallel for reduction(min : firstBadNode) schedule(static, 4096)
  for (int32_t i = 0; i < nodes; ++i) {
    const iNodeP* n = model->nodes[i];
    if (!isActive(n) || !n->load) continue;
    for (int a = 0; a < 3; ++a)
      if (!std::isfinite(n->load[a])) firstBadNode = std::min(firstBadNode, i);
  }
  if (firstBadNode < nodes) {
    const iNodeP* n = model->nodes[firstBadNode];
    for (int a = 0; a < 3; ++a) c.finite(labelled("Node ", n->label), "its load", n->load[a], "N");
  }
  for (int s = 0; s < setCount; ++s)
    for (int k = 0; k < 6; ++k)
      c.finite(labelled("Constraint set ", s + 1), "a value", sets[6 * s + k], "");
  for (int s = 0; s < axesCount; ++s)
    for (int k = 0; k < 6; ++k)
      c.finite(labelled("Local axis system ", s + 1), "a direction", axes[6 * s + k], "");
  const WpGlobals& g = wpGlobals;
  const std::string params = "The analysis parameters";
  c.finite(params, "the tolerance", g.tolerance, "");
  c.finite(params, "a step factor", g.loadFactorMax, "");
  c.finite(params, "a step factor", g.stepSizeFactor, "");
  c.finite(params, "the eigenvalue tolerance", g.eigenTolerance, "");
  for (double v : g.initialVector) c.finite(params, "the initial vector", v, "");
  for (double v : g.LoadFactorTable) c.finite(params, "a load factor", v, "");
}

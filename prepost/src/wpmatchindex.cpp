// Candidate search of the face matching without comparing every pair of triangles.
//
// A candidate B of triangle A has a normal within acos(0.82) of -A's normal, lies in front of A
// along its own normal (f = (B.c - A.c) . B.n >= 0) and its centroid lies within B's largest
// edge of the line through A's centroid along B's normal. The triangles are bucketed by normal
// direction (cube-map cells); each bucket has an axis u (the mean normal of its members), an
// angular radius alpha (largest angle of a member normal from u) and a k-d tree of its centroids
// in a frame (x, y, s) with s along u. With d = B.c - A.c = f B.n + w (|w| <= r, r the bound of
// the lateral test), every candidate satisfies
//     s >= -r sin(alpha)   and   |d_perp| (1 - sin(alpha)) <= |s| sin(alpha) + r,
// so whole subtrees that violate these bounds are skipped. The bounds carry margins for
// rounding, so the candidates found are a superset of those that pass the exact tests, which
// then run on them in label order: the matches equal those of the all-pairs loop.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "prepost/wpboundary.h"
#include "prepost/wpmesh.h"
#include "prepost/zopvec.h"
#include "wpmatch_internal.h"

namespace {

constexpr int kCubeCells = 8;  // cells per cube face and axis
constexpr int kLeafSize = 8;
// Largest angle between -A.n and B.n of a candidate: acos(0.82).
const double kCandidateAngle = std::acos(0.82);

struct KdNode {
  float lo[3], hi[3];  // widened outward when narrowed to float
  float rMax;          // largest lateral bound of the members, rounded up
  int32_t begin, end;  // member range
  int32_t left, right;  // children, -1 for a leaf
};

struct Bucket {
  double u[3], e1[3], e2[3];
  double sinAlpha = 0.0;
  double alpha = 0.0;
  std::vector<int32_t> members;  // triangle indices, in tree order
  std::vector<double> pos;       // (x, y, s) per member, in tree order
  std::vector<double> radius;    // lateral bound per member
  std::vector<KdNode> nodes;
  std::vector<int32_t> relevant;  // buckets that can hold candidates of this bucket's members
};

bool unitNormal(const bdTriEP* t) {
  const double nn = ZOpVecDot(t->normal, t->normal);
  return nn > 0.5 && nn < 1.5;
}

int cubeCell(const double* n) {
  int axis = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(n[i]) > std::fabs(n[axis])) axis = i;
  const int side = n[axis] < 0.0 ? 1 : 0;
  const double m = std::fabs(n[axis]);
  const double a = n[(axis + 1) % 3] / m, b = n[(axis + 2) % 3] / m;
  auto cell = [](double v) {
    int c = static_cast<int>(std::floor((v + 1.0) * 0.5 * kCubeCells));
    return std::clamp(c, 0, kCubeCells - 1);
  };
  return ((axis * 2 + side) * kCubeCells + cell(a)) * kCubeCells + cell(b);
}

double angleBetween(const double* a, const double* b) {
  return std::acos(std::clamp(ZOpVecDot(a, b), -1.0, 1.0));
}

float down(double v) {
  float f = static_cast<float>(v);
  if (f > v) f = std::nextafter(f, -INFINITY);
  return f;
}
float up(double v) {
  float f = static_cast<float>(v);
  if (f < v) f = std::nextafter(f, INFINITY);
  return f;
}

int32_t buildTree(Bucket& b, std::vector<int32_t>& order, int32_t begin, int32_t end) {
  KdNode node{};
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  double rMax = 0.0;
  for (int32_t i = begin; i < end; ++i) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], b.pos[3 * order[i] + k]);
      hi[k] = std::max(hi[k], b.pos[3 * order[i] + k]);
    }
    rMax = std::max(rMax, b.radius[order[i]]);
  }
  node.rMax = up(rMax);
  for (int k = 0; k < 3; ++k) {
    node.lo[k] = down(lo[k]);
    node.hi[k] = up(hi[k]);
  }
  node.begin = begin;
  node.end = end;
  node.left = node.right = -1;
  const int32_t id = static_cast<int32_t>(b.nodes.size());
  b.nodes.push_back(node);
  if (end - begin > kLeafSize) {
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
    const int32_t mid = begin + (end - begin) / 2;
    std::nth_element(order.begin() + begin, order.begin() + mid, order.begin() + end,
                     [&](int32_t x, int32_t y) {
                       const double px = b.pos[3 * x + axis], py = b.pos[3 * y + axis];
                       return px < py || (px == py && x < y);
                     });
    const int32_t left = buildTree(b, order, begin, mid);
    const int32_t right = buildTree(b, order, mid, end);
    b.nodes[id].left = left;
    b.nodes[id].right = right;
  }
  return id;
}

}  // namespace

struct WpFaceIndex::Impl {
  const bdMesh* mesh = nullptr;
  std::vector<Bucket> buckets;
  std::vector<int32_t> bucketOf;  // per triangle, -1 when it takes no part
  // Triangles with a unit normal and non-finite geometry: the bounds say nothing about them, so
  // they are candidates of every triangle, and such a triangle has every other as candidate.
  std::vector<int32_t> always;
  std::vector<int32_t> unit;      // every triangle with a unit normal
  std::vector<char> everything;   // per triangle: its candidates are all of `unit`
  double slack = 0.0;             // absolute margin for rounding (metres)

  void query(int32_t ia, std::vector<int32_t>& out) const;
};

WpFaceIndex::WpFaceIndex(const bdMesh* mesh) : impl_(new Impl) {
  Impl& m = *impl_;
  m.mesh = mesh;
  const int32_t n = mesh ? mesh->triCount : 0;
  m.bucketOf.assign(static_cast<size_t>(n), -1);

  double scale = 1.0;
  for (int32_t i = 0; i < n; ++i)
    for (double c : mesh->tris[i]->centroid)
      if (std::isfinite(c)) scale = std::max(scale, std::fabs(c));
  m.slack = 1e-9 * scale;

  std::vector<int32_t> cellBucket(6 * kCubeCells * kCubeCells, -1);
  m.everything.assign(static_cast<size_t>(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    const bdTriEP* t = mesh->tris[i];
    if (!unitNormal(t)) continue;  // its dot products never reach -0.82
    m.unit.push_back(i);
    bool finiteCentroid = true;
    for (int k = 0; k < 3; ++k) finiteCentroid = finiteCentroid && std::isfinite(t->centroid[k]);
    if (!finiteCentroid) m.everything[i] = 1;
    if (!finiteCentroid || !std::isfinite(t->maxEdge)) {
      m.always.push_back(i);
      continue;
    }
    const int cell = cubeCell(t->normal);
    if (cellBucket[cell] < 0) {
      cellBucket[cell] = static_cast<int32_t>(m.buckets.size());
      m.buckets.emplace_back();
    }
    m.bucketOf[i] = cellBucket[cell];
    m.buckets[cellBucket[cell]].members.push_back(i);
  }

  for (Bucket& b : m.buckets) {
    double s[3] = {0.0, 0.0, 0.0};
    for (int32_t i : b.members) ZOpVecAdd(s, s, mesh->tris[i]->normal);
    ZOpVecNormalize(s, b.u);
    // An orthonormal frame around u.
    const double ref[3] = {std::fabs(b.u[0]) < 0.6 ? 1.0 : 0.0, std::fabs(b.u[0]) < 0.6 ? 0.0 : 1.0,
                           0.0};
    double t[3];
    ZOpVecNormalize(ZOpVecCross(t, ref, b.u), b.e1);
    ZOpVecNormalize(ZOpVecCross(t, b.u, b.e1), b.e2);

    double alpha = 0.0;
    for (int32_t i : b.members) alpha = std::max(alpha, angleBetween(mesh->tris[i]->normal, b.u));
    b.alpha = alpha + 1e-7;
    b.sinAlpha = std::sin(std::min(b.alpha, 1.5));

    const size_t k = b.members.size();
    std::vector<double> pos(3 * k), radius(k);
    for (size_t j = 0; j < k; ++j) {
      const bdTriEP* tri = mesh->tris[b.members[j]];
      pos[3 * j] = ZOpVecDot(tri->centroid, b.e1);
      pos[3 * j + 1] = ZOpVecDot(tri->centroid, b.e2);
      pos[3 * j + 2] = ZOpVecDot(tri->centroid, b.u);
      // The lateral test passes up to max(maxEdge, 1e-8) (differences below 1e-16 in the square
      // count as 0); the margins cover the rounding of the test's own arithmetic.
      const double r = std::max(tri->maxEdge, 1e-8);
      radius[j] = r * (1.0 + 1e-9) + m.slack + 1e-15 * scale * scale / r;
    }
    b.pos = std::move(pos);
    b.radius = radius;
    std::vector<int32_t> order(k);
    for (size_t j = 0; j < k; ++j) order[j] = static_cast<int32_t>(j);
    if (k) buildTree(b, order, 0, static_cast<int32_t>(k));
    // Members, positions and radii in tree order.
    std::vector<int32_t> members(k);
    std::vector<double> pos2(3 * k), radius2(k);
    for (size_t j = 0; j < k; ++j) {
      members[j] = b.members[order[j]];
      for (int c = 0; c < 3; ++c) pos2[3 * j + c] = b.pos[3 * order[j] + c];
      radius2[j] = radius[order[j]];
    }
    b.members = std::move(members);
    b.pos = std::move(pos2);
    b.radius = std::move(radius2);
  }

  for (size_t i = 0; i < m.buckets.size(); ++i) {
    Bucket& a = m.buckets[i];
    double minus[3];
    ZOpVecNegate(minus, a.u);
    for (size_t j = 0; j < m.buckets.size(); ++j) {
      const Bucket& b = m.buckets[j];
      if (angleBetween(minus, b.u) <= kCandidateAngle + a.alpha + b.alpha + 1e-6)
        a.relevant.push_back(static_cast<int32_t>(j));
    }
  }
}

WpFaceIndex::~WpFaceIndex() { delete impl_; }

void WpFaceIndex::candidates(int32_t a, std::vector<int32_t>& out) const {
  out.clear();
  impl_->query(a, out);
  std::sort(out.begin(), out.end());
}

void WpFaceIndex::Impl::query(int32_t ia, std::vector<int32_t>& out) const {
  if (everything[ia]) {
    for (int32_t j : unit)
      if (j != ia) out.push_back(j);
    return;
  }
  if (!unitNormal(mesh->tris[ia])) return;
  for (int32_t j : always)
    if (j != ia) out.push_back(j);
  const bdTriEP* a = mesh->tris[ia];
  const int32_t own = bucketOf[ia];
  double minus[3];
  ZOpVecNegate(minus, a->normal);
  std::vector<int32_t> stack;
  const size_t count = own >= 0 ? buckets[own].relevant.size() : buckets.size();
  for (size_t r = 0; r < count; ++r) {
    const Bucket& b = buckets[own >= 0 ? buckets[own].relevant[r] : static_cast<int32_t>(r)];
    if (angleBetween(minus, b.u) > kCandidateAngle + b.alpha + 1e-6) continue;
    const double ax = ZOpVecDot(a->centroid, b.e1);
    const double ay = ZOpVecDot(a->centroid, b.e2);
    const double as = ZOpVecDot(a->centroid, b.u);
    const double sa = b.sinAlpha, ca = 1.0 - sa;
    if (!(b.alpha < 1.0)) {  // too wide a bucket for the bounds: take every member
      for (int32_t j : b.members)
        if (j != ia) out.push_back(j);
      continue;
    }
    stack.assign(1, 0);
    while (!stack.empty()) {
      const KdNode& nd = b.nodes[stack.back()];
      stack.pop_back();
      // Everything behind A beyond the half-space bound.
      if (nd.hi[2] - as < -nd.rMax * sa - slack) continue;
      const double dx = std::max({0.0, nd.lo[0] - ax, ax - nd.hi[0]});
      const double dy = std::max({0.0, nd.lo[1] - ay, ay - nd.hi[1]});
      const double sFar = std::max(std::fabs(nd.lo[2] - as), std::fabs(nd.hi[2] - as));
      if (std::sqrt(dx * dx + dy * dy) * ca > sFar * sa + nd.rMax + slack) continue;
      if (nd.left >= 0) {
        stack.push_back(nd.left);
        stack.push_back(nd.right);
        continue;
      }
      for (int32_t j = nd.begin; j < nd.end; ++j) {
        const double ds = b.pos[3 * j + 2] - as;
        const double r = b.radius[j];
        if (ds < -r * sa - slack) continue;
        const double px = b.pos[3 * j] - ax, py = b.pos[3 * j + 1] - ay;
        if (std::sqrt(px * px + py * py) * ca > std::fabs(ds) * sa + r + slack) continue;
        if (b.members[j] != ia) out.push_back(b.members[j]);
      }
    }
  }
}

void wpMatchCandidates(bdMesh* mesh) {
  const int32_t n = mesh->triCount;
  if (n == 0) return;
  const WpFaceIndex index(mesh);
  const bool trace = wpMatchTrace != 0;
  if (trace) {
    std::vector<int32_t> cand;
    for (int32_t i = 0; i < n; ++i) {
      double last = 0.0;
      index.candidates(i, cand);
      for (int32_t j : cand) wpMatchPair(mesh->tris[i], mesh->tris[j], last, true);
    }
    return;
  }
  // Each triangle's loop reads only its own match fields and the geometry of the others, so the
  // triangles are independent.
#pragma omp parallel
  {
    std::vector<int32_t> cand;
#pragma omp for schedule(dynamic, 64)
    for (int32_t i = 0; i < n; ++i) {
      double last = 0.0;
      index.candidates(i, cand);
      for (int32_t j : cand) wpMatchPair(mesh->tris[i], mesh->tris[j], last, false);
    }
  }
}

// Candidate search of the face matching without comparing every pair of triangles.
//
// A candidate B of triangle A has a normal within acos(0.82) of -A's normal, lies in front of A
// along its own normal (f = (B.c - A.c) . B.n >= 0), and A's centroid lies within r of the line
// through B's centroid along B's normal (r = max(B's largest edge, 1e-8), the bound of the
// lateral test). The triangles are bucketed by normal direction (cube-map cells); a bucket has
// an axis u (the mean normal of its members) and an angular radius alpha (largest angle of a
// member normal from u). In a frame (x, y, s) with s along u, the line of B meets the height s
// of A at q_B + s t_B (q_B where it crosses s = 0, t_B = the in-plane part of B.n over its
// s part); A lies within r of the line only when its in-plane position is within r / cos(alpha)
// of that point, and only when s_A >= s_B - r sin(alpha). A k-d tree over (q, t) with the
// ranges of s and r per node skips every subtree that cannot hold such a line. The bounds carry
// margins for rounding, so the candidates found are a superset of those that pass the exact
// tests, which then run on them in label order: the matches equal those of the all-pairs loop.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/wpmesh.h"
#include "model/zopvec.h"
#include "prepost/wpboundary.h"
#include "prerun/wpmatch_internal.h"

namespace {

constexpr int kCubeCells = 4;  // cells per cube face and axis
constexpr int kLeafSize = 8;
// Largest angle between -A.n and B.n of a candidate: acos(0.82).
const double kCandidateAngle = std::acos(0.82);

// One member of a bucket: its line and the data of the exact bound.
struct Line {
  double q[2];   // where the line crosses s = 0
  double t[2];   // in-plane change per unit of s
  double b[2];   // in-plane position of the centroid
  double s;      // height of the centroid
  double r;      // lateral bound with its margins
  int32_t tri;   // triangle index
};

struct KdNode {
  double lo[4], hi[4];  // ranges of q (0, 1) and t (2, 3)
  double sHi;           // largest height
  double rMax;          // largest lateral bound
  int32_t begin, end;   // member range
  int32_t left, right;  // children, -1 for a leaf
};

struct Bucket {
  double u[3], e1[3], e2[3];
  double alpha = 0.0, sinAlpha = 0.0, secAlpha = 1.0;
  double depth = 0.0;  // extent of the heights, to weigh t against q when splitting
  std::vector<int32_t> members;  // triangle indices, before the tree is built
  std::vector<Line> lines;       // in tree order
  std::vector<KdNode> nodes;
  std::vector<int32_t> relevant;  // buckets that can hold candidates of this bucket's members
};

bool unitNormal(const bdTriEP* t) {
  const double nn = ZOpVecDot(t->normal, t->normal);
  return nn > 0.99 && nn < 1.01;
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

int32_t buildTree(Bucket& b, int32_t begin, int32_t end) {
  KdNode node{};
  for (int k = 0; k < 4; ++k) {
    node.lo[k] = INFINITY;
    node.hi[k] = -INFINITY;
  }
  node.sHi = -INFINITY;
  node.rMax = 0.0;
  for (int32_t i = begin; i < end; ++i) {
    const Line& l = b.lines[i];
    const double v[4] = {l.q[0], l.q[1], l.t[0], l.t[1]};
    for (int k = 0; k < 4; ++k) {
      node.lo[k] = std::min(node.lo[k], v[k]);
      node.hi[k] = std::max(node.hi[k], v[k]);
    }
    node.sHi = std::max(node.sHi, l.s);
    node.rMax = std::max(node.rMax, l.r);
  }
  node.begin = begin;
  node.end = end;
  node.left = node.right = -1;
  const int32_t id = static_cast<int32_t>(b.nodes.size());
  b.nodes.push_back(node);
  if (end - begin > kLeafSize) {
    // Split where the crossing points at the bucket's depth spread most.
    int axis = 0;
    double spread = -1.0;
    for (int k = 0; k < 4; ++k) {
      const double w = (node.hi[k] - node.lo[k]) * (k < 2 ? 1.0 : b.depth);
      if (w > spread) {
        spread = w;
        axis = k;
      }
    }
    auto key = [axis](const Line& l) { return axis < 2 ? l.q[axis] : l.t[axis - 2]; };
    const int32_t mid = begin + (end - begin) / 2;
    std::nth_element(b.lines.begin() + begin, b.lines.begin() + mid, b.lines.begin() + end,
                     [&](const Line& x, const Line& y) {
                       const double kx = key(x), ky = key(y);
                       return kx < ky || (kx == ky && x.tri < y.tri);
                     });
    const int32_t left = buildTree(b, begin, mid);
    const int32_t right = buildTree(b, mid, end);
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
  // Triangles outside the buckets (a normal that is not of unit length but not zero, or
  // non-finite or huge geometry): the bounds say nothing about them, so they are candidates of
  // every triangle, and the candidates of such a triangle are all others.
  std::vector<int32_t> always;
  std::vector<int32_t> nonzero;  // every triangle whose normal is not zero
  std::vector<char> everything;  // per triangle: its candidates are all of `nonzero`
  double slack = 0.0;            // absolute margin for rounding (metres)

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
    // A zero normal makes every dot product 0: such a triangle is nobody's candidate.
    if (t->normal[0] == 0.0 && t->normal[1] == 0.0 && t->normal[2] == 0.0) continue;
    m.nonzero.push_back(i);
    bool plain = unitNormal(t) && t->maxEdge < 1e100;
    for (int k = 0; k < 3; ++k)
      plain = plain && std::isfinite(t->centroid[k]) && std::fabs(t->centroid[k]) < 1e100;
    if (!plain) {
      m.everything[i] = 1;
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
    double sum[3] = {0.0, 0.0, 0.0};
    for (int32_t i : b.members) ZOpVecAdd(sum, sum, mesh->tris[i]->normal);
    ZOpVecNormalize(sum, b.u);
    // An orthonormal frame around u.
    const bool xSmall = std::fabs(b.u[0]) < 0.6;
    const double ref[3] = {xSmall ? 1.0 : 0.0, xSmall ? 0.0 : 1.0, 0.0};
    double w[3];
    ZOpVecNormalize(ZOpVecCross(w, ref, b.u), b.e1);
    ZOpVecNormalize(ZOpVecCross(w, b.u, b.e1), b.e2);

    double alpha = 0.0;
    for (int32_t i : b.members) alpha = std::max(alpha, angleBetween(mesh->tris[i]->normal, b.u));
    b.alpha = alpha + 1e-7;
    b.sinAlpha = std::sin(b.alpha);
    b.secAlpha = b.alpha < 1.2 ? 1.0 / std::cos(b.alpha) : INFINITY;

    double sLo = INFINITY, sHi = -INFINITY;
    b.lines.resize(b.members.size());
    for (size_t j = 0; j < b.members.size(); ++j) {
      const bdTriEP* tri = mesh->tris[b.members[j]];
      Line& l = b.lines[j];
      l.tri = b.members[j];
      l.b[0] = ZOpVecDot(tri->centroid, b.e1);
      l.b[1] = ZOpVecDot(tri->centroid, b.e2);
      l.s = ZOpVecDot(tri->centroid, b.u);
      const double nu = ZOpVecDot(tri->normal, b.u);  // at least cos(alpha)
      l.t[0] = ZOpVecDot(tri->normal, b.e1) / nu;
      l.t[1] = ZOpVecDot(tri->normal, b.e2) / nu;
      l.q[0] = l.b[0] - l.s * l.t[0];
      l.q[1] = l.b[1] - l.s * l.t[1];
      // The lateral test passes up to max(maxEdge, 1e-8) (differences below 1e-16 in the square
      // count as 0); the margins cover the rounding of the test's own arithmetic.
      const double r = std::max(tri->maxEdge, 1e-8);
      l.r = r * (1.0 + 1e-9) + m.slack + 1e-15 * scale * scale / r;
      sLo = std::min(sLo, l.s);
      sHi = std::max(sHi, l.s);
    }
    b.depth = b.lines.empty() ? 0.0 : sHi - sLo + 1e-12;
    b.members.clear();
    if (!b.lines.empty()) buildTree(b, 0, static_cast<int32_t>(b.lines.size()));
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
    for (int32_t j : nonzero)
      if (j != ia) out.push_back(j);
    return;
  }
  const int32_t own = bucketOf[ia];
  if (own < 0) return;  // zero normal
  for (int32_t j : always)
    if (j != ia) out.push_back(j);
  const bdTriEP* a = mesh->tris[ia];
  double minus[3];
  ZOpVecNegate(minus, a->normal);
  std::vector<int32_t> stack;
  for (int32_t bi : buckets[own].relevant) {
    const Bucket& b = buckets[bi];
    if (angleBetween(minus, b.u) > kCandidateAngle + b.alpha + 1e-6) continue;
    if (!std::isfinite(b.secAlpha)) {  // too wide a bucket for the bounds: take every member
      for (const Line& l : b.lines)
        if (l.tri != ia) out.push_back(l.tri);
      continue;
    }
    const double ax = ZOpVecDot(a->centroid, b.e1);
    const double ay = ZOpVecDot(a->centroid, b.e2);
    const double as = ZOpVecDot(a->centroid, b.u);
    const double sa = b.sinAlpha, sec = b.secAlpha;
    stack.assign(1, 0);
    while (!stack.empty()) {
      const KdNode& nd = b.nodes[stack.back()];
      stack.pop_back();
      // Lines whose centroids all lie beyond A along u.
      if (nd.sHi - as < -nd.rMax * sa - slack) continue;
      // Where the node's lines can meet A's height.
      const double x0 = as * nd.lo[2], x1 = as * nd.hi[2];
      const double y0 = as * nd.lo[3], y1 = as * nd.hi[3];
      const double xLo = nd.lo[0] + std::min(x0, x1), xHi = nd.hi[0] + std::max(x0, x1);
      const double yLo = nd.lo[1] + std::min(y0, y1), yHi = nd.hi[1] + std::max(y0, y1);
      const double dx = std::max({0.0, xLo - ax, ax - xHi});
      const double dy = std::max({0.0, yLo - ay, ay - yHi});
      if (std::sqrt(dx * dx + dy * dy) > nd.rMax * sec + 2.0 * slack) continue;
      if (nd.left >= 0) {
        stack.push_back(nd.left);
        stack.push_back(nd.right);
        continue;
      }
      for (int32_t j = nd.begin; j < nd.end; ++j) {
        const Line& l = b.lines[j];
        const double ds = as - l.s;
        if (l.s - as < -l.r * sa - slack) continue;
        const double px = (ax - l.b[0]) - ds * l.t[0], py = (ay - l.b[1]) - ds * l.t[1];
        if (std::sqrt(px * px + py * py) > l.r * sec + slack) continue;
        if (l.tri != ia) out.push_back(l.tri);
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

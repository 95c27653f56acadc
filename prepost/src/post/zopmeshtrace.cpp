// Direction tracing: integrates per-tetra tensors along straight lines through the tetra mesh of
// the current study model, from every surface node of the given tetra set.
#include "post/zopmeshtrace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "post/zopmeshtrace_internal.h"
#include "shell/msgvw.h"
#include "udm/udmmodel.h"
#include "udm/udmrecord.h"

namespace {

constexpr int kMsgNodeLabelTwice = 2002003;

// Step of the second point that fixes the line in the plane intersection.
constexpr double kLineStep = 0.001;
// Barycentric tolerance of the point-in-triangle test and of the forward test along the line.
constexpr double kInsideTolerance = 1e-15;
// Compared with a difference of unnormalised plane values, so it scales with the facet's area
// vector and with kLineStep.
constexpr double kParallelTolerance = 1e-30;
// A first step from a node shorter than this gives no trace.
constexpr double kMinFirstSegment = 1e-7;
// Weight of the node in the start point of a facet trace.
constexpr double kInteriorWeight = 0.333;
// Surface nodes whose averaged tensor has a norm at or below this are left out of the results.
constexpr double kWriteThreshold = 1e-15;

// v += length * tensor (widened from floats); a tetra without a tensor adds nothing.
void addSegment(double* v, double length, const float* tensor) {
  if (!tensor) return;
  ZOpTensor t;
  ZOpVec6Widen(t, tensor);
  for (int i = 0; i < 6; ++i) v[i] += length * t[i];
}

}  // namespace

// ---- ZOpNode ----------------------------------------------------------------------------------

bool ZOpNode::IsOnSurface() const {
  // Relies on the tetra counts of the facets, so all facets must be linked first. A node that
  // belongs to no loaded tetra is not on the surface, which drops model nodes outside the given
  // set.
  for (const ZOpTet* t : tetras) {
    if (t->HasSurfaceFacetAt(this)) return true;
  }
  return false;
}

// Tries the tetras around the node and keeps the one in which the line runs furthest. On false,
// tet, exit and exitPoint may already have been written but length has not, so callers must go by
// the return value.
bool ZOpNode::FirstSegment(const double* dir, ZOpTet** tet, ZOpFacet** exit, double* exitPoint,
                           double* length) const {
  bool found = false;
  double best = 0.0;
  for (ZOpTet* t : tetras) {
    ZOpFacet* f = nullptr;
    double p[3], len = 0.0;
    // No entry facet is passed, so hits at the node itself, on the facets that meet there, are
    // refused and a facet further along is needed.
    if (!t->FindExit(pos, dir, nullptr, &f, p, &len)) continue;
    // A later tetra replaces the kept one only with a strictly longer segment.
    if (!found || len > best) {
      found = true;
      best = len;
      *tet = t;
      *exit = f;
      std::copy(p, p + 3, exitPoint);
    }
  }
  if (!found || best <= kMinFirstSegment) return false;
  *length = best;
  return true;
}

// ---- ZOpFacet ---------------------------------------------------------------------------------

bool ZOpFacet::AddTet(ZOpTet* tet) {
  // A triangle can separate two tetras at most. Refusing a third makes AddFacet return null, and
  // with it the whole mesh build fails.
  if (tetCount >= 2) return false;
  tetras[tetCount++] = tet;
  return true;
}

ZOpTet* ZOpFacet::OtherTet(const ZOpTet* tet) const {
  if (tet == tetras[0]) return tetras[1];
  if (tet == tetras[1]) return tetras[0];
  return nullptr;
}

bool ZOpFacet::HasNode(const ZOpNode* node) const {
  for (const ZOpNode* n : nodes) {
    // Comparing labels is enough because InsertNode refuses a label that is already present.
    if (n->label == node->label) return true;
  }
  return false;
}

void ZOpFacet::AreaVector(double* n) const {
  ZOpHalfCross(n, nodes[0]->pos, nodes[1]->pos, nodes[2]->pos);
}

// Zero on the plane, with opposite signs on its two sides; the size is the distance times the
// length of n.
double ZOpFacet::PlaneValue(const double* p, const double* n) const {
  double d[3];
  return ZOpVecDot(ZOpVecSub(d, p, nodes[0]->pos), n);
}

bool ZOpFacet::IntersectLine(const double* a, const double* b, const double* n,
                             double* hit) const {
  const double fa = PlaneValue(a, n);
  const double fb = PlaneValue(b, n);
  if (std::fabs(fb - fa) < kParallelTolerance) return false;
  // The plane value along a + s * (b - a) is fa + s * (fb - fa), which is zero at s = -t; hence
  // the minus sign below. With fa = 2 and fb = 1, t is -2 and the hit lies at a + 2 * (b - a). The
  // hit may also lie behind a, since this is a line and not a segment.
  const double t = fa / (fb - fa);
  double ab[3];
  ZOpVecSub(ab, b, a);
  for (int i = 0; i < 3; ++i) hit[i] = a[i] - t * ab[i];
  return true;
}

void ZOpFacet::Barycentric(const double* p, const double* n, double* lambda) const {
  // Each coordinate is the signed area of the triangle with one corner replaced by p, divided by
  // the full area; it turns negative when p lies beyond the opposite edge. A facet with a zero
  // area vector does not get here from Hit, because IntersectLine rejects it first, so nn is not
  // zero.
  const double nn = ZOpVecDot(n, n);
  const double* A = nodes[0]->pos;
  const double* B = nodes[1]->pos;
  const double* C = nodes[2]->pos;
  double h[3];
  lambda[0] = ZOpVecDot(ZOpHalfCross(h, p, B, C), n) / nn;
  lambda[1] = ZOpVecDot(ZOpHalfCross(h, A, p, C), n) / nn;
  lambda[2] = ZOpVecDot(ZOpHalfCross(h, A, B, p), n) / nn;
}

void ZOpFacet::Centroid(double* c) const {
  for (int i = 0; i < 3; ++i)
    c[i] = (nodes[0]->pos[i] + nodes[1]->pos[i] + nodes[2]->pos[i]) * 0.3333333333333333;
}

void ZOpFacet::InteriorPoint(double f, const ZOpNode* node, double* p) const {
  double c[3];
  Centroid(c);
  // With f = 0.333 the node gets weight 0.333 + 0.667 / 3 = 0.555 and the other two corners 0.222
  // each, so the point lies inside the facet, nearer to the node.
  for (int i = 0; i < 3; ++i) p[i] = f * node->pos[i] + (1.0 - f) * c[i];
}

// Looks in both directions along the line, and length carries no sign, so the caller has to check
// that the hit lies ahead.
bool ZOpFacet::Hit(const double* start, const double* dir, double* hit, double* length) const {
  double b[3], n[3], lambda[3];
  for (int i = 0; i < 3; ++i) b[i] = start[i] + kLineStep * dir[i];
  AreaVector(n);
  if (!IntersectLine(start, b, n, hit)) return false;
  Barycentric(hit, n, lambda);
  // The small negative margin lets a hit on an edge or a corner count, so neighbouring facets may
  // both report the same point.
  if (lambda[0] > -kInsideTolerance && lambda[1] > -kInsideTolerance &&
      lambda[2] > -kInsideTolerance) {
    double d[3];
    *length = ZOpVecLength(ZOpVecSub(d, hit, start));
    return true;
  }
  // A miss within the plane resets hit to the start, while a parallel line leaves it unwritten;
  // neither is usable when false is returned.
  std::copy(start, start + 3, hit);
  *length = 0.0;
  return false;
}

// ---- ZOpTet -----------------------------------------------------------------------------------

bool ZOpTet::LinkFacets(ZOpMesh& mesh) {
  // InsertTet leaves a corner empty when its node label is unknown; that is detected here and
  // fails the build.
  for (const ZOpNode* c : corners) {
    if (!c) return false;
  }
  // Facet slot i lies opposite corner i.
  static constexpr int kFaces[4][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 3, 1}, {1, 2, 3, 0}};
  // The first three numbers are corners and the last is the slot: {0, 1, 3, 2} puts the triangle
  // of corners 0, 1 and 3 into slot 2.
  for (const auto& f : kFaces) {
    ZOpFacet* facet = mesh.AddFacet(corners[f[0]], corners[f[1]], corners[f[2]], this);
    if (!facet) return false;
    facets[f[3]] = facet;
  }
  return true;
}

// Returns the first facet in slot order that the line leaves through, skipping entry. Without such
// a facet it returns false and leaves the outputs untouched.
bool ZOpTet::FindExit(const double* start, const double* dir, const ZOpFacet* entry,
                      ZOpFacet** exit, double* exitPoint, double* length) const {
  double entryLevel = 0.0;
  if (entry) {
    double c[3];
    entry->Centroid(c);
    entryLevel = ZOpVecDot(c, dir);
  }
  for (ZOpFacet* f : facets) {
    if (!f || f == entry) continue;
    double hit[3], len = 0.0;
    if (!f->Hit(start, dir, hit, &len)) continue;
    double d[3];
    // Unlike len, this product is signed, so hits behind the start come out negative and are
    // refused.
    const double s = ZOpVecDot(ZOpVecSub(d, hit, start), dir);
    bool accept = s > kInsideTolerance;
    // Needs an entry facet, because without one a start at a node would leave at once through a
    // facet that meets there. With one, a line that crosses an edge or a corner can pass through a
    // tetra with a segment of practically zero length instead of ending.
    if (!accept && s > -kInsideTolerance && entry) {
      // The hit coincides with the start: go on through the facet that lies further along.
      double c[3];
      f->Centroid(c);
      accept = ZOpVecDot(c, dir) > entryLevel;
    }
    if (accept) {
      *exit = f;
      std::copy(hit, hit + 3, exitPoint);
      *length = len;
      return true;
    }
  }
  return false;
}

bool ZOpTet::HasSurfaceFacetAt(const ZOpNode* node) const {
  for (const ZOpFacet* f : facets) {
    // Fewer than two tetras means a boundary of the loaded set, which includes faces towards model
    // tetras that were not passed in.
    if (f && f->tetCount < 2 && f->HasNode(node)) return true;
  }
  return false;
}

// ---- ZOpMesh ----------------------------------------------------------------------------------

ZOpMesh::~ZOpMesh() {
  // The mesh owns its facets, tetras and nodes. Tetras are deleted through allTets_ because
  // tetMap_ keeps just one per label, and a repeated label would lose the earlier one.
  for (auto& [key, f] : facetMap_) delete f;
  for (ZOpTet* t : allTets_) delete t;
  for (auto& [label, n] : nodeMap_) delete n;
}

bool ZOpMesh::InsertNode(int32_t label, double x, double y, double z) {
  if (nodeMap_.count(label)) {
    const int id = kMsgNodeLabelTwice, strings = 1, values = 0;
    const char* const empty[1] = {""};
    msgPut(&id, &strings, empty, &values, nullptr);
    return false;
  }
  nodeMap_.emplace(label, new ZOpNode(label, x, y, z));
  return true;
}

bool ZOpMesh::LoadNodes() {
  // Loads the nodes of the whole model, not just those of the given tetras; CollectSurfaceNodes
  // drops the unused ones later.
  for (void* rec = udmFirstEntity(UDM_NODE, 0); rec;
       rec = udmNextEntity(UDM_NODE, udmEntityLabel(rec), udmEntitySubId(rec))) {
    if (!InsertNode(udmEntityLabel(rec), udmNodeX(rec), udmNodeY(rec), udmNodeZ(rec)))
      return false;
  }
  return true;
}

void ZOpMesh::InsertTet(int32_t label, const int32_t* nodeLabels) {
  auto* tet = new ZOpTet(label);
  allTets_.push_back(tet);
  for (int k = 0; k < 4; ++k) {
    // Corners are resolved by label, so the nodes must be loaded before the tetras. The back link
    // to the tetra is what FirstSegment and IsOnSurface walk.
    if (ZOpNode* n = FindNode(nodeLabels[k])) {
      tet->corners[k] = n;
      n->AddTet(tet);
    }
  }
  tetMap_[label] = tet;
}

bool ZOpMesh::LoadTets(int count, const int* labels) {
  for (int i = 0; i < count; ++i) {
    const void* rec = udmFindEntity(UDM_TET4, labels[i], 0);
    if (!rec) return false;
    InsertTet(labels[i], udmRecordArray8(rec));
  }
  return true;
}

bool ZOpMesh::LinkFacets() {
  for (auto& [label, tet] : tetMap_) {
    if (!tet->LinkFacets(*this)) return false;
  }
  return true;
}

ZOpFacet* ZOpMesh::AddFacet(ZOpNode* a, ZOpNode* b, ZOpNode* c, ZOpTet* tet) {
  ZOpFacetKey key = {a->label, b->label, c->label};
  // Sorting makes the key independent of corner order: 7, 3, 5 and 5, 7, 3 both give 3, 5, 7, so
  // two neighbours find the same facet. The facet keeps the node order of the tetra that came
  // first; its orientation does not matter, since reversing the normal cancels out in the line hit
  // and in the barycentric coordinates.
  std::sort(key.begin(), key.end());
  auto it = facetMap_.find(key);
  if (it == facetMap_.end()) it = facetMap_.emplace(key, new ZOpFacet(a, b, c)).first;
  return it->second->AddTet(tet) ? it->second : nullptr;
}

bool ZOpMesh::AssignTensors(int count, const int* labels, const float* tensors, int stride) {
  for (int i = 0; i < count; ++i) {
    auto it = tetMap_.find(labels[i]);
    if (it == tetMap_.end()) return false;
    // Stores a pointer into the caller's array and copies nothing, so tensors must outlive the
    // tracing. With a stride of 6, entry 2 starts at float 12.
    it->second->tensor = tensors + static_cast<size_t>(stride) * i;
  }
  return true;
}

// Must run after LinkFacets, when the tetra counts of the facets are final.
void ZOpMesh::CollectSurfaceNodes() {
  surfaceNodes_.clear();
  for (auto& [label, node] : nodeMap_) {
    if (node->IsOnSurface()) surfaceNodes_.push_back(node);
  }
}

ZOpNode* ZOpMesh::FindNode(int32_t label) const {
  auto it = nodeMap_.find(label);
  return it == nodeMap_.end() ? nullptr : it->second;
}

// Adds length times tensor for the first tetra, then steps through shared facets until it reaches
// one with a single tetra. The line therefore ends at the first boundary and does not resume
// beyond a gap.
void ZOpMesh::March(const ZOpTet* tet, ZOpFacet* exit, const double* exitPoint, double length,
                    const double* dir, double* v) const {
  addSegment(v, length, tet->tensor);
  double point[3];
  std::copy(exitPoint, exitPoint + 3, point);
  // A line crosses every facet at most once; the bound only guards against damaged meshes.
  size_t steps = facetMap_.size() + 4;
  while (exit && exit->tetCount == 2 && steps-- > 0) {
    tet = exit->OtherTet(tet);
    if (!tet) return;
    ZOpFacet* next = nullptr;
    double nextPoint[3], len = 0.0;
    // A tetra whose exit is not found ends the line and adds nothing.
    if (!tet->FindExit(point, dir, exit, &next, nextPoint, &len)) return;
    addSegment(v, len, tet->tensor);
    // The exit of this tetra is the entry of the next one, and point has to move along with it.
    exit = next;
    std::copy(nextPoint, nextPoint + 3, point);
  }
}

void ZOpMesh::TraceFromNode(const ZOpNode* node, const double* dir, double* v) const {
  // Zeroed first, so a node from which no line starts still yields a valid zero tensor for the
  // average.
  ZOpVec6Copy(v, ZOpZeroTensor);
  ZOpTet* tet = nullptr;
  ZOpFacet* exit = nullptr;
  double point[3], length = 0.0;
  if (!node->FirstSegment(dir, &tet, &exit, point, &length)) return;
  March(tet, exit, point, length, dir, v);
}

void ZOpMesh::TraceFromPoint(const double* start, const ZOpFacet* facet, const ZOpTet* tet,
                             const double* dir, double* v) const {
  ZOpVec6Copy(v, ZOpZeroTensor);
  ZOpFacet* exit = nullptr;
  double point[3], length = 0.0;
  // Passing the start facet as entry keeps the line from leaving again through the facet it starts
  // on.
  if (!tet->FindExit(start, dir, facet, &exit, point, &length)) return;
  March(tet, exit, point, length, dir, v);
}

// Averages the trace from the node with one trace from each surface facet around it. Traces that
// find no way into the mesh add zero but still count: a node with 5 surface facets is divided by k
// = 6.
void ZOpMesh::SurfaceNodeValue(const ZOpNode* node, const double* dir, double* v) const {
  TraceFromNode(node, dir, v);
  int k = 1;
  const ZOpTet* t = nullptr;
  for (size_t i = 0; (t = node->NextTet(i)) != nullptr; ++i) {
    for (const ZOpFacet* f : t->facets) {
      // A surface facet has a single tetra, so it is visited once and not counted twice in k.
      if (!f || f->tetCount >= 2 || !f->HasNode(node)) continue;
      double start[3];
      f->InteriorPoint(kInteriorWeight, node, start);
      ZOpTensor w;
      TraceFromPoint(start, f, t, dir, w);
      for (int c = 0; c < 6; ++c) v[c] += w[c];
      ++k;
    }
  }
  ZOpVec6Scale(v, 1.0 / k, v);
}

// Allocates for all surface nodes, though resultCount may be smaller. On success both blocks pass
// to the caller, who frees them; on failure they are freed here and the outputs stay untouched.
bool ZOpMesh::TraceSurfaceNodes(const double* dir, int* resultCount, int** resultLabels,
                                float** resultRecords) const {
  const size_t n = surfaceNodes_.size();
  // At least one entry, so that both outputs are real blocks even for an empty set.
  int* labels = static_cast<int*>(std::calloc(std::max<size_t>(n, 1), sizeof(int)));
  float* records = static_cast<float*>(std::calloc(std::max<size_t>(n, 1) * 6, sizeof(float)));
  if (!labels || !records) {
    std::free(labels);
    std::free(records);
    return false;
  }
  int written = 0;
  for (const ZOpNode* node : surfaceNodes_) {
    ZOpTensor v;
    SurfaceNodeValue(node, dir, v);
    if (ZOpTensorNorm(v) > kWriteThreshold) {
      // Entries are packed by written, not by node position, so labels and records stay aligned
      // when a node is skipped.
      labels[written] = node->label;
      for (int c = 0; c < 6; ++c) records[6 * written + c] = static_cast<float>(v[c]);
      ++written;
    }
  }
  *resultCount = written;
  *resultLabels = labels;
  *resultRecords = records;
  return true;
}

// ---- entry ------------------------------------------------------------------------------------

int ZOpMeshTrace(const float* direction, int count, const int* labels, const float* tensors,
                 int* resultCount, int** resultLabels, float** resultRecords) {
  // With a count of 0, labels and tensors may be null; the result is then 1 with no entries and
  // two blocks that still have to be freed.
  if (!direction || count < 0 || (count > 0 && (!labels || !tensors)) || !resultCount ||
      !resultLabels || !resultRecords)
    return 0;
  // The order is fixed: tetras look up nodes, facets need complete tetras, and the surface search
  // needs the final facet counts. An early return releases what was built through the destructor
  // of mesh.
  ZOpMesh mesh;
  if (!mesh.LoadNodes()) return 0;
  if (!mesh.LoadTets(count, labels)) return 0;
  if (!mesh.LinkFacets()) return 0;
  if (!mesh.AssignTensors(count, labels, tensors, 6)) return 0;
  mesh.CollectSurfaceNodes();

  // The direction is not normalised. Segment lengths are measured between points, so its length
  // does not scale the integral, though it does enter the tolerance tests.
  const double dir[3] = {direction[0], direction[1], direction[2]};
  int written = 0;
  int* outLabels = nullptr;
  float* outRecords = nullptr;
  if (!mesh.TraceSurfaceNodes(dir, &written, &outLabels, &outRecords)) return 0;
  // Applied to the finished averages; shifting earlier would change what is summed along the
  // lines.
  for (int i = 0; i < written; ++i) ZOpDiagonalShift(outRecords + 6 * i);
  *resultCount = written;
  *resultLabels = outLabels;
  *resultRecords = outRecords;
  return 1;
}

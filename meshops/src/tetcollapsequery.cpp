// Collapse library: lookups and tests on the mesh records; they walk the short per-node lists.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "tetcollapse_internal.h"

namespace {

// The distinct nodes other than `node` of the records (tetras or triangles) of a list, in the
// order they are met, that `keep` accepts; the marks of the records' nodes are cleared first
// and left set.
template <class Record, class Keep>
void distinctNodes(TetCollapseNode* node, const TetCollapseLink* records, Keep keep,
                   std::vector<TetCollapseNode*>& met) {
  // The buffer is emptied on entry, so a caller can reuse one vector without earlier results
  // leaking in.
  met.clear();
  // Clearing needs a pass of its own. Records around one node share corners, so clearing inside
  // the collecting loop would wipe marks already set and report a shared node twice.
  for (const TetCollapseLink* l = records; l; l = l->next)
    for (TetCollapseNode* n : TetCollapseItem<Record>(l)->nodes) n->mark = 0;
  // The centre is a corner of the records too; marking it up front keeps it out of the result.
  node->mark = 1;
  for (const TetCollapseLink* l = records; l; l = l->next) {
    for (TetCollapseNode* n : TetCollapseItem<Record>(l)->nodes) {
      if (n->mark) continue;
      // The mark is set before the filter runs, so a rejected node is not tested again when
      // another record holds it.
      n->mark = 1;
      if (keep(n)) met.push_back(n);
    }
  }
}

// The same as a pointer list: pushed in the order met, so it runs newest first.
template <class Record, class Keep>
TetCollapseLink* distinctNodes(TetCollapseNode* node, const TetCollapseLink* records, Keep keep) {
  // The buffer keeps its capacity between calls, which spares an allocation per query, and each
  // thread has its own. The node marks, by contrast, live in the shared records.
  thread_local std::vector<TetCollapseNode*> met;
  distinctNodes<Record>(node, records, keep, met);
  TetCollapseLink* out = nullptr;
  // Pushing at the head reverses the order: nodes met as A, B, C come out as C, B, A.
  for (TetCollapseNode* n : met) out = TetCollapseListPush(n, out);
  return out;
}

bool any(const TetCollapseNode*) { return true; }

}  // namespace

// ---- tetras ----

int TetCollapseTetraCornerIndex(const TetCollapseTetra* t, const TetCollapseNode* node) {
  for (int i = 0; i < 4; ++i)
    if (t->nodes[i] == node) return i;
  return -1;
}

// Matching is by pointer alone, so a null `other` finds the first side that has no neighbour.
int TetCollapseTetraNeighbourIndex(const TetCollapseTetra* t, const TetCollapseTetra* other) {
  for (int i = 0; i < 4; ++i)
    if (t->neighbours[i] == other) return i;
  return -1;
}

// Neighbour i lies across from corner i, so the slot that holds `other` is also the index of the
// one corner off the shared face.
TetCollapseNode* TetCollapseTetraApexTowards(const TetCollapseTetra* t,
                                             const TetCollapseTetra* other) {
  const int i = TetCollapseTetraNeighbourIndex(t, other);
  return i < 0 ? nullptr : t->nodes[i];
}

// A face is numbered by the corner it leaves out: with corners p, q, r, s the face p, r, s gives
// 1. The three nodes are not checked to be corners, and if one is foreign the first unmatched
// corner decides the answer.
int TetCollapseTetraFaceIndexOf(const TetCollapseTetra* t, const TetCollapseNode* a,
                                const TetCollapseNode* b, const TetCollapseNode* c) {
  for (int i = 0; i < 4; ++i) {
    const TetCollapseNode* n = t->nodes[i];
    if (n != a && n != b && n != c) return i;
  }
  return -1;
}

// `out` needs room for three nodes. Their order comes from the table, and the direction of the
// face normal depends on it.
void TetCollapseTetraFace(const TetCollapseTetra* t, int i, TetCollapseNode** out) {
  for (int k = 0; k < 3; ++k) out[k] = t->nodes[kTetCollapseFaceNodes[i][k]];
}

int TetCollapseTetraHasNode(const TetCollapseTetra* t, const TetCollapseNode* node) {
  return TetCollapseTetraCornerIndex(t, node) >= 0 ? 1 : 0;
}

// Two adjacent layers are accepted, a - 1 and a. With a = 3, corners on layers 2 and 3 pass, and a
// single corner on layer 1 or 4 fails the tetra.
int TetCollapseTetraWithinLayers(const TetCollapseTetra* t, int a) {
  for (const TetCollapseNode* n : t->nodes)
    if (n->layer < a - 1 || n->layer > a) return 0;
  return 1;
}

double TetCollapseTetraSignedVolume(const TetCollapseTetra* t) {
  return TetGeomTetSignedVolume(t->nodes[0]->xyz, t->nodes[1]->xyz, t->nodes[2]->xyz,
                                t->nodes[3]->xyz);
}

double TetCollapseTetraVolume(const TetCollapseTetra* t) {
  return std::fabs(TetCollapseTetraSignedVolume(t));
}

double TetCollapseTetraAspectOf(const TetCollapseTetra* t) {
  return TetGeomTetAspect(t->nodes[0]->xyz, t->nodes[1]->xyz, t->nodes[2]->xyz, t->nodes[3]->xyz);
}

void TetCollapseTetraFaceNormal(const TetCollapseTetra* t, int i, double* out) {
  TetCollapseNode* f[3];
  TetCollapseTetraFace(t, i, f);
  TetGeomPlaneNormal(f[0]->xyz, f[1]->xyz, f[2]->xyz, out);
}

// Angles are in radians. `which` selects whose face pair is stored: 1 for the smallest angle, 2
// for the largest; with another value, or a null `pair`, only the two angles are written.
void TetCollapseTetraDihedralRange(const TetCollapseTetra* t, int which, int* pair,
                                   double* minAngle, double* maxAngle) {
  double normals[4][3];
  for (int i = 0; i < 4; ++i) TetCollapseTetraFaceNormal(t, i, normals[i]);
  *minAngle = std::numbers::pi;
  *maxAngle = 0.0;
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      // The angle between two face normals is the supplement of the angle between the faces. In a
      // regular tetra the normals are about 109.5 degrees apart, which gives a dihedral of about
      // 70.5.
      const double a = std::numbers::pi - TetGeomVectorAngle(normals[i], normals[j]);
      // The strict comparison keeps the first of several equal angles, so the reported pair
      // depends on face order.
      if (a < *minAngle) {
        *minAngle = a;
        if (which == 1 && pair) pair[0] = i, pair[1] = j;
      }
      if (a > *maxAngle) {
        *maxAngle = a;
        if (which == 2 && pair) pair[0] = i, pair[1] = j;
      }
    }
  }
}

void TetCollapseClearTetraMarks(TetCollapseMesh* mesh) {
  for (TetCollapseTetra* t = mesh->tetras; t; t = t->next) t->mark = 0;
}

// ---- nodes ----

TetCollapseLink* TetCollapseNodeNeighbours(TetCollapseNode* node) {
  // The caller owns the returned links and has to free them; the nodes stay with the mesh.
  return distinctNodes<TetCollapseTetra>(node, node->tetras, any);
}

void TetCollapseNodeNeighbourNodes(TetCollapseNode* node, std::vector<TetCollapseNode*>& out) {
  distinctNodes<TetCollapseTetra>(node, node->tetras, any, out);
  // Reversing gives the vector the newest-first order of the list version, so both forms visit the
  // neighbours in the same sequence.
  std::reverse(out.begin(), out.end());
}

void TetCollapseNodeSurfaceNeighbourNodes(TetCollapseNode* node,
                                          std::vector<TetCollapseNode*>& out) {
  distinctNodes<TetCollapseTriangle>(node, node->triangles, any, out);
  std::reverse(out.begin(), out.end());
}

int TetCollapseNodeOnSurface(const TetCollapseNode* node) { return node->triangles ? 1 : 0; }

int TetCollapseNodeSurfaceAdjacent(const TetCollapseNode* a, const TetCollapseNode* b) {
  // Without this test a surface node would count as its own neighbour, since its triangles all
  // hold it.
  if (a == b) return 0;
  for (const TetCollapseLink* l = a->triangles; l; l = l->next)
    if (TetCollapseTriangleHasNode(TetCollapseItem<TetCollapseTriangle>(l), b)) return 1;
  return 0;
}

int TetCollapseNodeHasTriangleWith(const TetCollapseNode* n, const TetCollapseNode* a,
                                   const TetCollapseNode* b) {
  return TetCollapseNodeTriangleWith(n, a, b) ? 1 : 0;
}

// Tetras of every state count here, unlike in TetCollapseEdgeTetras, so this can be 1 while that
// list is empty.
int TetCollapseNodesShareTetra(const TetCollapseNode* a, const TetCollapseNode* b) {
  for (const TetCollapseLink* l = a->tetras; l; l = l->next)
    if (TetCollapseTetraHasNode(TetCollapseItem<TetCollapseTetra>(l), b)) return 1;
  return 0;
}

int TetCollapseNodeHasExcludedTetraWith(const TetCollapseNode* a, const TetCollapseNode* b) {
  for (const TetCollapseLink* l = a->tetras; l; l = l->next) {
    const auto* t = TetCollapseItem<TetCollapseTetra>(l);
    if (t->state == 3 && TetCollapseTetraHasNode(t, b)) return 1;
  }
  return 0;
}

TetCollapseLink* TetCollapseEdgeTetras(const TetCollapseNode* a, const TetCollapseNode* b,
                                       int* count) {
  TetCollapseLink* out = nullptr;
  int n = 0;
  for (const TetCollapseLink* l = a->tetras; l; l = l->next) {
    auto* t = TetCollapseItem<TetCollapseTetra>(l);
    // Tetras in state 6 or 7 are left out of both the list and the count.
    if (t->state == 6 || t->state == 7 || !TetCollapseTetraHasNode(t, b)) continue;
    out = TetCollapseListPush(t, out);
    ++n;
  }
  // `count` may be null when only the list is wanted. The links belong to the caller.
  if (count) *count = n;
  return out;
}

int TetCollapseNodeIsPartner(const TetCollapseNode* a, const TetCollapseNode* b) {
  return a != b && TetCollapseListHas(a->partners, b) ? 1 : 0;
}

// The node's chain position decides where to look: 0 means one of the pair's two ends, a positive
// value means the middle node or the chain, and a negative value is not held by the pair.
int TetCollapseNodePairHolds(const TetCollapseNodePair* pair, const TetCollapseNode* node) {
  if (node->chainPosition == 0) return pair->first == node || pair->second == node ? 1 : 0;
  if (node->chainPosition > 0)
    return pair->midNode == node || TetCollapseListHas(pair->chain, node) ? 1 : 0;
  return 0;
}

// The two ends of a pair have no fixed order between pairs, so the parallel match (first-first,
// second-second) is tried and then the crossed one. Both ends must be adjacent in the same
// matching; a null pair gives 0.
int TetCollapseNodePairsAdjacent(const TetCollapseNodePair* p, const TetCollapseNodePair* q) {
  if (!p || !q) return 0;
  if (TetCollapseNodeSurfaceAdjacent(p->first, q->first) &&
      TetCollapseNodeSurfaceAdjacent(p->second, q->second))
    return 1;
  return TetCollapseNodeSurfaceAdjacent(p->first, q->second) &&
                 TetCollapseNodeSurfaceAdjacent(p->second, q->first)
             ? 1
             : 0;
}

// A first pair of class 12 is enough whatever the surface kind; otherwise kinds 1 to 3 qualify.
int TetCollapseNodeOnInterface(const TetCollapseNode* node) {
  if (node->firstPair && node->firstPair->pairClass == 12) return 1;
  const int k = node->surfaceKind;
  return k == 1 || k == 2 || k == 3 ? 1 : 0;
}

// t = 0 gives a and t = 1 gives b; coordinates 0 and 8 with t = 0.25 give 2. `out` may be the same
// array as a or b, because each coordinate is read before it is written.
void TetCollapseInterpolate(const double* a, const double* b, double t, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = (1.0 - t) * a[i] + t * b[i];
}

void TetCollapseInterpolateNodes(const TetCollapseNode* a, const TetCollapseNode* b, double t,
                                 double* out) {
  TetCollapseInterpolate(a->xyz, b->xyz, t, out);
}

double TetCollapseNodeAngle(const TetCollapseNode* n, const TetCollapseNode* a,
                            const TetCollapseNode* b) {
  return TetGeomSegmentAngle(n->xyz, a->xyz, n->xyz, b->xyz);
}

TetCollapseLink* TetCollapseNodeSurfaceNeighbours(TetCollapseNode* node) {
  return distinctNodes<TetCollapseTriangle>(node, node->triangles, any);
}

TetCollapseLink* TetCollapseNodeUnpairedNeighbours(TetCollapseNode* node) {
  return distinctNodes<TetCollapseTriangle>(
      node, node->triangles, [](const TetCollapseNode* n) { return !n->partners; });
}

TetCollapseLink* TetCollapseNodeUnpairedPlainNeighbours(TetCollapseNode* node) {
  return distinctNodes<TetCollapseTriangle>(node, node->triangles, [](const TetCollapseNode* n) {
    return !n->partners && !TetCollapseNodeOnInterface(n);
  });
}

TetCollapseLink* TetCollapseNodeFeatureKindNeighbours(TetCollapseNode* node) {
  return distinctNodes<TetCollapseTriangle>(node, node->triangles, [](const TetCollapseNode* n) {
    return n->surfaceKind == 5 || n->surfaceKind == 6;
  });
}

int TetCollapseNodeSurfaceNeighboursPaired(TetCollapseNode* node) {
  TetCollapseLink* unpaired = TetCollapseNodeUnpairedNeighbours(node);
  // An empty list means no neighbour lacks a partner. A node without triangles therefore also
  // yields 1.
  const int all = unpaired ? 0 : 1;
  TetCollapseListFree(unpaired);
  return all;
}

// ---- triangles ----

int TetCollapseTriangleHasNode(const TetCollapseTriangle* t, const TetCollapseNode* node) {
  return TetCollapseTriangleCornerIndex(t, node) >= 0 ? 1 : 0;
}

int TetCollapseTriangleCornerIndex(const TetCollapseTriangle* t, const TetCollapseNode* node) {
  for (int i = 0; i < 3; ++i)
    if (t->nodes[i] == node) return i;
  return -1;
}

int TetCollapseTriangleOtherIndex(const TetCollapseTriangle* t, const TetCollapseNode* a,
                                  const TetCollapseNode* b) {
  // Both nodes must be corners, otherwise any corner could pass for the third one.
  if (!TetCollapseTriangleHasNode(t, a) || !TetCollapseTriangleHasNode(t, b)) return -1;
  for (int i = 0; i < 3; ++i)
    if (t->nodes[i] != a && t->nodes[i] != b) return i;
  return -1;
}

TetCollapseNode* TetCollapseTrianglePrev(const TetCollapseTriangle* t,
                                         const TetCollapseNode* node) {
  const int i = TetCollapseTriangleCornerIndex(t, node);
  // Adding 2 steps back one corner without a negative index: from corner 0 it gives 2.
  return i < 0 ? nullptr : t->nodes[(i + 2) % 3];
}

TetCollapseNode* TetCollapseTriangleNext(const TetCollapseTriangle* t,
                                         const TetCollapseNode* node) {
  const int i = TetCollapseTriangleCornerIndex(t, node);
  return i < 0 ? nullptr : t->nodes[(i + 1) % 3];
}

TetCollapseNode* TetCollapseTriangleApex(const TetCollapseTriangle* t, const TetCollapseNode* a,
                                         const TetCollapseNode* b) {
  // The apex is whichever side of a is not b. For corners (a, b, c) the next one is b, so the
  // previous, c, is taken; for (b, a, c) the next is already c. Only a is checked to be a corner.
  TetCollapseNode* next = TetCollapseTriangleNext(t, a);
  return next != b ? next : TetCollapseTrianglePrev(t, a);
}

TetCollapseTriangle* TetCollapseEdgeOtherTriangle(const TetCollapseTriangle* t,
                                                  const TetCollapseNode* a,
                                                  const TetCollapseNode* b) {
  // With equal nodes the lookup below would still find some other corner and return a neighbour
  // across an unrelated edge.
  if (a == b) return nullptr;
  const int k = TetCollapseTriangleOtherIndex(t, a, b);
  return k < 0 ? nullptr : t->neighbours[k];
}

// Neighbour i lies across the edge opposite corner i. Its one corner not shared with t is the
// result; a side without a neighbour gives null.
TetCollapseNode* TetCollapseApexAcross(const TetCollapseTriangle* t, const TetCollapseNode* node) {
  const int i = TetCollapseTriangleCornerIndex(t, node);
  if (i < 0 || !t->neighbours[i]) return nullptr;
  for (TetCollapseNode* n : t->neighbours[i]->nodes)
    if (!TetCollapseTriangleHasNode(t, n)) return n;
  return nullptr;
}

TetCollapseTriangle* TetCollapseNodeTriangleWith(const TetCollapseNode* n,
                                                 const TetCollapseNode* a,
                                                 const TetCollapseNode* b) {
  for (const TetCollapseLink* l = n->triangles; l; l = l->next) {
    auto* t = TetCollapseItem<TetCollapseTriangle>(l);
    if (TetCollapseTriangleHasNode(t, a) && TetCollapseTriangleHasNode(t, b)) return t;
  }
  return nullptr;
}

TetCollapseTriangle* TetCollapseEdgeTriangle(const TetCollapseNode* a, const TetCollapseNode* b) {
  for (const TetCollapseLink* l = a->triangles; l; l = l->next) {
    auto* t = TetCollapseItem<TetCollapseTriangle>(l);
    if (TetCollapseTriangleHasNode(t, b)) return t;
  }
  return nullptr;
}

int TetCollapseEdgeTriangles(const TetCollapseNode* a, const TetCollapseNode* b,
                             TetCollapseTriangle** out) {
  int n = 0;
  // The search stops at the second hit, so `out` needs room for two and a further triangle on the
  // edge goes unnoticed. With a single hit out[0] is written although the result is 0.
  for (const TetCollapseLink* l = a->triangles; l && n < 2; l = l->next) {
    auto* t = TetCollapseItem<TetCollapseTriangle>(l);
    if (TetCollapseTriangleHasNode(t, b)) out[n++] = t;
  }
  return n == 2 ? 1 : 0;
}

void TetCollapseTriangleFlip(TetCollapseTriangle* t) {
  std::swap(t->nodes[0], t->nodes[1]);
  // The neighbours move with their corners, so that neighbour i stays opposite corner i. The
  // stored normal is untouched, and a caller that needs it reversed must negate it.
  std::swap(t->neighbours[0], t->neighbours[1]);
}

double TetCollapseTriangleCornerAngle(const TetCollapseTriangle* t, int i) {
  return TetCollapseNodeAngle(t->nodes[i], t->nodes[(i + 1) % 3], t->nodes[(i + 2) % 3]);
}

// Edge i is the one that misses corner i: i = 2 measures corners 0 and 1.
double TetCollapseTriangleOppositeEdge(const TetCollapseTriangle* t, int i) {
  return TetGeomDistance(t->nodes[(i + 1) % 3]->xyz, t->nodes[(i + 2) % 3]->xyz);
}

// ---- cavity faces ----

double TetCollapseFaceMeanEdge(const TetCollapseCavityFace* f) {
  const double* p = f->nodes[0]->xyz;
  const double* q = f->nodes[1]->xyz;
  const double* r = f->nodes[2]->xyz;
  return (TetGeomDistance(p, q) + TetGeomDistance(q, r) + TetGeomDistance(r, p)) / 3.0;
}

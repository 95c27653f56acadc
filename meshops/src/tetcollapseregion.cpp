// Collapse library: regions (the tetras an operation replaces, their bounding faces and rim),
// node merging, and the splits and swaps of edges.
#include "shell/vekmem.h"
#include "tetcollapse_steps.h"

namespace {

constexpr double kFixedAspectLimit = 200.0;
// Marks a failed test; it is far above limits such as 200, so comparing it with one also fails.
constexpr double kFailedAspect = 1e37;

// The mesh is reached through the first corner, so the face's nodes must be set before it is
// tested.
const TetCollapseMesh* meshOf(const TetCollapseCavityFace* face) { return face->nodes[0]->mesh; }

double secondThreshold(const TetCollapseMesh* mesh) {
  // Without a surface the threshold is 0.0, and the height tests then reject negative heights
  // only.
  return mesh && mesh->surface ? mesh->surface->faceThreshold2 : 0.0;
}

double optionMaxAspect(const TetCollapseMesh* mesh) {
  return mesh->options ? mesh->options->maxAspect : 200.0;
}

double workingMaxAspect(const TetCollapseMesh* mesh) {
  return mesh->options ? mesh->options->workingMaxAspect : 200.0;
}

// Pushes a face record of face i of t on the region's faces (nothing when memory is short).
void pushFace(TetCollapseRegion* r, TetCollapseTetra* t, int i) {
  if (TetCollapseCavityFace* f = TetCollapseTetraCavityFace(t, i)) {
    TetCollapseFaceItem* list = TetCollapseFaceListPush(f, r->faces);
    // An unchanged head means the list could not take the face. Nobody else holds the record then,
    // so it is freed here.
    if (list == r->faces) vekFree(f);
    r->faces = list;
  }
}

// A boundary triangle's corner that is neither a nor b.
TetCollapseNode* thirdCorner(const TetCollapseTriangle* t, const TetCollapseNode* a,
                             const TetCollapseNode* b) {
  const int k = TetCollapseTriangleOtherIndex(t, a, b);
  return k < 0 ? nullptr : t->nodes[k];
}

// A new surface edge record of a-b with its triangles.
void addEdgeRecord(TetCollapseSurface* s, TetCollapseNode* a, TetCollapseNode* b) {
  TetCollapseSurfaceEdge* e = TetCollapseEdgeRecordNew(s, a, b);
  if (!e) return;
  // The record joins the surface before it is filled; when it could not be allocated, the edge is
  // silently left without one.
  TetCollapseSurfaceAddEdgeRecord(s, e);
  TetCollapseEdgeRecordFill(e);
}

// Relinks the triangles on the edge a-b and refills its record where there is one.
void relinkEdge(TetCollapseSurface* s, TetCollapseNode* a, TetCollapseNode* b) {
  // The triangles across the edge are linked before its record is refilled, so that the record is
  // built on current links.
  TetCollapseLinkTrianglesAcross(a, b);
  TetCollapseEdgeRecordFill(TetCollapseSurfaceFindEdge(s, a, b));
}

}  // namespace

// ---- records ----

TetCollapseRegion* TetCollapseRegionNew(TetCollapseMesh* mesh) {
  // The zeroed memory is relied on: the builders push onto null lists, raise maxAspect from 0 and
  // leave `pivot` and `edge` unset.
  auto* r = static_cast<TetCollapseRegion*>(vekCalloc(1, sizeof(TetCollapseRegion)));
  if (!r) TetCollapsePrintf(mesh ? mesh->options : nullptr, "Failed to allocate region!\n");
  return r;
}

// Frees the links and the face records, which the region owns. The tetras and nodes belong to the
// mesh and remain, and `pivot` and `edge` are not released.
void TetCollapseRegionFree(TetCollapseRegion* r) {
  if (!r) return;
  TetCollapseFaceListFree(r->faces);
  TetCollapseListFree(r->rimNodes);
  TetCollapseListFree(r->tetras);
  vekFree(r);
}

int TetCollapseRegionHasTetra(const TetCollapseRegion* r, const TetCollapseTetra* t) {
  return r->tetraCount > 0 && TetCollapseListHas(r->tetras, t) ? 1 : 0;
}

void TetCollapseRegionAddTetra(TetCollapseRegion* r, TetCollapseTetra* t) {
  // A tetra in state 6 or one already listed is ignored, so that repeated calls do not delete it
  // twice later.
  if (t->state == 6 || TetCollapseRegionHasTetra(r, t)) return;
  TetCollapseLink* list = TetCollapseListPush(t, r->tetras);
  // An unchanged head means the push failed; leaving here keeps tetraCount equal to the length of
  // the list.
  if (list == r->tetras) return;
  r->tetras = list;
  ++r->tetraCount;
}

TetCollapseEdgeItem* TetCollapseEdgeNew(TetCollapseNode* a, TetCollapseNode* b) {
  auto* e = static_cast<TetCollapseEdgeItem*>(vekCalloc(1, sizeof(TetCollapseEdgeItem)));
  if (!e) return nullptr;
  e->nodes[0] = a;
  e->nodes[1] = b;
  return e;
}

int TetCollapseFaceCornerIndex(const TetCollapseCavityFace* f, const TetCollapseNode* node) {
  for (int i = 0; i < 3; ++i)
    if (f->nodes[i] == node) return i;
  return -1;
}

int TetCollapseFaceHasNode(const TetCollapseCavityFace* f, const TetCollapseNode* node) {
  return TetCollapseFaceCornerIndex(f, node) >= 0 ? 1 : 0;
}

// On success the list takes over the face. When memory is short the old head comes back and the
// face still belongs to the caller.
TetCollapseFaceItem* TetCollapseFaceListPush(TetCollapseCavityFace* face,
                                             TetCollapseFaceItem* list) {
  auto* item = static_cast<TetCollapseFaceItem*>(vekCalloc(1, sizeof(TetCollapseFaceItem)));
  if (!item) return list;
  item->face = face;
  item->next = list;
  return item;
}

void TetCollapseFaceListFree(TetCollapseFaceItem* list) {
  while (list) {
    // The next item is read before this one is freed. The face records go with their items, so no
    // face may be used after its list is freed.
    TetCollapseFaceItem* next = list->next;
    vekFree(list->face);
    vekFree(list);
    list = next;
  }
}

// ---- building and testing regions ----

TetCollapseRegion* TetCollapseNodeRegion(TetCollapseNode* n) {
  TetCollapseRegion* r = TetCollapseRegionNew(n->mesh);
  if (!r) return nullptr;
  for (const TetCollapseLink* l = n->tetras; l; l = l->next) {
    auto* t = TetCollapseItem<TetCollapseTetra>(l);
    TetCollapseRegionAddTetra(r, t);
    if (t->aspect > r->maxAspect) r->maxAspect = t->aspect;
    // The face opposite n is the part of this tetra's boundary that survives when n goes. The
    // faces through n lie inside the region and are not collected.
    pushFace(r, t, TetCollapseTetraCornerIndex(t, n));
  }
  // Marks are reset over all corners first, so each rim node is pushed once however many faces
  // share it. The pushed faces lie opposite n, so n itself does not enter the rim.
  for (const TetCollapseLink* l = n->tetras; l; l = l->next)
    for (TetCollapseNode* m : TetCollapseItem<TetCollapseTetra>(l)->nodes) m->mark = 0;
  for (const TetCollapseFaceItem* f = r->faces; f; f = f->next) {
    for (TetCollapseNode* m : f->face->nodes) {
      if (m->mark) continue;
      r->rimNodes = TetCollapseListPush(m, r->rimNodes);
      m->mark = 1;
    }
  }
  return r;
}

TetCollapseRegion* TetCollapseEdgeRegion(TetCollapseNode* a, TetCollapseNode* b, int withoutRim) {
  if (!a || !b) return nullptr;
  TetCollapseRegion* r = TetCollapseRegionNew(a->mesh);
  if (!r) return nullptr;
  for (const TetCollapseLink* l = a->tetras; l; l = l->next) {
    auto* t = TetCollapseItem<TetCollapseTetra>(l);
    if (!TetCollapseTetraHasNode(t, b)) continue;
    TetCollapseRegionAddTetra(r, t);
    if (t->aspect > r->maxAspect) r->maxAspect = t->aspect;
    for (int i = 0; i < 4; ++i) {
      // The faces opposite a and b bound the ring of tetras around the edge. The other two faces
      // contain a-b and lie between ring tetras, so they are left out. Five tetras around an edge
      // thus give ten faces.
      if (t->nodes[i] == a || t->nodes[i] == b) {
        pushFace(r, t, i);
      } else if (!withoutRim) {
        // Consecutive tetras of the ring share these corners, hence the unique insert.
        r->rimNodes = TetCollapseListAddUnique(t->nodes[i], r->rimNodes);
      }
    }
  }
  return r;
}

// Tests the tetra that face f would form with point x, first by height and then by aspect.
// `aspect` holds 1e6 unless the point is accepted, so its value means something only when 1 is
// returned.
int TetCollapseFaceApexAcceptable(const double* x, const TetCollapseCavityFace* f,
                                  double* aspect) {
  *aspect = 1e6;
  const TetCollapseMesh* mesh = meshOf(f);
  const double* a = f->nodes[0]->xyz;
  const double* b = f->nodes[1]->xyz;
  const double* c = f->nodes[2]->xyz;
  if (TetCollapseFaceHeight(x, a, b, c) < secondThreshold(mesh)) return 0;
  const double e = TetGeomTetAspect(a, b, c, x);
  // The fixed limit binds only meshes of the run kind; others get the aspect back and leave the
  // judgement to the caller.
  if (mesh->kind == kTetCollapseKindRun && e > kFixedAspectLimit) return 0;
  *aspect = e;
  return 1;
}

int TetCollapseFaceApexAcceptableNode(const TetCollapseNode* node, const TetCollapseCavityFace* f) {
  double aspect = 0.0;
  return TetCollapseFaceApexAcceptable(node->xyz, f, &aspect);
}

int TetCollapseFaceApexAspect(const TetCollapseCavityFace* f, const TetCollapseNode* node,
                              double* aspect) {
  if (!TetCollapseFaceApexAcceptable(node->xyz, f, aspect)) {
    *aspect = kFailedAspect;
    return 0;
  }
  if (*aspect < 0)
    *aspect = TetGeomTetAspect(f->nodes[0]->xyz, f->nodes[1]->xyz, f->nodes[2]->xyz, node->xyz);
  return 1;
}

// Measures the tetras that would arise from joining the region's faces to x, without touching the
// mesh. It overwrites r->maxAspect with the worst of them (3, 12 and 7 give 12) or with the
// failure value, so a caller that needs the old figure must read it first.
int TetCollapseRegionCheckApex(TetCollapseRegion* r, TetCollapseNode* x) {
  double worst = 0.0;
  int tested = 0;
  bool passed = true;
  for (const TetCollapseFaceItem* item = r->faces; item; item = item->next) {
    const TetCollapseCavityFace* f = item->face;
    // A face that already holds x would give a tetra with a repeated corner, so it is neither
    // tested nor filled.
    if (TetCollapseFaceHasNode(f, x)) continue;
    if (r->pivot && TetCollapseFaceHasNode(f, r->pivot)) continue;
    if (!r->pivot && r->edge && TetCollapseFaceHasNode(f, r->edge->nodes[0]) &&
        TetCollapseFaceHasNode(f, r->edge->nodes[1]))
      continue;
    double aspect = 0.0;
    ++tested;
    if (!TetCollapseFaceApexAspect(f, x, &aspect)) {
      passed = false;
      break;
    }
    if (aspect > worst) worst = aspect;
  }
  // A region with no testable face fails too, because nothing would be left to fill it.
  if (passed && tested > 0) {
    r->maxAspect = worst;
    return 1;
  }
  r->maxAspect = kFailedAspect;
  return 0;
}

void TetCollapseRegionDeleteTetras(TetCollapseMesh* mesh, TetCollapseRegion* r) {
  for (const TetCollapseLink* l = r->tetras; l; l = l->next)
    TetCollapseTetraDelete(mesh, TetCollapseItem<TetCollapseTetra>(l));
}

// Once the old tetras are deleted nothing here restores them, so acceptability has to be settled
// before the call. The face records carry their own node pointers and can be used after the
// deletion. A tetra that cannot be made turns the result to 0, but the remaining faces are still
// filled.
int TetCollapseRegionFill(TetCollapseMesh* mesh, TetCollapseRegion* r, TetCollapseNode* x) {
  TetCollapseRegionDeleteTetras(mesh, r);
  int matched = 1;
  for (const TetCollapseFaceItem* item = r->faces; item; item = item->next) {
    const TetCollapseCavityFace* f = item->face;
    if (TetCollapseFaceHasNode(f, x)) continue;
    if (r->pivot && TetCollapseFaceHasNode(f, r->pivot)) continue;
    if (!TetCollapseTetraFromFace(mesh, f, x)) matched = 0;
  }
  return matched;
}

// All faces are checked before anything is changed. Faces that hold x are passed over, and a
// region without faces is accepted.
int TetCollapseRegionAllFacesAcceptable(const TetCollapseRegion* r, const TetCollapseNode* x) {
  if (!x) return 0;
  for (const TetCollapseFaceItem* item = r->faces; item; item = item->next)
    if (!TetCollapseFaceHasNode(item->face, x) && !TetCollapseFaceApexAcceptableNode(x, item->face))
      return 0;
  return 1;
}

int TetCollapseMergeIntoApex(TetCollapseMesh* mesh, TetCollapseNode* a, TetCollapseNode* b,
                             TetCollapseNode* apex) {
  // The rim is not needed for this operation, so it is not collected.
  TetCollapseRegion* r = TetCollapseEdgeRegion(a, b, 1);
  if (!r) return 0;
  int filled = 0;
  if (TetCollapseRegionAllFacesAcceptable(r, apex)) filled = TetCollapseRegionFill(mesh, r, apex);
  TetCollapseRegionFree(r);
  return filled;
}

double TetCollapseNodeSegmentDistance(const TetCollapseMesh* mesh, const TetCollapseNode* x,
                                      const TetCollapseNode* a, const TetCollapseNode* b) {
  double foot[3];
  const double tol = mesh->surface ? mesh->surface->faceThreshold1 : 0.0;
  return TetGeomProjectToLine(x->xyz, a->xyz, b->xyz, foot, tol);
}

int TetCollapseMergeNode(TetCollapseMesh* mesh, TetCollapseNode* n, TetCollapseNode* t,
                         int relaxed) {
  // Only inner nodes may be merged away; removing a surface node would also require changes to the
  // triangles.
  if (TetCollapseNodeOnSurface(n)) return 0;
  TetCollapseRegion* r = TetCollapseNodeRegion(n);
  if (!r) return 0;
  double limit = optionMaxAspect(mesh);
  // The limit is never stricter than the present state. With an option of 200 and a worst tetra of
  // 350 the merge must stay below 350; with a worst of 50 it may rise to just under 200. This is
  // read before TetCollapseRegionCheckApex replaces the value.
  if (r->maxAspect > limit) limit = r->maxAspect;
  r->pivot = n;
  // Filling joins rim nodes to t by tetra edges. When t is on the surface, another surface node
  // that is not its surface neighbour could end up tied to it by an edge that no triangle has, so
  // the strict mode refuses the merge.
  if (!relaxed && TetCollapseNodeOnSurface(t)) {
    for (const TetCollapseLink* l = r->rimNodes; l; l = l->next) {
      const auto* m = TetCollapseItem<TetCollapseNode>(l);
      if (m != t && TetCollapseNodeOnSurface(m) && !TetCollapseNodeSurfaceAdjacent(m, t)) {
        TetCollapseRegionFree(r);
        return 0;
      }
    }
  }
  int merged = 0;
  if (TetCollapseRegionCheckApex(r, t) && r->maxAspect < limit)
    merged = TetCollapseRegionFill(mesh, r, t);
  TetCollapseRegionFree(r);
  return merged;
}

// ---- splits and swaps ----

int TetCollapseCanSplitEdge(TetCollapseMesh* mesh, TetCollapseNode* a, TetCollapseNode* b,
                            const double* point, double* worst) {
  if (!TetCollapseNodesShareTetra(a, b)) return 0;
  *worst = 0.0;
  const double threshold = secondThreshold(mesh);
  for (const TetCollapseLink* l = a->tetras; l; l = l->next) {
    const auto* t = TetCollapseItem<TetCollapseTetra>(l);
    if (!TetCollapseTetraHasNode(t, b)) continue;
    for (int i = 0; i < 4; ++i) {
      // Splitting turns the tetra into two, one on the face opposite a and one on the face
      // opposite b, each with the point as its apex. The other two faces contain a-b and are cut
      // themselves, so they are not tested.
      if (t->nodes[i] != a && t->nodes[i] != b) continue;
      TetCollapseNode* f[3];
      TetCollapseTetraFace(t, i, f);
      if (TetCollapseFaceHeight(point, f[0]->xyz, f[1]->xyz, f[2]->xyz) < threshold) return 0;
      const double e = TetGeomTetAspect(point, f[0]->xyz, f[1]->xyz, f[2]->xyz);
      if (e > *worst) *worst = e;
    }
  }
  return 1;
}

int TetCollapseSplitTetra(TetCollapseMesh* mesh, TetCollapseTetra* t, TetCollapseNode* a,
                          TetCollapseNode* b, TetCollapseNode* m) {
  const int ia = TetCollapseTetraCornerIndex(t, a), ib = TetCollapseTetraCornerIndex(t, b);
  if (ia < 0 || ib < 0) return 0;
  TetCollapseNode* first[4];
  TetCollapseNode* second[4];
  // The corners are copied because t must not be read after its deletion.
  for (int i = 0; i < 4; ++i) first[i] = second[i] = t->nodes[i];
  TetCollapseTetraDelete(mesh, t);
  // The new node takes the exact place of the end it replaces, which keeps the corner order and so
  // the orientation. From (a, b, c, d) come (m, b, c, d) and (a, m, c, d).
  first[ia] = m;
  TetCollapseTetraNew(mesh, first[0], first[1], first[2], first[3]);
  second[ib] = m;
  TetCollapseTetraNew(mesh, second[0], second[1], second[2], second[3]);
  return 1;
}

int TetCollapseSplitEdgeTetras(TetCollapseMesh* mesh, TetCollapseNode* a, TetCollapseNode* b,
                               TetCollapseNode* m) {
  int count = 0;
  // The tetras are gathered first because each split changes the tetra list of a, which could not
  // be walked meanwhile.
  TetCollapseLink* list = TetCollapseEdgeTetras(a, b, &count);
  if (!list) return 0;
  for (const TetCollapseLink* l = list; l; l = l->next)
    TetCollapseSplitTetra(mesh, TetCollapseItem<TetCollapseTetra>(l), a, b, m);
  TetCollapseListFree(list);
  return 1;
}

int TetCollapseSplitEdge(TetCollapseMesh* mesh, TetCollapseNode* a, TetCollapseNode* b,
                         TetCollapseNode* m) {
  double worst = 0.0;
  // All checks come before the first change, so a refused split leaves the mesh as it was. A worst
  // aspect equal to the limit still passes.
  if (!TetCollapseCanSplitEdge(mesh, a, b, m->xyz, &worst) || workingMaxAspect(mesh) < worst)
    return 0;
  TetCollapseSplitEdgeTetras(mesh, a, b, m);
  // For an edge inside the body this finds no triangles and does nothing, so its result is not
  // needed.
  TetCollapseSplitSurfaceEdge(mesh->surface, a, b, m);
  return 1;
}

int TetCollapseSplitSurfaceEdge(TetCollapseSurface* s, TetCollapseNode* a, TetCollapseNode* b,
                                TetCollapseNode* m) {
  TetCollapseTriangle* p = TetCollapseEdgeTriangle(a, b);
  TetCollapseTriangle* q = p ? TetCollapseEdgeOtherTriangle(p, a, b) : nullptr;
  if (!p || !q) return 0;
  double normal[3];
  // The normal is saved before p is deleted; it is the reference for orienting the new triangles.
  TetGeomCopy(p->normal, normal, 3);
  TetCollapseNode* cp = thirdCorner(p, a, b);
  TetCollapseNode* cq = thirdCorner(q, a, b);
  if (!cp || !cq) return 0;
  TetCollapseTriangleDelete(s, p);
  TetCollapseTriangleDelete(s, q);
  // The four triangles fan around m in the ring order cp, a, cq, b. As they all run the same way
  // round, testing the first one decides for the whole fan.
  TetCollapseTriangle* t[4] = {
      TetCollapseTriangleNew(s, cp, a, m), TetCollapseTriangleNew(s, a, cq, m),
      TetCollapseTriangleNew(s, cq, b, m), TetCollapseTriangleNew(s, b, cp, m)};
  if (t[0] && TetGeomOpposed(t[0]->normal, normal)) {
    for (TetCollapseTriangle* u : t) {
      if (!u) continue;
      // The flip swaps only corners and neighbours, so the stored normal is reversed separately.
      TetCollapseTriangleFlip(u);
      TetGeomNegate(u->normal);
    }
  }
  TetCollapseNode* const around[4] = {a, cq, b, cp};
  // The inner edges to m are linked first, then the outer ones. Adding 3 modulo 4 picks the
  // predecessor in the ring, so i = 0 handles the edge cp-a.
  for (TetCollapseNode* n : around) TetCollapseLinkTrianglesAcross(n, m);
  for (int i = 0; i < 4; ++i) TetCollapseLinkTrianglesAcross(around[(i + 3) % 4], around[i]);
  // The edges to m are new and need records, while the outer edges keep theirs and are only
  // refilled with the new triangles.
  for (TetCollapseNode* n : around) addEdgeRecord(s, n, m);
  for (int i = 0; i < 4; ++i) {
    TetCollapseNode* x = around[(i + 3) % 4];
    TetCollapseEdgeRecordFill(TetCollapseSurfaceFindEdge(s, x, around[i]));
  }
  return t[0] && t[1] && t[2] && t[3] ? 1 : 0;
}

int TetCollapseSwapSurfaceEdge(TetCollapseSurface* s, TetCollapseNode* a, TetCollapseNode* b) {
  TetCollapseTriangle* p = TetCollapseEdgeTriangle(a, b);
  TetCollapseTriangle* q = p ? TetCollapseEdgeOtherTriangle(p, a, b) : nullptr;
  if (!p || !q) return 0;
  TetCollapseNode* r = thirdCorner(p, a, b);
  TetCollapseNode* t = thirdCorner(q, a, b);
  if (!r || !t) return 1;
  TetCollapseTriangleDelete(s, p);
  TetCollapseTriangleDelete(s, q);
  // The two triangles run along the new edge in opposite directions, t to r and r to t, which
  // gives them a matching orientation.
  TetCollapseTriangleNew(s, t, r, a);
  TetCollapseTriangleNew(s, r, t, b);
  TetCollapseLinkTrianglesAcross(r, t);
  addEdgeRecord(s, r, t);
  // The four outer edges each lost a triangle to the swap, so their links and records have to be
  // renewed.
  relinkEdge(s, a, r);
  relinkEdge(s, a, t);
  relinkEdge(s, b, r);
  relinkEdge(s, b, t);
  return 1;
}

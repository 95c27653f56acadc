// Collapse library: brim nodes. A node goes into the middle of each brim pair's edge, through a
// cavity of the tetras around the pair that is refilled from the new node, or, in the second
// sweep, through a plain split of the tetras on the edge; the boundary edges opposite the new
// nodes are then swapped or split where that gives better triangles.
#include "shell/vekmem.h"
#include "tetcollapse_steps.h"

namespace {

// Bound on the growth of one cavity; faces still bad after the last pass are left for
// TetCollapseCavityAcceptable to refuse.
constexpr int kCavityPasses = 21;
// Applied only in the final acceptance test, not while the cavity grows.
constexpr double kCavityAspectLimit = 200.0;
constexpr double kFlatAngle = 0.5235987755982988;  // 30 degrees

bool interactive(const TetCollapseMesh* mesh) {
  return mesh->options && mesh->options->interactive;
}

double workingMaxAspect(const TetCollapseMesh* mesh) {
  return mesh->options ? mesh->options->workingMaxAspect : 200.0;
}

// The boundary triangle on the nodes of a cavity face, found from its first node.
TetCollapseTriangle* faceTriangle(const TetCollapseCavityFace* f) {
  // Null when no boundary triangle lies on the face; both callers test for it.
  return TetCollapseNodeTriangleWith(f->nodes[0], f->nodes[1], f->nodes[2]);
}

// Links every triangle of the node to its neighbours across its three edges.
void linkTrianglesAround(const TetCollapseNode* node) {
  for (const TetCollapseLink* l = node->triangles; l; l = l->next) {
    const auto* t = TetCollapseItem<TetCollapseTriangle>(l);
    // Edge i lies opposite corner i: for i = 2 it joins nodes 0 and 1.
    for (int i = 0; i < 3; ++i)
      TetCollapseLinkTrianglesAcross(t->nodes[(i + 1) % 3], t->nodes[(i + 2) % 3]);
  }
}

}  // namespace

// ---- the brim step ----

void TetCollapseTreatBrims(TetCollapseMesh* mesh) {
  if (TetCollapseFindBrimPairs(mesh) == 0) return;
  // The first sweep only inserts through cavities. The second tries the refused pairs again, now
  // among the nodes the first one placed, and falls back to splitting the edge.
  TetCollapseCreateBrimNodes(mesh, 1);
  TetCollapseCreateBrimNodes(mesh, 2);
  // Nodes made for insertions or splits that were refused have neither tetras nor triangles;
  // they leave the mesh, and no pair keeps pointing at them.
  for (TetCollapseNodePair* pair = mesh->pairs; pair; pair = pair->next) {
    const TetCollapseNode* m = pair->midNode;
    if (m && !m->tetras && !m->triangles) pair->midNode = nullptr;
  }
  TetCollapseRemoveOrphanNodes(mesh);
}

int TetCollapseCreateBrimNodes(TetCollapseMesh* mesh, int mode) {
  int count = 0;
  for (TetCollapseNodePair* pair = mesh->pairs; pair; pair = pair->next) {
    // surfacePair becomes 1 once a cavity insertion succeeds, so the second sweep passes over
    // pairs that are done.
    if (pair->pairClass != 1 || pair->surfacePair != 0) continue;
    TetCollapseNode* m = TetCollapseInsertPairMidpoint(mesh, pair);
    if (!m) {
      // In the first sweep a refused pair waits for the second, and its midNode stays on the pair
      // for reuse. A null midNode means the node itself could not be made, so there is nothing to
      // split with.
      if (mode == 1 || !pair->midNode) continue;
      // The tetras are split first; only if that succeeds is the boundary edge split at the same
      // node, so that surface and volume stay in step.
      if (!TetCollapseSplitEdgeTetras(mesh, pair->first, pair->second, pair->midNode)) continue;
      m = pair->midNode;
      TetCollapseSplitSurfaceEdge(mesh->surface, pair->first, pair->second, m);
    }
    // Replaces the state 7 left by the insertion. State 16 is what TetCollapseTreatBrimNodeEdges
    // and TetCollapseSurfaceEdgeSwappable look for, and the latter also reads firstPair.
    m->state = 16;
    m->firstPair = pair;
    m->layer = 0;
    ++count;
  }
  // The opposite edges wait for the second sweep; the walk goes by state 16, so it covers the
  // nodes of both sweeps.
  if (mode == 2 && count > 0) TetCollapseTreatBrimNodeEdges(mesh);
  if (count > 0) {
    if (interactive(mesh)) TetCollapsePrintf(mesh->options, "Created nodes on brims: %d.\n", count);
    TetCollapseAspectStatistics(mesh);
  }
  return count;
}

// ---- insertion by a cavity ----

void TetCollapseCavityAdd(TetCollapseMesh* mesh, TetCollapseTetra* t) {
  TetCollapseLink* list = TetCollapseListPush(t, mesh->cavityTetras);
  // An unchanged head means nothing was added, so the tetra's state must stay as it is.
  if (list == mesh->cavityTetras) return;
  mesh->cavityTetras = list;
  t->savedState = t->state;
  t->state = 8;
}

// Seeds the cavity with the tetras of both ends, grows it, and either replaces it by tetras from
// the midpoint or puts the old states back. Answers the node only when it was inserted; a refused
// one stays in pair->midNode.
TetCollapseNode* TetCollapseInsertPairMidpoint(TetCollapseMesh* mesh, TetCollapseNodePair* pair) {
  TetCollapseNode* a = pair->first;
  TetCollapseNode* b = pair->second;
  for (const TetCollapseLink* l = a->tetras; l; l = l->next)
    TetCollapseCavityAdd(mesh, TetCollapseItem<TetCollapseTetra>(l));
  for (const TetCollapseLink* l = b->tetras; l; l = l->next) {
    auto* t = TetCollapseItem<TetCollapseTetra>(l);
    // Tetras on the edge a-b are in both nodes' lists and were already taken from a's.
    if (t->state != 8) TetCollapseCavityAdd(mesh, t);
  }
  // On a second attempt the node of the first is used again rather than making another.
  TetCollapseNode* m = pair->midNode;
  if (!m) {
    double mid[3];
    TetGeomMidpoint(a->xyz, b->xyz, mid);
    m = TetCollapseNodeNew(mesh, mid, mesh->maxNodeLabel + 1);
    if (m) {
      m->state = 15;
      pair->midNode = m;
    }
  }
  bool inserted = false;
  // Without a node, control falls to the restore branch, which undoes the states set by the
  // seeding above.
  if (m) {
    TetCollapseCavityGrow(mesh, m);
    TetCollapseCavityCollectFaces(mesh, m);
    inserted = TetCollapseCavityAcceptable(mesh, a, b, m) != 0;
  }
  if (inserted) {
    TetCollapseCavityDelete(mesh, mesh->cavityTetras);
    pair->surfacePair = 1;
    for (const TetCollapseCavityFace* f = mesh->cavityFaces; f; f = f->next) {
      // A split face lies in one plane with a and b, hence with their midpoint, and a tetra from
      // it would be flat. Its boundary triangle is removed instead, and the free faces around m
      // supply the new ones.
      if (!f->split) {
        TetCollapseTetraFromFace(mesh, f, m);
      } else if (TetCollapseTriangle* t = faceTriangle(f)) {
        TetCollapseTriangleDelete(mesh->surface, t);
      }
    }
    TetCollapseSurfaceAddFreeFaces(mesh->surface, m);
    // The new triangles must be in place before they can be linked to each other and to the
    // surface around them.
    linkTrianglesAround(m);
    // With this mark, a later insertion nearby may split these triangles in turn.
    for (const TetCollapseLink* l = m->triangles; l; l = l->next)
      TetCollapseItem<TetCollapseTriangle>(l)->isNew = 1;
  } else {
    TetCollapseCavityRestore(mesh);
  }
  // Runs after success and refusal alike, so the next pair starts with an empty cavity.
  TetCollapseCavityClear(mesh);
  if (!inserted) return nullptr;
  m->state = 7;
  return m;
}

// Absorbs each neighbour whose shared face cannot carry an acceptable tetra to m, moving the
// cavity wall outwards. Answers the number of passes, counting the last one that added nothing: 1
// when the seed was already good.
int TetCollapseCavityGrow(TetCollapseMesh* mesh, TetCollapseNode* m) {
  int passes = 0;
  while (passes < kCavityPasses) {
    ++passes;
    bool added = false;
    // Tetras added in this pass go to the head: the walk from the head as it stands now
    // leaves them to the next pass.
    for (const TetCollapseLink* l = mesh->cavityTetras; l; l = l->next) {
      auto* t = TetCollapseItem<TetCollapseTetra>(l);
      for (int i = 0; i < 4; ++i) {
        TetCollapseTetra* n = t->neighbours[i];
        // Boundary faces have no neighbour to absorb, so bad ones are judged only in
        // TetCollapseCavityAcceptable. The test for 8 also keeps a tetra reached from two sides
        // from being added twice.
        if (!n || n->state == 8 || n->state == 6) continue;
        TetCollapseCavityFace face{};
        TetCollapseTetraFace(t, i, face.nodes);
        face.outside = n;
        face.tetra = t;
        double aspect = 0.0;
        if (TetCollapseFaceApexAcceptable(m->xyz, &face, &aspect)) continue;
        TetCollapseCavityAdd(mesh, n);
        added = true;
      }
    }
    if (!added) break;
  }
  return passes;
}

void TetCollapseCavityCollectFaces(TetCollapseMesh* mesh, TetCollapseNode* /*m*/) {
  TetCollapseCavityFacesFree(mesh->cavityFaces);
  mesh->cavityFaces = nullptr;
  for (const TetCollapseLink* l = mesh->cavityTetras; l; l = l->next) {
    auto* t = TetCollapseItem<TetCollapseTetra>(l);
    if (t->state != 8) continue;
    for (int i = 0; i < 4; ++i) {
      const TetCollapseTetra* n = t->neighbours[i];
      // A face belongs to the cavity wall when its other side is the boundary or a tetra outside
      // the cavity. A tetra with two of its four neighbours inside gives two faces.
      if (n && n->state == 8) continue;
      TetCollapseCavityFace* f = TetCollapseTetraCavityFace(t, i);
      if (!f) continue;
      f->next = mesh->cavityFaces;
      mesh->cavityFaces = f;
    }
  }
}

int TetCollapseCavityFaceCoplanar(const TetCollapseNode* x, const TetCollapseCavityFace* f) {
  // The tolerance follows the size of the face: a mean edge of 2 gives 0.002.
  const double tol = 0.001 * TetCollapseFaceMeanEdge(f);
  return TetGeomCoplanar(f->nodes[0]->xyz, f->nodes[1]->xyz, f->nodes[2]->xyz, x->xyz, tol, 0.001);
}

int TetCollapseCavityAcceptable(TetCollapseMesh* mesh, TetCollapseNode* a, TetCollapseNode* b,
                                TetCollapseNode* m) {
  // Without walls there is nothing to refill from, so the insertion is refused.
  if (!mesh->cavityFaces) return 0;
  for (TetCollapseCavityFace* f = mesh->cavityFaces; f; f = f->next) {
    // Applies only to boundary faces that hold one end of the pair and have the other end in their
    // plane; the midpoint then lies in that plane too.
    if (!f->outside && ((TetCollapseFaceHasNode(f, a) && TetCollapseCavityFaceCoplanar(b, f)) ||
                        (TetCollapseFaceHasNode(f, b) && TetCollapseCavityFaceCoplanar(a, f)))) {
      const TetCollapseTriangle* t = faceTriangle(f);
      // Unmarked triangles get no exemption and must pass the apex test below like the other
      // faces.
      if (t && t->isNew == 1) {
        f->split = 1;
        continue;
      }
    }
    double aspect = 0.0;
    // One bad face refuses the whole cavity. Split flags already set do no harm, as the caller
    // then frees the faces without using them.
    if (!TetCollapseFaceApexAcceptable(m->xyz, f, &aspect) || aspect > kCavityAspectLimit) return 0;
  }
  return 1;
}

// Deletes the tetras but not the links of the list, which TetCollapseCavityClear frees afterwards.
void TetCollapseCavityDelete(TetCollapseMesh* mesh, TetCollapseLink* list) {
  for (const TetCollapseLink* l = list; l; l = l->next) {
    auto* t = TetCollapseItem<TetCollapseTetra>(l);
    if (t->state == 8) TetCollapseTetraDelete(mesh, t);
  }
}

void TetCollapseCavityRestore(TetCollapseMesh* mesh) {
  for (const TetCollapseLink* l = mesh->cavityTetras; l; l = l->next) {
    auto* t = TetCollapseItem<TetCollapseTetra>(l);
    // Gives back the state kept by TetCollapseCavityAdd; a tetra left at 8 would be taken for part
    // of the next cavity.
    if (t->state == 8) t->state = t->savedState;
  }
}

// Must come after the delete or restore step, as both walk the list freed here. The null heads
// matter, because TetCollapseCavityAdd pushes onto whatever is there.
void TetCollapseCavityClear(TetCollapseMesh* mesh) {
  TetCollapseListFree(mesh->cavityTetras);
  mesh->cavityTetras = nullptr;
  TetCollapseCavityFacesFree(mesh->cavityFaces);
  mesh->cavityFaces = nullptr;
}

// ---- the edges opposite the brim nodes ----

void TetCollapseTreatBrimNodeEdges(TetCollapseMesh* mesh) {
  // Nodes made by splits go to the head of the list and are not visited.
  for (TetCollapseNode* n = mesh->nodes; n; n = n->next) {
    if (n->state != 16 || !TetCollapseNodeOnSurface(n)) continue;
    TetCollapseTreatEdgesAround(mesh, n);
    n->visited = 1;
  }
}

void TetCollapseTreatEdgesAround(TetCollapseMesh* mesh, TetCollapseNode* n) {
  for (const TetCollapseLink* l = n->triangles; l;) {
    // Taken before the edge is treated, since a swap or split changes t, and l may no longer be in
    // the node's list afterwards.
    const TetCollapseLink* next = l->next;
    const auto* t = TetCollapseItem<TetCollapseTriangle>(l);
    // k is n's own corner, so edge k, between the other two corners, is the one opposite the brim
    // node.
    const int k = TetCollapseTriangleCornerIndex(t, n);
    if (k >= 0 && TetCollapseSurfaceEdgeSwappable(t, k))
      TetCollapseSwapOrSplitEdge(mesh, t->nodes[(k + 1) % 3], t->nodes[(k + 2) % 3]);
    l = next;
  }
}

int TetCollapseFeatureEdge(const TetCollapseNode* a, const TetCollapseNode* b) {
  if (a->surfaceKind == 4 || b->surfaceKind == 4) return 0;
  // Both nodes must name each other; a one-sided entry does not make a feature edge.
  return TetCollapseListHas(a->featureNeighbours, b) && TetCollapseListHas(b->featureNeighbours, a)
             ? 1
             : 0;
}

int TetCollapseSurfaceEdgeSwappable(const TetCollapseTriangle* t, int k) {
  const TetCollapseNode* p = t->nodes[k];
  const TetCollapseNode* q = t->nodes[(k + 1) % 3];
  const TetCollapseNode* r = t->nodes[(k + 2) % 3];
  // A feature edge must stay, as swapping it would cut across the ridge.
  if (!p || TetCollapseFeatureEdge(q, r)) return 0;
  const TetCollapseTriangle* u = t->neighbours[k];
  const int j = u ? TetCollapseTriangleOtherIndex(u, q, r) : -1;
  // On an open edge there is no triangle beyond, j stays -1 and the edge is refused before u is
  // used.
  if (j < 0) return 0;
  const TetCollapseNode* p2 = u->nodes[j];
  // Brim nodes of adjacent pairs should be joined along the brim, so this case is accepted without
  // the shape tests below.
  if (p2->state == 16 && p->firstPair && p2->firstPair &&
      TetCollapseNodePairsAdjacent(p->firstPair, p2->firstPair))
    return 1;
  // The swap must gain at least a tenth: with 100 degrees at corner k, neither angle may exceed
  // 90, and with an opposite edge of 10 the new edge p-p2 may be at most 9 long.
  const double alpha = 0.9 * TetCollapseTriangleCornerAngle(t, k);
  if (TetCollapseNodeAngle(q, p, p2) > alpha || TetCollapseNodeAngle(r, p, p2) > alpha) return 0;
  return TetGeomDistance(p->xyz, p2->xyz) <= 0.9 * TetCollapseTriangleOppositeEdge(t, k) ? 1 : 0;
}

int TetCollapseTriangleKeepsFacing(TetCollapseNode* const* corners, const TetCollapseNode* x,
                                   const TetCollapseNode* y) {
  const double* p[3];
  // Puts y in the place of x on a copy of the coordinates; the mesh is not touched.
  for (int i = 0; i < 3; ++i) p[i] = corners[i] == x ? y->xyz : corners[i]->xyz;
  double before[3], after[3];
  TetGeomTriangleNormal(corners[0]->xyz, corners[1]->xyz, corners[2]->xyz, before);
  TetGeomTriangleNormal(p[0], p[1], p[2], after);
  return TetGeomParallel(before, after);
}

int TetCollapseSurfaceEdgeFlat(const TetCollapseNode* a, const TetCollapseNode* b) {
  if (TetCollapseFeatureEdge(a, b)) return 0;
  const TetCollapseTriangle* t = TetCollapseEdgeTriangle(a, b);
  const TetCollapseTriangle* u = t ? TetCollapseEdgeOtherTriangle(t, a, b) : nullptr;
  const int j = u ? TetCollapseTriangleOtherIndex(u, a, b) : -1;
  if (j < 0) return 0;
  const TetCollapseNode* r = u->nodes[j];
  if (TetGeomVectorAngle(t->normal, u->normal) > kFlatAngle) return 0;
  // For t = (a, b, c), putting r for a and then for b gives (r, b, c) and (a, r, c), the two
  // triangles the swap would make. Neither may turn away from the direction of t.
  return TetCollapseTriangleKeepsFacing(t->nodes, a, r) &&
                 TetCollapseTriangleKeepsFacing(t->nodes, b, r)
             ? 1
             : 0;
}

// Tries to swap the boundary edge and, where no filling is good enough, splits it instead. Answers
// 1 for either and 0 when the edge was left alone.
int TetCollapseSwapOrSplitEdge(TetCollapseMesh* mesh, TetCollapseNode* a, TetCollapseNode* b) {
  if (!TetCollapseSurfaceEdgeFlat(a, b)) return 0;
  TetCollapseTriangle* sides[2] = {nullptr, nullptr};
  if (!TetCollapseEdgeTriangles(a, b, sides)) return 0;
  TetCollapseNode* c1 = sides[0]->nodes[TetCollapseTriangleOtherIndex(sides[0], a, b)];
  TetCollapseNode* c2 = sides[1]->nodes[TetCollapseTriangleOtherIndex(sides[1], a, b)];
  TetCollapseRegion* region = TetCollapseEdgeRegion(a, b, 0);
  if (!region) return 0;
  region->edge = TetCollapseEdgeNew(a, b);
  double limit = workingMaxAspect(mesh);
  TetCollapseNode* chosen = nullptr;
  for (const TetCollapseLink* l = region->rimNodes; l; l = l->next) {
    auto* x = TetCollapseItem<TetCollapseNode>(l);
    // After the swap the boundary edge runs from c1 to c2, so only these two rim nodes can be the
    // apex of the refilled region.
    if (x != c1 && x != c2) continue;
    // The limit tightens with each choice: starting at 200, if the first apex gives 50, the second
    // is taken only below 50.
    if (TetCollapseRegionCheckApex(region, x) && region->maxAspect < limit) {
      chosen = x;
      limit = region->maxAspect;
    }
  }
  if (chosen) {
    TetCollapseRegionFill(mesh, region, chosen);
    TetCollapseSwapSurfaceEdge(mesh->surface, a, b);
  }
  // The edge was made here and is freed here, separately from the region, whether or not the swap
  // took place.
  vekFree(region->edge);
  TetCollapseRegionFree(region);
  if (chosen) return 1;
  const double tol = 0.001 * TetGeomDistance(a->xyz, b->xyz);
  double s1[3], s2[3], mid[3];
  TetGeomSkewEdgePoints(a->xyz, b->xyz, c1->xyz, c2->xyz, s1, s2, mid, tol);
  // The split point must fall within the edge; otherwise the edge is left as it is and no node is
  // made.
  if (!TetGeomPointBetween(s1, a->xyz, b->xyz, tol, 0.001)) return 0;
  TetCollapseNode* m = TetCollapseNodeNew(mesh, s1, mesh->maxNodeLabel + 1);
  // A node whose split is refused stays without tetras, and TetCollapseTreatBrims clears it out
  // with the other orphans.
  if (!m || !TetCollapseSplitEdge(mesh, a, b, m)) return 0;
  m->state = 16;
  return 1;
}

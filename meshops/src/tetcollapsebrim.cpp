// Collapse library: brim node pairs. Two ridge nodes on either side of the narrow end face of a
// thin wall, joined by one boundary edge across it, become a pair; pairs found at the ends of
// the ridges are extended along them, and the boundary triangles on each pair's edge are marked.
#include <utility>

#include "tetcollapse_steps.h"

namespace {

// Angle between a triangle's normal and the direction across the wall from which the normal counts
// as pointing away from the far node.
constexpr double kFacingAngle = 2.356194490192345;  // 135 degrees

bool interactive(const TetCollapseMesh* mesh) {
  return mesh->options && mesh->options->interactive;
}

// The direction tests compare only nodes with two or three feature neighbours; a node with another
// count matches nothing.
bool featureKinds(const TetCollapseNode* n) {
  return n->featureCount == 2 || n->featureCount == 3;
}

// The first feature neighbour f of m other than s with distance s-f below factor times s-m
// (only those without pairs when `unpaired`).
TetCollapseNode* closerFeatureNeighbour(const TetCollapseNode* m, const TetCollapseNode* s,
                                        bool unpaired) {
  // With s and m 10 apart the limit is 8: a neighbour 7.9 from s is returned, one at exactly 8 is
  // not.
  const double limit = 0.8 * TetGeomDistance(s->xyz, m->xyz);
  for (const TetCollapseLink* l = m->featureNeighbours; l; l = l->next) {
    auto* f = TetCollapseItem<TetCollapseNode>(l);
    // s itself is left out because its distance of zero would pass whenever s and m are apart.
    if (f == s || (unpaired && f->pairCount != 0)) continue;
    if (TetGeomDistance(s->xyz, f->xyz) < limit) return f;
  }
  return nullptr;
}

// Makes a brim pair (class 1, state 1); answers 1 when it was made.
int makeBrimPair(TetCollapseMesh* mesh, TetCollapseNode* a, TetCollapseNode* b) {
  // A pair that could not be made counts as 0, so the callers' sums hold only pairs that exist.
  TetCollapseNodePair* pair = TetCollapseNodePairNew(mesh, a, b);
  if (!pair) return 0;
  pair->pairClass = 1;
  pair->pairState = 1;
  return 1;
}

// The pair that the extension from q (a ridge end of a pair with r) to its feature neighbour s
// and r's matching neighbour p2 makes, by the first rule that applies; null first for none.
void choosePair(TetCollapseNode* q, TetCollapseNode* r, TetCollapseNode* s, TetCollapseNode* p2,
                TetCollapseNode** first, TetCollapseNode** second) {
  *first = *second = nullptr;
  // The first two rules join a diagonal of the quad q, s, p2, r instead of its far side s-p2. This
  // one takes s-r when p2 is of kind 6 and the other two are of kind 5; s must have no partner
  // yet.
  if (s->surfaceKind == 5 && r->surfaceKind == 5 && p2->surfaceKind == 6 && s != r &&
      !TetCollapseCloserFeatureNeighbour(r, s) && !s->partners) {
    *first = s;
    *second = r;
    return;
  }
  // The other diagonal, q-p2, under the mirrored condition that p2 has no partner yet.
  if (q->surfaceKind == 5 && p2->surfaceKind == 5 && q != p2 &&
      !TetCollapseCloserFeatureNeighbour(q, p2) && !p2->partners) {
    *first = q;
    *second = p2;
    return;
  }
  // Two nodes of kind 5 are settled here even when no pair results, so the last rule is never
  // tried for them.
  if (s->surfaceKind == 5 && p2->surfaceKind == 5) {
    // One of the three conditions is enough: equal ridge directions, or no clearly closer feature
    // neighbour seen from either one of the two nodes.
    if (TetCollapseFeatureDirectionsMatch(s, p2) || !TetCollapseCloserFeatureNeighbour(s, p2) ||
        !TetCollapseCloserFeatureNeighbour(p2, s)) {
      *first = s;
      *second = p2;
    }
    return;
  }
  // For the remaining kinds only unpaired neighbours of p2 can object; one that already belongs to
  // a pair does not block s-p2.
  if (!TetCollapseCloserUnpairedFeatureNeighbour(p2, s)) {
    *first = s;
    *second = p2;
  }
}

}  // namespace

int TetCollapseFeatureDirectionsMatch(const TetCollapseNode* n, const TetCollapseNode* m) {
  // A node with two feature neighbours never matches one with three, whatever their directions.
  if (n->featureCount != m->featureCount || !featureKinds(n)) return 0;
  for (const TetCollapseLink* l = n->featureNeighbours; l; l = l->next) {
    double u[3];
    TetGeomUnitDirection(n->xyz, TetCollapseItem<TetCollapseNode>(l)->xyz, u);
    // The order of m's neighbours does not matter, as each direction from n is looked for among
    // those of m; one direction without a parallel ends the test.
    bool found = false;
    for (const TetCollapseLink* k = m->featureNeighbours; k && !found; k = k->next) {
      double v[3];
      TetGeomUnitDirection(m->xyz, TetCollapseItem<TetCollapseNode>(k)->xyz, v);
      found = TetGeomParallel(u, v);
    }
    if (!found) return 0;
  }
  return 1;
}

// Looks only at m's neighbours, so a symmetric answer takes two calls with the nodes exchanged, as
// TetCollapseFindTerminalPairs does.
int TetCollapseNoCloserFeatureNeighbour(const TetCollapseNode* m, const TetCollapseNode* n) {
  const double d = TetGeomDistance(n->xyz, m->xyz);
  for (const TetCollapseLink* l = m->featureNeighbours; l; l = l->next) {
    const auto* f = TetCollapseItem<TetCollapseNode>(l);
    // The 1% margin keeps near ties from objecting: with d = 10, a neighbour at 9.95 is ignored
    // and one at 9.8 gives 0.
    if (f != n && TetGeomDistance(n->xyz, f->xyz) < 0.99 * d) return 0;
  }
  return 1;
}

int TetCollapseFacingAcross(const TetCollapseMesh* /*mesh*/, const TetCollapseNode* p,
                            const TetCollapseNode* q) {
  double across[3];
  TetGeomUnitDirection(p->xyz, q->xyz, across);
  for (const TetCollapseLink* l = p->triangles; l; l = l->next) {
    const auto* t = TetCollapseItem<TetCollapseTriangle>(l);
    double n[3];
    TetGeomTriangleNormal(t->nodes[0]->xyz, t->nodes[1]->xyz, t->nodes[2]->xyz, n);
    // Only triangles of p whose normal points back from q by at least 135 degrees can be one side
    // of the wall; sloping or side triangles are passed over.
    if (TetGeomVectorAngle(n, across) < kFacingAngle) continue;
    for (const TetCollapseLink* k = q->triangles; k; k = k->next) {
      const auto* u = TetCollapseItem<TetCollapseTriangle>(k);
      double v[3];
      TetGeomTriangleNormal(u->nodes[0]->xyz, u->nodes[1]->xyz, u->nodes[2]->xyz, v);
      // q's triangle needs no angle test of its own: being opposed to n already turns it the other
      // way. One such couple is enough.
      if (TetGeomOpposed(n, v)) return 1;
    }
  }
  return 0;
}

// Finds the step from m that runs parallel to the step from a to b. With a at (0,0,0), b at
// (1,0,0) and m at (0,1,0), a neighbour of m at (2,1,0) is returned: only direction counts, not
// length.
TetCollapseNode* TetCollapseMatchingFeatureNeighbour(const TetCollapseNode* a,
                                                     const TetCollapseNode* b,
                                                     const TetCollapseNode* m) {
  if (!featureKinds(m)) return nullptr;
  double along[3];
  TetGeomUnitDirection(a->xyz, b->xyz, along);
  for (const TetCollapseLink* l = m->featureNeighbours; l; l = l->next) {
    auto* f = TetCollapseItem<TetCollapseNode>(l);
    double u[3];
    TetGeomUnitDirection(m->xyz, f->xyz, u);
    if (TetGeomParallel(u, along)) return f;
  }
  return nullptr;
}

TetCollapseNode* TetCollapseCloserFeatureNeighbour(const TetCollapseNode* m,
                                                   const TetCollapseNode* s) {
  return closerFeatureNeighbour(m, s, false);
}

TetCollapseNode* TetCollapseCloserUnpairedFeatureNeighbour(const TetCollapseNode* m,
                                                           const TetCollapseNode* s) {
  return closerFeatureNeighbour(m, s, true);
}

TetCollapseNode* TetCollapseNearestRidgeCandidate(TetCollapseSurface* /*surface*/,
                                                  TetCollapseNode* n) {
  // This function owns the list and frees its links before returning; the node in best outlives
  // them.
  TetCollapseLink* around = TetCollapseNodeUnpairedNeighbours(n);
  TetCollapseNode* best = nullptr;
  double nearest = 1e37;
  for (const TetCollapseLink* l = around; l; l = l->next) {
    auto* p = TetCollapseItem<TetCollapseNode>(l);
    // A feature neighbour lies along n's own ridge, not across the end face, so it cannot be the
    // partner.
    if (p->surfaceKind != 6 || TetCollapseListHas(n->featureNeighbours, p)) continue;
    if (!TetCollapseFeatureDirectionsMatch(n, p)) continue;
    const double d = TetGeomDistance(n->xyz, p->xyz);
    if (d < nearest) {
      nearest = d;
      best = p;
    }
  }
  TetCollapseListFree(around);
  return best;
}

int TetCollapseFindTerminalPairs(TetCollapseMesh* mesh) {
  int count = 0;
  for (TetCollapseNode* p = mesh->nodes; p; p = p->next) {
    if (p->pairCount != 0 || p->surfaceKind != 6) continue;
    TetCollapseNode* q = TetCollapseNearestRidgeCandidate(mesh->surface, p);
    if (!q || q->surfaceKind != 6) continue;
    // The choice must be mutual. If q is nearest to p at 3 but q has another candidate at 2, no
    // pair is made from p, which keeps a node from being tied to the wrong side.
    if (!TetCollapseNoCloserFeatureNeighbour(q, p) ||
        TetCollapseNearestRidgeCandidate(mesh->surface, q) != p ||
        !TetCollapseNoCloserFeatureNeighbour(p, q) || !TetCollapseFacingAcross(mesh, p, q))
      continue;
    count += makeBrimPair(mesh, p, q);
  }
  if (count > 0 && interactive(mesh))
    TetCollapsePrintf(mesh->options, "Found terminal node pairs on edges: %d\n", count);
  return count;
}

int TetCollapseExtendBrimPairs(TetCollapseMesh* mesh) {
  int count = 0;
  // New pairs go to the head of the list: walking on from the head as it stands now never
  // meets them.
  for (TetCollapseNodePair* pair = mesh->pairs; pair; pair = pair->next) {
    TetCollapseNode* q = pair->first;
    TetCollapseNode* r = pair->second;
    // Extension starts from the end of kind 6 when the ends are of kinds 5 and 6. Only the local
    // pointers are exchanged; the pair keeps its order.
    if (q->surfaceKind == 5 && r->surfaceKind == 6) std::swap(q, r);
    for (const TetCollapseLink* l = q->featureNeighbours; l; l = l->next) {
      auto* s = TetCollapseItem<TetCollapseNode>(l);
      if (s->surfaceKind == 6 && s->partners) continue;
      TetCollapseNode* p2 = TetCollapseMatchingFeatureNeighbour(q, s, r);
      // When both ridges run into the same node there is no width left to bridge.
      if (!p2 || p2 == s) continue;
      // The next pair must face across the wall, be new, and already be joined along the surface,
      // since the later steps work on that boundary edge.
      if (!TetCollapseFacingAcross(mesh, s, p2) || TetCollapseNodeIsPartner(s, p2) ||
          !TetCollapseNodeSurfaceAdjacent(s, p2))
        continue;
      TetCollapseNode *first = nullptr, *second = nullptr;
      choosePair(q, r, s, p2, &first, &second);
      if (first) count += makeBrimPair(mesh, first, second);
    }
  }
  return count;
}

// Repeats the extension until a round makes nothing, because pairs made in one round are walked
// only in the next. Rounds that make 4, 2 and 0 pairs return 6; the pairs are aged after the empty
// round too.
int TetCollapseMatchPairs(TetCollapseMesh* mesh, int /*mode*/) {
  TetCollapseMarkSurfacePairs(mesh);
  int sum = 0;
  for (;;) {
    const int x = TetCollapseExtendBrimPairs(mesh);
    TetCollapseAgePairs(mesh);
    sum += x;
    if (x == 0) break;
  }
  return sum;
}

int TetCollapseMarkBrimTriangles(TetCollapseMesh* mesh) {
  int count = 0;
  for (TetCollapseNodePair* pair = mesh->pairs; pair; pair = pair->next) {
    if (pair->pairClass != 1) continue;
    // A pair without a boundary triangle on its edge has nothing to mark.
    TetCollapseTriangle* t = TetCollapseEdgeTriangle(pair->first, pair->second);
    if (!t) continue;
    // TetCollapseCavityAcceptable later lets a flat boundary face be split only if its triangle
    // carries this mark.
    t->isNew = 1;
    ++count;
    if (TetCollapseTriangle* u = TetCollapseEdgeOtherTriangle(t, pair->first, pair->second)) {
      u->isNew = 1;
      ++count;
    }
  }
  if (count > 0 && interactive(mesh))
    TetCollapsePrintf(mesh->options, "Marked triangles on brims: %d\n", count);
  return count;
}

int TetCollapseFindBrimPairs(TetCollapseMesh* mesh) {
  const int terminal = TetCollapseFindTerminalPairs(mesh);
  const int extended = TetCollapseMatchPairs(mesh, 0);
  if (extended > 0 && interactive(mesh))
    TetCollapsePrintf(mesh->options, "Extended node pairs on brims: %d\n", extended);
  TetCollapseMarkBrimTriangles(mesh);
  // TetCollapseCreateBrimNodes skips pairs whose surfacePair is not 0, so the field is cleared
  // here, after matching, and from then on tells which pairs have received their node.
  for (TetCollapseNodePair* pair = mesh->pairs; pair; pair = pair->next) pair->surfacePair = 0;
  return terminal + extended;
}

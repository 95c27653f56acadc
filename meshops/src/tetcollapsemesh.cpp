// Collapse library: creation, linking and deletion of the mesh records.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "shell/vekmem.h"
#include "tetcollapse_internal.h"

namespace {

// Creates, links, recycles and destroys the records of the mesh. Nodes, tetras and pairs hang in
// doubly linked lists on the mesh, triangles and edge records on its surface, and each node also
// lists the tetras, triangles and partners around it, so adding or removing a record has to update
// both sides. Deleted tetras and triangles go to free lists, from which the next creation takes
// its record first. A tetra face with a null neighbour slot is a boundary face, and triangles are
// made from those.
template <class T>
T* heapRecord() {
  return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// Pairs and cavity faces come from the pool, as list links do, and must be released with vekFree;
// records from heapRecord need std::free. Both kinds start zeroed.
template <class T>
T* poolRecord() {
  return static_cast<T*>(vekCalloc(1, sizeof(T)));
}

// Takes a record out of a doubly linked list with the given head.
template <class T>
void unlinkFrom(T*& head, T* r) {
  if (r->prev) {
    r->prev->next = r->next;
  } else if (head == r) {
    // The head moves only if it is r itself. A record already taken out has null links and is not
    // the head, so unlinking it again changes nothing; TetCollapseNodeDelete after
    // TetCollapseNodeDetach relies on this.
    head = r->next;
  }
  if (r->next) r->next->prev = r->prev;
  r->next = r->prev = nullptr;
}

// Puts a record at the head of a doubly linked list.
template <class T>
void pushFront(T*& head, T* r) {
  r->prev = nullptr;
  r->next = head;
  if (head) head->prev = r;
  head = r;
}

// Clears the record's neighbours and their links back to it (tetras and triangles).
template <class T>
void dropNeighbourLinks(T* r) {
  // Works on references to the slots, so both r's own entries and the entries pointing back at r
  // are cleared. Without the second part, neighbours would keep pointers to a record that may be
  // reused.
  for (T*& u : r->neighbours) {
    if (u) {
      for (T*& back : u->neighbours)
        if (back == r) back = nullptr;
    }
    u = nullptr;
  }
}

void freePair(TetCollapseNodePair* pair) {
  // Frees the links of the chain; the nodes on it belong to the mesh.
  TetCollapseListFree(pair->chain);
  vekFree(pair);
}

void freePairs(TetCollapseMesh* mesh) {
  for (TetCollapseNodePair* p = mesh->pairs; p;) {
    TetCollapseNodePair* next = p->next;
    freePair(p);
    p = next;
  }
  mesh->pairs = nullptr;
  mesh->pairCount = 0;
}

// The firstPair of the first remaining partner, or null.
TetCollapseNodePair* partnersFirstPair(const TetCollapseNode* node,
                                       const TetCollapseNodePair* gone) {
  if (!node->partners) return nullptr;
  TetCollapseNodePair* p = TetCollapseItem<TetCollapseNode>(node->partners)->firstPair;
  // The partner may itself still refer to the pair being deleted, and passing that on would leave
  // a pointer to freed memory.
  return p == gone ? nullptr : p;
}

}  // namespace

// ---- mesh ----

TetCollapseMesh* TetCollapseMeshNew() {
  // Returns null if either the mesh or its surface cannot be allocated, so a mesh from here starts
  // with a surface.
  auto* mesh = heapRecord<TetCollapseMesh>();
  if (!mesh) return nullptr;
  mesh->kind = kTetCollapseKindNew;
  mesh->maxAspect = -1e38;
  mesh->meanAspect = -1e38;
  mesh->surface = TetCollapseSurfaceNew(mesh);
  if (!mesh->surface) {
    std::free(mesh);
    return nullptr;
  }
  TetGeomInitPrecision();
  return mesh;
}

int TetCollapseMeshFree(TetCollapseMesh* mesh) {
  if (!mesh) return 0;
  TetCollapseListFree(mesh->cavityTetras);
  TetCollapseCavityFacesFree(mesh->cavityFaces);
  TetCollapseListFree(mesh->cavityList);
  TetCollapseListFree(mesh->brokenFanNodes);
  TetCollapseListFree(mesh->highlights);
  freePairs(mesh);
  TetCollapseTetraChainFree(mesh->tetras);
  TetCollapseTetraChainFree(mesh->freeTetras);
  mesh->tetras = mesh->freeTetras = nullptr;
  // The surface goes while the nodes still exist, because clearing it takes each triangle out of
  // its nodes' lists.
  TetCollapseSurfaceFree(mesh->surface);
  mesh->surface = nullptr;
  while (mesh->nodes) {
    TetCollapseNode* node = mesh->nodes;
    // Detaching makes the next node the head, which is what ends this loop; the delete that
    // follows frees the tetra links and the node.
    TetCollapseNodeDetach(mesh, node);
    TetCollapseNodeDelete(mesh, node);
  }
  vekFree(mesh->nodeIndex);
  // Options and result belong to the caller.
  std::free(mesh);
  return 1;
}

// Drops the working data but keeps nodes and tetras with their geometry and labels. Afterwards the
// mesh has no surface and the nodes have no tetra lists, so TetCollapseRemoveOrphanNodes would now
// delete all nodes, and steps that use the surface cannot run.
void TetCollapseMeshReleaseWork(TetCollapseMesh* mesh) {
  for (TetCollapseNode* n = mesh->nodes; n; n = n->next) {
    TetCollapseListFree(n->tetras);
    TetCollapseListFree(n->partners);
    TetCollapseListFree(n->featureNeighbours);
    n->tetras = n->partners = n->featureNeighbours = nullptr;
    n->pairCount = 0;
    n->firstPair = nullptr;
  }
  freePairs(mesh);
  TetCollapseSurfaceFree(mesh->surface);
  mesh->surface = nullptr;
  TetCollapseTetraChainFree(mesh->freeTetras);
  mesh->freeTetras = nullptr;
  vekFree(mesh->nodeIndex);
  mesh->nodeIndex = nullptr;
}

// ---- nodes ----

TetCollapseNode* TetCollapseNodeNew(TetCollapseMesh* mesh, const double* position, int label) {
  auto* node = heapRecord<TetCollapseNode>();
  if (!node) {
    TetCollapseReport(kMsgCollapseNodeAlloc);
    return nullptr;
  }
  if (position) TetGeomCopy(position, node->xyz, 3);
  node->label = label;
  // The value -1 marks spacing, chainPosition and layer as not set; 0 would be a real layer or
  // position.
  node->spacing = -1.0;
  node->chainPosition = -1;
  node->layer = -1;
  node->mesh = mesh;
  if (label > mesh->maxNodeLabel) mesh->maxNodeLabel = label;
  pushFront(mesh->nodes, node);
  ++mesh->nodeCount;
  return node;
}

// Tetras, triangles and pairs that still point to the node are not updated, so they must be gone
// or redirected first.
void TetCollapseNodeDelete(TetCollapseMesh* mesh, TetCollapseNode* node) {
  unlinkFrom(mesh->nodes, node);
  TetCollapseListFree(node->tetras);
  TetCollapseListFree(node->partners);
  TetCollapseListFree(node->featureNeighbours);
  TetCollapseListFree(node->triangles);
  --mesh->nodeCount;
  std::free(node);
}

// Takes the node out of the mesh list but keeps the record, its tetra list and its place in
// nodeCount; TetCollapseNodeDelete later frees it and lowers the count. State 5 marks a detached
// node.
void TetCollapseNodeDetach(TetCollapseMesh* mesh, TetCollapseNode* node) {
  unlinkFrom(mesh->nodes, node);
  TetCollapseListFree(node->triangles);
  TetCollapseListFree(node->partners);
  TetCollapseListFree(node->featureNeighbours);
  node->triangles = node->partners = node->featureNeighbours = nullptr;
  node->state = 5;
}

int TetCollapseRemoveOrphanNodes(TetCollapseMesh* mesh) {
  int removed = 0;
  for (TetCollapseNode* n = mesh->nodes; n;) {
    // Deleting frees n, so its successor has to be read first.
    TetCollapseNode* next = n->next;
    if (!n->tetras && !n->triangles) {
      TetCollapseNodeDelete(mesh, n);
      ++removed;
    }
    n = next;
  }
  return removed;
}

// ---- tetras ----

TetCollapseTetra* TetCollapseTetraNew(TetCollapseMesh* mesh, TetCollapseNode* a,
                                      TetCollapseNode* b, TetCollapseNode* c,
                                      TetCollapseNode* d) {
  // A recycled record is zeroed, so it starts in the same condition as a fresh one. Its state
  // returns from 6 to 0, without which the neighbour search would skip it.
  TetCollapseTetra* t = mesh->freeTetras;
  if (t) {
    mesh->freeTetras = t->next;
    std::memset(static_cast<void*>(t), 0, sizeof *t);
  } else {
    t = heapRecord<TetCollapseTetra>();
    if (!t) return nullptr;
  }
  pushFront(mesh->tetras, t);
  t->label = ++mesh->lastTetraLabel;
  TetCollapseNode* const corners[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) {
    t->nodes[i] = corners[i];
    corners[i]->tetras = TetCollapseListPush(t, corners[i]->tetras);
  }
  // The order matters: the corners' lists are filled already, orientation may swap corners 0 and
  // 1, and the neighbour search then fills the slots for the final corner order.
  TetCollapseTetraOrient(t);
  TetCollapseTetraFindNeighbours(t);
  t->aspect = TetCollapseTetraAspectOf(t);
  ++mesh->tetraCount;
  return t;
}

TetCollapseTetra* TetCollapseTetraFromFace(TetCollapseMesh* mesh, const TetCollapseCavityFace* face,
                                           TetCollapseNode* apex) {
  TetCollapseTetra* t =
      TetCollapseTetraNew(mesh, face->nodes[0], face->nodes[1], face->nodes[2], apex);
  if (!t) return nullptr;
  // The apex is corner 3, and orienting swaps just corners 0 and 1, so slot 3 still belongs to the
  // cavity face. The tetra found across it must be the one recorded as outside.
  if (t->neighbours[3] != face->outside) {
    TetCollapseReport(kMsgCollapseFaceMismatch);
    ++mesh->fillMismatches;
    // Null here does not mean that no tetra was made: the new one stays in the mesh, and
    // fillMismatches counts the case.
    return nullptr;
  }
  return t;
}

// Removes the tetra from its neighbours, its corners and the mesh list, but neither frees it nor
// lowers tetraCount. State 7 marks a record in this condition.
void TetCollapseTetraUnlink(TetCollapseMesh* mesh, TetCollapseTetra* t) {
  dropNeighbourLinks(t);
  for (int i = 0; i < 4; ++i) {
    if (t->nodes[i]) t->nodes[i]->tetras = TetCollapseListRemove(t->nodes[i]->tetras, t);
    t->nodes[i] = nullptr;
  }
  t->state = 7;
  unlinkFrom(mesh->tetras, t);
}

void TetCollapseTetraDelete(TetCollapseMesh* mesh, TetCollapseTetra* t) {
  TetCollapseTetraUnlink(mesh, t);
  t->state = 6;
  t->flag = 0;
  // The next field now links the free list, so code walking the tetras must read next before
  // deleting. The memory is not returned until the chain is freed.
  t->next = mesh->freeTetras;
  mesh->freeTetras = t;
  --mesh->tetraCount;
}

// Frees the records alone. Node lists and neighbours that refer to them are not updated, so this
// suits teardown and the free list.
void TetCollapseTetraChainFree(TetCollapseTetra* chain) {
  while (chain) {
    TetCollapseTetra* next = chain->next;
    std::free(chain);
    chain = next;
  }
}

void TetCollapseTetraOrient(TetCollapseTetra* t) {
  if (TetCollapseTetraSignedVolume(t) < 0) {
    std::swap(t->nodes[0], t->nodes[1]);
    // Neighbour i lies across the face opposite corner i, so the slots must move with the corners.
    // A volume of exactly zero is left as it is.
    std::swap(t->neighbours[0], t->neighbours[1]);
  }
}

void TetCollapseTetraFindNeighbours(TetCollapseTetra* t) {
  for (int i = 0; i < 4; ++i) {
    TetCollapseNode* face[3];
    TetCollapseTetraFace(t, i, face);
    // A tetra sharing the face must contain face[0], so searching that node's list is enough. This
    // also means that t and its possible neighbours must be in the corner lists before the call.
    for (const TetCollapseLink* l = face[0]->tetras; l; l = l->next) {
      auto* u = TetCollapseItem<TetCollapseTetra>(l);
      if (u == t || u->state == 6 || u->state == 7) continue;
      if (!TetCollapseTetraHasNode(u, face[1]) || !TetCollapseTetraHasNode(u, face[2])) continue;
      t->neighbours[i] = u;
      const int j = TetCollapseTetraFaceIndexOf(u, face[0], face[1], face[2]);
      // Both sides are linked at once, so older tetras need no search of their own. If no tetra
      // matches, slot i stays null and the face counts as boundary.
      if (j >= 0) u->neighbours[j] = t;
      break;
    }
  }
}

// Must be taken before TetCollapseTetraUnlink, which clears the corners and neighbours copied
// here. A null outside means that the face lies on the boundary.
TetCollapseCavityFace* TetCollapseTetraCavityFace(TetCollapseTetra* t, int i) {
  auto* f = poolRecord<TetCollapseCavityFace>();
  if (!f) return nullptr;
  TetCollapseTetraFace(t, i, f->nodes);
  f->outside = t->neighbours[i];
  f->tetra = t;
  return f;
}

void TetCollapseCavityFacesFree(TetCollapseCavityFace* chain) {
  while (chain) {
    TetCollapseCavityFace* next = chain->next;
    vekFree(chain);
    chain = next;
  }
}

// ---- node pairs ----

int TetCollapseNodePairClassify(const TetCollapseNodePair* pair) {
  // Adjacency on the surface outranks the node kinds. Otherwise the result does not depend on the
  // order of the ends: kinds 4 and 6 give 5 either way, and combinations not listed give 0.
  if (TetCollapseNodeSurfaceAdjacent(pair->first, pair->second)) return 1;
  const int a = pair->first->surfaceKind, b = pair->second->surfaceKind;
  if (a == 4 && b == 4) return 2;
  if (a == 5 && b == 5) return 3;
  if (a == 6 && b == 6) return 4;
  if ((a == 4 && b == 6) || (a == 6 && b == 4)) return 5;
  if ((a == 4 && b == 5) || (a == 5 && b == 4)) return 6;
  if ((a == 5 && b == 6) || (a == 6 && b == 5)) return 8;
  return 0;
}

TetCollapseNodePair* TetCollapseNodePairNew(TetCollapseMesh* mesh, TetCollapseNode* a,
                                            TetCollapseNode* b) {
  if (a == b) return nullptr;
  auto* pair = poolRecord<TetCollapseNodePair>();
  if (!pair) return nullptr;
  pair->first = a;
  pair->second = b;
  pair->pairState = 2;
  // Only b is tested. With b inside the mesh the pair gets class 9 and stays unlinked, so neither
  // partners nor pairCount change; linked records this for the deletion.
  const bool surface = TetCollapseNodeOnSurface(b);
  pair->pairClass = surface ? TetCollapseNodePairClassify(pair) : 9;
  pushFront(mesh->pairs, pair);
  pair->number = ++mesh->pairCount;
  // The first end keeps an earlier firstPair, while a second end on the surface takes the newest.
  if (!a->firstPair) a->firstPair = pair;
  if (surface) {
    b->firstPair = pair;
    a->partners = TetCollapseListPush(b, a->partners);
    b->partners = TetCollapseListPush(a, b->partners);
    ++a->pairCount;
    ++b->pairCount;
    pair->linked = 1;
  }
  return pair;
}

void TetCollapseNodePairDelete(TetCollapseMesh* mesh, TetCollapseNodePair* pair) {
  TetCollapseNode* const ends[2] = {pair->first, pair->second};
  // Undoes just what creation did; lowering the counts of an unlinked pair would make them wrong.
  if (pair->linked) {
    ends[0]->partners = TetCollapseListRemove(ends[0]->partners, ends[1]);
    ends[1]->partners = TetCollapseListRemove(ends[1]->partners, ends[0]);
    --ends[0]->pairCount;
    --ends[1]->pairCount;
  }
  // Runs after the partner lists have shrunk, so that the replacement does not come from the end
  // just removed, and before freePair, so that no end keeps the freed pair.
  for (TetCollapseNode* n : ends)
    if (n->firstPair == pair) n->firstPair = partnersFirstPair(n, pair);
  unlinkFrom(mesh->pairs, pair);
  --mesh->pairCount;
  freePair(pair);
}

void TetCollapseNodePairsClear(TetCollapseMesh* mesh) {
  freePairs(mesh);
  // All pairs have been freed, so any firstPair left would point to freed memory.
  for (TetCollapseNode* n = mesh->nodes; n; n = n->next) n->firstPair = nullptr;
}

void TetCollapseMarkSurfacePairs(TetCollapseMesh* mesh) {
  for (TetCollapseNodePair* p = mesh->pairs; p; p = p->next) p->surfacePair = p->pairClass == 1;
}

void TetCollapseAgePairs(TetCollapseMesh* mesh) {
  // A new pair has state 2, becomes 0 at the first call and 1 at the second, and then stays at 1.
  // With the two loops swapped, a new pair would go from 2 to 1 in a single call.
  for (TetCollapseNodePair* p = mesh->pairs; p; p = p->next)
    if (p->pairState == 0) p->pairState = 1;
  for (TetCollapseNodePair* p = mesh->pairs; p; p = p->next)
    if (p->pairState == 2) p->pairState = 0;
}

// ---- surface and triangles ----

TetCollapseSurface* TetCollapseSurfaceNew(TetCollapseMesh* mesh) {
  auto* s = heapRecord<TetCollapseSurface>();
  if (s) s->mesh = mesh;
  return s;
}

// Accepts null. The nodes must still exist, because each triangle is taken out of their lists.
// triangleCounter is not reset, so triangle numbers keep rising over rebuilds, and edge records
// held elsewhere become invalid.
void TetCollapseSurfaceClear(TetCollapseSurface* s) {
  if (!s) return;
  for (TetCollapseTriangle* t = s->triangles; t;) {
    TetCollapseTriangle* next = t->next;
    for (TetCollapseNode* n : t->nodes)
      if (n) n->triangles = TetCollapseTriangleListRemove(n->triangles, t);
    std::free(t);
    t = next;
  }
  for (TetCollapseTriangle* t = s->freeTriangles; t;) {
    TetCollapseTriangle* next = t->next;
    std::free(t);
    t = next;
  }
  for (TetCollapseSurfaceEdge* e = s->edges; e;) {
    TetCollapseSurfaceEdge* next = e->next;
    std::free(e);
    e = next;
  }
  s->triangles = s->freeTriangles = nullptr;
  s->edges = nullptr;
  s->triangleCount = s->edgeCount = 0;
  s->built = 0;
}

void TetCollapseSurfaceFree(TetCollapseSurface* s) {
  TetCollapseSurfaceClear(s);
  std::free(s);
}

// The order of a, b and c fixes the direction of the normal, and thereby the feature angles.
// Neighbours stay null until TetCollapseLinkTriangles or TetCollapseLinkTrianglesAcross is called.
TetCollapseTriangle* TetCollapseTriangleNew(TetCollapseSurface* s, TetCollapseNode* a,
                                            TetCollapseNode* b, TetCollapseNode* c) {
  TetCollapseTriangle* t = s->freeTriangles;
  if (t) {
    s->freeTriangles = t->next;
    std::memset(static_cast<void*>(t), 0, sizeof *t);
  } else {
    t = heapRecord<TetCollapseTriangle>();
    if (!t) return nullptr;
  }
  t->number = ++s->triangleCounter;
  t->nodes[0] = a;
  t->nodes[1] = b;
  t->nodes[2] = c;
  t->quality = TetGeomTriangleAspect(a->xyz, b->xyz, c->xyz);
  TetGeomTriangleNormal(a->xyz, b->xyz, c->xyz, t->normal);
  pushFront(s->triangles, t);
  for (TetCollapseNode* n : t->nodes) n->triangles = TetCollapseTriangleListPush(t, n->triangles);
  ++s->triangleCount;
  return t;
}

void TetCollapseTriangleDelete(TetCollapseSurface* s, TetCollapseTriangle* t) {
  dropNeighbourLinks(t);
  for (TetCollapseNode* n : t->nodes)
    if (n) n->triangles = TetCollapseTriangleListRemove(n->triangles, t);
  unlinkFrom(s->triangles, t);
  --s->triangleCount;
  // From here next links the free list, so it must not be used to continue a walk over the
  // surface.
  t->next = s->freeTriangles;
  s->freeTriangles = t;
}

// Links the two triangles on the edge in both directions, each in the slot opposite the edge. With
// fewer than two triangles nothing changes; with more, the first other one found is taken.
void TetCollapseLinkTrianglesAcross(TetCollapseNode* first, TetCollapseNode* second) {
  TetCollapseTriangle* t = TetCollapseEdgeTriangle(first, second);
  if (!t) return;
  for (const TetCollapseLink* l = second->triangles; l; l = l->next) {
    auto* u = TetCollapseItem<TetCollapseTriangle>(l);
    if (u == t || !TetCollapseTriangleHasNode(u, first)) continue;
    t->neighbours[TetCollapseTriangleOtherIndex(t, first, second)] = u;
    u->neighbours[TetCollapseTriangleOtherIndex(u, first, second)] = t;
    return;
  }
}

void TetCollapseLinkTriangles(TetCollapseSurface* s) {
  // Clearing is a pass of its own: linking writes to both triangles, so clearing one later would
  // erase links already made.
  for (TetCollapseTriangle* t = s->triangles; t; t = t->next) {
    t->neighbours[0] = t->neighbours[1] = t->neighbours[2] = nullptr;
    t->isNew = 0;
  }
  // Slot i belongs to the edge opposite corner i; for i = 1 that edge runs from corner 2 to corner
  // 0.
  for (TetCollapseTriangle* t = s->triangles; t; t = t->next)
    for (int i = 0; i < 3; ++i)
      TetCollapseLinkTrianglesAcross(t->nodes[(i + 1) % 3], t->nodes[(i + 2) % 3]);
}

// The record is in no list yet, so it belongs to the caller until TetCollapseSurfaceAddEdgeRecord
// hands it to the surface, which then frees it. Its triangles stay null until
// TetCollapseEdgeRecordFill.
TetCollapseSurfaceEdge* TetCollapseEdgeRecordNew(TetCollapseSurface* /*surface*/,
                                                 TetCollapseNode* a, TetCollapseNode* b) {
  auto* e = heapRecord<TetCollapseSurfaceEdge>();
  if (!e) return nullptr;
  e->nodes[0] = a;
  e->nodes[1] = b;
  return e;
}

void TetCollapseSurfaceAddEdgeRecord(TetCollapseSurface* s, TetCollapseSurfaceEdge* e) {
  if (!e) return;
  pushFront(s->edges, e);
  ++s->edgeCount;
}

void TetCollapseEdgeRecordFill(TetCollapseSurfaceEdge* e) {
  if (!e) return;
  // Reset first, so that a triangle from an earlier fill does not survive.
  e->triangles[0] = e->triangles[1] = nullptr;
  TetCollapseEdgeTriangles(e->nodes[0], e->nodes[1], e->triangles);
}

TetCollapseSurfaceEdge* TetCollapseSurfaceFindEdge(const TetCollapseSurface* s,
                                                   const TetCollapseNode* a,
                                                   const TetCollapseNode* b) {
  // Rejects nodes that share no surface edge without walking the whole edge list. Null is also
  // returned for a real edge that has no record.
  if (!TetCollapseNodeSurfaceAdjacent(a, b)) return nullptr;
  for (TetCollapseSurfaceEdge* e = s->edges; e; e = e->next)
    if ((e->nodes[0] == a && e->nodes[1] == b) || (e->nodes[0] == b && e->nodes[1] == a)) return e;
  return nullptr;
}

void TetCollapseSurfaceAddFreeFaces(TetCollapseSurface* s, TetCollapseNode* node) {
  // New triangles go to the node's own list; walk the tetras, not the triangles.
  for (const TetCollapseLink* l = node->tetras; l; l = l->next) {
    auto* t = TetCollapseItem<TetCollapseTetra>(l);
    // All four faces are checked, including the one opposite the node, so a new triangle need not
    // touch node.
    for (int i = 0; i < 4; ++i) {
      if (t->neighbours[i]) continue;
      TetCollapseNode* face[3];
      TetCollapseTetraFace(t, i, face);
      // A face that already has its triangle is skipped, so calling this for several nodes of one
      // tetra does not make duplicates.
      if (TetCollapseNodeHasTriangleWith(face[0], face[1], face[2])) continue;
      TetCollapseTriangleNew(s, face[0], face[1], face[2]);
    }
  }
}

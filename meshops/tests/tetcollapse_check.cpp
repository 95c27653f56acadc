// Test-side invariant checker of the collapse library's working mesh.
#include "tetcollapse_check.h"

#include <algorithm>

#include "tetcollapse_internal.h"

namespace {

// Walks the linked lists of a working mesh and turns each inconsistency it meets into a line of
// text, leaving the mesh unchanged. TetCollapseCheckMesh compares list lengths with the stored
// counts, passes every listed tetra to checkTetra and every listed node to checkNode, then looks
// at the triangles if there is a surface. All findings go into one shared vector, and one fault
// can show up as several lines because tetras and nodes are tested from both sides. The lists must
// end in null, as the walks stop nowhere else.
std::string tetName(const TetCollapseTetra* t) { return "tetra " + std::to_string(t->label); }

std::string nodeName(const TetCollapseNode* n) { return "node " + std::to_string(n->label); }

template <class T>
int countList(const T* head, std::vector<std::string>& out, const char* what) {
  int n = 0;
  // Starting from null means the head itself must have a null prev link.
  const T* prev = nullptr;
  for (const T* r = head; r; prev = r, r = r->next) {
    if (r->prev != prev) out.push_back(std::string(what) + " list: broken prev link");
    ++n;
  }
  return n;
}

// The face i of t as a sorted triple.
std::vector<const TetCollapseNode*> faceSet(const TetCollapseTetra* t, int i) {
  std::vector<const TetCollapseNode*> f;
  for (int k = 0; k < 3; ++k) f.push_back(t->nodes[kTetCollapseFaceNodes[i][k]]);
  // Sorting by address makes the triples of two tetras compare equal when they hold the same three
  // nodes, whatever their corner order.
  std::sort(f.begin(), f.end());
  return f;
}

void checkTetra(const TetCollapseTetra* t, std::vector<std::string>& out) {
  for (int i = 0; i < 4; ++i) {
    if (!t->nodes[i]) {
      out.push_back(tetName(t) + ": missing corner " + std::to_string(i));
      // The steps below dereference all four corners, so nothing more can be tested on this tetra.
      return;
    }
    // Comparing only with earlier corners reports each equal pair once.
    for (int j = 0; j < i; ++j)
      if (t->nodes[j] == t->nodes[i]) out.push_back(tetName(t) + ": repeated corner");
    if (!TetCollapseListHas(t->nodes[i]->tetras, t))
      out.push_back(tetName(t) + " is not in the list of " + nodeName(t->nodes[i]));
  }
  // States 6 and 7 count as not live in the tests below, so a tetra still in the mesh list with
  // either of them is reported here too.
  if (t->state != 0 && t->state != 8)
    out.push_back(tetName(t) + ": live tetra in state " + std::to_string(t->state));
  // A flat tetra passes: zero volume is accepted, only a value below zero is reported.
  if (TetCollapseTetraSignedVolume(t) < 0)
    out.push_back(tetName(t) + ": negative signed volume");
  for (int i = 0; i < 4; ++i) {
    const TetCollapseTetra* u = t->neighbours[i];
    const auto face = faceSet(t, i);
    if (u) {
      const int j = TetCollapseTetraFaceIndexOf(u, face[0], face[1], face[2]);
      // The test for a negative index must come first, because faceSet uses j to index the face
      // table.
      if (j < 0 || faceSet(u, j) != face) {
        out.push_back(tetName(t) + ": neighbour " + std::to_string(i) + " (" + tetName(u) +
                      ") does not share the face");
      } else if (u->neighbours[j] != t) {
        // The faces match here, so u must point back to t through its own face j, not just through
        // any face.
        out.push_back(tetName(t) + ": neighbour " + std::to_string(i) + " (" + tetName(u) +
                      ") does not link back");
      }
      if (u->state == 6 || u->state == 7)
        out.push_back(tetName(t) + ": neighbour " + std::to_string(i) + " is not live");
      // The search below is only for faces without a neighbour.
      continue;
    }
    // A face without neighbour must not be shared by another live tetra.
    for (const TetCollapseLink* l = face[0]->tetras; l; l = l->next) {
      const auto* v = TetCollapseItem<TetCollapseTetra>(l);
      if (v == t || v->state == 6 || v->state == 7) continue;
      // v comes from the list of face[0], so only the other two nodes need testing. Two live
      // tetras 1 2 3 4 and 1 2 3 5 with no links across 1 2 3 give two lines, one from each side.
      if (TetCollapseTetraHasNode(v, face[1]) && TetCollapseTetraHasNode(v, face[2]))
        out.push_back(tetName(t) + ": face " + std::to_string(i) + " is shared with " +
                      tetName(v) + " but has no neighbour");
    }
  }
}

void checkNode(const TetCollapseNode* n, const TetCollapseMesh* mesh,
               std::vector<std::string>& out) {
  if (n->mesh != mesh) out.push_back(nodeName(n) + ": wrong mesh");
  for (const TetCollapseLink* l = n->tetras; l; l = l->next) {
    const auto* t = TetCollapseItem<TetCollapseTetra>(l);
    // The reverse of the list test in checkTetra: there each corner must list the tetra, here each
    // listed tetra must hold the node.
    if (!TetCollapseTetraHasNode(t, n))
      out.push_back(nodeName(n) + " lists " + tetName(t) + ", which does not hold it");
    if (t->state == 6 || t->state == 7)
      out.push_back(nodeName(n) + " lists a tetra that is not live");
  }
  for (const TetCollapseLink* l = n->triangles; l; l = l->next) {
    const auto* t = TetCollapseItem<TetCollapseTriangle>(l);
    if (!TetCollapseTriangleHasNode(t, n))
      out.push_back(nodeName(n) + " lists triangle " + std::to_string(t->number) +
                    ", which does not hold it");
  }
  // Recounts the node's linked pairs from the mesh-wide pair list, as the reference for both the
  // stored count and the partner list.
  int linked = 0;
  for (const TetCollapseNodePair* p = mesh->pairs; p; p = p->next) {
    // Pairs that are not linked must not count towards either end.
    if (!p->linked || (p->first != n && p->second != n)) continue;
    ++linked;
    const TetCollapseNode* other = p->first == n ? p->second : p->first;
    if (!TetCollapseListHas(n->partners, other))
      out.push_back(nodeName(n) + ": partner " + nodeName(other) + " of pair " +
                    std::to_string(p->number) + " missing");
  }
  // All three numbers must agree. Two linked pairs with pairCount 2 but a single partner entry are
  // reported as 2, 1 and 2.
  if (linked != n->pairCount || linked != TetCollapseListCount(n->partners))
    out.push_back(nodeName(n) + ": pairCount " + std::to_string(n->pairCount) + ", partners " +
                  std::to_string(TetCollapseListCount(n->partners)) + ", linked pairs " +
                  std::to_string(linked));
}

}  // namespace

std::vector<std::string> TetCollapseCheckMesh(const TetCollapseMesh* mesh) {
  std::vector<std::string> out;
  // Counting also reports broken prev links, so those lines come before any count mismatch of the
  // same list.
  const int nodes = countList(mesh->nodes, out, "node");
  if (nodes != mesh->nodeCount)
    out.push_back("nodeCount " + std::to_string(mesh->nodeCount) + " but " +
                  std::to_string(nodes) + " nodes listed");
  const int tetras = countList(mesh->tetras, out, "tetra");
  if (tetras != mesh->tetraCount)
    out.push_back("tetraCount " + std::to_string(mesh->tetraCount) + " but " +
                  std::to_string(tetras) + " tetras listed");
  const int pairs = countList(mesh->pairs, out, "pair");
  if (pairs != mesh->pairCount)
    out.push_back("pairCount " + std::to_string(mesh->pairCount) + " but " +
                  std::to_string(pairs) + " pairs listed");
  for (const TetCollapseTetra* t = mesh->tetras; t; t = t->next) checkTetra(t, out);
  for (const TetCollapseNode* n = mesh->nodes; n; n = n->next) checkNode(n, mesh, out);
  // A mesh without a surface is accepted and its triangle checks are skipped.
  if (const TetCollapseSurface* s = mesh->surface) {
    const int triangles = countList(s->triangles, out, "triangle");
    if (triangles != s->triangleCount)
      out.push_back("triangleCount " + std::to_string(s->triangleCount) + " but " +
                    std::to_string(triangles) + " triangles listed");
    for (const TetCollapseTriangle* t = s->triangles; t; t = t->next) {
      for (const TetCollapseNode* n : t->nodes)
        if (!n || !TetCollapseListHas(n->triangles, t))
          out.push_back("triangle " + std::to_string(t->number) + " is not in its nodes' lists");
      for (int i = 0; i < 3; ++i) {
        const TetCollapseTriangle* u = t->neighbours[i];
        // Neighbour i lies across the edge opposite corner i; for i = 2 that edge joins corners 0
        // and 1. A negative index means u does not have this edge, and the link back is tested
        // only when it does.
        if (u && TetCollapseTriangleOtherIndex(u, t->nodes[(i + 1) % 3], t->nodes[(i + 2) % 3]) <
                     0)
          out.push_back("triangle " + std::to_string(t->number) + ": neighbour " +
                        std::to_string(i) + " does not share the edge");
        else if (u && !std::count(u->neighbours, u->neighbours + 3, t))
          out.push_back("triangle " + std::to_string(t->number) + ": neighbour " +
                        std::to_string(i) + " does not link back");
      }
    }
  }
  return out;
}

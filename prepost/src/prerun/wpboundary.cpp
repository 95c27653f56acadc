// Boundary triangle meshes: the free faces of one body, oriented outwards, with their geometry,
// adjacency and edge links.
#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpstop.h"
#include "model/wptopo.h"
#include "model/wpvec.h"
#include "prepost/wpboundary.h"

namespace {

// Corners (a, b, c) of face k; corner k is the opposite one.
constexpr int kFaceCorners[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

// The part is whatever is active and neither insert nor second shot. A kind outside the three
// named cases accepts every tetrahedron, whatever its state.
bool inBody(int kind, const iTetEP* t) {
  switch (kind) {
    case WP_BODY_PART:
      return t->state >= WP_ACTIVE && t->state != WP_INSERT && t->state != WP_SECOND_SHOT;
    case WP_BODY_INSERT:
      return t->state == WP_INSERT;
    case WP_BODY_SECOND_SHOT:
      return t->state == WP_SECOND_SHOT;
    default:
      return true;
  }
}

// Membership of the node list, by node label where the label indexes the model's nodes.
class NodeSet {
 public:
  // One flag for each label from 1 to maxNodeNumber; with no such labels the table is empty and
  // every node goes to the pointer set.
  explicit NodeSet(const wpMesh* model)
      : byLabel_(model->maxNodeNumber > 0 ? static_cast<size_t>(model->maxNodeNumber) : 0, 0) {}
  // True when the node was not in the set before.
  bool insert(const iNodeP* n) {
    // Widened before the subtraction so that the smallest label cannot overflow; label 0 gives -1
    // and falls through to the pointer set.
    const int64_t l = static_cast<int64_t>(n->label) - 1;
    if (l >= 0 && static_cast<size_t>(l) < byLabel_.size()) {
      // Here the label decides, not the address: two records sharing an in-range label count as
      // one node.
      if (byLabel_[l]) return false;
      byLabel_[l] = 1;
      return true;
    }
    return other_.insert(n).second;
  }

 private:
  std::vector<unsigned char> byLabel_;
  std::unordered_set<const iNodeP*> other_;
};

void coords(const iNodeP* n, double* p) {
  p[0] = n->x;
  p[1] = n->y;
  p[2] = n->z;
}

bdMesh* buildBoundaryMesh(int kind, wpMesh* model) {
  // Sized from the free faces actually present.
  const int32_t faces = count_free_faces(kind, model);
  // A free face adds three corners and at most three new nodes, so this bounds both lists. A lone
  // tetrahedron has 4 free faces: room 12, all used by corners, but only 4 by nodes.
  const size_t room = static_cast<size_t>(faces) * 3;
  iNodeP** corners = wpAllocateArray<iNodeP*>(room, "the free-face lists");
  iNodeP** nodes = wpAllocateArray<iNodeP*>(room, "the free-face lists");
  int32_t triCount = 0, nodeCount = 0;
  collect_free_faces(kind, model, &triCount, &nodeCount, corners, nodes);

  bdMesh* mesh = wpMust(new_boundary_mesh(triCount, nodeCount), "the boundary mesh");
  for (int32_t i = 0; i < nodeCount; ++i) mesh->nodes[i] = nodes[i];
  for (int32_t i = 0; i < triCount; ++i) {
    mesh->tris[i] = wpMust(
        new_boundary_triangle(mesh, corners[3 * i], corners[3 * i + 1], corners[3 * i + 2], i + 1),
        "the triangles of the boundary mesh");
    boundary_triangle_geometry(mesh->tris[i]);
  }
  build_boundary_adjacency(mesh);
  link_boundary_edges(mesh);
  // Only the pointer lists are released; the nodes they point to stay with the model.
  std::free(corners);
  std::free(nodes);
  return mesh;
}

}  // namespace

// The sharp-edge mark of a node is kept in the last working double of the node record.
bool wpNodeOnSharpEdge(const iNodeP* node) { return node->post[7] != 0.0; }
void wpSetNodeOnSharpEdge(iNodeP* node) { node->post[7] = 1.0; }

// Must apply the same tests as collect_free_faces, since its result sizes the arrays filled there.
// A face with a neighbour in another body is not free, so the neighbour slots have to be filled
// beforehand.
int32_t count_free_faces(int kind, const wpMesh* model) {
  int32_t n = 0;
  if (!model || !model->tets) return 0;
  for (int32_t i = 0; i < model->maxTetENumber; ++i) {
    const iTetEP* t = model->tets[i];
    if (!t || !inBody(kind, t)) continue;
    for (int k = 0; k < 4; ++k)
      if (!t->neighbour[k]) ++n;
  }
  return n;
}

// Appends to both lists: the counts are read as well as written, so the caller must initialise
// them and provide enough room.
void collect_free_faces(int kind, wpMesh* model, int32_t* triCount, int32_t* nodeCount,
                        iNodeP** corners, iNodeP** nodes) {
  if (!model || !model->tets) return;
  NodeSet known(model);
  // Nodes already listed are entered first, so that a call continuing an earlier list does not add
  // them again.
  for (int32_t i = 0; i < *nodeCount; ++i) known.insert(nodes[i]);
  for (int32_t i = 0; i < model->maxTetENumber; ++i) {
    iTetEP* t = model->tets[i];
    if (!t || !inBody(kind, t)) continue;
    for (int k = 0; k < 4; ++k) {
      if (t->neighbour[k]) continue;
      iNodeP* a = t->corner[kFaceCorners[k][0]];
      iNodeP* b = t->corner[kFaceCorners[k][1]];
      iNodeP* c = t->corner[kFaceCorners[k][2]];
      double pa[3], pb[3], pc[3], po[3];
      coords(a, pa);
      coords(b, pb);
      coords(c, pc);
      coords(t->corner[k], po);
      double ba[3], ca[3], n[3], m[3];
      vector_difference(pb, pa, ba, 3);
      vector_difference(pc, pa, ca, 3);
      cross_product(ba, ca, n);
      // From the opposite corner to the face's centroid, which points out of the tetrahedron.
      for (int j = 0; j < 3; ++j) m[j] = (pa[j] + pb[j] + pc[j]) / 3.0 - po[j];
      const double x = n[0] * m[0] + n[1] * m[1] + n[2] * m[2];
      iNodeP** out = corners + 3 * static_cast<size_t>(*triCount);
      // A negative product means the normal points inwards, so a and b change places. With corners
      // (0,0,0), (1,0,0), (0,1,0), (0,0,1), face 3 has n = (0,0,1) and m = (1/3,1/3,-1), so x = -1
      // and the order becomes b, a, c. A zero product keeps the order.
      if (x < 0.0) {
        out[0] = b;
        out[1] = a;
      } else {
        out[0] = a;
        out[1] = b;
      }
      out[2] = c;
      ++*triCount;
      for (iNodeP* v : {a, b, c})
        if (known.insert(v)) nodes[(*nodeCount)++] = v;
    }
  }
}

bdMesh* build_part_boundary_mesh(wpMesh* model) { return buildBoundaryMesh(WP_BODY_PART, model); }
bdMesh* build_insert_boundary_mesh(wpMesh* model) {
  return buildBoundaryMesh(WP_BODY_INSERT, model);
}
bdMesh* build_overmould_boundary_mesh(wpMesh* model) {
  return buildBoundaryMesh(WP_BODY_SECOND_SHOT, model);
}

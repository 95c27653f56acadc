// Node, element and edge wrappers of the object layer, and the triangle geometry they use.
#include "udm/zudmwrap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "meshops/tetgeom.h"

namespace {

// The six label slots of a tetra or wedge (a tetra fills four and leaves 0 in the rest).
template <int N>
int32_t slotLabel(const int32_t (&nodes)[N], int slot) {
  return slot >= 0 && slot < N ? nodes[slot] : 0;
}

// The caller picks absent to lie outside its valid positions: 2 for 1D elements, 3 for triangles,
// 7 for tetras and wedges.
template <int N>
int firstPosition(const int32_t (&nodes)[N], int32_t label, int absent) {
  for (int i = 0; i < N; ++i) {
    if (nodes[i] == label) return i;
  }
  return absent;
}

}  // namespace

// ---- nodes ---------------------------------------------------------------------------------

int32_t ZUdmNodeWrap::NodeId(int) const { return Label(); }
int32_t ZUdmNodeWrap::EdgeNodeId(int) const { return 0; }
int ZUdmNodeWrap::LocalIndex(int32_t) const { return 0; }

// ---- triangles -----------------------------------------------------------------------------

int32_t ZUdmTriWrap::NodeId(int index) const { return slotLabel(entity->node, index); }

// Gives the next corner in cyclic order, or the previous one when orientation is set. For index 2
// that is node[0] without it and node[1] with it; for index 0, node[1] and node[2].
int32_t ZUdmTriWrap::EdgeNodeId(int index) const {
  if (index < 0 || index > 2) return 0;
  return entity->node[(index + (orientation ? 2 : 1)) % 3];
}

int ZUdmTriWrap::LocalIndex(int32_t label) const { return firstPosition(entity->node, label, 3); }

// Two edges of a triangle meet at each corner; given one, this finds the other. NodeNeighbours
// turns around a node with it and stops on null.
ZUdmEdgeWrap* ZUdmTriWrap::OtherEdgeAt(const ZUdmEdgeWrap* edge,
                                       const ZUdmNodeWrap* node) const {
  for (ZUdmEdgeWrap* e : edges) {
    if (e != edge && (e->first == node || e->second == node)) return e;
  }
  return nullptr;
}

// ---- 1D elements ---------------------------------------------------------------------------

int32_t ZUdmBeamWrap::NodeId(int index) const { return slotLabel(entity->node, index); }

// The node at the opposite end of the element.
int32_t ZUdmBeamWrap::EdgeNodeId(int index) const {
  if (index == 0) return entity->node[1];
  if (index == 1) return entity->node[0];
  return 0;
}

int ZUdmBeamWrap::LocalIndex(int32_t label) const { return firstPosition(entity->node, label, 2); }

// ---- tetras and wedges ---------------------------------------------------------------------

int32_t ZUdmTetWrap::NodeId(int index) const { return slotLabel(entity->node, index); }

// Steps through six slots although a tetra has four nodes: index 2 gives node[3], 3 and 4 give 0,
// and 5 wraps round to node[0].
int32_t ZUdmTetWrap::EdgeNodeId(int index) const {
  if (index < 0 || index > 5) return 0;
  return slotLabel(entity->node, (index + 1) % 6);
}

int ZUdmTetWrap::LocalIndex(int32_t label) const { return firstPosition(entity->node, label, 7); }

int32_t ZUdmWedgWrap::NodeId(int index) const { return slotLabel(entity->node, index); }

int32_t ZUdmWedgWrap::EdgeNodeId(int index) const {
  if (index < 0 || index > 5) return 0;
  return entity->node[(index + 1) % 6];
}

int ZUdmWedgWrap::LocalIndex(int32_t label) const { return firstPosition(entity->node, label, 7); }

// ---- edges ---------------------------------------------------------------------------------

ZUdmEdgeWrap::ZUdmEdgeWrap(ZUdmNodeWrap* a, ZUdmNodeWrap* b) : first(a), second(b) {
  // Keeps first as the end with the smaller unsigned label. DropOrphanEdge and RemoveNode take the
  // key of edges_ from first, so this order must match the one in FindOrAddEdge.
  if (static_cast<uint32_t>(b->Label()) < static_cast<uint32_t>(a->Label())) std::swap(first, second);
}

// Takes over the ends, the triangles and flag0. The lists of 1D elements, tetras and wedges are
// not copied.
ZUdmEdgeWrap::ZUdmEdgeWrap(const ZUdmEdgeWrap& other)
    : first(other.first), second(other.second), triangles(other.triangles), flag0(other.flag0) {}

// Only an edge with exactly two triangles can be a feature edge. The smaller of x and pi - x is
// used so that opposite winding does not matter: normals 170 degrees apart count as a bend of 10.
bool ZUdmEdgeWrap::IsFeature() const {
  if (triangles.size() != 2) return false;
  const double x = udmTriangleAngle(triangles[0]->entity, triangles[1]->entity);
  return std::min(x, std::numbers::pi - x) >= kUdmFeatureAngle;
}

// ---- triangle geometry ---------------------------------------------------------------------

bool udmTriangleCorners(const void* triangle, double* p0, double* p1, double* p2) {
  if (udmEntityType(triangle) != UDM_TRI3) return false;
  const auto* tri = static_cast<const _UdmTri3*>(triangle);
  // All three nodes are looked up before a coordinate is written, so the outputs are untouched
  // when the result is false.
  const void* corner[3];
  for (int i = 0; i < 3; ++i) {
    corner[i] = udmFindEntity(UDM_NODE, tri->node[i], kUdmNoSubId);
    if (!corner[i]) return false;
  }
  double* out[3] = {p0, p1, p2};
  for (int i = 0; i < 3; ++i) {
    out[i][0] = udmNodeX(corner[i]);
    out[i][1] = udmNodeY(corner[i]);
    out[i][2] = udmNodeZ(corner[i]);
  }
  return true;
}

void udmTriangleNormal(const void* triangle, double* normal) {
  double p0[3], p1[3], p2[3];
  if (udmTriangleCorners(triangle, p0, p1, p2)) {
    TetGeomTriangleNormal(p0, p1, p2, normal);
  } else {
    // A zero vector stands for a triangle whose corners could not be read, so normal is set on
    // both paths.
    normal[0] = normal[1] = normal[2] = 0.0;
  }
}

double udmTriangleAngle(const void* a, const void* b) {
  double na[3], nb[3];
  udmTriangleNormal(a, na);
  udmTriangleNormal(b, nb);
  return TetGeomAngle(na, nb);
}

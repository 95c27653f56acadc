// Wrapper objects of the object layer: one per node or element of a study model, and one per
// edge between two nodes, linked to each other by a connectivity (zudmconn.h) that owns them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "udm/udmmodel.h"
#include "udm/udmrecord.h"

class ZUdmEdgeWrap;

// Wrapper of one entity record with N nodes and E edges.
template <typename Record, int N, int E>
class ZUdmEntWrap {
 public:
  using RecordType = Record;
  static constexpr int kNodeCount = N;
  static constexpr int kEdgeCount = E;

  explicit ZUdmEntWrap(Record* record) : entity(record) { edges.reserve(E); }
  virtual ~ZUdmEntWrap() = default;
  ZUdmEntWrap(const ZUdmEntWrap&) = default;
  ZUdmEntWrap& operator=(const ZUdmEntWrap&) = default;

  // Label of the node at a local position (0 when there is none).
  virtual int32_t NodeId(int) const { return 0; }
  // Label of the node that ends the local edge `index` (0 when there is none).
  virtual int32_t EdgeNodeId(int) const { return 0; }
  // Local position of a node label; past the last position when absent.
  virtual int LocalIndex(int32_t) const { return 0; }
  // True when all E edges are linked.
  virtual bool IsComplete() const { return edges.size() == static_cast<size_t>(E); }

  int32_t Label() const { return udmEntityLabel(entity); }

  int32_t userValue = 0;
  uint8_t userFlag = 0;
  Record* entity;
  std::vector<ZUdmEdgeWrap*> edges;
};

using ZUdmNodeEnt = ZUdmEntWrap<_UdmNode, 1, 0>;
using ZUdmTri3Ent = ZUdmEntWrap<_UdmTri3, 3, 3>;
using ZUdmTet4Ent = ZUdmEntWrap<_UdmTet4, 4, 6>;
using ZUdmWedgEnt = ZUdmEntWrap<_UdmWedg, 6, 9>;
using ZUdm1DetEnt = ZUdmEntWrap<_Udm1Det, 2, 1>;

class ZUdmNodeWrap : public ZUdmNodeEnt {
 public:
  using ZUdmNodeEnt::ZUdmNodeEnt;
  int32_t NodeId(int index) const override;
  int32_t EdgeNodeId(int index) const override;
  int LocalIndex(int32_t label) const override;

  void* data = nullptr;
};

class ZUdmTriWrap : public ZUdmTri3Ent {
 public:
  using ZUdmTri3Ent::ZUdmTri3Ent;
  int32_t NodeId(int index) const override;
  // Flag clear: the node after the edge's start; flag set: the node before it.
  int32_t EdgeNodeId(int index) const override;
  int LocalIndex(int32_t label) const override;  // 3 when absent
  // The triangle's edge at `node` other than `edge`, or null.
  ZUdmEdgeWrap* OtherEdgeAt(const ZUdmEdgeWrap* edge, const ZUdmNodeWrap* node) const;

  uint8_t orientation = 0;
};

class ZUdmBeamWrap : public ZUdm1DetEnt {
 public:
  using ZUdm1DetEnt::ZUdm1DetEnt;
  int32_t NodeId(int index) const override;
  int32_t EdgeNodeId(int index) const override;
  int LocalIndex(int32_t label) const override;  // 2 when absent
};

// Tetras read their four labels into six label slots, the last two holding 0.
class ZUdmTetWrap : public ZUdmTet4Ent {
 public:
  using ZUdmTet4Ent::ZUdmTet4Ent;
  int32_t NodeId(int index) const override;
  int32_t EdgeNodeId(int index) const override;
  int LocalIndex(int32_t label) const override;  // 7 when absent

  uint8_t flag = 0;
};

class ZUdmWedgWrap : public ZUdmWedgEnt {
 public:
  using ZUdmWedgEnt::ZUdmWedgEnt;
  int32_t NodeId(int index) const override;
  int32_t EdgeNodeId(int index) const override;
  int LocalIndex(int32_t label) const override;  // 7 when absent
};

// Local edges of the element types as pairs of local node positions.
inline constexpr int kUdmTriEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
inline constexpr int kUdmTetEdges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
inline constexpr int kUdmWedgEdges[9][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 4},
                                            {2, 5}, {3, 4}, {3, 5}, {4, 5}};

// Smallest angle between two triangle planes, in radians, that makes their edge a feature edge
// (15 degrees).
inline constexpr double kUdmFeatureAngle = 0.2617993877991494;

class ZUdmEdgeWrap {
 public:
  // The node with the smaller label becomes the first node.
  ZUdmEdgeWrap(ZUdmNodeWrap* a, ZUdmNodeWrap* b);
  // Copies the nodes, the triangle list and the first flag.
  ZUdmEdgeWrap(const ZUdmEdgeWrap& other);
  ZUdmEdgeWrap& operator=(const ZUdmEdgeWrap&) = delete;
  virtual ~ZUdmEdgeWrap() = default;

  // The node at the other end from `node` (the first node unless `node` is the first).
  ZUdmNodeWrap* OtherNode(const ZUdmNodeWrap* node) const {
    return node == first ? second : first;
  }
  bool IsOrphan() const {
    return triangles.empty() && tetras.empty() && beams.empty() && wedges.empty();
  }
  bool IsBorder() const { return triangles.size() == 1; }
  bool IsManifold() const { return triangles.size() == 2; }
  bool IsNonManifold() const { return triangles.size() > 2; }
  // Two triangles whose planes meet at kUdmFeatureAngle or more, whatever their orientation.
  // Reads the node coordinates of the current model.
  bool IsFeature() const;

  ZUdmNodeWrap* first;
  ZUdmNodeWrap* second;
  std::vector<ZUdmTriWrap*> triangles;
  std::vector<ZUdmTetWrap*> tetras;
  std::vector<ZUdmBeamWrap*> beams;
  std::vector<ZUdmWedgWrap*> wedges;
  uint8_t flag0 = 0;
  uint8_t flag1 = 0;
};

// Triangle geometry over the current model's NODE entities.
// Corner coordinates in node order; false (corners untouched) when a NODE is missing.
bool udmTriangleCorners(const void* triangle, double* p0, double* p1, double* p2);
// Unit normal of (p1 - p0) x (p2 - p0); (0, 0, 0) when a NODE is missing or the triangle is
// degenerate.
void udmTriangleNormal(const void* triangle, double* normal);
// Angle in radians between the normals of two triangles.
double udmTriangleAngle(const void* a, const void* b);

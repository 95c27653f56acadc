// Small hand-made meshes for the object-layer tests, created in the current study model.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "udm/udmentity.h"
#include "udm/udmmodel.h"

struct MeshNode {
  int32_t label;
  double x, y, z;
};
struct MeshTri {
  int32_t label;
  int32_t a, b, c;
};
struct MeshTet {
  int32_t label;
  int32_t a, b, c, d;
};
struct MeshBeam {
  int32_t label;
  int32_t a, b;
  int32_t tsetType;
};
struct MeshWedge {
  int32_t label;
  std::array<int32_t, 6> nodes;
};

struct Mesh {
  std::vector<MeshNode> nodes;
  std::vector<MeshTri> tris;
  std::vector<MeshTet> tets;
  std::vector<MeshBeam> beams;
  std::vector<MeshWedge> wedges;

  void create() const {
    for (const MeshNode& n : nodes)
      ASSERT_EQ(udmNodeCreate(n.label, 0, 1, 0, 0.1, n.x, n.y, n.z, nullptr), UDM_OK) << n.label;
    for (const MeshTri& t : tris)
      ASSERT_EQ(udmTri3Create(t.label, 0, 1, 0, 0, nullptr, 40800, 1, t.a, t.b, t.c, nullptr),
                UDM_OK)
          << t.label;
    for (const MeshTet& t : tets)
      ASSERT_EQ(udmTet4Create(t.label, 0, 1, 0, 0, nullptr, 40911, 1, t.a, t.b, t.c, t.d,
                              nullptr),
                UDM_OK)
          << t.label;
    for (const MeshBeam& b : beams)
      ASSERT_EQ(udm1DetCreate(b.label, 0, 1, 0, 0, nullptr, b.tsetType, 1, b.a, b.b, nullptr),
                UDM_OK)
          << b.label;
    for (const MeshWedge& w : wedges)
      ASSERT_EQ(udmWedgCreate(w.label, 0, 1, 0, 0, nullptr, 40912, 1, w.nodes.data(), nullptr),
                UDM_OK)
          << w.label;
  }
};

inline void* nodeRecord(int32_t label) { return udmFindEntity(UDM_NODE, label, kUdmNoSubId); }
inline void* elementRecord(int type, int32_t label) {
  return udmFindEntity(type, label, kUdmNoSubId);
}

// Unit cube 1..8: 1 (0,0,0) 2 (1,0,0) 3 (1,1,0) 4 (0,1,0), 5..8 the same at z = 1.
inline std::vector<MeshNode> cubeNodes() {
  return {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}, {4, 0, 1, 0},
          {5, 0, 0, 1}, {6, 1, 0, 1}, {7, 1, 1, 1}, {8, 0, 1, 1}};
}

// Two triangles per face, oriented at random: some pairs agree, some are opposite.
inline std::vector<MeshTri> cubeSides() {
  return {{1, 1, 2, 3},  {2, 1, 4, 3},    // bottom, opposite pair
          {3, 1, 2, 6},  {4, 1, 6, 5},    // front
          {5, 4, 7, 3},  {6, 4, 7, 8},    // back, opposite pair
          {7, 1, 4, 8},  {8, 1, 8, 5},    // left
          {9, 2, 3, 7},  {10, 2, 6, 7}};  // right, opposite pair
}

inline Mesh closedBox() {
  Mesh m{cubeNodes(), cubeSides(), {}, {}, {}};
  m.tris.push_back({11, 5, 6, 7});
  m.tris.push_back({12, 5, 8, 7});
  return m;
}

inline Mesh openBox() { return {cubeNodes(), cubeSides(), {}, {}, {}}; }

inline Mesh loneTriangle() {
  return {{{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}}, {{1, 1, 2, 3}}, {}, {}, {}};
}

// Three triangles on the edge 1-2: two in the plane z = 0 and one standing up.
inline Mesh tJunction() {
  return {{{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0.5, -1, 0}, {4, 0.5, 1, 0}, {5, 0.5, 0, 1}},
          {{1, 1, 2, 3}, {2, 1, 2, 4}, {3, 1, 2, 5}},
          {},
          {},
          {}};
}

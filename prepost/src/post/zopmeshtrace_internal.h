// The mesh behind ZOpMeshTrace: nodes, tetras and facets of one call, linked through shared
// facets so that a line is followed from tetra to tetra without a spatial search.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "model/zopvec.h"

class ZOpTet;
class ZOpFacet;
class ZOpMesh;

class ZOpNode {
 public:
  ZOpNode(int32_t label, double x, double y, double z) : label(label), pos{x, y, z} {}
  virtual ~ZOpNode() = default;

  void AddTet(ZOpTet* tet) { tetras.push_back(tet); }
  // The tetra at position i of the node's list, or null past its end.
  ZOpTet* NextTet(size_t i) const { return i < tetras.size() ? tetras[i] : nullptr; }
  // One of the node's tetras has a surface facet (held by fewer than two tetras) at the node.
  bool IsOnSurface() const;
  // The longest first segment from the node along `dir` over its tetras; false when no tetra
  // gives a segment longer than 1e-7.
  bool FirstSegment(const double* dir, ZOpTet** tet, ZOpFacet** exit, double* exitPoint,
                    double* length) const;

  int32_t label;
  double pos[3];                 // x, y, z
  std::vector<ZOpTet*> tetras;   // in creation order; not owned
};

class ZOpFacet {
 public:
  ZOpFacet(ZOpNode* a, ZOpNode* b, ZOpNode* c) : nodes{a, b, c} {}
  virtual ~ZOpFacet() = default;

  // Adds a holding tetra; false when the facet already has two.
  bool AddTet(ZOpTet* tet);
  ZOpTet* OtherTet(const ZOpTet* tet) const;
  bool HasNode(const ZOpNode* node) const;

  // 0.5 ((C - B) x (A - B)) of the nodes A, B, C in facet order.
  void AreaVector(double* n) const;
  // (p - A) . N
  double PlaneValue(const double* p, const double* n) const;
  // Intersection of the line through a and b with the facet's plane; false (hit untouched) when
  // the line is parallel to it.
  bool IntersectLine(const double* a, const double* b, const double* n, double* hit) const;
  // Barycentric coordinates of p with respect to A, B, C.
  void Barycentric(const double* p, const double* n, double* lambda) const;
  void Centroid(double* c) const;
  // f * node + (1 - f) * centroid.
  void InteriorPoint(double f, const ZOpNode* node, double* p) const;
  // Where the line from `start` along `dir` meets the facet's plane: true with the hit point and
  // its distance when the point lies in the triangle; otherwise false with the hit point set to
  // the start and the length to 0 (or both untouched when the line is parallel to the plane).
  bool Hit(const double* start, const double* dir, double* hit, double* length) const;

  int32_t tetCount = 0;
  ZOpNode* nodes[3];
  ZOpTet* tetras[2] = {nullptr, nullptr};
};

class ZOpTet {
 public:
  explicit ZOpTet(int32_t label) : label(label) {}
  virtual ~ZOpTet() = default;

  // Finds or creates the four facets; false when a corner is empty or a facet already has two
  // tetras.
  bool LinkFacets(ZOpMesh& mesh);
  // Exit facet, exit point and segment length of the line from `start` along `dir`, entered
  // through `entry` (or starting inside, entry null). False when no facet is accepted.
  bool FindExit(const double* start, const double* dir, const ZOpFacet* entry, ZOpFacet** exit,
                double* exitPoint, double* length) const;
  bool HasSurfaceFacetAt(const ZOpNode* node) const;

  int32_t label;
  ZOpNode* corners[4] = {nullptr, nullptr, nullptr, nullptr};
  ZOpFacet* facets[4] = {nullptr, nullptr, nullptr, nullptr};  // slot i opposite corner i
  const float* tensor = nullptr;  // six floats of the caller's array; not owned
};

// The three node labels of a facet, ascending.
using ZOpFacetKey = std::array<int32_t, 3>;

struct ZOpKeyLess {
  bool operator()(const ZOpFacetKey& a, const ZOpFacetKey& b) const {
    if (a[0] != b[0]) return a[0] < b[0];
    if (a[1] != b[1]) return a[1] < b[1];
    return a[2] < b[2];
  }
};

class ZOpMesh {
 public:
  ZOpMesh() = default;
  ZOpMesh(const ZOpMesh&) = delete;
  ZOpMesh& operator=(const ZOpMesh&) = delete;
  virtual ~ZOpMesh();

  // One node per NODE entity of the current study model; false on a repeated label.
  bool LoadNodes();
  // Enters one node; a label already present reports message 2002003 and gives false.
  bool InsertNode(int32_t label, double x, double y, double z);
  // One tetra per listed TET4 label; false when a label has no entity.
  bool LoadTets(int count, const int* labels);
  // Creates a tetra of that label over the four node labels (corners without a node stay empty).
  void InsertTet(int32_t label, const int32_t* nodeLabels);
  bool LinkFacets();
  bool AssignTensors(int count, const int* labels, const float* tensors, int stride);
  void CollectSurfaceNodes();
  // Fills freshly calloc'ed result arrays (one entry reserved per surface node); false when they
  // cannot be allocated.
  bool TraceSurfaceNodes(const double* dir, int* resultCount, int** resultLabels,
                         float** resultRecords) const;
  void SurfaceNodeValue(const ZOpNode* node, const double* dir, double* v) const;
  void TraceFromNode(const ZOpNode* node, const double* dir, double* v) const;
  void TraceFromPoint(const double* start, const ZOpFacet* facet, const ZOpTet* tet,
                      const double* dir, double* v) const;
  ZOpNode* FindNode(int32_t label) const;
  ZOpFacet* AddFacet(ZOpNode* a, ZOpNode* b, ZOpNode* c, ZOpTet* tet);

  const std::vector<ZOpNode*>& SurfaceNodes() const { return surfaceNodes_; }
  const std::map<int32_t, ZOpTet*>& Tets() const { return tetMap_; }
  size_t FacetCount() const { return facetMap_.size(); }

 private:
  // Adds length * tensor of `tet` to v, then follows the line through the exit facet until it
  // leaves the set or no exit is found.
  void March(const ZOpTet* tet, ZOpFacet* exit, const double* exitPoint, double length,
             const double* dir, double* v) const;

  std::map<int32_t, ZOpNode*> nodeMap_;
  std::map<int32_t, ZOpTet*> tetMap_;
  std::vector<ZOpTet*> allTets_;  // owner: a label listed twice leaves its first tetra here only
  std::map<ZOpFacetKey, ZOpFacet*, ZOpKeyLess> facetMap_;
  std::vector<ZOpNode*> surfaceNodes_;  // ascending label; not owned
};

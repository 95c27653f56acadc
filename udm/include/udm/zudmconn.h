// Node-edge-element adjacency of a study model, built from its TRI3, 1DET, TET4 and WEDG
// entities and optionally kept current through the model's change notifications.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "udm/udmmodel.h"
#include "udm/zudmwrap.h"

// A neighbour node and whether the edge to it is a feature, border or non-manifold edge.
struct ZUdmNeighbour {
  void* node;  // NODE record
  bool mark;
};

class ZUdmConnectivity {
 public:
  // Maps keyed by the entity label, compared as unsigned.
  using NodeMap = std::map<uint32_t, std::unique_ptr<ZUdmNodeWrap>>;
  using EdgeMap = std::multimap<uint32_t, std::unique_ptr<ZUdmEdgeWrap>>;  // by first node
  using TriMap = std::map<uint32_t, std::unique_ptr<ZUdmTriWrap>>;
  using BeamMap = std::map<uint32_t, std::unique_ptr<ZUdmBeamWrap>>;
  using TetMap = std::map<uint32_t, std::unique_ptr<ZUdmTetWrap>>;
  using WedgMap = std::map<uint32_t, std::unique_ptr<ZUdmWedgWrap>>;

  // Changes followed: NODE and TRI3 entities created, deleted and changed (not announced before
  // a change).
  static constexpr UdmEventMask kFollowMask = 0x7ff60090;
  // Also followed: deletions of 1DET, TET4 and WEDG entities (WEDG shares the TET4 type bit), so
  // that no wrapper outlives its record.
  static constexpr UdmEventMask kFollowDeleteMask =
      (1 << UDM_1DET) | (1 << UDM_TET4) | UDM_EV_DELETED;
  static constexpr const char* kBuildTask = "Build Connectivity";
  static constexpr int32_t kPrunedBeamTsetType = 40410;

  explicit ZUdmConnectivity(_UdmModel* model);
  // Stops following the model and frees every wrapper and edge.
  virtual ~ZUdmConnectivity();
  ZUdmConnectivity(const ZUdmConnectivity&) = delete;
  ZUdmConnectivity& operator=(const ZUdmConnectivity&) = delete;

  // Follow(follow), then Build().
  bool Initialise(bool follow);
  void Follow(bool follow);
  // Rebuilds all adjacency from the model; always true.
  bool Build();
  _UdmModel* Model() const { return model_; }
  void SetIncludeBeams(bool include) { includeBeams_ = include; }
  void SetIncludeWedges(bool include) { includeWedges_ = include; }

  ZUdmNodeWrap* FindNode(const void* node) const;
  ZUdmEdgeWrap* FindEdge(const void* a, const void* b) const;
  ZUdmEdgeWrap* FindOrAddEdge(ZUdmNodeWrap* a, ZUdmNodeWrap* b);
  ZUdmNodeWrap* AddNode(void* node);

  // Link one element; null when it cannot be linked (missing or repeated nodes).
  ZUdmTriWrap* AddTriangle(void* triangle);
  ZUdmBeamWrap* AddBeam(void* beam);
  ZUdmTetWrap* AddTet(void* tet);
  ZUdmWedgWrap* AddWedge(void* wedge);

  void RemoveTriangle(const void* triangle);
  void RemoveBeam(const void* beam);
  void RemoveTet(const void* tet);
  void RemoveWedge(const void* wedge);
  // Unlinks a node and every element on its edges; neighbours left without edges go too unless
  // keepNeighbours is set.
  void RemoveNode(const void* node, bool keepNeighbours);
  // Removes an edge that no element uses any more.
  void DropOrphanEdge(ZUdmEdgeWrap* edge);

  // Neighbour nodes of a node: over all its edges, or walking around it through triangles.
  int NodeNeighbours(const void* node, std::vector<ZUdmNeighbour>& list, bool allEdges);
  // Border, manifold and non-manifold edge counts, then removal of pruned 1D elements.
  void CountEdges();
  void OnModelChange(UdmEventMask mask, void* entity);

  int32_t BorderEdgeCount() const { return borderEdges_; }
  int32_t ManifoldEdgeCount() const { return manifoldEdges_; }
  int32_t NonManifoldEdgeCount() const { return nonManifoldEdges_; }
  bool Following() const { return following_; }

  const NodeMap& Nodes() const { return nodes_; }
  const EdgeMap& Edges() const { return edges_; }
  const TriMap& Triangles() const { return triangles_; }
  const BeamMap& Beams() const { return beams_; }
  const TetMap& Tets() const { return tets_; }
  const WedgMap& Wedges() const { return wedges_; }

 private:
  static void ModelChanged(_UdmModel* model, UdmEventMask mask, void* record, void* self);
  bool IsValidTriangle(const void* triangle) const;
  void Clear();
  template <typename Wrap, typename Map, int E>
  Wrap* LinkVolume(Map& map, void* entity, const int32_t* labels, int count,
                   const int (&local)[E][2], std::vector<Wrap*> ZUdmEdgeWrap::*list);
  template <typename Map, typename Wrap>
  void UnlinkElement(Map& map, const void* entity, std::vector<Wrap*> ZUdmEdgeWrap::*list);
  bool EdgeStored(const ZUdmEdgeWrap* edge, uint32_t firstLabel) const;

  _UdmModel* model_;
  NodeMap nodes_;
  EdgeMap edges_;
  BeamMap beams_;
  TriMap triangles_;
  TetMap tets_;
  WedgMap wedges_;
  int32_t borderEdges_ = 0;
  int32_t manifoldEdges_ = 0;
  int32_t nonManifoldEdges_ = 0;
  bool includeBeams_ = true;
  bool includeTriangles_ = true;
  bool includeTets_ = true;
  bool includeWedges_ = true;
  bool following_ = false;
  bool keepBeams_ = false;
};

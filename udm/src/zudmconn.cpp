// Node-edge-element adjacency of a study model.
#include "udm/zudmconn.h"

#include <algorithm>
#include <iterator>

#include "udm/zudmprogress.h"
#include "zudmscope.h"

namespace {

// Covers bits 20 to 30. OnModelChange takes a mask with one of these bits as a change to an
// existing entity, after it has ruled out creation and deletion.
constexpr UdmEventMask kAttributeBits = 0x7ff00000;

// Maps are keyed by the label alone, cast to unsigned. The same cast is used wherever two labels
// are compared, so a negative label sorts after the positive ones in both places.
uint32_t keyOf(const void* record) { return static_cast<uint32_t>(udmEntityLabel(record)); }

// Linear search before the append, which makes linking repeatable: adding an element twice leaves
// one entry in each list.
template <typename T>
void appendOnce(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// Does nothing when the item is absent, so callers need not check membership first.
template <typename T>
void eraseItem(std::vector<T*>& list, const T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// The stored wrapper of a label, or a new one for the record.
template <typename Wrap, typename Map, typename Record>
Wrap* insertWrap(Map& map, Record* record) {
  const uint32_t key = keyOf(record);
  auto it = map.find(key);
  // A wrapper already stored under the label is returned as it is, and the record passed in is
  // then not used.
  if (it == map.end()) it = map.emplace(key, std::make_unique<Wrap>(record)).first;
  return it->second.get();
}

// The lookup goes by label, not by record address. The record must not be null, because its label
// is read first.
template <typename Map>
auto* findWrap(const Map& map, const void* record) {
  const auto it = map.find(keyOf(record));
  return it == map.end() ? nullptr : it->second.get();
}

void* findNodeRecord(int32_t label) { return udmFindEntity(UDM_NODE, label, kUdmNoSubId); }

// Every label in [labels, labels + count) non-zero and naming a NODE; the NODE records go to out.
bool nodeRecords(const int32_t* labels, int count, void** out) {
  for (int i = 0; i < count; ++i) {
    if (labels[i] == 0) return false;
    // On failure the slots before the bad label are already filled, so callers use out only after
    // a true result.
    out[i] = findNodeRecord(labels[i]);
    if (!out[i]) return false;
  }
  return true;
}

// Progress reports of a build go out after the 1st, 11th, 21st, ... entity of a type.
bool reportsAfter(int running) { return running % 10 == 1; }

}  // namespace

// Only stores the model pointer. The maps own the wrappers, while wrappers refer to one another by
// raw pointers, so the code below unlinks a wrapper from its partners before erasing it. The model
// itself is never closed here, since ZUdmScope detaches it again.
ZUdmConnectivity::ZUdmConnectivity(_UdmModel* model) : model_(model) {}

// Events are stopped first, so that no callback arrives with a pointer to a destroyed object.
// While following, the model must therefore outlive this object.
ZUdmConnectivity::~ZUdmConnectivity() {
  Follow(false);
  Clear();
}

// Subscribing comes before the build, so changes made after this call reach a filled adjacency
// without a gap between the two steps.
bool ZUdmConnectivity::Initialise(bool follow) {
  Follow(follow);
  return Build();
}

// Static entry point for the event system: self is the this pointer that Follow passed to
// udmSubscribe.
void ZUdmConnectivity::ModelChanged(_UdmModel*, UdmEventMask mask, void* record, void* self) {
  static_cast<ZUdmConnectivity*>(self)->OnModelChange(mask, record);
}

// Subscribes or unsubscribes both masks together, and following_ is true only while both are held.
// A call that asks for the present state returns at once, so a callback is not registered twice by
// repeated calls.
void ZUdmConnectivity::Follow(bool follow) {
  if (follow == following_) return;
  ZUdmScope scope(model_);
  if (follow) {
    following_ = udmSubscribe(kFollowMask, &ZUdmConnectivity::ModelChanged, this) == UDM_OK;
    if (following_ &&
        udmSubscribe(kFollowDeleteMask, &ZUdmConnectivity::ModelChanged, this) != UDM_OK) {
      // Half a subscription would leave deleted elements behind: take none.
      udmUnsubscribe(kFollowMask, &ZUdmConnectivity::ModelChanged, this);
      following_ = false;
    }
  } else {
    udmUnsubscribe(kFollowMask, &ZUdmConnectivity::ModelChanged, this);
    udmUnsubscribe(kFollowDeleteMask, &ZUdmConnectivity::ModelChanged, this);
    following_ = false;
  }
}

// Destroys the wrappers, so pointers obtained earlier from the Find or Add methods are dangling
// afterwards. The subscription is left as it is.
void ZUdmConnectivity::Clear() {
  tets_.clear();
  triangles_.clear();
  beams_.clear();
  edges_.clear();
  nodes_.clear();
  wedges_.clear();
  // Counts of an earlier build do not outlive its edges.
  borderEdges_ = manifoldEdges_ = nonManifoldEdges_ = 0;
}

// Rebuilds from nothing, in the order triangles, 1D elements, tetras, wedges, edge counts. Nodes
// enter only as corners of linked elements. After a cancel the elements linked so far stay in the
// maps, and the result is true in that case too.
bool ZUdmConnectivity::Build() {
  ZProgressMonitor& monitor = ZProgressMonitor::Instance();
  // Progress is reported only if the caller has already begun a task named kBuildTask. The name is
  // checked again at each report and before the end, because another task may have become current
  // meanwhile.
  const bool tracked = monitor.IsCurrentTask(kBuildTask);
  if (tracked) monitor.NotifyStarted();
  auto report = [&monitor](double percent) {
    if (monitor.IsCurrentTask(kBuildTask)) monitor.Report(percent);
  };
  {
    // This block ends before EndTask, so the caller's model is current again when the listeners
    // hear that the task finished.
    ZUdmScope scope(model_);
    Clear();
    // The share of each type in the progress follows its count, and a type left out counts as 0.
    // With 300 triangles, 100 1D elements and 600 tetras, t is 30 and b is 10: triangles run from
    // 0 to 30, 1D elements to 40 and tetras to 100.
    const double T = includeTriangles_ ? udmEntityCount(UDM_TRI3, 0) : 0;
    const double B = includeBeams_ ? udmEntityCount(UDM_1DET, 0) : 0;
    const double K = includeTets_ ? udmEntityCount(UDM_TET4, 0) : 0;
    const double sum = T + B + K;
    const double t = sum > 0 ? 100.0 * T / sum : 0.0;
    const double b = sum > 0 ? 100.0 * B / sum : 0.0;

    // Each stage answers false when a cancel ends it.
    auto triangles = [&] {
      if (!includeTriangles_) return true;
      int v = 0;
      for (void* r = udmFirstEntity(UDM_TRI3, 0); r;
           r = udmNextEntity(UDM_TRI3, udmEntityLabel(r), udmEntitySubId(r))) {
        // Invalid triangles are counted too, because T includes them. With the 300 triangles
        // above, the 11th reports 11 * 30 / 300 = 1.1 percent.
        ++v;
        if (IsValidTriangle(r)) AddTriangle(r);
        if (reportsAfter(v)) {
          report(v * t / T);
          // A cancel is noticed only at a report, so up to ten more entities are handled after it
          // is raised.
          if (monitor.Cancelled()) return false;
        }
      }
      return true;
    };
    auto beams = [&] {
      if (!includeBeams_) return true;
      int v = 0;
      for (void* r = udmFirstEntity(UDM_1DET, 0); r;
           r = udmNextEntity(UDM_1DET, udmEntityLabel(r), udmEntitySubId(r))) {
        ++v;
        AddBeam(r);
        if (reportsAfter(v)) {
          // Starts where the triangles ended: t is the offset, and b is spread over the B
          // elements.
          report(v * b / B + t);
          if (monitor.Cancelled()) return false;
        }
      }
      return true;
    };
    auto tets = [&] {
      if (!includeTets_) return;
      int v = 0;
      for (void* r = udmFirstEntity(UDM_TET4, 0); r;
           r = udmNextEntity(UDM_TET4, udmEntityLabel(r), udmEntitySubId(r))) {
        ++v;
        AddTet(r);
        if (reportsAfter(v)) {
          report(t + b + v * (100.0 - t - b) / K);
          if (monitor.Cancelled()) return;
        }
      }
    };

    // A cancel among the triangles skips all later stages and the report of 100. One among the 1D
    // elements skips tetras, wedges and counts but still reports 100. One among the tetras ends
    // just that loop, and wedges and counts follow.
    if (triangles()) {
      if (beams()) {
        tets();
        // Wedges have no share in the percentages and no cancel check.
        if (includeWedges_) udmForEachEntity(UDM_WEDG, [this](void* r) { AddWedge(r); });
        CountEdges();
      }
      report(100.0);
    }
  }
  if (tracked && monitor.IsCurrentTask(kBuildTask)) monitor.EndTask();
  return true;
}

// Equal labels are ruled out before the lookups, which are the costlier part. udmFindEntity takes
// no model, so the right one must be current when this is called, as it is within Build and
// AddTriangle.
bool ZUdmConnectivity::IsValidTriangle(const void* triangle) const {
  if (udmEntityType(triangle) != UDM_TRI3) return false;
  const int32_t* n = static_cast<const _UdmTri3*>(triangle)->node;
  if (n[0] == n[1] || n[1] == n[2] || n[0] == n[2]) return false;
  void* records[3];
  return nodeRecords(n, 3, records);
}

ZUdmNodeWrap* ZUdmConnectivity::FindNode(const void* node) const {
  return node ? findWrap(nodes_, node) : nullptr;
}

// The order of the arguments does not matter, because an edge is stored under the smaller of its
// two labels: for nodes 7 and 3 the search runs over the edges with key 3. Gives null for unknown
// nodes and for twice the same node.
ZUdmEdgeWrap* ZUdmConnectivity::FindEdge(const void* a, const void* b) const {
  ZUdmNodeWrap* na = FindNode(a);
  ZUdmNodeWrap* nb = FindNode(b);
  if (!na || !nb || na == nb) return nullptr;
  if (static_cast<uint32_t>(nb->Label()) < static_cast<uint32_t>(na->Label())) std::swap(na, nb);
  const auto [from, to] = edges_.equal_range(static_cast<uint32_t>(na->Label()));
  for (auto it = from; it != to; ++it) {
    // Comparing pointers is enough, as nodes_ holds one wrapper per label.
    if (it->second->second == nb) return it->second.get();
  }
  return nullptr;
}

// Same key rule as FindEdge. The two nodes must be different wrappers stored in nodes_, because
// the edge keeps raw pointers to them. A new edge is not yet in the nodes' edge lists; the caller
// adds it there.
ZUdmEdgeWrap* ZUdmConnectivity::FindOrAddEdge(ZUdmNodeWrap* a, ZUdmNodeWrap* b) {
  if (static_cast<uint32_t>(b->Label()) < static_cast<uint32_t>(a->Label())) std::swap(a, b);
  const uint32_t key = static_cast<uint32_t>(a->Label());
  const auto [from, to] = edges_.equal_range(key);
  for (auto it = from; it != to; ++it) {
    if (it->second->second->Label() == b->Label()) return it->second.get();
  }
  return edges_.emplace(key, std::make_unique<ZUdmEdgeWrap>(a, b))->second.get();
}

// Compares addresses and never reads through edge, so it may be given a pointer to an edge already
// destroyed. firstLabel must be the key the edge was stored under, which the caller has to save
// beforehand.
bool ZUdmConnectivity::EdgeStored(const ZUdmEdgeWrap* edge, uint32_t firstLabel) const {
  const auto [from, to] = edges_.equal_range(firstLabel);
  for (auto it = from; it != to; ++it) {
    if (it->second.get() == edge) return true;
  }
  return false;
}

ZUdmNodeWrap* ZUdmConnectivity::AddNode(void* node) {
  if (udmEntityType(node) != UDM_NODE) return nullptr;
  return insertWrap<ZUdmNodeWrap>(nodes_, static_cast<_UdmNode*>(node));
}

// Links in four directions: edge to triangle, triangle to edge, and both end nodes to the edge.
// UnlinkElement and DropOrphanEdge undo exactly these links, so a new kind of link needs its
// counterpart there.
ZUdmTriWrap* ZUdmConnectivity::AddTriangle(void* triangle) {
  if (udmEntityType(triangle) != UDM_TRI3) return nullptr;
  ZUdmScope scope(model_);
  auto* record = static_cast<_UdmTri3*>(triangle);
  void* corners[3];
  // A triangle that lost a node, or whose corners repeat, is not linked (and unlinked if it was).
  if (!IsValidTriangle(triangle) || !nodeRecords(record->node, 3, corners)) {
    RemoveTriangle(triangle);
    return nullptr;
  }
  // Wrappers are made only after all corners were found, so a refused triangle leaves no
  // half-linked wrapper or stray node behind.
  ZUdmTriWrap* wrap = insertWrap<ZUdmTriWrap>(triangles_, record);
  ZUdmNodeWrap* nodes[3];
  for (int i = 0; i < 3; ++i) nodes[i] = AddNode(corners[i]);
  for (const auto& local : kUdmTriEdges) {
    ZUdmNodeWrap* a = nodes[local[0]];
    ZUdmNodeWrap* b = nodes[local[1]];
    ZUdmEdgeWrap* e = FindOrAddEdge(a, b);
    appendOnce(e->triangles, wrap);
    appendOnce(wrap->edges, e);
    appendOnce(a->edges, e);
    appendOnce(b->edges, e);
  }
  return wrap;
}

// Tetras and wedges: every corner label non-zero and naming a NODE. Local edges whose two
// corners are the same node (a collapsed element) are left out.
template <typename Wrap, typename Map, int E>
Wrap* ZUdmConnectivity::LinkVolume(Map& map, void* entity, const int32_t* labels, int count,
                                   const int (&local)[E][2],
                                   std::vector<Wrap*> ZUdmEdgeWrap::*list) {
  // Sized for a wedge. count must not exceed 6, and the indices in local must stay below count.
  void* corners[6];
  if (!labels || !nodeRecords(labels, count, corners)) {
    UnlinkElement(map, entity, list);
    return nullptr;
  }
  Wrap* wrap = insertWrap<Wrap>(map, static_cast<typename Wrap::RecordType*>(entity));
  ZUdmNodeWrap* nodes[6];
  for (int i = 0; i < count; ++i) nodes[i] = AddNode(corners[i]);
  for (const auto& pair : local) {
    ZUdmNodeWrap* a = nodes[pair[0]];
    ZUdmNodeWrap* b = nodes[pair[1]];
    // An edge from a node to itself has no second end, and OtherNode could not tell its ends
    // apart. The element stays linked by its remaining edges.
    if (a == b) continue;
    ZUdmEdgeWrap* e = FindOrAddEdge(a, b);
    appendOnce(e->*list, wrap);
    appendOnce(wrap->edges, e);
    appendOnce(a->edges, e);
    appendOnce(b->edges, e);
  }
  return wrap;
}

ZUdmTetWrap* ZUdmConnectivity::AddTet(void* tet) {
  if (udmEntityType(tet) != UDM_TET4) return nullptr;
  ZUdmScope scope(model_);
  return LinkVolume<ZUdmTetWrap>(tets_, tet, static_cast<_UdmTet4*>(tet)->node, 4, kUdmTetEdges,
                                 &ZUdmEdgeWrap::tetras);
}

ZUdmWedgWrap* ZUdmConnectivity::AddWedge(void* wedge) {
  if (udmEntityType(wedge) != UDM_WEDG) return nullptr;
  ZUdmScope scope(model_);
  // The labels come from ElementNodes, whose pointer may be null; LinkVolume then unlinks the
  // wedge as it does for a missing corner.
  return LinkVolume<ZUdmWedgWrap>(wedges_, wedge, scope.Db().ElementNodes(wedge), 6,
                                  kUdmWedgEdges, &ZUdmEdgeWrap::wedges);
}

// A 1D element has a single edge, which it shares with the triangles, tetras and wedges between
// the same two nodes. If an end is missing or both ends coincide, an earlier link is removed and
// null is returned.
ZUdmBeamWrap* ZUdmConnectivity::AddBeam(void* beam) {
  if (udmEntityType(beam) != UDM_1DET) return nullptr;
  ZUdmScope scope(model_);
  auto* record = static_cast<_Udm1Det*>(beam);
  void* ends[2];
  if (!nodeRecords(record->node, 2, ends) || ends[0] == ends[1]) {
    RemoveBeam(beam);
    return nullptr;
  }
  ZUdmNodeWrap* a = AddNode(ends[0]);
  ZUdmNodeWrap* b = AddNode(ends[1]);
  ZUdmEdgeWrap* e = FindOrAddEdge(a, b);
  appendOnce(a->edges, e);
  appendOnce(b->edges, e);
  ZUdmBeamWrap* wrap = insertWrap<ZUdmBeamWrap>(beams_, record);
  appendOnce(e->beams, wrap);
  appendOnce(wrap->edges, e);
  return wrap;
}

// Shared removal for the four element types; list selects the element list of the edge that
// belongs to the type. An element that is not linked is ignored. Node wrappers stay, even when
// they lose their last edge.
template <typename Map, typename Wrap>
void ZUdmConnectivity::UnlinkElement(Map& map, const void* entity,
                                     std::vector<Wrap*> ZUdmEdgeWrap::*list) {
  if (!entity) return;
  const auto it = map.find(keyOf(entity));
  if (it == map.end()) return;
  Wrap* wrap = it->second.get();
  // A copy, because the loop erases from wrap->edges.
  const std::vector<ZUdmEdgeWrap*> edges = wrap->edges;
  for (ZUdmEdgeWrap* e : edges) {
    eraseItem(wrap->edges, e);
    eraseItem(e->*list, wrap);
    // The element has to leave the edge's list first, or the orphan test would still count it. The
    // edge may be destroyed here and is not used afterwards.
    DropOrphanEdge(e);
  }
  map.erase(it);
}

void ZUdmConnectivity::RemoveTriangle(const void* triangle) {
  UnlinkElement(triangles_, triangle, &ZUdmEdgeWrap::triangles);
}

// The 1D element leaves its edge and the map, so that no wrapper keeps a dropped edge.
void ZUdmConnectivity::RemoveBeam(const void* beam) {
  UnlinkElement(beams_, beam, &ZUdmEdgeWrap::beams);
}

void ZUdmConnectivity::RemoveTet(const void* tet) {
  UnlinkElement(tets_, tet, &ZUdmEdgeWrap::tetras);
}

void ZUdmConnectivity::RemoveWedge(const void* wedge) {
  UnlinkElement(wedges_, wedge, &ZUdmEdgeWrap::wedges);
}

// Removes an edge once IsOrphan holds. Both nodes must forget it before it is erased from edges_,
// since that erase destroys it and the ends are read through it.
void ZUdmConnectivity::DropOrphanEdge(ZUdmEdgeWrap* edge) {
  if (!edge || !edge->IsOrphan()) return;
  const uint32_t key = static_cast<uint32_t>(edge->first->Label());
  eraseItem(edge->first->edges, edge);
  eraseItem(edge->second->edges, edge);
  const auto [from, to] = edges_.equal_range(key);
  for (auto it = from; it != to; ++it) {
    if (it->second.get() == edge) {
      edges_.erase(it);
      // Iterator and edge are both invalid after the erase, so the search must not continue.
      return;
    }
  }
}

// Takes out the elements around the node, then its edges, then the node. With keepNeighbours
// false, neighbours left without edges go as well. A node that is not stored is ignored.
void ZUdmConnectivity::RemoveNode(const void* node, bool keepNeighbours) {
  ZUdmNodeWrap* wrap = FindNode(node);
  if (!wrap) return;
  // Removing elements drops edges on the way: remember each edge with its key so that a dropped
  // one is recognised without touching it.
  struct Seen {
    ZUdmEdgeWrap* edge;
    uint32_t key;
    ZUdmNodeWrap* other;
    uint32_t otherKey;
  };
  std::vector<Seen> seen;
  for (ZUdmEdgeWrap* e : wrap->edges) {
    ZUdmNodeWrap* other = e->OtherNode(wrap);
    seen.push_back({e, static_cast<uint32_t>(e->first->Label()), other,
                    static_cast<uint32_t>(other->Label())});
  }
  for (const Seen& s : seen) {
    // One element often holds several edges of the node. If a lone triangle 1-2-3 loses node 1,
    // removing it by way of edge 1-2 also drops 1-3, and the entry for 1-3 is skipped here.
    if (!EdgeStored(s.edge, s.key)) continue;
    // Take copies of the lists: the last removal may drop the edge itself.
    const auto beams = s.edge->beams;
    const auto triangles = s.edge->triangles;
    const auto tets = s.edge->tetras;
    const auto wedges = s.edge->wedges;
    for (ZUdmBeamWrap* w : beams) RemoveBeam(w->entity);
    for (ZUdmTriWrap* w : triangles) RemoveTriangle(w->entity);
    for (ZUdmTetWrap* w : tets) RemoveTet(w->entity);
    for (ZUdmWedgWrap* w : wedges) RemoveWedge(w->entity);
  }
  // Catches edges that had no elements to begin with, which no element removal could have dropped.
  for (const Seen& s : seen) {
    if (EdgeStored(s.edge, s.key)) DropOrphanEdge(s.edge);
  }
  if (!keepNeighbours) {
    for (const Seen& s : seen) {
      const auto it = nodes_.find(s.otherKey);
      // The saved key is looked up and the address compared before s.other is read, so a wrapper
      // that is gone is not touched.
      if (it != nodes_.end() && it->second.get() == s.other && s.other->edges.empty())
        nodes_.erase(it);
    }
  }
  nodes_.erase(keyOf(node));
}

// Fills list with each neighbour once and returns their number. The flag beside a node is true
// when the connecting edge is a feature, border or non-manifold edge. Without allEdges the list
// depends on the walk over triangles and may be shorter than the node's edge list.
int ZUdmConnectivity::NodeNeighbours(const void* node, std::vector<ZUdmNeighbour>& list,
                                     bool allEdges) {
  list.clear();
  ZUdmNodeWrap* wrap = FindNode(node);
  if (!wrap || wrap->edges.empty()) return 0;
  // IsFeature looks up corner coordinates in the current model.
  ZUdmScope scope(model_);
  auto visit = [&](const ZUdmEdgeWrap* e) {
    void* other = e->OtherNode(wrap)->entity;
    for (const ZUdmNeighbour& n : list) {
      if (n.node == other) return;
    }
    list.push_back({other, e->IsFeature() || e->IsBorder() || e->IsNonManifold()});
  };
  if (allEdges) {
    for (const ZUdmEdgeWrap* e : wrap->edges) visit(e);
  } else {
    // Walk around the node from triangle to triangle, starting at its first edge.
    const size_t steps = wrap->edges.size();
    ZUdmEdgeWrap* e = wrap->edges.front();
    ZUdmTriWrap* previous = nullptr;
    for (size_t step = 1; e; ++step) {
      visit(e);
      if (step >= steps) break;
      ZUdmTriWrap* next = nullptr;
      for (ZUdmTriWrap* t : e->triangles) {
        // Not going back through the triangle just crossed keeps the walk in one direction. At a
        // border edge there is no other triangle, and the walk ends.
        if (t != previous) {
          next = t;
          break;
        }
      }
      if (!next) break;
      e = next->OtherEdgeAt(e, wrap);
      previous = next;
    }
  }
  return static_cast<int>(list.size());
}

// Each edge falls into the first class that fits, or into none. The numbers are taken before the
// pruning below, and OnModelChange does not renew them.
void ZUdmConnectivity::CountEdges() {
  borderEdges_ = manifoldEdges_ = nonManifoldEdges_ = 0;
  for (const auto& [key, e] : edges_) {
    if (e->IsBorder())
      ++borderEdges_;
    else if (e->IsManifold())
      ++manifoldEdges_;
    else if (e->IsNonManifold())
      ++nonManifoldEdges_;
  }
  if (keepBeams_) return;
  ZUdmScope scope(model_);
  if (udmEntityCount(UDM_1DET, 0) == 0) return;
  // Collected first and removed afterwards, because RemoveBeam can erase from edges_ and would
  // invalidate the loop's iterator. Only the first 1D element of an edge is looked at.
  std::vector<const void*> pruned;
  for (const auto& [key, e] : edges_) {
    if (!e->beams.empty() && udmEntityTsetType(e->beams.front()->entity) == kPrunedBeamTsetType)
      pruned.push_back(e->beams.front()->entity);
  }
  // This takes the elements out of the adjacency; the model keeps its records.
  for (const void* beam : pruned) RemoveBeam(beam);
}

// Keeps the adjacency in step with single model changes. If a mask carries several bits, creation
// goes before deletion and deletion before change. Entity types that are not listed are ignored.
void ZUdmConnectivity::OnModelChange(UdmEventMask mask, void* entity) {
  // The announcement ahead of a change is followed by one after it; only the latter counts.
  if (mask & UDM_EV_BEFORE) return;
  ZUdmScope scope(model_);
  const bool created = mask & UDM_EV_CREATED;
  const bool deleted = mask & UDM_EV_DELETED;
  const bool changed = mask & kAttributeBits;
  switch (udmEntityType(entity)) {
    // An attribute change to a node is not handled: edges depend on labels, and coordinates are
    // read from the records when an angle is needed.
    case UDM_NODE:
      if (created)
        AddNode(entity);
      else if (deleted)
        RemoveNode(entity, false);
      break;
    case UDM_1DET:
      if (created) {
        AddBeam(entity);
      } else if (deleted) {
        RemoveBeam(entity);
      } else if (changed) {
        // The old links must go first, because adding only appends. An element changed from nodes
        // 1-2 to 1-3 would otherwise sit on both edges.
        RemoveBeam(entity);
        AddBeam(entity);
      }
      break;
    case UDM_TRI3: {
      // A triangle that now has a zero node label is only taken out, never linked.
      const int32_t* n = static_cast<const _UdmTri3*>(entity)->node;
      const bool linkable = n[0] != 0 && n[1] != 0 && n[2] != 0;
      if (created) {
        if (linkable) AddTriangle(entity);
      } else if (deleted) {
        RemoveTriangle(entity);
      } else if (changed) {
        RemoveTriangle(entity);
        if (linkable) AddTriangle(entity);
      }
      break;
    }
    case UDM_TET4:
      if (created) {
        AddTet(entity);
      } else if (deleted) {
        RemoveTet(entity);
      } else if (changed) {
        RemoveTet(entity);
        AddTet(entity);
      }
      break;
    case UDM_WEDG:
      if (created) {
        AddWedge(entity);
      } else if (deleted) {
        RemoveWedge(entity);
      } else if (changed) {
        RemoveWedge(entity);
        AddWedge(entity);
      }
      break;
    default:
      break;
  }
}

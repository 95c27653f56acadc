// Hybrid-interface bridge: interface node classes and the node chains through the thickness.
#include "udm/udmhybrid.h"

#include <algorithm>
#include <vector>

#include "meshops/tetcollapse.h"
#include "meshops/tetgeom.h"
#include "udm/udmrecord.h"
#include "udm/zudmconn.h"
#include "zudmscope.h"

namespace {

// Longest chain placed between the two ends of one vertical edge.
constexpr int kMaxChainNodes = 20;

void nodeCoords(const void* node, double* p) {
  p[0] = udmNodeX(node);
  p[1] = udmNodeY(node);
  p[2] = udmNodeZ(node);
}

}  // namespace

// A label that was never recorded reads as UDM_NODECLASS_NONE, and the lookup adds no entry for
// it.
int32_t UdmNodeClassMap::ClassOf(int32_t label) const {
  const auto it = classes_.find(static_cast<uint32_t>(label));
  return it == classes_.end() ? UDM_NODECLASS_NONE : it->second;
}

void UdmNodeClassMap::SetClass(int32_t label, int32_t cls) {
  classes_[static_cast<uint32_t>(label)] = cls;
}

int UdmNodeClassMap::CountClass(int32_t cls) const {
  int count = 0;
  for (const auto& [label, c] : classes_) count += c == cls;
  return count;
}

// Keeps a class that is already recorded, unlike SetClass, which overwrites it.
void UdmNodeClassMap::InsertClass(int32_t label, int32_t cls) {
  classes_.try_emplace(static_cast<uint32_t>(label), cls);
}

// Works in two passes whose order matters: wedge nodes are recorded first, so that a tetra or
// triangle touching one can raise it to INTERFACE. A node met only by tetras or triangles becomes
// VOLUME, and a wedge node they never touch stays WEDGE.
unsigned udmClassifyInterfaceNodes(_UdmModel* model, UdmNodeClassMap& classes) {
  ZUdmScope scope(model);
  const ZUdmDb& db = scope.Db();
  udmForEachEntity(UDM_WEDG, [&](void* wedge) {
    const int32_t* n = db.ElementNodes(wedge);
    for (int i = 0; i < 6; ++i) {
      if (udmFindEntity(UDM_NODE, n[i], kUdmNoSubId))
        classes.InsertClass(n[i], UDM_NODECLASS_WEDGE);
    }
  });
  // Repeated visits are harmless, because a node already at VOLUME or INTERFACE matches neither
  // branch.
  auto meet = [&](const int32_t* n, int count) {
    for (int i = 0; i < count; ++i) {
      const int32_t cls = classes.ClassOf(n[i]);
      if (cls == UDM_NODECLASS_NONE)
        classes.SetClass(n[i], UDM_NODECLASS_VOLUME);
      else if (cls == UDM_NODECLASS_WEDGE)
        classes.SetClass(n[i], UDM_NODECLASS_INTERFACE);
    }
  };
  udmForEachEntity(UDM_TET4, [&](void* tet) { meet(db.ElementNodes(tet), 4); });
  udmForEachEntity(UDM_TRI3, [&](void* tri) { meet(db.ElementNodes(tri), 3); });
  // Interface nodes are counted as bottom and top pairs, so 6 of them give 3; an odd one out is
  // dropped by the integer division.
  return static_cast<unsigned>(classes.CountClass(UDM_NODECLASS_INTERFACE)) / 2;
}

int udmCountHybridInterfaces(_UdmModel* model) {
  UdmNodeClassMap classes;
  return static_cast<int>(udmClassifyInterfaceNodes(model, classes));
}

// Greedy walk from row[0] towards row[n - 1], filling row[1] onwards and returning how many nodes
// it placed. Both ends must be set by the caller and are left unchanged. With n = 5 at most 3
// nodes are placed, and a walk that finds no next node stops early.
int udmNodeChainThroughVolume(_UdmModel* model, ZUdmConnectivity& connectivity,
                              UdmNodeClassMap& classes, int* row, int n) {
  if (!row || n < 2) return 0;
  ZUdmScope scope(model);
  void* current = udmFindEntity(UDM_NODE, row[0], kUdmNoSubId);
  const void* top = udmFindEntity(UDM_NODE, row[n - 1], kUdmNoSubId);
  if (!current || !top) return 0;
  double from[3], to[3], u[3];
  nodeCoords(current, from);
  nodeCoords(top, to);
  // The direction is fixed once from end to end, so a sideways step does not turn the rest of the
  // walk.
  TetGeomUnitDirection(from, to, u);

  std::vector<ZUdmNeighbour> neighbours;
  int i = 0;
  while (i < n - 2 && i < kMaxChainNodes) {
    if (connectivity.NodeNeighbours(current, neighbours, true) == 0) break;
    nodeCoords(current, from);
    void* chosen = nullptr;
    // Starting at zero with a strict comparison rejects neighbours that lie level with or behind
    // the current node.
    double best = 0.0;
    for (const ZUdmNeighbour& nb : neighbours) {
      // Other wedge nodes, the top node and nodes already used in a chain are not VOLUME, so they
      // cannot be picked.
      if (classes.ClassOf(udmEntityLabel(nb.node)) != UDM_NODECLASS_VOLUME) continue;
      double p[3], w[3];
      nodeCoords(nb.node, p);
      TetGeomUnitDirection(from, p, w);
      const double forward = TetGeomDot(u, w);
      if (forward > best) {
        best = forward;
        chosen = nb.node;
      }
    }
    if (!chosen) break;
    const int32_t label = udmEntityLabel(chosen);
    // Takes the node out of the VOLUME class, so neither this walk nor a later chain can use it
    // again.
    classes.SetClass(label, UDM_NODECLASS_INTERFACE);
    row[++i] = label;
    current = chosen;
  }
  return i;
}

// Writes one row of n labels per vertical wedge edge with both ends on the interface, and returns
// the number of rows. The caller's buffer must hold maxRows * n ints.
int udmFillHybridInterfaceChains(_UdmModel* model, int* rows, int maxRows, int n) {
  if (!rows || maxRows <= 0 || n < 2) return 0;
  ZUdmScope scope(model);
  UdmNodeClassMap classes;
  udmClassifyInterfaceNodes(model, classes);

  // Edges of triangles and tetras only.
  ZUdmConnectivity connectivity(model);
  connectivity.SetIncludeBeams(false);
  connectivity.SetIncludeWedges(false);
  connectivity.Initialise(false);

  std::vector<int> row(static_cast<size_t>(n));
  int k = 0;
  for (void* wedge = udmFirstEntity(UDM_WEDG, 0); wedge && k < maxRows;
       wedge = udmNextEntity(UDM_WEDG, udmEntityLabel(wedge), udmEntitySubId(wedge))) {
    const int32_t* labels = scope.Db().ElementNodes(wedge);
    // Wedge nodes j and j + 3 are the two ends of one vertical edge: 0-3, 1-4 and 2-5.
    for (int j = 0; j < 3 && k < maxRows; ++j) {
      const int32_t bottom = labels[j];
      const int32_t top = labels[j + 3];
      if (classes.ClassOf(bottom) != UDM_NODECLASS_INTERFACE ||
          classes.ClassOf(top) != UDM_NODECLASS_INTERFACE)
        continue;
      // The row buffer is reused, so old labels are cleared. Slots the walk does not reach stay 0:
      // with n = 5 and two nodes found, the row is bottom, a, b, 0, top.
      std::fill(row.begin(), row.end(), 0);
      row.front() = bottom;
      row.back() = top;
      udmNodeChainThroughVolume(model, connectivity, classes, row.data(), n);
      // Rows are packed back to back; for k = 2 and n = 5 the row fills rows[10] to rows[14].
      std::copy(row.begin(), row.end(), rows + static_cast<size_t>(k) * static_cast<size_t>(n));
      // Neighbouring wedges share vertical edges. Changing the class of both ends makes the test
      // above skip this edge next time, so it yields one row only.
      classes.SetClass(bottom, UDM_NODECLASS_CHAIN_END);
      classes.SetClass(top, UDM_NODECLASS_CHAIN_END);
      ++k;
    }
  }
  return k;
}

int UdmHybridInterfaceCount(_UdmModel* model) { return udmCountHybridInterfaces(model); }

int UdmHybridInterfaceChains(_UdmModel* model, int* rows, int maxRows, int n) {
  return udmFillHybridInterfaceChains(model, rows, maxRows, n);
}

void udmRegisterHybridInterfaceFunctions() {
  // The callbacks take the model as void*, so each lambda casts it back before forwarding the
  // call.
  TetCollapseSetHybridInterfaceFunctions(
      [](void* model) { return UdmHybridInterfaceCount(static_cast<_UdmModel*>(model)); },
      [](void* model, int* buffer, int count, int rowLength) {
        return UdmHybridInterfaceChains(static_cast<_UdmModel*>(model), buffer, count, rowLength);
      });
}

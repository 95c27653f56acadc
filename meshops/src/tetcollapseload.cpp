// Collapse library: loading the host mesh, the boundary surface, spacings, layers through the
// thickness and the classification of surface nodes into smooth, ridge and corner nodes.
#include <cstdint>
#include <vector>

#include "shell/vekmem.h"
#include "tetcollapse_steps.h"

namespace {

// Builds the working mesh from the host's callbacks and derives from it the data about its
// boundary. Loading creates nodes by label, then tetras through a temporary label index, then
// hybrid chains, which need the same index. TetCollapseClassify next extracts the boundary
// triangles, averages edge lengths into node spacings, numbers layers inwards from the surface and
// carries the spacings along them; each step reads what the one before it wrote. Surface nodes are
// classified separately from the angles between neighbouring boundary triangles, so that step
// needs linked triangles.
constexpr double kPiOver4 = 0.7853981633974483;
constexpr double kPiOver6 = 0.5235987755982988;
constexpr double kPiOver12 = 0.2617993877991494;
constexpr double kPiOver60 = 0.05235987755982988;
constexpr double kTwoPiOver3 = 2.0943951023931953;
constexpr int kMaxRings = 99;

// The node of a host label through the loading index; null for a label outside 1..n.
TetCollapseNode* indexed(const TetCollapseMesh* mesh, int label, int n) {
  return label >= 1 && label <= n ? mesh->nodeIndex[label] : nullptr;
}

void releaseIndex(TetCollapseMesh* mesh) {
  vekFree(mesh->nodeIndex);
  mesh->nodeIndex = nullptr;
}

}  // namespace

// Returns 0 when a needed callback is absent, there are no labels or the index cannot be
// allocated, and 1 otherwise. A missing tetra callback is noticed after the nodes have been made,
// so nodes can remain in the mesh after a 0.
int TetCollapseLoadHostMesh(TetCollapseMesh* mesh, TetCollapseHost* host) {
  if (!host->nodeExists) return 0;
  TetCollapseReport(kMsgCollapseLoading);
  const int n = host->largestNodeLabel ? host->largestNodeLabel(host) : 0;
  if (n < 1 || !host->nodeCoords) return 0;
  // One slot per label 0..n, sized in 64 bits.
  const size_t slots = static_cast<size_t>(n) + 1;
  mesh->nodeIndex = static_cast<TetCollapseNode**>(vekCalloc(slots, sizeof(TetCollapseNode*)));
  if (!mesh->nodeIndex) return 0;
  for (int label = 1; label <= n; ++label) {
    // Holes in the host numbering keep a null slot, which indexed() later reports as a missing
    // node.
    if (!host->nodeExists(host, label)) continue;
    int given = 0;
    const double* xyz = host->nodeCoords(host, label, &given);
    if (!xyz) continue;
    TetCollapseNode* node = TetCollapseNodeNew(mesh, xyz, label);
    if (!node) continue;
    node->newLabel = label;
    mesh->nodeIndex[label] = node;
  }
  mesh->maxNodeLabel = n;
  mesh->hostMaxNodeLabel = n;
  if (!host->tetraActive || !host->tetraNode) {
    releaseIndex(mesh);
    return 0;
  }
  const int m = host->largestTetraLabel ? host->largestTetraLabel(host) : 0;
  // Tetras are numbered from 1 in order of creation, without the host's gaps: if host label 3 is
  // inactive, host tetra 4 gets label 3. After the loop the counter jumps to m, so tetras made
  // later get labels above the host's largest.
  mesh->lastTetraLabel = 0;
  for (int label = 1; label <= m; ++label) {
    if (!host->tetraActive(host, label)) continue;
    TetCollapseNode* c[4];
    bool complete = true;
    for (int k = 0; k < 4 && complete; ++k) {
      c[k] = indexed(mesh, host->tetraNode(host, label, k), n);
      complete = c[k] != nullptr;
      // A repeated corner would make a flat tetra listed twice at that node.
      for (int j = 0; j < k && complete; ++j) complete = c[j] != c[k];
    }
    if (!complete) continue;
    TetCollapseTetra* t = TetCollapseTetraNew(mesh, c[0], c[1], c[2], c[3]);
    // The mesh's own label can differ from the host's, so hybrid meshes keep the host label as
    // well.
    if (t && mesh->kind == kTetCollapseKindHybrid) t->hostLabel = label;
  }
  mesh->lastTetraLabel = m;
  if (mesh->kind == kTetCollapseKindHybrid) {
    for (TetCollapseNode* node = mesh->nodes; node; node = node->next) node->newLabel = node->label;
    // Must come before releaseIndex, because recovery finds the chain nodes through
    // mesh->nodeIndex and returns 0 without it.
    if (host->countHybridInterfaces && host->countHybridInterfaces(host) > 0)
      TetCollapseRecoverHybridInterfaces(mesh, host);
  }
  releaseIndex(mesh);
  const double counts[2] = {static_cast<double>(mesh->nodeCount),
                            static_cast<double>(mesh->tetraCount)};
  TetCollapseReportValues(kMsgCollapseCounts, 2, counts);
  return 1;
}

// ---- surface ----

int TetCollapseRebuildSurface(TetCollapseMesh* mesh) {
  // Extraction just adds triangles, so without this clearing the old ones would stay and be
  // counted twice at their nodes.
  TetCollapseSurfaceClear(mesh->surface);
  TetCollapseExtractSurface(mesh);
  mesh->surface->built = 1;
  return 1;
}

// Makes one triangle for each tetra face without a neighbour, so the neighbour links of the tetras
// must be complete beforehand. Afterwards state is 7 for nodes on such a face and 9 for the
// others.
int TetCollapseExtractSurface(TetCollapseMesh* mesh) {
  TetCollapseSurface* s = mesh->surface;
  for (TetCollapseNode* n = mesh->nodes; n; n = n->next) n->state = 9;
  int made = 0;
  for (TetCollapseTetra* t = mesh->tetras; t; t = t->next) {
    for (int i = 0; i < 4; ++i) {
      if (t->neighbours[i]) continue;
      TetCollapseNode* f[3];
      TetCollapseTetraFace(t, i, f);
      if (!f[0] || !f[1] || !f[2]) return 0;
      for (TetCollapseNode* n : f) {
        // A boundary node is met once per face around it; the state test resets its chainPosition
        // on the first visit only.
        if (n->state == 9) {
          n->state = 7;
          n->chainPosition = 0;
        }
      }
      if (TetCollapseTriangleNew(s, f[0], f[1], f[2])) ++made;
    }
  }
  s->triangleCount = made;
  s->built = 1;
  TetCollapseLinkTriangles(s);
  if (mesh->options && mesh->options->printBoundaryCounts) {
    int onSurface = 0;
    for (TetCollapseNode* n = mesh->nodes; n; n = n->next) onSurface += n->triangles != nullptr;
    TetCollapsePrintf(mesh->options, "Number of boundary nodes / tris: %d / %d\n", onSurface,
                      made);
  }
  return 1;
}

void TetCollapseSurfaceSpacing(TetCollapseMesh* mesh) {
  std::vector<TetCollapseNode*> around;
  for (TetCollapseNode* n = mesh->nodes; n; n = n->next) {
    // Skipped nodes keep the spacing they had, which is -1 from TetCollapseNodeNew if nothing has
    // set it since.
    if (!n->triangles || TetCollapseNodeOnInterface(n)) continue;
    TetCollapseNodeSurfaceNeighbourNodes(n, around);
    double sum = 0.0;
    for (const TetCollapseNode* q : around) sum += TetGeomDistance(n->xyz, q->xyz);
    // Neighbours at distances 1, 2 and 3 give a spacing of 2.
    if (!around.empty()) n->spacing = sum / static_cast<double>(around.size());
  }
}

// Numbers nodes breadth first: surface nodes are layer 0, and ring r gives r to the unnumbered
// neighbours of layer r - 1. Surface nodes of kind 1 start unnumbered and are reached like
// internal ones. Nodes of kind 11 stay at -1, so numbering does not spread through them.
void TetCollapseNumberLayers(TetCollapseMesh* mesh) {
  for (TetCollapseNode* n = mesh->nodes; n; n = n->next)
    n->layer = n->triangles && n->surfaceKind != 1 && n->surfaceKind != 11 ? 0 : -1;
  int last = 0;
  std::vector<TetCollapseNode*> around;
  for (int ring = 1; ring <= kMaxRings; ++ring) {
    last = ring;
    int numbered = 0;
    for (TetCollapseNode* p = mesh->nodes; p; p = p->next) {
      if (p->layer != ring - 1) continue;
      TetCollapseNodeNeighbourNodes(p, around);
      for (TetCollapseNode* q : around) {
        // The first ring to reach a node wins, so the layer is the smallest number of steps from
        // layer 0.
        if (q->layer < 0 && q->surfaceKind != 11) {
          q->layer = ring;
          ++numbered;
        }
      }
    }
    if (numbered == 0) break;
  }
  // The last ring numbered nothing: if rings 1 and 2 find nodes and ring 3 finds none, last is 3
  // and layerCount is 2.
  mesh->layerCount = last - 1;
}

void TetCollapseLayerSpacing(TetCollapseMesh* mesh) {
  std::vector<TetCollapseNode*> around;
  // Layers go in rising order, because each one averages the spacings just set in the layer above
  // it.
  for (int layer = 1; layer <= mesh->layerCount; ++layer) {
    for (TetCollapseNode* p = mesh->nodes; p; p = p->next) {
      if (p->layer != layer) continue;
      TetCollapseNodeNeighbourNodes(p, around);
      double sum = 0.0;
      int count = 0;
      for (const TetCollapseNode* q : around) {
        // Spacings that were never set are negative and would pull the average down.
        if (q->layer != layer - 1 || !(q->spacing > 0)) continue;
        sum += q->spacing;
        ++count;
      }
      if (count > 0) p->spacing = sum / count;
    }
  }
}

void TetCollapseClassify(TetCollapseMesh* mesh) {
  TetCollapseRebuildSurface(mesh);
  TetCollapseSurfaceSpacing(mesh);
  TetCollapseNumberLayers(mesh);
  TetCollapseLayerSpacing(mesh);
}

// ---- surface-node classification ----

int TetCollapseEdgeFeatureAngle(const TetCollapseNode* n, const TetCollapseNode* q,
                                double* angle) {
  const TetCollapseTriangle* t = TetCollapseEdgeTriangle(n, q);
  const TetCollapseTriangle* u = t ? TetCollapseEdgeOtherTriangle(t, n, q) : nullptr;
  // A border edge gives 0 and leaves *angle untouched, so callers must test the result first.
  if (!u) return 0;
  *angle = TetGeomUnitAngle(t->normal, u->normal);
  return 1;
}

void TetCollapseClassifySurfaceNodes(TetCollapseMesh* mesh) {
  int unclassified = 0;
  for (TetCollapseNode* n = mesh->nodes; n; n = n->next) {
    if (!n->triangles || TetCollapseNodeOnInterface(n)) continue;
    // These kinds are final here: a node once found smooth (4) is not examined again by this loop.
    if (n->surfaceKind == 4 || n->surfaceKind == 9 || n->surfaceKind == 11) continue;
    if (TetCollapseClassifySurfaceNode(n) < 0) ++unclassified;
  }
  if (unclassified > 0 && mesh->options && mesh->options->interactive)
    TetCollapsePrintf(mesh->options, "Unclassified nodes on surface: %d\n", unclassified);
}

// Sets surfaceKind from the number of sharp edges at n: none or a lone one gives 4, two give 6,
// three give 5, more give 0. Weaker candidate edges can raise the number. featureNeighbours keeps
// the far ends of the sharp edges. Returns featureCount, which is 1 for a smooth node too, and -1
// if no case applies, in which case surfaceKind keeps its old value.
int TetCollapseClassifySurfaceNode(TetCollapseNode* n) {
  TetCollapseListFree(n->featureNeighbours);
  n->featureNeighbours = nullptr;
  TetCollapseLink* around = TetCollapseNodeSurfaceNeighbours(n);
  if (!around) {
    n->surfaceKind = 4;
    n->featureCount = 1;
    return 1;
  }
  TetCollapseLink* sharp = nullptr;
  double bmin = 1e37;
  double d = 0.0, d2 = 0.0;  // the two largest candidate angles, with their nodes
  TetCollapseNode *p = nullptr, *p2 = nullptr;
  int candidates = 0;
  for (const TetCollapseLink* l = around; l; l = l->next) {
    auto* q = TetCollapseItem<TetCollapseNode>(l);
    // If the neighbour already counts this edge as sharp, n agrees without measuring, so both ends
    // tell the same story. Such an edge does not lower bmin, which stays at 1e37 if all sharp
    // edges come this way.
    if (TetCollapseListHas(q->featureNeighbours, n)) {
      sharp = TetCollapseListAddUnique(q, sharp);
      continue;
    }
    double angle = 0.0;
    // An edge without a second triangle has no feature angle: the neighbour counts as smooth.
    if (!TetCollapseEdgeFeatureAngle(n, q, &angle)) continue;
    // Above 45 degrees an edge is sharp, from 15 to 45 it is a candidate, and below 15 it is
    // ignored.
    if (angle > kPiOver4) {
      sharp = TetCollapseListAddUnique(q, sharp);
      if (angle < bmin) bmin = angle;
    } else if (angle >= kPiOver12) {
      ++candidates;
      if (angle > d) {
        d2 = d;
        p2 = p;
        d = angle;
        p = q;
      } else if (angle > d2) {
        d2 = angle;
        p2 = q;
      }
    }
  }
  // Frees the links alone; p and p2 point to nodes and stay valid.
  TetCollapseListFree(around);
  int s = TetCollapseListCount(sharp);
  int answer = -1;
  bool straightness = false;
  auto drop = [&sharp]() {
    TetCollapseListFree(sharp);
    sharp = nullptr;
  };
  auto set = [&](int kind, int value) {
    n->surfaceKind = kind;
    answer = value;
  };
  // A single candidate is settled here: it joins one or two sharp edges if its angle exceeds half
  // the smallest sharp one. With bmin at 60 degrees, 35 joins and 25 does not. Either way the
  // cases below see zero candidates or at least two.
  if (candidates == 1) {
    if ((s == 1 || s == 2) && d > 0.5 * bmin) {
      sharp = TetCollapseListAddUnique(p, sharp);
      ++s;
    }
    candidates = 0;
  }
  if (candidates >= 2 && s == 0) {
    // Without sharp edges, two candidates form a ridge if the stronger exceeds 30 degrees and the
    // two edges run on through n at more than 120 degrees.
    if (d > kPiOver6 && TetCollapseNodeAngle(n, p, p2) > kTwoPiOver3) {
      sharp = TetCollapseListAddUnique(p, sharp);
      sharp = TetCollapseListAddUnique(p2, sharp);
      set(6, 2);
      straightness = true;
    } else {
      set(4, 1);
    }
  } else if (s == 0) {
    set(4, 1);
  } else if (s == 1) {
    if (candidates == 0) {
      drop();
      set(4, 1);
    } else if (p) {
      sharp = TetCollapseListAddUnique(p, sharp);
      set(6, 2);
    }
  } else if (s == 2) {
    // Candidates weaker than half the smallest sharp angle do not turn a ridge node into a corner.
    if (candidates == 0 || 0.5 * bmin > d) {
      set(6, 2);
    } else if (p) {
      sharp = TetCollapseListAddUnique(p, sharp);
      set(5, 3);
    }
    straightness = true;
  } else if (s == 3) {
    if (candidates == 0 || 0.5 * bmin > d) set(5, 3);
  } else {
    drop();
    set(0, 1);
  }
  // Two feature edges less than 3 degrees apart leave n in nearly the same direction, so they do
  // not make a line through n and the node becomes smooth.
  if (straightness && sharp && sharp->next) {
    const auto* first = TetCollapseItem<TetCollapseNode>(sharp);
    const auto* second = TetCollapseItem<TetCollapseNode>(sharp->next);
    if (TetCollapseNodeAngle(n, first, second) < kPiOver60) {
      drop();
      set(4, 1);
    }
  }
  n->featureNeighbours = sharp;
  n->featureCount = answer;
  return answer;
}

// Collapse library: the checks that end an interactive run (volumes, inverted neighbours,
// surface fans, thin walls, surface tetras, edge-length ratios, interfacial angles) and the
// collection of highlighted tetras of kind-'1' hosts into the result.
#include <cmath>
#include <numbers>
#include <vector>

#include "shell/vekmem.h"
#include "tetcollapse_steps.h"

namespace {

constexpr double kSliverLargest = 2.6179938779914944;  // 150 degrees
// Just above the smallest normal double, so only volumes that are practically zero, or negative,
// fall below it.
constexpr double kZeroVolume = 3e-308;

bool interactive(const TetCollapseMesh* mesh) {
  return mesh->options && mesh->options->interactive;
}

// Labels (and values, when given) copied into fresh pool arrays of the result; nothing for an
// empty list. A failed allocation leaves both null.
void storeArrays(TetCollapseResult* result, const std::vector<int>& labels,
                 const std::vector<double>* values) {
  // With no labels the function returns before clearing, so arrays already in the result stay;
  // callers that need them gone clear them first.
  if (!result || labels.empty()) return;
  TetCollapseResultClearArrays(result);
  result->labels = static_cast<int*>(vekCalloc(labels.size(), sizeof(int)));
  if (values) result->values = static_cast<double*>(vekCalloc(values->size(), sizeof(double)));
  // Labels and values run in parallel, so if one allocation fails the other array is dropped too.
  if (!result->labels || (values && !result->values)) {
    TetCollapseResultClearArrays(result);
    return;
  }
  for (size_t i = 0; i < labels.size(); ++i) result->labels[i] = labels[i];
  if (values)
    for (size_t i = 0; i < values->size(); ++i) result->values[i] = (*values)[i];
}

void highlight(TetCollapseMesh* mesh, TetCollapseTetra* t) {
  // Accepts null so that the answer of worstTetraOn can be passed on unchecked.
  if (t) mesh->highlights = TetCollapseListPush(t, mesh->highlights);
}

// The tetra of largest aspect among a's tetras that hold b.
TetCollapseTetra* worstTetraOn(const TetCollapseNode* a, const TetCollapseNode* b) {
  TetCollapseTetra* worst = nullptr;
  for (const TetCollapseLink* l = a->tetras; l; l = l->next) {
    auto* t = TetCollapseItem<TetCollapseTetra>(l);
    // Null when no tetra holds both nodes; among equal aspects the first one met stays.
    if (TetCollapseTetraHasNode(t, b) && (!worst || t->aspect > worst->aspect)) worst = t;
  }
  return worst;
}

// Walks the fan of boundary triangles around n: the number of triangles met before the first
// one comes back, or -1 when the fan is open.
int fanLength(const TetCollapseNode* n) {
  // n must have at least one triangle; TetCollapseCheckSurfaceFans tests this before calling.
  const TetCollapseTriangle* first = TetCollapseItem<TetCollapseTriangle>(n->triangles);
  const TetCollapseTriangle* t = first;
  const TetCollapseNode* x = TetCollapseTrianglePrev(first, n);
  // Stops a walk that enters a loop without meeting the first triangle again: six triangles allow
  // 28 steps, after which the answer is -1, as for an open fan.
  const int limit = 4 * TetCollapseListCount(n->triangles) + 4;
  for (int steps = 1; steps <= limit; ++steps) {
    // y is the corner of t beyond the edge n-x; the walk crosses n-y into the next triangle, and y
    // then becomes the edge it came through.
    const TetCollapseNode* y = TetCollapseTriangleApex(t, n, x);
    t = y ? TetCollapseEdgeOtherTriangle(t, n, y) : nullptr;
    if (!t) return -1;
    if (t == first) return steps;
    x = y;
  }
  return -1;
}

}  // namespace

int TetCollapseDiagnostics(TetCollapseMesh* mesh) {
  // Collecting means that bad tetras are gathered for the result rather than reported to a user,
  // so it excludes interactive runs.
  const bool collect = mesh->kind == kTetCollapseKindHybrid && !interactive(mesh);
  TetCollapseClassify(mesh);
  int nodes = 0;
  // Nodes without tetras take no part in the mesh and are not counted.
  for (const TetCollapseNode* n = mesh->nodes; n; n = n->next) nodes += n->tetras ? 1 : 0;
  const double counts[2] = {static_cast<double>(nodes), static_cast<double>(mesh->tetraCount)};
  TetCollapseReportValues(kMsgCollapseCounts, 2, counts);
  TetCollapseVolumeCheck(mesh);
  if (!collect) {
    TetCollapseCheckInvertedPairs(mesh);
    TetCollapseCheckSurfaceFans(mesh);
  }
  // Surface tetras are looked for only when no thin-wall pair was found, and the mesh is called
  // clean only when both counts are 0.
  if (TetCollapseFindThinWallPairs(mesh) == 0 && TetCollapseFindSurfaceTetras(mesh) == 0)
    mesh->clean = 1;
  const TetCollapseOptions* options = mesh->options;
  if ((options && options->checkEdgeRatio) || interactive(mesh)) TetCollapseCheckEdgeRatio(mesh);
  if (interactive(mesh)) TetCollapseCheckInterfacialAngles(mesh, 0);
  // Comes last because it replaces the label arrays of the earlier checks with one entry per
  // highlighted tetra.
  if (collect && mesh->highlights) {
    if (mesh->result) mesh->result->nodeCount = mesh->tetraCount;
    TetCollapseCollectHighlights(mesh);
  }
  return 1;
}

int TetCollapseVolumeCheck(TetCollapseMesh* mesh) {
  double sum = 0.0, smallest = 1e307;
  int zero = 0;
  for (const TetCollapseTetra* t = mesh->tetras; t; t = t->next) {
    const double v = TetCollapseTetraVolume(t);
    sum += v;
    if (v < smallest) smallest = v;
    // Written as a negation so that negative volumes and NaN count as zero volumes too.
    if (!(v > kZeroVolume)) ++zero;
  }
  if (mesh->result) mesh->result->totalVolume = sum;
  TetCollapseReportValue(kMsgCollapseVolume, sum);
  // Outside interactive runs only the sum is delivered, and the answer is 1 whatever the zero
  // count.
  if (!interactive(mesh)) return 1;
  if (zero > 0) {
    TetCollapsePrintf(mesh->options, "Zero Volume Elements = %5d\n", zero);
    if (mesh->result) mesh->result->invalid = 1;
    return 0;
  }
  TetCollapsePrintf(mesh->options, "Min Volume = %e\n", smallest);
  return 1;
}

// Tests each two neighbouring tetras for lying on the same side of their shared face. When not
// collecting, the first case ends the search with 1; when collecting, the answer is the number of
// labels, two for each case.
int TetCollapseCheckInvertedPairs(TetCollapseMesh* mesh) {
  const bool collect = mesh->kind == kTetCollapseKindHybrid && !interactive(mesh);
  TetCollapseResult* result = mesh->result;
  TetCollapseResultClearArrays(result);
  TetCollapseClearTetraMarks(mesh);
  std::vector<int> labels;
  for (TetCollapseTetra* r = mesh->tetras; r; r = r->next) {
    if (r->state == 6) continue;
    // Set before the neighbours are visited, so that when the walk reaches u later, this pair is
    // not tested a second time.
    r->mark = 1;
    for (int d = 0; d < 4; ++d) {
      TetCollapseTetra* u = r->neighbours[d];
      if (!u || u->mark) continue;
      TetCollapseNode* f[3];
      TetCollapseTetraFace(r, d, f);
      const TetCollapseNode* x = TetCollapseTetraApexTowards(u, r);
      if (!f[0] || !f[1] || !f[2] || !x) continue;
      double n[3], v[3];
      TetGeomTriangleNormal(f[0]->xyz, f[1]->xyz, f[2]->xyz, n);
      TetGeomDifference(f[0]->xyz, x->xyz, v);  // x - a
      // The apex of u must lie strictly on the side the normal points to. For a face in z = 0 with
      // normal (0,0,1), an apex at z = 0.5 passes, while one at 0 or -0.2 is inverted.
      if (TetGeomDot(v, n) > 0) continue;
      if (!collect) {
        if (result) result->invalid = 1;
        TetCollapseReport(kMsgCollapseInverted);
        return 1;
      }
      if (result) result->invertedFound = 1;
      highlight(mesh, r);
      highlight(mesh, u);
      labels.push_back(r->label);
      labels.push_back(u->label);
    }
  }
  if (!collect) return 0;
  storeArrays(result, labels, nullptr);
  return static_cast<int>(labels.size());
}

int TetCollapseCheckSurfaceFans(TetCollapseMesh* mesh) {
  TetCollapseResult* result = mesh->result;
  TetCollapseResultClearArrays(result);
  const bool collecting =
      (mesh->kind == kTetCollapseKindHybrid || mesh->kind == '3') && !interactive(mesh);
  std::vector<int> labels;
  for (TetCollapseNode* n = mesh->nodes; n; n = n->next) {
    if (!n->triangles || n->surfaceKind == 9 || n->surfaceKind == 11) continue;
    const int length = fanLength(n);
    // Open fans are not reported. A closed fan shorter than the triangle count means that separate
    // parts of the surface touch at n: nine triangles with a walk that returns after five leave
    // four in another fan.
    if (length < 0 || length == TetCollapseListCount(n->triangles)) continue;
    if (result) {
      result->brokenFanFound = 1;
      result->invalid = 1;
    }
    labels.push_back(n->label);
    // When collecting, the tetras around the node are highlighted; otherwise the node goes on a
    // list that is reported and freed below.
    if (collecting) {
      for (const TetCollapseLink* l = n->tetras; l; l = l->next)
        highlight(mesh, TetCollapseItem<TetCollapseTetra>(l));
    } else {
      mesh->brokenFanNodes = TetCollapseListPush(n, mesh->brokenFanNodes);
    }
  }
  if (!collecting) {
    for (const TetCollapseLink* l = mesh->brokenFanNodes; l; l = l->next)
      TetCollapseReportValue(kMsgCollapseBrokenFan, TetCollapseItem<TetCollapseNode>(l)->label);
    TetCollapseListFree(mesh->brokenFanNodes);
    mesh->brokenFanNodes = nullptr;
  }
  storeArrays(result, labels, nullptr);
  return static_cast<int>(labels.size());
}

int TetCollapseFindThinWallPairs(TetCollapseMesh* mesh) {
  const bool hybrid = mesh->kind == kTetCollapseKindHybrid;
  // The brim step also sets visited, so old marks would hide pairs here.
  for (TetCollapseNode* n = mesh->nodes; n; n = n->next) n->visited = 0;
  std::vector<TetCollapseNode*> around;
  int count = 0;
  for (TetCollapseNode* p = mesh->nodes; p; p = p->next) {
    if (!TetCollapseNodeOnSurface(p) || TetCollapseNodeOnInterface(p) || p->surfaceKind == 11)
      continue;
    TetCollapseNodeNeighbourNodes(p, around);
    for (TetCollapseNode* q : around) {
      // An edge through the volume between two surface nodes means the wall is only one tetra edge
      // thick there; neighbours along the surface are normal.
      if (!TetCollapseNodeOnSurface(q) || TetCollapseNodeSurfaceAdjacent(p, q)) continue;
      // A visited q has already counted this pair from its own side, so each pair is counted once.
      if (q->visited || TetCollapseNodeOnInterface(q) || q->surfaceKind == 11) continue;
      ++count;
      if (hybrid) {
        // Only the worst tetra on the edge stands for the pair.
        highlight(mesh, worstTetraOn(p, q));
        if (TetCollapseNodePair* pair = TetCollapseNodePairNew(mesh, p, q)) pair->pairClass = 11;
      }
    }
    p->visited = 1;
  }
  if (count > 0) {
    if (mesh->result) mesh->result->thinWallPairs = count;
    TetCollapseReportValue(kMsgCollapseThinWall, count);
  }
  return count;
}

int TetCollapseFindSurfaceTetras(TetCollapseMesh* mesh) {
  const bool hybrid = mesh->kind == kTetCollapseKindHybrid;
  int count = 0;
  for (TetCollapseTetra* t = mesh->tetras; t; t = t->next) {
    int onSurface = 0;
    for (const TetCollapseNode* n : t->nodes)
      if (!TetCollapseNodeOnInterface(n) && (n->layer == 0 || TetCollapseNodeOnSurface(n)))
        ++onSurface;
    // A tetra counts only when its four nodes are all on the surface or in layer 0 and none of
    // them is on an interface.
    if (onSurface < 4) continue;
    ++count;
    if (hybrid) highlight(mesh, t);
  }
  if (count > 0) TetCollapseReportValue(kMsgCollapseSurfaceTets, count);
  return count;
}

// For each inner node, compares the distance to its farthest neighbour with the larger spacing of
// the two. The result gets the largest ratio, and hybrid meshes also get a tetra for each ratio
// over the limit.
int TetCollapseCheckEdgeRatio(TetCollapseMesh* mesh) {
  TetCollapseResult* result = mesh->result;
  TetCollapseResultClearArrays(result);
  const TetCollapseOptions* options = mesh->options;
  const double limit = options ? options->maxEdgeRatio : 2.0;
  const bool hybrid = mesh->kind == kTetCollapseKindHybrid;
  double best = 1.0;
  TetCollapseNode *worstNode = nullptr, *worstFar = nullptr;
  std::vector<int> labels;
  std::vector<double> values;
  std::vector<TetCollapseNode*> around;
  for (TetCollapseNode* n = mesh->nodes; n; n = n->next) {
    if (n->layer <= 0 || TetCollapseNodeOnSurface(n) || n->surfaceKind == 11) continue;
    // A positive spacing here keeps the divisor of the ratio below above zero, even if the
    // neighbour's spacing is 0.
    if (!(n->spacing > 0)) continue;
    TetCollapseNodeNeighbourNodes(n, around);
    TetCollapseNode* far = nullptr;
    double farthest = -1.0;
    for (TetCollapseNode* q : around) {
      if (q->spacing < 0) continue;
      const double d = TetGeomDistance(n->xyz, q->xyz);
      if (d > farthest) {
        farthest = d;
        far = q;
      }
    }
    // When the farthest neighbour is on the surface the node is left out; the next farthest is not
    // tried.
    if (!far || TetCollapseNodeOnSurface(far) || far->surfaceKind == 11) continue;
    // A distance of 6 with spacings 2 and 1.5 gives 6 / 2 = 3, which is over the default limit of
    // 2.
    const double ratio = farthest / std::fmax(n->spacing, far->spacing);
    if (hybrid && ratio > limit) {
      if (TetCollapseTetra* t = worstTetraOn(n, far)) {
        highlight(mesh, t);
        labels.push_back(t->label);
        values.push_back(ratio);
      }
    }
    // best starts at 1, so smaller ratios never show: the result is then 1 and there is no worst
    // node.
    if (ratio > best) {
      best = ratio;
      worstNode = n;
      worstFar = far;
    }
  }
  if (result) result->maxEdgeRatio = best;
  const bool on = interactive(mesh);
  if (worstNode && ((on && best > limit) || mesh->kind == '-' || (hybrid && on)))
    TetCollapsePrintf(options, "Maximum edge length ratio (internal/surface): %.1f.\n", best);
  if (hybrid && !on && worstNode && best > limit) {
    // Keeps the two nodes of the worst edge as a pair of class 10, apart from the thin-wall pairs
    // of class 11.
    if (TetCollapseNodePair* pair = TetCollapseNodePairNew(mesh, worstNode, worstFar))
      pair->pairClass = 10;
  }
  storeArrays(result, labels, &values);
  return static_cast<int>(labels.size());
}

// The overall extremes are found for every value of which. It also chooses what is listed: 1 takes
// slivers by their smallest angle, 2 takes tetras by their largest, and 0 lists nothing.
int TetCollapseCheckInterfacialAngles(TetCollapseMesh* mesh, int which) {
  const TetCollapseOptions* options = mesh->options;
  // Without options the limits are 1 and 178 degrees, in radians like the angles compared with
  // them.
  const double minLimit = options ? options->minInterfacialAngle : 0.017453292519943295;
  const double maxLimit = options ? options->maxInterfacialAngle : 3.106686068549907;
  // Both start at the opposite end of the range, so the first tetra replaces them; a mesh without
  // tetras leaves 0 and pi.
  double largest = 0.0, smallest = std::numbers::pi;
  std::vector<int> labels;
  std::vector<double> values;
  for (TetCollapseTetra* t = mesh->tetras; t; t = t->next) {
    int pair[2] = {0, 0};
    double lo = 0.0, hi = 0.0;
    TetCollapseTetraDihedralRange(t, which, pair, &lo, &hi);
    if (hi > largest) largest = hi;
    if (lo < smallest) smallest = lo;
    // Both ends must be bad: angles of 0.5 and 160 degrees are listed under the default limit, 0.5
    // and 140 are not.
    if (which == 1 && lo < minLimit && hi > kSliverLargest) {
      highlight(mesh, t);
      labels.push_back(t->label);
      values.push_back(lo);
    } else if (which == 2 && hi > maxLimit) {
      labels.push_back(t->label);
      values.push_back(hi);
    }
  }
  if (interactive(mesh))
    TetCollapsePrintf(options, "Min/Max interfacial angle: %.2f %.1f\n",
                      smallest * 180.0 / std::numbers::pi, largest * 180.0 / std::numbers::pi);
  if (TetCollapseResult* result = mesh->result) {
    // The result keeps radians; only the printed line is in degrees.
    result->maxInterfacialAngle = largest;
    result->minInterfacialAngle = smallest;
  }
  storeArrays(mesh->result, labels, &values);
  return static_cast<int>(labels.size());
}

int TetCollapseCollectHighlights(TetCollapseMesh* mesh) {
  TetCollapseResult* result = mesh->result;
  if (!result) return 0;
  TetCollapseResultClearArrays(result);
  std::vector<int> labels;
  // Gives the host's labels, not the mesh's own, so that the caller can find the tetras in its own
  // numbering.
  for (const TetCollapseLink* l = mesh->highlights; l; l = l->next)
    labels.push_back(TetCollapseItem<TetCollapseTetra>(l)->hostLabel);
  result->labelCount = static_cast<int>(labels.size());
  // Zeros fill the value array so that it has the same length as the labels.
  const std::vector<double> values(labels.size(), 0.0);
  storeArrays(result, labels, &values);
  return result->labelCount;
}

// Collapse library: merging internal nodes layer by layer, and the tetra aspect statistics.
#include <vector>

#include "shell/vekmem.h"
#include "tetcollapse_steps.h"

// Thins the inside of the mesh by merging nodes into neighbours of another layer, and gathers the
// aspect figures of the tetras. For each node of a layer the merge finds the nearest neighbour on
// the shallower and on the deeper side, tries the shallower first and falls back on the deeper. It
// relies on the layer numbers and layerCount being set already. The statistics are independent of
// the merging and read the tetra list as it stands.
void TetCollapseNodeNearestInLayers(TetCollapseNode* p, TetCollapseNode** lower,
                                    TetCollapseNode** higher) {
  *lower = *higher = nullptr;
  double bestLower = 1e37, bestHigher = 1e37;
  thread_local std::vector<TetCollapseNode*> around;
  TetCollapseNodeNeighbourNodes(p, around);
  for (TetCollapseNode* q : around) {
    if (q->layer == p->layer) continue;
    const double d = TetGeomDistance(p->xyz, q->xyz);
    // Layer -1 (unnumbered) counts as shallower than any numbered layer of p.
    if (q->layer > p->layer) {
      if (d < bestHigher) {
        bestHigher = d;
        *higher = q;
      }
    } else if (d < bestLower) {
      bestLower = d;
      *lower = q;
    }
  }
}

int TetCollapseMergeInternalNodes(TetCollapseMesh* mesh, int relaxed) {
  const int layers = mesh->layerCount;
  if (layers < 2) return 0;
  int merged = 0, tried = 0;
  // The deepest layer is never a starting point: with layerCount 4, nodes of layers 1 to 3 are
  // tried. Surface nodes, at layer 0, are not moved either.
  for (int layer = 1; layer <= layers - 1; ++layer) {
    for (TetCollapseNode* p = mesh->nodes; p;) {
      // Read before the merge, so that the walk does not depend on p afterwards.
      TetCollapseNode* next = p->next;
      if (p->layer == layer && !TetCollapseNodeOnInterface(p)) {
        TetCollapseNode *lower = nullptr, *higher = nullptr;
        TetCollapseNodeNearestInLayers(p, &lower, &higher);
        if (lower) {
          ++tried;
          if (TetCollapseMergeNode(mesh, p, lower, relaxed) ||
              (higher && TetCollapseMergeNode(mesh, p, higher, relaxed)))
            ++merged;
        }
      }
      p = next;
    }
  }
  if (merged > 0 && mesh->options && mesh->options->interactive)
    TetCollapsePrintf(mesh->options, "Merged internal nodes = %d / %d\n", merged, tried);
  return merged;
}

// Returns 1 if nothing is to be collected, which is so for kinds other than hybrid or without a
// result. Otherwise it returns the number of tetras above the limit, or 0 if the arrays cannot be
// allocated. Aspects 2, 4 and 9 with limit 5 give maximum 9, mean 5 and one entry.
int TetCollapseAspectStatistics(TetCollapseMesh* mesh) {
  TetCollapseResult* result = mesh->result;
  TetCollapseResultClearArrays(result);
  const bool collect = mesh->kind == kTetCollapseKindHybrid && result;
  const double limit = mesh->options ? mesh->options->workingMaxAspect : 0.0;
  std::vector<int> labels;
  std::vector<double> values;
  double largest = 0.0, sum = 0.0;
  for (TetCollapseTetra* t = mesh->tetras; t; t = t->next) {
    // A negative aspect means not yet computed; it is filled in here and kept on the tetra.
    if (t->aspect < 0) t->aspect = TetCollapseTetraAspectOf(t);
    if (t->aspect > largest) largest = t->aspect;
    sum += t->aspect;
    if (collect && t->aspect > limit) {
      mesh->highlights = TetCollapseListPush(t, mesh->highlights);
      labels.push_back(t->label);
      values.push_back(t->aspect);
    }
  }
  mesh->maxAspect = largest;
  mesh->meanAspect = mesh->tetraCount > 0 ? sum / mesh->tetraCount : 0.0;
  if (!collect) return 1;
  result->maxAspect = mesh->maxAspect;
  result->meanAspect = mesh->meanAspect;
  if (labels.empty()) return 0;
  result->labels = static_cast<int*>(vekCalloc(labels.size(), sizeof(int)));
  result->values = static_cast<double*>(vekCalloc(values.size(), sizeof(double)));
  // The arrays are given out together or not at all, while the maximum and mean already stored
  // stay valid.
  if (!result->labels || !result->values) {
    TetCollapseResultClearArrays(result);
    return 0;
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    result->labels[i] = labels[i];
    result->values[i] = values[i];
  }
  return static_cast<int>(labels.size());
}

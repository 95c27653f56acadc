// The analysis model seen through the collapse library's host table, and the coarse-mesh driver
// that builds a new model from the collapsed mesh. Labels are the only currency between the two
// sides: the library asks for nodes and tetrahedra by label and hands back new ones by label.
// Kept nodes come back under their own labels, nodes the library created above the model's
// largest label.
#include "post/wpcollapse.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "meshops/tetcollapse.h"
#include "model/wpmesh.h"
#include "model/wpstop.h"

// The library reads x, y, z through one pointer.
static_assert(offsetof(iNodeP, y) == offsetof(iNodeP, x) + sizeof(double) &&
              offsetof(iNodeP, z) == offsetof(iNodeP, y) + sizeof(double));

namespace {

wpMesh* modelOf(TetCollapseHost* host) { return static_cast<wpMesh*>(host->hostData); }

}  // namespace

double* TetCollapseHostNodeCoords(TetCollapseHost* host, int label, int* outLabel) {
  if (outLabel) *outLabel = label;
  iNodeP* n = wpNodeOf(modelOf(host), label);
  return n ? &n->x : nullptr;
}

int TetCollapseHostTetNode(TetCollapseHost* host, int tetLabel, int corner) {
  const iTetEP* t = wpTetOf(modelOf(host), tetLabel);
  if (!t || corner < 0 || corner > 3 || !t->corner[corner]) return 0;
  return t->corner[corner]->label;
}

int TetCollapseHostNodeCount(TetCollapseHost* host) { return modelOf(host)->nodeCount; }

int TetCollapseHostTetCount(TetCollapseHost* host) { return modelOf(host)->tetCount; }

int TetCollapseHostMaxNode(TetCollapseHost* host) { return modelOf(host)->maxNodeNumber; }

int TetCollapseHostMaxTet(TetCollapseHost* host) { return modelOf(host)->maxTetENumber; }

// Only the tetra label counter changes: the tetra array keeps its size.
void TetCollapseHostSetTetCount(TetCollapseHost* host, int value) {
  modelOf(host)->maxTetENumber = value;
}

int TetCollapseHostNodeExists(TetCollapseHost* host, int label) {
  return wpNodeOf(modelOf(host), label) ? label : 0;
}

int TetCollapseHostTetActive(TetCollapseHost* host, int label) {
  const iTetEP* t = wpTetOf(modelOf(host), label);
  return t && t->state != WP_UNSET && t->state != WP_INACTIVE ? label : 0;
}

// The node goes to index label - 1; a label beyond the node array is refused (answer 0).
int TetCollapseHostAddNode(TetCollapseHost* host, int label, double x, double y, double z,
                           int /*word*/) {
  wpMesh* m = modelOf(host);
  if (label < 1 || label > m->maxNodeNumber || !m->nodes) return 0;
  iNodeP*& slot = m->nodes[label - 1];
  free_node(slot);  // a label handed back twice keeps the last position
  slot = wpMust(new_node(label, x, y, z), "the nodes of the coarse mesh");
  return label;
}

// Numbers the tetra one above the largest tetra label. The tetra array of a model holds at least
// its tetrahedron count of entries, so labels up to that count are always in range; a label
// beyond it is refused (answer 0) rather than written past the array.
int TetCollapseHostAddTet(TetCollapseHost* host, int n0, int n1, int n2, int n3) {
  wpMesh* m = modelOf(host);
  iNodeP* c[4] = {wpNodeOf(m, n0), wpNodeOf(m, n1), wpNodeOf(m, n2), wpNodeOf(m, n3)};
  if (!c[0] || !c[1] || !c[2] || !c[3]) return 0;
  const int label = m->maxTetENumber + 1;
  if (label < 1 || label > m->tetCount || !m->tets) return 0;
  m->maxTetENumber = label;
  free_tet(m->tets[label - 1]);
  m->tets[label - 1] =
      wpMust(new_tet(c[0], c[1], c[2], c[3], label), "the tetrahedra of the coarse mesh");
  return label;
}

void TetCollapseHostBind(TetCollapseHost* host) {
  host->nodeCoords = TetCollapseHostNodeCoords;
  host->tetraNode = TetCollapseHostTetNode;
  host->countNodes = TetCollapseHostNodeCount;
  host->countTetras = TetCollapseHostTetCount;
  host->largestNodeLabel = TetCollapseHostMaxNode;
  host->largestTetraLabel = TetCollapseHostMaxTet;
  host->setLargestTetraLabel = TetCollapseHostSetTetCount;
  host->nodeExists = TetCollapseHostNodeExists;
  host->tetraActive = TetCollapseHostTetActive;
  host->addNode = TetCollapseHostAddNode;
  host->addTetra = TetCollapseHostAddTet;
  host->hostKind = 1;
}

wpMesh* collapse_model_mesh(wpMesh* model) {
  TetCollapseHost* host = wpMust(TetCollapseHostNew(), "the coarse-mesh library");
  TetCollapseHostBind(host);
  host->hostData = model;
  TetCollapseOptions* options = wpMust(TetCollapseOptionsNew(), "the options of the coarse mesh");
  options->mode = 2;  // layer-wise merging of internal nodes
  TetCollapseResult* result = wpMust(TetCollapseResultNew(), "the coarse mesh");

  TetCollapseMesh* collapsed = TetCollapseRun(host, options, result);
  if (!collapsed) {
    // No active tetrahedron: an empty model, for which new_model reports message 201438 and
    // ends the run.
    TetCollapseResultFree(result);
    TetCollapseOptionsFree(options);
    TetCollapseHostFree(host);
    return new_model("", 0, model->triCount, model->beamCount, 0, model->otherCount, 0,
                     model->maxElementNumber, model->maxBeamNumber, model->maxTriNumber, 0,
                     model->wedgeCount);
  }
  const int tetCount = result->tetraCount;
  wpMesh* coarse = new_model("", result->nodeCount, model->triCount, model->beamCount, tetCount,
                             model->otherCount, result->maxNodeLabel, model->maxElementNumber,
                             model->maxBeamNumber, model->maxTriNumber,
                             std::max(result->lastTetraLabel, tetCount), model->wedgeCount);
  if (!coarse) wpAllocationFailed("the coarse mesh");

  host->hostData = coarse;
  TetCollapseReturnMesh(collapsed, host);

  TetCollapseResultFree(result);
  TetCollapseOptionsFree(options);
  TetCollapseHostFree(host);
  return coarse;
}

// Stand-in for the tetra-mesh collapse library until the library itself is built.
//
// It offers the library's entry points with the library's records and its calling protocol, but
// collapses nothing: TetCollapseRun loads the host's mesh through the callbacks exactly as the
// library does (existing nodes of labels 1..largest, active tetras of labels 1..largest whose four
// corners were loaded) and TetCollapseReturnMesh hands that same mesh back. So the coarse-mesh
// path runs end to end and returns the mesh unchanged. This file goes when the library lands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "meshops/tetcollapse.h"
#include "shell/vekmem.h"

struct TetCollapseMesh {
  struct Node {
    int label;
    double xyz[3];
  };
  // In load order; handed back newest first, as the library's head-inserted lists are.
  std::vector<Node> nodes;
  std::vector<int> tetras;  // four node labels per tetra
};

TetCollapseHost* TetCollapseHostNew() {
  return static_cast<TetCollapseHost*>(std::calloc(1, sizeof(TetCollapseHost)));
}

void TetCollapseHostFree(TetCollapseHost* host) {
  if (!host) return;
  for (TetCollapseLink* link = host->nodeList; link;) {
    TetCollapseLink* next = link->next;
    vekFree(link->item);
    vekFree(link);
    link = next;
  }
  std::free(host);
}

TetCollapseOptions* TetCollapseOptionsNew() {
  auto* o = static_cast<TetCollapseOptions*>(vekCalloc(1, sizeof(TetCollapseOptions)));
  if (!o) return nullptr;
  // Hook slots stay null here: the stand-in prints only through standard output.
  o->real1 = 1.5;
  o->real2 = 1.0;
  o->mode = 2;
  o->chainLength = 6;
  const int ints1[7] = {1, 1, 1, 0, 0, 0, 1};
  std::memcpy(o->ints1, ints1, sizeof ints1);
  o->ints2[5] = 1;
  o->reals1[0] = 15.0;
  o->reals1[1] = 100.0;
  o->maxAspect = 200.0;
  std::snprintf(o->meshFileName, sizeof o->meshFileName, "%s", "aMesh.udm");
  o->maxEdgeRatio = 2.0;
  o->real3 = 10.0;
  o->minInterfacialAngle = 0.017453292519943295;
  o->maxInterfacialAngle = 3.106686068549907;
  std::snprintf(o->diagnosticLayerName, sizeof o->diagnosticLayerName, "%s",
                "Diagnostic results");
  std::snprintf(o->oldDiagnosticLayerName, sizeof o->oldDiagnosticLayerName, "%s",
                "Old diagnostic entities");
  const int ints3[8] = {-1, -1, -1, 6, 0, 0, 0, 0};
  std::memcpy(o->ints3, ints3, sizeof ints3);
  o->real4 = -1.0;
  o->ints4[0] = -1;
  o->ints5[1] = 1;
  o->ints5[2] = 1;
  o->elementTypeCode = 50400;
  o->int9 = 1;
  return o;
}

void TetCollapseOptionsFree(TetCollapseOptions* options) { vekFree(options); }

TetCollapseResult* TetCollapseResultNew() {
  auto* r = static_cast<TetCollapseResult*>(vekCalloc(1, sizeof(TetCollapseResult)));
  if (!r) return nullptr;
  r->maxEdgeRatio = -1.0;
  r->real1 = -1.0;
  return r;
}

void TetCollapseResultClearArrays(TetCollapseResult* result) {
  if (!result) return;
  vekFree(result->labels);
  vekFree(result->values);
  vekFree(result->extra);
  result->labels = nullptr;
  result->values = nullptr;
  result->extra = nullptr;
}

void TetCollapseResultFree(TetCollapseResult* result) {
  TetCollapseResultClearArrays(result);
  vekFree(result);
}

TetCollapseMesh* TetCollapseRun(TetCollapseHost* host, TetCollapseOptions* options,
                                TetCollapseResult* result) {
  auto* mesh = new TetCollapseMesh;
  int maxNode = 0, maxTet = 0;
  if (host && host->nodeExists && host->nodeCoords && host->largestNodeLabel) {
    maxNode = host->largestNodeLabel(host);
    // Index by host label: slot 0 and the slots of missing labels stay false.
    std::vector<char> loaded(maxNode > 0 ? static_cast<size_t>(maxNode) + 1 : 1, 0);
    for (int label = 1; label <= maxNode; ++label) {
      if (!host->nodeExists(host, label)) continue;
      int outLabel = 0;
      const double* xyz = host->nodeCoords(host, label, &outLabel);
      if (!xyz) continue;
      mesh->nodes.push_back({label, {xyz[0], xyz[1], xyz[2]}});
      loaded[label] = 1;
    }
    if (host->tetraActive && host->tetraNode && host->largestTetraLabel) {
      maxTet = host->largestTetraLabel(host);
      for (int t = 1; t <= maxTet; ++t) {
        if (!host->tetraActive(host, t)) continue;
        int corner[4];
        bool complete = true;
        for (int k = 0; k < 4; ++k) {
          corner[k] = host->tetraNode(host, t, k);
          // A corner label outside 1..largest counts as a missing node.
          complete = complete && corner[k] >= 1 && corner[k] <= maxNode && loaded[corner[k]];
        }
        if (complete) mesh->tetras.insert(mesh->tetras.end(), corner, corner + 4);
      }
    }
  }
  if (mesh->tetras.empty()) {
    if (options && options->interactive) std::fputs("Mesh has no tetras.\n", stdout);
    delete mesh;
    return nullptr;
  }
  if (result) {
    result->nodeCount = static_cast<int>(mesh->nodes.size());
    result->tetraCount = static_cast<int>(mesh->tetras.size() / 4);
    result->maxNodeLabel = maxNode;
    result->lastTetraLabel = maxTet;
  }
  return mesh;
}

int TetCollapseReturnMesh(TetCollapseMesh* mesh, TetCollapseHost* host) {
  if (!mesh) return 1;
  if (host && host->addNode && host->setLargestTetraLabel && host->addTetra) {
    // The host answers the label it gave each node; tetras name their nodes by those labels.
    std::vector<std::pair<int, int>> renamed;  // (label, new label)
    renamed.reserve(mesh->nodes.size());
    for (auto it = mesh->nodes.rbegin(); it != mesh->nodes.rend(); ++it) {
      renamed.emplace_back(
          it->label, host->addNode(host, it->label, it->xyz[0], it->xyz[1], it->xyz[2], 0));
    }
    std::vector<int> newLabel;
    for (const auto& [label, given] : renamed) {
      if (static_cast<size_t>(label) >= newLabel.size()) newLabel.resize(label + 1, 0);
      newLabel[label] = given;
    }
    host->setLargestTetraLabel(host, 0);
    for (size_t t = mesh->tetras.size(); t >= 4; t -= 4) {
      const int* c = &mesh->tetras[t - 4];
      host->addTetra(host, newLabel[c[0]], newLabel[c[1]], newLabel[c[2]], newLabel[c[3]]);
    }
  }
  delete mesh;
  return 1;
}

// Stand-in for the run and the hand-back of the tetra-mesh collapse library until they are built.
//
// It offers the two entry points with the library's calling protocol, but collapses nothing: TetCollapseRun loads the host's mesh through the callbacks exactly as the
// library does (existing nodes of labels 1..largest, active tetras of labels 1..largest whose four
// corners were loaded) and TetCollapseReturnMesh hands that same mesh back. So the coarse-mesh
// path runs end to end and returns the mesh unchanged. This file goes when the library lands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "meshops/tetcollapse.h"

namespace {

struct StandinMesh {
  struct Node {
    int label;
    double xyz[3];
  };
  // In load order; handed back newest first, as the library's head-inserted lists are.
  std::vector<Node> nodes;
  std::vector<int> tetras;  // four node labels per tetra
};

}  // namespace

TetCollapseMesh* TetCollapseRun(TetCollapseHost* host, TetCollapseOptions* options,
                                TetCollapseResult* result) {
  auto* mesh = new StandinMesh;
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
  return reinterpret_cast<TetCollapseMesh*>(mesh);
}

int TetCollapseReturnMesh(TetCollapseMesh* collapsed, TetCollapseHost* host) {
  auto* mesh = reinterpret_cast<StandinMesh*>(collapsed);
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

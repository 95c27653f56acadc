// Collapse library: the run (loading, merging of internal nodes, brims, diagnostics, result
// counts) and the hand-back of the collapsed mesh to the host.
#include <cstdlib>
#include <cstring>

#include "tetcollapse_steps.h"

namespace {

// Runs one collapse from loading to hand-back and owns the mesh on the way. The run loads the
// host's tetras, classifies nodes, merges internal nodes in mode 2, treats brims and copies the
// counts out. An interactive run then writes the mesh back into the host and frees it, while any
// other run gives the mesh to the caller, who passes it to TetCollapseReturnMesh to be added to a
// host and freed. Both hand-backs pass nodes before tetras, because the tetras are written with
// the newLabel that the node loop sets.
constexpr int kMergePasses = 10;

bool interactive(const TetCollapseMesh* mesh) {
  return mesh->options && mesh->options->interactive;
}

// The message hooks of a run: the options' hooks when interactive, otherwise none, so that
// nothing is printed.
void installHooks(const TetCollapseOptions* options) {
  // This is a reference to shared state that outlives the run, so each field is assigned even when
  // it becomes null; otherwise hooks of an earlier run would stay in force.
  TetCollapseHooks& hooks = TetCollapseCurrentHooks();
  const bool on = options && options->interactive;
  hooks.second = on ? options->secondHook : nullptr;
  hooks.print = on ? options->printHook : nullptr;
  hooks.flush = on ? options->flushHook : nullptr;
  hooks.context = nullptr;
  hooks.newline = nullptr;
}

bool handedBack(const TetCollapseNode* n) { return n->state != 4 && n->state != 5; }

}  // namespace

// A null return has three meanings: the mesh could not be created, it has no tetras, or an
// interactive run finished and its outcome went to the host. Only a non-null mesh is the caller's
// to release.
TetCollapseMesh* TetCollapseRun(TetCollapseHost* host, TetCollapseOptions* options,
                                TetCollapseResult* result) {
  TetCollapseMesh* mesh = TetCollapseMeshNew();
  if (!mesh) return nullptr;
  mesh->options = options;
  mesh->result = result;
  mesh->kind = kTetCollapseKindRun;
  installHooks(options);
  if (host) TetCollapseLoadHostMesh(mesh, host);
  if (interactive(mesh)) {
    char rule[62];
    std::memset(rule, '-', 60);
    rule[60] = '\n';
    rule[61] = '\0';
    TetCollapsePrintf(options, "%s", rule);
    TetCollapsePrintf(options, "Collapse tetra mesh\n");
  }
  if (!mesh->tetras) {
    TetCollapsePrintf(options, "Mesh has no tetras.\n");
    TetCollapseMeshFree(mesh);
    return nullptr;
  }
  TetCollapseAspectStatistics(mesh);
  TetCollapseClassify(mesh);
  TetCollapseClassifySurfaceNodes(mesh);
  if (options) options->workingMaxAspect = options->maxAspect;
  if (options && options->mode == 2) {
    // Merging can open the way for further merges, so passes repeat until one returns 0, with
    // kMergePasses as the upper limit.
    for (int pass = 0; pass < kMergePasses; ++pass)
      if (TetCollapseMergeInternalNodes(mesh, 0) == 0) break;
    TetCollapseRemoveOrphanNodes(mesh);
    TetCollapseAspectStatistics(mesh);
  }
  // The working limit is set again so that the brims start from the configured value, whatever the
  // merging left in it.
  if (options) options->workingMaxAspect = options->maxAspect;
  TetCollapseTreatBrims(mesh);
  if (interactive(mesh)) TetCollapseDiagnostics(mesh);
  // The counts are taken before the hand-back, which sets tetraCount to 0 and is followed by the
  // freeing of the mesh.
  if (result) {
    result->nodeCount = mesh->nodeCount;
    result->tetraCount = mesh->tetraCount;
    result->maxNodeLabel = mesh->maxNodeLabel;
    result->lastTetraLabel = mesh->lastTetraLabel;
  }
  if (!interactive(mesh)) return mesh;
  // Handed back in place: the host holds the outcome and the mesh is gone.
  if (host) TetCollapseReturnMeshInPlace(mesh, host);
  TetCollapseMeshFree(mesh);
  return nullptr;
}

// Takes ownership: the mesh is freed even without a host, and the pointer is dead after a return
// of 1.
int TetCollapseReturnMesh(TetCollapseMesh* mesh, TetCollapseHost* host) {
  if (!mesh) return 0;
  if (host) {
    for (TetCollapseNode* n = mesh->nodes; n; n = n->next) {
      if (!handedBack(n) || !host->addNode) continue;
      n->newLabel = host->addNode(host, n->label, n->xyz[0], n->xyz[1], n->xyz[2], 0);
    }
    if (host->setLargestTetraLabel) host->setLargestTetraLabel(host, 0);
    for (const TetCollapseTetra* t = mesh->tetras; t && host->addTetra; t = t->next)
      host->addTetra(host, t->nodes[0]->newLabel, t->nodes[1]->newLabel, t->nodes[2]->newLabel,
                     t->nodes[3]->newLabel);
  }
  if (interactive(mesh)) TetCollapsePrintf(mesh->options, "Tetra mesh returned to torvex.\n");
  TetCollapseMeshFree(mesh);
  return 1;
}

int TetCollapseReturnMeshInPlace(TetCollapseMesh* mesh, TetCollapseHost* host) {
  int ok = 1;
  // Only an answer of exactly 1 counts as success; any other one turns the return value to 0 but
  // does not stop the hand-back.
  if (host->beginReturn) ok = host->beginReturn(host, 0) == 1 ? 1 : 0;
  if (mesh->clean) host->cleanMesh = 1;
  TetCollapseMeshReleaseWork(mesh);
  // The tetra call and its layer, attributes and text.
  int layer = 0;
  const char* text = nullptr;
  // addTetra takes precedence; the call with layer and attributes is used only by a host that
  // lacks it.
  const bool plain = host->addTetra != nullptr;
  if (!plain && host->addTetraWithLayer) {
    layer = host->newTetraLayer;
    if (layer == 0 && host->namedLayer) layer = host->namedLayer(host, "New Tetras");
    if (mesh->options && mesh->options->highlightLayer > 0 && host->namedLayer)
      host->namedLayer(host, "Tetra highlights");
    if (mesh->clean) text = "TE1";
  }
  for (TetCollapseNode* n = mesh->nodes; n; n = n->next) {
    if (!handedBack(n)) continue;
    // Labels up to hostMaxNodeLabel belong to nodes the host already has. With a maximum of 500,
    // node 37 is moved in place and keeps its label, while node 501 is added and takes the label
    // the host returns.
    if (n->label > mesh->hostMaxNodeLabel) {
      if (host->addNode)
        n->newLabel = host->addNode(host, n->label, n->xyz[0], n->xyz[1], n->xyz[2], 0);
    } else {
      if (host->updateNode) host->updateNode(host, n->label, n->xyz[0], n->xyz[1], n->xyz[2]);
      n->newLabel = n->label;
    }
  }
  for (TetCollapseTetra* t = mesh->tetras; t;) {
    // The successor is read first because t is freed at the end of this step.
    TetCollapseTetra* next = t->next;
    const int c[4] = {t->nodes[0]->newLabel, t->nodes[1]->newLabel, t->nodes[2]->newLabel,
                      t->nodes[3]->newLabel};
    if (plain) {
      host->addTetra(host, c[0], c[1], c[2], c[3]);
    } else if (host->addTetraWithLayer) {
      host->addTetraWithLayer(host, layer, host->tetraAttribute1, host->tetraAttribute2, text,
                              c[0], c[1], c[2], c[3]);
    }
    std::free(t);
    t = next;
  }
  // The list was freed above, so the mesh must not keep a pointer to it when the run passes it to
  // TetCollapseMeshFree.
  mesh->tetras = nullptr;
  mesh->tetraCount = 0;
  return ok;
}

// A working mesh loaded from an array host, with the views the collapse tests compare: nodes by
// label, sorted boundary triangles, volumes measured in the test, and a dump of the node and
// tetra lists.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tetcollapse_host.h"
#include "tetcollapse_internal.h"

// Owns host table, options, result and the mesh loaded from an ArrayHost (which must outlive
// it). The options keep their defaults with workingMaxAspect set as the run sets it.
class LoadedMesh {
 public:
  explicit LoadedMesh(ArrayHost& host);
  ~LoadedMesh();
  LoadedMesh(const LoadedMesh&) = delete;
  LoadedMesh& operator=(const LoadedMesh&) = delete;

  TetCollapseMesh* mesh() const { return mesh_; }
  TetCollapseOptions* options() const { return options_; }
  TetCollapseHost* host() const { return host_; }
  int loaded() const { return loaded_; }
  // Aspect statistics, classification and surface-node classification, as the run does them.
  void classify() const;

 private:
  TetCollapseHost* host_ = nullptr;
  TetCollapseOptions* options_ = nullptr;
  TetCollapseResult* result_ = nullptr;
  TetCollapseMesh* mesh_ = nullptr;
  int loaded_ = 0;
};

TetCollapseNode* nodeByLabel(const TetCollapseMesh* mesh, int label);
Point3 pointOf(const TetCollapseNode* n);
// Signed volume of a tetra record, measured by the test's own formula.
double recordVolume(const TetCollapseTetra* t);
// Sum of the absolute tetra volumes of the mesh, and of a host's active tetras.
double meshVolume(const TetCollapseMesh* mesh);
double hostVolume(const ArrayHost& host);
// The boundary triangles as sorted label triples, sorted.
std::vector<std::array<int, 3>> boundaryTriangles(const TetCollapseMesh* mesh);
// Node list (label and position) and tetra list (label and corner labels in order) as text.
std::string dumpMesh(const TetCollapseMesh* mesh);
// Lines of the invariant checker, for ADD_FAILURE in a loop.
std::vector<std::string> meshFaults(const TetCollapseMesh* mesh);

// Collects the printed lines while it lives (the print hook appends to `text`). The options'
// print hook is the same, so an interactive run, which installs it, prints there too.
class PrintCapture {
 public:
  explicit PrintCapture(TetCollapseOptions* options) : saved_(TetCollapseCurrentHooks()) {
    options->printHook = [](const char* line, void* arg) {
      *static_cast<std::string*>(arg) += line;
    };
    TetCollapseCurrentHooks().print = options->printHook;
    options->hookArgument = &text;
  }
  ~PrintCapture() { TetCollapseCurrentHooks() = saved_; }
  PrintCapture(const PrintCapture&) = delete;
  PrintCapture& operator=(const PrintCapture&) = delete;
  std::string text;

 private:
  TetCollapseHooks saved_;
};

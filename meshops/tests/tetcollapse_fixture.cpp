// A working mesh loaded from an array host, and the views the collapse tests compare.
#include "tetcollapse_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tetcollapse_check.h"
#include "tetcollapse_msgsink.h"
#include "tetcollapse_steps.h"

// Loads a working mesh from an array host for the collapse tests and offers plain views of it:
// points, volumes, sorted triangles and a text dump. The constructor creates the host, options,
// result and mesh records, binds the array host and connects the records before loading; if a
// record cannot be created it returns without loading. The view functions only read, and a global
// test environment quiets messages for the whole test program.
LoadedMesh::LoadedMesh(ArrayHost& host) {
  host_ = TetCollapseHostNew();
  options_ = TetCollapseOptionsNew();
  result_ = TetCollapseResultNew();
  mesh_ = TetCollapseMeshNew();
  if (!host_ || !options_ || !result_ || !mesh_) return;
  host.bind(host_);
  options_->workingMaxAspect = options_->maxAspect;
  mesh_->options = options_;
  mesh_->result = result_;
  mesh_->kind = kTetCollapseKindRun;
  loaded_ = TetCollapseLoadHostMesh(mesh_, host_);
}

// Frees in reverse order of creation, so the mesh goes before the result and options it points to.
LoadedMesh::~LoadedMesh() {
  TetCollapseMeshFree(mesh_);
  TetCollapseResultFree(result_);
  TetCollapseOptionsFree(options_);
  TetCollapseHostFree(host_);
}

// Const covers only the pointer held here; the steps work on the mesh record itself.
void LoadedMesh::classify() const {
  TetCollapseAspectStatistics(mesh_);
  TetCollapseClassify(mesh_);
  TetCollapseClassifySurfaceNodes(mesh_);
}

// Linear search; the first match wins, and null means no node has the label.
TetCollapseNode* nodeByLabel(const TetCollapseMesh* mesh, int label) {
  for (TetCollapseNode* n = mesh->nodes; n; n = n->next)
    if (n->label == label) return n;
  return nullptr;
}

Point3 pointOf(const TetCollapseNode* n) { return {n->xyz[0], n->xyz[1], n->xyz[2]}; }

double recordVolume(const TetCollapseTetra* t) {
  return tetVolume(pointOf(t->nodes[0]), pointOf(t->nodes[1]), pointOf(t->nodes[2]),
                   pointOf(t->nodes[3]));
}

double meshVolume(const TetCollapseMesh* mesh) {
  double v = 0;
  // Absolute values keep tetras of opposite orientation from cancelling out.
  for (const TetCollapseTetra* t = mesh->tetras; t; t = t->next) v += std::fabs(recordVolume(t));
  return v;
}

double hostVolume(const ArrayHost& host) {
  double v = 0;
  for (size_t i = 0; i < host.tets.size(); ++i) {
    // Inactive elements stay in the host's arrays, so they must be skipped for the sum to be
    // comparable with meshVolume.
    if (!host.active[i]) continue;
    const Corners& c = host.tets[i];
    v += std::fabs(tetVolume(host.nodes.at(c[0]), host.nodes.at(c[1]), host.nodes.at(c[2]),
                             host.nodes.at(c[3])));
  }
  return v;
}

// Needs a mesh whose surface is set. A triangle with labels 7, 3, 5 becomes 3, 5, 7.
std::vector<std::array<int, 3>> boundaryTriangles(const TetCollapseMesh* mesh) {
  std::vector<std::array<int, 3>> out;
  for (const TetCollapseTriangle* t = mesh->surface->triangles; t; t = t->next) {
    std::array<int, 3> l = {t->nodes[0]->label, t->nodes[1]->label, t->nodes[2]->label};
    std::sort(l.begin(), l.end());
    out.push_back(l);
  }
  // Removes the influence of list order; duplicate triangles stay in the result.
  std::sort(out.begin(), out.end());
  return out;
}

std::string dumpMesh(const TetCollapseMesh* mesh) {
  std::string out;
  // The longest node line takes 89 characters with 32-bit labels: 11 for the label and 24 for each
  // coordinate, plus separators.
  char line[160];
  for (const TetCollapseNode* n = mesh->nodes; n; n = n->next) {
    // Seventeen significant digits identify a double exactly, so equal dumps mean equal
    // coordinates as well as equal record order.
    std::snprintf(line, sizeof line, "n %d %.17g %.17g %.17g\n", n->label, n->xyz[0], n->xyz[1],
                  n->xyz[2]);
    out += line;
  }
  for (const TetCollapseTetra* t = mesh->tetras; t; t = t->next) {
    std::snprintf(line, sizeof line, "t %d %d %d %d %d\n", t->label, t->nodes[0]->label,
                  t->nodes[1]->label, t->nodes[2]->label, t->nodes[3]->label);
    out += line;
  }
  return out;
}

std::vector<std::string> meshFaults(const TetCollapseMesh* mesh) {
  return TetCollapseCheckMesh(mesh);
}

namespace {

// The tests of the collapse library load meshes, which sends messages: keep them quiet.
class QuietMessages : public testing::Environment {
 public:
  void SetUp() override { CollapseQuietMessages(); }
};

// Initialising this constant registers the environment before the tests start; GoogleTest then
// owns the object and deletes it.
const testing::Environment* const kQuiet = testing::AddGlobalTestEnvironment(new QuietMessages);

}  // namespace

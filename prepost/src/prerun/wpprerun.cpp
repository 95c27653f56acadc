// The pre-processing sequence of a run.
#include "prepost/wpprerun.h"

#include <cstdlib>

#include "korbeinp/wpkorbeinp.h"
#include "model/wpmesh.h"
#include "model/wpparams.h"
#include "model/wpreadudm.h"
#include "model/wpstop.h"
#include "model/wptopo.h"
#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "prepost/wptetorder.h"
#include "prerun/wpdiag.h"
#include "prerun/wpelmat.h"
#include "prerun/wploads.h"
#include "prerun/wpmaterial.h"
#include "shell/exitrun.h"
#include "shell/jobmgr.h"
#include "shell/msgvw.h"

namespace {

constexpr int kMsgOpenModel = 200080;
constexpr int kMsgModelFailed = 200090;
constexpr int kMsgAllocFailed = 200140;
constexpr int kMsgReadParameters = 200120;
constexpr int kMsgElementMaterials = 200103;
constexpr int kMsgWriteEngineInput = 200310;

// The constraint buffer: two halves of 2,400,000 bytes.
constexpr size_t kBufferBytes = 4800000;

void putId(int id) { msgPutSimple(id, nullptr, 0, nullptr); }

void putName(int id, const char* name) {
  const int strings = 1;
  const int values = 0;
  msgPut(&id, &strings, &name, &values, nullptr);
}

// What lives from the model's reading to the engine input file.
struct PreRun {
  wpMesh* model = nullptr;
  bdMesh* part = nullptr;           // the part's boundary mesh
  bool partMatched = false;         // its faces are matched
  bdMesh* insert = nullptr;         // the inserts' boundary mesh
  bdMesh* secondShot = nullptr;     // the second-shot part's boundary mesh
  unsigned char* buffer = nullptr;  // the constraint buffer (two halves)
  int32_t* bodies = nullptr;        // body number per node label: all 0

  PreRun() = default;
  PreRun(const PreRun&) = delete;
  PreRun& operator=(const PreRun&) = delete;
  // Releases the buffers, the boundary meshes and the model, and closes the study model.
  ~PreRun() {
    std::free(buffer);
    std::free(bodies);
    free_boundary_mesh(part);
    free_boundary_mesh(insert);
    free_boundary_mesh(secondShot);
    free_model(model);
    close_udm();
  }
};

// The boundary mesh of one body, matched.
bdMesh* matchedMesh(bdMesh* (*build)(wpMesh*), wpMesh* model) {
  bdMesh* mesh = build(model);
  match_boundary_faces(mesh);
  return mesh;
}

// Opens the study model (message 200080; 200090 and exit 1 when it cannot be opened), reads
// materials, checks the mesh, builds the boundary mesh the order choice or the diagnostic
// writers need, and chooses the tetrahedron order.
void prepareModel(PreRun& run, bool diagnostics) {
  WpGlobals& g = wpGlobals;
  putName(kMsgOpenModel, g.studyFile);
  run.model = open_study_model(g.studyFile);
  if (!run.model) {
    putName(kMsgModelFailed, g.studyFile);
    exit_run(1);
  }
  wpMesh* m = run.model;
  if (!g.shotSelector) read_residual_stress_flag();
  read_insert_properties(m);
  read_material_properties(m);
  build_node_connectivity(m);
  check_tet_mesh(m);
  // The part's tetrahedra are active before its boundary is collected, with interface results
  // too: the boundary mesh of the order choice is made of the active part only.
  activate_all(m);

  // The automatic order reads the matched part boundary; the diagnostic files of "-msc" show
  // it with a fixed order too.
  if (g.elementOrder == 0) {
    run.part = matchedMesh(build_part_boundary_mesh, m);
    run.partMatched = true;
  } else if (diagnostics) {
    run.part = build_part_boundary_mesh(m);
  }

  run.buffer = static_cast<unsigned char*>(std::calloc(kBufferBytes, 1));
  run.bodies = static_cast<int32_t*>(
      std::calloc(static_cast<size_t>(m->maxNodeNumber) + 1, sizeof(int32_t)));
  if (!run.buffer || !run.bodies) {
    putId(kMsgAllocFailed);
    wpStopRun();
  }
  choose_tet_order(m, run.part, 0, run.bodies);
}

// The checking end: with diagnostics the diagnostic files, then the order once more on the
// whole model.
void checkingEnd(PreRun& run, bool diagnostics) {
  wpMesh* m = run.model;
  if (diagnostics) {
    write_boundary_pdx(m, WP_BODY_ANY);
    write_boundary_patran(run.part);
    write_model_patran(m);
  }
  activate_all(m);
  if (wpGlobals.elementOrder == 2)
    convert_all_tet10(m, 0);
  else
    choose_tet_order(m, run.part, 0, run.bodies);
}

// Interface links from the part (and the second shot) to the bodies that touch it.
void matchInterfaces(PreRun& run) {
  const WpGlobals& g = wpGlobals;
  wpMesh* m = run.model;
  if (!run.part) run.part = build_part_boundary_mesh(m);
  if (!run.partMatched) {
    match_boundary_faces(run.part);
    run.partMatched = true;
  }
  if (g.inserts) {
    run.insert = matchedMesh(build_insert_boundary_mesh, m);
    match_interfaces(m, run.part, run.insert);
  }
  if (g.secondShot) {
    run.secondShot = matchedMesh(build_overmould_boundary_mesh, m);
    match_interfaces(m, run.part, run.secondShot);
    if (g.inserts) match_interfaces(m, run.secondShot, run.insert);
  }
}

// Materials, interfaces, constraints and loads, then the engine input file.
void writeEngineInput(PreRun& run, int32_t* nodes, int32_t* neighbours) {
  WpGlobals& g = wpGlobals;
  wpMesh* m = run.model;
  JobNotifyProgress(2);
  putId(kMsgReadParameters);
  // The element order stays as chosen: the mid-side nodes were numbered for it.
  const int32_t order = g.elementOrder;
  read_analysis_parameters();
  g.elementOrder = order;
  putId(kMsgElementMaterials);
  assign_element_materials(m);
  if (g.interfaceResults && (g.residualStressModel || g.secondShotData))
    read_residual_stress_model(m);
  if (g.inserts || g.secondShot) matchInterfaces(run);

  int setCount = 0, systemCount = 0;
  double* sets = nullptr;
  double* systems = nullptr;
  read_constraints(m, &setCount, &systemCount, &sets, &systems);
  apply_loads(m);
  putId(kMsgWriteEngineInput);
  write_korbe_input(m, 0, systemCount, setCount, nodes, neighbours, sets, systems);
  std::free(sets);
  std::free(systems);
  JobNotifyProgress(10);
}

}  // namespace

int run_pre_processing(int diagnostics, int checkMode, int32_t* nodes, int32_t* neighbours) {
  // The diagnostic files are written outside check mode only.
  const bool writeDiagnostics = diagnostics && !checkMode;
  PreRun run;
  prepareModel(run, writeDiagnostics);
  if (diagnostics || checkMode) {
    checkingEnd(run, writeDiagnostics);
    return WP_PRE_CHECKED;
  }
  writeEngineInput(run, nodes, neighbours);
  return WP_PRE_ENGINE_INPUT;
}

// The pre-processing steps of the run: the analysis model from the study file, the checking
// end of "-msc" and "-check" runs, and the engine input file.
#pragma once

#include <cstdint>

struct wpMesh;
struct bdMesh;
struct RunSwitches;

// What lives from the model's reading to the engine input file.
struct PreRun {
  wpMesh* model = nullptr;
  bdMesh* part = nullptr;        // the part's boundary mesh
  bool partMatched = false;      // its faces are matched
  bdMesh* insert = nullptr;      // the inserts' boundary mesh
  bdMesh* secondShot = nullptr;  // the second-shot part's boundary mesh
  unsigned char* buffer = nullptr;  // the constraint buffer (two halves)
  int32_t* bodies = nullptr;        // body number per node label: all 0
};

// Opens the study model of wpGlobals (message 200080; 200090 and exit 1 when it cannot be
// opened), reads materials, checks the mesh, builds the boundary mesh the order choice or the
// diagnostic writers need, and chooses the tetrahedron order.
PreRun prepare_analysis_model(const RunSwitches& sw, bool checkMode);

// The checking end: with "-msc" outside check mode the diagnostic files, then the order once
// more on the whole model. The caller releases and exits with status 2.
void checking_end(PreRun& run, const RunSwitches& sw, bool checkMode);

// Materials, interfaces, constraints and loads, then the engine input file; `nodes` and
// `neighbours` receive values 3 and 8 of its first control card.
void write_engine_input(PreRun& run, int32_t* nodes, int32_t* neighbours);

// Releases the buffers, the boundary meshes and the model, and closes the study model.
void release_pre_run(PreRun& run);

// The pre-processing of a run as one entry point: the analysis model from the study file of
// wpGlobals, its mesh check and tetrahedron order, then either the checking end or the
// materials, interfaces, constraints and loads and the engine input file.
#pragma once

#include <cstdint>

// How run_pre_processing ended.
enum : int {
  WP_PRE_ENGINE_INPUT = 0,  // the engine input file is written
  WP_PRE_CHECKED = 2,       // the checking end: no engine input file
};

// Runs the pre-processing with the job file names of wpGlobals already made. `diagnostics`
// ("-msc") or `checkMode` ("-check") take the checking end: with diagnostics outside check mode
// the diagnostic files, then the order once more on the whole model. Otherwise the engine input
// file is written and `nodes` and `neighbours` receive values 3 and 8 of its first control
// card. The model is released and the study model closed on both ends; failures end the run.
int run_pre_processing(int diagnostics, int checkMode, int32_t* nodes, int32_t* neighbours);

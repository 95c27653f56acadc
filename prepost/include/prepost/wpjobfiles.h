// Job-level helpers: the names of the job's files, their removal at the end, the model size of
// an existing engine input file, the interface-results probe and whole-model activity states.
#pragma once

#include <cstdint>

struct wpMesh;

// From the output base of wpGlobals (or, when it is empty, the study file without the extension
// of its last path component, which then becomes the output base too) and the interface name:
// base + ".jse", "_k.inp", "_k.out", ".ow3"; interface + ".lsp", ".oo1".
void make_job_file_names();
// Deletes the ".jse" file, the engine input file and the engine output file when they exist.
void remove_temp_files();
// Card A of the existing engine input file: the 3rd value (node count), the 8th (signed
// neighbour count) and the 7th (model code). A file that cannot be read ends the run
// (status 1) with a message naming it and the reason.
void read_korbe_input_sizes(int32_t* nodeCount, int32_t* neighbourCount, int32_t* modelCode);
// 1 when the interface-results database opens for reading and holds data set 1302, else 0
// (always 0 without an interface name).
int has_interface_results();
// The files of a run, as the command line names them, for the guard before any file is opened
// for writing.
struct WpRunFiles {
  const char* study = nullptr;          // the study file (read)
  const char* outputBase = nullptr;     // the output base
  const char* interfaceName = nullptr;  // "-interface", or null: its ".lsp" and ".oo1" are read
  const char* engineOnlyInput = nullptr;  // "-korbe": the engine input read, or null
  bool step2 = false;                   // "-step2": the base's engine input is read
  bool diagnostics = false;             // "-msc": diagnostic files beside the study file
  bool debug = false;                   // "-debug": diagnostic files in the working folder
};
// Refuses, with the message files off (they may be the very files at stake): an output base
// that names a folder, an output folder that is missing or cannot be written to, a message file
// that is a folder, and any file the run may write (message files, crash dump, job files,
// engine input and output, results databases, diagnostic files) that is one of the files it
// reads (by canonical path). Exit 1. Then any other file the run may write that is a folder:
// message 201462 in the message files too, and the closing lines of a failed run.
void check_run_files(const WpRunFiles& files);
// Takes the advisory lock of the output base, a lock on the file base + ".lck" beside it, for
// the rest of the run; the lock file goes at exit. While another run holds the base, this run
// stops at once (exit 1) with a message on the screen only, leaving every file of the base
// as it is.
void lock_output_base(const char* base);
// With "-interface": the interface-results file must be readable, else the run ends naming it.
void check_interface_results_file();

// Every node and tetrahedron that is neither insert nor second shot becomes active.
void activate_all(wpMesh* model);
// Post-processing: the insert region of the study (sets 40905 and 40911) becomes the active
// part of the model, every other tetrahedron is set aside.
void mark_insert_region(wpMesh* model);
// Element stress data sets; the switch that enables them is never set, so nothing is written.
void write_element_stress_sets(int32_t memberCount, double time, const int32_t* labels,
                               wpMesh* model);

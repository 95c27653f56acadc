// Stand-ins for the steps of the run that belong to libraries not built yet: the study-model
// probe, the pre-processing that writes the engine input, the engine and the
// post-processing. Each keeps the interface the run sequence calls and is replaced by the
// real routine when its library lands.
#pragma once

#include <cstdint>
#include <string>

struct RunSwitches;

namespace standin {

// Job file names of one run.
struct JobFiles {
  std::string studyName;
  std::string interfaceName;  // empty without "-interface"
  bool interfaceResults = false;
  bool interfaceResultsPresent = false;
  std::string jseFile;
  std::string engineInput;
  std::string engineOutput;
  std::string coarseResults;
  std::string interfaceDatabase;
  std::string secondInterfaceFile;
};

// Probe of the study file: 0 when it can be read, 1 otherwise; the three mesh-kind flags
// stay 0 (the stand-in does not parse the model).
int modelTypeProbe(const char* path, int* first, int* second, int* third);

// The names of every file of the job from the output base and the interface name.
void make_job_file_names(const std::string& outputBase, JobFiles* files);

// The analysis model. The stand-in cannot build one: it returns null, so a run that needs the
// pre-processing ends with the "cannot open the study model" failure.
struct AnalysisModel;
AnalysisModel* open_study_model(const char* path);
// The rest of the model preparation, the checking end and the engine input writer (each
// ends or fails as the pre-processing does); unreachable while open_study_model gives null.
void prepare_model(AnalysisModel* model, const RunSwitches& sw, const JobFiles& files);
void check_model_end(AnalysisModel* model, const RunSwitches& sw);
void write_korbe_input(AnalysisModel* model, const RunSwitches& sw, const JobFiles& files,
                       int32_t* nodes, int32_t* neighbours);
void release_model(AnalysisModel* model);

// Node count, signed neighbour count and model code from card A of an existing engine input
// file (the 3rd, 8th and 7th integer of its third line). A file that does not open ends the
// run with status 1.
void read_korbe_input_sizes(const char* engineInput, int32_t* nodes, int32_t* neighbours,
                            int32_t* modelCode);

// Whether the interface-results database holds the earlier analyses' results. The stand-in
// reads no results database and answers 0.
int has_interface_results(const JobFiles& files);

// Deletes the ".jse" file and the engine input and output files when they exist.
void remove_temp_files(const JobFiles& files);

// The engine's top routine. The stand-in engine reads nothing, writes nothing and returns.
void KORRUN(int32_t& words, int32_t& restart, int32_t* a, double* da, const char* input,
            const char* output, int32_t& inputLength, int32_t& outputLength);

// The results post-processing. The stand-in reads no engine output and returns.
void run_post_processing(const JobFiles& files);

}  // namespace standin

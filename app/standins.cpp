// Stand-ins for the study-model, pre-processing, engine and post-processing steps of the run.
#include "standins.h"

#include <cstdio>

#include "runopts.h"
#include "shell/jobmgr.h"
#include "shell/msgvw.h"
#include "shell/vekerror.h"

namespace standin {

int modelTypeProbe(const char* path, int* first, int* second, int* third) {
  if (first) *first = 0;
  if (second) *second = 0;
  if (third) *third = 0;
  std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return 1;
  std::fclose(f);
  return 0;
}

void make_job_file_names(const std::string& outputBase, JobFiles* files) {
  files->jseFile = outputBase + ".jse";
  files->engineInput = outputBase + "_k.inp";
  files->engineOutput = outputBase + "_k.out";
  files->coarseResults = outputBase + ".ow3";
  files->interfaceDatabase = files->interfaceName + ".lsp";
  files->secondInterfaceFile = files->interfaceName + ".oo1";
}

AnalysisModel* open_study_model(const char*) {
  return nullptr;
}

void prepare_model(AnalysisModel*, const RunSwitches&, const JobFiles&) {}

void check_model_end(AnalysisModel*, const RunSwitches&) {}

void write_korbe_input(AnalysisModel*, const RunSwitches&, const JobFiles&, int32_t* nodes,
                       int32_t* neighbours) {
  *nodes = 0;
  *neighbours = 0;
}

void release_model(AnalysisModel*) {}

void read_korbe_input_sizes(const char* engineInput, int32_t* nodes, int32_t* neighbours,
                            int32_t* modelCode) {
  *nodes = 0;
  *neighbours = 0;
  std::FILE* f = std::fopen(engineInput, "r");
  if (!f) {
    msgCheckModeNotice();
    JobNotifyFailed();
    msgClose();
    vekExit(1);
  }
  // Card A follows the title line and one more line, whatever their length.
  int newlines = 0;
  for (int c; newlines < 2 && (c = std::fgetc(f)) != EOF;)
    if (c == '\n') ++newlines;
  if (newlines == 2) {
    int v[8] = {};
    if (std::fscanf(f, "%d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                    &v[7]) >= 3) {
      *nodes = v[2];
      *modelCode = v[6];
      *neighbours = v[7];
    }
  }
  std::fclose(f);
}

int has_interface_results(const JobFiles&) {
  return 0;
}

void remove_temp_files(const JobFiles& files) {
  for (const std::string* name : {&files.jseFile, &files.engineInput, &files.engineOutput}) {
    if (std::FILE* f = std::fopen(name->c_str(), "r")) {
      std::fclose(f);
      std::remove(name->c_str());
    }
  }
}

void KORRUN(int32_t&, int32_t&, int32_t*, double*, const char*, const char*, int32_t&, int32_t&) {}

void run_post_processing(const JobFiles&) {}

}  // namespace standin

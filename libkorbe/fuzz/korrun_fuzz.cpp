// libFuzzer target: arbitrary bytes as the engine input of an engine-only run ("-korbe FILE"):
// the work array sized from the file's first control card as that run sizes it, then the whole
// engine (input phase and solution phase) through KORRUN. Every fatal stop of the engine ends in
// EngineStop; a file the sizing cannot read stops through vekExit, whose hook here returns to
// the target instead of ending the process. Built and run by hand with scripts/fuzz.sh (clang);
// CI compiles it.
//
// The engine runs on one thread, and the work array is held to 16 million words (64 MiB) so
// that a first control card claiming a huge model costs no more than a small one: the engine
// then stops on its own storage check, as a run with "-mem" does.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "korbe/engstop.h"
#include "korbe/korrun.h"
#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "shell/msgcat.h"
#include "shell/msgvw.h"
#include "shell/vekerror.h"
#include "shell/worksize.h"

namespace {

struct RunStopped {
  int status;
};

[[noreturn]] void stopHook(int status) { throw RunStopped{status}; }

constexpr int32_t kWorkWordsCap = 16000000;

std::string gDir;     // the folder of the run's files
std::string gInput;   // the engine input, gDir/job_k.inp
std::string gOutput;  // the engine listing, gDir/job_k.out

void removeDir() {
  std::error_code ec;
  if (!gDir.empty()) std::filesystem::remove_all(gDir, ec);
}

bool writeInput(const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(gInput.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One thread: the engine's thread choice stays within the limit, and workers do not crowd.
  setenv("OMP_THREAD_LIMIT", "1", 1);
  setenv("OMP_WAIT_POLICY", "passive", 1);
  std::string tmpl = (std::filesystem::temp_directory_path() / "korrun_fuzz.XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  gDir = tmpl;
  gInput = gDir + "/job_k.inp";
  gOutput = gDir + "/job_k.out";
  std::atexit(removeDir);
  setenv("ZKTMPDIR", gDir.c_str(), 1);
  vekSetExitHook(stopHook);
  setenv("TETSOLVE_DAT", TETSOLVE_SOURCE_DIR, 0);  // the product's data files, of the source tree
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeInput(data, size)) std::abort();
  // Each run starts as a run of the program does: the message counts of the catalogue too.
  msgCatalogueReset();
  msgCatalogueSetPath(TETSOLVE_SOURCE_DIR "/data/dat/kvmesage.dat");
  msgOutputReset();
  msgSetFiles(0);
  msgSetScreen(0);  // the messages are still formatted
  wpGlobalsReset();
  wpSetName(wpGlobals.engineInputFile, gInput.c_str());
  void* work = nullptr;
  try {
    int32_t nodes = 0, neighbours = 0, modelCode = 0;
    read_korbe_input_sizes(&nodes, &neighbours, &modelCode);
    int32_t words = 0;
    if (workArrayWords(nodes, neighbours, &words)) {
      words = std::min(words, kWorkWordsCap);
      work = workArrayAllocate(&words);
      if (!work) std::abort();
      const int keep = 0;
      KORRUN(words, keep, static_cast<int32_t*>(work), static_cast<double*>(work), gInput.c_str(),
             gOutput.c_str(), static_cast<int>(gInput.size()), static_cast<int>(gOutput.size()));
    }
  } catch (const EngineStop& stop) {
    if (stop.status() == 0) std::abort();  // a stop is a failure, never a success
  } catch (const RunStopped& stop) {
    if (stop.status == 0) std::abort();
  }
  workArrayFree(work);
  msgClose();
  return 0;
}

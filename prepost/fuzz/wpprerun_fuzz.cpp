// libFuzzer target: arbitrary bytes as the study file of a run through the whole pre-processing
// (analysis model, mesh check, order, materials, constraints, loads) to the engine input file.
// Study and engine input live in memory files. A refused study stops the run through vekExit,
// whose hook here returns to the target instead of ending the process. Built and run by hand
// with build_wpprerun.sh (clang); CI compiles it with -DTETSOLVE_FUZZ=ON.
//
// The input's length chooses the element order (automatic, 4-node, 10-node), so that the
// seeds reach all three.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/wpreadudm.h"
#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "prepost/wpprerun.h"
#include "shell/msgcat.h"
#include "shell/msgvw.h"
#include "shell/vekerror.h"

namespace {

struct RunStopped {
  int status;
};

[[noreturn]] void stopHook(int status) { throw RunStopped{status}; }

int gStudy = -1;        // memory file of the study
int gEngineInput = -1;  // memory file of the engine input

std::string fdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool writeAll(int fd, const uint8_t* data, size_t size) {
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return false;
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gStudy = memfd_create("study.udm", 0);
  gEngineInput = memfd_create("study_k.inp", 0);
  if (gStudy < 0 || gEngineInput < 0) std::abort();
  vekSetExitHook(stopHook);
  msgCatalogueSetPath(TETSOLVE_SOURCE_DIR "/data/dat/kvmesage.dat");
  msgSetScreen(0);  // the messages are still formatted
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeAll(gStudy, data, size)) std::abort();
  wpGlobalsReset();
  wpGlobals.elementOrder = static_cast<int32_t>(size % 3);
  wpSetName(wpGlobals.studyFile, fdPath(gStudy).c_str());
  wpSetName(wpGlobals.outputBase, "/dev/null/fuzz");  // the run opens none of these
  make_job_file_names();
  wpSetName(wpGlobals.engineInputFile, fdPath(gEngineInput).c_str());
  int32_t nodes = 0, neighbours = 0;
  try {
    const int end = run_pre_processing(0, 0, &nodes, &neighbours);
    if (end != WP_PRE_ENGINE_INPUT) std::abort();
    // A finished run reports a model the engine can size its work array for.
    if (nodes <= 0) std::abort();
  } catch (const RunStopped& stop) {
    if (stop.status == 0) std::abort();  // a stop is a failure, never a success
    close_udm();
  }
  msgClose();
  return 0;
}

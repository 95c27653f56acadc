// libFuzzer target: parse arbitrary bytes as a results catalogue. Built by hand with
// build_resultsdat.sh (clang); CI compiles it with -DTETSOLVE_FUZZ=ON.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rltdb/resultsdat.h"
#include "shell/kvtree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = setenv("ZIKWAREN_RESULTS_DAT_DONT_PRINT_ERROR", "1", 1) == 0;
  (void)quiet;
  const std::string path = "/tmp/resultsdat_fuzz_" + std::to_string(getpid()) + ".dat";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  kvTree* tree = nullptr;
  resultsDatLoad(path.c_str(), &tree);
  if (tree) kvTreeDestroyWithItems(&tree, resultsDatFreeRecord);
  std::remove(path.c_str());
  return 0;
}

// libFuzzer target: open arbitrary bytes as a results database and read everything it indexes,
// then extend a copy of it. Built by hand with build.sh (clang); CI compiles it with
// -DTETSOLVE_FUZZ=ON.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "rltdb/rltdb.h"
#include "rltdb/rltdbcalls.h"

// The tuple order asks the results catalogue; keep the target to the database itself.
int resultsDatNddtPltd(char* out, int capacity, int) {
  if (out && capacity > 0) out[0] = '\0';
  return -21;
}
int resultsDatEldtPltd(char* out, int capacity, int id) { return resultsDatNddtPltd(out, capacity, id); }

namespace {

std::string tempPath() {
  return "/tmp/rltdb_fuzz_" + std::to_string(getpid()) + ".ow4";
}

void readAll(CRltDatabase* db) {
  for (const auto& [block, entry] : db->BlockMap()) {
    int n = 0;
    int* labels = nullptr;
    if (RltDbReadIdBlock(db, block, &n, &labels) == -2) RltFree(labels);
    CDataset* ds = RltDbGetDataset(db, entry->resultId);
    if (!ds) continue;
    for (int i = 0; i < RltDatasetBlockCount(ds); ++i) {
      RltBlockRecord r{};
      if (RltDatasetGetNddtBlock(ds, i, &r) == -2) RltBlockRelease(&r);
      if (RltDatasetGetEldtBlock(ds, i, &r) == -2) RltBlockRelease(&r);
      RltNmdtBlockRecord nr{};
      if (RltDatasetGetNmdtBlock(ds, i, &nr) == -2) RltBlockRelease(&nr);
    }
    RltDbClose(ds);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = tempPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  if (CRltDatabase* db = RltDbOpen(path.c_str(), 0)) {
    readAll(db);
    RltDbClose(db);
  }
  if (CRltDatabase* db = RltDbOpen(path.c_str(), 2)) {
    const int labels[] = {1, 2};
    const float v[] = {1.0f, 2.0f};
    const int id = RltDbWriteIdBlock(db, 0, 2, labels);
    RltDbWriteNddt(db, 6250, 0, 1, v, 2, v, id, 0);
    RltDbWriteNddt(db, 6250, 1, 0, nullptr, 2, v, id, 0);  // replaces block 1 if present
    readAll(db);
    RltDbClose(db);
  }
  std::remove(path.c_str());
  return 0;
}

// libFuzzer target: arbitrary bytes read as a study file into a fresh model (the open path of
// udmOpenModel, over a memory buffer), with the parser diagnostics on. Built by hand with
// build.sh (clang); CI compiles it with -DTETSOLVE_FUZZ=ON.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "udm/udmread.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Diagnostics on, so that their formatting is exercised too (run with -close_fd_mask=2).
  setenv("ZIKWAREN_UDM_PRINT_ERROR", "1", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  _UdmModel* model = nullptr;
  if (udmOpenModel(nullptr, UDM_READ_ANY, &model) != UDM_OK) std::abort();
  // fmemopen refuses an empty buffer; an empty file is the same as an empty buffer of 1 byte
  // holding the end of a text.
  static const uint8_t kEmpty[1] = {0};
  FILE* f = fmemopen(const_cast<uint8_t*>(size ? data : kEmpty), size ? size : 1, "rb");
  if (f) {
    const UdmStatus st = udmReadStream(f, "fuzz.udm", UDM_READ_ANY);
    if (st != UDM_OK && st != UDM_BADARG && st != UDM_PARSE_FAILED) std::abort();
    std::fclose(f);
  }
  // Walk what was built, as the pre-processing does.
  for (int type = 0; type < UDM_TYPE_COUNT; ++type)
    for (void* r = udmFirstEntity(type, 0); r;
         r = udmNextEntity(type, udmEntityLabel(r), udmEntitySubId(r)))
      (void)udmEntityType(r);
  udmCloseModel(&model);
  return 0;
}

// Numbered messages of a test as raw records on standard output ("id", string count, strings,
// value count, values), with the product's message catalogue of the source tree.
#pragma once

#include <cstdlib>

#include "shell/msgcat.h"
#include "shell/msgvw.h"

namespace kortest {

class RawMessages {
 public:
  RawMessages() {
    setDat_ = std::getenv("TETSOLVE_DAT") == nullptr;
    if (setDat_) setenv("TETSOLVE_DAT", TETSOLVE_SOURCE_DIR, 1);
    msgCatalogueReset();
    msgCatalogueSetPath(TETSOLVE_SOURCE_DIR "/data/dat/kvmesage.dat");
    msgOutputReset();
    msgRawMode();
  }
  ~RawMessages() {
    msgOutputReset();
    msgCatalogueReset();
    if (setDat_) unsetenv("TETSOLVE_DAT");
  }
  RawMessages(const RawMessages&) = delete;
  RawMessages& operator=(const RawMessages&) = delete;

 private:
  bool setDat_ = false;
};

}  // namespace kortest

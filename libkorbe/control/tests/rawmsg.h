// Numbered messages of a test as raw records on standard output ("id", string count, strings,
// value count, values), with the product's message catalogue of the source tree.
#pragma once

#include <cstdlib>

#include "shell/msgcat.h"
#include "shell/msgvw.h"
#include "testsupport/envguard.h"

namespace kortest {

class RawMessages {
 public:
  RawMessages() {
    if (!std::getenv("TETSOLVE_DAT")) dat_.set(TETSOLVE_SOURCE_DIR);
    msgCatalogueReset();
    msgCatalogueSetPath(TETSOLVE_SOURCE_DIR "/data/dat/kvmesage.dat");
    msgOutputReset();
    msgRawMode();
  }
  ~RawMessages() {
    msgOutputReset();
    msgCatalogueReset();
  }
  RawMessages(const RawMessages&) = delete;
  RawMessages& operator=(const RawMessages&) = delete;

 private:
  const testsupport::EnvGuard dat_{"TETSOLVE_DAT"};
};

}  // namespace kortest

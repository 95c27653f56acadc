// Messages of a test as raw records on standard output ("id", string count, strings, value
// count, values). The error file of error messages goes to a scratch folder of the build tree.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "shell/cmdline.h"
#include "shell/msgcat.h"
#include "shell/msgvw.h"

inline void wpRawMessages() {
  msgCatalogueReset();
  msgCatalogueSetPath(TETSOLVE_SOURCE_DIR "/data/dat/kvmesage.dat");
  msgOutputReset();
  cmdReset();
  const char* dir = TETSOLVE_BINARY_DIR "/prepost/wptest_messages";
  std::filesystem::create_directories(dir);
  std::snprintf(cmdOptions().outputBase, sizeof cmdOptions().outputBase, "%s/job", dir);
  msgRawMode();
}

// Messages as the program writes them: records in the record file of output base `base`
// ("<base>.out", and "<base>.err" for errors).
inline void wpRecordMessages(const char* base) {
  msgCatalogueReset();
  msgCatalogueSetPath(TETSOLVE_SOURCE_DIR "/data/dat/kvmesage.dat");
  msgOutputReset();
  cmdReset();
  std::snprintf(cmdOptions().outputBase, sizeof cmdOptions().outputBase, "%s", base);
}

// In a death-test child: raw records to standard error, where the death test reads them.
inline void wpRawMessagesToStderr() {
  wpRawMessages();
  std::fflush(stdout);
  dup2(2, 1);
}

inline void wpMessagesReset() {
  msgOutputReset();
  msgCatalogueReset();
  cmdReset();
}

// Catches the numbered messages that the collapse library sends: while a sink lives, the message
// system writes raw records (id, strings, values) to standard output, which the sink captures and
// reads back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "shell/cmdline.h"
#include "shell/msgcat.h"
#include "shell/msgvw.h"
#include "testsupport/envguard.h"

struct CollapseMessage {
  int id = 0;
  std::vector<std::string> values;  // as printed ("%.8g" of the single-precision value)
};

// Messages of the tests go nowhere: no message files, nothing on the screen, and the catalogue
// of the source tree. Set for the whole test program and after every sink.
inline void CollapseQuietMessages() {
  if (!std::getenv("TETSOLVE_DAT")) setenv("TETSOLVE_DAT", TETSOLVE_SOURCE_DIR, 1);
  msgCatalogueReset();
  msgCatalogueSetPath(TETSOLVE_SOURCE_DIR "/data/dat/kvmesage.dat");
  msgOutputReset();
  msgSetFiles(0);
  // The screen setting of the command line decides at the first message; switch it off there.
  std::strcpy(cmdOptions().screen, "OFF");
  msgSetScreen(0);
}

class CollapseMessageSink {
 public:
  CollapseMessageSink() {
    if (!std::getenv("TETSOLVE_DAT")) dat_.set(TETSOLVE_SOURCE_DIR);
    msgCatalogueReset();
    msgCatalogueSetPath(TETSOLVE_SOURCE_DIR "/data/dat/kvmesage.dat");
    msgOutputReset();
    msgSetFiles(0);
    msgRawMode();
    testing::internal::CaptureStdout();
  }
  ~CollapseMessageSink() {
    if (!taken_) testing::internal::GetCapturedStdout();
    msgOutputReset();
    msgCatalogueReset();
    CollapseQuietMessages();
  }
  CollapseMessageSink(const CollapseMessageSink&) = delete;
  CollapseMessageSink& operator=(const CollapseMessageSink&) = delete;

  // Ends the capture and answers the messages sent since the sink was made.
  std::vector<CollapseMessage> take() {
    taken_ = true;
    std::istringstream in(testing::internal::GetCapturedStdout());
    std::vector<CollapseMessage> out;
    std::string line;
    while (std::getline(in, line)) {
      CollapseMessage m;
      m.id = std::stoi(line);
      int n = 0;
      in >> n;
      in.ignore();
      for (int i = 0; i < n; ++i) std::getline(in, line);
      in >> n;
      in.ignore();
      for (int i = 0; i < n && std::getline(in, line); ++i) m.values.push_back(line);
      out.push_back(m);
    }
    return out;
  }

 private:
  const testsupport::EnvGuard dat_{"TETSOLVE_DAT"};
  bool taken_ = false;
};

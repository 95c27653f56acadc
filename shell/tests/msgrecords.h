// Captures the message records of a test in a temporary record file.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "libkvenv_internal.h"
#include "shell/cmdline.h"
#include "shell/msgvw.h"
#include "testsupport/tempdir.h"

// One record of the file, in the order written: the id on a line, the number of strings, the
// strings, the number of values, the values.
struct MsgRecord {
  int id = 0;
  std::vector<std::string> strings;
  std::vector<double> values;
};

// Points the message output at "<tmp>/run.out"; records() reads what was written so far.
class MsgRecordCapture {
 public:
  MsgRecordCapture() {
    cmdReset();
    std::snprintf(cmdOptions().outputBase, sizeof cmdOptions().outputBase, "%s/run",
                  dir_.path().c_str());
    msgOutputReset();
  }
  // msgClose() comes first so that the file is closed while its directory still exists: dir_ is
  // destroyed only after this body has run.
  ~MsgRecordCapture() {
    msgClose();
    msgOutputReset();
    cmdReset();
    kvResetForTests();
  }
  const std::string& dir() const { return dir_.path(); }

  std::vector<MsgRecord> records() const {
    std::ifstream in(dir_.file("run.out"));
    std::vector<MsgRecord> out;
    std::string line, count;
    while (std::getline(in, line)) {
      MsgRecord r;
      r.id = std::stoi(line);
      // A record cut off before its value count is dropped. One cut off among its values is kept
      // with those that were read.
      if (!std::getline(in, count)) break;
      for (int i = 0, n = std::stoi(count); i < n && std::getline(in, line); ++i)
        r.strings.push_back(line);
      if (!std::getline(in, count)) break;
      for (int i = 0, n = std::stoi(count); i < n && std::getline(in, line); ++i)
        r.values.push_back(std::stod(line));
      out.push_back(std::move(r));
    }
    return out;
  }

  std::vector<int> ids() const {
    std::vector<int> v;
    for (const MsgRecord& r : records()) v.push_back(r.id);
    return v;
  }

 private:
  // The directory must exist before the constructor body uses its path.
  testsupport::TempDir dir_{"msgrec_"};
};

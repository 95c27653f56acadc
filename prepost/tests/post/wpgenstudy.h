// Generated study files for tests: the test-study generator (tests/tools/gen_study.py) writes
// into a scratch folder of this process, removed when the helper goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "testsupport/tempdir.h"

class WpGeneratedStudies {
 public:
  WpGeneratedStudies(const char* tag) : tag_(std::string(tag) + "_") {}
  // Writes study `name` with the generator arguments; its path.
  std::string generate(const std::string& name, const std::string& args) {
    if (!dir_) dir_.emplace(tag_);  // made on first use
    const std::string out = dir_->file(name);
    const std::string cmd =
        "python3 " TETSOLVE_SOURCE_DIR "/tests/tools/gen_study.py -o '" + out + "' " + args;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out;
  }

 private:
  std::string tag_;
  std::optional<testsupport::TempDir> dir_;
};

// Generated study files for tests: the test-study generator (tests/tools/gen_study.py) writes
// into a scratch folder of this process, removed when the helper goes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class WpGeneratedStudies {
 public:
  WpGeneratedStudies(const char* tag)
      : dir_(std::filesystem::temp_directory_path() /
             (std::string(tag) + "_" + std::to_string(getpid()))) {}
  ~WpGeneratedStudies() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Writes study `name` with the generator arguments; its path.
  std::string generate(const std::string& name, const std::string& args) {
    std::filesystem::create_directories(dir_);
    const std::string out = (dir_ / name).string();
    const std::string cmd =
        "python3 " TETSOLVE_SOURCE_DIR "/tests/tools/gen_study.py -o '" + out + "' " + args;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out;
  }

 private:
  std::filesystem::path dir_;
};

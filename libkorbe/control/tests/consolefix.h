// Fixture of the support-library tests: a fresh engine state, a temporary directory, the
// screen unit written to a file and the keyboard unit read from a script.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "control/blocks.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"
#include "unitio/units.h"

namespace kortest {

// The engine tests' names of the shared whole-file read and write.
inline constexpr auto& slurp = testsupport::readFile;
inline constexpr auto& spit = testsupport::writeFile;

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    resetEngineState();
    tmp_.emplace("korsup.");
    dir_ = tmp_->path();
    unitio::OpenRequest req;
    req.file = file("screen.txt");
    req.status = unitio::FileStatus::New;
    ASSERT_EQ(unitio::unitOpen(6, req), 0);
  }

  void TearDown() override {
    for (int u : kUnits) unitio::unitClose(u);
    tmp_.reset();
    resetEngineState();
  }

  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

  // The keyboard answers: `lines` becomes the file read on unit 5.
  void keyboard(const std::string& lines) {
    spit(file("keyboard.txt"), lines);
    unitio::OpenRequest req;
    req.file = file("keyboard.txt");
    req.status = unitio::FileStatus::Old;
    req.readOnly = true;
    ASSERT_EQ(unitio::unitOpen(5, req), 0);
  }

  // Everything written on the screen so far.
  std::string screen() {
    unitio::unitFlush(6);
    return slurp(file("screen.txt"));
  }

  // Connects `unit` to the text file `name` holding `text`, positioned at its start.
  void textFile(int unit, const std::string& name, const std::string& text) {
    spit(file(name), text);
    unitio::OpenRequest req;
    req.file = file(name);
    req.status = unitio::FileStatus::Old;
    ASSERT_EQ(unitio::unitOpen(unit, req), 0);
  }

  // The engine's units and the library's own ones.
  static constexpr int kUnits[] = {3, 5, 6, 7, 8, 9, 21, 40, 41, 43, 50, 51, 52, 53, 54, 56, 71};

  std::optional<testsupport::TempDir> tmp_;  // made anew by each SetUp, removed by TearDown
  std::filesystem::path dir_;
};

}  // namespace kortest

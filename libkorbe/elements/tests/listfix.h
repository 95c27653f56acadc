// What a listing routine writes: the routine writes on a unit connected to a temporary file,
// and the file's text comes back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "unitio/units.h"

namespace listfix {

// The text that write(unit) writes on unit 8.
template <class F>
std::string captured(F write) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("listing_" + std::to_string(getpid()) + ".out");
  constexpr int kUnit = 8;
  unitio::OpenSpec spec;
  spec.file = file.string();
  spec.status = unitio::FileStatus::Unknown;
  EXPECT_EQ(unitio::unitOpen(kUnit, spec), 0);
  write(kUnit);
  EXPECT_EQ(unitio::unitClose(kUnit), 0);
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  std::filesystem::remove(file);
  return ss.str();
}

}  // namespace listfix

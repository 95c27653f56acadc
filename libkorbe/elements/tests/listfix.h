// What a listing routine writes: the routine writes on a unit connected to a temporary file,
// and the file's text comes back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testsupport/files.h"
#include "testsupport/tempdir.h"
#include "unitio/units.h"

namespace listfix {

// The text that write(unit) writes on unit 8.
template <class F>
std::string captured(F write) {
  const testsupport::TempDir dir("listing_");
  const std::string file = dir.file("listing.out");
  constexpr int kUnit = 8;
  unitio::OpenRequest req;
  req.file = file;
  req.status = unitio::FileStatus::Unknown;
  EXPECT_EQ(unitio::unitOpen(kUnit, req), 0);
  write(kUnit);
  EXPECT_EQ(unitio::unitClose(kUnit), 0);
  return testsupport::readFile(file);
}

}  // namespace listfix

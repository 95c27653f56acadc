// Screen lines of the multigrid library: records on the standard output unit through the
// edit-list formatter. A list-directed line starts with one blank.
#pragma once

#include <string_view>

#include "unitio/fio.h"

namespace amg {

using unitio::WRITE;

// The standard output unit.
inline constexpr int kScreen = 6;

// A line of 50 '-'.
inline void screenDashes() {
  WRITE(kScreen, "(50('-'))");
}
// A list-directed line holding the text.
inline void screenText(std::string_view text) {
  WRITE(kScreen, "*", text);
}

}  // namespace amg

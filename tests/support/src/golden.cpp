/*
 * True only when TETSOLVE_UPDATE_GOLDEN is exactly "1"; unset gives false.
 */
#include "testsupport/golden.h"

#include <cstdlib>
#include <string_view>

namespace testsupport {

bool regenerateGolden() {
  const char* v = std::getenv("TETSOLVE_UPDATE_GOLDEN");
  return v && std::string_view(v) == "1";
}

}  // namespace testsupport

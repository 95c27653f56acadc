// The settings record of the pre- and post-processing.
#include "prepost/wpglobals.h"

#include <cstring>

// Constant-initialised: the record holds its start values before any static constructor runs.
constinit WpGlobals wpGlobals;

void wpGlobalsReset() { wpGlobals = WpGlobals{}; }

bool wpSetName(char (&word)[kWpNameLen], const char* src) {
  if (!src) src = "";
  const size_t n = std::strlen(src);
  if (n >= kWpNameLen) {
    word[0] = '\0';
    return false;
  }
  std::memcpy(word, src, n + 1);
  return true;
}

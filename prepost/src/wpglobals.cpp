// The settings record of the pre- and post-processing.
#include "prepost/wpglobals.h"

#include <cstring>

#include "prepost/wpparams.h"

WpGlobals wpGlobals;

namespace {

// Start values for a fresh process.
struct Init {
  Init() { wpGlobalsReset(); }
} init;

}  // namespace

void wpGlobalsReset() {
  wpGlobals = WpGlobals{};
  wpGlobals.cool = 1;
  wpGlobals.materialSource = 2;
  wpGlobals.engineCardWord = 1;
  wpGlobals.crystallineShiftOff = 1;
  wpGlobals.ambientTemperature = 298.15;
  wpAnalysisDefaults();
  // The program entry's start value; the analysis-parameter reader sets it from item 658.
  wpGlobals.solverChoice = 1;
}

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

// The stop of a path whose routine is not built yet: the run ends naming the routine, never
// going on without its work.
#pragma once

#include <string>
#include <string_view>

#include "control/blocks.h"
#include "control/msgstop.h"

// " NAME: WHAT IS NOT BUILT IN THIS ENGINE YET" on the screen, the output listing and the
// summary file, then the fatal stop.
[[noreturn]] inline void notBuilt(std::string_view NAME, std::string_view WHAT) {
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "text" + std::string.
  std::string text(" ");
  text.append(NAME).append(": ").append(WHAT).append(" IS NOT BUILT IN THIS ENGINE YET");
  const IounitBlock& U = engineState().IOUNIT;
  WRTMSG(text);
  if (U.IUOUT > 0) WRTLIN(U.IUOUT, text);
  if (U.IUSUM > 0) WRTLIN(U.IUSUM, text);
  STPRUN("STOP");
}

// The stop of an element that its routine does not serve.
#include "elements/elcontext.h"

#include <string>

#include "control/errmsg.h"

void elementError(const ElementContext& E, std::string_view FAMILY, std::string_view WHAT) {
  const std::string text = "ELEMENT " + std::to_string(E.IELEXT) + " OF GROUP " +
                           std::to_string(E.IGRP) + " (" + std::string(FAMILY) +
                           "): " + std::string(WHAT);
  static constexpr int kCode = 1, kUnits = 3;
  static constexpr double kNone = 0.0;
  ERRMSG(kCode, E.IELEXT, E.IGRP, kNone, kNone, text, kUnits);
}

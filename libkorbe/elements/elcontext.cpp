// The stop of an element that its routine does not serve.
#include "elements/elcontext.h"

#include <string>

#include "control/errmsg.h"

// Reports elements that cannot be computed and checks, before any point is visited, that the
// integration rule exists and its records fit. The two checks return an empty string on success
// and otherwise the message text; the point count from the first is meant for the second.
void elementError(const ElementContext& E, std::string_view FAMILY, std::string_view WHAT) {
  const std::string text = "ELEMENT " + std::to_string(E.IELEXT) + " OF GROUP " +
                           std::to_string(E.IGRP) + " (" + std::string(FAMILY) +
                           "): " + std::string(WHAT);
  static constexpr int kCode = 1, kUnits = 3;
  static constexpr double kNone = 0.0;
  ERRMSG(kCode, E.IELEXT, E.IGRP, kNone, kNone, text, kUnits);
}

// On refusal points stays 0.
std::string rulePoints(const ElementContext& E, bool quad, int& points) {
  points = 0;
  if (quad) {
    if (E.NGR < 1 || E.NGR > 10 || E.NGS < 1 || E.NGS > 10)
      return text("INTEGRATION ORDERS NGR %d NGS %d", E.NGR, E.NGS);
    points = E.NGR * E.NGS;
  } else {
    if (E.NPT != 1 && E.NPT != 3 && E.NPT != 7 && E.NPT != 13)
      return text("%d POINTS, A TRIANGLE RULE HAS 1, 3, 7 OR 13", E.NPT);
    points = E.NPT;
  }
  return {};
}

// Four points of 35 words need NWA of at least 140.
std::string pointWords(const ElementContext& E, int points, int WORDS) {
  if (E.NWG < WORDS) return text("%d WORDS PER GAUSS POINT, %d NEEDED", E.NWG, WORDS);
  if (static_cast<long long>(points) * E.NWG > E.NWA)
    return text("%d GAUSS POINT WORDS PER ELEMENT, %d NEEDED", E.NWA, points * E.NWG);
  return {};
}

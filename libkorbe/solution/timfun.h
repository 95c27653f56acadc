// Load-time curves.
#pragma once

#include <cstdint>

#include "control/partition.h"
#include "control/workarr.h"

// Value F, slope DF and curvature D2F at time T of the load-time curve TC (NPTC pairs of time
// and value; a periodic curve is marked by its period); LC names the curve in messages.
void TIMFUN(const double* TC, const double& T, double& F, double& DF, double& D2F,
            const int& NPTC, const int& LC);

// Words of one curve record of the load file, as the load input writes it: two values per
// point, and at least the six values of a periodic curve in a time-dependent analysis.
inline int timeCurveWords(int NPTC, int IDYN, int NWPR) {
  return clampWord(timeCurveReals(NPTC, IDYN) * NWPR);
}

// The services of the beam and shell elements that the material input calls: the thin-walled
// section properties of the space frames (BMSECT, elements/frame.h), the through-thickness
// integration of the layered sets, and the curve evaluation and yield coefficients of the
// curve-based materials.
//
// The layer integration comes from the layered shells (elements/shllay.h), the curve
// evaluation and the yield coefficients from the shell material law (elements/shlmat.h).
//
// The material input calls them through materialServices(), so that a test can put a double
// of its own in their place.
#pragma once

#include "elements/frame.h"
#include "elements/shllay.h"
#include "elements/shlmat.h"

// The routines the material input calls for these services.
struct MaterialServices {
  decltype(&BMSECT) bmsect = &BMSECT;
  decltype(&LAYINT) layint = &LAYINT;
  decltype(&MATCRV) matcrv = &MATCRV;
  decltype(&HYPCOF) hypcof = &HYPCOF;
};

// The process-wide table; tests replace entries and call resetMaterialServices() afterwards.
MaterialServices& materialServices();
void resetMaterialServices();

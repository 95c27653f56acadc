// The services of the beam and shell elements that the material input calls: the thin-walled
// section properties of the space frames (BMSECT, elements/frame.h), the through-thickness
// integration of the layered sets, and the curve evaluation and yield coefficients of the
// curve-based materials.
//
// The layer integration is not part of this engine yet: it is declared here and
// shellstandin.cpp supplies it, so that a run that reaches it stops, naming it. The curve
// evaluation and the yield coefficients come from the shell material law (elements/shlmat.h).
//
// The material input calls them through materialServices(), so that a test can put a double
// of its own in their place.
#pragma once

#include "elements/frame.h"
#include "elements/shlmat.h"

// Integrates the NGT layers of one layered material set through the section thickness T:
// layer k's angle (degrees) is WA(3 NWG + k) of the element's working array, its ten values
// E1, V12, C1, C2, DE, E2, G12, G13, G23, H are PROPM(10 (k - 1) + 1 .. 10 k). DS receives the
// 8 x 8 section matrix (64 reals, column by column); VNUM the mean V12, VNUE the ratio
// 1 - 2 sum(G13 + G23) / sum((E1 + E2) / (1 - V12**2 E2 / E1)), RHOM the mean DE.
void LAYINT(const int& NGT, const int& NWG, const int& NWA, const int& NMP, const int& MTMOD,
            const double& T, const double* WA, const double* PROPM, double* DS, double& VNUM,
            double& VNUE, double& RHOM);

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

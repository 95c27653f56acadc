// The services of the beam and shell elements that the material input calls: the thin-walled
// section properties of the space frames (BMSECT, elements/frame.h), the through-thickness
// integration of the layered sets, and the curve evaluation and yield coefficients of the
// curve-based materials.
//
// The shell elements are not part of this engine yet. Until they are, their routines are
// declared here and shellstandin.cpp supplies them: a run that reaches one of them stops,
// naming it. When the family lands, its own header replaces the declarations here and its
// stand-in file goes.
//
// The material input calls them through materialServices(), so that a test can put a double
// of its own in their place.
#pragma once

#include "elements/frame.h"

// Integrates the NGT layers of one layered material set through the section thickness T:
// layer k's angle (degrees) is WA(3 NWG + k) of the element's working array, its ten values
// E1, V12, C1, C2, DE, E2, G12, G13, G23, H are PROPM(10 (k - 1) + 1 .. 10 k). DS receives the
// 8 x 8 section matrix (64 reals, column by column); VNUM the mean V12, VNUE the ratio
// 1 - 2 sum(G13 + G23) / sum((E1 + E2) / (1 - V12**2 E2 / E1)), RHOM the mean DE.
void LAYINT(const int& NGT, const int& NWG, const int& NWA, const int& NMP, const int& MTMOD,
            const double& T, const double* WA, const double* PROPM, double* DS, double& VNUM,
            double& VNUE, double& RHOM);

// Evaluates the four curves 1T, 1C, 2T, 2C of a curve-material set at equal inelastic work
// from the point (X, Y) of curve 1T in its segment SEG: EPS4 and SIG4 receive the four
// strains and stresses.
void MATCRV(const double* PROPM, double* EPS4, double* SIG4, const double& X, const double& Y,
            const int& SEG);

// The six yield coefficients H11, H22, H12, H66, L1, L2 from the stresses Y4 of the curves
// 1T, 1C, 2T, 2C at one state; F12 scales H12, F66 scales H66.
void HYPCOF(const double* Y4, double* H, const double& F12, const double& F66);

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

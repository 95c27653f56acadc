// The load-case input: masses, dampers and initial motion, the load cases with their nodal
// loads, element load sets and initial states, the load factors and the time curves, the load
// file ".LO7" and the pre-processor summary copied to the summary file.
#pragma once

#include <cstdint>

// Reads everything after the element groups. A is the work array of MAMAX words (IA its
// integer view; the slices come from POINTR); W3 and W4 are two scratch tables of 10000 reals
// of the engine's top routine.
void LOADIN(const int& MAMAX, int32_t* IA, double* A, double* W3, double* W4);

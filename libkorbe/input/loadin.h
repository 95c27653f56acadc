// The load-case input: masses, dampers and initial motion, the load cases with their nodal
// loads, element load sets and initial states, the load factors and the time curves, the load
// file ".LO7" and the pre-processor summary copied to the summary file.
//
// Blocks of the load file (unit IULO, index INDLO of LODCTL, 3 NLC + 7 blocks):
//   k = 1 .. NLC       R of load case k: nodal and element loads (NEQ reals)
//   NLC + 1            RFAC: load factors or step increments (1000 reals)
//   NLC + 2            PREDEF: initial deflections (NEQ reals)
//   NLC + 2 + k        R2 of load case k: R without the forces on prescribed translations
//   2 NLC + 2 + k      TCURVE of load case k, dynamic analyses only (timeCurveReals reals)
//   3 NLC + 3, 3 NLC + 4   nodal masses and dampers (NEQ reals), when given
// The element-group file receives each group's working array WA per load case (block
// LOCIDX(k, NEG, group, NPRIN)) and, once, the group blocks with their updated control words.
#pragma once

#include <cstdint>

#include "input/initst.h"

// Reads everything after the element groups. A is the work array of MAMAX words (IA its
// integer view; the slices come from POINTR); W3 and W4 are two scratch tables of 10000 reals
// of the engine's top routine (the offsets ES and ET of the load sets).
void LOADIN(const int& MAMAX, int32_t* IA, double* A, double* W3, double* W4);

// IPD(i) = 1 where |R(i)| > 5.0e34, i = 1..N (the other entries keep their value).
void PDFLAG(const double* R, int* IPD, const int& N);

// Clears the initial-state words of a group's working array WA (NWA reals per element): for
// ITYPE 9 with ISTYP 4 to 6 the first 3 NWG reals of every element, otherwise the first NWG - 1
// reals of each of the NPT point slots of NWG reals.
void WAZERO(double* WA, const int& NWA, const int& NWG, const int& NELE, const int& NPT,
            const int& ITYPE, const int& ISTYP);

// The initial-state readers that the load-case input calls, in one table so that a test can
// put recording doubles in their place.
struct LoadInputCalls {
  decltype(&INISWA) iniswa;
  decltype(&INISG2) inisg2;
  decltype(&FIRDEF) firdef;
  decltype(&LODCV2) lodcv2;
};

// The table in use; a null pointer restores the default one.
const LoadInputCalls& loadInputCalls();
void setLoadInputCallsForTest(const LoadInputCalls* calls);

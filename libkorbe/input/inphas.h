// The input phase of the engine: the readers of the engine input file in their fixed order,
// the work-array layout stage by stage, the equation numbering and matrix structure of the
// equation system, the scratch files, the run-mode adjustment and the input-phase times.
#pragma once

#include <cstdint>

#include "equations/mpc.h"
#include "equations/gpsren.h"
#include "equations/skyset.h"
#include "equations/sparsk.h"
#include "input/elemin.h"
#include "input/loadin.h"
#include "input/mpcinp.h"

// Runs the whole input phase on the work array A of MAMAX words (IA its integer view) and
// returns the accumulated input-phase processor time TIMES(6). NMAXEL (10000) is passed on to
// the work-array partition; W1 and W2 (orientation angles of the element groups, 10000 and
// 20 x 10000 reals) go to the element-group input, W3 and W4 (10000 reals each) to the load
// input.
double INPHAS(const int& MAMAX, int32_t* IA, double* A, const int& NMAXEL, double* W1,
              double* W2, double* W3, double* W4);

// The routines of other parts of the engine that the input phase calls, in one table, so that
// a test can put recording doubles in their place. The default entries are the routines
// themselves.
struct InputPhaseCalls {
  // Element groups and load cases.
  decltype(&ELEMIN) elemin;
  decltype(&LOADIN) loadin;
  // Constraint workspace, equations and their connection tables (MPC >= 1).
  decltype(&MPCMEM) mpcmem;
  decltype(&MPCINP) mpcinp;
  decltype(&SMNTAB) smntab;
  decltype(&SMNCON) smncon;
  // Node order (renumbering for the skyline and incomplete-factorisation solvers).
  decltype(&GPSREN) gpsren;
  // Skyline set-up (NSOLVE 0).
  decltype(&EQNUM0) eqnum0;
  decltype(&LMSKYL) lmskyl;
  decltype(&MHTOUT) mhtout;
  decltype(&STOSIZ) stosiz;
  decltype(&BLKOUT) blkout;
  // Sparse set-up without constraint equations.
  decltype(&SPSTRU) spstru;
  decltype(&SPINDX) spindx;
  decltype(&SPCNT1) spcnt1;
  decltype(&SPCNT2) spcnt2;
  // Numbering and structure with constraint equations.
  decltype(&EQNUM1) eqnum1;
  decltype(&EQNUM2) eqnum2;
  decltype(&LMBILD) lmbild;
  decltype(&SMZONE) smzone;
  decltype(&SSZONE) sszone;
  decltype(&SMZON2) smzon2;
  decltype(&SSZON2) sszon2;
  decltype(&SPCNT3) spcnt3;
  decltype(&SPFILL) spfill;
  decltype(&EQSHFT) eqshft;
};

// The table in use; a null pointer restores the default one.
const InputPhaseCalls& inputPhaseCalls();
void setInputPhaseCallsForTest(const InputPhaseCalls* calls);

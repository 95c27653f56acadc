// STAND-IN for the solution phase until it is built: writes nothing to the engine's files, so
// that a run ends with the input phase's listings, the run summary and the completion line; it
// says on the screen that the run has no results. Replace this file with the solution phase.
#include "control/msgstop.h"
#include "solution/solutn.h"

void SOLUTN(const int& /*MAMAX*/, int32_t* /*IA*/, double* /*A*/) {
  WRTMSG(" SOLUTN: THE SOLUTION PHASE IS NOT BUILT IN THIS ENGINE YET; THE RUN HAS NO RESULTS");
}

// Stand-in for the load-case input until it is built: the run stops, naming what is missing,
// instead of going on without loads. Replace this file with the load-case input.
#include "control/msgstop.h"
#include "input/loadin.h"

void LOADIN(const int& /*MAMAX*/, int32_t* /*IA*/, double* /*A*/, double* /*W3*/,
            double* /*W4*/) {
  WRTMSG(" LOADIN: THE LOAD-CASE INPUT IS NOT BUILT IN THIS ENGINE YET");
  STPRUN("STOP");
}

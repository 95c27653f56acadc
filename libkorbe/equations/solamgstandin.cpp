// STAND-IN for the multigrid-library interface until it is built: a run with NSOLVE 3 stops
// here, naming what is missing. Replace this file with the interface.
#include "control/msgstop.h"
#include "equations/solamg.h"

void SOLAMG(const int&, const int&, const int&, const int&, const int&, const int&, const int&,
            int*, int*, double*, double*, double*, int&) {
  WRTMSG(" SOLAMG: THE MULTIGRID-LIBRARY SOLVER (NSOLVE 3) IS NOT BUILT IN THIS ENGINE YET");
  STPRUN("STOP");
}

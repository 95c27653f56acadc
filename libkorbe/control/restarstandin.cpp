// STAND-IN for the restart menu until it is built: a restart run stops here, naming what is
// missing. Replace this file with the restart menu.
#include "control/msgstop.h"
#include "control/restar.h"

void RESTAR() {
  WRTMSG(" RESTAR: THE RESTART MENU IS NOT BUILT IN THIS ENGINE YET");
  STPRUN("STOP");
}

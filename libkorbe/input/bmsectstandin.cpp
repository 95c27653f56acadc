// Stand-in for the thin-walled section properties until the space-frame element is built: a
// run with a space-frame group stops, naming what is missing, instead of going on with section
// values that were never computed. Replace this file with the space-frame element's sections.
#include "control/msgstop.h"
#include "input/matsvc.h"

void BMSECT(double* /*PROPG*/, const int& /*NGPS*/, const int& /*NGQ*/, const int& /*IOUT*/) {
  WRTMSG(" BMSECT: THE SECTION PROPERTIES OF SPACE FRAMES ARE NOT BUILT IN THIS ENGINE YET");
  STPRUN("STOP");
}

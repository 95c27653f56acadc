// Stand-ins for the shell services of the material input until the plate and shell elements
// are built: a run that needs the layer integration or the curve evaluation stops, naming what
// is missing, instead of going on with material values that were never computed. Replace this
// file with the shell element library.
#include <string>

#include "control/msgstop.h"
#include "input/matsvc.h"

namespace {

[[noreturn]] void notBuilt(const char* name, const char* what) {
  WRTMSG(std::string(" ") + name + ": " + what + " ARE NOT BUILT IN THIS ENGINE YET");
  STPRUN("STOP");
}

}  // namespace

void LAYINT(const int& /*NGT*/, const int& /*NWG*/, const int& /*NWA*/, const int& /*NMP*/,
            const int& /*MTMOD*/, const double& /*T*/, const double* /*WA*/,
            const double* /*PROPM*/, double* /*DS*/, double& /*VNUM*/, double& /*VNUE*/,
            double& /*RHOM*/) {
  notBuilt("LAYINT", "THE LAYERED SHELL SECTIONS");
}

void MATCRV(const double* /*PROPM*/, double* /*EPS4*/, double* /*SIG4*/, const double& /*X*/,
            const double& /*Y*/, const int& /*SEG*/) {
  notBuilt("MATCRV", "THE CURVE-BASED SHELL MATERIALS");
}

void HYPCOF(const double* /*Y4*/, double* /*H*/, const double& /*F12*/, const double& /*F66*/) {
  notBuilt("HYPCOF", "THE CURVE-BASED SHELL MATERIALS");
}

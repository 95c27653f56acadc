// Stand-in for the layer integration of the material input until the layered shells are
// built: a run that needs it stops, naming what is missing, instead of going on with material
// values that were never computed.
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

// The table of drivers the interfaces call.
#include "krylov/drivers.h"

namespace amg {

AmgDrivers& amgDrivers() {
  static AmgDrivers drivers;
  return drivers;
}

}  // namespace amg

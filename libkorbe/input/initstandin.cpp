// Stand-ins for the initial-state readers until they are built: the run stops, naming what is
// missing, instead of going on without the initial states the input asks for. Replace this
// file with the initial-state input.
#include <string>

#include "control/msgstop.h"
#include "input/initst.h"

namespace {

[[noreturn]] void notBuilt(const char* name) {
  WRTMSG(std::string(" ") + name + ": THE INITIAL-STATE INPUT IS NOT BUILT IN THIS ENGINE YET");
  STPRUN("STOP");
}

}  // namespace

void INISWA(const int*, double*, const int&, const int&, const int&, const int&, const int&,
            const int&, const int&, const int&) {
  notBuilt("INISWA");
}
void INISG2(const int*, double*, const int&, const int&, const int&, const int&, const int&) {
  notBuilt("INISG2");
}
void FIRDEF(const int*, const int*, const double*, double*, const int*, const int&, const int&,
            const int&, const int&, const int&, const int&) {
  notBuilt("FIRDEF");
}
void LODCV2(const int*, const double*, const double*, const int*, const int*, double*, int*,
            double*, const int&, const int&, const int&, const int&, const int&, const int&,
            const int&, const int&, const int&, const int&, const int&, const int&, const int&,
            const int&, const int&, const int&, const int&, const int&, const int&, const int&,
            const int&, const int&, double*, double*) {
  notBuilt("LODCV2");
}

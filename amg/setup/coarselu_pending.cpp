// Stand-ins of the coarsest-level factorisations until their own file is in the library: weak
// definitions that report a zero pivot, so that a caller smooths the coarsest level instead.
// The real routines, when linked, replace them; this file then goes.
#include "setup/levelsplit.h"

namespace amg {

[[gnu::weak]] void DCMLUDECOMP(const double*, const int*, const int*, const int*, const int*,
                               const int&, const int&, const int&, int& IZPIV, const int&,
                               int&) {
  IZPIV = 1;
}

[[gnu::weak]] void SCMLUDECOMP(const float*, const int*, const int*, const int*, const int*,
                               const int&, const int&, const int&, int& IZPIV, const int&,
                               int&) {
  IZPIV = 1;
}

}  // namespace amg

// The one-component path of the set-up driver: not built yet. The driver stops there with
// IDERROR 999 and a screen line, so that a solve of one component fails as not available
// instead of running on a missing hierarchy.
#include <string>

#include "front/screen.h"
#include "amg/apamg.h"
#include "setup/setupamg.h"

namespace amg {

template <class T>
bool setupOneComponent(SetupAmgArgs<T>& X, SetupLocals<T>& /*L*/) {
  X.IDERROR = kApamgNotAvailable;
  if (X.ITERINF != -99)
    screenText(familyLabel<T>("SETUPAMG: THE SET-UP OF ONE SOLUTION COMPONENT (NSYS = 1) IS NOT "
                              "AVAILABLE (IDERROR=999)"));
  return false;
}

template bool setupOneComponent<float>(SetupAmgArgs<float>&, SetupLocals<float>&);
template bool setupOneComponent<double>(SetupAmgArgs<double>&, SetupLocals<double>&);

}  // namespace amg

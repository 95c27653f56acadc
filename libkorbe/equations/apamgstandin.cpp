// STAND-IN for the multigrid library's entry until the library is built: it solves nothing,
// says so on the screen and returns the failure code of a missing library, which the caller
// reports as a failed solve. Replace this file with the library.
#include "control/msgstop.h"
#include "equations/apamg.h"

void APAMG(double*, double*, double*, const int*, int*, const int&, const int&, int*, const int*,
           int& MAXITER, double& TOLRRSD, double&, const int&, const int&, const int&,
           const int&, double&, const int&, const int&, int&, const int&, const int&, const int&,
           const int&, int& IDERROR) {
  WRTMSG(" APAMG: THE MULTIGRID LIBRARY IS NOT BUILT IN THIS ENGINE YET");
  MAXITER = 0;
  TOLRRSD = 1.0;
  IDERROR = kApamgNotAvailable;
}

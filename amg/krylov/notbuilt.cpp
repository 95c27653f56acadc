// The accelerators and multigrid tests that are not built yet: each answers 999 with the line
// naming its solver (solverNotAvailable), and touches nothing else. The one that gets built
// leaves this file.
#include "front/solvers.h"
#include "krylov/drivers.h"

namespace amg {

void ABICGSDBLBK(double*, int*, const int*, const int&, double*, double*, double*, double*, double&,
                 double&, const int&, int&, const int*, const int*, const int&, const int&,
                 const int&, const int&, const int&, const int&, const int&, const int&, int&,
                 const int&, const int& ITERINF, float&, int& IDERROR, const int&, const int*,
                 const int&, const int&, const int&, const int&, const int&, const int& ISOLVER,
                 int*) {
  solverNotAvailable(ISOLVER, ITERINF, IDERROR);
}

void ABICGSSGLBK(double*, int*, const int*, const int&, double*, double*, double*, double*, double&,
                 double&, const int&, int&, const int*, const int*, const int&, const int&,
                 const int& ISOLVER, const int&, const int&, const int&, const int&, const int&,
                 const int&, const int&, int&, const int&, const int& ITERINF, float&, int& IDERROR,
                 const int&, const int*, const int&, const int&, const int&, const int&, const int&,
                 int*) {
  solverNotAvailable(ISOLVER, ITERINF, IDERROR);
}

}  // namespace amg

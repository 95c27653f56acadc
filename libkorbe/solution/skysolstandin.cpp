// STAND-IN for the skyline factorisation and solution until they are built: a run with the
// skyline solver (NSOLVE 0) stops here, naming what is missing. Replace this file with the
// skyline solver.
#include "solution/notbuilt.h"
#include "solution/skysol.h"

void SKYFAC(const int*, const int*, const int*, const int*, const int*, int*, double*, double*,
            double*, const int&, const int&, const int&, const int&, const int&, const int&,
            const int&, const int&, double&, int&, const int&, double&, double&, int&,
            const int&, const int&, const int&, double&, const int&, const int&, const int&,
            int*, const int&) {
  notBuilt("SKYFAC", "THE SKYLINE FACTORISATION (NSOLVE 0)");
}

void SKYSOL(const int*, const int*, int*, const double*, double*, const double*, double*,
            const int&, const int&, const int&, const int&, int&, const int&, const int&,
            double&, const int&, const int&, const int&, const int&, const int&, const int&,
            const int&, int*) {
  notBuilt("SKYSOL", "THE SKYLINE SOLUTION (NSOLVE 0)");
}

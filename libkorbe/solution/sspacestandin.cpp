// STAND-IN for the subspace-iteration eigenvalue analysis until it is built: an eigenvalue,
// buckling or vibration run stops here, naming what is missing. Replace this file with the
// eigenvalue analysis.
#include "solution/notbuilt.h"
#include "solution/sspace.h"

void SSPACE(int*, const int*, const int*, const int*, const int*, const int*, int*, const int*,
            const double*, double*, double*, double*, double*, double*, double*, double*,
            double*, double*, double*, double*, double*, double*, int*, int*, const int&,
            const int&, const int&, const int*, const int&, const int&, const int&, const int&,
            const int&, const int&, const int&, const int&, const int&, const int&, const int&,
            const int&, double&, const int&, const int&, const int&, const int&, const int&,
            const int&, const int&, const int&, const double&, const double&, const int&,
            const int&, double&, const int&, const int&, const double&, const double&, int*,
            const int&, const int&, const int&, const int&, const int&, const int&) {
  notBuilt("SSPACE", "THE EIGENVALUE ANALYSIS");
}

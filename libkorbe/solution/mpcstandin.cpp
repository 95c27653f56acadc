// STAND-IN for the constraint steps of the solution phase until the constraint equations are
// built: a model with multipoint constraints stops here, naming what is missing. Replace this
// file with the constraint steps.
#include "solution/mpcsteps.h"
#include "solution/notbuilt.h"

void mpcZoneLengths(int&, int&) {
  notBuilt("SOLUTN", "THE CONSTRAINT ZONES OF A LARGE SOLID MODEL");
}
void mpcCondenseMatrix(const int&, double*, double*, double*, int32_t*, double*) {
  notBuilt("MPCSKY/MPCSPA", "THE CONDENSATION OF CONSTRAINT EQUATIONS");
}
void mpcCondenseRhs(double*, int32_t*, double*) {
  notBuilt("MPCRHS", "THE CONDENSATION OF CONSTRAINT EQUATIONS");
}
void mpcRecoverSlaves(double*, int32_t*, double*) {
  notBuilt("MPCSLV", "THE RECOVERY OF CONSTRAINED FREEDOMS");
}
void mpcLoadCaseConstants(const int&, const int&, int32_t*, double*) {
  notBuilt("SOLUTN", "THE LOAD-CASE CONSTANTS OF CONSTRAINT EQUATIONS");
}

// STAND-IN for the equilibrium iterations until they are built with the nonlinear analysis:
// an incremental step stops the run here, naming what is missing. Replace this file with
// the iterations.
#include "solution/eqiter.h"
#include "solution/notbuilt.h"

void EQITER(double& /*DRHO*/, const int& /*KSTRA*/, int& /*NREF*/, int& /*NITE*/,
            const int& /*KFIRST*/, int* /*KFILST*/, const int* /*KFLAG*/, int& /*KREAD*/,
            const int& /*LEVOUT*/, double& /*ARCL2*/, const int& /*MTOT*/, int32_t* /*IA*/,
            double* /*A*/, int& /*NTHRD*/, double* /*AK*/, double* /*SMZ*/, double* /*SSZ*/) {
  notBuilt("EQITER", "THE EQUILIBRIUM ITERATION OF A NONLINEAR STEP");
}

// STAND-IN for the solution phase until it is built: does nothing and writes nothing, so that
// a run ends with the input phase's listings, the run summary and the completion line.
// Replace this file with the solution phase.
#include "solution/solutn.h"

void SOLUTN(const int& /*MAMAX*/, int32_t* /*IA*/, double* /*A*/) {}

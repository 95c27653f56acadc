// Dot product and norms of host vectors for the solver family: four terms are added per step,
// ((t0 + t1) + t2) + t3 onto the running sum, then the remaining terms one by one. The object
// argument is not read.
#pragma once

#include <cstdint>

class ZSEqSolver;

double HostDot(ZSEqSolver* object, int32_t n, const double* x, const double* y);
double HostNormL1(ZSEqSolver* object, int32_t n, const double* x);
double HostNormL2(ZSEqSolver* object, int32_t n, const double* x);

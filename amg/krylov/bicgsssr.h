// The Jacobi/SSOR BiCGStab (BICGSSSR, declared with the other drivers in krylov/drivers.h): its
// seam for tests.
#pragma once

namespace amg {

// Called, when set, at every pass after rho = (RHAT, R): the pass, the length, the shadow
// residual, the residual and rho, which the probe may change (a test forcing a restart).
using BicgProbe = void (*)(int PASS, int N, double* RHAT, const double* R, double& RHO);
BicgProbe& bicgProbe();

}  // namespace amg

// The equilibrium iterations of an incremental load step.
#pragma once

#include <cstdint>

// Iterates the step to equilibrium: residual test, reformation, solve, load-step corrector
// (LODSTP mode 2) and correction test per iteration. DRHO, NREF and NITE are the step's load
// increment, reformations and iterations (NITE 0 at the start of a step); KFIRST the first
// step of this solution call; KFILST the stiffness-file state; KFLAG the step-pass flag record;
// KREAD the read flag of the dynamic effective load (-1 at the start); LEVOUT the extra-output
// level; ARCL2 the squared arc length of the step; MTOT, IA, A the work array; NTHRD the thread
// count; AK, SMZ, SSZ the matrix values and the two constraint zones in use. Results: ICONV
// (SolutionWords), DISPI, DISLI, RHO, DRHO, NREF, NITE, R and ROTS; the " RF:" and " RD:" lines
// on the summary file; NITSTP (SolutionWords) summed.
void EQITER(double& DRHO, const int& KSTRA, int& NREF, int& NITE, const int& KFIRST,
            int* KFILST, const int* KFLAG, int& KREAD, const int& LEVOUT, double& ARCL2,
            const int& MTOT, int32_t* IA, double* A, int& NTHRD, double* AK, double* SMZ,
            double* SSZ);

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

// The residual test of iteration KITE: the norm FN of the out-of-balance load DISLI over the
// free equations (freedoms of supports stiffer than 1e-15 left out) against |RHO| times the
// norm of the reference load REF. ICONV: 1 converged (ratio below RTOL from ITEMIN on, or in
// iteration 1 with ITEMIN <= 1), -2 diverging (FN above 1000 FN1 from iteration 3 on, above
// 50 FN1 from iteration 10 on), -1 at ITEMAX iterations, else 0. Iteration 1 sets FN1 = FN. The
// " RF:" line on IUSUM.
void RFTEST(const int* ID, const int* KLT, const double* SPRING, const double* DISLI,
            const double* REF, const int& NSN, const int& NSF, const int& NBS, const int& NEQ,
            const int& KITE, const double& RHO, const double& RTOL, const int& ITEMIN,
            const int& ITEMAX, const int& IUSUM, double& FN1, int& ICONV);
// The correction test: the norm DN of the correction DISLI against the norm of twice the
// step-start displacements DISP, or of the step's increment DISPI when those are small
// (their squared sum below 0.001 of the correction's). ICONV: 1 converged (ratio below RTOL
// from ITEMIN on), -2 diverging (DN above 100 D0 from iteration 5 on, above 2 D0 from
// iteration 15 on; D0 the predictor's norm), -1 at ITEMAX, else 0. The " RD:" line on IUSUM.
void RDTEST(const double* DISP, const double* DISPI, const double* DISLI, const int& NEQ,
            const int& KITE, const double& RHO, const double& RTOL, const int& ITEMIN,
            const int& ITEMAX, const double& D0, const int& IUSUM, int& ICONV);

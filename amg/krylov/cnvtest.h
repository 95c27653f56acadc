// The convergence test of the Krylov drivers, their iteration history, and the norms of the
// same family that nothing calls.
#pragma once

namespace amg {

// RNRM := ||R|| (L2NORMV over 1..N with NTHREAD), EPS := RNRM / BNRM (the caller has replaced
// a right-hand-side norm of at most 1e-100 by 1). ICNVCRT 0: ICONV := 1 when TOLRRSD >= EPS.
// ICNVCRT 1: when TOLRRSD > EPS, DELTA := the largest |X0(i) - X(i)| / max(|X0(i)|, |X(i)|) over
// the i where that maximum is positive (0 when none), else DELTA is kept; X0 := X always;
// ICONV := 1 when TOLRRSD >= EPS and TOLRCHG >= DELTA. ICONV is never reset, IA is not read.
// With IDERROR 2001 after the norm, EPS, DELTA, ICONV and X0 are left as they were. A NaN
// residual is never accepted.
void CNVTEST(const int& ICNVCRT, const int& N, const int* IA, const double& BNRM,
             const double& TOLRCHG, const double& TOLRRSD, const double* R, const double* X,
             double* X0, double& RNRM, double& EPS, double& DELTA, int& ICONV, const int& NTHREAD,
             const int& ITERINF, int& IDERROR);

// CNVTEST with another change measure: the largest |X(i) - X0(i)| over the largest magnitude
// of any entry of the two vectors (1e30 when both are zero).
void CNVTEST2(const int& ICNVCRT, const int& N, const int* IA, const double& BNRM,
              const double& TOLRCHG, const double& TOLRRSD, const double* R, const double* X,
              double* X0, double& RNRM, double& EPS, double& DELTA, int& ICONV, const int& NTHREAD,
              const int& ITERINF, int& IDERROR);

// The history line of iteration IT on the screen; at IT 1 first the run header: dashes, the
// REVLOPT recommendation from CPLXB (IDFP2W 0) or CPLXA (IDFP2W 1) and 1.1 times it (no line for
// other IDFP2W), dashes, the right-hand-side norm, the column heads and, with ICNVCRT 0, the line
// of iteration 0 (RNRM0, EPS0). The line: ICNVCRT 1: EPS and DELTA ('-' for DELTA of at most
// 1e-30 in magnitude); ICNVCRT 0: RNRM and EPS.
void PRTITRHIS(const int& IT, const int& IDFP2W, const int& ICNVCRT, const double& CPLXB,
               const double& CPLXA, const double& BNRM, const double& RNRM0, const double& EPS0,
               const double& EPS, const double& RNRM, const double& DELTA);

// The norm of X(1..N) on the calling thread, with the same sum as L2NORMV.
void DL2NORMS(double& RNORM, const double* X, const int& N);

// The norm of F over the rows that hold more than one entry of magnitude at least 1e-30, after
// the line "***** USING L2NORMVTMP TO CALCULATE ||F|| *****"; each other row prints its number
// and F (list-directed), twice when |F| > 1e-30.
void L2NORMVTMP(double& RNORM, const double* F, const double* A, const int* IA, const int& N);

}  // namespace amg

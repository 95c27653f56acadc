// The true-versus-recursive residual checks of the Krylov drivers and the residual routines.
#pragma once

// DRESIDCRS, the residual over full rows, sits beside its single-precision twin.
#include "kernels/norms.h"

namespace amg {

// CG form. When IT > 50000 or EPS < 1e-8: R := B - A·X (RESIDCALH for IHALFMX 1, else DRESIDCRS),
// RNRM := ||R||, EPS := RNRM / BNRM; ICONV := 500 when EPS > TOLRRSD (the warning unless ITERINF
// is -99, the starred history line with ITERINF 1), else 300 (the plain line with ITERINF 1).
// Otherwise ICONV := 300 and, with ITERINF 1, the plain line of the quasi values. The line holds
// RNRM and EPS with ICNVCRT 0, EPS and DELTA with ICNVCRT 1. Returns at once on IDERROR 2001.
void QRSDCHKCG(const int& IT, const int& ITERINF, const int& ICNVCRT, const int& N,
               const int& IHALFMX, const double& BNRM, const double& TOLRRSD, const double* A,
               const int* IA, const int* JA, const double* B, double* R, const double* X,
               double& RNRM, double& EPS, const double& DELTA, int& ICONV, const int& NTHREAD,
               int& IDERROR);

// CG form for systems with negative-diagonal types: checks when IT > 50000 or EPS < 1, and fails
// only when the true EPS exceeds TOLRRSD and the true RNRM exceeds 1e-10.
void QRSDCHKACG(const int& IT, const int& ITERINF, const int& ICNVCRT, const int& N,
                const int& IHALFMX, const double& BNRM, const double& TOLRRSD, const double* A,
                const int* IA, const int* JA, const double* B, double* R, const double* X,
                double& RNRM, double& EPS, const double& DELTA, int& ICONV, const int& NTHREAD,
                int& IDERROR);

// BiCGStab form over full rows. When IT > 50000 or EPS < 1e-8: R := B - A·X, RNRM :=
// sqrt(PDOT(R, R)), EPS := RNRM / BNRM, ICHK := ICHK + 1; a failure (EPS > TOLRRSD) prints the
// warning (unless ITERINF is -99) and sets ISTAT to 200 while ICHK <= 4, else 960. With ITERINF
// 1 the history line is starred after a failure or when ISTAT is not 1, plain otherwise.
void QRSDCHKBI(const int& IT, const int& ITERINF, const int& ICNVCRT, const int& N,
               const double& BNRM, const double& TOLRRSD, const double& DELTA, const double* A,
               const int* IA, const int* JA, const double* B, double* R, const double* X,
               double& RNRM, double& EPS, int& ICHK, int& ISTAT, const int& NTHREAD, int& IDERROR);

// R := B - A·X for a symmetric A stored as its upper triangle (diagonal first), each stored
// entry applied to both triangles; the sums go to an N-vector allocated per call ("RESIDCALH
// RWSUM"; a failure goes to the allocation check and sets IDERROR 2001, R unchanged).
void RESIDCALH(double* R, const double* A, const double* X, const double* B, const int* IA,
               const int* JA, const int& N, const int& ITERINF, int& IDERROR);

// S := the sum of |V(i)|, 0 for N <= 0.
void DL1NORM(double& S, const double* V, const int& N);

}  // namespace amg

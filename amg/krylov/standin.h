// Stand-ins, for the Jacobi/SSOR solvers, of routines that another part of the library will
// provide with the same arguments: the convergence test CNVTEST, the history line PRTITRHIS
// and the residual checks QRSDCHKCG (with its half-storage residual RESIDCALH) and QRSDCHKBI.
// They compute what those routines compute, with the library's norm and dot product. When the
// real routines land, this file goes; until then the names are brought into namespace amg.
#pragma once

namespace amg::standin {

// RNORM = |R|, EPS = RNORM / BNORM; CONV = 1 when TOLRRSD >= EPS and, with ICNVCRT 1, the
// largest relative change DELTA against X0 (recomputed only when TOLRRSD > EPS) is at most
// TOLRCHG; with ICNVCRT 1, X0 = X in every case. IA is not read.
void CNVTEST(const int& ICNVCRT, const int& N, const int* IA, const double& BNORM,
             const double& TOLRCHG, const double& TOLRRSD, const double* R, const double* X,
             double* X0, double& RNORM, double& EPS, double& DELTA, int& CONV, const int& NTHREAD,
             const int& ITERINF, int& IDERROR);

// The history line of iteration IT, after the run header at IT = 1 (IDFP2W 0 or 1 adds the
// recommended REVLOPT range of CPLX0 or CPLX1).
void PRTITRHIS(const int& IT, const int& IDFP2W, const int& ICNVCRT, const double& CPLX0,
               const double& CPLX1, const double& BNORM, const double& RES0, const double& EPS0,
               const double& EPS, const double& RES, const double& DELTA);

// When IT > 50000 or EPS < 1e-8: R = B - A X, RES and EPS its norms, CONV 500 (with the
// warning) when EPS > TOLRRSD, else 300; otherwise CONV 300. With ITERINF 1 the line of IT.
void QRSDCHKCG(const int& IT, const int& ITERINF, const int& ICNVCRT, const int& N,
               const int& IHALFMX, const double& BNORM, const double& TOLRRSD, const double* A,
               const int* IA, const int* JA, const double* B, double* R, const double* X,
               double& RES, double& EPS, const double& DELTA, int& CONV, const int& NTHREAD,
               int& IDERROR);

// When IT > 50000 or EPS < 1e-8: R = B - A X over full rows, RES and EPS its norms, COUNTER
// + 1, and when EPS > TOLRRSD the warning and STATUS 200 (COUNTER at most 4) or 960. With
// ITERINF 1 the line of IT, starred unless the state stands with STATUS 1.
void QRSDCHKBI(const int& IT, const int& ITERINF, const int& ICNVCRT, const int& N,
               const double& BNORM, const double& TOLRRSD, const double& DELTA, const double* A,
               const int* IA, const int* JA, const double* B, double* R, const double* X,
               double& RES, double& EPS, int& COUNTER, int& STATUS, const int& NTHREAD,
               int& IDERROR);

// R = B - A X for the upper half of a symmetric matrix.
void RESIDCALH(double* R, const double* A, const double* X, const double* B, const int* IA,
               const int* JA, const int& N, const int& ITERINF, int& IDERROR);

}  // namespace amg::standin

namespace amg {

using standin::CNVTEST;
using standin::PRTITRHIS;
using standin::QRSDCHKBI;
using standin::QRSDCHKCG;

}  // namespace amg

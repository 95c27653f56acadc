// The multigrid library: one sparse system A X = B in compressed rows (1-based, each row's
// diagonal first; with IHALFMX 1 only the diagonal and the entries right of it), its equations
// grouped into NSYS solution components by IU, solved into X by the accelerator ISOLVER:
//
//   1 JACOBI-CG   2 SSOR-CG   3 AMG-CG   4 JACOBI-BICGSTAB   5 SSOR-BICGSTAB   6 AMG-BICGSTAB
//
// MAXITER and TOLRRSD come back as the iterations done and the relative residual reached, and
// REVLOPT on success as the set-up parameter the run used. IDERROR is 0 on success, negative
// for a success with a warning, positive for a failure (codes below). Screen lines go to
// standard output unless ITERINF is -99. One solve at a time.
#pragma once

// IDERROR codes.
inline constexpr int kApamgWarnRevlopt = -1001;     // solved; the set-up advises a larger REVLOPT
inline constexpr int kApamgWarnTestFactor = -1004;  // solved; the multigrid test's factor is large
inline constexpr int kApamgBadSolver = 501;         // ISOLVER not 1..6
inline constexpr int kApamgBadMaxiter = 502;        // MAXITER below 1
inline constexpr int kApamgBadIterinf = 503;        // ITERINF not -99, 0 or 1
inline constexpr int kApamgBadNthread = 504;        // NTHREAD below 1
inline constexpr int kApamgBadIpsetup = 505;        // IPSETUP not 0..3
inline constexpr int kApamgBadIcnvcrt = 506;        // ICNVCRT not 0 or 1
inline constexpr int kApamgBadIcnvtst = 520;        // ICNVTST not 0 or 1 (AMG, NSYS 2 or more)
inline constexpr int kApamgBadIamgpre = 521;        // IAMGPRE not 0 or 1 (AMG, NSYS 2 or more)
inline constexpr int kApamgBadIdiffp1 = 522;        // IDIFFP1 not 11..39 except 20, 30 (AMG)
inline constexpr int kApamgBadIdiffp2 = 523;        // IDIFFP2 not 0 or 1
inline constexpr int kApamgBadNsys = 601;           // solution components
inline constexpr int kApamgBadIhalfmx = 602;        // IHALFMX bad or not what the rows hold
inline constexpr int kApamgZeroDiagonal = 603;
inline constexpr int kApamgNotForAmg = 604;  // the matrix is not suitable for multigrid
inline constexpr int kApamgBadIu = 605;      // an IU value outside 1..NSYS
inline constexpr int kApamgBadMatrix = 606;  // the arrays do not hold a matrix in compressed rows
inline constexpr int kApamgNoConvergence = 1001;    // MAXITER iterations without convergence
inline constexpr int kApamgResidualsDiffer = 1002;  // true and recursive residuals differ
inline constexpr int kApamgBreakdown = 1003;
inline constexpr int kApamgTestFailed = 1004;   // the multigrid test failed
inline constexpr int kApamgAllocFailed = 2001;  // an allocation failed and the stop returned

void APAMG(double* A, double* X, double* B, const int* IA, int* JA, const int& N, const int& NNZ,
           int* IU, const int* NODENO, int& MAXITER, double& TOLRRSD, double& TOLRCHG,
           const int& ISOLVER, const int& ITERINF, const int& IDIFFP1, const int& IDIFFP2,
           double& REVLOPT, const int& NSYS, const int& IAMGPRE, int& IHALFMX, const int& NTHREAD,
           const int& IPSETUP, const int& ICNVTST, const int& ICNVCRT, int& IDERROR);

// APAMG with NODENO all zero, NTHREAD 1, IPSETUP 0 and ICNVTST 0.
void APAMGW(double* A, double* X, double* B, const int* IA, int* JA, const int& N, const int& NNZ,
            int* IU, int& MAXITER, double& TOLRRSD, double& TOLRCHG, const int& ISOLVER,
            const int& ITERINF, const int& IDIFFP1, const int& IDIFFP2, double& REVLOPT,
            const int& NSYS, const int& IAMGPRE, int& IHALFMX, const int& ICNVCRT, int& IDERROR);

// The stop every failed allocation of the library reaches, with the allocation's label (debug
// text) and its non-zero status. The engine installs its allocation-failure stop, which does
// not return. A hook that returns, or none at all, lets the failing routine take its failure
// return, and the caller gets IDERROR 2001. Returns the hook installed before.
using ApamgStopHook = void (*)(const char* label, int status);
ApamgStopHook apamgSetStopHook(ApamgStopHook hook);

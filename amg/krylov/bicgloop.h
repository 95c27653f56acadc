// The right-preconditioned BiCGStab iteration shared by the Jacobi/SSOR BiCGStab and the
// AMG-preconditioned BiCGStab of both precision families: the start (r = b - A x, the norms,
// the early end), the passes with their restart, short step, convergence test, history line,
// omega test and limit, and the true-residual continuation. The drivers bring the
// preconditioner and their set-up, keep/restore and report.
//
// Beyond the plain method: every pass, a restart included, counts against the limit and the
// limit ends the solve with 1001; a restart comes when |rho| <= 1e-100 |b|^2 (|b| after its
// replacement by 1), its recomputed residual goes through the convergence test, and it discards
// the direction (the next pass takes p = r and forms no beta); a rho, omega or residual norm
// that is not a finite number (the start's included) ends the solve with 1003; a history line
// before any test shows |r0| and |r0|/|b|.
#pragma once

#include <functional>

namespace amg {

struct BicgLoop {
  // The system and the run's settings.
  double* A = nullptr;
  int* JA = nullptr;
  const int* IA = nullptr;
  double* B = nullptr;
  double* X = nullptr;
  int N = 0, NTHRW = 1, ITERINF = 0, ICNVCRT = 0;
  int MAXIT = 0;       // the iteration limit
  double TOL = 0.0;    // the tolerance of the relative residual
  double TOLRCHG = 0;  // with ICNVCRT 1: the tolerance of the largest relative change
  // Work: r (s between the half-steps) and the six columns of N values (r^, p, v, t, p^, s^).
  double* RWRK = nullptr;
  double* WORK = nullptr;
  // With ICNVCRT 1: N values for the start vector's copy (the driver's, set before run() or by
  // beforeIteration).
  double* X0 = nullptr;
  // The history line's set-up words.
  int IDFP2W = 2;
  double CPLXB = 1.0, CPLXA = 1.0;
  int* IDERROR = nullptr;
  // w := M^-1 u in the pass COUNT; false after a failed allocation (the failure exit).
  std::function<bool(const double* u, double* w, int COUNT)> precondition;
  // When set: called once when the iteration starts (not after an early end), before X0 is
  // filled; false: failure exit.
  std::function<bool()> beforeIteration;

  // Results.
  int COUNT = 0;         // passes begun
  double RES = 0.0;      // the residual norm of the last test or check
  double RELRES = 0.0;   // the relative residual of the last test or check
  double RELRESQ = 0.0;  // the relative residual before the last true-residual check
  double DELTA = 0.0;    // the last largest relative change

  // The whole solve from the start vector; false after a failed allocation (IDERROR 2001),
  // true on every other ending (IDERROR 0, 1001, 1002, 1003, or what the preconditioner left).
  bool run();
};

// The restart's fresh residual: R := B - A X (BMUX, then R := B - R), RHAT := R; the two loops
// on NTHRW threads with equal contiguous chunks and no serial threshold.
void bicgRestartResidual(const int& N, double* A, int* JA, const int* IA, const double* B,
                         const double* X, double* R, double* RHAT, const int& NTHRW,
                         const int& ITERINF, int& IDERROR);

// Called, when set, at every pass after rho = (RHAT, R): the pass, the length, the shadow
// residual, the residual and rho, which the probe may change (a test forcing a restart).
using BicgProbe = void (*)(int PASS, int N, double* RHAT, const double* R, double& RHO);
BicgProbe& bicgProbe();

}  // namespace amg

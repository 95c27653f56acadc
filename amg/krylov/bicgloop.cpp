// The BiCGStab iteration of the Jacobi/SSOR and the AMG-preconditioned BiCGStab.
#include "krylov/bicgloop.h"

#include <algorithm>
#include <cmath>

#include "amg/apamg.h"
#include "front/screen.h"
#include "kernels/copy.h"
#include "kernels/vector.h"
#include "krylov/cnvtest.h"
#include "krylov/jssetup.h"
#include "krylov/rsdchk.h"

namespace amg {

// Solves A x = b by BiCGStab with the preconditioner supplied as a callback. run() forms the start
// residual and norms; a regular pass then turns r into s, advances X and r and tests convergence.
// A passed test only leads to the true-residual check, which may send the loop on with the state
// it has. The caller sets the arrays, IDERROR and precondition before run(). The probe is one
// static pointer shared by the whole process.
BicgProbe& bicgProbe() {
  static BicgProbe probe = nullptr;
  return probe;
}

// R first holds A X, so the old residual is lost. Copying R into RHAT makes the next rho equal
// |r|^2, which moves it away from the near-zero product that forced the restart.
void bicgRestartResidual(const int& N, double* A, int* JA, const int* IA, const double* B,
                         const double* X, double* R, double* RHAT, const int& NTHRW,
                         const int& ITERINF, int& IDERROR) {
  BMUX(N, N, X, R, A, JA, IA, NTHRW, ITERINF, IDERROR);
  const int nt = std::max(NTHRW, 1);
#pragma omp parallel for num_threads(nt) schedule(static)
  for (int i = 0; i < N; ++i) R[i] = B[i] - R[i];
#pragma omp parallel for num_threads(nt) schedule(static)
  for (int i = 0; i < N; ++i) RHAT[i] = R[i];
}

bool BicgLoop::run() {
  int& ierr = *IDERROR;
  // A negative N would wrap to a huge size_t in the offsets below. With N = 1000, p starts at WORK
  // + 1000 and shat at WORK + 5000, so WORK needs 6000 values.
  const size_t n = static_cast<size_t>(std::max(N, 0));
  double* const r = RWRK;  // s between the half-steps
  double* const rhat = WORK;
  double* const p = WORK + n;
  double* const v = WORK + 2 * n;
  double* const t = WORK + 3 * n;
  double* const phat = WORK + 4 * n;
  double* const shat = WORK + 5 * n;
  const int NT = NTHRW, IT = ITERINF;

  // The start: r = b - A x and the norms.
  COUNT = 0;
  BMUX(N, N, X, r, A, JA, IA, NT, IT, ierr);
  DPCOPYSUB(1, N, r, B, NT, IT, ierr);
  const double RES0 = std::sqrt(PDOT(N, r, r, NT, IT, ierr));
  double BNORM = std::sqrt(PDOT(N, B, B, NT, IT, ierr));
  // For a zero b the relative residual thus becomes the absolute one instead of a division by
  // zero.
  if (BNORM <= 1e-100) BNORM = 1.0;
  RES = RES0;
  RELRES = RES0 / BNORM;
  RELRESQ = RELRES;
  DELTA = 0.0;
  if (!std::isfinite(RES0)) {
    ierr = 1003;
    return true;
  }
  // Only the residual criterion can end here, with COUNT still 0; the change criterion has no
  // earlier iterate to compare with.
  if (RES0 <= TOL * BNORM && ICNVCRT == 0) {
    printStartLine(IT, RES0, RELRES);
    return true;
  }
  DPCOPY(1, N, rhat, r, NT, IT, ierr);
  // Must precede the copy into X0, because the hook may be what allocates X0.
  if (beforeIteration && !beforeIteration()) return false;
  if (ICNVCRT == 1) DPCOPY(1, N, X0, X, NT, IT, ierr);

  const auto finite = [](double x) { return std::isfinite(x); };
  const auto history = [&]() {
    if (IT == 1)
      PRTITRHIS(COUNT, IDFP2W, ICNVCRT, CPLXB, CPLXA, BNORM, RES0, RES0 / BNORM, RELRES, RES,
                DELTA);
  };
  const auto test = [&](int& ISTAT) {
    return jsConvergenceTest(ICNVCRT, N, IA, BNORM, TOLRCHG, TOL, r, X, X0, RES, RELRES, DELTA,
                             ISTAT, NT, IT, ierr);
  };
  // Scales with |b|^2, as rho does: |b| = 1000 gives 1e-94. The test uses <=, so a zero rho is
  // caught even if this product underflows to 0.
  const double rhoSmall = 1e-100 * BNORM * BNORM;
  double rho = 0.0, rhoOld = 0.0, alpha = 0.0, omega = 0.0;
  bool fresh = true;  // no direction yet: p = r
  int checks = 0;
  for (;;) {
    ++COUNT;
    rho = PDOT(N, rhat, r, NT, IT, ierr);
    if (bicgProbe()) bicgProbe()(COUNT, N, rhat, r, rho);
    // Tested after the probe, which may have changed rho.
    if (!finite(rho)) {
      ierr = 1003;
      return true;
    }
    int ISTAT = 0;
    bool check = false;
    if (std::fabs(rho) <= rhoSmall) {
      // The restart: the true residual, a new shadow residual, no direction.
      history();
      if (IT != -99) WRITE(kScreen, "('## WARNING ## : RESTART OF BICGSTAB')");
      bicgRestartResidual(N, A, JA, IA, B, X, r, rhat, NT, IT, ierr);
      fresh = true;
      if (!test(ISTAT)) return false;
      if (ierr == 1003) return true;
      if (ISTAT != 1) {
        if (COUNT >= MAXIT) {
          ierr = 1001;
          return true;
        }
        continue;
      }
      check = true;
    }
    if (!check) {
      if (fresh) {
        DPCOPY(1, N, p, r, NT, IT, ierr);
        fresh = false;
      } else {
        // With rho 2 after rhoOld 4, alpha 0.5 and omega 0.25, beta is 0.5 * 2 = 1.
        const double beta = (rho / rhoOld) * (alpha / omega);
        DPSASBXYZ2(N, beta, omega, r, v, p, NT, IT, ierr);
      }
      if (!precondition(p, phat, COUNT)) return false;
      BMUX(N, N, phat, v, A, JA, IA, NT, IT, ierr);
      alpha = rho / PDOT(N, rhat, v, NT, IT, ierr);
      // From here r holds s until the omega step turns it back into a residual.
      SAXPYDBL(N, -alpha, v, r, NT, IT, ierr);
      // The short step on a small s.
      const double ss = PDOT(N, r, r, NT, IT, ierr);
      const double bound = 0.99 * TOL * BNORM;
      // ss is a squared norm, so the bound is squared too. With TOL 2.5e-8 and |b| = 1 the bound
      // gives 6.1e-16, so 1e-40 decides, that is |s| <= 1e-20. A NaN fails the comparison and is
      // caught through omega below.
      if (ss <= std::min(1e-40, bound * bound)) {
        RES = std::sqrt(ss);
        RELRES = RES / BNORM;
        SAXPYDBL(N, alpha, phat, X, NT, IT, ierr);
      } else {
        if (!precondition(r, shat, COUNT)) return false;
        BMUX(N, N, shat, t, A, JA, IA, NT, IT, ierr);
        omega = PDOT(N, t, r, NT, IT, ierr) / PDOT(N, t, t, NT, IT, ierr);
        DPSASBXYZ(N, alpha, omega, phat, shat, X, NT, IT, ierr);
        SAXPYDBL(N, -omega, t, r, NT, IT, ierr);
        if (!test(ISTAT)) return false;
        // Also catches a zero (t, t), where the quotient is not finite.
        if (ierr == 1003 || !finite(omega)) {
          ierr = 1003;
          return true;
        }
        if (ISTAT != 1) {
          history();
          // The next beta divides by omega, so a vanishing one cannot go on.
          if (std::fabs(omega) <= 1e-100) {
            ierr = 1003;
            return true;
          }
          rhoOld = rho;
          // With MAXIT 5, the fifth pass without convergence ends here.
          if (COUNT < MAXIT) continue;
          ierr = 1001;
          return true;
        }
      }
    }
    // The true-residual check.
    RELRESQ = RELRES;
    QRSDCHKBI(COUNT, IT, ICNVCRT, N, BNORM, TOL, DELTA, A, IA, JA, B, r, X, RES, RELRES, checks,
              ISTAT, NT, ierr);
    if (ierr == kApamgAllocFailed) return false;
    if (ISTAT == 200) {
      // The direction goes on from the true residual; before a first full pass there is none
      // to go on with.
      fresh = fresh || rhoOld == 0.0 || omega == 0.0;
      continue;
    }
    if (ISTAT == 960) ierr = 1002;
    return true;
  }
}

}  // namespace amg

// The Jacobi- and SSOR-preconditioned BiCGStab (ISOLVER 4 and 5).
//
// Beyond the plain method: every pass, a restart included, counts against MAXITER and the
// limit ends the solve with 1001; a restart comes when |rho| <= 1e-100 |b|^2 (|b| after its
// replacement by 1), its recomputed residual goes through the convergence test, and it
// discards the direction (the next pass takes p = r and forms no beta); a rho, omega or
// residual norm that is not a finite number (the start's included) ends the solve with 1003;
// the kept set-up is a tagged record (krylov/jssetup.h).
#include "krylov/bicgsssr.h"

#include <algorithm>
#include <cmath>

#include "front/alloc.h"
#include "front/context.h"
#include "front/reports.h"
#include "front/screen.h"
#include "kernels/copy.h"
#include "kernels/norms.h"
#include "kernels/vector.h"
#include "krylov/cnvtest.h"
#include "krylov/drivers.h"
#include "krylov/jsprep.h"
#include "krylov/jssetup.h"
#include "krylov/rsdchk.h"
#include "krylov/ssor.h"

namespace amg {

BicgProbe& bicgProbe() {
  static BicgProbe probe = nullptr;
  return probe;
}

void BICGSSSR(double* A, int* JA, const int* IA, const int& N, double* X, double* RWRK, double* B,
              double* WORK, double& TOLRRSD, double& TOLRCHG, const int& NNZ, int& MAXITER,
              const int* IU, const int& NSYSW, const int& ISOLVER, const int& ITERINF, int& IDERROR,
              const int& ICNVCRT, const int* NODENO, const int& NTHRW, int* IOPT_) {
  F1<const int> IOPT(IOPT_);
  const double TOL = TOLRRSD;
  const int MAXIT = MAXITER;
  const int NP1 = N + 1, IHALFMX = 0;
  const size_t n = static_cast<size_t>(std::max(N, 0));
  double* const r = RWRK;  // s between the half-steps
  double* const rhat = WORK;
  double* const p = WORK + n;
  double* const v = WORK + 2 * n;
  double* const t = WORK + 3 * n;
  double* const phat = WORK + 4 * n;
  double* const shat = WORK + 5 * n;

  // 1. The partition: prepared, or restored from the kept set-up.
  JsSolvePartition P;
  P.IPSETUP = IOPT(3);
  if (P.IPSETUP < 2) {
    P.beforePreparation();
    PPREPJSBICG(A, JA, IA, IU, NODENO, NNZ, N, NSYSW, ISOLVER, NTHRW, P.IPARMODE, P.NPART,
                kJsMaxPart, kJsBoundarySlot, P.LDG, ITERINF, IDERROR, IOPT_);
  }
  if (!P.record(ITERINF, IDERROR, IOPT_, ISOLVER, IHALFMX, N, NNZ, NSYSW, NTHRW, MAXITER)) return;

  Alloc1<double> ZVEC, X0;
  const auto failed = [&]() { P.failed(); };
  // w = M^-1 u; false after a failed allocation.
  const auto precondition = [&](const double* u, double* w) {
    if (ISOLVER == 4) {
      DPDIVXFA(N, w, u, A, IA, NTHRW, ITERINF, IDERROR);
    } else if (P.IPARMODE == 8) {
      P.ssor(w, u, N, A, NNZ, JA, IA, ZVEC.data(), ITERINF, IDERROR);
    } else {
      SSORAPLY(w, u, N, A, NP1, NNZ, JA, IA, ZVEC.data());
    }
    return IDERROR != kApamgAllocFailed;
  };
  // r = b - A x.
  const auto trueResidual = [&]() {
    BMUX(N, N, X, r, A, JA, IA, NTHRW, ITERINF, IDERROR);
    DPCOPYSUB(1, N, r, B, NTHRW, ITERINF, IDERROR);
  };

  // 2-3. The start.
  int count = 0;
  trueResidual();
  const double RES0 = std::sqrt(PDOT(N, r, r, NTHRW, ITERINF, IDERROR));
  double BNORM = std::sqrt(PDOT(N, B, B, NTHRW, ITERINF, IDERROR));
  if (BNORM <= 1e-100) BNORM = 1.0;
  double RES = RES0, RELRES = RES0 / BNORM, RELRESQ = RELRES, DELTA = 0.0;
  if (!std::isfinite(RES0)) {
    IDERROR = 1003;
  } else if (RES0 <= TOL * BNORM && ICNVCRT == 0) {
    printStartLine(ITERINF, RES0, RELRES);
  } else {
    // 4.
    DPCOPY(1, N, rhat, r, NTHRW, ITERINF, IDERROR);
    if (ISOLVER == 5 && !allocChecked(ZVEC, N, "BICGSSSR ZVEC", ITERINF, IDERROR)) return failed();
    if (ICNVCRT == 1) {
      if (!allocChecked(X0, N, "BICGSSSR X0", ITERINF, IDERROR)) return failed();
      DPCOPY(1, N, X0.data(), X, NTHRW, ITERINF, IDERROR);
    }
    const auto finite = [](double x) { return std::isfinite(x); };
    const auto history = [&]() {
      if (ITERINF == 1)
        PRTITRHIS(count, 2, ICNVCRT, 1.0, 1.0, BNORM, RES0, RES0 / BNORM, RELRES, RES, DELTA);
    };
    const double rhoSmall = 1e-100 * BNORM * BNORM;
    double rho = 0.0, rhoOld = 0.0, alpha = 0.0, omega = 0.0;
    bool fresh = true;  // no direction yet: p = r
    int checks = 0;
    for (;;) {
      // 5-6.
      ++count;
      rho = PDOT(N, rhat, r, NTHRW, ITERINF, IDERROR);
      if (bicgProbe()) bicgProbe()(count, N, rhat, r, rho);
      if (!finite(rho)) {
        IDERROR = 1003;
        break;
      }
      int ISTAT = 0;
      bool check = false;
      if (std::fabs(rho) <= rhoSmall) {
        history();
        if (ITERINF != -99) WRITE(kScreen, "('## WARNING ## : RESTART OF BICGSTAB')");
        trueResidual();
        DPCOPY(1, N, rhat, r, NTHRW, ITERINF, IDERROR);
        fresh = true;
        if (!jsConvergenceTest(ICNVCRT, N, IA, BNORM, TOLRCHG, TOL, r, X, X0.data(), RES, RELRES,
                               DELTA, ISTAT, NTHRW, ITERINF, IDERROR))
          return failed();
        if (IDERROR == 1003) break;
        if (ISTAT != 1) {
          if (count >= MAXIT) {
            IDERROR = 1001;
            break;
          }
          continue;
        }
        check = true;
      }
      if (!check) {
        // 7-8.
        if (fresh) {
          DPCOPY(1, N, p, r, NTHRW, ITERINF, IDERROR);
          fresh = false;
        } else {
          const double beta = (rho / rhoOld) * (alpha / omega);
          DPSASBXYZ2(N, beta, omega, r, v, p, NTHRW, ITERINF, IDERROR);
        }
        if (!precondition(p, phat)) return failed();
        BMUX(N, N, phat, v, A, JA, IA, NTHRW, ITERINF, IDERROR);
        alpha = rho / PDOT(N, rhat, v, NTHRW, ITERINF, IDERROR);
        SAXPYDBL(N, -alpha, v, r, NTHRW, ITERINF, IDERROR);
        // 9. The early exit on a small s.
        const double ss = PDOT(N, r, r, NTHRW, ITERINF, IDERROR);
        const double bound = 0.99 * TOL * BNORM;
        if (ss <= std::min(1e-40, bound * bound)) {
          RES = std::sqrt(ss);
          RELRES = RES / BNORM;
          SAXPYDBL(N, alpha, phat, X, NTHRW, ITERINF, IDERROR);
        } else {
          // 10.
          if (!precondition(r, shat)) return failed();
          BMUX(N, N, shat, t, A, JA, IA, NTHRW, ITERINF, IDERROR);
          omega = PDOT(N, t, r, NTHRW, ITERINF, IDERROR) / PDOT(N, t, t, NTHRW, ITERINF, IDERROR);
          DPSASBXYZ(N, alpha, omega, phat, shat, X, NTHRW, ITERINF, IDERROR);
          SAXPYDBL(N, -omega, t, r, NTHRW, ITERINF, IDERROR);
          if (!jsConvergenceTest(ICNVCRT, N, IA, BNORM, TOLRCHG, TOL, r, X, X0.data(), RES, RELRES,
                                 DELTA, ISTAT, NTHRW, ITERINF, IDERROR))
            return failed();
          if (IDERROR == 1003 || !finite(omega)) {
            IDERROR = 1003;
            break;
          }
          if (ISTAT != 1) {
            history();
            if (std::fabs(omega) <= 1e-100) {
              IDERROR = 1003;
              break;
            }
            rhoOld = rho;
            if (count < MAXIT) continue;
            IDERROR = 1001;
            break;
          }
        }
      }
      // 11. The true-residual check.
      RELRESQ = RELRES;
      QRSDCHKBI(count, ITERINF, ICNVCRT, N, BNORM, TOL, DELTA, A, IA, JA, B, r, X, RES, RELRES,
                checks, ISTAT, NTHRW, IDERROR);
      if (IDERROR == kApamgAllocFailed) return failed();
      if (ISTAT == 200) {
        // The direction goes on from the true residual; before a first full pass there is
        // none to go on with.
        fresh = fresh || rhoOld == 0.0 || omega == 0.0;
        continue;
      }
      if (ISTAT == 960) IDERROR = 1002;
      break;
    }
    if (ICNVCRT == 1) TOLRCHG = DELTA;
  }

  // 12.
  TOLRRSD = RELRES;
  P.end();
  BICGERRPR(IDERROR, ITERINF, RELRES, RELRESQ);
  MAXITER = count;
}

}  // namespace amg

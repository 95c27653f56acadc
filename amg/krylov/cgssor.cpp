// The Jacobi- and SSOR-preconditioned conjugate gradients (ISOLVER 1 and 2).
//
// Beyond the plain method: a solve whose rho, (p, A p) or residual norm is not a finite number
// ends with the breakdown code 1003, where the tests against 1e-300 and the tolerance would let
// a NaN run to the iteration limit; and the kept set-up is a tagged record (krylov/jssetup.h).
#include "krylov/cgssor.h"

#include <cmath>

#include "front/alloc.h"
#include "front/context.h"
#include "front/reports.h"
#include "front/screen.h"
#include "kernels/copy.h"
#include "kernels/mtxvtr.h"
#include "kernels/norms.h"
#include "kernels/vector.h"
#include "krylov/cnvtest.h"
#include "krylov/drivers.h"
#include "krylov/jsprep.h"
#include "krylov/jssetup.h"
#include "krylov/rsdchk.h"
#include "krylov/ssor.h"

namespace amg {

CgSsorProbe& cgSsorProbe() {
  static CgSsorProbe probe = nullptr;
  return probe;
}

void CG_SSOR(double* B, double* X, double* A, double& TOLRRSD, double& TOLRCHG, int* JA,
             const int* IA, const int* IU, int& MAXITER, const int& NP1, const int& NNZ,
             const int& N, const int& IHALFMX, const int& NSYSW, const int& ISOLVER,
             const int& ITERINF, int& IDERROR, const int& ICNVCRT, const int* NODENO,
             const int& NTHRW, double* RWRK, double* ZWRK, double* PWRK, double* QWRK, int* IOPT_) {
  F1<const int> IOPT(IOPT_);
  const double TOL = TOLRRSD;
  const int MAXIT = MAXITER;
  double* const r = RWRK;
  double* const z = ZWRK;
  double* const p = PWRK;
  double* const q = QWRK;

  // 1-2. The partition: prepared, or restored from the kept set-up.
  JsSolvePartition P;
  P.IPSETUP = IOPT(3);
  if (P.IPSETUP < 2) {
    P.beforePreparation();
    PPREPJSCG(JA, IA, IU, NODENO, NP1, NNZ, N, NSYSW, IHALFMX, ISOLVER, NTHRW, P.IPARMODE, P.NPART,
              kJsMaxPart, P.LDG, kJsBoundarySlot, ITERINF, IDERROR, IOPT_);
  }
  if (!P.record(ITERINF, IDERROR, IOPT_, ISOLVER, IHALFMX, N, NNZ, NSYSW, NTHRW, MAXITER)) return;

  Alloc1<double> ZVEC, RSUM, X0;
  // A failure whose stop returned: own arrays released on leaving.
  const auto failed = [&]() { P.failed(); };

  const auto product = [&](const double* v, double* w) {
    if (IHALFMX != 1) {
      MTXVTRMLT(N, A, JA, IA, v, w, NTHRW);
      return;
    }
    DPZERO(1, N, w, NTHRW, ITERINF, IDERROR);
    if (P.IPARMODE == 8)
      MTXVTRMLTH_P8(N, A, JA, IA, v, w, P.NPART, kJsBoundarySlot);
    else
      MTXVTRMH(N, A, JA, IA, v, w);
  };
  // z = M^-1 r; false after a failed allocation.
  const auto precondition = [&]() {
    if (ISOLVER == 1) {
      DPDIVXFA(N, z, r, A, IA, NTHRW, ITERINF, IDERROR);
    } else if (IHALFMX == 1) {
      DPZERO(1, N, RSUM.data(), NTHRW, ITERINF, IDERROR);
      SSORAPLYH(z, r, N, A, NP1, NNZ, JA, IA, ZVEC.data(), RSUM.data());
    } else if (P.IPARMODE == 8) {
      P.ssor(z, r, N, A, NNZ, JA, IA, ZVEC.data(), ITERINF, IDERROR);
    } else {
      SSORAPLY(z, r, N, A, NP1, NNZ, JA, IA, ZVEC.data());
    }
    return IDERROR != kApamgAllocFailed;
  };

  // 3-5. The start.
  double BNORM = 0.0, RES = 0.0, RES0 = 0.0, RELRES = 0.0, RELRES0 = 0.0, XNORM = 0.0;
  L2NORMV(BNORM, B, N, NTHRW, ITERINF, IDERROR);
  if (BNORM <= 1e-100) BNORM = 1.0;
  DPCOPY(1, N, r, B, NTHRW, ITERINF, IDERROR);
  L2NORMV(XNORM, X, N, NTHRW, ITERINF, IDERROR);
  if (XNORM <= 1e-100) {
    RES0 = BNORM;
    RELRES0 = 1.0;
    RELRES = 1.0;
    DPDIVXFA(N, X, B, A, IA, NTHRW, ITERINF, IDERROR);
    L2NORMV(XNORM, X, N, NTHRW, ITERINF, IDERROR);
    if (XNORM <= 1e-100) {
      RELRES = 0.0;
    } else {
      product(X, q);
      SAXPYDBL(N, -1.0, q, r, NTHRW, ITERINF, IDERROR);
      L2NORMV(RES, r, N, NTHRW, ITERINF, IDERROR);
      RELRES = RES / BNORM;
    }
  } else {
    product(X, q);
    SAXPYDBL(N, -1.0, q, r, NTHRW, ITERINF, IDERROR);
    L2NORMV(RES, r, N, NTHRW, ITERINF, IDERROR);
    RES0 = RES;
    RELRES = RELRES0 = RES / BNORM;
  }

  int ITOTAL = 0;
  double RELQUASI = RELRES, DELTA = 0.0;
  if (RELRES < TOL && ICNVCRT == 0) {
    // 6. Converged at the start.
    MAXITER = 0;
    printStartLine(ITERINF, RES0, RELRES);
    TOLRRSD = RELRES;
  } else {
    // 7.
    if (ISOLVER == 2 && !allocChecked(ZVEC, N, "CG_SSOR ZVEC", ITERINF, IDERROR)) return failed();
    if (ISOLVER == 2 && IHALFMX == 1 && !allocChecked(RSUM, N, "CG_SSOR RSUM", ITERINF, IDERROR))
      return failed();
    if (ICNVCRT == 1) {
      if (!allocChecked(X0, N, "CG_SSOR X0", ITERINF, IDERROR)) return failed();
      DPCOPY(1, N, X0.data(), X, NTHRW, ITERINF, IDERROR);
    }
    const auto finite = [](double v) { return std::isfinite(v); };

    // 8-13. Cycles of at most MAXIT iterations; a restart begins a new cycle from the true
    // residual with p = z.
    int NRESTART = 0, k = 1;
    double rho = 0.0, rhoOld = 0.0;
    for (;;) {
      if (!precondition()) return failed();
      ++ITOTAL;
      rho = PDOT(N, r, z, NTHRW, ITERINF, IDERROR);
      if (!finite(rho)) {
        IDERROR = 1003;
        break;
      }
      if (k > 1) {
        const double beta = rho / rhoOld;
        SAXPYDBL(N, beta, p, z, NTHRW, ITERINF, IDERROR);
      }
      DPCOPY(1, N, p, z, NTHRW, ITERINF, IDERROR);
      if (cgSsorProbe()) cgSsorProbe()(ITOTAL, k, k > 1);
      product(p, q);
      const double pq = PDOT(N, p, q, NTHRW, ITERINF, IDERROR);
      if (!(std::fabs(pq) >= 1e-300)) {  // also for a pq that is not a number
        IDERROR = 1003;
        break;
      }
      const double alpha = rho / pq;
      SAXPYDBL(N, alpha, p, X, NTHRW, ITERINF, IDERROR);
      SAXPYDBL(N, -alpha, q, r, NTHRW, ITERINF, IDERROR);

      int ISTAT = 0;
      if (!jsConvergenceTest(ICNVCRT, N, IA, BNORM, TOLRCHG, TOL, r, X, X0.data(), RES, RELRES,
                             DELTA, ISTAT, NTHRW, ITERINF, IDERROR))
        return failed();
      if (IDERROR == 1003) break;
      if (ISTAT == 1) {
        RELQUASI = RELRES;
        QRSDCHKCG(ITOTAL, ITERINF, ICNVCRT, N, IHALFMX, BNORM, TOL, A, IA, JA, B, r, X, RES, RELRES,
                  DELTA, ISTAT, NTHRW, IDERROR);
        if (IDERROR == kApamgAllocFailed) return failed();
      } else if (ITERINF == 1) {
        PRTITRHIS(ITOTAL, 2, ICNVCRT, 0.0, 0.0, BNORM, RES0, RELRES0, RELRES, RES, DELTA);
      }
      if (ISTAT >= 300) {
        if (ISTAT == 500 && NRESTART <= 3) {
          ++NRESTART;
          k = 1;
          continue;
        }
        if (ISTAT == 500) IDERROR = 1002;
        break;
      }
      rhoOld = rho;
      if (++k > MAXIT) {
        IDERROR = 1001;
        break;
      }
    }
    // 14.
    TOLRRSD = RELRES;
    if (ICNVCRT == 1) TOLRCHG = DELTA;
  }

  // 15.
  P.end();
  CGERRPR(IDERROR, ITERINF, TOLRRSD, RELQUASI);
  MAXITER = ITOTAL;
}

}  // namespace amg

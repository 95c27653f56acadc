// The Jacobi- and SSOR-preconditioned BiCGStab (ISOLVER 4 and 5): the partition and its kept
// set-up (a tagged record, krylov/jssetup.h), the preconditioner, and the shared BiCGStab
// iteration (krylov/bicgloop.h).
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

// Solves a system by BiCGStab with a Jacobi (ISOLVER 4) or SSOR preconditioner. It prepares the
// partition or takes the kept one, wraps the preconditioner in a callback and hands the iteration
// to BicgLoop. The partition must be settled first, since its IPARMODE selects the SSOR routine.
// TOLRRSD, TOLRCHG and MAXITER are limits on entry and carry results on return.
void BICGSSSR(double* A, int* JA, const int* IA, const int& N, double* X, double* RWRK, double* B,
              double* WORK, double& TOLRRSD, double& TOLRCHG, const int& NNZ, int& MAXITER,
              const int* IU, const int& NSYSW, const int& ISOLVER, const int& ITERINF, int& IDERROR,
              const int& ICNVCRT, const int* NODENO, const int& NTHRW, int* IOPT_) {
  F1<const int> IOPT(IOPT_);
  // Copied because the references are overwritten with results at the end.
  const double TOL = TOLRRSD;
  const int MAXIT = MAXITER;
  const int NP1 = N + 1, IHALFMX = 0;

  // 1. The partition: prepared, or restored from the kept set-up.
  JsSolvePartition P;
  P.IPSETUP = IOPT(3);
  // Values 0 and 1 prepare afresh; 2 and above, such as 3, skip the preparation.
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
      // This form takes no partition, unlike the mode 8 call above.
      SSORAPLY(w, u, N, A, NP1, NNZ, JA, IA, ZVEC.data());
    }
    // Only the allocation code stops the loop here; other codes stay in IDERROR.
    return IDERROR != kApamgAllocFailed;
  };
  // 2-11. The iteration.
  BicgLoop L;
  L.A = A;
  L.JA = JA;
  L.IA = IA;
  L.B = B;
  L.X = X;
  L.N = N;
  L.NTHRW = NTHRW;
  L.ITERINF = ITERINF;
  L.ICNVCRT = ICNVCRT;
  L.MAXIT = MAXIT;
  L.TOL = TOL;
  L.TOLRCHG = TOLRCHG;
  L.RWRK = RWRK;
  L.WORK = WORK;
  L.IDERROR = &IDERROR;
  L.precondition = [&](const double* u, double* w, int) { return precondition(u, w); };
  // Allocating here rather than up front means that a start vector already within tolerance needs
  // neither array.
  L.beforeIteration = [&]() {
    if (ISOLVER == 5 && !allocChecked(ZVEC, N, "BICGSSSR ZVEC", ITERINF, IDERROR)) return false;
    if (ICNVCRT == 1) {
      if (!allocChecked(X0, N, "BICGSSSR X0", ITERINF, IDERROR)) return false;
      L.X0 = X0.data();
    }
    return true;
  };
  // Leaves before the result writes below, so no residual or pass count is stored from a failed
  // run.
  if (!L.run()) return failed();
  // With no pass begun, DELTA is still its initial 0 and would wipe out the caller's tolerance.
  if (ICNVCRT == 1 && L.COUNT > 0) TOLRCHG = L.DELTA;

  // 12.
  TOLRRSD = L.RELRES;
  P.end();
  BICGERRPR(IDERROR, ITERINF, L.RELRES, L.RELRESQ);
  MAXITER = L.COUNT;
}

}  // namespace amg

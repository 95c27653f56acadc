// Solver interfaces.
#include "front/interfaces.h"

#include "front/alloc.h"
#include "krylov/drivers.h"

namespace amg {

// Connects the solver entry to the iterative drivers in the table from amgDrivers(). A routine
// here first zeroes its status word, then obtains double work arrays where its drivers need them,
// and last forwards its arguments to the one driver that ISOLVER and IPREC select. A failed
// allocation returns before any driver runs. The work arrays are locals, so nothing in them
// carries over to the next call. The stand-alone test takes neither B nor X and chooses by IPREC
// alone.
void CGINTERBK(double* B, double* X, double* A, double& TOLRRSD, double& TOLRCHG, int* JA,
               const int* IA, const int* IU, int& MAXITER, const int& NP1, const int& NNZ,
               const int& N, const int& ISOLVER, const int& IPREC, const int* IDNGTV,
               const int& IAMGPW, const int& IHALFMX, const int& NSYSW, const int& IDFSTR,
               const int& IDFP2W, const int& IHIERBK, const int& IDFCLS, const int& ISETP1,
               const int& ISETP3, const int& ISETP4, int& ICYCP1, const int& ISETP2,
               const int& ITERINF, float& REVLOPW, const int& ICNVCRT, int& IDERROR,
               const int* NODENO, const int& NTHRW, const int& NSYSPAR, const int& NROWPAR1,
               const int& NROWPAR2, const int& NROWPAR3, int* IOPT) {
  // Cleared before the allocations, because allocChecked and the drivers receive IDERROR to report
  // through and a code from an earlier call must not survive. An ISOLVER outside 1 to 3 matches no
  // branch below and leaves it 0.
  IDERROR = 0;
  Alloc1<double> RWRK, ZWRK, PWRK, QWRK;
  constexpr const char* kLabel = "CGINTERBK RWRK ZWRK PWRK QWRK";
  // The list holds addresses, so the loop fills the four locals themselves and not copies. The
  // first failure ends the call; all four share one label.
  for (Alloc1<double>* w : {&RWRK, &ZWRK, &PWRK, &QWRK})
    if (!allocChecked(*w, N, kLabel, ITERINF, IDERROR)) return;

  const AmgDrivers& D = amgDrivers();
  // Both codes go to one driver, which also receives ISOLVER. IPREC has no influence on this
  // branch.
  if (ISOLVER == 1 || ISOLVER == 2)
    D.CG_SSOR(B, X, A, TOLRRSD, TOLRCHG, JA, IA, IU, MAXITER, NP1, NNZ, N, IHALFMX, NSYSW, ISOLVER,
              ITERINF, IDERROR, ICNVCRT, NODENO, NTHRW, RWRK.data(), ZWRK.data(), PWRK.data(),
              QWRK.data(), IOPT);
  if (ISOLVER == 3) {
    // Only 2 selects double; 0 or 1, say, goes to the single driver. A, B, X and the work vectors
    // stay double in both. The argument lists differ: IHIERBK goes to the single driver only, and
    // ISOLVER stands just before IOPT in one call and after NSYSW in the other, so keep the two
    // orders apart when editing.
    if (IPREC == 2)
      D.ACG_DBLBK(B, X, A, TOLRRSD, TOLRCHG, JA, IA, IU, MAXITER, NP1, NNZ, N, IDNGTV, IAMGPW,
                  IHALFMX, NSYSW, IDFSTR, IDFP2W, IDFCLS, ISETP1, ISETP3, ISETP4, ICYCP1, ISETP2,
                  ITERINF, REVLOPW, IDERROR, ICNVCRT, NODENO, NTHRW, NSYSPAR, NROWPAR1, NROWPAR2,
                  NROWPAR3, RWRK.data(), ZWRK.data(), PWRK.data(), QWRK.data(), ISOLVER, IOPT);
    else
      D.ACG_SGLBK(B, X, A, TOLRRSD, TOLRCHG, JA, IA, IU, MAXITER, NP1, NNZ, N, IDNGTV, IAMGPW,
                  IHALFMX, NSYSW, ISOLVER, IDFSTR, IDFP2W, IHIERBK, IDFCLS, ISETP1, ISETP3, ISETP4,
                  ICYCP1, ISETP2, ITERINF, REVLOPW, IDERROR, ICNVCRT, NODENO, NTHRW, NSYSPAR,
                  NROWPAR1, NROWPAR2, NROWPAR3, RWRK.data(), ZWRK.data(), PWRK.data(), QWRK.data(),
                  IOPT);
  }
}

// Takes the same steps as CGINTERBK for codes 4 to 6, but its drivers expect the matrix first and
// B after RWRK, and get neither NP1 nor IHALFMX.
void BICGSTABINTER(double* B, double* X, double* A, double& TOLRRSD, double& TOLRCHG, int* JA,
                   const int* IA, const int* IU, int& MAXITER, const int& NNZ, const int& N,
                   const int& ISOLVER, const int& IPREC, const int* IDNGTV, const int& IAMGPW,
                   const int& NSYSW, const int& IDFSTR, const int& IDFP2W, const int& IHIERBK,
                   const int& IDFCLS, const int& ISETP1, const int& ISETP3, const int& ISETP4,
                   int& ICYCP1, const int& ISETP2, const int& ITERINF, float& REVLOPW,
                   const int& ICNVCRT, int& IDERROR, const int* NODENO, const int& NTHRW,
                   const int& NSYSPAR, const int& NROWPAR1, const int& NROWPAR2,
                   const int& NROWPAR3, int* IOPT) {
  IDERROR = 0;
  Alloc1<double> RWRK;
  Alloc2<double> WORK;
  if (!allocChecked(RWRK, N, "BICGSTABINTER RWRK", ITERINF, IDERROR)) return;
  // One block of six columns: with N = 1000 it holds 6000 doubles beside the 1000 of RWRK.
  if (!allocChecked(WORK, N, 6, "BICGSTABINTER WORK", ITERINF, IDERROR)) return;

  const AmgDrivers& D = amgDrivers();
  if (ISOLVER == 4 || ISOLVER == 5)
    D.BICGSSSR(A, JA, IA, N, X, RWRK.data(), B, WORK.data(), TOLRRSD, TOLRCHG, NNZ, MAXITER, IU,
               NSYSW, ISOLVER, ITERINF, IDERROR, ICNVCRT, NODENO, NTHRW, IOPT);
  if (ISOLVER == 6) {
    if (IPREC == 2)
      D.ABICGSDBLBK(A, JA, IA, N, X, RWRK.data(), B, WORK.data(), TOLRRSD, TOLRCHG, NNZ, MAXITER,
                    IU, IDNGTV, IAMGPW, NSYSW, IDFSTR, IDFP2W, IDFCLS, ISETP1, ISETP3, ISETP4,
                    ICYCP1, ISETP2, ITERINF, REVLOPW, IDERROR, ICNVCRT, NODENO, NTHRW, NSYSPAR,
                    NROWPAR1, NROWPAR2, NROWPAR3, ISOLVER, IOPT);
    else
      D.ABICGSSGLBK(A, JA, IA, N, X, RWRK.data(), B, WORK.data(), TOLRRSD, TOLRCHG, NNZ, MAXITER,
                    IU, IDNGTV, IAMGPW, NSYSW, ISOLVER, IDFSTR, IDFP2W, IHIERBK, IDFCLS, ISETP1,
                    ISETP3, ISETP4, ICYCP1, ISETP2, ITERINF, REVLOPW, IDERROR, ICNVCRT, NODENO,
                    NTHRW, NSYSPAR, NROWPAR1, NROWPAR2, NROWPAR3, IOPT);
  }
}

void AMGSTDINTER(double* A, int* JA, const int* IA, const int* IU, const int& NP1, const int& NNZ,
                 const int& N, const int& ISOLVER, const int& IPREC, const int* IDNGTV,
                 const int& IAMGPW, const int& IHALFMX, const int& NSYSW, const int& IDFSTR,
                 const int& IDFP2W, const int& IHIERBK, const int& IDFCLS, const int& ISETP1,
                 const int& ISETP3, const int& ISETP4, int& ICYCP1, const int& ISETP2,
                 const int& ITERINF, float& REVLOPW, const int& ICNVCRT, int& ITSTCOD,
                 const int* NODENO, const int& NTHRW, const int& NSYSPAR, const int& NROWPAR1,
                 const int& NROWPAR2, const int& NROWPAR3, int* IOPT) {
  // The test reports through its own status word; this routine has no IDERROR.
  ITSTCOD = 0;
  const AmgDrivers& D = amgDrivers();
  if (IPREC == 2)
    D.DAMGSTDALONE(A, JA, IA, IU, NP1, NNZ, N, IDNGTV, IAMGPW, IHALFMX, NSYSW, IDFSTR, IDFP2W,
                   IDFCLS, ISETP1, ISETP3, ISETP4, ICYCP1, ISETP2, ITERINF, REVLOPW, ITSTCOD,
                   ICNVCRT, NODENO, NTHRW, NSYSPAR, NROWPAR1, NROWPAR2, NROWPAR3, ISOLVER, IOPT);
  else
    D.SAMGSTDALONE(A, JA, IA, IU, NP1, NNZ, N, IDNGTV, IAMGPW, IHALFMX, NSYSW, IDFSTR, IDFP2W,
                   IHIERBK, IDFCLS, ISETP1, ISETP3, ISETP4, ICYCP1, ISETP2, ITERINF, REVLOPW,
                   ITSTCOD, ICNVCRT, NODENO, NTHRW, NSYSPAR, NROWPAR1, NROWPAR2, NROWPAR3, ISOLVER,
                   IOPT);
}

}  // namespace amg

// The AMG-preconditioned BiCGStab (ISOLVER 6) of both precision families: ABICGSDBLBK with a
// double-precision hierarchy, ABICGSSGLBK with a single-precision one (declared with the other
// drivers in krylov/drivers.h). One driver over the hierarchy's value type T: the hierarchy's
// part (set-up chain, keep/restore, preconditioner, release) is the AMG-CG drivers'
// AmgHierarchyRun, the iteration is the BiCGStab loop of the Jacobi/SSOR BiCGStab.
//
// Explicit family branches: the routines of the hierarchy and its preconditioner table
// (amgPrecForm), NSYSTH (min(NSYSW, NTHRW) for double, 1 for single), IHIERBK (single only),
// the saved adaptation value, the advice routine and the labels.
//
// Beyond the plain method (see krylov/bicgloop.h for the iteration's): ISETSTOP 300 gives 604
// also after a restore, with TOLRRSD and MAXITER returned unchanged; the record's tag names the
// solver, so an AMG-CG record is not restored here (505, MAXITER 0, no report); after a set-up
// that built the whole-matrix partition (MVMODE 8) the finish releases it with the hierarchy;
// the advice of a raised REVLOPT follows the first preconditioner application of the solve.
#include <omp.h>

#include <algorithm>
#include <climits>
#include <string>
#include <type_traits>

#include "amg/apamg.h"
#include "front/alloc.h"
#include "front/context.h"
#include "front/reports.h"
#include "front/threads.h"
#include "kernels/copy.h"
#include "krylov/acg.h"
#include "krylov/bicgloop.h"
#include "krylov/drivers.h"

namespace amg {
namespace {

constexpr int kSetupStopped = 300;  // ISETSTOP: the only component is not fit for AMG
constexpr int kNotSuitable = 604;

template <class T>
class AbicgsDriver : AmgHierarchyRun<T> {
 public:
  AbicgsDriver(const AcgArgs& a, double* WORK)
      : AmgHierarchyRun<T>(a, amgDriverName<T>(6), amgSavedAdaptation<T>(6)),
        a_(a),
        WORK_(WORK),
        IDERROR(*a.IDERROR) {}
  void run();

 private:
  using AmgHierarchyRun<T>::W;
  using AmgHierarchyRun<T>::CPLXA;
  using AmgHierarchyRun<T>::CPLXB;
  const AcgArgs& a_;
  double* WORK_;
  int& IDERROR;
};

template <class T>
void AbicgsDriver<T>::run() {
  const AcgArgs& a = a_;
  const int IPSETUP = a.IOPT[2];
  // 1. Nested parallelism on for the call, the caller's settings again at its end.
  const OmpStateGuard nested;
  omp_set_max_active_levels(INT_MAX);
  W.NSYSTH = std::is_same_v<T, float> ? 1 : std::min(a.NSYSW, a.NTHRW);
  W.MVMODE = 1;
  T ADAPTW = amgSavedAdaptation<T>(6);  // the set-up's working copy
  const T ADAPTM = ADAPTW;          // the advice routine's (not read)
  // 2.
  Alloc1<double> X0;
  if (a.ICNVCRT == 1) {
    if (!allocChecked(X0, a.N, std::string(amgDriverName<T>(6)) + " X0", a.ITERINF, IDERROR))
      return this->failed();
    DPCOPY(1, a.N, X0.data(), a.X, a.NTHRW, a.ITERINF, IDERROR);
  }
  // 3. The set-up (skipped for a restore).
  if (IPSETUP != 2 && IPSETUP != 3 && !this->setUp(ADAPTW)) return this->failed();
  // 4.
  const int setupStatus = IDERROR;
  if (!this->keepOrRestore()) {
    if (IDERROR == 505) *a.MAXITER = 0;
    return this->failed();
  }
  IDERROR = setupStatus;

  // 6. A refused set-up: no iteration.
  const bool stopped = W.ISETSTOP == kSetupStopped;
  BicgLoop L;
  if (stopped) {
    IDERROR = kNotSuitable;
  } else {
    // 7-12.
    L.A = a.A;
    L.JA = a.JA;
    L.IA = a.IA;
    L.B = a.B;
    L.X = a.X;
    L.N = a.N;
    L.NTHRW = a.NTHRW;
    L.ITERINF = a.ITERINF;
    L.ICNVCRT = a.ICNVCRT;
    L.MAXIT = *a.MAXITER;
    L.TOL = *a.TOLRRSD;
    L.TOLRCHG = *a.TOLRCHG;
    L.RWRK = a.RWRK;
    L.WORK = WORK_;
    L.X0 = X0.data();
    L.IDFP2W = a.IDFP2W;
    L.CPLXB = double(CPLXB);
    L.CPLXA = double(CPLXA);
    L.IDERROR = &IDERROR;
    bool advised = false;
    L.precondition = [&](const double* u, double* w, int) {
      if (!this->precondition(w, u)) return false;
      if (!advised && IDERROR > 0) {
        if constexpr (std::is_same_v<T, float>)
          SREVLMSG(ADAPTM, amgSavedAdaptation<T>(6), float(a.ISETP2), float(a.ISETP2), IDERROR,
                   a.ITERINF);
        else
          DREVLMSG(ADAPTM, amgSavedAdaptation<T>(6), double(a.ISETP2), double(a.ISETP2), IDERROR,
                   a.ITERINF);
      }
      advised = true;
      return true;
    };
    if (!L.run()) return this->failed();
  }

  // 13.
  this->finish();
  if (!stopped) {
    if (a.ICNVCRT == 1) *a.TOLRCHG = L.DELTA;
    *a.TOLRRSD = L.RELRES;
    *a.MAXITER = L.COUNT;
  }
  *a.REVLOPW = a.IDFP2W != 0 ? float(CPLXA) : float(CPLXB);
  if (IDERROR == 1) IDERROR = -1001;
  ABICGERRPR(IDERROR, a.ITERINF, stopped ? *a.TOLRRSD : L.RELRES, L.RELRESQ, *a.REVLOPW);
}

}  // namespace

void ABICGSDBLBK(double* A, int* JA, const int* IA, const int& N, double* X, double* RWRK,
                 double* B, double* WORK, double& TOLRRSD, double& TOLRCHG, const int& NNZ,
                 int& MAXITER, const int* IU, const int* IDNGTV, const int& IAMGPW,
                 const int& NSYSW, const int& IDFSTR, const int& IDFP2W, const int& IDFCLS,
                 const int& ISETP1, const int& ISETP3, const int& ISETP4, int& ICYCP1,
                 const int& ISETP2, const int& ITERINF, float& REVLOPW, int& IDERROR,
                 const int& ICNVCRT, const int* NODENO, const int& NTHRW, const int& NSYSPAR,
                 const int& NROWPAR1, const int& NROWPAR2, const int& NROWPAR3,
                 const int& /*ISOLVER*/, int* IOPT) {
  // Full rows (BMUX), no IHIERBK; the record's tag and the preconditioner table name the solver 6.
  const AcgArgs a{B,        X,        A,       &TOLRRSD, &TOLRCHG, JA,       IA,
                  IU,       &MAXITER, NNZ,     N,        IDNGTV,   IAMGPW,   0,
                  NSYSW,    6,        IDFSTR,  IDFP2W,   0,        IDFCLS,   ISETP1,
                  ISETP3,   ISETP4,   &ICYCP1, ISETP2,   ITERINF,  &REVLOPW, &IDERROR,
                  ICNVCRT,  NODENO,   NTHRW,   NSYSPAR,  NROWPAR1, NROWPAR2, NROWPAR3,
                  RWRK,     nullptr,  nullptr, nullptr,  IOPT};
  AbicgsDriver<double>(a, WORK).run();
}

void ABICGSSGLBK(double* A, int* JA, const int* IA, const int& N, double* X, double* RWRK,
                 double* B, double* WORK, double& TOLRRSD, double& TOLRCHG, const int& NNZ,
                 int& MAXITER, const int* IU, const int* IDNGTV, const int& IAMGPW,
                 const int& NSYSW, const int& /*ISOLVER*/, const int& IDFSTR, const int& IDFP2W,
                 const int& IHIERBK, const int& IDFCLS, const int& ISETP1, const int& ISETP3,
                 const int& ISETP4, int& ICYCP1, const int& ISETP2, const int& ITERINF,
                 float& REVLOPW, int& IDERROR, const int& ICNVCRT, const int* NODENO,
                 const int& NTHRW, const int& NSYSPAR, const int& NROWPAR1, const int& NROWPAR2,
                 const int& NROWPAR3, int* IOPT) {
  const AcgArgs a{B,        X,        A,       &TOLRRSD, &TOLRCHG, JA,       IA,
                  IU,       &MAXITER, NNZ,     N,        IDNGTV,   IAMGPW,   0,
                  NSYSW,    6,        IDFSTR,  IDFP2W,   IHIERBK,  IDFCLS,   ISETP1,
                  ISETP3,   ISETP4,   &ICYCP1, ISETP2,   ITERINF,  &REVLOPW, &IDERROR,
                  ICNVCRT,  NODENO,   NTHRW,   NSYSPAR,  NROWPAR1, NROWPAR2, NROWPAR3,
                  RWRK,     nullptr,  nullptr, nullptr,  IOPT};
  AbicgsDriver<float>(a, WORK).run();
}

}  // namespace amg

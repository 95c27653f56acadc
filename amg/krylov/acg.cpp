// The AMG-preconditioned conjugate gradients (ISOLVER 3) of both precision families.
#include "krylov/acg.h"

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>

#include "amg/apamg.h"
#include "cycle/dprecond.h"
#include "cycle/papply1d.h"
#include "cycle/pdo.h"
#include "cycle/sapply.h"
#include "front/alloc.h"
#include "front/context.h"
#include "front/release.h"
#include "front/reports.h"
#include "front/savset.h"
#include "front/screen.h"
#include "front/threads.h"
#include "kernels/copy.h"
#include "kernels/mtxvtr.h"
#include "kernels/norms.h"
#include "kernels/reorder.h"
#include "kernels/sizecheck.h"
#include "kernels/vector.h"
#include "krylov/cnvtest.h"
#include "krylov/drivers.h"
#include "krylov/jssetup.h"
#include "krylov/rsdchk.h"
#include "partitions/storage.h"
#include "setup/prec.h"
#include "setup/setupamg.h"
#include "setup/storage.h"
#include "unitio/fview.h"

namespace amg {

// One static per T, so the float and double families have separate seams. The reference lets
// AcgSeamsGuard swap the whole set in and back, which changes every later solve of that family,
// not just one driver object. The template body lives in this source file, hence the explicit
// instantiations below.
template <class T>
AcgSeams<T>& acgSeams() {
  static AcgSeams<T> seams;
  return seams;
}
template AcgSeams<float>& acgSeams<float>();
template AcgSeams<double>& acgSeams<double>();

namespace {

// Passed to ALLCAMGPRE when the arrays are allocated and to the set-up as NLEVMX, so both work
// from one value. Change it here only, or the two would disagree.
constexpr int kEstimateCapacity = 20;  // ESTR/ESDP entries of the set-up
constexpr int kSetupStopped = 300;     // ISETSTOP: the only component is not fit for AMG
constexpr int kNotSuitable = 604;

// The whole-matrix partition and the boundary block of the partition-parallel product.
void releaseWholeMatrixPartition() {
  JsGraphGroup& G = amgContext().JSGRAPH;
  for (ArrayBase* a : std::initializer_list<ArrayBase*>{&G.NGP, &G.IDGPF, &G.IDGPL, &G.ABKCG,
                                                         &G.JABKCG, &G.IABKCG, &G.IDABKCG,
                                                         &G.ILBKSCG})
    a->release();
  // Reset with the arrays, so the group does not keep a nonzero NBKCG beside released storage.
  G.NBKCG = 0;
}

// Every AMG hierarchy, the whole-matrix partition and the records of kept set-ups.
void releaseKeptSetUps() {
  releaseKeptJsSetup();
  releaseWholeMatrixPartition();
  releaseAmgRecord();
  SFREEAMG();
  DFREEAMG();
}

// Inherits privately and adds the iteration to the hierarchy's part of the solve. It holds
// references into the caller's AcgArgs, so that record must outlive the driver; the two entry
// points keep it as a local for that reason.
template <class T>
class AcgDriver : AmgHierarchyRun<T> {
 public:
  explicit AcgDriver(const AcgArgs& a)
      : AmgHierarchyRun<T>(a, amgDriverName<T>(3), amgSavedAdaptation<T>(3)),
        a_(a),
        IDERROR(*a.IDERROR) {}
  void run();

 private:
  using AmgHierarchyRun<T>::W;
  using AmgHierarchyRun<T>::CPLXA;
  using AmgHierarchyRun<T>::CPLXB;
  using AmgHierarchyRun<T>::failed;
  // The base class has private members of the same names. These are the driver's own references to
  // the same objects, so a status written by either side is seen by both.
  const AcgArgs& a_;
  int& IDERROR;
  Alloc1<double> X0;

  void product(const double* v, double* q);
};

}  // namespace

// Returns false when the call has to end, with the reason in IDERROR. On true, IDERROR may still
// be 1 or 604, which run() has to carry past keepOrRestore.
template <class T>
bool AmgHierarchyRun<T>::setUp(T& ADAPTW) {
  const AcgArgs& a = a_;
  std::array<int, 6> NNZC{}, NPOSC{}, LENA{}, LENR{};
  std::array<int, 6>& NEQ = W.NEQ;
  // A set-up kept by an earlier solve (of either family, or of the Jacobi/SSOR solvers, whose
  // partition lists the set-up may rebuild) is replaced by this one.
  releaseKeptSetUps();
  // 3-6. The size check (the one-component flag: 0 for the double family, IHIERBK for
  // single), the hierarchy arrays, the rows grouped by component for the coupled sweeps, the
  // partition arrays.
  const std::string label = std::string(name_) + " ILOEND IUPSTR";
  // The record stores label.c_str(), so label must stay alive until prepareSetup returns. Grouping
  // needs both several components and a positive IAMGPW: NSYSW 2 with IAMGPW 1 groups the rows,
  // while NSYSW 1 or IAMGPW 0 skips it.
  const SetupPrepArgs prep{a.A,      a.JA,      a.IA,
                           a.IU,     a.NNZ,     a.N,
                           a.NSYSW,  a.IAMGPW,  a.IDFP2W,
                           std::is_same_v<T, float> ? a.IHIERBK : 0,
                           a.NTHRW,  a.ITERINF, a.IOPT,
                           a.NSYSW >= 2 && a.IAMGPW > 0, label.c_str()};
  if (!prepareSetup<T>(prep, NEQ, NNZC, NPOSC, LENA, LENR, IDERROR)) return false;
  // 7. The set-up.
  AcgSetupStep<T> s;
  s.a = &a;
  s.NNZC = NNZC;
  s.NPOSC = NPOSC;
  s.NNZT = LENA;
  s.NROWT = LENR;
  s.W = &W;
  s.CPLXA = &CPLXA;
  s.CPLXB = &CPLXB;
  s.ADAPT = &ADAPT_;
  s.ADAPTW = &ADAPTW;
  // Cleared before the step because a set-up installed through the seam may not write it; run()
  // would otherwise read whatever was there and could take the no-iteration branch.
  W.ISETSTOP = 0;
  if (acgSeams<T>().setup)
    acgSeams<T>().setup(s);
  else
    acgSetup<T>(s);
  // Read after the step because the set-up can regrow the arrays. The serial single-precision
  // applier is given these sizes of the first component.
  W.NNZT1 = s.NNZT[0];
  W.NROWT1 = s.NROWT[0];
  if (IDERROR == kApamgAllocFailed) return false;
  // Any other status besides the warning 1 and 604 ends the call with the arrays released.
  if (IDERROR > 1 && IDERROR != kNotSuitable) {
    // Reached by statuses such as 2 or 505. Status 1 goes on to iterate, and 604 goes on so that
    // keepOrRestore can also store a hierarchy whose solve stops before iterating.
    releaseKeptSetUps();
    *a.MAXITER = 0;
    return false;
  }
  return true;
}

// 8. Keep or restore; the record's tag names this solve.
template <class T>
bool AmgHierarchyRun<T>::keepOrRestore() {
  const AcgArgs& a = a_;
  // The family is part of the tag (1 for single, 2 for double) along with the sizes and thread
  // count, so a record can be told apart from one made by a solve of another shape.
  const AmgRecordTag tag{a.ISOLVER, std::is_same_v<T, float> ? 1 : 2, a.IHIERBK, a.N, a.NNZ,
                         a.NSYSW, a.NTHRW};
  if constexpr (std::is_same_v<T, float>)
    SPRPSETUP(W, CPLXA, CPLXB, a.ITERINF, IDERROR, a.IOPT, tag);
  else
    DPRPSETUP(W, CPLXA, CPLXB, a.ITERINF, IDERROR, a.IOPT, tag);
  // True only when this call stored a record, which is IOPT(3) equal to 1. After a restore it
  // stays false, so failed() leaves the earlier solve's record in place.
  savedHere_ = a.IOPT[2] == 1 && IDERROR != kApamgAllocFailed;
  return IDERROR != kApamgAllocFailed && IDERROR != 505;
}

// q := A v by the storage and the set-up's matrix-vector mode.
template <class T>
void AcgDriver<T>::product(const double* v, double* q) {
  const AcgArgs& a = a_;
  if (a.IHALFMX != 1) {
    MTXVTRMLT(a.N, a.A, a.JA, a.IA, v, q, a.NTHRW);
    return;
  }
  // The storage with IHALFMX 1 gets a cleared q before either product below, while the product
  // above is handed q as it is. Keep this step ahead of both calls.
  DPZERO(1, a.N, q, a.NTHRW, a.ITERINF, IDERROR);
  // Mode 8 works with the partition the set-up built, and finish() may release it. No product may
  // therefore follow finish().
  if (W.MVMODE == 8)
    MTXVTRM_P8(a.N, a.A, a.JA, a.IA, v, q, W.NPART);
  else
    MTXVTRMH(a.N, a.A, a.JA, a.IA, v, q);
}

// Returns a reference into the context, so what the set-up writes through it is still there for
// the next solve. Each pair of family and solver has its own slot; an ISOLVER other than 6 gets
// the conjugate gradient one.
template <class T>
T& amgSavedAdaptation(int ISOLVER) {
  SavedAdaptation& S = amgContext().ADAPT;
  if constexpr (std::is_same_v<T, float>)
    return ISOLVER == 6 ? S.ABICGSSGLBK : S.ACG_SGLBK;
  else
    return ISOLVER == 6 ? S.ABICGSDBLBK : S.ACG_DBLBK;
}
template float& amgSavedAdaptation<float>(int);
template double& amgSavedAdaptation<double>(int);

template <class T>
const char* amgDriverName(int ISOLVER) {
  if constexpr (std::is_same_v<T, float>)
    return ISOLVER == 6 ? "ABICGSSGLBK" : "ACG_SGLBK";
  else
    return ISOLVER == 6 ? "ABICGSDBLBK" : "ACG_DBLBK";
}
template const char* amgDriverName<float>(int);
template const char* amgDriverName<double>(int);

// For the single family with ISOLVER 3 and 4 parts, 3 components give kSingleBlock and 1 component
// gives kSingleOne; with 1 part both give kSingleSerial. With ISOLVER 6, 3 components on 4 parts
// give kSingleSerial, but 1 component still gives kSingleOne.
template <class T>
AmgPrecForm amgPrecForm(int ISOLVER, int NSYSW, int NPART) {
  const bool parallel = NPART >= 2;
  if constexpr (std::is_same_v<T, double>) {
    return parallel ? AmgPrecForm::kDoubleParallel : AmgPrecForm::kDoubleSerial;
  } else {
    if (!parallel) return AmgPrecForm::kSingleSerial;
    if (NSYSW == 1) return AmgPrecForm::kSingleOne;
    // The BiCGStab applies several components one after the other, on every thread count.
    return ISOLVER == 6 ? AmgPrecForm::kSingleSerial : AmgPrecForm::kSingleBlock;
  }
}
template AmgPrecForm amgPrecForm<float>(int, int, int);
template AmgPrecForm amgPrecForm<double>(int, int, int);

// z := M^-1 r; false after a failed allocation.
template <class T>
bool AmgHierarchyRun<T>::precondition(double* z, const double* r) {
  const AcgArgs& a = a_;
  const AmgSetupWords& w = W;
  const std::array<int, 6>& n = w.NEQ;
  const std::array<int, 6>& f = w.NNZB;
  const std::array<int, 6>& s = w.ISTUP;
  const std::array<int, 6>& lu = w.LUFLAG;
  const std::array<int, 6>& nl = w.NLEV;
  const std::array<int, 6>& mp = w.IMAPOFF;
  // The words both partition-parallel appliers of the single family take from the call.
  const auto common = [&](auto& p) {
    p.NSYS = a.NSYSW;
    p.ITRANS = a.IDFCLS;
    p.NTHREAD = a.NTHRW;
    p.NPART = w.NPLEV;
    p.NLVPT = w.LVPART;
    p.NPARMIN = a.NROWPAR1;
    p.NBNDSER = a.NROWPAR2;
    p.NRSTMIN = a.NROWPAR3;
    p.ITERINF = a.ITERINF;
    p.IDERROR = &IDERROR;
  };
  // Worked out again at each application from the words in W, so a restored hierarchy is applied
  // by its own part count without further bookkeeping.
  const AmgPrecForm form = amgPrecForm<T>(a.ISOLVER, a.NSYSW, w.NPART);
  switch (form) {
    case AmgPrecForm::kDoubleParallel: {
      // w is read-only here, so the call gets a local copy; anything it writes to that argument is
      // dropped and the next application starts from the same word.
      int NTHXTR = w.NTHXTR;
      DPAMGINTRPDO(a.A, a.IA, a.JA, z, r, a.N, n[0], n[1], n[2], n[3], n[4], n[5], f[0], f[1],
                   f[2], f[3], f[4], f[5], s[0], s[1], s[2], s[3], s[4], s[5], lu[0], lu[1],
                   lu[2], lu[3], lu[4], lu[5], nl[0], nl[1], nl[2], nl[3], nl[4], nl[5], mp[0],
                   mp[1], mp[2], mp[3], mp[4], mp[5], a.IHALFMX, a.IDNGTV, a.IAMGPW, a.NSYSW,
                   *a.ICYCP1, a.IDFCLS, a.NTHRW, w.NLEFT, w.NPLEV, w.NSYSTH, w.NTEAMR, w.NTHSTD,
                   NTHXTR, w.LVPART, a.NROWPAR1, a.NROWPAR2, a.NROWPAR3, a.ITERINF, IDERROR);
      break;
    }
    case AmgPrecForm::kDoubleSerial:
      DPAMGINTR(a.A, a.IA, a.JA, z, r, a.N, n[0], n[1], n[2], n[3], n[4], n[5], f[0], f[1], f[2],
                f[3], f[4], f[5], s[0], s[1], s[2], s[3], s[4], s[5], lu[0], lu[1], lu[2], lu[3],
                lu[4], lu[5], nl[0], nl[1], nl[2], nl[3], nl[4], nl[5], mp[0], mp[1], mp[2], mp[3],
                mp[4], mp[5], a.IHALFMX, a.IDNGTV, a.IAMGPW, a.NSYSW, *a.ICYCP1, a.IDFCLS,
                a.NTHRW, a.ITERINF, IDERROR);
      break;
    case AmgPrecForm::kSingleBlock: {
      PdoArgs p;
      // This W is the applier's output vector z, unrelated to the set-up words held in the member
      // W.
      p.W = z;
      p.R = r;
      p.NROW = n;
      p.NNZ = f;
      p.ISTUP = s;
      p.LUFLAG = lu;
      p.NLEV = nl;
      p.MAPOFF = mp;
      p.ISIGN = a.IDNGTV;
      p.IAMGPRE = a.IAMGPW;
      common(p);
      p.NTHL = w.NLEFT;
      p.NTH1 = w.NSYSTH;
      p.NTH2 = w.NTEAMR;
      p.NTHG = w.NTHSTD;
      p.NTHM = w.NTHXTR;
      SPAMGINTRPDO(p);
      break;
    }
    case AmgPrecForm::kSingleOne: {
      // One component with partitions: its partition-parallel applier, in the mode of the
      // hierarchy's form.
      Apply1dpArgs p = component1ApplyArgs();
      p.A = a.A;
      p.IA = a.IA;
      p.JA = a.JA;
      p.X = z;
      p.B = r;
      p.NROW1 = n[0];
      p.KSTAT = s[0];
      p.LUFLAG = lu[0];
      p.NLEV = nl[0];
      p.MAPOFF = mp[0];
      p.IHALFMX = a.IHALFMX;
      p.I1DFORM = a.IHIERBK;
      common(p);
      SPAMGINTR1DP(p);
      break;
    }
    case AmgPrecForm::kSingleSerial:
      SPAMGINTR(a.A, a.IA, a.JA, z, r, a.N, n[0], n[1], n[2], n[3], n[4], n[5], w.NROWT1, w.NNZT1,
                f[0], f[1], f[2], f[3], f[4], f[5], s[0], s[1], s[2], s[3], s[4], s[5], lu[0],
                lu[1], lu[2], lu[3], lu[4], lu[5], nl[0], nl[1], nl[2], nl[3], nl[4], nl[5], mp[0],
                mp[1], mp[2], mp[3], mp[4], mp[5], a.IHALFMX, a.IDNGTV, a.IAMGPW, a.NSYSW,
                *a.ICYCP1, a.IDFCLS, a.NTHRW, a.IHIERBK, a.ISOLVER, a.ITERINF, IDERROR);
      break;
  }
  // Checked before the probe runs, so onPrecondition sees z only after an application that did not
  // fail to allocate. A change it makes to z flows into rho and the new direction.
  if (IDERROR == kApamgAllocFailed) return false;
  if (acgSeams<T>().onPrecondition) acgSeams<T>().onPrecondition(form, z, a.N);
  return true;
}

// With IOPT(3) equal to 1 or 2 nothing is released, which leaves the hierarchy available to a
// later restoring call. The partition goes only after the hierarchy, and only for the modes that
// use it.
template <class T>
void AmgHierarchyRun<T>::finish() {
  if (a_.IOPT[2] == 0 || a_.IOPT[2] == 3) {
    freeAfterSolve<T>(a_.IOPT[2]);
    if (W.MVMODE >= 8) releaseWholeMatrixPartition();
  }
}

template <class T>
void AmgHierarchyRun<T>::failed() {
  if (savedHere_) releaseAmgRecord();
}

template class AmgHierarchyRun<float>;
template class AmgHierarchyRun<double>;

namespace {

template <class T>
void AcgDriver<T>::run() {
  const AcgArgs& a = a_;
  F1<const int> IOPT(a.IOPT);
  // Nested parallelism on for the call, the caller's settings again at its end.
  const OmpStateGuard nested;
  // The guard above must be constructed first, so that it records the caller's value rather than
  // this one.
  omp_set_max_active_levels(INT_MAX);
  // 1.
  const double TAU = *a.TOLRRSD;
  // The limit and TAU are copied now because MAXITER and TOLRRSD double as outputs: TOLRRSD is
  // already overwritten by the starting residual, long before the last convergence test.
  const int L = *a.MAXITER;
  // Becomes 1 as soon as one component has a positive IDNGTV. It selects the residual check after
  // convergence and turns on the periodic reset of the direction.
  int NEG = 0;
  for (int k = 1; k <= a.NSYSW; ++k)
    if (a.IDNGTV[k - 1] > 0) NEG = 1;
  // Needed before setUp, which hands it on as the first team size: 3 components on 8 threads give
  // 3, and 3 components on 2 threads give 2.
  W.NSYSTH = std::min(a.NSYSW, a.NTHRW);
  W.MVMODE = 1;
  // The set-up receives both the saved value and this copy, and may change either; changes to the
  // copy end with the call.
  T ADAPTW = amgSavedAdaptation<T>(3);
  int iter = 0;
  double EPS = 0.0, EPSQ = 0.0, DELTA = 0.0, RNRM = 0.0;

  // 2-7. The set-up (skipped for a restore).
  if (IOPT(3) != 2 && IOPT(3) != 3) {
    if (!this->setUp(ADAPTW)) return failed();
  }
  // 8.
  const int setupStatus = IDERROR;
  if (!this->keepOrRestore()) {
    if (IDERROR == 505) *a.MAXITER = 0;
    return failed();
  }
  // keepOrRestore reports through the same variable, so the set-up's own status is put back.
  // Without this a warning 1 could be lost before the advice and the final -1001.
  IDERROR = setupStatus;

  // Read after keepOrRestore, so it also holds for a restored set-up. In this case iter stays 0
  // and MAXITER comes back as 0.
  const bool stopped = W.ISETSTOP == kSetupStopped;
  if (stopped) {
    // 9. No iteration; the status also after a restore of such a set-up.
    IDERROR = kNotSuitable;
  } else {
    double* B = a.B;
    double* X = a.X;
    double* r = a.RWRK;
    double* z = a.ZWRK;
    double* p = a.PWRK;
    double* q = a.QWRK;
    const int N = a.N;
    const int NT = a.NTHRW;
    const int IT = a.ITERINF;
    // 10-11.
    double BNORM = 0.0, XNORM = 0.0, RNRM0 = 0.0, EPS0 = 0.0;
    L2NORMV(BNORM, B, N, NT, IT, IDERROR);
    // A right-hand side that is practically zero would make the division for EPS blow up. With 1.0
    // the relative residual turns into the absolute one: RNRM 1e-9 then gives EPS 1e-9.
    if (BNORM <= 1e-100) BNORM = 1.0;
    DPCOPY(1, N, r, B, NT, IT, IDERROR);
    L2NORMV(XNORM, X, N, NT, IT, IDERROR);
    // Relies on r holding B, since it subtracts A X in place. It must run at most once after the
    // copy above; a second call would subtract A X twice.
    const auto startResidual = [&]() {
      product(X, q);
      SAXPYDBL(N, -1.0, q, r, NT, IT, IDERROR);
      L2NORMV(RNRM, r, N, NT, IT, IDERROR);
      *a.TOLRRSD = RNRM;
      EPS = RNRM / BNORM;
    };
    // For a zero start the reference residual is B itself, hence RNRM0 = BNORM and EPS0 = 1. X is
    // then filled from B and the matrix, and only if that yields a nonzero vector is a residual
    // computed; otherwise EPS is 0 and r stays B.
    if (XNORM <= 1e-100) {
      RNRM0 = BNORM;
      EPS0 = 1.0;
      DPDIVXFA(N, X, B, a.A, a.IA, NT, IT, IDERROR);
      L2NORMV(XNORM, X, N, NT, IT, IDERROR);
      if (XNORM > 1e-100)
        startResidual();
      else
        EPS = 0.0;
    } else {
      startResidual();
      RNRM0 = RNRM;
      EPS0 = EPS;
    }
    EPSQ = EPS;
    // 12.
    bool startConverged = false;
    // Only criterion 0 can finish without iterating. The others get a copy of the starting X for
    // the test, taken after X has its final starting value, and always enter the loop.
    if (a.ICNVCRT == 0) {
      if (EPS < TAU) {
        startConverged = true;
        printStartLine(IT, RNRM0, EPS);
        *a.TOLRRSD = EPS;
      }
    } else {
      if (!allocChecked(X0, N, std::string(amgDriverName<T>(3)) + " X0", IT, IDERROR))
        return failed();
      DPCOPY(1, N, X0.data(), X, NT, IT, IDERROR);
    }

    if (!startConverged) {
      const auto finite = [](double v) { return std::isfinite(v); };
      const AcgSeams<T>& seams = acgSeams<T>();
      // nu counts restarts, m the iterations of the current cycle and j those since the direction
      // was last reset, while iter runs on across all cycles. L limits m, not iter.
      int nu = 0, m = 1, j = 1;
      double rho = 0.0, rhoPrev = 0.0;
      for (;;) {
        // 13.
        if (!this->precondition(a.ZWRK, a.RWRK)) return failed();
        ++iter;
        // 14.
        rho = PDOT(N, r, z, NT, IT, IDERROR);
        // Breaking rather than returning matters: numerical breakdowns still pass through finish()
        // and the final report, whereas allocation failures leave through failed() and skip both.
        if (!finite(rho)) {
          IDERROR = 1003;
          break;
        }
        // 15. A beta too small to change p starts the direction afresh.
        bool fromZ = j == 1;
        // rhoPrev is still 0 on the first pass and stale after a restart. Both cases have j equal
        // to 1, so the division is never reached with such a value.
        if (!fromZ) {
          double beta = rho / rhoPrev;
          if (seams.onBeta) seams.onBeta(iter, beta);
          if (std::fabs(beta) <= 1e-100)
            fromZ = true;
          else
            DCOPYSAXPY(N, beta, p, z, NT, IT, IDERROR);
        }
        if (fromZ) DPCOPY(1, N, p, z, NT, IT, IDERROR);
        if (seams.onDirection) seams.onDirection(iter, m, j, fromZ);
        // 16.
        product(p, q);
        const double sigma = PDOT(N, p, q, NT, IT, IDERROR);
        // The probe gets a copy, so it can trigger the breakdown test but cannot alter alpha,
        // which uses the real sigma.
        double tested = sigma;
        if (seams.onSigma) seams.onSigma(iter, tested);
        // The magnitude is compared, so a negative sigma passes: -2 continues, while 1e-301 ends
        // with 1003.
        if (!(std::fabs(tested) >= 1e-300)) {  // also for a sigma that is not a number
          IDERROR = 1003;
          break;
        }
        // 17.
        const double alpha = rho / sigma;
        // Moves X by alpha p and r by -alpha q together, so r follows X without another matrix
        // product. Over many steps this updated r can drift from B - A X, which the check after
        // convergence addresses.
        XQRSAXPY(N, alpha, p, X, -alpha, q, r, NT, IT, IDERROR);
        // 18.
        int conv = 0;
        if (!jsConvergenceTest(a.ICNVCRT, N, a.IA, BNORM, *a.TOLRCHG, TAU, r, X, X0.data(), RNRM,
                               EPS, DELTA, conv, NT, IT, IDERROR))
          return failed();
        if (IDERROR == 1003) break;
        // A value of 1 is provisional. The check below works from the matrix and B and may replace
        // it: 300 ends the solve, 500 asks for a restart, and anything else carries on with the
        // current direction.
        if (conv == 1) {
          // 19.
          EPSQ = EPS;
          if (NEG == 0)
            QRSDCHKCG(iter, IT, a.ICNVCRT, N, a.IHALFMX, BNORM, TAU, a.A, a.IA, a.JA, B, r, X,
                      RNRM, EPS, DELTA, conv, NT, IDERROR);
          else
            QRSDCHKACG(iter, IT, a.ICNVCRT, N, a.IHALFMX, BNORM, TAU, a.A, a.IA, a.JA, B, r, X,
                       RNRM, EPS, DELTA, conv, NT, IDERROR);
          if (IDERROR == kApamgAllocFailed) return failed();
        } else {
          // 20.
          if (iter == 1) {
            // Reached at most once per call, and not at all if the first iteration already meets
            // the convergence test.
            if constexpr (std::is_same_v<T, float>)
              SREVLMSG(CPLXA, CPLXB, CPLXA, CPLXB, IDERROR, IT);
            else
              DREVLMSG(CPLXA, CPLXB, CPLXA, CPLXB, IDERROR, IT);
          }
          if (IT == 1)
            PRTITRHIS(iter, a.IDFP2W, a.ICNVCRT, double(CPLXB), double(CPLXA), BNORM, RNRM0, EPS0,
                      EPS, RNRM, DELTA);
        }
        // 21.
        if (conv == 300) break;
        if (conv == 500) {
          // Restarts are allowed while nu is 0 to 3, so four can happen and a fifth request ends
          // with 1002. That makes five cycles of at most L iterations: with L 100, iter can reach
          // 500 and MAXITER can come back larger than it went in.
          if (nu <= 3) {
            ++nu;
            m = 1;
            j = 1;
            continue;
          }
          IDERROR = 1002;
          break;
        }
        // 22.
        rhoPrev = rho;
        // Tested after convergence, so a solve that converges exactly on iteration L is not
        // reported as 1001. An L of 0 still performs one iteration.
        if (m >= L) {
          IDERROR = 1001;
          break;
        }
        ++m;
        // With NEG 1 the count runs from 1 to 200 and then returns to 1, so the direction starts
        // again from z every 200 iterations. With NEG 0 it just grows.
        j = (NEG == 1 && j >= 200) ? 1 : j + 1;
      }
    }
  }

  // 23-24.
  X0.release();
  // Must come after the loop, since both the preconditioner and the mode 8 product depend on what
  // it may release.
  this->finish();
  // 25-27.
  if (!stopped) {
    *a.TOLRRSD = EPS;
    if (a.ICNVCRT == 1) *a.TOLRCHG = DELTA;
  }
  *a.REVLOPW = a.IDFP2W != 0 ? float(CPLXA) : float(CPLXB);
  // A set-up warning gets here only if the loop did not overwrite it with 1001, 1002 or 1003, so a
  // solve error takes precedence over the warning.
  if (IDERROR == 1) IDERROR = -1001;
  // 28-29.
  ACGERRPR(IDERROR, a.ITERINF, *a.TOLRRSD, EPSQ, *a.REVLOPW);
  *a.MAXITER = iter;
}

void advice(const int& IDERROR, const int& ITERINF) {
  if (ITERINF == -99 || IDERROR != 1) return;
  WRITE(kScreen, "(/,' *** WARNING ***')");
  screenText("INCREASE REVLOPT.");
}

}  // namespace

// The set-up of the family with the driver's words in the places of its record (argument
// numbers of the set-up: setup/setupamg.h).
template <class T>
void acgSetup(AcgSetupStep<T>& s) {
  // Copies the call into the set-up's record, runs it and copies the results back by hand. A new
  // output of the set-up has no effect on the solve until it is also copied after the call.
  const AcgArgs& a = *s.a;
  AmgSetupWords& W = *s.W;
  SetupAmgArgs<T> X;
  X.A = a.A;
  X.IA = a.IA;
  X.JA = a.JA;
  X.IU = a.IU;
  X.IDNGTV = a.IDNGTV;
  X.NODENO = a.NODENO;
  X.IOPT = a.IOPT;
  X.N = a.N;
  X.NNZ = a.NNZ;
  X.NSYS = a.NSYSW;
  X.IHALFMX = a.IHALFMX;
  X.NEQ = W.NEQ;
  X.NPOS = s.NPOSC;
  X.NNZC = s.NNZC;
  X.REVLOPT = *a.REVLOPW;
  X.CMPLXMX = *s.CPLXA;
  X.CMPLXSMX = *s.CPLXB;
  X.FACIA = *s.ADAPT;
  X.FACIAW = *s.ADAPTW;
  X.IPOSCPL = a.IDFP2W;
  X.I1D = std::is_same_v<T, float> ? a.IHIERBK : 0;  // the double family has no such argument
  X.ITRMOD = a.IDFCLS;
  X.MULIWF = a.ISETP2;
  X.ITERINF = a.ITERINF;
  X.ISTRAT = a.IDFSTR;
  X.IFFMOD = a.ISETP1;
  X.NMINCRS = a.ISETP3;
  X.NMINLST = a.ISETP4;
  X.NLEVMX = kEstimateCapacity;
  X.NTHREAD = a.NTHRW;
  // Parts whenever the system is large enough, on every thread count (the thread split's switch
  // NSYSPAR is 0 on one thread): the part count, and so the product and the preconditioner
  // form, follow the problem.
  X.NPREQ = s.parts ? std::max(a.NSYSPAR, a.NSYSW) : 0;
  X.NPARROW = a.NROWPAR1;
  X.NBSMAX = a.NROWPAR2;
  X.NTRLIM = a.NROWPAR3;
  X.IAMGPRE = a.IAMGPW;
  X.NTEAM1 = W.NSYSTH;
  X.NNZT = s.NNZT;
  X.NROWT = s.NROWT;
  X.LUFLAG = W.LUFLAG;
  X.IMVPROD = W.MVMODE;
  X.IDERROR = *a.IDERROR;
  SETUPAMG<T>(X);
  *a.REVLOPW = X.REVLOPT;
  *s.CPLXA = X.CMPLXMX;
  *s.CPLXB = X.CMPLXSMX;
  *s.ADAPT = X.FACIA;
  *s.ADAPTW = X.FACIAW;
  // These go back to the caller's step record, from which setUp takes the first component's sizes.
  s.NNZT = X.NNZT;
  s.NROWT = X.NROWT;
  W.NNZB = X.NNZB;
  W.ISTUP = X.ISTUP;
  W.LUFLAG = X.LUFLAG;
  W.NLEV = X.NLEV;
  W.IMAPOFF = X.IMAPOFF;
  // A value of 300 here is what makes run() skip the iteration and return 604.
  W.ISETSTOP = X.ICPXSTP;
  W.MVMODE = X.IMVPROD;
  W.NLEFT = X.NLEFT;
  // NPART comes from NPGLB and decides the preconditioner form and the mode 8 product; NPLEV below
  // is the separate count given to the parallel appliers. Swapping them would compile without
  // complaint.
  W.NPART = X.NPGLB;
  W.NPLEV = X.NPLEV;
  W.NTEAMR = X.NTEAMR;
  W.NTHSTD = X.NTHSTD;
  W.NTHXTR = X.NTHXTR;
  W.LVPART = X.LVPART;
  *a.IDERROR = X.IDERROR;
}
template void acgSetup<float>(AcgSetupStep<float>&);
template void acgSetup<double>(AcgSetupStep<double>&);

template <class T>
bool prepareSetup(const SetupPrepArgs& p, std::array<int, 6>& NEQ, std::array<int, 6>& NNZC,
                  std::array<int, 6>& NPOS, std::array<int, 6>& NNZT, std::array<int, 6>& NROWT,
                  int& STATUS) {
  // Comes first because it fills NEQ, which the allocation below needs. Only a positive STATUS
  // stops here; zero and negative values go on.
  MSIZECHK(p.A, p.JA, p.IA, p.IU, p.NNZ, p.NSYSW, p.N, NEQ[0], NEQ[1], NEQ[2], NEQ[3], NEQ[4],
           NEQ[5], NNZC[0], NNZC[1], NNZC[2], NNZC[3], NNZC[4], NNZC[5], p.IDFP2W, NPOS[0],
           NPOS[1], NPOS[2], NPOS[3], NPOS[4], NPOS[5], p.I1D, p.NTHRW, p.ITERINF, STATUS);
  if (STATUS > 0) return false;
  ALLCAMGPRE<T>(p.IU, p.NSYSW, p.IAMGPW, kEstimateCapacity, p.N,
                Six<const int>(NEQ[0], NEQ[1], NEQ[2], NEQ[3], NEQ[4], NEQ[5]),
                Six<int>(NNZT[0], NNZT[1], NNZT[2], NNZT[3], NNZT[4], NNZT[5]),
                Six<int>(NROWT[0], NROWT[1], NROWT[2], NROWT[3], NROWT[4], NROWT[5]), p.ITERINF,
                STATUS);
  if (STATUS == kApamgAllocFailed) return false;
  // Both index arrays have N entries and must exist before REARRMTX, which writes into them. When
  // grouping is off they are not allocated here.
  if (p.GROUPED) {
    AmgHierIdxGroup& X = amgContext().AMGHIERIDX;
    if (!allocChecked(X.ILOEND, p.N, p.LABEL, p.ITERINF, STATUS)) return false;
    if (!allocChecked(X.IUPSTR, p.N, p.LABEL, p.ITERINF, STATUS)) return false;
    REARRMTX(p.A, p.IA, p.JA, p.N, p.IU, X.ILOEND.data(), X.IUPSTR.data(), p.NTHRW, p.ITERINF,
             STATUS, p.IOPT);
    if (STATUS == kApamgAllocFailed) return false;
  }
  DMALLOCPARA(p.ITERINF, STATUS);
  return STATUS != kApamgAllocFailed;
}

template bool prepareSetup<float>(const SetupPrepArgs&, std::array<int, 6>&, std::array<int, 6>&,
                                  std::array<int, 6>&, std::array<int, 6>&, std::array<int, 6>&,
                                  int&);
template bool prepareSetup<double>(const SetupPrepArgs&, std::array<int, 6>&,
                                   std::array<int, 6>&, std::array<int, 6>&, std::array<int, 6>&,
                                   std::array<int, 6>&, int&);

void DREVLMSG(const double&, const double&, const double&, const double&, const int& IDERROR,
              const int& ITERINF) {
  advice(IDERROR, ITERINF);
}

void SREVLMSG(const float&, const float&, const float&, const float&, const int& IDERROR,
              const int& ITERINF) {
  advice(IDERROR, ITERINF);
}

// AcgArgs is filled by position, so its order must match the struct exactly; two swapped integers
// would still compile. Plain inputs are copied, while in/out values are stored as pointers so that
// results reach the caller.
void ACG_DBLBK(double* B, double* X, double* A, double& TOLRRSD, double& TOLRCHG, int* JA,
               const int* IA, const int* IU, int& MAXITER, const int& /*NP1*/, const int& NNZ,
               const int& N, const int* IDNGTV, const int& IAMGPW, const int& IHALFMX,
               const int& NSYSW, const int& IDFSTR, const int& IDFP2W, const int& IDFCLS,
               const int& ISETP1, const int& ISETP3, const int& ISETP4, int& ICYCP1,
               const int& ISETP2, const int& ITERINF, float& REVLOPW, int& IDERROR,
               const int& ICNVCRT, const int* NODENO, const int& NTHRW, const int& NSYSPAR,
               const int& NROWPAR1, const int& NROWPAR2, const int& NROWPAR3, double* RWRK,
               double* ZWRK, double* PWRK, double* QWRK, const int& ISOLVER, int* IOPT) {
  // The double family has no IHIERBK: the one-component flag of its size check is 0.
  const AcgArgs a{B,        X,        A,       &TOLRRSD, &TOLRCHG, JA,       IA,
                  IU,       &MAXITER, NNZ,     N,        IDNGTV,   IAMGPW,   IHALFMX,
                  NSYSW,    ISOLVER,  IDFSTR,  IDFP2W,   0,        IDFCLS,   ISETP1,
                  ISETP3,   ISETP4,   &ICYCP1, ISETP2,   ITERINF,  &REVLOPW, &IDERROR,
                  ICNVCRT,  NODENO,   NTHRW,   NSYSPAR,  NROWPAR1, NROWPAR2, NROWPAR3,
                  RWRK,     ZWRK,     PWRK,    QWRK,     IOPT};
  AcgDriver<double>(a).run();
}

// ISOLVER follows NSYSW in this signature but stands next to last in the double one, and IHIERBK
// exists only here. Both functions bring their arguments into the same record order before the
// shared driver runs.
void ACG_SGLBK(double* B, double* X, double* A, double& TOLRRSD, double& TOLRCHG, int* JA,
               const int* IA, const int* IU, int& MAXITER, const int& /*NP1*/, const int& NNZ,
               const int& N, const int* IDNGTV, const int& IAMGPW, const int& IHALFMX,
               const int& NSYSW, const int& ISOLVER, const int& IDFSTR, const int& IDFP2W,
               const int& IHIERBK, const int& IDFCLS, const int& ISETP1, const int& ISETP3,
               const int& ISETP4, int& ICYCP1, const int& ISETP2, const int& ITERINF,
               float& REVLOPW, int& IDERROR, const int& ICNVCRT, const int* NODENO,
               const int& NTHRW, const int& NSYSPAR, const int& NROWPAR1, const int& NROWPAR2,
               const int& NROWPAR3, double* RWRK, double* ZWRK, double* PWRK, double* QWRK,
               int* IOPT) {
  const AcgArgs a{B,        X,        A,       &TOLRRSD, &TOLRCHG, JA,       IA,
                  IU,       &MAXITER, NNZ,     N,        IDNGTV,   IAMGPW,   IHALFMX,
                  NSYSW,    ISOLVER,  IDFSTR,  IDFP2W,   IHIERBK,  IDFCLS,   ISETP1,
                  ISETP3,   ISETP4,   &ICYCP1, ISETP2,   ITERINF,  &REVLOPW, &IDERROR,
                  ICNVCRT,  NODENO,   NTHRW,   NSYSPAR,  NROWPAR1, NROWPAR2, NROWPAR3,
                  RWRK,     ZWRK,     PWRK,    QWRK,     IOPT};
  AcgDriver<float>(a).run();
}

}  // namespace amg

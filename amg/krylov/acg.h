// The AMG-preconditioned conjugate gradients of both precision families (ACG_DBLBK with a
// double-precision hierarchy, ACG_SGLBK with a single-precision one; declared with the other
// drivers in krylov/drivers.h): one driver over the hierarchy's value type T, its set-up step
// as a record, and the seams of its tests. The hierarchy's part of a solve (set-up chain,
// keep/restore, preconditioner table, release) is AmgHierarchyRun, which the AMG-preconditioned
// BiCGStab (krylov/abicgs.cpp) shares.
//
// Differences between the families that stay explicit branches of the driver: the routines of
// the hierarchy (allocation, set-up, keep/restore, release), the preconditioner table, the
// one-component flag of the size check (0 for double, IHIERBK for single), the four partition
// sizes of the one-component parallel form (single only), the labels, and the argument order.
//
// The preconditioner z = M^-1 r: the parallel form (DPAMGINTRPDO; SPAMGINTRPDO for several
// components, SPAMGINTR1DP for one) whenever the set-up built partitions (part count 2 or
// more), else the serial form (DPAMGINTR, SPAMGINTR), whatever the thread count: the
// smoothing, and so X, does not depend on the threads. The BiCGStab of the single family never
// takes SPAMGINTRPDO (amgPrecForm).
//
// Beyond the plain method: a rho, (p, A p) or residual norm that is not finite ends with 1003;
// a beta of magnitude at most 1e-100 restarts the direction from z (p := z); ISETSTOP 300 gives
// 604 also after a restore, TOLRRSD then coming back unchanged; the whole-matrix partition is
// released with the hierarchy whenever the set-up built it (MVMODE 8).
#pragma once

#include <array>
#include <functional>

#include "front/savset.h"

namespace amg {

// The 40 / 41 arguments of one call of either driver, by their names (pointers to the caller's
// variables; the double family has IHIERBK 0).
struct AcgArgs {
  double* B;
  double* X;
  double* A;
  double* TOLRRSD;
  double* TOLRCHG;
  int* JA;
  const int* IA;
  const int* IU;
  int* MAXITER;
  int NNZ, N;
  const int* IDNGTV;
  int IAMGPW, IHALFMX, NSYSW, ISOLVER, IDFSTR, IDFP2W, IHIERBK, IDFCLS;
  int ISETP1, ISETP3, ISETP4;
  int* ICYCP1;
  int ISETP2, ITERINF;
  float* REVLOPW;
  int* IDERROR;
  int ICNVCRT;
  const int* NODENO;
  int NTHRW, NSYSPAR, NROWPAR1, NROWPAR2, NROWPAR3;
  double *RWRK, *ZWRK, *PWRK, *QWRK;
  int* IOPT;
};

// What the set-up step (hierarchy set-up of all components) receives besides the call's
// arguments, and returns: the results go into W (per-component words, ISETSTOP, MVMODE, NPART
// and the thread plan words), CPLXA/CPLXB, the adaptation values, the allocation sizes and the
// call's REVLOPW, with the call's IDERROR 1 (REVLOPW raised), 604 or 2001.
template <class T>
struct AcgSetupStep {
  const AcgArgs* a = nullptr;
  std::array<int, 6> NNZC{}, NPOSC{};  // same-component and positive-coupling counts
  std::array<int, 6> NNZT{}, NROWT{};  // the allocation sizes (in/out: the set-up regrows them)
  AmgSetupWords* W = nullptr;
  T* CPLXA = nullptr;
  T* CPLXB = nullptr;
  T* ADAPT = nullptr;   // the driver's saved adaptation value
  T* ADAPTW = nullptr;  // its working copy
  bool parts = true;    // false: a set-up without parts (the serial preconditioners), which the
                        // benchmarks of those call through the set-up seam
};

// The saved adaptation value (for the life of the program) of the AMG driver of family T for
// ISOLVER 3 or 6, and the driver's name.
template <class T>
T& amgSavedAdaptation(int ISOLVER);
template <class T>
const char* amgDriverName(int ISOLVER);

// The preconditioner forms.
enum class AmgPrecForm {
  kDoubleParallel,  // DPAMGINTRPDO
  kDoubleSerial,    // DPAMGINTR
  kSingleBlock,     // SPAMGINTRPDO: several components side by side
  kSingleOne,       // SPAMGINTR1DP: one component, the partition-parallel form
  kSingleSerial,    // SPAMGINTR
};
// The form of a solve of family T (ISOLVER 3 or 6) with NSYSW components over a set-up of
// NPART parts (parallel forms from 2 parts on).
template <class T>
AmgPrecForm amgPrecForm(int ISOLVER, int NSYSW, int NPART);

// Test seams of the AMG drivers of family T. A set member replaces or watches one step:
//   setup     the set-up step (in place of the library's set-up of the family)
//   onPrecondition  after every preconditioner application: the form taken and z (N values),
//             which the probe may change
//   onBeta    sees (and may change) beta of iteration iter before the direction is formed
//   onSigma   the same for the value of sigma = (p, A p) that the breakdown test compares
//   onDirection  after the direction of iteration iter: the cycle's iteration m, the
//             iteration j since the last reset of the direction, whether p := z was taken
template <class T>
struct AcgSeams {
  std::function<void(AcgSetupStep<T>&)> setup;
  std::function<void(AmgPrecForm form, double* z, int n)> onPrecondition;
  std::function<void(int iter, double& beta)> onBeta;
  std::function<void(int iter, double& sigma)> onSigma;
  std::function<void(int iter, int m, int j, bool fromZ)> onDirection;
};
template <class T>
AcgSeams<T>& acgSeams();

// The seams of a scope, the previous ones again when it ends.
template <class T>
class AcgSeamsGuard {
 public:
  AcgSeamsGuard() : saved_(acgSeams<T>()) {}
  ~AcgSeamsGuard() { acgSeams<T>() = saved_; }
  AcgSeamsGuard(const AcgSeamsGuard&) = delete;
  AcgSeamsGuard& operator=(const AcgSeamsGuard&) = delete;
  AcgSeams<T>& seams() { return acgSeams<T>(); }

 private:
  AcgSeams<T> saved_;
};

// The hierarchy's part of one solve of an AMG driver of family T, over the call's arguments A
// (ISOLVER names the driver: 3 or 6): the words of the set-up and the complexity figures.
//   setUp          a kept set-up released, the set-up preparation (label "<NAME> ILOEND
//                  IUPSTR"), the set-up step (the seam's or the library's) with the saved
//                  adaptation value ADAPT and its working copy; false when the call ends there
//                  (size error, 2001, or a set-up status other than 0, 1 and 604: then with
//                  the arrays released and MAXITER 0)
//   keepOrRestore  D/SPRPSETUP with the tag of this solve; false on 2001 and 505
//   precondition   z := M^-1 r by amgPrecForm; false after a failed allocation
//   finish         with IOPT(3) 0 or 3 the hierarchy released, and the whole-matrix partition
//                  when the set-up built it (MVMODE 8)
//   failed         the record saved by this call released (the failure exit)
// W.NSYSTH is the caller's to set before setUp.
template <class T>
class AmgHierarchyRun {
 public:
  AmgHierarchyRun(const AcgArgs& a, const char* name, T& ADAPT)
      : a_(a), name_(name), ADAPT_(ADAPT), IDERROR(*a.IDERROR) {}
  bool setUp(T& ADAPTW);
  bool keepOrRestore();
  bool precondition(double* z, const double* r);
  void finish();
  void failed();

  AmgSetupWords W;
  T CPLXA = 0, CPLXB = 0;

 private:
  const AcgArgs& a_;
  const char* name_;
  T& ADAPT_;
  int& IDERROR;
  bool savedHere_ = false;
};

// The library's set-up step of family T (the hierarchy set-up of all components).
template <class T>
void acgSetup(AcgSetupStep<T>& s);

// The steps before the set-up, shared by the AMG-CG drivers and the convergence test: the size
// check (its counts into NEQ, NNZC and NPOS), the hierarchy arrays (their sizes into NNZT and
// NROWT), the rows grouped by component (ILOEND/IUPSTR under LABEL) when GROUPED, and the
// partition arrays at their minimal sizes. False when the call ends there: a size error
// (STATUS above 0 after the check) or a failed allocation (2001).
struct SetupPrepArgs {
  double* A;
  int* JA;
  const int* IA;
  const int* IU;
  int NNZ, N, NSYSW, IAMGPW, IDFP2W;
  int I1D;  // the size check's one-component flag
  int NTHRW, ITERINF;
  int* IOPT;
  bool GROUPED;
  const char* LABEL;
};
template <class T>
bool prepareSetup(const SetupPrepArgs& p, std::array<int, 6>& NEQ, std::array<int, 6>& NNZC,
                  std::array<int, 6>& NPOS, std::array<int, 6>& NNZT, std::array<int, 6>& NROWT,
                  int& STATUS);

// The advice of a set-up that raised REVLOPT: with ITERINF not -99 and IDERROR 1, an empty
// line, " *** WARNING ***" and " INCREASE REVLOPT."; otherwise nothing. The first four
// arguments are not read.
void DREVLMSG(const double& UNUSED1, const double& UNUSED2, const double& UNUSED3,
              const double& UNUSED4, const int& IDERROR, const int& ITERINF);
void SREVLMSG(const float& UNUSED1, const float& UNUSED2, const float& UNUSED3,
              const float& UNUSED4, const int& IDERROR, const int& ITERINF);

}  // namespace amg

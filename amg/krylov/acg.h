// The AMG-preconditioned conjugate gradients of both precision families (ACG_DBLBK with a
// double-precision hierarchy, ACG_SGLBK with a single-precision one; declared with the other
// drivers in krylov/drivers.h): one driver over the hierarchy's value type T, its set-up step
// as a record, and the seams of its tests.
//
// Differences between the families that stay explicit branches of the driver: the routines of
// the hierarchy (allocation, set-up, keep/restore, release), the preconditioner table, the
// one-component flag of the size check (0 for double, IHIERBK for single), the four partition
// sizes of the one-component parallel form (single only), the labels, and the argument order.
//
// The preconditioner z = M^-1 r: the parallel form (DPAMGINTRPDO; SPAMGINTRPDO for several
// components, SPAMGINTR1DP for one) whenever the set-up built partitions (part count 2 or
// more), else the serial form (DPAMGINTR, SPAMGINTR), whatever the thread count: the
// smoothing, and so X, does not depend on the threads.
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
};

// Test seams of the driver of family T. A set member replaces or watches one step:
//   setup     the set-up step (in place of the library's set-up of the family)
//   onBeta    sees (and may change) beta of iteration iter before the direction is formed
//   onSigma   the same for the value of sigma = (p, A p) that the breakdown test compares
//   onDirection  after the direction of iteration iter: the cycle's iteration m, the
//             iteration j since the last reset of the direction, whether p := z was taken
template <class T>
struct AcgSeams {
  std::function<void(AcgSetupStep<T>&)> setup;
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

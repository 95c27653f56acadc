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

// What the set-up step (hierarchy set-up of all components) receives and returns. The count
// words are those of the size check and the hierarchy allocation; the results go into W
// (per-component words, ISETSTOP, MVMODE, NPART and the thread plan words), CPLXA/CPLXB, the
// adaptation values and REVLOPW, with IDERROR 1 (REVLOPW raised), 604 or 2001.
template <class T>
struct AcgSetupStep {
  double* A = nullptr;
  const int* IA = nullptr;
  int* JA = nullptr;
  const int* IU = nullptr;
  const int* IDNGTV = nullptr;
  const int* NODENO = nullptr;
  int* IOPT = nullptr;
  int N = 0, NNZ = 0, NSYSW = 1, IHALFMX = 1, IAMGPW = 0, IHIERBK = 0, NTHRW = 1, ITERINF = 0;
  int IDFSTR = 0, IDFP2W = 0, IDFCLS = 0, ISETP1 = 2, ISETP2 = 4, ISETP3 = 300, ISETP4 = 5;
  int NSYSPAR = 0, NROWPAR1 = 0, NROWPAR2 = 0, NROWPAR3 = 0;
  std::array<int, 6> NNZC{}, NPOSC{};  // same-component and positive-coupling counts
  std::array<int, 6> NNZT{}, NROWT{};  // the allocation sizes (in/out: the set-up regrows them)
  AmgSetupWords* W = nullptr;
  T* CPLXA = nullptr;
  T* CPLXB = nullptr;
  T* ADAPT = nullptr;   // the driver's saved adaptation value
  T* ADAPTW = nullptr;  // its working copy
  float* REVLOPW = nullptr;
  int* IDERROR = nullptr;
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

// The advice of a set-up that raised REVLOPT: with ITERINF not -99 and IDERROR 1, an empty
// line, " *** WARNING ***" and " INCREASE REVLOPT."; otherwise nothing. The first four
// arguments are not read.
void DREVLMSG(const double& UNUSED1, const double& UNUSED2, const double& UNUSED3,
              const double& UNUSED4, const int& IDERROR, const int& ITERINF);
void SREVLMSG(const float& UNUSED1, const float& UNUSED2, const float& UNUSED3,
              const float& UNUSED4, const int& IDERROR, const int& ITERINF);

}  // namespace amg

// One component's coarsening passes with the complexity check and the storage repairs (both
// families, one template over the value type T):
//
//   CMPLXCHK<T>     after each pass: a component not suitable for AMG is the error 604 and
//                   the stop 300 when it is the system's only one, else IDERROR 0; the largest
//                   storage factor (estimate switch on) or factor × entry ratio (off) is kept,
//                   replaced only by a strictly larger value
//   REVLADAPT<T>    the factor rule of a repair: status 1 raises the complexity factor (1.2 ×
//                   when the pass's factor is less than 1.05 times it, else 1.1 × the larger),
//                   2, 4, 5 raise the row factor by 0.3 (status 2), 3 adds 2 to the work-array
//                   multiplier
//   ComponentCoarsening<T>   the words of one component's coarsening (its own LU flag,
//                   minimum level size, factors, maxima, status and error word: components
//                   coarsened side by side share none of them)
//   createWorkArrays<T>      ISTRFP<k>, IWF<k> and ICLR<k> of the first pass
//   coarsenComponent<T>      passes until the hierarchy is complete: each pass the driver, the
//                   check, and on a shortage the rule and the regrowth of the short array
//                   (A<k>/JA<k>, IA<k>, or IWF<k> with a new ICLR<k>), after which the next
//                   pass resumes where the last one stopped; with `fine` set (float only)
//                   the double-finest form: level 1 is that double matrix and A<k>, JA<k>
//                   hold positions NNZ+1 .. (LBA = NNZ+1), IA<k> rows N+1 .. (its lower
//                   bound N+1, or 1 after a row regrowth: the arrays are passed from those
//                   elements either way)
//
// The repairs are bounded: each must enlarge the array that ran short, and a component gets at
// most kMaxRepairs of them per set-up. A repair that cannot grow (status 6 grows nothing), or
// one more, ends the set-up with 2001 and the screen line "AMG set-up: storage repair of
// component k makes no progress (status s after n attempts)" (unless ITERINF is -99).
#pragma once

#include <atomic>
#include <functional>

#include "setup/coarsen.h"
#include "setup/resize.h"
#include "setup/storage.h"

namespace amg {

inline constexpr int kMaxRepairs = 16;
inline constexpr int kStopNotSuitable = 300;
inline constexpr int kApamgNotSuitable = 604;

template <class T>
void CMPLXCHK(const int& NSYS, const int& ISTUP, const int& IPOSCPL, const T& CMPLX,
              const T& CSCAL, int& IDERROR, T& CMPLXSMX, T& CMPLXMX, int& ICPXSTP);

template <class T>
void REVLADAPT(float& REVLOPT, const T& CMPLX, int& MULIWF,
               typename AmgPrec<T>::Sizing& ROWCOPY, typename AmgPrec<T>::Sizing& ROW,
               int& ISTUP);

// The regrowth routines the repairs call; a test may put doubles in (RegrowthGuard).
template <class T>
struct Regrowth {
  using S = typename AmgPrec<T>::Sizing;
  void (*values)(const int&, const int&, const int&, const int&, int&, const int&, const int&,
                 S&, const S&, const float&, const int&, int&) = &CHLJA<T>;
  void (*rows)(const int&, const int&, int&, const S&, const int&, int&) = &CHLIA<T>;
  void (*work)(const int&, const int&, const int&, int&, const int&, int&) = &IWFREALLC;
};
template <class T>
Regrowth<T>& regrowth();

template <class T>
class RegrowthGuard {
 public:
  RegrowthGuard() : saved_(regrowth<T>()) {}
  ~RegrowthGuard() { regrowth<T>() = saved_; }
  RegrowthGuard(const RegrowthGuard&) = delete;
  RegrowthGuard& operator=(const RegrowthGuard&) = delete;
  Regrowth<T>& routines() { return regrowth<T>(); }

 private:
  Regrowth<T> saved_;
};

template <class T>
struct ComponentCoarsening {
  using S = typename AmgPrec<T>::Sizing;
  // The set-up's parameters.
  int k = 1;
  int NSYS = 1;
  int N = 0;            // rows of level 1
  int NNZ = 0;          // entries of level 1
  int LBA = 1;          // first index of A<k>/JA<k>
  int ISTRAT = 5, IPOSCPL = 1, ITRMOD = 2, IFFMOD = 2, NMINLST = 5, NLEVMX = 20;
  int ITERINF = 0, NTHREAD = 1;
  const int* IOPT = nullptr;
  T CSCAL = T(1);       // entry ratio of the component
  T* ESTR = nullptr;    // the component's factor tables (NLEVMX entries, at least 3)
  T* ESDP = nullptr;
  // The component's words.
  int NNZT = 0, NROWT = 0;  // capacities of A<k>/JA<k> and IA<k>
  T CMPLXLM = T(0);         // extrapolation threshold, renewed by the value regrowth
  float REVLOPT = 2.5f;     // complexity factor
  S FACIA = S(2.5);         // the component's row factor
  S FACIAW = S(2.5);        // the driver's working row factor (in: as the component sees it)
  int MULIWF = 4, LENCLR = 0, IMAPOFF = 0;
  int NMINCRS = 300, LUFLAG = 0, NLEV = 0, ISTUP = 0;
  int ICRSFLG = 1, IRESTRT = 0, MAXEND = 0, ISTOPLV = 0;
  T CMPLX = T(0), CMPLXF = T(0);
  T CMPLXMX = T(0), CMPLXSMX = T(0);
  int IDERROR = 0, ICPXSTP = 0;
  bool regrown = false;     // A<k>/JA<k> were regrown (the advice to raise the factor)
  int attempts = 0;         // coarsening passes
  int repairs = 0;
  Alloc1<int32_t> ISTRFP, ICLR;  // the component's work arrays
  FineLevel1D fine;              // the double level 1 of the double-finest form (float only)
  // A pass of its own (the one-component set-up's overlap with the partition); empty: one
  // call of the driver (coarseningPass). It may run further passes with their checks and
  // repairs (afterPass) itself; true when it has so ended the coarsening, false when the
  // status of its last pass is still to be checked.
  std::function<bool(ComponentCoarsening&)> runPass;
  // Set by such a pass: the threads the coarsening may use from step to step (NTHREAD when
  // not set).
  const std::atomic<int>* liveThreads = nullptr;
};

// ISTRFP<k> (NLEVMX, zeroed), IWF<k> anew with MULIWF·N zeroed entries, LENCLR and ICLR<k>
// (zeroed); the state of a fresh coarsening. Labels "<F>SETUPAMG ISTRFPk", "<F>SETUPAMG IWFk",
// "<F>SETUPAMG ICLRk". False (IDERROR 2001) on a failed allocation.
template <class T>
bool createWorkArrays(ComponentCoarsening<T>& c);

// The driver's arguments for component k's arrays in the context.
template <class T>
CoarsenArgs<T> coarsenArgs(ComponentCoarsening<T>& c);

// One repair after a pass that ended in status 1..6; false when the set-up ends (2001).
template <class T>
bool repairStorage(ComponentCoarsening<T>& c);

// One call of the driver on the component's words (the double-finest one when `fine` is set).
template <class T>
void coarseningPass(ComponentCoarsening<T>& c);

// What follows a pass: 2001 kept, the complexity check, and on a shortage (status 1 .. 6) the
// repair. True when the next pass is to come (it resumes where this one stopped).
template <class T>
bool afterPass(ComponentCoarsening<T>& c);

// Passes (runPass, or coarseningPass) until the hierarchy is complete, the set-up stops
// (ICPXSTP 300) or fails (2001).
template <class T>
void coarsenComponent(ComponentCoarsening<T>& c);

// ---- the named routines of both families ----

void DCMPLXCHK(const int& NSYS, const int& ISTUP, const int& IPOSCPL, const double& CMPLX,
               const double& CSCAL, int& IDERROR, double& CMPLXSMX, double& CMPLXMX,
               int& ICPXSTP);
void SCMPLXCHK(const int& NSYS, const int& ISTAT, const int& IESTIM, const float& CMPLX,
               const float& RATB, int& IDERROR, float& CXMAXL, float& CXMAX, int& ISTOP);
// UNUSED6 is not read.
void SREVLADAPT(float& FACTA, const float& CMPLX, int& IWFFAC, float& FACTR, float& FACTRW,
                const int& UNUSED6, int& ISTAT);

}  // namespace amg

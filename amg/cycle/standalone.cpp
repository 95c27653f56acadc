// The stand-alone V-cycle iteration, one template over the value type.
#include "cycle/standalone.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "cycle/vcycle.h"
#include "front/alloc.h"
#include "kernels/norms.h"
#include "kernels/rate.h"
#include "setup/prec.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// A right-hand side of smaller norm counts as norm 1 on a one-level hierarchy.
template <class V>
constexpr V kUnitRhsBelow = std::is_same_v<V, float> ? V(1e-30) : V(1e-100);

// Both branches sit in a template, so the discarded one is never instantiated; a plain if would
// not compile, since each kernel takes pointers of a single value type.
template <class V>
void residual(V* R, const V* A, const V* U, const V* F, const int* IA, const int* JA, int n) {
  if constexpr (std::is_same_v<V, float>)
    SRESIDCRS(R, A, U, F, IA, JA, n);
  else
    DRESIDCRS(R, A, U, F, IA, JA, n);
}

template <class V>
V norm(const V* X, int n, const int& ITERINF, int& IDERROR) {
  V r = 0;
  const int one = 1;
  if constexpr (std::is_same_v<V, float>)
    SL2NORMV(r, X, n, one, ITERINF, IDERROR);
  else
    L2NORMV(r, X, n, one, ITERINF, IDERROR);
  return r;
}

// The norm of the level-1 residual; with weight rows behind level 1 its last row is delimited
// for the product and restored. False after a failed allocation.
template <class V>
bool levelOneResidual(const CycleHier<V>& h, V& rn, int& IDERROR) {
  // The residual covers rows 1 to IMXA0(1), so level 1 is taken to start at row 1.
  const F1<int> IA(h.IA);
  const F1<const int> IWF(h.IWF), IMXA0(h.IMXA0), IMNAW(h.IMNAW);
  const int n = IMXA0(1);
  const std::string label = std::string(1, AmgPrec<V>::kFamily) + "AMGVCYC RWRK";
  Alloc1<V> RWRK;
  // Allocated before the row end is patched, so the failure return leaves IA untouched.
  if (!allocChecked(RWRK, n, label, h.ITERINF, IDERROR)) return false;
  const int saved = IA(n + 1);
  // The last row's end is the start of the next stored row, which can lie past level 1's weights.
  // With saved 101 and weights starting at 81, the product stops after entry 80 instead of reading
  // weights as matrix entries.
  if (h.NLEV >= 2) IA(n + 1) = std::min(saved, IWF(IMNAW(1)));
  residual<V>(RWRK.data(), h.A, h.UVAL, h.RHS, h.IA, h.JA, n);
  // Put back at once, because the next cycle works on the same IA.
  IA(n + 1) = saved;
  rn = norm<V>(RWRK.data(), n, h.ITERINF, IDERROR);
  return true;
}

template <class V>
void fillZero(const CycleHier<V>& h, int L1, int L2) {
  const F1<V> U(h.UVAL);
  const F1<const int> IMNA0(h.IMNA0), IMXA0(h.IMXA0);
  // Levels L1 to L2 are cleared as one contiguous run of rows. The test skips an empty range, such
  // as first row 101 and last row 100.
  if (IMXA0(L2) >= IMNA0(L1)) std::fill(&U(IMNA0(L1)), &U(IMXA0(L2)) + 1, V(0));
}

template <class V>
void standAlone(const CycleHier<V>& h, int NCYC, V& RATE, int& IDERROR) {
  // Level 1 of UVAL holds the iterate and is cleared only here, so each later cycle improves on
  // the result of the one before.
  fillZero(h, 1, 1);
  if (h.NLEV <= 1) {
    if (!coarsestSolve(h, 1, IDERROR)) return;
    V rn = 0;
    if (!levelOneResidual(h, rn, IDERROR)) return;
    V bn = norm<V>(h.RHS, F1<const int>(h.IMXA0)(1), h.ITERINF, IDERROR);
    // Keeps the division below away from a zero or tiny right-hand side; RATE is then the residual
    // norm itself.
    if (bn < kUnitRhsBelow<V>) bn = 1;
    // Equals rn / bn, for example 1e-6 over 100 gives 1e-8; one direct solve has no sequence of
    // cycles to measure.
    RATE = std::exp(std::log(rn / bn));
    return;
  }
  ReductionRate<V> rate;
  for (int q = 1; q <= NCYC; ++q) {
    // The coarser levels hold corrections for the current residual, so the previous cycle's values
    // must not carry over.
    fillZero(h, 2, h.NLEV);
    // The lower-part sweep is allowed in the first cycle only: the iterate is still zero there, so
    // entries right of the diagonal would multiply zeros. From q = 2 on they contribute and full
    // rows are needed.
    if (!cycleLegs(h, q == 1 && lowerPartSweep(h.IAMGPRE, h.NSYS), IDERROR)) return;
    V rn = 0;
    if (!levelOneResidual(h, rn, IDERROR)) return;
    // A false return ends the iteration before NCYC cycles. RATE is written through this call
    // alone, so a failure in the first cycle leaves the caller's value in place.
    if (!rate.step(q, rn, RATE)) return;
  }
}

}  // namespace

void DAMGVCYCDRV(const double* A, int* IA, const int* JA, double* UVAL, double* RHS, int* IWF,
                 const int& LUFLAG, const int* LEND, const int& NLEV, const int& NSYS, int& NCYC,
                 const int& ITRMOD, const int* IMNA0, const int* IMXA0, const int* IMNAW,
                 const int* IMXAW, const int& IMAPOFF, const int& IAMGPRE, const double* AU,
                 const double* AL, const int* IAU, const int* JAU, const int* IAL, const int* JAL,
                 const int* IPVT, double& RATE, int& IDERROR) {
  // NCYC is an output here: the caller's value is overwritten.
  NCYC = 5;
  // IMAPOFF is a 1-based position in IWF, so 201 passes the address IWF + 200 as the fine-row map.
  DAMGVCYC(A, UVAL, RHS, IA, JA, IWF, LEND, IMNA0, IMXA0, IMNAW, IMXAW, &F1<int>(IWF)(IMAPOFF),
           LUFLAG, NLEV, NSYS, NCYC, ITRMOD, IAMGPRE, AU, AL, IAU, JAU, IAL, JAL, IPVT, RATE,
           IDERROR);
}

void DAMGVCYC(const double* A, double* UVAL, double* RHS, int* IA, const int* JA, int* IWF,
              const int* LEND, const int* IMNA0, const int* IMXA0, const int* IMNAW,
              const int* IMXAW, const int* IFINE, const int& LUFLAG, const int& NLEV,
              const int& NSYS, const int& NCYC, const int& ITRMOD, const int& IAMGPRE,
              const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
              const int* JAL, const int* IPVT, double& RATE, int& IDERROR) {
  // The initializers are positional and must follow the member order of CycleHier. The closing 0
  // fills ITERINF, which this interface does not take.
  const CycleHier<double> h{A,     IA,    JA,    UVAL, RHS,    IWF,    LEND,    IMNA0, IMXA0,
                            IMNAW, IMXAW, IFINE, NLEV, LUFLAG, ITRMOD, IAMGPRE, NSYS,  AU,
                            AL,    IAU,   JAU,   IAL,  JAL,    IPVT,   0};
  standAlone(h, NCYC, RATE, IDERROR);
}

void SAMGVCYC(const float* A, int* IA, const int* JA, float* UVAL, float* RHS, int* IWF,
              const int& LUFLAG, const int* LEND, const int& NLEV, const int& NSYS, int& NCYC,
              const int& ITRANS, const int* IMNA0, const int* IMXA0, const int* IMNAW,
              const int* IMXAW, const int& MAPOFF, const int& IAMGPRE, const double* AU,
              const double* AL, const int* IAU, const int* JAU, const int* IAL, const int* JAL,
              const int* IPVT, const int& ITERINF, float& RATE, int& IDERROR) {
  // Sets the cycle limit itself, as the double driver does, while DAMGVCYC takes it from its
  // caller.
  NCYC = 5;
  const CycleHier<float> h{A,      IA,     JA,     UVAL,    RHS,   IWF,
                           LEND,   IMNA0,  IMXA0,  IMNAW,   IMXAW, &F1<int>(IWF)(MAPOFF),
                           NLEV,   LUFLAG, ITRANS, IAMGPRE, NSYS,  AU,
                           AL,     IAU,    JAU,    IAL,     JAL,   IPVT,
                           ITERINF};
  standAlone(h, NCYC, RATE, IDERROR);
}

}  // namespace amg

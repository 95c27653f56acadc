// The serial V-cycle and its level kernels, one template over the value type.
#include "cycle/vcycle.h"

#include <algorithm>

#include "cycle/levelkern.h"
#include "unitio/fview.h"

// The row sums are one chain of dependent subtractions; vectorising the products of a row
// only adds shuffles (measured: the float sweeps lost a quarter of their speed).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-vectorize", "fp-contract=off")
#endif

namespace amg {

namespace {

// The IA and IWF views are writable, unlike A and JA, because a cycle works on CSR end slots
// inside these two arrays. The tests expect both arrays to be unchanged after the call.
template <class V>
using BlockViews = LevelViews<V, F1<const V>, F1<int>, F1<const int>>;

// A block hierarchy's arrays through whole-array views.
template <class V>
BlockViews<V> blockViews(const CycleHier<V>& h) {
  // The initialisers are positional, so they must follow the member order of LevelViews. IWF is
  // viewed twice, once writable and once read-only inside the transfer tables, over the same
  // memory, so a slot changed through the first is what the tables then read.
  return BlockViews<V>{
      F1<const V>(h.A),
      F1<int>(h.IA),
      F1<const int>(h.JA),
      F1<V>(h.UVAL),
      F1<V>(h.RHS),
      F1<int>(h.IWF),
      {F1<const int>(h.IWF), F1<const int>(h.IMNA0), F1<const int>(h.IMXA0),
       F1<const int>(h.IMNAW), F1<const int>(h.IMXAW), F1<const int>(h.P)},
      h.LEND,
      h.ITRMOD,
      {h.LUFLAG, h.AU, h.AL, h.IAU, h.JAU, h.IAL, h.JAL, h.IPVT},
      h.ITERINF,
      ""};
}

// Gauss-Seidel over the rows of level L: ascending (full rows, or the lower part up to LEND
// when LEND is given), or descending over full rows.
template <class V>
inline void sweepForwardImpl(int L, const V* A_, V* U_, const V* F_, const int* IA_, const int* JA_,
                             const int* LEND_, const int* IMNA0_, const int* IMXA0_) {
  // F1 counts from 1: F1(X)(k) is X[k-1]. Callers therefore pass the address of the first used
  // element, and level numbers, row numbers and the entries of IA and JA can be used as they
  // stand.
  const F1<const V> A(A_), F(F_);
  const F1<V> U(U_);
  // LEND may be null here. Its view is still built, but it is read only in the branch that has
  // tested the pointer.
  const F1<const int> IA(IA_), JA(JA_), LEND(LEND_), IMNA0(IMNA0_), IMXA0(IMXA0_);
  // Stopping a row at LEND gives the full-row result only if the level's values are zero at the
  // start. In an ascending sweep the entries after the lower part multiply unknowns not yet
  // visited, so from zero they subtract nothing. With nonzero starting values the full rows are
  // needed.
  if (LEND_)
    gsForward(IMNA0(L), IMXA0(L), A, IA, JA, U, F, [&](int j) { return LEND(j); });
  else
    gsForward(IMNA0(L), IMXA0(L), A, IA, JA, U, F, FullRows<F1<const int>>{IA});
}

// There is no LEND variant for this direction: the cycle runs it after the interpolated correction
// has been added, when the values on both sides of the diagonal are in general nonzero and every
// entry of a row counts.
template <class V>
inline void sweepBackwardImpl(int L, const V* A_, V* U_, const V* F_, const int* IA_,
                              const int* JA_, const int* IMNA0_, const int* IMXA0_) {
  const F1<const V> A(A_), F(F_);
  const F1<V> U(U_);
  const F1<const int> IA(IA_), JA(JA_), IMNA0(IMNA0_), IMXA0(IMXA0_);
  gsBackward(IMNA0(L), IMXA0(L), A, IA, JA, U, F);
}

// Into coarse level LC from level LC-1: the residual (IA given) or the right-hand side
// (IA null) of the fine rows, restricted by the transposed interpolation.
template <class V>
inline void restrictInto(int LC, const V* A_, const V* U_, V* F_, const int* IA_, const int* JA_,
                         const int* IWF_, const int* IMNA0_, const int* IMXA0_, const int* IMNAW_,
                         const int* IMXAW_, const int* P_) {
  // U and F hold all levels end to end. The step reads the fine rows of LC-1 and writes the
  // right-hand side of LC in the same F, which is why F is writable and U is not. U may be null
  // when IA is null, as only the residual branch reads it.
  const F1<const V> A(A_), U(U_);
  const F1<V> F(F_);
  const F1<const int> IA(IA_), JA(JA_);
  const TransferTables t{F1<const int>(IWF_),  F1<const int>(IMNA0_), F1<const int>(IMXA0_),
                         F1<const int>(IMNAW_), F1<const int>(IMXAW_), F1<const int>(P_)};
  // The residual of fine row g is F(g) minus the products of entries IA(g) to IA(g+1)-1, so the
  // last fine row reads the slot one past its level. IA is const here, so the caller must have set
  // that slot. For instance, if the rows of the level end at entry 40, its interpolation weights
  // fill 41 to 60 and the next level starts at 61, the slot must hold 41 and not 61, or the
  // weights would be taken as matrix entries.
  if (IA_)
    restrictRows(LC, A, JA, F, t,
                 [&](int g) { return rowSubtract(F(g), A, JA, U, IA(g), IA(g + 1) - 1); });
  else
    restrictRows(LC, A, JA, F, t, [&](int g) { return F(g); });
}

// Into fine level L from level L+1: added to the values of L, or overwriting them.
template <class V>
inline void interpolateInto(int L, bool add, const V* A_, V* U_, const int* JA_, const int* IWF_,
                            const int* IMNA0_, const int* IMXA0_, const int* IMNAW_,
                            const int* IMXAW_, const int* P_) {
  const F1<const V> A(A_);
  const F1<V> U(U_);
  const F1<const int> JA(JA_);
  // The row pointers of the interpolation live in IWF and have the same kind of end slot:
  // IWF(IMXAW(L)+1) must hold the end of the weights of L during the call. IWF is const here, so
  // the caller sets it and puts it back.
  const TransferTables t{F1<const int>(IWF_),  F1<const int>(IMNA0_), F1<const int>(IMXA0_),
                         F1<const int>(IMNAW_), F1<const int>(IMXAW_), F1<const int>(P_)};
  // U is passed as both source and target. The two roles touch different level ranges of one
  // array: L+1 is read and L is written.
  interpolateRows(L, add, A, JA, U, U, t);
}

// One symmetric Gauss-Seidel step on level L, forward first (or backward first).
template <class V>
bool symmetricPair(bool forwardFirst, int L, const V* A, V* U, const V* F, const int* IA,
                   const int* JA, const int* IMNA0, const int* IMXA0, const int& ITERINF,
                   int& IDERROR) {
  // The step needs a work vector. When it cannot be allocated the failure is reported through
  // IDERROR, which the tests see as 2001.
  return symmetricPairOn<V>(forwardFirst, L, F1<const V>(A), F1<const int>(IA), F1<const int>(JA),
                            F1<V>(U), F1<const V>(F), F1<const int>(IMNA0), F1<const int>(IMXA0),
                            "", ITERINF, IDERROR);
}

// The coarsest-level solve of level L of the given arrays.
template <class V>
bool solveLevelImpl(int L, const V* A, V* U, const V* F, const int* IA, const int* JA,
                    const int* IMNA0, const int* IMXA0, int LUFLAG, const double* AU,
                    const double* AL, const int* IAU, const int* JAU, const int* IAL,
                    const int* JAL, const int* IPVT, const int& ITERINF, int& IDERROR) {
  // LUFLAG picks the method: 2 uses the stored factors, 1 uses 100 pairs of symmetric sweeps from
  // the matrix itself, which needs no factors but makes 200 work vector allocations, two a pair.
  // The factors are double for both value types.
  return coarsestOn<V>(L, F1<const V>(A), F1<const int>(IA), F1<const int>(JA), F1<V>(U),
                       F1<const V>(F), F1<const int>(IMNA0), F1<const int>(IMXA0),
                       {LUFLAG, AU, AL, IAU, JAU, IAL, JAL, IPVT}, "", ITERINF, IDERROR);
}

// Both bounds are inclusive, so first 1 and last 20 clear twenty values. A range with last below
// first is empty and is skipped, since std::fill must not be given an end that lies before its
// start.
template <class V>
void fillZero(V* U_, int first, int last) {
  const F1<V> U(U_);
  if (last >= first) std::fill(&U(first), &U(last) + 1, V(0));
}

}  // namespace

// Entry point for callers outside this source, as the Impl functions are local to it. A null LEND
// asks for full rows; a non-null one is correct only when the values of level L start at zero.
template <class V>
void sweepLevelForward(int L, const V* A, V* U, const V* F, const int* IA, const int* JA,
                       const int* LEND, const int* IMNA0, const int* IMXA0) {
  sweepForwardImpl<V>(L, A, U, F, IA, JA, LEND, IMNA0, IMXA0);
}

template <class V>
void sweepLevelBackward(int L, const V* A, V* U, const V* F, const int* IA, const int* JA,
                        const int* IMNA0, const int* IMXA0) {
  sweepBackwardImpl<V>(L, A, U, F, IA, JA, IMNA0, IMXA0);
}

// Works on the values of level L as it finds them and does not clear them itself; solAmg zeroes
// its range before it gets to a coarsest solve.
template <class V>
bool solveCoarsestLevel(int L, const V* A, V* U, const V* F, const int* IA, const int* JA,
                        const int* IMNA0, const int* IMXA0, int LUFLAG, const double* AU,
                        const double* AL, const int* IAU, const int* JAU, const int* IAL,
                        const int* JAL, const int* IPVT, const int& ITERINF, int& IDERROR) {
  return solveLevelImpl<V>(L, A, U, F, IA, JA, IMNA0, IMXA0, LUFLAG, AU, AL, IAU, JAU, IAL, JAL,
                           IPVT, ITERINF, IDERROR);
}

// The template bodies are in this source and not in a header, so other sources can link only to
// the value types instantiated here. A further type needs its own line, or its callers fail at
// link time.
#define AMG_LEVEL_KERNELS(V)                                                                      \
  template void sweepLevelForward<V>(int, const V*, V*, const V*, const int*, const int*,         \
                                     const int*, const int*, const int*);                         \
  template void sweepLevelBackward<V>(int, const V*, V*, const V*, const int*, const int*,        \
                                      const int*, const int*);                                    \
  template bool solveCoarsestLevel<V>(int, const V*, V*, const V*, const int*, const int*,        \
                                      const int*, const int*, int, const double*, const double*,  \
                                      const int*, const int*, const int*, const int*, const int*, \
                                      const int&, int&);
AMG_LEVEL_KERNELS(float)
AMG_LEVEL_KERNELS(double)
#undef AMG_LEVEL_KERNELS

template <class V>
bool coarsestSolve(const CycleHier<V>& h, int L, int& IDERROR) {
  // The level is a parameter because the coarsest one differs by hierarchy: solAmg passes 1 when
  // there is a single level.
  return coarsestOn(blockViews(h), L, IDERROR);
}

// Runs levels 1 to NLEV and leaves clearing UVAL to the caller. This matters most when lower is
// true, because those sweeps skip the entries that only zero starting values make harmless.
template <class V>
bool cycleLegs(const CycleHier<V>& h, bool lower, int& IDERROR) {
  return cycleLevels(blockViews(h), 1, h.NLEV, lower, IDERROR);
}

template bool cycleLegs<float>(const CycleHier<float>&, bool, int&);
template bool cycleLegs<double>(const CycleHier<double>&, bool, int&);
template bool coarsestSolve<float>(const CycleHier<float>&, int, int&);
template bool coarsestSolve<double>(const CycleHier<double>&, int, int&);

namespace {

// One V-cycle of SOL_AMG.
template <class V>
void solAmg(const CycleHier<V>& h, int& IDERROR) {
  const F1<const int> IMNA0(h.IMNA0), IMXA0(h.IMXA0);
  // With one level there is nothing to restrict or interpolate, so level 1 is solved directly.
  // Only its own range is cleared, and the transfer tables play no part.
  if (h.NLEV <= 1) {
    fillZero(h.UVAL, IMNA0(1), IMXA0(1));
    coarsestSolve(h, 1, IDERROR);
    return;
  }
  // A single fill covers all levels because they lie end to end in UVAL: with level 1 in 1 to 36
  // and level 2 in 37 to 54 it clears 1 to 54. Without it, values left by an earlier cycle would
  // enter the result, and the lower-part sweep would no longer equal the full one.
  fillZero(h.UVAL, IMNA0(1), IMXA0(h.NLEV));
  // The choice of sweep affects the work done and not the result: from the zeros set above both
  // kinds give the same bits. The bool result is dropped, and the caller learns of a failure
  // through IDERROR.
  cycleLegs(h, lowerPartSweep(h.IAMGPRE, h.NSYS), IDERROR);
}

}  // namespace

// ---- named kernels ----

void DGSFWLV(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
             const int* JA, const int* IMNA0, const int* IMXA0) {
  // The null LEND selects full rows, so this kernel may start from any values, unlike DGSFWLVE.
  sweepForwardImpl<double>(L, A, UVAL, RHS, IA, JA, nullptr, IMNA0, IMXA0);
}
void DGSFWLVE(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
              const int* JA, const int* LEND, const int* IMNA0, const int* IMXA0) {
  sweepForwardImpl<double>(L, A, UVAL, RHS, IA, JA, LEND, IMNA0, IMXA0);
}
void DGSBWLV(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
             const int* JA, const int* IMNA0, const int* IMXA0) {
  sweepBackwardImpl<double>(L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0);
}
// LC is the coarse level, one more than the level whose residual is taken. The end slots of level
// LC-1 in IA and IWF must be set before the call.
void DRESRSTLV(const int& LC, const double* A, const double* UVAL, double* RHS, const int* IA,
               const int* JA, const int* IWF, const int* IMNA0, const int* IMXA0, const int* IMNAW,
               const int* IMXAW, const int* P) {
  restrictInto<double>(LC, A, UVAL, RHS, IA, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}
// For injection levels, which are not smoothed: their right-hand side goes down in place of a
// residual. The null IA passed on is what selects that path, and no solution values are read on
// it.
void DRSTRLV(const int& LC, const double* A, const double* /*UNUSED*/, double* RHS, const int* JA,
             const int* IWF, const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
             const int* P) {
  restrictInto<double>(LC, A, nullptr, RHS, nullptr, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}
// Adds the correction to values already smoothed on the way down, so it must run before the
// backward sweep of L, which then smooths the sum.
void DINTRPADD(const int& L, const double* A, double* UVAL, const int* JA, const int* IWF,
               const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
               const int* P) {
  interpolateInto<double>(L, true, A, UVAL, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}
// Overwrites instead of adding, as an injection level takes the interpolated values as its own; no
// sweep follows it in the cycle.
void DINTRPLV(const int& L, const double* A, double* UVAL, const int* JA, const int* IWF,
              const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
              const int* P) {
  interpolateInto<double>(L, false, A, UVAL, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}

void SGSFWLV(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
             const int* JA, const int* IMNA0, const int* IMXA0) {
  sweepForwardImpl<float>(L, A, UVAL, RHS, IA, JA, nullptr, IMNA0, IMXA0);
}
void SGSFWLVE(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
              const int* JA, const int* LEND, const int* IMNA0, const int* IMXA0) {
  sweepForwardImpl<float>(L, A, UVAL, RHS, IA, JA, LEND, IMNA0, IMXA0);
}
void SGSBWLV(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
             const int* JA, const int* IMNA0, const int* IMXA0) {
  sweepBackwardImpl<float>(L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0);
}
void SRESRSTLV(const int& LC, const float* A, const float* UVAL, float* RHS, const int* IA,
               const int* JA, const int* IWF, const int* IMNA0, const int* IMXA0, const int* IMNAW,
               const int* IMXAW, const int* P) {
  restrictInto<float>(LC, A, UVAL, RHS, IA, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}
void SRSTRLV(const int& LC, const float* A, const float* /*UNUSED*/, float* RHS, const int* JA,
             const int* IWF, const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
             const int* P) {
  restrictInto<float>(LC, A, nullptr, RHS, nullptr, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}
void SINTRPADD(const int& L, const float* A, float* UVAL, const int* JA, const int* IWF,
               const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
               const int* P) {
  interpolateInto<float>(L, true, A, UVAL, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}
void SINTRPLV(const int& L, const float* A, float* UVAL, const int* JA, const int* IWF,
              const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
              const int* P) {
  interpolateInto<float>(L, false, A, UVAL, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, P);
}

// ---- smoothers and the coarsest-level solve ----

void DSMTHSSORD01(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
                  const int* JA, const int* IMNA0, const int* IMXA0, int& IDERROR) {
  // The double family has no ITERINF argument and hands on 0. The reference parameter binds to a
  // temporary that lives until the call returns.
  symmetricPair<double>(true, L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0, 0, IDERROR);
}
// The mirror of DSMTHSSORD01, backward sweep first. In the sweep-pair solve the two alternate,
// starting with the forward-first one.
void DSMTHSSORU01(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
                  const int* JA, const int* IMNA0, const int* IMXA0, int& IDERROR) {
  symmetricPair<double>(false, L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0, 0, IDERROR);
}
void SSMTHSSORD01(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
                  const int* JA, const int* IMNA0, const int* IMXA0, const int& ITERINF,
                  int& IDERROR) {
  symmetricPair<float>(true, L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0, ITERINF, IDERROR);
}
void SSMTHSSORU01(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
                  const int* JA, const int* IMNA0, const int* IMXA0, const int& ITERINF,
                  int& IDERROR) {
  symmetricPair<float>(false, L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0, ITERINF, IDERROR);
}

void DCRSSOLVE(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
               const int* JA, const int* IMNA0, const int* IMXA0, const int& LUFLAG,
               const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
               const int* JAL, const int* IPVT, int& IDERROR) {
  solveLevelImpl<double>(L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0, LUFLAG, AU, AL, IAU, JAU, IAL, JAL,
                         IPVT, 0, IDERROR);
}
// Matrix, values and right-hand side are float, but the factors stay double, so a single-precision
// hierarchy must still supply double AU and AL.
void SCRSSOLVE(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
               const int* JA, const int* IMNA0, const int* IMXA0, const int& LUFLAG,
               const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
               const int* JAL, const int* IPVT, const int& ITERINF, int& IDERROR) {
  solveLevelImpl<float>(L, A, UVAL, RHS, IA, JA, IMNA0, IMXA0, LUFLAG, AU, AL, IAU, JAU, IAL, JAL,
                        IPVT, ITERINF, IDERROR);
}

// ---- the V-cycles ----

void DSOL_AMG(const double* A, int* IA, const int* JA, double* UVAL, double* RHS, int* IWF,
              const int& LUFLAG, const int* LEND, const int& NLEV, const int& NSYS,
              const int& ITRMOD, const int* IMNA0, const int* IMXA0, const int* IMNAW,
              const int* IMXAW, const int& IMAPOFF, const int& IAMGPRE, const double* AU,
              const double* AL, const int* IAU, const int* JAU, const int* IAL, const int* JAL,
              const int* IPVT, int& IDERROR) {
  // The fields are filled by position, and several neighbours are plain ints, so a swapped pair
  // such as NLEV and LUFLAG would still compile. The map pointer is the address of entry IMAPOFF
  // of IWF: with IMAPOFF 101 it is IWF + 100, and P(1) then reads IWF(101). The closing 0 is
  // ITERINF.
  const CycleHier<double> h{A,    IA,     JA,     UVAL,    RHS,   IWF,
                            LEND, IMNA0,  IMXA0,  IMNAW,   IMXAW, &F1<int>(IWF)(IMAPOFF),
                            NLEV, LUFLAG, ITRMOD, IAMGPRE, NSYS,  AU,
                            AL,   IAU,    JAU,    IAL,     JAL,   IPVT,
                            0};
  solAmg(h, IDERROR);
}

void SSOL_AMG(const float* A, int* IA, const int* JA, float* UVAL, float* RHS, int* IWF,
              const int& LUFLAG, const int* LEND, const int& NLEV, const int& NSYS,
              const int& /*UNUSED11*/, const int& ITRANS, const int* IMNA0, const int* IMXA0,
              const int* IMNAW, const int* IMXAW, const int& MAPOFF, const int& IAMGPRE,
              const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
              const int* JAL, const int* IPVT, const int& ITERINF, int& IDERROR) {
  // ITRANS fills the field that ITRMOD fills in DSOL_AMG, so it chooses the injection levels here.
  // The integer argument before it is not passed on. ITERINF comes from the caller, where the
  // double cycle uses 0.
  const CycleHier<float> h{A,      IA,     JA,     UVAL,    RHS,   IWF,
                           LEND,   IMNA0,  IMXA0,  IMNAW,   IMXAW, &F1<int>(IWF)(MAPOFF),
                           NLEV,   LUFLAG, ITRANS, IAMGPRE, NSYS,  AU,
                           AL,     IAU,    JAU,    IAL,     JAL,   IPVT,
                           ITERINF};
  solAmg(h, IDERROR);
}

}  // namespace amg

// The serial V-cycle of one component's hierarchy and its level kernels (both families, one
// template over the value type V: float for the S routines, double for the D routines; the
// coarsest-level factors are double in both).
//
// Storage (one component): rows of all levels in one numbering, level L = IMNA0(L) ..
// IMXA0(L); in A/JA each level's matrix rows (diagonal first) are followed by its weight rows
// IMNAW(L) .. IMXAW(L) (entries IWF(m) .. IWF(m+1)-1: weight, coarse row), then by the next
// level. The fine-row map P(x) = IWF(IMAPOFF + x - 1) gives the level-L row of a level-L+1
// row (its C point) and of a weight row (its F point); the kernels receive the map itself.
// Work on level L < NLEV patches two slots and restores them (LevelSlots): IA(IMXA0(L)+1) :=
// min(IA(IMXA0(L)+1), IWF(IMNAW(L))) and IWF(IMXAW(L)+1) := the old IA(IMXA0(L)+1). The
// kernels expect their caller to have patched the level they work on.
//
// Kernels (U = UVAL, F = RHS; every row operation as in cycle/rowops.h):
//   GSFWLV / GSBWLV   Gauss-Seidel over the rows of level L, ascending / descending
//   GSFWLVE           ascending over the lower part IA(j)+1 .. LEND(j) only (the values of
//                     the level are zero before it)
//   RESRSTLV          into coarse level LC: F(j) := residual of row P(j); then for every
//                     weight row m of level LC-1, F(JA(e)) += residual(P(m))·A(e)
//   RSTRLV            the same with F(P(·)) for the residual (after an injection level)
//   INTRPADD          into fine level L: U(P(j)) += U(j) for the rows j of L+1, then
//                     U(P(m)) := U(P(m)) + the weighted sum of weight row m
//   INTRPLV           the same, overwriting (the sums start from zero)
//   SMTHSSORD01       a forward, then a backward sweep on level L (SSORU01: backward, then
//                     forward), the first sweep into the work copy U0 (label "<name> U0")
//   CRSSOLVE          LUFLAG 2: F copied into U on level L, then the packed LU solve;
//                     otherwise exactly 100 pairs SSORD01, SSORU01
//   SOL_AMG           one V-cycle: U := 0 on every level; down leg (an injection level only
//                     restricts F, a smoothed level is swept forward - the lower-part sweep
//                     when IAMGPRE != 1 and NSYS >= 2 - and restricts its residual); the
//                     coarsest solve; up leg (injection level: U overwritten by the
//                     interpolation; else the correction added and a backward sweep)
//
// Injection levels: ITRMOD 0 none, 1 level 2, 2 the even levels (ITRMOD is 0, 1 or 2). The
// kernels test no diagonal. Status 2001 comes only from a U0 allocation whose stop returned;
// the cycle then returns at once with U partly updated. IA and IWF hold their stored values
// after every return. Everything runs on the calling thread; no other thread may use the
// component's hierarchy meanwhile.
#pragma once

#include <cassert>

namespace amg {

// Is level L (below the coarsest) an injection level?
inline bool isInjectionLevel(int ITRMOD, int L) {
  assert(ITRMOD >= 0 && ITRMOD <= 2);
  return (ITRMOD == 1 && L == 2) || (ITRMOD == 2 && L % 2 == 0);
}

// The first forward sweep of a level visits only the lower part of its rows.
inline bool lowerPartSweep(int IAMGPRE, int NSYS) {
  return IAMGPRE != 1 && NSYS >= 2;
}

// One component's hierarchy as the serial cycles read it (a record in place of the named
// routines' argument lists).
template <class V>
struct CycleHier {
  const V* A;
  int* IA;
  const int* JA;
  V* UVAL;
  V* RHS;
  int* IWF;
  const int* LEND;
  const int *IMNA0, *IMXA0, *IMNAW, *IMXAW;
  const int* P;  // the fine-row map: the part of IWF from the map offset on
  int NLEV, LUFLAG, ITRMOD, IAMGPRE, NSYS;
  const double *AU, *AL;
  const int *IAU, *JAU, *IAL, *JAL, *IPVT;
  int ITERINF;
};

// The down leg, the coarsest-level solve and the up leg of one cycle (the caller clears U);
// the forward sweeps of the down leg use the lower part when `lower` is set. False after a
// status of 2001.
template <class V>
bool cycleLegs(const CycleHier<V>& h, bool lower, int& IDERROR);

// The coarsest-level solve of level L (CRSSOLVE); false after a status of 2001.
template <class V>
bool coarsestSolve(const CycleHier<V>& h, int L, int& IDERROR);

// The serial kernels on raw arrays, for the cycles that hold their hierarchy otherwise:
// Gauss-Seidel over the rows of level L ascending (full rows, or the lower part up to LEND
// when LEND is given) or descending, and CRSSOLVE on level L (false after a status of 2001).
template <class V>
void sweepLevelForward(int L, const V* A, V* U, const V* F, const int* IA, const int* JA,
                       const int* LEND, const int* IMNA0, const int* IMXA0);
template <class V>
void sweepLevelBackward(int L, const V* A, V* U, const V* F, const int* IA, const int* JA,
                        const int* IMNA0, const int* IMXA0);
template <class V>
bool solveCoarsestLevel(int L, const V* A, V* U, const V* F, const int* IA, const int* JA,
                        const int* IMNA0, const int* IMXA0, int LUFLAG, const double* AU,
                        const double* AL, const int* IAU, const int* JAU, const int* IAL,
                        const int* JAL, const int* IPVT, const int& ITERINF, int& IDERROR);

// ---- the named routines of both families ----

void DGSFWLV(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
             const int* JA, const int* IMNA0, const int* IMXA0);
void DGSFWLVE(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
              const int* JA, const int* LEND, const int* IMNA0, const int* IMXA0);
void DGSBWLV(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
             const int* JA, const int* IMNA0, const int* IMXA0);
void DRESRSTLV(const int& LC, const double* A, const double* UVAL, double* RHS, const int* IA,
               const int* JA, const int* IWF, const int* IMNA0, const int* IMXA0, const int* IMNAW,
               const int* IMXAW, const int* P);
void DRSTRLV(const int& LC, const double* A, const double* UNUSED, double* RHS, const int* JA,
             const int* IWF, const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
             const int* P);
void DINTRPADD(const int& L, const double* A, double* UVAL, const int* JA, const int* IWF,
               const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
               const int* P);
void DINTRPLV(const int& L, const double* A, double* UVAL, const int* JA, const int* IWF,
              const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW, const int* P);

void SGSFWLV(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
             const int* JA, const int* IMNA0, const int* IMXA0);
void SGSFWLVE(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
              const int* JA, const int* LEND, const int* IMNA0, const int* IMXA0);
void SGSBWLV(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
             const int* JA, const int* IMNA0, const int* IMXA0);
void SRESRSTLV(const int& LC, const float* A, const float* UVAL, float* RHS, const int* IA,
               const int* JA, const int* IWF, const int* IMNA0, const int* IMXA0, const int* IMNAW,
               const int* IMXAW, const int* P);
void SRSTRLV(const int& LC, const float* A, const float* UNUSED, float* RHS, const int* JA,
             const int* IWF, const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
             const int* P);
void SINTRPADD(const int& L, const float* A, float* UVAL, const int* JA, const int* IWF,
               const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW,
               const int* P);
void SINTRPLV(const int& L, const float* A, float* UVAL, const int* JA, const int* IWF,
              const int* IMNA0, const int* IMXA0, const int* IMNAW, const int* IMXAW, const int* P);

void DSMTHSSORD01(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
                  const int* JA, const int* IMNA0, const int* IMXA0, int& IDERROR);
void DSMTHSSORU01(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
                  const int* JA, const int* IMNA0, const int* IMXA0, int& IDERROR);
void SSMTHSSORD01(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
                  const int* JA, const int* IMNA0, const int* IMXA0, const int& ITERINF,
                  int& IDERROR);
void SSMTHSSORU01(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
                  const int* JA, const int* IMNA0, const int* IMXA0, const int& ITERINF,
                  int& IDERROR);

void DCRSSOLVE(const int& L, const double* A, double* UVAL, const double* RHS, const int* IA,
               const int* JA, const int* IMNA0, const int* IMXA0, const int& LUFLAG,
               const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
               const int* JAL, const int* IPVT, int& IDERROR);
void SCRSSOLVE(const int& L, const float* A, float* UVAL, const float* RHS, const int* IA,
               const int* JA, const int* IMNA0, const int* IMXA0, const int& LUFLAG,
               const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
               const int* JAL, const int* IPVT, const int& ITERINF, int& IDERROR);

void DSOL_AMG(const double* A, int* IA, const int* JA, double* UVAL, double* RHS, int* IWF,
              const int& LUFLAG, const int* LEND, const int& NLEV, const int& NSYS,
              const int& ITRMOD, const int* IMNA0, const int* IMXA0, const int* IMNAW,
              const int* IMXAW, const int& IMAPOFF, const int& IAMGPRE, const double* AU,
              const double* AL, const int* IAU, const int* JAU, const int* IAL, const int* JAL,
              const int* IPVT, int& IDERROR);
// Argument 11 is not read.
void SSOL_AMG(const float* A, int* IA, const int* JA, float* UVAL, float* RHS, int* IWF,
              const int& LUFLAG, const int* LEND, const int& NLEV, const int& NSYS,
              const int& UNUSED11, const int& ITRANS, const int* IMNA0, const int* IMXA0,
              const int* IMNAW, const int* IMXAW, const int& MAPOFF, const int& IAMGPRE,
              const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
              const int* JAL, const int* IPVT, const int& ITERINF, int& IDERROR);

}  // namespace amg

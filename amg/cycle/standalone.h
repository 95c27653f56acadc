// The stand-alone V-cycle iteration of one component (both families): plain cycles on
// A u = f from u = 0, measuring the mean residual reduction per cycle.
//
//   DAMGVCYCDRV   NCYC := 5, then DAMGVCYC with the map (IWF from IMAPOFF on)
//   DAMGVCYC      the double cycles for NCYC cycles (at least 2 with two or more levels)
//   SAMGVCYC      the float cycles; NCYC := 5 itself
//
// One level: U := 0, the coarsest-level solve, RATE := RN / BN with RN the residual norm
// and BN the norm of the right-hand side (taken as 1 below 1e-100 in double, 1e-30 in float).
// Several levels: U := 0 once on level 1; each cycle q clears the coarser levels, runs the
// legs of the V-cycle (the lower-part forward sweep only in cycle 1, and only when
// IAMGPRE != 1 and NSYS >= 2), then measures RN(q) = the norm of the level-1 residual (the
// level's last row ends before its weight rows). From q = 2 on RATE := (RN(q)/RN(1))^(1/(q-1))
// (as exp(log(..)/(q-1)) in the family's type), and a RATE that is not below 1e5 (or not a
// number) ends the iteration. RN(1) below 1e-30 (the first cycle solved the system) gives
// RATE = 0 at once. The residual work vector RWRK ("DAMGVCYC RWRK", "SAMGVCYC RWRK") lives for
// one measurement; a failed allocation (or one in a smoother) whose stop returned sets
// IDERROR = 2001 and returns without a rate. IA and IWF hold their stored values on return;
// level 1 of UVAL holds the last iterate. Calls for different components may run at once.
#pragma once

namespace amg {

void DAMGVCYCDRV(const double* A, int* IA, const int* JA, double* UVAL, double* RHS, int* IWF,
                 const int& LUFLAG, const int* LEND, const int& NLEV, const int& NSYS, int& NCYC,
                 const int& ITRMOD, const int* IMNA0, const int* IMXA0, const int* IMNAW,
                 const int* IMXAW, const int& IMAPOFF, const int& IAMGPRE, const double* AU,
                 const double* AL, const int* IAU, const int* JAU, const int* IAL, const int* JAL,
                 const int* IPVT, double& RATE, int& IDERROR);

// IFINE: the fine-row map (IWF from the map offset on); it must lie inside IWF.
void DAMGVCYC(const double* A, double* UVAL, double* RHS, int* IA, const int* JA, int* IWF,
              const int* LEND, const int* IMNA0, const int* IMXA0, const int* IMNAW,
              const int* IMXAW, const int* IFINE, const int& LUFLAG, const int& NLEV,
              const int& NSYS, const int& NCYC, const int& ITRMOD, const int& IAMGPRE,
              const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
              const int* JAL, const int* IPVT, double& RATE, int& IDERROR);

void SAMGVCYC(const float* A, int* IA, const int* JA, float* UVAL, float* RHS, int* IWF,
              const int& LUFLAG, const int* LEND, const int& NLEV, const int& NSYS, int& NCYC,
              const int& ITRANS, const int* IMNA0, const int* IMXA0, const int* IMNAW,
              const int* IMXAW, const int& MAPOFF, const int& IAMGPRE, const double* AU,
              const double* AL, const int* IAU, const int* JAU, const int* IAL, const int* JAL,
              const int* IPVT, const int& ITERINF, float& RATE, int& IDERROR);

}  // namespace amg

// The partition-parallel preconditioner of one solution component (SPAMGINTR1DP) and the
// parallel cycle over the float levels of the double-finest hierarchy (SSOL_AMG1DP).
//
// Both read one record, Apply1dpArgs (argument number of the applier -> field; the cycle reads
// the same fields): 1 A1; 2 RHS1; 3 UVAL1; 4-6 A IA JA (the double system matrix); 7 X; 8 B;
// 9 NROW1; 10 NSYS; 11 IWF1; 12 IA1; 13 JA1; 14-17 IMNA01 IMXA01 IMNAW1 IMXAW1; 18 IAEND1;
// 19 AEND1; 20 NNZ1; 21 KSTAT; 22 LUFLAG; 23 NLEV; 24 MAPOFF; 25 and 26 not read, not
// carried; 27-30 IDBP1 IDBPL1 NBP1 NBPL1; 31-34 IDBPX1 IDBPXL1 NBPX1 NBPXL1;
// 35-41 AU1 AL1 IAU1 JAU1 IAL1 JAL1 IPVT1; 42 NTHREAD; 43 NPART; 44 ITRANS (0, 1 or 2); 45
// IHALFMX; 46 LEND1; 47 IBKEND1; 48 I1DFORM; 49 NMAX; 50 NMAXL; 51 NLVPT; 52-55 ARC1 IWT1 JRC1
// IKF1; 56-57 IWTSTR IWTEND; 58-60 NPARMIN NBNDSER NRSTMIN; 61 ITERINF; 62 IDERROR. Added (the
// component's module arrays): the float boundary block ADLBK1/IADLBK1/JADLBK1 with its index
// starts and ends IADLBKSTR, ADLBKSTR, IADLBKEND, ADLBKEND, and level 1's double boundary block
// ADLBK1D/IADLBK1D/JADLBK1D; ORDERK, the component whose order of the remaining boundary
// positions (cycle/remorder.h) the partition-parallel sweeps make and use, and in whose cycle
// work the double level-1 sweeps keep the copy of their rows (0: none).
//
// SPAMGINTR1DP, the mode chosen on every call (asserted to be the form LEVEL1D records):
//   diagonal  KSTAT -110: X := float(B) / A1, widened
//   float     IHALFMX not 0 or I1DFORM not 1: RHS1 := B rounded, UVAL1 := 0 on level 1, one
//             SSOL_AMGP (fresh, never stopped, its parallel path, IAMGPRE 0), X := UVAL1 widened
//   mixed     otherwise. NLEV 1: X := 0, DCRSSOLVE on A. Else X := 0; a double forward sweep
//             (partition-parallel SSMTHDWLV1DP8 when NROW1 > NPARMIN, else SGSFWLV1D); the
//             residual restricted into level 2 (SRSTCLV1DP); SSOL_AMG1DP; its correction added
//             (SITRPLV1DP); a double backward sweep. IWF1(IMXAW1(1)+1) := IA1(NROW1+1) around
//             each of the two transfers, restored on every return.
// SSOL_AMG1DP: UVAL1 := 0 on levels 2 .. NLEV; KPAR (PARLEVEL over levels 1 .. NLVPT, level 1
// counting); down leg 2 .. NLEV-1 (injection level: SRSTCINJ1DP; else SGSFWCLV beyond KPAR or
// SSMTHDWCLV8P, then SRSTCCLVP with double residuals); SCRSSOLVEC; up leg (SITRPALLP1, or
// SITRPALLP and SGSBWCLV / SSMTHUPCLV8P). The levels' slots are patched and restored.
// The restrictions' residuals go to component 1's work vector (AMGCYCWORK RSDF1, sized
// by CYCWORK; label "SRSTCALLP RSDF"). B is not changed. IDERROR 2001 after a failed allocation
// whose stop returned; the routines return at once with the slots restored.
#pragma once

namespace amg {

struct Apply1dpArgs {
  float* A1 = nullptr;
  float* RHS1 = nullptr;
  float* UVAL1 = nullptr;
  const double* A = nullptr;
  const int* IA = nullptr;
  const int* JA = nullptr;
  double* X = nullptr;
  const double* B = nullptr;
  int NROW1 = 0;
  int NSYS = 1;
  int* IWF1 = nullptr;
  int* IA1 = nullptr;
  const int* JA1 = nullptr;
  const int *IMNA01 = nullptr, *IMXA01 = nullptr, *IMNAW1 = nullptr, *IMXAW1 = nullptr;
  int IAEND1 = 0, AEND1 = 0, NNZ1 = 0;
  int KSTAT = 0, LUFLAG = 2, NLEV = 1, MAPOFF = 1;
  const int *IDBP1 = nullptr, *IDBPL1 = nullptr, *NBP1 = nullptr, *NBPL1 = nullptr;
  const int *IDBPX1 = nullptr, *IDBPXL1 = nullptr, *NBPX1 = nullptr, *NBPXL1 = nullptr;
  const double *AU1 = nullptr, *AL1 = nullptr;
  const int *IAU1 = nullptr, *JAU1 = nullptr, *IAL1 = nullptr, *JAL1 = nullptr, *IPVT1 = nullptr;
  int NTHREAD = 1, NPART = 0, ITRANS = 0, IHALFMX = 0;
  const int* LEND1 = nullptr;
  const int* IBKEND1 = nullptr;
  int I1DFORM = 1, NMAX = 1, NMAXL = 1, NLVPT = 0;
  const float* ARC1 = nullptr;
  const int *IWT1 = nullptr, *JRC1 = nullptr, *IKF1 = nullptr;
  int IWTSTR = 1, IWTEND = 0;
  int NPARMIN = 10000, NBNDSER = 10000, NRSTMIN = 10000;
  int ITERINF = 0;
  int* IDERROR = nullptr;
  const float* ADLBK1 = nullptr;
  const int *IADLBK1 = nullptr, *JADLBK1 = nullptr;
  int IADLBKSTR = 1, ADLBKSTR = 1, IADLBKEND = 0, ADLBKEND = 0;
  const double* ADLBK1D = nullptr;
  const int *IADLBK1D = nullptr, *JADLBK1D = nullptr;
  int LEVEL1D = 0;  // the set-up's record: 1 when level 1 is the system matrix
  int ORDERK = 0;
};

// Component 1's arrays of the single family's hierarchy in the context (values, rows, levels,
// coarsest factors, partitions, boundary blocks with their bound words, restriction tables,
// the set-up's record of the form), with NNZ1, IAEND1 and AEND1 from the arrays' bounds. The
// caller adds the call's vectors and scalars.
Apply1dpArgs component1ApplyArgs();

void SSOL_AMG1DP(const Apply1dpArgs& a);
void SPAMGINTR1DP(const Apply1dpArgs& a);

}  // namespace amg

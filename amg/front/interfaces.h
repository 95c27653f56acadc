// The interfaces between the entry and the accelerators: they own the accelerators' work
// arrays for one call and choose the driver by ISOLVER and the precision IPREC (2 double, any
// other value single). NP1 is a variable holding N + 1.
#pragma once

namespace amg {

// ISOLVER 1, 2: CG_SSOR; 3: ACG_DBLBK or ACG_SGLBK. Work vectors RWRK, ZWRK, PWRK, QWRK of N.
void CGINTERBK(double* B, double* X, double* A, double& TOLRRSD, double& TOLRCHG, int* JA,
               const int* IA, const int* IU, int& MAXITER, const int& NP1, const int& NNZ,
               const int& N, const int& ISOLVER, const int& IPREC, const int* IDNGTV,
               const int& IAMGPW, const int& IHALFMX, const int& NSYSW, const int& IDFSTR,
               const int& IDFP2W, const int& IHIERBK, const int& IDFCLS, const int& ISETP1,
               const int& ISETP3, const int& ISETP4, int& ICYCP1, const int& ISETP2,
               const int& ITERINF, float& REVLOPW, const int& ICNVCRT, int& IDERROR,
               const int* NODENO, const int& NTHRW, const int& NSYSPAR, const int& NROWPAR1,
               const int& NROWPAR2, const int& NROWPAR3, int* IOPT);

// ISOLVER 4, 5: BICGSSSR; 6: ABICGSDBLBK or ABICGSSGLBK. Work arrays RWRK (N) and WORK (N × 6).
void BICGSTABINTER(double* B, double* X, double* A, double& TOLRRSD, double& TOLRCHG, int* JA,
                   const int* IA, const int* IU, int& MAXITER, const int& NNZ, const int& N,
                   const int& ISOLVER, const int& IPREC, const int* IDNGTV, const int& IAMGPW,
                   const int& NSYSW, const int& IDFSTR, const int& IDFP2W, const int& IHIERBK,
                   const int& IDFCLS, const int& ISETP1, const int& ISETP3, const int& ISETP4,
                   int& ICYCP1, const int& ISETP2, const int& ITERINF, float& REVLOPW,
                   const int& ICNVCRT, int& IDERROR, const int* NODENO, const int& NTHRW,
                   const int& NSYSPAR, const int& NROWPAR1, const int& NROWPAR2,
                   const int& NROWPAR3, int* IOPT);

// The stand-alone multigrid test of the precision IPREC; its status in ITSTCOD (0 first).
void AMGSTDINTER(double* A, int* JA, const int* IA, const int* IU, const int& NP1, const int& NNZ,
                 const int& N, const int& ISOLVER, const int& IPREC, const int* IDNGTV,
                 const int& IAMGPW, const int& IHALFMX, const int& NSYSW, const int& IDFSTR,
                 const int& IDFP2W, const int& IHIERBK, const int& IDFCLS, const int& ISETP1,
                 const int& ISETP3, const int& ISETP4, int& ICYCP1, const int& ISETP2,
                 const int& ITERINF, float& REVLOPW, const int& ICNVCRT, int& ITSTCOD,
                 const int* NODENO, const int& NTHRW, const int& NSYSPAR, const int& NROWPAR1,
                 const int& NROWPAR2, const int& NROWPAR3, int* IOPT);

}  // namespace amg

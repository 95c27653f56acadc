// A stand-in of the single family's AMG-CG driver for the entry's driver table
// (amg::DriverGuard), for the tests and benchmarks of the hierarchy whose level 1 stays in
// double precision.
#pragma once

#include "krylov/drivers.h"

namespace amgtest {

// The AMG-CG driver of the single family asked for the hierarchy whose level 1 stays in double
// precision (IHIERBK 1; the entry passes 0 for AMG-CG with one component, so a double of the
// driver passes 1 on): without parts through the serial double-finest step, with parts
// through the one-component parallel applier's mixed mode.
inline void acgSglbkLevel1D(double* B, double* X, double* A, double& TOLRRSD, double& TOLRCHG,
                            int* JA, const int* IA, const int* IU, int& MAXITER, const int& NP1,
                            const int& NNZ, const int& N, const int* IDNGTV, const int& IAMGPW,
                            const int& IHALFMX, const int& NSYSW, const int& ISOLVER,
                            const int& IDFSTR, const int& IDFP2W, const int& /*IHIERBK*/,
                            const int& IDFCLS, const int& ISETP1, const int& ISETP3,
                            const int& ISETP4, int& ICYCP1, const int& ISETP2, const int& ITERINF,
                            float& REVLOPW, int& IDERROR, const int& ICNVCRT, const int* NODENO,
                            const int& NTHRW, const int& NSYSPAR, const int& NROWPAR1,
                            const int& NROWPAR2, const int& NROWPAR3, double* RWRK, double* ZWRK,
                            double* PWRK, double* QWRK, int* IOPT) {
  const int one = 1;
  amg::ACG_SGLBK(B, X, A, TOLRRSD, TOLRCHG, JA, IA, IU, MAXITER, NP1, NNZ, N, IDNGTV, IAMGPW,
                 IHALFMX, NSYSW, ISOLVER, IDFSTR, IDFP2W, one, IDFCLS, ISETP1, ISETP3, ISETP4,
                 ICYCP1, ISETP2, ITERINF, REVLOPW, IDERROR, ICNVCRT, NODENO, NTHRW, NSYSPAR,
                 NROWPAR1, NROWPAR2, NROWPAR3, RWRK, ZWRK, PWRK, QWRK, IOPT);
}

}  // namespace amgtest

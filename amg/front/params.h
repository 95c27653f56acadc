// The control parameters of APAMG: their checks with the echo, and the working values that
// follow from them.
#pragma once

namespace amg {

// Checks the scalar control parameters in a fixed order; the first bad one sets IDERROR
// (501-506, 520-523) and prints its two lines unless ITERINF is -99. When all pass, prints the
// echo (unless ITERINF is -99). IDERROR is set only on a failure.
void CHKINPUT(int& IDERROR, const int& NSYS, const int& ISOLVER, const int& ITERINF,
              const int& MAXITER, const int& NTHREAD, const int& IPSETUP, const int& ICNVCRT,
              const int& ICNVTST, const int& IAMGPRE, const int& IDIFFP1, const int& IDIFFP2,
              const double& TOLRRSD, const double& REVLOPT);

// The fixed values (2, 4, 1, 300, 5), IHIERBK, REVLOPW = max(REVLOPT in single precision,
// 1.3), NSYSW and IAMGPW as given, the class and strategy digits of IDIFFP1, and IOPT words 1
// (BiCGStab), 3 (IPSETUP) and 4 (the multigrid test). ICNVCRT and TOLRCHG are not used.
void SETDEFPAR(int& ISETP1, int& ISETP2, int& ICYCP1, int& ISETP3, int& ISETP4, int& IHIERBK,
               const int& ISOLVER, float& REVLOPW, const double& REVLOPT, int& NSYSW,
               const int& NSYS, int& IAMGPW, const int& IAMGPRE, int& IDFCLS, int& IDFSTR,
               const int& IDIFFP1, const int& ICNVCRT, const double& TOLRCHG, const int& IPSETUP,
               const int& ICNVTST, int* IOPT);

// A double in single precision; values beyond the single range become infinities.
float toSingle(double v);

}  // namespace amg

// The entry of the multigrid library: one sparse system A X = B in compressed rows (1-based,
// each row's diagonal first; with IHALFMX 1 only the diagonal and the entries right of it),
// its equations grouped into NSYS solution components by IU, solved into X. MAXITER and
// TOLRRSD come back as the iterations done and the relative residual reached; IDERROR is 0 on
// success, negative for a warning on a successful solve, positive for a failure.
//
// Until the library is part of this engine, apamgstandin.cpp provides the entry: it solves
// nothing and reports kApamgNotAvailable.
#pragma once

// The failure code of an engine built without the multigrid library.
inline constexpr int kApamgNotAvailable = 999;

void APAMG(double* A, double* X, double* B, const int* IA, int* JA, const int& N, const int& NNZ,
           int* IU, const int* NODENO, int& MAXITER, double& TOLRRSD, double& TOLRCHG,
           const int& ISOLVER, const int& ITERINF, const int& IDIFFP1, const int& IDIFFP2,
           double& REVLOPT, const int& NSYS, const int& IAMGPRE, int& IHALFMX,
           const int& NTHREAD, const int& IPSETUP, const int& ICNVTST, const int& ICNVCRT,
           int& IDERROR);

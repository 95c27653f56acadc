// The serial single-precision preconditioner of the block hierarchies and the gathers of the
// components' right-hand sides.
//
//   SSELCOPYID  RHS<h>(i) := R(ID<h>(i)) rounded to float, negated when ISIGN(h) is set
//               (rounding first), i = 1..NH
//   SFRHS       the same gather (this family always passes IAMGPRE 0: asserted); the other
//               arguments are not read
//   SPAMGINTR   W := the preconditioned R, one component after the other, each from its own
//               part of R:
//                 one component: RHS1 := R rounded; status -110: W := RHS1 / A1 in float,
//                 else one SSOL_AMG; W := UVAL1 widened;
//                 several: RHS<k> gathered (component 1 through ID1, never negated; the
//                 others through SFRHS); status -110: UVAL<k> := RHS<k> / A<k> in float;
//                 -111: one symmetric Gauss-Seidel step in double (DGSSWEEP from zero) on the
//                 double copies of AMGSGSWORK (made at the first application, kept until
//                 SFREEAMG), rounded back; otherwise one SSOL_AMG; after the last component
//                 W(ID<k>(i)) := UVAL<k>(i) widened. The lists ID<k> cover 1..N once (the
//                 set-up's check), so every W(i) is written.
//                 double-finest hierarchy (one component, IHALFMX not 1, I1DFORM 1; level
//                 1 is A itself, cycle/mixedcycle.h): RHS1 := R rounded; status -110 as
//                 above; NLEV 1: W := 0 and DCRSSOLVE on A (LU, or 100 double pairs);
//                 otherwise W := 0, a double forward sweep, the residual restricted
//                 (SRESRSTLV1DD), SSOL_AMG1D, its correction added (SINTRPADDLV1D), a double
//                 backward sweep, level 1's last weight row delimited around each transfer.
// Status 2001 after a failed allocation whose stop returned (the gathers, the copies, the
// cycles); the routine then returns with W partly written. Runs on the calling thread; the
// copy kernels may use NTHREAD threads above 10000 entries.
#pragma once

namespace amg {

// The two solves of a component without a hierarchy, on its level 1 in the context:
// UVAL<k> := RHS<k> / A<k> in float (status -110), and one symmetric Gauss-Seidel step in double
// from zero on the widened copies of AMGSGSWORK (made when missing or of another size, label
// "<WHO> A<k>D UVAL<k>D RHS<k>D"), rounded back (status -111). False after a failed allocation
// whose stop returned (IDERROR 2001).
void DIVDIAGS(int k, int n);
bool SGSSTEPD(const char* WHO, int k, int n, int nnz, const int& IAMGPRE, const int& ITERINF,
              int& IDERROR);

void SSELCOPYID(const double* R, float* RHSH, const int* IDH, const int* ISIGN, const int& NH,
                const int& H, const int& NTHREAD, const int& ITERINF, int& IDERROR);

void SFRHS(const double* A, const double* R, const float* UVAL, float* RHSH, const float* FSUM,
           const float* UVALH1, const int* IDH1, const int* IDH, const int* ILOEND,
           const int* IUPSTR, const int* IA, const int* JA, const int* ISIGN, const int& N,
           const int& NH1, const int& NH, const int& IAMGPRE, const int& IHALFMX, const int& H,
           const int& ISTUPH, const int& NSYS, const int& NTHREAD, const int& ITERINF,
           int& IDERROR);

// Arguments 13 and 14 are not read (the double-finest cycle's bounds come from the arrays); N1..N6 level-1 rows, NNZ1..NNZ6 level-1 entries, ISTUP,
// LUFLAG, NLEV and IMAPOFF per component; ISIGN the sign flags by component.
void SPAMGINTR(const double* A, const int* IA, const int* JA, double* W, const double* R,
               const int& N, const int& N1, const int& N2, const int& N3, const int& N4,
               const int& N5, const int& N6, const int& UNUSED13, const int& UNUSED14,
               const int& NNZ1, const int& NNZ2, const int& NNZ3, const int& NNZ4, const int& NNZ5,
               const int& NNZ6, const int& ISTUP1, const int& ISTUP2, const int& ISTUP3,
               const int& ISTUP4, const int& ISTUP5, const int& ISTUP6, const int& LUFLAG1,
               const int& LUFLAG2, const int& LUFLAG3, const int& LUFLAG4, const int& LUFLAG5,
               const int& LUFLAG6, const int& NLEV1, const int& NLEV2, const int& NLEV3,
               const int& NLEV4, const int& NLEV5, const int& NLEV6, const int& IMAPOFF1,
               const int& IMAPOFF2, const int& IMAPOFF3, const int& IMAPOFF4, const int& IMAPOFF5,
               const int& IMAPOFF6, const int& IHALFMX, const int* ISIGN, const int& IAMGPRE,
               const int& NSYS, const int& ICYC, const int& ITRANS, const int& NTHREAD,
               const int& I1DFORM, const int& ISOLVER, const int& ITERINF, int& IDERROR);

}  // namespace amg

// The right-hand sides of the block sweeps of the double-precision preconditioner.
//
// The system matrix A, IA, JA (global numbering, diagonal first) has, when the coupled sweep
// runs, every row eq grouped by solution type: the diagonal, the lower-type entries IA(eq)+1 ..
// ILOEND(eq), the same-type entries, the upper-type entries IUPSTR(eq) .. IA(eq+1)-1. For the
// i-th equation eq = ID_t(i) of the target type t:
//
//   L(eq) = sum of A(e) UVAL(JA(e)) over the lower-type entries
//   U(eq) = the same over the upper-type entries
//   sigma = -1 for a flagged type (IDNGTV(t) != 0), else +1
//
// Forward, full rows:       RHS_t(i) = sigma (R(eq) - L(eq))
// Forward, upper half:      RHS_t(i) = sigma (R(eq) - FSUM(eq) - L(eq))
// Backward (on top of the forward right-hand side): RHS_t(i) -= sigma (U(eq) [+ FSUM(eq)])
//
// With upper-half storage a coupling between eq and an equation c < eq is stored in row c
// only; those reach eq through FSUM: after every solve of a type in a sweep its new values are
// scattered (DFSUMSCAT) through the upper-type entries of its rows (forward) or the lower-type
// entries (backward), and FSUM is cleared at the start of each sweep by the sweep itself.
// The gathers over the target's equations follow the element-wise split of kernels/blocks.h
// (serial up to 10000 equations or for one thread); the scatters run on the calling thread.
#pragma once

namespace amg {

// RHS_t(i) = sigma R(ID_t(i)), i = 1 .. NEQ_t.
void DSELCOPYID(const double* R, double* RHSK, const int* IDK, const int* IDNGTV,
                const int& NEQK, const int& IT, const int& NTHREAD, int& IDERROR);

// The forward right-hand side of target t: the plain gather when IAMGPRE < 1 or the target's
// status is -110 or below, else the coupled forms above. FSUM must hold the scatters of the
// types solved before t in this sweep (upper half); it is not cleared or scattered here. The
// solved type's words (UVALS, IDS, NEQS) and N, NSYS are not read.
void DFRHS(const double* A, const double* R, const double* UVAL, double* RHSK, double* FSUM,
           const double* UVALS, const int* IDS, const int* IDT, const int* ILOEND,
           const int* IUPSTR, const int* IA, const int* JA, const int* IDNGTV, const int& N,
           const int& NEQS, const int& NEQT, const int& IAMGPRE, const int& IHALFMX,
           const int& IT, const int& ISTATT, const int& NSYS, const int& NTHREAD,
           int& IDERROR);

// The upper-half forward gather: total = FSUM(eq) + L(eq); FSUM(eq) = total;
// RHS_t(i) = sigma (R(eq) - total).
void DRHSFBKGSH(const double* A, const double* R, const double* UVAL, double* RHSK,
                double* FSUM, const int* IDK, const int* ILOEND, const int* IA, const int* JA,
                const int* IDNGTV, const int& IT, const int& NEQK, const int& NTHREAD);

// The backward correction of target t (FSUM read with upper-half storage). The solved type's
// words are not read.
void DBRHS(const double* A, const double* UVAL, double* RHSK, const double* FSUM,
           const double* UVALS, const int* IDS, const int* IDT, const int* ILOEND,
           const int* IUPSTR, const int* IA, const int* JA, const int* IDNGTV, const int& NEQS,
           const int& NEQT, const int& IHALFMX, const int& IT, const int& NTHREAD);

// The scatter of the values UVALS of a solved type s (equations IDS(1 .. NEQS)) into FSUM:
// IFWD = 1 through the upper-type entries of its rows (forward sweep), else through the
// lower-type entries (backward sweep): FSUM(JA(e)) += A(e) UVALS(i).
void DFSUMSCAT(const double* A, double* FSUM, const double* UVALS, const int* IDS,
               const int* ILOEND, const int* IUPSTR, const int* IA, const int* JA,
               const int& NEQS, const int& IFWD);

}  // namespace amg

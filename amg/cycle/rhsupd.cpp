/*
 * Builds the right-hand side of each single-type solve in a block sweep, and carries couplings
 * between types that half storage cannot gather directly. DFRHS overwrites RHSK using a plain
 * copy, a gather, or a gather with FSUM; DBRHS later corrects that same RHSK in place, so it needs
 * the forward result still there. The gathers read the current UVAL, so the order in which types
 * are solved decides what they see. With half storage DFSUMSCAT must run between solves, because
 * the gathers only find in FSUM what it has added.
 */
#include "cycle/rhsupd.h"

#include "kernels/blocks.h"
#include "kernels/copy.h"
#include "unitio/fview.h"

namespace amg {

namespace {

bool flagged(const int* IDNGTV, int t) { return F1<const int>(IDNGTV)(t) != 0; }

// The sum of A(e) UVAL(JA(e)) over e = first .. last, in that order.
double coupling(F1<const double> A, F1<const int> JA, F1<const double> UVAL, int first,
                int last) {
  // Entries are added in ascending order inside one row, so splitting the rows over threads does
  // not change the rounding. An empty range (last < first) gives 0.0.
  double s = 0.0;
  for (int e = first; e <= last; ++e) s += A(e) * UVAL(JA(e));
  return s;
}

}  // namespace

void DSELCOPYID(const double* R, double* RHSK, const int* IDK, const int* IDNGTV,
                const int& NEQK, const int& IT, const int& NTHREAD, int& IDERROR) {
  const int one = 1, iterinf = 0;
  if (flagged(IDNGTV, IT))
    DPCOPYIDNG(one, NEQK, RHSK, R, IDK, NTHREAD, iterinf, IDERROR);
  else
    DPCOPYID(one, NEQK, RHSK, R, IDK, NTHREAD, iterinf, IDERROR);
}

void DRHSFBKGSH(const double* A_, const double* R_, const double* UVAL_, double* RHSK_,
                double* FSUM_, const int* IDK_, const int* ILOEND_, const int* IA_,
                const int* JA_, const int* IDNGTV, const int& IT, const int& NEQK,
                const int& NTHREAD) {
  const F1<const double> A(A_), R(R_), UVAL(UVAL_);
  const F1<double> RHSK(RHSK_), FSUM(FSUM_);
  const F1<const int> IDK(IDK_), ILOEND(ILOEND_), IA(IA_), JA(JA_);
  const bool neg = flagged(IDNGTV, IT);
  forKernelBlocks(1, NEQK, NTHREAD, [=](int64_t lo, int64_t hi) {
    for (int64_t i = lo; i <= hi; ++i) {
      const int eq = IDK(i);
      const double total = FSUM(eq) + coupling(A, JA, UVAL, IA(eq) + 1, ILOEND(eq));
      // The lower sum stays in FSUM, so a second call without clearing would count it twice. With
      // FSUM 2, a lower sum of 3 and R 10, FSUM becomes 5 and RHSK is 5, or -5 for a flagged type.
      FSUM(eq) = total;
      RHSK(i) = neg ? total - R(eq) : R(eq) - total;
    }
  });
}

void DFRHS(const double* A_, const double* R_, const double* UVAL_, double* RHSK_,
           double* FSUM, const double* /*UVALS*/, const int* /*IDS*/, const int* IDT_,
           const int* ILOEND_, const int* /*IUPSTR*/, const int* IA_, const int* JA_,
           const int* IDNGTV, const int& /*N*/, const int& /*NEQS*/, const int& NEQT,
           const int& IAMGPRE, const int& IHALFMX, const int& IT, const int& ISTATT,
           const int& /*NSYS*/, const int& NTHREAD, int& IDERROR) {
  // Either condition alone drops the coupling: A, UVAL and FSUM are then not read. This is also
  // the one path that hands IDERROR on.
  if (IAMGPRE < 1 || ISTATT <= -110) {
    DSELCOPYID(R_, RHSK_, IDT_, IDNGTV, NEQT, IT, NTHREAD, IDERROR);
    return;
  }
  if (IHALFMX == 1) {
    DRHSFBKGSH(A_, R_, UVAL_, RHSK_, FSUM, IDT_, ILOEND_, IA_, JA_, IDNGTV, IT, NEQT, NTHREAD);
    return;
  }
  const F1<const double> A(A_), R(R_), UVAL(UVAL_);
  const F1<double> RHSK(RHSK_);
  const F1<const int> IDT(IDT_), ILOEND(ILOEND_), IA(IA_), JA(JA_);
  const bool neg = flagged(IDNGTV, IT);
  forKernelBlocks(1, NEQT, NTHREAD, [=](int64_t lo, int64_t hi) {
    for (int64_t i = lo; i <= hi; ++i) {
      const int eq = IDT(i);
      // IA(eq) is the diagonal, so starting one later keeps the type's own unknown out of the sum.
      const double l = coupling(A, JA, UVAL, IA(eq) + 1, ILOEND(eq));
      RHSK(i) = neg ? l - R(eq) : R(eq) - l;
    }
  });
}

void DBRHS(const double* A_, const double* UVAL_, double* RHSK_, const double* FSUM_,
           const double* /*UVALS*/, const int* /*IDS*/, const int* IDT_, const int* /*ILOEND*/,
           const int* IUPSTR_, const int* IA_, const int* JA_, const int* IDNGTV,
           const int& /*NEQS*/, const int& NEQT, const int& IHALFMX, const int& IT,
           const int& NTHREAD) {
  const F1<const double> A(A_), UVAL(UVAL_), FSUM(FSUM_);
  const F1<double> RHSK(RHSK_);
  const F1<const int> IDT(IDT_), IUPSTR(IUPSTR_), IA(IA_), JA(JA_);
  const bool neg = flagged(IDNGTV, IT), half = IHALFMX == 1;
  forKernelBlocks(1, NEQT, NTHREAD, [=](int64_t lo, int64_t hi) {
    for (int64_t i = lo; i <= hi; ++i) {
      const int eq = IDT(i);
      double w = coupling(A, JA, UVAL, IUPSTR(eq), IA(eq + 1) - 1);
      if (half) w += FSUM(eq);
      // The sign follows the forward pass: with R 10, lower sum 3 and w 2, an unflagged row goes
      // from 7 to 5 and a flagged one from -7 to -5.
      RHSK(i) = neg ? RHSK(i) + w : RHSK(i) - w;
    }
  });
}

void DFSUMSCAT(const double* A_, double* FSUM_, const double* UVALS_, const int* IDS_,
               const int* ILOEND_, const int* IUPSTR_, const int* IA_, const int* JA_,
               const int& NEQS, const int& IFWD) {
  const F1<const double> A(A_), UVALS(UVALS_);
  const F1<double> FSUM(FSUM_);
  const F1<const int> IDS(IDS_), ILOEND(ILOEND_), IUPSTR(IUPSTR_), IA(IA_), JA(JA_);
  for (int i = 1; i <= NEQS; ++i) {
    const int row = IDS(i);
    const double x = UVALS(i);
    const int first = IFWD == 1 ? IUPSTR(row) : IA(row) + 1;
    const int last = IFWD == 1 ? IA(row + 1) - 1 : ILOEND(row);
    // Different rows may add to the same FSUM element, so splitting this loop over threads as the
    // gathers are would make the updates collide.
    for (int e = first; e <= last; ++e) FSUM(JA(e)) += A(e) * x;
  }
}

}  // namespace amg

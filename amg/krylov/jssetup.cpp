// The kept set-up of the Jacobi/SSOR solvers.
#include "krylov/jssetup.h"

#include <cmath>

#include "front/alloc.h"
#include "front/context.h"
#include "front/savset.h"
#include "front/screen.h"
#include "krylov/cnvtest.h"
#include "krylov/ssor.h"

namespace amg {

namespace {

// INTSET is shared with the AMG solvers, and the length alone tells the two kinds of record apart;
// an AMG record must therefore not have this length.
bool isJsRecord(const Alloc1<int32_t>& INTSET) {
  return INTSET.allocated() && INTSET.size() == kJsRecordLength;
}

}  // namespace

void PRPSETUP2(int& NPART, int& IPARMODE, int& LDG, const int& ITERINF, int& IDERROR,
               const int* IOPT_, const int& ISOLVER, const int& IHALFMX, const int& N,
               const int& NNZ, const int& NSYSW, const int& NTHRW) {
  F1<const int> IOPT(IOPT_);
  AmgContext& C = amgContext();
  Alloc1<int32_t>& INTSET = C.AMGSAVSET.INTSET;
  const int IPSETUP = IOPT(3);
  // The save and the comparison below use this one array, so the order cannot drift apart. A
  // further value needs a larger kJsRecordLength and both loop bounds raised.
  const int tag[6] = {ISOLVER, IHALFMX, N, NNZ, NSYSW, NTHRW};
  if (IPSETUP == 1) {
    if (!allocChecked(INTSET, kJsRecordLength, "PRPSETUP2 INTSET", ITERINF, IDERROR)) return;
    INTSET(1) = NPART;
    INTSET(2) = IPARMODE;
    INTSET(3) = LDG;
    for (int k = 0; k < 6; ++k) INTSET(4 + k) = tag[k];
    return;
  }
  if (IPSETUP != 2 && IPSETUP != 3) return;
  bool ours = isJsRecord(INTSET);
  // The test of ours in the loop condition keeps INTSET from being read when it is unallocated or
  // of another length.
  for (int k = 0; ours && k < 6; ++k) ours = INTSET(4 + k) == tag[k];
  // A record of mode 8 is useless without its lists, which can be released separately; NGP stands
  // for all three. A mode 1 record describes no partition and needs none.
  if (ours && INTSET(2) == 8) ours = C.JSGRAPH.NGP.allocated();
  if (!ours) {
    noSavedSetup(ITERINF, IDERROR);
    return;
  }
  NPART = INTSET(1);
  IPARMODE = INTSET(2);
  LDG = INTSET(3);
  // Only the scalars go here: the solve now starting still needs the lists, and end() releases
  // them.
  if (IPSETUP == 3) INTSET.release();
}

void releaseKeptJsSetup() {
  AmgContext& C = amgContext();
  C.JSGRAPH.NGP.release();
  C.JSGRAPH.IDGPF.release();
  C.JSGRAPH.IDGPL.release();
  // The lists go in any case, but INTSET may hold an AMG record that another solver wants to
  // restore.
  if (isJsRecord(C.AMGSAVSET.INTSET)) C.AMGSAVSET.INTSET.release();
}

}  // namespace amg

namespace amg {

void JsSolvePartition::beforePreparation() const {
  releaseKeptJsSetup();
}

bool JsSolvePartition::record(const int& ITERINF, int& IDERROR, const int* IOPT, const int& ISOLVER,
                              const int& IHALFMX, const int& N, const int& NNZ, const int& NSYSW,
                              const int& NTHRW, int& MAXITER) {
  // A failed preparation must not be saved, so this check comes before PRPSETUP2.
  if (IDERROR == kApamgAllocFailed) return false;
  PRPSETUP2(NPART, IPARMODE, LDG, ITERINF, IDERROR, IOPT, ISOLVER, IHALFMX, N, NNZ, NSYSW, NTHRW);
  if (IDERROR == kApamgAllocFailed) return false;
  if (IDERROR == 505) {
    MAXITER = 0;
    return false;
  }
  return true;
}

void JsSolvePartition::ssor(double* Z, const double* R, const int& N, const double* A,
                            const int& NNZ, const int* JA, const int* IA, double* ZVEC,
                            const int& ITERINF, int& IDERROR) const {
  const JsGraphGroup& G = amgContext().JSGRAPH;
  const int NP1 = N + 1;
  // The slot number must be the NBSLOT the lists were built with, and LDG and NPART must belong to
  // the same lists; hence a restore loads them together.
  PRSSOR_P8(Z, R, N, A, NP1, NNZ, JA, IA, ZVEC, G.NGP.data(), G.IDGPF.data(), G.IDGPL.data(), LDG,
            NPART, kJsBoundarySlot, ITERINF, IDERROR);
}

void JsSolvePartition::failed() const {
  // With IPSETUP 2 the record comes from an earlier solve and stays for the next one.
  if (IPSETUP == 1) releaseKeptJsSetup();
}

void JsSolvePartition::end() const {
  // IPSETUP 1 and 2 leave the lists for a later solve.
  if ((IPSETUP != 0 && IPSETUP != 3) || IPARMODE != 8) return;
  JsGraphGroup& G = amgContext().JSGRAPH;
  G.NGP.release();
  G.IDGPF.release();
  G.IDGPL.release();
}

bool jsConvergenceTest(const int& ICNVCRT, const int& N, const int* IA, const double& BNORM,
                       const double& TOLRCHG, const double& TOL, const double* R, const double* X,
                       double* X0, double& RES, double& RELRES, double& DELTA, int& ISTAT,
                       const int& NTHRW, const int& ITERINF, int& IDERROR) {
  CNVTEST(ICNVCRT, N, IA, BNORM, TOLRCHG, TOL, R, X, X0, RES, RELRES, DELTA, ISTAT, NTHRW, ITERINF,
          IDERROR);
  if (IDERROR == kApamgAllocFailed) return false;
  // The function still returns true here, so the caller has to look at IDERROR as well as at the
  // result. ISTAT is not set by such a residual, since the tolerance test fails for NaN and, with
  // finite TOL and BNORM, for infinity.
  if (!std::isfinite(RES)) IDERROR = 1003;
  return true;
}

void printStartLine(const int& ITERINF, double RES0, double RELRES) {
  if (ITERINF != 1) return;
  WRITE(kScreen,
        "(/,'NUMBER OF      RESIDUAL        RELATIVE',/,'ITERATION        NORM          "
        "RESIDUAL ')");
  WRITE(kScreen, "(I7,3X,2(2X,1P,D14.7))", 0, RES0, RELRES);
}

}  // namespace amg

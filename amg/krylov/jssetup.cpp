// The kept set-up of the Jacobi/SSOR solvers.
#include "krylov/jssetup.h"

#include "front/alloc.h"
#include "front/context.h"
#include "front/screen.h"

namespace amg {

namespace {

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
  for (int k = 0; ours && k < 6; ++k) ours = INTSET(4 + k) == tag[k];
  if (ours && INTSET(2) == 8) ours = C.JSGRAPH.NGP.allocated();
  if (!ours) {
    IDERROR = 505;
    if (ITERINF != -99) {
      screenText("INPUT ERROR (IDERROR=505): IPSETUP");
      screenText("NO SAVED SET-UP OF THIS SOLVER TO RESTORE.");
    }
    return;
  }
  NPART = INTSET(1);
  IPARMODE = INTSET(2);
  LDG = INTSET(3);
  if (IPSETUP == 3) INTSET.release();
}

void releaseKeptJsSetup() {
  AmgContext& C = amgContext();
  C.JSGRAPH.NGP.release();
  C.JSGRAPH.IDGPF.release();
  C.JSGRAPH.IDGPL.release();
  if (isJsRecord(C.AMGSAVSET.INTSET)) C.AMGSAVSET.INTSET.release();
}

}  // namespace amg

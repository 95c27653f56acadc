// Release routines of the library-wide arrays.
#include "front/release.h"

#include "front/context.h"

namespace amg {

namespace {

// The hierarchy groups both AMG families share.
void releaseShared(AmgContext& C) {
  ArrayGroup* const shared[] = {&C.AMGHIERIDX, &C.AMGLUFAC,  &C.AMGPARTN,
                                &C.AMGBLKMTX,  &C.AMGTRANSF, &C.AMGCYCWORK};
  for (ArrayGroup* g : shared) g->release();
  C.AMGHIERIDX.LEVEL1D = 0;  // no hierarchy, no form
}

}  // namespace

void FREEJSALL() {
  AmgContext& C = amgContext();
  // Frees member by member, because a group release would also take arrays outside this family's
  // list, such as JSGRAPH.ABKCG.
  for (int k = 1; k <= 6; ++k) {
    C.AMGHIERIDX.ID(k).release();
    C.AMGHIERIDX.IA(k).release();
    C.AMGHIERIDX.JA(k).release();
  }
  C.JSGRAPH.NGP.release();
  C.JSGRAPH.IDGPF.release();
  C.JSGRAPH.IDGPL.release();
}

void DFREEAMG() {
  AmgContext& C = amgContext();
  // Once A(1) of this group is gone, hierarchyHeld<double> is false and a later restore of a kept
  // set-up is refused with 505.
  C.DAMGHIER.release();
  releaseShared(C);
}

void SFREEAMG() {
  AmgContext& C = amgContext();
  C.SAMGHIER.release();
  C.AMGSGSWORK.release();
  releaseShared(C);
}

void DFREEALL() {
  DFREEAMG();
  // Here the whole group goes, ABKCG included.
  amgContext().JSGRAPH.release();
}

void SFREEALL() {
  SFREEAMG();
  amgContext().JSGRAPH.release();
}

}  // namespace amg

// Release routines of the library-wide arrays.
#include "front/release.h"

#include "front/context.h"

namespace amg {

namespace {

// The groups both AMG families share.
void releaseShared(AmgContext& C) {
  ArrayGroup* const shared[] = {&C.AMGHIERIDX, &C.AMGLUFAC,  &C.AMGPARTN,
                                &C.AMGBLKMTX,  &C.AMGTRANSF, &C.JSGRAPH};
  for (ArrayGroup* g : shared) g->release();
}

}  // namespace

void FREEJSALL() {
  AmgContext& C = amgContext();
  for (int k = 1; k <= 6; ++k) {
    C.AMGHIERIDX.ID(k).release();
    C.AMGHIERIDX.IA(k).release();
    C.AMGHIERIDX.JA(k).release();
  }
  C.JSGRAPH.NGP.release();
  C.JSGRAPH.IDGPF.release();
  C.JSGRAPH.IDGPL.release();
}

void DFREEALL() {
  AmgContext& C = amgContext();
  C.DAMGHIER.release();
  releaseShared(C);
}

void SFREEALL() {
  AmgContext& C = amgContext();
  C.SAMGHIER.release();
  releaseShared(C);
}

}  // namespace amg

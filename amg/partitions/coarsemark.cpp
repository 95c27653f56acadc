// The marking of the coarse levels: partition vectors into marked vectors and counts.
#include <algorithm>
#include <string>

#include "partitions/coarsegp.h"

namespace amg {

void CoarseLocals::release() {
  for (auto& level : bkpgrac)
    for (auto& v : level) v.release();
  BKPGRACTMP.release();
  for (auto& level : idc)
    for (auto& v : level) v.release();
  for (auto& c : npc) c.release();
}

namespace {

// Marks the qualifying coarse levels of component b (one thread per component); false after a
// failed creation of a marked vector.
bool markComponent(const CoarseControls& C, const HierComponent& h, int b, CoarseLocals& W,
                   int& IDERROR) {
  F1<const int> LVCC(C.LVCC), IMNA0(h.IMNA0);
  for (int k = 1; k <= kCoarseLevels; ++k) {
    const int L = LVCC(k);
    const int n = F1<const int>(C.NSLC[k - 1])(b);
    if (n <= C.NROWLIM) continue;
    const int r0 = IMNA0(L);
    LoweredEnd end(h, L);
    const int e0 = h.IA(r0);
    const std::string label = "COARSEGP IDC" + std::to_string(k) + "B" + std::to_string(b);
    // After a failure the level keeps its partition vector and the component's later levels
    // stay unmarked.
    if (!markLevel(&h.IA(r0), &h.JA(e0), r0, e0, n, W.IDC(k, b), &W.NPC(k)(1, b),
                   W.BKPGRAC(k, b), C.NP, label, C.ITERINF, IDERROR))
      return false;
  }
  return true;
}

}  // namespace

bool markCoarseLevels(const CoarseControls& C, const HierComponents& H,
                      CoarseLocals& W, int& IDERROR) {
  assert(C.NSYS <= 6);
  for (int k = 1; k <= kCoarseLevels; ++k)
    for (int b = 1; b <= 6; ++b)
      if (!allocChecked(W.IDC(k, b), 1, "COARSEGP IDC1B1-IDC1B6 ... IDC5B1-IDC5B6", C.ITERINF,
                        IDERROR))
        return false;
  for (int k = 1; k <= kCoarseLevels; ++k)
    if (!allocChecked(W.NPC(k), kNslot, 6, "COARSEGP NPC1-INPC6", C.ITERINF, IDERROR))
      return false;

  const bool oneThread = C.IOPT != nullptr && F1<const int>(C.IOPT)(2) == 1;
  const int team = oneThread ? 1 : std::max(1, C.NTHMRK);
  bool failed = false;
#pragma omp parallel for schedule(static) num_threads(team) reduction(|| : failed)
  for (int b = 1; b <= C.NSYS; ++b) {
    const HierComponent& h = H(b);
    if (componentTakesPart(C.NP, h.status) && !markComponent(C, h, b, W, IDERROR)) failed = true;
  }
  return !failed;
}

}  // namespace amg

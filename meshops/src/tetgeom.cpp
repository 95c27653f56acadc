// Geometry kernel of the mesh-collapse library: the precision record of the adaptive predicates
// (everything else is inline in the header).
#include "meshops/tetgeom.h"

namespace {

TetGeomPrecision gPrecision{};

}  // namespace

void TetGeomInitPrecision() {
  // Halve epsilon until 1 + epsilon rounds to 1 (or stops changing); the splitter doubles in
  // every other step, starting with the first. volatile keeps the sums in double precision.
  volatile double check = 1.0;
  double epsilon = 1.0, splitter = 1.0, last;
  bool everyOther = true;
  do {
    last = check;
    epsilon *= 0.5;
    if (everyOther) splitter *= 2.0;
    everyOther = !everyOther;
    check = 1.0 + epsilon;
  } while (check != 1.0 && check != last);
  splitter += 1.0;
  const double e = epsilon, e2 = epsilon * epsilon;
  gPrecision.epsilon = e;
  gPrecision.splitter = splitter;
  const double bounds[13] = {
      (3.0 + 8.0 * e) * e,     (3.0 + 16.0 * e) * e,    (2.0 + 12.0 * e) * e,
      (9.0 + 64.0 * e) * e2,   (7.0 + 56.0 * e) * e,    (3.0 + 28.0 * e) * e,
      (26.0 + 288.0 * e) * e2, (10.0 + 96.0 * e) * e,   (4.0 + 48.0 * e) * e,
      (44.0 + 576.0 * e) * e2, (16.0 + 224.0 * e) * e,  (5.0 + 72.0 * e) * e,
      (71.0 + 1408.0 * e) * e2};
  for (int i = 0; i < 13; ++i) gPrecision.bounds[i] = bounds[i];
}

const TetGeomPrecision& TetGeomPrecisionValues() { return gPrecision; }

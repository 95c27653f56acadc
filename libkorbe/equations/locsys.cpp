// Local frame of a flat triangle from its three corners.
#include "equations/locsys.h"

#include "control/geomops.h"
#include "control/vecops.h"
#include "control/notbuilt.h"
#include "unitio/fview.h"

// Turns the two edges from P1 into unit axes; the lengths divided out become ELEN and AREA2.
void LOCSYS(const double* COORD_, double* E1_, double* E2_, double* E3_, double& X2, double& X3,
            double& X23, double& Y3, double& AREA2, double& ELEN, const int& IOPT,
            const int& IFLAG) {
  if (IOPT != 0) notBuilt("LOCSYS", "THE FRAME ALONG ANOTHER EDGE THAN P1 TO P2");
  F2<const double> P(COORD_, 3, 3);
  double p[3], q[3], n[3];
  for (int i = 1; i <= 3; ++i) {
    p[i - 1] = P(i, 2) - P(i, 1);
    q[i - 1] = P(i, 3) - P(i, 1);
  }
  CROSSP(p, q, n);
  VNORML(p, E1_, ELEN, 3);
  VNORML(n, E3_, AREA2, 3);
  // Needs no normalizing: for a triangle with area, E3 and E1 are perpendicular unit vectors.
  CROSSP(E3_, E1_, E2_);
  // X2, X3, X23 and Y3 stay unwritten here.
  if (IFLAG != 1) return;
  X2 = ELEN;
  VECPRS(q, E1_, X3, 3);
  VECPRS(q, E2_, Y3, 3);
  // Negative when P3 projects beyond P2: X2 = 4, X3 = 5 give -1.
  X23 = X2 - X3;
}

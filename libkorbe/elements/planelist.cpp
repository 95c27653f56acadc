// Gauss-point stress listing of a 2-D solid group on the engine output listing.
#include <algorithm>

#include "control/geomops.h"
#include "elements/listhead.h"
#include "elements/plane2d.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

using unitio::editList;
using unitio::WRITE;

void SPRPLN(const int* INFEL_, const double* WA_, std::string_view MODNAM, const int& MTMOD,
            const int& NELE, const int& NWG, const int& NPT, const int& NWA, const int& IGRP,
            const int& IOUT) {
  gaussPointBanner(MODNAM, IGRP, IOUT);
  const bool plastic = MTMOD == 3 || MTMOD == 4;
  WRITE(IOUT, plastic ? "(' ELEM. GPT. STR.STATE   SIGMA-X1    SIGMA-X2  ','  TAU-X12     "
                        "SIGMA-X3   EQ-STRESS'/1X,79('-')//)"
                      : "('  EL. GPT.  SIGMA-X1    SIGMA-X2    TAU-X12   ','  SIGMA-P1    "
                        "SIGMA-P2    SIGMA-P3 '/1X,79('-')//)");

  // Never more points, or record words, than an element's WA column holds.
  const int words = plastic ? 10 : 4;
  // The plastic listing reads up to word 10, the state, so shorter records leave only the element
  // number lines. The test also keeps a zero NWG out of the division. With NPT 9, NWA 40 and NWG
  // 10, four points are listed.
  const int npt = NWG >= words ? std::min(NPT, NWA / NWG) : 0;
  const unitio::EditList& elementLine = editList("(I6)");
  const unitio::EditList& pointLine =
      editList(plastic ? "(4X,I5,4X,A1,'LASTIC',5E12.4)" : "(3X,I5,1X,D11.4,5E12.4)");
  F1<const int> INFEL(INFEL_);
  F2<const double> WA(WA_, NWA);
  for (int e = 1; e <= NELE; ++e) {
    WRITE(IOUT, elementLine, INFEL(e));
    for (int p = 1; p <= npt; ++p) {
      // Records follow one another in the element's column, as ELPLAN stores them: with NWG 10,
      // point 3 starts at word 21.
      F1<const double> R(&WA((p - 1) * NWG + 1, e), words);
      if (plastic) {
        double dev[4], seq = 0.0;
        DEVST2(&R(1), dev);
        EQVST2(dev, seq);
        WRITE(IOUT, pointLine, p, stateLetter(R(10)), R(1), R(2), R(3), R(4), seq);
      } else {
        double p1 = 0.0, p2 = 0.0, angle = 0.0;
        // Only the in-plane principal stresses need computing; the fourth component has no shear
        // partner, so it is printed unchanged as SIGMA-P3. The angle is not listed.
        ANGLE(&R(1), p1, p2, angle);
        WRITE(IOUT, pointLine, p, R(1), R(2), R(3), p1, p2, R(4));
      }
    }
  }
}

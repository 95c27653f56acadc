// Gauss-point stress listing of a 3-D solid group on the engine output listing.
#include <algorithm>
#include <cmath>
#include <string>

#include "elements/listhead.h"
#include "elements/solid3d.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

using unitio::arr;
using unitio::editList;
using unitio::WRITE;

void SPRSOL(const int* INFEL_, const double* WA_, std::string_view MODNAM, const int& MTMOD,
            const int& NELE, const int& NWG, const int& NPT, const int& NWA, const int& IGRP,
            const int& IOUT) {
  gaussPointBanner(MODNAM, IGRP, IOUT);
  if (MTMOD != 1 && MTMOD != 10 && MTMOD != 11) return;
  WRITE(IOUT,
        "(' ELE. GPT.  SIGMA-X     SIGMA-Y     SIGMA-Z ','    TAU-XY      TAU-XZ      TAU-YZ  '"
        "/1X,79('-')//)");

  // Never more points than an element's WA column holds.
  const int npt = NWG > 0 ? std::min(NPT, NWA / NWG) : 0;
  const unitio::EditList& elementLine = editList("(1X,I10)");
  const unitio::EditList& pointLine = editList("(4X,I4,6E12.4)");
  F1<const int> INFEL(INFEL_);
  F2<const double> WA(WA_, NWA);
  // The reader of the listing takes the fifth column as the yz and the sixth as the xz stress.
  static constexpr int kOrder[7] = {0, 1, 2, 3, 4, 6, 5};
  for (int i = 1; i <= NELE; ++i) {
    WRITE(IOUT, elementLine, INFEL(i));
    for (int j = 1; j <= npt; ++j) {
      double v_[6];
      F1<double> v(v_);
      for (int c = 1; c <= 6; ++c) {
        const double x = WA((j - 1) * NWG + kOrder[c], i);
        // A three-digit exponent would lose its letter and break the reader.
        v(c) = std::fabs(x) < 1.0e-30 ? 0.0 : x;
      }
      WRITE(IOUT, pointLine, j, arr(v_, 6));
    }
  }
}

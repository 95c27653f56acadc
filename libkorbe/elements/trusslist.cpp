// Stress listings of the truss and bar groups on the engine output listing.
#include <algorithm>
#include <string>

#include "elements/listhead.h"
#include "elements/truss.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

using unitio::editList;
using unitio::WRITE;

namespace {

// Prints stress, strain and force for element groups from the WA records, where column e holds the
// NWA words of element e. Both listings pick heading, line format and required record length by
// material code: codes 3 and 4 add a state letter taken from word 6 and so need six words, other
// codes need three. Banner and heading come out before the length is tested, so a group with short
// records still gets its heading.
bool elastoPlastic(int MTMOD) {
  return MTMOD == 3 || MTMOD == 4;
}

}  // namespace

void SPRTRS(const int* INFEL_, const double* WA_, std::string_view MODNAM, const int& MTMOD,
            const int& NELE, const int& NWG, const int& NGR, const int& NWA, const int& IGRP,
            const int& IOUT) {
  resultantsBanner(MODNAM, IGRP, IOUT);
  const bool plastic = elastoPlastic(MTMOD);
  WRITE(IOUT, plastic ? "(' ELEM. GPT. STR.STATE        STRESS           S','TRAINS            "
                        "FORCE  '/1X,79('-')//)"
                      : "(' ELEM. GPT.',9X,'STRESS',11X,'STRAIN',11X,'FORCE'/1X,79('-'))");

  // Never more points, or record words, than an element's WA column holds.
  const int words = plastic ? 6 : 3;
  // Testing NWG against words, which is at least 3, also keeps a zero NWG out of the division.
  // With NWG 6, NWA 24 and NGR 5, four points are listed; with records too short npt is 0 and only
  // the element numbers appear.
  const int npt = NWG >= words ? std::min(NGR, NWA / NWG) : 0;
  const unitio::EditList& elementLine = editList("(I4)");
  const unitio::EditList& pointLine =
      editList(plastic ? "(4X,I5,4X,A1,'LASTIC',3E17.4)" : "(4X,I5,3E17.4)");
  F1<const int> INFEL(INFEL_);
  F2<const double> WA(WA_, NWA);
  for (int e = 1; e <= NELE; ++e) {
    WRITE(IOUT, elementLine, INFEL(e));
    for (int p = 1; p <= npt; ++p) {
      // Offset of the words before point p: with NWG 6, point 2 has its stress in WA(7, e).
      const int w = (p - 1) * NWG;
      if (plastic)
        WRITE(IOUT, pointLine, p, stateLetter(WA(w + 6, e)), WA(w + 1, e), WA(w + 2, e),
              WA(w + 3, e));
      else
        WRITE(IOUT, pointLine, p, WA(w + 1, e), WA(w + 2, e), WA(w + 3, e));
    }
  }
}

void SPRBAR(const int* INFEL_, const double* WA_, std::string_view MODNAM, const int& MTMOD,
            const int& NELE, const int& NWA, const int& IGRP, const int& IOUT) {
  resultantsBanner(MODNAM, IGRP, IOUT);
  const bool plastic = elastoPlastic(MTMOD);
  WRITE(IOUT, plastic ? "(' ELEM.  STR.STATE        STRESS           S','TRAINS            "
                        "FORCE  '/1X,79('-')//)"
                      : "(' ELEM. ',9X,'STRESS',11X,'STRAIN',11X,'FORCE'/1X,79('-'))");

  // Unlike the truss listing, short records end this one without even the element numbers.
  if (NWA < (plastic ? 6 : 3)) return;
  const unitio::EditList& line = editList(plastic ? "(I5,4X,A1,'LASTIC',3E17.4)" : "(I5,3E17.4)");
  F1<const int> INFEL(INFEL_);
  F2<const double> WA(WA_, NWA);
  for (int e = 1; e <= NELE; ++e) {
    if (plastic)
      WRITE(IOUT, line, INFEL(e), stateLetter(WA(6, e)), WA(1, e), WA(2, e), WA(3, e));
    else
      WRITE(IOUT, line, INFEL(e), WA(1, e), WA(2, e), WA(3, e));
  }
}

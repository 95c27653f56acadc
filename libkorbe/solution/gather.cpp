// Element vector gather and the dispatch of the Gauss-point stress listings.
#include "solution/gather.h"

#include <algorithm>
#include <cstdio>

#include "control/vecops.h"
#include "elements/plane2d.h"
#include "elements/plate.h"
#include "elements/solid3d.h"
#include "elements/truss.h"
#include "control/grpblk.h"
#include "unitio/fview.h"

// The order of the stages matters: the vectors are cleared, filled by equation number, turned from
// skew to global axes, and only then added to the coordinates, so that the deformed geometry is
// built from global components. Entries whose LM is 0 keep the zero of the clearing.
void ELVGAT(const int* ID, const int* IDSET, const double* DIRCOS, const double* XYZ_,
            const int* LM_, double* COORD_, double* EDIS_, double* EDISI_, double* EDINC_,
            const double* DISLI_, const double* DISPI_, const double* DISP_,
            const double* REXT_, const int& MODEX, const int& NSN, const int& NLA,
            const int& NSF, const int* IDOF_, const int& LINK, const int& NLOPT,
            const int& NEQ, const int& NEQS, const int& NNM, const int& NNF, const int& NDF,
            const int& NNOD, const int& KINIT, const int& KPASS, const int& IDYN,
            const int& KSUB, const int& ISKEW, const EquationNodes* EQN) {
  F1<const int> LM(LM_), IDOF(IDOF_);
  F1<double> EDIS(EDIS_), EDISI(EDISI_), EDINC(EDINC_);
  F1<const double> DISLI(DISLI_), DISPI(DISPI_), DISP(DISP_), REXT(REXT_);
  ZEROD(COORD_, 3 * NNM);
  ZEROD(EDIS_, NDF);
  ZEROD(EDISI_, NDF);
  ZEROD(EDINC_, NDF);

  // When this is false the vectors stay zero, yet the coordinates are still copied below. With
  // KINIT 0, pass 1 gathers only for IDYN above 1.
  const bool gather = !(KPASS == 5 || (KPASS == 1 && KINIT == 0 && IDYN <= 1));
  if (gather) {
    for (int i = 1; i <= NDF; ++i) {
      int e = LM(i);
      if (e == 0) continue;
      // A negative number addresses the part of the vectors behind the NEQS equations: with NEQS
      // 100, LM -3 reads entry 103.
      if (e < 0) e = NEQS - e;
      if (KPASS >= 2 && MODEX != 2) EDISI(i) = DISLI(e);
      if (KPASS == 2) {
        EDIS(i) = DISP(e) + DISPI(e);
        continue;
      }
      switch (KSUB) {
        case 1: EDIS(i) = REXT(e); break;
        case 2:
          EDIS(i) = DISP(e);
          EDINC(i) = DISP(e) - REXT(e);
          break;
        default: EDIS(i) = DISP(e); break;
      }
    }
  }
  if (ISKEW != 0) {
    double* none = nullptr;
    SKWTRN(ID, IDSET, DIRCOS, LM_, none, EDIS_, EDISI_, none, NSN, NLA, NSF, IDOF_, LINK, NNF,
           NDF, NNOD, 0, 0, KPASS, KINIT, 1, EQN);
    // EDINC is filled only for KSUB 2, so only then is it turned, in a call of its own because the
    // first one carries EDIS and EDISI.
    if (KSUB == 2)
      SKWTRN(ID, IDSET, DIRCOS, LM_, none, EDINC_, none, none, NSN, NLA, NSF, IDOF_, LINK, NNF,
             NDF, NNOD, 0, 0, KPASS, KINIT, 1, EQN);
  }
  VECCPY(XYZ_, COORD_, 3 * NNOD);
  if (NLOPT > 2 && KPASS != 5) {
    F2<double> COORD(COORD_, 3);
    int j = 0;
    for (int i = 1; i <= NNOD; ++i)
      for (int k = 1; k <= NNF; ++k) {
        // j counts every freedom row, also those that add nothing, to stay in step with EDIS: with
        // NNF 6 the second node starts at j = 7.
        ++j;
        if (k <= 3 && IDOF(k) >= 1 && IDOF(k) <= 3) COORD(k, i) += EDIS(j);
      }
  }
  (void)NEQ;
}

void SPRSEL(const int* INFEL, const double* PROPM, const double* PROPG,
            const int* MPSCOL, const int* GPSCOL, const double* WA,
            std::string_view MODNAM, const int& ITYPE, const int& MTMOD, const int& NELE,
            const int& /*NMPS*/, const int& /*NGPS*/, const int& NMP, const int& NGQ,
            const int& NWG, const int& NPT, const int& NWA, const int& IGRP, const int& IOUT,
            const int& /*LSTCTL*/, const int& NGR, const int& /*MODEX*/) {
  switch (ITYPE) {
    case 2: SPRTRS(INFEL, WA, MODNAM, MTMOD, NELE, NWG, NGR, NWA, IGRP, IOUT); return;
    case 6: SPRPLN(INFEL, WA, MODNAM, MTMOD, NELE, NWG, NPT, NWA, IGRP, IOUT); return;
    case 10: SPRSOL(INFEL, WA, MODNAM, MTMOD, NELE, NWG, NPT, NWA, IGRP, IOUT); return;
    // These types need their own return; without it they would drop into the default and be listed
    // as bars.
    case 3:
    case 4:
    case 5:
    case 7: return;
    case 8:
    case 9: SPRSHL(INFEL, PROPM, PROPG, MPSCOL, GPSCOL, WA, NMP, NGQ, NWA); return;
    default: SPRBAR(INFEL, WA, MODNAM, MTMOD, NELE, NWA, IGRP, IOUT); return;
  }
}

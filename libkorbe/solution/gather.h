// Services of the element loop: the gather of the element vectors (skew nodes through
// control/skew.h) and the choice of a group's Gauss-point stress listing.
#pragma once

#include <string_view>

#include "control/skew.h"

// Gathers the element vectors: clears COORD (3 NNM) and EDIS, EDISI, EDINC (NDF each); then,
// unless KPASS is 5 or (KPASS 1, KINIT 0, IDYN <= 1), takes EDISI from DISLI (KPASS >= 2 and
// MODEX not 2) and EDIS from DISP + DISPI (KPASS 2) or, by KSUB, from DISP (0), REXT (1) or
// DISP with EDINC = DISP - REXT (2); transforms skew nodes to global axes (ISKEW nonzero);
// copies the NNOD nodes' coordinates from XYZ and, for NLOPT > 2 (not in pass 5), adds the
// translations. EQN (may be null) is the equation-node map of the skew transformation.
void ELVGAT(const int* ID, const int* IDSET, const double* DIRCOS, const double* XYZ,
            const int* LM, double* COORD, double* EDIS, double* EDISI, double* EDINC,
            const double* DISLI, const double* DISPI, const double* DISP, const double* REXT,
            const int& MODEX, const int& NSN, const int& NLA, const int& NSF, const int* IDOF,
            const int& LINK, const int& NLOPT, const int& NEQ, const int& NEQS, const int& NNM,
            const int& NNF, const int& NDF, const int& NNOD, const int& KINIT,
            const int& KPASS, const int& IDYN, const int& KSUB, const int& ISKEW,
            const EquationNodes* EQN = nullptr);

// Gauss-point stress listing of the group by ITYPE on unit IOUT: 2 the space truss (NGR
// points per element), 6 the 2-D solid, 8 and 9 the plates and shells (with the words of the
// group control block), 10 the 3-D solid, 1 and any code outside 1 to 10 the bar; 3, 4, 5 and 7
// none. Arguments 11, 12, 20 and 22 are not read.
void SPRSEL(const int* INFEL, const double* PROPM, const double* PROPG, const int* MPSCOL,
            const int* GPSCOL, const double* WA, std::string_view MODNAM, const int& ITYPE,
            const int& MTMOD, const int& NELE, const int& NMPS, const int& NGPS,
            const int& NMP, const int& NGQ, const int& NWG, const int& NPT, const int& NWA,
            const int& IGRP, const int& IOUT, const int& LSTCTL, const int& NGR,
            const int& MODEX);

// Stand-in for the material input until it is built: the sets of the elastic models 1 to 4
// and of the anisotropic models 10 and 11 are read as they stand (no completion, no listing);
// any other material model stops the run.
#include <string>

#include "control/blocks.h"
#include "control/msgstop.h"
#include "input/inperr.h"
#include "input/matinp.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

void MATINP(double* PROPM_, const int* /*NPCRV*/, const int* /*KCRV*/, const int& MTMOD,
            const int& NMPS, const int& NMP, const int& /*NGT*/, const int& IINP) {
  int& LINECT = engineState().SOLOPT.LINECT;
  F2<double> PROPM(PROPM_, NMP, NMPS);
  for (int s = 1; s <= NMPS; ++s) {
    if (MTMOD >= 1 && MTMOD <= 4) {
      if (NMP < 1) continue;
      LINECT += (NMP + 4) / 5;
      readInputRecord("ELEDEF", 17, IINP, "(5D16.10)", unitio::arr(&PROPM(1, s), NMP));
    } else if (MTMOD == 10 && NMP >= 16) {
      LINECT += 2;
      readInputRecord("ELEDEF", 17, IINP, "(3D15.7,3F8.5,2D15.7,/,2D15.7,6F10.6)",
                      unitio::arr(&PROPM(1, s), 16));
    } else if (MTMOD == 11 && NMP >= 21) {
      LINECT += 3;
      readInputRecord("ELEDEF", 17, IINP, "(7D15.7)", unitio::arr(&PROPM(1, s), 21));
    } else {
      WRTMSG(" MATERIAL MODEL " + std::to_string(MTMOD) + " IS NOT AVAILABLE IN THIS ENGINE");
      STPRUN("STOP");
    }
  }
}

void ELGOUT(const int* /*NODEXT*/, const int* /*INFEL*/, double* /*PROPM*/, double* /*PROPG*/,
            double* /*WA*/, const int* /*LM*/, const int& /*NGT*/, const int& /*NSN*/,
            const int& /*NSNMAX*/, const int& /*NELMAX*/, const int& /*NMOS*/,
            const int& /*IOUT*/, const int& /*NMAXEL*/, const double* /*ANGMOS*/,
            const double* /*ANGLAY*/) {}

// The engine's file units and names.
#include "control/engfiles.h"

#include "control/blocks.h"
#include "control/fileopen.h"

void GETUNI(int& IUKEY, int& IUSCR, int& IUOUT, int& IUSUM, int& IUINP, int& IUKE, int& IUKF,
            int& IUEL, int& IUPO, int& IURS, int& IULO, int& IUPF) {
  const StduniBlock& U = engineState().STDUNI;
  IUKEY = U.at(1);
  IUSCR = U.at(2);
  IUOUT = U.at(8);
  IUSUM = U.at(5);
  IUINP = U.at(11);
  IUKE = U.at(3);
  IUKF = U.at(6);
  IUEL = U.at(7);
  IUPO = U.at(9);
  IURS = U.at(12);
  IULO = U.at(10);
  IUPF = 21;
}

void CLSFIL(const int& IUOUT, const int& IUINP, const int& IURS, const int& IFLAG) {
  CLSUNI(IUINP, " ", " ");
  CLSUNI(IUOUT, " ", " ");
  CLSUNI(IURS, " ", IFLAG < 4 ? "K" : "D");
}

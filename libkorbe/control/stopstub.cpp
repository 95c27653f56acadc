// Provisional ERRMSG and STPRUN, until the engine's error messages and the support
// library's program stop exist; that change removes this file. ERRMSG writes the heading and
// the context line on the screen and stops for every code; STPRUN writes its line and throws.
#include <string>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/errmsg.h"
#include "control/msgstop.h"
#include "unitio/fio.h"

void ERRMSG(const int& ICODE, const int& /*INT1*/, const int& /*INT2*/, const double& /*REAL1*/,
            const double& /*REAL2*/, std::string_view CONTXT, const int& /*NUNIT*/) {
  const int scr = engineState().STDUNI.SCRUNI;
  unitio::WRITE(scr, "(/,/,27X,23('*'),/,27X,'*',21X,'*',/,27X,'*    ERROR NO.',I4,'    *',/,"
                     "27X,'*',21X,'*',/,27X,23('*'),/)",
                ICODE);
  const char* intro = ICODE <= 50 ? "INPUT OF " : "COMPUTATION OF ";
  unitio::WRITE(scr, "(15X,A,A,/,15X,50('-'))", intro, CONTXT);
  STPRUN("STOP");
}

void STPRUN(std::string_view TEXT) {
  unitio::WRITE(engineState().STDUNI.SCRUNI, "(A,A)", "STOP ", TEXT);
  throw EngineStop(1, std::string(TEXT));
}

// Engine error and warning messages by code.
#pragma once

#include <string_view>

// Reports engine error `ICODE` (1 to 71) with its two integers, two reals and the context
// text (its full length is written) on the first NUNIT of the summary unit, the screen and
// the output listing. Warnings return; fatal codes close the engine's files and stop the run
// through STPRUN (an EngineStop).
void ERRMSG(const int& ICODE, const int& INT1, const int& INT2, const double& REAL1,
            const double& REAL2, std::string_view CONTXT, const int& NUNIT);

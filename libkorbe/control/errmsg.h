// Engine error and warning messages by code, and the stop after a failed allocation.
#pragma once

#include <string_view>

// Reports engine error ICODE (1 to 71; 0 and below count as 1) with its two integers, two
// reals and the context text CONTXT (written in its full length; "none" leaves the context
// line out) as a box on the first NUNIT of the summary unit, the screen and the output
// listing. Codes up to 50 read "INPUT OF" the context, the others "COMPUTATION OF". Warnings
// return; codes 44 to 49 write the heading and context to the summary unit only and return;
// every other code, and any code above 71 (an unknown code), puts message 200582 (the code and
// the engine listing) after the box, closes the engine's files by its class and stops the run
// through STPRUN (EngineStop).
void ERRMSG(const int& ICODE, const int& INT1, const int& INT2, const double& REAL1,
            const double& REAL2, std::string_view CONTXT, const int& NUNIT);
// Inside a parallel region ERRMSG writes warnings under a lock, and records a fatal error
// (the first one wins) instead of writing it, then throws EngineStop. The owner of the region
// calls ERRMSGREPLAY after the region: it reports the recorded error as ERRMSG does and stops
// the run; it returns at once when nothing was recorded.
void ERRMSGREPLAY();
// The fatal stop after a failed allocation of working storage: message 302137, the job
// manager told, EngineStop with status 1.
[[noreturn]] void ALCSTP();

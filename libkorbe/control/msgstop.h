// The support library's message lines and the program stop.
#pragma once

#include <string_view>

// Writes "STOP " followed by TEXT, closes the engine's standard units and ends the run by
// throwing EngineStop (control/engstop.h); never returns.
[[noreturn]] void STPRUN(std::string_view TEXT);

// Stand-ins for the steps of the run whose libraries are not built yet. Each keeps the
// interface the run sequence calls and is replaced by the real routine when its library lands.
#pragma once

#include <cstdint>

namespace standin {

// STAND-IN for the engine's top routine: reads nothing, writes nothing and returns.
void KORRUN(int32_t& words, int32_t& restart, int32_t* a, double* da, const char* input,
            const char* output, int32_t& inputLength, int32_t& outputLength);

}  // namespace standin


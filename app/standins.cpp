// Stand-in for the engine step of the run.
#include "standins.h"

namespace standin {

void KORRUN(int32_t&, int32_t&, int32_t*, double*, const char*, const char*, int32_t&, int32_t&) {}

}  // namespace standin


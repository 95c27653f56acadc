// Stand-ins for the engine and post-processing steps of the run.
#include "standins.h"

namespace standin {

void KORRUN(int32_t&, int32_t&, int32_t*, double*, const char*, const char*, int32_t&, int32_t&) {}

void run_post_processing() {}

}  // namespace standin


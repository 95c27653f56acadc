// The coarse-mesh post-processing ("-cos"). Until its path is built, a run that asks for it ends
// as a failure with a message instead of leaving no coarse-mesh results behind.
#include "prepost/wppost.h"

#include "prepost/wpstop.h"
#include "shell/msgvw.h"

void run_coarse_mesh_post_processing(wpMesh*) {
  msgPutSimple(kMsgCoarseUnavailable, nullptr, 0, nullptr);
  wpStopRun();
}

// Stand-ins for the engine and post-processing steps of the run.
#include "standins.h"

namespace standin {

void KORRUN(int32_t&, int32_t&, int32_t*, double*, const char*, const char*, int32_t&, int32_t&) {}

void run_post_processing() {}

}  // namespace standin

// ---- Pre-processing stand-ins --------------------------------------------------------------

#include <cstdio>

#include "prepost/wpglobals.h"
#include "prepost/wpmesh.h"
#include "prepost/wpstop.h"
#include "prepost/wptetorder.h"

namespace standin {

void write_korbe_input(wpMesh* model, int, int, int, int32_t* activeNodes,
                       int32_t* neighbourCount, const double*, const double*) {
  int largest = 0, mean = 0, sides = 0;
  count_node_neighbours(model, &largest, &mean);
  if (wpGlobals.elementOrder != 1) count_active_sides(model, &sides);
  int32_t nodes = 0;
  for (int32_t i = 0; i < model->maxNodeNumber; ++i)
    if (model->nodes[i] && model->nodes[i]->state > 2) ++nodes;
  *activeNodes = nodes + sides;
  *neighbourCount = wpGlobals.inserts || wpGlobals.secondShot ? -largest : largest;
  std::FILE* f = std::fopen(wpGlobals.engineInputFile, "w");
  if (!f) {
    const char* name = wpGlobals.engineInputFile;
    wpFail(200220, 1, &name);
  }
  std::fprintf(f, "KORBE  V.6.0.0\n %s\n", "Warpage analysis using Tetrahedral elements");
  std::fprintf(f, "%10d%10d%10d%10d%10d%10d%10d%5d%5d\n", 2, 2, *activeNodes, 0,
               model->maxNodeNumber + model->sideCount, model->maxTetENumber,
               wpGlobals.elementOrder == 1 ? 3 : 4, *neighbourCount, mean);
  std::fclose(f);
}

}  // namespace standin

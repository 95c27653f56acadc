// Stand-ins for the steps of the run whose libraries are not built yet. Each keeps the
// interface the run sequence calls and is replaced by the real routine when its library lands.
#pragma once

#include <cstdint>

namespace standin {

// STAND-IN for the engine's top routine: reads nothing, writes nothing and returns.
void KORRUN(int32_t& words, int32_t& restart, int32_t* a, double* da, const char* input,
            const char* output, int32_t& inputLength, int32_t& outputLength);

// STAND-IN for the results post-processing: reads no engine output and returns.
void run_post_processing();

}  // namespace standin

// ---- Pre-processing steps whose libraries are still being built ------------------------------
// STAND-INS with the interfaces of the real routines; each is replaced by its library's call
// in the run sequence when it lands.

struct wpMesh;

namespace standin {

// Writes only the version, title and first control card of the engine input file (the node
// count with the active mid-side nodes, and the signed largest neighbour count), which is all
// a staged second step reads of it.
void write_korbe_input(wpMesh* model, int unused, int localAxesCount, int constraintSetCount,
                       int32_t* activeNodes, int32_t* neighbourCount,
                       const double* constraintSets, const double* localAxes);

}  // namespace standin

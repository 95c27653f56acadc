// Best fit of the coarse-mesh path: removes from the displacements of each connected body
// (cavity) the rigid translation and rotation that best map the deformed body onto its
// undeformed shape, leaving only the deformation.
#pragma once

#include <cstdint>
#include <vector>

// The best fit of a body found no rotation to remove: it has fewer than three nodes off one
// line (strings: body number, node count). Warning.
inline constexpr int kMsgWpBestFitNoRotation = 200403;

// One body: a run of the index list (positions of the body's nodes among the data set's nodes).
struct WpBestFitBody {
  int64_t start = 0;
  int64_t count = 0;
};

// Replaces the displacements (3n floats, x y z per node) of the n nodes of `labels` by their
// rigid-body-free part, body by body. `bodyIndex` holds per node label the body number (1 up);
// nodes of no body are reported and keep their displacements. The positions come from the
// node position table (build_node_position_index); a label without an entry ends the run.
void bestfit_cavities(int32_t n, const int32_t* labels, const int32_t* bodyIndex, float* vectors);

// Fits every body of the chain: `work` holds six doubles per node (position relative to the
// body's centroid, then the displacement, replaced), `index` the positions of the bodies'
// nodes. Returns 0.
int bestfit_solve(const std::vector<WpBestFitBody>& bodies, double* work,
                  const std::vector<int32_t>& index);

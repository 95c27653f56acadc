// The coarse-mesh post-processing ("-cos"): the model collapsed into a coarser tetrahedron
// mesh made 10-node, the engine's joint displacements read as those of the coarse corner and
// mid-side nodes, and interpolated with the quadratic shape functions of the containing coarse
// tetrahedron at every node of the model; each body freed of its rigid motion when the study
// has no constraints of its own; one nodal data set 6250 in "<base>.ow3".
#pragma once

#include <cstdint>

struct wpMesh;
struct WpListingFile;

// Mapping the coarse-mesh displacements onto the model's nodes. Information.
inline constexpr int kMsgWpMappingCoarse = 200325;
// Extreme displacements: heading, one line per component (string: component; values: label of
// the minimum, minimum, label of the maximum, maximum, in mm), closing line. Information.
inline constexpr int kMsgWpExtremesHead = 201030;
inline constexpr int kMsgWpExtremesRow = 201040;
inline constexpr int kMsgWpExtremesEnd = 201045;

// Reads one joint table of the listing into the coarse model: a label above `modelMaxNode`
// (the largest node label of the analysed model) is skipped; otherwise a label up to the coarse
// model's largest node label M is that node (its displacement flag, iNodeP::mark, set to 1), a
// label above M the mid-side node of coarse side (label - M - 1); translations are divided by
// 1000 (metres). Labels with no node or side are skipped. The table ends after `nodeCount` rows
// or after the row whose label reaches `maxNode`; a table that ends before either ends the run
// (message 200400). Every coarse side that got no row then takes the mean of its two corners'
// displacements.
void read_coarse_displacements(wpMesh* coarse, WpListingFile& listing, int32_t maxNode,
                               int32_t nodeCount, int32_t modelMaxNode);

// The interpolated displacement of every model node that is active, has a tetrahedron and a
// located coarse tetrahedron whose four corners have displacements, in label order: labels and
// three floats each (metres) from position 0; *count (the room, in) becomes the number mapped.
void map_displacements_to_original_nodes(wpMesh* model, wpMesh* coarse, int32_t* count,
                                         int32_t* labels, float* vectors);

// The ten quadratic shape functions at barycentric coordinates L0..L3: corners 0..3, then the
// mid-side nodes of sides (0,1), (1,2), (2,0), (3,0), (1,3), (2,3).
void tet10_shape_functions(double L0, double L1, double L2, double L3, double* N);

// The node position table of the best fit: a float copy of x, y, z of every node of the model
// by label, built once and released at the end of the path.
void build_node_position_index(const wpMesh* model);
void free_node_position_index();
// The position of node `label`, or null when the table has none.
const float* wpNodePosition(int32_t label);

// Order of the tetrahedra (4-node, 10-node or mixed with transitional elements) and the
// mid-side nodes of the analysis model: the activity of its sides and the neighbour counts
// that the engine input file carries.
#pragma once

#include <cstdint>

struct wpMesh;
struct bdMesh;

// 4-node model (values: active nodes, memory estimate in MB). Information.
inline constexpr int kMsgWpOrderTet4 = 201280;
// 10-node or mixed model (values: active nodes, active mid-side nodes, their sum, memory
// estimate in MB). Information.
inline constexpr int kMsgWpOrderTet10 = 201290;
// Every tetrahedron made 10-node (values: active nodes, mid-side nodes, their sum).
inline constexpr int kMsgWpAllTet10 = 201292;
// No memory for the work lists of the mixed order. Error.
inline constexpr int kMsgWpOrderNoMemory = 99952;

// The "-msc" trace switch of the order choice (set by the program entry).
extern int wpOrderTrace;

// Decides the order of the tetrahedra from the element-order setting of wpGlobals (0
// automatic, 1 four-node, 2 ten-node) and rewrites the setting with the decision (0 stays only
// for a mixed model). The automatic mode reads the matched part boundary mesh `mesh` (may be
// null otherwise) and the bodies: `bodyOfNode` holds, per node label, a body number 1 to
// `bodyCount` or 0. Sets the order of every active tetrahedron and the mid-side labels, and
// reports the sizes (message 201280 or 201290).
void choose_tet_order(wpMesh* model, bdMesh* mesh, int bodyCount, const int32_t* bodyOfNode);

// Every side with a non-zero label becomes active (3) when both end nodes are active, else 2;
// `activeCount` receives the number of active ones.
void count_active_sides(wpMesh* model, int* activeCount);

// Counts the distinct neighbours (corner and mid-side nodes sharing an active tetrahedron) of
// every node and active side: node side counts and side stamps receive them. An active node
// of no active tetrahedron becomes "without element". `largest` and `mean` receive the largest
// and the truncated mean count (0 when nothing was counted); maxNodeConnected the largest.
void count_node_neighbours(wpMesh* model, int* largest, int* mean);

// Makes every active tetrahedron 10-node with freshly numbered mid-side nodes, sets the element
// order of wpGlobals to 2 and reports the sizes (message 201292). `mode` is not used.
void convert_all_tet10(wpMesh* model, int mode);

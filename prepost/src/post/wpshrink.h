// Activity of the model from the interface results of the moulding analysis: the nodal
// shrinkage of the part (and of an overmould) read from the interface results, the node states
// it implies, and the tetrahedron states derived from the nodes.
#pragma once

struct wpMesh;

// The interface results hold no nodal shrinkage the coarse-mesh path can use (strings:
// interface results, what is missing). Error.
inline constexpr int kMsgWpNoShrinkage = 200820;

// Result ids of the nodal shrinkage (NDDT, one value per node, percent): the part, and the
// overmould; the first of each pair is preferred.
inline constexpr int kRltPartShrinkage = 1621;
inline constexpr int kRltPartShrinkageOld = 1620;
inline constexpr int kRltOvermouldShrinkage = 11621;
inline constexpr int kRltOvermouldShrinkageOld = 11620;

// Reads the part's nodal shrinkage (and the overmould's) from the interface results into the
// nodes: a listed node becomes active, an unlisted one inactive (inserts and overmould nodes
// keep their state; an unlisted overmould node becomes inactive). Values above 1.001 times the
// material's reference shrinkage are averaged with it. A missing file, result or block ends the
// run with message 200820.
void read_nodal_shrinkage(wpMesh* model);

// Tetrahedron states from the node states (a tetrahedron with an inactive corner, or one
// without an active face neighbour, becomes inactive); when any tetrahedron is inactive, the
// nodes left without an active tetrahedron become inactive too.
void update_activity_states(wpMesh* model);

// Connected bodies of the active tetrahedra: a body number per node, and small bodies retired.
#pragma once

#include <cstdint>

struct wpMesh;
struct iTetEP;

// Numbers the bodies of face-connected tetrahedra that are neither inactive, retired, insert
// nor second shot. `numbering` has largest node label + 1 entries: the body number (1, 2, ...)
// of each node of a kept body, 0 elsewhere. In a model of more than 1000 tetrahedra a body of
// 9 tetrahedra or fewer is retired (its tetrahedra get state 2).
void find_connected_bodies(wpMesh* model, int* bodyCount, int* numbering);

// The body mode of the automatic constraints (mode 1, the only mode): bodies as above, but
// inserts and second-shot parts join the body they are linked to across the interfaces. A body
// of fewer than 20 tetrahedra, or of fewer than 0.0005 x the tetrahedron count, is retired. The
// two counts and record arrays belong to the constraint-building mode and are left untouched.
void auto_constrain_bodies(wpMesh* model, int* constraintCount, int* systemCount,
                           void* constraints, void* systems, int* bodyCount, int* numbering,
                           int mode);

// Extends body `body` across the model's interface links, repeating the scan of the links while
// it adds tetrahedra or nodes. Marks are indexed by label (0 unmarked, -1 left out); `frontier`
// has room for every tetrahedron label. Returns the number of tetrahedra and nodes added.
int traverse_interfaces(wpMesh* model, int body, int* nodeMark, int* tetMark, int* numbering,
                        iTetEP** frontier);

// Direction tracing through the tetrahedral mesh of the current study model.
#pragma once

// Integrates the tensors of a set of TET4 entities along straight lines in `direction` (three
// floats, any non-zero length) through the tetra mesh, starting at every surface node of the set.
// `labels` holds `count` TET4 labels; `tensors` holds six floats (xx, yy, zz, xy, xz, yz) per
// label, in the same order. For every surface node whose integrated tensor is not zero, one entry
// is written: its label and six floats (diagonally shifted so that no diagonal is negative).
//
// Returns 1 with *resultCount entries in *resultLabels / *resultRecords (calloc'ed; the caller
// frees both with free()), or 0 when the mesh cannot be built (repeated node label, unknown TET4
// label, a corner without a node, a triangle shared by more than two tetras); the outputs are
// then left untouched.
int ZOpMeshTrace(const float* direction, int count, const int* labels, const float* tensors,
                 int* resultCount, int** resultLabels, float** resultRecords);

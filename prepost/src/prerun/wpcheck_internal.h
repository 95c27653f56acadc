// The mesh check with the size of the parts in which it pairs the faces, for the tests that
// make small meshes go through several parts.
#pragma once

#include <cstdint>

struct wpMesh;

// check_tet_mesh, pairing the faces in parts of about `partFaces` faces at a time.
void wpCheckTetMeshInParts(wpMesh* model, int32_t partFaces);

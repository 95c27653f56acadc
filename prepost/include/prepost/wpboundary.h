// The tetrahedral mesh check, boundary triangle meshes of the part, the inserts and the
// second-shot part, the matching of facing boundary triangles across the walls, and the
// interface links between bodies.
#pragma once

#include <cstdint>

struct wpMesh;
struct bdMesh;
struct iNodeP;

// Body kinds of collect_free_faces and the boundary builders.
enum : int {
  WP_BODY_ANY = 0,          // every tetrahedron, whatever its state
  WP_BODY_PART = 1,         // active, not insert, not second shot
  WP_BODY_INSERT = 2,       // state 4
  WP_BODY_SECOND_SHOT = 3,  // state 5
};

// Match kinds of a boundary triangle.
enum : int32_t {
  WP_MATCH_NONE = 0,     // unmatched
  WP_MATCH_SURFACE = 1,  // matched across a thin wall, thickness set
  WP_MATCH_RELATED = 2,  // kind taken from a neighbour or thickness out of range
  WP_MATCH_EDGE = 3,     // rim or corner region, thickness 0
};

// Slots of bdTriEP::flags used by the face matching.
inline constexpr int kBdSharpEdge = 0;    // [0..2]: edge j is sharp
inline constexpr int kBdSharpCount = 3;   // number of sharp edges
inline constexpr int kBdSharpCorner = 4;  // [4..6]: corner i lies on a sharp edge
inline constexpr int kBdCornerCount = 7;  // number of such corners
// bdTriEP::orderMark holds the projection flag while the faces are matched (0 afterwards).

// The node lies on a sharp edge of a boundary mesh matched so far.
bool wpNodeOnSharpEdge(const iNodeP* node);
void wpSetNodeOnSharpEdge(iNodeP* node);

// The "-msc" trace switch: the face matching prints its decisions on standard output. Set by
// the program entry.
extern int wpMatchTrace;

// Finds the face neighbours of every tetrahedron (face k opposite corner k). A face shared by
// more than two tetrahedra prints two lines and ends the run with status 1.
void check_tet_mesh(wpMesh* model);

// Appends the free faces of the tetrahedra of the body kind, oriented outwards, as corner
// triples to `corners` (from 3 * *triCount on) and their distinct nodes, in the order met, to
// `nodes` (from *nodeCount on). The lists must have room for every free face and node.
void collect_free_faces(int bodyKind, wpMesh* model, int32_t* triCount, int32_t* nodeCount,
                        iNodeP** corners, iNodeP** nodes);
// Number of free faces of the tetrahedra of the body kind (to size the lists above).
int32_t count_free_faces(int bodyKind, const wpMesh* model);

// Boundary meshes of the free faces of one body, with geometry, adjacency and edge links.
bdMesh* build_part_boundary_mesh(wpMesh* model);
bdMesh* build_insert_boundary_mesh(wpMesh* model);
bdMesh* build_overmould_boundary_mesh(wpMesh* model);

// Pairs every boundary triangle with the triangle facing it across the wall, measures the
// thickness there and classifies the triangle (match kind).
void match_boundary_faces(bdMesh* mesh);

// Links the active nodes of the nodes-side mesh to the tetrahedra of the elements-side body
// that touch them, appending to the model's interface links (whose arrays grow to fit). Both
// meshes must have been matched.
void match_interfaces(wpMesh* model, bdMesh* nodesSide, bdMesh* elementsSide);

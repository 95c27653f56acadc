// Mesh topology helpers shared by the mesh check, the boundary meshes, the face matching and
// the choice of the tetrahedron order: node-to-element lists, the sides of the tetrahedra,
// geometry and adjacency of boundary triangles, edge links, point and plane tests, and the
// "zq.nrd" diagnostic file.
#pragma once

#include <cstdint>

struct wpMesh;
struct iNodeP;
struct iTetEP;
struct bdMesh;
struct bdTriEP;

// Fills each node's tetrahedron, surface-triangle, beam and wedge counts and lists (elements in
// label order). Lists left by an earlier call are replaced.
void build_node_connectivity(wpMesh* model);

// Creates one side per distinct edge of the tetrahedra, with mid-side labels from the largest
// node label + 1 up, each node's side list and each tetrahedron's six side slots; sets
// maxNodeConnected. Sides of an earlier call are released first and their labels reused.
void build_tet_sides(wpMesh* model);

// Centroid, unit normal, area, edge lengths, first edge direction, in-plane unit vector,
// largest edge and shape ratio of the triangle; null is ignored.
void boundary_triangle_geometry(bdTriEP* tri);

// Each boundary node's boundary-triangle list (triangles in mesh order) and its list of
// distinct boundary neighbours; replaces the lists of an earlier boundary mesh at these nodes.
void build_boundary_adjacency(bdMesh* mesh);

// The three edge neighbours of every triangle (the last triangle found on an edge wins). With
// the debug switch, an edge shared by three or more triangles or an edge without a neighbour
// ends the run (status 1).
bdMesh* link_boundary_edges(bdMesh* mesh);

// 1 when the point lies on the triangle (its three sub-areas add up to at most 1.005 times the
// triangle's area), else 0; 0 for a null or degenerate triangle.
int point_in_triangle(const double* point, const bdTriEP* tri);
// (centroid - point) . unit normal; -100000 for a null triangle.
double plane_distance(const double* point, const bdTriEP* tri);
double point_distance(const double* a, const double* b);
// 1..4 for the corner slot of the tetrahedron that holds the node, 0 when none does.
int tet_corner_position(const iNodeP* node, const iTetEP* tet);
// Appends the pointer to the list (which must have room for one more) and increments the count,
// unless the list already holds it.
void add_unique_pointer(int* count, void** list, void* pointer);

// Writes "zq.nrd" in the working directory: the order marks of the boundary nodes.
void write_nodal_marks(wpMesh* model, bdMesh* mesh);

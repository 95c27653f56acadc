// Point location of the coarse-mesh path: for every node of the model the tetrahedron of the
// coarse (collapsed) model that contains it, found from interior seed nodes and spread through
// the model's node neighbourhoods; and the activity states of the coarse model taken over from
// the located nodes, region by region.
#pragma once

#include <cstdint>

struct wpMesh;
struct iNodeP;
struct iTetEP;

// Tolerances of the containment test: seeds and rings, and the last resort. Each serves as an
// absolute margin on the bounding box (metres) and as a share of the tetrahedron's volume.
inline constexpr double kWpLocateTolerance = 1e-6;
inline constexpr double kWpLastResortTolerance = 1e-4;

// Slots of the volume-and-box record of a tetrahedron (iTetEP::result, seven doubles).
enum : int {
  WP_TET_VOLUME = 0,
  WP_TET_XMIN = 1,
  WP_TET_XMAX = 2,
  WP_TET_YMIN = 3,
  WP_TET_YMAX = 4,
  WP_TET_ZMIN = 5,
  WP_TET_ZMAX = 6,
};

// (d - a) . ((d - b) x (d - c)) / 6: positive for corners in the model's orientation.
double tet_signed_volume(const double* a, const double* b, const double* c, const double* d);

// Fills the tetrahedron's volume-and-box record (created on first use): the signed volume of
// corners 0, 1, 2, 3 and the extent of the corners per axis. A negative volume is reported on
// standard output, once: no point can then be found in the tetrahedron.
void tet_volume_and_box(iTetEP* tet);

// Barycentric coordinates of p in the tetrahedron; coordinate i belongs to corner i.
void tet_barycentric(const double* p, double* out, const iTetEP* tet);

// 1 when p lies in the tetrahedron within tolerance t, else 0; a tetrahedron without a
// positive volume holds no point. The volume-and-box record must exist.
int point_in_tet(const double* p, double t, const iTetEP* tet);

// 1 when the node is a corner of a free face (one without a neighbour) of one of its
// tetrahedra.
int node_on_free_face(const iNodeP* node);

// Sets every model node's coarse tetrahedron (iNodeP::enclosingTet) and location flag
// (iNodeP::mark: 1 located or never to be located, -1 reached but not located, 0 not reached).
// Both models need their node connectivity and face neighbours.
void locate_nodes_in_coarse_tets(wpMesh* model, wpMesh* coarse);

// The states of the coarse tetrahedra and nodes from the located model nodes, one state per
// face-connected region of the coarse model.
void transfer_activity_states(wpMesh* model, wpMesh* coarse);

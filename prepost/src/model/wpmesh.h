// The analysis model: one wpMesh owning label-indexed arrays of node, element and side records,
// and the boundary triangle meshes built from it. Units: metres, pascals, kelvin, 1/K.
//
// Every record and every array a record owns is allocated zero-filled from the C heap
// (calloc/malloc/realloc) and released with free() by free_model / free_boundary_mesh; code that
// fills the lists of a record allocates them the same way. The nodes and tetrahedra read from the
// study sit in one block per kind owned by the model (inBlock set): free_node and free_tet
// release what such a record owns and leave the record to its block.
#pragma once

#include <cstddef>
#include <cstdint>

struct iNodeP;
struct iTriEP;
struct iBeamEP;
struct iTetEP;
struct iSideP;
struct bdTriEP;

// States of nodes and tetrahedra; "active" means WP_ACTIVE or above.
enum : int32_t {
  WP_UNSET = 0,
  WP_INACTIVE = 1,
  WP_NO_ELEMENT = 2,  // tetrahedra: retired
  WP_ACTIVE = 3,
  WP_INSERT = 4,
  WP_SECOND_SHOT = 5,
  WP_IFACE_PARTNER = 6,  // nodes only
  WP_IFACE_NODE = 7,     // nodes only
};

// Corner angles of a new triangle: 60 degrees.
inline constexpr double kWpSixtyDegrees = 1.0471975333333334;

// The words of the node and tetrahedron records come before their pointers, so that the
// records carry no padding (a million tetrahedra are read at once).
struct iNodeP {
  int32_t label;
  int32_t inBlock;  // 1 in a block of the model (wpNodeBlock)
  double x, y, z;  // m
  int32_t mark;    // element-order mark 1 or 2; post-processing: located / read mark (1, -1)
  int32_t triCount;
  int32_t beamCount;
  int32_t wedgeCount;
  int32_t tetCount;
  int32_t bdTriCount;  // boundary triangles of the latest boundary mesh
  int32_t sideCount;   // sides at the node; later the neighbour count
  int32_t bdNeighbourCount;
  int32_t state;
  int32_t localSystem;    // 1-based local axis system, 0 global
  int32_t constraintSet;  // 1-based, 0 none; may be stored negated
  float disp[3];          // engine displacement (m)
  iTriEP** tris;
  iBeamEP** beams;
  void** wedges;
  iTetEP** tets;
  bdTriEP** bdTris;
  iSideP** sides;      // pointers only; the sides belong to wpMesh::sideAddress
  iNodeP** bdNeighbours;
  double* load;           // six values (three forces, three moments), created on first use
  double* secondVector;   // post-processing
  double shrinkage;       // post-processing
  iTetEP* enclosingTet;   // coarse-to-fine mapping of the post-processing
  double post[8];         // further working values of the post-processing
};

// Owned record of two owned pointers.
struct wpPtrPair {
  void* first;
  void* second;
};

// Surface triangle of the study model.
struct iTriEP {
  int32_t label;
  int32_t flag;
  iNodeP* corner[3];  // study-file order
  int32_t work[8];
  double angle[3];
  double workD[12];
  double shellBlock[2][24];  // filled by the post-processing from the engine's shell results
  void** results;     // owned: numResultCases owned pointers
  wpPtrPair* resultRecord;  // owned
};

struct iBeamEP {
  int32_t label;
  iNodeP* node[2];
  int32_t work;
  double value;    // passed at creation (0 here)
  int32_t word;    // passed at creation (0 here)
  double length;   // distance between the end nodes
  int32_t workWords[4];
  double blocks[3][8];
  void** results;  // owned: numResultCases / 2 owned pointers
  void* extra[2];
};

// Face loads of one tetrahedron: one block of six doubles per face (face k opposite corner k).
struct wpFaceLoads {
  int32_t word;
  double* face[4];  // owned
  int32_t words[5];
};

// The material values of a tetrahedron. Most tetrahedra of a model hold the same values: they
// share one record owned by the model (wpShareMaterial); a tetrahedron whose values are its own
// (per-element data, repairs) owns a copy (wpEditMaterial).
struct wpTetMaterial {
  double E[3];          // E1, E2, E3 (Pa)
  double nu[3];         // nu12, nu23, nu13
  double G[3];          // G12, G23, G13 (Pa)
  double density;
  double alpha[3];      // 1/K
  double principal[3];  // created 1.0
  double orient[3][3];  // material axes, row i = axis i; created as the identity
};

// The values of a new tetrahedron: zero constants, principal values 1, identity axes.
extern const wpTetMaterial kWpNewTetMaterial;

struct iTetEP {
  int32_t tetraNumber;  // label
  int32_t typeCode;     // property-set type (40905 insert, 50400..50402 second shot, ...)
  int32_t propertySet;  // property-set label
  int32_t state;
  int32_t locatedCount; // post-processing: mark word of the point location and region walk
  int8_t order;         // 1 four-node, 2 ten-node
  int8_t pending;       // 1 while a second-shot tetrahedron waits for its data
  uint8_t ownMaterial;  // 1 when `mat` is the tetrahedron's own copy, released with it
  uint8_t inBlock;      // kWpInBlock: the record is in a block of the model (wpTetBlock);
                        // kWpSidesInBlock: its side slots are (wpTetSideBlock)
  iNodeP* corner[4];    // positive orientation
  iSideP** side;        // six slots (null with element order 1); sides join corners
                        // (0,1) (1,2) (0,2) (0,3) (1,3) (2,3)
  iTetEP* neighbour[4]; // across face k (opposite corner k); null for a free face
  const wpTetMaterial* mat;  // never null; read here, written through wpEditMaterial or
                             // wpShareMaterial
  double* aniso;        // 21 anisotropic constants; never filled here
  double* ini_strnP;    // 24 values: four blocks of six components; null (all zero) until
                        // written through wpTetInitialStrains
  double* volumeShrinkP;  // one value; null (zero) until written
  double* result;       // owned; post-processing: volume and bounding box (7 doubles)
  void* result2;        // owned; post-processing
  wpFaceLoads* faceLoads;  // created on first use
};

struct iSideP {
  iNodeP* node1;
  iNodeP* node2;
  int32_t midLabel;   // largest node label + creation number + 1; its sign may mark the order
  int32_t stamp;      // wave stamp / neighbour count
  int32_t state;      // 2 not in the analysis, 3 active
  int32_t inBlock;    // 1 in the side block of the model (wpSideBlock)
  iNodeP** neighbours;  // owned
  float disp[3];      // mid-side displacement (m), post-processing
};

// Triangle of a boundary mesh.
struct bdTriEP {
  int32_t label;      // 1, 2, ... in creation order
  int32_t matchKind;  // 0 unmatched, 1 surface, 2 related, 3 edge
  int32_t flags[8];   // face-matching flags and a corner count
  int32_t orderMark;
  iNodeP* corner[3];  // outward orientation
  bdTriEP* edgeNeighbour[3];  // across (0,1), (1,2), (2,0)
  double angle[3];
  double edgeLength[3];  // |c1-c0|, |c1-c2|, |c2-c0|
  double centroid[3];
  double normal[3];
  double edgeDir[3];
  double inPlane[3];
  double area;
  double shapeRatio;
  double thickness;
  double maxEdge;
  bdTriEP* facing;
  double areaRatio;
  int32_t reciprocal;
  int32_t work[4];
  double workD[4];
  void* owned[2];  // released with the triangle
};

struct bdMesh {
  int32_t nodeCount;
  int32_t triCount;
  iNodeP** nodes;  // the model's own node records
  bdTriEP** tris;  // owned
};

struct wpMesh {
  char studyPath[1024];
  int32_t nodeCount;
  int32_t elementCount;   // triangles + beams + tetrahedra + other
  int32_t triCount;
  int32_t beamCount;
  int32_t otherCount;     // always 0
  int32_t tetCount;
  int32_t sideCount;      // entries in use in sideAddress
  int32_t sideCounter;    // sides created so far
  int32_t maxElementNumber;
  int32_t maxNodeNumber;  // size of nodes
  int32_t maxTriNumber;   // size of tris
  int32_t maxTetENumber;  // size of tets
  int32_t wedgeCount;     // always 0
  int32_t maxBeamNumber;  // size of beams
  int32_t maxNodeConnected;
  iNodeP** nodes;         // index label - 1; null where no node has that label
  iTriEP** tris;
  iBeamEP** beams;
  void** wedges;
  iTetEP** tets;
  iSideP** sideAddress;   // 4 x tetCount entries, created with the sides
  int32_t linkCount;
  iNodeP** linkNodes;     // created by the caller of the interface matching
  iTetEP** linkTets;
  int32_t materialCount;  // shared material records of the tetrahedra
  int32_t materialCapacity;
  wpTetMaterial** materials;
  iNodeP* nodeBlock;      // owned blocks of node and tetrahedron records
  iTetEP* tetBlock;
  int64_t tetBlockCount;  // records in tetBlock
  iSideP* sideBlock;      // owned block of the side records of the latest side build; while
                          // set, sideAddress[i] is sideBlock + i
  iSideP** tetSideBlock;  // owned block of side slots of tetrahedra, six each
};

// Marks of a tetrahedron record whose parts lie in blocks of the model.
inline constexpr uint8_t kWpInBlock = 1;
inline constexpr uint8_t kWpSidesInBlock = 2;

// The node or tetrahedron of a study-file label, or null where the model has none (labels
// outside its arrays included).
inline iNodeP* wpNodeOf(const wpMesh* m, int32_t label) {
  if (!m || !m->nodes || label < 1 || label > m->maxNodeNumber) return nullptr;
  return m->nodes[label - 1];
}
inline iTetEP* wpTetOf(const wpMesh* m, int32_t label) {
  if (!m || !m->tets || label < 1 || label > m->maxTetENumber) return nullptr;
  return m->tets[label - 1];
}

wpMesh* new_model(const char* studyPath, int32_t nodeCount, int32_t triCount, int32_t beamCount,
                  int32_t tetCount, int32_t otherCount, int32_t maxNode, int32_t maxElement,
                  int32_t maxBeam, int32_t maxTri, int32_t maxTet, int32_t wedgeCount);
iNodeP* new_node(int32_t label, double x, double y, double z);
// Room for `count` node (tetrahedron) records owned by the model, zero-filled and released with
// it; one block of each kind per model. Null when it cannot be made.
iNodeP* wpNodeBlock(wpMesh* model, size_t count);
iTetEP* wpTetBlock(wpMesh* model, size_t count);
// Room for `count` side records owned by the model, zero-filled, released with it or with
// wpReleaseSideBlock (after free_side of each); null when it cannot be made or the model has one.
// The side builder alone makes one: it marks each record it makes (inBlock) and holds the
// block in order in the side array, sideAddress[i] = sideBlock + i, for as long as it is set.
iSideP* wpSideBlock(wpMesh* model, size_t count);
// Room for the six side slots of each of `count` tetrahedra, zero-filled and owned by the model;
// null when it cannot be made or the model has one.
iSideP** wpTetSideBlock(wpMesh* model, size_t count);
void wpReleaseSideBlock(wpMesh* model);
// new_node and new_tet in a zero-filled record of such a block; a tetrahedron that has side
// slots takes the six of `sideRoom` (in a wpTetSideBlock) when given.
iNodeP* new_node_at(iNodeP* room, int32_t label, double x, double y, double z);
iTetEP* new_tet_at(iTetEP* room, iNodeP* c0, iNodeP* c1, iNodeP* c2, iNodeP* c3, int32_t label,
                   iSideP** sideRoom = nullptr);
iTriEP* new_surface_triangle(wpMesh* model, iNodeP* c0, iNodeP* c1, iNodeP* c2, int32_t label);
iTetEP* new_tet(iNodeP* c0, iNodeP* c1, iNodeP* c2, iNodeP* c3, int32_t label);
iBeamEP* new_beam(iNodeP* n1, iNodeP* n2, int32_t label, double value, int32_t word);
iSideP* new_side(wpMesh* model, iNodeP* n1, iNodeP* n2);
wpFaceLoads* new_face_loads(iTetEP* tet);
bdMesh* new_boundary_mesh(int32_t triCount, int32_t nodeCount);
bdTriEP* new_boundary_triangle(bdMesh* mesh, iNodeP* c0, iNodeP* c1, iNodeP* c2, int32_t label);
double node_distance(const iNodeP* a, const iNodeP* b);

// Six times the signed volume of (c0, c1, c2, c3): (c1 - c0) . ((c2 - c0) x (c3 - c0)).
double tet_orientation(const iNodeP* c0, const iNodeP* c1, const iNodeP* c2, const iNodeP* c3);

// The 24 initial-strain values of a tetrahedron for writing, created zero on first use; null
// when they cannot be made. Until then they read as zeros.
double* wpTetInitialStrains(iTetEP* tet);
inline double wpTetInitialStrain(const iTetEP* tet, int k) {
  return tet->ini_strnP ? tet->ini_strnP[k] : 0.0;
}

// The tetrahedron's own material values for writing: a copy of its values is made on first use
// (the run ends when it cannot be made).
wpTetMaterial& wpEditMaterial(iTetEP* tet);
// Gives the tetrahedron the values `m` through a record of the model shared by every tetrahedron
// given the same values (its own copy, if any, is released).
void wpShareMaterial(wpMesh* model, iTetEP* tet, const wpTetMaterial& m);
// The symmetric 6 x 6 stiffness in global axes (Pa), upper triangle row by row, of the
// tetrahedron's orthotropic constants as the orthotropic card of the engine input carries them:
// strain order xx, yy, zz, xy, xz, yz with engineering shears, material axes from the first two
// orientation rows.
void wpGlobalStiffness(const iTetEP* tet, double out[21]);

// Changes the material values of tetrahedra one after the other by `change(wpTetMaterial&)`
// (the same change for each): tetrahedra that shared a record before share one after, and a
// run of them costs one change.
template <class Change>
struct wpMaterialChange {
  wpMesh* model;
  Change change;
  const wpTetMaterial* from = nullptr;
  const wpTetMaterial* to = nullptr;
  void operator()(iTetEP* t) {
    if (!t->ownMaterial && from && t->mat == from) {
      t->mat = to;
      return;
    }
    const wpTetMaterial* before = t->ownMaterial ? nullptr : t->mat;
    wpTetMaterial v = *t->mat;
    change(v);
    wpShareMaterial(model, t, v);
    // Shared records live as long as the model.
    if (before && !t->ownMaterial) from = before, to = t->mat;
  }
};
template <class Change>
wpMaterialChange<Change> wpChangeMaterials(wpMesh* model, Change change) {
  return {model, change};
}

void free_model(wpMesh* model);
void free_boundary_mesh(bdMesh* mesh);
void free_node(iNodeP* node);
void free_surface_triangle(iTriEP* tri);
void free_beam(iBeamEP* beam);
void free_wedge(void* wedge);
void free_tet(iTetEP* tet);
void free_side(iSideP* side);
void free_boundary_triangle(bdTriEP* tri);


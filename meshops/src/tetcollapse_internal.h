// Collapse library: the working mesh records, their primitives, the pointer lists and the
// message routing. Private to meshops (tests include it).
//
// The mesh is a web of linked records: nodes (list through next/prev), tetras with face
// neighbours, boundary triangles with edge neighbours, node pairs, and pointer lists that tie
// them together. Every list runs newest first. Invariants the primitives keep:
// - a tetra is in the `tetras` list of each of its four nodes, a triangle in the `triangles`
//   list of each of its three nodes;
// - neighbour links are symmetric: t.neighbours[i] = u means u has t at the index of its node
//   that is not on the shared face;
// - a linked node pair is held in both nodes' `partners` and counted in both `pairCount`s.
//
// Allocation: one allocator per record type, so that every record is freed by the allocator
// that made it. The mesh, nodes, tetras, the surface, triangles and surface edge records come
// from the C runtime (calloc / free); list items, node pairs, cavity face records, regions and
// their items, index and result arrays from the memory pool (vekCalloc / vekFree).
#pragma once

#include <cstdint>
#include <vector>

#include "meshops/tetcollapse.h"
#include "meshops/tetgeom.h"

struct TetCollapseNode;
struct TetCollapseTetra;
struct TetCollapseTriangle;
struct TetCollapseNodePair;
struct TetCollapseSurface;
struct TetCollapseSurfaceEdge;
struct TetCollapseCavityFace;

// Mesh kinds: the coarse-mesh run sets '.'; kind '1' hosts have hybrid interfaces and collect
// highlights into the result.
constexpr int kTetCollapseKindNew = 3;
constexpr int kTetCollapseKindRun = '.';
constexpr int kTetCollapseKindHybrid = '1';

// Face i of a tetra is the face opposite node i; its three nodes in this order have an
// outward normal (q - p) x (r - p) when the tetra is positively oriented.
inline constexpr int kTetCollapseFaceNodes[4][3] = {{1, 3, 2}, {2, 3, 0}, {3, 1, 0}, {0, 1, 2}};

struct TetCollapseMesh {
  int kind;
  int nodeCount;
  int pairCount;   // pairs in the list; also the number of the last pair made
  int tetraCount;  // live tetras
  int maxNodeLabel;
  int lastTetraLabel;
  int hostMaxNodeLabel;
  int layerCount;
  TetCollapseNode** nodeIndex;  // by host label, only while loading
  TetCollapseNode* nodes;
  TetCollapseNodePair* pairs;
  TetCollapseTetra* tetras;
  TetCollapseTetra* freeTetras;  // deleted records kept for reuse, linked by next
  TetCollapseLink* cavityTetras;
  TetCollapseCavityFace* cavityFaces;  // chain through the records' next
  TetCollapseLink* cavityList;
  TetCollapseLink* brokenFanNodes;
  TetCollapseLink* highlights;
  TetCollapseSurface* surface;
  double maxAspect;  // -1e38 until computed
  double meanAspect;
  int clean;
  TetCollapseOptions* options;
  TetCollapseResult* result;
  int fillMismatches;  // tetras made from faces that did not meet the expected neighbour
};

struct TetCollapseNode {
  int label;
  double xyz[3];
  double spacing;    // -1 until set
  int state;         // 0; 9 / 7 after surface extraction; 15, 16 brim nodes; 5 detached
  int surfaceKind;   // 0; 1..3 hybrid roles; 4 smooth; 5 corner; 6 ridge; 11 excluded
  TetCollapseNode* next;
  TetCollapseNode* prev;
  TetCollapseLink* tetras;
  TetCollapseLink* featureNeighbours;
  TetCollapseLink* partners;
  int pairCount;
  int featureCount;
  TetCollapseNodePair* firstPair;
  int visited;
  int newLabel;
  int mark;
  int chainPosition;  // -1; 0 on boundary faces
  int layer;          // -1 until numbered; 0 on the surface
  TetCollapseMesh* mesh;
  TetCollapseLink* triangles;
};

struct TetCollapseTetra {
  int label;
  int state;  // 0 live; 6 in the free chain; 7 unlinked; 8 in a cavity
  int savedState;
  TetCollapseNode* nodes[4];
  TetCollapseTetra* neighbours[4];  // neighbour i across the face opposite node i
  double aspect;
  TetCollapseTetra* next;
  TetCollapseTetra* prev;
  int mark;
  int hostLabel;
  int flag;
};

struct TetCollapseNodePair {
  int number;
  int surfacePair;
  int pairClass;
  TetCollapseNode* first;
  TetCollapseNode* second;
  TetCollapseNode* midNode;
  TetCollapseNodePair* next;
  TetCollapseNodePair* prev;
  TetCollapseLink* chain;
  int pairState;
  int linked;  // 1 when the nodes were made partners and counted
};

struct TetCollapseSurfaceEdge {
  TetCollapseNode* nodes[2];
  TetCollapseSurfaceEdge* next;
  TetCollapseSurfaceEdge* prev;
  TetCollapseTriangle* triangles[2];
};

struct TetCollapseTriangle {
  int number;
  TetCollapseNode* nodes[3];
  TetCollapseTriangle* next;
  TetCollapseTriangle* prev;
  TetCollapseTriangle* neighbours[3];  // neighbour i across the edge opposite node i
  double quality;
  double normal[3];
  int isNew;
  int flag;
};

struct TetCollapseSurface {
  TetCollapseMesh* mesh;
  TetCollapseTriangle* triangles;
  int triangleCount;
  TetCollapseSurfaceEdge* edges;
  int edgeCount;
  int triangleCounter;
  TetCollapseTriangle* freeTriangles;  // linked by next
  double faceThreshold1;
  double faceThreshold2;  // lowest face height of an accepted apex
  int built;
};

// The three nodes of a tetra face in face order, with the tetra across it and the tetra itself.
struct TetCollapseCavityFace {
  TetCollapseNode* nodes[3];
  TetCollapseCavityFace* next;
  TetCollapseTetra* outside;
  TetCollapseTetra* tetra;
  int split;
};

// ---- message routing ----

void TetCollapseDefaultPrint(const char* text, void* argument);
void TetCollapseDefaultPrintLine(const char* text);
void TetCollapseDefaultNewline();
void TetCollapseDefaultFlush();

// The process-wide hook slots; only the print hook is ever called.
struct TetCollapseHooks {
  TetCollapsePrintFn print;
  TetCollapsePrintFn second;
  void* context;
  TetCollapseVoidFn flush;
  TetCollapseVoidFn newline;
};
TetCollapseHooks& TetCollapseCurrentHooks();

// Hands a finished line to the current print hook; nothing without one.
void TetCollapsePrint(const char* text, void* argument);
// Formats one line into the library's line buffer and prints it with the options'
// hookArgument; formats nothing when no print hook is installed.
void TetCollapsePrintf(const TetCollapseOptions* options, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Catalogue messages without strings, with no, one or `count` values (sent as floats).
void TetCollapseReport(int id);
void TetCollapseReportValue(int id, double value);
void TetCollapseReportValues(int id, int count, const double* values);

// Catalogue messages of the library.
constexpr int kMsgCollapseCounts = 1904005;        // node count, tetra count
constexpr int kMsgCollapseVolume = 1904010;        // total volume
constexpr int kMsgCollapseLoading = 1904014;       // loading starts
constexpr int kMsgCollapseBrokenFan = 1904029;     // label of a node with a broken fan
constexpr int kMsgCollapseNodeAlloc = 1904210;     // a node record could not be allocated
constexpr int kMsgCollapseFaceMismatch = 1904212;  // new tetra missed its outside neighbour
constexpr int kMsgCollapseInverted = 1904230;      // inverted neighbouring tetras
constexpr int kMsgCollapseThinWall = 1904231;      // number of thin-wall pairs
constexpr int kMsgCollapseSurfaceTets = 1904232;   // number of all-surface tetras

// ---- pointer lists (newest first) ----

// Pushes the item; on allocation failure the list is answered unchanged.
TetCollapseLink* TetCollapseListPush(void* item, TetCollapseLink* list);
TetCollapseLink* TetCollapseListPushNonNull(void* item, TetCollapseLink* list);
// Pushes only an item not yet present; the second form also skips null.
TetCollapseLink* TetCollapseListAddUnique(void* item, TetCollapseLink* list);
TetCollapseLink* TetCollapseListAddUniqueNonNull(void* item, TetCollapseLink* list);
int TetCollapseListCount(const TetCollapseLink* list);
int TetCollapseListHas(const TetCollapseLink* list, const void* item);
// The list without the item, the remaining items in reversed order.
TetCollapseLink* TetCollapseListRemove(TetCollapseLink* list, const void* item);
// Removal of `item`, then a push of `replacement`.
TetCollapseLink* TetCollapseListReplace(TetCollapseLink* list, const void* item,
                                        void* replacement);
void TetCollapseListFree(TetCollapseLink* list);
// Triangle lists: push, and removal that unlinks the item's link (order kept).
TetCollapseLink* TetCollapseTriangleListPush(TetCollapseTriangle* triangle, TetCollapseLink* list);
TetCollapseLink* TetCollapseTriangleListRemove(TetCollapseLink* list,
                                               const TetCollapseTriangle* triangle);

template <class T>
T* TetCollapseItem(const TetCollapseLink* link) {
  return static_cast<T*>(link->item);
}

// ---- records ----

TetCollapseMesh* TetCollapseMeshNew();
int TetCollapseMeshFree(TetCollapseMesh* mesh);
void TetCollapseMeshReleaseWork(TetCollapseMesh* mesh);

TetCollapseNode* TetCollapseNodeNew(TetCollapseMesh* mesh, const double* position, int label);
void TetCollapseNodeDelete(TetCollapseMesh* mesh, TetCollapseNode* node);
void TetCollapseNodeDetach(TetCollapseMesh* mesh, TetCollapseNode* node);
// Deletes every node without tetras and triangles; answers how many.
int TetCollapseRemoveOrphanNodes(TetCollapseMesh* mesh);

TetCollapseTetra* TetCollapseTetraNew(TetCollapseMesh* mesh, TetCollapseNode* a,
                                      TetCollapseNode* b, TetCollapseNode* c, TetCollapseNode* d);
TetCollapseTetra* TetCollapseTetraFromFace(TetCollapseMesh* mesh, const TetCollapseCavityFace* face,
                                           TetCollapseNode* apex);
void TetCollapseTetraUnlink(TetCollapseMesh* mesh, TetCollapseTetra* tetra);
void TetCollapseTetraDelete(TetCollapseMesh* mesh, TetCollapseTetra* tetra);
void TetCollapseTetraChainFree(TetCollapseTetra* chain);
void TetCollapseTetraOrient(TetCollapseTetra* tetra);
void TetCollapseTetraFindNeighbours(TetCollapseTetra* tetra);
// Cavity face record (pool) of face i with the tetra across it; null when memory is short.
TetCollapseCavityFace* TetCollapseTetraCavityFace(TetCollapseTetra* tetra, int i);
void TetCollapseCavityFacesFree(TetCollapseCavityFace* chain);

int TetCollapseNodePairClassify(const TetCollapseNodePair* pair);
TetCollapseNodePair* TetCollapseNodePairNew(TetCollapseMesh* mesh, TetCollapseNode* a,
                                            TetCollapseNode* b);
void TetCollapseNodePairDelete(TetCollapseMesh* mesh, TetCollapseNodePair* pair);
void TetCollapseNodePairsClear(TetCollapseMesh* mesh);

TetCollapseSurface* TetCollapseSurfaceNew(TetCollapseMesh* mesh);
void TetCollapseSurfaceClear(TetCollapseSurface* surface);
void TetCollapseSurfaceFree(TetCollapseSurface* surface);
TetCollapseTriangle* TetCollapseTriangleNew(TetCollapseSurface* surface, TetCollapseNode* a,
                                            TetCollapseNode* b, TetCollapseNode* c);
void TetCollapseTriangleDelete(TetCollapseSurface* surface, TetCollapseTriangle* triangle);
void TetCollapseLinkTriangles(TetCollapseSurface* surface);
void TetCollapseLinkTrianglesAcross(TetCollapseNode* first, TetCollapseNode* second);
TetCollapseSurfaceEdge* TetCollapseEdgeRecordNew(TetCollapseSurface* surface, TetCollapseNode* a,
                                                 TetCollapseNode* b);
void TetCollapseSurfaceAddEdgeRecord(TetCollapseSurface* surface, TetCollapseSurfaceEdge* edge);
void TetCollapseEdgeRecordFill(TetCollapseSurfaceEdge* edge);
TetCollapseSurfaceEdge* TetCollapseSurfaceFindEdge(const TetCollapseSurface* surface,
                                                   const TetCollapseNode* a,
                                                   const TetCollapseNode* b);
void TetCollapseSurfaceAddFreeFaces(TetCollapseSurface* surface, TetCollapseNode* node);

// ---- lookups and tests: tetras ----

inline const double* TetCollapsePos(const TetCollapseNode* n) { return n->xyz; }

int TetCollapseTetraCornerIndex(const TetCollapseTetra* tetra, const TetCollapseNode* node);
int TetCollapseTetraNeighbourIndex(const TetCollapseTetra* tetra, const TetCollapseTetra* other);
TetCollapseNode* TetCollapseTetraApexTowards(const TetCollapseTetra* tetra,
                                             const TetCollapseTetra* other);
int TetCollapseTetraFaceIndexOf(const TetCollapseTetra* tetra, const TetCollapseNode* a,
                                const TetCollapseNode* b, const TetCollapseNode* c);
void TetCollapseTetraFace(const TetCollapseTetra* tetra, int i, TetCollapseNode** out);
int TetCollapseTetraHasNode(const TetCollapseTetra* tetra, const TetCollapseNode* node);
int TetCollapseTetraWithinLayers(const TetCollapseTetra* tetra, int a);
double TetCollapseTetraSignedVolume(const TetCollapseTetra* tetra);
double TetCollapseTetraVolume(const TetCollapseTetra* tetra);
double TetCollapseTetraAspectOf(const TetCollapseTetra* tetra);
void TetCollapseTetraFaceNormal(const TetCollapseTetra* tetra, int i, double* out);
// Smallest and largest interfacial angle (pi minus the angle between two face normals) over
// the six face pairs; the face pair of the new minimum (which 1) or maximum (which 2) goes to
// `pair`.
void TetCollapseTetraDihedralRange(const TetCollapseTetra* tetra, int which, int* pair,
                                   double* minAngle, double* maxAngle);
void TetCollapseClearTetraMarks(TetCollapseMesh* mesh);

// ---- lookups and tests: nodes ----

// Distinct nodes sharing a tetra with the node (newest first); sets their marks.
TetCollapseLink* TetCollapseNodeNeighbours(TetCollapseNode* node);
// The same nodes in the same order into a caller's array (no list items made), and the form of
// TetCollapseNodeSurfaceNeighbours.
void TetCollapseNodeNeighbourNodes(TetCollapseNode* node, std::vector<TetCollapseNode*>& out);
void TetCollapseNodeSurfaceNeighbourNodes(TetCollapseNode* node,
                                          std::vector<TetCollapseNode*>& out);
int TetCollapseNodeOnSurface(const TetCollapseNode* node);
int TetCollapseNodeSurfaceAdjacent(const TetCollapseNode* a, const TetCollapseNode* b);
int TetCollapseNodeHasTriangleWith(const TetCollapseNode* n, const TetCollapseNode* a,
                                   const TetCollapseNode* b);
int TetCollapseNodesShareTetra(const TetCollapseNode* a, const TetCollapseNode* b);
int TetCollapseNodeHasExcludedTetraWith(const TetCollapseNode* a, const TetCollapseNode* b);
// a's tetras (not free, not unlinked) that hold b, and their number.
TetCollapseLink* TetCollapseEdgeTetras(const TetCollapseNode* a, const TetCollapseNode* b,
                                       int* count);
int TetCollapseNodeIsPartner(const TetCollapseNode* a, const TetCollapseNode* b);
int TetCollapseNodePairHolds(const TetCollapseNodePair* pair, const TetCollapseNode* node);
int TetCollapseNodePairsAdjacent(const TetCollapseNodePair* p, const TetCollapseNodePair* q);
int TetCollapseNodeOnInterface(const TetCollapseNode* node);
void TetCollapseInterpolate(const double* a, const double* b, double t, double* out);
void TetCollapseInterpolateNodes(const TetCollapseNode* a, const TetCollapseNode* b, double t,
                                 double* out);
// The angle at n between the directions to a and to b.
double TetCollapseNodeAngle(const TetCollapseNode* n, const TetCollapseNode* a,
                            const TetCollapseNode* b);
// Distinct nodes sharing a boundary triangle with the node (sets their marks); the filtered
// forms keep nodes without partners; without partners and off interfaces; of surface kind 5
// or 6. TetCollapseNodeSurfaceNeighboursPaired: 1 when every surface neighbour has partners.
TetCollapseLink* TetCollapseNodeSurfaceNeighbours(TetCollapseNode* node);
TetCollapseLink* TetCollapseNodeUnpairedNeighbours(TetCollapseNode* node);
TetCollapseLink* TetCollapseNodeUnpairedPlainNeighbours(TetCollapseNode* node);
TetCollapseLink* TetCollapseNodeFeatureKindNeighbours(TetCollapseNode* node);
int TetCollapseNodeSurfaceNeighboursPaired(TetCollapseNode* node);

void TetCollapseMarkSurfacePairs(TetCollapseMesh* mesh);
void TetCollapseAgePairs(TetCollapseMesh* mesh);

// ---- lookups and tests: triangles ----

int TetCollapseTriangleHasNode(const TetCollapseTriangle* t, const TetCollapseNode* node);
int TetCollapseTriangleCornerIndex(const TetCollapseTriangle* t, const TetCollapseNode* node);
int TetCollapseTriangleOtherIndex(const TetCollapseTriangle* t, const TetCollapseNode* a,
                                  const TetCollapseNode* b);
TetCollapseNode* TetCollapseTrianglePrev(const TetCollapseTriangle* t, const TetCollapseNode* node);
TetCollapseNode* TetCollapseTriangleNext(const TetCollapseTriangle* t, const TetCollapseNode* node);
TetCollapseNode* TetCollapseTriangleApex(const TetCollapseTriangle* t, const TetCollapseNode* a,
                                         const TetCollapseNode* b);
TetCollapseTriangle* TetCollapseEdgeOtherTriangle(const TetCollapseTriangle* t,
                                                  const TetCollapseNode* a,
                                                  const TetCollapseNode* b);
TetCollapseNode* TetCollapseApexAcross(const TetCollapseTriangle* t, const TetCollapseNode* node);
TetCollapseTriangle* TetCollapseNodeTriangleWith(const TetCollapseNode* n,
                                                 const TetCollapseNode* a,
                                                 const TetCollapseNode* b);
TetCollapseTriangle* TetCollapseEdgeTriangle(const TetCollapseNode* a, const TetCollapseNode* b);
int TetCollapseEdgeTriangles(const TetCollapseNode* a, const TetCollapseNode* b,
                             TetCollapseTriangle** out);
void TetCollapseTriangleFlip(TetCollapseTriangle* t);
double TetCollapseTriangleCornerAngle(const TetCollapseTriangle* t, int i);
double TetCollapseTriangleOppositeEdge(const TetCollapseTriangle* t, int i);

// ---- cavity faces ----

double TetCollapseFaceMeanEdge(const TetCollapseCavityFace* face);

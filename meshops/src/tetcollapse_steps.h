// Collapse library: the steps of a run (loading and classification, regions and the local
// re-meshing operations, internal-node merging, brim pairs and brim nodes) on the records of
// tetcollapse_internal.h.
#pragma once

#include "tetcollapse_internal.h"

// ---- loading and classification ----

// Copies the host's mesh into the records: 1, or 0 when the host cannot supply nodes or tetras
// (or the label index cannot be made).
int TetCollapseLoadHostMesh(TetCollapseMesh* mesh, TetCollapseHost* host);
// Surface, surface spacing, layers and layer spacing, in this order.
void TetCollapseClassify(TetCollapseMesh* mesh);
int TetCollapseRebuildSurface(TetCollapseMesh* mesh);
int TetCollapseExtractSurface(TetCollapseMesh* mesh);
void TetCollapseSurfaceSpacing(TetCollapseMesh* mesh);
void TetCollapseNumberLayers(TetCollapseMesh* mesh);
void TetCollapseLayerSpacing(TetCollapseMesh* mesh);
void TetCollapseClassifySurfaceNodes(TetCollapseMesh* mesh);
// Smooth, ridge or corner by the feature angles of the node's surface edges; answers the
// node's featureCount (-1 when it stays unclassified).
int TetCollapseClassifySurfaceNode(TetCollapseNode* node);
// Angle between the unit normals of the two boundary triangles on the edge n-q: 1 with the
// angle, or 0 (angle not written) when the edge lacks a second triangle.
int TetCollapseEdgeFeatureAngle(const TetCollapseNode* n, const TetCollapseNode* q,
                                double* angle);

// ---- regions ----

// Two end nodes of a removed edge.
struct TetCollapseEdgeItem {
  TetCollapseNode* nodes[2];
};

// One bounding face of a region; the item owns its face record.
struct TetCollapseFaceItem {
  TetCollapseCavityFace* face;
  TetCollapseFaceItem* next;
};

// The tetras to be replaced by an operation, the faces that bound them (normals pointing out
// of the region), the nodes on its rim and the worst aspect inside it.
struct TetCollapseRegion {
  TetCollapseNode* pivot;     // the node being removed (node regions)
  TetCollapseEdgeItem* edge;  // the removed edge (edge regions); not owned
  TetCollapseLink* rimNodes;
  TetCollapseFaceItem* faces;
  TetCollapseLink* tetras;
  int tetraCount;
  double maxAspect;  // after TetCollapseRegionCheckApex: of the proposal, 1e37 when it fails
};

TetCollapseRegion* TetCollapseRegionNew(TetCollapseMesh* mesh);
void TetCollapseRegionFree(TetCollapseRegion* region);
int TetCollapseRegionHasTetra(const TetCollapseRegion* region, const TetCollapseTetra* tetra);
void TetCollapseRegionAddTetra(TetCollapseRegion* region, TetCollapseTetra* tetra);
TetCollapseRegion* TetCollapseNodeRegion(TetCollapseNode* node);
TetCollapseRegion* TetCollapseEdgeRegion(TetCollapseNode* a, TetCollapseNode* b, int withoutRim);
int TetCollapseRegionCheckApex(TetCollapseRegion* region, TetCollapseNode* apex);
void TetCollapseRegionDeleteTetras(TetCollapseMesh* mesh, TetCollapseRegion* region);
// Deletes the region's tetras and joins its faces to the apex: 1, or 0 when a new tetra did not
// meet the tetra outside its face (the fill is completed all the same).
int TetCollapseRegionFill(TetCollapseMesh* mesh, TetCollapseRegion* region,
                          TetCollapseNode* apex);
int TetCollapseRegionAllFacesAcceptable(const TetCollapseRegion* region,
                                        const TetCollapseNode* apex);
int TetCollapseMergeIntoApex(TetCollapseMesh* mesh, TetCollapseNode* a, TetCollapseNode* b,
                             TetCollapseNode* apex);
// Distance of x from the line through a and b, with the surface's first threshold as the
// tolerance of the end points.
double TetCollapseNodeSegmentDistance(const TetCollapseMesh* mesh, const TetCollapseNode* x,
                                      const TetCollapseNode* a, const TetCollapseNode* b);
int TetCollapseMergeNode(TetCollapseMesh* mesh, TetCollapseNode* node, TetCollapseNode* target,
                         int relaxed);
// Face-and-apex test: 1 with the tetra's aspect when the point lies on the inner side of the
// face (not below the surface's second threshold) and, for the run's mesh kind, the aspect
// does not exceed 200.
int TetCollapseFaceApexAcceptable(const double* point, const TetCollapseCavityFace* face,
                                  double* aspect);
int TetCollapseFaceApexAcceptableNode(const TetCollapseNode* node,
                                      const TetCollapseCavityFace* face);
// As above; the aspect is 1e37 on failure.
int TetCollapseFaceApexAspect(const TetCollapseCavityFace* face, const TetCollapseNode* node,
                              double* aspect);
TetCollapseEdgeItem* TetCollapseEdgeNew(TetCollapseNode* a, TetCollapseNode* b);
int TetCollapseFaceCornerIndex(const TetCollapseCavityFace* face, const TetCollapseNode* node);
int TetCollapseFaceHasNode(const TetCollapseCavityFace* face, const TetCollapseNode* node);
TetCollapseFaceItem* TetCollapseFaceListPush(TetCollapseCavityFace* face,
                                             TetCollapseFaceItem* list);
void TetCollapseFaceListFree(TetCollapseFaceItem* list);

// ---- local re-meshing ----

int TetCollapseCanSplitEdge(TetCollapseMesh* mesh, TetCollapseNode* a, TetCollapseNode* b,
                            const double* point, double* worst);
int TetCollapseSplitTetra(TetCollapseMesh* mesh, TetCollapseTetra* tetra, TetCollapseNode* a,
                          TetCollapseNode* b, TetCollapseNode* m);
int TetCollapseSplitEdgeTetras(TetCollapseMesh* mesh, TetCollapseNode* a, TetCollapseNode* b,
                               TetCollapseNode* m);
int TetCollapseSplitEdge(TetCollapseMesh* mesh, TetCollapseNode* a, TetCollapseNode* b,
                         TetCollapseNode* m);
int TetCollapseSplitSurfaceEdge(TetCollapseSurface* surface, TetCollapseNode* a,
                                TetCollapseNode* b, TetCollapseNode* m);
int TetCollapseSwapSurfaceEdge(TetCollapseSurface* surface, TetCollapseNode* a,
                               TetCollapseNode* b);

// ---- internal-node merging ----

// One merging pass over the layers 1 to layerCount - 1; answers the number of nodes merged.
int TetCollapseMergeInternalNodes(TetCollapseMesh* mesh, int relaxed);
void TetCollapseNodeNearestInLayers(TetCollapseNode* node, TetCollapseNode** lower,
                                    TetCollapseNode** higher);
int TetCollapseAspectStatistics(TetCollapseMesh* mesh);

// ---- hybrid interfaces (mesh kind '1') ----

int TetCollapseRecoverHybridInterfaces(TetCollapseMesh* mesh, TetCollapseHost* host);

// ---- brim node pairs ----

// Terminal pairs, their extension along the ridges and the marking of the brim triangles;
// answers the number of pairs made.
int TetCollapseFindBrimPairs(TetCollapseMesh* mesh);
int TetCollapseFindTerminalPairs(TetCollapseMesh* mesh);
// The matching driver; every mode runs the extension passes of mode 0.
int TetCollapseMatchPairs(TetCollapseMesh* mesh, int mode);
int TetCollapseExtendBrimPairs(TetCollapseMesh* mesh);
int TetCollapseMarkBrimTriangles(TetCollapseMesh* mesh);
TetCollapseNode* TetCollapseNearestRidgeCandidate(TetCollapseSurface* surface,
                                                  TetCollapseNode* node);
int TetCollapseFeatureDirectionsMatch(const TetCollapseNode* n, const TetCollapseNode* m);
int TetCollapseNoCloserFeatureNeighbour(const TetCollapseNode* m, const TetCollapseNode* n);
int TetCollapseFacingAcross(const TetCollapseMesh* mesh, const TetCollapseNode* p,
                            const TetCollapseNode* q);
TetCollapseNode* TetCollapseMatchingFeatureNeighbour(const TetCollapseNode* a,
                                                     const TetCollapseNode* b,
                                                     const TetCollapseNode* m);
TetCollapseNode* TetCollapseCloserFeatureNeighbour(const TetCollapseNode* m,
                                                   const TetCollapseNode* s);
TetCollapseNode* TetCollapseCloserUnpairedFeatureNeighbour(const TetCollapseNode* m,
                                                           const TetCollapseNode* s);

// ---- brim nodes ----

// The brim step of the run: pairs, then the two sweeps of node creation, then the removal of
// nodes left without tetras and triangles.
void TetCollapseTreatBrims(TetCollapseMesh* mesh);
int TetCollapseCreateBrimNodes(TetCollapseMesh* mesh, int mode);
TetCollapseNode* TetCollapseInsertPairMidpoint(TetCollapseMesh* mesh, TetCollapseNodePair* pair);
// Grows the cavity until its faces see m; answers the number of passes made (at most 21).
int TetCollapseCavityGrow(TetCollapseMesh* mesh, TetCollapseNode* m);
void TetCollapseCavityCollectFaces(TetCollapseMesh* mesh, TetCollapseNode* m);
int TetCollapseCavityAcceptable(TetCollapseMesh* mesh, TetCollapseNode* a, TetCollapseNode* b,
                                TetCollapseNode* m);
int TetCollapseCavityFaceCoplanar(const TetCollapseNode* x, const TetCollapseCavityFace* face);
void TetCollapseCavityDelete(TetCollapseMesh* mesh, TetCollapseLink* list);
void TetCollapseCavityRestore(TetCollapseMesh* mesh);
void TetCollapseCavityClear(TetCollapseMesh* mesh);
// Puts a tetra into the cavity (state 8, the old state kept).
void TetCollapseCavityAdd(TetCollapseMesh* mesh, TetCollapseTetra* tetra);
void TetCollapseTreatBrimNodeEdges(TetCollapseMesh* mesh);
void TetCollapseTreatEdgesAround(TetCollapseMesh* mesh, TetCollapseNode* node);
int TetCollapseSurfaceEdgeSwappable(const TetCollapseTriangle* triangle, int k);
int TetCollapseSwapOrSplitEdge(TetCollapseMesh* mesh, TetCollapseNode* a, TetCollapseNode* b);
int TetCollapseSurfaceEdgeFlat(const TetCollapseNode* a, const TetCollapseNode* b);
int TetCollapseFeatureEdge(const TetCollapseNode* a, const TetCollapseNode* b);
int TetCollapseTriangleKeepsFacing(TetCollapseNode* const* corners, const TetCollapseNode* x,
                                   const TetCollapseNode* y);

// ---- diagnostics (interactive runs) and the kind-'1' collection ----

// The checks of an interactive run, in their order; answers 1.
int TetCollapseDiagnostics(TetCollapseMesh* mesh);
int TetCollapseVolumeCheck(TetCollapseMesh* mesh);
int TetCollapseCheckInvertedPairs(TetCollapseMesh* mesh);
int TetCollapseCheckSurfaceFans(TetCollapseMesh* mesh);
int TetCollapseFindThinWallPairs(TetCollapseMesh* mesh);
int TetCollapseFindSurfaceTetras(TetCollapseMesh* mesh);
int TetCollapseCheckEdgeRatio(TetCollapseMesh* mesh);
// which: 0 measures only, 1 collects sliver tetras, 2 flat tetras; answers the number recorded.
int TetCollapseCheckInterfacialAngles(TetCollapseMesh* mesh, int which);
int TetCollapseCollectHighlights(TetCollapseMesh* mesh);

// ---- hand-back ----

// The interactive hand-back: loaded nodes moved in place, created ones added, every tetra added
// and its record freed; answers 0 when the host refused to begin.
int TetCollapseReturnMeshInPlace(TetCollapseMesh* mesh, TetCollapseHost* host);

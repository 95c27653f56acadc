// Collapse library: the steps of a run (loading and classification, regions and the local
// re-meshing operations, internal-node merging) on the records of tetcollapse_internal.h.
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

// The analysis model as a host of the tetra-mesh collapse library, and the coarse-mesh driver.
#pragma once

struct TetCollapseHost;
struct wpMesh;

// Fills the eleven model callbacks of the table and sets its host kind to 1; the caller points
// the host data at a wpMesh.
void TetCollapseHostBind(TetCollapseHost* host);

// Runs the collapse library on `model` (left unchanged) and returns a new model of the collapsed
// mesh: its nodes keep the labels the library hands back, its tetrahedra are numbered 1, 2, ... in
// the library's order; states are 0 and no connectivity is built. A model without active
// tetrahedra ends the run (message 201438, status 1).
wpMesh* collapse_model_mesh(wpMesh* model);

// The callbacks, on the wpMesh of host->hostData.
double* TetCollapseHostNodeCoords(TetCollapseHost* host, int label, int* outLabel);
int TetCollapseHostTetNode(TetCollapseHost* host, int tetLabel, int corner);
int TetCollapseHostNodeCount(TetCollapseHost* host);
int TetCollapseHostTetCount(TetCollapseHost* host);
int TetCollapseHostMaxNode(TetCollapseHost* host);
int TetCollapseHostMaxTet(TetCollapseHost* host);
void TetCollapseHostSetTetCount(TetCollapseHost* host, int value);
int TetCollapseHostNodeExists(TetCollapseHost* host, int label);
int TetCollapseHostTetActive(TetCollapseHost* host, int label);
int TetCollapseHostAddNode(TetCollapseHost* host, int label, double x, double y, double z,
                           int word);
int TetCollapseHostAddTet(TetCollapseHost* host, int n0, int n1, int n2, int n3);

// Tetra-mesh collapse library: public records and entry points.
//
// The library never touches a host's model directly; it reads the host's tetra mesh and hands the
// collapsed mesh back through the callback table TetCollapseHost. Labels are the only currency
// between the two sides. Options and results come from the platform memory pool; the host table
// from the C runtime's zeroing allocation.
#pragma once

struct TetCollapseHost;
struct TetCollapseMesh;  // the library's own working mesh; opaque to hosts

// Hook types of the library's message routing.
using TetCollapsePrintFn = void (*)(const char* text, void* argument);
using TetCollapseLineFn = void (*)(const char* text);
using TetCollapseVoidFn = void (*)();

struct TetCollapseOptions {
  int word0;        // not read
  int interactive;  // non-zero: messages printed, diagnostics run, in-place return
  TetCollapsePrintFn printHook;
  TetCollapseLineFn lineHook;
  TetCollapsePrintFn secondHook;
  TetCollapsePrintFn thirdHook;
  TetCollapseLineFn lineHook2;
  void* hookContext;
  TetCollapseVoidFn flushHook;
  TetCollapseVoidFn newlineHook;
  double real1;  // 1.5, not read
  int int1;      // 0, not read
  double real2;  // 1.0, not read
  void* ptr1;    // not read
  int mode;      // 2: layer-wise merging of internal nodes (up to 10 passes)
  int chainLength;     // 6: nodes of a hybrid-interface chain
  int highlightLayer;  // 0
  int ints1[7];        // 1, 1, 1, 0, 0, 0, 1; not read
  int printBoundaryCounts;  // 0
  int ints2[6];             // 0, 0, 0, 0, 0, 1; not read
  double reals1[2];         // 15.0, 100.0; not read
  double maxAspect;         // 200.0
  char meshFileName[100];   // "aMesh.udm"; not read
  int int2;                 // 0
  int checkNodeLabel;       // 0
  int checkEdgeRatio;       // 0
  double maxEdgeRatio;      // 2.0
  double real3;             // 10.0; not read
  int int3;                 // 0
  double workingMaxAspect;  // set by the run from maxAspect
  int int4;                 // 0
  double minInterfacialAngle;  // 1 degree in radians
  double maxInterfacialAngle;  // 178 degrees in radians
  char diagnosticLayerName[100];     // "Diagnostic results"
  char oldDiagnosticLayerName[100];  // "Old diagnostic entities"
  int ints3[8];  // -1, -1, -1, 6, 0, 0, 0, 0; not read
  void* ptr2;
  int int5;
  void* ptr3;
  double real4;  // -1.0
  int ints4[2];  // -1, 0
  void* ptr4;
  int ints5[4];  // 0, 1, 1, 0
  void* hookArgument;  // second argument of printHook
  void* ptr5;
  int int6;
  void* ptr6;
  int int7;
  void* ptr7;
  int int8;
  int elementTypeCode;  // 50400; not read
  int int9;             // 1
  char text[260];       // empty
  int lastWord;         // 0
};

struct TetCollapseResult {
  int word0;
  int nodeCount;       // live nodes of the collapsed mesh
  int words[2];
  int tetraCount;      // live tetras of the collapsed mesh
  int maxNodeLabel;    // largest node label of the collapsed mesh
  int lastTetraLabel;  // tetra label counter of the collapsed mesh
  int thinWallPairs;
  int labelCount;
  int* labels;         // owned
  double* values;      // owned
  int word1;
  void* extra;         // owned
  double maxAspect;
  double meanAspect;
  double maxEdgeRatio;  // -1.0 when not measured
  double real1;         // -1.0
  double maxInterfacialAngle;
  double minInterfacialAngle;
  double totalVolume;
  int invertedFound;
  int brokenFanFound;
  int words2[3];
  int invalid;
};

// Item of a pointer list (item, next).
struct TetCollapseLink {
  void* item;
  TetCollapseLink* next;
};

// The host's callbacks; every one takes the table first. Slots a host leaves null are not called
// (see the individual notes).
struct TetCollapseHost {
  double* (*nodeCoords)(TetCollapseHost* host, int label, int* outLabel);
  void (*updateNode)(TetCollapseHost* host, int label, double x, double y, double z);
  int (*tetraNode)(TetCollapseHost* host, int tetraLabel, int corner);
  int (*countNodes)(TetCollapseHost* host);
  int (*countTetras)(TetCollapseHost* host);
  int (*countHybridInterfaces)(TetCollapseHost* host);
  int (*largestNodeLabel)(TetCollapseHost* host);
  int (*largestTetraLabel)(TetCollapseHost* host);
  void (*setLargestTetraLabel)(TetCollapseHost* host, int value);
  int (*nodeExists)(TetCollapseHost* host, int label);
  int (*tetraActive)(TetCollapseHost* host, int label);
  int (*beginReturn)(TetCollapseHost* host, int word);
  int (*namedLayer)(TetCollapseHost* host, const char* name);
  int (*addNode)(TetCollapseHost* host, int label, double x, double y, double z, int word);
  int (*addTetraWithLayer)(TetCollapseHost* host, int layer, int attribute1, int attribute2,
                           const char* text, int n0, int n1, int n2, int n3);
  int (*addTetra)(TetCollapseHost* host, int n0, int n1, int n2, int n3);
  void* hostData;
  TetCollapseLink* nodeList;  // freed item by item with the table
  int newTetraLayer;
  int tetraAttribute1;
  int tetraAttribute2;
  int hostKind;
  int cleanMesh;
};

// A zeroed host table (all slots null), or null when memory is short.
TetCollapseHost* TetCollapseHostNew();
// Frees the items of the table's node list, then the table; null is ignored.
void TetCollapseHostFree(TetCollapseHost* host);
// Options with their defaults (mode 2, interactive 0).
TetCollapseOptions* TetCollapseOptionsNew();
void TetCollapseOptionsFree(TetCollapseOptions* options);
// A result record with zero counts.
TetCollapseResult* TetCollapseResultNew();
void TetCollapseResultClearArrays(TetCollapseResult* result);
void TetCollapseResultFree(TetCollapseResult* result);

// Loads the host's mesh, collapses it (merging of internal nodes in mode 2, brims in every mode)
// and fills the result counts. Null when the host has no active tetra (the counts stay 0). With
// `interactive` set the run also checks the mesh, hands it back in place (updateNode for loaded
// nodes, addNode for created ones, then every tetra) and answers null: the result and the host
// tell the outcome.
TetCollapseMesh* TetCollapseRun(TetCollapseHost* host, TetCollapseOptions* options,
                                TetCollapseResult* result);
// Hands the collapsed mesh to the host (add node for every kept node in list order, set largest
// tetra label 0, add tetra for every tetra in list order), frees the mesh and returns 1; 0 for a
// null mesh, touching nothing.
int TetCollapseReturnMesh(TetCollapseMesh* mesh, TetCollapseHost* host);

// The study-model functions that the hybrid-interface step of kind-'1' hosts asks (the
// collapse library cannot include the study-model library, which builds on it): the number of
// hybrid-interface elements of the model behind a host's data, and their node chains through
// the thickness, `count` rows of `rowLength` labels into a zeroed buffer. The study-model
// library registers them; with none registered the step finds no interface.
using TetCollapseHybridCountFn = int (*)(void* model);
using TetCollapseHybridChainsFn = int (*)(void* model, int* buffer, int count, int rowLength);
void TetCollapseSetHybridInterfaceFunctions(TetCollapseHybridCountFn count,
                                            TetCollapseHybridChainsFn chains);
// The registered pair (null where none is).
void TetCollapseHybridInterfaceFunctions(TetCollapseHybridCountFn* count,
                                         TetCollapseHybridChainsFn* chains);

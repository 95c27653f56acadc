// The engine input file ("<base>_k.inp") of the structural stress analysis, written from the
// finished analysis model: control cards, nodes and mid-side nodes, constraint sets, interface
// links, element groups with their materials, the load case, load factors and the closing
// banner. Millimetres, megapascals and tonnes per cubic millimetre.
#pragma once

#include <cstdint>

struct wpMesh;
struct iTetEP;

// The engine input file cannot be opened for writing (string: file name). Error.
inline constexpr int kMsgWpEngineInputOpen = 200220;
// No load in a non-modal analysis. Error.
inline constexpr int kMsgWpNoLoad = 201200;
// Too many tetrahedra with inadmissible orthotropic constants. Error.
inline constexpr int kMsgWpBadOrthotropic = 201380;
// The analysis kind is neither linear nor nonlinear static / the skyline solver is used.
inline constexpr int kMsgWpKindNotStatic = 201421;
inline constexpr int kMsgWpSkylineSolver = 201422;
// Sparse node or element labels. Warning.
inline constexpr int kMsgWpSparseLabels = 201434;
// The engine input file could not be written completely (strings: file name, reason). Error.
inline constexpr int kMsgWpEngineInputWrite = 201460;

// The title of every engine input file.
inline constexpr const char* kWpKorbeTitle = " Warpage analysis using Tetrahedral elements";

// Solution controls of cards D to F and the load-factor table, from the analysis words of
// wpGlobals.
struct WpAnalysisControl {
  int nonlinearOption;     // 2 for nonlinear and creep analyses, else 0
  int controlMode;         // nonlinear control mode (solution method), 1 for the other kinds
  int incrementCount;
  int stepValue;
  int iterationStrategy;
  int iterationMax;
  int displacementControl[2];
  double tolerance;
  double stepSizeFactor;
  double loadFactorMax;
  int eigenMode;
  int eigenCount;
  int subspaceSize;
  double eigenTolerance;
  int eigenSwitch;
  int eigenFlag;
  int shiftFlag;
  double loadFactors[100];
};

// Writes wpGlobals' engine input file from `model`:
//   unused            always 0, no effect;
//   localAxesCount    local axis systems (six doubles each, x axis then y axis) in `localAxes`;
//   constraintSetCount constraint sets (six engine values each) in `constraintSets`;
//   activeNodes       out: active nodes including the active mid-side nodes (card A, value 3);
//   neighbourCount    out: the largest neighbour count of a node, negated when the model has
//                     inserts or a second shot (card A, value 8).
// Settles the element order (1 when no active tetrahedron is 10-node), swaps the stored shear
// components into the engine's order and may repair orthotropic constants. Every failure ends
// the run with status 1 (messages 200220, 201200, 201380, 201460); an incomplete file is
// removed first.
void write_korbe_input(wpMesh* model, int unused, int localAxesCount, int constraintSetCount,
                       int32_t* activeNodes, int32_t* neighbourCount,
                       const double* constraintSets, const double* localAxes);

// The solution controls from wpGlobals (the title of the analysis is not needed: the file's
// title is fixed).
void set_analysis_control(WpAnalysisControl* control);

// Exchanges the 5th and 6th components of the first strain block of every tetrahedron and,
// with the residual-stress model, G23 and G13.
void swap_shear_components(wpMesh* model);

// With the residual-stress model: makes the orthotropic constants of `tet` admissible (first
// from the mean of its usable face neighbours, else with Poisson's ratios 0.35), counting it in
// `*badCount`. Ends the run (message 201380) once the count exceeds 0.5 % of `activeCount`.
void repair_orthotropic_constants(iTetEP* tet, int* badCount, int activeCount);

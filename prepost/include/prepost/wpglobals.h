// The settings record shared by the program entry, the pre-processing and the post-processing:
// file names of the job, run switches, analysis parameters and the material and process flags
// found while the study model is read.
#pragma once

#include <cstddef>
#include <cstdint>

// Room of every file-name word (a path plus the longest suffix of a job file).
inline constexpr size_t kWpNameLen = 1024;
// Entries of the load-factor table.
inline constexpr int kWpLoadFactors = 500;
// Entries of the eigenvalue table (modes) of the listing and the results: the largest
// eigenvalue count.
inline constexpr int kWpEigenTable = 20;

// Specific-volume (Tait) data of one material.
struct WpTaitRecord {
  double coef[13] = {};         // b5, b6, b1m, b2m, b3m, b4m, b1s, b2s, b3s, b4s, b7, b8, b9
  double volumeAmbient = 0.0;   // specific volume at the ambient temperature
  double shrinkTransition = 0.0;  // shrinkage from the transition
  double shrinkReference = 0.0;   // shrinkage from the reference temperature
};

// The analysis parameters (read_stress_parameters) with the defaults the reader starts from;
// the comments give the property item.
struct WpAnalysisParameters {
  // The reader's default solver choice is 0; the program entry starts the run with 1.
  explicit constexpr WpAnalysisParameters(int32_t solver = 0) : solverChoice(solver) {}

  int32_t analysisKind = 1;     // 610 (617): 1 linear, 2 nonlinear, 3 buckling, 4 modal, 5 creep
  int32_t resultOutput = 0;     // 615: the engine's result output choice (NRE) when not 0
  int32_t solverChoice;         // 658
  int32_t solutionMethod = 1;   // 670: the nonlinear control mode
  int32_t stepLimit = 100;      // 672: the increment count
  int32_t printSteps = -1;      // 678: steps between stress listings (NPRIN); a negative word
                                //      becomes the step limit
  int32_t iterationStrategy = 2;        // 676: the initial iteration strategy (NIREF)
  double tolerance = 0.0025;            // 318
  int32_t initialVectorFlag = 0;        // 665
  double initialVector[3] = {};         // 666
  double loadFactorMax = 1.0;           // 673: the largest load factor (RHOMAX)
  double stepSizeFactor = 1.0;          // 674: the factor of the largest step size (DLMAX)
  int32_t iterationMax = 50;            // 677: the most iterations of a step (ITEMAX)
  int32_t displacementControl[2] = {};  // 671: node and direction of displacement control
  double LoadFactorTable[kWpLoadFactors] = {0.2};  // 683, 661, 675 or 669
  int32_t eigenCount = 2;               // 684
  double eigenTolerance = 5e-05;        // 685
  int32_t eigenSwitch = 1;              // 686
  int32_t numResultCases = 1;           // result cases of the post-processing
};

// Solver choice at the start of a run, before the analysis parameters are read.
inline constexpr int32_t kWpStartSolverChoice = 1;

struct WpGlobals : WpAnalysisParameters {
  constexpr WpGlobals() : WpAnalysisParameters(kWpStartSolverChoice) {}

  // File names. The program entry fills the study file, the output base and the interface
  // name; make_job_file_names derives the others.
  char studyFile[kWpNameLen] = {};
  char outputBase[kWpNameLen] = {};           // result-name word; empty means "from the study file"
  char interfaceName[kWpNameLen] = {};        // "-interface" value, empty when not given
  char interfaceResultsFile[kWpNameLen] = {}; // interface + ".lsp": the earlier analyses' results
  char secondInterfaceFile[kWpNameLen] = {};  // interface + ".oo1": residual-stress fallback
  char jseFile[kWpNameLen] = {};              // base + ".jse", deleted at the end
  char engineInputFile[kWpNameLen] = {};      // base + "_k.inp"
  char engineOutputFile[kWpNameLen] = {};     // base + "_k.out"
  char coarseResultsFile[kWpNameLen] = {};    // base + ".ow3"

  // Run switches (set by the program entry).
  int32_t shotSelector = 0;        // 2 with "-tsflow2"; above 1 selects the second-shot sets
  int32_t elementOrder = 0;        // 0 automatic or mixed, 1 four-node, 2 ten-node
  int32_t debug = 0;               // "-debug"
  int32_t coarseMesh = 0;          // "-cos" with a value
  int32_t cool = 1;                // cleared by "-nocool"
  int32_t step2 = 0;               // "-step2": the job-start notice was not sent at the start
  int32_t interfaceResults = 0;    // an interface-results name was given
  int32_t interfacePresent = 0;    // the interface results hold the earlier analyses (1302)
  int32_t deformedGeometry = 0;    // only the warpage parameter reader sets it: always 0
  int32_t materialSource = 2;      // constant 2
  int32_t stressOutput = 0;        // element stress data sets; always 0
  int32_t bestFit = 1;             // the coarse-mesh path's best fit; the stress analysis sets it

  // Process and material data (study-model readers).
  double ambientTemperature = 298.15;  // K
  int32_t residualStressModel = 0; // use the interface residual-stress data
  int32_t secondShotData = 0;      // the second-shot part takes its data from the interface
  int32_t inserts = 0;             // the model has insert tetrahedra
  int32_t secondShot = 0;          // the study has an overmould process set
  int32_t amorphousSecondShot = 0;
  int32_t amorphousPart = 0;
  WpTaitRecord taitSecondShot;
  WpTaitRecord taitPart;
  double partReferenceTemperature = 0.0;
  int32_t inactiveElements = 0;    // some tetrahedra were made inactive
  int32_t deactivation = 0;        // the deactivation link of the 40010 set is present
  int32_t userConstraints = 0;     // the study has constraints
};

extern WpGlobals wpGlobals;

// Every word to its start value (the member initialisers above).
void wpGlobalsReset();

// Copies `src` into a name word; false (and the word emptied) when it does not fit.
bool wpSetName(char (&word)[kWpNameLen], const char* src);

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

// Specific-volume (Tait) data of one material.
struct WpTaitRecord {
  double coef[13];            // b5, b6, b1m, b2m, b3m, b4m, b1s, b2s, b3s, b4s, b7, b8, b9
  double volumeAmbient;       // specific volume at the ambient temperature
  double shrinkTransition;    // shrinkage from the transition
  double shrinkReference;     // shrinkage from the reference temperature
};

struct WpGlobals {
  // File names. The program entry fills the study file, the output base and the interface
  // name; make_job_file_names derives the others.
  char studyFile[kWpNameLen];
  char outputBase[kWpNameLen];           // result-name word; empty means "from the study file"
  char interfaceName[kWpNameLen];        // "-interface" value, empty when not given
  char interfaceResultsFile[kWpNameLen]; // interface + ".lsp": the earlier analyses' results
  char secondInterfaceFile[kWpNameLen];  // interface + ".oo1": residual-stress fallback
  char jseFile[kWpNameLen];              // base + ".jse", deleted at the end
  char engineInputFile[kWpNameLen];      // base + "_k.inp"
  char engineOutputFile[kWpNameLen];     // base + "_k.out"
  char coarseResultsFile[kWpNameLen];    // base + ".ow3"

  // Run switches (set by the program entry).
  int32_t warpage;             // always 0: the warpage branches never run
  int32_t shotSelector;        // 2 with "-tsflow2"; above 1 selects the second-shot sets
  int32_t elementOrder;        // 0 automatic or mixed, 1 four-node, 2 ten-node
  int32_t debug;               // "-debug"
  int32_t coarseMesh;          // "-cos" with a value
  int32_t residualStress;      // "-residual"
  int32_t uni;                 // "-uni"; read only by warpage branches
  int32_t cool;                // cleared by "-nocool"
  int32_t step2;               // "-step2": the job-start notice was not sent at the start
  int32_t interfaceResults;    // an interface-results name was given
  int32_t interfacePresent;    // the interface results hold the earlier analyses (1302)
  int32_t deformedGeometry;    // only the warpage parameter reader sets it: always 0
  int32_t materialSource;      // constant 2
  int32_t engineCardWord;      // a word of card B of the engine input, 1
  int32_t crystallineShiftOff; // 1: the crystalline transition shift stays off
  int32_t stressOutput;        // element stress data sets; always 0

  // Process and material data (study-model readers).
  double ambientTemperature;   // K
  int32_t residualStressModel; // use the interface residual-stress data
  int32_t secondShotData;      // the second-shot part takes its data from the interface
  int32_t inserts;             // the model has insert tetrahedra
  int32_t secondShot;          // the study has an overmould process set
  int32_t amorphousSecondShot;
  int32_t amorphousPart;
  WpTaitRecord taitSecondShot;
  WpTaitRecord taitPart;
  double partReferenceTemperature;
  int32_t inactiveElements;    // some tetrahedra were made inactive
  int32_t deactivation;        // the deactivation link of the 40010 set is present
  int32_t userConstraints;     // the study has constraints

  // Analysis parameters (read_stress_parameters); the comments give the property item.
  int32_t analysisKind;        // 610 (617): 1 linear, 2 nonlinear, 3 buckling, 4 modal, 5 creep
  int32_t item615Word;         // 615
  int32_t solverChoice;        // 658
  int32_t solutionMethod;      // 670: the nonlinear control mode
  int32_t stepLimit;           // 672: the increment count
  int32_t stepWord;            // 678; a negative word becomes the step limit
  int32_t iterationLimit;      // 676
  double tolerance;            // 318
  int32_t initialVectorFlag;   // 665
  double initialVector[3];     // 666
  double factor673;            // 673
  double factor674;            // 674
  int32_t iterationValue;      // 677
  int32_t methodWords[2];      // 671
  double LoadFactorTable[kWpLoadFactors];  // 683, 661, 675 or 669
  int32_t eigenCount;          // 684
  double eigenTolerance;       // 685
  int32_t eigenSwitch;         // 686
  int32_t fixedWord;           // 10000, read by the engine input writer
  int32_t numResultCases;      // result cases of the post-processing: 1
  int32_t analysisSwitches[4]; // 0, 0, 0, 1 (the last is the strain-block switch)
};

extern WpGlobals wpGlobals;

// Every word to its start value: names empty, switches off, solver choice 1, material source 2,
// card-B word 1, crystalline shift off, ambient 298.15 K, analysis parameters at their defaults.
void wpGlobalsReset();

// Copies `src` into a name word; false (and the word emptied) when it does not fit.
bool wpSetName(char (&word)[kWpNameLen], const char* src);

// Analysis parameters of the study: property items into the analysis words of wpGlobals.
#include "model/wpparams.h"

#include <cstdint>

#include "model/wpitems.h"
#include "model/wpreadudm.h"
#include "model/wpstop.h"
#include "prepost/wpglobals.h"
#include "shell/msgvw.h"
#include "udm/udmmodel.h"

namespace {

// First value of an item, or null.
const double* item(void* set, int32_t code) { return property_values(set, code, 1); }

void readInt(void* set, int32_t code, double rounding, int32_t* word) {
  if (const double* v = item(set, code)) *word = wpIntValue(v[0], rounding);
}

void readDouble(void* set, int32_t code, double* word) {
  if (const double* v = item(set, code)) *word = v[0];
}

// Copies the values of a table item into the load-factor table from entry 0 on. The table
// holds 500 entries; an item with more is reported (item, value count, entries kept)
// and the rest is left out.
bool copyTable(void* set, int32_t code) {
  const double* v = item(set, code);
  if (!v) return false;
  // At least 1 here, because the lookup above already asked for one value.
  int32_t n = wpPropertyCount(set, code);
  if (n > kWpLoadFactors) {
    const float values[] = {static_cast<float>(code), static_cast<float>(n),
                            static_cast<float>(kWpLoadFactors)};
    msgPutSimple(kMsgWpLoadFactorsCut, nullptr, 3, values);
    n = kWpLoadFactors;
  }
  // Entries from n on keep what they held before, and n itself is not stored.
  for (int32_t i = 0; i < n; ++i) wpGlobals.LoadFactorTable[i] = v[i];
  return true;
}

// Nonlinear and creep controls.
void readNonlinear(void* set) {
  WpGlobals& g = wpGlobals;
  readInt(set, kWpItemIterationLimit, 0.01, &g.iterationStrategy);
  readDouble(set, kWpItemTolerance, &g.tolerance);
  // A negative value has to survive as negative: -0.995 becomes -1.005 and reads as -1, where
  // adding 0.01 would give 0. read_stress_parameters later replaces a negative result by the step
  // limit.
  if (const double* v = item(set, kWpItemStepValue)) {
    // Moved 0.01 away from zero, then truncated toward zero.
    g.printSteps = wpIntValue(v[0], v[0] > -0.01 ? 0.01 : -0.01);
  }
  readInt(set, kWpItemInitialVectorSwitch, 0.01, &g.initialVectorFlag);
  if (g.initialVectorFlag != 0) {
    if (const double* v = property_values(set, kWpItemInitialVector, 3))
      for (int i = 0; i < 3; ++i) g.initialVector[i] = v[i];
  }
  readInt(set, kWpItemSolutionMethod, 0.001, &g.solutionMethod);
  // Any other code falls back to 1, so one of the cases below is always taken.
  if (g.solutionMethod < 1 || g.solutionMethod > 5) g.solutionMethod = 1;
  readInt(set, kWpItemStepLimit, 0.001, &g.stepLimit);
  readDouble(set, kWpItemControlFactorB, &g.loadFactorMax);
  readDouble(set, kWpItemControlFactorA, &g.stepSizeFactor);
  readInt(set, kWpItemIterationValue, 0.01, &g.iterationMax);

  // The item's code is not always the one kept: 2 is stored as 1, and 4 ends as 1, 2 or 3
  // depending on which items are present.
  switch (g.solutionMethod) {
    case 1:
      readDouble(set, kWpItemLoadFactor, &g.LoadFactorTable[0]);
      break;
    case 2:
      g.solutionMethod = 1;
      copyTable(set, kWpItemLoadFactorTable);
      break;
    case 3:
      // Set before the read, so that it stands when the item is absent.
      g.LoadFactorTable[0] = 0.001;
      readDouble(set, kWpItemMethod3LoadFactor, &g.LoadFactorTable[0]);
      break;
    case 4:
      // Both control words must be present; an item with a single value counts as missing.
      if (const double* v = property_values(set, kWpItemMethodWords, 2)) {
        g.displacementControl[0] = wpIntValue(v[0], 0.01);
        g.displacementControl[1] = wpIntValue(v[1], 0.01);
        g.solutionMethod = 2;
      } else {
        g.solutionMethod = 1;
      }
      // A missing table overrides the choice just made: the method becomes 3 with a first factor
      // of 0.001, even when the control words were read.
      if (!copyTable(set, kWpItemMethod4LoadFactors)) {
        g.LoadFactorTable[0] = 0.001;
        g.solutionMethod = 3;
      }
      break;
    case 5:
      g.LoadFactorTable[0] = 0.1;
      readDouble(set, kWpItemLoadFactor, &g.LoadFactorTable[0]);
      break;
  }
}

}  // namespace

void wpAnalysisDefaults() {
  // Assigns the WpAnalysisParameters base part alone; the other members of wpGlobals keep their
  // values.
  static_cast<WpAnalysisParameters&>(wpGlobals) = WpAnalysisParameters{};
}

void read_stress_parameters(void* set) {
  WpGlobals& g = wpGlobals;
  wpAnalysisDefaults();
  if (!set) return;

  readInt(set, kWpItemStepStresses, 0.001, &g.resultOutput);
  if (g.resultOutput < 0 || g.resultOutput > 4) g.resultOutput = 0;
  // This item counts from 0, so 0 gives order 1 and 1 gives order 2.
  if (const double* v = item(set, kWpItemOrderChoice)) g.elementOrder = wpIntValue(v[0], 0.01) + 1;
  if (!g.deformedGeometry) {
    // Read second, so it wins over the order choice above when both items are present.
    if (const double* v = item(set, kWpItemElementOrder)) {
      g.elementOrder = wpIntValue(v[0], 0.01);
      if (g.elementOrder == 1) msgPutSimple(201408, nullptr, 0, nullptr);
    }
  }
  readInt(set, kWpItemSolverChoice, 0.001, &g.solverChoice);
  readInt(set, g.shotSelector > 1 ? kWpItemSecondShotAnalysisKind : kWpItemAnalysisKind, 0.01,
          &g.analysisKind);

  if (g.analysisKind == 2 || g.analysisKind == 5) readNonlinear(set);
  if (g.analysisKind == 3 || g.analysisKind == 4) {
    readInt(set, kWpItemEigenCount, 0.01, &g.eigenCount);
    // The results keep the modes of at most kWpEigenTable eigenvalues.
    if (g.eigenCount > kWpEigenTable) {
      const float values[] = {static_cast<float>(g.eigenCount),
                              static_cast<float>(kWpEigenTable)};
      msgPutSimple(kMsgWpEigenCountCut, nullptr, 2, values);
      g.eigenCount = kWpEigenTable;
    }
    readDouble(set, kWpItemEigenTolerance, &g.eigenTolerance);
    if (const double* v = item(set, kWpItemEigenSwitch))
      g.eigenSwitch = wpIntValue(v[0], 0.01) == 1 ? 1 : 0;
  }
  // Must follow readNonlinear, which may set both words: -1 with a step limit of 20 gives 20.
  if (g.printSteps < 0) g.printSteps = g.stepLimit;
}

void* wpAnalysisParameterSet() {
  // A set linked from the process conditions takes precedence over the search by type.
  if (void* set = wpLinkedSet(wpProcessConditionSet(), kWpLinkAnalysisParameters)) return set;
  if (wpGlobals.shotSelector > 1) {
    for (void* rec = udmFirstEntity(UDM_TSET, 0); rec;
         rec = udmNextEntity(UDM_TSET, udmEntityLabel(rec), udmEntitySubId(rec))) {
      const int32_t code = udmEntityLabel(rec);
      // Whichever of the two types comes first in the walk is taken.
      if (code == 10040 || code == 10090) return rec;
    }
    return nullptr;
  }
  return udmFirstEntity(UDM_TSET, 10080);
}

// wpReadCurrentModel calls this before making the tetrahedra, because readTets decides from the
// element order whether to reserve side slots.
void read_analysis_parameters() {
  // The warpage parameter reader would run here with the warpage switch, which is never set.
  read_stress_parameters(wpAnalysisParameterSet());
}

// Analysis parameters: the analysis kind, element order, solution controls and load-factor
// table of wpGlobals, from the study's analysis-parameter set.
#pragma once

// Finds the analysis-parameter set (link 20032 of the process-condition set, else the first set
// of type 10080, or of type 10040 or 10090 with the second-shot selector) and reads it with
// read_stress_parameters.
void read_analysis_parameters();
// Sets the defaults, then reads the items of `set` (null keeps the defaults).
void read_stress_parameters(void* set);
// The analysis-parameter set, or null.
void* wpAnalysisParameterSet();
// The analysis words of wpGlobals at their defaults (the element order is left alone).
void wpAnalysisDefaults();

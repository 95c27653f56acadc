// Run options of the program entry: scanned before the command-line parser, which never
// sees their values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RunSwitches {
  bool engineOnly = false;  // "-korbe" with a value
  std::string engineInput;  // its value
  bool memGiven = false;    // "-mem" with a valid value
  int32_t memWords = 0;     // the work-array size it gives
  bool msc = false;         // "-msc"
  bool keep = false;        // "-keep"
  int elementOrder = 0;     // "-tet4" 1, "-tet10" 2, "-tetmix" 0: the last one wins
  bool uni = false;         // "-uni": accepted, nothing reads it (it acts only on warpage)
  bool cool = true;         // cleared by "-nocool"
  bool noshi = false;       // "-noshi": accepted, nothing reads it
  bool debug = false;       // "-debug"
  bool mcheck = false;      // "-mcheck"
  bool step1 = false;       // "-step1"
  bool step2 = false;       // "-step2"
  bool residual = false;    // "-residual": accepted, nothing reads it
  int shotSelector = 0;     // "-tsflow2": 2
  bool coarseMesh = false;  // "-cos" with a value (the value is not used)

  // First option whose value is refused ("-mem" not a whole number above 0, "-korbe" name
  // shorter than 4 characters); empty when every value was accepted.
  std::string badOption;
  std::string badValue;

  // Per argument: true when it was taken as the value of one of these options.
  std::vector<bool> consumed;
};

// Scans argv[1..]: each option is matched against the whole argument. An option with a value
// takes the next argument when there is one, and the remaining options of the same pass are
// compared against that value.
RunSwitches runOptionsScan(int argc, char** argv);

// The arguments for the command-line parser: argv without the values taken by the run
// options, null-terminated (size() - 1 arguments).
std::vector<char*> parserArguments(int argc, char** argv, const RunSwitches& sw);

// The engine output name of an engine-only run: the input name with its last four characters
// replaced by ".out" (the name has at least four characters).
std::string engineOutputName(const std::string& input);

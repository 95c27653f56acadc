// Runs the real tetsolve executable in a temporary directory and reads what it leaves.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testsupport/tempdir.h"

struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error
};

// One message record: id, strings and values.
struct Record {
  int id = 0;
  std::vector<std::string> strings;
  std::vector<double> values;
};

// A fresh temporary directory of the program's runs, removed with everything in it when the
// object goes.
class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("tetsolve_app_") {}
};

// Runs the program with the arguments in `dir`. The environment is the test's own without any
// product, engine or job-manager variable, with HOME and XDG_CONFIG_HOME inside `dir` and the
// given additions (which replace a variable of the same name). A `fileSizeLimit` above 0
// limits every file the program writes to that many bytes: a write beyond it fails.
ProgramRun runProgram(const TempDir& dir, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {},
                      long fileSizeLimit = 0);
// The same run started in the background, and waited for.
struct StartedProgram {
  int pid = -1;
  std::string outPath, errPath;  // where its standard output and error go
};
StartedProgram startProgram(const TempDir& dir, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env = {},
                            long fileSizeLimit = 0);
ProgramRun finishProgram(const StartedProgram& started);

// Whether the engine of the run met a part that is not built yet (its stand-ins say so on the
// screen): the run then stops there, or its engine run has no results.
bool engineIncomplete(const ProgramRun& run);
// Whether the engine stopped the run (its stop line on the screen).
bool engineStopped(const ProgramRun& run);

// The message records of a record file (or of standard output in RAW mode).
std::vector<Record> parseRecords(const std::string& text);
std::vector<int> recordIds(const std::vector<Record>& records);
// Whether the ids hold `id`; the first record of `id`, or null.
bool hasId(const std::vector<int>& ids, int id);
const Record* findRecord(const std::vector<Record>& records, int id);

// Writes a study file `name` in `dir` with the test generator (tests/tools/gen_study.py) and
// the given generator arguments; false when the generator failed.
bool generateStudy(const TempDir& dir, const std::string& name, const std::string& args);

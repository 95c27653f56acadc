// Command line: the process-wide store of the parsed options and its getters.
#pragma once

// Bits of the cmdParse result.
enum : int {
  CMD_VALUE_DASH = 1,      // an option value began with '-'
  CMD_VALUE_TOO_LONG = 2,  // an option value did not fit its store and was refused
};

struct CommandLineOptions {
  static constexpr int kItem = 272;
  char studyName[kItem] = "";
  char restartName[kItem] = "";
  char outputBase[kItem] = "";
  char interfaceName[kItem] = "";
  char messageMode[kItem] = "";
  char unitSystem[kItem] = "";
  char screen[4] = "ON";
  char cflcomName[kItem] = "";
  int checkMode = 0;
  int flowMode = 0;
  char rejected[kItem] = "";  // the option whose value was refused, for the usage message
};

// The store itself (tests and the program entry read it).
CommandLineOptions& cmdOptions();
// Empties the store (start of a run, tests).
void cmdReset();

int cmdCheckMode(int* argc, char** argv);
int cmdParse(int* argc, char** argv);
const char* cmdInputName();
const char* cmdOutputBase();
const char* cmdInterfaceName();
char* cmdMessageMode();
char* cmdUnitSystem();
const char* cmdScreenSetting();
int cmdIsCheckMode();

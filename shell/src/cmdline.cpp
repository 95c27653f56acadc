// Command line: option parsing into the process-wide store.
#include "shell/cmdline.h"

#include <cstdio>
#include <cstring>

#include "shell/vekpaths.h"

namespace {

// The one store behind every function here: cmdCheckMode and cmdParse fill it, and the getters
// hand out pointers into it rather than copies. A later parse or cmdReset therefore changes the
// text that a caller still holds.
CommandLineOptions gOptions;

// Stores a value; refuses one that does not fit instead of cutting it.
bool storeValue(char* item, const char* value, const char* option, int* result) {
  // A length equal to kItem is refused as well, since the terminator needs the last place. The
  // item keeps its earlier value, and rejected names the latest option refused.
  if (std::strlen(value) >= static_cast<size_t>(CommandLineOptions::kItem)) {
    std::snprintf(gOptions.rejected, sizeof gOptions.rejected, "%s", option);
    *result |= CMD_VALUE_TOO_LONG;
    return false;
  }
  std::strcpy(item, value);
  return true;
}

// Options match by their beginning, so "-units" is taken as "-unit".
bool startsWith(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

CommandLineOptions& cmdOptions() { return gOptions; }

void cmdReset() { gOptions = CommandLineOptions{}; }

// Needs the exact text "-check", unlike the prefix matching of cmdParse, and leaves argc and argv
// as they are. It never clears an earlier check mode.
int cmdCheckMode(int* argc, char** argv) {
  if (!argc || !argv) return 0;
  for (int i = 0; i < *argc; ++i) {
    if (argv[i] && std::strcmp(argv[i], "-check") == 0) {
      gOptions.checkMode = 1;
      return 1;
    }
  }
  return 0;
}

// Returns the CMD_ flags of all problems joined by OR, 0 when there were none. Parsing goes on
// after a problem, so the other options still take effect.
int cmdParse(int* argc, char** argv) {
  if (!argc || !argv) return 0;
  struct ValueOption {
    const char* text;
    char* item;  // null: the value is skipped
  };
  // The first entry whose text begins the argument wins. "-product" is listed without an item so
  // that its value is skipped and not mistaken for a study name.
  const ValueOption valueOptions[] = {
      {"-inp", gOptions.studyName},       {"-restart", gOptions.restartName},
      {"-output", gOptions.outputBase},   {"-interface", gOptions.interfaceName},
      {"-mes", gOptions.messageMode},     {"-no_screen", nullptr},
      {"-unit", gOptions.unitSystem},     {"-product", nullptr},
  };
  int result = 0;
  const int n = *argc;
  for (int i = 1; i < n; ++i) {
    const char* arg = argv[i];
    if (!arg) continue;
    bool matched = false;
    for (const ValueOption& o : valueOptions) {
      if (!startsWith(arg, o.text)) continue;
      matched = true;
      if (std::strcmp(o.text, "-no_screen") == 0) {
        std::strcpy(gOptions.screen, "OFF");
      } else if (i + 1 < n && argv[i + 1]) {
        const char* value = argv[++i];
        // A value with a leading dash is flagged but still used up and stored. "-inp -unit SI"
        // gives the study name "-unit", and "SI" is then a bare word that is ignored for want of a
        // dot.
        if (value[0] == '-') result |= CMD_VALUE_DASH;
        if (o.item) storeValue(o.item, value, o.text, &result);
      }
      break;
    }
    if (matched) continue;
    if (startsWith(arg, "-stripflow")) {
      gOptions.flowMode = 2;
    } else if (startsWith(arg, "-fastflow")) {
      gOptions.flowMode = 1;
    } else if (arg[0] == '-') {
      // Options of the program entry and unknown options are not ours.
    } else if (gOptions.studyName[0] == '\0' ||
               (!std::strchr(gOptions.studyName, '.') && std::strchr(arg, '.'))) {
      // A bare study name; one with an extension replaces one without.
      storeValue(gOptions.studyName, arg, "study file", &result);
    }
  }
  // Applied after the loop, so RAW turns the screen on even when "-no_screen" was given, whichever
  // came first.
  if (std::strcmp(gOptions.messageMode, "RAW") == 0) std::strcpy(gOptions.screen, "ON");
  if (gOptions.unitSystem[0] == '\0') std::strcpy(gOptions.unitSystem, "SI");
  return result;
}

// Without a study name the file is read again on each call. No file or an empty one gives null,
// but a blank first line gives an empty string, so callers must tell the two apart.
const char* cmdInputName() {
  if (gOptions.studyName[0]) return gOptions.studyName;
  std::FILE* f = std::fopen("cflcom.fnm", "r");
  if (!f) return nullptr;
  char line[261];
  line[0] = '\0';
  const char* name = gOptions.cflcomName;
  int c = std::fgetc(f);
  if (c == EOF) {
    name = nullptr;
  } else {
    std::ungetc(c, f);
    // The first line up to its line end, at most 260 characters.
    if (std::fscanf(f, "%260[^\n\r]", line) != 1) line[0] = '\0';
    std::strcpy(gOptions.cflcomName, line);
  }
  std::fclose(f);
  return name;
}

// The derived name is stored in outputBase, so later calls return it unchanged even if the study
// name changes. "runs.v2/model.inp" gives "runs.v2/model", because the dot is searched from the
// last slash on.
const char* cmdOutputBase() {
  if (gOptions.outputBase[0]) return gOptions.outputBase;
  if (!gOptions.studyName[0]) return nullptr;
  std::strcpy(gOptions.outputBase, gOptions.studyName);
  // The extension is cut from the last path component only.
  const char* slash = vekStrRChrMb(gOptions.outputBase, '/');
  const char* dot = vekStrRChrMb(slash ? slash : gOptions.outputBase, '.');
  const char* name = slash ? slash + 1 : gOptions.outputBase;
  // A dot that opens the file name is no extension: cutting "runs/.inp" there would leave no name.
  if (dot && dot > name) gOptions.outputBase[dot - gOptions.outputBase] = '\0';
  return gOptions.outputBase;
}

const char* cmdInterfaceName() {
  return gOptions.interfaceName[0] ? gOptions.interfaceName : nullptr;
}

char* cmdMessageMode() { return gOptions.messageMode; }
char* cmdUnitSystem() { return gOptions.unitSystem; }
const char* cmdScreenSetting() { return gOptions.screen; }
int cmdIsCheckMode() { return gOptions.checkMode; }

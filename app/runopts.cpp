// Run options of the program entry.
#include "runopts.h"

#include <cstring>

#include "shell/worksize.h"

RunSwitches runOptionsScan(int argc, char** argv) {
  RunSwitches sw;
  // Indexed by argv position, so parserArguments can skip the taken values; argv[0] is never
  // marked.
  sw.consumed.assign(argc > 0 ? static_cast<size_t>(argc) : 0, false);
  auto refuse = [&sw](const char* option, const char* value) {
    // Only the first refusal is kept; scanning still goes on to the end.
    if (!sw.badOption.empty()) return;
    sw.badOption = option;
    sw.badValue = value;
  };
  for (int i = 1; i < argc; ++i) {
    // One pass of comparisons; a value taken on the way is compared by the options after it.
    auto is = [&](const char* option) { return argv[i] && std::strcmp(argv[i], option) == 0; };
    // Moving i makes every later test in this pass look at the value. With "-korbe -mem 5", "-mem"
    // becomes the engine input, then matches as an option itself and takes "5". At the end of argv
    // it returns null and the option has no effect.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc || !argv[i + 1]) return nullptr;
      ++i;
      sw.consumed[i] = true;
      return argv[i];
    };
    if (is("-korbe")) {
      if (const char* v = value()) {
        // engineOutputName cuts four characters off this name, so a shorter one must not get
        // through.
        if (std::strlen(v) < 4) {
          refuse("-korbe", v);
        } else {
          sw.engineOnly = true;
          sw.engineInput = v;
        }
      }
    }
    if (is("-mem")) {
      if (const char* v = value()) {
        int32_t words = 0;
        if (workArrayWordsFromMem(v, &words)) {
          sw.memGiven = true;
          sw.memWords = words;
        } else {
          refuse("-mem", v);
        }
      }
    }
    if (is("-msc")) sw.msc = true;
    if (is("-keep")) sw.keep = true;
    if (is("-tet4")) sw.elementOrder = 1;
    if (is("-tet10")) sw.elementOrder = 2;
    if (is("-tetmix")) sw.elementOrder = 0;
    if (is("-uni")) sw.uni = true;
    if (is("-nocool")) sw.cool = false;
    if (is("-noshi")) sw.noshi = true;
    if (is("-debug")) sw.debug = true;
    if (is("-mcheck")) sw.mcheck = true;
    if (is("-step1")) sw.step1 = true;
    if (is("-step2")) sw.step2 = true;
    if (is("-residual")) sw.residual = true;
    if (is("-tsflow2")) sw.shotSelector = 2;
    if (is("-cos")) {
      // The value is marked as consumed even though its text is dropped, which keeps it from the
      // command-line parser.
      if (value()) sw.coarseMesh = true;
    }
  }
  return sw;
}

std::vector<char*> parserArguments(int argc, char** argv, const RunSwitches& sw) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (static_cast<size_t>(i) < sw.consumed.size() && sw.consumed[i]) continue;
    args.push_back(argv[i]);
  }
  // The terminator counts in size(), so the argument count is size() - 1.
  args.push_back(nullptr);
  return args;
}

std::string engineOutputName(const std::string& input) {
  // "part.inp" gives "part.out"; the last four characters go whatever they are.
  return input.substr(0, input.size() - 4) + ".out";
}

// Error reporter, fatal assertion, exit registry, module loader and clocks.
#include "shell/vekerror.h"

#include <dlfcn.h>
#include <sys/resource.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>

namespace {

// Prints diagnostics as a framed block on stderr and ends the process in an orderly way. A failed
// assertion goes through vekReport and writeFrame into vekExit, whose std::exit sets off the
// functions gathered by vekAtExit, last in first out. The module and clock helpers stand apart and
// share no state with this path.
constexpr int kLineWidth = 70;
const char* const kFrame = "-----";
const char* const kPrefix = "| ";
const char* const kTitle = "\aUnexpected Condition Encountered:";

// Writes the framed report of an already formatted body.
int writeFrame(const char* frame, const char* prefix, const char* title, const char* body) {
  // vekReport comes back here with this file's own non-null constants, so the recursion ends after
  // one level.
  if (!frame || !prefix || !title || !body) {
    return vekReport(vekSourceLine("vekerror", 264), "%s", kVekArgCheckText);
  }
  std::fprintf(stderr, "\n%s\n", frame);
  std::fprintf(stderr, "%s%s\n", prefix, title);
  const int width = kLineWidth - static_cast<int>(std::strlen(prefix));
  const char* p = body;
  while (*p) {
    const char* lf = std::strchr(p, '\n');
    int len = lf ? static_cast<int>(lf - p) : static_cast<int>(std::strlen(p));
    int skip = lf ? 1 : 0;  // the line feed ending the line is dropped
    if (len > width) {
      // Break at the last blank or tab that keeps the line within the width.
      int cut = -1;
      // The scan starts at p[width] because a blank there is dropped and still leaves a full line.
      // The two-byte prefix makes the width 68, so a 100-byte word without blanks is split into 68
      // and 32.
      for (int i = width; i >= 0; --i) {
        if (p[i] == ' ' || p[i] == '\t') {
          cut = i;
          break;
        }
      }
      if (cut >= 0) {
        len = cut;
        skip = 1;
      } else {
        len = width;
        skip = 0;
      }
    }
    std::fprintf(stderr, "%s%.*s\n", prefix, len, p);
    p += len + skip;
  }
  std::fprintf(stderr, "%s\n", frame);
  return std::fflush(stderr);
}

VekExitFn gSlots[kVekExitSlots];
int gLastSlot = -1;
bool gRegistered = false;

void runAllAtExit() {
  for (int i = gLastSlot; i >= 0; --i) {
    if (gSlots[i]) gSlots[i]();
  }
}

}  // namespace

int vekReport(const char* /*where*/, const char* fmt, ...) {
  char body[1024];
  body[0] = '\0';
  if (fmt && *fmt) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(body, sizeof body, fmt, ap);
    va_end(ap);
  }
  return writeFrame(kFrame, kPrefix, kTitle, body);
}

const char* vekSourceLine(const char* file, int line) {
  static char buf[512];
  std::snprintf(buf, sizeof buf, "File %s, Line %d", file ? file : "", line);
  return buf;
}

void vekAssertFail(const char* where, const char* expr) {
  vekReport(where, "Assertion Failed: \"%s\"", expr ? expr : "");
  std::fprintf(stderr, "\nProgram Terminating on Assertion Failure.\n");
  std::fflush(stderr);
  vekExit(1);
}

// Returns 0 when stored, 1 for a null function or a full table. The memory pool calls this while
// holding its spin lock, so using operator new here could wait on that lock forever.
int vekAtExit(VekExitFn fn) {
  if (!fn) return 1;
  if (!gRegistered) {
    for (auto& s : gSlots) s = nullptr;
    gLastSlot = -1;
    gRegistered = true;
    std::atexit(runAllAtExit);
  }
  if (gLastSlot >= kVekExitSlots - 1) return 1;
  gSlots[++gLastSlot] = fn;
  return 0;
}

namespace {
VekExitHook gExitHook = nullptr;
}  // namespace

void vekSetExitHook(VekExitHook hook) { gExitHook = hook; }

void vekExit(int status) {
  std::fflush(stdout);
  if (gExitHook) gExitHook(status);
  std::exit(status);
}

void vekQuickExit(int status) {
  // _Exit runs no exit handlers, so open output streams are flushed first.
  std::fflush(nullptr);
  std::_Exit(status);
}

void* vekLoadModule(const wchar_t* name) {
  if (!name || !*name) return nullptr;
  std::mbstate_t st{};
  const wchar_t* src = name;
  size_t n = std::wcsrtombs(nullptr, &src, 0, &st);
  if (n == static_cast<size_t>(-1)) return nullptr;
  std::string mb(n, '\0');
  src = name;
  st = std::mbstate_t{};
  std::wcsrtombs(mb.data(), &src, n, &st);

  // A bare name without extension means the shared object of that name.
  std::string candidates[2] = {mb, {}};
  const char* base = std::strrchr(mb.c_str(), '/');
  // Only the part after the last slash is tested: libmemmgr also gets libmemmgr.so, while
  // libx.so.2 is tried as it stands.
  if (!std::strchr(base ? base : mb.c_str(), '.')) candidates[1] = mb + ".so";
  for (const std::string& c : candidates) {
    if (c.empty()) continue;
    // RTLD_NOLOAD finds only objects already in the process, so both names are checked there
    // before either is loaded anew.
    if (void* h = dlopen(c.c_str(), RTLD_NOW | RTLD_NOLOAD)) return h;
  }
  for (const std::string& c : candidates) {
    if (c.empty()) continue;
    if (void* h = dlopen(c.c_str(), RTLD_NOW)) return h;
  }
  return nullptr;
}

void* vekGetProc(void* module, const char* entry) {
  if (!module || !entry) return nullptr;
  return dlsym(module, entry);
}

float runCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // One second comes off the user plus system time, with 0.1 as the floor: 3.5 gives 2.5, 0.7
  // gives 0.1.
  double t = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec +
             ru.ru_stime.tv_usec * 1e-6 - 1.0;
  return static_cast<float>(t < 0.1 ? 0.1 : t);
}

// The buffer must hold 25 bytes, the terminator included.
int runTimeStamp(char* buf) {
  if (!buf) return 0;
  std::time_t now = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&now, &tmv);
  // The standard 24-character local-time text, e.g. "Wed Jun  9 21:49:08 1993".
  std::strftime(buf, 25, "%a %b %e %H:%M:%S %Y", &tmv);
  return 0;
}

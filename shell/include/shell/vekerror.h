// Error reporter, fatal assertion, exit registry, module loader and clocks.
#pragma once

#include <cstddef>

// Framed report on stderr; `where` is accepted and not printed. Returns the flush result.
int vekReport(const char* where, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// "File %s, Line %d" in a static buffer.
const char* vekSourceLine(const char* file, int line);
// Fatal assertion: framed report, termination text, exit status 1.
[[noreturn]] void vekAssertFail(const char* where, const char* expr);

// Text of every argument-check report of the platform libraries.
inline constexpr const char* kVekArgCheckText = "Returned on Assertion Failure:\n";
// Report a failed argument check at the caller's source line.
#define VEK_ARGCHECK_REPORT() vekReport(vekSourceLine(__FILE__, __LINE__), "%s", kVekArgCheckText)
#define VEK_ASSERT(expr) \
  ((expr) ? (void)0 : vekAssertFail(vekSourceLine(__FILE__, __LINE__), #expr))

using VekExitFn = void (*)();
inline constexpr int kVekExitSlots = 1024;
// Registers a clean-up callback run at exit, last registered first. 0 ok, 1 refused.
int vekAtExit(VekExitFn fn);
// Ends the process with the status through the standard exit (exit handlers run).
[[noreturn]] void vekExit(int status);
// Ends the process at once from any thread: the C streams flushed, no exit handlers, no static
// destructors, no exit hook. For a stop on a worker thread, where nothing may unwind.
[[noreturn]] void vekQuickExit(int status);
// For fuzz targets, which run many inputs in one process: with a hook set, vekExit calls it
// first; a hook that does not return (it throws) keeps the process alive. Null removes it.
using VekExitHook = void (*)(int status);
void vekSetExitHook(VekExitHook hook);

// Optional libraries: the loaded module of that name, else loaded by name; null when absent.
void* vekLoadModule(const wchar_t* name);
void* vekGetProc(void* module, const char* entry);

// Processor time of the process minus 1 second, at least 0.1.
float runCpuSeconds();
// Current local time as the 24-character ctime text without line feed; buf >= 25 bytes.
int runTimeStamp(char* buf);

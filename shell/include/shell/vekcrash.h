// Crash reporting: a fault handler that writes a short text dump beside the output base,
// and the optional crash-test timer thread.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <string>

// Suffix of the dump file after the output base.
inline constexpr const char* kCrashDumpSuffix = "_minidump.dmp";
// Environment variable that starts the crash-test timer (delay in seconds).
inline constexpr const char* kCrashTimerVariable = "SOLVER_CRASH_TIMER_TEV";
inline constexpr int kCrashSettingsTexts = 13;
inline constexpr int kCrashDumpPathSlot = 2;

// Thirteen text slots; only the dump path (slot 2) is used.
struct CrashSettings {
  std::string text[kCrashSettingsTexts];
};

// Joinable handle of the crash-test thread; null when no thread was started.
using CrashThreadHandle = pthread_t*;

// Crash-reporter interface, operations in slot order.
class ITEVInterface {
 public:
  virtual void SetDumpInfo(CrashSettings* settings) = 0;
  virtual CrashThreadHandle InstallHandler() = 0;
  virtual void Reserved() = 0;
  virtual const char* GetCrashTimerSetting() = 0;

 protected:
  ~ITEVInterface() = default;
};

class CTEVBasic final : public ITEVInterface {
 public:
  // Stores the settings; the fault handler reads them too.
  void SetDumpInfo(CrashSettings* settings) override;
  // Installs the fault handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an
  // alternate stack, then starts the crash-test thread when SOLVER_CRASH_TIMER_TEV is set.
  // Returns that thread's handle, or null.
  CrashThreadHandle InstallHandler() override;
  void Reserved() override {}
  // Text of SOLVER_CRASH_TIMER_TEV, or null when it is not set.
  const char* GetCrashTimerSetting() override;

  CrashSettings* settings() const { return settings_; }

 private:
  CrashSettings* settings_ = nullptr;
};

// The process's settings record with the dump path "<outputBase>_minidump.dmp"
// ("_minidump.dmp" alone when outputBase is null or empty).
CrashSettings* GetCrashSettings(const char* outputBase);
// The same for the output base of the command line (parsed here with cmdParse).
CrashSettings* GetCrashSettings(int argc, char** argv);

// Stores the settings in the process's reporter instance and returns it.
ITEVInterface* GetCrashReporter(CrashSettings* settings);

// Signal handler of the installed reporter: writes the dump, then ends the process with
// the default action of the signal (so the exit status is the fault's).
void CrashExceptionFilter(int sig, siginfo_t* info, void* context);

// Writes the dump file named by the settings (signal, address, build id, backtrace) using
// async-signal-safe calls only. `info` may be null (a dump of the running process).
// Returns 0 when the file was written, -1 when it could not be created.
int WriteMiniDump(const siginfo_t* info, const CrashSettings* settings);

// Starts the crash-test thread for the given setting (seconds as text): after that delay it
// performs an integer division by zero. A value that is 0 or no number ends the thread at
// once. Returns the thread's handle, or null when the thread could not be created.
CrashThreadHandle StartCrashTimer(const char* setting);

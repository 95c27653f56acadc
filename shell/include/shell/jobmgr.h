// Job-manager notices: the host application's job-manager client, obtained by interface name
// from the component factory, hears when the job starts, how far it got, and how it ended.
//
// Our client writes each notice as one line to the file named by the setting
// TETSOLVE_JOB_NOTICE_FILE (read through kvGetEnv, so the process environment, the
// environment files and the program's ".ini" file can name it):
//     start
//     progress <percent>
//     failed
//     finished
// Without that setting the factory yields no client and every notice is skipped.
#pragma once

#include <cstdint>

inline constexpr const char* kJobNoticeFileVariable = "TETSOLVE_JOB_NOTICE_FILE";
inline constexpr const wchar_t* kJobManagerInterfaceName = L"IJobManagerClient";

// Base of the factory's components. Release ends the use of the object.
class IInterface {
 public:
  virtual void Release() = 0;

 protected:
  ~IInterface() = default;
};

// Operations in slot order after Release.
class IJobManagerClient : public IInterface {
 public:
  virtual void JobStarted() = 0;
  virtual void JobProgress(uint16_t percent) = 0;
  virtual void JobFailed() = 0;
  virtual void JobFinished() = 0;

 protected:
  ~IJobManagerClient() = default;
};

namespace Factory {
// A new component for the interface name, or null when none is available. `reserved` must
// be null.
IInterface* Create(const wchar_t* interfaceName, void* reserved);
}  // namespace Factory

// Each obtains a client, sends one notice and releases the client; skipped without a client.
void JobNotifyStart();
void JobNotifyProgress(int percent);
void JobNotifyFailed();
void JobNotifyFinished();

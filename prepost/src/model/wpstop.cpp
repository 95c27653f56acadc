// Orderly ends of the pre- and post-processing.
#include "model/wpstop.h"

#include <cstdio>
#include <cstdlib>

#include "prepost/wpglobals.h"
#include "shell/exitrun.h"
#include "shell/jobmgr.h"
#include "shell/msgvw.h"
#include "shell/vekerror.h"

// Ends a failed run in a fixed order: the message is put first, then the job is reported as
// failed, the message files are closed and the process exits with status 1. wpFail closes through
// here, while wpEndRun, and through it the allocation helpers, hands over to exit_run.
void wpStopRun() {
  msgCheckModeNotice();
  JobNotifyFailed();
  msgClose();
  vekExit(1);
}

void wpStopRunNoticeStart() {
  msgCheckModeNotice();
  if (wpGlobals.step2) JobNotifyStart();
  JobNotifyFailed();
  msgClose();
  vekExit(1);
}

namespace {

void putStrings(int id, int stringCount, const char* const* strings) {
  // No message here carries numeric values, so the count is zero and the value array null.
  const int values = 0;
  msgPut(&id, &stringCount, strings, &values, nullptr);
}

}  // namespace

void wpFail(int id, int stringCount, const char* const* strings) {
  putStrings(id, stringCount, strings);
  wpStopRun();
}

void wpEndRun(int id, int stringCount, const char* const* strings) {
  putStrings(id, stringCount, strings);
  exit_run(1);
}

void wpStopAllocation() {
  std::fflush(stdout);
  JobNotifyFailed();
  msgClose();
  vekExit(1);
}

void wpAllocationFailed(const char* what) {
  const char* strings[] = {what};
  wpEndRun(kMsgWpNoMemory, 1, strings);
}

void* wpAllocate(size_t count, size_t size, const char* what) {
  // calloc may return null for a zero-sized request without having failed, so zeros become 1 and
  // null can only mean failure.
  void* p = std::calloc(count ? count : 1, size ? size : 1);
  if (!p) wpAllocationFailed(what);
  return p;
}

// Orderly ends of the pre- and post-processing.
#include "model/wpstop.h"

#include <cstdio>
#include <cstdlib>

#include "prepost/wpglobals.h"
#include "shell/jobmgr.h"
#include "shell/msgvw.h"
#include "shell/vekerror.h"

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

void wpFail(int id, int stringCount, const char* const* strings) {
  const int values = 0;
  msgPut(&id, &stringCount, strings, &values, nullptr);
  wpStopRun();
}

void wpStopAllocation() {
  std::fflush(stdout);
  JobNotifyFailed();
  msgClose();
  vekExit(1);
}

void wpAllocationFailed(const char* what) {
  std::printf("ERROR: Fail to allocate memory for %s!\n", what);
  wpStopAllocation();
}

void* wpAllocate(size_t count, size_t size, const char* what) {
  void* p = std::calloc(count ? count : 1, size ? size : 1);
  if (!p) wpAllocationFailed(what);
  return p;
}

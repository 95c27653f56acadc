// Orderly ends of the pre- and post-processing.
#include "prepost/wpstop.h"

#include <cstdio>

#include "prepost/wpglobals.h"
#include "shell/jobmgr.h"
#include "shell/msgvw.h"
#include "shell/vekerror.h"

// Reports the failure to the job before closing the messages, then exits with code 1.
void wpStopRun() {
  msgCheckModeNotice();
  JobNotifyFailed();
  msgClose();
  vekExit(1);
}

// Differs from wpStopRun only when step2 is set: the job then gets a start notice before the
// failure.
void wpStopRunNoticeStart() {
  msgCheckModeNotice();
  if (wpGlobals.step2) JobNotifyStart();
  JobNotifyFailed();
  msgClose();
  vekExit(1);
}

// The message takes strings only; its value count is zero.
void wpFail(int id, int stringCount, const char* const* strings) {
  const int values = 0;
  msgPut(&id, &stringCount, strings, &values, nullptr);
  wpStopRun();
}

// Skips msgCheckModeNotice, unlike the other endings, and flushes stdout first.
void wpStopAllocation() {
  std::fflush(stdout);
  JobNotifyFailed();
  msgClose();
  vekExit(1);
}

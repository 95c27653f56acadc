// Exit routine, usage and run notices.
#include "shell/exitrun.h"

#include <cstdio>

#include "shell/jobmgr.h"
#include "shell/msgvw.h"
#include "shell/sysinfo.h"
#include "shell/vekerror.h"

namespace {

// Gates only the stdout lines that exit_run prints for statuses 2 and 3; the messages are sent
// either way.
int gDebug = 0;

void putIdOnly(int id) {
  msgPutSimple(id, nullptr, 0, nullptr);
}

// The closing message of a status; 0 when it has none.
int closingMessage(int status) {
  // 0 doubles as "no message", which both exit routines test before printing. Statuses 2 and 3
  // have no closing message.
  switch (status) {
    case 0: return kMsgRunEnded;
    case 1: return kMsgRunFailed;
    case 4: return kMsgFullRunEnded;
    default: return 0;
  }
}

}  // namespace

void exitRunSetDebug(int on) {
  gDebug = on;
}
int exitRunDebug() {
  return gDebug;
}

// All messages must go out before msgClose. Status 3 counts as success and leaves as 0; the other
// statuses are passed on unchanged.
void exit_run(int status) {
  if (const int id = closingMessage(status)) putIdOnly(id);
  switch (status) {
    case 1:
      JobNotifyFailed();
      break;
    case 2:
      if (gDebug) std::printf("\n Torvex checking ends successfuly .\n");
      break;
    case 3:
      if (gDebug) std::printf("\n Torvex Intermediate File is generated successfuly.\n");
      status = 0;
      break;
    default:
      break;
  }
  std::fflush(stdout);
  msgCheckModeNotice();
  msgClose();
  vekExit(status);
}

// Leaves out the job notice, the flush of stdout and the check mode notice, and passes status 3 on
// as 3.
void exit_run_quick(int status) {
  if (const int id = closingMessage(status)) putIdOnly(id);
  msgClose();
  vekQuickExit(status);
}

void print_usage(const char* programPath) {
  msgPutSimple(kMsgUsage, programPath ? programPath : "", 0, nullptr);
}

void msgRunHeader() {
  putIdOnly(kMsgRunHeader);
}

void msgHostInfoNotice() {
  msgHostInfo(SysHyperThreadingEnabled() ? kMsgHostInfoHyperThreading : kMsgHostInfo);
}

void msgHostInfo(int id) {
  SysInfo info{};
  SysInfoCollect(&info);
  const char* strings[3] = {info.hostName, info.osName, info.cpuDescription};
  const float values[2] = {static_cast<float>(info.processorCount),
                           static_cast<float>(info.physicalMemory / 1024.0)};
  const int nstr = 3, nval = 2;
  msgPut(&id, &nstr, strings, &nval, values);
}

void ReportElapsedTime(int64_t start, int64_t end) {
  // The difference is taken in 64-bit integers first; converting the two times to float separately
  // would lose whole seconds of large values.
  const float d = static_cast<float>(end - start);
  msgPutSimple(kMsgElapsedSeconds, nullptr, 1, &d);
  const int hours = static_cast<int>(d / 3600.0f);
  // For 3725 seconds hours is 1, rest is 125 and minutes is 2. The five seconds left over appear
  // only in the total already printed, and a run under a minute gets that total alone.
  const int rest = static_cast<int>(d - static_cast<float>(hours) * 3600.0f);
  const int minutes = rest / 60;
  if (hours == 0 && minutes == 0) return;
  const float hm[2] = {static_cast<float>(hours), static_cast<float>(minutes)};
  msgPutSimple(kMsgElapsedHoursMinutes, nullptr, 2, hm);
}

// The format is passed on as plain text, so its percent directives appear as written. The
// run-failed message of exit_run(1) is not printed on this path.
void metisErrorExit(const char* format, ...) {
  // The further arguments are not formatted into the text.
  msgPutSimple(kMsgPartitionerFatal, format ? format : "", 0, nullptr);
  JobNotifyFailed();
  vekExit(1);
}

void JOBFAIL() {
  JobNotifyFailed();
}

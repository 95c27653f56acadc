// The run's own reports: the one exit routine with its closing messages, the usage message,
// the run header and host notice, the elapsed-time report, and the fatal hooks of the engine
// and the graph-partitioning library.
#pragma once

#include <cstdint>

// Closing message ids of exit_run.
inline constexpr int kMsgRunEnded = 200010;      // status 0
inline constexpr int kMsgRunFailed = 200020;     // status 1
inline constexpr int kMsgFullRunEnded = 200015;  // status 4
inline constexpr int kMsgUsage = 200005;
inline constexpr int kMsgRunHeader = 14;
inline constexpr int kMsgHostInfo = 11;
inline constexpr int kMsgHostInfoHyperThreading = 15;
inline constexpr int kMsgElapsedSeconds = 302134;
inline constexpr int kMsgElapsedHoursMinutes = 221056;
inline constexpr int kMsgPartitionerFatal = 2;

// Ends the run: the closing message of the status (0, 1 and 4; status 1 also tells the job
// manager that the job failed; 2 and 3 print a closing line with the debug switch on, and 3
// ends with status 0), the check-mode notice, closes the message output and exits.
[[noreturn]] void exit_run(int status);
// The end of a run stopped on a worker thread of a parallel region, where nothing may unwind,
// after the stop wrote its own messages and notices: the closing message of the status (as
// exit_run), the message output closed, and the process ended at once (vekQuickExit). What
// the program entry does after an engine stop, without returning to it.
[[noreturn]] void exit_run_quick(int status);
// The debug switch that the closing lines of statuses 2 and 3 follow ("-debug").
void exitRunSetDebug(int on);
int exitRunDebug();

// Message 200005 with the program path.
void print_usage(const char* programPath);
// Message 14.
void msgRunHeader();
// Message 15 when hyper-threading is enabled, else 11, through msgHostInfo.
void msgHostInfoNotice();
// The message with host name, operating system and processor, and the processor count and
// physical memory in megabytes.
void msgHostInfo(int id);
// Message 302134 with the elapsed seconds; message 221056 with hours and minutes when the
// run took a minute or more.
void ReportElapsedTime(int64_t start, int64_t end);

// Fatal-error hook of the graph-partitioning library: message 2 with the format text itself,
// the failure notice, exit status 1 (the message output is left open).
[[noreturn]] void metisErrorExit(const char* format, ...);
// The failure notice as the engine's fatal stop calls it.
void JOBFAIL();

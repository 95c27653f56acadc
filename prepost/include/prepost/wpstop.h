// Orderly ends of the pre- and post-processing, and the messages of the analysis-model readers.
#pragma once

#include <cstddef>

// A study-file label that cannot index the model (strings: entity kind, label). Error.
inline constexpr int kMsgWpBadLabel = 201440;
// An element corner or end that names no node (strings: kind, element label, node label). Error.
inline constexpr int kMsgWpMissingNode = 201441;
// A load-factor item longer than the table (values: item, value count, entries kept). Warning.
inline constexpr int kMsgWpLoadFactorsCut = 201442;
// The engine input file cannot be read (strings: file name, reason). Error.
inline constexpr int kMsgWpEngineInputUnreadable = 201443;
// A job file name that does not fit its word (strings: base, suffix). Error.
inline constexpr int kMsgWpNameTooLong = 201444;

// The closing sequence after a failure message: the check-mode notice, the job-failed notice,
// the message files closed, exit status 1.
[[noreturn]] void wpStopRun();
// As wpStopRun, first sending the job-start notice when the run skipped it ("-step2").
[[noreturn]] void wpStopRunNoticeStart();
// Message `id` with its strings (no values), then wpStopRun.
[[noreturn]] void wpFail(int id, int stringCount, const char* const* strings);
// After an allocation failure whose text is already on standard output: exit status 1
// without a catalogue message.
[[noreturn]] void wpStopAllocation();

// Prints "ERROR: Fail to allocate memory for <what>!" on standard output, then
// wpStopAllocation.
[[noreturn]] void wpAllocationFailed(const char* what);
// `count` zero-filled elements of `size` bytes (at least one, so a count of 0 is no failure), or
// the end of the run through wpAllocationFailed(what).
void* wpAllocate(size_t count, size_t size, const char* what);
template <class T>
T* wpAllocateArray(size_t count, const char* what) {
  return static_cast<T*>(wpAllocate(count, sizeof(T), what));
}

// A record from one of the new_* routines, or the end of the run when it could not be made.
template <class T>
T* wpMust(T* record) {
  if (!record) wpStopAllocation();
  return record;
}

// Orderly ends of the pre- and post-processing.
#pragma once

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

// A record from one of the new_* routines, or the end of the run when it could not be made.
template <class T>
T* wpMust(T* record) {
  if (!record) wpStopAllocation();
  return record;
}

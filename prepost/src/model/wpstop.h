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
// Mid-side node labels past the 32-bit range (strings: largest node label, study file). Error.
inline constexpr int kMsgWpLabelRange = 201445;
// Labels too sparse for the label-indexed arrays (strings: kind, study file, largest label,
// entity count). Error.
inline constexpr int kMsgWpLabelSpan = 201446;
// A value that is not finite in the engine's units (strings: entity, quantity, value, unit).
// Error.
inline constexpr int kMsgWpNotFinite = 201447;
// An output file would be an input of the run (strings: output kind, output file, input kind,
// input file). Error.
inline constexpr int kMsgWpOutputIsInput = 201448;
// The output folder cannot take the run's files (strings: folder, reason). Error.
inline constexpr int kMsgWpOutputFolder = 201449;
// The output base names a folder (strings: the base, twice). Error.
inline constexpr int kMsgWpOutputBaseIsFolder = 201450;
// A data set or item the study-file reader skipped (strings: study file, line, what). Warning.
inline constexpr int kMsgWpSkippedRecord = 201451;
// A skipped mesh, boundary-condition or property record (strings as above). Error.
inline constexpr int kMsgWpDamagedStudy = 201452;
// A tetrahedron the engine cannot analyse (strings: label, what is wrong). Error.
inline constexpr int kMsgWpDegenerateTet = 201453;
// A material constant out of its range (strings: tetrahedron label, quantity, value, range).
// Error.
inline constexpr int kMsgWpBadMaterial = 201454;
// The interface-results file cannot be read (strings: file, reason). Error.
inline constexpr int kMsgWpInterfaceUnreadable = 201455;
// More eigenvalues asked for than the results keep (values: count asked, count kept). Warning.
inline constexpr int kMsgWpEigenCountCut = 201456;
// No support holds the part (strings: study file). Error.
inline constexpr int kMsgWpNoSupport = 201457;
// A displacement constraint set that cannot be read (strings: study file, set label, what is
// wrong). Error.
inline constexpr int kMsgWpBadConstraintSet = 201458;
// An allocation of the pre- or post-processing failed (strings: what was being made). Error.
inline constexpr int kMsgWpNoMemory = 201459;
// The study file cannot be read as a study model (strings: study file, reason). Error.
inline constexpr int kMsgWpStudyUnreadable = 201461;
// An output file of the run is a folder (strings: output kind, path). Error.
inline constexpr int kMsgWpOutputIsFolder = 201462;
// Another run holds the output base (strings: base, lock file). Error.
inline constexpr int kMsgWpBaseLocked = 201470;
// The lock file of the output base cannot be made or locked (strings: lock file, reason).
// Error.
inline constexpr int kMsgWpBaseLockFailed = 201471;

// The closing sequence after a failure message: the check-mode notice, the job-failed notice,
// the message files closed, exit status 1.
[[noreturn]] void wpStopRun();
// As wpStopRun, first sending the job-start notice when the run skipped it ("-step2").
[[noreturn]] void wpStopRunNoticeStart();
// Message `id` with its strings (no values), then wpStopRun.
[[noreturn]] void wpFail(int id, int stringCount, const char* const* strings);
// Message `id` with its strings (no values), then the closing lines of a failed run (exit_run).
[[noreturn]] void wpEndRun(int id, int stringCount, const char* const* strings);
// After an allocation failure whose text is already on standard output: exit status 1
// without a catalogue message.
[[noreturn]] void wpStopAllocation();

// Message 201459 naming what could not be made ("the sides of the mesh"), then wpEndRun's
// closing lines.
[[noreturn]] void wpAllocationFailed(const char* what);
// `count` zero-filled elements of `size` bytes (at least one, so a count of 0 is no failure), or
// the end of the run through wpAllocationFailed(what).
void* wpAllocate(size_t count, size_t size, const char* what);
template <class T>
T* wpAllocateArray(size_t count, const char* what) {
  return static_cast<T*>(wpAllocate(count, sizeof(T), what));
}

// A record from one of the new_* routines, or the end of the run through
// wpAllocationFailed(what) when it could not be made.
template <class T>
T* wpMust(T* record, const char* what) {
  if (!record) wpAllocationFailed(what);
  return record;
}

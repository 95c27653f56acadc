// The unit table: numbered units connected to files, as the engine and the multigrid library
// use them. Units 5 and 6 are preconnected to standard input and output.
//
// Every call returns an IoStat code (0 success, -1 end of file, > 0 error; see iostat.h).
// Details of a failure are in unitLastError().
//
// Formatted sequential units hold text records (lines). A write that follows an open, a read,
// a rewind or a backspace truncates the file behind the new record; a write behind a last
// record that has no line end gives that record its line end first. Unformatted sequential
// records are framed by their byte length (4 bytes, native order) before and after the data.
// Direct-access records are recl 4-byte words long and start at the 64-bit offset
// (r - 1) * recl * 4, with no framing.
//
// Not thread-safe as a whole: open, close and positioning run on one thread. Direct-access
// reads and writes of different records of an open unit may run on several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "unitio/iostat.h"

namespace unitio {

enum class FileStatus { Old, New, Scratch, Unknown };
enum class FileForm { Formatted, Unformatted };
enum class FileAccess { Sequential, Direct };
enum class CloseDisp { Default, Keep, Delete };  // Default: keep, delete scratch files

struct OpenRequest {
  std::string file;       // trailing blanks are ignored; unused for Scratch
  FileStatus status = FileStatus::Unknown;
  FileForm form = FileForm::Formatted;
  FileAccess access = FileAccess::Sequential;
  int recl = 0;            // direct access: record length in 4-byte words (>= 1)
  bool readOnly = false;   // action READ (shared reading needs nothing more here)
  bool append = false;     // position after the last record
};

struct UnitInfo {
  bool exists = false;     // the unit number is valid
  bool opened = false;     // the unit is connected
  std::string name;        // file name as given at the open ("" for scratch and 5/6)
  std::string canonical;   // absolute canonical path ("" when none)
  FileForm form = FileForm::Formatted;
  FileAccess access = FileAccess::Sequential;
  int recl = 0;
  bool readOnly = false;
  bool scratch = false;
};

struct FileInfo {
  bool exists = false;     // the file exists
  bool opened = false;     // it is connected to a unit of this process
  int unit = -1;           // that unit
};

constexpr int kMaxUnit = 99999;
// The longest formatted record a read takes (characters, without the line end): far above the
// longest record of any file the engine or the multigrid library reads.
constexpr size_t kMaxLineLength = 65536;

// Connect a unit. A unit that is connected already is closed first (default disposition).
// Old: the file must exist; New: it must not; Unknown: created when missing, kept otherwise;
// Scratch: an anonymous file that disappears at the close (and at a crash).
int unitOpen(int unit, const OpenRequest& req);

// Disconnect a unit; an unconnected unit is a no-op with status 0. Closing units 5 and 6
// flushes them and reconnects them to standard input and output.
int unitClose(int unit, CloseDisp disp = CloseDisp::Default);

// Inquire by unit and by file name. Two names denote one file when they reach the same
// inode, or, for files that do not exist, when their canonical paths agree.
int unitInquire(int unit, UnitInfo& info);
int fileInquire(std::string_view file, FileInfo& info);

// Sequential positioning. Backspace moves back one record (after an end of file it only
// clears the end-of-file state, so that the next write appends). unitAppend positions after
// the last record without reading the file.
int unitRewind(int unit);
int unitBackspace(int unit);
int unitAppend(int unit);
int unitFlush(int unit);

// Formatted sequential records without an edit list. A read gives the record without its line
// end (a final carriage return is dropped too); the view stays valid until the next operation
// on the unit. advance = false writes no line end (prompts); the next write continues the line.
// A line of more than kMaxLineLength characters (a file without line ends, say) is read no
// further: the read is IOS_LONGLINE, unitLastError() names the file and the line number, and
// the unit stands after that line.
int unitReadLine(int unit, std::string_view& rec);
int unitWriteLine(int unit, std::string_view rec, bool advance = true);

// Unformatted sequential records. A read takes the first `bytes` bytes of the next record and
// skips the rest; a record shorter than that is IOS_SHORTREC (its bytes are stored).
// `got` receives the record's full length.
int unitWriteUnf(int unit, const void* data, size_t bytes);
int unitReadUnf(int unit, void* data, size_t bytes, size_t* got = nullptr);

// Direct-access records. A write shorter than the record is padded with zero bytes. The span
// forms move `bytes` through consecutive records from `rec` on in one transfer (the last
// record padded). A read that reaches beyond the end of the file is IOS_PASTEND.
int unitWriteDirect(int unit, int64_t rec, const void* data, size_t bytes);
int unitReadDirect(int unit, int64_t rec, void* data, size_t bytes);
int unitWriteDirectSpan(int unit, int64_t rec, const void* data, size_t bytes);
int unitReadDirectSpan(int unit, int64_t rec, void* data, size_t bytes);
// Bytes at `offset` into the records from `rec` on, with no padding: a part of a span written
// before is read or rewritten without moving the rest. The caller keeps a write inside
// records it owns.
int unitWriteDirectAt(int unit, int64_t rec, uint64_t offset, const void* data, size_t bytes);
int unitReadDirectAt(int unit, int64_t rec, uint64_t offset, void* data, size_t bytes);

// Threads that may share the copying of one long direct-access span read (1, the default:
// the caller's thread alone). The bytes read are the same for any count.
void unitSetReadThreads(int threads);

// Close every unit with its default disposition and reconnect 5 and 6 (tests; program end).
void unitCloseAll();

}  // namespace unitio

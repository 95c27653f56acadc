// Status codes of the record I/O layer: 0 success, -1 end of file, positive an error.
#pragma once

#include <string>

namespace unitio {

enum IoStat : int {
  IOS_OK = 0,
  IOS_END = -1,         // end of file (sequential read, internal text exhausted)
  IOS_BADUNIT = 1,      // unit number outside 0 .. 99999
  IOS_NOTCONN,          // unit is not connected
  IOS_NOTFOUND,         // status OLD: the file does not exist
  IOS_EXISTS,           // status NEW: the file exists already
  IOS_INUSE,            // the file is connected to another unit
  IOS_BADNAME,          // blank file name where one is needed
  IOS_OPENFAIL,         // the system refused to open or create the file
  IOS_BADRECL,          // direct access without a record length of 1 or more
  IOS_WRONGFORM,        // formatted transfer on an unformatted unit or the reverse
  IOS_WRONGACCESS,      // sequential operation on a direct unit or the reverse
  IOS_READONLY,         // write on a unit opened for reading only
  IOS_IOERR,            // the system reported a read, write, seek or close error
  IOS_BADREC,           // direct record number below 1 or offset beyond 64 bits
  IOS_PASTEND,          // direct read beyond the end of the file
  IOS_RECTOOLONG,       // data longer than the direct record
  IOS_FRAME,            // unformatted sequential record framing is damaged
  IOS_SHORTREC,         // unformatted record shorter than the data asked for
  IOS_BADFORMAT,        // the edit list does not parse
  IOS_BADFIELD,         // an input field holds a character that is not allowed
  IOS_OVERFLOW,         // an integer input field does not fit its item
  IOS_TYPE,             // item type does not match its edit descriptor
  IOS_INTERNAL,         // internal text: record too long or a second record
  IOS_SCRATCHKEEP,      // KEEP asked for a scratch file (it is deleted anyway)
  IOS_LONGLINE,         // formatted record longer than kMaxLineLength (units.h)
};

// Short English text of a status code.
const char* ioStatText(int ios);

// Details of the last failure on this thread (unit, file, system error), or "".
const std::string& unitLastError();

}  // namespace unitio

// Internal texts and status texts.
#include "unitio/fio.h"

#include <cstring>

#include "unitimpl.h"

namespace unitio {

namespace {

// Record count of the latest formatted transfer on this thread. Internal texts are written and
// read here by passing RecordSink and RecordSource adapters to formatWrite and formatRead, so a
// string, a fixed buffer or a text view takes the place of a unit. An internal text is exactly one
// record, and each adapter enforces that by itself. The counter is filled through the pointer
// given to the formatter, or by setLastRecords, and lastRecordCount reads it back.
thread_local int g_lastRecords = 0;

class StringSink final : public RecordSink {
 public:
  explicit StringSink(std::string& s) : s_(s) {}
  int put(std::string_view rec, bool) override {
    // A second record is refused, but the first has been stored by then and stays in the string.
    if (++n_ > 1) return IOS_INTERNAL;
    s_.assign(rec.data(), rec.size());
    return IOS_OK;
  }

 private:
  std::string& s_;
  int n_ = 0;
};

class FixSink final : public RecordSink {
 public:
  // A negative length becomes 0; cast directly to size_t it would turn into a huge buffer size.
  FixSink(char* p, int64_t len) : p_(p), len_(static_cast<size_t>(len < 0 ? 0 : len)) {}
  int put(std::string_view rec, bool) override {
    // The size check comes before the copy, so a record that is too long leaves the buffer
    // untouched and the padding length below cannot wrap around. A 4-character record in a buffer
    // of 8 gets 4 blanks.
    if (++n_ > 1 || rec.size() > len_) return IOS_INTERNAL;
    std::memcpy(p_, rec.data(), rec.size());
    std::memset(p_ + rec.size(), ' ', len_ - rec.size());
    return IOS_OK;
  }

 private:
  char* p_;
  size_t len_;
  int n_ = 0;
};

class TextSource final : public RecordSource {
 public:
  explicit TextSource(std::string_view t) : t_(t) {}
  int next(std::string_view& rec) override {
    // A "/" or a reversion that asks for a second record ends the read with IOS_END, not
    // IOS_INTERNAL as on the write side.
    if (used_) return IOS_END;
    used_ = true;
    rec = t_;
    return IOS_OK;
  }

 private:
  std::string_view t_;
  bool used_ = false;
};

}  // namespace

namespace detail {

void setLastRecords(int n) { g_lastRecords = n; }

int writeText(std::string& text, const EditList& fmt, const Item* items, int n) {
  StringSink sink(text);
  return formatWrite(fmt, items, n, sink, true, &g_lastRecords);
}

int writeFixText(char* p, int64_t len, const EditList& fmt, const Item* items, int n) {
  FixSink sink(p, len);
  return formatWrite(fmt, items, n, sink, true, &g_lastRecords);
}

int readText(std::string_view text, const EditList& fmt, const Item* items, int n) {
  // The source keeps only a view, so the text must stay unchanged until formatRead returns, also
  // when items are stored.
  TextSource src(text);
  return formatRead(fmt, items, n, src, &g_lastRecords);
}

}  // namespace detail

int lastRecordCount() { return g_lastRecords; }

const char* ioStatText(int ios) {
  // Each result is a string literal, valid for the whole run. A status code added to the enum
  // needs a case here, or it reads as unknown.
  switch (ios) {
    case IOS_OK: return "success";
    case IOS_END: return "end of file";
    case IOS_BADUNIT: return "unit number out of range";
    case IOS_NOTCONN: return "unit not connected";
    case IOS_NOTFOUND: return "file not found";
    case IOS_EXISTS: return "file exists already";
    case IOS_INUSE: return "file connected to another unit";
    case IOS_BADNAME: return "no file name";
    case IOS_OPENFAIL: return "file cannot be opened";
    case IOS_BADRECL: return "invalid record length";
    case IOS_WRONGFORM: return "wrong form (formatted or unformatted) for this unit";
    case IOS_WRONGACCESS: return "wrong access (sequential or direct) for this unit";
    case IOS_READONLY: return "unit opened for reading only";
    case IOS_IOERR: return "system input/output error";
    case IOS_BADREC: return "invalid record number";
    case IOS_PASTEND: return "read beyond the end of the file";
    case IOS_RECTOOLONG: return "data longer than the record";
    case IOS_FRAME: return "damaged unformatted record";
    case IOS_SHORTREC: return "record shorter than the data asked for";
    case IOS_BADFORMAT: return "invalid edit list";
    case IOS_BADFIELD: return "invalid character in an input field";
    case IOS_OVERFLOW: return "value too large for its item";
    case IOS_TYPE: return "item does not match its edit descriptor";
    case IOS_INTERNAL: return "internal text too short or more than one record";
    case IOS_SCRATCHKEEP: return "a scratch file cannot be kept";
    case IOS_LONGLINE: return "line longer than the longest record read";
    default: return "unknown status";
  }
}

}  // namespace unitio

// The unit table and the record transfers on units.
#include "unitio/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "unitimpl.h"
#include "unitio/editlist.h"
#include "unitio/fio.h"

namespace unitio {

namespace {

thread_local std::string g_lastError;

int fail(int ios, std::string text) {
  g_lastError = std::move(text);
  return ios;
}
int failUnit(int ios, int unit, const std::string& what) {
  return fail(ios, "unit " + std::to_string(unit) + ": " + what);
}
std::string sysText(int err) { return std::strerror(err); }

constexpr size_t kFormattedBuffer = 1u << 20;
constexpr size_t kUnformattedBuffer = 256u << 10;

struct Unit {
  int number = 0;
  std::string name;
  std::string canonical;
  FileForm form = FileForm::Formatted;
  FileAccess access = FileAccess::Sequential;
  int recl = 0;
  bool readOnly = false;
  bool scratch = false;
  bool standard = false;  // standard input or output: no positioning, never closed
  FILE* fp = nullptr;     // sequential units
  int fd = -1;            // the file (direct units use it alone)
  dev_t dev = 0;
  ino_t ino = 0;
  std::unique_ptr<char[]> iobuf;
  bool writing = false;       // last transfer was a write
  bool reading = false;       // last transfer was a read
  bool truncate = true;       // the next write cuts the file at its position
  bool atEnd = false;         // a read met the end of the file
  char* line = nullptr;       // record buffer of the stream reads
  size_t lineCap = 0;
  // Formatted records before the position (the number of the last one read or written);
  // -1 when unknown (after an append).
  int64_t lines = 0;
  // Read-only formatted files are read through a buffer of our own and their records come
  // back in place: rbuf holds the file from offset rbase on, rpos is the read position in it.
  bool raw = false;
  std::unique_ptr<char[]> rbuf;
  size_t rcap = 0, rpos = 0, rlen = 0;
  off_t rbase = 0;
  bool rEof = false;
  // Stretches of a direct file below its end that read as zeros because a span write left
  // them out and nothing has been written there since (start -> end offset).
  std::map<off_t, off_t> holes;

  ~Unit() { std::free(line); }
  int64_t recBytes() const { return static_cast<int64_t>(recl) * 4; }
};

// Units live for the whole process. The table is never destroyed, so that files still open
// at exit are flushed by the C library and no destructor order can leave a dangling unit.
Unit* g_units[kMaxUnit + 1];
int g_top = 6;  // highest unit number ever connected: bounds the scans of the table

Unit* makeStandard(int number) {
  auto* u = new Unit;
  u->number = number;
  u->standard = true;
  u->fp = number == 5 ? stdin : stdout;
  u->fd = fileno(u->fp);
  u->readOnly = number == 5;
  u->truncate = false;
  return u;
}

struct Init {
  Init() {
    g_units[5] = makeStandard(5);
    g_units[6] = makeStandard(6);
  }
};

void ensureInit() { static Init init; }

int checkUnit(int unit) {
  if (unit < 0 || unit > kMaxUnit)
    return fail(IOS_BADUNIT, "unit number " + std::to_string(unit) + " outside 0.." +
                                 std::to_string(kMaxUnit));
  ensureInit();
  return IOS_OK;
}

int getUnit(int unit, Unit*& u) {
  int ios = checkUnit(unit);
  if (ios) return ios;
  u = g_units[unit];
  if (!u) return failUnit(IOS_NOTCONN, unit, "not connected");
  return IOS_OK;
}

int getSequential(int unit, FileForm form, Unit*& u) {
  int ios = getUnit(unit, u);
  if (ios) return ios;
  if (u->access != FileAccess::Sequential)
    return failUnit(IOS_WRONGACCESS, unit, "sequential transfer on a direct-access unit");
  if (u->form != form)
    return failUnit(IOS_WRONGFORM, unit,
                    form == FileForm::Formatted ? "formatted transfer on an unformatted unit"
                                                : "unformatted transfer on a formatted unit");
  return IOS_OK;
}

int getDirect(int unit, Unit*& u) {
  int ios = getUnit(unit, u);
  if (ios) return ios;
  if (u->access != FileAccess::Direct)
    return failUnit(IOS_WRONGACCESS, unit, "direct-access transfer on a sequential unit");
  return IOS_OK;
}

std::string_view trimName(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

std::string canonicalOf(const std::string& name) {
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(name, ec), ec);
  return ec ? std::string() : p.string();
}

// Prepare a sequential unit for reading after a write (the C library wants a seek between).
void toRead(Unit* u) {
  if (u->writing && !u->standard) {
    fseeko(u->fp, ftello(u->fp), SEEK_SET);
  }
  u->writing = false;
}

// Prepare a sequential unit for writing: after an open, a read or a positioning, the file is
// cut at the current position first.
int toWrite(Unit* u) {
  if (u->readOnly) return failUnit(IOS_READONLY, u->number, "opened for reading only");
  if (u->standard) {
    u->writing = true;
    return IOS_OK;
  }
  if (!u->writing || u->truncate) {
    off_t pos = ftello(u->fp);
    if (pos < 0 || fseeko(u->fp, pos, SEEK_SET) != 0)
      return failUnit(IOS_IOERR, u->number, "seek failed: " + sysText(errno));
    if (u->truncate || u->reading) {
      if (ftruncate(u->fd, pos) != 0)
        return failUnit(IOS_IOERR, u->number, "truncate failed: " + sysText(errno));
    }
    // A last record without its line end gets one, so that the new record stays apart.
    char before;
    if (u->form == FileForm::Formatted && pos > 0 && pread(u->fd, &before, 1, pos - 1) == 1 &&
        before != '\n' && fputc('\n', u->fp) == EOF)
      return failUnit(IOS_IOERR, u->number, "write failed: " + sysText(errno));
  }
  u->truncate = false;
  u->reading = false;
  u->atEnd = false;
  u->writing = true;
  return IOS_OK;
}

int putBytes(Unit* u, const void* p, size_t n) {
  if (n && fwrite(p, 1, n, u->fp) != n)
    return failUnit(IOS_IOERR, u->number, "write failed: " + sysText(errno));
  return IOS_OK;
}

// An over-long line: the failure names the file and the line's number.
int longLine(const Unit* u) {
  const std::string file = u->standard ? std::string("standard input") : "\"" + u->name + "\"";
  const std::string which =
      u->lines >= 0 ? "line " + std::to_string(u->lines + 1) + " of " : std::string("a line of ");
  return failUnit(IOS_LONGLINE, u->number,
                  which + file + " is longer than " + std::to_string(kMaxLineLength) +
                      " characters");
}

// A record read or written: one more line before the position.
void linePassed(Unit* u) {
  if (u->lines >= 0) ++u->lines;
}

int writeLine(Unit* u, std::string_view rec, bool advance) {
  int ios = toWrite(u);
  if (ios) return ios;
  flockfile(u->fp);
  bool ok = fwrite_unlocked(rec.data(), 1, rec.size(), u->fp) == rec.size() &&
            (!advance || putc_unlocked('\n', u->fp) != EOF);
  funlockfile(u->fp);
  if (!ok) return failUnit(IOS_IOERR, u->number, "write failed: " + sysText(errno));
  if (advance) linePassed(u);
  if (!advance && fflush(u->fp) != 0) {  // a prompt must show before the answer is read
    return failUnit(IOS_IOERR, u->number, "flush failed: " + sysText(errno));
  }
  return IOS_OK;
}

off_t rawTell(const Unit* u) { return u->rbase + static_cast<off_t>(u->rpos); }

void rawSeek(Unit* u, off_t pos) {
  u->rbase = pos;
  u->rpos = u->rlen = 0;
  u->rEof = false;
}

// The rest of an over-long line of a read-only unit, from the buffer position on: skipped up
// to its line end (or the end of the file) a buffer at a time.
int rawSkipLine(Unit* u) {
  while (true) {
    const char* s = u->rbuf.get() + u->rpos;
    const size_t avail = u->rlen - u->rpos;
    if (const void* nl = std::memchr(s, '\n', avail)) {
      u->rpos += static_cast<size_t>(static_cast<const char*>(nl) - s) + 1;
      return IOS_OK;
    }
    u->rbase += static_cast<off_t>(u->rlen);
    u->rpos = u->rlen = 0;
    if (u->rEof) return IOS_OK;
    ssize_t n = pread(u->fd, u->rbuf.get(), u->rcap, u->rbase);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failUnit(IOS_IOERR, u->number, "read failed: " + sysText(errno));
    }
    if (n == 0) u->rEof = true;
    u->rlen = static_cast<size_t>(n);
  }
}

int rawReadLine(Unit* u, std::string_view& rec) {
  while (true) {
    char* s = u->rbuf.get() + u->rpos;
    size_t avail = u->rlen - u->rpos;
    size_t len;
    if (const void* nl = std::memchr(s, '\n', avail)) {
      len = static_cast<size_t>(static_cast<const char*>(nl) - s);
      u->rpos += len + 1;
    } else if (u->rEof) {
      if (!avail) return IOS_END;
      len = avail;
      u->rpos = u->rlen;
    } else if (avail > kMaxLineLength + 1) {
      // No line end within the longest line (and its carriage return): read no further.
      const int ios = longLine(u);
      linePassed(u);
      const int skip = rawSkipLine(u);
      return skip ? skip : ios;
    } else {
      // Keep the partial record and refill; the buffer holds more than the longest line.
      if (u->rpos) {
        std::memmove(u->rbuf.get(), s, avail);
        u->rbase += static_cast<off_t>(u->rpos);
        u->rpos = 0;
        u->rlen = avail;
      }
      ssize_t n = pread(u->fd, u->rbuf.get() + u->rlen, u->rcap - u->rlen,
                        u->rbase + static_cast<off_t>(u->rlen));
      if (n < 0) {
        if (errno == EINTR) continue;
        return failUnit(IOS_IOERR, u->number, "read failed: " + sysText(errno));
      }
      if (n == 0) u->rEof = true;
      u->rlen += static_cast<size_t>(n);
      continue;
    }
    if (len && s[len - 1] == '\r') --len;
    if (len > kMaxLineLength) {
      const int ios = longLine(u);
      linePassed(u);
      return ios;
    }
    rec = std::string_view(s, len);
    linePassed(u);
    return IOS_OK;
  }
}

// One line of a stream into the unit's record buffer, its line end dropped: LEN characters,
// at most kMaxLineLength and a carriage return; the rest of a longer line is skipped and
// TOOLONG set. False at the end of the file before any character, or without memory.
bool streamLine(Unit* u, size_t& len, bool& tooLong, bool& noMemory) {
  constexpr size_t kKeep = kMaxLineLength + 1;
  len = 0;
  tooLong = noMemory = false;
  int c = EOF;
  flockfile(u->fp);
  while ((c = getc_unlocked(u->fp)) != EOF && c != '\n') {
    if (len == kKeep) {
      tooLong = true;
      continue;
    }
    if (len == u->lineCap) {
      const size_t cap = std::min(std::max<size_t>(2 * u->lineCap, 256), kKeep);
      char* bigger = static_cast<char*>(std::realloc(u->line, cap));
      if (!bigger) {
        noMemory = true;
        break;
      }
      u->line = bigger;
      u->lineCap = cap;
    }
    u->line[len++] = static_cast<char>(c);
  }
  funlockfile(u->fp);
  return !noMemory && (c != EOF || len > 0 || tooLong);
}

int readLine(Unit* u, std::string_view& rec) {
  if (u->raw) {
    if (u->atEnd) return fail(IOS_END, "");
    int ios = rawReadLine(u, rec);
    if (ios == IOS_END) {
      u->atEnd = true;
      return fail(IOS_END, "");
    }
    return ios;
  }
  toRead(u);
  if (u->standard) fflush(stdout);  // show a pending prompt first
  if (u->atEnd) return fail(IOS_END, "");
  errno = 0;
  size_t len = 0;
  bool tooLong = false, noMemory = false;
  const bool got = streamLine(u, len, tooLong, noMemory);
  if (noMemory) return failUnit(IOS_IOERR, u->number, "no memory for a line");
  if (ferror(u->fp)) {
    clearerr(u->fp);
    return failUnit(IOS_IOERR, u->number, "read failed: " + sysText(errno));
  }
  if (!got) {
    clearerr(u->fp);
    u->atEnd = true;
    u->reading = true;
    return fail(IOS_END, "");
  }
  u->reading = true;
  if (len && u->line[len - 1] == '\r') --len;
  if (tooLong || len > kMaxLineLength) {
    const int ios = longLine(u);
    linePassed(u);
    return ios;
  }
  rec = std::string_view(u->line, len);
  linePassed(u);
  return IOS_OK;
}

int closeUnit(Unit* u, CloseDisp disp) {
  int ios = IOS_OK;
  int number = u->number;
  if (u->standard) {
    if (u->fp && u->number == 6) fflush(u->fp);
    return IOS_OK;
  }
  if (u->fp) {
    if (fclose(u->fp) != 0) ios = failUnit(IOS_IOERR, number, "close failed: " + sysText(errno));
  } else if (u->fd >= 0) {
    if (::close(u->fd) != 0) ios = failUnit(IOS_IOERR, number, "close failed: " + sysText(errno));
  }
  if (u->scratch) {
    if (disp == CloseDisp::Keep && ios == IOS_OK)
      ios = failUnit(IOS_SCRATCHKEEP, number, "a scratch file cannot be kept");
  } else if (disp == CloseDisp::Delete) {
    if (::unlink(u->name.c_str()) != 0 && ios == IOS_OK)
      ios = failUnit(IOS_IOERR, number, "cannot delete \"" + u->name + "\": " + sysText(errno));
  }
  delete u;
  g_units[number] = (number == 5 || number == 6) ? makeStandard(number) : nullptr;
  return ios;
}

// Offset of the start of the record before position pos of a text file.
int previousLineStart(Unit* u, off_t pos, off_t& start) {
  char buf[65536];
  off_t q = pos;
  bool first = true;
  while (q > 0) {
    off_t from = q > static_cast<off_t>(sizeof buf) ? q - static_cast<off_t>(sizeof buf) : 0;
    size_t n = static_cast<size_t>(q - from);
    if (pread(u->fd, buf, n, from) != static_cast<ssize_t>(n))
      return failUnit(IOS_IOERR, u->number, "backspace read failed: " + sysText(errno));
    size_t i = n;
    if (first) {
      first = false;
      if (buf[n - 1] == '\n') --i;  // the line end of the record being backspaced over
    }
    while (i > 0) {
      if (buf[i - 1] == '\n') {
        start = from + static_cast<off_t>(i);
        return IOS_OK;
      }
      --i;
    }
    q = from;
  }
  start = 0;
  return IOS_OK;
}

// Reads up to n bytes at offset off; done < n only at the end of the file.
int readAll(int fd, char* p, size_t n, off_t off, size_t& done) {
  done = 0;
  while (done < n) {
    ssize_t r = pread(fd, p + done, n - done, off + static_cast<off_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) break;  // end of file on reading
    done += static_cast<size_t>(r);
  }
  return 0;
}

// Writes n bytes from p and then `fill` zero bytes at offset off: the data and the filler of
// the last record go out together, in one system call unless the sizes are very large. A
// write that makes no progress is an error.
int writePadded(int fd, const char* p, size_t n, size_t fill, off_t off) {
  static const char zeros[65536] = {};
  const size_t total = n + fill;
  size_t done = 0;
  while (done < total) {
    iovec iov[2];
    int cnt = 0;
    if (done < n) iov[cnt++] = {const_cast<char*>(p) + done, n - done};
    const size_t zdone = done > n ? done - n : 0;
    const size_t z = fill - zdone < sizeof zeros ? fill - zdone : sizeof zeros;
    if (z) iov[cnt++] = {const_cast<char*>(zeros), z};
    ssize_t r = pwritev(fd, iov, cnt, off + static_cast<off_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return EIO;
    done += static_cast<size_t>(r);
  }
  return 0;
}

int directOffset(Unit* u, int64_t rec, off_t& off) {
  if (rec < 1 || rec - 1 > INT64_MAX / u->recBytes())
    return failUnit(IOS_BADREC, u->number, "record number " + std::to_string(rec) + " invalid");
  off = static_cast<off_t>((rec - 1) * u->recBytes());
  return IOS_OK;
}

// Whether n bytes at p are all zero.
bool allZero(const char* p, size_t n) {
  return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

// [a, b) is no longer a hole of the file: the stretches of the map inside it go, those
// across its ends are cut.
void forgetHoles(std::map<off_t, off_t>& holes, off_t a, off_t b) {
  auto it = holes.lower_bound(a);
  if (it != holes.begin()) {
    auto before = std::prev(it);
    if (before->second > a) {
      const off_t end = before->second;
      before->second = a;
      if (end > b) holes.emplace(b, end);
    }
  }
  while (it != holes.end() && it->first < b) {
    const off_t end = it->second;
    it = holes.erase(it);
    if (end > b) {
      holes.emplace(b, end);
      break;
    }
  }
}

// [a, b) reads as zeros and was never written: joined to the neighbouring stretches.
void addHole(std::map<off_t, off_t>& holes, off_t a, off_t b) {
  auto it = holes.lower_bound(a);
  if (it != holes.begin() && std::prev(it)->second >= a) {
    --it;
    a = it->first;
    b = std::max(b, it->second);
    it = holes.erase(it);
  }
  while (it != holes.end() && it->first <= b) {
    b = std::max(b, it->second);
    it = holes.erase(it);
  }
  holes.emplace(a, b);
}

// Whether [a, b) of the file reads as zeros without having been written: past its end, or
// in a hole that an earlier span write left.
bool readsAsZeros(const std::map<off_t, off_t>& holes, off_t eof, off_t a, off_t b) {
  if (a >= eof) return true;
  auto it = holes.upper_bound(a);
  if (it == holes.begin()) return false;
  --it;
  return it->first <= a && (it->second >= b || it->second >= eof);
}

// A span of a direct file: `bytes` of data at p, then zeros to `total` bytes, at offset off.
// Long spans leave out the aligned stretches of zeros that would land where the file reads as
// zeros already (past its end, or in a hole an earlier span left); the file is then made long
// enough, so what is read back and the length are those of writing everything. The rest goes
// out by writePadded in offset order. 0 or an errno.
int writeSparseSpan(Unit* u, const char* p, size_t bytes, size_t total, off_t off) {
  constexpr size_t kChunk = size_t{1} << 16;
  struct stat st {};
  if (total < kChunk || fstat(u->fd, &st) != 0 || !S_ISREG(st.st_mode))
    return writePadded(u->fd, p, bytes, total - bytes, off);
  const off_t eof = st.st_size;
  const off_t end = off + static_cast<off_t>(total);
  // Bytes [a, b) of the span, written: the part of them in the data, then the filler.
  const auto put = [&](size_t a, size_t b) {
    if (a >= b) return 0;
    const size_t d = a < bytes ? std::min(b, bytes) - a : 0;
    const int err = writePadded(u->fd, p + (a < bytes ? a : 0), d, (b - a) - d,
                                off + static_cast<off_t>(a));
    if (err == 0) forgetHoles(u->holes, off + static_cast<off_t>(a), off + static_cast<off_t>(b));
    return err;
  };
  const auto zeroPart = [&](size_t a, size_t b) {
    return a >= bytes || allZero(p + a, std::min(b, bytes) - a);
  };
  std::vector<std::pair<off_t, off_t>> left;  // stretches left out at or past the old end
  const off_t firstChunk = (off + static_cast<off_t>(kChunk) - 1) / static_cast<off_t>(kChunk) *
                           static_cast<off_t>(kChunk);
  size_t from = 0;  // the first byte of the span not yet written or left out
  for (off_t c = firstChunk; c + static_cast<off_t>(kChunk) <= end;
       c += static_cast<off_t>(kChunk)) {
    const size_t a = static_cast<size_t>(c - off), b = a + kChunk;
    if (!zeroPart(a, b) || !readsAsZeros(u->holes, eof, c, c + static_cast<off_t>(kChunk)))
      continue;
    if (int err = put(from, a)) return err;
    if (c >= eof) {
      if (!left.empty() && left.back().second == c)
        left.back().second = c + static_cast<off_t>(kChunk);
      else
        left.emplace_back(c, c + static_cast<off_t>(kChunk));
    }
    from = b;
  }
  if (int err = put(from, total)) return err;
  // The left-out tail past the file's end: the file is extended over it (it reads as zeros),
  // or when that fails, the zeros are written.
  if (from == total && end > eof) {
    struct stat now {};
    if (fstat(u->fd, &now) != 0 || (now.st_size < end && ftruncate(u->fd, end) != 0)) {
      const size_t tail = static_cast<size_t>(std::max(eof, off) - off);
      if (int err = put(tail, total)) return err;
      left.clear();
    }
  }
  for (const auto& [a, b] : left) addHole(u->holes, a, b);
  return 0;
}

int writeSpan(Unit* u, int64_t rec, const void* data, size_t bytes) {
  if (u->readOnly) return failUnit(IOS_READONLY, u->number, "opened for reading only");
  off_t off;
  int ios = directOffset(u, rec, off);
  if (ios) return ios;
  size_t rb = static_cast<size_t>(u->recBytes());
  size_t nrec = bytes == 0 ? 1 : (bytes - 1) / rb + 1;
  size_t total = nrec * rb;
  if (static_cast<uint64_t>(off) > static_cast<uint64_t>(INT64_MAX) - total)
    return failUnit(IOS_BADREC, u->number, "record beyond the largest file offset");
  int err = writeSparseSpan(u, static_cast<const char*>(data), bytes, total, off);
  if (err) return failUnit(IOS_IOERR, u->number, "write of record " + std::to_string(rec) +
                                                     " failed: " + sysText(err));
  return IOS_OK;
}

int g_readThreads = 1;

// readAll for a long span with up to g_readThreads threads, each reading whole pieces of at
// least kReadPiece bytes: copying out of the page cache is what a long read costs, and the
// pieces copy side by side. done and the error are those of readAll (the first short piece
// ends the bytes read; the first failed piece gives the error).
int readAllShared(int fd, char* p, size_t n, off_t off, size_t& done) {
  constexpr size_t kReadPiece = size_t{1} << 20;
  const size_t pieces = std::min<size_t>(static_cast<size_t>(std::max(g_readThreads, 1)),
                                         n / kReadPiece);
  if (pieces < 2) return readAll(fd, p, n, off, done);
  std::vector<size_t> got(pieces, 0);
  std::vector<int> err(pieces, 0);
  auto piece = [&](size_t k) {
    const size_t lo = n * k / pieces, hi = n * (k + 1) / pieces;
    err[k] = readAll(fd, p + lo, hi - lo, off + static_cast<off_t>(lo), got[k]);
  };
  std::vector<std::thread> helpers;
  try {
    for (size_t k = 1; k < pieces; ++k) helpers.emplace_back(piece, k);
  } catch (const std::system_error&) {
    // No thread to be had: the pieces left run here.
    for (size_t k = helpers.size() + 1; k < pieces; ++k) piece(k);
  }
  piece(0);
  for (std::thread& t : helpers) t.join();
  done = 0;
  for (size_t k = 0; k < pieces; ++k) {
    if (err[k]) return err[k];
    done += got[k];
    if (got[k] < n * (k + 1) / pieces - n * k / pieces) break;
  }
  return 0;
}

int readSpan(Unit* u, int64_t rec, void* data, size_t bytes) {
  off_t off;
  int ios = directOffset(u, rec, off);
  if (ios) return ios;
  size_t done;
  int err = readAllShared(u->fd, static_cast<char*>(data), bytes, off, done);
  if (err) return failUnit(IOS_IOERR, u->number, "read of record " + std::to_string(rec) +
                                                     " failed: " + sysText(err));
  if (done < bytes)
    return failUnit(IOS_PASTEND, u->number,
                    "record " + std::to_string(rec) + " lies beyond the end of the file");
  return IOS_OK;
}

class UnitSink final : public RecordSink {
 public:
  explicit UnitSink(Unit* u) : u_(u) {}
  int put(std::string_view rec, bool advance) override { return writeLine(u_, rec, advance); }

 private:
  Unit* u_;
};

class UnitSource final : public RecordSource {
 public:
  explicit UnitSource(Unit* u) : u_(u) {}
  int next(std::string_view& rec) override { return readLine(u_, rec); }

 private:
  Unit* u_;
};

}  // namespace

const std::string& unitLastError() { return g_lastError; }

int unitOpen(int unit, const OpenRequest& req) {
  int ios = checkUnit(unit);
  if (ios) return ios;
  g_lastError.clear();
  if (req.access == FileAccess::Direct && req.recl < 1)
    return failUnit(IOS_BADRECL, unit, "direct access needs a record length of 1 or more");
  if (req.access == FileAccess::Direct && req.form == FileForm::Formatted)
    return failUnit(IOS_WRONGFORM, unit, "formatted direct access is not supported");
  std::string name(trimName(req.file));
  bool scratch = req.status == FileStatus::Scratch;
  if (!scratch && name.empty()) return failUnit(IOS_BADNAME, unit, "no file name");

  if (g_units[unit] && !g_units[unit]->standard) {
    if ((ios = closeUnit(g_units[unit], CloseDisp::Default))) return ios;
  }

  int fd;
  if (scratch) {
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/unitio.XXXXXX";
    fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return failUnit(IOS_OPENFAIL, unit, "cannot create a scratch file in \"" +
                                                        tmpl.substr(0, tmpl.size() - 14) +
                                                        "\": " + sysText(errno));
    ::unlink(tmpl.c_str());  // gone at the close, and at a crash
    name.clear();
  } else {
    struct stat st;
    if (::stat(name.c_str(), &st) == 0) {
      for (int i = 0; i <= g_top; ++i) {
        Unit* o = g_units[i];
        if (o && !o->standard && i != unit && o->fd >= 0 && o->dev == st.st_dev && o->ino == st.st_ino)
          return failUnit(IOS_INUSE, unit, "\"" + name + "\" is connected to unit " + std::to_string(i));
      }
    }
    int flags = (req.readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (req.status == FileStatus::New) flags |= O_CREAT | O_EXCL;
    if (req.status == FileStatus::Unknown) flags |= O_CREAT;
    fd = ::open(name.c_str(), flags, 0666);
    if (fd < 0) {
      int err = errno;
      if (err == ENOENT && req.status == FileStatus::Old)
        return failUnit(IOS_NOTFOUND, unit, "file \"" + name + "\" not found");
      if (err == EEXIST) return failUnit(IOS_EXISTS, unit, "file \"" + name + "\" exists already");
      return failUnit(IOS_OPENFAIL, unit, "cannot open \"" + name + "\": " + sysText(err));
    }
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return failUnit(IOS_OPENFAIL, unit, "\"" + name + "\" is not a file");
  }

  auto u = std::make_unique<Unit>();
  u->number = unit;
  u->name = name;
  u->canonical = scratch ? std::string() : canonicalOf(name);
  u->form = req.form;
  u->access = req.access;
  u->recl = req.access == FileAccess::Direct ? req.recl : 0;
  u->readOnly = req.readOnly;
  u->scratch = scratch;
  u->fd = fd;
  u->dev = st.st_dev;
  u->ino = st.st_ino;
  if (req.access == FileAccess::Sequential && req.form == FileForm::Formatted && req.readOnly) {
    u->raw = true;
    u->rcap = kFormattedBuffer;
    u->rbuf.reset(new char[u->rcap]);
    if (req.append) rawSeek(u.get(), st.st_size);
    if (req.append) u->lines = -1;
  } else if (req.access == FileAccess::Sequential) {
    u->fp = fdopen(fd, req.readOnly ? "r" : "r+");
    if (!u->fp) {
      int err = errno;
      ::close(fd);
      return failUnit(IOS_OPENFAIL, unit, "cannot open \"" + name + "\": " + sysText(err));
    }
    size_t size = req.form == FileForm::Formatted ? kFormattedBuffer : kUnformattedBuffer;
    u->iobuf.reset(new char[size]);
    setvbuf(u->fp, u->iobuf.get(), _IOFBF, size);
    if (req.append) {
      fseeko(u->fp, 0, SEEK_END);
      u->lines = -1;
    }
  }
  Unit* old = g_units[unit];
  g_units[unit] = u.release();
  if (unit > g_top) g_top = unit;
  delete old;  // a standard stream that the file replaces
  return IOS_OK;
}

int unitClose(int unit, CloseDisp disp) {
  int ios = checkUnit(unit);
  if (ios) return ios;
  Unit* u = g_units[unit];
  if (!u) return IOS_OK;
  return closeUnit(u, disp);
}

void unitSetReadThreads(int threads) { g_readThreads = std::max(threads, 1); }

void unitCloseAll() {
  ensureInit();
  for (int i = 0; i <= g_top; ++i)
    if (g_units[i]) closeUnit(g_units[i], CloseDisp::Default);
}

int unitInquire(int unit, UnitInfo& info) {
  info = UnitInfo{};
  if (unit < 0 || unit > kMaxUnit) return IOS_OK;
  ensureInit();
  info.exists = true;
  Unit* u = g_units[unit];
  if (!u) return IOS_OK;
  info.opened = true;
  info.name = u->name;
  info.canonical = u->canonical;
  info.form = u->form;
  info.access = u->access;
  info.recl = u->recl;
  info.readOnly = u->readOnly;
  info.scratch = u->scratch;
  return IOS_OK;
}

int fileInquire(std::string_view file, FileInfo& info) {
  info = FileInfo{};
  std::string name(trimName(file));
  if (name.empty()) return fail(IOS_BADNAME, "inquire without a file name");
  ensureInit();
  struct stat st;
  info.exists = ::stat(name.c_str(), &st) == 0;
  std::string canon = info.exists ? std::string() : canonicalOf(name);
  for (int i = 0; i <= g_top; ++i) {
    Unit* u = g_units[i];
    if (!u || u->standard || u->scratch) continue;
    bool same = info.exists ? (u->dev == st.st_dev && u->ino == st.st_ino)
                            : (!canon.empty() && canon == u->canonical);
    if (same) {
      info.opened = true;
      info.unit = i;
      break;
    }
  }
  return IOS_OK;
}

int unitRewind(int unit) {
  Unit* u;
  int ios = getUnit(unit, u);
  if (ios) return ios;
  if (u->access == FileAccess::Direct) return IOS_OK;
  if (u->standard) return failUnit(IOS_IOERR, unit, "rewind on a standard stream");
  if (u->raw) {
    rawSeek(u, 0);
  } else if (fseeko(u->fp, 0, SEEK_SET) != 0)
    return failUnit(IOS_IOERR, unit, "rewind failed: " + sysText(errno));
  u->writing = u->reading = u->atEnd = false;
  u->truncate = true;
  u->lines = 0;
  return IOS_OK;
}

int unitBackspace(int unit) {
  Unit* u;
  int ios = getUnit(unit, u);
  if (ios) return ios;
  if (u->access == FileAccess::Direct)
    return failUnit(IOS_WRONGACCESS, unit, "backspace on a direct-access unit");
  if (u->standard) return failUnit(IOS_IOERR, unit, "backspace on a standard stream");
  if (u->atEnd) {  // over the end of file only
    u->atEnd = false;
    u->reading = false;
    u->truncate = true;
    return IOS_OK;
  }
  if (u->writing && fflush(u->fp) != 0)
    return failUnit(IOS_IOERR, unit, "flush failed: " + sysText(errno));
  off_t pos = u->raw ? rawTell(u) : ftello(u->fp);
  if (pos < 0) return failUnit(IOS_IOERR, unit, "position unknown: " + sysText(errno));
  off_t start = 0;
  if (pos > 0) {
    if (u->form == FileForm::Formatted) {
      if ((ios = previousLineStart(u, pos, start))) return ios;
    } else {
      uint32_t len;
      if (pos < 8 || pread(u->fd, &len, 4, pos - 4) != 4 || static_cast<off_t>(len) + 8 > pos)
        return failUnit(IOS_FRAME, unit, "backspace: damaged record frame");
      start = pos - 8 - static_cast<off_t>(len);
    }
  }
  if (u->raw) {
    rawSeek(u, start);
  } else if (fseeko(u->fp, start, SEEK_SET) != 0) {
    return failUnit(IOS_IOERR, unit, "seek failed: " + sysText(errno));
  }
  u->writing = u->reading = false;
  u->truncate = true;
  if (u->lines > 0) --u->lines;
  return IOS_OK;
}

int unitAppend(int unit) {
  Unit* u;
  int ios = getUnit(unit, u);
  if (ios) return ios;
  if (u->access == FileAccess::Direct || u->standard) return IOS_OK;
  if (u->raw) {
    struct stat st;
    if (fstat(u->fd, &st) != 0) return failUnit(IOS_IOERR, unit, "stat failed: " + sysText(errno));
    rawSeek(u, st.st_size);
  } else if (fseeko(u->fp, 0, SEEK_END) != 0)
    return failUnit(IOS_IOERR, unit, "seek failed: " + sysText(errno));
  u->writing = u->reading = u->atEnd = false;
  u->truncate = false;
  u->lines = -1;
  return IOS_OK;
}

int unitFlush(int unit) {
  Unit* u;
  int ios = getUnit(unit, u);
  if (ios) return ios;
  if (u->fp && fflush(u->fp) != 0) return failUnit(IOS_IOERR, unit, "flush failed: " + sysText(errno));
  return IOS_OK;
}

int unitReadLine(int unit, std::string_view& rec) {
  Unit* u;
  int ios = getSequential(unit, FileForm::Formatted, u);
  if (ios) return ios;
  return readLine(u, rec);
}

int unitWriteLine(int unit, std::string_view rec, bool advance) {
  Unit* u;
  int ios = getSequential(unit, FileForm::Formatted, u);
  if (ios) return ios;
  return writeLine(u, rec, advance);
}

int unitWriteUnf(int unit, const void* data, size_t bytes) {
  Unit* u;
  int ios = getSequential(unit, FileForm::Unformatted, u);
  if (ios) return ios;
  if (bytes > 0x7fffffffu) return failUnit(IOS_RECTOOLONG, unit, "unformatted record over 2 GiB");
  if ((ios = toWrite(u))) return ios;
  uint32_t len = static_cast<uint32_t>(bytes);
  if ((ios = putBytes(u, &len, 4)) || (ios = putBytes(u, data, bytes)) || (ios = putBytes(u, &len, 4)))
    return ios;
  return IOS_OK;
}

int unitReadUnf(int unit, void* data, size_t bytes, size_t* got) {
  Unit* u;
  int ios = getSequential(unit, FileForm::Unformatted, u);
  if (ios) return ios;
  toRead(u);
  if (u->atEnd) return fail(IOS_END, "");
  u->reading = true;
  uint32_t len, tail;
  size_t n = fread(&len, 1, 4, u->fp);
  if (n == 0 && feof(u->fp)) {
    clearerr(u->fp);
    u->atEnd = true;
    return fail(IOS_END, "");
  }
  if (n != 4) return failUnit(IOS_FRAME, unit, "damaged record frame");
  if (got) *got = len;
  size_t take = bytes < len ? bytes : len;
  if (take && fread(data, 1, take, u->fp) != take)
    return failUnit(IOS_FRAME, unit, "record shorter than its frame");
  if (len > take && fseeko(u->fp, static_cast<off_t>(len - take), SEEK_CUR) != 0)
    return failUnit(IOS_FRAME, unit, "record shorter than its frame");
  if (fread(&tail, 1, 4, u->fp) != 4 || tail != len)
    return failUnit(IOS_FRAME, unit, "damaged record frame");
  if (len < bytes)
    return failUnit(IOS_SHORTREC, unit, "record of " + std::to_string(len) + " bytes, " +
                                            std::to_string(bytes) + " asked for");
  return IOS_OK;
}

int unitWriteDirect(int unit, int64_t rec, const void* data, size_t bytes) {
  Unit* u;
  int ios = getDirect(unit, u);
  if (ios) return ios;
  if (static_cast<int64_t>(bytes) > u->recBytes())
    return failUnit(IOS_RECTOOLONG, unit, std::to_string(bytes) + " bytes for a record of " +
                                              std::to_string(u->recBytes()));
  return writeSpan(u, rec, data, bytes);
}

int unitReadDirect(int unit, int64_t rec, void* data, size_t bytes) {
  Unit* u;
  int ios = getDirect(unit, u);
  if (ios) return ios;
  if (static_cast<int64_t>(bytes) > u->recBytes())
    return failUnit(IOS_RECTOOLONG, unit, std::to_string(bytes) + " bytes from a record of " +
                                              std::to_string(u->recBytes()));
  return readSpan(u, rec, data, bytes);
}

int unitWriteDirectSpan(int unit, int64_t rec, const void* data, size_t bytes) {
  Unit* u;
  int ios = getDirect(unit, u);
  if (ios) return ios;
  return writeSpan(u, rec, data, bytes);
}

int unitReadDirectSpan(int unit, int64_t rec, void* data, size_t bytes) {
  Unit* u;
  int ios = getDirect(unit, u);
  if (ios) return ios;
  return readSpan(u, rec, data, bytes);
}

namespace {

// The offset of byte `offset` of the span from record rec on.
int spanOffset(Unit* u, int64_t rec, uint64_t offset, size_t bytes, off_t& off) {
  int ios = directOffset(u, rec, off);
  if (ios) return ios;
  const uint64_t room = static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(off);
  if (offset > room || bytes > room - offset)
    return failUnit(IOS_BADREC, u->number, "record beyond the largest file offset");
  off += static_cast<off_t>(offset);
  return IOS_OK;
}

}  // namespace

int unitWriteDirectAt(int unit, int64_t rec, uint64_t offset, const void* data, size_t bytes) {
  Unit* u;
  off_t off;
  int ios = getDirect(unit, u);
  if (ios) return ios;
  if (u->readOnly) return failUnit(IOS_READONLY, u->number, "opened for reading only");
  if ((ios = spanOffset(u, rec, offset, bytes, off))) return ios;
  if (bytes == 0) return IOS_OK;
  if (int err = writePadded(u->fd, static_cast<const char*>(data), bytes, 0, off))
    return failUnit(IOS_IOERR, u->number, "write into record " + std::to_string(rec) +
                                               " failed: " + sysText(err));
  forgetHoles(u->holes, off, off + static_cast<off_t>(bytes));
  return IOS_OK;
}

int unitReadDirectAt(int unit, int64_t rec, uint64_t offset, void* data, size_t bytes) {
  Unit* u;
  off_t off;
  int ios = getDirect(unit, u);
  if (ios) return ios;
  if ((ios = spanOffset(u, rec, offset, bytes, off))) return ios;
  size_t done;
  if (int err = readAll(u->fd, static_cast<char*>(data), bytes, off, done))
    return failUnit(IOS_IOERR, u->number, "read of record " + std::to_string(rec) +
                                              " failed: " + sysText(err));
  if (done < bytes)
    return failUnit(IOS_PASTEND, u->number,
                    "record " + std::to_string(rec) + " lies beyond the end of the file");
  return IOS_OK;
}

namespace detail {

int writeUnit(int unit, const EditList& fmt, const Item* items, int n, bool advance) {
  Unit* u;
  int ios = getSequential(unit, FileForm::Formatted, u);
  if (ios) return ios;
  if (!fmt.ok()) return fail(IOS_BADFORMAT, fmt.error());
  UnitSink sink(u);
  int nrec = 0;
  ios = formatWrite(fmt, items, n, sink, advance, &nrec);
  setLastRecords(nrec);
  if (ios == IOS_TYPE) failUnit(ios, unit, "item does not match its edit descriptor in \"" + fmt.text() + "\"");
  return ios;
}

int readUnit(int unit, const EditList& fmt, const Item* items, int n) {
  Unit* u;
  int ios = getSequential(unit, FileForm::Formatted, u);
  if (ios) return ios;
  if (!fmt.ok()) return fail(IOS_BADFORMAT, fmt.error());
  UnitSource src(u);
  g_lastError.clear();
  int nrec = 0;
  ios = formatRead(fmt, items, n, src, &nrec);
  setLastRecords(nrec);
  if (ios > 0 && g_lastError.empty())
    failUnit(ios, unit, std::string(ioStatText(ios)) + " in record read with \"" + fmt.text() + "\"");
  return ios;
}

}  // namespace detail

}  // namespace unitio

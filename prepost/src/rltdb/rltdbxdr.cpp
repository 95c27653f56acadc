// XDR encoding primitives of the results database.
#include "rltdb/rltdbxdr.h"

#include <sys/types.h>

#include <cerrno>

namespace {

bool hyperItem(XDR* x, int64_t* v) {
  if (x->x_op == XDR_ENCODE) {
    const uint64_t u = static_cast<uint64_t>(*v);
    int hi = static_cast<int>(static_cast<uint32_t>(u >> 32));
    int lo = static_cast<int>(static_cast<uint32_t>(u));
    return xdr_int(x, &hi) && xdr_int(x, &lo);
  }
  if (x->x_op == XDR_DECODE) {
    int hi = 0;
    int lo = 0;
    if (!xdr_int(x, &hi) || !xdr_int(x, &lo)) return false;
    *v = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) |
                              static_cast<uint32_t>(lo));
    return true;
  }
  return true;
}

// One item of the given kind at index i; false when it cannot be encoded or decoded.
bool item(XDR* x, int kind, void* items, int i) {
  switch (kind) {
    case RLT_XDR_FLOAT:
      return xdr_float(x, static_cast<float*>(items) + i);
    case RLT_XDR_INT64:
      return hyperItem(x, static_cast<int64_t*>(items) + i);
    case RLT_XDR_INT:
      return xdr_int(x, static_cast<int*>(items) + i);
    case RLT_XDR_CHAR:
      return xdr_char(x, static_cast<char*>(items) + i);
  }
  return false;
}

bool validKind(int kind) { return kind >= RLT_XDR_FLOAT && kind <= RLT_XDR_CHAR; }

// Keeps the reason of the stream's first failure (the standard I/O calls set errno).
void noteFailure(RltXdrStream* s) {
  if (!s->error) s->error = errno ? errno : EIO;
}

}  // namespace

void rltXdrCreate(RltXdrStream* s, FILE* file) {
  s->file = file;
  s->error = 0;
  xdrstdio_create(&s->xdr, file, XDR_ENCODE);
}

void rltXdrDestroy(RltXdrStream* s) {
  if (!s->file) return;
  xdr_destroy(&s->xdr);
  s->file = nullptr;
}

int rltXdrWriteArray(RltXdrStream* s, int count, int kind, const void* items) {
  if (!s || !s->file || !items || count <= 0) return RLT_FAIL;
  // An unknown kind is a caller's error, not a successful write of nothing.
  if (!validKind(kind)) return RLT_FAIL;
  s->xdr.x_op = XDR_ENCODE;
  // Encoding only reads the items; the XDR routines take non-const pointers.
  void* p = const_cast<void*>(items);
  errno = 0;
  for (int i = 0; i < count; ++i) {
    if (!item(&s->xdr, kind, p, i)) {
      noteFailure(s);
      return RLT_FAIL;
    }
  }
  return RLT_OK;
}

int rltXdrReadArray(RltXdrStream* s, int count, int kind, void* items) {
  if (!s || !s->file || !items || count <= 0) return RLT_FAIL;
  if (!validKind(kind)) return RLT_FAIL;
  s->xdr.x_op = XDR_DECODE;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    if (!item(&s->xdr, kind, items, i)) ok = false;
  }
  return ok ? RLT_OK : RLT_FAIL;
}

bool rltXdrHyper(RltXdrStream* s, int64_t* value) {
  if (!s || !s->file || !value) return false;
  return hyperItem(&s->xdr, value);
}

int rltXdrSeek(RltXdrStream* s, int64_t offset, int origin) {
  if (!s || !s->file) return RLT_FAIL;
  int whence;
  switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return RLT_FAIL;
  }
  // A seek first writes out what is buffered: its failure may be a failed write.
  errno = 0;
  if (fseeko(s->file, static_cast<off_t>(offset), whence) == 0) return RLT_OK;
  noteFailure(s);
  return RLT_FAIL;
}

int64_t rltXdrTell(RltXdrStream* s) {
  if (!s || !s->file) return -1;
  return static_cast<int64_t>(ftello(s->file));
}

int64_t rltXdrFileLength(RltXdrStream* s) {
  if (!s || !s->file) return -1;
  const off_t here = ftello(s->file);
  if (here < 0 || fseeko(s->file, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(s->file);
  if (fseeko(s->file, here, SEEK_SET) != 0) return -1;
  return static_cast<int64_t>(end);
}

bool rltXdrFits(RltXdrStream* s, int64_t count, int itemBytes) {
  if (count < 0) return false;
  const int64_t here = rltXdrTell(s);
  const int64_t end = rltXdrFileLength(s);
  if (here < 0 || end < 0 || here > end) return false;
  return count <= (end - here) / itemBytes;
}

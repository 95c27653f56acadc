// Token stream: form detection, input windows, decompression, scrambles and the binary reader.
#include <zlib.h>

#include <algorithm>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "shell/vekerror.h"
#include "shell/vekmem.h"
#include "shell/vekpaths.h"
#include "shell/vekstream.h"
#include "vekstream_impl.h"

// Stored 256-byte permutation that starts every keystream (forms 4, 7 and 8). It is part of the
// file format: a stream written by one build is read by every other, so it never changes.
const uint8_t kVekKeystreamTable[256] = {
    0xA5, 0x70, 0x58, 0xBD, 0x95, 0xA6, 0x49, 0xE7, 0xEC, 0x7A, 0x91, 0x9A, 0xB2, 0xD2, 0x61, 0xC9,
    0xDB, 0x99, 0xFC, 0x71, 0x54, 0xC8, 0x02, 0x8B, 0x5F, 0xFD, 0x40, 0x36, 0x47, 0x26, 0xE2, 0x87,
    0x51, 0x6F, 0x84, 0xC7, 0x0E, 0xAC, 0xA2, 0xBE, 0xEB, 0x8E, 0xC1, 0xEA, 0xAF, 0xBB, 0x45, 0xBF,
    0xDA, 0x43, 0x90, 0x29, 0xBC, 0x0D, 0x2E, 0x1F, 0x32, 0x52, 0xA8, 0x4C, 0x60, 0x76, 0x57, 0x69,
    0xDC, 0xEF, 0xB7, 0xCD, 0x4B, 0x68, 0x7C, 0xCC, 0x73, 0x6A, 0xC3, 0xF2, 0x2A, 0xC6, 0x44, 0x2F,
    0x8A, 0xF9, 0x67, 0x9C, 0x1A, 0x53, 0x9D, 0x42, 0xF5, 0x4E, 0xA3, 0x1B, 0xE0, 0xB8, 0x86, 0xC2,
    0x7B, 0x0A, 0x78, 0xA7, 0x63, 0x10, 0x7E, 0x41, 0x05, 0x11, 0x14, 0xB1, 0xAE, 0x0B, 0x77, 0x5D,
    0xAA, 0xB9, 0x66, 0xD4, 0xB3, 0x3A, 0xFB, 0xE5, 0x98, 0x85, 0xE6, 0x5B, 0x8D, 0x01, 0xFF, 0x4F,
    0x39, 0xAD, 0xCF, 0x23, 0x30, 0x46, 0xDE, 0x3C, 0x08, 0x79, 0xD7, 0x5A, 0x65, 0x24, 0x64, 0x5C,
    0xFE, 0xF3, 0x31, 0xC4, 0x18, 0xF7, 0x13, 0xCB, 0x59, 0xA9, 0x6D, 0x1C, 0x3E, 0x2C, 0x25, 0xF4,
    0x82, 0x74, 0xC0, 0x3B, 0x07, 0xD8, 0x9E, 0x1E, 0x83, 0x16, 0xB0, 0x06, 0x1D, 0xD0, 0x93, 0xAB,
    0x92, 0x80, 0x22, 0x38, 0xE3, 0x75, 0xED, 0x72, 0xCA, 0xF1, 0x4D, 0x28, 0x35, 0x62, 0x81, 0x8C,
    0x7F, 0x21, 0xD9, 0x20, 0x6B, 0xE1, 0xD6, 0xE4, 0xB5, 0xB6, 0xBA, 0x37, 0x27, 0x12, 0xF8, 0x19,
    0xD1, 0x50, 0x04, 0xA0, 0xFA, 0x15, 0x9F, 0xB4, 0x56, 0xA1, 0x6C, 0x2D, 0xEE, 0x55, 0x88, 0xD3,
    0xA4, 0x03, 0x3F, 0xDD, 0x09, 0x8F, 0xF0, 0x0C, 0x7D, 0xCE, 0x4A, 0x97, 0x9B, 0x3D, 0x33, 0x48,
    0xF6, 0xE8, 0x00, 0xC5, 0xD5, 0x2B, 0x94, 0xDF, 0x34, 0x17, 0x0F, 0x96, 0x6E, 0xE9, 0x5E, 0x89,
};

// Magics. Form 2's is fixed by existing files; those of forms 3, 4, 6, 7 and 8 are ours and, like
// the table above, never change: the family prefix 12 39 3E 31 42 49, a zero byte, the form
// number, and for the compressed forms two more bytes 08 00 (written, not compared).
const VekFormInfo kVekForms[9] = {
    {0, {0}, nullptr, nullptr},
    {0, {0}, vekTextRead, vekTextWrite},
    {8, {0x12, 0x39, 0x3E, 0x31, 0x42, 0x49, 0x00, 0x02}, vekBinaryRead, vekBinaryWrite},
    {8, {0x12, 0x39, 0x3E, 0x31, 0x42, 0x49, 0x00, 0x03}, vekBinaryRead, vekBinaryWrite},
    {8, {0x12, 0x39, 0x3E, 0x31, 0x42, 0x49, 0x00, 0x04}, vekBinaryRead, vekBinaryWrite},
    {10, {0x1F, 0x8B}, vekTextRead, vekTextWrite},
    {10, {0x12, 0x39, 0x3E, 0x31, 0x42, 0x49, 0x00, 0x06, 0x08, 0x00}, vekTextRead, vekTextWrite},
    {10, {0x12, 0x39, 0x3E, 0x31, 0x42, 0x49, 0x00, 0x07, 0x08, 0x00}, vekTextRead, vekTextWrite},
    {10, {0x12, 0x39, 0x3E, 0x31, 0x42, 0x49, 0x00, 0x08, 0x08, 0x00}, vekBinaryRead,
     vekBinaryWrite},
};

// Copies the stored table because vekScrambleBytes swaps entries as it goes. A stream must start
// from this state exactly once: starting over midway would put the keystream out of step with the
// bytes.
void vekKeystreamInit(VekKeystream* ks) {
  ks->i = 0;
  ks->j = 0;
  std::memcpy(ks->table, kVekKeystreamTable, sizeof ks->table);
}

// Works in place. The keystream case needs a non-null ks and leaves its position there, so data
// may be handed over in pieces of any size as long as the order is kept and no byte is passed
// twice. With kScrambleNone neither p nor ks is touched, so ks may be null.
void vekScrambleBytes(VekScramble how, VekKeystream* ks, uint8_t* p, size_t n) {
  if (how == kScrambleXor) {
    for (size_t k = 0; k < n; ++k) p[k] ^= kVekXorByte;
  } else if (how == kScrambleKeystream) {
    uint8_t i = ks->i, j = ks->j;
    uint8_t* S = ks->table;
    for (size_t k = 0; k < n; ++k) {
      i = static_cast<uint8_t>(i + 1);
      // The casts keep both indices within the 256 entries by wrapping: j = 200 plus an entry of
      // 100 gives 300, stored as 44.
      j = static_cast<uint8_t>(j + S[i]);
      const uint8_t t = S[i];
      S[i] = S[j];
      S[j] = t;
      p[k] ^= S[static_cast<uint8_t>(S[i] + S[j])];
    }
    ks->i = i;
    ks->j = j;
  }
}

int vekStreamFail(VekStream* s, int code) {
  // Later failures are often consequences of the first, so only the first code is kept. The fixed
  // result lets callers write "return vekStreamFail(...)".
  if (s->error == VekERR_NONE) s->error = code;
  return kVekReadFail;
}

namespace {

constexpr uint32_t kFlagWindow = 1u;
constexpr uint32_t kFlagWriter = 1u << 5;

// Pool memory with the constructor run in it, so the member initialisers of T take effect. Gives
// null when memory runs out; pair it with poolDelete, which runs the destructor before freeing.
template <class T>
T* poolNew() {
  void* p = vekMalloc(sizeof(T));
  return p ? new (p) T() : nullptr;
}

template <class T>
void poolDelete(T* p) {
  if (!p) return;
  p->~T();
  vekFree(p);
}

// ---- compressed input ----

// Reads up to 4096 bytes of a compressed stream's file into its input buffer.
int VekFileRefill(void* source, unsigned char** buffer, size_t* count) {
  FILE* f = static_cast<FILE*>(source);
  const size_t n = std::fread(*buffer, 1, kVekChunk, f);
  *count = n;
  return n == 0 ? 1 : 0;
}

// Asks the read callback for the next buffer; 1 delivered, 0 end, -1 failure.
int nextSourceBuffer(VekStream* s, const unsigned char** buf, size_t* count) {
  if (s->sourceEnded || !s->read) {
    s->sourceEnded = true;
    return 0;
  }
  unsigned char* b = s->inbuf;
  size_t n = 0;
  // VekFileRefill needs the FILE, while a caller's own callback is given the stream name.
  void* source = s->zfile ? static_cast<void*>(s->zfile) : static_cast<void*>(s->name);
  if (s->read(source, &b, &n) != 0 || !b || n == 0) {
    s->sourceEnded = true;
    if (s->zfile && std::ferror(s->zfile)) return vekStreamFail(s, VekERR_READ);
    return 0;
  }
  *buf = b;
  *count = n;
  return 1;
}

// Hands the decompressor its next input: descrambled compressed bytes. 1, 0 end, -1 failure.
int feedCompressed(VekStream* s) {
  if (s->rawPos == s->rawEnd) {
    const unsigned char* b = nullptr;
    size_t n = 0;
    const int r = nextSourceBuffer(s, &b, &n);
    if (r <= 0) return r;
    s->rawPos = b;
    s->rawEnd = b + n;
  }
  // Without a scramble the whole remainder goes to zlib in place. With one it goes in pieces of at
  // most kVekChunk: a 10000-byte buffer takes three calls, of 4096, 4096 and 1808 bytes.
  size_t n = static_cast<size_t>(s->rawEnd - s->rawPos);
  if (s->rawScramble == kScrambleNone) {
    s->zs->next_in = const_cast<Bytef*>(s->rawPos);
  } else {
    // Descramble into our own input buffer: the caller's buffers are never written.
    n = std::min(n, kVekChunk);
    // A refill from a file already sits in inbuf and is descrambled where it is.
    if (s->rawPos != s->inbuf) std::memmove(s->inbuf, s->rawPos, n);
    vekScrambleBytes(s->rawScramble, s->keys, s->inbuf, n);
    s->zs->next_in = s->inbuf;
  }
  s->zs->avail_in = static_cast<uInt>(n);
  // Advancing past what was handed over also guarantees that each byte is descrambled once, which
  // the keystream depends on.
  s->rawPos += n;
  return 1;
}

// One byte of the compressed input after the decompressor's end (the trailer).
int trailerByte(VekStream* s, uint8_t* b) {
  while (s->zs->avail_in == 0) {
    const int r = feedCompressed(s);
    if (r <= 0) return r;
  }
  *b = *s->zs->next_in++;
  --s->zs->avail_in;
  return 1;
}

// Reads and checks the CRC-32 and length that follow the compressed data.
int checkTrailer(VekStream* s) {
  uint8_t t[8];
  for (uint8_t& b : t) {
    const int r = trailerByte(s, &b);
    if (r < 0) return r;
    if (r == 0) return vekStreamFail(s, VekERR_TRUNCATED);
  }
  const uint32_t crc = t[0] | t[1] << 8 | t[2] << 16 | static_cast<uint32_t>(t[3]) << 24;
  const uint32_t size = t[4] | t[5] << 8 | t[6] << 16 | static_cast<uint32_t>(t[7]) << 24;
  if (crc != s->check || size != s->outSize) return vekStreamFail(s, VekERR_CHECK);
  return 1;
}

// May be called repeatedly, since zRunning guards inflateEnd. It releases zlib's internal state
// but leaves next_in and avail_in alone, and checkTrailer still reads from those.
void endDecompressor(VekStream* s) {
  if (s->zRunning) {
    inflateEnd(s->zs);
    s->zRunning = false;
  }
}

// Inflates until the window is full or the compressed data ends, then publishes the window. Gives
// 1 with at least one byte, 0 at the end and -1 on failure. Each failure path stops the
// decompressor, and the recorded error keeps vekStreamFill from coming back here.
int fillCompressed(VekStream* s) {
  if (s->zEnded) return 0;
  z_stream* zs = s->zs;
  zs->next_out = s->window;
  zs->avail_out = static_cast<uInt>(kVekChunk);
  bool ended = false;
  while (zs->avail_out > 0) {
    if (zs->avail_in == 0) {
      const int r = feedCompressed(s);
      if (r < 0) {
        endDecompressor(s);
        return r;
      }
      // The source ran out before inflate saw its end marker, so this is a cut-off stream and not
      // a normal end.
      if (r == 0) {
        endDecompressor(s);
        return vekStreamFail(s, VekERR_TRUNCATED);
      }
    }
    const int z = inflate(zs, Z_NO_FLUSH);
    if (z == Z_STREAM_END) {
      ended = true;
      break;
    }
    // Z_BUF_ERROR with no input left only means that inflate could make no progress; the loop then
    // fetches more. Any other result ends the stream.
    if (z != Z_OK && !(z == Z_BUF_ERROR && zs->avail_in == 0)) {
      endDecompressor(s);
      return vekStreamFail(s, z == Z_MEM_ERROR ? VekERR_MEMORY : VekERR_INFLATE);
    }
  }
  // With 1096 bytes of space left, 4096 - 1096 = 3000 bytes were produced. The checksum and the
  // size must take in these bytes before checkTrailer compares them.
  const size_t produced = kVekChunk - zs->avail_out;
  s->check = static_cast<uint32_t>(crc32(s->check, s->window, static_cast<uInt>(produced)));
  s->outSize += static_cast<uint32_t>(produced);
  // The trailer is checked before the last window is handed out, so a mismatch withholds that
  // window. Earlier windows have already been delivered by then.
  if (ended) {
    endDecompressor(s);
    s->zEnded = true;
    const int r = checkTrailer(s);
    if (r < 0) return r;
  }
  // Happens when the data ended exactly at the previous window's edge, or was empty: nothing is
  // left to serve, and the trailer has been checked.
  if (produced == 0) return 0;
  s->winPos = s->window;
  s->winEnd = s->window + produced;
  return 1;
}

// ---- uncompressed input ----

// Text file input: carriage-return line-feed pairs read as line feeds (the text-mode
// translation of the files' home platform), also across chunk ends.
size_t translateLineEnds(VekStream* s, unsigned char* w, size_t n) {
  // Up to the first carriage return every byte stays where it is.
  const void* first = n ? std::memchr(w, '\r', n) : nullptr;
  size_t out = first ? static_cast<size_t>(static_cast<const unsigned char*>(first) - w) : n;
  // Compacts in place; out never passes k, so no unread byte is overwritten. For "a\r\nb" the
  // carriage return is skipped and 3 is returned. A carriage return without a line feed after it
  // is kept.
  for (size_t k = out; k < n; ++k) {
    const unsigned char c = w[k];
    if (c == '\r' && k + 1 < n && w[k + 1] == '\n') continue;
    w[out++] = c;
  }
  // The last byte's partner may still be in the file, so one character is peeked. A line feed is
  // taken and merged into this byte; anything else is pushed back for the next read. This needs
  // the file position to be right behind the bytes in w.
  if (out > 0 && w[out - 1] == '\r') {
    const int c = std::getc(s->file);
    if (c == '\n') {
      w[out - 1] = '\n';
    } else if (c != EOF) {
      std::ungetc(c, s->file);
    }
  }
  return out;
}

// Only the text form has its line ends translated; in the binary forms the pair 0D 0A may be
// ordinary data and has to pass unchanged.
int fillFile(VekStream* s) {
  for (;;) {
    size_t n = std::fread(s->window, 1, kVekWindow, s->file);
    if (n == 0) {
      s->sourceEnded = true;
      return std::ferror(s->file) ? vekStreamFail(s, VekERR_READ) : 0;
    }
    if (s->form == VekFORM_TEXT) n = translateLineEnds(s, s->window, n);
    if (n == 0) continue;
    s->winPos = s->window;
    s->winEnd = s->window + n;
    return 1;
  }
}

// Serves the caller's memory in place and in one piece, without copying or line-end translation,
// so it has to stay valid while tokens are read. After that each window is a buffer from the read
// callback, or the end if there is none.
int fillMemory(VekStream* s) {
  if (s->memPos < s->memEnd) {
    s->winPos = s->memPos;
    s->winEnd = s->memEnd;
    s->memPos = s->memEnd;
    return 1;
  }
  const unsigned char* b = nullptr;
  size_t n = 0;
  const int r = nextSourceBuffer(s, &b, &n);
  if (r <= 0) return r;
  s->winPos = b;
  s->winEnd = b + n;
  return 1;
}

// ---- detection ----

// One byte of the input during detection; counted so that it can be given back.
struct Detect {
  uint8_t head[16];
  int consumed = 0;  // bytes taken from the input
  int held = 0;      // of them kept in head (the first 16)
};

// Takes bytes straight from the file or the memory range, before any window exists. head stops at
// 16 bytes while consumed goes on counting, because a gzip header with a file name can be longer
// than head.
bool detGet(VekStream* s, Detect* d, uint8_t* b) {
  if (!s->fromMemory) {
    const int c = std::getc(s->file);
    if (c == EOF) return false;
    *b = static_cast<uint8_t>(c);
  } else {
    while (s->memPos == s->memEnd) {
      const unsigned char* buf = nullptr;
      size_t n = 0;
      if (nextSourceBuffer(s, &buf, &n) <= 0) return false;
      s->memPos = buf;
      s->memEnd = buf + n;
    }
    *b = *s->memPos++;
  }
  if (d->held < static_cast<int>(sizeof d->head)) d->head[d->held++] = *b;
  ++d->consumed;
  return true;
}

int detRead(VekStream* s, Detect* d, int n) {
  int got = 0;
  uint8_t b;
  while (got < n && detGet(s, d, &b)) ++got;
  return got;
}

// A gzip file is recognised by its first two bytes, as the following ones vary from file to file.
// The other forms differ in their eighth byte, so eight are compared. head must already hold that
// many.
bool magicMatches(const Detect& d, int form) {
  const int n = form == VekFORM_GZIP ? 2 : 8;
  return std::memcmp(d.head, kVekForms[form].magic, n) == 0;
}

// The rest of a gzip member header after its first 10 bytes.
bool gzipHeader(VekStream* s, Detect* d) {
  const uint8_t method = d->head[2];
  const uint8_t flags = d->head[3];
  if (method != 8 || (flags & 0xE0) != 0) return false;
  uint8_t b = 0;
  if (flags & 0x04) {  // extra field
    uint8_t lo, hi;
    if (!detGet(s, d, &lo) || !detGet(s, d, &hi)) return false;
    // The length is stored low byte first: 05 01 means 5 + 256 = 261 bytes to skip.
    for (int n = lo | hi << 8; n > 0; --n) {
      if (!detGet(s, d, &b)) return false;
    }
  }
  for (int bit : {0x08, 0x10}) {  // file name, comment
    if (!(flags & bit)) continue;
    do {
      if (!detGet(s, d, &b)) return false;
    } while (b != 0);
  }
  // The two bytes are read only to get past them; their value is not compared.
  if (flags & 0x02) {  // header check
    if (!detGet(s, d, &b) || !detGet(s, d, &b)) return false;
  }
  return true;
}

// Finds the form; the bytes consumed stay in `d`.
int detectForm(VekStream* s, int want, Detect* d) {
  if (want == VekFORM_TEXT) return VekFORM_TEXT;
  if (want >= 2 && want <= 8) {
    const int n = kVekForms[want].magicLength;
    if (detRead(s, d, n) < n || !magicMatches(*d, want)) return VekFORM_NONE;
    if (want == VekFORM_GZIP && !gzipHeader(s, d)) return VekFORM_NONE;
    return want;
  }
  if (detRead(s, d, 8) < 8) return VekFORM_TEXT;
  for (int form = 2; form <= 8; ++form) {
    if (!magicMatches(*d, form)) continue;
    if (form <= 4) return form;
    // The compressed forms have a 10-byte header, and its last two bytes must be consumed before
    // the data starts. If they are missing, the search goes on and ends as text.
    if (detRead(s, d, 2) < 2) continue;
    if (form == VekFORM_GZIP && !gzipHeader(s, d)) return VekFORM_NONE;
    return form;
  }
  return VekFORM_TEXT;
}

bool allocText(VekStream* s) {
  s->text = static_cast<char*>(vekMalloc(kVekTextStart + 1));
  if (!s->text) return false;
  s->text[0] = '\0';
  s->textCapacity = kVekTextStart;
  return true;
}

// One keystream per stream is enough: form 4 uses it on payload bytes, forms 7 and 8 on compressed
// bytes, and no form does both.
bool allocKeystream(VekStream* s) {
  s->keys = poolNew<VekKeystream>();
  if (!s->keys) return false;
  vekKeystreamInit(s->keys);
  return true;
}

// Set-up by form after detection. False when memory runs out.
bool setUpForm(VekStream* s, const Detect& d) {
  const int form = s->form;
  if (!allocText(s)) return false;
  if (form == VekFORM_TEXT || (form >= 5 && form <= 7)) {
    s->lex = poolNew<VekLexState>();
    if (!s->lex) return false;
  }
  if (form == VekFORM_BINARY_XOR) s->payloadScramble = kScrambleXor;
  if (form == VekFORM_BINARY_KEYSTREAM) s->payloadScramble = kScrambleKeystream;
  if (form == VekFORM_GZIP_XOR) s->rawScramble = kScrambleXor;
  if (form == VekFORM_GZIP_KEYSTREAM || form == VekFORM_GZBINARY_KEYSTREAM) {
    s->rawScramble = kScrambleKeystream;
  }
  if (form == VekFORM_BINARY_KEYSTREAM || s->rawScramble == kScrambleKeystream) {
    if (!allocKeystream(s)) return false;
  }
  if (form >= 5) {
    s->window = static_cast<unsigned char*>(vekMalloc(kVekChunk));
    s->inbuf = static_cast<unsigned char*>(vekMalloc(kVekChunk));
    s->zs = poolNew<z_stream>();
    if (!s->window || !s->inbuf || !s->zs) return false;
    // Null allocator fields make zlib use its default ones; inflateInit2 reads them, so they must
    // be cleared first.
    std::memset(s->zs, 0, sizeof *s->zs);
    // Negative window bits select raw deflate with a 32 KB window. Detection has already consumed
    // the header, and checkTrailer handles the trailer. zRunning is set only after success, so
    // that freeStream does not end a decompressor that never started.
    if (inflateInit2(s->zs, -15) != Z_OK) return false;
    s->zRunning = true;
    s->check = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
    s->flags |= kFlagWindow;
    // A file is read through VekFileRefill, which replaces any callback the caller passed. For
    // memory, the bytes behind the header become the first raw input and later ones come from the
    // caller's callback.
    if (!s->fromMemory) {
      s->zfile = s->file;
      s->read = VekFileRefill;
    } else {
      s->rawPos = s->memPos;
      s->rawEnd = s->memEnd;
      s->memPos = s->memEnd;
    }
  } else if (!s->fromMemory) {
    s->window = static_cast<unsigned char*>(vekMalloc(kVekWindow));
    if (!s->window) return false;
  }
  if (form == VekFORM_TEXT && d.consumed > 0) {
    // Give the detection bytes back: they are the first characters of the text.
    std::memcpy(s->lex->putBack, d.head, static_cast<size_t>(d.held));
    // Text is chosen after at most 10 bytes, so head holds everything consumed. Their line ends
    // are translated here because these bytes do not pass through fillFile.
    size_t held = static_cast<size_t>(d.held);
    if (!s->fromMemory) held = translateLineEnds(s, s->lex->putBack, held);
    s->winPos = s->lex->putBack;
    s->winEnd = s->lex->putBack + held;
    // Nothing was set aside yet. When the put-back bytes are used up, vekStreamFill restores this
    // empty window and goes on to the real source.
    s->savedPos = s->savedEnd = nullptr;
    s->savedActive = true;
  }
  s->reader = kVekForms[form].reader;
  return true;
}

// Accepts null and streams that are only partly set up. The decompressor must be ended before zs
// is deleted. The name comes from vekCrtStrdup and goes back through std::free, unlike the pool
// blocks. The FILE stays open: it belongs to the caller.
void freeStream(VekStream* s) {
  if (!s) return;
  if (s->writer) vekWriterFree(s);
  endDecompressor(s);
  std::free(s->name);
  vekFree(s->text);
  poolDelete(s->lex);
  poolDelete(s->keys);
  poolDelete(s->zs);
  vekFree(s->window);
  vekFree(s->inbuf);
  poolDelete(s);
}

void setEofToken(VekStream* s) {
  s->token.kind = VekTOKEN_EOF;
  s->token.length = 0;
  s->token.value.bits = 0;
}

// ---- binary reader ----

// Copies n bytes of input to dst; 1, 0 when the input ends first, -1 on failure.
int readBlock(VekStream* s, uint8_t* dst, size_t n) {
  while (n > 0) {
    if (s->winPos == s->winEnd) {
      const int r = vekStreamFill(s);
      if (r <= 0) return r;
    }
    const size_t k = std::min(n, static_cast<size_t>(s->winEnd - s->winPos));
    std::memcpy(dst, s->winPos, k);
    s->winPos += k;
    dst += k;
    n -= k;
  }
  return 1;
}

// For bytes that must follow a type byte, so an early end becomes VekERR_TRUNCATED. Descrambling
// happens only after the whole block has arrived, which keeps the keystream in step.
int readPayload(VekStream* s, uint8_t* dst, size_t n) {
  const int r = readBlock(s, dst, n);
  if (r == 0) return vekStreamFail(s, VekERR_TRUNCATED);
  if (r < 0) return r;
  vekScrambleBytes(s->payloadScramble, s->keys, dst, n);
  return 1;
}

uint32_t bigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// A text of n bytes into the token text buffer. The buffer grows only as the bytes arrive, so
// a length that the input cannot back costs no more memory than the input itself.
int readText(VekStream* s, int kind, int32_t length) {
  // Lengths with the top bit set arrive here as negative numbers and are refused before any
  // conversion to size_t.
  if (length < 0) return vekStreamFail(s, VekERR_DAMAGED);
  const size_t n = static_cast<size_t>(length);
  // Rounds up to whole chunks with space for the closing zero: 5000 gives 8192, and 4096 also
  // gives 8192 because 4097 bytes are needed.
  const size_t target = (n + kVekChunk) / kVekChunk * kVekChunk;  // bytes, if it must grow
  size_t got = 0;
  while (got < n) {
    if (got == s->textCapacity) {
      // Doubles the buffer, at least to 8192, but not beyond target. For a text of 100000 the
      // target is 102400 and the first step from 4096 characters is 8194 bytes. Since n exceeds
      // the capacity here, target does too, so each step makes progress.
      const size_t size = std::min(target, std::max<size_t>(2 * (s->textCapacity + 1), 8192));
      char* t = static_cast<char*>(vekRealloc(s->text, size));
      if (!t) return vekStreamFail(s, VekERR_MEMORY);
      s->text = t;
      s->textCapacity = size - 1;
    }
    if (s->winPos == s->winEnd) {
      const int r = vekStreamFill(s);
      if (r == 0) return vekStreamFail(s, VekERR_TRUNCATED);
      if (r < 0) return r;
    }
    const size_t k = std::min({n - got, s->textCapacity - got,
                               static_cast<size_t>(s->winEnd - s->winPos)});
    std::memcpy(s->text + got, s->winPos, k);
    s->winPos += k;
    got += k;
  }
  // Done in one pass over the finished text. The length was descrambled before it, in the same
  // order as in the stream.
  vekScrambleBytes(s->payloadScramble, s->keys, reinterpret_cast<uint8_t*>(s->text), n);
  s->text[n] = '\0';
  vekSetTextToken(s, kind, n);
  return kind;
}

}  // namespace

// Call it only when the current window is used up, as winPos and winEnd are replaced. A window set
// aside is served first, even after a failure has been recorded, because its bytes were read
// before that.
int vekStreamFill(VekStream* s) {
  if (s->savedActive) {
    s->savedActive = false;
    s->winPos = s->savedPos;
    s->winEnd = s->savedEnd;
    if (s->winPos < s->winEnd) return 1;
  }
  if (s->error != VekERR_NONE) return kVekReadFail;
  if (s->zs) return fillCompressed(s);
  if (s->sourceEnded) return 0;
  return s->fromMemory ? fillMemory(s) : fillFile(s);
}

// Needs a stream with a lexer state and n no larger than kVekPutBack. There is only one saved
// pair, so no other window may still be waiting there. The bytes are copied with memmove, as p may
// point into putBack itself.
void vekStreamPutBack(VekStream* s, const unsigned char* p, size_t n) {
  if (n == 0) return;
  // Anything still unread stays behind the put-back bytes.
  s->savedPos = s->winPos;
  s->savedEnd = s->winEnd;
  s->savedActive = true;
  std::memmove(s->lex->putBack, p, n);
  s->winPos = s->lex->putBack;
  s->winEnd = s->lex->putBack + n;
}

// A token is one type byte, which payloadScramble leaves untouched, followed by a payload that it
// does cover. Numbers are stored high byte first. Running out of input before a type byte is a
// normal end; running out inside a payload is VekERR_TRUNCATED.
int vekBinaryRead(VekStream* s) {
  if (s->winPos == s->winEnd) {
    const int r = vekStreamFill(s);
    if (r <= 0) return r;  // the end between tokens is the end of the input
  }
  const uint8_t type = *s->winPos++;
  uint8_t p[8];
  int r;
  switch (type) {
    case 2:
    case 3:
      // Braces get a text as well, since VekTokenDescribe prints value.text for these kinds.
      s->text[0] = type == 2 ? '{' : '}';
      s->text[1] = '\0';
      vekSetTextToken(s, type == 2 ? VekTOKEN_START : VekTOKEN_END, 1);
      return s->token.kind;
    case 4:
      vekSetIntToken(s, VekTOKEN_FALSE, 0);
      return VekTOKEN_FALSE;
    case 5:
      vekSetIntToken(s, VekTOKEN_TRUE, 1);
      return VekTOKEN_TRUE;
    case 6:
      if ((r = readPayload(s, p, 1)) < 0) return r;
      vekSetIntToken(s, VekTOKEN_1BYTE, p[0]);
      return VekTOKEN_1BYTE;
    case 7:
      if ((r = readPayload(s, p, 2)) < 0) return r;
      // Unsigned, 0 to 65535: the bytes 12 34 give 0x1234 = 4660.
      vekSetIntToken(s, VekTOKEN_2BYTE, p[0] << 8 | p[1]);
      return VekTOKEN_2BYTE;
    case 8:
      if ((r = readPayload(s, p, 4)) < 0) return r;
      vekSetIntToken(s, VekTOKEN_INTEGER, static_cast<int32_t>(bigEndian32(p)));
      return VekTOKEN_INTEGER;
    case 9: {
      if ((r = readPayload(s, p, 4)) < 0) return r;
      const uint32_t bits = bigEndian32(p);
      s->token.kind = VekTOKEN_FLOAT;
      s->token.length = 0;
      // Cleared first because the float fills only four bytes of the value. The bytes 3F 80 00 00
      // then give 1.0.
      s->token.value.bits = 0;
      std::memcpy(&s->token.value.f, &bits, 4);
      return VekTOKEN_FLOAT;
    }
    case 10: {
      if ((r = readPayload(s, p, 8)) < 0) return r;
      const uint64_t bits = static_cast<uint64_t>(bigEndian32(p)) << 32 | bigEndian32(p + 4);
      s->token.kind = VekTOKEN_DOUBLE;
      s->token.length = 0;
      std::memcpy(&s->token.value.d, &bits, 8);
      return VekTOKEN_DOUBLE;
    }
    case 11:
    case 12:
    case 13: {
      if ((r = readPayload(s, p, 4)) < 0) return r;
      const int kind = type == 11 ? VekTOKEN_KEYWORD : type == 12 ? VekTOKEN_STRING : VekTOKEN_SPACE;
      return readText(s, kind, static_cast<int32_t>(bigEndian32(p)));
    }
    default:
      return vekStreamFail(s, VekERR_DAMAGED);
  }
}

// form is both request and answer: 1 to 8 asks for that form, anything else or null means detect.
// It is reset to VekFORM_NONE at once, so every failure leaves that value. A memory stream may
// have a null source; its length is then ignored and all input comes from read.
VekStream* VekStreamOpen(const char* name, int fromMemory, int* form, const void* source,
                         size_t length, VekReadFn read) {
  int want = form ? *form : 0;
  if (form) *form = VekFORM_NONE;
  if (!fromMemory && !source) return nullptr;
  VekStream* s = poolNew<VekStream>();
  if (!s) return nullptr;
  s->fromMemory = fromMemory != 0;
  s->read = read;
  if (s->fromMemory) {
    s->memPos = static_cast<const unsigned char*>(source);
    s->memEnd = s->memPos ? s->memPos + length : s->memPos;
    s->flags |= kFlagWindow;
  } else {
    s->file = static_cast<FILE*>(const_cast<void*>(source));
  }
  // The read callback's source for a buffer stream is the name: copy it first.
  s->name = vekCrtStrdup(name ? name : "");
  if (!s->name) {
    freeStream(s);
    return nullptr;
  }
  if (want < 1 || want > 8) want = 0;
  Detect d;
  s->form = detectForm(s, want, &d);
  if (s->form == VekFORM_NONE) {
    // Puts the caller's file back to where it stood before detection, so that it can be tried in
    // another way.
    if (!s->fromMemory && d.consumed > 0) std::fseek(s->file, -d.consumed, SEEK_CUR);
    freeStream(s);
    return nullptr;
  }
  // Bits 1 to 4 hold the form: form 5 adds 5 << 1 = 10.
  s->flags |= static_cast<uint32_t>(s->form) << 1;
  if (!setUpForm(s, d)) {
    freeStream(s);
    return nullptr;
  }
  setEofToken(s);
  s->token.kind = 0;
  if (form) *form = s->form;
  return s;
}

// Gives the token kind, or 0 at an end. After a real end or a failure, finished makes all later
// calls give 0; after a soft end the next call reads on. A text token points into s->text, which
// the next token overwrites or moves, so copy the text if it must last.
int VekTokenNext(VekStream* s, VekToken* token) {
  if (!s) return 0;
  int kind = 0;
  if (!s->finished && s->reader) {
    kind = s->reader(s);
    if (kind == kVekReadFail) {
      // Hand the failure out once as a kind no grammar accepts, then the end.
      s->finished = true;
      endDecompressor(s);
      setEofToken(s);
      kind = VekTOKEN_EOF;
    } else if (kind == kVekReadSoftEnd) {
      kind = 0;
    } else if (kind == kVekReadEnd) {
      s->finished = true;
    }
  }
  if (kind == 0) setEofToken(s);
  if (token) *token = s->token;
  return kind;
}

const VekToken* VekStreamToken(const VekStream* s) { return s ? &s->token : nullptr; }

int VekStreamLine(const VekStream* s) { return s && s->lex ? s->lex->line : 1; }

int VekStreamError(const VekStream* s) { return s ? s->error : VekERR_NONE; }

int VekStreamForm(const VekStream* s) { return s ? s->form : VekFORM_NONE; }

namespace {
VekParseErrorListener gParseErrorListener = nullptr;
void* gParseErrorListenerData = nullptr;
bool gParseErrorsCaptured = false;  // the listener's reports are not reported
}  // namespace

// There is one listener for the whole program; a new one replaces the old, and null removes it.
// Reports still go on to vekReport.
void VekParseErrorListen(VekParseErrorListener listener, void* data) {
  gParseErrorListener = listener;
  gParseErrorListenerData = data;
  gParseErrorsCaptured = false;
}

void VekParseErrorCapture(VekParseErrorListener listener, void* data) {
  // The call clears gParseErrorsCaptured, so the flag has to be set after it. A null listener
  // captures nothing, which keeps errors from vanishing unseen.
  VekParseErrorListen(listener, data);
  gParseErrorsCaptured = listener != nullptr;
}

// The listener gets the message first; only if it does not capture is vekReport called as well,
// and its result returned. A captured error gives 0. Messages longer than 1023 characters are cut,
// and the listener must copy the text because buf lives only during this call.
int VekParseError(VekStream* s, const char* text) {
  const char* where = vekSourceLine(s ? s->name : "", VekStreamLine(s));
  char buf[1024];
  std::snprintf(buf, sizeof buf, "%s\n%s", where, text ? text : "");
  if (gParseErrorListener) gParseErrorListener(buf, gParseErrorListenerData);
  if (gParseErrorsCaptured) return 0;
  // The message is passed as an argument, not as the format, since a percent sign in the source
  // text or name would otherwise be taken for a conversion.
  return vekReport("", "%s", buf);
}

// Output is cut to size and always terminated. A null token and kinds without a case,
// VekTOKEN_SPACE among them, give the message alone.
void VekTokenDescribe(const VekToken* t, const char* message, char* out, size_t size) {
  if (!out || size == 0) return;
  if (!message) message = "";
  switch (t ? t->kind : 0) {
    case VekTOKEN_START:
    case VekTOKEN_END:
    case VekTOKEN_KEYWORD:
    case VekTOKEN_STRING:
      std::snprintf(out, size, "%s : [%s]", message, t->value.text ? t->value.text : "");
      break;
    case VekTOKEN_FALSE:
    case VekTOKEN_TRUE:
    case VekTOKEN_1BYTE:
    case VekTOKEN_2BYTE:
    case VekTOKEN_INTEGER:
      std::snprintf(out, size, "%s : [%ld]", message, static_cast<long>(t->value.i));
      break;
    case VekTOKEN_FLOAT:
      std::snprintf(out, size, "%s : [%f]", message, static_cast<double>(t->value.f));
      break;
    case VekTOKEN_DOUBLE:
      std::snprintf(out, size, "%s : [%f]", message, t->value.d);
      break;
    default:
      std::snprintf(out, size, "%s", message);
      break;
  }
}

// The writer is finished while the stream and its file are still intact, and its result is
// dropped. Call VekStreamFinish first to learn whether the ending worked. The caller's file must
// still be open at this point.
void VekStreamClose(VekStream* s) {
  if (!s) return;
  if (s->writer) vekWriterFinish(s);
  freeStream(s);
}

void* VekStreamUserData(const VekStream* s) { return s ? s->user : nullptr; }

void* VekStreamSetUserData(VekStream* s, void* data) {
  if (!s) return nullptr;
  void* old = s->user;
  s->user = data;
  return old;
}

// Gives 1 when there is no writer function, as on a stream made by VekStreamOpen.
int VekTokenCallback(VekStream* s, VekToken token) {
  if (!s || !s->tokenFn) return 1;
  return s->tokenFn(s, token);
}

// file, form and name are set before vekWriterStart, because the stream is all that function
// receives. The file stays the caller's, also on failure.
VekStream* VekStreamCreate(const char* name, int form, FILE* file) {
  if (form < 1 || form > 8 || !file) return nullptr;
  VekStream* s = poolNew<VekStream>();
  if (!s) return nullptr;
  s->file = file;
  s->form = form;
  s->flags = kFlagWriter | static_cast<uint32_t>(form) << 1;
  s->name = vekCrtStrdup(name ? name : "");
  if (!s->name || vekWriterStart(s) != 0) {
    freeStream(s);
    return nullptr;
  }
  s->tokenFn = kVekForms[form].writer;
  setEofToken(s);
  s->token.kind = 0;
  // A writing stream has no reader; this makes VekTokenNext give 0 on it from the start.
  s->finished = true;
  return s;
}

// Gives 1 for null and for streams without a writer, otherwise the result of vekWriterFinish. The
// stream itself stays allocated until VekStreamClose.
int VekStreamFinish(VekStream* s) {
  if (!s || !s->writer) return 1;
  return vekWriterFinish(s);
}

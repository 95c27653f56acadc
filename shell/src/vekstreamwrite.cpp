// Writers of the token stream forms: text (plain and compressed), binary (plain, scrambled and
// compressed). They are the inverse of the readers; a writer refuses a token that its form cannot
// carry instead of writing something that would read back differently.
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "shell/vekmem.h"
#include "shell/vekstream.h"
#include "vekstream_impl.h"

// Turns tokens into text or binary bytes, gathers them in one buffer and sends that buffer on to
// the stream's file, either directly or through a deflate compressor whose output may then be
// scrambled. vekWriterStart has to run first, since it creates the writer state and puts the
// form's leading bytes in the file; token writes follow, then vekWriterFinish, then vekWriterFree.
// A failed write or a refused token marks the writer as failed, and later token writes return 1
// without output. The text path also remembers whether the last character belongs to a word, so
// that neighbouring tokens do not run together.
struct VekWriter {
  unsigned char buf[2 * kVekChunk];
  size_t len = 0;
  z_stream zs{};
  // True from a successful deflateInit2 until deflateEnd, so the compressor is ended exactly once.
  bool deflating = false;
  unsigned char out[2 * kVekChunk];
  // Checksum of the bytes before compression, kept for the trailer.
  uint32_t crc = 0;
  // Count of the bytes before compression; it wraps at 2^32, as the gzip trailer's size field
  // does.
  uint32_t size = 0;
  bool lastWord = false;  // the last character written was a word character
  bool finished = false;
  bool failed = false;
};

namespace {

// Has to agree with the lexer's isWord: if the two differed, putWord would leave out a blank that
// the reader needs. Bytes from 0x80 up count as word characters in both.
bool isWordByte(unsigned char c) {
  switch (c) {
    case 0: case '\n': case ' ': case '\t': case '\v': case '\r': case '\f':
    case '{': case '}': case '"':
      return false;
    default:
      return true;
  }
}

bool isCompressed(int form) { return form >= 5; }

// The scrambling laid over compressed output. The uncompressed scrambled binary forms give none
// here, because vekBinaryWrite scrambles their payloads token by token.
VekScramble rawScramble(int form) {
  if (form == VekFORM_GZIP_XOR) return kScrambleXor;
  if (form == VekFORM_GZIP_KEYSTREAM || form == VekFORM_GZBINARY_KEYSTREAM) {
    return kScrambleKeystream;
  }
  return kScrambleNone;
}

// Keeps an error that was set earlier, so the first cause is what remains, and returns 1 so that a
// writer can return its result directly.
int fail(VekStream* s) {
  s->writer->failed = true;
  if (s->error == VekERR_NONE) s->error = VekERR_WRITE;
  return 1;
}

// Writes bytes that follow the magic: scrambled for forms 6 to 8.
bool putFile(VekStream* s, unsigned char* p, size_t n) {
  // Works in place, so the caller's bytes are changed; both callers pass a buffer they do not read
  // again.
  vekScrambleBytes(rawScramble(s->form), s->keys, p, n);
  return std::fwrite(p, 1, n, s->file) == n;
}

// Sends the writer buffer on: through the compressor, or straight to the file.
bool drain(VekStream* s, int flush) {
  VekWriter* w = s->writer;
  if (!isCompressed(s->form)) {
    const bool ok = w->len == 0 || std::fwrite(w->buf, 1, w->len, s->file) == w->len;
    w->len = 0;
    return ok;
  }
  // Taken before deflate runs, because the trailer describes the uncompressed data.
  w->crc = static_cast<uint32_t>(crc32(w->crc, w->buf, static_cast<uInt>(w->len)));
  w->size += static_cast<uint32_t>(w->len);
  w->zs.next_in = w->buf;
  w->zs.avail_in = static_cast<uInt>(w->len);
  for (;;) {
    w->zs.next_out = w->out;
    w->zs.avail_out = sizeof w->out;
    const int z = deflate(&w->zs, flush);
    // Z_BUF_ERROR is no failure here: it comes when the last round filled the output exactly and
    // nothing is left, and the test below then ends the loop.
    if (z == Z_STREAM_ERROR) return false;
    const size_t n = sizeof w->out - w->zs.avail_out;
    if (n > 0 && !putFile(s, w->out, n)) return false;
    // A full output buffer may mean that more is pending, so deflate is called again. When
    // finishing, only Z_STREAM_END shows that everything is out.
    if (flush == Z_FINISH ? z == Z_STREAM_END : w->zs.avail_out != 0) break;
  }
  w->len = 0;
  return true;
}

bool put(VekStream* s, const void* data, size_t n) {
  VekWriter* w = s->writer;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    // A full buffer is drained only when another byte needs room, so up to a whole buffer waits
    // for the next put or for vekWriterFinish.
    if (w->len == sizeof w->buf && !drain(s, Z_NO_FLUSH)) return false;
    const size_t k = std::min(n, sizeof w->buf - w->len);
    std::memcpy(w->buf + w->len, p, k);
    w->len += k;
    p += k;
    n -= k;
  }
  return true;
}

bool putRepeated(VekStream* s, char c, int32_t count) {
  char block[64];
  std::memset(block, c, sizeof block);
  // A count of 150 goes out as 64, 64 and 22; zero or less writes nothing.
  for (int32_t left = count; left > 0; left -= 64) {
    if (!put(s, block, static_cast<size_t>(std::min<int32_t>(left, 64)))) return false;
  }
  return true;
}

// Puts a text token's characters, keeping it apart from a word written just before it.
bool putWord(VekStream* s, const char* p, size_t n) {
  VekWriter* w = s->writer;
  if (n == 0) return true;
  // Integers 1 and 2 become "1 2", which would otherwise read back as 12. Next to a brace or a
  // quote no blank is needed, as these end a word.
  if (w->lastWord && isWordByte(static_cast<unsigned char>(p[0])) && !put(s, " ", 1)) return false;
  if (!put(s, p, n)) return false;
  w->lastWord = isWordByte(static_cast<unsigned char>(p[n - 1]));
  return true;
}

// A real in the shortest text that reads back to the same value, always with a point or an
// exponent so that it reads back as a real.
template <class T>
bool putReal(VekStream* s, T v) {
  // Infinity and NaN have no number rule in the lexer and would read back as keywords.
  if (!std::isfinite(v)) return false;
  char b[64];
  // Three bytes are held back so that ".0" fits: 5 gives "5" and becomes "5.0", while 1e30 gives
  // "1e+30" and stays. A float is converted as a float, so 0.1f gives "0.1" and not the long
  // digits of its double value.
  auto r = std::to_chars(b, b + sizeof b - 3, v);
  if (r.ec != std::errc()) return false;
  if (!std::memchr(b, '.', static_cast<size_t>(r.ptr - b)) &&
      !std::memchr(b, 'e', static_cast<size_t>(r.ptr - b))) {
    *r.ptr++ = '.';
    *r.ptr++ = '0';
  }
  return putWord(s, b, static_cast<size_t>(r.ptr - b));
}

bool putInt(VekStream* s, int64_t v) {
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, v);
  return putWord(s, b, static_cast<size_t>(r.ptr - b));
}

// The reader keeps at most 4094 characters of a keyword or string.
constexpr size_t kTextLimit = kVekLexLimit - 2;

bool putKeyword(VekStream* s, const char* t, size_t n) {
  if (!t || n == 0 || n > kTextLimit) return false;
  for (size_t k = 0; k < n; ++k) {
    if (!isWordByte(static_cast<unsigned char>(t[k]))) return false;
  }
  // Read back, these would open a comment.
  if (t[0] == '/' && n >= 2 && (t[1] == '/' || (t[1] == '*' && n == 2))) return false;
  return putWord(s, t, n);
}

// All checks come before the opening quote, so a refused string leaves no part of itself in the
// buffer.
bool putString(VekStream* s, const char* t, size_t n) {
  VekWriter* w = s->writer;
  size_t escaped = 0;
  for (size_t k = 0; k < n; ++k) {
    if (t[k] == 0) return false;
    // The reader applies its limit before it removes the backslashes, so the escaped length
    // counts: 2048 quotes need 4096 characters and are refused.
    escaped += (t[k] == '"' || t[k] == '\\') ? 2 : 1;
  }
  if (escaped > kTextLimit) return false;
  if (!put(s, "\"", 1)) return false;
  size_t from = 0;
  for (size_t k = 0; k < n; ++k) {
    if (t[k] != '"' && t[k] != '\\') continue;
    if (!put(s, t + from, k - from) || !put(s, "\\", 1)) return false;
    // The escaped character itself starts the next piece: a"b is put as a, then a backslash, then
    // "b.
    from = k;
  }
  if (!put(s, t + from, n - from) || !put(s, "\"", 1)) return false;
  w->lastWord = false;
  return true;
}

bool putComment(VekStream* s, const char* t, size_t n) {
  if (n == 0) return true;
  // The slash is a word character, so without the separating blank a comment after abc would be
  // read as part of that word.
  if (!putWord(s, t, n)) return false;
  // A line comment reads back only when a line end follows it.
  if (n >= 2 && t[0] == '/' && t[1] == '/' && t[n - 1] != '\n') {
    if (!put(s, "\n", 1)) return false;
    s->writer->lastWord = false;
  }
  if (t[n - 1] == '\n') s->writer->lastWord = false;
  return true;
}

// A negative length or a null text counts as empty, so the length used always matches characters
// that exist.
size_t textLength(const VekToken& t) {
  return t.length > 0 && t.value.text ? static_cast<size_t>(t.length) : 0;
}

bool ready(VekStream* s) { return s && s->writer && !s->writer->finished && !s->writer->failed; }

// Stores the low n bytes of v, highest first: 0x0102 with n = 2 gives 01 02.
void putBigEndian(unsigned char* p, uint64_t v, int n) {
  for (int k = n - 1; k >= 0; --k) {
    p[k] = static_cast<unsigned char>(v);
    v >>= 8;
  }
}

}  // namespace

// Returns 0 when the token was taken and 1 otherwise. An end-of-input token writes nothing and
// does not finish the stream.
int vekTextWrite(VekStream* s, VekToken t) {
  if (!ready(s)) return 1;
  bool ok = true;
  switch (t.kind) {
    case VekTOKEN_EOF:
      break;
    case VekTOKEN_START:
    case VekTOKEN_END:
      ok = put(s, t.kind == VekTOKEN_START ? "{" : "}", 1);
      s->writer->lastWord = false;
      break;
    case VekTOKEN_FALSE: ok = putWord(s, "0", 1); break;
    case VekTOKEN_TRUE: ok = putWord(s, "1", 1); break;
    // The mask makes the value unsigned: -1 is written as 255.
    case VekTOKEN_1BYTE: ok = putInt(s, t.value.i & 0xFF); break;
    case VekTOKEN_2BYTE: ok = putInt(s, t.value.i & 0xFFFF); break;
    case VekTOKEN_INTEGER: ok = putInt(s, t.value.i); break;
    case VekTOKEN_FLOAT: ok = putReal(s, t.value.f); break;
    case VekTOKEN_DOUBLE: ok = putReal(s, t.value.d); break;
    case VekTOKEN_KEYWORD: ok = putKeyword(s, t.value.text, textLength(t)); break;
    case VekTOKEN_STRING:
      ok = t.length >= 0 && putString(s, t.value.text, textLength(t));
      break;
    case VekTOKEN_SPACE: ok = putComment(s, t.value.text, textLength(t)); break;
    case VekTOKEN_TAB:
    case VekTOKEN_RETURN:
    case VekTOKEN_NEWLINE:
      if (t.length > 0) {
        // The length is a repeat count, and the kinds map to characters in their own way: TAB
        // gives spaces, RETURN gives tabs and NEWLINE gives line feeds.
        ok = putRepeated(s, t.kind == VekTOKEN_TAB ? ' ' : t.kind == VekTOKEN_RETURN ? '\t' : '\n',
                         t.length);
        s->writer->lastWord = false;
      }
      break;
    default:
      ok = false;
  }
  return ok ? 0 : fail(s);
}

// Each token becomes a type byte, then a big-endian value or, for texts, a four-byte length and
// the characters. Layout tokens have no binary form and are dropped with success.
int vekBinaryWrite(VekStream* s, VekToken t) {
  if (!ready(s)) return 1;
  unsigned char p[9];
  size_t n = 1;
  const char* text = nullptr;
  size_t textLen = 0;
  switch (t.kind) {
    case VekTOKEN_EOF:
    case VekTOKEN_TAB:
    case VekTOKEN_RETURN:
    case VekTOKEN_NEWLINE:
      return 0;
    case VekTOKEN_START: p[0] = 2; break;
    case VekTOKEN_END: p[0] = 3; break;
    case VekTOKEN_FALSE: p[0] = 4; break;
    case VekTOKEN_TRUE: p[0] = 5; break;
    case VekTOKEN_1BYTE:
      p[0] = 6;
      p[1] = static_cast<unsigned char>(t.value.i);
      n = 2;
      break;
    case VekTOKEN_2BYTE:
      p[0] = 7;
      putBigEndian(p + 1, static_cast<uint16_t>(t.value.i), 2);
      n = 3;
      break;
    case VekTOKEN_INTEGER:
    case VekTOKEN_FLOAT:
      p[0] = t.kind == VekTOKEN_INTEGER ? 8 : 9;
      putBigEndian(p + 1, static_cast<uint32_t>(t.value.bits), 4);
      n = 5;
      break;
    case VekTOKEN_DOUBLE:
      p[0] = 10;
      putBigEndian(p + 1, t.value.bits, 8);
      n = 9;
      break;
    case VekTOKEN_KEYWORD:
    case VekTOKEN_STRING:
    case VekTOKEN_SPACE:
      if (t.length < 0) return fail(s);
      // The type byte follows the numbering of the token kinds from VekTOKEN_KEYWORD (11) on, so
      // renumbering them would change the file format.
      p[0] = static_cast<unsigned char>(11 + (t.kind - VekTOKEN_KEYWORD));
      textLen = textLength(t);
      text = t.value.text;
      putBigEndian(p + 1, textLen, 4);
      n = 5;
      break;
    default:
      return fail(s);
  }
  // Only the payload is scrambled, never the type byte.
  VekScramble how = s->form == VekFORM_BINARY_XOR        ? kScrambleXor
                    : s->form == VekFORM_BINARY_KEYSTREAM ? kScrambleKeystream
                                                          : kScrambleNone;
  vekScrambleBytes(how, s->keys, p + 1, n - 1);
  if (!put(s, p, n)) return fail(s);
  if (textLen > 0) {
    if (how == kScrambleNone) {
      if (!put(s, text, textLen)) return fail(s);
    } else {
      // Scrambling works in place and the text belongs to the caller, so it is copied piece by
      // piece: 600 characters go as 256, 256 and 88.
      unsigned char chunk[256];
      for (size_t k = 0; k < textLen; k += sizeof chunk) {
        const size_t m = std::min(sizeof chunk, textLen - k);
        std::memcpy(chunk, text + k, m);
        vekScrambleBytes(how, s->keys, chunk, m);
        if (!put(s, chunk, m)) return fail(s);
      }
    }
  }
  return 0;
}

// Returns 1 on failure and leaves what was already set up attached to the stream.
int vekWriterStart(VekStream* s) {
  void* mem = vekMalloc(sizeof(VekWriter));
  if (!mem) return 1;
  s->writer = new (mem) VekWriter();
  VekWriter* w = s->writer;
  const int form = s->form;
  if (form == VekFORM_BINARY_KEYSTREAM || rawScramble(form) == kScrambleKeystream) {
    void* k = vekMalloc(sizeof(VekKeystream));
    if (!k) return 1;
    s->keys = new (k) VekKeystream();
    vekKeystreamInit(s->keys);
  }
  if (isCompressed(form)) {
    // Negative window bits ask for raw deflate without zlib's own header and trailer; the leading
    // bytes and the checksum trailer are written by this code.
    if (deflateInit2(&w->zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      return 1;
    }
    w->deflating = true;
    w->crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
  }
  // Leading bytes: the form's magic; for form 5 a gzip member header (deflate, no flags, no
  // time, Unix).
  unsigned char head[10];
  size_t n = static_cast<size_t>(kVekForms[form].magicLength);
  std::memcpy(head, kVekForms[form].magic, n);
  if (form == VekFORM_GZIP) {
    // Replaces the copied magic, but n is still the form's magicLength and decides how many of
    // these bytes go out.
    const unsigned char gz[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
    std::memcpy(head, gz, sizeof gz);
  }
  if (n > 0 && std::fwrite(head, 1, n, s->file) != n) return 1;
  return 0;
}

// A second call writes nothing and repeats the first result.
int vekWriterFinish(VekStream* s) {
  VekWriter* w = s->writer;
  if (w->finished) return w->failed ? 1 : 0;
  w->finished = true;
  bool ok = !w->failed;
  if (ok && w->deflating) {
    ok = drain(s, Z_FINISH);
    if (ok) {
      unsigned char trailer[8];
      for (int k = 0; k < 4; ++k) {
        // Lowest byte first, as gzip has it: a checksum of 0x11223344 is stored as 44 33 22 11.
        trailer[k] = static_cast<unsigned char>(w->crc >> (8 * k));
        trailer[4 + k] = static_cast<unsigned char>(w->size >> (8 * k));
      }
      // Goes through putFile, so the trailer is scrambled along with the compressed data in the
      // forms that do so.
      ok = putFile(s, trailer, sizeof trailer);
    }
  } else if (ok) {
    ok = drain(s, Z_NO_FLUSH);
  }
  if (w->deflating) {
    deflateEnd(&w->zs);
    w->deflating = false;
  }
  // Errors on bytes that stdio still held show up only here. The file stays open.
  if (ok && std::fflush(s->file) != 0) ok = false;
  if (!ok) {
    w->failed = true;
    if (s->error == VekERR_NONE) s->error = VekERR_WRITE;
  }
  return ok ? 0 : 1;
}

// Needs an existing writer and writes nothing itself: bytes still buffered are lost unless
// vekWriterFinish ran before. The writer was built by placement new in vekMalloc memory, hence the
// explicit destructor call; s->keys is left alone.
void vekWriterFree(VekStream* s) {
  VekWriter* w = s->writer;
  if (w->deflating) deflateEnd(&w->zs);
  w->~VekWriter();
  vekFree(w);
  s->writer = nullptr;
}

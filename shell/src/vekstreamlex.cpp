// Lexer of the text forms: braces, numbers, double-quoted strings, comments and keywords.
//
// The scanner works directly on the stream's input window: blanks and word characters are
// scanned in tight loops over the window and the window is refilled only at its end, so there is
// no call per character. Its rules, with the longest match winning and the earlier rule winning
// a tie:
//   1 "/*"              block comment (only when a blank, line end or the end follows)
//   2 "//" to the line end, when a line end follows      SPACE
//   3 "{"  4 "}"                                           START, END
//   5 '"'               string
//   6 [+-]?digits                                          INTEGER
//   7, 8 reals with a point and/or an exponent             DOUBLE
//   9 any run of word characters                          KEYWORD
// Rule 9 always matches the whole run of word characters, so a number or "/*" wins only when it
// is that whole run.
#include <bit>
#include <charconv>
#include <initializer_list>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shell/vekstream.h"
#include "vekstream_impl.h"

namespace {

enum CharClass : uint8_t {
  kEnd,      // the zero byte
  kNewline,  // line feed
  kBlank,    // space, tab, vertical tab, carriage return, form feed: dropped
  kStart,    // {
  kClose,    // }
  kQuote,    // "
  kSign,     // first word class
  kPoint,
  kDigit,
  kExponent,
  kOther,
};

struct ClassTable {
  uint8_t c[256];
  constexpr ClassTable() : c{} {
    for (int i = 0; i < 256; ++i) c[i] = kOther;
    c[0] = kEnd;
    c[static_cast<unsigned char>('\n')] = kNewline;
    // The vertical tab (not the letter 'v') is a blank.
    for (int b : {' ', '\t', '\v', '\r', '\f'}) c[b] = kBlank;
    c[static_cast<unsigned char>('{')] = kStart;
    c[static_cast<unsigned char>('}')] = kClose;
    c[static_cast<unsigned char>('"')] = kQuote;
    c[static_cast<unsigned char>('+')] = c[static_cast<unsigned char>('-')] = kSign;
    c[static_cast<unsigned char>('.')] = kPoint;
    for (int d = '0'; d <= '9'; ++d) c[d] = kDigit;
    c[static_cast<unsigned char>('E')] = c[static_cast<unsigned char>('e')] = kExponent;
  }
};
constexpr ClassTable kClass;

inline bool isWord(unsigned char ch) { return kClass.c[ch] >= kSign; }

const char kTooLong[] = "Maximum token length exceeded\n";

int tooLong(VekStream* s) {
  VekParseError(s, kTooLong);
  return vekStreamFail(s, VekERR_TOKEN_LENGTH);
}

// 0 keyword, 1 integer, 2 real.
int numberKind(const char* t, size_t n) {
  size_t i = 0;
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  size_t d1 = 0, d2 = 0;
  while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++d1;
  bool point = false;
  if (i < n && t[i] == '.') {
    point = true;
    ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++d2;
  }
  if (d1 == 0 && d2 == 0) return 0;
  if (i == n) return point ? 2 : 1;
  if (t[i] != 'e' && t[i] != 'E') return 0;
  ++i;
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  size_t d3 = 0;
  while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++d3;
  return d3 > 0 && i == n ? 2 : 0;
}

// Exact powers of ten as doubles.
constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a real given as the integer m of its significant digits and its power of ten,
// when m is at most 2^53 and the power at most 22 either way: both are exact doubles, so the one
// multiplication or division rounds exactly as a full conversion does. False otherwise.
bool exactValue(uint64_t m, int e10, bool neg, double* out) {
  if (m == 0) {
    *out = neg ? -0.0 : 0.0;
    return true;
  }
  if (m > (uint64_t{1} << 53)) return false;
  while (e10 < -22 && m % 10 == 0) {
    m /= 10;
    ++e10;
  }
  if (e10 < -22 || e10 > 22) return false;
  const double v = static_cast<double>(m);
  const double r = e10 < 0 ? v / kPow10[-e10] : v * kPow10[e10];
  *out = neg ? -r : r;
  return true;
}

// Significant digits gathered into an integer: false once there are more than 19.
struct Mantissa {
  uint64_t m = 0;
  int digits = 0;
  bool fits = true;
  void take(char c) {
    if (m == 0 && c == '0') return;
    if (++digits > 19) fits = false;
    else m = m * 10 + static_cast<uint64_t>(c - '0');
  }
};

// The common number of a number rule, converted by exactValue. False for any other text.
bool exactDecimal(const char* t, size_t n, double* out) {
  size_t i = 0;
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') neg = t[i++] == '-';
  Mantissa m;
  int scale = 0;  // power of ten of the last digit
  for (; i < n && isDigit(t[i]); ++i) m.take(t[i]);
  if (i < n && t[i] == '.') {
    for (++i; i < n && isDigit(t[i]); ++i, --scale) m.take(t[i]);
  }
  int exponent = 0;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) negExp = t[i++] == '-';
    for (; i < n && isDigit(t[i]); ++i) {
      if (exponent > 100000) return false;
      exponent = exponent * 10 + (t[i] - '0');
    }
    if (negExp) exponent = -exponent;
  }
  if (i != n || !m.fits) return false;
  return exactValue(m.m, scale + exponent, neg, out);
}

// The full conversion, in the C locale.
double fullDouble(const char* t, size_t n) {
  const char* b = t;
  if (*b == '+') ++b;
  double v = 0.0;
  const auto r = std::from_chars(b, t + n, v);
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow to infinity, underflow to zero, as the C library converts (in the C locale).
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    v = strtod_l(t, nullptr, cLocale);
  }
  return v;
}

double toDouble(const char* t, size_t n) {
  if (double v; exactDecimal(t, n, &v)) return v;
  return fullDouble(t, n);
}

// The number rules over the text from t on, as far as they go before e: the characters they
// take go to *used, the result is numberKind of those characters and, for a real (kind 2),
// *out is its value as toDouble gives it. The word is that text when the character after it
// ends words.
int scanNumber(const char* t, const char* e, size_t* used, double* out) {
  const char* q = t;
  bool neg = false;
  if (q < e && (*q == '+' || *q == '-')) neg = *q++ == '-';
  Mantissa m;
  int scale = 0;
  size_t digits = 0;
  for (; q < e && isDigit(*q); ++q, ++digits) m.take(*q);
  bool point = false;
  if (q < e && *q == '.') {
    point = true;
    for (++q; q < e && isDigit(*q); ++q, ++digits, --scale) m.take(*q);
  }
  *used = static_cast<size_t>(q - t);
  if (digits == 0) return 0;
  int exponent = 0;
  bool small = true;  // the exponent stays in a range exactValue can look at
  if (q < e && (*q == 'e' || *q == 'E')) {
    ++q;
    bool negExp = false;
    if (q < e && (*q == '+' || *q == '-')) negExp = *q++ == '-';
    size_t d3 = 0;
    for (; q < e && isDigit(*q); ++q, ++d3) {
      if (exponent > 100000) small = false;
      else exponent = exponent * 10 + (*q - '0');
    }
    *used = static_cast<size_t>(q - t);
    if (d3 == 0) return 0;
    if (negExp) exponent = -exponent;
  } else if (!point) {
    return 1;
  }
  if (!(small && m.fits && exactValue(m.m, scale + exponent, neg, out)))
    *out = fullDouble(t, *used);
  return 2;
}

// A number of the integer rule; texts beyond the 32-bit range become reals with their value,
// so that a parser expecting an integer rejects them instead of reading a wrapped value.
void setNumber(VekStream* s, size_t n, int kind) {
  const char* t = s->text;
  if (kind == 1) {
    size_t i = 0;
    bool neg = false;
    if (t[0] == '+' || t[0] == '-') neg = t[i++] == '-';
    int64_t v = 0;
    for (; i < n && v <= (int64_t{1} << 32); ++i) v = v * 10 + (t[i] - '0');
    if (i == n && (neg ? -v : v) >= INT32_MIN && (neg ? -v : v) <= INT32_MAX) {
      vekSetIntToken(s, VekTOKEN_INTEGER, static_cast<int32_t>(neg ? -v : v));
      return;
    }
  }
  s->token.kind = VekTOKEN_DOUBLE;
  s->token.length = 0;
  s->token.value.d = toDouble(t, n);
}

// Block comment after "/*": up to the next "*/", or the end. The text keeps its delimiters.
int blockComment(VekStream* s) {
  char* t = s->text;
  size_t n = 2;
  bool star = false, truncated = false;
  for (;;) {
    if (s->winPos == s->winEnd) {
      const int r = s->error ? kVekReadFail : vekStreamFill(s);
      if (r < 0) return r;
      if (r == 0) break;
    }
    const unsigned char c = *s->winPos++;
    if (c == 0) break;
    if (c == '\n') ++s->lex->line;
    if (!truncated) {
      t[n++] = static_cast<char>(c);
      if (n == kVekLexLimit) {
        t[n - 2] = '*';
        t[n - 1] = '/';
        truncated = true;
      }
    }
    if (star && c == '/') {
      t[n] = '\0';
      vekSetTextToken(s, VekTOKEN_SPACE, n);
      return VekTOKEN_SPACE;
    }
    star = c == '*';
  }
  // Ended by the end of the input or a zero byte: close the text as a comment.
  if (!truncated) {
    if (n < kVekLexLimit - 1) {
      t[n++] = '*';
      t[n++] = '/';
    } else {
      t[kVekLexLimit - 2] = '*';
      t[kVekLexLimit - 1] = '/';
      n = kVekLexLimit;
    }
  }
  t[n] = '\0';
  vekSetTextToken(s, VekTOKEN_SPACE, n);
  return VekTOKEN_SPACE;
}

// String after its opening quote: up to an unescaped quote, a zero byte or the end.
int quotedString(VekStream* s) {
  char* t = s->text;
  size_t n = 0;
  unsigned backslashes = 0;
  constexpr size_t kMax = kVekLexLimit - 2;  // content kept: 4094 characters
  for (;;) {
    if (s->winPos == s->winEnd) {
      const int r = s->error ? kVekReadFail : vekStreamFill(s);
      if (r < 0) return r;
      if (r == 0) break;
    }
    // Fast path: plain characters up to the next quote, backslash, line end or zero byte.
    const unsigned char* p = s->winPos;
    const unsigned char* e = s->winEnd;
    while (p < e && *p != '"' && *p != '\\' && *p != '\n' && *p != 0) {
      if (n < kMax) t[n++] = static_cast<char>(*p);
      ++p;
    }
    if (p != s->winPos) backslashes = 0;
    s->winPos = p;
    if (p == e) continue;
    const unsigned char c = *s->winPos++;
    if (c == 0) break;
    if (c == '"' && backslashes % 2 == 0) break;
    if (c == '\n') ++s->lex->line;
    if (n < kMax) t[n++] = static_cast<char>(c);
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  // Unescape in place: backslash-newline is dropped, \" and \\ become " and \, any other
  // backslash stays with the character after it.
  size_t w = 0;
  for (size_t r = 0; r < n;) {
    if (t[r] == '\\' && r + 1 < n) {
      const char d = t[r + 1];
      if (d == '\n') {
        r += 2;
        continue;
      }
      if (d == '"' || d == '\\') {
        t[w++] = d;
        r += 2;
        continue;
      }
      t[w++] = t[r++];
      t[w++] = t[r++];
      continue;
    }
    t[w++] = t[r++];
  }
  t[w] = '\0';
  vekSetTextToken(s, VekTOKEN_STRING, w);
  return VekTOKEN_STRING;
}

// A run of word characters, then the rule that takes it.
int word(VekStream* s) {
  char* t = s->text;
  size_t n = 0;
  for (;;) {
    const unsigned char* p = s->winPos;
    const unsigned char* e = s->winEnd;
    const unsigned char* q = p;
    while (q < e && isWord(*q)) ++q;
    const size_t len = static_cast<size_t>(q - p);
    // The scanner keeps the run and the character after it: 4096 of them is too many.
    if (n + len + 1 >= kVekLexLimit) return tooLong(s);
    if (len > 0) std::memcpy(t + n, p, len);
    n += len;
    s->winPos = q;
    if (q < e) break;
    const int r = vekStreamFill(s);
    if (r < 0) return r;
    if (r == 0) break;
  }
  t[n] = '\0';
  s->lex->tokenLength = static_cast<int>(n);

  if (n == 2 && t[0] == '/' && t[1] == '*') return blockComment(s);

  if (n >= 2 && t[0] == '/' && t[1] == '/') {
    // Line comment: the rest of the line, when a line end follows it.
    const size_t run = n;
    bool refilled = false;
    bool found = false;
    for (;;) {
      const unsigned char* p = s->winPos;
      const unsigned char* e = s->winEnd;
      const unsigned char* q = p;
      while (q < e && *q != '\n' && *q != 0) ++q;
      const size_t len = static_cast<size_t>(q - p);
      if (n + len + 1 >= kVekLexLimit) return tooLong(s);
      if (len > 0) std::memcpy(t + n, p, len);
      n += len;
      s->winPos = q;
      if (q < e) {
        found = *q == '\n';
        break;
      }
      // A fill may switch windows even when it finds the end.
      refilled = true;
      const int r = vekStreamFill(s);
      if (r < 0) return r;
      if (r == 0) break;
    }
    if (found) {
      t[n] = '\0';
      s->lex->tokenLength = static_cast<int>(n);
      vekSetTextToken(s, VekTOKEN_SPACE, n);
      return VekTOKEN_SPACE;
    }
    // No line end: only the run is a keyword; what was read after it goes back to the input.
    if (!refilled) {
      s->winPos -= n - run;
    } else {
      vekStreamPutBack(s, reinterpret_cast<unsigned char*>(t + run), n - run);
    }
    n = run;
    t[n] = '\0';
    s->lex->tokenLength = static_cast<int>(n);
  }

  const int kind = numberKind(t, n);
  if (kind != 0) {
    setNumber(s, n, kind);
    return s->token.kind;
  }
  vekSetTextToken(s, VekTOKEN_KEYWORD, n);
  return VekTOKEN_KEYWORD;
}

// Eight text bytes as a little-endian word.
inline uint64_t load8(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The number of decimal digits at p, up to 8, read as one word when 8 bytes are in [p, e);
// 0 when they are not (the caller counts them one by one).
inline size_t leadingDigits(const unsigned char* p, const unsigned char* e) {
  if constexpr (std::endian::native != std::endian::little) return 0;
  if (e - p < 8) return 0;
  // Per byte, after subtracting '0': its top bit is set unless it is 0..9. A byte below '0'
  // borrows from the bytes after it, which lie after the first non-digit and do not count.
  const uint64_t x = load8(p) - 0x3030303030303030ull;
  const uint64_t nonDigit = (x | (x + 0x7676767676767676ull)) & 0x8080808080808080ull;
  return nonDigit ? static_cast<size_t>(std::countr_zero(nonDigit)) >> 3 : 8;
}

// The value of the n (1..7) digits at p, 8 bytes being readable there.
inline int64_t digitsValue(const unsigned char* p, size_t n) {
  // The digits move to the word's top bytes behind zero digits, then pairs, quadruples and
  // the two halves are combined.
  uint64_t v = (load8(p) - 0x3030303030303030ull) << (8 * (8 - n));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return static_cast<int64_t>(static_cast<uint32_t>(v));
}

}  // namespace

int vekTextRead(VekStream* s) {
  for (;;) {
    const unsigned char* p = s->winPos;
    const unsigned char* e = s->winEnd;
    int lines = 0;
    while (p < e) {
      const uint8_t cls = kClass.c[*p];
      if (cls == kBlank) {
        ++p;
      } else if (cls == kNewline) {
        ++lines;
        ++p;
      } else {
        break;
      }
    }
    s->lex->line += lines;
    s->winPos = p;
    if (p == e) {
      const int r = vekStreamFill(s);
      if (r <= 0) return r;
      continue;
    }
    switch (kClass.c[*p]) {
      case kEnd:
        // A zero byte reads as the end of the input; reading goes on after it.
        ++s->winPos;
        return kVekReadSoftEnd;
      case kStart:
      case kClose:
        s->text[0] = static_cast<char>(*p);
        s->text[1] = '\0';
        ++s->winPos;
        s->lex->tokenLength = 1;
        vekSetTextToken(s, *p == '{' ? VekTOKEN_START : VekTOKEN_END, 1);
        return s->token.kind;
      case kQuote:
        ++s->winPos;
        return quotedString(s);
      default:
        return word(s);
    }
  }
}

namespace {

// Whether a record can be read in one step from the stream's window.
bool recordReadable(const VekStream* s, const char* shape) {
  return s && s->lex && s->reader == vekTextRead && !s->error && !s->finished && shape &&
         s->winPos;
}

// Longest number a record value may be.
constexpr size_t kLongestNumber = 64;

// The value of a number word of n characters that the number rules took as `kind` (1 integer,
// 2 real of value `real`): an integer token's value within the 32-bit range, else a real.
void numberValue(const char* word, size_t n, int kind, double real, VekRecordValue* value) {
  bool integer = false;
  int64_t v = 0;
  if (kind == 1) {
    size_t i = 0;
    bool neg = false;
    if (word[0] == '+' || word[0] == '-') neg = word[i++] == '-';
    for (; i < n && v <= (int64_t{1} << 32); ++i) v = v * 10 + (word[i] - '0');
    if (neg) v = -v;
    integer = i == n && v >= INT32_MIN && v <= INT32_MAX;
  }
  value->kind = integer ? VekTOKEN_INTEGER : VekTOKEN_DOUBLE;
  value->i = integer ? static_cast<int32_t>(v) : 0;
  value->d = integer ? static_cast<double>(value->i) : kind == 2 ? real : toDouble(word, n);
}

// The value of 8 digit bytes less '0' each (the first in the lowest byte).
inline uint32_t eightDigits(uint64_t v) {
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return static_cast<uint32_t>(v);
}

#if defined(__SSE2__) && defined(__SIZEOF_INT128__)

// The record from its opening brace at p in one pass over the bytes classified sixteen at a
// time, for the common layout: the closing brace within kScanSpan bytes and every value a run
// of characters between blanks or line ends, an integer of at most 10 digits, a string without
// blanks, quotes or backslashes inside, or a number word. Positions of the values then come
// from bit masks, so that they can be converted side by side. What it takes it reads exactly
// as recordAt does; anything else gives 0 and is left to recordAt.
constexpr size_t kScanSpan = 128;
constexpr size_t kScanSlack = 16;  // bytes a value's eight-byte loads may read past the span
using Mask = unsigned __int128;

inline int lowestBit(uint64_t m) { return std::countr_zero(m); }
inline int lowestBit(Mask m) {
  const uint64_t lo = static_cast<uint64_t>(m);
  return lo ? std::countr_zero(lo) : 64 + std::countr_zero(static_cast<uint64_t>(m >> 64));
}

// Set bits of a mask, usually none or one (a line end inside a record is rare).
template <typename M>
inline int bitCount(M m) {
  int n = 0;
  for (; m; m &= m - 1) ++n;
  return n;
}

// Blanks and line ends, line ends and closing braces among the 64 bytes at p.
inline void classify64(const unsigned char* p, uint64_t* blank, uint64_t* newline,
                       uint64_t* close) {
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');  // '\t', '\n', '\v', '\f', '\r': 9..13
  const __m128i four = _mm_set1_epi8(4);
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i brace = _mm_set1_epi8('}');
  uint64_t b = 0, n = 0, c = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i t = _mm_sub_epi8(x, tab);
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(t, four), t);
    const __m128i white = _mm_or_si128(control, _mm_cmpeq_epi8(x, space));
    b |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(white))) << (16 * k);
    n |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf))))
         << (16 * k);
    c |= static_cast<uint64_t>(
             static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, brace))))
         << (16 * k);
  }
  *blank = b;
  *newline = n;
  *close = c;
}

// Decimal digits from p on (they end before the end of the scanned bytes).
inline size_t digitRun(const unsigned char* p) {
  size_t n = 0;
  for (;;) {
    const uint64_t x = load8(p + n) - 0x3030303030303030ull;
    const uint64_t nonDigit = (x | (x + 0x7676767676767676ull)) & 0x8080808080808080ull;
    if (nonDigit) return n + (static_cast<size_t>(std::countr_zero(nonDigit)) >> 3);
    n += 8;
  }
}

// The value of the n (at most 19) digits at p, eight at a time.
inline uint64_t digitsValue19(const unsigned char* p, size_t n) {
  static constexpr uint64_t kTens[9] = {1,      10,      100,      1000,     10000,
                                        100000, 1000000, 10000000, 100000000};
  uint64_t v = 0;
  for (; n >= 8; n -= 8, p += 8) v = v * kTens[8] + eightDigits(load8(p) - 0x3030303030303030ull);
  if (n) v = v * kTens[n] + eightDigits((load8(p) - 0x3030303030303030ull) << (8 * (8 - n)));
  return v;
}

// scanNumber over a whole word of n scanned characters, the digits taken eight at a time when
// the word has the common form: a sign or not, at most 19 digits with or without a point among
// or after them, and an exponent of at most 3 digits. Other words go to scanNumber itself.
int wordNumber(const char* w, size_t n, size_t* used, double* out) {
  const auto* t = reinterpret_cast<const unsigned char*>(w);
  const unsigned char* const e = t + n;
  const unsigned char* q = t;
  bool neg = false;
  if (*q == '+' || *q == '-') neg = *q++ == '-';
  const unsigned char* whole = q;
  const size_t wholeDigits = digitRun(q);
  q += wholeDigits;
  bool point = false;
  const unsigned char* fraction = q;
  size_t fractionDigits = 0;
  if (q < e && *q == '.') {
    point = true;
    fraction = ++q;
    fractionDigits = digitRun(q);
    q += fractionDigits;
  }
  const size_t digits = wholeDigits + fractionDigits;
  int exponent = 0;
  bool scaled = false;
  if (q < e && (*q == 'e' || *q == 'E')) {
    ++q;
    bool negExp = false;
    if (q < e && (*q == '+' || *q == '-')) negExp = *q++ == '-';
    const size_t d = digitRun(q);
    if (d == 0 || d > 3) return scanNumber(w, w + n, used, out);
    for (size_t j = 0; j < d; ++j) exponent = exponent * 10 + (q[j] - '0');
    if (negExp) exponent = -exponent;
    q += d;
    scaled = true;
  }
  if (q != e || digits == 0 || digits > 19) return scanNumber(w, w + n, used, out);
  *used = n;
  if (!point && !scaled) return 1;
  uint64_t m = digitsValue19(whole, wholeDigits);
  if (fractionDigits) {
    // digits <= 19: the whole and the fraction digits together fit 64 bits.
    uint64_t scale = 1;
    for (size_t j = 0; j < fractionDigits; ++j) scale *= 10;
    m = m * scale + digitsValue19(fraction, fractionDigits);
  }
  if (!exactValue(m, exponent - static_cast<int>(fractionDigits), neg, out))
    *out = fullDouble(w, n);
  return 2;
}

// The values of a record from its opening brace at p to its closing one at p + end, with the
// blanks and line ends among those bytes as masks of M (64 or 128 bits).
template <typename M>
int scanValues(VekStream* s, const unsigned char* p, int end, M blank, M newline, int lines,
               const char* shape, VekRecordValue* values, char* texts, size_t textBytes) {
  // Value characters: between the braces and not blank.
  const M inside = ((static_cast<M>(1) << end) - 1) & ~static_cast<M>(1);
  const M word = ~blank & inside;
  M starts = word & ~(word << 1);
  M ends = ~word & (word << 1);  // the character after each value
  size_t used = 0;
  for (const char* k = shape; *k; ++k, ++values) {
    if (!starts) return 0;
    const int a = lowestBit(starts);
    const int b = lowestBit(ends);
    starts &= starts - 1;
    ends &= ends - 1;
    const unsigned char* t = p + a;
    const size_t n = static_cast<size_t>(b - a);
    if (*k == 'i') {
      const unsigned char* q = t;
      const bool neg = *q == '-';
      if (*q == '+' || *q == '-') ++q;
      const size_t digits = n - static_cast<size_t>(q - t);
      if (digits == 0 || digits > 10 || digitRun(q) < digits) return 0;
      int64_t v = static_cast<int64_t>(digitsValue19(q, digits));
      if (neg) v = -v;
      if (v < INT32_MIN || v > INT32_MAX) return 0;
      values->kind = VekTOKEN_INTEGER;
      values->i = static_cast<int32_t>(v);
      values->d = static_cast<double>(values->i);
      continue;
    }
    if (*k == 's') {
      if (n < 2 || t[0] != '"' || t[n - 1] != '"') return 0;
      const size_t m = n - 2;
      for (size_t j = 1; j <= m; ++j)
        if (t[j] == '"' || t[j] == '\\' || t[j] == 0) return 0;
      if (used + m + 1 > textBytes) return 0;
      std::memcpy(texts + used, t + 1, m);
      texts[used + m] = '\0';
      values->kind = VekTOKEN_STRING;
      values->text = texts + used;
      values->length = static_cast<int32_t>(m);
      used += m + 1;
      continue;
    }
    const char* w = reinterpret_cast<const char*>(t);
    size_t taken = 0;
    double real = 0.0;
    const int kind = wordNumber(w, n, &taken, &real);
    if (kind == 0 || taken != n || n > kLongestNumber) return 0;
    numberValue(w, n, kind, real, values);
  }
  if (starts) return 0;  // more values than the shape has
  s->winPos = p + end + 1;
  s->lex->line += lines + bitCount(newline & inside);
  s->text[0] = '}';
  s->text[1] = '\0';
  s->lex->tokenLength = 1;
  vekSetTextToken(s, VekTOKEN_END, 1);
  return 1;
}

int recordScan(VekStream* s, const unsigned char* p, int lines, const char* shape,
               VekRecordValue* values, char* texts, size_t textBytes) {
  if (static_cast<size_t>(s->winEnd - p) < kScanSpan + kScanSlack || *p != '{') return 0;
  uint64_t blank0, newline0, close0;
  classify64(p, &blank0, &newline0, &close0);
  if (close0) {
    return scanValues<uint64_t>(s, p, std::countr_zero(close0), blank0, newline0, lines, shape,
                                values, texts, textBytes);
  }
  uint64_t blank1, newline1, close1;
  classify64(p + 64, &blank1, &newline1, &close1);
  if (!close1) return 0;
  return scanValues<Mask>(s, p, 64 + std::countr_zero(close1),
                          blank0 | static_cast<Mask>(blank1) << 64,
                          newline0 | static_cast<Mask>(newline1) << 64, lines, shape, values, texts,
                          textBytes);
}

#else

int recordScan(VekStream*, const unsigned char*, int, const char*, VekRecordValue*, char*,
               size_t) {
  return 0;
}

#endif

// The record from p on, with `lines` line ends read before p in the window.
int recordAt(VekStream* s, const unsigned char* p, int lines, const char* shape,
             VekRecordValue* values, char* texts, size_t textBytes) {
  const unsigned char* const e = s->winEnd;
  const auto skip = [&] {
    for (; p < e; ++p) {
      const uint8_t cls = kClass.c[*p];
      if (cls == kNewline) ++lines;
      else if (cls != kBlank) break;
    }
  };
  skip();
  if (p == e || *p != '{') return 0;
  if (recordScan(s, p, lines, shape, values, texts, textBytes)) return 1;
  ++p;
  size_t used = 0;
  for (const char* k = shape; *k; ++k, ++values) {
    skip();
    if (p == e) return 0;
    if (*k == 's') {
      if (*p != '"') return 0;
      const unsigned char* q = ++p;
      while (q < e && *q != '"' && *q != '\\' && *q != '\n' && *q != 0) ++q;
      const size_t n = static_cast<size_t>(q - p);
      if (q == e || *q != '"' || n > kVekLexLimit - 2 || used + n + 1 > textBytes) return 0;
      std::memcpy(texts + used, p, n);
      texts[used + n] = '\0';
      values->kind = VekTOKEN_STRING;
      values->text = texts + used;
      values->length = static_cast<int32_t>(n);
      used += n + 1;
      p = q + 1;
      continue;
    }
    // The common integer: a sign or not, digits and a character that ends the word.
    if (*k == 'i') {
      const unsigned char* q = p;
      const bool neg = *q == '-';
      if (*q == '+' || *q == '-') ++q;
      const unsigned char* digits = q;
      int64_t v = 0;
      if (size_t n = leadingDigits(q, e); n > 0 && n < 8) {
        v = digitsValue(q, n);
        q += n;
      }
      while (q < e && *q >= '0' && *q <= '9' && q - digits < 11) v = v * 10 + (*q++ - '0');
      if (q == digits || q == e || isWord(*q)) return 0;
      if (neg) v = -v;
      if (v < INT32_MIN || v > INT32_MAX) return 0;
      values->kind = VekTOKEN_INTEGER;
      values->i = static_cast<int32_t>(v);
      values->d = static_cast<double>(values->i);
      p = q;
      continue;
    }
    // A word, whole within the window, that the number rules take: they take all of it when
    // the character after what they take ends words.
    const char* word = reinterpret_cast<const char*>(p);
    size_t n = 0;
    double real = 0.0;
    const int kind = scanNumber(word, reinterpret_cast<const char*>(e), &n, &real);
    const unsigned char* q = p + n;
    if (q == e || isWord(*q) || n > kLongestNumber) return 0;
    if (kind == 0) return 0;  // also every comment start: "/" is no number
    numberValue(word, n, kind, real, values);
    p = q;
  }
  skip();
  if (p == e || *p != '}') return 0;
  s->winPos = p + 1;
  s->lex->line += lines;
  s->text[0] = '}';
  s->text[1] = '\0';
  s->lex->tokenLength = 1;
  vekSetTextToken(s, VekTOKEN_END, 1);
  return 1;
}

}  // namespace

int VekTextRecord(VekStream* s, const char* shape, VekRecordValue* values, char* texts,
                  size_t textBytes) {
  if (!recordReadable(s, shape)) return 0;
  return recordAt(s, s->winPos, 0, shape, values, texts, textBytes);
}

int VekTextKeywordRecord(VekStream* s, const char* keyword, const char* shape,
                         VekRecordValue* values, char* texts, size_t textBytes, int* line) {
  if (!recordReadable(s, shape) || !keyword || !*keyword) return 0;
  const unsigned char* p = s->winPos;
  const unsigned char* const e = s->winEnd;
  int lines = 0;
  for (; p < e; ++p) {
    const uint8_t cls = kClass.c[*p];
    if (cls == kNewline) ++lines;
    else if (cls != kBlank) break;
  }
  const size_t n = keyword[0] && keyword[1] && keyword[2] && keyword[3] && !keyword[4]
                       ? 4
                       : std::strlen(keyword);
  if (static_cast<size_t>(e - p) <= n) return 0;
  if (n == 4) {
    // The usual four-letter keyword, compared as one word.
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, keyword, 4);
    if (a != b) return 0;
  } else if (std::memcmp(p, keyword, n) != 0) {
    return 0;
  }
  if (isWord(p[n])) return 0;
  const int at = s->lex->line + lines;
  if (!recordAt(s, p + n, lines, shape, values, texts, textBytes)) return 0;
  if (line) *line = at;
  return 1;
}

// Formatted input: the read side of the edit-list interpreter and the field parsers.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "fmtcore.h"
#include "unitio/editlist.h"

namespace unitio {

namespace {

using detail::Cursor;

// Reads formatted records into the items of an I/O list. formatRead fetches the first record and
// lets runEditList drive a ReadDirection, which cuts each field out of the current record, parses
// it and stores the value. Numbers go through a quick parser for common layouts first; when that
// answers kGeneral, the full parser decides on the value or the error. Both parsers must give the
// same result for a field that either can take. A failing field ends the read, with the elements
// before it already stored.
inline bool blank(char c) { return c == ' ' || c == '\t'; }

// Integer field; blanks anywhere are ignored and an all-blank field is 0.
int parseInt(const char* p, size_t n, int64_t& out) {
  size_t i = 0;
  while (i < n && blank(p[i])) ++i;
  bool neg = false, sign = false;
  if (i < n && (p[i] == '+' || p[i] == '-')) {
    neg = p[i] == '-';
    sign = true;
    ++i;
  }
  uint64_t u = 0;
  bool digits = false, big = false;
  for (; i < n; ++i) {
    char c = p[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      // The scan goes on after an overflow, so a bad character further right is still reported as
      // IOS_BADFIELD.
      if (u > (std::numeric_limits<uint64_t>::max() - 9) / 10) big = true;
      else u = u * 10 + static_cast<unsigned>(c - '0');
    } else if (!blank(c)) {
      return IOS_BADFIELD;
    }
  }
  if (!digits) {
    if (sign) return IOS_BADFIELD;
    out = 0;
    return IOS_OK;
  }
  // The negative side reaches one further, so -9223372036854775808 is accepted while the same
  // digits without a sign overflow.
  if (big || u > (neg ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1)) return IOS_OVERFLOW;
  // Negating in unsigned arithmetic avoids the signed overflow that the smallest int64_t would
  // cause.
  out = neg ? static_cast<int64_t>(0 - u) : static_cast<int64_t>(u);
  return IOS_OK;
}

// Powers of ten up to 1e22 are exact in a double, which the single multiplication or division in
// both real parsers relies on.
const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool matchWord(const char* p, size_t n, size_t& i, const char* word) {
  size_t j = i;
  for (const char* w = word; *w; ++w, ++j) {
    // Setting bit 0x20 folds letters to lower case, so word must be given in lower case. The
    // position i moves only on a full match.
    if (j >= n || (p[j] | 0x20) != *w) return false;
  }
  i = j;
  return true;
}

// Real field with Fortran's rules (see editlist.h). d: decimals implied when the field has
// no point; k: scale factor applied when it has no exponent.
int parseReal(const char* p, size_t n, int d, int k, double& out) {
  constexpr size_t kMaxDigits = 780;  // more digits cannot change a double
  char digs[kMaxDigits + 1];
  size_t nd = 0;
  long dropped = 0;        // significant digits beyond kMaxDigits (before the point)
  long fracDigits = 0;     // digits after the point that were kept or were leading zeros
  uint64_t mant = 0;       // the first 19 significant digits
  bool neg = false, any = false, point = false, expo = false, sign = false;
  size_t i = 0;
  while (i < n && blank(p[i])) ++i;
  if (i < n && (p[i] == '+' || p[i] == '-')) {
    neg = p[i] == '-';
    sign = true;
    ++i;
    while (i < n && blank(p[i])) ++i;
  }
  if (i < n && ((p[i] | 0x20) == 'n' || (p[i] | 0x20) == 'i')) {
    double v;
    if (matchWord(p, n, i, "nan")) {
      // Skips a payload in parentheses, as in "NaN(1)"; a missing ")" is tolerated.
      if (i < n && p[i] == '(') {
        while (i < n && p[i] != ')') ++i;
        if (i < n) ++i;
      }
      v = std::numeric_limits<double>::quiet_NaN();
    } else if (matchWord(p, n, i, "inf")) {
      // The result is ignored because the rest of "infinity" is optional.
      matchWord(p, n, i, "inity");
      v = std::numeric_limits<double>::infinity();
    } else {
      return IOS_BADFIELD;
    }
    while (i < n && blank(p[i])) ++i;
    if (i < n) return IOS_BADFIELD;
    out = neg ? -v : v;
    return IOS_OK;
  }
  for (; i < n; ++i) {
    char c = p[i];
    if (c >= '0' && c <= '9') {
      any = true;
      if (nd == 0 && c == '0') {
        if (point) ++fracDigits;  // leading zeros after the point only shift the exponent
        continue;
      }
      if (nd < kMaxDigits) {
        // 19 decimal digits fit in 64 bits. The quick route below uses mant only for up to 15
        // digits; digs serves longer numbers.
        if (nd < 19) mant = mant * 10 + static_cast<unsigned>(c - '0');
        digs[nd++] = c;
        if (point) ++fracDigits;
      } else if (!point) {
        // A dropped digit before the point still multiplies the value by ten, while one after the
        // point changes neither counter.
        ++dropped;
      }
    } else if (c == '.') {
      if (point) return IOS_BADFIELD;
      point = true;
    } else if (blank(c)) {
      continue;
    } else {
      // Leaves i on the character that must start the exponent.
      break;
    }
  }
  long ex = 0;
  if (i < n) {
    // Exponent: a letter E, D or Q with an optional sign, or a sign alone.
    char lc = static_cast<char>(p[i] | 0x20);
    // The letter may be missing when a sign is present: "1.5+3" is 1500.
    if (lc == 'e' || lc == 'd' || lc == 'q') {
      ++i;
      while (i < n && blank(p[i])) ++i;
    } else if (p[i] != '+' && p[i] != '-') {
      return IOS_BADFIELD;
    }
    bool eneg = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) {
      eneg = p[i] == '-';
      ++i;
    }
    bool edig = false;
    for (; i < n; ++i) {
      char ch = p[i];
      if (ch >= '0' && ch <= '9') {
        edig = true;
        // Stops growing at six digits, which keeps ex from overflowing and is far beyond the range
        // of a double.
        if (ex < 100000) ex = ex * 10 + (ch - '0');
      } else if (!blank(ch)) {
        return IOS_BADFIELD;
      }
    }
    if (!edig) return IOS_BADFIELD;
    if (eneg) ex = -ex;
    expo = true;
  }
  if (!any) {
    // Only a field with nothing but blanks is zero; a lone sign, point or exponent is an error.
    if (sign || point || expo) return IOS_BADFIELD;
    out = 0.0;
    return IOS_OK;
  }
  // value = digs * 10**e10
  long e10 = ex + dropped - fracDigits;
  // With d = 2 the field "12345" gives 123.45.
  if (!point) e10 -= d;
  // A scale factor divides a field without exponent by 10**k: with k = 1, "5.0" gives 0.5.
  if (!expo) e10 -= k;
  double v;
  if (nd == 0) {
    v = 0.0;
  } else if (nd <= 15 && e10 >= -22 && e10 <= 22) {
    // Exact in double: one correctly rounded multiplication or division.
    v = e10 >= 0 ? static_cast<double>(mant) * kPow10[e10]
                 : static_cast<double>(mant) / kPow10[-e10];
  } else {
    // The 32 extra bytes hold the "e" and the exponent. from_chars then rounds the whole digit
    // string once, where repeated scaling would add errors.
    char buf[kMaxDigits + 32];
    std::memcpy(buf, digs, nd);
    size_t len = nd;
    buf[len++] = 'e';
    auto r = std::to_chars(buf + len, buf + sizeof buf, e10);
    len = static_cast<size_t>(r.ptr - buf);
    auto res = std::from_chars(buf, buf + len, v, std::chars_format::scientific);
    if (res.ec == std::errc::result_out_of_range) {
      // from_chars reports too large and too small alike, so the decimal magnitude tells them
      // apart: "1.E400" gives 401 and overflows, "1.E-400" gives -399 and becomes zero.
      if (e10 + static_cast<long>(nd) > 0) return IOS_OVERFLOW;
      v = 0.0;
    } else if (res.ec != std::errc()) {
      return IOS_BADFIELD;
    }
  }
  // The sign is applied to zero as well, so "-0.0" stays a negative zero.
  out = neg ? -v : v;
  return IOS_OK;
}

// Must differ from every IoStat code, -1 included; data() replaces it with the general parser's
// status, so callers never see it.
constexpr int kGeneral = -2;  // the field needs the general parser

inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Eight characters at a time (little-endian loads): blanks, and runs of digits.
inline uint64_t load8(const char* p) {
  uint64_t v;
  // memcpy allows any alignment. The caller must have 8 characters left at p.
  std::memcpy(&v, p, 8);
  return v;
}
inline bool eightDigits(uint64_t v) {
  // A digit byte has high nibble 3 before and after adding 6: '9' gives 0x3F, but ':' gives 0x40.
  // A byte large enough to carry into its neighbour already fails the first test.
  return (((v & 0xF0F0F0F0F0F0F0F0ull) | (((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ==
          0x3333333333333333ull);
}
inline uint64_t eightValue(uint64_t v) {
  v -= 0x3030303030303030ull;
  // Joins neighbouring digits into pairs: for "12345678" the even bytes now hold 12, 34, 56 and
  // 78. Valid only after eightDigits has accepted v.
  v = v * 10 + (v >> 8);
  // The upper 32 bits of the products collect 12 * 1000000 + 56 * 100 and 34 * 10000 + 78,
  // together 12345678.
  return (((v & 0x000000FF000000FFull) * 0x000F424000000064ull) +
          (((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >> 32;
}
inline size_t skipBlanks(const char* p, size_t i, size_t n) {
  while (i + 8 <= n && load8(p + i) == 0x2020202020202020ull) i += 8;
  while (i < n && p[i] == ' ') ++i;
  // Only spaces are passed over; a tab stops here and sends the field to the general parser.
  return i;
}
// Digits from p[i] on into m, at most `room` of them.
inline size_t digitRun(const char* p, size_t i, size_t n, uint64_t& m, size_t room) {
  // Needs i <= n, or the difference wraps. When room runs out first, p[i] is still a digit, and
  // callers test for that.
  size_t end = room < n - i ? i + room : n;
  while (i + 8 <= end && eightDigits(load8(p + i))) {
    m = m * 100000000ull + eightValue(load8(p + i));
    i += 8;
  }
  while (i < end && isDigit(p[i])) {
    m = m * 10 + static_cast<unsigned>(p[i] - '0');
    ++i;
  }
  return i;
}

// The common fields ("   -12", "0.15000000000000D+01", "  1.5e-03") without blanks inside
// and with at most 19 digits; anything else goes to the general parsers above.
inline int quickInt(const char* p, size_t n, int64_t& out) {
  size_t i = skipBlanks(p, 0, n);
  bool neg = false, sign = false;
  if (i < n && (p[i] == '-' || p[i] == '+')) {
    sign = true;
    neg = p[i++] == '-';
  }
  size_t st = i;
  uint64_t u = 0;
  // 18 digits always fit in int64_t, so no overflow test is needed; a longer run goes to parseInt.
  i = digitRun(p, i, n, u, 18);
  if (i < n && isDigit(p[i])) return kGeneral;
  if (i == st) {
    // A lone sign or a strange character is not judged here: parseInt picks the error code.
    if (i != n || sign) return kGeneral;
    out = 0;  // all blank
    return IOS_OK;
  }
  while (i < n && p[i] == ' ') ++i;
  if (i != n) return kGeneral;
  out = neg ? -static_cast<int64_t>(u) : static_cast<int64_t>(u);
  return IOS_OK;
}

inline int quickReal(const char* p, size_t n, int d, int k, double& out) {
  size_t i = skipBlanks(p, 0, n);
  if (i == n) {
    out = 0.0;
    return IOS_OK;
  }
  bool neg = false;
  if (p[i] == '-' || p[i] == '+') neg = p[i++] == '-';
  size_t st = i;
  uint64_t m = 0;
  i = digitRun(p, i, n, m, 19);
  if (i < n && isDigit(p[i])) return kGeneral;
  size_t nd = i - st;
  long fd = 0;
  bool point = false;
  if (i < n && p[i] == '.') {
    point = true;
    size_t fs = ++i;
    // Both digit runs share the limit of 19, leading zeros included, so m cannot overflow.
    i = digitRun(p, i, n, m, 19 - nd);
    if (i < n && isDigit(p[i])) return kGeneral;
    fd = static_cast<long>(i - fs);
    nd += i - fs;
  }
  if (nd == 0 || nd > 19) return kGeneral;
  long ex = 0;
  bool expo = false;
  if (i < n && p[i] != ' ') {
    char lc = static_cast<char>(p[i] | 0x20);
    if (lc == 'e' || lc == 'd' || lc == 'q') ++i;
    else if (p[i] != '+' && p[i] != '-') return kGeneral;
    bool eneg = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) eneg = p[i++] == '-';
    size_t es = i;
    while (i < n && isDigit(p[i]) && i - es < 5) ex = ex * 10 + (p[i++] - '0');
    // Also catches a blank between the letter and the digits, which parseReal allows. A sixth
    // exponent digit is left unread and fails the end test below.
    if (i == es) return kGeneral;
    if (eneg) ex = -ex;
    expo = true;
  }
  i = skipBlanks(p, i, n);
  if (i != n) return kGeneral;
  long e10 = ex - fd;
  if (!point) e10 -= d;
  if (!expo) e10 -= k;
  // Up to 2**53 the mantissa converts exactly, so one operation rounds correctly. For "1.5e-03", m
  // = 15 and e10 = -3 - 1 = -4, giving 15 / 10000.
  if (m > (uint64_t(1) << 53) || e10 < -22 || e10 > 22) return kGeneral;
  double v = e10 >= 0 ? static_cast<double>(m) * kPow10[e10] : static_cast<double>(m) / kPow10[-e10];
  out = neg ? -v : v;
  return IOS_OK;
}

int storeInt(const Cursor& cur, int64_t v) {
  char* a = cur.addr();
  switch (cur.item().kind) {
    case Item::I8: {
      // The range is tested before the copy, so an item keeps its old value on overflow.
      if (v < INT8_MIN || v > INT8_MAX) return IOS_OVERFLOW;
      int8_t x = static_cast<int8_t>(v);
      std::memcpy(a, &x, 1);
      return IOS_OK;
    }
    case Item::I16: {
      if (v < INT16_MIN || v > INT16_MAX) return IOS_OVERFLOW;
      int16_t x = static_cast<int16_t>(v);
      std::memcpy(a, &x, 2);
      return IOS_OK;
    }
    case Item::I32: {
      if (v < INT32_MIN || v > INT32_MAX) return IOS_OVERFLOW;
      int32_t x = static_cast<int32_t>(v);
      std::memcpy(a, &x, 4);
      return IOS_OK;
    }
    default:
      std::memcpy(a, &v, 8);
      return IOS_OK;
  }
}

int storeReal(const Cursor& cur, double v) {
  char* a = cur.addr();
  if (cur.item().kind == Item::R32) {
    // Infinities and NaN pass into a float; only finite values beyond its range are refused.
    if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()) return IOS_OVERFLOW;
    float x = static_cast<float>(v);
    std::memcpy(a, &x, 4);
  } else {
    std::memcpy(a, &v, 8);
  }
  return IOS_OK;
}

// The read side of the interpreter: fields come from the current record; a "/" or a reversion
// moves to the next record.
struct ReadDirection {
  RecordSource& src;
  std::string_view rec;
  // May lie beyond the end of rec after X, T or TR; field() then finds no characters.
  size_t pos = 0;
  int nrec = 0;

  size_t& column() { return pos; }
  // Moves by the length of the text without comparing it with the record.
  void literal(const EditOp& op) { pos += static_cast<size_t>(op.d); }  // skipped on input
  int newRecord() {
    int st = src.next(rec);
    if (st == IOS_OK) ++nrec;
    // Positions are relative to the record, so they restart even when the source has no further
    // one. Only successful reads are counted.
    pos = 0;
    return st;
  }

  // Field of w columns at pos; columns beyond the record are blanks and are left out.
  const char* field(size_t w, size_t& n) {
    const char* f = rec.data() + (pos < rec.size() ? pos : rec.size());
    // In a 10-character record at pos 8, a field of 5 gets n = 2, and pos still moves on to 13.
    // Numeric parsers thus see a short field as if its missing blanks were there.
    n = pos < rec.size() ? std::min(w, rec.size() - pos) : 0;
    pos += w;
    return f;
  }

  int data(const EditOp& op, Cursor& cur, int scale) {
    const Item& it = cur.item();
    const Item::Kind kind = it.kind;
    size_t n;
    if (op.code == EditOp::A || (op.code == EditOp::G && detail::isText(kind))) {
      // Item::Text is refused on input; only FixText and StdString can receive characters.
      if (!detail::isText(kind) || kind == Item::Text) return IOS_TYPE;
      const bool hasW = op.code != EditOp::A || op.hasW;
      if (kind == Item::StdString) {
        auto* s = reinterpret_cast<std::string*>(cur.addr());
        if (hasW) {
          const char* f = field(static_cast<size_t>(op.w), n);
          s->assign(f, n);
          // The string always ends up op.w characters long, even past the end of the record.
          s->append(static_cast<size_t>(op.w) - n, ' ');
        } else {
          // Without a width the string takes all that remains of the record, possibly nothing.
          const char* f = field(rec.size() > pos ? rec.size() - pos : 0, n);
          s->assign(f, n);
        }
      } else {
        const size_t len = static_cast<size_t>(it.len);
        const size_t w = hasW ? static_cast<size_t>(op.w) : len;
        const char* f = field(w, n);
        char* dst = cur.addr();
        if (w >= len) {
          // Rightmost len columns of the (blank-padded) field.
          const size_t skip = w - len;
          // With len 4 and w 6, "ABCDEF" stores "CDEF". If the record ends after "ABC", skip is 2,
          // one character is left and the item becomes "C" with three blanks.
          const size_t avail = n > skip ? n - skip : 0;
          std::memcpy(dst, f + (n > skip ? skip : n), avail);
          std::memset(dst + avail, ' ', len - avail);
        } else {
          // A field narrower than the item is stored at the left and padded with blanks.
          std::memcpy(dst, f, n);
          std::memset(dst + n, ' ', len - n);
        }
      }
      return IOS_OK;
    }
    if (op.code == EditOp::I || (op.code == EditOp::G && detail::isInt(kind))) {
      if (!detail::isInt(kind)) return IOS_TYPE;
      const char* f = field(static_cast<size_t>(op.w), n);
      int64_t v;
      int ios = quickInt(f, n, v);
      if (ios == kGeneral) ios = parseInt(f, n, v);
      if (ios != IOS_OK) return ios;
      return storeInt(cur, v);
    }
    if (!detail::isReal(kind)) return IOS_TYPE;
    const char* f = field(static_cast<size_t>(op.w), n);
    double v;
    int ios = quickReal(f, n, op.d, scale, v);
    if (ios == kGeneral) ios = parseReal(f, n, op.d, scale, v);
    if (ios != IOS_OK) return ios;
    return storeReal(cur, v);
  }
};

}  // namespace

int formatRead(const EditList& fmt, const Item* items, int nitems, RecordSource& src,
               int* records) {
  ReadDirection dir{src, {}};
  // Each exit passes through here, so the record count is set on failures too.
  auto finish = [&](int ios) {
    if (records) *records = dir.nrec;
    return ios;
  };
  // Both kinds of list lack the End step, which runEditList needs to stop.
  if (!fmt.ok() || fmt.listDirected()) return finish(IOS_BADFORMAT);
  // One record is taken before the first edit, so even an empty list uses one up.
  const int ios = dir.newRecord();
  if (ios != IOS_OK) return finish(ios);
  Cursor cur{items, nitems};
  return finish(detail::runEditList(fmt, cur, dir));
}

}  // namespace unitio

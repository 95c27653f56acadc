// Formatted output: the write side of the edit-list interpreter and the field editors.
// Digits come from std::to_chars (correctly rounded, no locale); the field layouts are ours.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "fmtcore.h"
#include "unitio/editlist.h"

namespace unitio {

namespace {

using detail::Cursor;

// The record being built. Positions count from 0; len is the extent written so far.
struct Rec {
  std::string& s;
  size_t len = 0;
  size_t pos = 0;

  char* field(size_t w) {
    size_t need = pos + w;
    if (s.size() < need) s.resize(std::max(need, 2 * s.size() + 128));
    if (pos > len) std::memset(&s[len], ' ', pos - len);
    char* out = &s[pos];
    pos = need;
    if (need > len) len = need;
    return out;
  }
  void clear() { len = pos = 0; }
};

inline void stars(char* out, size_t w) { std::memset(out, '*', w); }

// Right-justify `n` characters of `src` in a field of width w (n <= w).
inline void rjust(char* out, size_t w, const char* src, size_t n) {
  std::memset(out, ' ', w - n);
  std::memcpy(out + (w - n), src, n);
}

// Digits of |v| into the end of buf; returns the start.
inline char* udigits(char* end, uint64_t u) {
  char* p = end;
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  return p;
}

size_t intText(char* buf /*[32]*/, int64_t v, int m) {
  char tmp[24];
  char* end = tmp + sizeof tmp;
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char* p = (m == 0 && v == 0) ? end : udigits(end, u);
  size_t nd = static_cast<size_t>(end - p);
  size_t n = 0;
  if (v < 0) buf[n++] = '-';
  for (size_t z = nd; m > 0 && z < static_cast<size_t>(m) && z < 24; ++z) buf[n++] = '0';
  std::memcpy(buf + n, p, nd);
  return n + nd;
}

void putInt(char* out, size_t w, int m, int64_t v) {
  if (m < 0) {
    // Digits straight into the field, from the right.
    uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    char* p = out + w;
    do {
      *--p = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u && p > out);
    if (u || (v < 0 && p == out)) return stars(out, w);
    if (v < 0) *--p = '-';
    while (p > out) *--p = ' ';
    return;
  }
  char buf[64];
  size_t n = intText(buf, v, m);
  if (n > w) return stars(out, w);
  rjust(out, w, buf, n);
}

void putSpecial(char* out, size_t w, double x) {
  const char* t;
  if (std::isnan(x)) t = "NaN";
  else if (x < 0) t = w >= 9 ? "-Infinity" : "-Inf";
  else t = w >= 8 ? "Infinity" : "Inf";
  size_t n = std::strlen(t);
  if (n > w) return stars(out, w);
  rjust(out, w, t, n);
}

const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                         1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21,
                         1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30};

inline double pow10i(int k) {
  if (k >= 0 && k <= 30) return kPow10[k];
  if (k < 0 && k >= -30) return 1.0 / kPow10[-k];
  return std::pow(10.0, k);
}

// Scratch space for fields wider than the stack buffers.
char* scratch(size_t n, char* local, size_t localSize) {
  if (n <= localSize) return local;
  thread_local std::string big;
  if (big.size() < n) big.resize(n);
  return big.data();
}

void putF(char* out, size_t w, int d, int k, double x) {
  if (!std::isfinite(x)) return putSpecial(out, w, x);
  double v = k ? x * pow10i(k) : x;
  if (!std::isfinite(v)) return stars(out, w);
  bool neg = v < 0;
  double av = std::fabs(v);
  // More integer digits than columns can never fit; this also bounds the text below.
  if (w <= 300 && av >= pow10i(static_cast<int>(w))) return stars(out, w);
  char local[400];
  size_t cap = w + static_cast<size_t>(d) + 330;
  char* b = scratch(cap, local, sizeof local);
  auto r = std::to_chars(b, b + cap, av, std::chars_format::fixed, d);
  size_t n = static_cast<size_t>(r.ptr - b);
  size_t intLen = d > 0 ? n - 1 - static_cast<size_t>(d) : n;
  bool zeroInt = intLen == 1 && b[0] == '0';
  // Text without the optional zero: sign, integer digits, ".", decimals.
  size_t need = (neg ? 1 : 0) + (zeroInt ? 0 : intLen) + 1 + static_cast<size_t>(d);
  bool withZero = zeroInt && (need + 1 <= w || d == 0);
  if (withZero) ++need;
  if (need > w) return stars(out, w);
  char* p = out;
  std::memset(p, ' ', w - need);
  p += w - need;
  if (neg) *p++ = '-';
  if (!zeroInt || withZero) {
    std::memcpy(p, b, intLen);
    p += intLen;
  }
  *p++ = '.';
  if (d > 0) std::memcpy(p, b + intLen + 1, static_cast<size_t>(d));
}

// Powers of ten that a long double holds exactly (5**27 < 2**64).
const long double kPow10L[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,
                               1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L,
                               1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L,
                               1e24L, 1e25L, 1e26L, 1e27L};

const uint64_t kPow10U[] = {1ull,
                            10ull,
                            100ull,
                            1000ull,
                            10000ull,
                            100000ull,
                            1000000ull,
                            10000000ull,
                            100000000ull,
                            1000000000ull,
                            10000000000ull,
                            100000000000ull,
                            1000000000000ull,
                            10000000000000ull,
                            100000000000000ull,
                            1000000000000000ull,
                            10000000000000000ull,
                            100000000000000000ull};

// ax > 0 rounded to nd significant digits: N (nd digits) and X with ax ~ N * 10**(X-nd+1).
// One multiplication in 64-bit precision leaves an error below 2**-8 in units of the last
// digit, so the rounding is right unless the value lies within 1/64 of a tie; those values,
// and magnitudes without an exact power of ten at hand, return false.
bool fastDigits(double ax, int nd, uint64_t& N, int& X) {
  if (nd < 1 || nd > 17 || !(ax >= 1e-280) || !(ax <= 1e280)) return false;
  uint64_t bits;
  std::memcpy(&bits, &ax, 8);
  int e2 = static_cast<int>((bits >> 52) & 0x7ff) - 1023;  // 2**e2 <= ax < 2**(e2+1)
  int xe = (e2 * 78913) >> 18;                              // floor(e2 * log10(2)), or one less
  const long double lo = kPow10L[nd - 1], hi = kPow10L[nd];
  const long double two63 = 9223372036854775808.0L;
  for (int tries = 0; tries < 3; ++tries) {
    int sh = nd - 1 - xe;
    if (sh > 27 || sh < -27) return false;
    long double y = sh >= 0 ? static_cast<long double>(ax) * kPow10L[sh]
                            : static_cast<long double>(ax) / kPow10L[-sh];
    if (y < lo) {
      --xe;
      continue;
    }
    if (y >= hi) {
      ++xe;
      continue;
    }
    // Adding 2**63 rounds y to an integer (ulp 1 there), held in the significand's low bits.
    long double t = y + two63;
    long double fr = y - (t - two63);  // in [-0.5, 0.5]
    if (std::fabs(std::fabs(fr) - 0.5L) < 1.0L / 64) return false;
    uint64_t sig;
    std::memcpy(&sig, &t, 8);
    uint64_t n = sig - (uint64_t(1) << 63);
    if (n == kPow10U[nd]) {
      n = kPow10U[nd - 1];
      ++xe;
    }
    N = n;
    X = xe;
    return true;
  }
  return false;
}

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// nd digits of ax > 0 into digs and the exponent X of the form d.ddd * 10**X.
void sciDigits(double ax, int nd, char* digs, size_t cap, int& X) {
  uint64_t n;
  if (fastDigits(ax, nd, n, X)) {
    char* p = digs + nd;
    while (p - digs >= 2) {
      p -= 2;
      std::memcpy(p, kDigitPairs + 2 * (n % 100), 2);
      n /= 100;
    }
    if (p > digs) *--p = static_cast<char>('0' + n);
    return;
  }
  // Exact path: "D.DDDDe+XX" (or "De+XX"), moved to plain digits.
  auto r = std::to_chars(digs, digs + cap, ax, std::chars_format::scientific, nd - 1);
  const char* pe = static_cast<const char*>(std::memchr(digs, 'e', static_cast<size_t>(r.ptr - digs)));
  X = 0;
  std::from_chars(pe + (pe[1] == '+' ? 2 : 1), r.ptr, X);
  if (nd > 1) std::memmove(digs + 1, digs + 2, static_cast<size_t>(nd - 1));
}

// Exponent text for exponent ex: "E+05", "+105" (no letter), or "E+005" with e digits.
// Returns its length, or 0 when it does not fit.
size_t expText(char* buf, int ex, bool hasE, int e, char letter) {
  int a = ex < 0 ? -ex : ex;
  char sign = ex < 0 ? '-' : '+';
  if (!hasE) {
    if (a <= 99) {
      buf[0] = letter;
      buf[1] = sign;
      buf[2] = static_cast<char>('0' + a / 10);
      buf[3] = static_cast<char>('0' + a % 10);
      return 4;
    }
    if (a <= 999) {
      buf[0] = sign;
      buf[1] = static_cast<char>('0' + a / 100);
      buf[2] = static_cast<char>('0' + a / 10 % 10);
      buf[3] = static_cast<char>('0' + a % 10);
      return 4;
    }
    return 0;
  }
  int lim = 1;
  for (int i = 0; i < e && lim <= 100000000; ++i) lim *= 10;
  if (a >= lim) return 0;
  buf[0] = letter;
  buf[1] = sign;
  for (int i = e - 1; i >= 0; --i) {
    buf[2 + i] = static_cast<char>('0' + a % 10);
    a /= 10;
  }
  return static_cast<size_t>(e) + 2;
}

void putE(char* out, size_t w, int d, bool hasE, int e, int k, char letter, double x) {
  if (!std::isfinite(x)) return putSpecial(out, w, x);
  // Significant digits: with k <= 0 the mantissa is 0.(-k zeros)(d+k digits); with k > 0 it
  // has k digits before the point and d-k+1 after.
  int nd = k <= 0 ? d + k : d + 1;
  if (nd < 1 || (k > 0 && k > d + 1)) return stars(out, w);
  bool neg = x < 0;
  char local[400];
  size_t cap = static_cast<size_t>(nd) + 40;
  char* b = scratch(cap, local, sizeof local);
  int ex;
  const char* digs = b;
  if (x == 0) {
    std::memset(b, '0', static_cast<size_t>(nd));
    ex = 0;
  } else {
    int X;
    sciDigits(std::fabs(x), nd, b, cap, X);
    ex = X + 1 - k;
  }
  char eb[16];
  size_t elen = expText(eb, ex, hasE, e, letter);
  if (elen == 0) return stars(out, w);
  size_t before = k > 0 ? static_cast<size_t>(k) : 0;
  size_t after = k > 0 ? static_cast<size_t>(nd - k) : static_cast<size_t>(d);
  size_t need = (neg ? 1 : 0) + before + 1 + after + elen;
  bool withZero = k <= 0 && need + 1 <= w;
  if (withZero) ++need;
  if (need > w) return stars(out, w);
  char* p = out;
  std::memset(p, ' ', w - need);
  p += w - need;
  if (neg) *p++ = '-';
  if (k > 0) {
    std::memcpy(p, digs, before);
    p += before;
    *p++ = '.';
    std::memcpy(p, digs + before, after);
    p += after;
  } else {
    if (withZero) *p++ = '0';
    *p++ = '.';
    for (int z = 0; z < -k; ++z) *p++ = '0';
    std::memcpy(p, digs, static_cast<size_t>(nd));
    p += nd;
  }
  std::memcpy(p, eb, elen);
}

void putG(char* out, size_t w, int d, bool hasE, int e, int k, double x) {
  if (!std::isfinite(x)) return putSpecial(out, w, x);
  size_t n = hasE ? static_cast<size_t>(e) + 2 : 4;
  int N;  // decimal exponent of x rounded to d digits: 10**(N-1) <= |x| < 10**N
  if (x == 0) {
    N = 1;
  } else if (d < 1) {
    return putE(out, w, d, hasE, e, k, 'E', x);
  } else {
    char local[400];
    size_t cap = static_cast<size_t>(d) + 40;
    char* b = scratch(cap, local, sizeof local);
    int X;
    sciDigits(std::fabs(x), d, b, cap, X);
    N = X + 1;
  }
  if (N < 0 || N > d || (x == 0 && d < 1)) return putE(out, w, d, hasE, e, k, 'E', x);
  if (w <= n) return stars(out, w);
  putF(out, w - n, d - N, 0, x);
  std::memset(out + (w - n), ' ', n);
}

void putA(char* out, size_t w, const char* t, size_t len) {
  if (len >= w) {
    std::memcpy(out, t, w);
  } else {
    std::memset(out, ' ', w - len);
    std::memcpy(out + (w - len), t, len);
  }
}

// Shortest text that reads back to the same value, always with a point or an exponent.
size_t realListText(char* buf, double v, bool single) {
  if (!std::isfinite(v)) {
    const char* t = std::isnan(v) ? "NaN" : v < 0 ? "-Inf" : "Inf";
    std::strcpy(buf, t);
    return std::strlen(t);
  }
  auto r = single ? std::to_chars(buf, buf + 40, static_cast<float>(v))
                  : std::to_chars(buf, buf + 40, v);
  size_t n = static_cast<size_t>(r.ptr - buf);
  bool mark = false;
  for (size_t i = 0; i < n; ++i) {
    if (buf[i] == 'e') buf[i] = 'E';
    if (buf[i] == '.' || buf[i] == 'E') mark = true;
  }
  if (!mark) {
    buf[n++] = '.';
    buf[n++] = '0';
  }
  return n;
}

int listWrite(const Item* items, int nitems, Rec& rec) {
  Cursor cur{items, nitems};
  char buf[64];
  *rec.field(1) = ' ';
  bool first = true;
  while (cur.more()) {
    if (!first) *rec.field(1) = ' ';
    first = false;
    const Item& it = cur.item();
    if (detail::isInt(it.kind)) {
      size_t n = intText(buf, cur.getInt(), -1);
      std::memcpy(rec.field(n), buf, n);
    } else if (detail::isReal(it.kind)) {
      size_t n = realListText(buf, cur.getReal(), it.kind == Item::R32);
      std::memcpy(rec.field(n), buf, n);
    } else {
      const char* t = cur.addr();
      size_t len = static_cast<size_t>(it.len);
      if (it.kind == Item::StdString) {
        auto* s = reinterpret_cast<const std::string*>(t);
        t = s->data();
        len = s->size();
      }
      if (len) std::memcpy(rec.field(len), t, len);
    }
    cur.next();
  }
  return IOS_OK;
}

// The write side of the interpreter: fields go into the record being built; a "/" or a
// reversion hands it to the sink and starts the next.
template <class Emit>
struct WriteDirection {
  Rec& rec;
  const std::string& lits;
  Emit& emit;

  size_t& column() { return rec.pos; }
  void literal(const EditOp& op) {
    if (op.d)
      std::memcpy(rec.field(static_cast<size_t>(op.d)), lits.data() + op.w,
                  static_cast<size_t>(op.d));
  }
  int newRecord() {
    const int ios = emit(true);
    rec.clear();
    return ios;
  }

  int data(const EditOp& op, Cursor& cur, int scale) {
    const Item& it = cur.item();
    const Item::Kind kind = it.kind;
    if (op.code == EditOp::A || (op.code == EditOp::G && detail::isText(kind))) {
      if (!detail::isText(kind)) return IOS_TYPE;
      const char* t = cur.addr();
      size_t len = static_cast<size_t>(it.len);
      if (kind == Item::StdString) {
        auto* str = reinterpret_cast<const std::string*>(t);
        t = str->data();
        len = str->size();
      }
      const size_t w = (op.code == EditOp::A && !op.hasW) ? len : static_cast<size_t>(op.w);
      if (w) putA(rec.field(w), w, t, len);
      return IOS_OK;
    }
    if (op.code == EditOp::I || (op.code == EditOp::G && detail::isInt(kind))) {
      if (!detail::isInt(kind)) return IOS_TYPE;
      const int64_t v = cur.getInt();
      const int m = op.code == EditOp::I ? op.m : -1;
      if (op.w == 0) {
        char buf[64];
        size_t n = intText(buf, v, m);
        if (n == 0) buf[n++] = ' ';
        std::memcpy(rec.field(n), buf, n);
      } else {
        putInt(rec.field(static_cast<size_t>(op.w)), static_cast<size_t>(op.w), m, v);
      }
      return IOS_OK;
    }
    if (!detail::isReal(kind)) return IOS_TYPE;
    const double v = cur.getReal();
    const size_t w = static_cast<size_t>(op.w);
    char* out = rec.field(w);
    switch (op.code) {
      case EditOp::F: putF(out, w, op.d, scale, v); break;
      case EditOp::E: putE(out, w, op.d, op.hasE, op.e, scale, 'E', v); break;
      case EditOp::D: putE(out, w, op.d, false, 0, scale, 'D', v); break;
      default: putG(out, w, op.d, op.hasE, op.e, scale, v); break;
    }
    return IOS_OK;
  }
};

}  // namespace

int formatWrite(const EditList& fmt, const Item* items, int nitems, RecordSink& sink,
                bool advance, int* records) {
  // The record is built in a per-thread buffer. A sink that itself writes formatted output
  // (a nested statement) gets a buffer of its own.
  thread_local std::string buffer;
  thread_local bool busy = false;
  std::string local;
  struct Claim {
    bool mine;
    std::string& s;
    ~Claim() {
      if (!mine) return;
      if (s.size() > (1u << 20)) std::string().swap(s);
      busy = false;
    }
  } claim{!busy, busy ? local : buffer};
  busy = true;
  std::string& s = claim.s;
  if (s.empty()) s.resize(256);
  Rec rec{s};
  int nrec = 0;
  auto emit = [&](bool adv) {
    ++nrec;
    return sink.put(std::string_view(s.data(), rec.len), adv);
  };
  auto finish = [&](int ios) {
    if (records) *records = nrec;
    return ios;
  };
  if (!fmt.ok()) return finish(IOS_BADFORMAT);
  if (fmt.listDirected()) {
    listWrite(items, nitems, rec);
    return finish(emit(advance));
  }

  WriteDirection<decltype(emit)> dir{rec, fmt.literals(), emit};
  Cursor cur{items, nitems};
  const int ios = detail::runEditList(fmt, cur, dir);
  if (ios != IOS_OK) return finish(ios);
  return finish(emit(advance));
}

}  // namespace unitio

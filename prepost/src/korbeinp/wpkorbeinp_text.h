// Fixed-width text output of the engine input file through one large buffer. The fields are
// those of printf's "%Nd", "%N.Pe" and "%N.Pf" (right-aligned, widened when the value does not
// fit), formatted with std::to_chars, which rounds exactly as printf does, or by a quicker way
// for the common exponent fields that gives the same digits.
#pragma once

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace wpkorbe_detail {

// 10^0 .. 10^27, each exact in an 80-bit long double (5^27 < 2^64).
inline constexpr long double kPow10[28] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// printf's "%.Pe" of v into `out` (room for 32 characters) for 1 <= P <= 11, returning the end;
// null where the quick way cannot decide and std::to_chars must. The P + 1 digits are |v| scaled
// by an exact power of ten with one rounding of a 64-bit mantissa (relative error below 2^-63,
// under 1e-6 on numbers below 10^12), rounded to the nearest integer; a scaled value within
// 1e-6 of a half (an exact tie among them) is left to to_chars.
inline char* sciQuick(char* out, double v, int precision) {
  if (precision < 1 || precision > 11) return nullptr;
  const bool negative = std::signbit(v);
  const double a = std::fabs(v);
  int exp10;
  uint64_t digits;
  if (a == 0.0) {
    exp10 = 0;
    digits = 0;
  } else {
    if (!std::isfinite(a)) return nullptr;
    exp10 = static_cast<int>(std::floor((std::ilogb(a)) * 0.30102999566398120));
    const long double lo = kPow10[precision], hi = kPow10[precision + 1];
    long double y = 0;
    for (int tries = 0;; ++tries) {
      const int k = precision - exp10;
      if (k > 27 || k < -27 || tries == 3) return nullptr;
      y = k >= 0 ? static_cast<long double>(a) * kPow10[k]
                 : static_cast<long double>(a) / kPow10[-k];
      if (y < lo) {
        --exp10;
      } else if (y >= hi) {
        ++exp10;
      } else {
        break;
      }
    }
    digits = static_cast<uint64_t>(y);
    const long double fraction = y - static_cast<long double>(digits);
    if (std::fabs(static_cast<double>(fraction) - 0.5) < 1e-6) return nullptr;
    if (fraction > 0.5L) ++digits;
    if (static_cast<long double>(digits) == hi) {
      digits = static_cast<uint64_t>(lo);
      ++exp10;
    }
  }
  char* p = out;
  if (negative) *p++ = '-';
  if (digits == 0) {
    *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', static_cast<size_t>(precision));
    p += precision;
  } else {
    char d[24] = {};
    std::to_chars(d, d + sizeof d, digits);  // precision + 1 digits
    *p++ = d[0];
    *p++ = '.';
    std::memcpy(p, d + 1, static_cast<size_t>(precision));
    p += precision;
  }
  *p++ = 'e';
  *p++ = exp10 < 0 ? '-' : '+';
  const int e = exp10 < 0 ? -exp10 : exp10;
  if (e < 10) *p++ = '0';
  return std::to_chars(p, p + 4, e).ptr;
}

// printf's "%.Pf" of v into `out` (room for 32 characters) for 1 <= P <= 11 and |v| * 10^P
// below 10^12, returning the end; null otherwise or where the value is too close to a rounding
// tie, as for sciQuick.
inline char* fixedQuick(char* out, double v, int precision) {
  if (precision < 1 || precision > 11) return nullptr;
  const double a = std::fabs(v);
  if (!(a < 1e12)) return nullptr;  // also NaN
  const long double y = static_cast<long double>(a) * kPow10[precision];
  if (!(y < 1e12L)) return nullptr;
  uint64_t digits = static_cast<uint64_t>(y);
  const long double fraction = y - static_cast<long double>(digits);
  if (std::fabs(static_cast<double>(fraction) - 0.5) < 1e-6) return nullptr;
  if (fraction > 0.5L) ++digits;
  char d[24] = {};
  const int n = static_cast<int>(std::to_chars(d, d + sizeof d, digits).ptr - d);
  char* p = out;
  if (std::signbit(v)) *p++ = '-';
  // The integer part (at least "0"), the point, then precision digits.
  const int whole = n - precision;
  if (whole <= 0) {
    *p++ = '0';
  } else {
    std::memcpy(p, d, static_cast<size_t>(whole));
    p += whole;
  }
  *p++ = '.';
  if (whole < 0) {
    std::memset(p, '0', static_cast<size_t>(-whole));
    p += -whole;
  }
  const int from = whole > 0 ? whole : 0;
  std::memcpy(p, d + from, static_cast<size_t>(n - from));
  return p + (n - from);
}

// Right-aligned in `width` (widened when longer) at `to`, returning the end.
inline char* padded(char* to, int width, const char* from, size_t n) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  if (w > n) {
    std::memset(to, ' ', w - n);
    to += w - n;
  }
  std::memcpy(to, from, n);
  return to + n;
}

}  // namespace wpkorbe_detail

class WpKorbeText {
 public:
  // Output to `file` (flushed whenever the buffer is full), or kept in memory when it is null.
  explicit WpKorbeText(std::FILE* file, size_t capacity = size_t{4} << 20)
      : file_(file), capacity_(capacity) {
    if (file_) buf_.reserve(capacity_ + kSlack);
  }

  void lit(std::string_view s) {
    // A large piece (text formatted elsewhere) goes to the file as it is, after the buffer.
    if (file_ && s.size() >= kDirect) {
      flush();
      write(s.data(), s.size());
      return;
    }
    room(s.size());
    buf_.append(s.data(), s.size());
  }
  // Room for n characters in memory ahead of the text that will follow.
  void reserve(size_t n) { buf_.reserve(n); }
  void nl() { lit("\n"); }
  void blanks(size_t n) {
    room(n);
    buf_.append(n, ' ');
  }

  // "%*d"
  void i(int width, int64_t v) {
    char tmp[24];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    pad(width, tmp, r.ptr);
  }
  // "%*.*e"
  void e(int width, int precision, double v) {
    char tmp[400];
    char* end = wpkorbe_detail::sciQuick(tmp, v, precision);
    if (!end)
      end = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::scientific, precision)
                .ptr;
    pad(width, tmp, end);
  }
  // "%*.*f"
  void f(int width, int precision, double v) {
    char tmp[400];
    if (const char* end = wpkorbe_detail::fixedQuick(tmp, v, precision)) {
      pad(width, tmp, end);
      return;
    }
    const auto r =
        std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, precision);
    if (r.ec != std::errc()) {  // beyond the room of a fixed field: let printf say it
      const int n = std::snprintf(tmp, sizeof tmp, "%*.*f", width, precision, v);
      lit(std::string_view(tmp, n > 0 ? std::min<size_t>(n, sizeof tmp - 1) : 0));
      return;
    }
    pad(width, tmp, r.ptr);
  }

  // Writes out what the buffer holds; false after any write error (also an earlier one).
  bool flush() {
    if (!file_ || buf_.empty() || failed_) return !failed_;
    write(buf_.data(), buf_.size());
    buf_.clear();
    return !failed_;
  }
  bool failed() const { return failed_; }
  // The errno of the failed write (0 while none failed).
  int error() const { return error_; }
  // The text in memory (file null).
  const std::string& text() const { return buf_; }
  // Hands the text in memory over (file null), leaving it empty.
  std::string take() { return std::move(buf_); }
  // Takes `room` over as the buffer of the text in memory (file null), emptied but keeping
  // its capacity.
  void adopt(std::string&& room) {
    buf_ = std::move(room);
    buf_.clear();
  }

 private:
  static constexpr size_t kSlack = 512;
  static constexpr size_t kDirect = size_t{64} << 10;

  void write(const char* data, size_t n) {
    if (failed_) return;
    errno = 0;
    if (std::fwrite(data, 1, n, file_) != n) {
      failed_ = true;
      error_ = errno ? errno : EIO;
    }
  }

  void room(size_t n) {
    if (file_ && buf_.size() + n > capacity_) flush();
  }
  void pad(int width, const char* from, const char* to) {
    const size_t n = static_cast<size_t>(to - from);
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    room(n > w ? n : w);
    if (w > n) buf_.append(w - n, ' ');
    buf_.append(from, n);
  }

  std::FILE* file_;
  size_t capacity_;
  std::string buf_;
  bool failed_ = false;
  int error_ = 0;
};

// One line of fields built in a small buffer and handed to the text as one piece (many lines
// when they fit): the same fields as WpKorbeText's, with fewer appends. Widths up to 40.
class WpKorbeLine {
 public:
  explicit WpKorbeLine(WpKorbeText& out) : out_(out) {}
  ~WpKorbeLine() { flush(); }
  WpKorbeLine(const WpKorbeLine&) = delete;
  WpKorbeLine& operator=(const WpKorbeLine&) = delete;

  // "%*d"
  void i(int width, int64_t v) {
    if (width > kField - 8) {
      flush();
      out_.i(width, v);
      return;
    }
    room();
    char tmp[24];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    p_ = wpkorbe_detail::padded(p_, width, tmp, static_cast<size_t>(r.ptr - tmp));
  }
  // "%*.*e"
  void e(int width, int precision, double v) {
    real(width, precision, v, wpkorbe_detail::sciQuick, &WpKorbeText::e);
  }
  // "%*.*f"
  void f(int width, int precision, double v) {
    real(width, precision, v, wpkorbe_detail::fixedQuick, &WpKorbeText::f);
  }
  void nl() {
    room();
    *p_++ = '\n';
  }
  void flush() {
    out_.lit(std::string_view(buf_, static_cast<size_t>(p_ - buf_)));
    p_ = buf_;
  }

 private:
  static constexpr int kField = 48;  // the longest field written here
  // A real field by its quick way, or by the text's own field where that cannot decide.
  template <class Quick>
  void real(int width, int precision, double v, Quick quick,
            void (WpKorbeText::*field)(int, int, double)) {
    char tmp[32];
    const char* end = quick(tmp, v, precision);
    if (!end || width > kField - 8) {
      flush();
      (out_.*field)(width, precision, v);
      return;
    }
    room();
    p_ = wpkorbe_detail::padded(p_, width, tmp, static_cast<size_t>(end - tmp));
  }
  void room() {
    if (p_ + kField > buf_ + sizeof buf_) flush();
  }

  WpKorbeText& out_;
  char buf_[4096];
  char* p_ = buf_;
};

// Fixed-width text output of the engine input file through one large buffer. The fields are
// those of printf's "%Nd", "%N.Pe" and "%N.Pf" (right-aligned, widened when the value does not
// fit), formatted with std::to_chars, which rounds exactly as printf does.
#pragma once

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

class WpKorbeText {
 public:
  // Output to `file` (flushed whenever the buffer is full), or kept in memory when it is null.
  explicit WpKorbeText(std::FILE* file, size_t capacity = size_t{4} << 20)
      : file_(file), capacity_(capacity) {
    if (file_) buf_.reserve(capacity_ + kSlack);
  }

  void lit(std::string_view s) {
    room(s.size());
    buf_.append(s.data(), s.size());
  }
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
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::scientific,
                                 precision);
    pad(width, tmp, r.ptr);
  }
  // "%*.*f"
  void f(int width, int precision, double v) {
    char tmp[400];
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
    errno = 0;
    if (std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) {
      failed_ = true;
      error_ = errno ? errno : EIO;
    }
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

 private:
  static constexpr size_t kSlack = 512;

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

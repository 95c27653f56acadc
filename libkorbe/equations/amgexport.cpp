// Matrix Market files of the multigrid library's hand-over, written for the benchmarks and
// read back by them and by the tests.
#include "equations/amgexport.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "unitio/fview.h"

namespace {

// Writes a sparse system as four Matrix Market text files and parses such files back into the same
// 1-based arrays. Output collects write errors until close(), whose result is the only verdict on
// a file. Reader puts the first error into the caller's string and from then on returns zeros, so
// parsing code can read several values and test once. The matrix is read before the three arrays
// because its row count fixes their length.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A file written through a large buffer; ok() once everything reached it.
class Output {
 public:
  // A failed open leaves f_ null, after which put() does nothing and close() returns false. The
  // buffer has to be set before the first write to the stream.
  explicit Output(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {
    if (f_) std::setvbuf(f_.get(), nullptr, _IOFBF, 1 << 20);
  }
  template <class... Args>
  void put(const char* format, Args... args) {
    if (f_ && std::fprintf(f_.get(), format, args...) < 0) failed_ = true;
  }
  // The flush must come before the reset: it pushes out the buffered rest, so a late error such as
  // a full disk still shows, while the result of fclose in the deleter is dropped.
  bool close() {
    if (!f_) return false;
    const bool ok = std::fflush(f_.get()) == 0 && std::ferror(f_.get()) == 0 && !failed_;
    f_.reset();
    return ok;
  }

 private:
  File f_;
  bool failed_ = false;
};

// Carries the state in h, so successive calls hash their blocks as one stream and their order
// matters. The product wraps modulo 2^64. Raw bytes are hashed, so 0.0 and -0.0 give different
// sums.
void fnv(uint64_t& h, const void* data, size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t k = 0; k < bytes; ++k) {
    h ^= p[k];
    h *= 1099511628211ull;
  }
}

// Takes its entries from real when that is non-null, otherwise from whole; the caller passes one
// of the two and a matching kind.
bool writeArray(const std::string& path, const char* kind, int n, const double* real,
                const int* whole) {
  Output o(path);
  o.put("%%%%MatrixMarket matrix array %s general\n%d 1\n", kind, n);
  for (int i = 0; i < n; ++i) {
    if (real)
      o.put("%.17g\n", real[i]);
    else
      o.put("%d\n", whole[i]);
  }
  return o.close();
}

// The whole file as text, or false.
bool slurp(const std::string& path, std::string& text) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  char buf[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, got);
  return std::ferror(f.get()) == 0;
}

// A parser of the data of a Matrix Market file: the banner and comment lines are skipped;
// `comments` keeps them.
class Reader {
 public:
  Reader(const std::string& path, std::string& error) : path_(path), error_(error) {
    if (!slurp(path, text_)) {
      fail("cannot be read");
      return;
    }
    // p_ points into text_, which must not change from here on. Its terminating null stops the
    // number parsing at the end of the file.
    p_ = text_.c_str();
    // Only lines at the top that start with % are skipped; one further down would fail as a
    // missing number.
    while (*p_ == '%') {
      const char* nl = std::strchr(p_, '\n');
      comments_.append(p_, nl ? static_cast<size_t>(nl - p_ + 1) : std::strlen(p_));
      p_ = nl ? nl + 1 : p_ + std::strlen(p_);
    }
  }
  bool ok() const { return error_.empty(); }
  const std::string& comments() const { return comments_; }
  long whole(const char* what) {
    if (!ok()) return 0;
    char* end = nullptr;
    // strtol skips leading white space, newlines included, so line breaks between numbers carry no
    // meaning.
    const long v = std::strtol(p_, &end, 10);
    if (end == p_) fail(std::string("no integer for ") + what);
    p_ = end;
    return v;
  }
  double real(const char* what) {
    if (!ok()) return 0.0;
    char* end = nullptr;
    const double v = std::strtod(p_, &end);
    if (end == p_) fail(std::string("no number for ") + what);
    p_ = end;
    return v;
  }
  void fail(const std::string& what) {
    // Keeping the first message lets callers report a general failure afterwards without hiding
    // the cause.
    if (error_.empty()) error_ = path_ + ": " + what;
  }

 private:
  std::string path_, text_, comments_;
  std::string& error_;
  const char* p_ = "";
};

void readArray(const std::string& path, int n, std::vector<double>* real, std::vector<int>* whole,
               std::string& error) {
  Reader r(path, error);
  // After a failed open both reads give 0, so this branch is taken even for n = 0, and the earlier
  // message stays.
  if (r.whole("the row count") != n || r.whole("the column count") != 1) {
    r.fail("not an array of " + std::to_string(n) + " x 1");
    return;
  }
  for (int i = 0; i < n && r.ok(); ++i) {
    if (real)
      real->push_back(r.real("an entry"));
    else
      whole->push_back(static_cast<int>(r.whole("an entry")));
  }
}

}  // namespace

uint64_t amgSystemChecksum(int N, int NNZ, const int* IA, const int* JA, const double* A,
                           const double* B, const int* IU, const int* NODENO) {
  uint64_t h = 14695981039346656037ull;
  fnv(h, &N, sizeof N);
  fnv(h, &NNZ, sizeof NNZ);
  const size_t n = static_cast<size_t>(N), nnz = static_cast<size_t>(NNZ);
  fnv(h, IA, (n + 1) * sizeof(int));
  fnv(h, JA, nnz * sizeof(int));
  fnv(h, A, nnz * sizeof(double));
  fnv(h, B, n * sizeof(double));
  fnv(h, IU, n * sizeof(int));
  fnv(h, NODENO, n * sizeof(int));
  return h;
}

bool writeAmgSystem(const std::string& base, int N, int NNZ, int NSYS, const int* IA_,
                    const int* JA_, const double* A_, const double* B, const int* IU,
                    const int* NODENO) {
  F1<const int> IA(IA_), JA(JA_);
  F1<const double> A(A_);
  Output o(base + ".mtx");
  o.put("%%%%MatrixMarket matrix coordinate real symmetric\n");
  o.put("%% n %d nnz %d nsys %d checksum %016" PRIx64 "\n", N, NNZ, NSYS,
        amgSystemChecksum(N, NNZ, IA_, JA_, A_, B, IU, NODENO));
  o.put("%d %d %d\n", N, N, NNZ);
  // The stored entry in row i, column j goes out as "j i value", which is the lower triangle the
  // symmetric format expects: row 1, column 3 becomes "3 1 value".
  for (int i = 1; i <= N; ++i)
    for (int p = IA(i); p < IA(i + 1); ++p) o.put("%d %d %.17g\n", JA(p), i, A(p));
  bool ok = o.close();
  // The call stands left of && so that each remaining file is still written after an earlier one
  // failed.
  ok = writeArray(base + "_rhs.mtx", "real", N, B, nullptr) && ok;
  ok = writeArray(base + "_iu.mtx", "integer", N, nullptr, IU) && ok;
  ok = writeArray(base + "_node.mtx", "integer", N, nullptr, NODENO) && ok;
  return ok;
}

void solamgExport(int N, int NNZ, int NSYS, const int* IA, const int* JA, const double* A,
                  const double* B, const int* IU, const int* NODENO) {
  const char* prefix = std::getenv("TETSOLVE_SOLAMG_EXPORT");
  if (!prefix || !*prefix) return;
  // Atomic, so calls from several threads get different file numbers. A number is used up even
  // when its files cannot be written.
  static std::atomic<int> count{0};
  const std::string base = std::string(prefix) + "_" + std::to_string(++count);
  if (writeAmgSystem(base, N, NNZ, NSYS, IA, JA, A, B, IU, NODENO))
    std::fprintf(stderr, "SOLAMG export %s.mtx: n %d nnz %d nsys %d checksum %016" PRIx64 "\n",
                 base.c_str(), N, NNZ, NSYS, amgSystemChecksum(N, NNZ, IA, JA, A, B, IU, NODENO));
  else
    std::fprintf(stderr, "SOLAMG export %s: the files cannot be written\n", base.c_str());
}

// On failure the system comes back partly filled, so the caller must test error before using it.
AmgSystem readAmgSystem(const std::string& base, std::string& error) {
  error.clear();
  AmgSystem s;
  {
    const std::string path = base + ".mtx";
    Reader r(path, error);
    if (!r.ok()) return s;
    // rfind with position 0 is a prefix test: the banner must open the file.
    if (r.comments().rfind("%%MatrixMarket matrix coordinate real symmetric", 0) != 0) {
      r.fail("not a coordinate real symmetric matrix");
      return s;
    }
    // The 5 skips the length of "nsys ". Without that comment nsys stays 0.
    if (const size_t at = r.comments().find("nsys "); at != std::string::npos)
      s.nsys = std::atoi(r.comments().c_str() + at + 5);
    const long rows = r.whole("the row count"), cols = r.whole("the column count");
    const long nnz = r.whole("the entry count");
    if (!r.ok() || rows != cols || rows < 0 || nnz < rows || rows > INT32_MAX || nnz > INT32_MAX) {
      r.fail("sizes " + std::to_string(rows) + " " + std::to_string(cols) + " " +
             std::to_string(nnz) + " are not those of a square system with its diagonal");
      return s;
    }
    s.n = static_cast<int>(rows);
    s.nnz = static_cast<int>(nnz);
    s.ia.assign(1, 1);
    s.ja.reserve(static_cast<size_t>(nnz));
    s.a.reserve(static_cast<size_t>(nnz));
    // Entry (column, row) of the upper half, rows in order, each row's diagonal first.
    int row = 0;
    for (long k = 1; k <= nnz && r.ok(); ++k) {
      const long c = r.whole("a row index"), i = r.whole("a column index");
      const double v = r.real("a value");
      if (!r.ok()) break;
      // Within the upper half the column c cannot lie below the row i, rows cannot go back, and
      // the first entry of a new row must be its diagonal. After row 2 has begun, "4 3" is refused
      // because "3 3" has to come first.
      if (i < row || i > s.n || c < i || c > s.n || (i > row && c != i)) {
        r.fail("entry " + std::to_string(k) + " (" + std::to_string(c) + ", " +
               std::to_string(i) + ") is out of the row-by-row order");
        break;
      }
      // A step of one row records that row's start. A larger step means a row was left out: going
      // from row 1 to row 3 stops at row 2, which has no diagonal.
      while (row < i) {
        ++row;
        if (row < i) {
          r.fail("row " + std::to_string(row) + " has no diagonal");
          return s;
        }
        s.ia.push_back(static_cast<int>(s.ja.size()) + 1);
      }
      s.ja.push_back(static_cast<int>(c));
      s.a.push_back(v);
    }
    if (!r.ok()) return s;
    // Catches rows missing at the end, which no later entry would reveal.
    if (row != s.n) {
      r.fail("rows " + std::to_string(row + 1) + " to " + std::to_string(s.n) + " are missing");
      return s;
    }
    // ia holds the starts of rows 1..n; the end of the last row closes it.
    s.ia.erase(s.ia.begin());
    s.ia.push_back(static_cast<int>(s.ja.size()) + 1);
  }
  readArray(base + "_rhs.mtx", s.n, &s.b, nullptr, error);
  if (error.empty()) readArray(base + "_iu.mtx", s.n, nullptr, &s.iu, error);
  if (error.empty()) readArray(base + "_node.mtx", s.n, nullptr, &s.node, error);
  return s;
}

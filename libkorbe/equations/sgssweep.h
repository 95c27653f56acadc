// The two triangular sweeps of the symmetric Gauss-Seidel splitting over a sparse upper
// triangle with a unit diagonal (IA, JA, AK; N rows, diagonal first in each row):
//   upper(v): v = inv(I + U) v, rows N down to 1: v(i) -= sum over row i of a(i,c) v(c)
//   lower(w): w = inv(I + U') w, rows 1 to N: w(c) -= a(i,c) w(i) for every a(i,c) of row i
// Rows that do not depend on each other form levels. Every thread takes a fixed share of
// each level (a small level goes to the first thread whole) and waits, before its share of
// a level, only for the threads that own rows its share depends on; no barrier between the
// levels. Every row does the arithmetic of the serial sweep in the same order (lower through
// per-column lists of the rows above, ascending), so the result does not depend on the thread
// count and equals the serial sweep bit for bit. The lists copy the coefficients: build after
// scaling. The two sweeps may not run at the same time on one object.
#pragma once

#include <cstdint>
#include <vector>

class SgsSweeps {
 public:
  SgsSweeps(int N, const int* IA, const int* JA, const double* AK);
  void upper(double* V) const;
  void lower(double* W) const;
  // Number of levels of each sweep (for reports and benchmarks).
  int upperLevels() const { return static_cast<int>(upper_.start.size()) - 1; }
  int lowerLevels() const { return static_cast<int>(lower_.start.size()) - 1; }

 private:
  // The levels of one sweep, 1-based: the rows of level l are at positions start(l) ..
  // start(l + 1) - 1 of rows, ascending. For a thread count T (built at the first sweep
  // with T threads): chunk(l, t) .. chunk(l, t + 1) - 1 are the positions of thread t's share
  // of level l (t = 0..T-1), and waits(l, t) the threads whose rows that share depends on.
  struct Levels {
    std::vector<int> start, rows;
    int threads = 0;
    std::vector<int> chunk;
    std::vector<uint64_t> waits;
  };
  template <class Deps>
  static void plan(Levels& lv, int n, int threads, Deps deps);
  template <class Row>
  static void run(const Levels& lv, int threads, Row row);

  int n_;
  const int* ia_;
  const int* ja_;
  const double* ak_;
  // The lower sweep's column c gathers the rows at positions cStart_(c) .. cStart_(c + 1) - 1
  // of cRow_ (coefficients in cVal_).
  std::vector<int64_t> cStart_;
  std::vector<int> cRow_;
  std::vector<double> cVal_;
  mutable Levels upper_, lower_;
};

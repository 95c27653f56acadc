// The two triangular sweeps of the symmetric Gauss-Seidel splitting over a sparse upper
// triangle with a unit diagonal (IA, JA, AK; N rows, diagonal first in each row):
//   upper(v): v = inv(I + U) v, rows N down to 1: v(i) -= sum over row i of a(i,c) v(c)
//   lower(w): w = inv(I + U') w, rows 1 to N: w(c) -= a(i,c) w(i) for every a(i,c) of row i
// On one thread the sweeps run in row order over the matrix itself. On several, rows that do
// not depend on each other form levels, and each sweep keeps its own copy of the coefficients
// it reads, row after row in level order, so that a thread's share of a level is one
// contiguous stretch of memory (built at the first sweep on several threads). Every thread
// takes a fixed share of each level (a
// small level goes to the first thread whole) and waits, before its share of a level, only
// for the threads that own rows its share depends on; no barrier between the levels. Every
// row does the arithmetic of the serial sweep in the same order (lower through the rows above
// a column, ascending), so the result does not depend on the thread count and equals the
// serial sweep bit for bit. Build after scaling; the two sweeps may not run at the same time
// on one object.
#pragma once

#include <cstdint>
#include <vector>

#include "unitio/fview.h"

class SgsSweeps {
 public:
  SgsSweeps(int N, const int* IA, const int* JA, const double* AK);
  void upper(double* V) const;
  void lower(double* W) const;
  // Number of levels of each sweep (for reports and benchmarks).
  int upperLevels() const;
  int lowerLevels() const;

 private:
  // One sweep, 1-based: the rows of level l are at positions start(l) .. start(l + 1) - 1 of
  // rows; the terms of the row at position k are first(k) .. first(k + 1) - 1 of col and val.
  // For a thread count T (built at the first sweep with T threads): chunk(l, t) ..
  // chunk(l, t + 1) - 1 are the positions of thread t's share of level l (t = 0..T-1), and
  // waits(l, t) the threads whose rows that share depends on.
  struct Sweep {
    std::vector<int> start, rows;
    std::vector<int64_t> first;
    std::vector<int> col;
    std::vector<double> val;
    int threads = 0;
    std::vector<int> chunk;
    std::vector<uint64_t> waits;
  };
  // The terms of a sweep's rows.
  struct Terms {
    F1<const int> col;
    F1<const double> val;
  };
  void levels() const;
  static void plan(Sweep& sw, int n, int threads);
  // ROW(i, terms, first, last + 1) for every row in level order, on THREADS threads.
  template <class Row>
  void run(Sweep& sw, int threads, Row row) const;

  int n_;
  const int* ia_;
  const int* ja_;
  const double* ak_;
  mutable bool leveled_ = false;
  mutable Sweep upper_, lower_;
};

// The two triangular sweeps of the symmetric Gauss-Seidel splitting over a sparse upper
// triangle with a unit diagonal (IA, JA, AK; N rows, diagonal first in each row):
//   upper(v): v = inv(I + U) v, rows N down to 1: v(i) -= sum over row i of a(i,c) v(c)
//   lower(w): w = inv(I + U') w, rows 1 to N: w(c) -= a(i,c) w(i) for every a(i,c) of row i
// Below the parallel-loop helper's serial threshold (or on one thread) the sweeps run in row
// order over the matrix itself. Above it, rows that do not depend on each other form levels,
// and each sweep keeps its own copy of the coefficients it reads, row after row in level
// order (built at the first sweep that runs in parallel). Each level is cut into pieces
// spread over a fixed number of parts, by the level's length alone; a thread takes a
// contiguous range of the parts, so that its share of a level is one stretch of memory, and
// waits, before a piece, only for the threads that own rows the piece depends on; no barrier
// between the levels. Every row does the arithmetic of the serial sweep in the same order
// (lower through the rows above a column, ascending), so the result does not depend on the
// thread count and equals the serial sweep bit for bit. Build after scaling; the two sweeps
// may not run at the same time on one object.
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
  // The pieces of level l are pieceStart(l) .. pieceStart(l + 1) - 1; piece k holds the
  // positions begin(k) .. begin(k + 1) - 1, belongs to part part(k) (0 .. 63, ascending within
  // a level), and waits(k) has a bit for every other part whose rows it reads.
  struct Sweep {
    std::vector<int> start, rows;
    std::vector<int64_t> first;
    std::vector<int> col;
    std::vector<double> val;
    std::vector<int> pieceStart, begin;
    std::vector<unsigned char> part;
    std::vector<uint64_t> waits;
  };
  // The terms of a sweep's rows.
  struct Terms {
    F1<const int> col;
    F1<const double> val;
  };
  void levels() const;
  static void plan(Sweep& sw, int n);
  // ROW(i, terms, first, last + 1) for every row in level order, on the threads of a team.
  template <class Row>
  void run(const Sweep& sw, Row row) const;

  int n_;
  const int* ia_;
  const int* ja_;
  const double* ak_;
  mutable bool leveled_ = false;
  mutable Sweep upper_, lower_;
};

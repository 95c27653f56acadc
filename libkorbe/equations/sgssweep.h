// The two triangular sweeps of the symmetric Gauss-Seidel splitting over a sparse upper
// triangle with a unit diagonal (IA, JA, AK; N rows, diagonal first in each row):
//   upper(v): v = inv(I + U) v, rows N down to 1: v(i) -= sum over row i of a(i,c) v(c)
//   lower(w): w = inv(I + U') w, rows 1 to N: w(c) -= a(i,c) w(i) for every a(i,c) of row i
// Rows that do not depend on each other form levels that run in parallel; every row does the
// arithmetic of the serial sweep in the same order (lower through per-column lists of the
// rows above, ascending), so the result does not depend on the thread count and equals the
// serial sweep bit for bit. The lists copy the coefficients: build after scaling.
#pragma once

#include <cstdint>
#include <vector>

class SgsSweeps {
 public:
  SgsSweeps(int N, const int* IA, const int* JA, const double* AK);
  void upper(double* V) const;
  void lower(double* W) const;
  // Number of levels of each sweep (for reports and benchmarks).
  int upperLevels() const { return static_cast<int>(uLevel_.size()) - 1; }
  int lowerLevels() const { return static_cast<int>(lLevel_.size()) - 1; }

 private:
  // Runs of levels: a level of many rows runs in parallel, consecutive small levels run one
  // after the other on one thread.
  struct Run {
    int first, last;  // level range
    bool parallel;
  };
  static void schedule(const std::vector<int>& level, std::vector<Run>& runs);

  int n_;
  const int* ia_;
  const int* ja_;
  const double* ak_;
  // Levels, 1-based: the rows of level l are at positions uLevel_(l) .. uLevel_(l + 1) - 1 of
  // uRows_. The lower sweep's column c gathers the rows at positions cStart_(c) ..
  // cStart_(c + 1) - 1 of cRow_ (coefficients in cVal_).
  std::vector<int> uLevel_, uRows_;
  std::vector<Run> uRuns_;
  std::vector<int64_t> cStart_;
  std::vector<int> cRow_;
  std::vector<double> cVal_;
  std::vector<int> lLevel_, lRows_;
  std::vector<Run> lRuns_;
};

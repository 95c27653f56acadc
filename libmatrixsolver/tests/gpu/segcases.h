// Generated off-diagonal rows for the tests of the segmented product: rows of given lengths
// with random device columns and values, and a random vector.
#pragma once

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "gpu/gpuref.h"

namespace gputest {

struct OffDiagonalRows {
  std::string name;
  int rows = 0;
  std::vector<int> start, cols;
  std::vector<double> vals, v;
};

inline OffDiagonalRows makeRows(std::string name, const std::vector<int>& lengths,
                                unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  OffDiagonalRows m;
  m.name = std::move(name);
  m.rows = static_cast<int>(lengths.size());
  std::uniform_int_distribution<int> column(0, std::max(m.rows - 1, 0));
  m.start.push_back(0);
  for (int len : lengths) {
    for (int k = 0; k < len; ++k) {
      m.cols.push_back(column(gen));
      m.vals.push_back(value(gen));
    }
    m.start.push_back(static_cast<int>(m.cols.size()));
  }
  for (int i = 0; i < m.rows; ++i) m.v.push_back(value(gen));
  return m;
}

inline std::vector<int> randomLengths(int rows, int most, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> len(0, most);
  std::vector<int> l(rows);
  for (int& x : l) x = len(gen);
  return l;
}

// The table of systems: rows without off-diagonals, rows inside one segment, segment-aligned
// starts and ends, entry counts off and on multiples of 16 and 128, fewer and more rows than a
// group, long rows over many segments.
inline std::vector<OffDiagonalRows> segmentedCases() {
  std::vector<OffDiagonalRows> c;
  c.push_back(makeRows("no off-diagonals", {0, 0, 0, 0, 0}, 1));
  c.push_back(makeRows("one row in one segment", {5}, 2));
  c.push_back(makeRows("aligned starts and ends", {15, 15, 15, 31, 15}, 3));
  c.push_back(makeRows("entries a multiple of 128", {254}, 4));
  c.push_back(makeRows("entries a multiple of 16, not 128", {30, 15}, 5));
  c.push_back(makeRows("mixed short rows", {0, 3, 0, 11, 2, 0, 0, 1, 14, 0, 6}, 6));
  c.push_back(makeRows("one long row", {700}, 7));
  c.push_back(makeRows("127 rows", randomLengths(127, 9, 8), 8));
  c.push_back(makeRows("128 rows", randomLengths(128, 20, 9), 9));
  c.push_back(makeRows("129 rows", randomLengths(129, 40, 10), 10));
  c.push_back(makeRows("300 rows", randomLengths(300, 40, 11), 11));
  c.push_back(makeRows("5000 rows", randomLengths(5000, 60, 12), 12));
  return c;
}

inline gpuref::SegmentedMatrix segmented(const OffDiagonalRows& m) {
  return gpuref::BuildSegmented(m.rows, m.start.data(), m.cols.data(), m.vals.data());
}

}  // namespace gputest

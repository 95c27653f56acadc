// Rows of the connection tables of the constraint set-up: fixed-width and compressed rows,
// and the sorted insertion into them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "unitio/fview.h"

// Row r of a fixed-width table of R rows, and a compressed row: entry k (1-based).
struct FixedRow {
  const F2<int>& T;
  int r;
  int& operator()(int k) const { return T(r, k); }
};
struct PackedRow {
  F1<int> w;
  int& operator()(int k) const { return w(k); }
};

// Inserts x into the ascending row of `cap` words (ended by its first 0). Returns the row's
// new length when x was inserted, 0 when x was there already, -1 when the row is full (the
// row is then unchanged).
template <class Row>
int insertSorted(const Row& row, int cap, int x) {
  int k = 1;
  while (k <= cap && row(k) != 0 && row(k) < x) ++k;
  if (k <= cap && row(k) == x) return 0;
  if (k > cap || row(cap) != 0) return -1;
  int carry = x;
  for (int q = k; q <= cap; ++q) {
    const int old = row(q);
    row(q) = carry;
    if (old == 0) return q;
    carry = old;
  }
  return -1;  // not reached: the last word was 0
}

// A compressed table of R rows: capacities in words 1..R, starts in R+1..2R.
class Packed {
 public:
  Packed(int* T, int R) : T_(T), R_(R) {}
  int cap(int r) const { return F1<const int>(T_)(r); }
  int start(int r) const { return F1<const int>(T_)(R_ + r); }
  PackedRow row(int r) const { return PackedRow{F1<int>(&F1<int>(T_)(start(r)), cap(r))}; }
  // The first entry of row r (0 for an empty row).
  int first(int r) const { return cap(r) > 0 ? F1<const int>(T_)(start(r)) : 0; }
  // Words of the table: its heads and its rows.
  int64_t words() const { return R_ == 0 ? 0 : int64_t{start(R_)} + cap(R_) - 1; }
  // floor(L / R) + 1 for its last word L, so that R x width words cover the table (0 for a
  // table without rows).
  int width() const { return R_ == 0 ? 0 : static_cast<int>(words() / R_ + 1); }
  int* T_;
  int R_;
};

// The entries of row r of a connection table of R rows, ending at the first 0: up to `width`
// columns of a fixed-width table, or up to the capacity of a compressed row.
template <bool Compressed>
void rowEntries(const int* T, int R, int r, int width, std::vector<int>& out) {
  out.clear();
  if constexpr (Compressed) {
    const Packed P(const_cast<int*>(T), R);
    const PackedRow row = P.row(r);
    for (int k = 1; k <= P.cap(r) && row(k) != 0; ++k) out.push_back(row(k));
  } else {
    F2<const int> Tab(T, std::max(R, 1));
    for (int k = 1; k <= width && Tab(r, k) != 0; ++k) out.push_back(Tab(r, k));
  }
}

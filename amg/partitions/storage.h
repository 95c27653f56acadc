// The partition storage (AMGPARTN) and the block-matrix arrays that get their first allocation
// with it, and the smoothers' view of one component and level.
//
// Per component k = 1 .. 6 and hierarchy level l = 1 .. LVMAX (at most 11):
//   interior rows of part j:   IDBP<k>(NBP<k>(l, j) .. NBP<k>(l + 1, j) - 1, j)
//   boundary rows:             IDBPL<k>(NBPL<k>(l) .. NBPL<k>(l + 1) - 1)
//   boundary part j:           IDBPL<k>(IDBPX<k>(NBPX<k>(l, j) .. NBPX<k>(l + 1, j) - 1, j))
//   boundary remainder:        IDBPL<k>(IDBPXL<k>(NBPXL<k>(l) .. NBPXL<k>(l + 1) - 1))
// The minimal forms (12 pointers, all 1) describe one part whose ranges are all empty.
#pragma once

#include "front/context.h"

namespace amg {

// The first allocation before a new set-up, in eleven statements: per component NBP (12 × 1)
// and IDBP (1 × 1), all 1; NBPL1-6 (12) and IDBPL1-6 (1), all 1; per component NBPX and IDBPX,
// all 1; NBPXL1-6 and IDBPXL1-6, all 1; NMAX and NMAXL (6), all 0; NTHBK and IPORD (6);
// IBKEND1-6 (1); the block matrices AADLBK, ADLBK, IADLBK, JADLBK 1-6 (1); ADLBK1D, IADLBK1D,
// JADLBK1D (1); IWT, JRC, IKF 1-6 (1), IWTSTR and IWTEND (6); ARC1-6 and AARC1-6 (1). A failed
// statement goes to the allocation check with its label; should it return, IDERROR is 2001 and
// the later statements are not run (the earlier ones stay done). A second call without a
// release gives the minimal forms again.
void DMALLOCPARA(const int& ITERINF, int& IDERROR);

// A range of positions FIRST .. LAST of a list; empty when LAST < FIRST.
struct PositionRange {
  int first = 1, last = 0;
  int size() const { return last >= first ? last - first + 1 : 0; }
  bool empty() const { return size() == 0; }
};

// What the partition-parallel smoothers read of component k on level l: the part count (the
// columns of NBP<k>), the ranges of positions and the row at a position. Reads the storage as
// it is; the storage must be allocated (DMALLOCPARA or the set-up).
class PartitionLevel {
 public:
  PartitionLevel(const AmgPartnGroup& P, int k, int l);

  int parts() const;
  // Positions in column j of IDBP<k> of the interior rows of part j, and the row at one.
  PositionRange interior(int j) const;
  int interiorRow(int j, int pos) const;
  // Positions in IDBPL<k> of the level's boundary rows, and the row at one.
  PositionRange boundary() const;
  int boundaryRow(int pos) const;
  // The partition of the boundary rows: positions in column j of IDBPX<k>, and the row (through
  // IDBPL<k>); the remainder: positions in IDBPXL<k>, and the row.
  PositionRange extended(int j) const;
  int extendedRow(int j, int pos) const;
  PositionRange remainder() const;
  int remainderRow(int pos) const;

 private:
  const AmgPartnGroup& P_;
  int k_, l_;
};

}  // namespace amg

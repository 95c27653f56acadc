// The order in which a team relaxes the remaining boundary positions of the P8 sweeps.
//
// The remaining positions of a level (IDBPXL<k>(NBPXL<k>(l) .. NBPXL<k>(l + 1) - 1)) couple to
// each other through the level's block matrix, so one thread used to relax them one after the
// other. The order lists, for each remaining position r, the remaining positions of its level
// that r's block row reads or whose block rows read r, ascending:
//
//   IRDEP<k>(r) .. IRDEP<k>(r + 1) - 1   the entries of r in JRDEP<k> (global positions r'),
//                                        less the couplings implied by others: r and r' < r
//                                        both coupled to a position between them
//   IRORD<k>(r0 .. r1)                   the level's positions by depth (1 + the largest depth
//                                        of the listed positions before them), ascending within
//                                        one depth: the positions of one depth do not couple
//   IRDONE<k>(r)                         the parity of r: a team's sweep flips it once r is done
//
// A team's sweep deals IRORD out to its threads in turn (backward: from the end), and a thread
// relaxes r only after every listed position before r in the sweep's direction is done, while
// a listed position after r waits for r in turn: each row then reads exactly the
// values a sweep one after the other would read, so the result is the same bit for bit on any
// number of threads. Every position of a level is flipped once per team sweep and never by a
// sweep on one thread, so all parities of a level agree between sweeps; a thread reads the
// parity of its own position as the sweep's "not yet".
//
// The order belongs to one set-up: REMORDER makes it at the first parallel cycle and keeps it
// while it is called with the same arrays; the set-up's partition storage (DMALLOCPARA) and the
// hierarchy's release drop it.
#pragma once

namespace amg {

// The block pattern the sweeps of a level read (origins as in the P8 sweeps' arguments).
struct RemainderPattern {
  const int* IDBPXL = nullptr;
  const int* NBPXL = nullptr;
  const int* NBPL = nullptr;
  const int* IADLBK = nullptr;
  const int* JADLBK = nullptr;
  int IADLBKSTR = 1, ADLBKSTR = 1;
};

// The arrays of one component's order (all null: none, the remainder on one thread).
struct RemainderOrder {
  const int* IRDEP = nullptr;
  const int* JRDEP = nullptr;
  const int* IRORD = nullptr;
  int* IRDONE = nullptr;
  int NR = 0;  // the positions 1 .. NR it covers
  bool covers(int r1) const { return IRDEP != nullptr && r1 <= NR; }
};

// Component K's order for its levels 1 .. NLVL: level 1 from FINE, the others from COARSE
// (the same pattern but for the double-finest hierarchy, whose level 1 has a block of its own).
// Kept when it was made from the same arrays. An order that cannot be made (no memory, a list
// outside its level) leaves none, and the sweeps relax the remainder one after the other.
void REMORDER(int K, int NLVL, const RemainderPattern& FINE, const RemainderPattern& COARSE);

// Component K's order, or none.
RemainderOrder remainderOrder(int K);

}  // namespace amg

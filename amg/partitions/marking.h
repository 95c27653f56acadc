// Marking and listing of a partitioned level. A partition vector gives every row of a level a
// part 1 .. NP (NP at most 128); the marked vector gives a boundary row of part p the value
// p + NSLOT (NSLOT = 129: count slots 1 .. 128 for the parts, slot 129 for all boundary rows),
// so that every stored coupling between rows of different parts has at least one marked end.
//
//   MARKBNDPT    marks a level stored on its own (rows and entries numbered from 1)
//   MARKBNDPTLV  the same for a level inside the concatenated hierarchy arrays
//   APO8BKPARA   the marked vector as one ascending row list per part and one of the boundary
#pragma once

namespace amg {

// Copies IDPART into IDMARK, then for rows i = 1 .. N in order, a row not marked yet (IDMARK(i)
// <= NP) looks at its entries past the first: a column c whose mark is neither IDMARK(i) nor
// IDMARK(i) + NSLOT marks both rows (IDPART + NSLOT). NCOUNT(p) = unmarked rows of part p,
// NCOUNT(NSLOT) = marked rows. Needs 1 <= NP < NSLOT (checked in debug builds).
void MARKBNDPT(const int* IA, const int* JA, const int& N, int* IDMARK, int* NCOUNT,
               const int* IDPART, const int& NP, const int& NSLOT);

// MARKBNDPT for a level of NROW rows whose first row is IROWST in the row numbering of its
// columns and whose first entry is position IENTST (= IA(1)); IA from the level's first row, JA
// from position IENTST.
void MARKBNDPTLV(const int* IA, const int* JA, const int& IROWST, const int& IENTST,
                 const int& NROW, int* IPMARK, int* NPCNT, const int* IPART, const int& NP,
                 const int& NMX);

// For rows i = 1 .. N in order: IDMARK(i) = p <= NSLOT appends i to column p of IDLIST (leading
// dimension LD), a larger value to IDBND. The caller sizes the lists from the counts of the
// marking. IDERROR is 2001 after a failed allocation of the counters ("APO8BKPARA NGTMP"),
// with nothing written.
void APO8BKPARA(const int& N, const int& LD, const int& NSLOT, const int* IDMARK, int* IDLIST,
                int* IDBND, const int& ITERINF, int& IDERROR);

}  // namespace amg

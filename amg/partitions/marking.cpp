// Marking and listing of a partitioned level.
#include "partitions/marking.h"

#include <cassert>

#include "front/alloc.h"

namespace amg {

void MARKBNDPTLV(const int* IA_, const int* JA_, const int& IROWST, const int& IENTST,
                 const int& NROW, int* IPMARK_, int* NPCNT_, const int* IPART_, const int& NP,
                 const int& NMX) {
  assert(NP >= 1 && NP < NMX);
  F1<const int> IA(IA_), JA(JA_), IPART(IPART_);
  F1<int> IPMARK(IPMARK_), NPCNT(NPCNT_);
  // All parts are copied before any marking, because a row also reads the marks of neighbours that
  // come after it.
  for (int i = 1; i <= NROW; ++i) IPMARK(i) = IPART(i);
  for (int i = 1; i <= NROW; ++i) {
    const int p = IPMARK(i);
    // A marked row already gives each of its couplings a marked end.
    if (p > NP) continue;
    for (int q = IA(i) + 1; q <= IA(i + 1) - 1; ++q) {
      // With IENTST = 501 and IROWST = 101, q = 503 reads JA(3), and column 104 is local row 4.
      const int j = JA(q - IENTST + 1) - IROWST + 1;
      const int h = IPMARK(j);
      // For p = 2 and NMX = 129, marks 2 and 131 are the same part, while 3 or 132 is a coupling
      // across parts.
      if (h != p && h != p + NMX) {
        IPMARK(i) = IPART(i) + NMX;
        // Adding to IPART rather than IPMARK keeps a second marking from adding NMX twice.
        IPMARK(j) = IPART(j) + NMX;
      }
    }
  }
  for (int s = 1; s <= NMX; ++s) NPCNT(s) = 0;
  for (int i = 1; i <= NROW; ++i) ++NPCNT(IPMARK(i) < NMX ? IPMARK(i) : NMX);
}

void MARKBNDPT(const int* IA, const int* JA, const int& N, int* IDMARK, int* NCOUNT,
               const int* IDPART, const int& NP, const int& NSLOT) {
  const int first = 1;
  MARKBNDPTLV(IA, JA, first, first, N, IDMARK, NCOUNT, IDPART, NP, NSLOT);
}

void APO8BKPARA(const int& N, const int& LD, const int& NSLOT, const int* IDMARK_, int* IDLIST_,
                int* IDBND_, const int& ITERINF, int& IDERROR) {
  Alloc1<int32_t> NGTMP;
  if (!allocChecked(NGTMP, NSLOT, "APO8BKPARA NGTMP", ITERINF, IDERROR)) return;
  F1<const int> IDMARK(IDMARK_);
  F2<int> IDLIST(IDLIST_, LD);
  F1<int> IDBND(IDBND_);
  for (int i = 1; i <= N; ++i) {
    const int p = IDMARK(i);
    if (p <= NSLOT) {
      // Marks 2, 131, 2 put rows 1 and 3 into column 2 and row 2 into IDBND.
      IDLIST(++NGTMP(p), p) = i;
    } else {
      IDBND(++NGTMP(NSLOT)) = i;
    }
  }
}

}  // namespace amg

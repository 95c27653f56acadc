// Steps shared by the coarse-level and the boundary-point partitions.
#include "partitions/levelwork.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "partitions/marking.h"

namespace amg {

namespace {

// Largest of 0 and COUNTS(1 .. NP).
int longestPart(const int* COUNTS_, int NP) {
  F1<const int> COUNTS(COUNTS_);
  int m = 0;
  // Slot NSLOT, the boundary count, stays out of the scan because boundary rows get a list of
  // their own; part counts 3, 5, 2 give 5.
  for (int p = 1; p <= NP; ++p) m = std::max(m, COUNTS(p));
  return m;
}

}  // namespace

bool partsInRange(const Alloc1<int32_t>& v, int NP) {
  // An empty vector passes.
  for (int64_t i = 1; i <= v.size(); ++i)
    if (v(i) < 1 || v(i) > NP) return false;
  return true;
}

bool keepParts(Alloc1<int32_t>& TMP, Alloc1<int32_t>& OUT, const std::string& LABEL,
               [[maybe_unused]] int NP, const int& ITERINF, int& IDERROR) {
  const int64_t n = TMP.size();
  if (!allocChecked(OUT, n, LABEL, ITERINF, IDERROR)) return false;
  for (int64_t i = 1; i <= n; ++i) OUT(i) = TMP(i);
  // TMP goes only once the copy is complete, so a failed creation above leaves the partition where
  // it was.
  TMP.release();
  assert(partsInRange(OUT, NP));
  return true;
}

bool markLevel(const int* IA, const int* JA, int IROWST, int IENTST, int N,
               Alloc1<int32_t>& MARK, int* COUNTS, Alloc1<int32_t>& PART, int NP,
               const std::string& LABEL, const int& ITERINF, int& IDERROR) {
  const int ist = MARK.allocate(std::max(N, 0), LABEL);
  if (ist != 0) {
    // The status word is the one word the threads of a marking share; only 2001 goes in.
    std::atomic_ref<int>(IDERROR).store(kApamgAllocFailed, std::memory_order_relaxed);
    ALLOCCHK(LABEL, ist, ITERINF);
    return false;
  }
  MARKBNDPTLV(IA, JA, IROWST, IENTST, N, MARK.data(), COUNTS, PART.data(), NP, kNslot);
  // The marking reads PART up to its last mark, so it can be freed only after the call.
  PART.release();
  return true;
}

bool LevelWork::list(const std::string& LABEL, const int* COUNTS_, const int* MARKS, int N,
                     int NP, int NSLOT, const int& ITERINF, int& IDERROR) {
  F1<const int> COUNTS(COUNTS_);
  // One column per part, all as long as the longest part; the slots of a shorter part past its
  // count are not filled.
  if (!allocChecked(IDTMP, longestPart(COUNTS_, NP), NP, LABEL, ITERINF, IDERROR)) return false;
  if (!allocChecked(IDTMPL, COUNTS(NSLOT), LABEL, ITERINF, IDERROR)) return false;
  APO8BKPARA(N, static_cast<int>(IDTMP.ld()), NSLOT, MARKS, IDTMP.data(), IDTMPL.data(), ITERINF,
             IDERROR);
  // APO8BKPARA returns no status, so its failure is read from IDERROR; a 2001 already there on
  // entry would turn a good listing into a failure.
  return IDERROR != kApamgAllocFailed;
}

void listComponent(const std::string& WHO, int b, const ListArrays& A,
                   const std::array<ListLevel, 6>& LEV, bool CARRYON, LevelWork& W, int NLEV,
                   int NP, int NSLOT, const int& ITERINF, int& IDERROR) {
  const std::string sb = std::to_string(b);
  auto cnt = [&](const ListLevel& v, int p) { return F1<const int>(v.COUNTS)(p); };

  A.NB.release();
  A.ID.release();
  A.NBL.release();
  A.IDL.release();
  // The components share NMAXA, so component 1 has to come first: creating it again later would
  // drop the lengths already stored.
  if (b == 1) A.NMAXA.release();
  if (!allocChecked(A.NB, NLEV + 1, NP, WHO + " " + A.nb + sb, ITERINF, IDERROR)) return;
  if (b == 1 && !allocChecked(A.NMAXA, 6, WHO + " " + A.nmax, ITERINF, IDERROR)) return;
  int nmax = 0, nbt = 0;
  for (int p = 1; p <= NP; ++p) {
    int own = 0;
    // Unlisted levels are summed too, so each of the six needs readable COUNTS. If part 1 has 4 +
    // 2 rows and part 2 has 3 + 5, the columns get length 8.
    for (const ListLevel& v : LEV) own += cnt(v, p);
    nmax = std::max(nmax, own);
  }
  for (const ListLevel& v : LEV) nbt += cnt(v, NSLOT);
  A.NMAXA(b) = nmax;
  if (!allocChecked(A.ID, nmax, NP, WHO + " " + A.id + sb, ITERINF, IDERROR)) return;
  const std::string lbl = WHO + " " + A.nbl + sb + " " + A.idl + sb;
  if (!allocChecked(A.NBL, NLEV + 1, lbl, ITERINF, IDERROR)) return;
  if (!allocChecked(A.IDL, nbt, lbl, ITERINF, IDERROR)) return;
  // The new arrays are zero-filled.

  const std::string work = WHO + " IDTMP IDTMPL";
  for (size_t lev = 0; lev < LEV.size(); ++lev) {
    const ListLevel& v = LEV[lev];
    const int L = v.L;
    const int k = static_cast<int>(lev);  // coarse level k; 0 the fine level
    // A normal end, not a failure: IDERROR keeps its value.
    if (!v.listed && !CARRYON) return;
    // For any other L, row L already holds the end pointers written by the level before, which
    // serve as this level's start.
    if (L == 1) {
      for (int p = 1; p <= NP; ++p) A.NB(1, p) = 1;
      A.NBL(1) = 1;
    } else if (L == 2 * k + 1) {
      // Hierarchy level 2k is stepped over: an empty range.
      for (int p = 1; p <= NP; ++p) A.NB(L, p) = A.NB(2 * k, p);
      // With k = 1 and L = 3, row 2 holds the end of the fine level; repeating it in row 3 leaves
      // level 2 empty.
      A.NBL(L) = A.NBL(2 * k);
    }
    if (!v.listed) {
      for (int p = 1; p <= NP; ++p) A.NB(L + 1, p) = A.NB(L, p);
      A.NBL(L + 1) = A.NBL(L);
      continue;
    }
    // The fine level uses the lists already in W, so it must be handled before a coarse level
    // overwrites them.
    if (L != 1 && !W.list(work, v.COUNTS, v.MARKS, v.N, NP, NSLOT, ITERINF, IDERROR)) return;
    for (int p = 1; p <= NP; ++p) {
      // From start 4 a count of 3 gives end 7, and slots 4 .. 6 are filled; with FIRST = 101,
      // local row 2 is stored as 102.
      A.NB(L + 1, p) = A.NB(L, p) + cnt(v, p);
      for (int i = 1; i <= cnt(v, p); ++i)
        A.ID(A.NB(L, p) + i - 1, p) = v.FIRST - 1 + W.IDTMP(i, p);
    }
    A.NBL(L + 1) = A.NBL(L) + cnt(v, NSLOT);
    for (int i = 1; i <= cnt(v, NSLOT); ++i) A.IDL(A.NBL(L) + i - 1) = v.FIRST - 1 + W.IDTMPL(i);
  }
}

}  // namespace amg

// Steps shared by the coarse-level partitions (COARSEGP) and the boundary-point partitions
// (CRSGPGSLDB): keeping a level's partition, marking one level, and listing the levels of one
// component into one kind of AMGPARTN lists.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "front/alloc.h"

namespace amg {

inline constexpr int kNslot = 129;  // NSLOT: count slots of a marking, offset of a mark

// One level of one component to be cut: the component, the level's slot and its rows.
struct LevelCut {
  int b = 0, m = 0, rows = 0;
};

// Runs CUT(level, threads) for every listed level at once: the largest first, each taken by the
// next free thread of a team of up to NTHREAD threads (one when ONETHREAD), each with work
// arrays and an error word of its own and its graph built on `threads` = NTHREAD / team. A
// level's partition depends on its graph only, so neither the team nor the order changes
// anything. CUT is false after a failure it has reported; IDERROR is then 2001.
template <class Cut>
bool cutLevelsAtOnce(std::vector<LevelCut> cuts, int NTHREAD, bool ONETHREAD, int& IDERROR,
                     Cut cut) {
  std::stable_sort(cuts.begin(), cuts.end(),
                   [](const LevelCut& x, const LevelCut& y) { return x.rows > y.rows; });
  const int n = static_cast<int>(cuts.size());
  if (n == 0) return true;
  const int team = ONETHREAD ? 1 : std::max(1, std::min(n, NTHREAD));
  const int threads = ONETHREAD ? 1 : std::max(1, NTHREAD / team);
  std::atomic<bool> failed{false};
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
  for (int i = 0; i < n; ++i)
    if (!failed.load(std::memory_order_relaxed) && !cut(cuts[static_cast<size_t>(i)], threads))
      failed.store(true, std::memory_order_relaxed);
  if (!failed.load()) return true;
  IDERROR = kApamgAllocFailed;
  return false;
}

// Every part number of a level's vector lies in 1 .. NP (a larger one would read as a mark).
bool partsInRange(const Alloc1<int32_t>& v, int NP);

// Copies the parts of one level from TMP into OUT (created with n = TMP's size elements,
// LABEL) and releases TMP. False after a failed creation (IDERROR 2001, reported).
bool keepParts(Alloc1<int32_t>& TMP, Alloc1<int32_t>& OUT, const std::string& LABEL, int NP,
               const int& ITERINF, int& IDERROR);

// Re-creates MARK with N elements and marks the level (MARKBNDPTLV with IA from the level's
// first row, JA from its first entry) from PART into MARK and COUNTS (NSLOT entries), then
// releases PART. Safe on several threads at once for different levels: a failed creation
// stores 2001 into IDERROR atomically, reports LABEL and returns false with PART kept.
bool markLevel(const int* IA, const int* JA, int IROWST, int IENTST, int N,
               Alloc1<int32_t>& MARK, int* COUNTS, Alloc1<int32_t>& PART, int NP,
               const std::string& LABEL, const int& ITERINF, int& IDERROR);

// The work lists of one level: column p of IDTMP the local rows of part p, IDTMPL the marked
// ones (APO8BKPARA), re-created at the level's counts (LABEL for both).
struct LevelWork {
  Alloc2<int32_t> IDTMP;
  Alloc1<int32_t> IDTMPL;
  // Sizes the lists from COUNTS (NSLOT entries) and lists the N marks; false after a failure
  // (IDERROR 2001, reported).
  bool list(const std::string& LABEL, const int* COUNTS, const int* MARKS, int N, int NP,
            int NSLOT, const int& ITERINF, int& IDERROR);
};

// One kind of lists of component b: pointers NB (level, part) into the columns of ID, pointers
// NBL (level) into IDL, and NMAXA(b) the column length; the names make the labels
// ("<who> <NB><b>", "<who> <NMAX>", "<who> <ID><b>", "<who> <NBL><b> <IDL><b>").
struct ListArrays {
  Alloc2<int32_t>& NB;
  Alloc2<int32_t>& ID;
  Alloc1<int32_t>& NBL;
  Alloc1<int32_t>& IDL;
  Alloc1<int32_t>& NMAXA;
  const char *nb, *id, *nbl, *idl, *nmax;
};

// One level of the six (fine, coarse 1 .. 5): hierarchy level L, N items (rows or boundary
// positions) stored as FIRST - 1 + the local number, the counts and marks of its marking
// (counts of a level that is not listed are all 0), and whether it is listed.
struct ListLevel {
  int L = 1, N = 0, FIRST = 1;
  const int* COUNTS = nullptr;
  const int* MARKS = nullptr;
  bool listed = false;
};

// Re-creates and fills the lists of component b (NLEV + 1 pointer rows, NP parts, NSLOT count
// slots). The fine level's work lists arrive in W when it is listed. When the list steps over
// a level (coarse level k on level 2k + 1) that level gets an empty range. A level that is not
// listed ends the lists (CARRYON false: the slots after it and the tails stay 0) or gets empty
// ranges and the listing goes on (CARRYON true). NMAXA(b) and every size come from the counts
// of all six levels. Component 1 re-creates NMAXA (zero-filled). IDERROR 2001 after a failure.
void listComponent(const std::string& WHO, int b, const ListArrays& A,
                   const std::array<ListLevel, 6>& LEV, bool CARRYON, LevelWork& W, int NLEV,
                   int NP, int NSLOT, const int& ITERINF, int& IDERROR);

}  // namespace amg

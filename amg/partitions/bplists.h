// The interior and boundary row lists of every level of a component (AMGPARTN: NBP<b>, IDBP<b>,
// NBPL<b>, IDBPL<b>, NMAX(b)) from the marked coarse levels and a marking of the fine level.
//
//   ANBPIDBP01   component 1 of a one-component system, the fine level marked on the system
//                pattern with the system partition
//   ANBPIDBP     component b, the fine level marked on its own level-1 pattern with the system
//                partition read through ID<b> (directly for one component)
//   ANBPIDBPDRV  ANBPIDBP for every component that takes part, in order
//
// Layout of component b (NP columns, levels L = 1 .. NLEV): the interior rows of part p on
// level L are IDBP<b>(NBP<b>(L, p) .. NBP<b>(L + 1, p) - 1, p), its boundary rows
// IDBPL<b>(NBPL<b>(L) .. NBPL<b>(L + 1) - 1). Fine rows are stored as 1 .. n_F, a row i of
// coarse level k as IMNA0(LVCC(k)) - 1 + i. A level the list steps over (level 2k when LVCC(k)
// = 2k + 1) has empty ranges. Listing stops at the first level with NROWLIM rows or fewer; the
// slots after it and the tails of the lists hold 0. NMAX(b) is the longest column over all
// five coarse levels. NMAX is re-created zero-filled with component 1's lists, so the entry of a
// component without lists reads 0.
//
// Map of the arguments to the records:
//   ANBPIDBP01 (33): 2 IB, 3 NP, 4 N, 9-10 IA JA, 13-14 IMXA01 IMNA01 as arguments; 17-21 NPC
//     column 1 and 23-27 IDC1B1 .. IDC5B1 -> ComponentMarks; 22 the system partition; 28 LVCC,
//     29 NLEV, 30 NSLOT, 31 threshold, 32 ITERINF -> ListControls; 33 status. 1, 5-8, 11-12,
//     15-16 not read, not carried.
//   ANBPIDBP (26): 1 NSYS -> ListControls; 2 b; 3 NP -> ListControls; 4-9 IA JA IMXA0 IMNA0 IWF
//     IMNAW -> HierComponent (with ID<b>); 10-14 NPC column b, 16-20 IDC1B<b> .. IDC5B<b> ->
//     ComponentMarks; 15 the system partition; 21-25 -> ListControls; 26 status.
//   ANBPIDBPDRV (89): 1-42 pairs and statuses -> HierComponent[6]; 43 NSYS, 44 NP, 45
//     NTHREAD, 84-88 -> ListControls; 46 NTHBK and 47 not read (the part count decides, see
//     componentTakesPart); 48-52 NPC1 .. NPC5 and 54-83 the marked vectors -> CoarseLocals;
//     53 the system partition; 89 status.
#pragma once

#include <array>

#include "partitions/coarsegp.h"

namespace amg {

// What the marking left for one component: column b of NPC1 .. NPC5 (NSLOT entries each) and
// the marked vectors IDC1B<b> .. IDC5B<b>.
struct ComponentMarks {
  const int* npc(int k) const { return npc_.at(static_cast<size_t>(k) - 1); }
  const int* idc(int k) const { return idc_.at(static_cast<size_t>(k) - 1); }
  void set(int k, const int* counts, const int* marks) {
    npc_.at(static_cast<size_t>(k) - 1) = counts;
    idc_.at(static_cast<size_t>(k) - 1) = marks;
  }

 private:
  std::array<const int*, kCoarseLevels> npc_{}, idc_{};
};
ComponentMarks componentMarks(const CoarseLocals& W, int b);

// The values every list builder shares.
struct ListControls {
  int NSYS = 1;
  int NP = 1;             // parts, 1 .. 128
  int NTHREAD = 1;        // the set-up's thread count (not read)
  const int* LVCC = nullptr;
  int NLEV = 0;
  int NSLOT = kNslot;
  int NROWLIM = 0;        // a level is listed only with more rows than this
  int ITERINF = 0;
};

void ANBPIDBP01(const int& IB, const int& N, const int* IA, const int* JA, const int* IMXA01,
                const int* IMNA01, const ComponentMarks& M, const int* IDGPSYS,
                const ListControls& C, int& IDERROR);

void ANBPIDBP(const int& IB, const HierComponent& H, const ComponentMarks& M,
              const int* IDGPSYS, const ListControls& C, int& IDERROR);

// Stops after the first component whose lists end with 2001.
void ANBPIDBPDRV(const HierComponents& H, const CoarseLocals& W,
                 const int* IDGPSYS, const ListControls& C, int& IDERROR);

}  // namespace amg

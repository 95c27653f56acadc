// The kept set-up of the AMG drivers: the scalar words a driver holds after its set-up, saved
// into AMGSAVSET (INTSET of 60 words, REASET of the two complexity values in the routine's
// precision) by a solve with IPSETUP 1 and restored by the solves with 2 and 3, so that they
// reuse the hierarchy left in the library-wide arrays instead of building it again.
//
//   IOPT(3) 0  nothing
//           1  save: INTSET (label "DPRPSETUP INTSET" / "SPRPSETUP INTSET") zeroed, the words
//              put into their slots; REASET ("... REASET") := CPLXA, CPLXB; a record already
//              held is replaced
//           2  restore the words when the record is one of this solve, keep it
//           3  the same, then release INTSET and REASET
//
// The record carries a tag of the solve that made it (kind AMG, the solver 3 or 6, the
// precision, IHIERBK, N, NNZ, NSYSW, the part count and the thread count: the thread plan of
// the set-up belongs to it), outside INTSET. A restore finds a record of this solve only when
// INTSET is an AMG record, the tag is equal, the hierarchy of the precision is still allocated
// and, for MVMODE 8, the whole-matrix partition too. Without one: IDERROR 505 with the two
// lines of the Jacobi/SSOR solvers (unless ITERINF is -99), nothing restored.
//
// INTSET slots (the save writes zeros first, so 8-12, 14-18 and 59-60 read 0 and are not
// restored):
//   1-6 NEQ, 7 NROWT1, 13 NNZT1, 19-24 NNZB, 25-30 ISTUP, 31-36 LUFLAG, 37-42 NLEV,
//   43-48 IMAPOFF, 49 NLEFT, 50 NPART, 51 NPLEV, 52 NSYSTH, 53 NTEAMR, 54 NTHSTD, 55 NTHXTR,
//   56 LVPART, 57 ISETSTOP, 58 MVMODE.
#pragma once

#include <array>

namespace amg {

inline constexpr int kAmgRecordLength = 60;

// The per-component size words and set-up results a driver holds for one solve and hands,
// unchanged, to the set-up, the keep/restore routine, the product and the preconditioner.
struct AmgSetupWords {
  std::array<int, 6> NEQ{};    // equations of each component (size check)
  int NROWT1 = 0;              // row capacity of component 1 (allocation, then set-up)
  int NNZT1 = 0;               // entry capacity of component 1 (allocation, then set-up)
  std::array<int, 6> NNZB{};   // entries of each component's finest-level matrix (set-up)
  std::array<int, 6> ISTUP{};  // set-up status of each component
  std::array<int, 6> LUFLAG{}, NLEV{}, IMAPOFF{};  // coarsest LU flag, level count, map start
  // The thread plan and partition words of the set-up.
  int NLEFT = 0;   // components solved after the side-by-side teams
  int NPART = 0;   // part count of the whole-matrix partition (parts only from 2)
  int NPLEV = 1;   // part count of the levels' thread partitions
  int NSYSTH = 0;  // min(NSYSW, NTHRW): components set up and solved side by side
  int NTEAMR = 0, NTHSTD = 1, NTHXTR = 0;  // the resume team, the standard share, the extra
  int LVPART = 0;  // levels with thread partitions
  int ISETSTOP = 0;  // 300: the only component is not fit for multigrid
  int MVMODE = 1;    // 8: the set-up built the whole-matrix partition
};

// What identifies the solve a record belongs to.
struct AmgRecordTag {
  int ISOLVER = 0, IPREC = 0, IHIERBK = 0, N = 0, NNZ = 0, NSYSW = 0, NTHRW = 0;
};

// The words in INTSET's slot order (slot s at element s - 1; the unused slots 0).
std::array<int, kAmgRecordLength> intsetSlots(const AmgSetupWords& W);

void DPRPSETUP(AmgSetupWords& W, double& CPLXA, double& CPLXB, const int& ITERINF, int& IDERROR,
               const int* IOPT, const AmgRecordTag& tag);
void SPRPSETUP(AmgSetupWords& W, float& CPLXA, float& CPLXB, const int& ITERINF, int& IDERROR,
               const int* IOPT, const AmgRecordTag& tag);

// The release of an AMG record (INTSET of its length, both REASETs); a Jacobi/SSOR record stays.
void releaseAmgRecord();

// A restore without a record of this solve: IDERROR 505 and, unless ITERINF is -99, the lines
// "INPUT ERROR (IDERROR=505): IPSETUP" and "NO SAVED SET-UP OF THIS SOLVER TO RESTORE.".
void noSavedSetup(const int& ITERINF, int& IDERROR);

}  // namespace amg

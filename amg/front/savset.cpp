// The kept set-up of the AMG drivers.
#include "front/savset.h"

#include <string_view>
#include <type_traits>

#include "front/alloc.h"
#include "front/context.h"
#include "front/screen.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// Keeps the scalar results of an AMG set-up in the library context, so that a later solve can
// reuse the hierarchy without building it again. PRPSETUP saves or restores according to IOPT(3),
// and forEachSlot fixes the one layout both directions use. The tag built here ties a record to
// its solver, precision and problem sizes, and a restore demands an exact match. The hierarchy
// arrays are not copied: they must still be allocated in the context.
std::array<int32_t, 7> tagWords(const AmgRecordTag& t) {
  return {t.ISOLVER, t.IPREC, t.IHIERBK, t.N, t.NNZ, t.NSYSW, t.NTHRW};
}

// TAGSET is raised as the last step of a save, so it marks a complete record.
bool isAmgRecord(const AmgSavSetGroup& S) {
  return S.INTSET.allocated() && S.INTSET.size() == kAmgRecordLength && S.TAGSET;
}

// Slot s of INTSET <-> the word it holds (the 48 words of the save, in slot order).
template <class F>
void forEachSlot(AmgSetupWords& W, F&& f) {
  // Because f receives a reference, one walk serves saving and restoring and the two cannot drift
  // apart. NNZB[2], for example, lives in slot 19 + 2 = 21. Slots 8 to 12 and 14 to 18 are not
  // visited.
  for (int k = 0; k < 6; ++k) f(1 + k, W.NEQ[k]);
  f(7, W.NROWT1);
  f(13, W.NNZT1);
  for (int k = 0; k < 6; ++k) {
    f(19 + k, W.NNZB[k]);
    f(25 + k, W.ISTUP[k]);
    f(31 + k, W.LUFLAG[k]);
    f(37 + k, W.NLEV[k]);
    f(43 + k, W.IMAPOFF[k]);
  }
  f(49, W.NLEFT);
  f(50, W.NPART);
  f(51, W.NPLEV);
  f(52, W.NSYSTH);
  f(53, W.NTEAMR);
  f(54, W.NTHSTD);
  f(55, W.NTHXTR);
  f(56, W.LVPART);
  f(57, W.ISETSTOP);
  f(58, W.MVMODE);
}

template <class T>
Alloc1<T>& reaset(AmgContext& C) {
  if constexpr (std::is_same_v<T, float>)
    return C.AMGSAVSET.SREASET;
  else
    return C.AMGSAVSET.DREASET;
}

template <class T>
bool hierarchyHeld(AmgContext& C) {
  // The choice must be made at compile time in reaset, whose branches return different types; this
  // test follows the same pattern.
  if constexpr (std::is_same_v<T, float>)
    return C.SAMGHIER.A(1).allocated();
  else
    return C.DAMGHIER.A(1).allocated();
}

template <class T>
void PRPSETUP(std::string_view WHO, AmgSetupWords& W, T& CPLXA, T& CPLXB, const int& ITERINF,
              int& IDERROR, const int* IOPT_, const AmgRecordTag& tag) {
  F1<const int> IOPT(IOPT_);
  AmgContext& C = amgContext();
  Alloc1<int32_t>& INTSET = C.AMGSAVSET.INTSET;
  Alloc1<T>& REASET = reaset<T>(C);
  const int mode = IOPT(3);
  if (mode == 1) {
    // Drops the old record, in either precision, before anything is written, so a failed save
    // cannot leave the earlier one looking valid.
    releaseAmgRecord();
    const std::string who(WHO);
    if (!allocChecked(INTSET, kAmgRecordLength, who + " INTSET", ITERINF, IDERROR)) return;
    forEachSlot(W, [&](int s, int& v) { INTSET(s) = v; });
    if (!allocChecked(REASET, 2, who + " REASET", ITERINF, IDERROR)) {
      // Without this a record of the right length but no REASET would stay behind.
      INTSET.release();
      return;
    }
    REASET(1) = CPLXA;
    REASET(2) = CPLXB;
    C.AMGSAVSET.TAG = tagWords(tag);
    C.AMGSAVSET.TAGSET = true;
    return;
  }
  // Mode 0 neither saves nor restores.
  if (mode != 2 && mode != 3) return;
  bool ours = isAmgRecord(C.AMGSAVSET) && REASET.allocated() &&
              C.AMGSAVSET.TAG == tagWords(tag) && hierarchyHeld<T>(C);
  // Slot 58 is MVMODE; with value 8 the restore also needs these two JSGRAPH arrays.
  if (ours && INTSET(58) == 8) ours = C.JSGRAPH.NGP.allocated() && C.JSGRAPH.ABKCG.allocated();
  if (!ours) {
    noSavedSetup(ITERINF, IDERROR);
    return;
  }
  forEachSlot(W, [&](int s, int& v) { v = INTSET(s); });
  CPLXA = REASET(1);
  CPLXB = REASET(2);
  // Mode 3 restores once and drops the record; mode 2 keeps it for further solves.
  if (mode == 3) releaseAmgRecord();
}

}  // namespace

std::array<int, kAmgRecordLength> intsetSlots(const AmgSetupWords& W) {
  std::array<int, kAmgRecordLength> s{};
  // forEachSlot needs a modifiable object, hence the copy. Unvisited slots stay 0.
  AmgSetupWords copy = W;
  forEachSlot(copy, [&](int slot, int& v) { s[slot - 1] = v; });
  return s;
}

void DPRPSETUP(AmgSetupWords& W, double& CPLXA, double& CPLXB, const int& ITERINF, int& IDERROR,
               const int* IOPT, const AmgRecordTag& tag) {
  PRPSETUP<double>("DPRPSETUP", W, CPLXA, CPLXB, ITERINF, IDERROR, IOPT, tag);
}

void SPRPSETUP(AmgSetupWords& W, float& CPLXA, float& CPLXB, const int& ITERINF, int& IDERROR,
               const int* IOPT, const AmgRecordTag& tag) {
  PRPSETUP<float>("SPRPSETUP", W, CPLXA, CPLXB, ITERINF, IDERROR, IOPT, tag);
}

void releaseAmgRecord() {
  AmgContext& C = amgContext();
  // INTSET can hold a record of another length, which is left alone.
  if (C.AMGSAVSET.INTSET.size() == kAmgRecordLength) C.AMGSAVSET.INTSET.release();
  C.AMGSAVSET.DREASET.release();
  C.AMGSAVSET.SREASET.release();
  C.AMGSAVSET.TAGSET = false;
}

void noSavedSetup(const int& ITERINF, int& IDERROR) {
  IDERROR = 505;
  if (ITERINF == -99) return;
  screenText("INPUT ERROR (IDERROR=505): IPSETUP");
  screenText("NO SAVED SET-UP OF THIS SOLVER TO RESTORE.");
}

}  // namespace amg

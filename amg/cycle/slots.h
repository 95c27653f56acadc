// The two slots a cycle patches while it works on level l of a component's hierarchy: the end
// of the level's last matrix row (IA(IMXA0(l) + 1), lowered to the start of the level's weights
// when that is smaller) and the end of its last weight row (IWF(IMXAW(l) + 1), set to the start
// of level l + 1). The object saves both and puts them back when it goes out of scope, so every
// return of a level's work (complete, stopped, failed) leaves the arrays as they were.
// SlotPatch does the same for one slot (the end of level 1's last weight row in the
// double-finest hierarchy).
#pragma once

#include <algorithm>

#include "unitio/fview.h"

namespace amg {

// One slot of an index array set to a value until the object goes out of scope.
class SlotPatch {
 public:
  SlotPatch(int& slot, int value) : slot_(&slot), saved_(slot) { slot = value; }
  ~SlotPatch() { *slot_ = saved_; }
  SlotPatch(const SlotPatch&) = delete;
  SlotPatch& operator=(const SlotPatch&) = delete;

 private:
  int* slot_;
  int saved_;
};

class LevelSlots {
 public:
  // IA: any view of the row starts indexed by global row (the whole array, or a view whose
  // first element is a later row).
  template <class IAV>
  LevelSlots(const IAV& IA, const F1<int>& IWF, int l, const F1<const int>& IMXA0,
             const F1<const int>& IMNAW, const F1<const int>& IMXAW)
      : ia_(&IA(IMXA0(l) + 1)), iwf_(&IWF(IMXAW(l) + 1)), p_(*ia_), q_(*iwf_) {
    *ia_ = std::min(p_, IWF(IMNAW(l)));
    *iwf_ = p_;
  }
  ~LevelSlots() {
    *ia_ = p_;
    *iwf_ = q_;
  }
  LevelSlots(const LevelSlots&) = delete;
  LevelSlots& operator=(const LevelSlots&) = delete;

 private:
  int *ia_, *iwf_;
  int p_, q_;
};

}  // namespace amg

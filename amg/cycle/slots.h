// The two slots a cycle patches while it works on level l of a component's hierarchy: the end
// of the level's last matrix row (IA(IMXA0(l) + 1), lowered to the start of the level's weights
// when that is smaller) and the end of its last weight row (IWF(IMXAW(l) + 1), set to the start
// of level l + 1). The object saves both and puts them back when it goes out of scope, so every
// return of a level's work (complete, stopped, failed) leaves the arrays as they were.
#pragma once

#include <algorithm>

#include "unitio/fview.h"

namespace amg {

class LevelSlots {
 public:
  LevelSlots(const F1<int>& IA, const F1<int>& IWF, int l, const F1<const int>& IMXA0,
             const F1<const int>& IMNAW, const F1<const int>& IMXAW)
      : IA_(IA), IWF_(IWF), ia_(IMXA0(l) + 1), iwf_(IMXAW(l) + 1) {
    p_ = IA(ia_);
    q_ = IWF(iwf_);
    IA(ia_) = std::min(p_, IWF(IMNAW(l)));
    IWF(iwf_) = p_;
  }
  ~LevelSlots() {
    IA_(ia_) = p_;
    IWF_(iwf_) = q_;
  }
  LevelSlots(const LevelSlots&) = delete;
  LevelSlots& operator=(const LevelSlots&) = delete;

 private:
  F1<int> IA_, IWF_;
  int ia_, iwf_, p_ = 0, q_ = 0;
};

}  // namespace amg

// The mean residual reduction per step of an iteration, measured from its first step: after
// step 1 the residual norm r(1) is the reference (below 1e-30 the first step solved the system
// and the rate is 0 at once); after step i >= 2 the rate is exp(ln(r(i)/r(1))/(i-1)) in the
// type V, and a rate that is not below 1e5 (or not a number) ends the iteration.
#pragma once

#include <cmath>

namespace amg {

template <class V>
class ReductionRate {
 public:
  // Step i left the residual norm r: false when the iteration ends here (RATE set).
  bool step(int i, V r, V& RATE) {
    if (i == 1) {
      r1_ = r;
      if (r1_ < V(1e-30)) {
        RATE = 0;
        return false;
      }
      return true;
    }
    RATE = std::exp(std::log(r / r1_) / V(i - 1));
    return RATE < V(1e5);
  }

 private:
  V r1_ = 0;
};

}  // namespace amg

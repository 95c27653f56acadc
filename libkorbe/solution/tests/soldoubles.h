// Doubles of the later parts of the solution phase, for tests that run whole analyses through
// them: the eigenvalue analysis leaves what the test put on the post-processing file, and every
// equilibrium iteration converges at once.
#pragma once

#include <cstdint>

#include "solution/solcalls.h"
#include "solution/solwords.h"

namespace soltest {

inline void sspaceLeavesTheFactors(int*, const int*, const int*, const int*, const int*,
                                   const int*, int*, const int*, const double*, double*, double*,
                                   double*, double*, double*, double*, double*, double*,
                                   double*, double*, double*, double*, double*, int*, int*,
                                   const int&, const int&, const int&, const int*, const int&,
                                   const int&, const int&, const int&, const int&, const int&,
                                   const int&, const int&, const int&, const int&, int&,
                                   const int&, double&, const int&, const int&, const int&,
                                   const int&, const int&, const int&, const int&, int&,
                                   const double&, const double&, const int&, const int&,
                                   double&, const int&, const int&, const double&,
                                   const double&, int*, const int&, const int&, const int&,
                                   const int&, const int&, const int&, int32_t*) {}

inline void eqiterConverges(double&, const int&, int&, int&, const int&, int*, const int*, int&,
                            const int&, double&, const int&, int32_t*, double*, int&, double*,
                            double*, double*) {
  SolutionWords().iconv = 1;
}

// The doubles in place for the lifetime of the object.
class PassThrough {
 public:
  PassThrough() {
    setSolutionCallsForTest(nullptr);
    calls_ = solutionCalls();
    calls_.sspace = sspaceLeavesTheFactors;
    calls_.eqiter = eqiterConverges;
    setSolutionCallsForTest(&calls_);
  }
  ~PassThrough() { setSolutionCallsForTest(nullptr); }
  PassThrough(const PassThrough&) = delete;
  PassThrough& operator=(const PassThrough&) = delete;

  SolutionCalls& calls() { return calls_; }

 private:
  SolutionCalls calls_{};
};

}  // namespace soltest

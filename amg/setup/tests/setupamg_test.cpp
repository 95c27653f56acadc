// The set-up driver on systems of several components: thread-count independence of everything
// it leaves, the two families side by side, unfit, absent and repaired components, the entry
// checks and the part count.
#include <gtest/gtest.h>

#include <cmath>

#include "setup/tests/setupfix.h"

namespace {

using amgtest::ComponentSystem;
using amgtest::SetupCall;

template <class T>
class AmgSetupDriver : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgSetupDriver, amgtest::Families);

// The thread shares are the only words that follow the thread count.
const std::set<std::string> kThreadShares = {"AMGPARTN.NTHBK"};

TYPED_TEST(AmgSetupDriver, Explore) {
  using T = TypeParam;
  const ComponentSystem s = amgtest::elasticity(12, 6, 6, false);
  SetupCall<T> call(s, 1);
  call.X.NMINCRS = 30;
  call.run();
  std::printf("N %d IDERROR %d\n", call.X.N, call.X.IDERROR);
  for (int k = 0; k < 3; ++k)
    std::printf("k %d ISTUP %d NLEV %d NNZB %d NSIZE %d LU %d NNZT %d\n", k + 1,
                call.X.ISTUP[k], call.X.NLEV[k], call.X.NNZB[k], call.X.NSIZE[k],
                call.X.LUFLAG[k], call.X.NNZT[k]);
}

}  // namespace

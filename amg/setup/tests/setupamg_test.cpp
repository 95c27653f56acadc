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

// The driver's words that do not follow the thread count.
struct Words {
  std::array<int, 6> istup, nlev, luflag, imapoff, nsize, nnzb, nnzt, nrowt;
  int iderror, npglb, nplev, lvpart, nmincrs, imvprod;
  double cmplxmx, cmplxsmx;
  bool operator==(const Words&) const = default;
};
template <class T>
Words wordsOf(const amg::SetupAmgArgs<T>& X) {
  return {X.ISTUP,   X.NLEV,  X.LUFLAG, X.IMAPOFF, X.NSIZE,   X.NNZB,
          X.NNZT,    X.NROWT, X.IDERROR, X.NPGLB,  X.NPLEV,   X.LVPART,
          X.NMINCRS, X.IMVPROD, static_cast<double>(X.CMPLXMX),
          static_cast<double>(X.CMPLXSMX)};
}

TYPED_TEST(AmgSetupDriver, ElasticityDoesNotDependOnTheThreadCount) {
  using T = TypeParam;
  // Storage, partition switch: with the switch on the whole-system partition, the level
  // partitions, the boundary blocks and the restriction tables are built too.
  for (const auto& [upper, npreq] : std::vector<std::pair<bool, int>>{
           {false, 0}, {true, 0}, {false, 3}, {true, 3}}) {
    SCOPED_TRACE(testing::Message() << "upper half " << upper << ", NPREQ " << npreq);
    const ComponentSystem s = amgtest::elasticity(12, 6, 6, upper);
    ASSERT_GE(s.m.n, 1000);
    std::vector<amgtest::ContextImage> images;
    std::vector<Words> words;
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(threads);
      amg::amgContextReset();
      SetupCall<T> call(s, threads, npreq);
      call.X.NMINCRS = 30;
      call.run();
      const amg::SetupAmgArgs<T>& X = call.X;
      ASSERT_NE(X.IDERROR, kApamgAllocFailed);
      const amg::AmgContext& C = amg::amgContext();
      for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(X.ISTUP[k - 1], 0);
        EXPECT_GE(X.NLEV[k - 1], 3);
        EXPECT_EQ(X.LUFLAG[k - 1], 2);
        EXPECT_TRUE(C.AMGLUFAC.AU(k).allocated());
        EXPECT_EQ(C.AMGHIERIDX.LEND(k).size(),
                  C.AMGHIERIDX.IMXA0(k)(X.NLEV[k - 1] - 1));
        EXPECT_EQ(amgtest::values<T>().RHS(k).size(), X.NROWT[k - 1]);
        EXPECT_EQ(amgtest::values<T>().UVALK(k).size(), X.NROWT[k - 1]);
        EXPECT_GT(X.NSIZE[k - 1], X.NNZB[k - 1]);
      }
      EXPECT_EQ(X.NPGLB, npreq > 0 ? 16 : 1);
      if (npreq > 0) {
        EXPECT_EQ(X.NPLEV, 8);  // the part rule of 16 nominal threads over three components
        EXPECT_EQ(X.LVPART, 11);
        EXPECT_EQ(X.IMVPROD, upper ? 8 : 1);
        EXPECT_TRUE(C.JSGRAPH.NGP.allocated() == upper);
      } else {
        EXPECT_EQ(X.NPLEV, 1);
        EXPECT_EQ(X.LVPART, 20);
        EXPECT_FALSE(C.JSGRAPH.NGP.allocated());
      }
      EXPECT_FALSE(C.AMGPATTERN.IAII.allocated());
      images.push_back(amgtest::contextImage(kThreadShares));
      words.push_back(wordsOf(X));
    }
    for (size_t i = 1; i < images.size(); ++i) {
      EXPECT_EQ(amgtest::firstDifference(images[0], images[i]), "") << "run " << i;
      EXPECT_TRUE(words[0] == words[i]) << "run " << i;
    }
  }
}

}  // namespace

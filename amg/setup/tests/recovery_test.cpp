// The complexity check and the storage repairs: the factor rule, the 604 stop, the maxima, and
// the bound on repairs that make no progress.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "setup/tests/hierfix.h"

namespace {

using amgtest::Component;

template <class T>
class AmgRecovery : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgRecovery, amgtest::Families);

TYPED_TEST(AmgRecovery, FactorRule) {
  using T = TypeParam;
  using S = typename amg::AmgPrec<T>::Sizing;
  struct Case {
    int status;
    float F;
    T C;
    float F2;  // the complexity factor after the rule
    int statusOut;
  };
  const std::vector<Case> cases = {
      {1, 2.0f, T(2.05), 2.0f * 1.2f, 1},                      // ratio 1.025
      {1, 2.0f, T(2.5), 2.5f * 1.1f, 1},                       // ratio 1.25
      {1, 2.0f, T(2.1), static_cast<float>(T(2.1)) * 1.1f, 1}, // ratio 1.05 is not below
      {1, 3.0f, T(2.0), 3.0f * 1.2f, 1},                       // the pass needed less
      {2, 2.0f, T(9), 2.0f, 2},
      {4, 2.0f, T(9), 2.0f, 2},
      {5, 2.0f, T(9), 2.0f, 2},
      {3, 2.0f, T(9), 2.0f, 3},
      {6, 2.0f, T(9), 2.0f, 6},
      {0, 2.0f, T(9), 2.0f, 0},
      {-111, 2.0f, T(9), 2.0f, -111},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.status);
    float F = k.F;
    int mul = 4, st = k.status;
    S copy = S(2.5), row = S(2.5);
    amg::REVLADAPT<T>(F, k.C, mul, copy, row, st);
    EXPECT_EQ(F, k.F2);
    EXPECT_EQ(st, k.statusOut);
    const bool rows = k.statusOut == 2;
    EXPECT_EQ(row, rows ? S(2.5) + S(0.3) : S(2.5));
    EXPECT_EQ(copy, row);
    EXPECT_EQ(mul, k.status == 3 ? 6 : 4);
  }
  // Status 2 twice from 2.5 gives 3.1; the larger of the two factors is the one raised.
  S copy = S(2.5), row = S(2.5);
  float F = 2.0f;
  int mul = 4;
  for (int i = 0; i < 2; ++i) {
    int st = 2;
    amg::REVLADAPT<T>(F, T(1), mul, copy, row, st);
  }
  EXPECT_EQ(row, S(2.5) + S(0.3) + S(0.3));
  EXPECT_NEAR(static_cast<double>(row), 3.1, 1e-6);
  copy = S(2.8);
  row = S(2.5);
  int st = 4;
  amg::REVLADAPT<T>(F, T(1), mul, copy, row, st);
  EXPECT_EQ(row, S(2.8) + S(0.3));
  EXPECT_EQ(copy, row);
  // The single-precision routine itself.
  if constexpr (amgtest::kSingle<T>) {
    float facta = 2.0f, factr = 2.5f, factrw = 2.5f;
    int iwffac = 4, istat = 1;
    amg::SREVLADAPT(facta, 2.1f, iwffac, factr, factrw, 0, istat);
    EXPECT_EQ(facta, 2.1f * 1.1f);
  }
}

TYPED_TEST(AmgRecovery, ComplexityCheck) {
  using T = TypeParam;
  struct Case {
    int nsys, status, estimate;
    T cmplx, ratio;
    int iderror, stop;
    T smax, mx;  // maxima after the check, from 0.5 and 1.0
  };
  const std::vector<Case> cases = {
      {1, -111, 1, T(3), T(1), 604, 300, T(0.5), T(1)},   // the only component: stop
      {3, -111, 1, T(3), T(1), 0, 0, T(0.5), T(3)},       // one of three: maxima as usual
      {3, -111, 0, T(3), T(0.5), 0, 0, T(1.5), T(1)},
      {1, 0, 0, T(1.8), T(0.5), -7, 0, T(0.9), T(1)},     // product into the second maximum
      {1, 0, 1, T(0.75), T(1), -7, 0, T(0.5), T(1)},      // smaller: unchanged
      {1, 1, 1, T(1.25), T(1), -7, 0, T(0.5), T(1.25)},   // a failed pass counts too
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.nsys << " " << k.status << " " << k.estimate);
    int iderror = -7, stop = 0;
    T smax = T(0.5), mx = T(1);
    if constexpr (amgtest::kSingle<T>)
      amg::SCMPLXCHK(k.nsys, k.status, k.estimate, k.cmplx, k.ratio, iderror, smax, mx, stop);
    else
      amg::DCMPLXCHK(k.nsys, k.status, k.estimate, k.cmplx, k.ratio, iderror, smax, mx, stop);
    EXPECT_EQ(iderror, k.iderror);
    EXPECT_EQ(stop, k.stop);
    EXPECT_EQ(smax, k.smax);
    EXPECT_EQ(mx, k.mx);
  }
  // Only a strictly greater value replaces a maximum: -0 does not replace +0.
  for (int estimate : {0, 1}) {
    int iderror = 0, stop = 0;
    T smax = T(0), mx = T(0);
    amg::CMPLXCHK<T>(3, 0, estimate, T(-0.0), T(1), iderror, smax, mx, stop);
    EXPECT_FALSE(std::signbit(smax));
    EXPECT_FALSE(std::signbit(mx));
  }
}

// Regrowth doubles: one that does not grow the values, one that grows them by one position.
template <class T>
struct Stuck {
  using S = typename amg::AmgPrec<T>::Sizing;
  static inline int calls = 0;
  static void values(const int&, const int&, const int&, const int&, int& LENA, const int&,
                     const int&, S&, const S&, const float&, const int&, int&) {
    ++calls;
    (void)LENA;
  }
  // One position more each time (the arrays are allocated with room to spare).
  static void creeping(const int&, const int&, const int&, const int&, int& LENA, const int&,
                       const int&, S&, const S&, const float&, const int&, int&) {
    ++calls;
    ++LENA;
  }
};

TYPED_TEST(AmgRecovery, RepairsThatMakeNoProgressEndTheSetUp) {
  using T = TypeParam;
  const testsupport::SparseRows m = testsupport::gridLaplacian(30, 30, 1).m;
  struct Case {
    const char* what;
    bool creep;
    int attempts;
  };
  for (const Case& k : std::vector<Case>{{"no growth", false, 1}, {"one position", true, 17}}) {
    SCOPED_TRACE(k.what);
    amg::amgContextReset();
    amg::RegrowthGuard<T> guard;
    Stuck<T>::calls = 0;
    guard.routines().values = k.creep ? &Stuck<T>::creeping : &Stuck<T>::values;
    // Component 2, its arrays with room beyond the capacity the coarsening is given.
    Component<T> h(m, 8 * m.nnz(), 3 * m.n, 6, 2);
    h.c.NNZT = m.nnz() + 10;
    h.c.NMINCRS = 30;
    amgtest::Screen screen;
    h.run();
    EXPECT_EQ(h.c.IDERROR, 2001);
    EXPECT_EQ(h.c.attempts, k.attempts);
    EXPECT_EQ(Stuck<T>::calls, k.attempts == 1 ? 1 : 16);
    EXPECT_EQ(h.c.repairs, k.attempts == 1 ? 1 : 16);
    const std::string line = " AMG set-up: storage repair of component 2 makes no progress "
                             "(status 1 after " +
                             std::to_string(k.attempts) + " attempts)";
    EXPECT_EQ(screen.lines(), std::vector<std::string>{line});
  }
  // Status 6 grows nothing: the set-up ends at once; nothing is printed for ITERINF -99.
  {
    amg::amgContextReset();
    Component<T> h(m, 8 * m.nnz(), 3 * m.n);
    h.c.ISTUP = 6;
    h.c.ITERINF = -99;
    amgtest::Screen screen;
    EXPECT_FALSE(amg::repairStorage(h.c));
    EXPECT_EQ(h.c.IDERROR, 2001);
    EXPECT_TRUE(screen.lines().empty());
  }
}

}  // namespace

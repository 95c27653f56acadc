// The stand-alone V-cycle iteration of both families against residual norms recomputed here
// from the dense cycle of the test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cycle/tests/cyclecall.h"

namespace {

using namespace amgtest;

template <class T>
class AmgStandAlone : public AmgTest {};
TYPED_TEST_SUITE(AmgStandAlone, Families);

// The norm of f - A u with the dense level-1 matrix.
double residualNorm(const Dense& a, const std::vector<double>& f, const std::vector<double>& u) {
  std::vector<double> r = times(a, u);
  for (size_t i = 0; i < r.size(); ++i) r[i] = f[i] - r[i];
  return norm2(r);
}

// Level-1 residual norms after each of `cycles` reference cycles from u = 0.
template <class T>
std::vector<double> referenceNorms(const TestHier<T>& h, const std::vector<double>& f, int cycles) {
  std::vector<double> u(f.size(), 0.0), rn;
  for (int q = 1; q <= cycles; ++q) {
    u = referenceCycle(h, f, 0, true, u);
    rn.push_back(residualNorm(h.A[1], f, u));
  }
  return rn;
}

// Five cycles whatever NCYC held; the rate is (RN5/RN1)^(1/4); slots as they were.
TYPED_TEST(AmgStandAlone, RateOfFiveCycles) {
  using T = TypeParam;
  for (int nsys : {1, 2}) {
    SCOPED_TRACE(nsys);
    amg::amgContextReset();
    TestHier<T> h = buildHier<T>(testsupport::gridLaplacian(16, 16, 1).m, 3);
    const std::vector<double> f(h.n(1), 1.0);
    setRhs(h, f);
    ASSERT_EQ(factorCoarsest(h), 0);
    const std::vector<int> ia = h.ia, iwf = h.iwf;
    int ncyc = 17;
    double rate = -1;
    ASSERT_EQ(standAlone(h, {2, 0, nsys, 0}, ncyc, rate), 0);
    EXPECT_EQ(ncyc, 5);
    EXPECT_EQ(h.ia, ia);
    EXPECT_EQ(h.iwf, iwf);
    const std::vector<double> rn = referenceNorms(h, f, 5);
    const double want = std::pow(rn[4] / rn[0], 0.25);
    EXPECT_NEAR(rate, want, (kSingle<T> ? 1e-3 : 1e-9) * want);
    EXPECT_LT(rate, 0.5);
    // Level 1 holds the fifth iterate.
    std::vector<double> u(f.size(), 0.0);
    for (int q = 1; q <= 5; ++q) u = referenceCycle(h, f, 0, true, u);
    EXPECT_LT(maxRelDiff(levelOne(h), u), kCycleTol<T> * 10);
  }
}

// A coarsest level scaled down by 1e-8 overshoots every correction: the iteration stops after
// the second cycle with RN2/RN1.
TYPED_TEST(AmgStandAlone, DivergingCycleStopsEarly) {
  using T = TypeParam;
  TestHier<T> h = buildHier<T>(testsupport::gridLaplacian(10, 10, 1).m, 2);
  const int L = h.nlev;
  for (int p = h.ia[h.imna0[L]]; p < h.ia[h.imxa0[L] + 1]; ++p) h.a[p] = T(h.a[p] * T(1e-8));
  for (double& v : h.A[L].v) v = double(T(v * double(T(1e-8))));
  const std::vector<double> f(h.n(1), 1.0);
  setRhs(h, f);
  ASSERT_EQ(factorCoarsest(h), 0);
  int ncyc = 0;
  double rate = -1;
  ASSERT_EQ(standAlone(h, {2, 0, 1, 0}, ncyc, rate), 0);
  const std::vector<double> rn = referenceNorms(h, f, 2);
  ASSERT_GE(rn[1] / rn[0], 1e5);
  EXPECT_NEAR(rate, rn[1] / rn[0], 1e-3 * rate);
}

// A diagonal system with power-of-two diagonals is solved exactly by the first cycle: rate 0.
TYPED_TEST(AmgStandAlone, ExactHierarchyGivesZero) {
  using T = TypeParam;
  testsupport::SparseRows d;
  d.n = 8;
  for (int i = 1; i <= d.n; ++i) {
    d.ia.push_back(i);
    d.ja.push_back(i);
    d.a.push_back(std::ldexp(1.0, i % 4));
  }
  d.ia.push_back(d.n + 1);
  TestHier<T> h = buildHier<T>(d, 2);
  ASSERT_EQ(h.nlev, 2);
  setRhs(h, std::vector<double>(d.n, 1.0));
  ASSERT_EQ(factorCoarsest(h), 0);
  int ncyc = 0;
  double rate = -1;
  ASSERT_EQ(standAlone(h, {2, 0, 1, 0}, ncyc, rate), 0);
  EXPECT_EQ(rate, 0.0);
}

// One level: RN/BN after one solve; a right-hand side of tiny norm counts as norm 1.
TYPED_TEST(AmgStandAlone, OneLevel) {
  using T = TypeParam;
  const testsupport::SparseRows chain = testsupport::gridLaplacian(200, 1, 1).m;
  const double tiny = kSingle<T> ? 1e-32 : 1e-102;
  for (double scale : {1.0, tiny}) {
    SCOPED_TRACE(scale);
    amg::amgContextReset();
    TestHier<T> h = buildHier<T>(chain, 1);
    std::vector<double> f(h.n(1), scale);
    for (double& v : f) v = double(T(v));
    setRhs(h, f);
    int ncyc = 0;
    double rate = -1;
    ASSERT_EQ(standAlone(h, {1, 0, 1, 0}, ncyc, rate), 0);
    EXPECT_EQ(ncyc, 5);
    if (kSingle<T> && scale != 1.0) {
      // In float the squares of such a residual and right-hand side underflow: 0/1, not 0/0.
      EXPECT_EQ(rate, 0.0);
      continue;
    }
    const double rn = residualNorm(h.A[1], f, levelOne(h));
    const double bn = scale == 1.0 ? norm2(f) : 1.0;
    ASSERT_GT(rn, 0.0);
    EXPECT_NEAR(rate, rn / bn, (kSingle<T> ? 1e-3 : 1e-9) * rn / bn);
  }
  // With the factors the relative residual is rounding only.
  TestHier<T> h = buildHier<T>(chain, 1);
  setRhs(h, std::vector<double>(h.n(1), 1.0));
  ASSERT_EQ(factorCoarsest(h), 0);
  int ncyc = 0;
  double rate = -1;
  ASSERT_EQ(standAlone(h, {2, 0, 1, 0}, ncyc, rate), 0);
  EXPECT_LT(rate, kSingle<T> ? 1e-3 : 1e-12);
}

// The residual work vector that cannot be allocated: 2001 without a rate.
TYPED_TEST(AmgStandAlone, ResidualAllocationFailure) {
  using T = TypeParam;
  TestHier<T> h = buildHier<T>(testsupport::gridLaplacian(6, 6, 1).m, 2);
  setRhs(h, std::vector<double>(h.n(1), 1.0));
  ASSERT_EQ(factorCoarsest(h), 0);
  const std::vector<int> ia = h.ia, iwf = h.iwf;
  int ncyc = 0, status = 0;
  double rate = -1;
  {
    FailNext fail(std::string(kSingle<T> ? "S" : "D") + "AMGVCYC RWRK", 1);
    status = standAlone(h, {2, 0, 1, 0}, ncyc, rate);
  }
  EXPECT_EQ(status, 2001);
  EXPECT_EQ(rate, -1.0);
  EXPECT_EQ(h.ia, ia);
  EXPECT_EQ(h.iwf, iwf);
}

}  // namespace

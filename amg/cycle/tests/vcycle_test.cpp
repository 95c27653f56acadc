// The serial V-cycle of both families against the dense V-cycle of the test, its kernels,
// injection levels, slots and convergence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cycle/tests/cyclecall.h"

namespace {

using namespace amgtest;

template <class T>
class AmgVCycle : public AmgTest {};
TYPED_TEST_SUITE(AmgVCycle, Families);

struct System {
  const char* name;
  testsupport::SparseRows m;
};

std::vector<System> systems() {
  const testsupport::GridSystem e = testsupport::boxElasticity(6, 3, 3);
  return {{"poisson2d", testsupport::gridLaplacian(12, 12, 1).m},
          {"poisson3d", testsupport::gridLaplacian(6, 6, 6).m},
          {"elasticity component 1", testsupport::componentBlock(e.m, e.iu, 1)}};
}

// A cycle, with the slots and the level-1 right-hand side as they were, and the reference.
template <class T>
void expectReferenceCycle(TestHier<T>& h, const CycleOptions& o, unsigned seed) {
  const std::vector<double> f = randomVector(h.n(1), seed);
  setRhs(h, f);
  std::vector<double> fs(f.size());
  for (size_t i = 0; i < f.size(); ++i) fs[i] = double(T(f[i]));
  if (o.luflag == 2) {
    ASSERT_EQ(factorCoarsest(h), 0);
  }
  const std::vector<int> ia = h.ia, iwf = h.iwf;
  const std::vector<T> rhs1(h.rhs.begin(), h.rhs.begin() + 1 + h.n(1));
  // Values left over from an earlier cycle must not matter.
  for (T& u : h.uval) u = T(7);
  ASSERT_EQ(solAmg(h, o), 0);
  EXPECT_EQ(h.ia, ia);
  EXPECT_EQ(h.iwf, iwf);
  EXPECT_EQ(std::vector<T>(h.rhs.begin(), h.rhs.begin() + 1 + h.n(1)), rhs1);
  const std::vector<double> ref = referenceCycle(h, fs, o.itrmod, o.luflag == 2);
  EXPECT_LT(maxRelDiff(levelOne(h), ref), kCycleTol<T>);
}

// Poisson and an elasticity component on 2 and 3 levels, the coarsest level solved by its
// factors or by the 100 sweep pairs.
TYPED_TEST(AmgVCycle, OneCycleMatchesTheDenseCycle) {
  for (const System& s : systems()) {
    for (int nlev : {2, 3}) {
      for (int luflag : {2, 1}) {
        SCOPED_TRACE(std::string(s.name) + " levels " + std::to_string(nlev) + " LU flag " +
                     std::to_string(luflag));
        amg::amgContextReset();
        TestHier<TypeParam> h = buildHier<TypeParam>(s.m, nlev);
        ASSERT_EQ(h.nlev, nlev);
        expectReferenceCycle(h, {luflag, 0, 1, 0}, 5 + nlev);
      }
    }
  }
}

// One level: the level solved, nothing else.
TYPED_TEST(AmgVCycle, OneLevel) {
  for (int luflag : {2, 1}) {
    SCOPED_TRACE(luflag);
    amg::amgContextReset();
    TestHier<TypeParam> h = buildHier<TypeParam>(testsupport::gridLaplacian(5, 4, 1).m, 1);
    expectReferenceCycle(h, {luflag, 0, 1, 0}, 2);
  }
}

// Transfer modes 0, 1, 2 on 2, 3 and 6 levels of a chain: injection levels are not smoothed,
// pass their right-hand side down and take the interpolated values on the way up.
TYPED_TEST(AmgVCycle, InjectionLevels) {
  struct Mode {
    int itrmod;
    std::vector<int> injected;  // levels 1..5
  } modes[] = {{0, {}}, {1, {2}}, {2, {2, 4}}};
  for (const Mode& m : modes)
    for (int l = 1; l <= 5; ++l)
      EXPECT_EQ(amg::isInjectionLevel(m.itrmod, l),
                std::find(m.injected.begin(), m.injected.end(), l) != m.injected.end())
          << m.itrmod << " " << l;
  const testsupport::SparseRows chain = testsupport::gridLaplacian(96, 1, 1).m;
  for (const Mode& m : modes) {
    for (int nlev : {2, 3, 6}) {
      SCOPED_TRACE("mode " + std::to_string(m.itrmod) + " levels " + std::to_string(nlev));
      amg::amgContextReset();
      TestHier<TypeParam> h = buildHier<TypeParam>(chain, nlev);
      ASSERT_EQ(h.nlev, nlev);
      expectReferenceCycle(h, {2, m.itrmod, 1, 0}, 3);
    }
  }
}

// From zero, the lower-part forward sweep gives the bits of the full-row sweep, and so the
// cycles with and without it agree bit for bit.
TYPED_TEST(AmgVCycle, LowerPartSweepFromZeroEqualsFullSweep) {
  const testsupport::GridSystem e = testsupport::boxElasticity(5, 3, 3);
  TestHier<TypeParam> h = buildHier<TypeParam>(testsupport::componentBlock(e.m, e.iu, 2), 3);
  setRhs(h, randomVector(h.n(1), 9));
  std::vector<TypeParam> full(h.uval.size(), 0), lower(h.uval.size(), 0);
  const int l = 1;
  if constexpr (kSingle<TypeParam>) {
    amg::SGSFWLV(l, h.a.data() + 1, full.data() + 1, h.rhs.data() + 1, h.ia.data() + 1,
                 h.ja.data() + 1, h.imna0.data() + 1, h.imxa0.data() + 1);
    amg::SGSFWLVE(l, h.a.data() + 1, lower.data() + 1, h.rhs.data() + 1, h.ia.data() + 1,
                  h.ja.data() + 1, h.lend.data() + 1, h.imna0.data() + 1, h.imxa0.data() + 1);
  } else {
    amg::DGSFWLV(l, h.a.data() + 1, full.data() + 1, h.rhs.data() + 1, h.ia.data() + 1,
                 h.ja.data() + 1, h.imna0.data() + 1, h.imxa0.data() + 1);
    amg::DGSFWLVE(l, h.a.data() + 1, lower.data() + 1, h.rhs.data() + 1, h.ia.data() + 1,
                  h.ja.data() + 1, h.lend.data() + 1, h.imna0.data() + 1, h.imxa0.data() + 1);
  }
  EXPECT_EQ(lower, full);

  ASSERT_EQ(factorCoarsest(h), 0);
  ASSERT_EQ(solAmg(h, {2, 0, 1, 0}), 0);
  const std::vector<TypeParam> one = h.uval;
  ASSERT_EQ(solAmg(h, {2, 0, 3, 0}), 0);  // lower-part sweeps
  EXPECT_EQ(h.uval, one);
  ASSERT_EQ(solAmg(h, {2, 0, 3, 1}), 0);  // full rows again
  EXPECT_EQ(h.uval, one);
}

// A cycle put together from the named kernels, the slots patched here, gives the bits of
// SOL_AMG.
TYPED_TEST(AmgVCycle, TheKernelsMakeTheSameCycle) {
  using T = TypeParam;
  TestHier<T> h = buildHier<T>(testsupport::gridLaplacian(40, 1, 1).m, 4);
  ASSERT_EQ(h.nlev, 4);
  setRhs(h, randomVector(h.n(1), 4));
  ASSERT_EQ(factorCoarsest(h), 0);
  const int itrmod = 2, luflag = 2, iterinf = 0;
  ASSERT_EQ(solAmg(h, {luflag, itrmod, 1, 0}), 0);
  const std::vector<T> cycle = h.uval;

  std::fill(h.uval.begin(), h.uval.end(), T(0));
  T* a = h.a.data() + 1;
  T* u = h.uval.data() + 1;
  T* f = h.rhs.data() + 1;
  int *ia = h.ia.data() + 1, *ja = h.ja.data() + 1, *iwf = h.iwf.data() + 1;
  const int *mn = h.imna0.data() + 1, *mx = h.imxa0.data() + 1, *wn = h.imnaw.data() + 1,
            *wx = h.imxaw.data() + 1, *p = h.iwf.data() + h.imapoff;
  const auto patch = [&](int l, auto&& work) {
    const int s1 = h.ia[h.imxa0[l] + 1], s2 = h.iwf[h.imxaw[l] + 1];
    h.ia[h.imxa0[l] + 1] = std::min(s1, h.iwf[h.imnaw[l]]);
    h.iwf[h.imxaw[l] + 1] = s1;
    work();
    h.ia[h.imxa0[l] + 1] = s1;
    h.iwf[h.imxaw[l] + 1] = s2;
  };
  for (int l = 1; l < h.nlev; ++l) {
    const int lc = l + 1;
    patch(l, [&] {
      if constexpr (kSingle<T>) {
        if (amg::isInjectionLevel(itrmod, l)) {
          amg::SRSTRLV(lc, a, u, f, ja, iwf, mn, mx, wn, wx, p);
        } else {
          amg::SGSFWLV(l, a, u, f, ia, ja, mn, mx);
          amg::SRESRSTLV(lc, a, u, f, ia, ja, iwf, mn, mx, wn, wx, p);
        }
      } else {
        if (amg::isInjectionLevel(itrmod, l)) {
          amg::DRSTRLV(lc, a, u, f, ja, iwf, mn, mx, wn, wx, p);
        } else {
          amg::DGSFWLV(l, a, u, f, ia, ja, mn, mx);
          amg::DRESRSTLV(lc, a, u, f, ia, ja, iwf, mn, mx, wn, wx, p);
        }
      }
    });
  }
  amg::AmgLuFacGroup& lu = amg::amgContext().AMGLUFAC;
  int status = 0;
  if constexpr (kSingle<T>)
    amg::SCRSSOLVE(h.nlev, a, u, f, ia, ja, mn, mx, luflag, lu.AU(1).data(), lu.AL(1).data(),
                   lu.IAU(1).data(), lu.JAU(1).data(), lu.IAL(1).data(), lu.JAL(1).data(),
                   lu.IPVT(1).data(), iterinf, status);
  else
    amg::DCRSSOLVE(h.nlev, a, u, f, ia, ja, mn, mx, luflag, lu.AU(1).data(), lu.AL(1).data(),
                   lu.IAU(1).data(), lu.JAU(1).data(), lu.IAL(1).data(), lu.JAL(1).data(),
                   lu.IPVT(1).data(), status);
  for (int l = h.nlev - 1; l >= 1; --l) {
    patch(l, [&] {
      const bool inj = amg::isInjectionLevel(itrmod, l);
      if constexpr (kSingle<T>) {
        if (inj) {
          amg::SINTRPLV(l, a, u, ja, iwf, mn, mx, wn, wx, p);
        } else {
          amg::SINTRPADD(l, a, u, ja, iwf, mn, mx, wn, wx, p);
          amg::SGSBWLV(l, a, u, f, ia, ja, mn, mx);
        }
      } else {
        if (inj) {
          amg::DINTRPLV(l, a, u, ja, iwf, mn, mx, wn, wx, p);
        } else {
          amg::DINTRPADD(l, a, u, ja, iwf, mn, mx, wn, wx, p);
          amg::DGSBWLV(l, a, u, f, ia, ja, mn, mx);
        }
      }
    });
  }
  EXPECT_EQ(h.uval, cycle);
}

// As a stationary iteration the cycle reduces the error of Poisson steadily; as a
// preconditioner it is symmetric.
TYPED_TEST(AmgVCycle, ConvergesAndIsSymmetric) {
  using T = TypeParam;
  const testsupport::SparseRows m = testsupport::gridLaplacian(24, 24, 1).m;
  TestHier<T> h = buildHier<T>(m, 4);
  ASSERT_EQ(factorCoarsest(h), 0);
  const int n = m.n;
  const auto applyM = [&](const std::vector<double>& v) {
    setRhs(h, v);
    EXPECT_EQ(solAmg(h, {2, 0, 1, 0}), 0);
    return levelOne(h);
  };
  // Error iteration for A u = 0: e := e - M^-1 A e.
  std::vector<double> e = randomVector(n, 1);
  std::vector<double> norms;
  for (int it = 0; it <= 10; ++it) {
    norms.push_back(norm2(e));
    const std::vector<double> c = applyM(testsupport::multiply(m, e));
    for (int i = 0; i < n; ++i) e[i] -= c[i];
  }
  const double factor = std::pow(norms[10] / norms[5], 1.0 / 5);
  std::printf("[ %s ] error reduction per cycle on the 24x24 Poisson, 4 levels: %.4f\n",
              kSingle<T> ? "single" : "double", factor);
  EXPECT_LT(factor, 0.5);
  EXPECT_LT(norms[6] / norms[5], 0.5);

  const std::vector<double> u = randomVector(n, 2), v = randomVector(n, 3);
  const std::vector<double> mu = applyM(u), mv = applyM(v);
  double a = 0, b = 0;
  for (int i = 0; i < n; ++i) {
    a += double(T(u[i])) * mv[i];
    b += mu[i] * double(T(v[i]));
  }
  EXPECT_LT(std::abs(a - b), (kSingle<T> ? 1e-5 : 1e-12) * norm2(u) * norm2(mv));
}

// A smoother whose work vector cannot be allocated ends the cycle with 2001, the slots as
// they were.
TYPED_TEST(AmgVCycle, SmootherAllocationFailure) {
  using T = TypeParam;
  TestHier<T> h = buildHier<T>(testsupport::gridLaplacian(8, 8, 1).m, 3);
  setRhs(h, randomVector(h.n(1), 6));
  const std::vector<int> ia = h.ia, iwf = h.iwf;
  const std::string fam = kSingle<T> ? "S" : "D";
  for (int k : {1, 2, 57}) {
    SCOPED_TRACE(k);
    const size_t before = this->stub.count();
    int status = 0;
    {
      FailNext fail(k);
      status = solAmg(h, {1, 0, 1, 0});
    }
    EXPECT_EQ(status, 2001);
    ASSERT_EQ(this->stub.count(), before + 1);
    EXPECT_EQ(this->stub.stops().back().label,
              fam + (k % 2 == 1 ? "SMTHSSORD01 U0" : "SMTHSSORU01 U0"));
    EXPECT_EQ(h.ia, ia);
    EXPECT_EQ(h.iwf, iwf);
  }
  const long long before = amg::allocCount();
  EXPECT_EQ(solAmg(h, {1, 0, 1, 0}), 0);
  EXPECT_EQ(amg::allocCount() - before, 200);
}

}  // namespace

// The serial single-precision preconditioner of the block hierarchies and the gathers of the
// components' right-hand sides.
#include "cycle/sapply.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cycle/tests/cyclecall.h"
#include "cycle/tests/installhier.h"
#include "front/release.h"
#include "kernels/norms.h"
#include "setup/tests/hierfix.h"

namespace {

using namespace amgtest;

// One SSOL_AMG of component k from the context's arrays, the right-hand side given.
std::vector<float> solveComponent(int k, const Components& c, const std::vector<float>& f,
                                  int nsys = 3) {
  amg::AmgContext& C = amg::amgContext();
  amg::AmgHierIdxGroup& x = C.AMGHIERIDX;
  amg::AmgLuFacGroup& lu = C.AMGLUFAC;
  for (size_t i = 0; i < f.size(); ++i) C.SAMGHIER.RHS(k)(int64_t(i) + 1) = f[i];
  int status = 0;
  const int unread = 0, itrans = 2, iamgpre = 0, iterinf = 0;
  amg::SSOL_AMG(C.SAMGHIER.A(k).data(), x.IA(k).data(), x.JA(k).data(), C.SAMGHIER.UVALK(k).data(),
                C.SAMGHIER.RHS(k).data(), x.IWF(k).data(), c.luflag[k - 1], x.LEND(k).data(),
                c.nlev[k - 1], nsys, unread, itrans, x.IMNA0(k).data(), x.IMXA0(k).data(),
                x.IMNAW(k).data(), x.IMXAW(k).data(), c.imapoff[k - 1], iamgpre, lu.AU(k).data(),
                lu.AL(k).data(), lu.IAU(k).data(), lu.JAU(k).data(), lu.IAL(k).data(),
                lu.JAL(k).data(), lu.IPVT(k).data(), iterinf, status);
  EXPECT_EQ(status, 0);
  return std::vector<float>(C.SAMGHIER.UVALK(k).data(), C.SAMGHIER.UVALK(k).data() + f.size());
}

// The generated elasticity system with its three components' hierarchies installed.
struct Elasticity {
  testsupport::GridSystem s = testsupport::boxElasticity(4, 3, 3);
  std::vector<std::vector<int>> id = std::vector<std::vector<int>>(4);
  Components c;
  void build(int nlev) {
    for (int i = 1; i <= s.m.n; ++i) id[s.iu[i - 1]].push_back(i);
    for (int k = 1; k <= 3; ++k) {
      TestHier<float> h = buildHier<float>(testsupport::componentBlock(s.m, s.iu, k), nlev);
      ASSERT_TRUE(install(k, h, id[k], c));
    }
  }
};

class AmgSerialApply : public AmgTest {};

// W assembled from one SSOL_AMG per component through ID<k>, bit for bit; a component made
// negative and flagged gives the same W.
TEST_F(AmgSerialApply, ThreeComponentsAreSolvedOneByOne) {
  Elasticity e;
  e.build(3);
  const int n = e.s.m.n;
  const std::vector<double> r = randomVector(n, 8);
  std::vector<double> w;
  ASSERT_EQ(apply(e.c, 3, n, r, w), 0);
  std::vector<double> want(n, 0.0);
  for (int k = 1; k <= 3; ++k) {
    std::vector<float> f;
    for (int i : e.id[k]) f.push_back(float(r[i - 1]));
    const std::vector<float> u = solveComponent(k, e.c, f);
    for (size_t i = 0; i < u.size(); ++i) want[e.id[k][i] - 1] = double(u[i]);
  }
  EXPECT_EQ(w, want);

  // Component 3 negated and flagged: its part of R comes negated and is turned back.
  std::vector<double> rn = r;
  for (int i : e.id[3]) rn[i - 1] = -rn[i - 1];
  e.c.isign[2] = 1;
  std::vector<double> wn;
  ASSERT_EQ(apply(e.c, 3, n, rn, wn), 0);
  EXPECT_EQ(wn, want);
}

// A diagonal component (-110) is divided in float, a component unfit for multigrid (-111)
// takes one symmetric Gauss-Seidel step in double from zero.
TEST_F(AmgSerialApply, DiagonalAndUnfitComponents) {
  Elasticity e;
  e.build(2);
  amg::AmgContext& C = amg::amgContext();
  // Component 2: its diagonal only.
  const testsupport::SparseRows b2 = testsupport::componentBlock(e.s.m, e.s.iu, 2);
  std::vector<float> d2 = {0.0f};
  for (int i = 1; i <= b2.n; ++i) d2.push_back(float(b2.at(i, i)));
  ASSERT_TRUE(copyInto(C.SAMGHIER.A(2), d2));
  e.c.istup[1] = -110;
  // Component 3: level 1 alone, rows diagonal, lower, upper.
  const testsupport::SparseRows b3 = testsupport::componentBlock(e.s.m, e.s.iu, 3);
  TestHier<float> h3 = buildHier<float>(b3, 1);
  ASSERT_TRUE(install(3, h3, e.id[3], e.c));
  e.c.istup[2] = -111;

  const int n = e.s.m.n;
  const std::vector<double> r = randomVector(n, 4);
  std::vector<double> w;
  ASSERT_EQ(apply(e.c, 3, n, r, w), 0);
  for (size_t i = 0; i < e.id[2].size(); ++i) {
    const int g = e.id[2][i];
    EXPECT_EQ(w[g - 1], double(float(r[g - 1]) / d2[i + 1])) << g;
  }
  // Forward then backward Gauss-Seidel in double on the float values, from zero.
  const Dense a3 = h3.A[1];
  const int n3 = a3.rows;
  std::vector<double> f3(n3), u3(n3, 0.0);
  for (int i = 0; i < n3; ++i) f3[i] = double(float(r[e.id[3][i] - 1]));
  gaussSeidel(a3, f3, u3, true);
  gaussSeidel(a3, f3, u3, false);
  for (int i = 0; i < n3; ++i)
    EXPECT_NEAR(w[e.id[3][i] - 1], double(float(u3[i])), 1e-6 * std::abs(u3[i]) + 1e-12) << i;

  // The double copies stay for the next application and go with the set-up.
  const long long before = amg::allocCount();
  std::vector<double> again;
  ASSERT_EQ(apply(e.c, 3, n, r, again), 0);
  EXPECT_EQ(amg::allocCount(), before);
  EXPECT_EQ(again, w);
  EXPECT_TRUE(C.AMGSGSWORK.AD(3).allocated());
  amg::SFREEAMG();
  EXPECT_FALSE(C.AMGSGSWORK.AD(3).allocated());
  EXPECT_FALSE(C.AMGSGSWORK.RHSD(3).allocated());
}

// One component: W is UVAL1 of one cycle, widened; status -110 divides in float.
TEST_F(AmgSerialApply, OneComponent) {
  const testsupport::SparseRows m = testsupport::gridLaplacian(6, 6, 6).m;
  Components c;
  TestHier<float> h = buildHier<float>(m, 3);
  std::vector<int> id(m.n);
  for (int i = 0; i < m.n; ++i) id[i] = i + 1;
  ASSERT_TRUE(install(1, h, id, c));
  const std::vector<double> r = randomVector(m.n, 5);
  // Upper-half storage, and full storage when the double-finest form was not asked for.
  for (const auto& [ihalfmx, i1dform] : {std::pair{1, 1}, std::pair{0, 0}}) {
    std::vector<double> w;
    c.istup[0] = 0;
    ASSERT_EQ(apply(c, 1, m.n, r, w, ihalfmx, i1dform), 0);
    std::vector<float> f(r.begin(), r.end());
    const std::vector<float> u = solveComponent(1, c, f, 1);
    EXPECT_EQ(w, std::vector<double>(u.begin(), u.end()));
  }
  std::vector<float> d = {0.0f};
  for (int i = 1; i <= m.n; ++i) d.push_back(float(m.at(i, i)));
  ASSERT_TRUE(copyInto(amg::amgContext().SAMGHIER.A(1), d));
  c.istup[0] = -110;
  std::vector<double> w;
  ASSERT_EQ(apply(c, 1, m.n, r, w), 0);
  for (int i = 1; i <= m.n; ++i) EXPECT_EQ(w[i - 1], double(float(r[i - 1]) / d[i])) << i;
}

// One component coarsened by the library's level loop: W is UVAL1 of one cycle, widened.
TEST_F(AmgSerialApply, OneComponentOnTheLevelLoopsHierarchy) {
  const testsupport::SparseRows m = testsupport::gridLaplacian(10, 10, 10).m;
  Component<float> h(m, 6 * m.nnz(), 3 * m.n);
  h.c.NMINCRS = 40;
  h.run();
  ASSERT_EQ(h.c.ISTUP, 0);
  ASSERT_GE(h.c.NLEV, 3);
  amg::AmgContext& C = amg::amgContext();
  const int L = h.c.NLEV, rows = h.imxa0(L);
  ASSERT_EQ(C.SAMGHIER.UVALK(1).allocate(rows, "TEST"), 0);
  ASSERT_EQ(C.SAMGHIER.RHS(1).allocate(rows, "TEST"), 0);
  int izpiv = -1, iderror = 0;
  const int istup = 0, k = 1, iterinf = 0;
  amg::AmgHierIdxGroup& x = C.AMGHIERIDX;
  amg::SCMLUDECOMP(C.SAMGHIER.A(1).data(), x.IA(1).data(), x.JA(1).data(), x.IMNA0(1).data(),
                   x.IMXA0(1).data(), istup, L, k, izpiv, iterinf, iderror);
  ASSERT_EQ(izpiv, 0);
  Components c;
  c.n[0] = m.n;
  c.nnz[0] = m.nnz();
  c.nlev[0] = L;
  c.imapoff[0] = h.c.IMAPOFF;
  const std::vector<double> r = randomVector(m.n, 21);
  std::vector<double> w;
  ASSERT_EQ(apply(c, 1, m.n, r, w), 0);
  const std::vector<float> u = solveComponent(1, c, std::vector<float>(r.begin(), r.end()), 1);
  EXPECT_EQ(w, std::vector<double>(u.begin(), u.end()));
}

// The gathers: rounded, then negated by the flag; SFRHS gathers alike for every status; the
// same values serially and on four threads; nothing for no rows.
TEST_F(AmgSerialApply, Gathers) {
  for (int nh : {0, 7, 10000, 10001}) {
    const int n = nh + 5;
    const std::vector<double> r = randomVector(n, unsigned(nh) + 1);
    std::vector<int> id(std::max(nh, 1));
    for (int i = 0; i < nh; ++i) id[i] = n - i;
    for (int flag : {0, 1}) {
      const int isign[6] = {0, 0, flag, 0, 0, 0};
      const int h = 3, iterinf = 0;
      std::vector<float> want(nh + 1, -5.0f);
      for (int i = 0; i < nh; ++i) {
        const float v = float(r[id[i] - 1]);
        want[i] = flag ? -v : v;
      }
      for (int nthread : {1, 4}) {
        SCOPED_TRACE(std::to_string(nh) + " flag " + std::to_string(flag) + " threads " +
                     std::to_string(nthread));
        std::vector<float> got(nh + 1, -5.0f);
        int status = 0;
        amg::SSELCOPYID(r.data(), got.data(), id.data(), isign, nh, h, nthread, iterinf, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(got, want);
        for (int istup : {0, -110, -111}) {
          std::vector<float> viaF(nh + 1, -5.0f);
          const int iamgpre = 0, ihalfmx = 1, nsys = 3, nh1 = 0;
          amg::SFRHS(nullptr, r.data(), nullptr, viaF.data(), nullptr, nullptr, nullptr, id.data(),
                     nullptr, nullptr, nullptr, nullptr, isign, n, nh1, nh, iamgpre, ihalfmx, h,
                     istup, nsys, nthread, iterinf, status);
          EXPECT_EQ(viaF, want) << istup;
        }
      }
    }
  }
}

}  // namespace

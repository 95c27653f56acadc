// The serial V-cycle on hierarchies made by the library's own coarsening (the level loop),
// against the dense cycle of the test on the levels and interpolations read back from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cycle/tests/cyclecall.h"
#include "setup/tests/hierfix.h"

namespace {

using namespace amgtest;

template <class T>
class AmgVCycleOnCoarsening : public AmgTest {};
TYPED_TEST_SUITE(AmgVCycleOnCoarsening, Families);

// The dense levels and interpolations of a coarsened component, as the reference reads them.
template <class T>
TestHier<T> denseLevels(const Component<T>& h, int itrmod) {
  // Only nlev, A and P are filled, which is what referenceCycle reads; the packed arrays stay
  // empty, so n(l) and rows() must not be called on the result.
  TestHier<T> d;
  const int L = h.c.NLEV;
  d.nlev = L;
  d.A.resize(L + 1);
  d.P.resize(L);
  for (int l = 1; l <= L; ++l) {
    // o turns a row number that runs over all levels into one counted from 1 within the level: if
    // level 2 starts at row 901, o is 900 and row 901 becomes 1.
    const int o = h.imna0(l) - 1;
    d.A[l] = Dense(h.rows(l), h.rows(l));
    // The dense matrix stays zero but keeps its size, because the reference cycle takes the length
    // of u[l] from it before it skips the sweeps of an injected level.
    if (l < L && injected(itrmod, l)) continue;  // its matrix is given back
    for (int i = h.imna0(l); i <= h.imxa0(l); ++i)
      for (const auto& [j, v] : h.row(l, i)) d.A[l](i - o, j - o) = v;
  }
  for (int l = 1; l < L; ++l) {
    // Weight rows are keyed by rows of level l while their columns are rows of level l + 1, so the
    // two indices need different offsets.
    const int o = h.imna0(l) - 1, oc = h.imna0(l + 1) - 1;
    d.P[l] = Dense(h.rows(l), h.rows(l + 1));
    for (const auto& [i, row] : h.prolongation(l))
      for (const auto& [j, w] : row) d.P[l](i - o, j - oc) = w;
  }
  return d;
}

TYPED_TEST(AmgVCycleOnCoarsening, OneCycleMatchesTheDenseCycle) {
  using T = TypeParam;
  const testsupport::GridSystem e = testsupport::boxElasticity(6, 5, 5);
  const std::vector<std::pair<const char*, testsupport::SparseRows>> problems = {
      {"Poisson 30x30", testsupport::gridLaplacian(30, 30, 1).m},
      {"elasticity u", lumped(testsupport::componentBlock(e.m, e.iu, 1))}};
  for (const auto& [name, m] : problems) {
    for (int itrmod : {0, 2}) {
      SCOPED_TRACE(std::string(name) + " mode " + std::to_string(itrmod));
      amg::amgContextReset();
      Component<T> h(m, 6 * m.nnz(), 3 * m.n);
      h.c.ITRMOD = itrmod;
      h.c.NMINCRS = 20;
      h.run();
      ASSERT_EQ(h.c.IDERROR, 0);
      ASSERT_EQ(h.c.ISTUP, 0);
      const int L = h.c.NLEV;
      // With three levels or more, level 2 is not the coarsest, so mode 2 has a level to inject
      // on; with two levels the reference would be the same in both modes.
      ASSERT_GE(L, 3);
      const TestHier<T> ref = denseLevels(h, itrmod);

      amg::AmgHierIdxGroup& x = amg::amgContext().AMGHIERIDX;
      T* a = values<T>().A(1).data();
      int izpiv = -1, iderror = 0;
      const int istup = 0, k = 1, iterinf = 0;
      if constexpr (kSingle<T>)
        amg::SCMLUDECOMP(a, x.IA(1).data(), x.JA(1).data(), x.IMNA0(1).data(), x.IMXA0(1).data(),
                         istup, L, k, izpiv, iterinf, iderror);
      else
        amg::DCMLUDECOMP(a, x.IA(1).data(), x.JA(1).data(), x.IMNA0(1).data(), x.IMXA0(1).data(),
                         istup, L, k, izpiv, iterinf, iderror);
      ASSERT_EQ(izpiv, 0);
      // Taken after the factorisation, so the comparison further down concerns the cycle alone.
      const Snapshot before = h.snapshot();

      const std::vector<double> f = randomVector(m.n, 12);
      // u starts at 7 on all levels while the reference starts from zero, so the two agree only if
      // the cycle sets its own start. Element 0 of both vectors is unused, hence the + 1 on the
      // pointers passed.
      std::vector<T> u(h.imxa0(L) + 1, T(7)), rhs(h.imxa0(L) + 1, T(0));
      std::vector<double> fs(m.n);
      for (int i = 0; i < m.n; ++i) {
        rhs[i + 1] = T(f[i]);
        // The reference gets the right-hand side after rounding to T, so that in single precision
        // both sides solve for the same f.
        fs[i] = double(T(f[i]));
      }
      amg::AmgLuFacGroup& lu = amg::amgContext().AMGLUFAC;
      int status = 0;
      // luflag 2 solves the coarsest level with the factors made above, which matches
      // exactCoarsest = true in the reference.
      const int luflag = 2, nsys = 1, iamgpre = 0, unread = 0;
      if constexpr (kSingle<T>)
        amg::SSOL_AMG(a, x.IA(1).data(), x.JA(1).data(), u.data() + 1, rhs.data() + 1,
                      x.IWF(1).data(), luflag, x.LEND(1).data(), L, nsys, unread, itrmod,
                      x.IMNA0(1).data(), x.IMXA0(1).data(), x.IMNAW(1).data(), x.IMXAW(1).data(),
                      h.c.IMAPOFF, iamgpre, lu.AU(1).data(), lu.AL(1).data(), lu.IAU(1).data(),
                      lu.JAU(1).data(), lu.IAL(1).data(), lu.JAL(1).data(), lu.IPVT(1).data(),
                      iterinf, status);
      else
        amg::DSOL_AMG(a, x.IA(1).data(), x.JA(1).data(), u.data() + 1, rhs.data() + 1,
                      x.IWF(1).data(), luflag, x.LEND(1).data(), L, nsys, itrmod, x.IMNA0(1).data(),
                      x.IMXA0(1).data(), x.IMNAW(1).data(), x.IMXAW(1).data(), h.c.IMAPOFF, iamgpre,
                      lu.AU(1).data(), lu.AL(1).data(), lu.IAU(1).data(), lu.JAU(1).data(),
                      lu.IAL(1).data(), lu.JAL(1).data(), lu.IPVT(1).data(), status);
      ASSERT_EQ(status, 0);
      EXPECT_TRUE(h.snapshot() == before);
      const std::vector<double> got(u.begin() + 1, u.begin() + 1 + m.n);
      EXPECT_LT(maxRelDiff(got, referenceCycle(ref, fs, itrmod, true)), kCycleTol<T>);
    }
  }
}

}  // namespace
